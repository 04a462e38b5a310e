/*
 * Merges tree persons, recorded names and face names into one sorted list, and picks the face that
 * illustrates each entry. Both jobs rest on familyIdForName: entries uses it to drop a name whose
 * tree person is already listed, and faceForEntry uses it to find a face recorded under another
 * name of the same person. The functions keep no state; apart from the file check in faceForEntry,
 * they depend on their arguments alone.
 */
#include "screens/photo_detail/people_identity_entries.h"

#include <QFileInfo>

#include <algorithm>

namespace people_identity {

namespace {

// Used for comparing only, never for display, so the entries keep the spelling they came with.
QString key(const QString &text)
{
    return text.trimmed().toLower();
}

} // namespace

// The first matching alias decides, even when its person is not linked to the photo; a caller that
// needs the link has to check it, as entries does. A blank name resolves to nobody, so it cannot
// match a blank alias.
std::optional<qint64> familyIdForName(const QString &name, const QList<PhotoPersonNameLink> &aliases,
                                      const QList<FamilyPerson> &familyPeople)
{
    const QString wanted = key(name);
    if (wanted.isEmpty())
        return std::nullopt;
    for (const PhotoPersonNameLink &alias : aliases)
        if (key(alias.name) == wanted)
            return alias.familyPersonId;
    for (const FamilyPerson &person : familyPeople)
        if (person.id && key(person.displayName()) == wanted)
            return person.id;
    return std::nullopt;
}

QList<PersonIdentityLabel> entries(const PeopleIdentityInputs &inputs)
{
    QStringList names;
    // Trims and drops exact repeats only. "Ann" and "ann" both get through here; the check against
    // seen further down keeps the first.
    const auto take = [&](const QString &text) {
        const QString name = text.trimmed();
        if (!name.isEmpty() && !names.contains(name))
            names.append(name);
    };
    for (const QString &person : inputs.people)
        take(person);
    for (const DetectedFaceRecord &face : inputs.namedFaces)
        take(face.personName);

    const auto linked = [&](qint64 id) {
        return std::any_of(inputs.familyPeople.begin(), inputs.familyPeople.end(),
                           [id](const FamilyPerson &person) { return person.id == id; });
    };
    QList<PersonIdentityLabel> result;
    // Linked persons go in without a comparison of names, so two of them with the same name both
    // keep an entry.
    for (const FamilyPerson &person : inputs.familyPeople)
        if (person.id)
            result.append({person.displayName(), true, person.id});
    QStringList seen;
    for (const QString &name : names) {
        const std::optional<qint64> id = familyIdForName(name, inputs.personAliases, inputs.familyPeople);
        // If "Nan" is an alias of person 7, it is dropped when 7 is linked to the photo, as that
        // person is already listed. Otherwise it stays as a plain name.
        if (id && linked(*id))
            continue;
        if (seen.contains(name.toLower()))
            continue;
        seen.append(name.toLower());
        result.append({name, false, std::nullopt});
    }
    // A stable sort keeps a tree person ahead of a plain name that is spelled the same.
    std::stable_sort(result.begin(), result.end(), [](const PersonIdentityLabel &a, const PersonIdentityLabel &b) {
        return a.name.toLower() < b.name.toLower();
    });
    return result;
}

QString countLine(int count)
{
    if (count <= 0)
        return QStringLiteral("No people identified yet");
    return QStringLiteral("%1 %2 identified")
        .arg(count)
        .arg(count == 1 ? QStringLiteral("person") : QStringLiteral("people"));
}

// A name alone is not enough: an unconfirmed face stays open, and so does a confirmed one whose
// name is only spaces.
QList<DetectedFaceRecord> facesToIdentify(const QList<DetectedFaceRecord> &faces)
{
    QList<DetectedFaceRecord> open;
    for (const DetectedFaceRecord &face : faces)
        if (!face.confirmed || face.personName.trimmed().isEmpty())
            open.append(face);
    return open;
}

// Tries the photo's faces by name, then by tree person, and then the whole catalog. The first two
// passes accept a face without a picture, since its options are still of use; the last requires an
// existing thumbnail file.
EntryFace faceForEntry(const PersonIdentityLabel &entry, const PeopleIdentityInputs &inputs)
{
    const QString wanted = key(entry.name);
    const std::optional<qint64> id = familyIdForName(entry.name, inputs.personAliases, inputs.familyPeople);
    const auto sameId = [&](const DetectedFaceRecord &face) {
        // Without the test of id, two unresolved names would compare equal as nullopt and count as
        // the same person.
        return id && familyIdForName(face.personName, inputs.personAliases, inputs.familyPeople) == id;
    };
    const auto onPhoto = [&](const DetectedFaceRecord &face) {
        return std::any_of(inputs.namedFaces.begin(), inputs.namedFaces.end(),
                           [&](const DetectedFaceRecord &named) { return named.id && named.id == face.id; });
    };
    for (const DetectedFaceRecord &face : inputs.namedFaces)
        if (key(face.personName) == wanted)
            return {face, onPhoto(face)};
    if (id)
        for (const DetectedFaceRecord &face : inputs.namedFaces)
            if (sameId(face))
                return {face, onPhoto(face)};
    for (const DetectedFaceRecord &face : inputs.allConfirmedFaces)
        if ((key(face.personName) == wanted || sameId(face)) && !face.thumbnailPath.isEmpty()
            && QFileInfo::exists(face.thumbnailPath))
            return {face, onPhoto(face)};
    return {};
}

} // namespace people_identity
