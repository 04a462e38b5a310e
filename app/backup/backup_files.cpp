/*
 * Does the file work of backup and restore, turning the failures it checks for into a StateError
 * with a readable reason. Whole files are replaced in two ways: copyFile and writeJsonFile go
 * through QSaveFile, while copySmallFile writes a temporary file named by temporaryIn and hands it
 * to renameOver. In both, the target changes only in the last step, so an exception before that
 * leaves the old target in place. Calls share just the fault hook, guarded by a mutex, and an
 * atomic counter for temporary names.
 */
#include "backup/backup_files.h"

#include "core/diagnostics.h"
#include "core/errors.h"
#include "core/file_moves.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStorageInfo>

#include <QCoreApplication>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <mutex>

namespace backup_files {

namespace {

// 4 MiB per read keeps copyFile's memory use independent of the file size. A 10 MiB file takes
// reads of 4, 4 and 2 MiB, then an empty one that ends the loop.
constexpr qint64 kChunkSize = qint64(4) << 20;

std::mutex g_hookMutex;
std::function<void(const QString &)> g_faultHook;

// The reason of a failed write, in words a person reads: a full disk says so.
QString writeFailure(const QString &target, qint64 needed, const QString &fallback)
{
    const QStorageInfo storage(QFileInfo(target).absolutePath());
    // Either sign is enough. The 64 KiB margin counts a nearly full disk as full: with 100 KiB
    // left to write, less than 164 KiB free gives this reason.
    if (errno == ENOSPC || (storage.isValid() && storage.bytesAvailable() < needed + (qint64(64) << 10)))
        return QStringLiteral("the disk is full");
    return fallback;
}

QString reasonOf(const std::error_code &error)
{
    // Comparing with std::errc matches the platform's own error code for a full disk, whatever its
    // number.
    if (error == std::errc::no_space_on_device)
        return QStringLiteral("the disk is full");
    return QString::fromStdString(error.message());
}

std::atomic<quint64> g_temporaryCounter = 0;

// A short temporary name in folder, unique within this process and among processes.
NativePath temporaryIn(const NativePath &folder)
{
    // The process id separates running processes and the counter separates calls: process 812 gets
    // .kvcopy-812-1, then .kvcopy-812-2.
    const QString name =
        QStringLiteral(".kvcopy-%1-%2").arg(QCoreApplication::applicationPid()).arg(++g_temporaryCounter);
    return folder / nativePath(name);
}

} // namespace

void setFaultHook(std::function<void(const QString &point)> hook)
{
    std::lock_guard lock(g_hookMutex);
    g_faultHook = std::move(hook);
}

void faultPoint(const QString &point)
{
    std::function<void(const QString &)> hook;
    {
        // The hook is copied under the lock and called after it is released, so a hook may itself
        // call setFaultHook without a deadlock.
        std::lock_guard lock(g_hookMutex);
        hook = g_faultHook;
    }
    // What the hook throws passes to the caller as if the step itself had failed, which is how the
    // cleanup and rollback paths can be exercised.
    if (hook)
        hook(point);
}

NativePath nativePath(const QString &path)
{
#ifdef Q_OS_WIN
    return NativePath(path.toStdWString());
#else
    return NativePath(QFile::encodeName(path).toStdString());
#endif
}

QString displayPath(const NativePath &path)
{
#ifdef Q_OS_WIN
    return QString::fromStdWString(path.wstring());
#else
    return QFile::decodeName(QByteArray::fromStdString(path.string()));
#endif
}

std::vector<NativePath> filesIn(const NativePath &folder)
{
    std::vector<NativePath> files;
    std::error_code error;
    // A path that is missing, is no folder or cannot be examined gives an empty list, not an
    // exception.
    if (!std::filesystem::is_directory(folder, error))
        return files;
    std::filesystem::directory_iterator it(folder, error);
    if (error)
        throw StateError(QStringLiteral("Could not list %1: %2").arg(displayPath(folder), reasonOf(error)));
    for (const std::filesystem::directory_entry &entry : it) {
        std::error_code typeError;
        // An entry whose type cannot be read, such as a link to a missing file, counts as not
        // regular and is skipped.
        if (entry.is_regular_file(typeError)) // follows links
            files.push_back(entry.path());
    }
    // Directory iteration has no defined order; sorting makes copies run in the same order each
    // time.
    std::sort(files.begin(), files.end());
    return files;
}

void copySmallFile(const NativePath &source, const NativePath &target)
{
    // The temporary file sits in the target's own folder so that the final rename stays within one
    // file system. That folder must exist already.
    const NativePath partial = temporaryIn(target.parent_path());
    std::error_code error;
    std::filesystem::copy_file(source, partial, std::filesystem::copy_options::overwrite_existing, error);
    if (error) {
        std::filesystem::remove(partial, error);
        throw StateError(QStringLiteral("Could not copy %1 to %2: %3")
                             .arg(displayPath(source), displayPath(target), reasonOf(error)));
    }
    // Once the temporary file is complete, a throwing hook or a failed rename must not leave it
    // behind. The cleanup uses the overload that takes an error code, so it does not throw over
    // the exception being passed on.
    try {
        faultPoint(QStringLiteral("copy:") + displayPath(target));
        renameOver(partial, target);
    } catch (...) {
        std::filesystem::remove(partial, error);
        throw;
    }
}

void renameOver(const NativePath &from, const NativePath &to)
{
    std::error_code error;
    std::filesystem::rename(from, to, error);
    if (error) {
        throw StateError(
            QStringLiteral("Could not move %1 to %2: %3").arg(displayPath(from), displayPath(to), reasonOf(error)));
    }
}

void ensureFolder(const NativePath &folder)
{
    std::error_code error;
    // A folder that exists already is no error here, so callers need not check first.
    std::filesystem::create_directories(folder, error);
    if (error || !std::filesystem::is_directory(folder))
        throw StateError(
            QStringLiteral("Could not create the folder %1: %2").arg(displayPath(folder), reasonOf(error)));
}

void removeTree(const NativePath &folder)
{
    std::error_code error;
    // A missing path is no error, and a single file is removed too; the thumbnail rollback uses it
    // for one file.
    std::filesystem::remove_all(folder, error);
    if (error)
        throw StateError(QStringLiteral("Could not remove %1: %2").arg(displayPath(folder), reasonOf(error)));
}

void copyFile(const QString &source, const QString &target)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        throw StateError(QStringLiteral("Could not read %1: %2").arg(source, in.errorString()));
    // Until commit() the data is in QSaveFile's temporary file. Each throw below destroys the
    // object uncommitted, which discards that file and leaves target as it was.
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly))
        throw StateError(
            QStringLiteral("Could not write %1: %2").arg(target, writeFailure(target, in.size(), out.errorString())));
    QByteArray buffer;
    qint64 copied = 0;
    while (true) {
        buffer = in.read(kChunkSize);
        if (buffer.isEmpty()) {
            // An empty read means either the end of the file or a failure; only the error state
            // tells them apart.
            if (in.error() != QFileDevice::NoError)
                throw StateError(QStringLiteral("Could not read %1: %2").arg(source, in.errorString()));
            break;
        }
        // Clears a code left by an earlier call, which writeFailure could otherwise take for a
        // full disk.
        errno = 0;
        if (out.write(buffer) != buffer.size())
            throw StateError(QStringLiteral("Could not write %1: %2")
                                 .arg(target, writeFailure(target, in.size() - copied, out.errorString())));
        copied += buffer.size();
        // Reached once per chunk, so a hook can stop a large copy midway; an empty source never
        // gets here.
        faultPoint(QStringLiteral("copy:") + target);
    }
    // The size is asked again after the last read, so a source that grew or shrank meanwhile is
    // refused before commit().
    if (copied != in.size())
        throw StateError(QStringLiteral("%1 changed while it was copied.").arg(source));
    // QSaveFile flushes the data to disk before it renames its temporary file over target.
    errno = 0;
    if (!out.commit())
        throw StateError(QStringLiteral("Could not write %1: %2")
                             .arg(target, writeFailure(target, in.size() - copied, out.errorString())));
}

