/*
 * Counts running jobs and runs callbacks once the count is back at zero. hold() raises the count,
 * and the hold's deleter calls release(), which lowers it and, at zero with callbacks waiting,
 * posts runIdleCallbacks() to the application's event loop. waitUntilIdle() adds a nested event
 * loop on top of whenIdle(). One mutex guards the count and the waiting callbacks.
 */
#include "core/pending_jobs.h"

#include <QCoreApplication>
#include <QEventLoop>

std::shared_ptr<PendingJobs> PendingJobs::catalogWrites()
{
    static std::mutex mutex;
    // Weak, so this variable does not keep the object alive: once the last user lets go, the next
    // call makes a new one.
    static std::weak_ptr<PendingJobs> current;
    const std::lock_guard lock(mutex);
    std::shared_ptr<PendingJobs> jobs = current.lock();
    if (!jobs) {
        jobs = std::make_shared<PendingJobs>();
        current = jobs;
    }
    return jobs;
}

PendingJobs::Hold PendingJobs::hold()
{
    {
        const std::lock_guard lock(m_mutex);
        ++m_pending;
    }
    // Points at the count (never deleted through it): the last copy gives the hold back.
    return Hold(static_cast<void *>(this), [self = shared_from_this()](void *) { self->release(); });
}

int PendingJobs::pending() const
{
    const std::lock_guard lock(m_mutex);
    return m_pending;
}

void PendingJobs::release()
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

void PendingJobs::runIdleCallbacks()
{
    QList<std::function<void()>> callbacks;
    {
        const std::lock_guard lock(m_mutex);
        // Held again meanwhile: the callbacks wait for that too.
        if (m_pending > 0)
            return;
        // Taken out under the lock but run after it, so a callback may call hold() or whenIdle()
        // without a deadlock.
        callbacks = std::exchange(m_idle, {});
    }
    for (const std::function<void()> &then : callbacks)
        then();
}

void PendingJobs::whenIdle(std::function<void()> then)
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

void PendingJobs::waitUntilIdle()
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
    // whenIdle may already have run the callback; a quit() before exec() has no effect, so the
    // loop would then wait for nothing.
    if (!*done)
        loop->exec();
}
