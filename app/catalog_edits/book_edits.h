#pragma once

#include "core/sql/sql_executor.h"

#include <QString>

// What the book feature keeps in the catalog, each change one transaction: the per-book
// settings (the book's orientation, its photo groups and the designs of its pages, stored
// as given) and the book favourites of photos and other items. The book database itself
// is the book repository's (app/books). Blocks: call these off the UI thread.
namespace catalog_edits {

// The settings keys: the prefix followed by the book id (and for a page design "_" and
// the page id; its backup adds "_backup").
inline constexpr const char *kBookOrientationKeyPrefix = "veyra_book_orientation_v1_";
inline constexpr const char *kBookPhotoGroupsKeyPrefix = "veyra_book_photo_groups_v1_";
inline constexpr const char *kBookPageDesignKeyPrefix = "veyra_book_page_design_v1_";

QString bookOrientationKey(qint64 bookId);
QString bookPhotoGroupsKey(qint64 bookId);
QString bookPageDesignKey(qint64 bookId, qint64 pageId);
QString bookPageDesignBackupKey(qint64 bookId, qint64 pageId);

// Stores a value under one of the keys above, replacing what was there. A key of any other
// setting is refused with an ArgumentError naming the key.
void setBookSetting(SqlExecutor &db, const QString &key, const QString &value);

// Stores a book's orientation, "landscape" or "portrait"; any other value is refused with an
// ArgumentError naming the orientation.
void setBookOrientation(SqlExecutor &db, qint64 bookId, const QString &orientation);

// Marks an item (type "photo" with the photo's path, "story" with its id, ...) as a book
// favourite, or takes the mark away. The type is trimmed and lower-cased, the key trimmed;
// a blank type or key changes nothing.
void setBookFavorite(SqlExecutor &db, bool favorite, const QString &itemKey, const QString &itemType);

} // namespace catalog_edits
