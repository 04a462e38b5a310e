/*
 * Keeps the page's albums and favourites in step with the catalog. An album edit goes through
 * change(), which applies it to the page's map, rebuilds, and repeats it on the stored albums in a
 * worker; the star follows the same path with its own write and undo. Catalog notices lead to
 * reloadFromCatalog(), which reads albums, covers and favourites together. Write counters shared
 * by both sides decide which of the parts read may replace the page's. Questions are answered
 * through callbacks that may come much later, so these test that the object and the page still
 * exist before touching either.
 */
#include "screens/photos/photo_albums.h"

#include "catalog_edits/photo_album_edits.h"
#include "database/database_helper.h"
#include "database/fingerprint_store.h"
#include "screens/photos/photo_folder_covers.h"
#include "screens/photos/photo_gallery.h"
#include "screens/photos/photos_screen_state.h"

#include <QPointer>

#include <algorithm>
#include <chrono>

namespace {

// Affects display only: a blank stored name stays blank in the album, and a name that is not blank
// is shown untrimmed.
QString shownName(const PhotoAlbum &album)
{
    return album.name.trimmed().isEmpty() ? QStringLiteral("Album") : album.name;
}

// The album's paths followed by those of added that it does not hold yet.
QStringList withAdded(QStringList paths, const QStringList &added)
{
    // The test runs against the growing list, so repeats inside added are dropped as well: [a, b]
    // with [b, c, c] gives [a, b, c]. The order matters to callers that take the first path as the
    // cover.
    for (const QString &path : added)
        if (!paths.contains(path))
            paths.append(path);
    return paths;
}

QStringList withoutDuplicates(const QStringList &paths)
{
    // Starting from an empty list keeps the first occurrence of a path: [b, a, b] becomes [b, a].
    return withAdded({}, paths);
}

// What the reload reads.
struct Stored {
    std::optional<QString> albums;
    std::optional<QString> covers;
    QStringList favorites;
};

} // namespace

PhotoAlbums::PhotoAlbums(PhotosScreenState &state, PhotoGallery &gallery)
    : m_state(state), m_gallery(gallery), m_dialogs(std::make_shared<PhotoAlbumDialogs>())
{
    // With m_receiver as context, the connection ends together with this object, so the lambda
    // cannot run on a destroyed one.
    QObject::connect(&m_state.db().changes(), &CatalogChangeNotifier::changed, &m_receiver,
                     [this](const CatalogChanges &changes) {
                         // What the page shows of them lives in two settings and the
                         // favourites; a move of photos rewrites those in its own transaction.
                         if (touchesKey(changes, CatalogEntity::Setting,
                                        QString::fromLatin1(catalog_edits::kAlbumsSettingKey))
                             || touchesKey(changes, CatalogEntity::Setting,
                                           QString::fromLatin1(catalog_edits::kFolderCoversSettingKey))
                             || touches(changes, CatalogEntity::Favorite))
                             reloadFromCatalog();
                     });
}

void PhotoAlbums::setDialogs(std::shared_ptr<PhotoAlbumDialogs> dialogs)
{
    // A null argument brings back the headless default, so m_dialogs can be dereferenced without a
    // test.
    m_dialogs = dialogs ? std::move(dialogs) : std::make_shared<PhotoAlbumDialogs>();
}

QString PhotoAlbums::newAlbumId() const
{
    using namespace std::chrono;
    qint64 micros = duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
    // Two albums made within one microsecond, or a clock set back, could meet a taken id, so the
    // number moves on to a free one: with album_1000 and album_1001 present, a reading of 1000
    // gives album_1002.
    while (m_state.albums.albums.contains(QStringLiteral("album_%1").arg(micros)))
        ++micros;
    return QStringLiteral("album_%1").arg(micros);
}

QStringList PhotoAlbums::albumPaths(const PhotoAlbum &album)
{
    QStringList paths;
    for (const QString &path : album.photoPaths)
        if (!path.trimmed().isEmpty())
            paths.append(path);
    return paths;
}

QList<CofraPhoto> PhotoAlbums::albumPhotos(const PhotoAlbum &album) const
{
    const QStringList paths = albumPaths(album);
    // The loop runs over the index and looks paths up in this set. A path stored twice therefore
    // yields one photo, and a path that is not indexed yields none.
    const PhotoPathSet wanted(paths.cbegin(), paths.cend());
    QList<CofraPhoto> photos;
    for (const CofraPhoto &photo : m_state.library.indexedPhotos)
        if (wanted.contains(photo.filePath))
            photos.append(photo);
    return photos;
}

