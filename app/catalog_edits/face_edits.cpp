#include "catalog_edits/face_edits.h"

#include "catalog_edits/person_link_edits.h"
#include "core/errors.h"
#include "core/json.h"
#include "database/face_store.h"
#include "services/sync_service.h"

namespace catalog_edits {

namespace {

QStringList uniqueTrimmed(const QStringList &names)
{
    QStringList result;
    for (const QString &raw : names) {
        const QString name = raw.trimmed();
        if (!name.isEmpty() && !result.contains(name))
            result.append(name);
    }
    return result;
}

// The people list as the face edits read it: trimmed, without blanks and exact repeats; empty
// when there is no row or it does not decode. Null when the photo has no row.
std::optional<QStringList> storedPeople(SqlExecutor &db, const QString &path)
{
    const SqlRows rows = db.rawQuery(
        QStringLiteral("SELECT people_json FROM photo_catalog_metadata WHERE file_path = ? LIMIT 1"), {path});
    if (rows.isEmpty())
        return std::nullopt;
    return uniqueTrimmed(json::stringList(rows.first().text(u"people_json")));
}

void writePeople(SqlExecutor &db, const QString &path, const QStringList &people)
{
    db.rawInsert(QStringLiteral("INSERT INTO photo_catalog_metadata (file_path, people_json) VALUES (?, ?) "
                                "ON CONFLICT(file_path) DO UPDATE SET people_json = excluded.people_json"),
                 {path, json::compactList(people)});
}

FaceEdit clearFace(SqlExecutor &db, const FaceRef &face, const ClearFaceOptions &options, bool never)
{
    FaceEdit edit;
    if (face.id <= 0)
        return edit;
    db.transaction([&](SqlExecutor &txn) {
        const SqlRows rows = txn.rawQuery(
            QStringLiteral("SELECT person_name, photo_file_path FROM photo_faces WHERE id = ? LIMIT 1"), {face.id});
        if (rows.isEmpty())
            return;
        const QString name = rows.first().text(u"person_name").trimmed();
        const QString path = face.photoPath.isEmpty() ? rows.first().text(u"photo_file_path") : face.photoPath;
        FaceStore faces(txn);
        if (never)
            faces.markFaceUnknown(face.id);
        else
            faces.markFaceUnidentified(face.id);
        edit.faceIds.append(face.id);
        edit.photoPaths.append(path);
        if (!options.removeNameFromPeople || name.isEmpty())
            return;
        const bool stillNamed =
            !txn.rawQuery(QStringLiteral("SELECT 1 FROM photo_faces WHERE photo_file_path = ? AND id <> ? AND "
                                         "person_name = ? LIMIT 1"),
                          {path, face.id, name})
                 .isEmpty();
        if (stillNamed)
            return;
        const std::optional<QStringList> people = storedPeople(txn, path);
        if (!people || !people->contains(name))
            return;
        QStringList kept = *people;
        kept.removeAll(name);
        writePeople(txn, path, kept);
        edit.peopleChanged.append(path);
        if (!options.journalFields.isEmpty())
            SyncService(txn).queueLocalChange(options.journalFields, path);
    });
    return edit;
}

} // namespace

FaceEdit confirmFaces(SqlExecutor &db, const QList<FaceRef> &faces, const QString &rawName,
                      const ConfirmFaceOptions &options)
{
    const QString name = rawName.trimmed();
    if (name.isEmpty())
        throw ArgumentError(QStringLiteral("name: a person name is required"));
    FaceEdit edit;
    for (const FaceRef &face : faces) {
        if (face.id <= 0)
            continue;
        edit.faceIds.append(face.id);
        if (!edit.photoPaths.contains(face.photoPath))
            edit.photoPaths.append(face.photoPath);
    }
    if (edit.faceIds.isEmpty())
        return edit;
    db.transaction([&](SqlExecutor &txn) {
        FaceStore store(txn);
        store.confirmFaceGroup(edit.faceIds, name);
        if (options.clearRejections) {
            for (qint64 id : std::as_const(edit.faceIds))
                store.clearFaceMatchRejection(id, name);
        }
        for (const QString &path : std::as_const(edit.photoPaths)) {
            if (options.addToPeopleList) {
                const std::optional<QStringList> stored = storedPeople(txn, path);
                QStringList people = stored.value_or(QStringList());
                if (!stored || !people.contains(name)) {
                    if (!people.contains(name))
                        people.append(name);
                    writePeople(txn, path, people);
                    edit.peopleChanged.append(path);
                }
            }
            if (options.familyPersonId)
                linkToPerson(txn, *options.familyPersonId, LinkedItem::photo(path));
            if (!options.journalFields.isEmpty())
                SyncService(txn).queueLocalChange(options.journalFields, path);
        }
        if (!options.familyPersonId)
            return;
        const QString label = options.enteredLabel.trimmed();
        if (!label.isEmpty() && label.compare(name, Qt::CaseInsensitive) != 0)
            setPersonAlias(txn, label, *options.familyPersonId);
        if (options.nameBecomesAlias)
            setPersonAlias(txn, name, *options.familyPersonId);
    });
    return edit;
}

FaceEdit markFaceUnidentified(SqlExecutor &db, const FaceRef &face, const ClearFaceOptions &options)
{
    return clearFace(db, face, options, false);
}

FaceEdit markFaceNeverIdentifiable(SqlExecutor &db, const FaceRef &face, const ClearFaceOptions &options)
{
    return clearFace(db, face, options, true);
}

} // namespace catalog_edits
