#pragma once

#include "database/database_helper.h"
#include "models/detected_face_record.h"

#include <QRectF>

// A face of a photo with its box in the upright photo's pixels, confirmed unless told.
inline DetectedFaceRecord faceRecord(const QString &path, const QRectF &box, const QString &personName = {},
                                     bool confirmed = true, int faceIndex = 0)
{
    DetectedFaceRecord face;
    face.photoFilePath = path;
    face.faceIndex = faceIndex;
    face.boxLeft = box.left();
    face.boxTop = box.top();
    face.boxWidth = box.width();
    face.boxHeight = box.height();
    face.personName = personName;
    face.confirmed = confirmed;
    return face;
}

// The same face stored in the catalog's faces table.
inline void storeFace(const DetectedFaceRecord &face)
{
    DatabaseHelper::instance().insert(QStringLiteral("photo_faces"), face.toMap());
}
