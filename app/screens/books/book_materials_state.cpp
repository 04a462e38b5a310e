#include "screens/books/book_materials_state.h"

#include "core/async.h"
#include "database/database_helper.h"
#include "database/fingerprint_store.h"

#include <array>

namespace books {

namespace {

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
    if (!m_bookId)
        return;
    const qint64 bookId = *m_bookId;
    std::shared_ptr<VeyraBookRepository> repo = m_repository;
    async::run(
        this,
        [repo, bookId] {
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

} // namespace books
