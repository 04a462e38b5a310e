/*
 * Proposes links between names found in the photos and persons of the tree. The database overload
 * of build() gathers the sources and passes them to the pure overload, which groups names into
 * identities, drops linked and dismissed ones, and scores the rest against each person with
 * matchScore(). Identity, linked and dismissed names are all compared as trimmed, lower-cased
 * text, while scoring uses the stricter nameKey() form. The dismissed set travels to and from its
 * stored text through the two setting functions.
 */
#include "screens/family_tree/family_tree_hints.h"

#include "screens/family_tree/family_tree_directory.h"

#include "core/json.h"
#include "database/database_helper.h"
#include "database/face_store.h"
#include "database/photo_metadata_store.h"
#include "database/photo_person_name_store.h"

#include <QFileInfo>
#include <QHash>

#include <algorithm>

namespace family_tree_hints {

QString nameKey(const QString &text)
{
    const QString lower = text.trimmed().toLower();
    QString cleaned;
    cleaned.reserve(lower.size());
    for (QChar c : lower) {
        const char16_t u = c.unicode();
        const bool keep = (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == ' ';
        // A dropped character becomes a space instead of vanishing, so "Smith-Jones" gives two
        // tokens, "smith jones", and not "smithjones".
        cleaned.append(keep ? c : QLatin1Char(' '));
    }
    return cleaned.simplified();
}

namespace {

QStringList tokens(const QString &key)
{
    return key.split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// Collects the spellings a person can be matched by: display name, birth name, and first, middle
// and last name joined. The birth name lets a photo name match a person whose display name has a
// different surname. Blank and repeated keys are left out.
QStringList candidateKeys(const FamilyPerson &person)
{
    QStringList parts;
    for (const QString &part : {person.firstName, person.middleName, person.lastName})
        if (!part.trimmed().isEmpty())
            parts.append(part.trimmed());
    QStringList keys;
    for (const QString &name : {person.displayName(), person.birthName, parts.join(QLatin1Char(' '))}) {
        const QString key = nameKey(name);
        if (!key.isEmpty() && !keys.contains(key))
            keys.append(key);
    }
    return keys;
}

// What the photos say about one name; paths is a set, so a photo that has the name both on a face
// and in the catalog counts once.
struct Identity {
    QString display;
    QSet<QString> paths;
    QString thumbnail;
};

} // namespace

int matchScore(const QString &identityName, const FamilyPerson &person)
{
    const QStringList identity = tokens(nameKey(identityName));
    if (identity.size() < 2)
        return 0;
    int score = 0;
    for (const QString &key : candidateKeys(person)) {
        const QStringList candidate = tokens(key);
        if (candidate.size() < 2)
            continue;
        if (candidate == identity)
            score = 100;
        else if (candidate.first() == identity.first() && candidate.last() == identity.last()
                 && (candidate.size() == 2 || identity.size() == 2))
            score = std::max(score, kStrongScore);
    }
    return score;
}

QList<FamilyTreeHint> build(const QList<FamilyPerson> &people, const Sources &sources,
                            const QSet<QString> &dismissedKeys, const FileExists &exists)
{
    QList<QString> order;
    // A QHash has no fixed iteration order, so order keeps the keys as they were first met.
    QHash<QString, Identity> identities;
    // Merges one sighting into its identity. The first spelling met stays as the display name, and
    // later ones that differ only in case or outer spaces add their path and perhaps a thumbnail.
    const auto add = [&](const QString &name, const QString &path, const QString &thumbnail) {
        const QString trimmed = name.trimmed();
        if (trimmed.isEmpty())
            return;
        const QString key = trimmed.toLower();
        auto it = identities.find(key);
        if (it == identities.end()) {
            it = identities.insert(key, Identity{trimmed, {}, {}});
            order.append(key);
        }
        if (const QString p = path.trimmed(); !p.isEmpty())
            it->paths.insert(p);
        const QString t = thumbnail.trimmed();
        // The file check runs only until a thumbnail is found; an empty exists callback falls back
        // to the file system.
        if (!t.isEmpty() && it->thumbnail.isEmpty() && (exists ? exists(t) : QFileInfo::exists(t)))
            it->thumbnail = t;
    };
    // Faces go in before the catalog, so their spelling wins as display name. Catalog entries
    // bring no thumbnail.
    for (const DetectedFaceRecord &face : sources.confirmedFaces)
        add(face.personName, face.photoFilePath, face.thumbnailPath);
    for (const PhotoCatalogMetadata &record : sources.catalog)
        for (const QString &name : record.people)
            add(name, record.filePath, {});

    QList<FamilyTreeHint> hints;
    for (const QString &key : order) {
        if (sources.linkedNames.contains(key) || dismissedKeys.contains(key))
            continue;
        const Identity &identity = identities[key];
        // best is the highest score so far and reached counts the persons who hold it, once it is
        // strong. Scores 94, 94 end with reached 2 and give no hint; 94, 94, 100 end with reached
        // 1, because a higher score restarts the count.
        int best = 0;
        int reached = 0;
        const FamilyPerson *bestPerson = nullptr;
        for (const FamilyPerson &person : people) {
            const int score = matchScore(identity.display, person);
            if (score > best) {
                best = score;
                bestPerson = &person;
                reached = score >= kStrongScore ? 1 : 0;
            } else if (score == best && score >= kStrongScore) {
                ++reached;
            }
        }
        if (best >= kStrongScore && reached == 1 && bestPerson)
            hints.append({identity.display, int(identity.paths.size()), identity.thumbnail, *bestPerson});
    }
    std::stable_sort(hints.begin(), hints.end(), [](const FamilyTreeHint &a, const FamilyTreeHint &b) {
        if (a.photoCount != b.photoCount)
            return a.photoCount > b.photoCount;
        return a.identityName.toLower() < b.identityName.toLower();
    });
    return hints;
}

QList<FamilyTreeHint> build(DatabaseHelper &db, const QList<FamilyPerson> &people, const QSet<QString> &dismissedKeys)
{
    Sources sources;
    PhotoPersonNameStore names = db.photoPersonNames();
    const auto addLinked = [&](const QList<PhotoPersonNameLink> &links) {
        for (const PhotoPersonNameLink &link : links)
            if (const QString key = link.name.trimmed().toLower(); !key.isEmpty())
                sources.linkedNames.insert(key);
    };
    using family_tree_directory::guarded;
    // Each read is guarded separately, so a source that fails stays empty and the others are still
    // used.
    guarded("links", [&] { addLinked(names.getPhotoPersonFamilyTreeLinks()); });
    guarded("aliases", [&] { addLinked(names.getPhotoPersonAliases()); });
    guarded("faces", [&] { sources.confirmedFaces = db.faces().getConfirmedFaceNames(); });
    guarded("catalog", [&] { sources.catalog = db.photoMetadata().getAllPhotoPeopleLists(); });
    return build(people, sources, dismissedKeys);
}

QString dismissedToSetting(const QSet<QString> &keys)
{
    QStringList sorted(keys.cbegin(), keys.cend());
    // A QSet has no fixed order; sorting gives the same set the same stored text.
    std::sort(sorted.begin(), sorted.end());
    return json::compactList(sorted);
}

std::optional<QSet<QString>> dismissedFromSetting(const QString &text)
{
    if (text.trimmed().isEmpty())
        return std::nullopt;
    const std::optional<Json> parsed = json::parse(text);
    if (!parsed || !parsed->is_array())
        return std::nullopt;
    QSet<QString> keys;
    for (const Json &element : *parsed) {
        // An element that is not a string is kept as its JSON text, so the number 12 becomes the
        // name "12". The array "[]" gives an empty set, which differs from no value.
        const QString item = element.is_string() ? QString::fromStdString(element.get<std::string>())
                                                 : QString::fromStdString(element.dump());
        const QString key = item.trimmed().toLower();
        if (!key.isEmpty())
            keys.insert(key);
    }
    return keys;
}

QString photoLine(int photoCount)
{
    return QStringLiteral("%1 %2 identified; not linked to the Family Tree.")
        .arg(photoCount)
        .arg(photoCount == 1 ? QStringLiteral("photo") : QStringLiteral("photos"));
}

// Compares names in the same trimmed, lower-cased form that build() uses for its identities, so a
// dismissed name can be taken off a shown list without building it again.
void removeHintsNamed(QList<FamilyTreeHint> &hints, const QString &identityName)
{
    const QString key = identityName.trimmed().toLower();
    hints.erase(std::remove_if(hints.begin(), hints.end(),
                               [&](const FamilyTreeHint &hint) {
                                   return hint.identityName.trimmed().toLower() == key;
                               }),
                hints.end());
}

} // namespace family_tree_hints
