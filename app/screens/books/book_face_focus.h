#pragma once

#include "book_pages/photo_faces.h"
#include "models/family_person.h"

#include <QHash>
#include <QObject>
#include <QPointF>
#include <QSet>
#include <QStringList>

#include <functional>
#include <optional>

// The confirmed faces of the photos a book screen shows, read once off the UI thread so
// that its cover-fit crops keep the faces in the frame without a query per paint. Until
// they land (and for a photo without confirmed faces) crops stay centred.
class BookFaceFocus : public QObject {
    Q_OBJECT
public:
    struct Faces {
        photo_faces::FaceBoxes boxes;
        QHash<qint64, QSet<QString>> personNames;
    };
    // Reads the faces of the paths and the face names of the people; blocking, on a worker.
    using Reader = std::function<Faces(const QStringList &paths, const QList<FamilyPerson> &people)>;
    static Faces readCatalog(const QStringList &paths, const QList<FamilyPerson> &people);

    explicit BookFaceFocus(QObject *parent = nullptr, Reader reader = readCatalog);

    // Starts a read of the paths' faces (a read still running is superseded); nothing when
    // the paths and people are those of the last read. ready() comes from the event loop,
    // never from within this call.
    void read(const QStringList &paths, const QList<FamilyPerson> &people = {});
    // Where a crop of the photo centres: the person's face when given and in the photo, else
    // the photo's confirmed faces; nullopt without any.
    std::optional<QPointF> focus(const QString &path, std::optional<qint64> personId = std::nullopt) const;
    bool isEmpty() const { return m_faces.boxes.isEmpty(); }

signals:
    void ready();

private:
    Reader m_reader;
    Faces m_faces;
    QStringList m_paths;
    QList<qint64> m_people;
    int m_generation = 0;
};
