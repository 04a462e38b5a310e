#pragma once

#include "services/whole_library_face_scan.h"

#include <QWidget>

class ElidedLabel;
class QLabel;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

// The Whole Library Face Scan page: what is left to scan, the run with its progress and a
// safe stop, and the review of the faces the run found, which opens the face review as a
// route of the window's navigator.
class WholeLibraryFaceScanScreen : public QWidget {
    Q_OBJECT
public:
    WholeLibraryFaceScanScreen(QList<CofraPhoto> photos, FaceAnalysisSteps steps, QWidget *parent = nullptr);

    WholeLibraryFaceScanState &state() { return m_state; }
    QPushButton *startButton() const { return m_start; }
    QPushButton *rescanButton() const { return m_rescan; }
    QPushButton *stopButton() const { return m_stop; }
    QPushButton *reviewButton() const { return m_review; }

signals:
    // The faces to review, when there is no navigator to push the review onto.
    void reviewRequested(const QList<DetectedFaceRecord> &faces);
    void closed();

private:
    void refresh();
    void openReview(const QList<DetectedFaceRecord> &faces);

    FaceAnalysisSteps m_steps;
    WholeLibraryFaceScanState m_state;
    QStackedWidget *m_body = nullptr;
    QVBoxLayout *m_statRows = nullptr;
    QWidget *m_errorCard = nullptr;
    QLabel *m_errorText = nullptr;
    QWidget *m_progressBox = nullptr;
    QProgressBar *m_progress = nullptr;
    ElidedLabel *m_progressLine = nullptr;
    QLabel *m_stopping = nullptr;
    QPushButton *m_start = nullptr;
    QPushButton *m_rescan = nullptr;
    QPushButton *m_stop = nullptr;
    QPushButton *m_review = nullptr;
    QWidget *m_allCurrent = nullptr;
};
