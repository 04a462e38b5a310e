#pragma once

#include <QDialog>
#include <QObject>
#include <QPointer>

#include <memory>

class PendingJobs;
class PhotoFileWriteQueue;
class QWidget;

// The notice shown while quitting waits for photo file writes: a small modal window with
// a busy indicator that the user cannot close; it goes once the writes have ended.
class FinishingWritesNotice : public QDialog {
    Q_OBJECT
public:
    static constexpr const char *kText = "Finishing writing photo details…";

    explicit FinishingWritesNotice(QWidget *parent = nullptr);
    // Ends the notice (the writes are done).
    void finish();

protected:
    void reject() override;
    void closeEvent(QCloseEvent *event) override;

private:
    bool m_finished = false;
};

// Quitting waits for the photo file writes and the background catalog writes: closing the
// window that holds the root view is put off while any write is queued, running or held on
// the process's PhotoFileWriteQueue (ExifTool is never stopped in the middle of a write,
// and writes queued but not started still run) or a catalog write holds
// PendingJobs::catalogWrites() (the journal of a batch edit), the FinishingWritesNotice
// shows when the wait lasts more than a moment, and the window closes once nothing is
// pending. Other work on the worker pool (scans, decodes) is not waited for. When the
// application quits some other way, the quit itself waits (without the notice).
// Watches the application's events; UI thread.
class QuitGuard : public QObject {
    Q_OBJECT
public:
    static constexpr int kNoticeDelayMilliseconds = 400;

    QuitGuard(QWidget *root, std::shared_ptr<PhotoFileWriteQueue> writes, QObject *parent = nullptr);
    ~QuitGuard() override;

    // How long a wait lasts before the notice shows (tests).
    void setNoticeDelay(int milliseconds) { m_noticeDelay = milliseconds; }
    bool waiting() const { return m_waiting; }
    FinishingWritesNotice *notice() const { return m_notice; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool holdsRoot(QObject *watched) const;
    int pending() const;
    void wait(QWidget *window);
    // Calls finishWaiting once neither the photo writes nor the catalog writes are pending.
    void whenAllIdle();
    void finishWaiting();

    QPointer<QWidget> m_root;
    std::shared_ptr<PhotoFileWriteQueue> m_writes;
    std::shared_ptr<PendingJobs> m_catalogWrites;
    int m_noticeDelay = kNoticeDelayMilliseconds;
    bool m_waiting = false;
    bool m_closing = false;
    QPointer<QWidget> m_window;
    QPointer<FinishingWritesNotice> m_notice;
};
