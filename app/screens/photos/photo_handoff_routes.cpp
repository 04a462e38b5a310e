#include "screens/photos/photo_handoff_routes.h"

#include "screens/batch_editor/batch_edit_screen.h"
#include "screens/common/page_style.h"
#include "screens/faces/whole_library_face_scan_screen.h"
#include "screens/people/known_people_screen.h"
#include "screens/photo_detail/photo_detail_screen.h"
#include "services/face_analysis_steps.h"
#include "theme/route_stack.h"

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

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
    KnownPeopleScreen::Operations operations;
    operations.onScanLibraryForFaces = callbacks.libraryFaceScan;
    operations.onPeopleCleanup = callbacks.peopleCleanup;
    operations.onFaceRecognitionHealth = callbacks.faceRecognitionHealth;
    operations.onMovePhotosToTrash = callbacks.movePhotosToTrash;
    routes->push(new KnownPeopleScreen(std::move(operations), callbacks.embedded),
                 [closed = std::move(closed)](const QVariant &) { closed(); });
}

void PhotoHandoffRoutes::confirmLargeBatch(const QString &text, std::function<void(bool)> answer)
{
    if (!m_page) {
        answer(false);
        return;
    }
    auto *dialog = new QDialog(m_page);
    dialog->setObjectName(QStringLiteral("largeBatchDialog"));
    dialog->setWindowTitle(QStringLiteral("Confirm large batch action"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto *layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(22, 18, 22, 18);
    layout->setSpacing(12);
    layout->addWidget(page_style::label(QStringLiteral("Confirm large batch action"), 18, QFont::Bold,
                                        QColor::fromRgba(page_style::kIvory), false, dialog));
    auto *message = page_style::label(text, 14, QFont::Normal, QColor::fromRgba(page_style::kGreyBlue), true, dialog);
    message->setObjectName(QStringLiteral("largeBatchText"));
    message->setMinimumWidth(420);
    layout->addWidget(message);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), dialog);
    auto *proceed = new QPushButton(QStringLiteral("Continue"), dialog);
    proceed->setObjectName(QStringLiteral("largeBatchContinue"));
    proceed->setProperty("filled", true);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(proceed, &QPushButton::clicked, dialog, &QDialog::accept);
    layout->addLayout(page_style::dialogButtons(cancel, proceed));
    QObject::connect(dialog, &QDialog::finished, dialog,
                     [answer = std::move(answer)](int result) { answer(result == QDialog::Accepted); });
    dialog->open();
}
