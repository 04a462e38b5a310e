/*
 * Keeps the list of people named on confirmed faces, answers queries about them and carries out
 * edits to names, faces, photo records and family tree links. load() reads the catalog,
 * applyLoad() groups the faces by person, and a second read adds the family tree records; changed
 * tells views to redraw, and loaded marks the end of a load, failed or not. Edits go through
 * async::run to catalog_edits, after which the success callback either calls load() or patches the
 * members and the shared photo model in place. m_personIndex holds positions in m_people, so the
 * two must change together, and visiblePeople() serves a cached list that dropCache() has to
 * discard whenever its inputs change.
 */
#include "screens/people/known_people_state.h"

#include "catalog_edits/face_edits.h"
#include "catalog_edits/people_edits.h"
#include "catalog_edits/person_link_edits.h"
#include "catalog_edits/photo_edits.h"
#include "core/async.h"
#include "core/clock.h"
#include "core/errors.h"
#include "core/json.h"
#include "database/catalog_settings.h"
#include "database/database_helper.h"
#include "database/face_store.h"
#include "database/family_tree_store.h"
#include "database/person_link_store.h"
#include "database/photo_index_store.h"
#include "database/photo_metadata_store.h"
#include "screens/people/people_names.h"
#include "services/face_recognition_service.h"

using people_names::lowerLess;

#include <QDebug>
#include <QTimer>

#include <algorithm>

namespace {

// Carries everything the first read of load() found to the callback that puts it in place. The two
// flags travel with the lists because an empty list alone could mean either nothing in the catalog
// or not read.
struct LoadResult {
    QList<DetectedFaceRecord> confirmed;
    QList<CofraPhoto> photos;
    QList<PhotoCatalogMetadata> records;
    // Only the number is kept, since the faces themselves are read again when matches are counted
    // or searched.
    int unconfirmed = 0;
    QList<PhotoPersonNameLink> aliases;
    bool readPhotos = false;
    bool readRecords = false;
};

} // namespace

// Counts distinct photo paths, so several faces of one person in a single photo count once: faces
// in a.jpg, a.jpg and b.jpg give 2 photos, while faces.size() is 3.
int PersonEntry::photoCount() const
{
    QSet<QString> paths;
    for (const DetectedFaceRecord &face : faces)
        paths.insert(face.photoFilePath);
    return int(paths.size());
}

// The signal connections made here use this as context object, so Qt drops them when the state is
// destroyed and the captured pointer is not used afterwards.
KnownPeopleState::KnownPeopleState(QObject *parent) : QObject(parent), m_model(PhotoLibraryModel::shared())
{
    // Records edited elsewhere (the single-photo screen, the batch editor, the gallery)
    // reach this screen through the model.
    const auto follow = [this] {
        // While m_loading is set the people are not in place yet; applyLoad() clears the flag and
        // emits changed itself, so nothing is missed by returning here.
        if (m_loading)
            return;
        dropCache();
        emit changed();
    };
    connect(m_model.get(), &PhotoLibraryModel::recordsChanged, this, follow);
    connect(m_model.get(), &PhotoLibraryModel::replaced, this, follow);
    // A face named or cleared, or a photo name linked, elsewhere (the single-photo screen,
    // Identify Faces) reloads the people once the first load is done; one reload at a time.
    connect(&DatabaseHelper::instance().changes(), &CatalogChangeNotifier::changed, this,
            [this](const CatalogChanges &changes) {
                // Setting m_reloadPending below makes a burst of notices cost one reload: ten
                // changes that arrive before the timer fires lead to a single load().
                if (m_loading || m_reloadPending)
                    return;
                if (!touches(changes, CatalogEntity::Face) && !touches(changes, CatalogEntity::PersonName))
                    return;
                m_reloadPending = true;
                // A zero timeout runs the reload from the event loop, after the code that sent the
                // notice has returned.
                QTimer::singleShot(0, this, [this] {
                    // The flag is cleared before load() starts, so a change reported while that
                    // load is still reading schedules another one instead of being lost.
                    m_reloadPending = false;
                    load();
                });
            });
}

// Both limits are inclusive, and the higher band is tested first, so a similarity lands in exactly
// one band. countMatches() and findPossibleMatches() both go through here, which keeps the counts
// and the candidate list on the same limits.
KnownPeopleState::MatchBand KnownPeopleState::matchBand(double similarity)
{
    if (similarity >= kLikelyMatch)
        return MatchBand::Likely;
    if (similarity >= kPossibleMatch)
        return MatchBand::Possible;
    return MatchBand::None;
}

// The percentage is derived from kPossibleMatch, so the text follows the constant. qRound guards
// against a product just under a whole number, where 63.99 would otherwise be cut to 63.
QString KnownPeopleState::possibleMatchesSubtitle(int candidates)
{
    // The list's floor is the possible band's, 0.64.
    return QString::number(candidates)
           + (candidates == 1 ? QStringLiteral(" unidentified face") : QStringLiteral(" unidentified faces"))
           + QStringLiteral(" at %1%+ similarity").arg(qRound(kPossibleMatch * 100));
}

