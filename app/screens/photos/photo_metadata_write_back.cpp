#include "screens/photos/photo_metadata_write_back.h"

#include "services/photo_metadata/exiftool.h"
#include "services/photo_metadata/photo_metadata_reader.h"
#include "services/photo_metadata/photo_metadata_writer.h"

#include <QDebug>
#include <QSet>

#include <exception>

namespace photo_write_back {

namespace {

// A kind of file the writer can carry metadata in (".jpg", ".png", ".tif", ".webp", ...).
bool isSupportedFile(const CofraPhoto &photo)
{
    QString extension = photo.extension.toLower();
    if (extension.isEmpty()) {
        const qsizetype dot = photo.filePath.lastIndexOf(QLatin1Char('.'));
        if (dot >= 0)
            extension = photo.filePath.mid(dot).toLower();
    }
    return PhotoMetadataWriter::supportedExtensions().contains(extension);
}

bool hasPortableData(const PhotoCatalogMetadata &record)
{
    return !record.people.isEmpty() || !record.tags.isEmpty() || !record.location.trimmed().isEmpty()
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
        batch.photos.append(photo);
        batch.records.insert(photo.filePath, *record);
    }
    return batch;
}

QStringList verificationFailures(const PhotoCatalogMetadata &written, const PhotoMetadata &readBack)
{
    QStringList failures;
    const QString description = written.description.trimmed();
    if (!description.isEmpty() && readBack.description.trimmed() != description)
        failures.append(QStringLiteral("Description"));

    QSet<QString> keywords;
    for (const QString &keyword : readBack.keywords) {
        const QString k = keyword.trimmed().toLower();
        if (!k.isEmpty())
            keywords.insert(k);
    }
    for (const QString &tag : written.tags) {
        const QString t = tag.trimmed().toLower();
        if (!t.isEmpty() && !keywords.contains(t)) {
            failures.append(QStringLiteral("Tags / keywords"));
            break;
        }
    }
    for (const QString &person : written.people) {
        const QString name = person.trimmed();
        if (!name.isEmpty() && !keywords.contains((QStringLiteral("person: ") + name).toLower())) {
            failures.append(QStringLiteral("People"));
            break;
        }
    }
    const QString location = written.location.trimmed();
    if (!location.isEmpty() && readBack.rawTags.value(QStringLiteral("XMP Location")).trimmed() != location)
        failures.append(QStringLiteral("Location"));
    return failures;
}

Outcome writeAndVerify(const Batch &batch)
{
    Outcome outcome;
    if (batch.isEmpty())
        return outcome;
    const std::unique_ptr<ExifToolSession> session = ExifToolSession::open();
    for (const CofraPhoto &photo : batch.photos) {
        const auto record = batch.records.constFind(photo.filePath);
        if (record == batch.records.constEnd())
            continue;
        ++outcome.written;
        try {
            const PhotoMetadataWriteResult result = PhotoMetadataWriter::write(photo.filePath, *record, session.get());
            if (!result.success) {
                qWarning().noquote() << "Automatic metadata write failed for" << photo.filePath << ":"
                                     << result.message;
                ++outcome.problems;
                continue;
            }
            QStringList failures = verificationFailures(*record,
                                                        PhotoMetadataReader::read(photo.filePath, session.get()));
            if (!result.backupPath || result.backupPath->trimmed().isEmpty())
                failures.prepend(QStringLiteral("Backup was not confirmed"));
            if (failures.isEmpty()) {
                ++outcome.verified;
            } else {
                qWarning().noquote() << "Automatic metadata write of" << photo.filePath
                                     << "could not verify:" << failures.join(QStringLiteral(", "));
                ++outcome.problems;
            }
        } catch (const std::exception &error) {
            qWarning().noquote() << "Automatic metadata write failed for" << photo.filePath << ":" << error.what();
            ++outcome.problems;
        }
    }
    return outcome;
}

std::optional<Report> report(const Outcome &outcome)
{
    if (outcome.written == 0)
        return std::nullopt;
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
