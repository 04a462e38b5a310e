#include "photo_library/photo_library_state.h"

#include "core/diagnostics.h"
#include "core/json.h"
#include "database/database_helper.h"
#include "database/photo_index_store.h"
#include "photo_library/photo_analysis.h"
#include "photo_library/photo_filtering.h"
#include "photo_library/photo_folder_watching.h"
#include "photo_library/photo_identity_check.h"
#include "photo_library/photo_library_scanning.h"
#include "photo_library/photo_organizer_counts.h"
#include "photo_library/photo_sources_rail.h"
#include "photo_library/photo_startup_enrichment_run.h"
#include "photo_library/photo_startup_sequence.h"
#include "services/sync_service.h"

// Forwards to the page's scheduler and remembers which timers are pending, so that the
// teardown can cancel every one of them, also those of concerns that forgot their own.
class PhotoLibraryState::SchedulerScope final : public Scheduler {
public:
    explicit SchedulerScope(std::shared_ptr<Scheduler> inner) : m_inner(std::move(inner)) {}

    TimerId start(qint64 delayMs, std::function<void()> callback) override
    {
        auto id = std::make_shared<TimerId>(0);
        *id = m_inner->start(delayMs, [this, id, callback = std::move(callback)] {
            m_pending.remove(*id);
            if (!m_closed)
                callback();
        });
        m_pending.insert(*id);
        return *id;
    }
    void cancel(TimerId id) override
    {
        if (m_pending.remove(id))
            m_inner->cancel(id);
    }
    qint64 nowMilliseconds() const override { return m_inner->nowMilliseconds(); }

    void cancelAll()
    {
        m_closed = true;
        const QSet<TimerId> pending = std::exchange(m_pending, {});
        for (TimerId id : pending)
            m_inner->cancel(id);
    }

private:
    std::shared_ptr<Scheduler> m_inner;
    QSet<TimerId> m_pending;
    bool m_closed = false;
};

namespace {

template <typename T>
std::shared_ptr<T> orDefault(std::shared_ptr<T> value)
{
    return value ? value : std::make_shared<T>();
}

struct LoadResult {
    std::optional<QString> libraryRootPath;
    std::optional<QString> healthCache;
    SqlRows sources;
    QList<CofraPhoto> photos;
    PhotoPathSet hiddenMissingPaths;
    std::shared_ptr<PhotoFiltering::PhotoIndex> preparedIndex;
};

} // namespace

PhotoLibraryState::PhotoLibraryState(PhotosScreenServices services, QObject *parent)
    : QObject(parent), m_model(services.model ? services.model : PhotoLibraryModel::shared()),
      library(m_model->fields.indexedPhotos), catalog(m_model->fields), m_db(DatabaseHelper::instance()),
      m_services(std::move(services))
{
    m_services.model = m_model;
    if (!m_services.scheduler)
        m_services.scheduler = std::make_shared<QtScheduler>();
    if (!m_services.runner)
        m_services.runner = std::make_shared<ThreadedWorkRunner>();
    if (m_services.analysisEngines)
        m_analysis = std::make_unique<PhotoAnalysis>(*this, m_services);
    if (!m_services.identityCheck)
        m_services.identityCheck = std::make_shared<RelocationIdentityCheck>(m_db, this, m_services.recoveryPrompt);
    if (!m_services.folderWatching)
        m_services.folderWatching = std::make_shared<PhotoSourceWatching>(*this, m_services.folderWatcher);
    m_services.intake = orDefault(m_services.intake);
    m_services.embeddings = orDefault(m_services.embeddings);
    m_services.visualIndex = orDefault(m_services.visualIndex);
    if (!m_services.organizerCounts)
        m_services.organizerCounts = std::make_shared<PhotoOrganizerCountsLoader>(*this);
    if (!m_services.syncRegistration)
        m_services.syncRegistration = std::make_shared<PhotoSourceSyncFoundation>();
    m_services.diagnostics = orDefault(m_services.diagnostics);
    m_services.visualSearch = orDefault(m_services.visualSearch);
    m_scheduler = std::make_unique<SchedulerScope>(m_services.scheduler);
    m_syncService = std::make_unique<SyncService>(m_db);
    m_filtering = std::make_unique<PhotoFiltering>(*this);
    m_scanning = std::make_unique<PhotoLibraryScanning>(*this);
    m_enrichment = std::make_unique<PhotoStartupEnrichment>(*this);
    m_startup = std::make_unique<PhotoStartupSequence>(*this);
    connect(m_model.get(), &PhotoLibraryModel::recordsChanged, this, [this](const PhotoPathSet &paths) {
        if (!isOpen())
            return;
        // The page lets go of its copies of the list in view, the list is patched in place and
        // the gallery redrawn at once (before anything paints the released grid).
        emit viewListPatching();
        const bool patched = m_filtering->patchPaths(paths);
        health.healthCountsKey.reset();
        if (patched) {
            rebuild(PhotoRegion::Gallery);
        } else {
            clearFilteredPhotos();
            rebuild();
        }
    });
    connect(m_model.get(), &PhotoLibraryModel::replaced, this, [this] { followModel(); });
    connect(&m_db.changes(), &CatalogChangeNotifier::changed, this, [this](const CatalogChanges &changes) {
        if (!isOpen() || library.loading || scan.scanning)
            return;
        const bool photos = touches(changes, CatalogEntity::Photo);
        const bool sources = touches(changes, CatalogEntity::PhotoSource);
        if (!photos && !sources)
            return;
        IndexFollowUp &follow = m_indexFollowUp;
        follow.sources = follow.sources || sources;
        for (const CatalogChange &change : changes) {
            if (change.entity != CatalogEntity::Photo)
                continue;
            if (change.bulk || change.keys.isEmpty())
                follow.whole = true; // the writer did not name its rows (truncation, a REPLACE...)
            else if (!follow.whole)
                for (const QString &path : change.keys)
                    follow.paths.insert(path);
        }
        if (follow.paths.size() > PhotoLibraryModel::kMostRecordsReadOneByOne)
            follow.whole = true;
        if (follow.whole)
            follow.paths.clear();
        m_catalogFollowUp.start(*m_scheduler, 0, [this] { followIndexChanges(); });
    });
}

