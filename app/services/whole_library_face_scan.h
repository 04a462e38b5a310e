#pragma once

#include "models/cofra_photo.h"
#include "models/detected_face_record.h"
#include "services/face_analysis_steps.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>
#include <optional>

// The state of the whole-library face scan: which photos still need a scan (from the
// scan versions the catalog keeps per photo), the run over them with a safe stop, the
// statistics of the run and the review of its faces.
//
// Every photo is saved as soon as it is done, so a stop or a failure loses nothing.
// Leaving the screen does not end a run: it goes on and saves every photo; only the
// screen updates stop. UI thread; the scan runs on a worker thread.
class WholeLibraryFaceScanState : public QObject {
    Q_OBJECT

public:
    struct StatRow {
        QString label;
        QString value;
    };

    WholeLibraryFaceScanState(QList<CofraPhoto> photos, FaceAnalysisSteps steps, QObject *parent = nullptr);
    ~WholeLibraryFaceScanState() override;

    // Works out the remaining and the no-face photos; runs on opening and after each run.
    void prepare();
    // Scans the remaining photos; nothing while running or with nothing remaining.
    void start();
    // The scan ends before its next photo; the current one is saved completely.
    void stopSafely();
    // Scans the photos on which the last scan found no face again.
    void rescanPhotosWithNoFaces();
    // The unconfirmed faces of the photos saved in this run, through reviewReady() or,
    // when there are none, message() "No unconfirmed faces from this run need review.".
    void reviewThisRun();

    bool loading() const { return m_loading; }
    // A preparation is under way (the first one, or the one after a run).
    bool preparing() const { return m_preparing; }
    bool running() const { return m_running; }
    bool stopRequested() const { return m_stopRequested; }
    const QList<CofraPhoto> &remaining() const { return m_remaining; }
    const QList<CofraPhoto> &noFacePhotos() const { return m_noFacePhotos; }
    const QStringList &scannedThisRun() const { return m_scannedThisRun; }
    int processedThisRun() const { return m_processedThisRun; }
    int facesFoundThisRun() const { return m_facesFoundThisRun; }
    int photosWithFacesThisRun() const { return m_photosWithFacesThisRun; }
    const std::optional<QString> &error() const { return m_error; }

    // What the screen shows.
    QList<StatRow> summaryRows() const;
    // The three rows of this run; shown once something was processed or while running.
    QList<StatRow> runRows() const;
    bool showsRunRows() const { return m_processedThisRun > 0 || m_running; }
    // processed / photos the run started with (0 without any).
    double progress() const;
    // The current file, or "Starting scan..." before the first photo is saved.
    QString progressLine() const;
    // "Resume Scan", "Start Whole Library Scan", or empty when there is no start button.
    QString startButtonText() const;
    // "Rescan N Photos With No Faces", or empty.
    QString rescanButtonText() const;
    bool showsReviewButton() const { return !m_running && !m_scannedThisRun.isEmpty(); }
    bool allCurrent() const { return !m_running && !m_loading && m_remaining.isEmpty(); }

signals:
    void changed();
    void reviewReady(const QList<DetectedFaceRecord> &faces);
    void message(const QString &text);

private:
    QList<CofraPhoto> m_photos;
    FaceAnalysisSteps m_steps;
    bool m_loading = true;
    bool m_preparing = false;
    bool m_running = false;
    bool m_stopRequested = false;
    QList<CofraPhoto> m_remaining;
    QList<CofraPhoto> m_noFacePhotos;
    QStringList m_scannedThisRun;
    int m_processedThisRun = 0;
    int m_facesFoundThisRun = 0;
    int m_photosWithFacesThisRun = 0;
    int m_runTotal = 0;
    QString m_currentFileName;
    std::optional<QString> m_error;
    std::shared_ptr<std::atomic_bool> m_stopFlag;
    int m_prepareGeneration = 0;
};
