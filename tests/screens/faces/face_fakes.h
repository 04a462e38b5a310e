/*
 * Builds a FaceAnalysisSteps out of lambdas that need no detector, models or image files. A test
 * fills the fields and then calls steps(), which captures a copy of them, so later changes to the
 * plain fields do not reach steps already handed out. The two semaphores and the counter sit
 * behind shared pointers, so every copy still works on the same ones and the test can follow and
 * hold a running scan.
 */
#pragma once

#include "services/face_analysis_steps.h"

#include <QHash>
#include <QSemaphore>

#include <atomic>
#include <cmath>
#include <memory>

// Deterministic stand-ins for the face recognition operations of the face pages.
//
// The scan finds faceCount[path] faces (0 when absent) at x = 100 * index, skips the paths
// in unreadable, and, when pauseAfter is set, waits after that many photos until the test
// releases it. Similarity is the product of the first values of one-value embeddings;
// groups collect faces with equal first embedding values, largest first.
struct FaceFakes {
    QHash<QString, int> faceCount;
    QSet<QString> unreadable;
    // The scan throws on reaching a photo with this path; photos before it have already been
    // reported by then.
    QString failAt;
    // The count it is compared with is at least 1, so -1 never pauses.
    int pauseAfter = -1;
    std::shared_ptr<QSemaphore> paused = std::make_shared<QSemaphore>();
    std::shared_ptr<QSemaphore> resume = std::make_shared<QSemaphore>();
    std::shared_ptr<std::atomic_int> scanned = std::make_shared<std::atomic_int>(0);

    static DetectedFaceRecord face(const QString &path, int index, double x, double embedding = 1, double score = 0.9)
    {
        DetectedFaceRecord record;
        record.photoFilePath = path;
        record.faceIndex = index;
        record.boxLeft = x;
        record.boxTop = 10;
        record.boxWidth = 60;
        record.boxHeight = 60;
        record.detectionScore = score;
        record.embedding = {embedding};
        return record;
    }

    FaceAnalysisSteps steps() const
    {
        FaceAnalysisSteps steps;
        // The lambda owns this copy, so the steps stay usable after the FaceFakes they came from
        // is reassigned or gone.
        const FaceFakes copy = *this;
        steps.scanPhotosIncrementally = [copy](const QList<CofraPhoto> &photos,
                                               const FaceAnalysisSteps::PhotoScanned &onPhoto,
                                               const std::function<bool()> &shouldStop) {
            int done = 0;
            for (const CofraPhoto &photo : photos) {
                if (shouldStop())
                    return;
                if (photo.filePath == copy.failAt)
                    throw std::runtime_error("The catalog is locked");
                // An unreadable photo is neither reported nor counted, so it does not bring the
                // pause any closer.
                if (copy.unreadable.contains(photo.filePath))
                    continue;
                QList<DetectedFaceRecord> faces;
                for (int i = 0; i < copy.faceCount.value(photo.filePath, 0); ++i)
                    faces.append(face(photo.filePath, i, 100.0 * i));
                onPhoto(photo, faces);
                ++*copy.scanned;
                // Equality makes a scan pause once at most. The photo has been reported before the
                // wait, and the stop request is next read when the following photo comes up.
                if (++done == copy.pauseAfter) {
                    copy.paused->release();
                    copy.resume->acquire();
                }
            }
        };
        steps.closestFaceToRecord = [](const std::vector<PlatformDetectedFace> &faces,
                                       const DetectedFaceRecord &record) {
            int best = 0;
            for (int i = 1; i < int(faces.size()); ++i)
                if (std::abs(faces[i].box.x() - record.boxLeft) < std::abs(faces[best].box.x() - record.boxLeft))
                    best = i;
            return best;
        };
        // Embeddings of any other length give -1, lower than any useful match.
        steps.cosineSimilarity = [](const QList<double> &a, const QList<double> &b) {
            return a.size() == 1 && b.size() == 1 ? a[0] * b[0] : -1.0;
        };
        steps.groupSimilarFaces = [](const QList<DetectedFaceRecord> &faces) {
            QList<QList<DetectedFaceRecord>> groups;
            for (const DetectedFaceRecord &f : faces) {
                // A face without an embedding matches no group and starts its own.
                auto it = std::find_if(groups.begin(), groups.end(), [&](const auto &g) {
                    return !f.embedding.isEmpty() && g.first().embedding == f.embedding;
                });
                if (it == groups.end())
                    groups.append({f});
                else
                    it->append(f);
            }
            // Stability keeps groups of equal size in the order their first faces came.
            std::stable_sort(groups.begin(), groups.end(),
                             [](const auto &a, const auto &b) { return a.size() > b.size(); });
            return groups;
        };
        return steps;
    }
};
