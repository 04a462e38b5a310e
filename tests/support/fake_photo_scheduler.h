#pragma once

#include "core/scheduler.h"

#include <map>

// A scheduler on a fake clock: nothing fires until the test advances the clock, and then
// every timer that falls due fires in time order (ties in the order they were started).
class FakePhotoScheduler final : public Scheduler {
public:
    TimerId start(qint64 delayMs, std::function<void()> callback) override
    {
        const TimerId id = m_nextId++;
        m_timers.emplace(id, Timer{m_now + std::max<qint64>(0, delayMs), std::move(callback)});
        return id;
    }
    void cancel(TimerId id) override { m_timers.erase(id); }
    qint64 nowMilliseconds() const override { return m_now; }

    // Moves the clock forward by ms, firing what falls due on the way.
    void advance(qint64 ms)
    {
        const qint64 target = m_now + ms;
        for (;;) {
            auto next = m_timers.end();
            for (auto it = m_timers.begin(); it != m_timers.end(); ++it)
                if (it->second.due <= target && (next == m_timers.end() || it->second.due < next->second.due))
                    next = it;
            if (next == m_timers.end())
                break;
            m_now = next->second.due;
            std::function<void()> callback = std::move(next->second.callback);
            m_timers.erase(next);
            callback();
        }
        m_now = target;
    }
    void advanceTo(qint64 time) { advance(std::max<qint64>(0, time - m_now)); }
    size_t pending() const { return m_timers.size(); }

private:
    struct Timer {
        qint64 due;
        std::function<void()> callback;
    };
    qint64 m_now = 0;
    TimerId m_nextId = 1;
    std::map<TimerId, Timer> m_timers;
};
