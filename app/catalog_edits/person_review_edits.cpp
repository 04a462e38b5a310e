/*
 * Applies decisions from the people review queue, reading the stored state and writing it back
 * within one transaction. removePersonTag and identifyReviewFace load the photo's record, change
 * its people and finish in savePeople. markPhotoReviewDone leaves the record alone and extends the
 * list of done paths, which the cleanup preview uses to drop photos from the queue.
 */
#include "catalog_edits/person_review_edits.h"

#include "catalog_edits/people_reconciliation.h"
#include "catalog_edits/person_link_edits.h"
#include "catalog_edits/photo_edits.h"
#include "core/errors.h"
#include "core/json.h"
#include "database/database_helper.h"
#include "database/face_store.h"

#include <algorithm>

namespace catalog_edits {

namespace {

// Must match the constant in people_reconciliation.cpp, or photos marked done here would still be
// queued there.
const QString kDonePathsKey = QStringLiteral("photo_people_face_review_done_paths");

// Works on its own copy of the record and returns what savePhotoRecord reports as stored, so
// callers should use the result, not the record they passed.
PhotoCatalogMetadata savePeople(SqlExecutor &txn, PhotoCatalogMetadata record, const QStringList &people)
{
    record.people = people;
    PhotoRecordEditOptions options;
    options.changedFields = QStringList{QStringLiteral("People")};
    return savePhotoRecord(txn, record, options).stored;
}

} // namespace

PhotoCatalogMetadata removePersonTag(SqlExecutor &db, const QString &path, const QString &entry)
{
    const QString removed = entry.trimmed().toLower();
    return db.transaction([&](SqlExecutor &txn) {
        // A photo without a stored record starts from a new one holding just its path, which is
        // then saved.
        PhotoCatalogMetadata record = storedPhotoRecord(txn, path).value_or(PhotoCatalogMetadata(path));
        QStringList people = record.people;
        // A blank entry becomes an empty string here and so removes the blank people entries.
        people.removeIf([&removed](const QString &p) { return p.trimmed().toLower() == removed; });
        return savePeople(txn, record, people);
    });
}

PhotoCatalogMetadata identifyReviewFace(SqlExecutor &db, const FaceRef &face, const QString &rawName,
                                        std::optional<qint64> familyPersonId)
{
    const QString name = rawName.trimmed();
    if (name.isEmpty())
        throw ArgumentError(QStringLiteral("name: a person name is required"));
    if (face.id <= 0)
        throw ArgumentError(QStringLiteral("face: a stored face is required"));
    return db.transaction([&](SqlExecutor &txn) {
        // Confirming the face shares the transaction with the alias and the people list, so a
        // failed save also undoes the confirmation.
        FaceStore(txn).confirmFaceGroup({face.id}, name);
        if (familyPersonId)
            setPersonAlias(txn, name, *familyPersonId);
        PhotoCatalogMetadata record = storedPhotoRecord(txn, face.photoPath)
                                          .value_or(PhotoCatalogMetadata(face.photoPath));
        QStringList people;
        for (const QString &p : std::as_const(record.people)) {
            // The comparison is exact: "Anna" and "anna" both stay, and the stable sort keeps
            // their relative order.
            if (!people.contains(p))
                people.append(p);
        }
        if (!people.contains(name))
            people.append(name);
        std::stable_sort(people.begin(), people.end(),
                         [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
        return savePeople(txn, record, people);
    });
}

QStringList markPhotoReviewDone(SqlExecutor &db, const QString &path)
{
    return db.transaction([&](SqlExecutor &txn) {
        const QSet<QString> stored = people_reconciliation::decodeDonePaths(
            DatabaseHelper::getSetting(txn, kDonePathsKey));
        QStringList paths(stored.begin(), stored.end());
        if (!stored.contains(path))
            paths.append(path);
        // The set has no fixed order, so sorting is what makes the stored list the same each time.
        std::sort(paths.begin(), paths.end());
        DatabaseHelper::setSetting(txn, kDonePathsKey, json::compactList(paths));
        return paths;
    });
}

} // namespace catalog_edits
