#pragma once

#include "core/sql/sql_executor.h"
#include "models/detected_face_record.h"
#include "models/family_person.h"

#include <QHash>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSet>
#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The confirmed faces of photos as the cover-fit crops of book pages and their choosers use
// them: a face kept as the focal point stays in the frame. The catalog keeps a face box in
// the pixels of the upright photo; here it becomes fractions of that photo, so it holds for
// a thumbnail of any size. Read once per page, book or dialog on a worker; painting looks
// them up and runs no query.
namespace photo_faces {

struct FaceBox {
    QString name; // the confirmed name, trimmed and lower-cased
    QRectF box;   // fractions of the upright photo
};
// The confirmed faces by photo path.
using FaceBoxes = QHash<QString, QList<FaceBox>>;

// The upright size of the photo from its header (width and height swapped for a quarter
// turn); invalid when the file cannot be read as an image.
QSize uprightSize(const QString &path);

// The confirmed faces among the records, each box divided by its photo's upright size; a
// face with an empty box or of a photo without a size is left out.
FaceBoxes fromRecords(const QList<DetectedFaceRecord> &faces, const std::function<QSize(const QString &)> &sizeOf);
// The confirmed faces of the photos from the catalog, with their photos' sizes. Blocking.
FaceBoxes read(SqlExecutor &db, const QStringList &paths);

// The names (trimmed, lower-cased) a person's faces carry: the display name and every photo
// name linked to the person or given as an alias. Blocking.
QHash<qint64, QSet<QString>> personNames(SqlExecutor &db, const QList<FamilyPerson> &people);

// Where a cover-fit crop of the photo centres: the largest face carrying one of the
// person's names when there is one, else the box around all the photo's confirmed faces;
// nullopt without a confirmed face.
std::optional<QPointF> focus(const QList<FaceBox> &faces, const QSet<QString> &personNames = {});
std::optional<QPointF> focus(const FaceBoxes &faces, const QString &path, const QSet<QString> &personNames = {});

} // namespace photo_faces
