/*
 * A write runs through temporaryPath, a piecewise loop, flushHandle, a size check and renameOver,
 * and a failure on that path ends in fail, which throws StateError. Two process-wide settings
 * steer it: the fault hook, guarded by a mutex, and the atomic flush switch. The flush, error text
 * and fault functions also serve the verified copies in file_moves, so a change to them affects
 * both.
 */
#include "core/durable_file.h"

#include "core/errors.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#ifdef Q_OS_WIN
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace durable_file {

namespace {

QMutex &hookLock()
{
    static QMutex lock;
    return lock;
}

FaultHook &hook()
{
    static FaultHook value;
    return value;
}

// A name in the target's folder that no other write of this process uses at the same time.
QString temporaryPath(const QString &path)
{
    // Process id and counter keep names apart between processes and threads: notes.txt written by
    // process 41 gives .notes.txt.kv-write-41-0, and the next write in that process ends in 41-1.
    static std::atomic<quint64> counter{0};
    const QFileInfo info(path);
    return QDir(info.absolutePath())
        .filePath(QStringLiteral(".%1.kv-write-%2-%3")
                      .arg(info.fileName())
                      .arg(QCoreApplication::applicationPid())
                      .arg(counter.fetch_add(1)));
}

[[noreturn]] void fail(const QString &path, const QString &cause)
{
    throw StateError(QStringLiteral("Could not write %1: %2").arg(QDir::toNativeSeparators(path), cause));
}

std::atomic<bool> &flushSetting()
{
    static std::atomic<bool> flush{true};
    return flush;
}

bool renameOver(const QString &from, const QString &to)
{
#ifdef Q_OS_WIN
    // The replace flag is needed here because MoveFileExW otherwise fails on an existing target,
    // while POSIX rename replaces it.
    return MoveFileExW(reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(from).utf16()),
                       reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(to).utf16()),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
#else
    return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
#endif
}

} // namespace

bool flushHandle(int handle)
{
    if (!flushSetting().load())
        return true;
#ifdef Q_OS_WIN
    return _commit(handle) == 0;
#else
    return ::fsync(handle) == 0;
#endif
}

QString lastSystemError()
{
#ifdef Q_OS_WIN
    return qt_error_string(int(GetLastError()));
#else
    return QString::fromLocal8Bit(std::strerror(errno));
#endif
}

void setFaultHook(FaultHook value)
{
    QMutexLocker locker(&hookLock());
    hook() = std::move(value);
}

QString injectedFault(Stage stage, const QString &path, qint64 offset)
{
    // The hook is copied under the lock and called after its release, so it may be slow or set
    // another hook without a deadlock.
    FaultHook current;
    {
        QMutexLocker locker(&hookLock());
        current = hook();
    }
    return current ? current(stage, path, offset) : QString();
}

void setFlushToDisk(bool flush)
{
    flushSetting().store(flush);
}

bool flushToDisk()
{
    return flushSetting().load();
}

void syncFolder(const QString &folder)
{
    if (!flushSetting().load())
        return;
#ifndef Q_OS_WIN
    const int handle = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (handle >= 0) {
        ::fsync(handle);
        ::close(handle);
    }
#else
    Q_UNUSED(folder)
#endif
}

void write(const QString &path, const QByteArray &bytes)
{
    const QString temporary = temporaryPath(path);
    QFile file(temporary);
    // Closes before removing, and does not return, because fail throws; the code after each call
    // relies on that.
    const auto abandon = [&](const QString &cause) {
        file.close();
        QFile::remove(temporary);
        fail(path, cause);
    };
    // Nothing has been created yet, so there is no temporary file to remove.
    if (const QString fault = injectedFault(Stage::Open, path, 0); !fault.isEmpty())
        fail(path, fault);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        abandon(file.errorString());

    // Written in pieces so that a failure is seen where it happens.
    constexpr qint64 piece = 1 << 20;
    qint64 written = 0;
    while (written < bytes.size()) {
        if (const QString fault = injectedFault(Stage::Write, path, written); !fault.isEmpty())
            abandon(fault);
        // For 2,621,440 bytes the pieces are 1,048,576, 1,048,576 and 524,288, and the hook sees
        // offsets 0, 1,048,576 and 2,097,152. Empty input skips the loop and produces an empty
        // file.
        const qint64 length = std::min<qint64>(piece, bytes.size() - written);
        const qint64 done = file.write(bytes.constData() + written, length);
        if (done != length)
            abandon(done < 0
                        ? file.errorString()
                        : QStringLiteral("only %1 of %2 bytes were written").arg(written + done).arg(bytes.size()));
        written += done;
    }
    if (const QString fault = injectedFault(Stage::Flush, path, written); !fault.isEmpty())
        abandon(fault);
    if (!file.flush() || !flushHandle(file.handle()))
        abandon(file.error() != QFileDevice::NoError ? file.errorString() : lastSystemError());
    file.close();
    if (file.error() != QFileDevice::NoError)
        abandon(file.errorString());

    // The file system's own word on what reached the file.
    const qint64 stored = QFileInfo(temporary).size();
    if (stored != bytes.size()) {
        QFile::remove(temporary);
        fail(path, QStringLiteral("%1 of %2 bytes reached the disk").arg(stored).arg(bytes.size()));
    }
    if (const QString fault = injectedFault(Stage::Rename, path, written); !fault.isEmpty()) {
        QFile::remove(temporary);
        fail(path, fault);
    }
    if (!renameOver(temporary, path)) {
        // Read before the removal, which could overwrite the system's last error.
        const QString cause = lastSystemError();
        QFile::remove(temporary);
        fail(path, cause);
    }
    syncFolder(QFileInfo(path).absolutePath());
}

} // namespace durable_file