void renameOver(const QString &from, const QString &to)
{
    renameOver(nativePath(from), nativePath(to));
}

void removeIfExists(const QString &path)
{
    const QFileInfo info(path);
    // exists() follows links and is false for one whose target is gone; the second test lets such
    // a link be removed as well.
    if (!info.exists() && !info.isSymLink())
        return;
    QFile file(path);
    if (!file.remove())
        throw StateError(QStringLiteral("Could not remove %1: %2").arg(path, file.errorString()));
}

bool sameBytes(const QString &a, const QString &b)
{
    return file_moves::sameBytes(a, b);
}

void writeJsonFile(const QString &path, const OrderedJson &value)
{
    const QByteArray text = json::indented(value).toUtf8();
    QSaveFile file(path);
    errno = 0;
    // The steps stop at the first failure, so commit() runs only after a full write. The count is
    // compared in UTF-8 bytes, not characters.
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit())
        throw StateError(
            QStringLiteral("Could not write %1: %2").arg(path, writeFailure(path, text.size(), file.errorString())));
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw StateError(QStringLiteral("Could not read %1: %2").arg(path, file.errorString()));
    QByteArray bytes = file.readAll();
    // readAll() returns what it got even when reading broke off, so only this check keeps a
    // partial file from passing as whole.
    if (file.error() != QFileDevice::NoError)
        throw StateError(QStringLiteral("Could not read %1: %2").arg(path, file.errorString()));
    return bytes;
}

} // namespace backup_files
