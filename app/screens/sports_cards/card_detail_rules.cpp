/*
 * Turns the texts typed into the card fields into the card to store, and keeps the back image's
 * path as one marker line in the notes. Reading splits the notes into lines and takes the path of
 * the first marker; saving strips every marker and appends a single fresh one, so repeated saves
 * don't pile them up.
 */
#include "screens/sports_cards/card_detail_rules.h"

#include <QRegularExpression>
#include <QStringList>

namespace card_detail {

namespace {

QStringList lines(const QString &text)
{
    static const QRegularExpression lineEnd(QStringLiteral("\r?\n"));
    return text.split(lineEnd);
}

} // namespace

bool isBackImageMarker(const QString &line)
{
    return line.trimmed().toLower().startsWith(QLatin1String("back image:"));
}

QString extractBackImagePath(const QString &notes)
{
    for (const QString &line : lines(notes)) {
        // The 11 skipped characters are the length of "back image:", so " Back image: C:/a.jpg"
        // gives "C:/a.jpg". A first marker without a path ends the search too.
        if (isBackImageMarker(line))
            return line.trimmed().mid(11).trimmed();
    }
    return {};
}

QString notesWithoutBackImageMarker(const QString &notes)
{
    QStringList kept;
    for (const QString &line : lines(notes)) {
        if (!isBackImageMarker(line))
            kept.append(line);
    }
    return kept.join(QLatin1Char('\n')).trimmed();
}

QString notesForSave(const QString &notesField, const QString &backImagePath)
{
    QStringList parts;
    const QString text = notesWithoutBackImageMarker(notesField);
    if (!text.isEmpty())
        parts.append(text);
    const QString back = backImagePath.trimmed();
    if (!back.isEmpty())
        parts.append(QStringLiteral("Back image: ") + back);
    return parts.join(QLatin1Char('\n'));
}

SportsCard buildUpdatedCard(const SportsCard &card, const Fields &fields, qint64 nowMilliseconds)
{
    SportsCard updated = card;
    bool ok = false;
    const qint64 quantity = fields.quantity.trimmed().toLongLong(&ok);
    // Texts such as "abc", "-2" or an empty field count as 0 owned.
    updated.quantityOwned = ok && quantity > 0 ? quantity : 0;

    QString valueText = fields.value.trimmed();
    valueText.remove(QLatin1Char('$'));
    valueText.remove(QLatin1Char(','));
    const double value = valueText.toDouble(&ok);
    if (!valueText.isEmpty() && ok) {
        updated.value = value;
        // A source name already on the card is kept; only a card without one becomes "Manual".
        updated.valueSource = card.valueSource.isEmpty() ? QStringLiteral("Manual") : card.valueSource;
        updated.valueUpdatedAtMilliseconds = nowMilliseconds;
    }
    updated.status = fields.status;
    updated.grade = fields.grade.trimmed();
    updated.storageLocation = fields.storageLocation.trimmed();
    updated.imagePath = fields.imagePath;
    updated.notes = notesForSave(fields.notes, fields.backImagePath);
    return updated;
}

QString valueFieldText(const SportsCard &card)
{
    return card.value ? QString::number(*card.value, 'f', 2) : QString();
}

} // namespace card_detail
