/*
 * Puts persons, confirmed faces and photo names into the catalog and reads persons back, so a test
 * can set up its tree in a few lines. All of it goes through the one DatabaseHelper instance.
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

// Small catalogs for the family tree tests, written through the stores.
namespace family_tree_fixture {

inline DatabaseHelper &db()
{
    return DatabaseHelper::instance();
}

inline qint64 person(const QString &first, const QString &last, const QString &middle = {}, const QString &sex = {},
                     const QString &birthDate = {}, const QString &birthPlace = {}, const QString &deathDate = {})
{
    FamilyPerson p;
    p.firstName = first;
    p.middleName = middle;
    p.lastName = last;
    p.sex = sex;
    p.birthDate = birthDate;
    p.birthPlace = birthPlace;
    p.deathDate = deathDate;
    return db().familyTree().insertFamilyPerson(p);
}

// The id must belong to a stored person, since the lookup's result is dereferenced directly.
inline FamilyPerson byId(qint64 id)
{
    return *db().familyTree().getFamilyPerson(id);
}

// Confirmed faces of a name on photos (one face per photo).
inline void confirmedFaces(const QString &name, const QStringList &photos, const QString &thumbnail = {})
{
    for (const QString &photo : photos) {
        DetectedFaceRecord face;
        face.photoFilePath = photo;
        face.personName = name;
        face.confirmed = true;
        face.thumbnailPath = thumbnail;
        // The whole list of the photo is written back, so the stored faces are read first and the
        // new one goes last: on a photo with one face it gets index 1.
        QList<DetectedFaceRecord> existing = db().faces().getFacesForPhotoPaths({photo});
        face.faceIndex = int(existing.size());
        existing.append(face);
        db().faceScans().replaceFacesForPhotos({photo}, existing);
    }
}

inline void catalogPeople(const QString &photo, const QStringList &people)
{
    PhotoCatalogMetadata record(photo);
    record.people = people;
    db().photoMetadata().savePhotoCatalogMetadata(record);
}

inline void settleAll()
{
    // Events delivered in one round can start new background work, which the next round waits for;
    // five rounds cover short chains of this kind.
    for (int i = 0; i < 5; ++i) {
        async::waitForIdle();
        QCoreApplication::processEvents();
    }
}

} // namespace family_tree_fixture
