#pragma once

#include "models/cofra_photo.h"
#include "models/detected_face_record.h"
#include "platform/face_detection_support.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

// Marks that a scan has handled one photo; it carries nothing that a caller reads.
struct FaceScanProgress {};

// Finds the faces on photos and turns each into a DetectedFaceRecord with a 256 by 256
// crop on disk, and holds the comparison helpers the face screens share. It stores
// nothing in the catalog: the caller gets each photo's faces through a callback. Blocks;
// run it off the UI thread.
class FaceRecognitionService {
public:
    using PhotoFacesCallback =
        std::function<void(const CofraPhoto &, const QList<DetectedFaceRecord> &, const FaceScanProgress &)>;
    using StopCallback = std::function<bool()>;
    // A photo whose bytes could not be decoded as an image, with the reason.
    using UndecodableCallback = std::function<void(const CofraPhoto &, const QString &reason)>;

    // The detector plugin defaults to the registered one.
    explicit FaceRecognitionService(std::shared_ptr<FaceDetectionSupport> detection = {});

    // Scans the photos in order with one detector for the whole run. A missing, unreadable
    // or undecodable photo (or one whose crop cannot be written) is deferred: a line on
    // standard error, no callback, so a later scan tries it again. shouldStop is asked
    // before each photo. A failure of either callback ends the scan and is rethrown; the
    // detector is released either way. A photo that was read but could not be decoded is
    // handed to onUndecodable as well, when given.
    void scanPhotosIncrementally(const QList<CofraPhoto> &photos, const PhotoFacesCallback &onPhoto,
                                 const StopCallback &shouldStop, const UndecodableCallback &onUndecodable = {});

    // The detector's faces (box, score, mesh) of one image, with a detector of its own.
    std::vector<PlatformDetectedFace> detectFacesWithMesh(const QByteArray &encodedImage);

    // The face whose box best matches the record's: centre distance plus a quarter of the
    // size differences. Throws ArgumentError for an empty list.
    static PlatformDetectedFace closestFaceToRecord(const std::vector<PlatformDetectedFace> &detectedFaces,
                                                    const DetectedFaceRecord &record);

    // -1 when the vectors cannot be compared (empty, lengths differ, a zero vector).
    static double cosineSimilarity(const QList<double> &a, const QList<double> &b);
    // The probe against a person's faces: the best three non-negative similarities weighted;
    // -1 when none compares.
    static double consensusSimilarity(const QList<double> &probe, const QList<DetectedFaceRecord> &references);
    // Groups faces whose embedding is at least 0.6 similar to the first face of a group;
    // the largest groups first.
    static QList<QList<DetectedFaceRecord>> groupSimilarFaces(const QList<DetectedFaceRecord> &faces);

    // "Quenmoor Cofra/Faces/Thumbnails" under Documents.
    static QString thumbnailsFolder();
    // The crop's file name: the photo's base name with every character other than
    // A-Z, a-z, 0-9, "_" and "-" made "_", then "_<microseconds>_face_<index>.png".
    static QString thumbnailFileName(const QString &photoFileName, qint64 microseconds, int faceIndex);

private:
    QString writeFaceThumbnail(int faceIndex, const QImage &image, const CofraPhoto &photo, double left, double top,
                               double width, double height);
    std::shared_ptr<FaceDetectionSupport> m_detection;
};
