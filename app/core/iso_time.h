#pragma once

#include <QString>

#include <chrono>
#include <optional>

// ISO-8601 text of moments, to the microsecond: local time without a zone designator
// ("2024-03-05T14:07:09.123456"), as the book database stores its times.
namespace iso_time {

// A moment since the epoch, to the microsecond.
using Moment = std::chrono::sys_time<std::chrono::microseconds>;

// The current moment, from the program's clock (Clock, which tests replace).
Moment now();

// The moment as local date and time: date, "T", time of day with six fractional digits.
QString localText(Moment moment);

// Reads ISO-8601 text: a date (yyyy-MM-dd), optionally "T" or a blank and a time of day
// (HH:mm, HH:mm:ss or with a fraction of up to nine digits, kept to the microsecond),
// optionally "Z" or an offset (+hh:mm, +hhmm, +hh). Text without a zone designator is
// local time. Absent when the text does not parse or names no real date or time.
std::optional<Moment> parse(const QString &text);

} // namespace iso_time
