/*
 * Runs blocking file writes one at a time per path key. enqueue appends the work to the key's
 * deque and starts a drain when the key was absent; drain then takes work from the front until the
 * deque is empty. A key's presence in m_queued means a drain has the file, so both change the map
 * under m_mutex, while the work runs outside it.
 */
#include "services/photo_metadata/photo_file_write_queue.h"

#include "core/async.h"
#include "core/diagnostics.h"
#include "core/errors.h"
#include "core/paths.h"

std::shared_ptr<PhotoFileWriteQueue> PhotoFileWriteQueue::shared()
{
    static std::mutex mutex;
    // Weak, so the static does not keep the queue alive: once the last holder lets go, the next
    // call makes a new one.
    static std::weak_ptr<PhotoFileWriteQueue> current;
    const std::lock_guard lock(mutex);
    std::shared_ptr<PhotoFileWriteQueue> queue = current.lock();
    if (!queue) {
        queue = std::make_shared<PhotoFileWriteQueue>();
        current = queue;
    }
    return queue;
}

void PhotoFileWriteQueue::enqueue(const QString &path, std::function<void()> work, const Runner &runner)
{
    const QString key = paths::pathKey(path);
    // The write holds the count from now until its function is let go after it ran.
    work = [work = std::move(work), held = m_jobs->hold()] { work(); };
    bool start = false;
    {
        const std::lock_guard lock(m_mutex);
        auto queued = m_queued.find(key);
        start = queued == m_queued.end();
        if (start)
            queued = m_queued.insert(key, {});
        queued->push_back(std::move(work));
    }
    if (!start)
        return;
    // The drainer owns a reference to the queue, so the queue must be held by a shared_ptr and
    // outlives its callers while draining.
    std::function<void()> drainer = [self = shared_from_this(), key] { drain(self, key); };
    if (runner)
        runner(std::move(drainer));
    else
        async::workerPool().start(std::move(drainer));
}

void PhotoFileWriteQueue::drain(const std::shared_ptr<PhotoFileWriteQueue> &self, const QString &key)
{
    for (;;) {
        std::function<void()> work;
        {
            const std::lock_guard lock(self->m_mutex);
            auto queued = self->m_queued.find(key);
            if (queued == self->m_queued.end())
                return;
            if (queued->empty()) {
                // Erased under the lock that saw the deque empty: a later enqueue finds no key and
                // starts a new drain, so no write is stranded.
                self->m_queued.erase(queued);
                return;
            }
            work = std::move(queued->front());
            queued->pop_front();
        }
        try {
            work();
        } catch (const std::exception &error) {
            diagnostics::print(QStringLiteral("PHOTO FILE WRITE"), errorText(error));
        } catch (...) {
            diagnostics::print(QStringLiteral("PHOTO FILE WRITE"), QStringLiteral("a write failed"));
        }
        work = nullptr;
    }
}

PhotoFileWriteQueue::Hold PhotoFileWriteQueue::hold()
{
    return m_jobs->hold();
}

int PhotoFileWriteQueue::pending() const
{
    return m_jobs->pending();
}

void PhotoFileWriteQueue::whenIdle(std::function<void()> then)
{
    m_jobs->whenIdle(std::move(then));
}

void PhotoFileWriteQueue::waitUntilIdle()
{
    m_jobs->waitUntilIdle();
}
