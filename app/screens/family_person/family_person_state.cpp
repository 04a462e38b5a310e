/*
 * Holds the data behind one person's page and carries out its changes in the catalog. loadAll
 * gathers a snapshot and the archive settings through async::run, stores them in the members and
 * emits changed(); the plain getters then answer from those members without touching the database.
 * Edits go through runEdit or their own async::run call and finish with a reload, so the page
 * shows what was stored rather than a guess. The read functions fetch lists for pickers and hand
 * them to their callback without keeping them. Without a person id neither loading nor editing is
 * possible, and both report failure at once.
 */
#include "screens/family_person/family_person_state.h"

#include "catalog_edits/person_link_edits.h"
#include "core/async.h"
#include "core/diagnostics.h"
#include "core/errors.h"
#include "database/collection_store.h"
#include "database/database_helper.h"
#include "database/face_store.h"
#include "database/family_tree_store.h"
#include "database/photo_index_store.h"
#include "database/photo_person_name_store.h"

#include <QFileInfo>
#include <QPointer>

namespace {

// Carries one load's findings in a single piece, so the members change together in the result
// callback and not while the work is running. An empty snapshot counts as a failed load, and the
// settings beside it are then dropped too.
struct LoadResult {
    std::optional<PersonHubSnapshot> snapshot;
    QString archiveBaseUrl;
    QString archiveName;
};

} // namespace

// Sets up the file check and the reload timer but loads nothing; the page stays empty until
// loadAll is called or a relevant catalog change arrives. The timer is single shot, so one burst
// of changes ends in one reload.
FamilyPersonState::FamilyPersonState(FamilyPerson person, QObject *parent)
    : QObject(parent), m_person(std::move(person)),
      m_exists([](const QString &path) { return QFileInfo::exists(path); })
{
    m_changeReload.setSingleShot(true);
    m_changeReload.setInterval(150);
    connect(&m_changeReload, &QTimer::timeout, this, [this] { loadAll(); });
}

// Static, so the work lambdas can reach the database without capturing this.
SqlExecutor &FamilyPersonState::catalog()
{
    return DatabaseHelper::instance();
}

// Reads the person afresh and replaces the shown data in one step. Calls may overlap: each takes a
// new generation number, and only the newest may store its result. done receives false when there
// is no id, when the work throws, when no snapshot came back, or when a later call overtook this
// one.
void FamilyPersonState::loadAll(Done done)
{
    if (!m_person.id) {
        if (done)
            done(false);
        return;
    }
    const int generation = ++m_generation;
    // The person and the file check are copied so the work does not read members that a finishing
    // load may replace meanwhile.
    const FamilyPerson person = m_person;
    const family_person_load::FileExists exists = m_exists;
    async::run(
        this,
        [person, exists] {
            SqlExecutor &db = catalog();
            LoadResult result;
            result.snapshot = family_person_load::load(db, person, exists);
            // The default stands in only when getSetting returns no value; a stored value is used
            // as it is.
            result.archiveBaseUrl = DatabaseHelper::getSetting(db, QString::fromLatin1(kArchiveBaseUrlSetting))
                                        .value_or(QString::fromLatin1(kDefaultArchiveBaseUrl));
            result.archiveName = DatabaseHelper::getSetting(db, QString::fromLatin1(kArchiveNameSetting))
                                     .value_or(QString::fromLatin1(kDefaultArchiveName));
            return result;
        },
        [this, generation, done](LoadResult result) {
            // Drops a result that was overtaken. If loads 4 and 5 are both under way, m_generation
            // is 5, so the result of load 4 is refused whether it arrives before or after that of
            // load 5.
            if (generation != m_generation || !result.snapshot) {
                if (done)
                    done(false);
                return;
            }
            m_data = std::move(*result.snapshot);
            // The stored record replaces the one the page was opened with, so a changed name or
            // portrait path takes effect. Without a record in the snapshot the earlier one stays.
            if (m_data.person)
                m_person = *m_data.person;
            m_archiveBaseUrl = result.archiveBaseUrl;
            m_archiveName = result.archiveName;
            m_loading = false;
            m_loadingConnections = false;
            // Counted before changed() is emitted, so its receivers already see the new number
            // along with the new data.
            ++m_loadCount;
            emit changed();
            if (done)
                done(true);
        },
        [done](std::exception_ptr error) {
            diagnostics::print(QStringLiteral("PERSON HUB"),
                               QStringLiteral("loading the person failed: ") + errorText(error));
            if (done)
                done(false);
        });
}

