#pragma once

#include "catalog_edits/people_reconciliation.h"

#include <exception>
#include <functional>
#include <memory>

class PhotoGallery;
class PhotosScreenState;
class PersonReviewQueueState;

// The dialogs of People Cleanup. The page gives the widget implementation; without one the
// preview answers "Cancel" and the queue closes at once.
class PeopleReconciliationPrompts {
public:
    virtual ~PeopleReconciliationPrompts() = default;
    // "Person Reconciliation" with the preview's counts; answer(true) only for "Apply Safe
    // Fixes". openReview opens the review queue over it (the preview stays open).
    virtual void showPreview(const people_reconciliation::Preview &preview, std::function<void()> openReview,
                             std::function<void(bool)> answer)
    {
        Q_UNUSED(preview)
        Q_UNUSED(openReview)
        answer(false);
    }
    // "People — Visual Review" over the preview; closed once it is gone. Its "Open Full
    // Photo Details" closes it and calls openDetails with the photo's index in the page's
    // index and what to run once the detail screen has closed; its name-link button closes
    // it and opens the family-tree link review.
    using OpenDetails = std::function<void(int index, std::function<void()> closed)>;
    virtual void showReviewQueue(std::shared_ptr<PersonReviewQueueState> queue, OpenDetails openDetails,
                                 std::function<void()> closed)
    {
        Q_UNUSED(queue)
        Q_UNUSED(openDetails)
        closed();
    }
};

// People Cleanup on the photo library page: reads the catalog, the confirmed faces, the
// tree links and aliases and the done photos (worker), shows the preview and, on "Apply
// Safe Fixes", writes the established names and the photos' people while the page's
// scanning flag is held (so no scan or backlog starts meanwhile), then reports for 8 s.
// Started while the page scans, it does nothing. Each photo's proposal is made again from
// its stored record just before it is written, so edits made in the review queue or on the
// single-photo screen while the preview was open are kept.
class PhotoPeopleReconciliation {
public:
    PhotoPeopleReconciliation(PhotosScreenState &state, PhotoGallery &gallery);

    void setPrompts(std::shared_ptr<PeopleReconciliationPrompts> prompts) { m_prompts = std::move(prompts); }

    // done runs once the dialog closed or the fixes were written (also after a failure).
    void run(std::function<void()> done = {});

    static constexpr int kReportMilliseconds = 8000;
    // Established names and photos written per step of the apply.
    static constexpr qsizetype kApplyStep = 50;

private:
    struct ApplyRun;
    void apply(const people_reconciliation::Preview &preview, std::function<void()> done);
    void applyStep(std::shared_ptr<ApplyRun> run);
    void finishApply(std::shared_ptr<ApplyRun> run, std::exception_ptr error);
    void openReviewQueue(const people_reconciliation::Preview &preview);

    PhotosScreenState &m_state;
    PhotoGallery &m_gallery;
    std::shared_ptr<PeopleReconciliationPrompts> m_prompts;
};
