#include "core/heap_release.h"

#include "core/async.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

#include <atomic>

#if defined(Q_OS_WIN)
#include <malloc.h>
#elif defined(__GLIBC__)
#include <malloc.h>
#endif

namespace heap {

namespace {

std::atomic<quint64> g_releases{0};

} // namespace

void releaseFreedMemory()
{
#if defined(Q_OS_WIN)
    _heapmin();
#elif defined(__GLIBC__)
    malloc_trim(0);
#endif
    g_releases.fetch_add(1, std::memory_order_relaxed);
}

void releaseFreedMemorySoon(int delayMs)
{
    QCoreApplication *application = QCoreApplication::instance();
    if (!application) {
        async::workerPool().start([] { releaseFreedMemory(); });
        return;
    }
    // One timer for the process, living on the application's thread.
    static QPointer<QTimer> timer;
    if (!timer) {
        timer = new QTimer(application);
        timer->setSingleShot(true);
        QObject::connect(timer, &QTimer::timeout, application,
                         [] { async::workerPool().start([] { releaseFreedMemory(); }); });
    }
    timer->start(delayMs);
}

quint64 releasesRun()
{
    return g_releases.load(std::memory_order_relaxed);
}

} // namespace heap
