/*
 * Builds a card from one joined row of catalog and collection values, and makes copies that differ
 * in status.
 */
#include "models/sports_card.h"

#include "models/record_reading.h"

SportsCard SportsCard::fromMap(const SqlRow &row)
{
    SportsCard card;
    card.id = record::optionalId(row);
    card.sport = row.text(u"sport");
    card.year = row.text(u"year");
    card.brand = row.text(u"brand");
    card.setName = row.text(u"set_name");
    card.cardNumber = row.text(u"card_number");
    card.player = row.text(u"player");
    card.team = row.text(u"team");
    card.attributes = row.text(u"attributes");
    // A null status reads as "Untracked", matching the member's default. Empty text is not null,
    // so it is kept as it is.
    const SqlValue &status = row.value(u"status");
    card.status = status.isNull() ? QString::fromLatin1(kUntracked) : status.toText();
    card.quantityOwned = row.integer(u"quantity_owned");
    card.grade = row.text(u"grade");
    card.storageLocation = row.text(u"storage_location");
    card.value = row.real(u"value");
    card.valueSource = row.text(u"value_source");
    card.valueUpdatedAtMilliseconds = row.integer(u"value_updated_at_milliseconds");
    card.imagePath = row.text(u"image_path");
    card.notes = row.text(u"notes");
    return card;
}

SportsCard SportsCard::withStatus(const QString &newStatus) const
{
    // Working on a copy leaves this card unchanged. quantityOwned is not adjusted, so a card
    // changed from "Owned" to "Need" keeps its count.
    SportsCard copy = *this;
    copy.status = newStatus;
    return copy;
}
