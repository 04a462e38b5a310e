#pragma once

#include "models/detected_face_record.h"
#include "models/family_person.h"

#include <QList>
#include <QSet>
#include <QStringList>

#include <optional>
#include <utility>

struct PhotoPersonNameLink;

// The People card's rules about names, tree persons and faces: the recognised names of
// the selection, the tree search, the Photos name a tree person is added under, and the
// faces offered for connection after an apply.
namespace batch_edit {

// The distinct trimmed names of the confirmed faces on the selected photos, sorted by
// their lower-cased form.
QStringList recognizedNames(const QList<DetectedFaceRecord> &confirmedFaces, const QSet<QString> &selectedPaths);

// The tree person id of the first link whose name equals name (trimmed, lower-cased).
std::optional<qint64> familyLinkForName(const QList<PhotoPersonNameLink> &links, const QString &name);

// The first 100 persons whose display name, birth name, birth date and death date
// (joined by spaces, lower-cased) contain the trimmed, lower-cased query; every person
// for an empty query.
QList<FamilyPerson> searchFamilyPeople(const QList<FamilyPerson> &people, const QString &query);

// The name photos use for the person: of its aliases and linked names, the one on most
// confirmed faces, then one recognised on the selection, then the fewest words, then
// alphabetically; the display name when it has none.
QString preferredPhotosName(const FamilyPerson &person, const QStringList &aliases,
                            const QList<PhotoPersonNameLink> &links, const QList<DetectedFaceRecord> &confirmedFaces,
                            const QStringList &recognized);

// Whether the person already has a Photos identity under name: one of its aliases, or a
// link of its id, equals the name (trimmed, ignoring case).
bool hasPhotosIdentity(const FamilyPerson &person, const QString &name, const QStringList &aliases,
                       const QList<PhotoPersonNameLink> &links);

// The People text and its list after adding name: appended unless an item equals it
// ignoring case.
QString peopleTextWith(const QString &peopleText, const QString &name);
// The People text after renaming oldName (ignoring case) to newName, repeats dropped.
QString peopleTextRenamed(const QString &peopleText, const QString &oldName, const QString &newName);

// One offer after an apply: the unconfirmed faces of one photo that may be the name.
struct FaceOffer {
    QString name;
    QString photoPath;
    QList<DetectedFaceRecord> faces;
};

// For each name in order, the photos of the selection that have unconfirmed faces and no
// confirmed face of that name yet, each with its faces, photos in the order of their first
// face. Both face lists are the ones read before the first name.
QList<FaceOffer> faceOffers(const QStringList &names, const QSet<QString> &selectedPaths,
                            const QList<DetectedFaceRecord> &confirmedFaces,
                            const QList<DetectedFaceRecord> &unconfirmedFaces);

} // namespace batch_edit
