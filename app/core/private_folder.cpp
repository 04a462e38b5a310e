/*
 * Makes folders and files that only the current user can open, and removes such folders again. On
 * Unix, ensure() and restrictFile() open the entry without following a link and then work on the
 * handle, while writeFile() fills a new temporary file and renames it over the target. Other
 * platforms rely on the profile folder's access lists and on Qt's permissions. ensure() and
 * writeFile() throw on failure; removeOwnFolder() and restrictFile() return false.
 */
#include "core/private_folder.h"

#include "core/durable_file.h"
#include "core/errors.h"
#include "core/standard_folders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <atomic>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace private_folder {

namespace {

[[noreturn]] void refuse(const QString &path, const QString &reason)
{
    throw StateError(
        QStringLiteral("The private folder %1 cannot be used: %2.").arg(QDir::toNativeSeparators(path), reason));
}

} // namespace

QString ensure(const QString &given)
{
    if (given.trimmed().isEmpty())
        throw ArgumentError(QStringLiteral("path: a private folder needs a path"));
    // cleanPath also drops a trailing slash, which matters below: with one, the system would
    // follow a link in the last part of the path.
    const QString path = QDir::cleanPath(QFileInfo(given).absoluteFilePath());
    const QString parent = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(parent))
        refuse(path, QStringLiteral("its parent folder cannot be made"));
#ifdef Q_OS_UNIX
    const QByteArray name = QFile::encodeName(path);
    // An entry that already exists is no error yet; the checks below decide whether it can be
    // used.
    if (::mkdir(name.constData(), 0700) != 0 && errno != EEXIST)
        refuse(path, durable_file::lastSystemError());
    // The folder is judged by the handle it is opened with, so it cannot be swapped between
    // the check and the change of its mode.
    const int handle = ::open(name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (handle < 0) {
        // Systems differ in the error they give for a link opened with these flags, so lstat looks
        // for a link before ENOTDIR is taken to mean a plain file. lstat may overwrite errno,
        // hence the saved copy that is put back for the message.
        const int error = errno;
        struct stat entry {};
        if (::lstat(name.constData(), &entry) == 0 && S_ISLNK(entry.st_mode))
            refuse(path, QStringLiteral("it is a symbolic link"));
        if (error == ENOTDIR)
            refuse(path, QStringLiteral("it is not a folder"));
        errno = error;
        refuse(path, durable_file::lastSystemError());
    }
    struct stat info {};
    // The reason is collected rather than thrown at once, so that the handle is closed on every
    // path, and its text is taken before close can change errno. A folder with mode 0755 is
    // narrowed to 0700, but one with 0775 is refused, since others may already have put something
    // in it.
    QString reason;
    if (::fstat(handle, &info) != 0)
        reason = durable_file::lastSystemError();
    else if (info.st_uid != ::geteuid())
        reason = QStringLiteral("it belongs to another user");
    else if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        reason = QStringLiteral("other users can write to it");
    else if ((info.st_mode & 0777) != 0700 && ::fchmod(handle, 0700) != 0)
        reason = durable_file::lastSystemError();
    ::close(handle);
    if (!reason.isEmpty())
        refuse(path, reason);
#else
    // The user's own profile folders are closed to other accounts by their access lists.
    if (QFileInfo(path).isSymLink())
        refuse(path, QStringLiteral("it is a link"));
    if (!QDir().mkpath(path))
        refuse(path, QStringLiteral("it cannot be made"));
#endif
    return path;
}

QString inCache(const QString &name)
{
    return ensure(QDir(StandardFolders::cache()).filePath(name));
}

void writeFile(const QString &path, const QByteArray &bytes)
{
#ifdef Q_OS_UNIX
    static std::atomic<quint64> counter{0};
    const QFileInfo target(path);
    // The temporary file lies in the target's folder because rename only works within one file
    // system. The process id and the counter keep names apart between processes and threads:
    // process 41 writing "a.json" first uses ".a.json.private-41-0".
    const QString temporary = QDir(target.absolutePath())
                                  .filePath(QStringLiteral(".%1.private-%2-%3")
                                                .arg(target.fileName())
                                                .arg(QCoreApplication::applicationPid())
                                                .arg(counter.fetch_add(1)));
    const QByteArray temporaryName = QFile::encodeName(temporary);
    const auto fail = [&](const QString &cause) {
        throw StateError(QStringLiteral("Could not write %1: %2").arg(QDir::toNativeSeparators(path), cause));
    };
    // A new file of its own: never an existing one, never a link's target.
    const int handle = ::open(temporaryName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (handle < 0)
        fail(durable_file::lastSystemError());
    qint64 written = 0;
    // write may take only part of the bytes, so the loop goes on from where it stopped. An
    // interrupted call is repeated, and a result of zero counts as failure, so the loop cannot
    // spin without progress.
    while (written < bytes.size()) {
        const ssize_t done = ::write(handle, bytes.constData() + written, size_t(bytes.size() - written));
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0) {
            const QString cause =
                done < 0 ? durable_file::lastSystemError()
                         : QStringLiteral("only %1 of %2 bytes were written").arg(written).arg(bytes.size());
            ::close(handle);
            ::unlink(temporaryName.constData());
            fail(cause);
        }
        written += done;
    }
    const bool flushed = durable_file::flushHandle(handle);
    // Read before close, which may set errno anew. close is checked as well, because some file
    // systems report a failed write only then.
    const QString flushError = flushed ? QString() : durable_file::lastSystemError();
    if (::close(handle) != 0 || !flushed) {
        const QString cause = flushed ? durable_file::lastSystemError() : flushError;
        ::unlink(temporaryName.constData());
        fail(cause);
    }
    // rename swaps the file in as one step, so readers see the old content or the new. If the
    // target is a link, the link itself is replaced and the file it points to stays untouched.
    if (::rename(temporaryName.constData(), QFile::encodeName(target.absoluteFilePath()).constData()) != 0) {
        const QString cause = durable_file::lastSystemError();
        ::unlink(temporaryName.constData());
        fail(cause);
    }
#else
    durable_file::write(path, bytes);
    restrictFile(path);
#endif
}

bool removeOwnFolder(const QString &path)
{
#ifdef Q_OS_UNIX
    struct stat info {};
    // A folder that is already gone counts as removed. lstat does not follow a link, so a link
    // fails the folder test below and is left alone.
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return errno == ENOENT;
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid() || (info.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return false;
    // Nobody else could add to it, so all it holds is this user's.
    return QDir(path).removeRecursively();
#else
    Q_UNUSED(path)
    return false;
#endif
}

// O_NONBLOCK keeps the open from hanging on a named pipe that has no writer. Opening needs read
// permission, so a file that its owner cannot read gives false.
bool restrictFile(const QString &path)
{
#ifdef Q_OS_UNIX
    // Through a handle opened without following a link, so a link's target keeps its mode.
    const int handle = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (handle < 0)
        return false;
    const bool done = ::fchmod(handle, 0600) == 0;
    ::close(handle);
    return done;
#else
    return QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
#endif
}

} // namespace private_folder
