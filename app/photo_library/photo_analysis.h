#pragma once

#include "core/sql/sql_work_gate.h"
#include "photo_library/photo_analysis_engines.h"
#include "photo_library/photo_library_types.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class PhotoLibraryState;
struct PhotosScreenServices;
class PhotoAutomaticIntake;
class PhotoBackgroundBacklogs;
class FaceRecognitionHealth;
class VisualSearchStatus;

// A transient notice of the page's message bar: its text, how long it stays and an
// optional action. closed is called once it has gone (timed out, dismissed or acted on).
struct PhotoNotice {
    QString text;
    qint64 durationMs = 4000;
    QString actionLabel; // empty: no action
    std::function<void()> action;
    // With an action the notice stays until the user acts on it or dismisses it.
    bool lasting() const { return !actionLabel.isEmpty(); }
};

// Shows the two status dialogs over their headless states; closed is called once the
// dialog has gone. Headless pages have none: the dialogs then say they cannot open.
class PhotoStatusDialogPresenter {
public:
    virtual ~PhotoStatusDialogPresenter() = default;
    virtual void showVisualSearchStatus(std::shared_ptr<VisualSearchStatus> status, std::function<void()> closed) = 0;
    virtual void showFaceRecognitionHealth(std::shared_ptr<FaceRecognitionHealth> health,
                                           std::function<void()> closed) = 0;
};

class PhotoNoticePresenter {
public:
    virtual ~PhotoNoticePresenter() = default;
    virtual void showNotice(const PhotoNotice &notice, std::function<void()> closed) = 0;
};

// The possible-duplicate finder of the duplicate tools, as the intake uses it. The default
// answers none (the finder did not run), as when a duplicate scan is already under way.
class PhotoDuplicateFinder {
public:
    virtual ~PhotoDuplicateFinder() = default;
    // With showResults false and countOnlyPaths given: the number of possible matches
    // involving one of those paths, without showing results. With its defaults: runs the
    // review and shows it. done gets none when nothing ran.
    virtual void findPossibleDuplicates(bool showResults, const std::optional<PhotoPathSet> &countOnlyPaths,
                                        std::function<void(std::optional<int>)> done)
    {
        Q_UNUSED(showResults)
        Q_UNUSED(countOnlyPaths)
        if (done)
            done(std::nullopt);
    }
};

// The automatic analysis of the photo library page: the intake with the metadata and face
// backlogs (PhotoAutomaticIntake), the background recognition embeddings and visual index
// (PhotoBackgroundBacklogs) and what the two status dialogs share with them.
//
// Work off the UI thread reaches the catalog only through the gate and sees the page only
// through the stop flags below, both held by shared_ptr; dispose() closes the gate, so no
// worker writes after the page has gone and no result changes the state.
class PhotoAnalysis final : public QObject {
    Q_OBJECT
public:
    // Fills the intake, embeddings and visual-index collaborators that services leaves
    // empty with this analysis' own.
    PhotoAnalysis(PhotoLibraryState &state, PhotosScreenServices &services);
    ~PhotoAnalysis() override;

    // Flags a worker may read: the user paused the face pass, or a scan or the map asks
    // it to yield.
    struct StopFlags {
        std::atomic_bool facePassPaused{false};
        std::atomic_bool facePassYield{false};
    };

    PhotoLibraryState &state() { return m_state; }
    PhotoAnalysisEngines &engines() { return *m_engines; }
    std::shared_ptr<PhotoAnalysisEngines> sharedEngines() const { return m_engines; }
    std::shared_ptr<SqlWorkGate> gate() const { return m_gate; }
    std::shared_ptr<StopFlags> stopFlags() const { return m_flags; }
    PhotoAutomaticIntake &intake() { return *m_intake; }
    PhotoBackgroundBacklogs &backlogs() { return *m_backlogs; }

    // Where notices go; the default emits the state's message and closes after the
    // notice's duration on the page's clock.
    void setNoticePresenter(std::shared_ptr<PhotoNoticePresenter> presenter);
    void showNotice(const PhotoNotice &notice, std::function<void()> closed = {});
    void setDuplicateFinder(std::shared_ptr<PhotoDuplicateFinder> finder);
    PhotoDuplicateFinder &duplicateFinder() { return *m_duplicates; }

    // The clock that times batches (the page's scheduler unless a test sets one).
    qint64 elapsedClock() const;
    void setElapsedClockForTesting(std::function<qint64()> clock) { m_clock = std::move(clock); }

    // The two status dialogs (from the tools menu and the People screen); done runs once
    // the dialog has closed and the background work is rescheduled.
    void setStatusDialogPresenter(std::shared_ptr<PhotoStatusDialogPresenter> presenter);
    void showVisualSearchTest(std::function<void()> done = {});
    void showFaceRecognitionHealth(std::function<void()> done = {});
    // An open dialog's state, told when the page goes.
    void trackStatusDialog(const std::shared_ptr<VisualSearchStatus> &status);
    void trackStatusDialog(const std::shared_ptr<FaceRecognitionHealth> &health);

    // Reads the stop flags from the state again (after every rebuild, and before a pass).
    void refreshStopFlags();
    // Leaving the page: closes the gate (waiting for a write under way).
    void dispose();

    // The stored value of a switch: absent means the default, otherwise on exactly when
    // it is "true".
    static bool settingBool(const std::optional<QString> &stored, bool defaultValue);

private:
    PhotoLibraryState &m_state;
    std::shared_ptr<PhotoAnalysisEngines> m_engines;
    std::shared_ptr<SqlWorkGate> m_gate;
    std::shared_ptr<StopFlags> m_flags;
    std::shared_ptr<PhotoNoticePresenter> m_notices;
    std::shared_ptr<PhotoDuplicateFinder> m_duplicates;
    std::shared_ptr<PhotoAutomaticIntake> m_intake;
    std::shared_ptr<PhotoBackgroundBacklogs> m_backlogs;
    std::function<qint64()> m_clock;
    std::shared_ptr<PhotoStatusDialogPresenter> m_dialogs;
    std::vector<std::weak_ptr<VisualSearchStatus>> m_statusDialogs;
    std::vector<std::weak_ptr<FaceRecognitionHealth>> m_healthDialogs;
};
