/*
 * Turns moments into local ISO-8601 text and back, with microseconds since the epoch as the common
 * measure. QDateTime handles only whole seconds here, for the calendar and zone rules; the
 * microseconds are split off before formatting and added back after parsing. Text written by
 * localText carries no zone, so parse reads it as local time.
 */
#include "core/iso_time.h"

#include "core/clock.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QTimeZone>

namespace iso_time {

namespace {

using std::chrono::microseconds;

// C++ division truncates toward zero; this rounds down, so -1 by 1000000 gives -1 instead of 0.
qint64 floorDiv(qint64 value, qint64 divisor)
{
    const qint64 quotient = value / divisor;
    return (value % divisor != 0 && (value < 0) != (divisor < 0)) ? quotient - 1 : quotient;
}

} // namespace

Moment now()
{
    return Moment(microseconds(Clock::microseconds()));
}

QString localText(Moment moment)
{
    const qint64 micros = moment.time_since_epoch().count();
    const qint64 seconds = floorDiv(micros, 1000000);
    // Flooring keeps this within 0 to 999999 before 1970 too: -1 microsecond is second -1 plus
    // 999999.
    const qint64 fraction = micros - seconds * 1000000;
    const QDateTime local = QDateTime::fromSecsSinceEpoch(seconds, Qt::LocalTime);
    return local.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss."))
           + QStringLiteral("%1").arg(fraction, 6, 10, QLatin1Char('0'));
}

std::optional<Moment> parse(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral(
        R"(^(\d{4})-(\d{2})-(\d{2})(?:[T ](\d{2}):(\d{2})(?::(\d{2})(?:[.,](\d{1,9}))?)?)?(Z|[+-]\d{2}(?::?\d{2})?)?$)"));
    const QRegularExpressionMatch match = pattern.match(text.trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    const QDate date(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    const int hour = match.captured(4).isEmpty() ? 0 : match.captured(4).toInt();
    const int minute = match.captured(5).isEmpty() ? 0 : match.captured(5).toInt();
    const int second = match.captured(6).isEmpty() ? 0 : match.captured(6).toInt();
    const QTime time(hour, minute, second);
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    qint64 fraction = 0;
    // At least one digit is present, so five zeros suffice: "5" becomes 500000, while "123456789"
    // is cut, not rounded, to 123456.
    if (const QString digits = match.captured(7); !digits.isEmpty())
        fraction = (digits + QStringLiteral("00000")).left(6).toLongLong();

    const QString zone = match.captured(8);
    QDateTime moment;
    if (zone.isEmpty()) {
        moment = QDateTime(date, time, Qt::LocalTime);
    } else if (zone == QLatin1String("Z")) {
        moment = QDateTime(date, time, QTimeZone::utc());
    } else {
        const QString digits = QString(zone.mid(1)).remove(QLatin1Char(':'));
        const int hours = digits.left(2).toInt();
        const int minutes = digits.size() > 2 ? digits.mid(2, 2).toInt() : 0;
        if (hours > 23 || minutes > 59)
            return std::nullopt;
        // The sign covers hours and minutes alike: "-05:30" gives -19800 seconds.
        const int offset = (hours * 3600 + minutes * 60) * (zone.startsWith(QLatin1Char('-')) ? -1 : 1);
        moment = QDateTime(date, time, QTimeZone(offset));
    }
    if (!moment.isValid())
        return std::nullopt;
    return Moment(microseconds(moment.toSecsSinceEpoch() * 1000000 + fraction));
}

} // namespace iso_time
