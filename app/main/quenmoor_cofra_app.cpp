/*
 * Builds the root view and decides what it shows first. The route stack, with the start-up gate as
 * its home, sits inside the backdrop, and the message bar floats over both. The gate reads one
 * preference through async::run; showState then picks the page, and runs again when the wizard
 * finishes, building the shell at most once. When the shell first appears, a further task settles
 * interrupted trash moves and removes what cut-off photo writes and deliveries left behind.
 */
#include "main/quenmoor_cofra_app.h"

#include "photo_library/photo_metadata_backlog.h"
#include "services/photo_library_model.h"
#include "services/photo_metadata/photo_file_write_queue.h"
#include "services/photo_metadata/photo_metadata_writer.h"

#include "catalog_edits/receiver_imports.h"
#include "core/async.h"
#include "core/clock.h"
#include "core/errors.h"
#include "core/preferences.h"
#include "core/standard_folders.h"
#include "database/database_helper.h"
#include "features/onboarding/onboarding_answers.h"
#include "features/onboarding/onboarding_screen.h"
#include "features/shell/museum_shell.h"
#include "main/quit_guard.h"
#include "screens/common/page_kit.h"
#include "screens/settings/settings_screen.h"
#include "theme/quenmoor_backdrop.h"
#include "theme/quenmoor_theme.h"
#include "theme/quenmoor_widgets.h"
#include "theme/route_stack.h"
#include "trash/document_trash.h"
#include "trash/photo_trash_store.h"
#include "trash/video_trash.h"

#include <QApplication>
#include <QDebug>
#include <QResizeEvent>
#include <QVBoxLayout>

namespace {

// Moves into or out of a trash that a crash cut off are completed or undone at start, before
// anyone looks at a trash or a photo list (each trash also does this before its listings).
void settleTrashes()
{
    // Each trash is settled in its own try block, so one that fails is logged by name and the next
    // ones still get their turn.
    const auto settle = [](const char *trash, const std::function<void()> &step) {
        try {
            step();
        } catch (const std::exception &error) {
            qWarning().noquote() << "TRASH:" << trash << "could not settle interrupted moves:" << errorText(error);
        }
    };
    settle("Photo Trash", [] { PhotoTrashStore(PhotoTrashStore::Kind::Photo).settlePendingMoves(); });
    settle("Duplicate Trash", [] { PhotoTrashStore(PhotoTrashStore::Kind::Duplicate).settlePendingMoves(); });
    settle("Video Trash", [] { video_trash::settlePendingMoves(); });
    settle("Document Trash", [] {
        documents::DocumentTrash(StandardFolders::documents(), DatabaseHelper::instance()).settlePendingMoves();
    });
}

// Takes the start time of the clean-up as its limit and logs a failure instead of passing it on,
// since nothing in the shell depends on the outcome.
void removeInterruptedDeliveries(qint64 startedMicroseconds)
{
    try {
        const auto leftovers = catalog_edits::ReceiverImports::removeInterruptedDeliveries(DatabaseHelper::instance(),
                                                                                           startedMicroseconds);
        // A start with nothing to remove, 0 files and 0 partial files, logs nothing.
        if (leftovers.removedFiles + leftovers.removedPartial > 0)
            qWarning().noquote() << "LOCAL RECEIVER: removed" << leftovers.removedFiles << "received files and"
                                 << leftovers.removedPartial << "partial files of deliveries that were cut off";
    } catch (const std::exception &error) {
        qWarning().noquote() << "LOCAL RECEIVER: could not tidy deliveries that were cut off:" << errorText(error);
    }
}

} // namespace

// ---------------------------------------------------------------- DesktopStartupGate

DesktopStartupGate::DesktopStartupGate(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("DesktopStartupGate"));
    m_stack = new QStackedLayout(this);
    m_loading = new QWidget(this);
    m_loading->setObjectName(QStringLiteral("startupProgress"));
    auto *centre = new QVBoxLayout(m_loading);
    centre->addWidget(new CircularProgressIndicator(m_loading), 0, Qt::AlignCenter);
    // QStackedLayout makes the first widget added the current one, so the progress indicator shows
    // until showState selects another page.
    m_stack->addWidget(m_loading);
    load();
}

void DesktopStartupGate::load()
{
    async::run(
        this,
        [] {
            return PreferencesStore::instance()
                .getBool(QString::fromLatin1(OnboardingAnswers::kCompletedKey))
                .value_or(false);
        },
        [this](bool completed) {
            m_onboardingCompleted = completed;
            showState();
        },
        [this](std::exception_ptr error) {
            // The preferences cannot be read: the wizard starts, and says why.
            m_onboardingCompleted = false;
            // The value has just gone from nullopt to false, which is what lets showState go on to
            // the wizard.
            showState();
            QuenmoorMessageBar::show(this, QStringLiteral("Could not read the preferences: ") + errorText(error));
        });
}

