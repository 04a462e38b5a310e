/*
 * Picks the edited photos whose file and catalog record both qualify, passes their records to the
 * portable write-back and puts the resulting counts into words. Data moves through three calls in
 * order: portableBatch pairs photos with records, writeAndVerify reduces that batch to an Outcome,
 * and report turns the Outcome into a message. Nothing is kept between the calls, so each works
 * only from its arguments.
 */
#include "screens/photos/photo_metadata_write_back.h"

#include "catalog_edits/photo_record_columns.h"
#include "catalog_edits/portable_write_back.h"
#include "services/photo_metadata/photo_metadata_writer.h"

#include <QDebug>

namespace photo_write_back {

namespace {

// A kind of file the writer can carry metadata in (".jpg", ".png", ".tif", ".webp", ...).
bool isSupportedFile(const CofraPhoto &photo)
{
    QString extension = photo.extension.toLower();
    // Without a stored extension, the text from the last dot of the path is used, dot included:
    // "/a/IMG_1.JPG" gives ".jpg". A path without a dot leaves it empty.
    if (extension.isEmpty()) {
        const qsizetype dot = photo.filePath.lastIndexOf(QLatin1Char('.'));
        if (dot >= 0)
            extension = photo.filePath.mid(dot).toLower();
    }
    return PhotoMetadataWriter::supportedExtensions().contains(extension);
}

bool hasPortableData(const PhotoCatalogMetadata &record)
{
    // Coordinates held as a location stay in the catalog: they are not written.
    return !record.people.isEmpty() || !record.tags.isEmpty() || !catalog_edits::looksLikeRawGps(record.location)
           || !record.description.trimmed().isEmpty();
}

} // namespace

Batch portableBatch(const QList<CofraPhoto> &photos, const PhotoCatalogByPath &catalog)
{
    Batch batch;
    for (const CofraPhoto &photo : photos) {
        const auto record = catalog.constFind(photo.filePath);
        if (record == catalog.constEnd() || !isSupportedFile(photo) || !hasPortableData(*record))
            continue;
        // A photo listed twice appears twice in photos, but its record is stored once because
        // records is keyed by path.
        batch.photos.append(photo);
        batch.records.insert(photo.filePath, *record);
    }
    return batch;
}

QStringList verificationFailures(const PhotoCatalogMetadata &written, const PhotoMetadata &readBack)
{
    return PhotoMetadataWriter::verificationFailures(written, readBack);
}

Outcome writeAndVerify(const Batch &batch)
{
    Outcome outcome;
    if (batch.isEmpty())
        return outcome;
    QList<PhotoCatalogMetadata> records;
    for (const CofraPhoto &photo : batch.photos) {
        // A photo without a record in the batch is passed over and not counted as a problem;
        // batches from portableBatch have a record for each photo.
        const auto record = batch.records.constFind(photo.filePath);
        if (record != batch.records.constEnd())
            records.append(*record);
    }
    const catalog_edits::WriteBackOutcome written = catalog_edits::writeBackPortable(records);
    for (const job::ItemFailure &failure : written.report.failures)
        qWarning().noquote() << "Automatic metadata write of" << failure.path << ":" << failure.message;
    outcome.written = written.attempted;
    outcome.verified = written.verified;
    outcome.problems = written.problems;
    return outcome;
}

std::optional<Report> report(const Outcome &outcome)
{
    // This test comes first, so problems counted without an attempt give no message.
    if (outcome.written == 0)
        return std::nullopt;
    // One verified and two problems read "1 metadata write verified. 2 photos need review." and
    // stay for 8 seconds, twice as long as a clean result.
    if (outcome.problems > 0)
        return Report{QStringLiteral("%1 metadata %2 verified. %3 %4 review. Veyra catalog changes were still saved.")
                          .arg(outcome.verified)
                          .arg(outcome.verified == 1 ? QStringLiteral("write") : QStringLiteral("writes"))
                          .arg(outcome.problems)
                          .arg(outcome.problems == 1 ? QStringLiteral("photo needs") : QStringLiteral("photos need")),
                      8000};
    return Report{QStringLiteral("Portable metadata written and verified in %1 %2.")
                      .arg(outcome.verified)
                      .arg(outcome.verified == 1 ? QStringLiteral("photo") : QStringLiteral("photos")),
                  4000};
}

} // namespace photo_write_back
