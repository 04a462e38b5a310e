/*
 * Changes, confirms or clears the date or location of one photo from its tile. An edit loads the
 * record through readForTileEdit, changes it in memory and passes it to saveAndJournal, which
 * stores it through savePhotoRecord and returns the record read back. tileDateEvidence supplies
 * the date shown, and the confirmation functions use it to decide whether there is a date to
 * confirm. Reading and writing share one transaction.
 */
#include "catalog_edits/photo_tile_edits.h"

#include "catalog_edits/photo_edits.h"
#include "catalog_edits/photo_location_edits.h"
#include "database/photo_metadata_store.h"
#include "services/sync_service.h"

#include <QDate>
#include <QRegularExpression>

namespace catalog_edits {

namespace {

// Pads with a zero: 7 gives "07" and 12 stays "12".
QString twoDigits(int value)
{
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

// Stored, journalled with the one field and read back.
PhotoCatalogMetadata saveAndJournal(SqlExecutor &txn, const PhotoCatalogMetadata &record, const QString &field)
{
    PhotoRecordEditOptions options;
    // Naming the field skips the comparison in savePhotoRecord, so a change of the date's status
    // alone is journalled too, although status is not a compared column. As "People" is not named,
    // the stored people are kept.
    options.changedFields = QStringList{field};
    return savePhotoRecord(txn, record, options).stored;
}

template <typename Change>
PhotoCatalogMetadata edit(SqlExecutor &db, const QString &path, const QString &field, Change &&change)
{
    return db.transaction([&](SqlExecutor &txn) {
        PhotoCatalogMetadata record = readForTileEdit(txn, path);
        change(record);
        return saveAndJournal(txn, record, field);
    });
}

// Ignores case and outer spaces, so " Confirmed " counts. A blank or unknown status counts as
// unconfirmed.
bool isConfirmed(const PhotoCatalogMetadata &record)
{
    return record.dateStatus.trimmed().compare(u"confirmed", Qt::CaseInsensitive) == 0;
}

} // namespace

QString filenameDateSuggestion(const QString &fileName)
{
    QString name = fileName;
    if (const qsizetype dot = name.lastIndexOf(u'.'); dot > 0)
        name.truncate(dot);
    // The patterns are tried from the most exact to the least, and a match with impossible numbers
    // falls through to the next: "1956.02.30.jpg" gives "1956.02", and "1956.13.04.jpg" gives
    // "1956". The closing (?!\d) stops a longer run of digits from being cut short, so
    // "19560704.jpg" gives no date at all.
    static const QRegularExpression full(
        QStringLiteral("^((?:18|19|20)\\d\\d)[_\\-. ](\\d{1,2})[_\\-. ](\\d{1,2})(?!\\d)"));
    static const QRegularExpression yearMonth(QStringLiteral("^((?:18|19|20)\\d\\d)[_\\-. ](\\d{1,2})(?!\\d)"));
    static const QRegularExpression year(QStringLiteral("^((?:18|19|20)\\d\\d)(?!\\d)"));
    if (const auto m = full.match(name); m.hasMatch()) {
        const int y = m.captured(1).toInt();
        const int mo = m.captured(2).toInt();
        const int d = m.captured(3).toInt();
        // The range tests alone would let 30 February through; QDate::isValid refuses it.
        if (mo >= 1 && mo <= 12 && d >= 1 && d <= 31 && QDate::isValid(y, mo, d))
            return QStringLiteral("%1.%2.%3").arg(y).arg(twoDigits(mo), twoDigits(d));
    }
    if (const auto m = yearMonth.match(name); m.hasMatch()) {
        const int mo = m.captured(2).toInt();
        if (mo >= 1 && mo <= 12)
            return m.captured(1) + QLatin1Char('.') + twoDigits(mo);
    }
    if (const auto m = year.match(name); m.hasMatch())
        return m.captured(1);
    return {};
}

QString tileDateEvidence(const CofraPhoto &photo, const PhotoCatalogMetadata *record)
{
    if (!record)
        return {};
    for (const QString *value : {&record->approximateDate.text(), &record->dateTakenEvidence.text(),
                                 &record->dateCreatedEvidence.text(), &record->dateModifiedEvidence.text()})
        if (!value->trimmed().isEmpty())
            return value->trimmed();
    // Reached only when the record's four dates are blank, so a photo named "1956-7-4 beach.jpg"
    // then shows "1956.07.04".
    return filenameDateSuggestion(photo.fileName).trimmed();
}

PhotoCatalogMetadata readForTileEdit(SqlExecutor &db, const QString &path)
{
    return PhotoMetadataStore(db).getPhotoCatalogMetadata(path).withInferredLeftEmpty();
}

PhotoCatalogMetadata saveTileDate(SqlExecutor &db, const QString &path, const QString &date, qint64 now)
{
    return edit(db, path, QStringLiteral("Date"), [&](PhotoCatalogMetadata &record) {
        record.approximateDate = date;
        record.dateStatus = QStringLiteral("confirmed");
        record.dateConfirmedAtMilliseconds = now;
        record.dateSource = QStringLiteral("thumbnail_quick_edit");
    });
}

PhotoCatalogMetadata saveTileLocation(SqlExecutor &db, const QString &path, const QString &location)
{
    return edit(db, path, QStringLiteral("Location"),
                [&](PhotoCatalogMetadata &record) { record.location = location; });
}

std::optional<PhotoCatalogMetadata> toggleTileDateConfirmation(SqlExecutor &db, const CofraPhoto &photo, qint64 now)
{
    // The return type is spelled out because the lambda returns both nullopt and a record, from
    // which no common type can be deduced.
    return db.transaction([&](SqlExecutor &txn) -> std::optional<PhotoCatalogMetadata> {
        PhotoCatalogMetadata record = readForTileEdit(txn, photo.filePath);
        const QString tileDate = tileDateEvidence(photo, &record);
        if (tileDate.isEmpty())
            return std::nullopt;
        // Taken before dateStatus is overwritten, since the confirmation time below depends on the
        // old state too.
        const bool confirmed = isConfirmed(record);
        record.dateStatus = confirmed ? QStringLiteral("unconfirmed") : QStringLiteral("confirmed");
        record.dateConfirmedAtMilliseconds = confirmed ? 0 : now;
        // Happens in both directions, also when unconfirming. With a blank catalog date and no
        // evidence dates, toggling "1956.07.jpg" stores "1956.07" as the catalog date.
        if (record.approximateDate.trimmed().isEmpty())
            record.approximateDate = tileDate;
        return saveAndJournal(txn, record, QStringLiteral("Date"));
    });
}

PhotoCatalogMetadata clearTileDate(SqlExecutor &db, const QString &path)
{
    // Only the catalog date is emptied. The tile may still show an evidence date or the file-name
    // date, because tileDateEvidence falls back to those.
    return edit(db, path, QStringLiteral("Date"), [](PhotoCatalogMetadata &record) {
        record.approximateDate.clear();
        record.dateStatus = QStringLiteral("unconfirmed");
        record.dateConfirmedAtMilliseconds = 0;
        record.dateSource.clear();
    });
}

PhotoCatalogMetadata clearTileLocation(SqlExecutor &db, const QString &path,
                                       const std::optional<QString> &mapPlacements)
{
    return db.transaction([&](SqlExecutor &txn) {
        // edit opens its transaction inside this one, so a failure while writing the placements
        // also undoes the cleared location.
        PhotoCatalogMetadata saved = edit(txn, path, QStringLiteral("Location"),
                                          [](PhotoCatalogMetadata &record) { record.location.clear(); });
        if (mapPlacements)
            saveMapPlacements(txn, *mapPlacements);
        return saved;
    });
}

TileDateConfirmation setTileDateConfirmation(SqlExecutor &db, const QString &path, const CofraPhoto *photo,
                                             bool confirm, qint64 now)
{
    return db.transaction([&](SqlExecutor &txn) {
        TileDateConfirmation outcome;
        PhotoCatalogMetadata record = readForTileEdit(txn, path);
        // Without a photo, evidence and file-name dates are not consulted, so a blank catalog date
        // alone means the photo is skipped.
        const QString value = photo ? tileDateEvidence(*photo, &record) : record.approximateDate.trimmed();
        if (value.isEmpty()) {
            outcome.skipped = true;
            return outcome;
        }
        // Nothing is written or journalled when the state is already the one asked for, and an
        // earlier confirmation keeps its time. The caller sees three outcomes: saved set, skipped
        // true, or neither, as here.
        if (isConfirmed(record) == confirm)
            return outcome;
        record.dateStatus = confirm ? QStringLiteral("confirmed") : QStringLiteral("unconfirmed");
        record.dateConfirmedAtMilliseconds = confirm ? now : 0;
        // Unlike the toggle, unconfirming leaves a blank catalog date blank.
        if (confirm && record.approximateDate.trimmed().isEmpty())
            record.approximateDate = value;
        outcome.saved = saveAndJournal(txn, record, QStringLiteral("Date"));
        return outcome;
    });
}

void journalTileLocationConfirmation(SqlExecutor &db, const QString &path)
{
    // Queues the journal entry without reading or saving the record. It can run as the edit of
    // saveConfirmedLocations, so that the entry and the confirmed set are committed together.
    db.transaction([&](SqlExecutor &txn) { SyncService(txn).queueLocalChange({QStringLiteral("Location")}, path); });
}

} // namespace catalog_edits
