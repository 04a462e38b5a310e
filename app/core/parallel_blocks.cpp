#include "core/parallel_blocks.h"

#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>

namespace parallel {

namespace {

// More threads than this only queue for the same memory bus.
constexpr int kThreadLimit = 4;
// Loops of small work: one thread per core, up to this (each thread that allocates gets
// an arena of the heap of its own, which holds on to its free room).
constexpr int kComputeThreadLimit = 8;

// A pool of its own: helpers never wait on anything, and the application's worker pool
// stays free for the work that calls this.
QThreadPool &helperPool()
{
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool;
        p->setMaxThreadCount(std::max(1, maxThreads(Width::Compute) - 1));
        return p;
    }();
    return *pool;
}

// Shared with the helpers, which may start only after the loop is over: they then find
// no block left and touch nothing else.
struct Loop {
    qsizetype count = 0;
    qsizetype blockSize = 1;
    qsizetype blocks = 0;
    const std::function<void(qsizetype, qsizetype)> *work = nullptr;
    std::atomic<qsizetype> next{0};
    std::mutex mutex;
    std::condition_variable finished;
    qsizetype done = 0;
    std::exception_ptr error;

    void runBlocks()
    {
        while (true) {
            const qsizetype block = next.fetch_add(1);
            if (block >= blocks)
                return;
            std::exception_ptr failure;
            try {
                const qsizetype begin = block * blockSize;
                (*work)(begin, std::min(count, begin + blockSize));
            } catch (...) {
                failure = std::current_exception();
            }
            std::lock_guard lock(mutex);
            if (failure && !error)
                error = failure;
            if (++done == blocks)
                finished.notify_all();
        }
    }
};

} // namespace

int maxThreads(Width width)
{
    return std::clamp(QThread::idealThreadCount(), 1, width == Width::Compute ? kComputeThreadLimit : kThreadLimit);
}

void forEachBlock(qsizetype count, qsizetype blockSize, const std::function<void(qsizetype, qsizetype)> &work,
                  Width width)
{
    if (count <= 0)
        return;
    blockSize = std::max<qsizetype>(1, blockSize);
    const qsizetype blocks = (count + blockSize - 1) / blockSize;
    if (blocks == 1) {
        work(0, count);
        return;
    }
    auto loop = std::make_shared<Loop>();
    loop->count = count;
    loop->blockSize = blockSize;
    loop->blocks = blocks;
    loop->work = &work;
    const qsizetype helpers = std::min<qsizetype>(blocks - 1, maxThreads(width) - 1);
    for (qsizetype i = 0; i < helpers; ++i)
        helperPool().start([loop] { loop->runBlocks(); });
    loop->runBlocks();
    std::unique_lock lock(loop->mutex);
    loop->finished.wait(lock, [&] { return loop->done == loop->blocks; });
    if (loop->error)
        std::rethrow_exception(loop->error);
}

struct BackgroundBlocks::Loop : parallel::Loop {};

BackgroundBlocks::BackgroundBlocks(qsizetype count, qsizetype blockSize, std::function<void(qsizetype, qsizetype)> work)
    : m_work(std::move(work))
{
    if (count <= 0) {
        m_finished = true;
        return;
    }
    blockSize = std::max<qsizetype>(1, blockSize);
    m_loop = std::make_shared<Loop>();
    m_loop->count = count;
    m_loop->blockSize = blockSize;
    m_loop->blocks = (count + blockSize - 1) / blockSize;
    m_loop->work = &m_work;
    const qsizetype helpers = std::min<qsizetype>(m_loop->blocks, maxThreads() - 1);
    for (qsizetype i = 0; i < helpers; ++i)
        helperPool().start([loop = m_loop] { loop->runBlocks(); });
}

BackgroundBlocks::~BackgroundBlocks()
{
    try {
        finish();
    } catch (...) {
    }
}

void BackgroundBlocks::finish()
{
    if (m_finished)
        return;
    m_finished = true;
    m_loop->runBlocks();
    std::unique_lock lock(m_loop->mutex);
    m_loop->finished.wait(lock, [&] { return m_loop->done == m_loop->blocks; });
    if (m_loop->error)
        std::rethrow_exception(m_loop->error);
}

void runAll(const std::vector<std::function<void()>> &tasks, Width width)
{
    forEachBlock(
        qsizetype(tasks.size()), 1,
        [&](qsizetype begin, qsizetype end) {
            for (qsizetype i = begin; i < end; ++i)
                tasks[size_t(i)]();
        },
        width);
}

} // namespace parallel
