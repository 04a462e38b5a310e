#pragma once

#include "core/ordered_map.h"
#include "models/cofra_photo.h"
#include "photo_library/photo_library_types.h"

#include <QObject>

#include <functional>
#include <memory>
#include <optional>

class PhotoGallery;
class PhotosScreenState;

// The questions the albums ask the user. The page answers them with its dialogs; the
// headless default answers as if each was cancelled at once.
class PhotoAlbumDialogs {
public:
    virtual ~PhotoAlbumDialogs() = default;
    // The album name dialog: the trimmed, non-empty name, or none when cancelled.
    virtual void promptAlbumName(const QString &title, const QString &initialValue,
                                 std::function<void(std::optional<QString>)> done)
    {
        Q_UNUSED(title)
        Q_UNUSED(initialValue)
        done(std::nullopt);
    }
    // One row of the "Add to Album" chooser.
    struct Choice {
        QString id;
        QString name;    // "Album" when the album has none
        int storedCount; // stored non-blank paths, shown as "<n> photos"
    };
    // The chooser: an album id, the value "__new__" for "Create New Album", or none.
    virtual void chooseAlbum(const QList<Choice> &albums, std::function<void(std::optional<QString>)> done)
    {
        Q_UNUSED(albums)
        done(std::nullopt);
    }
    // "Delete Album?": true for "Delete Album".
    virtual void confirmDeleteAlbum(const QString &name, std::function<void(bool)> done)
    {
        Q_UNUSED(name)
        done(false);
    }
    // The lasting message of photo picking with its "Cancel" action.
    virtual void showPickingMessage(const QString &text, std::function<void()> cancel)
    {
        Q_UNUSED(text)
        Q_UNUSED(cancel)
    }
};

// Albums and Veyra Book favourites of the photo library page.
//
// An album is a name, a cover and a list of photo paths in the setting
// "photo_virtual_albums"; album operations never touch a file. Each change is made on the
// page at once and then stored: the same change is applied to the albums as stored, read
// in the write's own transaction, so a relink that rewrote a path since the page read the
// albums is kept, and the stored result becomes the page's albums.
//
// Favourites are the rows of the book favourites table of kind "photo"; the star changes
// the page at once and is undone, with a message, when the write fails.
//
// After every catalog change of photos (a scan's relinks, the watcher's fast renames) the
// albums, the folder covers and the favourites are read again, so the page never shows
// or writes a path the catalog has moved.
class PhotoAlbums {
public:
    PhotoAlbums(PhotosScreenState &state, PhotoGallery &gallery);

    void setDialogs(std::shared_ptr<PhotoAlbumDialogs> dialogs);
    PhotoAlbumDialogs &dialogs() { return *m_dialogs; }

    // "album_" and the time in microseconds since the epoch (a free id).
    QString newAlbumId() const;
    // The stored paths of an album, blank ones left out, in order.
    static QStringList albumPaths(const PhotoAlbum &album);
    // The indexed photos of an album, in index order.
    QList<CofraPhoto> albumPhotos(const PhotoAlbum &album) const;

    // One card of the album list.
    struct Card {
        QString id;
        QString name;                    // "Album" when missing
        int count = 0;                   // indexed photos
        std::optional<CofraPhoto> cover; // the cover photo, else the first indexed photo
        QString coverPath;               // the stored cover path (may not be indexed)
    };
    // The album list, sorted by lower-cased name.
    QList<Card> cards() const;
    // The open album, when it exists.
    std::optional<QString> openAlbum() const;
    // Its photos in the gallery's sort.
    QList<CofraPhoto> openAlbumPhotos() const;
    // The starred indexed photos in the gallery's sort.
    QList<CofraPhoto> favoritePhotos() const;

    void openAlbumView(const QString &id);
    // The open album's back button.
    void backToAlbums();
    // The open album's "Select All": every shown photo of the album.
    void selectAllInOpenAlbum();

    void createAlbum(const QStringList &initialPaths = {});
    void renameAlbum(const QString &id);
    void deleteAlbum(const QString &id);
    void addSelectedToAlbum();
    void addPhotosFromOpenAlbum();
    void removeSelectedFromOpenAlbum();
    void setOpenAlbumCover(const QString &path);
    void toggleVeyraBookFavorite(const CofraPhoto &photo);

    // Reads albums, covers and favourites again (after a relink).
    void reloadFromCatalog();

    static QString toJson(const OrderedMap<PhotoAlbum> &albums);

private:
    using Change = std::function<void(OrderedMap<PhotoAlbum> &)>;
    // Applies the edit on the page, rebuilds, and stores it.
    void change(const Change &edit);
    void exitSelection();

    PhotosScreenState &m_state;
    PhotoGallery &m_gallery;
    std::shared_ptr<PhotoAlbumDialogs> m_dialogs;
    // Raised when a write starts and when it ends: a reload that saw either change does
    // not replace what the write put on the page.
    int m_albumWriteEvents = 0;
    int m_favoriteWriteEvents = 0;
    bool m_reloading = false;
    bool m_reloadAgain = false;
    QObject m_receiver; // results are dropped once the albums are gone
};
