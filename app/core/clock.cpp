/*
 * Reads the system clock unless an override is set; the coarser readings derive from
 * microseconds(), so one override moves them together.
 */
#include "core/clock.h"

#include <chrono>
#include <mutex>

namespace {
std::mutex g_mutex;
std::function<qint64()> g_override;
} // namespace

qint64 Clock::microseconds()
{
    {
        std::lock_guard lock(g_mutex);
        // The override runs under the lock, so it must not call Clock itself.
        if (g_override)
            return g_override();
    }
    using namespace std::chrono;
    return duration_cast<std::chrono::microseconds>(system_clock::now().time_since_epoch()).count();
}

qint64 Clock::milliseconds()
{
    return microseconds() / 1000;
}

QDateTime Clock::localDateTime()
{
    return QDateTime::fromMSecsSinceEpoch(milliseconds());
}

void Clock::setForTesting(std::function<qint64()> microsecondsSinceEpoch)
{
    std::lock_guard lock(g_mutex);
    g_override = std::move(microsecondsSinceEpoch);
}
