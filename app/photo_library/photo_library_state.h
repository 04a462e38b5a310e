#pragma once

#include "core/ordered_map.h"
#include "core/scheduler.h"
#include "core/sql/sql_value.h"
#include "core/work_runner.h"
#include "models/cofra_photo.h"
#include "photo_library/photo_collaborators.h"
#include "photo_library/photo_library_types.h"
#include "photo_library/photo_selection_order.h"
#include "services/photo_library_model.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class DatabaseHelper;
class RecursiveFolderWatcher;
class SyncService;
class PhotoAnalysis;
class PhotoAnalysisEngines;
class PhotoFiltering;
class PhotoLibraryScanning;
class PhotoLocationData;
class PhotoLocationRecovery;
class PhotoMetadataWriteBack;
class PhotoPlaceNames;
class PhotoQuickEdits;
class PhotoStartupEnrichment;
class PhotoStartupSequence;
class PhotoTrashMoves;
class PhotoDuplicateTools;
class PhotoVisualSearch;

// ---------------------------------------------------------------------------------------
// The state of the photo library page: every field the page's concerns share, grouped by
// concern, and the controller that composes the concerns (scanning, start-up enrichment,
// the timed start-up). Headless: a QObject without widgets; PhotosPage draws it.
//
// The shell makes a new state each time the user opens the Photos page and disposes it
// when the user leaves, so every visit starts with a new load and a new start-up.
//
// Life of one visit:
//
//   constructed --load()--> Loading (loading = true)
//      |  reads, in order: "photo_library_path", the health counts cache, the source rows,
//      |  the index, the hidden-missing paths; then one rebuild, the folder watchers start
//      |  and the page is asked for its first frame
//      v
//   Loaded --frameShown()--> Start-up (the timed sequence, once; see PhotoStartupSequence)
//      |                       120 ms enrichment, 350 ms cloud-import rescans (awaited),
//      |                       280 ms sync registration, 450 ms organizer counts, 900 ms
//      |                       prune, 900 ms metadata backlog, 3 s face backlog with the
//      |                       recognition embeddings 8 s and the visual index 15 s later
//      v
//   Running (background passes by their own timers and flags; scans under `scanning`)
//      |
//      +--dispose()--> Closed: every timer and watcher of the page is cancelled, the
//                      visual-search generation is raised; callbacks of work still under
//                      way see isOpen() false and change nothing. Nothing is written.
//   A failed load sets libraryError, clears loading, and the start-up never runs.
//
// Following the catalog: a committed change of photos or sources made elsewhere (another
// screen, a restore) reloads the source rows and the index once things are idle; changes
// that arrive while the page loads or scans are its own and need nothing.
//
// "Rebuild" is the signal changed(): the page redraws from the fields. Each group's
// comment names who writes it; later concerns of the page add their methods in their own
// classes over these groups.
// ---------------------------------------------------------------------------------------

// The parts of the page a change may concern; the page redraws only those named.
enum class PhotoRegion : unsigned {
    Progress = 0x1, // the scan, face-pass and duplicate progress rows
    Chrome = 0x2,   // top bar, error line, banner and workspace navigation
    Gallery = 0x4,  // the photos shown in the open workspace (grid, folders, landing)
    All = 0x7,
};
Q_DECLARE_FLAGS(PhotoRegions, PhotoRegion)
Q_DECLARE_OPERATORS_FOR_FLAGS(PhotoRegions)

// Background face-recognition embeddings.
struct PhotoEmbeddingFields {
    ScheduledTimer sfaceTimer;
    bool sfaceRunning = false;
    bool sfacePausedForDialog = false;
    bool sfaceBacklogComplete = false;
    int sfaceSavedThisSession = 0;
    int sfaceBatchesThisSession = 0;
    int sfaceSkippedThisSession = 0;
    int sfaceFailedThisSession = 0;
    QString sfaceStatus = QStringLiteral("Preparing recognition backlog…");
};

