/*
 * Turns catalog records into the form the metadata writer takes, tells whether an edit would
 * change a photo file, and runs the batch that writes the files. The comparison and the batch both
 * pass records through writableRecord(), so what is compared matches what is written. The batch
 * results come back through a callback that fills the counters while writeBatch() runs.
 */
#include "catalog_edits/portable_write_back.h"

#include "catalog_edits/photo_record_columns.h"
#include "core/gps_text.h"

#include <QRegularExpression>

namespace catalog_edits {

PhotoCatalogMetadata writableRecord(const PhotoCatalogMetadata &record)
{
    PhotoCatalogMetadata writable = record;
    // Only a full four-two-two digit date matches. "1956.07" or free text goes on unchanged, and
    // the digits are not checked as a real date.
    static const QRegularExpression dotted(QStringLiteral("^(\\d{4})\\.(\\d{2})\\.(\\d{2})$"));
    const QString date = record.approximateDate.trimmed();
    if (const QRegularExpressionMatch match = dotted.match(date); match.hasMatch())
        writable.approximateDate = match.captured(1) + QLatin1Char('-') + match.captured(2) + QLatin1Char('-')
                                   + match.captured(3);
    if (gps_text::isCoordinatesOnly(record.location)) // coordinates stay in the catalog
        writable.location.clear();
    return writable;
}

namespace {

// What the writer puts into the file for a record's portable fields, in the form it writes
// it. The location goes along with a write but never causes one.
struct WrittenForm {
    QStringList keywords;
    QString description;
    std::optional<QString> date;
    bool operator==(const WrittenForm &other) const = default;
};

WrittenForm writtenForm(const PhotoCatalogMetadata &record)
{
    const PhotoCatalogMetadata writable = writableRecord(record);
    return {PhotoMetadataWriter::keywords(writable), writable.description.trimmed(),
            PhotoMetadataWriter::exifDateFromExactCatalogValue(writable.approximateDate)};
}

} // namespace

bool portableWriteDiffers(const std::optional<PhotoCatalogMetadata> &stored, const PhotoCatalogMetadata &record)
{
    // Both sides are normalised first, so a stored "1956.07.04" and an edited "1956-07-04" count
    // as equal and cause no write.
    return writtenForm(stored.value_or(PhotoCatalogMetadata(record.filePath))) != writtenForm(record);
}

WriteBackOutcome writeBackPortable(const QList<PhotoCatalogMetadata> &records, job::Observer &observer,
                                   const WriteBackOptions &writeOptions)
{
    WriteBackOutcome outcome;
    if (records.isEmpty())
        return outcome;
    PhotoMetadataWriter::BatchOptions options;
    for (const PhotoCatalogMetadata &record : records)
        options.items.append({record.filePath, writableRecord(record)});
    options.verify = true;
    options.skipMissingFiles = writeOptions.skipMissingFiles;
    options.onOutcome = [&outcome, &writeOptions](const QString &path,
                                                  const PhotoMetadataWriter::BatchItemOutcome &item) {
        if (writeOptions.onOutcome)
            writeOptions.onOutcome(path, item);
        // Returning here keeps attempted equal to verified plus problems, and leaves skipped
        // photos out of byPath.
        if (item.skipped) {
            ++outcome.skipped;
            return;
        }
        ++outcome.attempted;
        if (item.verified())
            ++outcome.verified;
        else
            ++outcome.problems;
        // A path that comes twice is counted twice, but its later outcome replaces the earlier one
        // here.
        outcome.byPath.insert(path, item);
    };
    outcome.report = PhotoMetadataWriter::writeBatch(options, observer);
    return outcome;
}

} // namespace catalog_edits
