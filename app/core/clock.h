#pragma once

#include <QDateTime>
#include <QtGlobal>

#include <functional>

// The one source of the current time. Tests replace it so that timed code needs no sleep.
class Clock {
public:
    static qint64 milliseconds(); // since the epoch
    static qint64 microseconds(); // since the epoch
    static QDateTime localDateTime();

    // Replaces the clock with a function giving microseconds since the epoch; an empty
    // function restores the system clock.
    static void setForTesting(std::function<qint64()> microsecondsSinceEpoch);
};
