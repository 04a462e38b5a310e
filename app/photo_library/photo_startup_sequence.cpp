/*
 * Runs the maintenance that follows the photo library's load as a chain of timed steps, each armed
 * inside the callback of the step before it. One timer carries the whole chain, and the open check
 * made when it fires decides whether the rest goes on. The chain waits for the import rescan to
 * finish, while the other steps are handed to services or to the work runner and may overlap with
 * what comes next. The sources and photos are kept as members because the callbacks need them
 * after start() has returned.
 */
#include "photo_library/photo_startup_sequence.h"

#include "database/database_helper.h"
#include "database/photo_index_store.h"
#include "photo_library/photo_library_scanning.h"
#include "photo_library/photo_library_state.h"
#include "photo_library/photo_startup_enrichment_run.h"

#include <utility>

// The open check is made when the timer fires, not when it is armed. Since next holds the whole
// remainder of the chain, skipping it ends the sequence. All steps share m_pause, so a pause must
// not be armed while another is still wanted.
void PhotoStartupSequence::pause(qint64 delayMs, std::function<void()> next)
{
    m_pause.start(m_state.scheduler(), delayMs, [this, next = std::move(next)] {
        if (m_state.isOpen())
            next();
    });
}

void PhotoStartupSequence::start(const SqlRows &sources, const QList<CofraPhoto> &photos)
{
    if (m_started || !m_state.isOpen())
        return;
    // Set before the first pause, so a second call during that wait does nothing. A call made
    // while the page is closed returns above and leaves the flag false, so a later call can still
    // start the sequence.
    m_started = true;
    m_sources = sources;
    m_photos = photos;
    pause(kEnrichmentPause, [this] {
        m_state.enrichment().start(std::exchange(m_photos, {})); // the model holds the index
        pause(kImportRescanPause, [this] {
            // The next pause is armed from the done callback, so its 280 ms count from the end of
            // the last scan. With no matching source, done runs at once inside this call.
            rescanImportSources(0, [this] {
                pause(kSyncRegistrationPause, [this] {
                    registerPhotoSourcesWithSyncFoundation(m_sources);
                    pause(kOrganizerCountsPause, [this] {
                        m_state.services().organizerCounts->loadOrganizerCounts();
                        pause(kPrunePause, [this] {
                            pruneMissingIndexedPhotosInBackground();
                            pause(kMetadataBacklogPause, [this] {
                                m_state.services().intake->runAutomaticMetadataBacklog();
                                pause(kFaceBacklogPause, [this] {
                                    m_state.services().intake->runAutomaticFaceBacklog();
                                    scheduleBackgroundSFace(kEmbeddingsDelay);
                                    // The setting is read on the runner, so the 15 s before the
                                    // first visual-index check count from the answer, not from
                                    // this line.
                                    setUpVisualIndex();
                                });
                            });
                        });
                    });
                });
            });
        });
    });
}

// Walks the sources by calling itself from each scan's callback, so two of these scans never
// overlap. If only positions 1 and 3 of four sources match, it scans 1, then 3, and calls done
// when the index reaches 4.
void PhotoStartupSequence::rescanImportSources(qsizetype index, std::function<void()> done)
{
    while (index < m_sources.size()) {
        const SqlRow &source = m_sources.at(index);
        const qint64 id = source.integer(u"id");
        const QString root = source.text(u"root_path").trimmed();
        if (isGooglePhotosImportSource(source) && id > 0 && !root.isEmpty())
            break;
        ++index;
    }
    if (index >= m_sources.size()) {
        done();
        return;
    }
    const SqlRow &source = m_sources.at(index);
    QString name = source.text(u"display_name");
    if (name.isEmpty())
        name = QStringLiteral("Google Photos Imports");
    PhotoScanFlags flags;
    // The metadata and face backlogs have their own steps later in the chain, so these scans are
    // told not to start the intake themselves.
    flags.runAutomaticIntake = false;
    m_state.scanning().scanPhotoSource(
        name, source.text(u"root_path").trimmed(), source.integer(u"id"), flags,
        [this, index, done = std::move(done)](const std::optional<QString> &error) mutable {
            // A failed scan is logged and the walk goes on, so one unreachable source does not
            // hold back the others.
            if (error)
                PhotoLibraryState::debugLine(QStringLiteral("Google Photos import source scan failed"), *error);
            rescanImportSources(index + 1, std::move(done));
        });
}

