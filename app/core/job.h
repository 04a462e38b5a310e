#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <vector>

// The one shape of long work: scans, metadata import and write-back, face scans, GEDCOM
// import and export, sync. A job is a plain function or class that takes its own options
// struct and a JobObserver, runs on a worker thread and returns a JobReport. The UI gives
// it an observer that shows progress with a cancel button and asks its questions through
// a blocking call to the UI thread; tests give it a recording observer and run it headless.
//
// Rules every job keeps:
//  - progress() may be called as often as the job likes; observers throttle what they show;
//  - cancelled() is checked between items, never in the middle of a write; a cancelled job
//    returns the report of what it did so far with cancelled set;
//  - one item's failure is reported through itemFailed() and counted, and the job goes on;
//    only a failure that makes every later item fail as well ends the job (it throws).
namespace job {

// Progress of a job: done of total items (total 0 while it is not known yet), the phase
// it is in ("Scanning", "Reading metadata", ...) and the item at hand, if any.
struct Progress {
    qint64 done = 0;
    qint64 total = 0;
    QString phase;
    QString currentItem;
};

// A question the job cannot answer itself ("Relink this photo?"). The observer answers
// with the index of one of the choices, or std::nullopt when the user dismissed it.
struct Question {
    QString title;
    QString text;
    QStringList choices;
    int defaultChoice = 0;
};

// One item that could not be handled, with its path (or other key) and the reason.
struct ItemFailure {
    QString path;
    QString message;
};

// What a job did, for its summary line and the failure list shown at the end.
struct Report {
    qint64 done = 0;
    qint64 skipped = 0;
    std::vector<ItemFailure> failures;
    bool cancelled = false;

    qint64 failed() const { return qint64(failures.size()); }
    bool succeeded() const { return failures.empty() && !cancelled; }
};

// What a running job reports to and asks of whoever started it. Every member may be
// called from the job's worker thread; implementations marshal to the UI themselves.
class Observer {
public:
    virtual ~Observer() = default;

    virtual void progress(const Progress &progress) { Q_UNUSED(progress) }
    virtual bool cancelled() const { return false; }
    virtual std::optional<int> ask(const Question &question)
    {
        return question.choices.isEmpty() ? std::nullopt : std::optional<int>(question.defaultChoice);
    }
    virtual void itemFailed(const ItemFailure &failure) { Q_UNUSED(failure) }
};

// An observer that does nothing and is never cancelled: for callers that want no report.
inline Observer &silentObserver()
{
    static Observer observer;
    return observer;
}

// Lets through a few progress reports a second: the first, each change of phase, the last
// of a phase (done == total) and otherwise one per interval. Observers that forward
// progress to the UI ask it first, so a job that reports every few files does not flood
// the UI thread. Used from the job's thread; the clock is injectable for tests.
class ProgressThrottle {
public:
    static constexpr qint64 kDefaultIntervalMs = 250;

    explicit ProgressThrottle(qint64 intervalMs = kDefaultIntervalMs, std::function<qint64()> clock = {})
        : m_intervalMs(intervalMs), m_clock(std::move(clock))
    {
        if (!m_clock)
            m_clock = [] {
                return std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::steady_clock::now().time_since_epoch())
                    .count();
            };
    }

    bool due(const Progress &progress)
    {
        const qint64 now = m_clock();
        const bool last = progress.total > 0 && progress.done >= progress.total;
        if (m_first || last || progress.phase != m_phase || now - m_lastMs >= m_intervalMs) {
            m_first = false;
            m_phase = progress.phase;
            m_lastMs = now;
            return true;
        }
        return false;
    }

private:
    qint64 m_intervalMs;
    std::function<qint64()> m_clock;
    bool m_first = true;
    QString m_phase;
    qint64 m_lastMs = 0;
};

// A cancel flag any thread may set, for observers that are cancelled from a button.
class CancelFlag {
public:
    void cancel() { flag.store(true, std::memory_order_relaxed); }
    void reset() { flag.store(false, std::memory_order_relaxed); }
    bool isSet() const { return flag.load(std::memory_order_relaxed); }

private:
    std::atomic_bool flag{false};
};

// Records a failure in both the report and the observer; the usual per-item catch.
inline void recordFailure(Report &report, Observer &observer, const QString &path, const QString &message)
{
    ItemFailure failure{path, message};
    observer.itemFailed(failure);
    report.failures.push_back(std::move(failure));
}

} // namespace job
