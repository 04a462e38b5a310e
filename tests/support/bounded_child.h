#pragma once

// Runs part of a test in a child process of the test program itself whose address space is
// bounded, so that a reader that takes memory out of proportion to its input fails there
// (std::bad_alloc, a crash) instead of taking the machine. The test's main() hands the child
// arguments to its own code:
//
//     int main(int argc, char **argv)
//     {
//         QCoreApplication app(argc, argv);
//         if (bounded_child::isChild(argc, argv))
//             return runChild(...);   // after bounded_child::limitAddressSpace(...)
//         ...
//     }
//
// The bound is a fixed budget above what the child has mapped when it starts (the program
// and its libraries), so that it does not depend on how large the test program is.
// AddressSanitizer reserves terabytes of address space for its shadow memory: under it the
// bound cannot be set and bounded tests skip.

#include <QByteArray>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTimer>

#include <sys/resource.h>
#include <unistd.h>

namespace bounded_child {

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kAvailable = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kAvailable = false;
#else
inline constexpr bool kAvailable = true;
#endif
#else
inline constexpr bool kAvailable = true;
#endif

inline constexpr const char *kFlag = "--bounded-child";

inline bool isChild(int argc, char **argv)
{
    return argc >= 2 && QByteArray(argv[1]) == kFlag;
}

// The child's own arguments, after the flag.
inline QStringList childArguments(int argc, char **argv)
{
    QStringList arguments;
    for (int i = 2; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    return arguments;
}

// Bounds the calling process's address space to what it maps now plus budgetBytes; false
// when that cannot be done.
inline bool limitAddressSpace(qint64 budgetBytes)
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return false;
    bool ok = false;
    const qint64 pages = statm.readAll().split(' ').value(0).toLongLong(&ok);
    if (!ok)
        return false;
    const rlim_t limit = rlim_t(pages * sysconf(_SC_PAGESIZE) + budgetBytes);
    const struct rlimit bound {
        limit, limit
    };
    return setrlimit(RLIMIT_AS, &bound) == 0;
}

struct Outcome {
    bool finished = false; // ran to its end and exited normally
    int exitCode = -1;
    QByteArray output; // what it wrote to standard output
};

// Starts the test program again with the flag and arguments and waits for it to end.
inline Outcome run(const QStringList &arguments, int timeoutMilliseconds = 60000)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), QStringList{QString::fromLatin1(kFlag)} + arguments);
    Outcome outcome;
    if (!child.waitForStarted(30000))
        return outcome;
    if (!child.waitForFinished(timeoutMilliseconds)) {
        child.kill();
        child.waitForFinished(30000);
        return outcome;
    }
    outcome.finished = child.exitStatus() == QProcess::NormalExit;
    outcome.exitCode = child.exitCode();
    outcome.output = child.readAllStandardOutput();
    return outcome;
}

// Like run, but this thread's event loop keeps running while the child does: for a child
// that talks to a server the test runs on this thread.
inline Outcome runServing(const QStringList &arguments, int timeoutMilliseconds = 60000)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(&child, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&child, &QProcess::errorOccurred, &loop, [&](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            loop.quit();
    });
    child.start(QCoreApplication::applicationFilePath(), QStringList{QString::fromLatin1(kFlag)} + arguments);
    limit.start(timeoutMilliseconds);
    loop.exec();
    Outcome outcome;
    if (child.state() != QProcess::NotRunning) {
        child.kill();
        child.waitForFinished(30000);
        return outcome;
    }
    outcome.finished = child.exitStatus() == QProcess::NormalExit;
    outcome.exitCode = child.exitCode();
    outcome.output = child.readAllStandardOutput();
    return outcome;
}

// The most resident memory this process has had, in bytes (VmHWM); -1 when unknown.
inline qint64 peakResidentBytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:")) {
            bool ok = false;
            const qint64 kilobytes = line.mid(6).trimmed().split(' ').value(0).toLongLong(&ok);
            return ok ? kilobytes * 1024 : -1;
        }
    }
    return -1;
}

} // namespace bounded_child
