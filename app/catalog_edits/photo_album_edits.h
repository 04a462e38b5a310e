#pragma once

#include "core/ordered_map.h"
#include "core/sql/sql_executor.h"
#include "models/photo_album.h"

#include <QString>

#include <functional>
#include <optional>

// The album, favourite and folder cover edits of the photo library, each one transaction.
// Albums ("photo_virtual_albums": album id -> album) and folder covers ("photo_folder_covers":
// top-level folder -> cover photo path) are JSON objects in the settings, members in order;
// an edit is made to the value as stored, read in the edit's own transaction, so a relink
// that rewrote a path since the caller read the value is kept. Favourites are the rows of
// kind "photo" of the book favourites. Blocks: call these off the UI thread.
namespace catalog_edits {

inline constexpr const char *kAlbumsSettingKey = "photo_virtual_albums";
inline constexpr const char *kFolderCoversSettingKey = "photo_folder_covers";

using PhotoAlbumMap = OrderedMap<PhotoAlbum>; // album id -> album
using FolderCoverMap = OrderedMap<QString>;   // top-level folder -> cover photo path

// The codecs of the two settings. A missing, blank or malformed value decodes to no entries;
// an album without an id or a name, a cover without a folder or a path, is left out, and
// blank album paths are dropped. Encoding gives compact JSON, members in order.
PhotoAlbumMap decodeAlbums(const std::optional<QString> &text);
QString encodeAlbums(const PhotoAlbumMap &albums);
FolderCoverMap decodeFolderCovers(const std::optional<QString> &text);
QString encodeFolderCovers(const FolderCoverMap &covers);

// The albums as stored.
PhotoAlbumMap storedAlbums(SqlExecutor &db);

// Applies edit to the stored albums and stores the result, which it returns. The albums of
// unstored that the setting does not hold (the caller's albums whose earlier write failed)
// join the stored ones before the edit is made.
using AlbumsEdit = std::function<void(PhotoAlbumMap &)>;
PhotoAlbumMap editAlbums(SqlExecutor &db, const AlbumsEdit &edit, const PhotoAlbumMap &unstored = {});

// Applies change to the stored folder covers and stores the result, which it returns.
using FolderCoversChange = std::function<void(FolderCoverMap &)>;
FolderCoverMap editFolderCovers(SqlExecutor &db, const FolderCoversChange &change);

// Marks the photo as a book favourite, or takes the mark off.
void setPhotoFavorite(SqlExecutor &db, const QString &path, bool favorite);

} // namespace catalog_edits
