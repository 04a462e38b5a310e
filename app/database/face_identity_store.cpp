/*
 * Records a named face by running several stores over one transaction's executor: the face row
 * first, then the photo's people list and, for a tree person, the link and the alias. Making them
 * over txn, not m_db, is what lets them commit or roll back together.
 */
#include "database/face_identity_store.h"

#include "core/json.h"
#include "database/face_store.h"
#include "database/person_link_store.h"
#include "database/photo_person_name_store.h"

namespace {

QStringList uniqueTrimmed(const QStringList &names)
{
    QStringList result;
    for (const QString &raw : names) {
        const QString name = raw.trimmed();
        // The comparison is exact, so "Ann" and "ann" both stay, while " Ann " and "Ann" become
        // one entry.
        if (!name.isEmpty() && !result.contains(name))
            result.append(name);
    }
    return result;
}

} // namespace

QStringList FaceIdentityStore::photoPeopleList(const QString &photoPath)
{
    const SqlRows rows = m_db.rawQuery(
        QStringLiteral("SELECT people_json FROM photo_catalog_metadata WHERE file_path = ? LIMIT 1"), {photoPath});
    if (rows.isEmpty())
        return {};
    return uniqueTrimmed(json::stringList(rows.first().text(u"people_json")));
}

void FaceIdentityStore::persistConfirmedIdentity(const QString &name, const DetectedFaceRecord &face,
                                                 std::optional<qint64> familyPersonId, const QString &enteredLabel)
{
    if (!face.id)
        return;
    m_db.transaction([&](SqlExecutor &txn) {
        FaceStore(txn).confirmFaceGroup({*face.id}, name);
        FaceIdentityStore store(txn);
        QStringList people = store.photoPeopleList(face.photoFilePath);
        if (!people.contains(name))
            people.append(name);
        // An upsert, because replacing the whole row would lose its other columns.
        txn.rawInsert(QStringLiteral("INSERT INTO photo_catalog_metadata (file_path, people_json) VALUES (?, ?) "
                                     "ON CONFLICT(file_path) DO UPDATE SET people_json = excluded.people_json"),
                      {face.photoFilePath, json::compactList(people)});
        // This leaves only the lambda; the writes above still commit.
        if (!familyPersonId)
            return;
        PersonLinkStore(txn).linkFamilyPersonToPhoto(*familyPersonId, face.photoFilePath);
        const QString label = enteredLabel.trimmed();
        // The label "anna" for the name "Anna" stores no alias.
        if (!label.isEmpty() && label.compare(name, Qt::CaseInsensitive) != 0)
            PhotoPersonNameStore(txn).setPhotoPersonAlias(label, *familyPersonId);
    });
}