// Works in two reads. The first delivers faces, counts and aliases and shows them at once; the
// second resolves the family tree links. The loaded signal comes only after the second read, or
// after a failure of either, so code that waits for a finished reload connects to loaded rather
// than changed.
void KnownPeopleState::load()
{
    // An earlier failure is cleared at the start, so that after loaded a set m_error belongs to
    // this load.
    m_error.reset();
    // The index and the records come from the photo library model where a screen has put
    // them in place already; the model keeps them true from the catalog's notices, also
    // after this screen's own edits.
    const bool readPhotos = !m_model->hasPhotos();
    const bool readRecords = !m_model->hasCatalog();
    // The read function captures only the two flags and uses the database. The model and the
    // members are touched in the callbacks alone, and new code should keep that split.
    async::run(
        this,
        [readPhotos, readRecords] {
            DatabaseHelper &db = DatabaseHelper::instance();
            LoadResult result;
            result.confirmed = FaceStore(db).getConfirmedFaces();
            if (readPhotos)
                result.photos = PhotoIndexStore(db).getIndexedPhotos();
            if (readRecords)
                result.records = PhotoMetadataStore(db).getAllPhotoCatalogMetadata();
            result.readPhotos = readPhotos;
            result.readRecords = readRecords;
            result.unconfirmed = int(FaceStore(db).getUnconfirmedFaces().size());
            result.aliases = PhotoPersonNameStore(db).getPhotoPersonAliases();
            return result;
        },
        [this](LoadResult result) {
            // Without the flag check, a load that skipped the read would replace the model's
            // photos with an empty list.
            if (result.readPhotos)
                m_model->setPhotos(std::move(result.photos));
            if (result.readRecords) {
                // The records are rekeyed by file path, the key by which the model is asked for
                // them; of two records with the same path the later one would win.
                PhotoCatalogByPath catalog;
                for (PhotoCatalogMetadata &record : result.records)
                    catalog.insert(record.filePath, std::move(record));
                m_model->setCatalog(std::move(catalog));
            }
            // Must follow the model updates, because applyLoad() emits changed and listeners may
            // then ask for photos and records.
            applyLoad(std::move(result.confirmed), result.unconfirmed, std::move(result.aliases));
            async::run(
                this,
                [] {
                    DatabaseHelper &db = DatabaseHelper::instance();
                    QList<std::pair<QString, FamilyPerson>> linked;
                    // A link whose person is not found in the tree is skipped, so the names in
                    // m_familyPeopleByName always come with a full person record.
                    for (const PhotoPersonNameLink &link : PhotoPersonNameStore(db).getPhotoPersonFamilyTreeLinks())
                        if (const std::optional<FamilyPerson> person = FamilyTreeStore(db).getFamilyPerson(
                                link.familyPersonId))
                            linked.append({link.name, *person});
                    return linked;
                },
                [this](QList<std::pair<QString, FamilyPerson>> linked) {
                    // A reload in which no link resolves keeps what the screen showed.
                    if (!linked.isEmpty()) {
                        m_familyPeopleByName.clear();
                        for (const auto &[name, person] : linked)
                            m_familyPeopleByName.insert(name, person);
                        // The links decide both the family tree filter and part of the text search
                        // in visiblePeople(), so a list cached since applyLoad() is out of date
                        // now.
                        dropCache();
                    }
                    // Views are told of the links first; handlers waiting on loaded then run
                    // against a state that is already announced.
                    emit changed();
                    emit loaded();
                },
                [this](std::exception_ptr error) { loadFailed(error); });
        },
        [this](std::exception_ptr error) { loadFailed(error); });
}

// Replaces the people wholesale from the confirmed faces. Grouping is by the exact personName, so
// "Ann" and "ann" become two entries, and within a person the faces keep the order in which they
// were read.
void KnownPeopleState::applyLoad(QList<DetectedFaceRecord> confirmed, int unconfirmed,
                                 QList<PhotoPersonNameLink> aliases)
{
    // Maps a name to its position in the unsorted list and serves only for the grouping; the sort
    // below makes these positions invalid.
    QHash<QString, qsizetype> index;
    QList<PersonEntry> people;
    for (DetectedFaceRecord &face : confirmed) {
        const auto found = index.constFind(face.personName);
        if (found == index.cend()) {
            index.insert(face.personName, people.size());
            people.append(PersonEntry{face.personName, {face}});
        } else {
            people[*found].faces.append(face);
        }
    }
    std::stable_sort(people.begin(), people.end(),
                     [](const PersonEntry &a, const PersonEntry &b) { return lowerLess(a.name, b.name); });
    // Rebuilt after the sort. Faces read as Zoe, Ann are grouped at positions 0 and 1, but sorted
    // Ann is 0 and Zoe is 1; stale positions would make facesFor() return another person's faces.
    m_personIndex.clear();
    for (qsizetype i = 0; i < people.size(); ++i)
        m_personIndex.insert(people[i].name, i);
    dropCache();
    // The counts were made against the previous reference faces. With them gone,
    // loadMatchCountsForPerson() will count again when asked.
    m_likelyMatchCounts.clear();
    m_possibleMatchCounts.clear();
    m_people = std::move(people);
    m_aliases = std::move(aliases);
    m_unconfirmedFaceCount = unconfirmed;
    m_loading = false;
    // Emitted last, when people, index, aliases and count agree, because listeners may call back
    // into the getters straight away.
    emit changed();
}

// Ends a load that failed in either read. If only the family tree read failed, the people set by
// applyLoad() stay on show and the previous links are kept.
void KnownPeopleState::loadFailed(const std::exception_ptr &error)
{
    m_error = errorText(error);
    m_loading = false;
    emit changed();
    // Also emitted on failure, so that single-shot handlers connected by the edits below still run
    // and do not linger until some later load. They can tell the outcome from m_error, which is
    // set before.
    emit loaded();
}