// Background visual-search index.
struct PhotoVisualIndexFields {
    ScheduledTimer visualIndexTimer;
    bool visualIndexRunning = false;
    bool visualIndexPaused = false; // mirrors "visual_search_background_paused_v1"
    bool visualIndexStopped = false;
    int visualIndexedThisSession = 0;
    QString visualIndexStatus = QStringLiteral("Preparing visual search…");
};

// The library itself: sources and index (written by the load and the scans).
struct PhotoLibraryFields {
    std::optional<QString> libraryRootPath; // "photo_library_path"
    explicit PhotoLibraryFields(QList<CofraPhoto> &photos) : indexedPhotos(photos) {}
    SqlRows photoSources;                // source rows, in the catalog's order
    QSet<QString> collapsedSourceGroups; // "imports", "windows_cloud", "local"
    QList<CofraPhoto> &indexedPhotos;    // the photo library model's index
    PhotoPathSet hiddenMissingPaths;     // "photo_gallery_hidden_missing_paths_v1"
    bool loading = true;
    std::optional<QString> libraryError;
};

// Automatic intake backlogs.
struct PhotoBacklogFields {
    bool metadataBacklogRunning = false;
    bool faceBacklogRunning = false;
    bool faceBacklogPaused = false;
    // The automatic face backlog runs as passes of a few photos each, one after the other
    // until no photo is pending; saved and pending count the whole run (the passes so far).
    int faceBacklogSaved = 0;
    int faceBacklogPending = 0;
    int faceBacklogSetAside = 0;        // photos that could not be decoded at their current version
    bool faceBacklogContinuing = false; // photos are left: the next pass is due
    ScheduledTimer faceBacklogTimer;    // the next pass (or the next look at a busy page)
};

// The running source scan (see PhotoLibraryScanning for its states).
struct PhotoScanFields {
    bool scanning = false;
    bool scanCancelRequested = false;
    QString scanStatus;
    std::optional<double> scanProgress; // none: an indeterminate indicator
};

// Duplicate scans and the organizer counts of the gallery.
struct PhotoCountFields {
    bool exactDuplicateScanRunning = false;
    bool possibleDuplicateScanRunning = false;
    int duplicateScanDone = 0;
    int duplicateScanTotal = 0;
    int possibleDuplicateScanGeneration = 0;
    std::optional<qint64> possibleDuplicateCount; // "photo_possible_duplicate_count"
    qint64 unconfirmedFaceCount = 0;
    qint64 photoTrashCount = 0;
    qint64 duplicateTrashCount = 0;
    qint64 identifiedPeopleCount = 0;
    qint64 photosWithFacesCount = 0;
    qint64 photosWithResolvedFacesCount = 0;
};

// What the gallery shows: workspace, folder, source filter, sort and filters.
struct PhotoViewFields {
    QString currentFolder; // relative to its source; "" is the top level
    QSet<QString> expandedFolders;
    bool selectionMode = false;
    bool showAllPhotosGrid = true;
    QString workspace = QStringLiteral("photos");
    QSet<QString> dashboardFilters;
    std::optional<qint64> selectedSourceId;
    int sourceFilterGeneration = 0;
    int galleryScrollToTopRequests = 0; // the grid jumps to the top when this changes
    QString photoSort = QStringLiteral("date_newest");
    QString folderFilter = QStringLiteral("all");
    QString thumbnailFilter = QStringLiteral("all");
    // When the user last scrolled, dragged or typed on the page (the page's clock); the
    // background passes give way to browsing, not to an open page.
    std::optional<qint64> lastBrowsingMs;
};

// Selection, search and the filtered-list cache.
struct PhotoSelectionFields {
    bool searchSelectionMode = false;
    PhotoSelectionOrder selectedPhotoPaths; // in the order selected
    int gridRefresh = 0;
    std::optional<QString> selectionAnchorPath;
    QString searchText; // the text of the search box
    ScheduledTimer searchDebounceTimer;
    QString searchQuery; // trimmed, lower case
    PhotoPathSet visualSearchPaths;
    int visualSearchResultVersion = 0;
    int visualSearchGeneration = 0;
    std::optional<QString> filteredPhotosKey;
    std::optional<QList<CofraPhoto>> filteredPhotosCache;
};

