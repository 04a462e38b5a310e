/*
 * Holds the material selections, photo favourites and last gather result of one book, and emits
 * changed() after an update. Each load runs its reading part through async::run on captured copies
 * and writes the members in a second callback. Before it starts, a load raises the counter of its
 * own kind, and its result counts only if that counter has not moved since. Selection edits take
 * effect in memory at once, while a star goes to the catalog first and reaches a favourite set
 * only after the write has succeeded.
 */
#include "screens/books/book_materials_state.h"
#include "catalog_edits/book_edits.h"
#include "core/diagnostics.h"
#include "core/errors.h"

#include "core/async.h"
#include "database/database_helper.h"
#include "database/fingerprint_store.h"

#include <array>

namespace books {

namespace {

// Keeps the first place of a repeated key: b, a, b becomes b, a. The set only answers the lookup;
// the order comes from the list, since a QSet has none.
QStringList uniqueInOrder(const QStringList &keys)
{
    QStringList unique;
    QSet<QString> seen;
    for (const QString &key : keys) {
        if (!seen.contains(key)) {
            seen.insert(key);
            unique.append(key);
        }
    }
    return unique;
}

} // namespace

BookMaterialsState::BookMaterialsState(std::optional<qint64> bookId, std::shared_ptr<VeyraBookRepository> repository,
                                       QObject *parent)
    : QObject(parent), m_bookId(bookId), m_repository(std::move(repository))
{}

void BookMaterialsState::loadPhotoFavorites(std::function<void()> landed)
{
    // Two quick calls on a new object take numbers 1 and 2. When result 1 lands, the counter
    // stands at 2, so that result is dropped and its landed callback does not run.
    const int generation = ++m_favoritesGeneration;
    async::run(
        this,
        [] { return DatabaseHelper::instance().fingerprints().getVeyraBookFavoriteKeys(QStringLiteral("photo")); },
        [this, generation, landed = std::move(landed)](QStringList keys) {
            if (generation != m_favoritesGeneration)
                return;
            m_favoritePhotoKeys = QSet<QString>(keys.cbegin(), keys.cend());
            emit changed();
            if (landed)
                landed();
        },
        [](std::exception_ptr) {});
}

void BookMaterialsState::loadSavedNonPhotoMaterials(std::function<void()> landed)
{
    const int generation = ++m_materialsGeneration;
    // Without a book id there is nothing to read: the selections stay, changed() is not emitted
    // and landed does not run.
    if (!m_bookId)
        return;
    const qint64 bookId = *m_bookId;
    // The work holds its own shared pointer, so the repository outlives the reads even if this
    // object is destroyed meanwhile.
    std::shared_ptr<VeyraBookRepository> repo = m_repository;
    async::run(
        this,
        [repo, bookId] {
            // The callback below takes these by position, so the order story, document,
            // collectible must match there.
            return std::array<QStringList, 3>{repo->getBookMaterialKeys(bookId, QStringLiteral("story")),
                                              repo->getBookMaterialKeys(bookId, QStringLiteral("document")),
                                              repo->getBookMaterialKeys(bookId, QStringLiteral("collectible"))};
        },
        [this, generation, landed = std::move(landed)](std::array<QStringList, 3> keys) {
            if (generation != m_materialsGeneration)
                return;
            m_selectedStoryKeys = uniqueInOrder(keys[0]);
            m_selectedDocumentKeys = uniqueInOrder(keys[1]);
            m_selectedCollectibleKeys = uniqueInOrder(keys[2]);
            emit changed();
            if (landed)
                landed();
        },
        [](std::exception_ptr) {});
}

void BookMaterialsState::gatherConnectedMaterials(const QList<FamilyPerson> &people, bool silent,
                                                  std::function<void()> done)
{
    // People without an id do not count. A list of only such people ends before the counter is
    // raised, so a gather already running can still land.
    const bool anyone = std::any_of(people.cbegin(), people.cend(),
                                    [](const FamilyPerson &p) { return p.id.has_value(); });
    if (!anyone) {
        if (!silent)
            emit message(kBookGatherNoPeopleMessage);
        if (done)
            done();
        return;
    }
    const int generation = ++m_gatherGeneration;
    m_gatheringMaterials = true;
    emit changed();
    async::run(
        this, [people] { return gatherBookMaterials(DatabaseHelper::instance(), people); },
        [this, generation, done](BookGatherResult result) {
            // Each gather puts its whole result in one change; the newest one started wins.
            if (generation == m_gatherGeneration) {
                m_gathered = std::move(result);
                // Read from m_gathered because result has just been moved from. The photo set has
                // a member of its own, which loadPhotoFavorites also fills.
                m_favoritePhotoKeys = m_gathered.favoritePhotoKeys;
                m_gatheringMaterials = false;
                emit changed();
            }
            // Outside the check, so a caller whose gather was overtaken still learns that it
            // ended.
            if (done)
                done();
        },
        [this, generation, silent, done](std::exception_ptr error) {
            diagnostics::print(QStringLiteral("VEYRA BOOK"),
                               QStringLiteral("Veyra Book Gather Material failed: ") + errorText(error));
            // If gather 1 fails while gather 2 runs, the failure is logged, but the busy flag
            // stays set and no message appears, as gather 2 still has to finish.
            if (generation == m_gatherGeneration) {
                m_gatheringMaterials = false;
                emit changed();
                if (!silent)
                    emit message(kBookGatherFailedMessage);
            }
            if (done)
                done();
        });
}

namespace {
// Returns a pointer into the caller's own lists, so writing through it changes the member. Any
// other kind, photo included, gives null, which both callers must check.
QStringList *keysOf(const QString &kind, QStringList &stories, QStringList &documents, QStringList &collectibles)
{
    if (kind == QLatin1String("story"))
        return &stories;
    if (kind == QLatin1String("document"))
        return &documents;
    if (kind == QLatin1String("collectible"))
        return &collectibles;
    return nullptr;
}
} // namespace

void BookMaterialsState::setSelected(const QString &kind, const QString &key, bool selected)
{
    QStringList *keys = keysOf(kind, m_selectedStoryKeys, m_selectedDocumentKeys, m_selectedCollectibleKeys);
    if (!keys)
        return;
    // The lookup keeps each key in its list once, and a new key goes to the end, so the list keeps
    // the order of selection.
    if (selected && !keys->contains(key))
        keys->append(key);
    else if (!selected)
        keys->removeAll(key);
    emit changed();
}

bool BookMaterialsState::isSelected(const QString &kind, const QString &key) const
{
    // keysOf takes changeable lists for the sake of setSelected; here the pointer is const and
    // only read.
    auto *self = const_cast<BookMaterialsState *>(this);
    const QStringList *keys = keysOf(kind, self->m_selectedStoryKeys, self->m_selectedDocumentKeys,
                                     self->m_selectedCollectibleKeys);
    return keys && keys->contains(key);
}

void BookMaterialsState::setMaterialFilter(const QString &filter)
{
    m_materialFilter = filter;
    emit changed();
}

void BookMaterialsState::setFavorite(const QString &kind, const QString &key, bool favorite)
{
    const BookFavoriteTarget target = bookFavoriteTarget(kind, key);
    // The catalog stores nothing for a blank type or key: the star stays as it is.
    if (target.itemType.trimmed().isEmpty() || target.itemKey.trimmed().isEmpty())
        return;
    async::runCatalogWrite(
        this,
        [target, favorite] {
            catalog_edits::setBookFavorite(DatabaseHelper::instance(), favorite, target.itemKey, target.itemType);
        },
        [this, kind, key, favorite] {
            // Any kind other than these three falls to the photo set. The set takes the caller's
            // key, whereas the catalog was given target.itemKey.
            QSet<QString> *set = kind == QLatin1String("story")         ? &m_gathered.favoriteStoryKeys
                                 : kind == QLatin1String("document")    ? &m_gathered.favoriteDocumentKeys
                                 : kind == QLatin1String("collectible") ? &m_gathered.favoriteCollectibleKeys
                                                                        : &m_favoritePhotoKeys;
            if (favorite)
                set->insert(key);
            else
                set->remove(key);
            emit changed();
        },
        [](std::exception_ptr error) {
            diagnostics::print(QStringLiteral("VEYRA BOOK"),
                               QStringLiteral("A book favourite could not be stored: ") + errorText(error));
        });
}

} // namespace books
