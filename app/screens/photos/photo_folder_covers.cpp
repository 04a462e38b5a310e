/*
 * Works out from the page state whether the landing shows folder cards or photos, and what titles,
 * counts, lists and columns go with it. Photos arrive through the gallery's folder model, which
 * walks the filtered list; the functions here narrow, group or sort them. The actions change the
 * shared state first and then call rebuild, so the next drawing reads the new values. Picking or
 * resetting a cover goes through store, which runs the edit on the state's runner and replaces the
 * covers in the page state when the result comes back.
 */
#include "screens/photos/photo_folder_covers.h"

#include "catalog_edits/photo_album_edits.h"
#include "core/paths.h"
#include "database/database_helper.h"
#include "screens/photos/photo_gallery.h"
#include "screens/photos/photos_screen_state.h"

#include <QDir>

#include <algorithm>

namespace {

QString counted(qsizetype count, const QString &noun)
{
    return QStringLiteral("%1 %2").arg(count).arg(noun);
}

} // namespace

PhotoFolderCovers::PhotoFolderCovers(PhotosScreenState &state, PhotoGallery &gallery)
    : m_state(state), m_gallery(gallery)
{}

// Search text made of spaces alone does not count as a search. The current folder is not tested
// either, so a set folder does not by itself switch to photo mode.
bool PhotoFolderCovers::photoMode() const
{
    return !m_state.selection.searchText.trimmed().isEmpty() || m_state.view.showAllPhotosGrid
           || !m_state.view.dashboardFilters.isEmpty() || m_state.view.selectedSourceId.has_value();
}

// A search takes precedence over the folder: searching inside "Trips/Rome" gives "SEARCH RESULTS",
// while without a search the same folder gives "ROME".
QString PhotoFolderCovers::title() const
{
    if (!photoMode())
        return QStringLiteral("FOLDERS");
    if (!m_state.selection.searchText.trimmed().isEmpty())
        return QStringLiteral("SEARCH RESULTS");
    const QStringList segments = photo_folders::folderSegments(m_state.view.currentFolder);
    return segments.isEmpty() ? QStringLiteral("ALL PHOTOS") : segments.constLast().toUpper();
}

QString PhotoFolderCovers::countText() const
{
    if (photoMode())
        return counted(landingPhotos().size(), QStringLiteral("photos"));
    return counted(folders().folders.size(), QStringLiteral("folders"));
}

QString PhotoFolderCovers::informationLine() const
{
    if (!photoMode())
        return QString();
    const QString search = m_state.selection.searchText.trimmed();
    if (!search.isEmpty())
        return QStringLiteral("Showing matches for “%1”").arg(search);
    if (m_state.view.dashboardFilters.isEmpty() && !m_state.view.selectedSourceId)
        return QString();
    // With both a source and dashboard filters set, the source wording wins.
    return m_state.view.selectedSourceId ? QStringLiteral("Filtered by photo source")
                                         : QStringLiteral("Filtered photo results");
}

bool PhotoFolderCovers::showsFolderFilter() const
{
    return photoMode() && !m_state.view.currentFolder.isEmpty();
}

// Each named filter keeps the photos that lack the detail. A photo without a catalog record lacks
// all of them and passes, text of spaces counts as missing, and an unrecognised filter lets
// everything through.
bool PhotoFolderCovers::passesFolderFilter(const QString &filter, const PhotoCatalogMetadata *record)
{
    if (filter == QLatin1String("no_people"))
        return !record || record->people.isEmpty();
    if (filter == QLatin1String("no_date"))
        return !record || record->approximateDate.trimmed().isEmpty();
    if (filter == QLatin1String("no_location"))
        return !record || record->location.trimmed().isEmpty();
    if (filter == QLatin1String("no_description"))
        return !record || record->description.trimmed().isEmpty();
    return true;
}

QString PhotoFolderCovers::folderFilterLabel(const QString &filter)
{
    if (filter == QLatin1String("no_people"))
        return QStringLiteral("No People");
    if (filter == QLatin1String("no_date"))
        return QStringLiteral("No Date");
    if (filter == QLatin1String("no_location"))
        return QStringLiteral("No Location");
    if (filter == QLatin1String("no_description"))
        return QStringLiteral("No Description");
    return QStringLiteral("Filter");
}

