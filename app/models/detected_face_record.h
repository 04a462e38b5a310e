#pragma once

#include "core/sql/sql_cursor.h"
#include "core/sql/sql_value.h"

#include <optional>

// One detected face of a photo: a row of photo_faces.
//
// The record leaves out the review status and the recognition-embedding columns; rows
// written from it get their defaults for them. A plain value.
struct DetectedFaceRecord {
    std::optional<qint64> id; // none for a face not stored yet
    QString photoFilePath;
    int faceIndex = 0;  // position in the detector's result for the photo
    double boxLeft = 0; // the face's box in the photo's pixels
    double boxTop = 0;
    double boxWidth = 0;
    double boxHeight = 0;
    double detectionScore = 0;
    QList<double> embedding; // the detector's own embedding
    QString thumbnailPath;   // the face's crop image
    QString personName;
    bool confirmed = false;

    // Lenient: missing or null texts read as "", unreadable numbers as 0, an embedding
    // that is not a JSON array of numbers as empty; confirmed is true only for 1.
    static DetectedFaceRecord fromMap(const SqlRow &row);
    static DetectedFaceRecord fromMap(const SqlCursor &row);
    // The row with the id (null when none) and the embedding as a compact JSON array.
    SqlRow toMap() const;

    bool operator==(const DetectedFaceRecord &other) const = default;
};
