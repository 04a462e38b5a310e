#pragma once

#include "photo_library/photo_collaborators.h"

#include <QString>

#include <functional>
#include <memory>

class PhotoAnalysis;
class PhotoLibraryState;
class PhotoVisualIndexer;

// The background recognition embeddings and the background visual-search index of the
// photo library page, each a batch at a time on a one-shot timer.
//
// Recognition (8 faces a batch, resuming after the face id in "sface_build231_cursor_v1"):
//   armed (not while a status dialog holds it or the backlog is complete)
//     -> waits 20 s while anything else is busy or the map is open
//     -> a batch -> "<n> faces saved this session", the next after 3 s (the batch took at
//        most 8,000 ms) or 10 s; a batch without faces completes the backlog for this
//        visit; a failed batch keeps the cursor ("Recognition deferred; will retry").
//
// Visual index (25 photos a batch): waits 15 s while anything is busy, a recognition batch
// runs, the map is open or the user browsed the page (scrolled, dragged, typed) in the
// last moment; after a batch the next check is 8 s
// later. It stops for this visit when nothing is left ("Visual search is up to date"), a
// whole batch failed ("Visual indexing needs attention: <n> failed") or the batch failed;
// the user's pause ("visual_search_background_paused_v1") survives restarts. Failed photos
// go into the failure report with their errors.
//
// Every batch makes its own engine and disposes it; after the page is left a batch stops
// before its next photo and nothing is armed or written.
class PhotoBackgroundBacklogs final : public PhotoBackgroundEmbeddings, public PhotoVisualIndex {
public:
    static constexpr const char *kCursorKey = "sface_build231_cursor_v1";
    static constexpr const char *kPausedKey = "visual_search_background_paused_v1";
    static constexpr int kRecognitionBatchSize = 8;
    static constexpr int kVisualBatchSize = 25;
    static constexpr qint64 kDefaultRecognitionDelay = 12000;
    static constexpr qint64 kBusyRecognitionDelay = 20000;
    static constexpr qint64 kBusyVisualDelay = 15000;
    static constexpr qint64 kVisualDelayAfterBatch = 8000;
    static constexpr qint64 kVisualDelayAfterResume = 1000;
    static constexpr qint64 kSlowBatchMs = 8000;

    PhotoBackgroundBacklogs(PhotoLibraryState &state, PhotoAnalysis &analysis);

    void scheduleBackgroundSFace(qint64 delayMs = kDefaultRecognitionDelay);
    void runBatch() override;
    void scheduleVisualIndex(qint64 delayMs);
    void runCheck() override;
    // The user's pause or resume; done once the setting is written and the state updated.
    void setVisualIndexPaused(bool paused, std::function<void()> done = {});

    // The pause after a recognition batch that took elapsedMs.
    static qint64 recognitionPauseAfter(qint64 elapsedMs) { return elapsedMs <= kSlowBatchMs ? 3000 : 10000; }
    // The decimal cursor of a setting; 0 when absent or not an integer.
    static qint64 cursorFrom(const std::optional<QString> &stored);

    // Leaving the page: a visual batch under way stops before its next photo.
    void dispose();

private:
    bool recognitionWaits() const;
    QString visualWaitReason() const;

    PhotoLibraryState &m_state;
    PhotoAnalysis &m_analysis;
    std::shared_ptr<PhotoVisualIndexer> m_runningIndexer;
    QString m_lastRecognitionDeferral; // the reason last printed, until a batch runs
};
