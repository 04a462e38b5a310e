/*
 * Holds the name and face matching behind the batch editor's People field, as functions that work
 * only on the lists passed in. Some look up or search people and pick the name a tree person
 * should carry in Photos, others edit the comma-separated People text, and faceOffers() finds the
 * unconfirmed faces that a name could be attached to. Names are mostly compared trimmed and
 * without regard to case, while the spelling that was given is kept in the results.
 */
#include "screens/batch_editor/batch_edit_people.h"

#include "database/photo_person_name_store.h"
#include "screens/batch_editor/batch_edit_form.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>

namespace batch_edit {

// Repeats are dropped by exact spelling, so "Anna" and "anna" both remain; the stable sort treats
// them as equal and leaves them in the order of the faces.
QStringList recognizedNames(const QList<DetectedFaceRecord> &confirmedFaces, const QSet<QString> &selectedPaths)
{
    QStringList names;
    QSet<QString> seen;
    for (const DetectedFaceRecord &face : confirmedFaces) {
        if (!selectedPaths.contains(face.photoFilePath))
            continue;
        const QString name = face.personName.trimmed();
        if (name.isEmpty() || seen.contains(name))
            continue;
        seen.insert(name);
        names.append(name);
    }
    std::stable_sort(names.begin(), names.end(),
                     [](const QString &a, const QString &b) { return a.toLower() < b.toLower(); });
    return names;
}

std::optional<qint64> familyLinkForName(const QList<PhotoPersonNameLink> &links, const QString &name)
{
    const QString key = name.trimmed().toLower();
    // The first matching link decides when several links carry the same name in different case.
    for (const PhotoPersonNameLink &link : links)
        if (link.name.trimmed().toLower() == key)
            return link.familyPersonId;
    return std::nullopt;
}

// Results must stay in the order of people: familyPersonSearch walks both lists side by side to
// find each row's index and would miss people if this function sorted them.
QList<FamilyPerson> searchFamilyPeople(const QList<FamilyPerson> &people, const QString &query)
{
    const QString needle = query.trimmed().toLower();
    QList<FamilyPerson> out;
    for (const FamilyPerson &person : people) {
        if (!needle.isEmpty()) {
            // The fields are joined by spaces, so a query may run from one into the next, such as
            // the end of a birth name followed by the start of the birth date. An empty query
            // skips the test and matches everybody.
            const QString haystack = QStringList{person.displayName(), person.birthName, person.birthDate,
                                                 person.deathDate}
                                         .join(QLatin1Char(' '))
                                         .toLower();
            if (!haystack.contains(needle))
                continue;
        }
        out.append(person);
        if (out.size() == 100)
            break;
    }
    return out;
}

QString preferredPhotosName(const FamilyPerson &person, const QStringList &aliases,
                            const QList<PhotoPersonNameLink> &links, const QList<DetectedFaceRecord> &confirmedFaces,
                            const QStringList &recognized)
{
    // Without an id no link can belong to the person, and the display name is used without looking
    // at the aliases.
    if (!person.id)
        return person.displayName().trimmed();
    // Sorted first because the final sort is stable: candidates that tie there, which differ only
    // in case, keep this order, with aliases ahead of linked names.
    QStringList sortedAliases = aliases;
    std::stable_sort(sortedAliases.begin(), sortedAliases.end(),
                     [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    QStringList candidates;
    const auto add = [&](const QString &name) {
        const QString trimmed = name.trimmed();
        if (!trimmed.isEmpty() && !candidates.contains(trimmed))
            candidates.append(trimmed);
    };
    for (const QString &alias : sortedAliases)
        add(alias);
    for (const PhotoPersonNameLink &link : links)
        if (link.familyPersonId == *person.id)
            add(link.name);
    if (candidates.isEmpty())
        return person.displayName().trimmed();

    QHash<QString, int> faces; // by trimmed, lower-cased name
    for (const DetectedFaceRecord &face : confirmedFaces)
        ++faces[face.personName.trimmed().toLower()];
    const auto faceCount = [&](const QString &name) { return faces.value(name.toLower()); };
    const auto isRecognized = [&](const QString &name) { return recognized.contains(name, Qt::CaseInsensitive); };
    static const QRegularExpression whiteSpace(QStringLiteral("\\s+"));
    const auto words = [](const QString &name) { return name.split(whiteSpace, Qt::SkipEmptyParts).size(); };
    // Ranks by most confirmed faces, then recognized names, then fewest words, then alphabet. If
    // "Anna Marie Lee" and "Anna" have 3 faces each and both are recognized, "Anna" wins with one
    // word against three; with 4 faces the longer name would win before its words are counted.
    std::stable_sort(candidates.begin(), candidates.end(), [&](const QString &a, const QString &b) {
        if (faceCount(a) != faceCount(b))
            return faceCount(a) > faceCount(b);
        if (isRecognized(a) != isRecognized(b))
            return isRecognized(a);
        if (words(a) != words(b))
            return words(a) < words(b);
        return a.toLower() < b.toLower();
    });
    return candidates.first();
}

// The name may match either an alias or a link to this person's id. The aliases are checked first
// because they also work for a person without an id.
bool hasPhotosIdentity(const FamilyPerson &person, const QString &name, const QStringList &aliases,
                       const QList<PhotoPersonNameLink> &links)
{
    const QString wanted = name.trimmed();
    for (const QString &alias : aliases)
        if (alias.trimmed().compare(wanted, Qt::CaseInsensitive) == 0)
            return true;
    if (!person.id)
        return false;
    for (const PhotoPersonNameLink &link : links)
        if (link.familyPersonId == *person.id && link.name.trimmed().compare(wanted, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QString peopleTextWith(const QString &peopleText, const QString &name)
{
    QStringList list = commaList(peopleText);
    // A name already present in another case is left in its existing spelling and not added again.
    if (!list.contains(name, Qt::CaseInsensitive))
        list.append(name);
    return list.join(QStringLiteral(", "));
}

QString peopleTextRenamed(const QString &peopleText, const QString &oldName, const QString &newName)
{
    QStringList list;
    for (const QString &item : commaList(peopleText)) {
        const QString renamed = item.compare(oldName, Qt::CaseInsensitive) == 0 ? newName : item;
        // Renaming can produce a name that is already listed: "Anna, Ben, Annie" with Annie
        // renamed to Anna gives "Anna, Ben".
        if (!list.contains(renamed))
            list.append(renamed);
    }
    return list.join(QStringLiteral(", "));
}

// Makes one offer per name and photo, in the order of names and then of the photos' first
// unconfirmed face. Names are handled independently, so the same face can appear in the offers of
// two names.
QList<FaceOffer> faceOffers(const QStringList &names, const QSet<QString> &selectedPaths,
                            const QList<DetectedFaceRecord> &confirmedFaces,
                            const QList<DetectedFaceRecord> &unconfirmedFaces)
{
    QList<FaceOffer> offers;
    for (const QString &name : names) {
        const QString key = name.trimmed().toLower();
        if (key.isEmpty())
            continue;
        // Photos where this name already has a confirmed face, which need no question. If Anna is
        // confirmed in one selected photo and a second has two unconfirmed faces, the only offer
        // is for the second, with both faces.
        QSet<QString> connected;
        for (const DetectedFaceRecord &face : confirmedFaces)
            if (face.personName.trimmed().toLower() == key)
                connected.insert(face.photoFilePath);
        // Remembers when each photo was first met, because iterating the hash would give the
        // photos in no fixed order.
        QStringList order;
        QHash<QString, QList<DetectedFaceRecord>> byPhoto;
        for (const DetectedFaceRecord &face : unconfirmedFaces) {
            // A face without an id is left out because the user's choice is reported back by face
            // id.
            if (!face.id || !selectedPaths.contains(face.photoFilePath) || connected.contains(face.photoFilePath))
                continue;
            if (!byPhoto.contains(face.photoFilePath))
                order.append(face.photoFilePath);
            byPhoto[face.photoFilePath].append(face);
        }
        for (const QString &path : order)
            offers.append(FaceOffer{name, path, byPhoto.value(path)});
    }
    return offers;
}

} // namespace batch_edit
