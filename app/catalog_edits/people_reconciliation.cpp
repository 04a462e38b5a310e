/*
 * Compares the people lists of photo records with the names of confirmed faces and of tree
 * persons, and works out what to change. loadInputs gathers the data, preview computes from it
 * without touching the database, and reconcilePhotoPeople later repeats proposePeople for one
 * photo on freshly read rows. Both paths share faceNamesByPhoto and proposePeople, so a change to
 * either affects the preview and the applied result alike. Names are looked up by their trimmed,
 * lower-cased form, so a caller must lower-case a name before using it with the count or
 * established-name maps.
 */
#include "catalog_edits/people_reconciliation.h"

#include "catalog_edits/photo_edits.h"
#include "core/json.h"
#include "database/database_helper.h"
#include "database/face_store.h"
#include "database/photo_metadata_store.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

namespace people_reconciliation {

namespace {

// Must stay equal to the constant of the same name in person_review_edits.cpp, where
// markPhotoReviewDone writes the list that is read here.
const QString kDonePathsKey = QStringLiteral("photo_people_face_review_done_paths");

QString key(const QString &name)
{
    return name.trimmed().toLower();
}

// Runs of whitespace count as one separator and outer blanks are skipped, so "  Anna  Berg " has 2
// words.
int wordCount(const QString &name)
{
    static const QRegularExpression whitespace(QStringLiteral("\\s+"));
    return int(name.split(whitespace, Qt::SkipEmptyParts).size());
}

bool lessIgnoringCase(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) < 0;
}

// The lower-cased names, sorted, joined by U+0001: what two people lists are compared as.
QString comparable(const QStringList &names)
{
    // Sorting makes the order of entries irrelevant, but duplicates stay: {"Anna", "anna"} gives
    // two keys and differs from {"Anna"}.
    QStringList keys;
    for (const QString &name : names) {
        const QString k = key(name);
        if (!k.isEmpty())
            keys.append(k);
    }
    keys.sort();
    return keys.join(QChar(0x0001));
}

// A list holding only blank strings counts as having no people.
bool hasEntries(const QStringList &people)
{
    return std::any_of(people.begin(), people.end(), [](const QString &p) { return !p.trimmed().isEmpty(); });
}

} // namespace

QStringList sortPersonNames(QStringList names, const QHash<QString, int> &faceCounts)
{
    // A name without confirmed faces counts as 0. With no faces at all, "Anna" precedes "Anna
    // Berg" because 1 word is fewer than 2; a single face named "Anna Berg" reverses that. Names
    // equal in every test, such as "Anna" and "anna", keep their incoming order.
    std::stable_sort(names.begin(), names.end(), [&faceCounts](const QString &a, const QString &b) {
        const int facesA = faceCounts.value(key(a));
        const int facesB = faceCounts.value(key(b));
        if (facesA != facesB)
            return facesA > facesB;
        const int wordsA = wordCount(a);
        const int wordsB = wordCount(b);
        if (wordsA != wordsB)
            return wordsA < wordsB;
        if (a.size() != b.size())
            return a.size() < b.size();
        return lessIgnoringCase(a, b);
    });
    return names;
}

QHash<QString, int> faceNameCounts(const QList<DetectedFaceRecord> &confirmedFaces)
{
    QHash<QString, int> counts;
    for (const DetectedFaceRecord &face : confirmedFaces) {
        const QString k = key(face.personName);
        if (!k.isEmpty())
            ++counts[k];
    }
    return counts;
}

QHash<QString, QStringList> faceNamesByPhoto(const QList<DetectedFaceRecord> &confirmedFaces,
                                             const QHash<QString, QString> &establishedByName)
{
    QHash<QString, QStringList> names;
    for (const DetectedFaceRecord &face : confirmedFaces) {
        const QString name = face.personName.trimmed();
        if (name.isEmpty())
            continue;
        // Faces confirmed under different names of one tree person turn into the same established
        // name here, so the photo lists it once. The check below is case-sensitive; proposePeople
        // later merges spellings that differ only in case.
        const QString shown = establishedByName.value(name.toLower(), name);
        QStringList &list = names[face.photoFilePath];
        if (!list.contains(shown))
            list.append(shown);
    }
    return names;
}

