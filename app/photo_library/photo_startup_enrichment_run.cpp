#include "photo_library/photo_startup_enrichment_run.h"

#include "core/async.h"
#include "core/heap_release.h"
#include "database/database_helper.h"
#include "database/photo_metadata_store.h"
#include "database/photo_person_name_store.h"
#include "photo_library/photo_library_state.h"
#include "photo_library/photo_startup_enrichment.h"

#include <memory>
#include <thread>

namespace {

struct CatalogStage {
    PhotoCatalogByPath catalog;
    PhotoHealthCounts counts;
    // The stored place labels, read with the catalog so that no tile queues a lookup the
    // cache could answer.
    QMap<QString, QString> friendlyLabels;
};

struct DerivedStage {
    PhotoDerivedMaps maps;
    // Read and prepared for the details while the maps were worked out; null when that read
    // failed (the details then read them again, and fail as they would have).
    std::shared_ptr<const photo_enrichment::PreparedIdentities> identities;
};

// The derived maps, with the identity sources read and prepared beside them on a thread of
// their own: the maps take no catalog reads, so the connection is free for those meanwhile.
DerivedStage deriveAndReadSources(DatabaseHelper &db, const QList<CofraPhoto> &indexed,
                                  const PhotoCatalogByPath &catalog)
{
    DerivedStage stage;
    std::jthread reader([&db, &stage] {
        try {
            stage.identities = photo_enrichment::prepareIdentities(photo_enrichment::loadIdentitySources(db));
        } catch (...) {
        }
    });
    PhotoDerivedMaps maps = photo_enrichment::buildDerivedMaps(indexed, catalog);
    reader.join();
    stage.maps = std::move(maps);
    return stage;
}

// The field keeps being the same map; only its contents are replaced.
template <typename Map>
void replaceContents(Map &target, Map source)
{
    target = std::move(source);
}

} // namespace

void PhotoStartupEnrichment::fail(const QString &error)
{
    m_photos = {};
    if (m_state.locations.friendlyCacheLoading)
        photo_enrichment::adoptFriendlyGpsCache(m_state.locations, {});
    PhotoLibraryState::debugLine(QStringLiteral("Background Photos startup enrichment failed"), error);
}

