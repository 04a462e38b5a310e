/*
 * Recognises and parses positions written as text in three notations: a plain decimal pair,
 * bracketed lists with hemisphere letters, and values with degree, minute and second marks.
 * decimalPair walks the text by hand with a shared cursor, while the other two match a regular
 * expression and compute each half from its captures. Bracketed halves go through
 * exifHalfToDegrees, degreesOfElements and elementToDouble in turn, and an empty optional passes
 * back up when the degrees do not convert. The yes-or-no tests at the end build on these parsers,
 * the label test widening the coordinates test.
 */
#include "core/gps_text.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace gps_text {

namespace {

// Only 0 to 9 count; QChar::isDigit would also take the digits of other scripts.
bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// Both limits are inclusive, and a NaN fails the comparisons, so it counts as out of range.
bool inRange(double latitude, double longitude)
{
    return std::abs(latitude) <= 90 && std::abs(longitude) <= 180;
}

void skipSpaces(QStringView text, qsizetype &at)
{
    while (at < text.size() && text[at].isSpace())
        ++at;
}

// An optional sign, 1 to 3 digits, optionally a point and at least one digit.
std::optional<double> decimalNumber(QStringView text, qsizetype &at)
{
    // The cursor stays wherever reading stopped, even on failure, so a caller has to give up then
    // rather than try another form from the same place.
    const qsizetype start = at;
    if (at < text.size() && (text[at] == u'-' || text[at] == u'+'))
        ++at;
    qsizetype digits = 0;
    while (at < text.size() && isAsciiDigit(text[at])) {
        ++at;
        ++digits;
    }
    // Counted before the point, so ".5" and "1234.5" are both refused.
    if (digits < 1 || digits > 3)
        return std::nullopt;
    if (at < text.size() && text[at] == u'.') {
        ++at;
        qsizetype fraction = 0;
        while (at < text.size() && isAsciiDigit(text[at])) {
            ++at;
            ++fraction;
        }
        // A point needs a digit after it: "33." is refused.
        if (fraction == 0)
            return std::nullopt;
    }
    QStringView number = text.mid(start, at - start);
    if (number.startsWith(u'+'))
        number = number.mid(1);
    bool ok = false;
    const double value = number.toDouble(&ok);
    return ok ? std::optional<double>(value) : std::nullopt;
}

} // namespace

std::optional<Coordinates> decimalPair(QStringView text)
{
    qsizetype at = 0;
    skipSpaces(text, at);
    const std::optional<double> latitude = decimalNumber(text, at);
    if (!latitude)
        return std::nullopt;
    skipSpaces(text, at);
    // The separator is required: "33.5 -112.1" with only a blank stops here.
    if (at >= text.size() || (text[at] != u',' && text[at] != u';'))
        return std::nullopt;
    ++at;
    skipSpaces(text, at);
    const std::optional<double> longitude = decimalNumber(text, at);
    if (!longitude)
        return std::nullopt;
    skipSpaces(text, at);
    // Anything left after the second number refuses the whole text, so "33.5, -112.1 north" is not
    // a pair.
    if (at != text.size() || !inRange(*latitude, *longitude))
        return std::nullopt;
    return Coordinates{*latitude, *longitude};
}

std::optional<double> elementToDouble(QStringView element)
{
    const QStringView trimmed = element.trimmed();
    std::optional<double> value;
    if (const qsizetype slash = trimmed.indexOf(u'/'); slash < 0) {
        bool ok = false;
        const double number = trimmed.toDouble(&ok);
        if (ok)
            value = number;
    } else {
        const QStringView numeratorText = trimmed.left(slash).trimmed();
        const QStringView denominatorText = trimmed.mid(slash + 1).trimmed();
        // Only one slash may appear: "1/2/3" leaves "2/3" as its denominator and is refused.
        if (denominatorText.contains(u'/'))
            return std::nullopt;
        bool numeratorOk = false;
        bool denominatorOk = false;
        const double numerator = numeratorText.toDouble(&numeratorOk);
        const double denominator = denominatorText.toDouble(&denominatorOk);
        // A zero denominator leaves the value empty; "2103/100" gives 21.03.
        if (numeratorOk && denominatorOk && denominator != 0)
            value = numerator / denominator;
    }
    // A division can overflow, as 1e300/1e-300 does, and infinity must not reach the callers'
    // sums.
    if (value && !std::isfinite(*value))
        value.reset();
    return value;
}

std::optional<double> degreesOfElements(const QStringList &elements)
{
    // value(0) gives an empty string for an empty list, which does not convert, so no length check
    // is needed.
    const std::optional<double> degrees = elementToDouble(elements.value(0));
    if (!degrees)
        return std::nullopt;
    const double minutes = elements.size() > 1 ? elementToDouble(elements[1]).value_or(0) : 0;
    const double seconds = elements.size() > 2 ? elementToDouble(elements[2]).value_or(0) : 0;
    // The elements 33, 52 and 10.5 give 33 + 0.86667 + 0.00292, about 33.86958.
    return *degrees + minutes / 60.0 + seconds / 3600.0;
}

std::optional<double> exifHalfToDegrees(const QString &half)
{
    const QString trimmed = half.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    // The letter must end the text and start a word. Without one the capture is empty and the
    // value keeps its sign.
    static const QRegularExpression hemispherePattern(QStringLiteral("\\b([NSEW])\\s*$"),
                                                      QRegularExpression::CaseInsensitiveOption);
    const QString hemisphere = hemispherePattern.match(trimmed).captured(1).toUpper();
    const qsizetype open = trimmed.indexOf(u'[');
    // The closing bracket is sought only after the opening one, so close is -1 when either is
    // missing.
    const qsizetype close = open < 0 ? -1 : trimmed.indexOf(u']', open + 1);
    if (close < 0)
        return std::nullopt;
    const std::optional<double> value = degreesOfElements(trimmed.mid(open + 1, close - open - 1).split(u','));
    if (!value)
        return std::nullopt;
    return hemisphere == u"S" || hemisphere == u"W" ? -*value : *value;
}

