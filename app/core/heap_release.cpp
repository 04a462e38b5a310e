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

// Under AddressSanitizer its own allocator holds the program's memory: the C library's has
// nothing to give back, and a trim would only walk its arenas while the sanitizer works.
#if defined(__SANITIZE_ADDRESS__)
#define KV_HEAP_OF_THE_C_LIBRARY 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KV_HEAP_OF_THE_C_LIBRARY 0
#endif
#endif
#ifndef KV_HEAP_OF_THE_C_LIBRARY
#define KV_HEAP_OF_THE_C_LIBRARY 1
#endif

void releaseFreedMemory()
{
#if !KV_HEAP_OF_THE_C_LIBRARY
#elif defined(Q_OS_WIN)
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
