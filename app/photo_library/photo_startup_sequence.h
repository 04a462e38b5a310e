#pragma once

#include "core/scheduler.h"
#include "core/sql/sql_value.h"
#include "models/cofra_photo.h"

#include <functional>

class PhotoLibraryState;

// The timed start-up of the photo library page, begun once after the first frame that
// follows a successful load. Each step first pauses, then ends the sequence at once when
// the page has been left; "started" work is not waited for and runs on beside the rest.
//
//   step  pause   action
//   1     120 ms  start the start-up enrichment with the loaded index
//   2     350 ms  rescan the Google Photos import sources one after another (awaited)
//   3     280 ms  start the sync registration of every source
//   4     450 ms  start the organizer counts
//   5     900 ms  start the prune step (which keeps every photo)
//   6     900 ms  start the metadata backlog
//   7       3 s   start the face backlog; arm the recognition embeddings 8 s later; read
//                 "visual_search_background_paused_v1" and, unless paused, arm the first
//                 visual-index check 15 s later
//
// Leaving the page cancels the pending pause (and the two armed timers), so no later step
// runs for that visit. The sequence uses the sources and index of the load, not later ones.
class PhotoStartupSequence {
public:
    static constexpr qint64 kEnrichmentPause = 120;
    static constexpr qint64 kImportRescanPause = 350;
    static constexpr qint64 kSyncRegistrationPause = 280;
    static constexpr qint64 kOrganizerCountsPause = 450;
    static constexpr qint64 kPrunePause = 900;
    static constexpr qint64 kMetadataBacklogPause = 900;
    static constexpr qint64 kFaceBacklogPause = 3000;
    static constexpr qint64 kEmbeddingsDelay = 8000;
    static constexpr qint64 kVisualIndexDelay = 15000;

    explicit PhotoStartupSequence(PhotoLibraryState &state) : m_state(state) {}

    void start(const SqlRows &sources, const QList<CofraPhoto> &photos);
    bool started() const { return m_started; }

    // A Google Photos import source: its name holds "google photos" and either its name
    // holds "import" or its root path holds "google photos imports" (any letter case).
    static bool isGooglePhotosImportSource(const SqlRow &source);

    // Registers every source with the sync service, one after another; a failure ends the
    // pass quietly.
    void registerPhotoSourcesWithSyncFoundation(const SqlRows &sources);
    // The catalog's prune step; a failure is a debug line.
    void pruneMissingIndexedPhotosInBackground();
    // Arms the next background recognition-embedding batch (re-arming replaces it).
    void scheduleBackgroundSFace(qint64 delayMs);
    // Arms the next background visual-index check (re-arming replaces it).
    void scheduleVisualIndex(qint64 delayMs);

private:
    void pause(qint64 delayMs, std::function<void()> next);
    void rescanImportSources(qsizetype index, std::function<void()> done);
    void setUpVisualIndex();

    PhotoLibraryState &m_state;
    ScheduledTimer m_pause;
    SqlRows m_sources;
    QList<CofraPhoto> m_photos;
    bool m_started = false;
};