void PhotoStartupEnrichment::start(const QList<CofraPhoto> &photos)
{
    if (!m_state.isOpen())
        return;
    m_photos = photos;
    m_stagesDone = 0;
    DatabaseHelper *db = &m_state.db();
    const PhotoHealthCounts carried = m_state.health.counts;
    // Lookups wait until the stored labels are in (the model may already hold the catalog
    // of an earlier visit, so tiles can ask before the read below ends).
    m_state.locations.friendlyCacheLoading = true;
    m_state.runner().call<CatalogStage>(
        &m_state,
        [db, photos, carried] {
            CatalogStage stage;
            stage.friendlyLabels = photo_enrichment::loadFriendlyGpsCacheChunks(*db);
            stage.catalog = db->photoMetadata().getAllPhotoCatalogMetadataByPath(photos);
            stage.counts = carried;
            photo_enrichment::countHealth(photos, stage.catalog, stage.counts);
            return stage;
        },
        [this, db](CatalogStage stage) {
            if (!m_state.isOpen())
                return;
            m_state.model().setCatalog(stage.catalog);
            photo_enrichment::adoptFriendlyGpsCache(m_state.locations, stage.friendlyLabels);
            m_state.health.counts = stage.counts;
            m_state.health.healthCountsKey = m_state.photoDataCacheKey();
            m_stagesDone = 1;
            m_state.rebuild();

            // The work gets its own copy: the page may close before it runs.
            const QString countsKey = QString::fromLatin1(PhotoHealthCounts::kSettingKey);
            const auto countsJson = m_state.health.counts.toJson();
            m_state.runner().run(
                &m_state, [db, countsKey, countsJson] { db->setSetting(countsKey, countsJson); },
                [this](std::exception_ptr error) {
                    if (error)
                        fail(WorkRunner::errorText(error));
                });

            const PhotoCatalogByPath catalog = stage.catalog;
            const QList<CofraPhoto> indexed = m_photos;
            const quint64 builtAt = m_state.model().revision();
            m_state.runner().call<DerivedStage>(
                &m_state, [db, indexed, catalog] { return deriveAndReadSources(*db, indexed, catalog); },
                [this, db, catalog, builtAt](DerivedStage stage) {
                    if (!m_state.isOpen())
                        return;
                    // Shared by the steps still to come; emptied on a worker after the last.
                    const auto derived = std::make_shared<PhotoDerivedMaps>(stage.maps);
                    const std::shared_ptr<const photo_enrichment::PreparedIdentities> identities = stage.identities;
                    m_state.model().setDerivedMaps(std::move(stage.maps), builtAt);
                    m_state.clearFilteredPhotos();
                    m_stagesDone = 2;
                    m_state.rebuild();

                    m_state.scheduler().start(kDetailsPause, [this, db, catalog, derived, identities, builtAt] {
                        if (!m_state.isOpen())
                            return;
                        const QList<CofraPhoto> indexed = m_photos;
                        m_state.runner().call<photo_enrichment::EnrichmentDetails>(
                            &m_state,
                            [db, indexed, catalog, derived, identities] {
                                return identities
                                           ? photo_enrichment::loadDetails(*db, indexed, catalog, *derived, *identities)
                                           : photo_enrichment::loadDetails(*db, indexed, catalog, *derived);
                            },
                            [this, catalog, derived, builtAt](photo_enrichment::EnrichmentDetails details) {
                                if (!m_state.isOpen())
                                    return;
                                PhotoLibraryModel &model = m_state.model();
                                PhotoCatalogFields &fields = m_state.catalog;
                                // The map read at the start, unless a record changed since:
                                // the model then holds newer ones.
                                const bool untouched = model.revision() == builtAt;
                                if (untouched) {
                                    // The maps in place are the ones the details
                                    // were worked out from; only the names and
                                    // the texts that hold them are new.
                                    model.setCatalog(catalog);
                                    model.setFaceNames(std::move(details.identityNames), std::move(details.searchText),
                                                       builtAt);
                                } else {
                                    model.setFaceNames(details.identityNames);
                                    PhotoDerivedMaps complete = *derived;
                                    complete.searchText = details.searchText;
                                    // The search texts hold the new identity names already.
                                    model.setDerivedMaps(std::move(complete), builtAt);
                                }
                                fields.recentlyAddedPaths = details.recentlyAddedPaths;
                                ++fields.recentlyAddedIdentity;
                                m_state.albums.folderCovers = details.folderCovers;
                                m_state.albums.favoritePaths = details.favoritePaths;
                                m_state.albums.albums = details.albums;
                                m_state.locations.confirmedLocationPaths = details.confirmedLocationPaths;
                                ++fields.confirmedLocationsIdentity;
                                replaceContents(m_state.locations.assignedMapLocations, details.assignedMapLocations);
                                for (auto it = details.olderFriendlyLabels.constBegin();
                                     it != details.olderFriendlyLabels.constEnd(); ++it)
                                    m_state.locations.friendlyLocationByCoordinate.insert(it.key(), it.value());
                                m_state.clearFilteredPhotos();
                                m_state.health.healthCountsKey.reset();
                                m_stagesDone = 3;
                                m_photos = {}; // the model holds the index
                                // The texts without the names are let go of on a worker.
                                async::workerPool().start(
                                    [old = std::make_shared<PhotoDerivedMaps>(std::move(*derived))] {});
                                m_state.rebuild();
                                // The load's transient blocks are freed: their pages go
                                // back to the system once the page settles.
                                heap::releaseFreedMemorySoon();
                            },
                            [this](const QString &error) { fail(error); });
                    });
                },
                [this](const QString &error) { fail(error); });
        },
        [this](const QString &error) { fail(error); });
}
