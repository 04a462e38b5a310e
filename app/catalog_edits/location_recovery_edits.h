#pragma once

#include "core/sql/sql_executor.h"
#include "database/photo_location_recovery_store.h"

#include <QList>
#include <QString>

// The catalog edits of location recovery: an applied batch and the undo of the newest one.
// Each commits in one transaction the rows of every photo of the batch (in order) and then
// the four settings: the placements, the confirmed paths, the undo stack and the emptied
// older single-snapshot key. Any failure rolls back all of it. Blocks: call it off the UI
// thread.
namespace catalog_edits {

inline constexpr const char *kRecoveryUndoStackKey = "build235_recovery_undo_stack_v2";
inline constexpr const char *kOlderRecoverySnapshotKey = "rend_lake_build235_last_batch";

// The settings a batch or its undo leaves behind, as stored text.
struct LocationRecoverySettings {
    QString placements;
    QString confirmedPaths;
    QString undoStack;
};

void applyLocationRecovery(SqlExecutor &db, const QList<PhotoLocationRecoveryStore::Recovered> &photos,
                           const QString &batchId, qint64 nowMilliseconds, const LocationRecoverySettings &settings);

void undoLocationRecovery(SqlExecutor &db, const QList<PhotoLocationRecoveryStore::Restored> &photos,
                          const QString &undoId, qint64 nowMilliseconds, const LocationRecoverySettings &settings);

} // namespace catalog_edits
