#pragma once

#include <QObject>
#include <QTimer>

#include <functional>

// The pauses of the people screens (debounces, yields between batches), injectable so
// that tests run them at once instead of waiting on the clock. The callback runs on the
// context's thread and only while the context lives.
using PeopleDelay = std::function<void(QObject *context, int milliseconds, std::function<void()> then)>;

// Tests of whole pages: the pause every state made from now on takes (empty: the timer).
inline PeopleDelay &peopleDelayForTesting()
{
    static PeopleDelay delay;
    return delay;
}

inline PeopleDelay realPeopleDelay()
{
    if (peopleDelayForTesting())
        return peopleDelayForTesting();
    return [](QObject *context, int milliseconds, std::function<void()> then) {
        QTimer::singleShot(milliseconds, context, std::move(then));
    };
}