std::optional<Coordinates> exifPair(const QString &text)
{
    if (!text.contains(u'['))
        return std::nullopt; // most locations are place names: no pattern to run
    // Latitude must come first and a comma must part the halves. Each outer group keeps its
    // brackets and letter together, since exifHalfToDegrees takes the number from one and the sign
    // from the other.
    static const QRegularExpression pattern(QStringLiteral("(\\[[^\\]]+\\]\\s*[NS])\\s*,\\s*(\\[[^\\]]+\\]\\s*[EW])"),
                                            QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = pattern.match(text.trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    const std::optional<double> latitude = exifHalfToDegrees(match.captured(1));
    const std::optional<double> longitude = exifHalfToDegrees(match.captured(2));
    if (!latitude || !longitude)
        return std::nullopt;
    return Coordinates{*latitude, *longitude};
}

std::optional<Coordinates> degreesPair(const QString &text)
{
    if (!text.contains(u'°'))
        return std::nullopt;
    // Degrees with their mark, then optional minutes (' or ′) and seconds (" or ″ or ''),
    // then the hemisphere letter; the halves apart by a comma, a semicolon or spaces.
    static const QRegularExpression pattern = [] {
        // Minutes and seconds are each optional, which lets the match backtrack: in "33° 10'' N"
        // the 10 is first tried as minutes, the second mark then fits nothing, and the 10 is taken
        // as seconds.
        const QString half = QStringLiteral("(\\d{1,3}(?:\\.\\d+)?)\\s*°\\s*(?:(\\d{1,2}(?:\\.\\d+)?)\\s*['′]\\s*)?"
                                            "(?:(\\d{1,2}(?:\\.\\d+)?)\\s*(?:\"|″|'')\\s*)?(%1)");
        return QRegularExpression(QStringLiteral("^\\s*%1\\s*[,;]?\\s*%2\\s*$")
                                      .arg(half.arg(QStringLiteral("[NS]")), half.arg(QStringLiteral("[EW]"))),
                                  QRegularExpression::CaseInsensitiveOption);
    }();
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    std::optional<double> values[2];
    for (int half = 0; half < 2; ++half) {
        // Each half has four groups (degrees, minutes, seconds, letter), so latitude starts at
        // group 1 and longitude at group 5. A group added to the pattern shifts these numbers.
        const int first = 1 + 4 * half;
        const double degrees = match.captured(first).toDouble();
        const double minutes = match.capturedLength(first + 1) ? match.captured(first + 1).toDouble() : 0;
        const double seconds = match.capturedLength(first + 2) ? match.captured(first + 2).toDouble() : 0;
        // The pattern lets two-digit values such as 75 through, so the limit of 60 is kept here.
        if (minutes >= 60 || seconds >= 60)
            return std::nullopt;
        const double value = degrees + minutes / 60.0 + seconds / 3600.0;
        // The pattern ignores case, hence the upper-casing; its letter group is mandatory, so
        // at(0) has a character to read.
        const QChar letter = match.captured(first + 3).at(0).toUpper();
        values[half] = letter == u'S' || letter == u'W' ? -value : value;
    }
    // Checked after the minutes are added: "90° 30' N" becomes 90.5 and is refused.
    if (!inRange(*values[0], *values[1]))
        return std::nullopt;
    return Coordinates{*values[0], *values[1]};
}

bool looksLikeRawExif(const QString &text)
{
    if (!text.contains(u'[') || !text.contains(u']'))
        return false;
    // Word boundaries on both sides keep the letters of longer words out: the N of "North" does
    // not count. The order of the letters and their place relative to the brackets are not
    // checked.
    static const QRegularExpression northSouth(QStringLiteral("\\b[NS]\\b"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression eastWest(QStringLiteral("\\b[EW]\\b"), QRegularExpression::CaseInsensitiveOption);
    return northSouth.match(text).hasMatch() && eastWest.match(text).hasMatch();
}

bool isCoordinatesOnly(const QString &text)
{
    // The raw test does not cover everything exifPair accepts: "[1] N, [2] East" has no
    // stand-alone E, yet its pair parses.
    return decimalPair(text).has_value() || looksLikeRawExif(text) || exifPair(text).has_value()
           || degreesPair(text).has_value();
}

bool looksLikeGpsLabel(const QString &text)
{
    if (isCoordinatesOnly(text))
        return true;
    static const QRegularExpression rational(QStringLiteral("\\d+\\s*/\\s*\\d+"));
    // One half is enough here: "[33/1, 52/1] N" passes by its fraction, and no letter is needed.
    if (text.contains(u'[') && text.contains(u']') && rational.match(text).hasMatch())
        return true;
    if (!std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.isDigit(); }))
        return false;
    // No boundary is asked before the letter, so one written straight after a digit, as in
    // "33°52'30N", still counts.
    static const QRegularExpression hemisphere(QStringLiteral("[NSEW]\\b"), QRegularExpression::CaseInsensitiveOption);
    if (!hemisphere.match(text).hasMatch())
        return false;
    return text.contains(u'°') || text.contains(u'\'') || text.contains(u'"');
}

} // namespace gps_text