QList<PhotoAlbums::Card> PhotoAlbums::cards() const
{
    QList<Card> cards;
    for (auto it = m_state.albums.albums.constBegin(); it != m_state.albums.albums.constEnd(); ++it) {
        Card card;
        card.id = it.key();
        card.name = shownName(*it);
        const QList<CofraPhoto> photos = albumPhotos(*it);
        // This can differ from the chooser's number: an album storing three paths, one of them not
        // indexed, counts 2 here and 3 there.
        card.count = int(photos.size());
        card.coverPath = it->coverPath;
        if (!it->coverPath.isEmpty()) {
            for (const CofraPhoto &photo : m_state.library.indexedPhotos)
                if (photo.filePath == it->coverPath) {
                    card.cover = photo;
                    break;
                }
            if (!card.cover) { // a cover that is not indexed is still read from its path
                CofraPhoto stored;
                stored.filePath = it->coverPath;
                card.cover = stored;
            }
        } else if (!photos.isEmpty()) {
            // Without a stored cover the first photo in index order stands in; nothing is written
            // to the album.
            card.cover = photos.first();
        }
        cards.append(card);
    }
    // Being stable, the sort leaves albums whose names differ only in case in the map's order. It
    // uses the shown name, so a nameless album sorts as "album".
    std::stable_sort(cards.begin(), cards.end(),
                     [](const Card &a, const Card &b) { return a.name.toLower() < b.name.toLower(); });
    return cards;
}

std::optional<QString> PhotoAlbums::openAlbum() const
{
    const std::optional<QString> &id = m_state.albums.openAlbumId;
    // The id can outlast its album, for example when a reload brings a map without it, so it
    // counts as open only while the map holds it.
    if (id && m_state.albums.albums.contains(*id))
        return id;
    return std::nullopt;
}

QList<CofraPhoto> PhotoAlbums::openAlbumPhotos() const
{
    const std::optional<QString> id = openAlbum();
    if (!id)
        return {};
    return m_gallery.sortedPhotos(albumPhotos(m_state.albums.albums.value(*id)));
}

QList<CofraPhoto> PhotoAlbums::favoritePhotos() const
{
    QList<CofraPhoto> photos;
    // Starred paths that are not in the index are left out here but stay in the favourites.
    for (const CofraPhoto &photo : m_state.library.indexedPhotos)
        if (m_state.albums.favoritePaths.contains(photo.filePath))
            photos.append(photo);
    return m_gallery.sortedPhotos(std::move(photos));
}

void PhotoAlbums::openAlbumView(const QString &id)
{
    // The id is stored unchecked; openAlbum() tests it whenever it is read.
    m_state.albums.openAlbumId = id;
    m_state.rebuild();
}

void PhotoAlbums::backToAlbums()
{
    // Ends the selection before leaving, so photos picked inside the album are not still selected
    // in the album list.
    if (m_state.view.selectionMode || !m_state.selection.selectedPhotoPaths.isEmpty())
        m_gallery.exitPhotoSelectionMode();
    m_state.albums.openAlbumId.reset();
    m_state.rebuild();
}

void PhotoAlbums::selectAllInOpenAlbum()
{
    // Adds to what is already selected, in the order shown, and that order later decides the cover
    // if a new album is made from the selection.
    for (const CofraPhoto &photo : openAlbumPhotos())
        m_state.selection.selectedPhotoPaths.insert(photo.filePath);
    m_state.view.selectionMode = true;
    ++m_state.selection.gridRefresh;
    m_state.rebuild();
}

QString PhotoAlbums::toJson(const OrderedMap<PhotoAlbum> &albums)
{
    return catalog_edits::encodeAlbums(albums);
}

void PhotoAlbums::change(const Change &edit)
{
    // Albums the page holds that were never stored (a failed earlier write) join the
    // stored ones before the edit is made to them.
    const OrderedMap<PhotoAlbum> before = m_state.albums.albums;
    // The edit runs twice: here on the page's map and again in the worker on the stored albums. It
    // must therefore capture by value, look its album up in the map it is given, and cope with
    // that album missing. The copy above is taken before this run so that the write receives the
    // albums without the edit.
    edit(m_state.albums.albums);
    m_state.rebuild();

    DatabaseHelper *db = &m_state.db();
    PhotosScreenState *state = &m_state;
    // Raised before the work is queued and again in both outcomes, ahead of the test for a closed
    // page, so a reload overlapping either end of the write sees a different number.
    ++m_albumWriteEvents;
    m_state.runner().call<OrderedMap<PhotoAlbum>>(
        &m_receiver, [db, edit, before] { return catalog_edits::editAlbums(*db, edit, before); },
        [this, state](OrderedMap<PhotoAlbum> albums) {
            ++m_albumWriteEvents;
            if (!state->isOpen())
                return;
            // The stored result replaces the page's map as a whole and so brings in changes made
            // by others, such as a path rewritten by a relink.
            state->albums.albums = std::move(albums);
            state->rebuild();
        },
        [this, state](const QString &error) {
            // The edit is not undone on failure. It stays in the page's map, and the next change
            // hands it on in its copy of the albums.
            ++m_albumWriteEvents;
            if (state->isOpen())
                emit state->message(QStringLiteral("Could not save albums: ") + error);
        });
}