// Albums, favourites and folder covers.
struct PhotoAlbumFields {
    OrderedMap<PhotoAlbum> albums; // "photo_virtual_albums", in insertion order
    std::optional<QString> openAlbumId;
    PhotoPathSet favoritePaths;
    OrderedMap<QString> folderCovers; // "photo_folder_covers", in member order
};

// Health counts of the dashboard.
struct PhotoHealthFields {
    std::optional<QString> healthCountsKey;
    PhotoHealthCounts counts;
};

// A folder-watch subscription of one source.
class PhotoFolderWatchSubscription {
public:
    virtual ~PhotoFolderWatchSubscription() = default;
    virtual void cancel() = 0;
};

// Folder watching and queued source refreshes.
struct PhotoWatchFields {
    QMap<qint64, std::shared_ptr<PhotoFolderWatchSubscription>> sourceWatchers;
    QMap<qint64, std::shared_ptr<ScheduledTimer>> watchDebounceTimers;
    QMap<qint64, PhotoPathSet> pendingWatchDeletes;
    QMap<qint64, QHash<QString, QString>> pendingWatchMoves; // old path -> new path
    QMap<qint64, PhotoPathSet> pendingWatchCreates;
    QSet<qint64> watchFullRescanSources;
    QList<qint64> pendingSourceRefreshes; // in insertion order, each source once
    ScheduledTimer sourceRefreshRetryTimer;
    bool drainingSourceRefreshes = false;
};

// Locations, the map and reverse geocoding (the catalog review writes most of them).
struct PhotoLocationFields {
    PhotoPathSet confirmedLocationPaths; // "photo_confirmed_location_paths"
    QHash<QString, QString> friendlyLocationByPath;
    QMap<QString, QString> friendlyLocationByCoordinate;
    // While the start-up reads the stored label cache, reverse lookups wait in their queue;
    // friendlyCacheLoaded (set by the place names) lets them go once it is in.
    bool friendlyCacheLoading = false;
    std::function<void()> friendlyCacheLoaded;
    QHash<QString, PhotoMapPlacement> assignedMapLocations; // "photo_assigned_map_locations"
    std::optional<CofraPhoto> mapSelectedPhoto;
    QList<CofraPhoto> mapSelectedGroup;
    int mapPanelRefresh = 0;
    std::optional<QList<CofraPhoto>> mapSortedGroupCache;
    std::optional<QList<CofraPhoto>> mapSortedGroupSource;
    PhotoPathSet locationReviewSelection;
    bool locationBatchBusy = false;
};

// The collaborators of the page; each left empty gets its do-nothing default.
class PhotoMetadataBacklog;

struct PhotosScreenServices {
    std::shared_ptr<Scheduler> scheduler; // default: QtScheduler
    std::shared_ptr<WorkRunner> runner;   // default: ThreadedWorkRunner
    std::shared_ptr<PhotoIdentityCheck> identityCheck;
    std::shared_ptr<PhotoFolderWatching> folderWatching;
    std::shared_ptr<PhotoIntake> intake;
    std::shared_ptr<PhotoBackgroundEmbeddings> embeddings;
    std::shared_ptr<PhotoVisualIndex> visualIndex;
    std::shared_ptr<PhotoOrganizerCounts> organizerCounts;
    PhotoTrashEntryCounter trashEntryCounts; // what the organizer counts read of the trashes
    std::shared_ptr<PhotoRecoveryPrompt> recoveryPrompt;
    std::shared_ptr<RecursiveFolderWatcher> folderWatcher; // none: sources are not watched
    std::shared_ptr<PhotoSourceSyncRegistration> syncRegistration;
    std::shared_ptr<PhotoScanDiagnosticPresenter> diagnostics;
    // With engines, the page's own automatic analysis fills the intake, embeddings and
    // visual index left empty above; without, they keep their do-nothing defaults.
    std::shared_ptr<PhotoAnalysisEngines> analysisEngines;
    std::shared_ptr<PhotoVisualSearch> visualSearch; // the gallery search's visual half
    // The index and catalog records the page shows; default: the process's model.
    std::shared_ptr<PhotoLibraryModel> model;
    // The metadata backlog the page starts and follows; default: the process's backlog.
    std::shared_ptr<PhotoMetadataBacklog> metadataBacklog;
};

