#pragma once

#include "core/scheduler.h"
#include "photo_library/photo_collaborators.h"

#include <QList>
#include <QSet>
#include <QString>

#include <memory>
#include <vector>

class PhotoAnalysis;
class PhotoLibraryState;
class PhotoMetadataBacklog;

// The automatic intake of new and changed photos after a scan, the metadata backlog and
// the face backlog of the photo library page.
//
// Intake after a scan (skipped when "photo_analysis_manual_only" is on or
// "photo_analysis_analyze_new" is off):
//   changed photos (new paths, or another size or modified time) --none--> "Library is up
//   to date …" (4 s)
//     -> side by side: the possible-duplicate count among them (when
//        "photo_analysis_duplicates") with its message (8 s, or until acted on when it has
//        a "Review" action), which holds nothing: the intake goes on while it is shown;
//        and the metadata import of the changed photos (when "photo_analysis_metadata"),
//        the catalog map reloaded and a summary (6 s)
//     -> once both are over: a face pass (when "photo_analysis_faces") -> the OCR notice
//        (when "photo_analysis_ocr")
//
// Metadata backlog, started once per visit: the program's PhotoMetadataBacklog reads every
// indexed photo whose import time is not its modified time and goes on when the page is
// left; the page mirrors its running flag, and when a run that read photos ends while the
// page is open the records of the photos it read are read again (the whole catalog map
// when they are more than a few thousand) and a face pass follows (the one of the
// start-up gave way to the backlog). It runs whenever "photo_analysis_metadata" is on,
// manual-only or not.
//
// Face backlog: passes of at most 4 photos that have no faces and no face scan at their
// modified time and whose files exist (a missing file would never be recorded and would
// hold the head of the list for good; it is pending again once it is back). A trigger
// (the start-up, a scan's end, the intake, the metadata backlog's end, Resume) starts a
// run, and the run goes on by itself, one pass after the other a short pause apart, until
// no photo is left:
//   pass --photos left--> next pass (kFacePassInterval later)
//        --page busy when it falls due--> looks again kFacePassBusyWait later
//        --paused--> waits for Resume      --none left, switched off, failed--> ends
// A pass yields to scans, loading, the metadata backlog, duplicate scans and the map;
// scans and the map also stop it before its next photo, and Pause stops it before the
// next photo and drops a photo finished meanwhile. A photo the detector passes over (it
// cannot be read) is left out for the rest of the run, so it never holds the run up; the
// next run tries it again. The pending photos are read (three bulk reads) once per run and
// again only when the index changes under it; each pass takes the next ones of that plan,
// and the save itself checks that a photo still has no faces and no scan at its time. The
// progress row counts the run: the photos its passes saved against those plus the photos
// still pending.
//
// Each run holds its running flag from start to end and clears it on every way out; after
// the page is left no result changes the state and nothing more of the page's is written
// (the metadata backlog, the program's, goes on).
class PhotoAutomaticIntake final : public PhotoIntake {
public:
    static constexpr int kFacePassSize = 4;
    // The pause between two passes of a run, and between two looks at a busy page.
    static constexpr qint64 kFacePassInterval = 200;
    static constexpr qint64 kFacePassBusyWait = 3000;
    // The progress row's count follows the saved photos at most this often.
    static constexpr qint64 kFaceCountInterval = 500;
    // From this many changed photos the intake gives the memory it freed back when it ends.
    static constexpr int kLargeIntake = 1000;
    // A long face run gives back what the page freed meanwhile at most this often (its own
    // passes take the same room again each time; a release walks the whole heap).
    static constexpr qint64 kFaceRunReleaseInterval = 20000;

    PhotoAutomaticIntake(PhotoLibraryState &state, PhotoAnalysis &analysis,
                         std::shared_ptr<PhotoMetadataBacklog> metadataBacklog);

    void runAutomaticPhotoIntake(const QList<CofraPhoto> &newIndex, const QList<CofraPhoto> &previousIndex,
                                 std::function<void(std::exception_ptr)> done) override;
    void runAutomaticMetadataBacklog() override;
    void runAutomaticFaceBacklog() override;

    // The photos of the new index, in order, that are new or whose size or modified time
    // changed.
    static QList<CofraPhoto> changedPhotos(const QList<CofraPhoto> &newIndex, const QList<CofraPhoto> &previousIndex);
    static QString duplicateMessage(int changed, int matches);
    static QString importSummary(int checked, int containedMetadata, int updated);

    // Leaving the page: an intake still under way ends now, so the scan that awaits it
    // ends too.
    void dispose();

    struct FaceRunPlan;

private:
    struct IntakeRun;
    void countPossibleDuplicates(std::shared_ptr<IntakeRun> run);
    void importChangedMetadata(std::shared_ptr<IntakeRun> run);
    void intakeStepDone(std::shared_ptr<IntakeRun> run);
    void intakeAfterImport(std::shared_ptr<IntakeRun> run, bool faces, bool ocr);
    void metadataBacklogFinished(bool imported);
    void metadataBacklogFailed(const QString &error);
    void facePassWithSettings(bool go);
    bool facePassMustWait() const;
    void continueFaceBacklog();
    void endFaceRun();

    PhotoLibraryState &m_state;
    PhotoAnalysis &m_analysis;
    std::shared_ptr<PhotoMetadataBacklog> m_metadataBacklog;
    std::vector<std::weak_ptr<IntakeRun>> m_runs;
    int m_faceRunSaved = 0;                  // saved by the earlier passes of the face run
    qint64 m_faceRunReleasedAt = 0;          // when the run last asked to give memory back
    QSet<QString> m_faceRunSkipped;          // passed over by the detector in this run
    std::shared_ptr<FaceRunPlan> m_facePlan; // the run's pending photos and how far it came
};