// Decides whether a catalog change can affect this page and, if so, schedules a reload. Changes to
// person links or faces count whatever ids they name; changes to persons count only when they
// concern someone shown here.
void FamilyPersonState::catalogChanged(const CatalogChanges &changes)
{
    bool relevant = touches(changes, CatalogEntity::PersonLink) || touches(changes, CatalogEntity::Face);
    if (!relevant) {
        // The ids of the page's person and the direct relatives from the last load, since a
        // renamed parent, spouse or child alters this page as well.
        QSet<qint64> shown;
        if (m_person.id)
            shown.insert(*m_person.id);
        for (const auto *list : {&m_data.parents, &m_data.spouses, &m_data.children})
            for (const FamilyPerson &relative : *list)
                if (relative.id)
                    shown.insert(*relative.id);
        for (const CatalogChange &change : changes) {
            if (change.entity != CatalogEntity::Person)
                continue;
            // A change without ids does not say whom it concerns, so it is taken to concern
            // everyone.
            if (change.ids.isEmpty()
                || std::any_of(change.ids.begin(), change.ids.end(), [&](qint64 id) { return shown.contains(id); })) {
                relevant = true;
                break;
            }
        }
    }
    if (relevant)
        m_changeReload.start();
}

// Prefers the chosen profile photo if its file exists, then the face thumbnail from the last load,
// and otherwise returns an empty string.
QString FamilyPersonState::portraitPath() const
{
    if (!m_person.profilePhotoPath.trimmed().isEmpty() && fileExists(m_person.profilePhotoPath))
        return m_person.profilePhotoPath.trimmed();
    return m_data.faceThumbnailPath.value_or(QString());
}

// Roles are looked up by the parent's id; a parent without an id or without a recorded role gets
// the neutral label.
QString FamilyPersonState::parentLabel(const FamilyPerson &parent) const
{
    if (parent.id) {
        const auto found = m_data.parentRoles.constFind(*parent.id);
        if (found != m_data.parentRoles.constEnd())
            return *found;
    }
    return QStringLiteral("Parent");
}

// Adds up the three lists of the last load: 2 parents, 1 spouse and 3 children give "6 direct
// connections".
QString FamilyPersonState::relationshipTotalText() const
{
    const qsizetype total = m_data.parents.size() + m_data.spouses.size() + m_data.children.size();
    return total == 0 ? QStringLiteral("No relationships recorded")
                      : QStringLiteral("%1 direct connections").arg(total);
}

// The common path of most edits: run the change, reload, then call done. A failed change is
// written to the diagnostics, is shown to the user only when failurePrefix is not empty, and
// causes no reload.
void FamilyPersonState::runEdit(std::function<void(SqlExecutor &)> edit, Done done, const QString &failurePrefix)
{
    async::run(
        this, [edit = std::move(edit)] { edit(catalog()); },
        [this, done] {
            // The outcome of the reload is ignored on purpose here: done(true) means the change
            // was stored, even if the reload failed or was overtaken by a newer one.
            loadAll([done](bool) {
                if (done)
                    done(true);
            });
        },
        [this, done, failurePrefix](std::exception_ptr error) {
            diagnostics::print(QStringLiteral("PERSON HUB"),
                               QStringLiteral("a change was not stored: ") + errorText(error));
            if (!failurePrefix.isEmpty())
                emit message(failurePrefix + errorText(error));
            if (done)
                done(false);
        });
}

// Refuses an unknown relation text, or a missing id on either side, before anything is written.
void FamilyPersonState::addRelationship(const QString &relation, const FamilyPerson &chosen, Done done)
{
    const std::optional<catalog_edits::FamilyRelation> kind = catalog_edits::familyRelationFromText(relation);
    if (!kind || !chosen.id || !m_person.id) {
        if (done)
            done(false);
        return;
    }
    const FamilyPerson hub = m_person;
    const qint64 chosenId = *chosen.id;
    runEdit([hub, kind = *kind,
             chosenId](SqlExecutor &db) { catalog_edits::addFamilyRelation(db, hub, kind, chosenId); },
            std::move(done), QStringLiteral("Could not add the relationship: "));
}

void FamilyPersonState::removeParent(const FamilyPerson &parent, Done done)
{
    if (!m_person.id || !parent.id) {
        if (done)
            done(false);
        return;
    }
    // The parent's id goes first and the child's second; here the page's person is the child,
    // while in removeChild that person is the parent.
    const qint64 child = *m_person.id, parentId = *parent.id;
    runEdit([parentId, child](SqlExecutor &db) { catalog_edits::removeFamilyParentChild(db, parentId, child); },
            std::move(done));
}

void FamilyPersonState::removeSpouse(const FamilyPerson &spouse, Done done)
{
    if (!m_person.id || !spouse.id) {
        if (done)
            done(false);
        return;
    }
    const qint64 a = *m_person.id, b = *spouse.id;
    runEdit([a, b](SqlExecutor &db) { catalog_edits::removeFamilySpouse(db, a, b); }, std::move(done));
}