bool PhotoStartupSequence::isGooglePhotosImportSource(const SqlRow &source)
{
    const QString name = source.text(u"display_name").toLower();
    const QString path = source.text(u"root_path").toLower();
    // "Google Photos" with the root "D:/Google Photos Imports" matches through its path. "Takeout"
    // with the same root does not, because the name test is required in both cases.
    return name.contains(u"google photos") && (name.contains(u"import") || path.contains(u"google photos imports"));
}

void PhotoStartupSequence::registerPhotoSourcesWithSyncFoundation(const SqlRows &sources)
{
    std::shared_ptr<PhotoSourceSyncRegistration> registration = m_state.services().syncRegistration;
    m_state.runner().run(
        &m_state,
        [registration, sources] {
            for (const SqlRow &source : sources) {
                QString name = source.text(u"display_name");
                // A missing or null name gets the substitute; a name stored as empty text is
                // passed on as it is.
                if (!source.contains(u"display_name") || source.value(u"display_name").isNull())
                    name = QStringLiteral("Photo Source");
                registration->registerPhotoSource(name, source.text(u"root_path"), source.integer(u"id"),
                                                  source.text(u"source_type"));
            }
        },
        [](std::exception_ptr) {}); // a failed registration is not the user's concern
}

void PhotoStartupSequence::pruneMissingIndexedPhotosInBackground()
{
    // The work captures just this pointer, so the database helper must outlive it.
    DatabaseHelper *db = &m_state.db();
    m_state.runner().run(
        &m_state, [db] { db->photoIndex().pruneMissingIndexedPhotos(); },
        [](std::exception_ptr error) {
            if (error)
                PhotoLibraryState::debugLine(QStringLiteral("Background indexed-photo pruning failed"),
                                             WorkRunner::errorText(error));
        });
}

void PhotoStartupSequence::scheduleBackgroundSFace(qint64 delayMs)
{
    m_state.embedding.sfaceTimer.start(m_state.scheduler(), delayMs, [this] {
        if (m_state.isOpen())
            m_state.services().embeddings->runBatch();
    });
}

void PhotoStartupSequence::scheduleVisualIndex(qint64 delayMs)
{
    m_state.visualIndex.visualIndexTimer.start(m_state.scheduler(), delayMs, [this] {
        if (m_state.isOpen())
            m_state.services().visualIndex->runCheck();
    });
}

void PhotoStartupSequence::setUpVisualIndex()
{
    DatabaseHelper *db = &m_state.db();
    m_state.runner().call<std::optional<QString>>(
        &m_state, [db] { return db->getSetting(QStringLiteral("visual_search_background_paused_v1")); },
        [this](std::optional<QString> value) {
            if (!m_state.isOpen())
                return;
            // Exactly "true" means paused. An absent setting, or "True", counts as not paused.
            const bool paused = value && *value == u"true";
            m_state.visualIndex.visualIndexPaused = paused;
            // The text names 15 seconds in words, so it must be changed together with
            // kVisualIndexDelay.
            m_state.visualIndex.visualIndexStatus =
                paused ? QStringLiteral("Paused by user")
                       : QStringLiteral("Waiting for startup maintenance (first check in 15 seconds)…");
            m_state.rebuild(PhotoRegion::Progress);
            PhotoLibraryState::debugLine(QStringLiteral("VISUAL INDEX"),
                                         QStringLiteral("initialized, paused=%1")
                                             .arg(paused ? QStringLiteral("true") : QStringLiteral("false")));
            if (!paused)
                scheduleVisualIndex(kVisualIndexDelay);
        },
        [](const QString &error) {
            PhotoLibraryState::debugLine(QStringLiteral("VISUAL INDEX"),
                                         QStringLiteral("set-up failed: %1").arg(error));
        });
}
