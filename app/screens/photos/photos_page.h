#pragma once

#include "screens/photos/photos_screen_state.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;

// The Photos page of the shell: hosts the page state, starts its load, tells it when the
// first frame is on screen and draws the library's scan progress and counts. It shows the
// "Photo Scan Diagnostic" dialog for scans that skipped something.
class PhotosPage : public QWidget {
    Q_OBJECT
public:
    explicit PhotosPage(PhotosScreenServices services = {}, QWidget *parent = nullptr);
    ~PhotosPage() override;

    PhotosScreenState &state() { return *m_state; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void refresh();

    PhotosScreenState *m_state;
    QLabel *m_summary;
    QLabel *m_status;
    QLabel *m_error;
    QProgressBar *m_progress;
    QPushButton *m_rescan;
    QPushButton *m_cancel;
    bool m_firstFrameReported = false;
};
