/*
 * Translates between catalog values and field texts, and derives the suggestions and evidence
 * lines of the single-photo screen. parseStoredDate and storedDate form a pair around the
 * certainty names of dateCertainties, which the code compares as literal strings, so renaming one
 * means changing it in all these places. The functions keep no state beyond constant lists and
 * compiled patterns, and text they do not recognise is passed through or gives an empty result.
 */
#include "screens/photo_detail/photo_detail_fields.h"

#include "catalog_edits/photo_record_columns.h"
#include "core/gps_text.h"

#include <QDate>
#include <QFileInfo>
#include <QRegularExpression>

namespace photo_detail {

const QStringList &dateCertainties()
{
    static const QStringList certainties{QStringLiteral("Exact"),       QStringLiteral("Year + Month"),
                                         QStringLiteral("Approximate"), QStringLiteral("Year only"),
                                         QStringLiteral("Decade"),      QStringLiteral("Unknown")};
    return certainties;
}

QString dateHint(const QString &certainty)
{
    if (certainty == QLatin1String("Exact"))
        return QStringLiteral("1956.07.04");
    if (certainty == QLatin1String("Year + Month"))
        return QStringLiteral("1956.07");
    if (certainty == QLatin1String("Year only"))
        return QStringLiteral("1956");
    if (certainty == QLatin1String("Decade"))
        return QStringLiteral("1950");
    // Approximate and Unknown share this hint, as does a certainty that is not in the list.
    return QStringLiteral("1956 or Summer 1948");
}

// The tests run from the special forms to the general one. "1950s" gives Decade and "1956" Year
// only; both would otherwise end up as Exact in the last line, which takes over whatever is left
// unchanged, so no stored text is lost.
ParsedDate parseStoredDate(const QString &stored)
{
    const QString text = stored.trimmed();
    if (text.isEmpty())
        return {QStringLiteral("Approximate"), QString()};
    if (text.compare(QLatin1String("unknown"), Qt::CaseInsensitive) == 0)
        return {QStringLiteral("Unknown"), QString()};
    if (text.startsWith(QLatin1String("c. ")))
        return {QStringLiteral("Approximate"), text.mid(3)};
    static const QRegularExpression decade(QStringLiteral("^\\d{4}s$"));
    if (decade.match(text).hasMatch())
        return {QStringLiteral("Decade"), text};
    static const QRegularExpression year(QStringLiteral("^\\d{4}$"));
    if (year.match(text).hasMatch())
        return {QStringLiteral("Year only"), text};
    // Colon-separated dates, with or without a time, become dotted ones: "1956:07:04 10:20:30"
    // gives Exact "1956.07.04", and the time is dropped.
    static const QRegularExpression exif(QStringLiteral("^(\\d{4}):(\\d{2}):(\\d{2})(?:[ T]\\d{2}:\\d{2}:\\d{2})?$"));
    if (const QRegularExpressionMatch match = exif.match(text); match.hasMatch())
        return {QStringLiteral("Exact"),
                match.captured(1) + QLatin1Char('.') + match.captured(2) + QLatin1Char('.') + match.captured(3)};
    return {QStringLiteral("Exact"), text};
}

// Unknown ignores the field text, and an empty approximate date is stored as empty rather than as
// a bare "c. ".
QString storedDate(const QString &certainty, const QString &text)
{
    const QString t = text.trimmed();
    if (certainty == QLatin1String("Unknown"))
        return QStringLiteral("Unknown");
    if (certainty == QLatin1String("Approximate"))
        return t.isEmpty() ? QString() : QStringLiteral("c. ") + t;
    if (certainty == QLatin1String("Decade")) {
        // An "s" already there is not doubled: "1950" and "1950s" are both stored as "1950s",
        // which parseStoredDate reads back as Decade.
        if (t.isEmpty() || t.endsWith(QLatin1Char('s')))
            return t;
        return t + QLatin1Char('s');
    }
    return t;
}

bool locationLooksLikeRawGps(const QString &text)
{
    return text.trimmed().isEmpty() || gps_text::isCoordinatesOnly(text);
}

bool isMediaTypeDescription(const QString &text)
{
    // Anchored at both ends, so a real description that merely begins with such a label is not
    // taken for one.
    static const QRegularExpression label(QStringLiteral("^image/[a-z0-9.+-]+\\s+(?:Primary|Thumbnail)$"),
                                          QRegularExpression::CaseInsensitiveOption);
    return label.match(text.trimmed()).hasMatch();
}

QStringList changedMetadataFields(const std::optional<PhotoCatalogMetadata> &loaded, const PhotoCatalogMetadata &record)
{
    return catalog_edits::changedFields(loaded, record);
}

bool isPortableMetadataField(const QString &name)
{
    return catalog_edits::isPortableField(name);
}

QString embeddedGpsFallback(const std::optional<PhotoMetadata> &metadata)
{
    if (!metadata)
        return {};
    // Numbers are used only as a pair: 48.2 and 16.37 give "48.20000, 16.37000". With one of them
    // missing the raw texts step in, and a single raw text stands alone without a comma.
    if (metadata->latitude && metadata->longitude)
        return QString::number(*metadata->latitude, 'f', 5) + QStringLiteral(", ")
               + QString::number(*metadata->longitude, 'f', 5);
    QStringList parts;
    for (const QString &raw : {metadata->latitudeText.trimmed(), metadata->longitudeText.trimmed()})
        if (!raw.isEmpty())
            parts << raw;
    return parts.join(QStringLiteral(", "));
}

QString formatFileTimestamp(const QDateTime &time)
{
    const QDateTime local = time.toLocalTime();
    const QDate date = local.date();
    const QTime clock = local.time();
    // The fields are padded to two digits, so timestamps with four-digit years sort by time when
    // compared as text.
    return QStringLiteral("%1.%2.%3 %4:%5:%6")
        .arg(date.year())
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.day(), 2, 10, QLatin1Char('0'))
        .arg(clock.hour(), 2, 10, QLatin1Char('0'))
        .arg(clock.minute(), 2, 10, QLatin1Char('0'))
        .arg(clock.second(), 2, 10, QLatin1Char('0'));
}

