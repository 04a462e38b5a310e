#pragma once

#include "database/veyra_book_repository.h"

#include <QObject>
#include <QSet>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace books {

// The book's materials in the workspace beyond its photos: the story, document and
// collectible keys selected for the book, and the book favourites of kind photo. Qt Core
// only. Each load has its own generation; a result overtaken by a newer load of the same
// kind is dropped, and a failed load changes nothing.
class BookMaterialsState : public QObject {
    Q_OBJECT
public:
    static constexpr const char *kAllMaterials = "All";

    BookMaterialsState(std::optional<qint64> bookId, std::shared_ptr<VeyraBookRepository> repository,
                       QObject *parent = nullptr);

    // The book favourites of kind photo, from the catalog.
    void loadPhotoFavorites(std::function<void()> landed = {});
    // The stored story, document and collectible keys of the book, in stored order.
    void loadSavedNonPhotoMaterials(std::function<void()> landed = {});

    const QSet<QString> &favoritePhotoKeys() const { return m_favoritePhotoKeys; }
    const QStringList &selectedStoryKeys() const { return m_selectedStoryKeys; }
    const QStringList &selectedDocumentKeys() const { return m_selectedDocumentKeys; }
    const QStringList &selectedCollectibleKeys() const { return m_selectedCollectibleKeys; }
    const QString &materialFilter() const { return m_materialFilter; }
    bool gatheringMaterials() const { return m_gatheringMaterials; }

signals:
    void changed();

private:
    std::optional<qint64> m_bookId;
    std::shared_ptr<VeyraBookRepository> m_repository;
    int m_favoritesGeneration = 0;
    int m_materialsGeneration = 0;
    QSet<QString> m_favoritePhotoKeys;
    QStringList m_selectedStoryKeys;
    QStringList m_selectedDocumentKeys;
    QStringList m_selectedCollectibleKeys;
    QString m_materialFilter = QString::fromLatin1(kAllMaterials);
    bool m_gatheringMaterials = false;
};

} // namespace books
