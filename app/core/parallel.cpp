/*
 * Runs a function over an index range in parts, on the calling thread and pooled helpers. All of
 * them claim part numbers from one atomic counter in a Shared block, and the caller waits until
 * every part is counted as done. Each queued helper co-owns that block, so one that starts late
 * still finds it alive.
 */
#include "core/parallel.h"

#include <QThread>
#include <QThreadPool>

#include <atomic>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>

namespace parallel {

namespace {

QThreadPool &helperPool()
{
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool;
        // One thread less than the machine offers, as the caller works too.
        p->setMaxThreadCount(qMax(1, QThread::idealThreadCount() - 1));
        p->setExpiryTimeout(30000);
        return p;
    }();
    return *pool;
}

// What the caller and its helpers share. A helper may start after the caller returned;
// it then finds no part left and never touches the chunk function.
struct Shared {
    const std::function<void(qsizetype, qsizetype)> *chunk = nullptr;
    qsizetype count = 0;
    qsizetype grain = 1;
    qsizetype parts = 0;
    std::atomic<qsizetype> next{0};
    std::atomic_bool failed{false};
    std::mutex mutex;
    std::condition_variable allDone;
    qsizetype done = 0; // under mutex
    std::exception_ptr error;

    // Takes parts until none is left.
    void work()
    {
        for (;;) {
            const qsizetype part = next.fetch_add(1);
            if (part >= parts)
                return;
            // After a failure the remaining parts are still claimed and counted, only not run;
            // otherwise done would never reach parts and the caller would wait forever.
            if (!failed.load()) {
                try {
                    const qsizetype begin = part * grain;
                    (*chunk)(begin, qMin(count, begin + grain));
                } catch (...) {
                    std::lock_guard lock(mutex);
                    if (!error)
                        error = std::current_exception();
                    failed = true;
                }
            }
            std::lock_guard lock(mutex);
            if (++done == parts)
                allDone.notify_all();
        }
    }
};

} // namespace

void forChunks(qsizetype count, qsizetype grain, const std::function<void(qsizetype, qsizetype)> &chunk)
{
    if (count <= 0)
        return;
    grain = qMax<qsizetype>(1, grain);
    // Rounds up: 10 indexes with grain 4 make 3 parts, [0,4), [4,8) and [8,10).
    const qsizetype parts = (count + grain - 1) / grain;
    if (parts == 1) {
        chunk(0, count);
        return;
    }
    auto shared = std::make_shared<Shared>();
    shared->chunk = &chunk;
    shared->count = count;
    shared->grain = grain;
    shared->parts = parts;
    const qsizetype helpers = qMin<qsizetype>(parts - 1, helperPool().maxThreadCount());
    for (qsizetype i = 0; i < helpers; ++i)
        helperPool().start([shared] { shared->work(); });
    shared->work();
    std::unique_lock lock(shared->mutex);
    // chunk points at the caller's argument, so returning earlier could leave a helper calling
    // through a dangling pointer.
    shared->allDone.wait(lock, [&] { return shared->done == shared->parts; });
    if (shared->error)
        std::rethrow_exception(shared->error);
}

} // namespace parallel
