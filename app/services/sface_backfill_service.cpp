/*
 * Finds stored faces that have no embedding, computes one for each and writes it back, one batch
 * per call. The rows are first grouped by photo path, so that a photo with several faces is read
 * and run through detection once. Detection, matching and the embedding itself come from the
 * callables in m_steps, while FaceScanStore loads the rows and saves the results. Problems with a
 * photo count against its whole group, problems with a face against that face alone.
 */
#include "services/sface_backfill_service.h"

#include "vision/image_decoding.h"

#include "core/json.h"
#include "database/database_helper.h"
#include "database/face_scan_store.h"

#include <QFile>
#include <QFileInfo>

SFaceBackfillService::SFaceBackfillService()
    : SFaceBackfillService(DatabaseHelper::instance(), FaceAnalysisSteps::installed())
{}

SFaceBackfillService::SFaceBackfillService(SqlExecutor &db, FaceAnalysisSteps steps)
    : m_db(db), m_steps(std::move(steps))
{}

void SFaceBackfillService::dispose()
{
    // The release step may be unset, and calling an empty function would throw.
    if (m_steps.releaseEmbeddings)
        m_steps.releaseEmbeddings();
}

SFaceBackfillResult SFaceBackfillService::backfillMissing(qint64 startId, int limit,
                                                          const std::function<bool()> &shouldStop)
{
    FaceScanStore store(m_db);
    QList<DetectedFaceRecord> faces;
    for (const SqlRow &row : store.getFacesMissingSFaceEmbeddings(startId, limit))
        faces.append(DetectedFaceRecord::fromMap(row));

    // The photos in the order of their first face, each with its faces in id order.
    QStringList photoOrder;
    QHash<QString, QList<DetectedFaceRecord>> byPhoto;
    for (const DetectedFaceRecord &face : faces) {
        auto found = byPhoto.find(face.photoFilePath);
        if (found == byPhoto.end()) {
            photoOrder.append(face.photoFilePath);
            // insert() returns the new entry, so the append below serves both new and known
            // photos. No group is ever empty, which group.last() relies on later.
            found = byPhoto.insert(face.photoFilePath, {});
        }
        found->append(face);
    }

    SFaceBackfillResult result;
    result.records = int(faces.size());
    // An empty batch thus hands the caller's cursor back unchanged.
    result.lastFaceId = startId;
    // An empty shouldStop means the batch runs to its end.
    const auto stop = [&] { return shouldStop && shouldStop(); };
    for (const QString &path : photoOrder) {
        if (stop())
            break;
        const QList<DetectedFaceRecord> &group = byPhoto[path];
        const qint64 groupEnd = group.last().id.value_or(result.lastFaceId);
        // A path that is no longer a file counts as skipped, whereas a file that exists but cannot
        // be opened throws below and counts as failed.
        if (!QFileInfo(path).isFile()) {
            result.skipped += int(group.size());
            result.lastFaceId = groupEnd;
            continue;
        }
        // The detection and each face's embedding share one decode of the photo.
        vision::DecodeReuseScope reuse;
        QByteArray bytes;
        std::vector<PlatformDetectedFace> detections;
        try {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                throw std::runtime_error(file.errorString().toStdString());
            bytes = file.readAll();
            detections = m_steps.detectFacesWithMesh(bytes);
        } catch (const std::exception &) {
            result.failed += int(group.size());
            result.lastFaceId = groupEnd;
            continue;
        }
        if (detections.empty()) {
            result.skipped += int(group.size());
            result.lastFaceId = groupEnd;
            continue;
        }
        // The break inside the face loop leaves that loop alone; this flag carries the stop to the
        // photo loop.
        bool stopped = false;
        for (const DetectedFaceRecord &face : group) {
            if (stop()) {
                stopped = true;
                break;
            }
            try {
                const int match = m_steps.closestFaceToRecord(detections, face);
                // at() checks its range: a match of -1 becomes a huge size_t and throws, so the
                // face counts as failed instead of reading outside the list.
                const QList<double> embedding = m_steps.embeddingForFaceBytes(bytes, detections.at(std::size_t(match)));
                if (face.id && !embedding.isEmpty()) {
                    Json list = Json::array();
                    for (double value : embedding)
                        list.push_back(value);
                    store.saveSFaceEmbedding(json::compact(list), *face.id);
                    // Counted after the save returns, so a save that throws is counted as failed
                    // and not twice.
                    ++result.saved;
                } else {
                    ++result.skipped;
                }
            } catch (const std::exception &) {
                ++result.failed;
            }
            result.lastFaceId = face.id.value_or(result.lastFaceId);
        }
        if (stopped)
            break;
    }
    return result;
}
