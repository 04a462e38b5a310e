/*
 * Resolves each kind of standard folder to a path in native separators, looking first in a
 * process-wide table of overrides and then asking Qt for the platform's place. useRoot() and
 * setPath() change that table, and a mutex guards every access to it. A change affects later calls
 * of path() only; strings already returned stay as they were.
 */
#include "core/standard_folders.h"

#include "core/errors.h"

#include <QDir>
#include <QHash>
#include <QStandardPaths>

#include <mutex>

namespace {

std::mutex g_mutex;
QHash<int, QString> g_overrides;

QString defaultPath(StandardFolders::Kind kind)
{
    using Kind = StandardFolders::Kind;
    switch (kind) {
    case Kind::Documents:
        return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    case Kind::ApplicationSupport:
        return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    case Kind::Configuration:
        return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    case Kind::Temporary:
        return QStandardPaths::writableLocation(QStandardPaths::TempLocation);
    case Kind::LocalAppData: {
#ifdef Q_OS_WIN
        // The environment variable wins on Windows; when it is unset or empty, Qt's generic data
        // folder is used, as on the other platforms.
        const QString local = qEnvironmentVariable("LOCALAPPDATA");
        if (!local.isEmpty())
            return local;
#endif
        return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    }
    case Kind::Cache:
        return QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    case Kind::Pictures:
        return QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    case Kind::Databases: {
        // A fixed place in the application's data, whatever folder the program starts in.
        const QString support = StandardFolders::applicationSupport();
        // Passes an empty base on as empty, so that path() raises its error; joining it would give
        // the relative path "databases", which depends on the working folder.
        return support.isEmpty() ? QString() : QDir(support).filePath(QStringLiteral("databases"));
    }
    }
    return {};
}

} // namespace

QString StandardFolders::path(Kind kind)
{
    {
        std::lock_guard lock(g_mutex);
        // An override is returned as it was set, without the checks made below on a resolved
        // default.
        if (auto it = g_overrides.constFind(int(kind)); it != g_overrides.constEnd())
            return it.value();
    }
    // Worked out after the lock is released: the default for Databases asks for another standard
    // folder, and std::mutex must not be locked twice by one thread.
    const QString resolved = defaultPath(kind);
    if (resolved.isEmpty())
        throw StateError(QStringLiteral("The standard folder could not be resolved."));
#ifndef Q_OS_WIN
    // A folder name with bytes that are not valid UTF-8 (in the home folder's path, say)
    // comes back with U+FFFD in their place: a path that names a different folder. Working
    // there would start a new, empty catalog beside the user's own.
    if (resolved.contains(QChar::ReplacementCharacter)) {
        throw StateError(QStringLiteral("The folder %1 cannot be used: its name holds bytes that are "
                                        "not valid UTF-8 (shown as \uFFFD). Rename it, or the folder "
                                        "above it, with plain characters.")
                             .arg(QDir::toNativeSeparators(resolved)));
    }
#endif
    return QDir::toNativeSeparators(resolved);
}

void StandardFolders::useRoot(const QString &root)
{
    std::lock_guard lock(g_mutex);
    // Clears paths set through setPath() too, so a single override meant to go with a root has to
    // be set after it. An empty root leaves the platform's defaults in force.
    g_overrides.clear();
    if (root.isEmpty())
        return;
    // Each kind handled in defaultPath() needs an entry here, or it would still resolve to the
    // user's real folder. Databases sits directly under the root: "/tmp/t" gives
    // "/tmp/t/databases", not a folder inside Support. The folders are only named, not created.
    const QDir dir(root);
    g_overrides.insert(int(Kind::Documents), QDir::toNativeSeparators(dir.filePath("Documents")));
    g_overrides.insert(int(Kind::ApplicationSupport), QDir::toNativeSeparators(dir.filePath("Support")));
    g_overrides.insert(int(Kind::Configuration), QDir::toNativeSeparators(dir.filePath("Config")));
    g_overrides.insert(int(Kind::Temporary), QDir::toNativeSeparators(dir.filePath("Temp")));
    g_overrides.insert(int(Kind::LocalAppData), QDir::toNativeSeparators(dir.filePath("LocalAppData")));
    g_overrides.insert(int(Kind::Cache), QDir::toNativeSeparators(dir.filePath("Cache")));
    g_overrides.insert(int(Kind::Databases), QDir::toNativeSeparators(dir.filePath("databases")));
    g_overrides.insert(int(Kind::Pictures), QDir::toNativeSeparators(dir.filePath("Pictures")));
}

void StandardFolders::setPath(Kind kind, const QString &path)
{
    std::lock_guard lock(g_mutex);
    // An empty path drops this one override, and the kind returns to the platform's default even
    // if useRoot() had set it before.
    if (path.isEmpty())
        g_overrides.remove(int(kind));
    else
        g_overrides.insert(int(kind), QDir::toNativeSeparators(path));
}