// The domains the page composes over the library (the trashes, the duplicate tools and the
// locations), each in its own library above this one. The page state that owns a library
// state attaches them once; the library's own concerns never need them.
struct PhotoLibraryDomains {
    std::shared_ptr<PhotoTrashMoves> trash;
    std::shared_ptr<PhotoDuplicateTools> duplicates;
    std::shared_ptr<PhotoLocationData> locationData;
    std::shared_ptr<PhotoPlaceNames> placeNames;
    std::shared_ptr<PhotoQuickEdits> quickEdits;
    std::shared_ptr<PhotoLocationRecovery> locationRecovery;
    std::shared_ptr<PhotoMetadataWriteBack> metadataWriteBack;
};

class PhotoLibraryState : public QObject {
    Q_OBJECT
public:
    explicit PhotoLibraryState(PhotosScreenServices services = {}, QObject *parent = nullptr);
    ~PhotoLibraryState() override;

private:
    std::shared_ptr<PhotoLibraryModel> m_model; // before the fields that refer to it

public:
    // The fields, by concern.
    PhotoEmbeddingFields embedding;
    PhotoVisualIndexFields visualIndex;
    PhotoLibraryFields library;
    PhotoBacklogFields backlog;
    PhotoScanFields scan;
    PhotoCountFields counts;
    PhotoViewFields view;
    PhotoSelectionFields selection;
    PhotoAlbumFields albums;
    // Catalog records and the maps derived from them: the photo library model's fields.
    // The page writes them through the model's setters, which drop what is derived.
    PhotoCatalogFields &catalog;
    PhotoHealthFields health;
    PhotoWatchFields watch;
    PhotoLocationFields locations;

    DatabaseHelper &db() const { return m_db; }
    SyncService &syncService() const { return *m_syncService; }
    const PhotosScreenServices &services() const { return m_services; }
    Scheduler &scheduler();
    // The user scrolled, dragged or typed on the page just now.
    void noteBrowsing();
    // Whether the user browsed within the last kBrowsingQuietMs.
    static constexpr qint64 kBrowsingQuietMs = 1500;
    bool browsingRecently();
    WorkRunner &runner() { return *m_services.runner; }
    PhotoLibraryModel &model() const { return *m_model; }

    PhotoFiltering &filtering() { return *m_filtering; }
    PhotoLibraryScanning &scanning() { return *m_scanning; }
    PhotoStartupEnrichment &enrichment() { return *m_enrichment; }
    PhotoStartupSequence &startup() { return *m_startup; }
    // The Photo Trash and Duplicate Trash moves and dialogs; the duplicate scans.
    PhotoTrashMoves &trash() { return *m_domains.trash; }
    PhotoDuplicateTools &duplicates() { return *m_domains.duplicates; }
    // The catalog review: location stores, place names, tile quick edits.
    PhotoLocationData &locationData() { return *m_domains.locationData; }
    PhotoPlaceNames &placeNames() { return *m_domains.placeNames; }
    PhotoQuickEdits &quickEdits() { return *m_domains.quickEdits; }
    // The repairs: location recovery batches and the metadata write-back.
    PhotoLocationRecovery &locationRecovery() { return *m_domains.locationRecovery; }
    PhotoMetadataWriteBack &metadataWriteBack() { return *m_domains.metadataWriteBack; }
    // The automatic analysis, or nullptr when the page has no analysis engines.
    PhotoAnalysis *analysis() { return m_analysis.get(); }

