#include "screens/photos/photo_analysis_presenters.h"

#include "photo_library/face_recognition_health.h"
#include "photo_library/photo_analysis.h"
#include "photo_library/visual_search_status.h"
#include "screens/photos/face_recognition_health_dialog.h"
#include "screens/photos/photos_screen_state.h"
#include "screens/photos/visual_search_status_dialog.h"
#include "theme/quenmoor_widgets.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

namespace {

class DialogPresenter final : public PhotoStatusDialogPresenter {
public:
    explicit DialogPresenter(QWidget *page) : m_page(page) {}

    void showVisualSearchStatus(std::shared_ptr<VisualSearchStatus> status, std::function<void()> closed) override
    {
        if (!m_page) {
            closed();
            return;
        }
        open(new VisualSearchStatusDialog(std::move(status), m_page), std::move(closed));
    }
    void showFaceRecognitionHealth(std::shared_ptr<FaceRecognitionHealth> health, std::function<void()> closed) override
    {
        if (!m_page) {
            closed();
            return;
        }
        open(new FaceRecognitionHealthDialog(std::move(health), m_page), std::move(closed));
    }

private:
    static void open(QDialog *dialog, std::function<void()> closed)
    {
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        QObject::connect(dialog, &QDialog::finished, dialog, [closed = std::move(closed)](int) { closed(); });
        dialog->open();
    }

    QPointer<QWidget> m_page;
};

// Notices in the window's message bar. A notice with an action stays, with its action
// button beside Dismiss, until the user presses one of them.
class MessageBarPresenter final : public PhotoNoticePresenter {
public:
    explicit MessageBarPresenter(QWidget *page) : m_page(page) {}

    void showNotice(const PhotoNotice &notice, std::function<void()> closed) override
    {
        QuenmoorMessageBar *bar = m_page ? QuenmoorMessageBar::of(m_page) : nullptr;
        if (!bar) {
            if (closed)
                closed();
            return;
        }
        if (!notice.lasting()) {
            bar->showMessage(notice.text);
            if (closed)
                QTimer::singleShot(int(notice.durationMs), m_page, std::move(closed));
            return;
        }
        bar->showLastingMessage(notice.text);
        auto *action = new QPushButton(notice.actionLabel, bar);
        action->setFlat(true);
        action->setCursor(Qt::PointingHandCursor);
        action->setStyleSheet(bar->dismissButton()->styleSheet());
        if (auto *row = qobject_cast<QHBoxLayout *>(bar->layout()))
            row->insertWidget(row->indexOf(bar->dismissButton()), action, 0, Qt::AlignTop);
        bar->refit();
        QPointer<QPushButton> button(action);
        auto ended = std::make_shared<std::function<void()>>(std::move(closed));
        const auto finish = [button, ended] {
            if (button)
                button->deleteLater();
            if (std::function<void()> callback = std::exchange(*ended, {}))
                callback();
        };
        QObject::connect(action, &QPushButton::clicked, action, [bar, run = notice.action, finish] {
            if (run)
                run();
            bar->dismissButton()->click();
            finish();
        });
        QObject::connect(bar->dismissButton(), &QPushButton::clicked, action, finish);
    }

private:
    QPointer<QWidget> m_page;
};

} // namespace

void installPhotoAnalysisPresenters(QWidget *page, PhotosScreenState &state)
{
    if (PhotoAnalysis *analysis = state.analysis()) {
        analysis->setNoticePresenter(std::make_shared<MessageBarPresenter>(page));
        analysis->setStatusDialogPresenter(std::make_shared<DialogPresenter>(page));
    }
}

bool showFaceRecognitionHealth(PhotosScreenState &state)
{
    PhotoAnalysis *analysis = state.analysis();
    if (!analysis)
        return false;
    analysis->showFaceRecognitionHealth();
    return true;
}

bool showVisualSearchStatus(PhotosScreenState &state)
{
    PhotoAnalysis *analysis = state.analysis();
    if (!analysis)
        return false;
    analysis->showVisualSearchTest();
    return true;
}
