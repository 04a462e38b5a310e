#pragma once

#include "services/face_analysis_steps.h"

#include <QObject>
#include <QString>

#include <functional>

class PhotoDetailState;

// Scans the single-photo screen's photo for faces: the photo's stored faces are replaced
// with the detected ones, the scan is recorded, the photo is reloaded (after its pending
// edits were saved, so nothing typed is lost) and one message tells what was found.
//
// UI thread. The detection runs on a worker thread with values only; its outcome comes
// back to this object and is dropped once the screen has closed.
class PhotoDetailFaceScan : public QObject {
    Q_OBJECT

public:
    // The steps default to the installed face recognition services.
    explicit PhotoDetailFaceScan(PhotoDetailState &state, QObject *parent = nullptr);

    void setStepsForTesting(FaceAnalysisSteps steps) { m_steps = std::move(steps); }

    bool scanning() const { return m_scanning; }
    // Does nothing while a scan runs.
    void scan();

    // "No detected face is stored for this photo yet." or "<n> detected face(s) stored
    // for this photo."
    static QString storedFacesLine(int faceCount);
    // The message after a scan that did (done) or did not get to the photo.
    static QString outcomeMessage(bool done, int count);

signals:
    void changed();
    void message(const QString &text, int seconds);

private:
    void finish(const QString &text);

    PhotoDetailState &m_state;
    std::optional<FaceAnalysisSteps> m_steps;
    bool m_scanning = false;
};