void FamilyPersonState::removeChild(const FamilyPerson &child, Done done)
{
    if (!m_person.id || !child.id) {
        if (done)
            done(false);
        return;
    }
    const qint64 parentId = *m_person.id, childId = *child.id;
    runEdit([parentId, childId](SqlExecutor &db) { catalog_edits::removeFamilyParentChild(db, parentId, childId); },
            std::move(done));
}

// The filter is applied when timelineItems builds the list, so a switch needs a redraw but no
// reload; setting the same value again emits nothing.
void FamilyPersonState::setTimelineHighlightsOnly(bool highlightsOnly)
{
    if (m_timelineHighlightsOnly == highlightsOnly)
        return;
    m_timelineHighlightsOnly = highlightsOnly;
    emit changed();
}

QList<family_person_timeline::TimelineItem> FamilyPersonState::timelineItems() const
{
    return family_person_timeline::buildTimelineEvents(m_person, m_data.children, m_data.lifeEvents,
                                                       m_timelineHighlightsOnly);
}

// An eventId updates that event, and an empty one adds a new event for the page's person.
void FamilyPersonState::saveLifeEvent(std::optional<qint64> eventId, const FamilyLifeEventValues &values, Done done)
{
    if (!m_person.id) {
        if (done)
            done(false);
        return;
    }
    const qint64 personId = *m_person.id;
    runEdit(
        [personId, eventId, values](SqlExecutor &db) {
            if (eventId)
                catalog_edits::updateFamilyLifeEvent(db, personId, *eventId, values);
            else
                catalog_edits::addFamilyLifeEvent(db, personId, values);
        },
        std::move(done));
}

void FamilyPersonState::deleteLifeEvent(qint64 eventId, Done done)
{
    if (!m_person.id) {
        if (done)
            done(false);
        return;
    }
    const qint64 personId = *m_person.id;
    runEdit([personId, eventId](SqlExecutor &db) { catalog_edits::deleteFamilyLifeEvent(db, personId, eventId); },
            std::move(done));
}

// Encodes a search text with plus signs for spaces: " Anna Berg " becomes "Anna+Berg". A plus
// typed by the user is already "%2B" by the time of the replacement, so the two stay distinct.
QString FamilyPersonState::encodeQueryComponent(const QString &text)
{
    QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(text.trimmed()));
    encoded.replace(QLatin1String("%20"), QLatin1String("+"));
    return encoded;
}

// Returns an empty URL for a blank name, so callers can tell that there is nothing to search for.
QUrl FamilyPersonState::newspaperSearchUrl(const QString &baseUrl, const QString &name)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return {};
    QString base = baseUrl.trimmed();
    // Removes every trailing slash, because the appended path brings its own.
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return QUrl(base + QStringLiteral("/results/?query=") + encodeQueryComponent(trimmed), QUrl::StrictMode);
}

QUrl FamilyPersonState::newspaperSearchUrl() const
{
    return newspaperSearchUrl(m_archiveBaseUrl, m_person.displayName());
}

// Picks the person's photos out of the whole index by exact file path. The result follows the
// order of the index, and paths that are not indexed are left out. On failure a message is emitted
// and done is not called, as in the other read functions.
void FamilyPersonState::readIndexedPhotos(std::function<void(QList<CofraPhoto>)> done)
{
    const QSet<QString> wanted(m_data.photoPaths.begin(), m_data.photoPaths.end());
    async::run(
        this,
        [wanted] {
            QList<CofraPhoto> kept;
            for (CofraPhoto &photo : PhotoIndexStore(catalog()).getIndexedPhotos())
                if (wanted.contains(photo.filePath))
                    kept.append(std::move(photo));
            return kept;
        },
        [done](QList<CofraPhoto> photos) { done(std::move(photos)); },
        [this](std::exception_ptr error) {
            emit message(QStringLiteral("Could not read the photos: ") + errorText(error));
        });
}

void FamilyPersonState::readGroup(qint64 groupId, std::function<void(QStringList, QStringList)> done)
{
    async::run(
        this,
        [groupId] {
            FamilyTreeStore tree(catalog());
            QStringList names = tree.getPersonNamesForGroup(groupId);
            // Sorted without regard to case; the stable sort leaves names that differ only in case
            // in the order the store gave them.
            std::stable_sort(names.begin(), names.end(),
                             [](const QString &a, const QString &b) { return a.toLower() < b.toLower(); });
            return std::make_pair(names, tree.getPhotoPathsForPersonGroup(groupId));
        },
        [done](std::pair<QStringList, QStringList> group) { done(group.first, group.second); },
        [this](std::exception_ptr error) {
            emit message(QStringLiteral("Could not read the group: ") + errorText(error));
        });
}

