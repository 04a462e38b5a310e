#include "services/photo_metadata/photo_file_write_queue.h"

#include "core/async.h"
#include "core/diagnostics.h"
#include "core/errors.h"
#include "core/paths.h"

#include <QCoreApplication>
#include <QEventLoop>

std::shared_ptr<PhotoFileWriteQueue> PhotoFileWriteQueue::shared()
{
    static std::mutex mutex;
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
    bool start = false;
    {
        const std::lock_guard lock(m_mutex);
        auto queued = m_queued.find(key);
        start = queued == m_queued.end();
        if (start)
            queued = m_queued.insert(key, {});
        queued->push_back(std::move(work));
        ++m_pending;
    }
    if (!start)
        return;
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
        self->release();
    }
}

PhotoFileWriteQueue::Hold PhotoFileWriteQueue::hold()
{
    {
        const std::lock_guard lock(m_mutex);
        ++m_pending;
    }
    // Points at the queue (never deleted through it): the last copy gives the hold back.
    return Hold(static_cast<void *>(this), [self = shared_from_this()](void *) { self->release(); });
}

int PhotoFileWriteQueue::pending() const
{
    const std::lock_guard lock(m_mutex);
    return m_pending;
}

void PhotoFileWriteQueue::release()
{
    {
        const std::lock_guard lock(m_mutex);
        if (--m_pending > 0 || m_idle.isEmpty())
            return;
    }
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return;
    QMetaObject::invokeMethod(
        app,
        [weak = weak_from_this()] {
            if (const auto self = weak.lock())
                self->runIdleCallbacks();
        },
        Qt::QueuedConnection);
}

void PhotoFileWriteQueue::runIdleCallbacks()
{
    QList<std::function<void()>> callbacks;
    {
        const std::lock_guard lock(m_mutex);
        // More was queued meanwhile: the callbacks wait for that too.
        if (m_pending > 0)
            return;
        callbacks = std::exchange(m_idle, {});
    }
    for (const std::function<void()> &then : callbacks)
        then();
}

void PhotoFileWriteQueue::whenIdle(std::function<void()> then)
{
    {
        const std::lock_guard lock(m_mutex);
        if (m_pending > 0) {
            m_idle.append(std::move(then));
            return;
        }
    }
    then();
}

void PhotoFileWriteQueue::waitUntilIdle()
{
    if (pending() == 0)
        return;
    // Shared with the callback: the loop may also end with the application's exit.
    auto loop = std::make_shared<QEventLoop>();
    auto done = std::make_shared<bool>(false);
    whenIdle([loop, done] {
        *done = true;
        loop->quit();
    });
    if (!*done)
        loop->exec();
}