// Outside a folder the folder filter is skipped even if one is still set, matching
// showsFolderFilter(), which hides its menu there. The thumbnail filter applies in both cases.
QList<CofraPhoto> PhotoFolderCovers::landingPhotos() const
{
    const QString &folder = m_state.view.currentFolder;
    const QString &filter = m_state.view.folderFilter;
    QList<CofraPhoto> photos;
    // A return inside this callback skips one photo; the walk goes on with the next.
    m_gallery.folders().forEachFilteredPhoto([&](const CofraPhoto &photo) {
        if (!folder.isEmpty()) {
            if (!photo_folders::folderHolds(folder, photo.relativeFolder))
                return;
            const auto record = m_state.catalog.catalogByPath.constFind(photo.filePath);
            if (!passesFolderFilter(filter, record == m_state.catalog.catalogByPath.constEnd() ? nullptr : &*record))
                return;
        }
        if (m_thumbnailFilter && !m_thumbnailFilter(photo))
            return;
        photos.append(photo);
    });
    return m_gallery.sortedPhotos(std::move(photos));
}

// One walk over the filtered photos gathers counts, first photos and matching covers. For photos
// in Rome, Oslo, Rome the order list is Rome, Oslo with counts 2 and 1, and the sort then puts
// Oslo first. Photos lying directly in a source root have no top-level folder and are left out.
PhotoFolderCovers::Folders PhotoFolderCovers::folders() const
{
    Folders result;
    QStringList order;
    QHash<QString, int> counts;
    QHash<QString, CofraPhoto> first;
    QHash<QString, CofraPhoto> chosen;
    // The stored covers by the platform's path rules (letter case aside on Windows).
    QHash<QString, QString> coverKeys;
    // The stored paths are turned into keys once, before the walk, instead of once for each photo.
    // Both sides of the later comparison must go through the same cleanPath and pathKey steps, or
    // equal files could compare as different.
    for (auto it = m_state.albums.folderCovers.constBegin(); it != m_state.albums.folderCovers.constEnd(); ++it)
        coverKeys.insert(it.key(), paths::pathKey(QDir::cleanPath(it.value())));
    m_gallery.folders().forEachFilteredPhoto([&](const CofraPhoto &photo) {
        const std::optional<QString> top = photo_folders::topLevelFolderForPhoto(photo);
        if (!top)
            return;
        auto count = counts.find(*top);
        if (count == counts.end()) {
            order.append(*top);
            counts.insert(*top, 1);
            first.insert(*top, photo);
        } else {
            ++*count;
        }
        // Once a folder's cover has been found, its remaining photos skip the path comparison.
        if (!chosen.contains(*top)) {
            const auto cover = coverKeys.constFind(*top);
            if (cover != coverKeys.constEnd() && paths::pathKey(QDir::cleanPath(photo.filePath)) == *cover)
                chosen.insert(*top, photo);
        }
    });
    for (const QString &name : order) {
        result.folders.append({name, name, counts.value(name)});
        // A cover that the current filter hides never entered chosen, so the folder falls back to
        // its first photo in walk order.
        result.representative.insert(name, chosen.value(name, first.value(name)));
    }
    std::stable_sort(result.folders.begin(), result.folders.end(),
                     [](const PhotoFolder &a, const PhotoFolder &b) { return a.name.toLower() < b.name.toLower(); });
    return result;
}

// At width 600 this gives 4 columns, or 3 while searching; at 519 it gives 2 either way.
int PhotoFolderCovers::photoColumns(int width, bool searching)
{
    if (width >= 700)
        return searching ? 3 : 5;
    if (width >= 520)
        return searching ? 3 : 4;
    return 2;
}

int PhotoFolderCovers::folderColumns(int width)
{
    return width >= 700 ? 5 : width >= 520 ? 4 : 2;
}

void PhotoFolderCovers::pressModeButton()
{
    PhotoViewFields &view = m_state.view;
    if (!photoMode()) {
        view.showAllPhotosGrid = true;
        m_state.rebuild();
        return;
    }
    // Turning the grid flag off is not enough to leave photo mode: a search, a dashboard filter or
    // a source would keep photoMode() true, so those are dropped as well.
    const bool filtered = !m_state.selection.searchText.trimmed().isEmpty() || !view.dashboardFilters.isEmpty()
                          || view.selectedSourceId.has_value();
    view.showAllPhotosGrid = false;
    view.currentFolder.clear();
    if (filtered) {
        m_state.selection.searchText.clear();
        m_state.selection.searchQuery.clear();
        view.dashboardFilters.clear();
        view.selectedSourceId.reset();
    }
    m_state.clearFilteredPhotos();
    m_state.rebuild();
}