// Returns a copy, so the caller may hold it across a reload; a name without confirmed faces gives
// an empty list.
QList<DetectedFaceRecord> KnownPeopleState::facesFor(const QString &name) const
{
    const auto found = m_personIndex.constFind(name);
    return found == m_personIndex.cend() ? QList<DetectedFaceRecord>{} : m_people[*found].faces;
}

std::optional<PhotoCatalogMetadata> KnownPeopleState::catalogRecord(const QString &path) const
{
    // The model returns a pointer, null when it has no record for the path. Copying the record
    // here frees callers from caring how long that pointer stays valid.
    if (const PhotoCatalogMetadata *record = m_model->record(path))
        return *record;
    return std::nullopt;
}

// Empty when the name has no link or when its link did not resolve to a person during the load.
std::optional<FamilyPerson> KnownPeopleState::linkedPerson(const QString &name) const
{
    const auto found = m_familyPeopleByName.constFind(name);
    if (found == m_familyPeopleByName.cend())
        return std::nullopt;
    return *found;
}

// An empty result means not counted yet, which differs from 0, meaning counted without a likely
// match. Views can use this to decide between a placeholder and a number.
std::optional<int> KnownPeopleState::likelyMatchCount(const QString &name) const
{
    const auto found = m_likelyMatchCounts.constFind(name);
    return found == m_likelyMatchCounts.cend() ? std::nullopt : std::optional<int>(*found);
}

std::optional<int> KnownPeopleState::possibleMatchCount(const QString &name) const
{
    const auto found = m_possibleMatchCounts.constFind(name);
    return found == m_possibleMatchCounts.cend() ? std::nullopt : std::optional<int>(*found);
}

void KnownPeopleState::setSearchText(const QString &text)
{
    // Setting the same text again costs no rebuild and no signal. The text is kept as typed;
    // visiblePeople() trims and lowercases it.
    if (text == m_searchText)
        return;
    m_searchText = text;
    dropCache();
    emit changed();
}

// The mode is plain text compared in visiblePeople(): "Most Photos" and "Most Faces" have their
// own order, and any other value sorts by name.
void KnownPeopleState::setSortMode(const QString &mode)
{
    m_sortMode = mode;
    dropCache();
    emit changed();
}

void KnownPeopleState::setFilter(Filter filter)
{
    m_filter = filter;
    dropCache();
    emit changed();
}

// Filters, searches and sorts on first use and keeps the result. The returned reference points
// into the cache, so it must not be held across anything that calls dropCache(), such as a setter
// or a reload.
const QList<PersonEntry> &KnownPeopleState::visiblePeople() const
{
    if (m_visibleCache)
        return *m_visibleCache;
    const QString query = m_searchText.trimmed().toLower();
    QList<PersonEntry> shown;
    for (const PersonEntry &entry : m_people) {
        const auto linked = m_familyPeopleByName.constFind(entry.name);
        const bool isLinked = linked != m_familyPeopleByName.cend();
        if (m_filter == Filter::FamilyTree && !isLinked)
            continue;
        bool matches = query.isEmpty() || entry.name.toLower().contains(query);
        // A linked person can also be found by the tree name or by another photo name linked to
        // the same tree person. Searching "annie" thus finds the entry "Anna B" if both names link
        // to one person.
        if (!matches && isLinked) {
            matches = linked->displayName().toLower().contains(query);
            for (const PhotoPersonNameLink &alias : m_aliases) {
                if (matches)
                    break;
                // Without an id on the tree person there is nothing to compare aliases with, so
                // the id is checked before it is dereferenced.
                matches = linked->id && alias.familyPersonId == *linked->id && alias.name.toLower().contains(query);
            }
        }
        if (matches)
            shown.append(entry);
    }
    // The Faces filter hides nobody; it only forces the order by face count, whatever sort mode is
    // set.
    const QString mode = m_filter == Filter::Faces ? QStringLiteral("Most Faces") : m_sortMode;
    std::stable_sort(shown.begin(), shown.end(), [&mode](const PersonEntry &a, const PersonEntry &b) {
        if (mode == QLatin1String("Most Photos")) {
            const int pa = a.photoCount();
            const int pb = b.photoCount();
            if (pa != pb)
                return pa > pb;
        } else if (mode == QLatin1String("Most Faces")) {
            if (a.faces.size() != b.faces.size())
                return a.faces.size() > b.faces.size();
        }
        // Decides ties in the two counting modes and is the whole order for other modes. Two
        // people with 5 faces each are thus listed by name.
        return a.name.toLower() < b.name.toLower();
    });
    m_visibleCache = std::move(shown);
    return *m_visibleCache;
}

int KnownPeopleState::identifiedFaceCount() const
{
    int count = 0;
    for (const PersonEntry &entry : m_people)
        count += int(entry.faces.size());
    return count;
}

// Prefers the linked tree person's name and falls back to the photo name, so the result is for
// display; lookups and edits need the photo name.
QString KnownPeopleState::displayNameForPerson(const QString &name) const
{
    const auto linked = m_familyPeopleByName.constFind(name);
    return linked == m_familyPeopleByName.cend() ? name : linked->displayName();
}

QStringList KnownPeopleState::aliasesForPerson(const QString &name) const
{
    const auto linked = m_familyPeopleByName.constFind(name);
    if (linked == m_familyPeopleByName.cend() || !linked->id)
        return {};
    // The person's own display name is compared without regard to case. With "Anna Berg" as own
    // name, the links "anna berg", "Annie" and " Annie " leave just "Annie".
    const QString own = linked->displayName().trimmed().toLower();
    QStringList aliases;
    for (const PhotoPersonNameLink &alias : m_aliases) {
        if (alias.familyPersonId != *linked->id)
            continue;
        const QString text = alias.name.trimmed();
        // Duplicates are compared after trimming but with case, so "Annie" and "ANNIE" both stay.
        if (text.isEmpty() || text.toLower() == own || aliases.contains(text))
            continue;
        aliases.append(text);
    }
    std::sort(aliases.begin(), aliases.end(), lowerLess);
    return aliases;
}