void FamilyPersonState::readAllKeepsakes(std::function<void(QList<PersonCollectionLink>)> done)
{
    async::run(
        this,
        [] {
            CollectionStore collections(catalog());
            QList<PersonCollectionLink> links;
            for (const CustomCollection &collection : collections.getCustomCollections()) {
                // Collections and items without an id are skipped, since links are kept by item
                // id.
                if (!collection.id)
                    continue;
                for (const CustomCollectionItem &item : collections.getCustomCollectionItems(*collection.id))
                    if (item.id)
                        links.append({collection, item});
            }
            return family_person_connections::sortedKeepsakes(std::move(links));
        },
        [done](QList<PersonCollectionLink> links) { done(std::move(links)); },
        [this](std::exception_ptr error) {
            emit message(QStringLiteral("Could not read the collections: ") + errorText(error));
        });
}

void FamilyPersonState::readKnownPeople(std::function<void(QList<family_person_connections::KnownPersonRow>)> done)
{
    // 0 stands for a person without an id.
    const qint64 personId = m_person.id.value_or(0);
    async::run(
        this,
        [personId] {
            SqlExecutor &db = catalog();
            const QList<DetectedFaceRecord> faces = FaceStore(db).getConfirmedFaces();
            const QList<PhotoPersonNameLink> links = PhotoPersonNameStore(db).getPhotoPersonFamilyTreeLinks();
            return family_person_connections::knownPeople(faces, links, personId);
        },
        [done](QList<family_person_connections::KnownPersonRow> rows) { done(std::move(rows)); },
        [this](std::exception_ptr error) {
            emit message(QStringLiteral("Could not read the Known People: ") + errorText(error));
        });
}

QSet<qint64> FamilyPersonState::linkedKeepsakeIds() const
{
    QSet<qint64> ids;
    for (const PersonCollectionLink &link : m_data.collectionLinks)
        if (link.item.id)
            ids.insert(*link.item.id);
    return ids;
}

// done receives the number of documents linked, 0 when the person has no id, and -1 on failure.
void FamilyPersonState::linkDocuments(const QStringList &picked, std::function<void(int)> done)
{
    if (!m_person.id) {
        if (done)
            done(0);
        return;
    }
    const qint64 personId = *m_person.id;
    const QStringList paths = family_person_connections::documentsToLink(picked, m_data.documentPaths);
    async::run(
        this, [personId, paths] { return catalog_edits::linkFamilyPersonDocuments(catalog(), personId, paths); },
        [this, done](int linked) {
            // The message waits for the reload, so it uses the person's name as just read, and it
            // appears only if something was linked.
            loadAll([this, done, linked](bool) {
                if (linked > 0)
                    emit message(family_person_connections::documentsConnectedText(linked, m_person.displayName()));
                if (done)
                    done(linked);
            });
        },
        [this, done](std::exception_ptr error) {
            emit message(QStringLiteral("Could not connect the documents: ") + errorText(error));
            // Started without waiting: done(-1) follows directly and may run before the fresh data
            // is in.
            loadAll();
            if (done)
                done(-1);
        });
}

void FamilyPersonState::unlinkDocument(const QString &path, Done done)
{
    if (!m_person.id) {
        if (done)
            done(false);
        return;
    }
    const qint64 personId = *m_person.id;
    runEdit([personId, path](SqlExecutor &db) { catalog_edits::unlinkFamilyPersonDocument(db, personId, path); },
            std::move(done));
}

// Turns the chosen set into links to remove and links to add, measured against the keepsakes of
// the last load, and hands both to one call. Unlike runEdit, a failure also reloads, and
// done(false) comes after that reload.
void FamilyPersonState::saveKeepsakes(const QSet<qint64> &chosen, Done done)
{
    if (!m_person.id) {
        if (done)
            done(false);
        return;
    }
    const qint64 personId = *m_person.id;
    const family_person_connections::KeepsakeChange change = family_person_connections::keepsakeChange(
        linkedKeepsakeIds(), chosen);
    async::run(
        this,
        [personId, change] {
            catalog_edits::changeFamilyPersonCollectionItemLinks(catalog(), personId, change.unlink, change.link);
        },
        [this, done] {
            loadAll([done](bool) {
                if (done)
                    done(true);
            });
        },
        [this, done](std::exception_ptr error) {
            // Nothing of the change was stored; the card shows the links as they are.
            emit message(QStringLiteral("Could not save the connections: ") + errorText(error));
            loadAll([done](bool) {
                if (done)
                    done(false);
            });
        });
}

void FamilyPersonState::linkPhotoName(const QString &name, Done done)
{
    if (!m_person.id) {
        if (done)
            done(false);
        return;
    }
    const qint64 personId = *m_person.id;
    runEdit([personId, name](SqlExecutor &db) { catalog_edits::setPersonAlias(db, name, personId); }, std::move(done));
}
