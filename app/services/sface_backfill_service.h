#pragma once

#include "core/sql/sql_executor.h"
#include "services/face_analysis_steps.h"

#include <functional>

// The outcome of one backfill batch. saved + skipped + failed is less than records when
// the batch was stopped; lastFaceId is the cursor to start the next batch from.
struct SFaceBackfillResult {
    int records = 0;
    int saved = 0;
    int skipped = 0;
    int failed = 0;
    qint64 lastFaceId = 0;

    bool operator==(const SFaceBackfillResult &other) const = default;
};

// Gives stored faces their recognition embeddings, a batch at a time: each photo of the
// batch is read and its faces detected again once, every stored face is matched to a
// fresh detection by its box, and the embedding of that detection is saved on the face
// (version 1, with the time).
//
// A missing, unreadable or faceless photo and any one face's failure are counted and
// passed; only the initial load of face rows fails the batch. The caller keeps the
// cursor. Blocks; run it on a worker thread. Dispose when done.
class SFaceBackfillService {
public:
    // On the shared catalog with the installed face recognition services.
    SFaceBackfillService();
    SFaceBackfillService(SqlExecutor &db, FaceAnalysisSteps steps);

    // Faces without a recognition embedding whose id is above startId, at most limit of
    // them, by id. shouldStop is asked before every photo and every face.
    SFaceBackfillResult backfillMissing(qint64 startId, int limit, const std::function<bool()> &shouldStop);

    void dispose();

private:
    SqlExecutor &m_db;
    FaceAnalysisSteps m_steps;
};