// Tries full date, year with month, then year alone, each only at the start of the name.
// "2004-3-5.jpg" gives "2004.03.05", while "19991231.jpg" gives nothing.
QString filenameDateSuggestion(const QString &fileName)
{
    static const QRegularExpression extension(QStringLiteral("\\.[^.]+$"));
    QString name = fileName;
    name.remove(extension);
    static const QString yearPart = QStringLiteral("((?:18|19|20)\\d{2})");
    static const QString separator = QStringLiteral("[_\\-. ]");
    static const QString monthPart = QStringLiteral("(0?[1-9]|1[0-2])");
    static const QString dayPart = QStringLiteral("(0?[1-9]|[12]\\d|3[01])");
    // Requires a non-digit or the end after the last part, so that no number is cut short: in
    // "1999-13" the month cannot be read as 1, and only 1999 remains.
    static const QString end = QStringLiteral("(?:\\D|$)");
    static const QRegularExpression full(QLatin1Char('^') + yearPart + separator + monthPart + separator + dayPart
                                         + end);
    static const QRegularExpression yearMonth(QLatin1Char('^') + yearPart + separator + monthPart + end);
    static const QRegularExpression yearOnly(QLatin1Char('^') + yearPart + end);
    const auto two = [](const QString &digits) {
        return QStringLiteral("%1").arg(digits.toInt(), 2, 10, QLatin1Char('0'));
    };
    if (const QRegularExpressionMatch match = full.match(name); match.hasMatch()) {
        const int year = match.captured(1).toInt();
        const int month = match.captured(2).toInt();
        const int day = match.captured(3).toInt();
        const QDate date(year, month, day);
        // The pattern allows day 31 in every month; QDate rejects impossible dates, and the code
        // then falls through to the year and month.
        if (date.isValid() && date.year() == year && date.month() == month && date.day() == day)
            return match.captured(1) + QLatin1Char('.') + two(match.captured(2)) + QLatin1Char('.')
                   + two(match.captured(3));
    }
    if (const QRegularExpressionMatch match = yearMonth.match(name); match.hasMatch())
        return match.captured(1) + QLatin1Char('.') + two(match.captured(2));
    if (const QRegularExpressionMatch match = yearOnly.match(name); match.hasMatch())
        return match.captured(1);
    return {};
}

FileTimes fileTimes(const QString &path)
{
    FileTimes times;
    QFileInfo info(path);
    if (!info.exists())
        return times;
    // Where the file system keeps no birth time the last status change stands in for it.
    QDateTime created = info.birthTime();
    if (!created.isValid())
        created = info.metadataChangeTime();
    // Without either time both texts stay empty, even if a modification time exists.
    if (!created.isValid())
        return times;
    times.created = formatFileTimestamp(created);
    const QDateTime modified = info.lastModified();
    if (modified.isValid())
        times.modified = formatFileTimestamp(modified);
    return times;
}

} // namespace photo_detail
