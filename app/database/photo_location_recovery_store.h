#pragma once

#include "core/sql/sql_executor.h"

#include <QString>

#include <optional>

// The rows a location recovery batch writes for each photo, and the rows its undo writes:
// the photo's catalog location, the assigned columns of photo_location_records (with the
// first-seen position the recovery found) and one photo_evidence_history row. The caller
// runs them inside its transaction together with the settings of the batch.
//
// Holds only the executor it was made over; synchronous and thread-safe like it.
class PhotoLocationRecoveryStore {
public:
    struct Position {
        double latitude = 0;
        double longitude = 0;
    };

    // One photo of an applied batch: its new catalog location (GPS text or empty) and the
    // embedded position it came from, if any.
    struct Recovered {
        QString path;
        QString location;
        std::optional<Position> position;
        QString beforeJson;
        QString afterJson;
    };
    // One photo of an undone batch: the location and placement it had before the batch.
    struct Restored {
        QString path;
        QString location;
        std::optional<Position> placement;
        bool confirmed = false;
        QString afterJson;
    };

    explicit PhotoLocationRecoveryStore(SqlExecutor &db) : m_db(db) {}

    // Sets the catalog location (making the record when there is none), blanks the
    // placement of the location record ("recovery"), keeps a first-seen position where
    // none is stored yet, and appends the "recover" history row.
    void writeRecovered(const Recovered &photo, const QString &batchId, qint64 nowMilliseconds);
    // Puts the location back on an existing catalog record (none is made), restores the
    // placement of the location record ("undo_recovery"; the first-seen position stays)
    // and appends the "undo_recovery" history row.
    void writeRestored(const Restored &photo, const QString &undoId, qint64 nowMilliseconds);

private:
    SqlExecutor &m_db;
};
