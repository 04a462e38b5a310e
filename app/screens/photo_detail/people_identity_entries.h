#pragma once

#include "database/photo_person_name_store.h"
#include "models/detected_face_record.h"
#include "models/family_person.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// One person entry of the people identity card: a tree person linked to the photo, or a
// plain name.
struct PersonIdentityLabel {
    QString name;
    bool isFamilyTreePerson = false;
    std::optional<qint64> familyPersonId;

    bool operator==(const PersonIdentityLabel &other) const = default;
};

// What the people identity card is built from: the screen's lists as they stand.
struct PeopleIdentityInputs {
    QStringList people;
    QList<FamilyPerson> familyPeople;            // linked to the photo
    QList<DetectedFaceRecord> namedFaces;        // the photo's confirmed, named faces
    QList<DetectedFaceRecord> faces;             // every face of the photo
    QList<DetectedFaceRecord> allConfirmedFaces; // every confirmed face of the catalog
    QList<PhotoPersonNameLink> personAliases;    // alias -> tree person, catalog order
};

// The rules of the people identity card: one entry per person merged from the people list,
// the named faces and the linked tree persons, and the picture each entry shows.
namespace people_identity {

// The tree person a name stands for: an alias first, then the display name of a person
// linked to the photo.
std::optional<qint64> familyIdForName(const QString &name, const QList<PhotoPersonNameLink> &aliases,
                                      const QList<FamilyPerson> &familyPeople);

// The entries, sorted by name ignoring case.
QList<PersonIdentityLabel> entries(const PeopleIdentityInputs &inputs);
// "No people identified yet", "1 person identified", "3 people identified".
QString countLine(int count);
// The faces still to be named, in the photo's order.
QList<DetectedFaceRecord> facesToIdentify(const QList<DetectedFaceRecord> &faces);

// The face whose picture an entry shows and whether the entry offers the face options
// (only for a face of this photo).
struct EntryFace {
    std::optional<DetectedFaceRecord> face;
    bool offersFaceOptions = false;
};
EntryFace faceForEntry(const PersonIdentityLabel &entry, const PeopleIdentityInputs &inputs);

} // namespace people_identity
