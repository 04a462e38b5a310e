#pragma once

#include "core/pending_jobs.h"

#include <QHash>
#include <QList>
#include <QString>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>

// The photo file writes of the whole process. Writes of one file, from whichever screen
// asked for them, run one after another in the order they were queued, so two writes of
// one photo never overlap or overtake each other; writes of different files may run side
// by side. Write-back jobs that run on their own (the automatic write-back after a batch
// edit, the library's batch write) hold the queue while they run. Quitting waits until
// nothing is queued, running or held (see whenIdle).
//
// Owned above the screens: the root view holds the process's queue for the whole run.
// Thread-safe; whenIdle's callbacks run on the UI thread.
class PhotoFileWriteQueue : public std::enable_shared_from_this<PhotoFileWriteQueue> {
public:
    // The process's queue: the same object for as long as anyone holds it.
    static std::shared_ptr<PhotoFileWriteQueue> shared();

    PhotoFileWriteQueue() = default;
    PhotoFileWriteQueue(const PhotoFileWriteQueue &) = delete;
    PhotoFileWriteQueue &operator=(const PhotoFileWriteQueue &) = delete;

    // Where a file's drain runs: it is handed the drain, which blocks until the file's
    // queue is empty (tests hold it back; the worker pool by default).
    using Runner = std::function<void(std::function<void()> drain)>;

    // Queues work (a blocking write of the file at path). When no drain of that file is
    // running, one is started through runner. work should not throw; what it throws is
    // logged and the queue goes on.
    void enqueue(const QString &path, std::function<void()> work, const Runner &runner = {});

    // Held by a write-back job from the moment it is asked for until it has ended (the
    // last copy released, on any thread).
    using Hold = PendingJobs::Hold;
    Hold hold();

    // Writes queued or running, plus the holds.
    int pending() const;
    // Calls then on the UI thread once nothing is pending (at once when nothing is).
    void whenIdle(std::function<void()> then);
    // Blocks the calling UI thread, processing its events, until nothing is pending.
    void waitUntilIdle();

private:
    static void drain(const std::shared_ptr<PhotoFileWriteQueue> &self, const QString &key);

    mutable std::mutex m_mutex;
    // Per file (by path key): the writes waiting; a key is present while its drain runs.
    QHash<QString, std::deque<std::function<void()>>> m_queued;
    // The writes queued or running and the holds.
    const std::shared_ptr<PendingJobs> m_jobs = std::make_shared<PendingJobs>();
};
