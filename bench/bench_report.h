// What a benchmark prints beside Google Benchmark's own table: one line naming its
// baseline, one line with the ratio against its target, and a time limit of its own so
// that a slow run still prints its figure instead of running for ever.
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace bench {

// Seconds allowed for one benchmark's measured work; KV_BENCH_TIME_LIMIT overrides it.
inline double timeLimitSeconds(double fallback)
{
    if (const char *value = std::getenv("KV_BENCH_TIME_LIMIT")) {
        const double seconds = std::atof(value);
        if (seconds > 0)
            return seconds;
    }
    return fallback;
}

// A size knob read from the environment, for short runs.
inline int sizeFromEnvironment(const char *name, int fallback)
{
    if (const char *value = std::getenv(name)) {
        const int size = std::atoi(value);
        if (size > 0)
            return size;
    }
    return fallback;
}

// The machine's load average over the last minute (what other programs ask of the
// processors while a figure is taken), or -1 where it cannot be read.
inline double loadAverage()
{
    double load[1] = {-1};
    return getloadavg(load, 1) == 1 ? load[0] : -1;
}

// The processor time the calling thread has used, in seconds: its own work, without the
// time a busy machine's scheduler gives to other programs meanwhile.
inline double threadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

inline void printBaseline(const std::string &benchmark, const std::string &baseline)
{
    std::printf("%s: baseline = %s\n", benchmark.c_str(), baseline.c_str());
    std::fflush(stdout);
}

// Prints "<name>: ratio R (target: within T) ..." and says plainly when the target is missed.
// A target of 0 means the benchmark sets none and only reports the figure.
inline void printRatio(const std::string &benchmark, double ratio, double target, const std::string &note = {})
{
    if (target <= 0) {
        std::printf("%s: ratio %.3f (no target set) %s\n", benchmark.c_str(), ratio, note.c_str());
        std::fflush(stdout);
        return;
    }
    std::printf("%s: ratio %.3f (target: within %.2f) %s%s%s\n", benchmark.c_str(), ratio, target,
                ratio <= target ? "meets the target" : "MISSES the target", note.empty() ? "" : "; ", note.c_str());
    std::fflush(stdout);
}

// Prints "<name>: T ms (target: under L ms) ..." for a target on the time itself.
inline void printTime(const std::string &benchmark, double seconds, double targetSeconds)
{
    std::printf("%s: %.1f ms (target: under %.0f ms) %s\n", benchmark.c_str(), seconds * 1000, targetSeconds * 1000,
                seconds < targetSeconds ? "meets the target" : "MISSES the target");
    std::fflush(stdout);
}

// A deadline counted from construction; a benchmark checks it between rounds.
class Deadline {
public:
    explicit Deadline(double seconds)
        : m_end(
            std::chrono::steady_clock::now()
            + std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds))),
          m_seconds(seconds)
    {}
    bool passed() const { return std::chrono::steady_clock::now() >= m_end; }
    double seconds() const { return m_seconds; }

private:
    std::chrono::steady_clock::time_point m_end;
    double m_seconds;
};

// Ends the program when one step of ours that cannot be stopped part-way runs past its
// time limit: onTimeout prints the figure seen so far, then the program exits. Destroying
// the watchdog before the limit disarms it.
class Watchdog {
public:
    Watchdog(double seconds, std::function<void()> onTimeout)
        : m_thread([this, seconds, onTimeout = std::move(onTimeout)] {
              std::unique_lock lock(m_mutex);
              if (m_wake.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return m_done; }))
                  return;
              onTimeout();
              std::fflush(stdout);
              std::_Exit(0);
          })
    {}
    ~Watchdog()
    {
        {
            std::lock_guard lock(m_mutex);
            m_done = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }
    Watchdog(const Watchdog &) = delete;
    Watchdog &operator=(const Watchdog &) = delete;

private:
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_done = false;
    std::thread m_thread; // last: starts once the members above exist
};

// Figures over many measurements: mean, 95th percentile and worst (in the values' unit).
struct Spread {
    double mean = 0, p95 = 0, worst = 0;
};

inline Spread spread(std::vector<double> values)
{
    Spread out;
    if (values.empty())
        return out;
    std::sort(values.begin(), values.end());
    for (const double v : values)
        out.mean += v;
    out.mean /= double(values.size());
    out.p95 = values[std::min(values.size() - 1, size_t(double(values.size()) * 0.95))];
    out.worst = values.back();
    return out;
}

} // namespace bench
