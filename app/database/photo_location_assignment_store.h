#pragma once

#include "core/sql/sql_executor.h"

#include <QHash>
#include <QStringList>

#include <optional>

// A place on the photo map: decimal degrees.
struct MapCoordinates {
    double latitude = 0;
    double longitude = 0;

    bool operator==(const MapCoordinates &other) const = default;
};

// The map placements a batch edit gives its photos: the setting
// "photo_assigned_map_locations" (photo path -> {"label", "latitude", "longitude"}), the
// assigned columns of photo_location_records and one photo_evidence_history row per photo,
// all written in one transaction.
//
// Holds only the executor it was made over; synchronous and thread-safe like it.
class PhotoLocationAssignmentStore {
public:
    explicit PhotoLocationAssignmentStore(SqlExecutor &db) : m_db(db) {}

    // Places every path at label and coordinates, or, without coordinates, removes their
    // placements and blanks their assigned columns. catalogLabelsBefore holds each photo's
    // catalog location before the batch (absent: no record, read as ""). now is the
    // batch's time: the rows' change and update time and the batch id
    // "batch_location_<now>". Either everything is written or nothing.
    void saveBatchLocationMapAssignments(const QStringList &paths, const QString &label,
                                         const std::optional<MapCoordinates> &coordinates,
                                         const QHash<QString, QString> &catalogLabelsBefore, qint64 now);

private:
    SqlExecutor &m_db;
};
