/*
 * Converts postcards to and from database rows, using the same ten column names in both
 * directions, so a key renamed in one must be renamed in the other. The id goes through the shared
 * record helpers, which let a card exist without one.
 */
#include "models/postcard.h"

#include "models/record_reading.h"

Postcard Postcard::fromMap(const SqlRow &row)
{
    Postcard card;
    card.id = record::optionalId(row);
    card.title = row.text(u"title");
    card.description = row.text(u"description");
    card.year = row.text(u"year");
    card.acquiredFrom = row.text(u"acquired_from");
    card.purchasePrice = row.real(u"purchase_price");
    card.estimatedValue = row.real(u"estimated_value");
    card.frontImagePath = row.text(u"front_image_path");
    card.backImagePath = row.text(u"back_image_path");
    card.notes = row.text(u"notes");
    return card;
}

SqlRow Postcard::toMap() const
{
    SqlRow row;
    // An unsaved card produces a row with no id key at all, not a null one.
    record::putId(row, id);
    row.insert(QStringLiteral("title"), title);
    row.insert(QStringLiteral("description"), description);
    row.insert(QStringLiteral("year"), year);
    row.insert(QStringLiteral("acquired_from"), acquiredFrom);
    row.insert(QStringLiteral("purchase_price"), purchasePrice);
    row.insert(QStringLiteral("estimated_value"), estimatedValue);
    row.insert(QStringLiteral("front_image_path"), frontImagePath);
    row.insert(QStringLiteral("back_image_path"), backImagePath);
    row.insert(QStringLiteral("notes"), notes);
    return row;
}