void PhotoLibraryState::noteBrowsing()
{
    view.lastBrowsingMs = scheduler().nowMilliseconds();
}

bool PhotoLibraryState::browsingRecently()
{
    return view.lastBrowsingMs && scheduler().nowMilliseconds() - *view.lastBrowsingMs < kBrowsingQuietMs;
}

void PhotoLibraryState::rebuild()
{
    m_filtering->forgetViewList();
    m_modelFollowUp.cancel(*m_scheduler);
    m_progressTimer.cancel(*m_scheduler);
    m_progressPending = false;
    emit changed();
    emit regionsChanged(PhotoRegion::All);
}

void PhotoLibraryState::rebuild(PhotoRegions regions)
{
    if (regions == PhotoRegions(PhotoRegion::All)) {
        rebuild();
        return;
    }
    emit changed();
    if (regions.testFlag(PhotoRegion::Progress)) {
        regions &= ~PhotoRegions(PhotoRegion::Progress);
        const qint64 now = m_scheduler->nowMilliseconds();
        const qint64 wait = m_lastProgressMs < 0 ? 0 : m_lastProgressMs + kProgressIntervalMs - now;
        if (wait <= 0) {
            m_progressTimer.cancel(*m_scheduler);
            m_progressPending = false;
            m_lastProgressMs = now;
            emit regionsChanged(PhotoRegion::Progress);
        } else if (!m_progressPending) {
            m_progressPending = true;
            m_progressTimer.start(*m_scheduler, wait, [this] {
                m_progressPending = false;
                m_lastProgressMs = m_scheduler->nowMilliseconds();
                if (isOpen())
                    emit regionsChanged(PhotoRegion::Progress);
            });
        }
    }
    if (regions)
        emit regionsChanged(regions);
}

void PhotoLibraryState::followModel()
{
    if (!isOpen() || library.loading)
        return;
    // Whole replacements made by the page itself are followed by its own rebuild, which
    // cancels this one; those the model made on its own are drawn here.
    m_modelFollowUp.start(*m_scheduler, 0, [this] {
        if (!isOpen())
            return;
        clearFilteredPhotos();
        health.healthCountsKey.reset();
        rebuild();
    });
}

void PhotoLibraryState::reloadLibrary()
{
    if (!isOpen() || library.loading || scan.scanning)
        return;
    m_indexFollowUp.whole = true;
    m_indexFollowUp.sources = true;
    m_indexFollowUp.paths.clear();
    followIndexChanges();
}

