#pragma once

#include <QHash>
#include <QObject>
#include <QtGlobal>

#include <functional>
#include <optional>

class QTimer;

// One-shot timers of the photo library page, behind an interface so that its timed
// start-up and background passes can be driven by a fake clock in tests.
//
// Callbacks run on the thread that owns the scheduler (the UI thread). A cancelled or
// fired timer's id is never reused; cancelling it again does nothing.
class PhotoScheduler {
public:
    using TimerId = quint64;

    virtual ~PhotoScheduler() = default;

    // Runs callback once after delayMs (0 = at the next turn of the event loop).
    virtual TimerId start(qint64 delayMs, std::function<void()> callback) = 0;
    virtual void cancel(TimerId id) = 0;
    // Milliseconds on this scheduler's clock (wall time for the real one).
    virtual qint64 nowMilliseconds() const = 0;
};

// An optional timer field of the page: holds the pending timer, if any. Re-arming cancels
// the pending timer first, so at most one is ever pending.
class PhotoTimer {
public:
    bool isActive() const { return m_id.has_value(); }
    void start(PhotoScheduler &scheduler, qint64 delayMs, std::function<void()> callback);
    void cancel(PhotoScheduler &scheduler);

private:
    std::optional<PhotoScheduler::TimerId> m_id;
};

// The real scheduler: one single-shot QTimer per pending callback.
class QtPhotoScheduler final : public QObject, public PhotoScheduler {
public:
    explicit QtPhotoScheduler(QObject *parent = nullptr) : QObject(parent) {}
    ~QtPhotoScheduler() override;

    TimerId start(qint64 delayMs, std::function<void()> callback) override;
    void cancel(TimerId id) override;
    qint64 nowMilliseconds() const override;

private:
    TimerId m_nextId = 1;
    QHash<TimerId, QTimer *> m_timers;
};
