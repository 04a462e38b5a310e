#pragma once

// The event loop as the benchmarks of shown pages run it: as the program's UI thread does,
// sleeping between events rather than spinning.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

namespace bench {

// Runs the event loop until done() holds or the limit passes; false when it passed.
template <typename Done>
bool runUntil(Done done, int limitMs)
{
    QElapsedTimer clock;
    clock.start();
    QTimer tick; // wakes the loop now and then to look at done() and the limit
    tick.start(20);
    while (!done()) {
        if (clock.elapsed() > limitMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// Lets the event loop run for ms milliseconds, waking at least every tickMs.
inline void runFor(int ms, int tickMs)
{
    QElapsedTimer clock;
    clock.start();
    QTimer tick;
    tick.start(tickMs);
    // The timed processEvents drops WaitForMoreEvents and spins; the tick wakes this one.
    while (clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

} // namespace bench