// Joins two sources: photos whose record lists the name among its people, and photos with a
// confirmed face of that name. The set keeps a photo found both ways from appearing twice.
QList<CofraPhoto> KnownPeopleState::photosForPerson(const QString &name) const
{
    QSet<QString> paths;
    const PhotoCatalogByPath &catalog = m_model->catalog();
    for (auto it = catalog.cbegin(); it != catalog.cend(); ++it)
        if (it->people.contains(name))
            paths.insert(it.key());
    for (const DetectedFaceRecord &face : facesFor(name))
        paths.insert(face.photoFilePath);
    QList<CofraPhoto> photos;
    // Walking the model's photos turns paths into photo objects and drops paths that are not in
    // the index.
    for (const CofraPhoto &photo : m_model->photos())
        if (paths.contains(photo.filePath))
            photos.append(photo);
    std::stable_sort(photos.begin(), photos.end(), [](const CofraPhoto &a, const CofraPhoto &b) {
        return a.fileName.toLower() < b.fileName.toLower();
    });
    return photos;
}

// Photos and faces are counted apart, so three faces spread over two photos read "2 photos • 3
// confirmed faces".
QString KnownPeopleState::photoAndFaceLine(const PersonEntry &entry)
{
    const int photos = entry.photoCount();
    const qsizetype faces = entry.faces.size();
    return QString::number(photos) + (photos == 1 ? QStringLiteral(" photo") : QStringLiteral(" photos"))
           + QStringLiteral(" • ") + QString::number(faces)
           + (faces == 1 ? QStringLiteral(" confirmed face") : QStringLiteral(" confirmed faces"));
}

QString KnownPeopleState::emptyPeopleLine(int unconfirmed)
{
    if (unconfirmed < 1)
        return QStringLiteral("Identify faces to start building your People collection.");
    return QString::number(unconfirmed)
           + (unconfirmed == 1 ? QStringLiteral(" detected face") : QStringLiteral(" detected faces"))
           + QStringLiteral(" are waiting to be identified.");
}

QString KnownPeopleState::familyPersonDisplayName(const FamilyPerson &person)
{
    QStringList parts;
    // Blank parts are left out before joining, so "Ann", "" and "Berg" give "Ann Berg" without a
    // double space.
    for (const QString *part : {&person.firstName, &person.middleName, &person.lastName})
        if (!part->trimmed().isEmpty())
            parts.append(part->trimmed());
    return parts.isEmpty() ? QStringLiteral("Unnamed person") : parts.join(QLatin1Char(' '));
}

// Gives no text when both dates are blank. Otherwise the missing side is filled in: a birth of
// 1901 alone gives "1901–present", a death of 1980 alone gives "?–1980".
QString KnownPeopleState::familyPersonLifeText(const FamilyPerson &person)
{
    const QString birth = person.birthDate.trimmed();
    const QString death = person.deathDate.trimmed();
    if (birth.isEmpty() && death.isEmpty())
        return {};
    return (birth.isEmpty() ? QStringLiteral("?") : birth) + QStringLiteral("\u2013")
           + (death.isEmpty() ? QStringLiteral("present") : death);
}

// A blank query returns everyone, and matches keep the order of the input list.
QList<FamilyPerson> KnownPeopleState::pickerMatches(const QList<FamilyPerson> &people, const QString &text)
{
    const QString query = text.trimmed().toLower();
    if (query.isEmpty())
        return people;
    QList<FamilyPerson> matches;
    for (const FamilyPerson &person : people) {
        // Searching one joined text lets a query run across neighbouring fields: with birth name
        // "Lind" and birth date "1901", "lind 1901" matches. People without a name are found under
        // "unnamed", since the display name supplies that text.
        const QString joined = QStringList{familyPersonDisplayName(person),
                                           person.birthName,
                                           person.birthDate,
                                           person.birthPlace,
                                           person.deathDate,
                                           person.deathPlace}
                                   .join(QLatin1Char(' '))
                                   .toLower();
        if (joined.contains(query))
            matches.append(person);
    }
    return matches;
}

// onRead is called only on success; a failed read is logged and the caller hears nothing, so it
// should not wait for the callback to leave a busy state.
void KnownPeopleState::readFamilyPeople(std::function<void(QList<FamilyPerson>)> onRead)
{
    async::run(
        this, [] { return FamilyTreeStore(DatabaseHelper::instance()).getFamilyPeople(); },
        [onRead = std::move(onRead)](QList<FamilyPerson> people) { onRead(std::move(people)); },
        [](std::exception_ptr error) {
            qWarning().noquote() << "People family tree read failed:" << errorText(error);
        });
}

void KnownPeopleState::renamePerson(const QString &name, const QString &newName)
{
    // The comparison is exact, so a change of letter case alone still counts as a rename.
    if (newName.isEmpty() || newName == name)
        return;
    async::run(
        this, [name, newName] { catalog_edits::renamePhotoPerson(DatabaseHelper::instance(), name, newName); },
        [this] { load(); },
        [](std::exception_ptr error) { qWarning().noquote() << "People rename failed:" << errorText(error); });
}

