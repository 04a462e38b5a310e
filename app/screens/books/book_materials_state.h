#pragma once

#include "books/book_gather.h"
#include "database/veyra_book_repository.h"
#include "models/family_person.h"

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

    // Gathers what is connected to the people (off the UI thread) and replaces the
    // connected lists and the favourite sets; the selections stay. Without people: unless
    // silent, "Choose at least one person for this book first.". A failure keeps the last
    // gather's lists ("Gather Material could not finish. Please try again." unless silent).
    // done runs when the gather has ended, whatever its outcome.
    void gatherConnectedMaterials(const QList<FamilyPerson> &people, bool silent, std::function<void()> done = {});
    const BookGatherResult &gathered() const { return m_gathered; }

    // The chooser's check box for a story, document or collectible (photos are the photo
    // state's) and its kind chips.
    void setSelected(const QString &kind, const QString &key, bool selected);
    bool isSelected(const QString &kind, const QString &key) const;
    void setMaterialFilter(const QString &filter);
    // The star: stores the book favourite, and changes the set shown only once stored (an
    // item without a type or key stores nothing, so its star does not change).
    void setFavorite(const QString &kind, const QString &key, bool favorite);

signals:
    void changed();
    void message(const QString &text);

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
    int m_gatherGeneration = 0;
    BookGatherResult m_gathered;
};

} // namespace books
