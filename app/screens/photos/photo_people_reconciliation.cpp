/*
 * Compares the people data in the catalog on a worker, shows the proposed fixes and, once they are
 * confirmed, writes them in small steps. Control goes from run to the preview dialog, then to
 * apply, which repeats applyStep until the work ends or fails, and to finishApply. The review
 * queue is a side path opened from the preview. The page's scan fields are shared state: apply
 * takes the scanning flag and finishApply must release it. Callbacks check that the page is still
 * open before they touch its view.
 */
#include "screens/photos/photo_people_reconciliation.h"

#include "database/database_helper.h"
#include "database/face_store.h"
#include "screens/photos/person_review_queue_state.h"
#include "screens/photos/photo_gallery.h"
#include "screens/photos/photo_handoffs.h"
#include "screens/photos/photos_screen_state.h"

#include <QPointer>

namespace {

// Calling an empty std::function throws, and run may be started without a callback, so completion
// goes through this check.
void call(const std::function<void()> &done)
{
    if (done)
        done();
}

} // namespace

// Starting with the base prompts means m_prompts can be called before setPrompts; their preview
// answers false, so nothing is written.
PhotoPeopleReconciliation::PhotoPeopleReconciliation(PhotosScreenState &state, PhotoGallery &gallery)
    : m_state(state), m_gallery(gallery), m_prompts(std::make_shared<PeopleReconciliationPrompts>())
{}

void PhotoPeopleReconciliation::run(std::function<void()> done)
{
    if (m_state.scan.scanning || !m_state.isOpen()) {
        call(done);
        return;
    }
    // The pointer is taken here so that the worker does not reach through the page state for it.
    DatabaseHelper *db = &m_state.db();
    m_state.runner().call<people_reconciliation::Preview>(
        &m_state, [db] { return people_reconciliation::preview(people_reconciliation::loadInputs(*db)); },
        [this, done](people_reconciliation::Preview preview) {
            // The page may have closed or a scan may have begun while the worker was reading, so
            // both conditions are tested again.
            if (!m_state.isOpen() || m_state.scan.scanning) {
                call(done);
                return;
            }
            // The two dialog callbacks outlive this function and share one preview, so what is
            // applied is what was shown.
            auto shared = std::make_shared<people_reconciliation::Preview>(std::move(preview));
            // The dialog can answer after the page state is destroyed. The guard has to be tested
            // before m_state, which would then be a dangling reference.
            QPointer<PhotosScreenState> guard(&m_state);
            m_prompts->showPreview(
                *shared,
                [this, guard, shared] {
                    if (guard && m_state.isOpen())
                        openReviewQueue(*shared);
                },
                [this, guard, shared, done](bool confirmed) {
                    if (!guard || !confirmed || !m_state.isOpen()) {
                        call(done);
                        return;
                    }
                    apply(*shared, done);
                });
        },
        [this, done](const QString &error) {
            if (m_state.isOpen())
                emit m_state.timedMessage(QStringLiteral("People Cleanup could not read the catalog: ") + error,
                                          kReportMilliseconds);
            call(done);
        });
}

// One apply: the established names first, then the photos, a few at a time on a worker,
// with the scan row showing how far it is.
struct PhotoPeopleReconciliation::ApplyRun {
    people_reconciliation::Preview preview;
    std::function<void()> done;
    qsizetype next = 0; // over the persons, then the proposals
    int persons = 0;
    int photos = 0;
    QString previousStatus;
    std::optional<double> previousProgress;

    qsizetype total() const { return preview.established.persons.size() + preview.proposals.size(); }
};

void PhotoPeopleReconciliation::apply(const people_reconciliation::Preview &preview, std::function<void()> done)
{
    // The dialog was open since the last check and a scan could have started in the meantime.
    // Going on would overwrite that scan's status and flag.
    if (m_state.scan.scanning) {
        emit m_state.message(QStringLiteral("People Cleanup did not run: a library scan is under way."));
        call(done);
        return;
    }
    auto run = std::make_shared<ApplyRun>();
    run->preview = preview;
    run->done = std::move(done);
    // Saved before the fields are overwritten below, so that finishApply can put the earlier
    // status line back.
    run->previousStatus = m_state.scan.scanStatus;
    run->previousProgress = m_state.scan.scanProgress;
    m_state.scan.scanning = true;
    m_state.scan.scanCancelRequested = false;
    m_state.scan.scanStatus = QStringLiteral("Applying People Cleanup…");
    m_state.scan.scanProgress = 0.0;
    m_state.rebuild();
    applyStep(run);
}

