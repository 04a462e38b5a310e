/*
 * Combines the catalog records of two copies of a photo and writes the result. The merge itself is
 * pure: mergedDuplicateMetadata builds the new record from the two optional ones, and
 * changedFields compares it with the kept copy's current record. That list of field names then
 * steers saveMergedRecord, which saves the record and queues a sync entry only when the list is
 * not empty.
 */
#include "duplicates/photo_duplicate_merge.h"

#include "catalog_edits/photo_edits.h"
#include "database/photo_metadata_store.h"
#include "services/sync_service.h"

#include <QDebug>
#include <QSet>

namespace photo_duplicate_merge {

QStringList unite(const QStringList &first, const QStringList &second)
{
    QStringList result;
    QSet<QString> seen;
    for (const QStringList *list : {&first, &second})
        for (const QString &entry : *list) {
            // Trimmed before the lookup, so " Anna" and "Anna" count as one entry, while "anna"
            // stays a separate one.
            const QString value = entry.trimmed();
            if (value.isEmpty() || seen.contains(value))
                continue;
            seen.insert(value);
            result.append(value);
        }
    return result;
}

QString combineNotes(const QString &kept, const QString &removed)
{
    const QString a = kept.trimmed();
    const QString b = removed.trimmed();
    QStringList parts;
    // Empty parts are never appended, so the separator appears only between two real notes, and
    // two empty notes give an empty text.
    if (!a.isEmpty())
        parts.append(a);
    if (!b.isEmpty() && b != a)
        parts.append(b);
    return parts.join(QStringLiteral("\n\n"));
}

PhotoCatalogMetadata mergedDuplicateMetadata(const QString &keptPath, const std::optional<PhotoCatalogMetadata> &kept,
                                             const std::optional<PhotoCatalogMetadata> &removed)
{
    // Takes a pointer to a member so that one rule serves several text fields. A value of blanks
    // counts as empty, and the kept record wins whenever it has any text.
    const auto firstNonEmpty = [&](auto PhotoCatalogMetadata::*field) -> QString {
        if (kept) {
            if (QString value = ((*kept).*field).trimmed(); !value.isEmpty())
                return value;
        }
        return removed ? ((*removed).*field).trimmed() : QString();
    };
    PhotoCatalogMetadata merged(keptPath);
    merged.people = unite(kept ? kept->people : QStringList(), removed ? removed->people : QStringList());
    merged.tags = unite(kept ? kept->tags : QStringList(), removed ? removed->tags : QStringList());
    merged.approximateDate = firstNonEmpty(&PhotoCatalogMetadata::approximateDate);
    merged.location = firstNonEmpty(&PhotoCatalogMetadata::location);
    merged.description = firstNonEmpty(&PhotoCatalogMetadata::description);
    merged.backWriting = firstNonEmpty(&PhotoCatalogMetadata::backWriting);
    const bool keptHasDate = kept && !kept->approximateDate.trimmed().isEmpty();
    const bool removedHasDate = removed && !removed->approximateDate.trimmed().isEmpty();
    // The removed record supplies the date details only when it alone has a date. If neither has
    // one, an existing kept record still passes on its status; with no kept record and no removed
    // date, the defaults of the new record stay.
    const PhotoCatalogMetadata *dateSource = (!keptHasDate && removedHasDate) ? &*removed : (kept ? &*kept : nullptr);
    if (dateSource) {
        merged.dateStatus = dateSource->dateStatus;
        merged.dateConfirmedAtMilliseconds = dateSource->dateConfirmedAtMilliseconds;
        merged.dateSource = dateSource->dateSource;
    }
    merged.notes = combineNotes(kept ? kept->notes.text() : QString(), removed ? removed->notes.text() : QString());
    return merged;
}

QStringList changedFields(const PhotoCatalogMetadata &current, const PhotoCatalogMetadata &merged)
{
    // Lists are compared as sets, so a different order or a repeated entry is no change. The
    // merged entries are trimmed, so a stored entry with outer blanks does count as one.
    const auto asSet = [](const QStringList &list) { return QSet<QString>(list.cbegin(), list.cend()); };
    QStringList fields;
    if (asSet(current.people) != asSet(merged.people))
        fields.append(QStringLiteral("People"));
    if (asSet(current.tags) != asSet(merged.tags))
        fields.append(QStringLiteral("Tags"));
    if (current.approximateDate != merged.approximateDate)
        fields.append(QStringLiteral("Date"));
    if (current.location != merged.location)
        fields.append(QStringLiteral("Location"));
    if (current.description != merged.description)
        fields.append(QStringLiteral("Description"));
    if (current.backWriting != merged.backWriting)
        fields.append(QStringLiteral("Back writing"));
    if (current.notes != merged.notes)
        fields.append(QStringLiteral("Notes"));
    return fields;
}

void saveMergedRecord(SqlExecutor &catalog, const PhotoCatalogMetadata &merged, const QStringList &changedFields)
{
    catalog.transaction([&](SqlExecutor &txn) {
        // The merged record as it stands; its journal follows below, where a failure is
        // only logged.
        catalog_edits::PhotoRecordEditOptions options;
        options.changedFields = changedFields;
        options.keepStoredPeopleUnlessChanged = false;
        options.journal = false;
        // An exception from this save is not caught here: it leaves the transaction and reaches
        // the caller, which then does not go on to move the file.
        catalog_edits::savePhotoRecord(txn, merged, options);
        if (!changedFields.isEmpty()) {
            // The catch sits inside the outer transaction. Were the error to leave this lambda, it
            // would take the saved record down with it.
            try {
                // A savepoint of its own: a failing journal takes back only its own rows.
                txn.transaction([&](SqlExecutor &journal) {
                    // The service works on the inner executor so that its rows belong to the
                    // savepoint and not directly to the outer transaction.
                    SyncService(journal).queueLocalChange(changedFields, merged.filePath);
                });
            } catch (const std::exception &error) {
                qDebug().noquote() << "Duplicate metadata sync journal failed (local cleanup continues): "
                                          + QString::fromUtf8(error.what());
            }
        }
    });
}

} // namespace photo_duplicate_merge