// Brings the visible page in line with m_onboardingCompleted and may be called repeatedly. On a
// first run the preference reads false and the wizard is built; its finished callback sets the
// value to true and calls here again, and the shell takes its place. With true from the start, the
// wizard is never created.
void DesktopStartupGate::showState()
{
    // The preference is still unread, so the progress indicator stays.
    if (!m_onboardingCompleted)
        return;
    if (*m_onboardingCompleted) {
        // A repeated call must neither build a second shell nor emit shellShown and start the
        // clean-up again.
        if (m_shell)
            return;
        m_shell = new MuseumShell(this);
        m_stack->addWidget(m_shell);
        m_stack->setCurrentWidget(m_shell);
        if (m_onboarding) {
            m_stack->removeWidget(m_onboarding);
            // The wizard's own finished callback can be what led here, so it is not deleted while
            // its code may still be on the call stack; deleteLater waits for the event loop.
            m_onboarding->deleteLater();
            m_onboarding = nullptr;
        }
        emit shellShown(m_shell);
        // The start time is captured while the task is being built, not when it gets to run. A
        // task that had to wait would otherwise take a later limit, and a delivery made in this
        // run could fall before it.
        async::run(
            this,
            [started = Clock::microseconds()] {
                settleTrashes();
                // What a photo write cut off by the end of the program left beside the photo.
                PhotoMetadataWriter::removeInterruptedWriteLeftovers();
                // The files of deliveries from the companion that the end of the program cut
                // off (the receiver runs only from a page of the shell, so none of this run's
                // deliveries is older than the shell).
                removeInterruptedDeliveries(started);
                // The value only satisfies the result handler, which ignores it: the shell is
                // already in use and does not wait for the clean-up.
                return true;
            },
            [](bool) {}, [](std::exception_ptr) {});
        return;
    }
    if (m_onboarding)
        return;
    // The wizard holds on to the callback, so the gate is reached through a QPointer, which turns
    // null if the gate is destroyed first.
    QPointer<DesktopStartupGate> self(this);
    m_onboarding = new OnboardingScreen([self] {
        if (!self)
            return;
        // Set directly in memory; the gate does not read the preference a second time.
        self->m_onboardingCompleted = true;
        self->showState();
    });
    m_onboarding->setParent(this);
    m_stack->addWidget(m_onboarding);
    m_stack->setCurrentWidget(m_onboarding);
    emit onboardingShown(m_onboarding);
}

// ---------------------------------------------------------------- QuenmoorCofraApp

QuenmoorCofraApp::QuenmoorCofraApp(QWidget *parent)
    : QWidget(parent), m_photoLibrary(PhotoLibraryModel::shared()),
      m_photoMetadataBacklog(PhotoMetadataBacklog::shared()), m_photoFileWrites(PhotoFileWriteQueue::shared())
{
    setObjectName(QStringLiteral("QuenmoorCofraApp"));
    setWindowTitle(QString::fromLatin1(kTitle));
    setAccessibleName(QString::fromLatin1(kTitle));
    setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    // The one theme, whatever the system's light or dark setting.
    if (auto *application = qobject_cast<QApplication *>(QCoreApplication::instance()))
        QuenmoorTheme::dark().apply(*application);
    page_kit::installWheelRule();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_navigator = new RouteStack;
    m_gate = new DesktopStartupGate;
    // The parts are put together from the inside out: the backdrop takes the navigator in its
    // constructor, so the navigator has to exist by then, although the header declares the
    // backdrop first.
    m_navigator->setHome(m_gate);
    m_backdrop = new QuenmoorBackdrop(m_navigator, this);
    layout->addWidget(m_backdrop);
    // Kept out of the layout, so it takes no space from the backdrop and can lie over it.
    m_messageBar = new QuenmoorMessageBar(this);
    // Needs m_photoFileWrites, which the initializer list has already filled. As a child of this
    // view the guard is destroyed with it.
    m_quitGuard = new QuitGuard(this, m_photoFileWrites, this);
    // "Run Setup Again" on the settings page opens the wizard as a page over the shell.
    SettingsScreen::setSetupWizardFactory(
        [](std::function<void()> finished) -> QWidget * { return new OnboardingScreen(std::move(finished)); });
}

void QuenmoorCofraApp::showMessage(const QString &text)
{
    m_messageBar->showMessage(text);
}

void QuenmoorCofraApp::showLastingMessage(const QString &text)
{
    m_messageBar->showLastingMessage(text);
}

void QuenmoorCofraApp::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The layout does not manage the bar, so its place on top is restored here after each resize.
    m_messageBar->raise();
}