// The grid flag is what makes photoMode() true here, since the folder path alone does not. The
// scroll request is raised before the rebuild so that the rebuilt page already carries it.
void PhotoFolderCovers::openFolder(const PhotoFolder &folder)
{
    m_gallery.folders().scrollGalleryToTop();
    m_state.view.currentFolder = folder.path;
    m_state.view.showAllPhotosGrid = true;
    m_state.clearFilteredPhotos();
    m_state.rebuild();
}

// Adds the landing photos to whatever is already selected. Selection mode is turned on even when
// the list is empty, but the anchor then stays where it was.
void PhotoFolderCovers::selectAll()
{
    const QList<CofraPhoto> photos = landingPhotos();
    m_state.view.selectionMode = true;
    for (const CofraPhoto &photo : photos)
        m_state.selection.selectedPhotoPaths.insert(photo.filePath);
    if (!photos.isEmpty())
        m_state.selection.selectionAnchorPath = photos.first().filePath;
    ++m_state.selection.gridRefresh;
    m_state.rebuild();
}

// Empties the selection and its anchor but leaves selection mode on.
void PhotoFolderCovers::clearSelected()
{
    m_state.selection.selectedPhotoPaths.clear();
    m_state.selection.selectionAnchorPath.reset();
    ++m_state.selection.gridRefresh;
    m_state.rebuild();
}

QList<CofraPhoto> PhotoFolderCovers::coverCandidates(const PhotoFolder &folder) const
{
    QList<CofraPhoto> photos;
    // The empty path is ruled out first because folderHolds() treats it as holding every photo.
    for (const CofraPhoto &photo : m_state.library.indexedPhotos)
        if (!folder.path.isEmpty() && photo_folders::folderHolds(folder.path, photo.relativeFolder))
            photos.append(photo);
    return m_gallery.sortedPhotos(std::move(photos));
}

std::optional<QString> PhotoFolderCovers::storedCover(const QString &folder) const
{
    const auto cover = m_state.albums.folderCovers.constFind(folder);
    if (cover == m_state.albums.folderCovers.constEnd())
        return std::nullopt;
    return *cover;
}

QString PhotoFolderCovers::toJson(const OrderedMap<QString> &covers)
{
    return catalog_edits::encodeFolderCovers(covers);
}

void PhotoFolderCovers::setFolderCover(const CofraPhoto &photo)
{
    const std::optional<QString> key = photo_folders::topLevelFolderForPhoto(photo);
    if (!key || key->isEmpty())
        return;
    const QString path = photo.filePath;
    // Key and path are captured by value because the edit runs later, when the caller's photo may
    // be gone. The two-argument arg() fills both places in one pass, so a "%2" inside a file name
    // stays as it is.
    store([key = *key, path](OrderedMap<QString> &covers) { covers.insert(key, path); },
          QStringLiteral("\"%1\" is now the cover for %2.").arg(photo.fileName, *key));
}

void PhotoFolderCovers::resetFolderCover(const PhotoFolder &folder)
{
    if (!m_state.albums.folderCovers.contains(folder.path))
        return;
    store([key = folder.path](OrderedMap<QString> &covers) { covers.remove(key); },
          QStringLiteral("%1 cover reset to automatic.").arg(folder.name));
}

void PhotoFolderCovers::store(std::function<void(OrderedMap<QString> &)> change, QString message)
{
    // The change is made to the covers as stored, read in the same transaction: a relink
    // may have rewritten a cover's path since the page read them, and the page's older
    // copy must not be written back over it.
    DatabaseHelper *db = &m_state.db();
    PhotosScreenState *state = &m_state;
    // The counter rises here and again in whichever callback runs, so a completed write moves it
    // by two, for example from 0 to 2.
    ++m_writeEvents;
    m_state.runner().call<OrderedMap<QString>>(
        &m_receiver, [db, change = std::move(change)] { return catalog_edits::editFolderCovers(*db, change); },
        [this, state, message](OrderedMap<QString> covers) {
            // Counted before the check for an open page, so that the end of a write registers even
            // after the page has closed.
            ++m_writeEvents;
            if (!state->isOpen())
                return;
            // The map returned by the edit replaces the page's copy before the rebuild, which
            // picks the folder pictures from it.
            state->albums.folderCovers = std::move(covers);
            state->rebuild();
            emit state->message(message);
        },
        [this](const QString &error) {
            ++m_writeEvents;
            PhotosScreenState::debugLine(QStringLiteral("PHOTO GALLERY"),
                                         QStringLiteral("folder cover not saved: %1").arg(error));
        });
}