void PhotoLibraryState::followIndexChanges()
{
    IndexFollowUp &follow = m_indexFollowUp;
    if (!isOpen() || library.loading || scan.scanning || follow.reading)
        return;
    if (!follow.whole && !follow.sources && follow.paths.isEmpty())
        return;
    struct Read {
        std::optional<SqlRows> sources;
        std::optional<QList<CofraPhoto>> photos;                   // the whole index
        QList<CofraPhoto> rows;                                    // the rows of the paths asked for
        QStringList removed;                                       // the paths asked for without a row
        std::shared_ptr<PhotoFiltering::PhotoIndex> preparedIndex; // of the whole index
    };
    const bool whole = follow.whole;
    const bool sources = follow.sources || whole;
    const QStringList paths = whole ? QStringList() : QStringList(follow.paths.cbegin(), follow.paths.cend());
    follow = IndexFollowUp{};
    follow.reading = true;
    DatabaseHelper *db = &m_db;
    const auto next = [this] {
        m_indexFollowUp.reading = false;
        const IndexFollowUp &pending = m_indexFollowUp;
        if (pending.whole || pending.sources || !pending.paths.isEmpty())
            m_catalogFollowUp.start(*m_scheduler, 0, [this] { followIndexChanges(); });
    };
    std::optional<PhotoFiltering::IndexInputs> inputs;
    if (whole)
        inputs = m_filtering->indexInputs();
    runner().call<Read>(
        this,
        [db, whole, sources, paths, inputs = std::move(inputs), hidden = library.hiddenMissingPaths] {
            Read read;
            if (sources)
                read.sources = db->photoIndex().getPhotoSources();
            if (whole) {
                read.photos = db->photoIndex().getIndexedPhotos();
                read.preparedIndex = PhotoFiltering::prepareIndex(*read.photos, hidden, *inputs);
            } else if (!paths.isEmpty()) {
                read.rows = db->photoIndex().getIndexedPhotosByPaths(paths);
                PhotoPathSet present;
                for (const CofraPhoto &row : std::as_const(read.rows))
                    present.insert(row.filePath);
                for (const QString &path : paths)
                    if (!present.contains(path))
                        read.removed.append(path);
            }
            return read;
        },
        [this, next](Read read) {
            if (isOpen() && !scan.scanning) {
                if (read.photos)
                    model().setPhotos(std::move(*read.photos));
                // Whether the gallery's lists are made anew: rows changed in place are
                // patched and redrawn through the model's notice of their paths instead, and
                // a few photos added or taken out are patched into the lists here.
                bool lists = read.photos.has_value();
                bool spliced = false;
                if (!lists) {
                    m_filtering->prepareIndexSplice();
                    const bool followUpWaiting = m_modelFollowUp.isActive();
                    if (!model().updatePhotos(read.rows, read.removed)) {
                        if (const std::optional<PhotoIndexSplice> &splice = model().lastIndexSplice()) {
                            // The page lets go of its copies of the list in view first.
                            emit viewListPatching();
                            spliced = m_filtering->patchIndexSplice(*splice);
                        }
                        lists = !spliced;
                        // The model's notice of a new index is followed here, not by a rebuild.
                        if (spliced && !followUpWaiting)
                            m_modelFollowUp.cancel(*m_scheduler);
                    }
                }
                if (read.sources)
                    library.photoSources = std::move(*read.sources);
                if (lists)
                    clearFilteredPhotos();
                if (read.preparedIndex)
                    m_filtering->adoptPreparedIndex(std::move(read.preparedIndex));
                if (lists || read.sources) {
                    rebuild();
                } else if (spliced) {
                    health.healthCountsKey.reset();
                    rebuild(PhotoRegion::Gallery);
                }
            }
            next();
        },
        [next](const QString &error) {
            debugLine(QStringLiteral("PHOTO GALLERY"), QStringLiteral("library reload failed: %1").arg(error));
            next();
        });
}

PhotoLibraryState::~PhotoLibraryState()
{
    dispose();
}

void PhotoLibraryState::attachDomains(PhotoLibraryDomains domains)
{
    m_domains = std::move(domains);
}

void PhotoLibraryState::releaseDomains()
{
    m_domains = {};
}

void PhotoLibraryState::debugLine(const QString &prefix, const QString &message)
{
    diagnostics::print(prefix, message);
}

