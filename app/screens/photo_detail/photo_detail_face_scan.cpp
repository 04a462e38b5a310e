/*
 * Runs a face scan of the shown photo from the click to the final message. The work passes from
 * the UI thread to a worker, which detects and stores the faces, then back to reload the state,
 * and ends in finish(). The scanning flag is set before the worker starts and cleared in finish()
 * alone, so every path after that point has to end there or later scans would be refused.
 */
#include "screens/photo_detail/photo_detail_face_scan.h"

#include "catalog_edits/face_edits.h"
#include "core/async.h"
#include "core/errors.h"
#include "database/database_helper.h"
#include "screens/photo_detail/photo_detail_state.h"

#include <QFileInfo>
#include <QPointer>

PhotoDetailFaceScan::PhotoDetailFaceScan(PhotoDetailState &state, QObject *parent) : QObject(parent), m_state(state) {}

QString PhotoDetailFaceScan::storedFacesLine(int faceCount)
{
    if (faceCount == 0)
        return QStringLiteral("No detected face is stored for this photo yet.");
    return QString::number(faceCount) + QStringLiteral(" detected face")
           + (faceCount == 1 ? QString() : QStringLiteral("s")) + QStringLiteral(" stored for this photo.");
}

// An incomplete scan wins over the count: (false, 3) still reads "did not complete", and "No
// faces" appears only for a finished scan.
QString PhotoDetailFaceScan::outcomeMessage(bool done, int count)
{
    if (!done)
        return QStringLiteral("Face scan did not complete.");
    if (count == 1)
        return QStringLiteral("1 face detected. You can identify it below.");
    if (count > 1)
        return QString::number(count) + QStringLiteral(" faces detected. You can identify them below.");
    return QStringLiteral("No faces were detected. You can rescan this photo again.");
}

void PhotoDetailFaceScan::scan()
{
    if (m_scanning)
        return;
    const CofraPhoto photo = m_state.photo();
    // Checked before the flag is set, so a missing file, or a folder at that path, leaves the
    // object ready for the next call.
    if (!QFileInfo(photo.filePath).isFile()) {
        emit message(QStringLiteral("Original photo file was not found."), 4);
        return;
    }
    m_scanning = true;
    emit changed();

    // The installed steps are fetched at the first scan and then kept; steps set beforehand stay
    // in place.
    if (!m_steps)
        m_steps = FaceAnalysisSteps::installed();
    const FaceAnalysisSteps steps = *m_steps;
    struct Outcome {
        bool done = false;
        int count = 0;
    };
    QPointer<PhotoDetailFaceScan> self(this);
    async::run(
        this,
        [steps, photo] {
            Outcome outcome;
            steps.scanPhotosIncrementally(
                {photo},
                [&outcome](const CofraPhoto &scanned, const QList<DetectedFaceRecord> &faces) {
                    catalog_edits::saveSinglePhotoFaceScan(DatabaseHelper::instance(), scanned, faces);
                    outcome.count = int(faces.size());
                    // Set only after the save, so done stays false if the photo is never reported
                    // or its save throws.
                    outcome.done = true;
                },
                [] { return false; });
            return outcome;
        },
        [self](Outcome outcome) {
            if (!self->m_state.isOpen())
                return self->finish({});
            // The guard is tested again because the object may be gone by the time the reload
            // reports back.
            self->m_state.reloadKeepingEdits([self, outcome] {
                if (self)
                    self->finish(outcomeMessage(outcome.done, outcome.count));
            });
        },
        [self](const std::exception_ptr &error) {
            self->finish(QStringLiteral("Face scan failed: ") + errorText(error));
        });
}

void PhotoDetailFaceScan::finish(const QString &text)
{
    // Cleared before the signals, so that a slot asking scanning() already sees false; on a closed
    // screen it is cleared silently.
    m_scanning = false;
    if (!m_state.isOpen())
        return;
    if (!text.isEmpty())
        emit message(text, 0);
    emit changed();
}
