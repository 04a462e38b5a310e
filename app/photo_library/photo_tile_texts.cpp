/*
 * Turns stored date texts into the short text on a photo tile. The friendly form is built in two
 * stages: the text is first brought to a dotted form, and only that form is then parsed, so the
 * normalizing patterns decide which dates can become friendly. Text that fits no pattern is passed
 * through trimmed instead of being blanked. Choosing the evidence is separate and formats nothing:
 * it returns raw text, with the file name as the last resort.
 */
#include "photo_library/photo_tile_texts.h"

#include <QDate>
#include <QFileInfo>
#include <QRegularExpression>

namespace photo_tile_texts {

QString normalizeQuickPhotoDate(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return QString();
    // Checks the shape alone, so "1750.01" or "1956.13" also returns unchanged from here.
    static const QRegularExpression dotted(QStringLiteral(R"(^\d{4}(?:\.\d{2})?(?:\.\d{2})?$)"));
    if (dotted.match(trimmed).hasMatch())
        return trimmed;
    // The time may carry a zone, as ExifTool gives a file's own dates ("+00:00").
    static const QRegularExpression exif(
        QStringLiteral(R"(^((?:18|19|20)\d{2}):(\d{2}):(\d{2})(?:\s+\d{2}:\d{2}:\d{2}(?:Z|[+-]\d{2}:?\d{2})?)?$)"));
    // Whatever follows the day after a space or "T" is dropped: "1956-07-04T10:00" gives
    // "1956.07.04". Month and day are not range-checked here; friendlyPhotoCardDate does that.
    static const QRegularExpression dashed(QStringLiteral(R"(^((?:18|19|20)\d{2})[-/](\d{2})[-/](\d{2})(?:[ T].*)?$)"));
    QRegularExpressionMatch match = exif.match(trimmed);
    if (!match.hasMatch())
        match = dashed.match(trimmed);
    if (!match.hasMatch())
        return trimmed;
    return QStringLiteral("%1.%2.%3").arg(match.captured(1), match.captured(2), match.captured(3));
}

QString friendlyPhotoCardDate(const QString &text)
{
    if (text.trimmed().isEmpty())
        return QString();
    const QString normalized = normalizeQuickPhotoDate(text);
    // The month is required, so a bare "1956" does not match and is shown as it is.
    static const QRegularExpression form(QStringLiteral(R"(^(\d{4})\.(\d{2})(?:\.(\d{2}))?$)"));
    const QRegularExpressionMatch match = form.match(normalized);
    if (!match.hasMatch())
        return normalized;
    static const char *const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const int year = match.captured(1).toInt();
    const int month = match.captured(2).toInt();
    if (month < 1 || month > 12)
        return normalized;
    const QString abbreviation = QString::fromLatin1(months[month - 1]);
    if (!match.hasCaptured(3))
        return QStringLiteral("%1 %2").arg(abbreviation).arg(year);
    const int day = match.captured(3).toInt();
    // "1955.02.29" stays as written, since 1955 was not a leap year.
    if (!QDate::isValid(year, month, day))
        return normalized;
    return QStringLiteral("%1 %2, %3").arg(abbreviation).arg(day).arg(year);
}

namespace {

// A date at the start of a file name (without its extension): "2001.02.03", "2001.02" or
// "2001", or empty.
QString fileNameDate(const QString &fileName)
{
    // Removes the last extension only, so "1956.07.04.jpg" keeps its full date. The patterns below
    // run from the most to the least precise.
    const QString base = QFileInfo(fileName).completeBaseName();
    static const QRegularExpression full(QStringLiteral(R"(^((?:18|19|20)\d{2})[_\-. ](\d{1,2})[_\-. ](\d{1,2}))"));
    // The lookahead stops a longer number from being cut into a month: "1956-071" gives just
    // "1956".
    static const QRegularExpression yearMonth(QStringLiteral(R"(^((?:18|19|20)\d{2})[_\-. ](\d{1,2})(?!\d))"));
    static const QRegularExpression yearOnly(QStringLiteral(R"(^((?:18|19|20)\d{2})(?!\d))"));
    QRegularExpressionMatch match = full.match(base);
    if (match.hasMatch()) {
        const int year = match.captured(1).toInt(), month = match.captured(2).toInt(), day = match.captured(3).toInt();
        // An impossible day falls through to the coarser patterns: "1955-02-30" gives "1955.02",
        // and "1956-13-45" gives "1956". Padding turns "1956-7-4" into "1956.07.04".
        if (QDate::isValid(year, month, day))
            return QStringLiteral("%1.%2.%3")
                .arg(year)
                .arg(month, 2, 10, QLatin1Char('0'))
                .arg(day, 2, 10, QLatin1Char('0'));
    }
    match = yearMonth.match(base);
    if (match.hasMatch()) {
        const int month = match.captured(2).toInt();
        if (month >= 1 && month <= 12)
            return QStringLiteral("%1.%2").arg(match.captured(1)).arg(month, 2, 10, QLatin1Char('0'));
    }
    match = yearOnly.match(base);
    if (match.hasMatch())
        return match.captured(1);
    return QString();
}

} // namespace

QString photoTileDateEvidence(const CofraPhoto &photo, const std::optional<PhotoCatalogMetadata> &record)
{
    if (!record)
        return QString();
    for (const QString *candidate : {&record->approximateDate.text(), &record->dateTakenEvidence.text(),
                                     &record->dateCreatedEvidence.text(), &record->dateModifiedEvidence.text()}) {
        const QString trimmed = candidate->trimmed();
        if (!trimmed.isEmpty())
            return trimmed;
    }
    return fileNameDate(photo.fileName);
}

} // namespace photo_tile_texts
