#pragma once

#include "models/detected_face_record.h"
#include "models/family_person.h"
#include "models/photo_catalog_metadata.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class PhotosScreenState;

// The people review queue ("People — Visual Review") over the photos People Cleanup left
// for review: one photo at a time, with its People tags (each can be removed), its
// unidentified faces (each can be identified), Done (the photo is not offered again), Not
// Sure and the hand-off to the full photo details. Every edit is written at once through the
// catalog edits and replaces the queue's copy of the record and the page's. Its lifetime is
// the dialog's; steps that come back after the page closed change nothing.
class PersonReviewQueueState final : public QObject {
    Q_OBJECT
public:
    PersonReviewQueueState(PhotosScreenState &page, QList<PhotoCatalogMetadata> reviewPhotos, int ambiguousLinks,
                           QObject *parent = nullptr);

    using Done = std::function<void()>;

    // Reads the faces of the queue's photos and keeps the unconfirmed ones (worker).
    void load(Done loaded = {});

    const QList<PhotoCatalogMetadata> &queue() const { return m_queue; }
    // The current position, clamped into the queue; 0 when it is empty.
    int position() const;
    const PhotoCatalogMetadata *current() const;
    QList<DetectedFaceRecord> unidentifiedFaces(const QString &path) const { return m_unidentified.value(path); }
    int ambiguousLinks() const { return m_ambiguousLinks; }

    // "2 of 3", or "0 of 0" for an empty queue.
    QString positionText() const;
    // "Review 2 Name Links", "Review 1 Name Link"; empty without ambiguous links.
    QString nameLinkButtonText() const;
    bool canGoPrevious() const { return position() > 0; }
    bool canGoNext() const { return position() < m_queue.size() - 1; }
    bool canSkip() const { return !m_queue.isEmpty(); }
    bool canMarkDone() const { return current() != nullptr; }

    void previous();
    void next();
    // "Not Sure — Next": the next photo when there is one; nothing is stored.
    void notSure();

    // "Done — Leave Faces Unidentified": the current photo joins the done photos and leaves
    // the queue; the position moves back when it lies past the end.
    void markCurrentDone(Done done = {});
    // "Remove" on a People card of the current photo.
    void removePersonTag(const QString &entry, Done done = {});
    // A face of the current photo identified as the name; with a tree person the name also
    // becomes their alias. A blank name writes nothing.
    void identifyFace(const DetectedFaceRecord &face, const QString &name, std::optional<qint64> familyPersonId,
                      Done done = {});

    // The names the identification offers: the confirmed faces' names, then every people
    // entry of the page's records, each exact text once, sorted ignoring case (worker).
    void loadOfferedNames(std::function<void(QStringList)> loaded);
    // The chips for the pending name: the first 12 offered names containing it (ignoring
    // case), or the first 12 when it is blank.
    static QStringList chipNames(const QStringList &offered, const QString &pending);
    static QStringList offeredNames(const QList<DetectedFaceRecord> &confirmedFaces,
                                    const QList<PhotoCatalogMetadata> &records);

    // Where the current photo is in the page's index (exactly equal path), if it is there.
    std::optional<int> detailIndex() const;
    bool pageOpen() const;

signals:
    void changed();

private:
    void replace(const PhotoCatalogMetadata &record);
    void failed(const QString &message, const Done &done);

    PhotosScreenState &m_page;
    QList<PhotoCatalogMetadata> m_queue;
    int m_position = 0;
    int m_ambiguousLinks = 0;
    QHash<QString, QList<DetectedFaceRecord>> m_unidentified;
};
