#pragma once

#include "models/sports_card.h"

#include <QString>

// The rules of the card detail dialog: the back image kept as a "Back image: " line of
// the owner's notes, and the card the dialog returns from its fields.
namespace card_detail {

// A line whose trimmed, lower-cased text begins with "back image:".
bool isBackImageMarker(const QString &line);
// The path of the first marker line, or "".
QString extractBackImagePath(const QString &notes);
// The notes without their marker lines, trimmed; line ends become line feeds.
QString notesWithoutBackImageMarker(const QString &notes);
// The notes to store: the field's text without markers, then one marker for the back image.
QString notesForSave(const QString &notesField, const QString &backImagePath);

struct Fields {
    QString status;
    QString quantity;
    QString grade;
    QString storageLocation;
    QString value;
    QString notes;
    QString imagePath;
    QString backImagePath;
};

// The card as saved from the fields; an empty or unreadable value keeps the stored one.
SportsCard buildUpdatedCard(const SportsCard &card, const Fields &fields, qint64 nowMilliseconds);
// The value as the field starts: two decimals, empty for none.
QString valueFieldText(const SportsCard &card);

} // namespace card_detail
