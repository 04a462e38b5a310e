/*
 * Builds the directory the family tree page shows: the persons, what content is connected to them,
 * and a photo to fall back on. load() first takes persons and link counts straight from the
 * stores, then collects photo paths per person in one FamilyPhotoSets from three sources: direct
 * links, confirmed faces and catalog people lists. The last two know persons by name, so the name
 * table has to be ready before them. applyPhotoSets() comes last, because it overwrites the
 * "photo" counts that the link counts put there.
 */
#include "screens/family_tree/family_tree_directory.h"

#include "core/diagnostics.h"
#include "database/database_helper.h"
#include "database/face_store.h"
#include "database/family_tree_store.h"
#include "database/person_link_store.h"
#include "database/photo_metadata_store.h"
#include "database/photo_person_name_store.h"

#include <QFileInfo>

void family_tree_directory::reportSkipped(const char *what, const std::exception &error)
{
    // The two-argument arg() fills both places in one pass, so a percent marker inside the first
    // text is not replaced by the second.
    diagnostics::print(QStringLiteral("FAMILY TREE: "),
                       QStringLiteral("%1 skipped: %2").arg(QLatin1String(what), QString::fromUtf8(error.what())));
}

void FamilyPhotoSet::add(const QString &path)
{
    const QString trimmed = path.trimmed();
    if (trimmed.isEmpty() || m_seen.contains(trimmed))
        return;
    m_seen.insert(trimmed);
    m_paths.append(trimmed);
}

void FamilyPhotoSets::add(qint64 personId, const QString &path)
{
    // Tested before the lookup so that a blank path creates neither an empty set nor a place in
    // the order.
    if (path.isEmpty() || path.trimmed().isEmpty())
        return;
    auto it = m_sets.find(personId);
    // The order grows only when a set is created, which keeps m_order and the keys of m_sets
    // matching one to one.
    if (it == m_sets.end()) {
        it = m_sets.insert(personId, FamilyPhotoSet());
        m_order.append(personId);
    }
    it->add(path);
}

const FamilyPhotoSet *FamilyPhotoSets::find(qint64 personId) const
{
    const auto it = m_sets.constFind(personId);
    // Points into the hash, so use it before the next add(), which may rearrange the entries.
    return it == m_sets.cend() ? nullptr : &*it;
}

namespace family_tree_directory {

namespace {

QString nameKey(const QString &name)
{
    return name.trimmed().toLower();
}

// Resolves names through the table, remembering each spelling met: a name recurs on many
// faces and photos, and its key is made once.
class NameResolver {
public:
    explicit NameResolver(const QHash<QString, qint64> &names) : m_names(names) {}

    std::optional<qint64> resolve(const QString &name)
    {
        const auto cached = m_cache.constFind(name);
        // A cached nullopt is an answer too: a name missing from the table is looked up once and
        // not again for later faces.
        if (cached != m_cache.cend())
            return *cached;
        const auto it = m_names.constFind(nameKey(name));
        const std::optional<qint64> id = it == m_names.cend() ? std::nullopt : std::optional<qint64>(*it);
        m_cache.insert(name, id);
        return id;
    }

private:
    // Held by reference, so the table must outlive the resolver and stay unchanged while it is
    // used.
    const QHash<QString, qint64> &m_names;
    QHash<QString, std::optional<qint64>> m_cache;
};

} // namespace

QHash<QString, qint64> photoNameTable(const QList<PhotoPersonNameLink> &links,
                                      const QList<PhotoPersonNameLink> &aliases)
{
    QHash<QString, qint64> table;
    // The aliases go second, since insert() replaces the value of a key already there.
    for (const auto *list : {&links, &aliases}) {
        for (const PhotoPersonNameLink &link : *list) {
            const QString key = nameKey(link.name);
            // A blank name gets no key; otherwise faces without a name would all resolve to that
            // link's person.
            if (!key.isEmpty())
                table.insert(key, link.familyPersonId);
        }
    }
    return table;
}

void addNamedPhotos(FamilyPhotoSets &sets, const QHash<QString, qint64> &names,
                    const QList<DetectedFaceRecord> &confirmedFaces)
{
    if (names.isEmpty())
        return;
    NameResolver resolver(names);
    for (const DetectedFaceRecord &face : confirmedFaces)
        if (const std::optional<qint64> id = resolver.resolve(face.personName))
            sets.add(*id, face.photoFilePath);
}

void addNamedPhotos(FamilyPhotoSets &sets, const QHash<QString, qint64> &names,
                    const QList<PhotoCatalogMetadata> &catalog)
{
    if (names.isEmpty())
        return;
    NameResolver resolver(names);
    QList<qint64> found;
    for (const PhotoCatalogMetadata &record : catalog) {
        found.clear();
        for (const QString &name : record.people) {
            const std::optional<qint64> id = resolver.resolve(name);
            // Two spellings on one photo, such as "Ann" and "ann ", share a key and so an id,
            // which is kept once.
            if (id && !found.contains(*id))
                found.append(*id);
        }
        for (qint64 personId : found)
            sets.add(personId, record.filePath);
    }
}

void applyPhotoSets(FamilyTreeDirectory &directory, const FamilyPhotoSets &sets, const FileExists &exists)
{
    const QString photo = QStringLiteral("photo");
    for (qint64 personId : sets.order()) {
        const FamilyPhotoSet *set = sets.find(personId);
        if (!set || set->size() == 0)
            continue;
        directory.contentTypesByPerson[personId].insert(photo);
        // Replaces the count taken from the links: with 3 linked photos and 2 others found by
        // name, the set holds 5 and the count becomes 5.
        directory.contentCountsByPerson[personId].insert(photo, int(set->size()));
        for (const QString &path : set->paths()) {
            // An empty function means the real file system is asked. The search stops at the first
            // hit, so the order in which paths were added decides the fallback.
            if (exists ? exists(path) : QFileInfo::exists(path)) {
                directory.fallbackPhotoByPerson.insert(personId, path);
                break;
            }
        }
    }
}

FamilyTreeDirectory load(DatabaseHelper &db, const QString &searchText, const FileExists &exists)
{
    FamilyTreeDirectory directory;
    directory.people = db.familyTree().getFamilyPeople(searchText);
    // This read is not given the search text, so the maps may hold ids that are absent from
    // people.
    for (const FamilyItemLinkCount &count : db.personLinks().getItemLinkCountsByPerson()) {
        directory.contentTypesByPerson[count.personId].insert(count.itemType);
        directory.contentCountsByPerson[count.personId].insert(count.itemType, int(count.count));
    }

    // The order of the steps below sets the preference for the fallback photo: linked photos, then
    // faces, then catalog names.
    FamilyPhotoSets sets;
    guarded("photo links", [&] {
        for (const FamilyPhotoLink &link : db.personLinks().getAllPhotoLinks())
            sets.add(link.personId, link.itemKey);
    });
    QHash<QString, qint64> names;
    guarded("photo names", [&] {
        PhotoPersonNameStore store = db.photoPersonNames();
        // The links are stored in names before the aliases are read, so a failing alias read still
        // leaves the links usable.
        names = photoNameTable(store.getPhotoPersonFamilyTreeLinks(), {});
        names.insert(photoNameTable({}, store.getPhotoPersonAliases()));
    });
    guarded("confirmed faces", [&] { addNamedPhotos(sets, names, db.faces().getConfirmedFaceNames()); });
    guarded("catalog people", [&] { addNamedPhotos(sets, names, db.photoMetadata().getAllPhotoPeopleLists()); });
    applyPhotoSets(directory, sets, exists);
    return directory;
}

} // namespace family_tree_directory
