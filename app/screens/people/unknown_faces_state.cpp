/*
 * Reads two lists of faces from the store on a worker thread, keeps them on the UI thread, and
 * takes a face out of the in-memory list once a worker has written its new state, so no reload is
 * needed. Both kinds of edit share one busy flag, and a request made while another is being
 * written returns without effect. A failed write leaves the list as it was and only reaches the
 * log, while a failed read is kept as the error text.
 */
#include "screens/people/unknown_faces_state.h"

#include "catalog_edits/face_edits.h"
#include "core/async.h"
#include "core/errors.h"
#include "database/database_helper.h"
#include "database/face_store.h"
#include "screens/people/people_names.h"

#include <QDebug>

#include <algorithm>

// An empty apply function is accepted here; identify() then returns without doing anything.
UnknownFacesState::UnknownFacesState(ApplyIdentity apply, QObject *parent) : QObject(parent), m_apply(std::move(apply))
{}

void UnknownFacesState::load()
{
    async::run(
        this,
        [] {
            FaceStore faces(DatabaseHelper::instance());
            // Both lists travel back as one pair, so they are replaced in the same UI-thread step
            // and a listener never sees one new list beside an old one.
            return std::make_pair(faces.getUnknownFaces(), faces.getConfirmedFaces());
        },
        [this](std::pair<QList<DetectedFaceRecord>, QList<DetectedFaceRecord>> read) {
            m_unknownFaces = std::move(read.first);
            m_confirmedFaces = std::move(read.second);
            m_loading = false;
            m_error.reset();
            emit changed();
        },
        [this](std::exception_ptr error) {
            // The lists are not touched on failure, so after a failed reload the faces read
            // earlier remain.
            m_error = errorText(error);
            m_loading = false;
            emit changed();
        });
}

QStringList UnknownFacesState::knownNames() const
{
    return people_names::knownNames(m_confirmedFaces);
}

QString UnknownFacesState::headerLine() const
{
    // The count also picks the noun: 1 gives "1 reviewed face", while 0 and 3 give "faces".
    const qsizetype n = m_unknownFaces.size();
    return QStringLiteral("%1 reviewed %2 marked Never Identifiable. These do not count as people who still need "
                          "identification.")
        .arg(n)
        .arg(n == 1 ? QStringLiteral("face") : QStringLiteral("faces"));
}

void UnknownFacesState::removeFace(qint64 id)
{
    // A record without an id never compares equal to a number, so it stays in the list.
    m_unknownFaces.removeIf([id](const DetectedFaceRecord &face) { return face.id == id; });
}

void UnknownFacesState::identify(const DetectedFaceRecord &face, const PersonIdentityChoice &choice)
{
    const QString name = choice.name.trimmed();
    // The name is trimmed before this test, so one made only of spaces is refused like an empty
    // one.
    if (!face.id || m_busy || name.isEmpty() || !m_apply)
        return;
    const qint64 id = *face.id;
    m_busy = true;
    emit changed();
    // The worker gets its own copy of the function and so never reaches into this object.
    ApplyIdentity apply = m_apply;
    async::run(
        this, [apply, face, choice] { apply(face, choice); },
        [this, id, name] {
            // The shortened list and the message go out while the busy flag is still set; a
            // listener that starts another edit from either signal is turned away. The second
            // changed() announces that edits are accepted again.
            removeFace(id);
            emit changed();
            emit message(QStringLiteral("Face identified as %1.").arg(name), 4000);
            m_busy = false;
            emit changed();
        },
        [this](std::exception_ptr error) {
            qWarning().noquote() << "Face identity could not be saved:" << errorText(error);
            m_busy = false;
            emit changed();
        });
}

void UnknownFacesState::restore(const DetectedFaceRecord &face)
{
    if (!face.id || m_busy)
        return;
    const qint64 id = *face.id;
    m_busy = true;
    emit changed();
    async::run(
        this,
        [id] {
            catalog_edits::markFaceUnidentified(DatabaseHelper::instance(), {id, QString()});
        },
        [this, id] {
            // Same order as in identify(): the face leaves the list first, and the busy flag is
            // released last.
            removeFace(id);
            emit changed();
            emit message(QStringLiteral("Face restored to Needs Identification."), 4000);
            m_busy = false;
            emit changed();
        },
        [this](std::exception_ptr error) {
            qWarning().noquote() << "Face could not be restored:" << errorText(error);
            m_busy = false;
            emit changed();
        });
}
