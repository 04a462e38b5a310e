#pragma once

#include "core/ordered_map.h"
#include "models/cofra_photo.h"
#include "models/photo_catalog_metadata.h"
#include "photo_library/photo_folders.h"

#include <QHash>
#include <QObject>

#include <functional>
#include <optional>

class PhotoGallery;
class PhotosScreenState;

// The Pictures folders landing of the dashboard: folder mode (one card per top-level
// folder with its cover picture and image count) and photo mode (the photos of a folder,
// of the search, of a filtered view or of the whole library, with their folder filter,
// sort and selection), and the folder covers the user picks, kept in the setting
// "photo_folder_covers" (top-level folder -> cover photo path, members in order).
//
// Everything shown is derived from the page state at each rebuild; the landing holds no
// state of its own besides the receiver of its settings writes.
class PhotoFolderCovers {
public:
    PhotoFolderCovers(PhotosScreenState &state, PhotoGallery &gallery);

    // The thumbnail filter of the gallery; every photo passes when none is set.
    void setThumbnailFilter(std::function<bool(const CofraPhoto &)> matches) { m_thumbnailFilter = std::move(matches); }

    // Photo mode: a search text, the full grid, a dashboard filter or a source filter.
    bool photoMode() const;
    // "FOLDERS", "SEARCH RESULTS", the current folder's last component in upper case, or
    // "ALL PHOTOS".
    QString title() const;
    // "<n> photos" in photo mode, "<n> folders" in folder mode.
    QString countText() const;
    // The information line above the photo grid; empty without a search or filter.
    QString informationLine() const;
    // The folder filter menu shows only inside a folder in photo mode.
    bool showsFolderFilter() const;

    // The photos of photo mode: filtered photos of the current folder and below, through
    // the folder filter (inside a folder) and the thumbnail filter, in the gallery's sort.
    QList<CofraPhoto> landingPhotos() const;
    // Whether a photo passes the folder filter ("all", "no_people", "no_date",
    // "no_location", "no_description") given its catalog record, if any.
    static bool passesFolderFilter(const QString &filter, const PhotoCatalogMetadata *record);
    // The folder filter's button text.
    static QString folderFilterLabel(const QString &filter);

    // Folder mode: the top-level folders of the filtered photos with their counts, sorted
    // by lower-cased name, and each folder's picture: its chosen cover when that photo is
    // among the filtered photos, else its first photo.
    struct Folders {
        QList<PhotoFolder> folders;
        QHash<QString, CofraPhoto> representative;
    };
    Folders folders() const;

    // Columns of the landing's photo grid (3 while searching at 520 or more) and of its
    // folder cards, by the width available.
    static int photoColumns(int width, bool searching);
    static int folderColumns(int width);

    // The header's mode button: "View Photos" in folder mode, "Show Folders" in photo mode.
    void pressModeButton();
    // A click on a folder card: to the top, then the folder's photos.
    void openFolder(const PhotoFolder &folder);
    // The selection bar's "Select All" (the landing list) and "Clear Selected".
    void selectAll();
    void clearSelected();

    // Cover chooser: every indexed photo of the folder and below (hidden ones included),
    // in the gallery's sort.
    QList<CofraPhoto> coverCandidates(const PhotoFolder &folder) const;
    // The stored cover of a top-level folder, as text.
    std::optional<QString> storedCover(const QString &folder) const;
    // Makes the photo the cover of its own top-level folder (nothing in a source root);
    // resets the folder's cover (nothing without one). Each stores the whole setting and,
    // once stored and while the page is open, takes the new map and says so for 2 s. A
    // failed write shows nothing and keeps the old covers.
    void setFolderCover(const CofraPhoto &photo);
    void resetFolderCover(const PhotoFolder &folder);

    // The setting's compact JSON text, members in order.
    static QString toJson(const OrderedMap<QString> &covers);
    // Raised when a cover write starts and when it ends.
    int writeEvents() const { return m_writeEvents; }

private:
    void store(std::function<void(OrderedMap<QString> &)> change, QString message);

    PhotosScreenState &m_state;
    PhotoGallery &m_gallery;
    std::function<bool(const CofraPhoto &)> m_thumbnailFilter;
    int m_writeEvents = 0;
    QObject m_receiver; // results of writes are dropped once the landing is gone
};