void PhotoAlbums::exitSelection()
{
    // Called after dialogs and edits, by which time the page may have closed.
    if (m_state.isOpen())
        m_gallery.exitPhotoSelectionMode();
}

void PhotoAlbums::createAlbum(const QStringList &initialPaths)
{
    PhotosScreenState *state = &m_state;
    m_dialogs->promptAlbumName(
        QStringLiteral("Create Album"), QString(),
        [this, state, initialPaths, guard = QPointer<QObject>(&m_receiver)](std::optional<QString> name) {
            // The guard must be tested first: it turns null when this object is destroyed, and the
            // state is touched only once it has passed.
            if (!guard || !state->isOpen() || !name || name->trimmed().isEmpty())
                return;
            const QStringList paths = withoutDuplicates(initialPaths);
            // The id is made once, outside the edit, so that both runs of it insert the album
            // under the same key.
            const QString id = newAlbumId();
            // The first path doubles as the cover; an album created without photos gets an empty
            // one.
            const PhotoAlbum album{name->trimmed(), paths.isEmpty() ? QString() : paths.first(), paths};
            change([id, album](OrderedMap<PhotoAlbum> &albums) { albums.insert(id, album); });
        });
}

void PhotoAlbums::renameAlbum(const QString &id)
{
    if (!m_state.albums.albums.contains(id))
        return;
    PhotosScreenState *state = &m_state;
    m_dialogs->promptAlbumName(QStringLiteral("Rename Album"), m_state.albums.albums.value(id).name,
                               [this, state, id, guard = QPointer<QObject>(&m_receiver)](std::optional<QString> name) {
                                   if (!guard || !state->isOpen() || !name || name->trimmed().isEmpty())
                                       return;
                                   change([id, name = name->trimmed()](OrderedMap<PhotoAlbum> &albums) {
                                       // The album may have vanished while the dialog was open, or
                                       // be missing from the stored albums. Looking it up keeps a
                                       // rename from creating it anew.
                                       if (auto album = albums.find(id); album != albums.end())
                                           album->name = name;
                                   });
                               });
}

void PhotoAlbums::deleteAlbum(const QString &id)
{
    if (!m_state.albums.albums.contains(id))
        return;
    const PhotoAlbum album = m_state.albums.albums.value(id);
    const QString name = album.name.trimmed().isEmpty() ? QStringLiteral("this album") : album.name;
    PhotosScreenState *state = &m_state;
    m_dialogs->confirmDeleteAlbum(name, [this, state, id, guard = QPointer<QObject>(&m_receiver)](bool confirmed) {
        if (!guard || !state->isOpen() || !confirmed)
            return;
        // Closed before change(), whose immediate rebuild would otherwise run with the deleted
        // album's id still set as open.
        if (state->albums.openAlbumId == id)
            state->albums.openAlbumId.reset();
        change([id](OrderedMap<PhotoAlbum> &albums) { albums.remove(id); });
    });
}