QStringList KnownPeopleState::mergeCandidates(const QString &name) const
{
    QStringList names;
    for (const PersonEntry &entry : m_people)
        if (entry.name != name)
            names.append(entry.name);
    std::sort(names.begin(), names.end(), lowerLess);
    return names;
}

// Reports a conflict only when both names link to tree people with ids and those ids differ. If
// one side has no link, or both point to the same person, the merge may go ahead.
bool KnownPeopleState::mergeLinksConflict(const QString &name, const QString &target) const
{
    const std::optional<FamilyPerson> a = linkedPerson(name);
    const std::optional<FamilyPerson> b = linkedPerson(target);
    return a && b && a->id && b->id && *a->id != *b->id;
}

void KnownPeopleState::mergePerson(const QString &name, const QString &target)
{
    if (mergeLinksConflict(name, target)) {
        emit message(QStringLiteral("These people link to different Family Tree records. Resolve those links before "
                                    "merging."),
                     4000);
        return;
    }
    // Taken before the merge, since the reload may replace the link that supplies this name.
    const QString shownTarget = displayNameForPerson(target);
    async::run(
        this, [name, target] { catalog_edits::mergePhotoPerson(DatabaseHelper::instance(), name, target); },
        [this, shownTarget] {
            // Connected before load() so the message appears once the merged people are in place.
            // The single-shot connection removes itself; a lasting one would repeat the message
            // after each later reload.
            connect(
                this, &KnownPeopleState::loaded, this,
                [this, shownTarget] {
                    if (m_error)
                        emit message(QStringLiteral("Could not merge faces: ") + *m_error, 4000);
                    else
                        emit message(QStringLiteral("Merged confirmed faces into ") + shownTarget + QStringLiteral("."),
                                     4000);
                },
                Qt::SingleShotConnection);
            load();
        },
        [this](std::exception_ptr error) {
            emit message(QStringLiteral("Could not merge faces: ") + errorText(error), 4000);
        });
}

// Does nothing unless the choice has both a tree id and a non-blank name. The outcome message is
// worded now, from the names as they are before the edit.
void KnownPeopleState::linkPersonToFamilyTree(const QString &name, const PersonIdentityChoice &choice)
{
    const QString chosen = choice.name.trimmed();
    if (!choice.familyPersonId || chosen.isEmpty())
        return;
    const qint64 id = *choice.familyPersonId;
    // The photo keys as the screen holds them before the rename.
    QStringList keys;
    // Paths from faces are added separately because photosForPerson() returns indexed photos only
    // and would leave out a face whose photo is not in the index. The contains checks keep each
    // path single.
    for (const DetectedFaceRecord &face : facesFor(name))
        if (!keys.contains(face.photoFilePath))
            keys.append(face.photoFilePath);
    for (const CofraPhoto &photo : photosForPerson(name))
        if (!keys.contains(photo.filePath))
            keys.append(photo.filePath);
    // Decides the wording: "anna berg" linked to "Anna Berg" is reported as linked, while "Annie"
    // linked to "Anna Berg" is reported as an alias.
    const bool sameName = name.trimmed().toLower() == chosen.toLower();
    const QString done = sameName ? chosen + QStringLiteral(" is linked to the Family Tree.")
                                  : name + QStringLiteral(" is now an alias for ") + chosen + QStringLiteral(".");
    async::run(
        this,
        [name, chosen, id, keys] {
            catalog_edits::linkPhotoNameToPerson(DatabaseHelper::instance(), name, chosen, id, keys);
        },
        [this, done] {
            connect(
                this, &KnownPeopleState::loaded, this, [this, done] { emit message(done, 4000); },
                Qt::SingleShotConnection);
            load();
        },
        [](std::exception_ptr error) { qWarning().noquote() << "People tree link failed:" << errorText(error); });
}

// Patches the link map directly and does not wait for a reload; onDone runs after changed, and
// only if the edit succeeded.
void KnownPeopleState::removeFamilyTreeLink(const QString &name, std::function<void()> onDone)
{
    async::run(
        this, [name] { catalog_edits::unlinkPhotoNameFromTree(DatabaseHelper::instance(), name); },
        [this, name, onDone = std::move(onDone)] {
            // This removal matters for the last link: a reload that resolves no link keeps the old
            // map, so load() would not take the name out.
            m_familyPeopleByName.remove(name);
            dropCache();
            emit changed();
            if (onDone)
                onDone();
        },
        [](std::exception_ptr error) {
            qWarning().noquote() << "People tree link removal failed:" << errorText(error);
        });
}

void KnownPeopleState::setFamilyTreeLink(const QString &name, const FamilyPerson &person, std::function<void()> onDone)
{
    // The link is stored by the tree person's id, so a person that has none yet cannot be linked.
    if (!person.id)
        return;
    const qint64 id = *person.id;
    async::run(
        this, [name, id] { catalog_edits::linkPhotoNameToTree(DatabaseHelper::instance(), name, id); },
        [this, name, person, onDone = std::move(onDone)] {
            // The whole person record goes into the map, so the display name and the search work
            // with the new link at once.
            m_familyPeopleByName.insert(name, person);
            dropCache();
            emit changed();
            if (onDone)
                onDone();
        },
        [](std::exception_ptr error) { qWarning().noquote() << "People tree link failed:" << errorText(error); });
}

