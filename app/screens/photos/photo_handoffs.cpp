/*
 * Carries the gallery's photos into other screens and brings the page up to date when those
 * screens close. An opener passes photos and callbacks to m_routes; the closing callback then
 * reloads the catalog through the state's runner, swaps it into the model and rebuilds the grid.
 * Batch editing has the longest chain: question, editor, catalog and confirmed locations, map
 * locations, file write-back, and last the cleared selection. Callbacks can arrive late, so they
 * check a QPointer to m_receiver before they use this object, and then whether the page is still
 * open.
 */
#include "screens/photos/photo_handoffs.h"

#include "locations/photo_location_data.h"

#include "locations/photo_metadata_write_back.h"

#include "core/json.h"
#include "database/database_helper.h"
#include "database/photo_metadata_store.h"
#include "photo_library/photo_analysis.h"
#include "photo_library/photo_startup_enrichment.h"
#include "screens/photos/photo_albums.h"
#include "screens/photos/photo_folder_covers.h"
#include "screens/photos/photo_gallery.h"
#include "screens/photos/photos_screen_state.h"
#include "services/photo_metadata/photo_file_write_queue.h"

#include <QPointer>

namespace {

// What the page reloads after the batch editor applied its changes.
struct BatchReload {
    // Both values are read in one job, so the page can swap them in together before a single
    // rebuild.
    PhotoCatalogByPath catalog;
    PhotoPathSet confirmedLocations;
};

} // namespace

// The gallery's defaults for the hand-offs, albums, favourites and covers: the concerns
// of the gallery that own them.
void PhotoGalleryActions::addSelectedToAlbum()
{
    // Without a gallery this does nothing, and the same goes for the forwarding methods below.
    if (m_gallery)
        m_gallery->albums().addSelectedToAlbum();
}

void PhotoGalleryActions::toggleVeyraBookFavorite(const CofraPhoto &photo)
{
    if (m_gallery)
        m_gallery->albums().toggleVeyraBookFavorite(photo);
}

void PhotoGalleryActions::setFolderCover(const CofraPhoto &photo)
{
    if (m_gallery)
        m_gallery->covers().setFolderCover(photo);
}

void PhotoGalleryActions::openPhoto(const CofraPhoto &photo, const QList<CofraPhoto> &photos)
{
    if (m_gallery)
        m_gallery->handoffs().openPhoto(photo, photos);
}

void PhotoGalleryActions::openBatchEditor()
{
    if (m_gallery)
        m_gallery->handoffs().openBatchEditor();
}

void PhotoGalleryActions::openWholeLibraryFaceScan()
{
    if (m_gallery)
        m_gallery->handoffs().openWholeLibraryFaceScan();
}

void PhotoGalleryActions::openPeople()
{
    if (m_gallery)
        m_gallery->handoffs().openPeople();
}

PhotoHandoffs::PhotoHandoffs(PhotosScreenState &state, PhotoGallery &gallery) : m_state(state), m_gallery(gallery)
{
    // Null installs the default routes, so m_routes can be called without a check from here on.
    setRoutes(nullptr);
    // Kept as a replaceable function: the batch editor's chain calls m_writeBack rather than the
    // method itself.
    m_writeBack = [this](const QList<CofraPhoto> &photos, std::function<void()> done) {
        autoWritePortableMetadata(photos, std::move(done));
    };
}

// Calls done on every path: at once when there is nothing to write, otherwise after the job has
// succeeded or failed. The batch is built from the catalog as it stands at the call, so edited
// values must have been loaded into it first.
void PhotoHandoffs::autoWritePortableMetadata(const QList<CofraPhoto> &photos, std::function<void()> done)
{
    photo_write_back::Batch batch = photo_write_back::portableBatch(photos, m_state.catalog.catalogByPath);
    if (batch.isEmpty()) {
        done();
        return;
    }
    // Held until the job has ended, so that quitting waits for it.
    m_state.runner().call<photo_write_back::Outcome>(
        &m_receiver,
        [batch = std::move(batch), hold = PhotoFileWriteQueue::shared()->hold()] {
            return photo_write_back::writeAndVerify(batch);
        },
        [this, done](photo_write_back::Outcome outcome) {
            // Only the message depends on the page being open; done must still run, because the
            // caller's next step waits for it.
            if (m_state.isOpen())
                if (const auto report = photo_write_back::report(outcome))
                    emit m_state.timedMessage(report->text, report->milliseconds);
            done();
        },
        [done](const QString &error) {
            PhotosScreenState::debugLine(QStringLiteral("PHOTO GALLERY"),
                                         QStringLiteral("automatic metadata write failed: %1").arg(error));
            done();
        });
}

void PhotoHandoffs::setRoutes(std::shared_ptr<PhotoScreenRoutes> routes)
{
    // A null argument falls back to the base routes. The notice has to be set again here, since
    // each routes object carries its own.
    m_routes = routes ? std::move(routes) : std::make_shared<PhotoScreenRoutes>();
    QPointer<PhotosScreenState> guard(&m_state);
    m_routes->setNotice([guard](const QString &text) {
        if (guard && guard->isOpen())
            emit guard->message(text);
    });
}