void PhotoAlbums::addSelectedToAlbum()
{
    const PhotoSelectionOrder &selected = m_state.selection.selectedPhotoPaths;
    if (selected.isEmpty())
        return;
    // In the order the photos were selected: the first one selected is a new album's cover.
    const QStringList paths = selected.inOrder();

    PhotosScreenState *state = &m_state;
    const QPointer<QObject> guard(&m_receiver);
    // With no album to choose from, the chooser is skipped and the name is asked for directly. The
    // paths were copied beforehand, so the selection may change while the dialog is open.
    if (m_state.albums.albums.isEmpty()) {
        m_dialogs->promptAlbumName(QStringLiteral("Create Album"), QString(),
                                   [this, state, paths, guard](std::optional<QString> name) {
                                       if (!guard || !state->isOpen())
                                           return;
                                       if (name && !name->trimmed().isEmpty()) {
                                           const QString id = newAlbumId();
                                           // Taking the first path is allowed because an empty
                                           // selection returned at the top.
                                           const PhotoAlbum album{name->trimmed(), paths.first(), paths};
                                           change([id, album](OrderedMap<PhotoAlbum> &albums) {
                                               albums.insert(id, album);
                                           });
                                       }
                                       // Reached for a cancelled name too, so the selection ends
                                       // either way; cancelling the chooser below keeps it.
                                       exitSelection();
                                   });
        return;
    }
    QList<PhotoAlbumDialogs::Choice> choices;
    for (auto it = m_state.albums.albums.constBegin(); it != m_state.albums.albums.constEnd(); ++it)
        choices.append({it.key(), shownName(*it), int(albumPaths(*it).size())});
    m_dialogs->chooseAlbum(choices, [this, state, paths, guard](std::optional<QString> choice) {
        if (!guard || !state->isOpen() || !choice)
            return;
        if (*choice == QLatin1String("__new__")) {
            // createAlbum holds its own copy of the paths, so the selection can end right away,
            // before the name has been entered.
            createAlbum(paths);
            exitSelection();
            return;
        }
        const QString id = *choice;
        // An album deleted while the chooser was open ends the action here, with the selection
        // kept for another try.
        if (!state->albums.albums.contains(id))
            return;
        change([id, paths](OrderedMap<PhotoAlbum> &albums) {
            auto album = albums.find(id);
            if (album == albums.end())
                return;
            // Photos already in the album keep their place, and a cover already set stays: [a]
            // with cover a plus the selection [b, a] becomes [a, b], still with cover a. Only an
            // empty cover is filled, from the first path.
            album->photoPaths = withAdded(album->photoPaths, paths);
            if (album->coverPath.isEmpty() && !album->photoPaths.isEmpty())
                album->coverPath = album->photoPaths.first();
        });
        exitSelection();
    });
}

void PhotoAlbums::addPhotosFromOpenAlbum()
{
    const std::optional<QString> id = openAlbum();
    if (!id)
        return;
    PhotoViewFields &view = m_state.view;
    PhotoSelectionFields &selection = m_state.selection;
    // Opens the full photo grid with folder, search and filters cleared, so that none of them
    // hides a photo the user wants to pick.
    view.workspace = QStringLiteral("photos");
    view.currentFolder.clear();
    selection.searchText.clear();
    selection.searchQuery.clear();
    m_state.clearFilteredPhotos();
    view.dashboardFilters.clear();
    view.showAllPhotosGrid = true;
    view.selectionMode = true;
    // Drops whatever was selected inside the album, so the new pick starts empty.
    selection.selectedPhotoPaths.clear();
    selection.selectionAnchorPath.reset();
    m_state.rebuild();
    ++selection.gridRefresh;

    PhotosScreenState *state = &m_state;
    // Nothing links the picked photos to this album automatically: the user adds them through the
    // chooser. The id is kept solely for Cancel, which ends the selection and then returns to the
    // album.
    m_dialogs->showPickingMessage(QStringLiteral("Select photos, then choose Add to Album and pick this album."),
                                  [this, state, id = *id, guard = QPointer<QObject>(&m_receiver)] {
                                      if (!guard || !state->isOpen())
                                          return;
                                      m_gallery.exitPhotoSelectionMode();
                                      state->view.workspace = QStringLiteral("albums");
                                      state->albums.openAlbumId = id;
                                      state->rebuild();
                                  });
}

void PhotoAlbums::removeSelectedFromOpenAlbum()
{
    const std::optional<QString> id = openAlbum();
    // A copy, because the edit also runs in the worker and the page's selection is cleared at the
    // end of this method.
    const PhotoPathSet selected = m_state.selection.selectedPhotoPaths;
    if (!id || selected.isEmpty())
        return;
    change([id = *id, selected](OrderedMap<PhotoAlbum> &albums) {
        auto album = albums.find(id);
        if (album == albums.end())
            return;
        QStringList kept;
        for (const QString &path : album->photoPaths)
            if (!selected.contains(path))
                kept.append(path);
        album->photoPaths = kept;
        // The cover must be one of the paths that remain. Removing a from [a, b, c] with cover a
        // leaves [b, c] with cover b; removing every photo leaves an empty cover.
        if (!kept.contains(album->coverPath))
            album->coverPath = kept.isEmpty() ? QString() : kept.first();
    });
    exitSelection();
}

