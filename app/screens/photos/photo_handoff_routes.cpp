/*
 * Puts each follow-up screen on the RouteStack found from the page, and hands the same arguments
 * to the PhotoScreenRoutes base when there is no stack. A pushed screen's closing callback drops
 * the route result and calls the caller's closed, which is where the caller refreshes itself. The
 * large-batch question skips the stack and is asked on the page itself.
 */
#include "screens/photos/photo_handoff_routes.h"

#include "screens/batch_editor/batch_edit_screen.h"
#include "screens/common/page_style.h"
#include "screens/faces/whole_library_face_scan_screen.h"
#include "screens/people/known_people_screen.h"
#include "screens/photo_detail/photo_detail_screen.h"
#include "services/face_analysis_steps.h"
#include "theme/route_stack.h"

// The callbacks are moved into either the base call or the pushed screen, so the early return must
// stay. closed is called without a check and has to be callable.
void PhotoHandoffRoutes::openPhotoDetail(const QList<CofraPhoto> &photos, int startIndex, TrashCallback trash,
                                         std::function<void()> closed)
{
    RouteStack *routes = RouteStack::of(m_page);
    if (!routes) {
        PhotoScreenRoutes::openPhotoDetail(photos, startIndex, std::move(trash), std::move(closed));
        return;
    }
    routes->push(new PhotoDetailScreen(photos, startIndex, std::move(trash)),
                 [closed = std::move(closed)](const QVariant &) { closed(); });
}

void PhotoHandoffRoutes::openBatchEditor(const QList<CofraPhoto> &photos, std::function<void(bool)> closed)
{
    RouteStack *routes = RouteStack::of(m_page);
    if (!routes) {
        PhotoScreenRoutes::openBatchEditor(photos, std::move(closed));
        return;
    }
    // The editor says whether it applied anything when it closes itself; leaving it any
    // other way (the window's back navigation) counts as nothing applied.
    auto applied = std::make_shared<bool>(false);
    // The flag is shared by the editor's signal handler and the route's callback, so it stays
    // alive whichever of them is destroyed first. It has to be set before the route's callback
    // reads it.
    auto *editor = new BatchEditScreen(photos);
    QObject::connect(editor, &BatchEditScreen::closed, editor, [applied](bool didApply) { *applied = didApply; });
    routes->push(editor, [applied, closed = std::move(closed)](const QVariant &) { closed(*applied); });
}

void PhotoHandoffRoutes::openWholeLibraryFaceScan(const QList<CofraPhoto> &photos, std::function<void()> closed)
{
    RouteStack *routes = RouteStack::of(m_page);
    if (!routes) {
        PhotoScreenRoutes::openWholeLibraryFaceScan(photos, std::move(closed));
        return;
    }
    routes->push(new WholeLibraryFaceScanScreen(photos, FaceAnalysisSteps::installed()),
                 [closed = std::move(closed)](const QVariant &) { closed(); });
}

void PhotoHandoffRoutes::openPeople(const PhotoPeopleCallbacks &callbacks, std::function<void()> closed)
{
    RouteStack *routes = RouteStack::of(m_page);
    if (!routes) {
        PhotoScreenRoutes::openPeople(callbacks, std::move(closed));
        return;
    }
    routes->push(peopleScreen(callbacks), [closed = std::move(closed)](const QVariant &) { closed(); });
}

// Needs no routes object, so a page can build the screen for itself; callbacks.embedded is passed
// straight through to it.
KnownPeopleScreen *PhotoHandoffRoutes::peopleScreen(const PhotoPeopleCallbacks &callbacks, QWidget *parent)
{
    KnownPeopleScreen::Operations operations;
    operations.onScanLibraryForFaces = callbacks.libraryFaceScan;
    operations.onPeopleCleanup = callbacks.peopleCleanup;
    operations.onFaceRecognitionHealth = callbacks.faceRecognitionHealth;
    operations.onMovePhotosToTrash = callbacks.movePhotosToTrash;
    return new KnownPeopleScreen(std::move(operations), callbacks.embedded, PeopleHandoffs::installed(), parent);
}

void PhotoHandoffRoutes::confirmLargeBatch(const QString &text, std::function<void(bool)> answer)
{
    // The braces fill the dialog's options by position, so the values must keep this order.
    page_style::askConfirmation(m_page,
                                {QStringLiteral("largeBatchDialog"), QStringLiteral("Confirm large batch action"), text,
                                 QStringLiteral("Continue"), QStringLiteral("largeBatchContinue"), 420},
                                std::move(answer));
}
