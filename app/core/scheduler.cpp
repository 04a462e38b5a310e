/*
 * Runs callbacks once after a delay, each on a single-shot QTimer found by its id until it fires
 * or is cancelled.
 */
#include "core/scheduler.h"

#include "core/clock.h"

#include <QTimer>

void ScheduledTimer::start(Scheduler &scheduler, qint64 delayMs, std::function<void()> callback)
{
    cancel(scheduler);
    m_id = scheduler.start(delayMs, [this, callback = std::move(callback)] {
        // Emptied before the call, so the callback can arm this timer again without its new id
        // being wiped.
        m_id.reset();
        callback();
    });
}

void ScheduledTimer::cancel(Scheduler &scheduler)
{
    if (m_id)
        scheduler.cancel(*m_id);
    m_id.reset();
}

QtScheduler::~QtScheduler()
{
    for (QTimer *timer : std::as_const(m_timers))
        delete timer;
}

Scheduler::TimerId QtScheduler::start(qint64 delayMs, std::function<void()> callback)
{
    const TimerId id = m_nextId++;
    auto *timer = new QTimer(this);
    timer->setSingleShot(true);
    // A negative delay becomes 0; one beyond int's range is cut to 2147483647 ms, about 24.8 days.
    timer->setInterval(int(qBound<qint64>(0, delayMs, qint64(std::numeric_limits<int>::max()))));
    connect(timer, &QTimer::timeout, this, [this, id, callback = std::move(callback)] {
        // Taken out first, so cancelling this id from the callback finds nothing; deleteLater()
        // because the timer is still emitting.
        if (QTimer *fired = m_timers.take(id))
            fired->deleteLater();
        callback();
    });
    m_timers.insert(id, timer);
    timer->start();
    return id;
}

void QtScheduler::cancel(TimerId id)
{
    if (QTimer *timer = m_timers.take(id)) {
        timer->stop();
        timer->deleteLater();
    }
}

qint64 QtScheduler::nowMilliseconds() const
{
    return Clock::milliseconds();
}