void PhotoAlbums::setOpenAlbumCover(const QString &path)
{
    const std::optional<QString> id = openAlbum();
    if (!id || !m_state.albums.albums.value(*id).photoPaths.contains(path))
        return;
    change([id = *id, path](OrderedMap<PhotoAlbum> &albums) {
        auto album = albums.find(id);
        // Tested again on the map being edited, since the stored album may no longer hold the path
        // the page showed.
        if (album != albums.end() && album->photoPaths.contains(path))
            album->coverPath = path;
    });
}

void PhotoAlbums::toggleVeyraBookFavorite(const CofraPhoto &photo)
{
    const QString path = photo.filePath;
    // The new state is decided once, from the page, and passed to the write as a value. The write
    // thus sets the star instead of flipping whatever the catalog holds.
    const bool favorite = !m_state.albums.favoritePaths.contains(path);
    if (favorite)
        m_state.albums.favoritePaths.insert(path);
    else
        m_state.albums.favoritePaths.remove(path);
    m_state.rebuild();

    DatabaseHelper *db = &m_state.db();
    PhotosScreenState *state = &m_state;
    ++m_favoriteWriteEvents;
    m_state.runner().run(
        &m_receiver, [db, favorite, path] { catalog_edits::setPhotoFavorite(*db, path, favorite); },
        [this, state, favorite, path](std::exception_ptr error) {
            // Counted before the early return, so a successful write is seen by a running reload
            // as well.
            ++m_favoriteWriteEvents;
            if (!error || !state->isOpen())
                return;
            // Undo on the page: it never shows a favourite the catalog does not hold.
            if (favorite)
                state->albums.favoritePaths.remove(path);
            else
                state->albums.favoritePaths.insert(path);
            state->rebuild();
            emit state->message(QStringLiteral("Could not update Veyra Book favorite: ")
                                + WorkRunner::errorText(error));
        });
}

void PhotoAlbums::reloadFromCatalog()
{
    if (!m_state.isOpen())
        return;
    // One read runs at a time. Notices arriving meanwhile merge into a single further read: three
    // during one read cause one more, not three.
    if (m_reloading) {
        m_reloadAgain = true;
        return;
    }
    m_reloading = true;
    m_reloadAgain = false;
    // Taken before the read starts and compared when it returns. If a star is set in between, the
    // count goes from 4 to 5 and the favourites just read are dropped, while albums and covers may
    // still be taken over.
    const int albumEvents = m_albumWriteEvents;
    const int favoriteEvents = m_favoriteWriteEvents;
    const int coverEvents = m_gallery.covers().writeEvents();
    DatabaseHelper *db = &m_state.db();
    PhotosScreenState *state = &m_state;
    // Must run after success and failure alike, or m_reloading would stay set and block later
    // reloads. The flag is cleared first because reloadFromCatalog() would otherwise just note the
    // request and return.
    const auto finished = [this] {
        m_reloading = false;
        if (m_reloadAgain)
            reloadFromCatalog();
    };
    m_state.runner().call<Stored>(
        &m_receiver,
        [db] {
            Stored stored;
            stored.albums = db->getSetting(QString::fromLatin1(catalog_edits::kAlbumsSettingKey));
            stored.covers = db->getSetting(QString::fromLatin1(catalog_edits::kFolderCoversSettingKey));
            stored.favorites = db->fingerprints().getVeyraBookFavoriteKeys(QStringLiteral("photo"));
            return stored;
        },
        [this, state, albumEvents, favoriteEvents, coverEvents, finished](Stored stored) {
            if (state->isOpen()) {
                // A write that started or ended meanwhile put the newer value on the page.
                if (albumEvents == m_albumWriteEvents)
                    state->albums.albums = catalog_edits::decodeAlbums(stored.albums);
                if (coverEvents == m_gallery.covers().writeEvents())
                    state->albums.folderCovers = catalog_edits::decodeFolderCovers(stored.covers);
                if (favoriteEvents == m_favoriteWriteEvents)
                    state->albums.favoritePaths = PhotoPathSet(stored.favorites.cbegin(), stored.favorites.cend());
                state->rebuild();
            }
            // Outside the test for an open page, so the flag is released in that case too.
            finished();
        },
        [finished](const QString &error) {
            // A failed read leaves the page's lists as they are and is reported in the debug
            // output, not as a message to the user.
            PhotosScreenState::debugLine(QStringLiteral("PHOTO GALLERY"),
                                         QStringLiteral("albums and favourites not reloaded: %1").arg(error));
            finished();
        });
}