void PhotoLibraryState::load()
{
    if (m_loadStarted || m_disposed)
        return;
    m_loadStarted = true;
    DatabaseHelper *db = &m_db;
    // The gallery's per-photo index is made on the worker too, from copies of the derived
    // maps: the first filter then only filters and sorts.
    runner().call<LoadResult>(
        this,
        [db, inputs = m_filtering->indexInputs()] {
            LoadResult result;
            result.libraryRootPath = db->getSetting(QStringLiteral("photo_library_path"));
            result.healthCache = db->getSetting(QString::fromLatin1(PhotoHealthCounts::kSettingKey));
            result.sources = db->photoIndex().getPhotoSources();
            result.photos = db->photoIndex().getIndexedPhotos();
            const std::optional<QString> hidden = db->getSetting(
                QStringLiteral("photo_gallery_hidden_missing_paths_v1"));
            if (hidden && !hidden->isEmpty()) {
                const std::optional<Json> value = json::parse(*hidden);
                if (!value)
                    debugLine(QStringLiteral("PHOTO GALLERY"),
                              QStringLiteral("missing-path state unreadable: not valid JSON"));
                else if (value->is_array())
                    for (const Json &element : *value)
                        if (element.is_string())
                            result.hiddenMissingPaths.insert(element.get<QString>());
            }
            result.preparedIndex = PhotoFiltering::prepareIndex(result.photos, result.hiddenMissingPaths, inputs);
            return result;
        },
        [this](LoadResult result) {
            if (!isOpen())
                return;
            restorePersistedHealthCounts(result.healthCache);
            library.libraryRootPath = result.libraryRootPath;
            // The single-library setting is only left by older catalogs. Without it the first
            // registered source is the library's root for this visit, as a first scan would
            // make it, so the banner does not depend on whether this visit has scanned.
            if (!library.libraryRootPath)
                for (const SqlRow &row : result.sources)
                    if (const QString root = row.text(u"root_path").trimmed(); !root.isEmpty()) {
                        library.libraryRootPath = root;
                        break;
                    }
            library.photoSources = result.sources;
            model().setPhotos(result.photos);
            library.hiddenMissingPaths = result.hiddenMissingPaths;
            ++catalog.hiddenMissingIdentity;
            m_filtering->adoptPreparedIndex(std::move(result.preparedIndex));
            library.loading = false;
            m_loadedSources = std::move(result.sources);
            m_loadedPhotos = std::move(result.photos);
            m_awaitingFirstFrame = true;
            rebuild();
            m_services.folderWatching->watchPhotoSources(library.photoSources);
        },
        [this](const QString &error) {
            if (!isOpen())
                return;
            library.libraryError = error;
            library.loading = false;
            rebuild();
        });
}

void PhotoLibraryState::frameShown()
{
    if (!m_awaitingFirstFrame || !isOpen())
        return;
    m_awaitingFirstFrame = false;
    m_startup->start(m_loadedSources, m_loadedPhotos);
    m_loadedPhotos = {}; // the model holds the index (clear() would keep a buffer of its size)
}

void PhotoLibraryState::dispose()
{
    if (m_disposed)
        return;
    m_disposed = true;
    if (m_analysis)
        m_analysis->dispose(); // before the timers go: it ends what waits on them
    Scheduler &timers = *m_scheduler;
    embedding.sfaceTimer.cancel(timers);
    visualIndex.visualIndexTimer.cancel(timers);
    backlog.faceBacklogTimer.cancel(timers);
    selection.searchDebounceTimer.cancel(timers);
    watch.sourceRefreshRetryTimer.cancel(timers);
    for (const std::shared_ptr<ScheduledTimer> &timer : std::as_const(watch.watchDebounceTimers))
        if (timer)
            timer->cancel(timers);
    for (const std::shared_ptr<PhotoFolderWatchSubscription> &watcher : std::as_const(watch.sourceWatchers))
        if (watcher)
            watcher->cancel();
    m_services.folderWatching->stopAll();
    ++selection.visualSearchGeneration; // a visual search still under way publishes nothing
    m_catalogFollowUp.cancel(timers);
    m_modelFollowUp.cancel(timers);
    m_progressTimer.cancel(timers);
    m_scheduler->cancelAll(); // the start-up's pauses and anything else pending
}

void PhotoLibraryState::restorePersistedHealthCounts(const std::optional<QString> &text)
{
    if (text)
        health.counts.restoreFrom(*text);
}

QString PhotoLibraryState::photoDataCacheKey() const
{
    // The catalog map counts by its identity alone: records the model adds to it or takes
    // out of it one by one (an import over new photos) come with the paths they changed,
    // which the lists patch in place, and must not make every list anew.
    return QStringLiteral("%1:%2|%3|%4:%5|%6:%7|%8:%9")
        .arg(catalog.indexedPhotosIdentity)
        .arg(library.indexedPhotos.size())
        .arg(catalog.catalogByPathIdentity)
        .arg(catalog.faceNamesIdentity)
        .arg(catalog.faceNamesByPath.size())
        .arg(catalog.confirmedLocationsIdentity)
        .arg(locations.confirmedLocationPaths.size())
        .arg(catalog.recentlyAddedIdentity)
        .arg(catalog.recentlyAddedPaths.size());
}

void PhotoLibraryState::clearFilteredPhotos()
{
    selection.filteredPhotosKey.reset();
    selection.filteredPhotosCache.reset();
    m_filtering->forgetPhotoIndex(); // what was edited in place may be in it
}

Scheduler &PhotoLibraryState::scheduler()
{
    return *m_scheduler;
}