// Handles one slice on the worker, then takes over its results and starts the next. The slice has
// its own Step, which the worker fills and the completion reads, so run's counters change only in
// the completion.
void PhotoPeopleReconciliation::applyStep(std::shared_ptr<ApplyRun> run)
{
    struct Step {
        int persons = 0;
        QList<PhotoCatalogMetadata> records;
        qsizetype reached = 0;
    };
    auto step = std::make_shared<Step>();
    DatabaseHelper *db = &m_state.db();
    const qsizetype from = run->next;
    m_state.runner().run(
        &m_state,
        [db, run, from, step] {
            const people_reconciliation::Preview &preview = run->preview;
            const qsizetype persons = preview.established.persons.size();
            // Persons and proposals form one numbered sequence. With 30 persons and 90 proposals
            // the total is 120: the first step covers 0 to 49, that is all 30 persons and
            // proposals 0 to 19, and the last covers 100 to 119. Persons come first, so the names
            // are established before the photos are processed.
            const qsizetype to = std::min(run->total(), from + kApplyStep);
            for (qsizetype i = from; i < to; ++i) {
                if (i < persons) {
                    const auto &[person, name] = preview.established.persons.at(i);
                    catalog_edits::establishPersonName(*db, person, name);
                    ++step->persons;
                } else if (std::optional<PhotoCatalogMetadata> stored = catalog_edits::reconcilePhotoPeople(
                               *db, preview.proposals.at(i - persons).path, preview.established.byName)) {
                    // A photo for which nothing comes back is not added, so it does not count as
                    // changed in the report.
                    step->records.append(std::move(*stored));
                }
                // Set after the item succeeded, so an item that throws is not counted as reached.
                step->reached = i + 1;
            }
        },
        [this, run, step](std::exception_ptr error) {
            run->next = step->reached;
            run->persons += step->persons;
            run->photos += int(step->records.size());
            // This runs before the error is looked at, so records returned ahead of a failing item
            // still reach the model. The filtered list is cleared because the changed people may
            // alter which photos belong in it.
            if (m_state.isOpen() && !step->records.isEmpty()) {
                m_state.model().updateRecords(step->records);
                m_state.clearFilteredPhotos();
                m_state.health.healthCountsKey.reset();
            }
            // With nothing to apply, next and total are both 0 and the run ends here after one
            // empty step.
            if (error || run->next >= run->total()) {
                finishApply(run, error);
                return;
            }
            // A closed page only loses the progress display; the next step is started all the
            // same. At 50 of 120 the progress is about 0.42.
            if (m_state.isOpen()) {
                m_state.scan
                    .scanStatus = QStringLiteral("Applying People Cleanup: %1 of %2").arg(run->next).arg(run->total());
                m_state.scan.scanProgress = double(run->next) / double(run->total());
                m_state.rebuild(PhotoRegion::Progress);
            }
            applyStep(run);
        });
}

// Releases the scanning flag whether the run succeeded, failed or outlived the page, and does so
// before done is called, so that done finds the page free for other work.
void PhotoPeopleReconciliation::finishApply(std::shared_ptr<ApplyRun> run, std::exception_ptr error)
{
    m_state.scan.scanning = false;
    m_state.scan.scanStatus = run->previousStatus;
    m_state.scan.scanProgress = run->previousProgress;
    m_state.scan.scanCancelRequested = false;
    if (m_state.isOpen()) {
        m_state.rebuild();
        if (error)
            emit m_state.timedMessage(QStringLiteral("People reconciliation could not finish: ")
                                          + WorkRunner::errorText(error),
                                      kReportMilliseconds);
        else
            emit m_state.timedMessage(people_reconciliation::report(run->photos, run->persons,
                                                                    run->preview.needsReview()),
                                      kReportMilliseconds);
    }
    call(run->done);
}

void PhotoPeopleReconciliation::openReviewQueue(const people_reconciliation::Preview &preview)
{
    auto queue = std::make_shared<PersonReviewQueueState>(m_state, preview.reviewPhotos,
                                                          int(preview.ambiguousLinks.size()));
    QPointer<PhotosScreenState> guard(&m_state);
    const auto openDetails = [this, guard](int index, std::function<void()> detailClosed) {
        // The index comes from the queue and the photo list may have changed since, so it is
        // checked against the current size. A refused request still reports closed, otherwise the
        // caller would wait for a screen that never opened.
        if (!guard || !m_state.isOpen() || index < 0 || index >= m_state.library.indexedPhotos.size()) {
            if (detailClosed)
                detailClosed();
            return;
        }
        PhotoGallery *gallery = &m_gallery;
        m_gallery.handoffs().routes().openPhotoDetail(
            m_state.library.indexedPhotos, index,
            [gallery](const CofraPhoto &photo, std::function<void(bool)> moved) {
                gallery->actions().trashPhotoFromDetails(photo, std::move(moved));
            },
            [detailClosed] {
                if (detailClosed)
                    detailClosed();
            });
    };
    // Reviewing can confirm faces, so the unconfirmed count is read again afterwards. If that read
    // fails, the old count stays.
    const auto closed = [this, guard] {
        if (!guard || !m_state.isOpen())
            return;
        DatabaseHelper *db = &m_state.db();
        m_state.runner().call<qint64>(
            &m_state, [db] { return db->faces().getUnconfirmedFaceCount(); },
            [this](qint64 count) {
                if (!m_state.isOpen())
                    return;
                m_state.counts.unconfirmedFaceCount = count;
                m_state.rebuild();
            },
            [](const QString &) {});
    };
    // The dialog opens only after the queue has loaded; capturing queue keeps it alive until then.
    queue->load([this, guard, queue, openDetails, closed] {
        if (!guard || !m_state.isOpen())
            return;
        m_prompts->showReviewQueue(queue, openDetails, closed);
    });
}

// Entry point for the gallery's actions; without a gallery there is nothing to run and done is
// called at once.
void PhotoGalleryActions::reconcilePeopleIdentities(std::function<void()> done)
{
    if (!m_gallery) {
        call(done);
        return;
    }
    m_gallery->peopleReconciliation().run(std::move(done));
}
