#include "screens/photos/photo_analysis_presenters.h"

#include "photo_library/face_recognition_health.h"
#include "photo_library/photo_analysis.h"
#include "photo_library/visual_search_status.h"
#include "screens/photos/face_recognition_health_dialog.h"
#include "screens/photos/photos_screen_state.h"
#include "screens/photos/visual_search_status_dialog.h"
#include "theme/quenmoor_widgets.h"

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
// button beside Dismiss, until the user presses one of them. The bar belongs to the window
// and outlives the page: a notice goes with the page that showed it, and nothing the bar
// holds reaches into the page after it has gone.
class MessageBarPresenter final : public PhotoNoticePresenter {
public:
    explicit MessageBarPresenter(QWidget *page) : m_page(page) {}

    void showNotice(const PhotoNotice &notice, std::function<void()> closed) override
    {
        QWidget *page = m_page;
        QuenmoorMessageBar *bar = page ? QuenmoorMessageBar::of(page) : nullptr;
        if (!bar) {
            if (closed)
                closed();
            return;
        }
        if (!notice.lasting()) {
            bar->showMessage(notice.text);
            if (closed)
                QTimer::singleShot(int(notice.durationMs), page, std::move(closed));
            return;
        }
        // closed runs once, and only while the page is there.
        auto ended = std::make_shared<std::function<void()>>(std::move(closed));
        const QPointer<QWidget> guard(page);
        const auto finish = [guard, ended] {
            std::function<void()> callback = std::exchange(*ended, {});
            if (guard && callback)
                callback();
        };
        bar->showActionMessage(notice.text, notice.actionLabel, [guard, run = notice.action, finish] {
            if (guard && run)
                run();
            finish();
        });
        // Dismiss: tied to the page, so that it is forgotten with it.
        auto dismissed = std::make_shared<QMetaObject::Connection>();
        *dismissed = QObject::connect(bar->dismissButton(), &QPushButton::clicked, page, [dismissed, finish] {
            QObject::disconnect(*dismissed);
            finish();
        });
        // The notice goes with its page: when the page is destroyed while its notice is
        // still up, the bar drops the notice and its action.
        const QPointer<QuenmoorMessageBar> shownOn(bar);
        const QPointer<QPushButton> action(bar->actionButton());
        QObject::connect(page, &QObject::destroyed, bar, [shownOn, action, ended, text = notice.text] {
            *ended = {};
            if (shownOn && shownOn->isShowing() && shownOn->text() == text && action && !action->isHidden())
                shownOn->dismissButton()->click();
        });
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
