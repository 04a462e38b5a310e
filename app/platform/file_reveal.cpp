/*
 * Tries to have the desktop's file manager select the file, and falls back to opening the
 * containing folder through the URL launching plugin when that attempt reports failure.
 */
#include "platform/file_reveal.h"

#include "platform/plugin_registry.h"
#include "platform/url_launching.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

#ifdef Q_OS_WIN
#include <QProcess>
#elif defined(Q_OS_LINUX)
#include <QDBusConnection>
#include <QDBusMessage>
#endif

namespace file_reveal {

namespace {

bool selectInFileManager(const QString &filePath)
{
#ifdef Q_OS_WIN
    // A true result means only that Explorer was started, as the detached process reports nothing
    // back about the selection.
    return QProcess::startDetached(QStringLiteral("explorer.exe"),
                                   {QStringLiteral("/select,"), QDir::toNativeSeparators(filePath)});
#elif defined(Q_OS_LINUX)
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.FileManager1"),
                                                       QStringLiteral("/org/freedesktop/FileManager1"),
                                                       QStringLiteral("org.freedesktop.FileManager1"),
                                                       QStringLiteral("ShowItems"));
    call << QStringList{QUrl::fromLocalFile(filePath).toString()} << QString();
    // Blocks the caller for at most 3000 ms; a timeout or a D-Bus error comes back as a non-reply
    // message, so the folder fallback runs.
    const QDBusMessage reply = bus.call(call, QDBus::Block, 3000);
    return reply.type() == QDBusMessage::ReplyMessage;
#else
    Q_UNUSED(filePath)
    return false;
#endif
}

} // namespace

bool showInFolder(const QString &filePath)
{
    if (selectInFileManager(filePath))
        return true;
    try {
        return nativePlugins::urlLaunching()->openFile(QFileInfo(filePath).absolutePath());
    } catch (const std::exception &) {
        return false;
    }
}

} // namespace file_reveal