std::optional<QStringList> proposePeople(const QStringList &people, const QStringList &faceNames,
                                         const QHash<QString, QString> &establishedByName, ProposalCounts &counts)
{
    bool changed = false;
    QHash<QString, QString> result; // lower-cased name -> name
    for (const QString &raw : people) {
        const QString entry = raw.trimmed();
        if (entry.isEmpty())
            continue;
        const QString replacement = establishedByName.value(entry.toLower(), entry);
        // A difference in case alone is not a change: with "Anna" established, the entry "anna"
        // puts "Anna" into the result but leaves changed false, so by itself it yields no
        // proposal.
        if (replacement.toLower() != entry.toLower()) {
            ++counts.linkedNamesNormalized;
            changed = true;
        }
        // Entries with the same lower-cased name collapse into one, the later spelling replacing
        // the earlier.
        result.insert(replacement.toLower(), replacement);
    }
    for (const QString &name : faceNames) {
        const QString k = name.toLower();
        // A name already in the list keeps the spelling it has there; the face's spelling is used
        // only for a name that is added.
        if (result.contains(k))
            continue;
        result.insert(k, name);
        ++counts.missingTagsAdded;
        changed = true;
    }
    QStringList proposed = result.values();
    // The hash yields its values in no fixed order, so they are sorted; the case-sensitive second
    // test settles names equal ignoring case.
    std::sort(proposed.begin(), proposed.end(), [](const QString &a, const QString &b) {
        const int order = a.compare(b, Qt::CaseInsensitive);
        return order != 0 ? order < 0 : a < b;
    });
    // Both tests matter. {"Anna", "anna"} collapses to one entry and would compare as different,
    // but changed is false, so the record is left alone. {"Bob", "Robert"} with Bob established as
    // Robert sets changed and shrinks to {"Robert"}, which is proposed.
    if (!changed || comparable(people) == comparable(proposed))
        return std::nullopt;
    return proposed;
}

Preview preview(const Inputs &inputs)
{
    Preview out;

    // The names of every tree person, persons in the order they first appear.
    QList<qint64> order;
    QHash<qint64, QStringList> namesOf;
    const auto addLinkedName = [&](const PhotoPersonNameLink &link) {
        const QString name = link.name.trimmed();
        if (name.isEmpty())
            return;
        if (!namesOf.contains(link.familyPersonId)) {
            order.append(link.familyPersonId);
            namesOf.insert(link.familyPersonId, {});
        }
        QStringList &names = namesOf[link.familyPersonId];
        if (!names.contains(name))
            names.append(name);
    };
    // Links come before aliases, which fixes the order of persons and, for names that rank equal,
    // which one is established.
    for (const PhotoPersonNameLink &link : inputs.links)
        addLinkedName(link);
    for (const PhotoPersonNameLink &alias : inputs.aliases)
        addLinkedName(alias);

    const QHash<QString, int> faceCounts = faceNameCounts(inputs.confirmedFaces);
    for (qint64 person : std::as_const(order)) {
        const QStringList sorted = sortPersonNames(namesOf.value(person), faceCounts);
        // A person enters the order only together with a non-blank name, so the list has a first
        // element.
        const QString established = sorted.first();
        out.established.persons.append({person, established});
        // Names are sorted by face count first, so a count of 0 for the first name means 0 for all
        // of them.
        if (sorted.size() >= 2 && faceCounts.value(established.toLower()) == 0)
            out.ambiguousLinks.append({person, sorted});
        // If two persons share a name, the later person's established name overwrites the earlier
        // one's in this map.
        for (const QString &name : sorted)
            out.established.byName.insert(name.toLower(), established);
    }

    const QHash<QString, QStringList> faceNames = faceNamesByPhoto(inputs.confirmedFaces, out.established.byName);
    // One counter object runs through all records, so the totals also include names counted for a
    // record that ends up without a proposal.
    ProposalCounts counts;
    for (const PhotoCatalogMetadata &record : inputs.records) {
        const std::optional<QStringList> proposed = proposePeople(record.people, faceNames.value(record.filePath),
                                                                  out.established.byName, counts);
        if (proposed)
            out.proposals.append({record.filePath, *proposed});
        else
            ++out.alreadyConsistent;
    }
    out.missingTagsAdded = counts.missingTagsAdded;
    out.linkedNamesNormalized = counts.linkedNamesNormalized;

    QSet<QString> withUnidentified;
    for (const DetectedFaceRecord &face : inputs.recordFaces) {
        // Only unconfirmed faces that have an id put a photo up for review.
        if (!face.confirmed && face.id)
            withUnidentified.insert(face.photoFilePath);
    }
    for (const PhotoCatalogMetadata &record : inputs.records) {
        if (!inputs.donePaths.contains(record.filePath) && withUnidentified.contains(record.filePath)
            && hasEntries(record.people))
            out.reviewPhotos.append(record);
    }
    // Sorted by file name without its folder; photos with equal file names keep the order of the
    // records.
    std::stable_sort(out.reviewPhotos.begin(), out.reviewPhotos.end(),
                     [](const PhotoCatalogMetadata &a, const PhotoCatalogMetadata &b) {
                         return lessIgnoringCase(QFileInfo(a.filePath).fileName(), QFileInfo(b.filePath).fileName());
                     });
    return out;
}

