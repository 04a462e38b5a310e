/*
 * Lets a test build people, faces, photo metadata, videos and links in a few calls before it opens
 * a page. The helpers share the one DatabaseHelper instance and set up no home of their own, so
 * the test's home must be in place first. Once a page is open, settleAll gives background work and
 * queued events time to finish before results are read.
 */
#pragma once

#include "core/async.h"
#include "database/database_helper.h"
#include "database/face_scan_store.h"
#include "database/face_store.h"
#include "database/family_tree_store.h"
#include "database/person_link_store.h"
#include "database/photo_metadata_store.h"
#include "database/photo_person_name_store.h"
#include "models/detected_face_record.h"
#include "models/family_person.h"

#include <QCoreApplication>

// Small catalogs for the person hub tests, written through the stores.
namespace family_person_fixture {

inline DatabaseHelper &db()
{
    return DatabaseHelper::instance();
}

inline qint64 person(const QString &first, const QString &last, const QString &sex = {}, const QString &birthDate = {},
                     const QString &birthName = {})
{
    FamilyPerson p;
    p.firstName = first;
    p.lastName = last;
    p.sex = sex;
    p.birthDate = birthDate;
    p.birthName = birthName;
    return db().familyTree().insertFamilyPerson(p);
}

// The lookup result is dereferenced without a check, so the id must belong to an existing person.
inline FamilyPerson byId(qint64 id)
{
    return *db().familyTree().getFamilyPerson(id);
}

inline void confirmedFace(const QString &name, const QString &photo, const QString &thumbnail = {})
{
    DetectedFaceRecord face;
    face.photoFilePath = photo;
    face.personName = name;
    face.confirmed = true;
    face.thumbnailPath = thumbnail;
    // The store replaces a photo's whole set of faces, so the current ones are read and written
    // back with the new one. The index is the count so far: the third face gets 2.
    QList<DetectedFaceRecord> existing = db().faces().getFacesForPhotoPaths({photo});
    face.faceIndex = int(existing.size());
    existing.append(face);
    db().faceScans().replaceFacesForPhotos({photo}, existing);
}

inline void catalogPeople(const QString &photo, const QStringList &people)
{
    PhotoCatalogMetadata record(photo);
    record.people = people;
    db().photoMetadata().savePhotoCatalogMetadata(record);
}

inline void link(qint64 personId, const QString &type, const QString &key)
{
    db().personLinks().linkFamilyPersonToItem(personId, type, key);
}

// The video library's table, as that page creates it.
inline void videoTable(const QList<std::pair<QString, QString>> &rows)
{
    db().execute(QStringLiteral("CREATE TABLE IF NOT EXISTS video_catalog_metadata (file_path TEXT PRIMARY KEY, "
                                "people_json TEXT NOT NULL DEFAULT '[]')"));
    for (const auto &[path, people] : rows)
        db().execute(QStringLiteral("INSERT INTO video_catalog_metadata (file_path, people_json) VALUES (?, ?)"),
                     {path, people});
}

inline void settleAll()
{
    // Handling a worker's result can start new work, so one pass may not be enough; each of the
    // five rounds waits for workers and then delivers events.
    for (int i = 0; i < 5; ++i) {
        async::waitForIdle();
        QCoreApplication::processEvents();
    }
}

} // namespace family_person_fixture
