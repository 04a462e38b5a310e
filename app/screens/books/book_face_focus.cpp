/*
 * Fetches face boxes and the people's face names through a replaceable reader on a worker, then
 * answers focus() from that result in memory. read() remembers its last paths and person ids to
 * skip a repeated request, and a generation number lets only the newest read store its faces and
 * emit ready().
 */
#include "screens/books/book_face_focus.h"

#include "core/async.h"
#include "core/diagnostics.h"
#include "core/errors.h"
#include "database/database_helper.h"

BookFaceFocus::Faces BookFaceFocus::readCatalog(const QStringList &paths, const QList<FamilyPerson> &people)
{
    Faces faces;
    SqlExecutor &db = DatabaseHelper::instance();
    faces.boxes = photo_faces::read(db, paths);
    // The names only pick a person's box among those found, so without boxes or people that query
    // is spared.
    if (!faces.boxes.isEmpty() && !people.isEmpty())
        faces.personNames = photo_faces::personNames(db, people);
    return faces;
}

BookFaceFocus::BookFaceFocus(QObject *parent, Reader reader) : QObject(parent), m_reader(std::move(reader)) {}

void BookFaceFocus::read(const QStringList &paths, const QList<FamilyPerson> &people)
{
    QList<qint64> ids;
    for (const FamilyPerson &person : people)
        ids.append(person.id.value_or(0));
    if (paths == m_paths && ids == m_people)
        return;
    m_paths = paths;
    m_people = ids;
    const int generation = ++m_generation;
    // The generation has already gone up, so a read still running cannot bring back faces of the
    // old paths.
    if (paths.isEmpty()) {
        m_faces = {}; // the caller repaints with its new photos
        return;
    }
    async::run(
        this, [reader = m_reader, paths, people] { return reader(paths, people); },
        [this, generation](Faces faces) {
            if (generation != m_generation)
                return;
            m_faces = std::move(faces);
            emit ready();
        },
        [](std::exception_ptr error) {
            // Without the faces the crops stay centred; nothing the user has is lost.
            diagnostics::print(QStringLiteral("VEYRA BOOK"),
                               QStringLiteral("Could not read the photos' faces: ") + errorText(error));
        });
}

std::optional<QPointF> BookFaceFocus::focus(const QString &path, std::optional<qint64> personId) const
{
    return photo_faces::focus(m_faces.boxes, path, personId ? m_faces.personNames.value(*personId) : QSet<QString>());
}