QSet<QString> decodeDonePaths(const std::optional<QString> &text)
{
    QSet<QString> paths;
    if (!text || text->trimmed().isEmpty())
        return paths;
    const std::optional<Json> parsed = json::parse(*text);
    if (!parsed || !parsed->is_array())
        return paths;
    for (const Json &item : *parsed) {
        // An item that is not text is kept as its JSON text, so the number 12 becomes the path
        // "12".
        const QString path = item.is_string() ? QString::fromStdString(item.get<std::string>())
                                              : QString::fromStdString(item.dump());
        if (!path.isEmpty())
            paths.insert(path);
    }
    return paths;
}

Inputs loadInputs(SqlExecutor &db)
{
    // The reads share one transaction because preview matches these lists against one another by
    // path and name.
    return db.transaction([](SqlExecutor &txn) {
        Inputs inputs;
        FaceStore faces(txn);
        inputs.confirmedFaces = faces.getConfirmedFaces();
        inputs.records = PhotoMetadataStore(txn).getAllPhotoCatalogMetadata();
        PhotoPersonNameStore names(txn);
        inputs.links = names.getPhotoPersonFamilyTreeLinks();
        inputs.aliases = names.getPhotoPersonAliases();
        inputs.donePaths = decodeDonePaths(DatabaseHelper::getSetting(txn, kDonePathsKey));
        // Without records there are no paths to ask for, and recordFaces stays empty.
        if (!inputs.records.isEmpty()) {
            QStringList paths;
            paths.reserve(inputs.records.size());
            for (const PhotoCatalogMetadata &record : std::as_const(inputs.records))
                paths.append(record.filePath);
            inputs.recordFaces = faces.getFacesForPhotoPaths(paths);
        }
        return inputs;
    });
}

QString report(int photosUpdated, int identitiesUnified, int needsReview)
{
    // Each arg call fills the lowest-numbered marker left, so the calls must keep this order. The
    // last adds "s" unless the count is 1: 0 gives "0 items".
    return QStringLiteral("Reconciliation complete: %1 photos updated and %2 Family Tree identities unified. "
                          "%3 item%4 still need review.")
        .arg(photosUpdated)
        .arg(identitiesUnified)
        .arg(needsReview)
        .arg(needsReview == 1 ? QString() : QStringLiteral("s"));
}

} // namespace people_reconciliation

namespace catalog_edits {

void establishPersonName(SqlExecutor &db, qint64 personId, const QString &name)
{
    db.transaction([&](SqlExecutor &txn) {
        PhotoPersonNameStore names(txn);
        // Alias and link are separate entries, and preview collects a person's names from both.
        // Note that the two calls take name and id in opposite order.
        names.setPhotoPersonAlias(name, personId);
        names.setFamilyTreeLinkForPhotoPerson(personId, name);
    });
}

std::optional<PhotoCatalogMetadata> reconcilePhotoPeople(SqlExecutor &db, const QString &path,
                                                         const QHash<QString, QString> &establishedByName)
{
    return db.transaction([&](SqlExecutor &txn) -> std::optional<PhotoCatalogMetadata> {
        // A photo without a record is skipped; no record is created for it.
        std::optional<PhotoCatalogMetadata> record = storedPhotoRecord(txn, path);
        if (!record)
            return std::nullopt;
        QList<DetectedFaceRecord> confirmed;
        for (const DetectedFaceRecord &face : FaceStore(txn).getFacesForPhotoPaths({path})) {
            // The query returns the photo's unconfirmed faces as well, and those must not add
            // names to the record.
            if (face.confirmed && !face.personName.trimmed().isEmpty())
                confirmed.append(face);
        }
        // The order of the preview's face list: by name, then face index.
        std::stable_sort(confirmed.begin(), confirmed.end(),
                         [](const DetectedFaceRecord &a, const DetectedFaceRecord &b) {
                             return a.personName.compare(b.personName, Qt::CaseInsensitive) < 0;
                         });
        // proposePeople needs a counter, but its totals are not used for a single photo.
        people_reconciliation::ProposalCounts counts;
        // The map is keyed by each face's stored path, so path must match it exactly; otherwise no
        // face names are found.
        const std::optional<QStringList> proposed = people_reconciliation::proposePeople(
            record->people, people_reconciliation::faceNamesByPhoto(confirmed, establishedByName).value(path),
            establishedByName, counts);
        if (!proposed)
            return std::nullopt;
        record->people = *proposed;
        PhotoRecordEditOptions options;
        options.changedFields = QStringList{QStringLiteral("People")};
        return savePhotoRecord(txn, *record, options).stored;
    });
}

} // namespace catalog_edits
