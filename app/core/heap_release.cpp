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

#if KV_HEAP_OF_THE_C_LIBRARY && defined(__GLIBC__)
// The C library's own rule for large blocks raises the size from which a block is mapped on
// its own to the largest block freed so far (up to 32 MiB), and the size of free room it keeps
// at the top of a heap with it: after a large load, the load's big transient blocks are carved
// from the arenas and their room stays resident around the blocks that live on (about 17 MB
// more with the Photos page open on 100,000 photos). A fixed threshold, set once when the
// program loads, keeps blocks of 1 MiB and more mapped on their own, handed back when freed.
const bool g_fixedLargeBlocks = [] {
    constexpr int kMappedFromBytes = 1024 * 1024;
    return mallopt(M_MMAP_THRESHOLD, kMappedFromBytes) == 1;
}();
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