// Reads the faces from the store rather than from m_people, which holds confirmed faces only. On
// failure onRead is not called.
void KnownPeopleState::readFacesForPhoto(const QString &path, std::function<void(QList<DetectedFaceRecord>)> onRead)
{
    async::run(
        this, [path] { return FaceStore(DatabaseHelper::instance()).getFacesForPhotoPaths({path}); },
        [onRead = std::move(onRead)](QList<DetectedFaceRecord> faces) { onRead(std::move(faces)); },
        [](std::exception_ptr error) { qWarning().noquote() << "People viewer faces failed:" << errorText(error); });
}

QStringList KnownPeopleState::sortedPersonNames() const
{
    QStringList names;
    for (const PersonEntry &entry : m_people)
        names.append(entry.name);
    std::sort(names.begin(), names.end(), lowerLess);
    return names;
}

// Offers at most 8 names, in the order given, leaving out the current one. With nothing typed the
// first 8 others are offered; typing "an" keeps names that contain it anywhere, such as "Anna" and
// "Susan".
QStringList KnownPeopleState::changeNameChips(const QStringList &names, const QString &current, const QString &typed)
{
    const QString query = typed.trimmed().toLower();
    QStringList chips;
    for (const QString &name : names) {
        if (name == current || (!query.isEmpty() && !name.toLower().contains(query)))
            continue;
        chips.append(name);
        if (chips.size() == 8)
            break;
    }
    return chips;
}

// onDone is held back until the reload that follows the edit has ended, so the caller then sees
// the face under its new person. It also runs if that reload fails, because loadFailed() emits
// loaded too.
void KnownPeopleState::reassignFace(const DetectedFaceRecord &face, const QString &newName,
                                    std::function<void()> onDone)
{
    if (!face.id || newName.trimmed().isEmpty())
        return;
    const qint64 id = *face.id;
    async::run(
        this, [id, newName] { catalog_edits::reassignConfirmedFace(DatabaseHelper::instance(), id, newName); },
        [this, onDone = std::move(onDone)] {
            // Calling an empty std::function throws, so a missing onDone is replaced by a function
            // that does nothing.
            connect(
                this, &KnownPeopleState::loaded, this, onDone ? onDone : [] {}, Qt::SingleShotConnection);
            load();
        },
        [](std::exception_ptr error) { qWarning().noquote() << "People face change failed:" << errorText(error); });
}

void KnownPeopleState::markFaceUnidentified(const DetectedFaceRecord &face,
                                            const QList<DetectedFaceRecord> &namedFacesOfPhoto,
                                            std::function<void()> onDone)
{
    if (!face.id)
        return;
    Q_UNUSED(namedFacesOfPhoto) // the edit finds the photo's other faces in the catalog
    const catalog_edits::FaceRef ref{*face.id, face.photoFilePath};
    async::run(
        this,
        [ref] {
            // The name leaves the photo's people (journalled) unless another face keeps it.
            catalog_edits::ClearFaceOptions options;
            options.removeNameFromPeople = true;
            return catalog_edits::markFaceUnidentified(DatabaseHelper::instance(), ref, options);
        },
        [this, onDone = std::move(onDone)](catalog_edits::FaceEdit edit) {
            // The records changed by the edit are handed to the model here because load() does not
            // read the records again when the model already has a catalog.
            m_model->updateRecords(edit.records);
            connect(
                this, &KnownPeopleState::loaded, this, onDone ? onDone : [] {}, Qt::SingleShotConnection);
            load();
        },
        [](std::exception_ptr error) { qWarning().noquote() << "People unidentify failed:" << errorText(error); });
}

// Edits only the list of people in the photo's record. Faces are not touched, so photosForPerson()
// still lists the photo if a confirmed face there has the name.
void KnownPeopleState::removePersonFromPhoto(const QString &path, const QString &name, std::function<void()> onDone)
{
    const std::optional<PhotoCatalogMetadata> stored = catalogRecord(path);
    // With no record, or without the name in it, there is nothing to save; onDone is not called in
    // that case.
    if (!stored || !stored->people.contains(name))
        return;
    PhotoCatalogMetadata record = *stored;
    record.people.removeAll(name);
    async::run(
        this,
        [record] {
            // As the People screen's other saves: the record as read, without a journal entry.
            catalog_edits::PhotoRecordEditOptions options;
            options.changedFields = QStringList{QStringLiteral("People")};
            options.journal = false;
            options.keepStoredPeopleUnlessChanged = false;
            catalog_edits::savePhotoRecord(DatabaseHelper::instance(), record.withInferredLeftEmpty(), options);
        },
        [this, record, onDone = std::move(onDone)] {
            // The model gets the full record, while the catalog was given the version from
            // withInferredLeftEmpty().
            m_model->updateRecords({record});
            emit changed();
            if (onDone)
                onDone();
        },
        [](std::exception_ptr error) {
            qWarning().noquote() << "People photo person removal failed:" << errorText(error);
        });
}

// Reads the record from the catalog, not from the model. A failure is shown to the user as a
// message, and onRead is then not called.
void KnownPeopleState::readPhotoRecord(const QString &path, std::function<void(PhotoCatalogMetadata)> onRead)
{
    async::run(
        this, [path] { return PhotoMetadataStore(DatabaseHelper::instance()).getPhotoCatalogMetadata(path); },
        [onRead = std::move(onRead)](PhotoCatalogMetadata record) { onRead(std::move(record)); },
        [this](std::exception_ptr error) {
            emit message(QStringLiteral("Could not update photo metadata: ") + errorText(error), 4000);
        });
}

