#pragma once

#include "database/face_scan_store.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class PhotoLibraryState;
class PhotoAnalysis;

// The "Face Recognition Health" dialog's state: four face counts, the indexed photos
// still awaiting face detection, and the manual repair of missing recognition embeddings
// in batches of 25 faces, resuming after the face id in "sface_repair_cursor_v1" (its own
// cursor; the background backlog keeps another).
//
//   show(): holds the background recognition backlog, waits for a batch under way, reads
//   the counts -> idle <-> repairing ("Resume 25-face batches"; "Pause" ends the loop
//   after its current batch; Close is disabled) -> closed: the background backlog is
//   released after 12 s unless it was held or complete when the dialog opened
//
// Headless: the page's dialog draws these fields; changed() is its refresh.
class FaceRecognitionHealth final : public QObject {
    Q_OBJECT
public:
    static constexpr const char *kCursorKey = "sface_repair_cursor_v1";
    static constexpr int kBatchSize = 25;
    static constexpr qint64 kPauseBetweenBatchesMs = 800;
    static constexpr qint64 kWaitForBatchMs = 100;

    FaceRecognitionHealth(PhotoLibraryState &state, PhotoAnalysis &analysis);
    ~FaceRecognitionHealth() override;

    using Presenter = std::function<void(std::shared_ptr<FaceRecognitionHealth> health, std::function<void()> closed)>;
    // done runs once the dialog has closed and the background backlog is rescheduled.
    static void show(PhotoLibraryState &state, PhotoAnalysis &analysis, Presenter presenter,
                     std::function<void()> done = {});

    // Said first when the model is not installed (where its file goes); no repair runs then.
    std::optional<QString> modelMissing;
    FaceRecognitionHealthCounts healthCounts;
    int awaitingDetection = 0;
    qint64 repairCursor = 0;
    bool isRepairing = false;
    bool stopRequested = false;
    bool dialogOpen = true;
    int examinedCount = 0;
    int savedCount = 0;
    int skippedCount = 0;
    int failedCount = 0;
    QString repairStatus = QStringLiteral(
        "Manual repair is available; background recognition pauses while this window is open.");

    QString sessionLine() const;
    // "Resume 25-face batches".
    void runRepair();
    // "Pause" while repairing.
    void pause();
    // The dialog has closed.
    void closed();
    // The page has gone while the dialog was open.
    void pageGone();

signals:
    void changed();

private:
    void refresh();
    bool pageOpen() const;
    void repairBatch();
    void endRepair();

    PhotoLibraryState &m_state;
    PhotoAnalysis &m_analysis;
    bool m_pageGone = false;
    std::function<void()> m_afterClose;
};
