#include "core/heap_release.h"

#include "core/async.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <mutex>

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
// By its own rule the C library raises two thresholds as large blocks are freed: the size
// from which a block is mapped on its own (to the largest block freed, up to 32 MiB) and,
// with it, the free room it leaves at the top of an arena before handing it back (twice that,
// up to 64 MiB). After a large load that room stays resident in every arena the load used
// (about 17 MB more with the Photos page open on 100,000 photos, however often we trim).
// Both are fixed once, when the program loads: the top room goes back as soon as it passes
// the library's starting 128 KiB, and blocks of 32 MiB or more are mapped on their own.
// While a MappedLargeBlocks lives, every block of 1 MiB or more is: kept in the arenas, the
// face pass's blocks (its three models and their buffers, 1 to 13 MB each, every few photos)
// land in the holes a large load leaves between the rows that stay, and touch them again
// after every trim: a minute after the first scan of 100,000 photos the program held about
// 310 MB with them in the arenas, and about 255 MB with them mapped. The intake, whose
// large blocks are taken again at once, is about 15 % slower with them mapped (21-22 s
// against 25-27 s for the fingerprints of 100,000 photos).
//
// The library also gives each thread that allocates while others do an arena of its own,
// up to eight per core. The start-up's loads run on the worker threads, each filling and
// freeing its own arena; what one frees cannot serve another, so the peak is the sum of
// every arena's, about 85 MB above the heap the Photos page holds at 100,000 photos (a peak
// of 285 MB for 179 MB of heap). Two arenas that every thread shares bring that peak to
// about 240 MB, with no slower a load.
constexpr int kMappedFromBytes = 32 * 1024 * 1024;
constexpr int kMappedWhileAskedFromBytes = 1024 * 1024;
const bool g_fixedThresholds = [] {
    constexpr int kTrimFromBytes = 128 * 1024;
    constexpr int kArenas = 2;
    return mallopt(M_MMAP_THRESHOLD, kMappedFromBytes) == 1 && mallopt(M_TRIM_THRESHOLD, kTrimFromBytes) == 1
           && mallopt(M_ARENA_MAX, kArenas) == 1;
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

void releaseFreedMemorySoon(int delayMs, int longestDeferralMs)
{
    QCoreApplication *application = QCoreApplication::instance();
    if (!application) {
        async::workerPool().start([] { releaseFreedMemory(); });
        return;
    }
    // One timer for the process, living on the application's thread, and when the first
    // request it holds was made.
    static QPointer<QTimer> timer;
    static QElapsedTimer firstRequest;
    if (!timer) {
        timer = new QTimer(application);
        timer->setSingleShot(true);
        QObject::connect(timer, &QTimer::timeout, application,
                         [] { async::workerPool().start([] { releaseFreedMemory(); }); });
    }
    if (!timer->isActive())
        firstRequest.start();
    const qint64 left = std::max<qint64>(0, longestDeferralMs - firstRequest.elapsed());
    timer->start(int(std::min<qint64>(std::max(delayMs, 0), left)));
}

namespace {
std::mutex g_mappedMutex;
int g_mappedHolders = 0;
} // namespace

MappedLargeBlocks::MappedLargeBlocks()
{
    const std::lock_guard lock(g_mappedMutex);
#if KV_HEAP_OF_THE_C_LIBRARY && defined(__GLIBC__)
    if (g_mappedHolders == 0)
        mallopt(M_MMAP_THRESHOLD, kMappedWhileAskedFromBytes);
#endif
    ++g_mappedHolders;
}

MappedLargeBlocks::~MappedLargeBlocks()
{
    const std::lock_guard lock(g_mappedMutex);
    --g_mappedHolders;
#if KV_HEAP_OF_THE_C_LIBRARY && defined(__GLIBC__)
    if (g_mappedHolders == 0)
        mallopt(M_MMAP_THRESHOLD, kMappedFromBytes);
#endif
}

quint64 releasesRun()
{
    return g_releases.load(std::memory_order_relaxed);
}

} // namespace heap
