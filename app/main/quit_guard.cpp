/*
 * Holds back the closing of the main window until photo and catalog writes have ended. An event
 * filter on the application catches the close and starts a wait; whenAllIdle chains the idle
 * callbacks of both kinds of write, and finishWaiting then closes the window itself. A quit that
 * bypasses the window's close is held by a blocking loop on aboutToQuit.
 */
#include "main/quit_guard.h"

#include "core/pending_jobs.h"
#include "services/photo_metadata/photo_file_write_queue.h"
#include "theme/quenmoor_widgets.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QWidget>

FinishingWritesNotice::FinishingWritesNotice(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("finishingWritesNotice"));
    setWindowTitle(QStringLiteral("Keldmark Veyra"));
    // CustomizeWindowHint turns off the default title bar buttons and only the title is asked for,
    // so no close button is offered.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setModal(true);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(24, 20, 28, 20);
    layout->setSpacing(16);
    layout->addWidget(new CircularProgressIndicator(this), 0, Qt::AlignVCenter);
    auto *text = new QLabel(QString::fromUtf8(kText), this);
    text->setObjectName(QStringLiteral("finishingWritesText"));
    layout->addWidget(text, 1, Qt::AlignVCenter);
}

void FinishingWritesNotice::finish()
{
    // Must come first: until it is set, reject and closeEvent refuse to let the notice go.
    m_finished = true;
    done(QDialog::Accepted);
}

void FinishingWritesNotice::reject()
{
    // Escape: the writes cannot be stopped, so the notice stays.
    if (m_finished)
        QDialog::reject();
}

void FinishingWritesNotice::closeEvent(QCloseEvent *event)
{
    if (m_finished)
        QDialog::closeEvent(event);
    else
        event->ignore();
}

QuitGuard::QuitGuard(QWidget *root, std::shared_ptr<PhotoFileWriteQueue> writes, QObject *parent)
    : QObject(parent), m_root(root), m_writes(std::move(writes)), m_catalogWrites(PendingJobs::catalogWrites())
{
    if (auto *app = QCoreApplication::instance()) {
        app->installEventFilter(this);
        // Any other way out: the quit waits for the writes before the program ends.
        connect(app, &QCoreApplication::aboutToQuit, this, [writes = m_writes, catalogWrites = m_catalogWrites] {
            // A photo write may be followed by catalog work and the other way round.
            while (writes->pending() > 0 || catalogWrites->pending() > 0) {
                writes->waitUntilIdle();
                catalogWrites->waitUntilIdle();
            }
        });
    }
}

QuitGuard::~QuitGuard()
{
    if (auto *app = QCoreApplication::instance())
        app->removeEventFilter(this);
    // The notice is a child of the window, not of this guard, and would otherwise stay up with
    // nobody left to finish it.
    if (m_notice)
        m_notice->finish();
}

bool QuitGuard::holdsRoot(QObject *watched) const
{
    auto *widget = qobject_cast<QWidget *>(watched);
    // The root may sit inside a host's window, so a window that is an ancestor counts too; closes
    // of inner widgets and of other windows do not.
    return widget && m_root && widget->isWindow() && (widget == m_root || widget->isAncestorOf(m_root));
}

bool QuitGuard::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::Close || m_closing || !holdsRoot(watched))
        return false;
    // During a wait even a count of 0 does not let the close through, because finishWaiting is
    // still to come and closes the window itself.
    if (!m_waiting && pending() == 0)
        return false;
    event->ignore();
    wait(static_cast<QWidget *>(watched));
    return true;
}

void QuitGuard::wait(QWidget *window)
{
    m_window = window;
    // A second close during the wait only updates which window is closed at the end.
    if (m_waiting)
        return;
    m_waiting = true;
    // With the default of 400 ms, writes that end after 150 ms clear m_waiting before the timer
    // fires, and no notice appears.
    QTimer::singleShot(m_noticeDelay, this, [this] {
        if (!m_waiting || m_notice)
            return;
        m_notice = new FinishingWritesNotice(m_window);
        m_notice->setAttribute(Qt::WA_DeleteOnClose);
        m_notice->show();
    });
    whenAllIdle();
}

int QuitGuard::pending() const
{
    return m_writes->pending() + m_catalogWrites->pending();
}

void QuitGuard::whenAllIdle()
{
    QPointer<QuitGuard> self(this);
    m_writes->whenIdle([self] {
        if (!self)
            return;
        self->m_catalogWrites->whenIdle([self] {
            if (!self)
                return;
            // A photo write was queued while the catalog writes ended: wait for it too.
            if (self->pending() > 0)
                self->whenAllIdle();
            else
                self->finishWaiting();
        });
    });
}

void QuitGuard::finishWaiting()
{
    m_waiting = false;
    if (m_notice)
        m_notice->finish();
    if (!m_window)
        return;
    // The close that was put off goes ahead now; it may delete this guard with the root.
    const QPointer<QuitGuard> self(this);
    // Makes eventFilter pass this close without counting the writes again.
    m_closing = true;
    m_window->close();
    if (self)
        m_closing = false;
}