// Matches by file path and takes the first hit. With paths a, b, c and photo c the result is 2; an
// unknown photo gives 0, which is a valid position only in a list that isn't empty.
int PhotoHandoffs::startIndex(const CofraPhoto &photo, const QList<CofraPhoto> &photos)
{
    for (qsizetype i = 0; i < photos.size(); ++i)
        if (photos[i].filePath == photo.filePath)
            return int(i);
    return 0;
}

void PhotoHandoffs::reloadCatalogMap()
{
    // The job is given the database pointer alone, so the page's state is touched only in the
    // callback that receives the result.
    DatabaseHelper *db = &m_state.db();
    PhotosScreenState *state = &m_state;
    m_state.runner().call<PhotoCatalogByPath>(
        &m_receiver, [db] { return photo_enrichment::catalogByPath(db->photoMetadata().getAllPhotoCatalogMetadata()); },
        [state](PhotoCatalogByPath catalog) {
            if (!state->isOpen())
                return;
            // The new catalog goes in first, then what was derived from the old one is dropped,
            // and only then is the grid rebuilt. If the read fails, the old catalog stays in
            // place.
            state->model().setCatalog(std::move(catalog));
            state->health.healthCountsKey.reset();
            state->clearFilteredPhotos();
            state->rebuild();
        },
        [](const QString &error) {
            PhotosScreenState::debugLine(QStringLiteral("PHOTO GALLERY"),
                                         QStringLiteral("catalog reload failed: %1").arg(error));
        });
}

void PhotoHandoffs::openPhoto(const CofraPhoto &photo, const QList<CofraPhoto> &photos)
{
    // startIndex would answer 0 for an empty list, where no photo exists to show.
    if (photos.isEmpty())
        return;
    // The trash of the single-photo screen goes through the gallery's Photo Trash.
    PhotoGallery *gallery = &m_gallery;
    // The detail screen can outlive this object, so its trash request is answered with false once
    // the receiver has gone, and the gallery isn't touched.
    const QPointer<QObject> guard(&m_receiver);
    PhotoScreenRoutes::TrashCallback trash = [gallery, guard](const CofraPhoto &shown, std::function<void(bool)> done) {
        if (!guard) {
            done(false);
            return;
        }
        gallery->actions().trashPhotoFromDetails(shown, std::move(done));
    };
    m_routes->openPhotoDetail(photos, startIndex(photo, photos), std::move(trash), [this, guard] {
        if (guard && m_state.isOpen())
            reloadCatalogMap();
    });
}

// Answers yes without asking for up to 100 photos: 100 passes straight through, 101 brings up the
// question. A large change on a closed page is answered with no.
void PhotoHandoffs::confirmLargeLocationChange(int count, const QString &action, std::function<void(bool)> answer)
{
    if (count <= 100) {
        answer(true);
        return;
    }
    if (!m_state.isOpen()) {
        answer(false);
        return;
    }
    // The action is a phrase that continues the sentence: "open bulk metadata editing" with 250
    // photos reads "You are about to open bulk metadata editing for 250 photos."
    const QString text = QStringLiteral("You are about to %1 for %2 photos. This can affect a large part of your "
                                        "library. Continue?")
                             .arg(action)
                             .arg(count);
    PhotosScreenState *state = &m_state;
    const QPointer<QObject> guard(&m_receiver);
    m_routes->confirmLargeBatch(text, [state, guard, answer = std::move(answer)](bool yes) {
        // The page may have closed while the question was up, which turns a yes into a no. The
        // guard is tested before state is dereferenced.
        answer(yes && guard && state->isOpen());
    });
}

