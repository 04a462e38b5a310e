/*
 * Builds the shared pieces that the page's automatic analysis runs on, lends them out and takes
 * them down in order. Construction gives the page's services this analysis' own intake and
 * backlogs only where a slot is empty, and ties the worker stop flags to the state's changed()
 * signal. The two dialog entries pass the current presenter into the dialog's own show() and
 * remember the opened state by weak pointer. On dispose() the open dialogs hear of it first, then
 * the passes are told to yield, and the gate closes last.
 */
#include "photo_library/photo_analysis.h"

#include "database/database_helper.h"
#include "photo_library/face_recognition_health.h"
#include "photo_library/photo_backlogs.h"
#include "photo_library/photo_intake.h"
#include "photo_library/photo_library_state.h"
#include "photo_library/photo_metadata_backlog.h"
#include "photo_library/visual_search_status.h"

namespace {

// Headless notices: the state's message, closed after the notice's duration.
class StateNoticePresenter final : public PhotoNoticePresenter {
public:
    explicit StateNoticePresenter(PhotoLibraryState &state) : m_state(state) {}

    void showNotice(const PhotoNotice &notice, std::function<void()> closed) override
    {
        emit m_state.message(notice.text);
        if (closed)
            m_state.scheduler().start(notice.durationMs, std::move(closed));
    }

private:
    PhotoLibraryState &m_state;
};

} // namespace

PhotoAnalysis::PhotoAnalysis(PhotoLibraryState &state, PhotosScreenServices &services)
    : m_state(state), m_engines(services.analysisEngines), m_gate(std::make_shared<SqlWorkGate>(state.db())),
      m_flags(std::make_shared<StopFlags>()), m_notices(std::make_shared<StateNoticePresenter>(state)),
      m_duplicates(std::make_shared<PhotoDuplicateFinder>())
{
    // Must come before the intake is built, because the intake is handed this backlog.
    if (!services.metadataBacklog)
        services.metadataBacklog = PhotoMetadataBacklog::shared();
    m_intake = std::make_shared<PhotoAutomaticIntake>(state, *this, services.metadataBacklog);
    m_backlogs = std::make_shared<PhotoBackgroundBacklogs>(state, *this);
    if (!services.intake)
        services.intake = m_intake;
    if (!services.embeddings)
        services.embeddings = m_backlogs;
    if (!services.visualIndex)
        services.visualIndex = m_backlogs;
    connect(&state, &PhotoLibraryState::changed, this, &PhotoAnalysis::refreshStopFlags);
}

PhotoAnalysis::~PhotoAnalysis()
{
    dispose();
}

qint64 PhotoAnalysis::elapsedClock() const
{
    return m_clock ? m_clock() : m_state.scheduler().nowMilliseconds();
}

void PhotoAnalysis::setNoticePresenter(std::shared_ptr<PhotoNoticePresenter> presenter)
{
    // A null presenter is ignored, so m_notices stays set and showNotice can call it without a
    // check.
    if (presenter)
        m_notices = std::move(presenter);
}

void PhotoAnalysis::showNotice(const PhotoNotice &notice, std::function<void()> closed)
{
    // After the page has closed the notice is dropped and closed is not called, so no cleanup may
    // depend on it then.
    if (!m_state.isOpen())
        return;
    m_notices->showNotice(notice, std::move(closed));
}

void PhotoAnalysis::setDuplicateFinder(std::shared_ptr<PhotoDuplicateFinder> finder)
{
    if (finder)
        m_duplicates = std::move(finder);
}

void PhotoAnalysis::setStatusDialogPresenter(std::shared_ptr<PhotoStatusDialogPresenter> presenter)
{
    // Unlike the two setters above, null is accepted here: it removes the presenter, and both show
    // methods test for that.
    m_dialogs = std::move(presenter);
}

void PhotoAnalysis::showVisualSearchTest(std::function<void()> done)
{
    // The local copy goes into the lambda, so this presenter lives on even if another is set while
    // the dialog is open. With no presenter, done still runs, at once, so the caller's flow
    // continues.
    std::shared_ptr<PhotoStatusDialogPresenter> dialogs = m_dialogs;
    if (!dialogs) {
        if (done)
            done();
        return;
    }
    VisualSearchStatus::show(
        m_state, *this,
        [dialogs](std::shared_ptr<VisualSearchStatus> status, std::function<void()> closed) {
            dialogs->showVisualSearchStatus(std::move(status), std::move(closed));
        },
        std::move(done));
}

void PhotoAnalysis::showFaceRecognitionHealth(std::function<void()> done)
{
    std::shared_ptr<PhotoStatusDialogPresenter> dialogs = m_dialogs;
    if (!dialogs) {
        if (done)
            done();
        return;
    }
    FaceRecognitionHealth::show(
        m_state, *this,
        [dialogs](std::shared_ptr<FaceRecognitionHealth> health, std::function<void()> closed) {
            dialogs->showFaceRecognitionHealth(std::move(health), std::move(closed));
        },
        std::move(done));
}

void PhotoAnalysis::trackStatusDialog(const std::shared_ptr<VisualSearchStatus> &status)
{
    std::erase_if(m_statusDialogs, [](const auto &weak) { return weak.expired(); });
    m_statusDialogs.push_back(status);
}

void PhotoAnalysis::trackStatusDialog(const std::shared_ptr<FaceRecognitionHealth> &health)
{
    std::erase_if(m_healthDialogs, [](const auto &weak) { return weak.expired(); });
    m_healthDialogs.push_back(health);
}

void PhotoAnalysis::refreshStopFlags()
{
    const PhotoLibraryState &s = m_state;
    m_flags->facePassPaused.store(s.backlog.faceBacklogPaused);
    // One atomic carries all the reasons to yield: with no scan running, opening the map alone
    // sets it, and it clears only when none of the three holds.
    m_flags->facePassYield.store(!s.isOpen() || s.scan.scanning || s.view.workspace == u"map");
}

void PhotoAnalysis::dispose()
{
    // Swapping the list out first lets pageGone() run without the loop depending on the member,
    // and a second dispose(), from the destructor, finds no dialogs left to tell.
    for (const auto &weak : std::exchange(m_statusDialogs, {}))
        if (std::shared_ptr<VisualSearchStatus> status = weak.lock())
            status->pageGone();
    for (const auto &weak : std::exchange(m_healthDialogs, {}))
        if (std::shared_ptr<FaceRecognitionHealth> health = weak.lock())
            health->pageGone();
    m_flags->facePassYield.store(true);
    if (m_backlogs)
        m_backlogs->dispose();
    if (m_intake)
        m_intake->dispose();
    m_gate->close();
}

bool PhotoAnalysis::settingBool(const std::optional<QString> &stored, bool defaultValue)
{
    // Null and empty both give the default. Other text must match exactly: "TRUE" or "1" reads as
    // false even when the default is true.
    if (!stored || stored->isEmpty())
        return defaultValue;
    return *stored == u"true";
}
