/*
 * Stores photo albums and folder covers as JSON text in two settings, and sets or clears a photo's
 * favourite mark. An album or cover edit reads the setting, decodes it, lets the callback change
 * the map, then encodes and writes it, inside one transaction. The map returned is the one that
 * was written. Entries the decoders leave out are therefore gone from the setting after the next
 * edit, even if the callback did not touch them.
 */
#include "catalog_edits/photo_album_edits.h"

#include "core/json.h"
#include "database/database_helper.h"
#include "database/fingerprint_store.h"

namespace catalog_edits {

namespace {

using json::asText;

// Both decoders start here, so they can walk the members knowing that the top level is an object.
// Valid JSON of another shape, such as [1, 2], gives nullopt just as broken text does.
std::optional<OrderedJson> parsedObject(const std::optional<QString> &text)
{
    if (!text || text->trimmed().isEmpty())
        return std::nullopt;
    std::optional<OrderedJson> value = json::parseOrdered(*text);
    if (!value || !value->is_object())
        return std::nullopt;
    return value;
}

} // namespace

PhotoAlbumMap decodeAlbums(const std::optional<QString> &text)
{
    PhotoAlbumMap albums;
    const std::optional<OrderedJson> value = parsedObject(text);
    if (!value)
        return albums;
    for (auto it = value->begin(); it != value->end(); ++it) {
        const QString id = QString::fromStdString(it.key()).trimmed();
        const OrderedJson &entry = it.value();
        // The object test has to come before the member lookups below. The id was trimmed first,
        // so a key of spaces counts as empty.
        if (id.isEmpty() || !entry.is_object())
            continue;
        const QString name = entry.contains("name") ? asText(entry["name"]).trimmed() : QString();
        if (name.isEmpty())
            continue;
        PhotoAlbum album;
        album.name = name;
        album.coverPath = entry.contains("coverPath") ? asText(entry["coverPath"]).trimmed() : QString();
        // A missing photoPaths, or one that is not a list, leaves the album without photos but
        // does not drop it. Trimming serves only the blank test: the path is appended untrimmed,
        // so a file name with outer spaces still matches its file.
        if (const auto paths = entry.find("photoPaths"); paths != entry.end() && paths->is_array())
            for (const OrderedJson &path : *paths)
                if (const QString p = asText(path); !p.trimmed().isEmpty())
                    album.photoPaths.append(p);
        albums.insert(id, album);
    }
    return albums;
}

QString encodeAlbums(const PhotoAlbumMap &albums)
{
    OrderedJson object = OrderedJson::object();
    for (auto it = albums.constBegin(); it != albums.constEnd(); ++it) {
        OrderedJson album = OrderedJson::object();
        album["name"] = it->name;
        album["coverPath"] = it->coverPath;
        album["photoPaths"] = it->photoPaths;
        object[it.key().toStdString()] = std::move(album);
    }
    return json::compact(object);
}

FolderCoverMap decodeFolderCovers(const std::optional<QString> &text)
{
    FolderCoverMap covers;
    const std::optional<OrderedJson> value = parsedObject(text);
    if (!value)
        return covers;
    for (auto it = value->begin(); it != value->end(); ++it) {
        const QString folder = QString::fromStdString(it.key()).trimmed();
        // Unlike album photo paths, the cover path is kept in its trimmed form.
        const QString cover = asText(it.value()).trimmed();
        if (!folder.isEmpty() && !cover.isEmpty())
            covers.insert(folder, cover);
    }
    return covers;
}

QString encodeFolderCovers(const FolderCoverMap &covers)
{
    OrderedJson object = OrderedJson::object();
    for (auto it = covers.constBegin(); it != covers.constEnd(); ++it)
        object[it.key().toStdString()] = it.value();
    return json::compact(object);
}

PhotoAlbumMap storedAlbums(SqlExecutor &db)
{
    return decodeAlbums(DatabaseHelper::getSetting(db, QString::fromLatin1(kAlbumsSettingKey)));
}

PhotoAlbumMap editAlbums(SqlExecutor &db, const AlbumsEdit &edit, const PhotoAlbumMap &unstored)
{
    return db.transaction([&](SqlExecutor &txn) {
        PhotoAlbumMap albums = storedAlbums(txn);
        // A stored album wins over an unstored one with the same id: stored {a} and unstored {a,
        // b} give the stored a plus b. The merge comes before the edit, so the callback can also
        // change or remove the albums that joined.
        for (auto it = unstored.constBegin(); it != unstored.constEnd(); ++it)
            if (!albums.contains(it.key()))
                albums.insert(it.key(), *it);
        // Calling an empty std::function would throw. Without an edit the merged albums are still
        // written, which is how unstored ones can be saved on their own.
        if (edit)
            edit(albums);
        DatabaseHelper::setSetting(txn, QString::fromLatin1(kAlbumsSettingKey), encodeAlbums(albums));
        return albums;
    });
}

FolderCoverMap editFolderCovers(SqlExecutor &db, const FolderCoversChange &change)
{
    return db.transaction([&](SqlExecutor &txn) {
        const QString key = QString::fromLatin1(kFolderCoversSettingKey);
        // Read through txn, not db, so that the value changed is the one this transaction sees and
        // overwrites.
        FolderCoverMap covers = decodeFolderCovers(DatabaseHelper::getSetting(txn, key));
        if (change)
            change(covers);
        DatabaseHelper::setSetting(txn, key, encodeFolderCovers(covers));
        return covers;
    });
}

void setPhotoFavorite(SqlExecutor &db, const QString &path, bool favorite)
{
    db.transaction(
        [&](SqlExecutor &txn) { FingerprintStore(txn).setVeyraBookFavorite(favorite, path, QStringLiteral("photo")); });
}

} // namespace catalog_edits