void PhotoHandoffs::openBatchEditor()
{
    const PhotoPathSet &selected = m_state.selection.selectedPhotoPaths;
    QList<CofraPhoto> photos;
    // Walking the index gives the photos in library order and leaves out selected paths that are
    // no longer indexed. This copy is used through to the write-back, so later selection changes
    // don't affect it.
    for (const CofraPhoto &photo : m_state.library.indexedPhotos)
        if (selected.contains(photo.filePath))
            photos.append(photo);
    if (photos.isEmpty())
        return;
    const QPointer<QObject> guard(&m_receiver);
    confirmLargeLocationChange(
        int(photos.size()), QStringLiteral("open bulk metadata editing"), [this, guard, photos](bool yes) {
            if (!yes || !guard)
                return;
            m_routes->openBatchEditor(photos, [this, guard, photos](bool applied) {
                if (!applied || !guard || !m_state.isOpen())
                    return;
                DatabaseHelper *db = &m_state.db();
                m_state.runner().call<BatchReload>(
                    &m_receiver,
                    [db] {
                        BatchReload reload;
                        reload.catalog = photo_enrichment::catalogByPath(
                            db->photoMetadata().getAllPhotoCatalogMetadata());
                        reload.confirmedLocations = photo_enrichment::parseConfirmedLocationPaths(
                            db->getSetting(QStringLiteral("photo_confirmed_location_paths")));
                        return reload;
                    },
                    [this, photos](BatchReload reload) {
                        if (!m_state.isOpen())
                            return;
                        // The catalog must be replaced before the write-back further down, which
                        // takes its values from the page's catalog. The identity counter goes up
                        // with the replaced location set, so that a comparison of counters shows
                        // the change.
                        m_state.model().setCatalog(std::move(reload.catalog));
                        m_state.health.healthCountsKey.reset();
                        m_state.locations.confirmedLocationPaths = std::move(reload.confirmedLocations);
                        ++m_state.catalog.confirmedLocationsIdentity;
                        m_state.clearFilteredPhotos();
                        m_state.rebuild();
                        reloadAssignedMapLocations([this, photos] {
                            // The write-back can end long after the editor closed, so finish
                            // checks the receiver and the page again before it clears the
                            // selection.
                            const auto finish = [this, guard = QPointer<QObject>(&m_receiver)] {
                                if (!guard || !m_state.isOpen())
                                    return;
                                m_state.selection.selectedPhotoPaths.clear();
                                m_state.selection.selectionAnchorPath.reset();
                                m_state.view.selectionMode = false;
                                m_state.selection.searchSelectionMode = false;
                                // A second rebuild is needed because the first one ran while the
                                // photos were still selected.
                                m_state.rebuild();
                                ++m_state.selection.gridRefresh;
                                m_state.services().organizerCounts->loadOrganizerCounts();
                            };
                            if (m_writeBack)
                                m_writeBack(photos, finish);
                            else
                                finish();
                        });
                    },
                    [](const QString &error) {
                        // On failure the chain stops here: nothing is written to the files and the
                        // selection stays as it was.
                        PhotosScreenState::debugLine(QStringLiteral("PHOTO GALLERY"),
                                                     QStringLiteral("catalog reload failed: %1").arg(error));
                    });
            });
        });
}

// The error text is ignored on purpose of the chain: done follows a failed reload too, but not
// once the receiver has gone.
void PhotoHandoffs::reloadAssignedMapLocations(std::function<void()> done)
{
    const QPointer<QObject> guard(&m_receiver);
    m_state.locationData().reloadBatchAssignedMapLocations([guard, done](const std::optional<QString> &) {
        if (guard && done)
            done();
    });
}

// closed may be empty here. It is called even when the page has gone, and it doesn't wait for the
// result of the catalog reload.
void PhotoHandoffs::openWholeLibraryFaceScan(std::function<void()> closed)
{
    const QPointer<QObject> guard(&m_receiver);
    m_routes->openWholeLibraryFaceScan(m_state.library.indexedPhotos, [this, guard, closed = std::move(closed)] {
        if (guard && m_state.isOpen())
            reloadCatalogMap();
        if (closed)
            closed();
    });
}

// The callbacks may be kept by a screen that outlives this object, so each tests the guard first.
// Those that take a done still call it when the guard is null, so the screen isn't left waiting.
PhotoPeopleCallbacks PhotoHandoffs::peopleCallbacks(bool embedded)
{
    PhotoGallery *gallery = &m_gallery;
    const QPointer<QObject> guard(&m_receiver);
    PhotoPeopleCallbacks callbacks;
    callbacks.libraryFaceScan = [this, guard](std::function<void()> done) {
        if (guard)
            openWholeLibraryFaceScan(std::move(done));
        else
            done();
    };
    callbacks.peopleCleanup = [gallery, guard](std::function<void()> done) {
        if (guard)
            gallery->actions().reconcilePeopleIdentities(std::move(done));
        else
            done();
    };
    // The People screen's health button shows the page's own Face Recognition Health.
    callbacks.faceRecognitionHealth = [this, gallery, guard] {
        if (!guard)
            return;
        // The page's analysis object takes precedence; the gallery's action is used only when
        // there is none.
        if (PhotoAnalysis *analysis = m_state.analysis())
            analysis->showFaceRecognitionHealth();
        else
            gallery->actions().showFaceRecognitionHealth();
    };
    callbacks.movePhotosToTrash = [gallery, guard](const QList<CofraPhoto> &photos, std::function<void(int)> done) {
        if (!guard) {
            // Zero reports that no photos were moved.
            done(0);
            return;
        }
        gallery->actions().movePeoplePhotosToTrash(photos, std::move(done));
    };
    callbacks.embedded = embedded;
    return callbacks;
}

void PhotoHandoffs::openPeople()
{
    // People opened this way is a page of its own, hence false for embedded; the catalog is read
    // again when it closes.
    const QPointer<QObject> guard(&m_receiver);
    m_routes->openPeople(peopleCallbacks(false), [this, guard] {
        if (guard && m_state.isOpen())
            reloadCatalogMap();
    });
}