    // The initial load (the page calls it once it is set up).
    void load();
    // The page has shown its first frame after the load: the timed start-up begins (once).
    void frameShown();
    // Leaving the page: cancels every timer and watcher; afterwards nothing changes.
    void dispose();
    bool isOpen() const { return !m_disposed; }
    // Whether a redraw of what the model or the catalog changed is still to come.
    bool modelFollowUpPending() const { return m_modelFollowUp.isActive() || m_catalogFollowUp.isActive(); }
    bool awaitingFirstFrame() const { return m_awaitingFirstFrame; }

    // Sets the seven health counts from the cached JSON (nothing for blank or malformed).
    void restorePersistedHealthCounts(const std::optional<QString> &text);

    // The photo-data key of the filtered-list cache: object identities and counts of the
    // index, the identity names, the confirmed locations and the recently added paths, and
    // the identity of the catalog map (whose per-path changes the lists patch).
    QString photoDataCacheKey() const;
    void clearFilteredPhotos();
    // Re-reads the source rows and the whole index after a change made elsewhere.
    void reloadLibrary();

    // Debug line of the page's own prefix ("PHOTO SCAN", ...).
    static void debugLine(const QString &prefix, const QString &message);

signals:
    // The rebuild: the page redraws from the fields.
    void changed();
    // The regions of the page to redraw (changed() comes with each): a rebuild names all of
    // them; progress and per-photo catalog updates only theirs, progress a few times a second.
    void regionsChanged(PhotoRegions regions);
    // The list in view is about to be patched in place: whoever keeps a copy of it lets go
    // (a redraw of the gallery follows at once).
    void viewListPatching();
    // A short message for the page's message bar.
    void message(const QString &text);
    // A message that stays up for the given time.
    void timedMessage(const QString &text, int milliseconds);

public:
    void rebuild();
    // A redraw of some regions only: Progress at most a few times a second, the others at
    // once (fields that change the gallery's lists must go through rebuild()).
    void rebuild(PhotoRegions regions);
    static constexpr qint64 kProgressIntervalMs = 250;

protected:
    // The page state attaches its domains once, right after construction, and lets them go
    // before the library state itself goes.
    void attachDomains(PhotoLibraryDomains domains);
    void releaseDomains();

private:
    class SchedulerScope;

    DatabaseHelper &m_db;
    PhotosScreenServices m_services;
    std::unique_ptr<SchedulerScope> m_scheduler; // tracks this page's timers
    std::unique_ptr<SyncService> m_syncService;
    std::unique_ptr<PhotoFiltering> m_filtering;
    std::unique_ptr<PhotoLibraryScanning> m_scanning;
    std::unique_ptr<PhotoStartupEnrichment> m_enrichment;
    std::unique_ptr<PhotoStartupSequence> m_startup;
    std::unique_ptr<PhotoAnalysis> m_analysis;
    PhotoLibraryDomains m_domains;
    bool m_disposed = false;
    bool m_loadStarted = false;
    bool m_awaitingFirstFrame = false;
    ScheduledTimer m_catalogFollowUp; // coalesces the notices of one burst of changes
    ScheduledTimer m_modelFollowUp;   // coalesces what the model changed on its own
    ScheduledTimer m_progressTimer;   // the next progress redraw
    qint64 m_lastProgressMs = -1;
    bool m_progressPending = false;
    void followModel();
    // What the photo and source notices since the last read of the index asked for: the
    // paths whose index rows are read again, or the whole index, and the source rows. One
    // read runs at a time; notices that come meanwhile wait for the next.
    struct IndexFollowUp {
        PhotoPathSet paths;
        bool whole = false;
        bool sources = false;
        bool reading = false;
    };
    IndexFollowUp m_indexFollowUp;
    void followIndexChanges();
    SqlRows m_loadedSources;
    QList<CofraPhoto> m_loadedPhotos;
};
