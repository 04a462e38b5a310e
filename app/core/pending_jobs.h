#pragma once

#include <QList>

#include <functional>
#include <memory>
#include <mutex>

// A count of background jobs that must end before the program does, such as catalog
// writes run on the worker pool after the edit that asked for them has returned (the
// journal of a batch edit). A job holds it from the moment it is handed off until it has
// ended; quitting waits until nothing is held (see whenIdle). Work that may run for long
// and can be dropped (scans, decodes) takes no hold, so the quit never waits for it.
//
// Thread-safe; whenIdle's callbacks run on the UI thread.
class PendingJobs : public std::enable_shared_from_this<PendingJobs> {
public:
    // The process's catalog writes: the same object for as long as anyone holds it.
    static std::shared_ptr<PendingJobs> catalogWrites();

    PendingJobs() = default;
    PendingJobs(const PendingJobs &) = delete;
    PendingJobs &operator=(const PendingJobs &) = delete;

    // Held by a job until its last copy is released (on any thread).
    using Hold = std::shared_ptr<void>;
    Hold hold();

    // The holds not yet released.
    int pending() const;
    // Calls then on the UI thread once nothing is held (at once when nothing is).
    void whenIdle(std::function<void()> then);
    // Blocks the calling UI thread, processing its events, until nothing is held.
    void waitUntilIdle();

private:
    void release();
    void runIdleCallbacks();

    mutable std::mutex m_mutex;
    int m_pending = 0;
    QList<std::function<void()>> m_idle;
};
