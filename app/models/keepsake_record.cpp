/*
 * Holds the row conversion that antiques and valuables have in common. Writing covers the record
 * row only, while reading also takes the two path lists, which the caller has to load from the
 * child tables beforehand and save separately.
 */
#include "models/keepsake_record.h"

#include "models/record_reading.h"

SqlRow KeepsakeRecord::toMap() const
{
    SqlRow row;
    record::putId(row, id);
    row.insert(QStringLiteral("title"), title);
    row.insert(QStringLiteral("description"), description);
    row.insert(QStringLiteral("year"), year);
    row.insert(QStringLiteral("acquired_from"), acquiredFrom);
    // The prices are optionals, so an unknown price stays distinct from a price of zero.
    row.insert(QStringLiteral("purchase_price"), purchasePrice);
    row.insert(QStringLiteral("estimated_value"), estimatedValue);
    row.insert(QStringLiteral("notes"), notes);
    row.insert(QStringLiteral("condition"), condition);
    row.insert(QStringLiteral("condition_notes"), conditionNotes);
    row.insert(QStringLiteral("provenance"), provenance);
    row.insert(QStringLiteral("appraisal_source"), appraisalSource);
    row.insert(QStringLiteral("valuation_date"), valuationDate);
    return row;
}

void KeepsakeRecord::readRow(const SqlRow &row, QStringList images, QStringList documents)
{
    // Every member is assigned, so a record that is read again keeps nothing from its earlier row.
    id = record::optionalId(row);
    title = row.text(u"title");
    description = row.text(u"description");
    year = row.text(u"year");
    acquiredFrom = row.text(u"acquired_from");
    purchasePrice = row.real(u"purchase_price");
    estimatedValue = row.real(u"estimated_value");
    notes = row.text(u"notes");
    // The lists arrive by value and are moved in, which avoids another copy.
    imagePaths = std::move(images);
    condition = row.text(u"condition");
    conditionNotes = row.text(u"condition_notes");
    provenance = row.text(u"provenance");
    appraisalSource = row.text(u"appraisal_source");
    valuationDate = row.text(u"valuation_date");
    documentPaths = std::move(documents);
}