// Builds the record to save without storing anything. The time is passed in, so the result depends
// on the arguments alone.
PhotoCatalogMetadata KnownPeopleState::fieldSaveRecord(const PhotoCatalogMetadata &record, bool isDate,
                                                       const QString &text, qint64 nowMilliseconds)
{
    PhotoCatalogMetadata saved = record;
    if (isDate) {
        saved.approximateDate = text;
        // Status, confirmation time and source move together with the date. The text "1950" gives
        // "confirmed", the current time and the People source; an empty text gives "unconfirmed",
        // 0 and no source, so no trace of an earlier confirmation stays behind.
        saved.dateStatus = text.isEmpty() ? QStringLiteral("unconfirmed") : QStringLiteral("confirmed");
        saved.dateConfirmedAtMilliseconds = text.isEmpty() ? 0 : nowMilliseconds;
        saved.dateSource = text.isEmpty() ? QString() : QString::fromLatin1(kPeopleDateSource);
    } else {
        saved.location = text;
    }
    return saved;
}

namespace {

// The confirmed locations of the setting (its text items); none when it is not a list.
std::optional<QStringList> storedConfirmedLocations(DatabaseHelper &db)
{
    const catalog_settings::PhotoPathListSetting::Value value = catalog_settings::kConfirmedLocationPaths.read(db);
    if (!value.isList) {
        qWarning().noquote() << "People location confirmations unavailable: the setting is not valid JSON";
        return std::nullopt;
    }
    return value.paths;
}

} // namespace

// Saves either the date or the location of one photo. A location save also yields a new list of
// confirmed paths; a date save passes the present list through, so one success callback serves
// both.
void KnownPeopleState::savePersonPhotoField(const CofraPhoto &photo, const PhotoCatalogMetadata &record, bool isDate,
                                            const QString &text, std::function<void()> onSaved)
{
    PhotoCatalogMetadata saved = fieldSaveRecord(record, isDate, text, Clock::milliseconds());
    // The path comes from the photo, so the save reaches that photo's record whatever path the
    // passed record carries.
    saved.filePath = photo.filePath;
    // Copied beforehand so the save function works on its own list and does not reach into the
    // member.
    const QStringList currentPaths = m_confirmedLocationPaths;
    async::run(
        this,
        [saved, isDate, currentPaths] {
            DatabaseHelper &db = DatabaseHelper::instance();
            // The People screen stores the record as it read it, without a sync journal entry.
            catalog_edits::PhotoRecordEditOptions options;
            options.journal = false;
            options.keepStoredPeopleUnlessChanged = false;
            const PhotoCatalogMetadata record = saved.withInferredLeftEmpty();
            if (isDate) {
                catalog_edits::savePhotoRecord(db, record, options);
                return currentPaths;
            }
            const catalog_edits::LocationEdit edit = catalog_edits::confirmPhotoLocation(db, record, options,
                                                                                         currentPaths);
            if (edit.settingUnreadable)
                qWarning().noquote() << "People location confirmations unavailable: the setting is not valid JSON";
            return edit.confirmedPaths;
        },
        [this, saved, onSaved = std::move(onSaved)](QStringList paths) {
            m_confirmedLocationPaths = paths;
            m_model->updateRecords({saved});
            emit changed();
            if (onSaved)
                onSaved();
        },
        [this](std::exception_ptr error) {
            emit message(QStringLiteral("Could not update photo metadata: ") + errorText(error), 4000);
        });
}

// onDone runs after success, after an unreadable setting and after a failed read alike, so a
// caller can rely on it to continue. Both callbacks need the function, which is why it is copied
// and not moved.
void KnownPeopleState::loadPersonLocationConfirmations(std::function<void()> onDone)
{
    async::run(
        this, [] { return storedConfirmedLocations(DatabaseHelper::instance()); },
        [this, onDone](std::optional<QStringList> paths) {
            if (paths)
                m_confirmedLocationPaths = *paths;
            if (onDone)
                onDone();
        },
        [this, onDone](std::exception_ptr error) {
            qWarning().noquote() << "People location confirmations unavailable:" << errorText(error);
            if (onDone)
                onDone();
        });
}

// Counts once per person: a count in progress or already present ends the call. Looking at the
// likely counts is enough, since countMatches() stores both counts together.
void KnownPeopleState::loadMatchCountsForPerson(const QString &name)
{
    if (m_matchCountsLoading.contains(name) || m_likelyMatchCounts.contains(name))
        return;
    const QList<DetectedFaceRecord> references = facesFor(name);
    // Without confirmed faces there is nothing to compare with, and the counts stay unset rather
    // than becoming 0.
    if (references.isEmpty())
        return;
    m_matchCountsLoading.insert(name);
    async::run(
        this,
        [name] {
            FaceStore faces(DatabaseHelper::instance());
            return std::make_pair(faces.getRejectedFaceIdsForPerson(name), faces.getUnconfirmedFaces());
        },
        [this, name, references](std::pair<QSet<qint64>, QList<DetectedFaceRecord>> read) {
            countMatches(name, references, std::move(read.second), std::move(read.first), 0, 0, 0);
        },
        [this, name](std::exception_ptr error) {
            qDebug().noquote() << QStringLiteral("[KnownPeople] matching %1 failed: %2").arg(name, errorText(error));
            // Taking the name out again allows a later call to retry; left in, it would block
            // counting for this person.
            m_matchCountsLoading.remove(name);
        });
}

