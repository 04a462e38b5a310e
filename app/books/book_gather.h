#pragma once

#include "core/sql/sql_executor.h"
#include "database/book_gather_store.h"
#include "models/family_person.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

// What a book gathers for its people: the photos connected to them and the stories,
// documents and collectibles linked to them, each item with the title and subtitle the
// material chooser shows, and the book favourites of every kind. Gathered items are
// suggestions; the selection is the user's. Plain functions over the catalog; they block,
// so the workspace runs them off the UI thread.

struct BookGatherItem {
    QString kind; // "photo", "story", "document" or "collectible"
    QString key;  // path, story id, document path, or "<item type>:<id>"
    QString title;
    QString subtitle;
    QString imagePath;
    QString storyText; // a story's whole text, or a catalogued document's description
    bool operator==(const BookGatherItem &) const = default;
};

struct BookGatherResult {
    QStringList connectedPhotoPaths;
    QList<BookGatherItem> stories;
    QList<BookGatherItem> documents;
    QList<BookGatherItem> collectibles; // every collectible kind, mixed, by title
    QSet<QString> favoritePhotoKeys;
    QSet<QString> favoriteStoryKeys;
    QSet<QString> favoriteDocumentKeys;
    QSet<QString> favoriteCollectibleKeys; // "<item type>:<key>"
};

// The five collectible item types, in gather order.
const QStringList &bookCollectibleTypes();

// The photos connected to the persons: linked to them, named (in the photo's people or a
// confirmed face) by one of their photo aliases or linked photo person names, or their
// profile photo. Trimmed, each once (exact text), by lower-cased path. A person's own
// display name is never matched.
QStringList bookConnectedPhotos(SqlExecutor &db, const QList<FamilyPerson> &people);

// The whole gather for the persons that have an id.
BookGatherResult gatherBookMaterials(SqlExecutor &db, const QList<FamilyPerson> &people);

// The items of each kind from their rows (the rules of their titles and subtitles).
BookGatherItem bookStoryItem(const BookGatherStore::StoryRow &row);
// A document by its path: titled with its catalog title when it has one that is not blank,
// else with its file name; the path as subtitle, for the chooser (never for a page); its
// catalog description as text.
BookGatherItem bookDocumentItem(const QString &path,
                                const std::optional<BookGatherStore::DocumentRow> &catalogued = std::nullopt);
BookGatherItem bookPostcardItem(const BookGatherStore::PostcardRow &row);
BookGatherItem bookSportsCardItem(const BookGatherStore::SportsCardRow &row);
BookGatherItem bookCollectionItemItem(const BookGatherStore::CollectionItemRow &row);
BookGatherItem bookAntiqueItem(const BookGatherStore::KeepsakeRow &row);
BookGatherItem bookValuableItem(const BookGatherStore::KeepsakeRow &row);

// The catalog favourite of a material: for a collectible "<type>:<id>" the type and the id
// (when the first colon is neither the first nor the last character); otherwise the kind
// and the key as they are.
struct BookFavoriteTarget {
    QString itemType;
    QString itemKey;
};
BookFavoriteTarget bookFavoriteTarget(const QString &kind, const QString &key);

// "1 selected item saved to this book." / "7 selected items saved to this book."
QString bookMaterialsSavedMessage(int count);

inline const QString kBookGatherNoPeopleMessage = QStringLiteral("Choose at least one person for this book first.");
inline const QString kBookGatherFailedMessage = QStringLiteral("Gather Material could not finish. Please try again.");
