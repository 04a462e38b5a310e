#pragma once

#include <QHash>
#include <QObject>
#include <QtGlobal>

#include <functional>
#include <optional>

class QTimer;

// One-shot timers behind an interface, so that code with timed sequences (a page's timed
// start-up, its background passes, debounces) can be driven by a fake clock in tests.
//
// Callbacks run on the thread that owns the scheduler (the UI thread). A cancelled or
// fired timer's id is never reused; cancelling it again does nothing.
class Scheduler {
public:
    using TimerId = quint64;

    virtual ~Scheduler() = default;

    // Runs callback once after delayMs (0 = at the next turn of the event loop).
    virtual TimerId start(qint64 delayMs, std::function<void()> callback) = 0;
    virtual void cancel(TimerId id) = 0;
    // Milliseconds on this scheduler's clock (wall time for the real one).
    virtual qint64 nowMilliseconds() const = 0;
};

// An optional timer field: holds the pending timer, if any. Re-arming cancels
// the pending timer first, so at most one is ever pending.
class ScheduledTimer {
public:
    bool isActive() const { return m_id.has_value(); }
    void start(Scheduler &scheduler, qint64 delayMs, std::function<void()> callback);
    void cancel(Scheduler &scheduler);

private:
    std::optional<Scheduler::TimerId> m_id;
};

// The real scheduler: one single-shot QTimer per pending callback.
class QtScheduler final : public QObject, public Scheduler {
public:
    explicit QtScheduler(QObject *parent = nullptr) : QObject(parent) {}
    ~QtScheduler() override;

    TimerId start(qint64 delayMs, std::function<void()> callback) override;
    void cancel(TimerId id) override;
    qint64 nowMilliseconds() const override;

private:
    TimerId m_nextId = 1;
    QHash<TimerId, QTimer *> m_timers;
};