// Compares unconfirmed faces with the person's references in slices, handing its whole progress
// from one slice to the next through the arguments. The counts are stored only at the end, so a
// partial number is never shown.
void KnownPeopleState::countMatches(const QString &name, QList<DetectedFaceRecord> references,
                                    QList<DetectedFaceRecord> unconfirmed, QSet<qint64> rejected, int next, int likely,
                                    int possible)
{
    int compared = 0;
    while (next < unconfirmed.size()) {
        const DetectedFaceRecord &face = unconfirmed[next++];
        // Faces rejected for this person are skipped and do not use up the slice. A face without
        // an id cannot be looked up among the rejections, so it is compared.
        if (face.id && rejected.contains(*face.id))
            continue;
        const MatchBand band = matchBand(FaceRecognitionService::consensusSimilarity(face.embedding, references));
        if (band == MatchBand::Likely)
            ++likely;
        else if (band == MatchBand::Possible)
            ++possible;
        // The second condition avoids a pause with nothing left to do. If a slice were 10 faces,
        // 25 faces would run as 10, 10 and 5, and 20 faces would finish right after the second
        // slice.
        if (++compared == kMatchYieldEvery && next < unconfirmed.size()) {
            // Let the interface breathe before the next faces.
            m_delay(this, kMatchYieldMilliseconds,
                    [this, name, references = std::move(references), unconfirmed = std::move(unconfirmed),
                     rejected = std::move(rejected), next, likely, possible]() mutable {
                        countMatches(name, std::move(references), std::move(unconfirmed), std::move(rejected), next,
                                     likely, possible);
                    });
            // The lists have been moved into the delayed call, so this slice must not go round the
            // loop again.
            return;
        }
    }
    m_likelyMatchCounts.insert(name, likely);
    m_possibleMatchCounts.insert(name, possible);
    m_matchCountsLoading.remove(name);
    emit changed();
}

// Returns the unconfirmed faces that reach at least the possible band, best first. Unlike
// countMatches() it does not leave out rejected faces, so the list can be longer than the counts.
void KnownPeopleState::findPossibleMatches(const QList<DetectedFaceRecord> &faces,
                                           std::function<void(QList<PersonMatchCandidate>)> onFound)
{
    if (faces.isEmpty()) {
        // Queued, so that onFound runs after this function has returned, as callers would expect
        // from the path that reads the catalog.
        QMetaObject::invokeMethod(
            this, [onFound] { onFound({}); }, Qt::QueuedConnection);
        return;
    }
    async::run(
        this,
        [faces] {
            QList<PersonMatchCandidate> candidates;
            for (const DetectedFaceRecord &face : FaceStore(DatabaseHelper::instance()).getUnconfirmedFaces()) {
                const double similarity = FaceRecognitionService::consensusSimilarity(face.embedding, faces);
                if (matchBand(similarity) != MatchBand::None)
                    candidates.append({face, similarity});
            }
            // Faces of equal similarity keep the order in which the store returned them.
            std::stable_sort(candidates.begin(), candidates.end(),
                             [](const auto &a, const auto &b) { return a.similarity > b.similarity; });
            return candidates;
        },
        [onFound = std::move(onFound)](QList<PersonMatchCandidate> candidates) { onFound(std::move(candidates)); },
        [](std::exception_ptr error) { qWarning().noquote() << "People match search failed:" << errorText(error); });
}

// Confirms one candidate and patches the people in place, without calling load(). forgetRejection
// is passed on as clearRejections, for a face that had been rejected earlier.
void KnownPeopleState::confirmPossibleMatch(const PersonMatchCandidate &candidate, const QString &name,
                                            std::function<void()> onDone, bool forgetRejection)
{
    if (!candidate.face.id)
        return;
    const DetectedFaceRecord face = candidate.face;
    async::run(
        this,
        [face, name, forgetRejection] {
            catalog_edits::ConfirmFaceOptions options;
            options.clearRejections = forgetRejection;
            const catalog_edits::FaceEdit edit = catalog_edits::confirmFaces(DatabaseHelper::instance(),
                                                                             {{*face.id, face.photoFilePath}}, name,
                                                                             options);
            // first() requires a non-empty list, so an edit that returns no record yields one made
            // from the photo path alone.
            return edit.records.isEmpty() ? PhotoCatalogMetadata(face.photoFilePath) : edit.records.first();
        },
        [this, face, name, onDone = std::move(onDone)](PhotoCatalogMetadata record) {
            m_model->updateRecords({record});
            // The candidate's copy dates from before the edit, so its name and confirmed state are
            // set here to make it fit beside the loaded faces.
            DetectedFaceRecord confirmed = face;
            confirmed.personName = name;
            confirmed.confirmed = true;
            appendConfirmedFace(name, confirmed);
            emit changed();
            if (onDone)
                onDone();
        },
        [](std::exception_ptr error) {
            qWarning().noquote() << "People match confirmation failed:" << errorText(error);
        });
}

// Keeps m_people sorted and m_personIndex in step with it. Another face for a known person moves
// nobody, so the index stays valid.
void KnownPeopleState::appendConfirmedFace(const QString &name, const DetectedFaceRecord &face)
{
    const auto found = m_personIndex.constFind(name);
    if (found != m_personIndex.cend()) {
        m_people[*found].faces.append(face);
    } else {
        m_people.append(PersonEntry{name, {face}});
        std::stable_sort(m_people.begin(), m_people.end(),
                         [](const PersonEntry &a, const PersonEntry &b) { return lowerLess(a.name, b.name); });
        // A new person shifts those sorted after it: adding Max to Ann, Zoe moves Zoe from 1 to 2.
        // All positions are therefore rebuilt, not just the new one added.
        m_personIndex.clear();
        for (qsizetype i = 0; i < m_people.size(); ++i)
            m_personIndex.insert(m_people[i].name, i);
    }
    dropCache();
}
