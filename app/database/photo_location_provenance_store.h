#pragma once

#include "core/sql/sql_executor.h"

#include <QString>

#include <optional>

// Where a photo's location came from: the first usable GPS position ever seen for it
// (photo_original_gps_v235, one row per photo, never replaced) and one history row per
// location assignment or removal (photo_location_history_v235, only appended). Both tables
// are made on demand before each use.
//
// Holds only the executor it was made over; synchronous and thread-safe like it.
class PhotoLocationProvenanceStore {
public:
    struct Position {
        double latitude = 0;
        double longitude = 0;
    };
    struct HistoryEntry {
        QString filePath;
        QString previousLabel;
        std::optional<Position> previousPosition;
        QString newLabel;
        std::optional<Position> newPosition;
    };

    explicit PhotoLocationProvenanceStore(SqlExecutor &db) : m_db(db) {}

    bool hasOriginalGps(const QString &path);
    // Inserts the first position of the photo unless it has one; capturedAtMicroseconds is
    // written as UTC ISO text. Returns whether a row was added.
    bool captureOriginalGps(const QString &path, const Position &position, const QString &source,
                            qint64 capturedAtMicroseconds);
    // Appends one "manual_assignment" row changed at the given time.
    void recordHistory(const HistoryEntry &entry, qint64 changedAtMicroseconds);

    // "2026-12-19T15:30:55.123Z", with three further digits when the microseconds are not 0.
    static QString utcIsoText(qint64 microsecondsSinceEpoch);

private:
    SqlExecutor &m_db;
};
