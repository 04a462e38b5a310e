/*
 * Turns stored face records into boxes relative to their photos, and picks from them the point a
 * crop should centre on. Reading goes from the store through fromRecords, which drops unusable
 * records and asks for each photo's size. Names are trimmed and lower-cased on both sides, the
 * faces and the persons, because focus matches them by plain set lookup.
 */
#include "book_pages/photo_faces.h"

#include "database/face_store.h"
#include "database/photo_person_name_store.h"
#include "vision/cover_fit.h"

#include <QImageReader>

#include <cmath>

namespace photo_faces {

QSize uprightSize(const QString &path)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    QSize size = reader.size();
    if (!size.isValid())
        return {};
    // The reader gives the size as stored, before the orientation is applied. The 270 degree value
    // contains the 90 degree bit, so this one test catches both quarter turns, mirrored or not.
    if (reader.transformation() & QImageIOHandler::TransformationRotate90)
        size.transpose();
    return size;
}

FaceBoxes fromRecords(const QList<DetectedFaceRecord> &faces, const std::function<QSize(const QString &)> &sizeOf)
{
    FaceBoxes boxes;
    QHash<QString, QSize> sizes;
    for (const DetectedFaceRecord &face : faces) {
        // The negated comparisons reject NaN as well as zero and negative sizes.
        if (!face.confirmed || !(face.boxWidth > 0) || !(face.boxHeight > 0) || !std::isfinite(face.boxLeft)
            || !std::isfinite(face.boxTop) || !std::isfinite(face.boxWidth) || !std::isfinite(face.boxHeight))
            continue;
        auto known = sizes.constFind(face.photoFilePath);
        // Each path is sized once however many faces it has; a failed size is remembered too, so
        // an unreadable file is not opened again.
        if (known == sizes.constEnd())
            known = sizes.insert(face.photoFilePath, sizeOf(face.photoFilePath));
        const QSize size = *known;
        if (size.width() <= 0 || size.height() <= 0)
            continue;
        const QRectF box(face.boxLeft / size.width(), face.boxTop / size.height(), face.boxWidth / size.width(),
                         face.boxHeight / size.height());
        // A box may reach past the photo's edge: from 3800 with a width of 400 in a photo 4000
        // wide it spans 0.95 to 1.05 and is trimmed to 0.95 to 1. A box wholly outside is dropped.
        const QRectF inside = box.intersected(QRectF(0, 0, 1, 1));
        if (inside.isEmpty())
            continue;
        boxes[face.photoFilePath].append(FaceBox{face.personName.trimmed().toLower(), inside});
    }
    return boxes;
}

FaceBoxes read(SqlExecutor &db, const QStringList &paths)
{
    if (paths.isEmpty())
        return {};
    return fromRecords(FaceStore(db).getFacesForPhotoPaths(paths), uprightSize);
}

QHash<qint64, QSet<QString>> personNames(SqlExecutor &db, const QList<FamilyPerson> &people)
{
    QHash<qint64, QSet<QString>> names;
    for (const FamilyPerson &person : people)
        if (person.id) {
            const QString name = person.displayName().trimmed().toLower();
            if (!name.isEmpty())
                names[*person.id].insert(name);
        }
    // With nobody to match, the two name queries are skipped.
    if (names.isEmpty())
        return names;
    PhotoPersonNameStore store(db);
    QList<PhotoPersonNameLink> links = store.getPhotoPersonFamilyTreeLinks();
    links.append(store.getPhotoPersonAliases());
    for (const PhotoPersonNameLink &link : links) {
        // Links only add to persons entered above; those of other persons, or of one whose display
        // name is blank, are ignored.
        const auto person = names.find(link.familyPersonId);
        const QString name = link.name.trimmed().toLower();
        if (person != names.end() && !name.isEmpty())
            person->insert(name);
    }
    return names;
}

std::optional<QPointF> focus(const QList<FaceBox> &faces, const QSet<QString> &personNames)
{
    const FaceBox *own = nullptr;
    QRectF all;
    for (const FaceBox &face : faces) {
        all = all.isNull() ? face.box : all.united(face.box);
        // Areas are compared as fractions of the same photo, so their order matches that in
        // pixels. Of equal faces the first stays.
        if (personNames.contains(face.name)
            && (!own || face.box.width() * face.box.height() > own->box.width() * own->box.height()))
            own = &face;
    }
    return cover_fit::faceFocus(own ? own->box : all);
}

std::optional<QPointF> focus(const FaceBoxes &faces, const QString &path, const QSet<QString> &personNames)
{
    const auto found = faces.constFind(path);
    if (found == faces.constEnd())
        return std::nullopt;
    return focus(*found, personNames);
}

} // namespace photo_faces
