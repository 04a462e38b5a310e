#include "screens/people/person_match_queue_state.h"

#include "catalog_edits/face_edits.h"
#include "catalog_edits/people_edits.h"
#include "core/async.h"
#include "core/errors.h"
#include "database/database_helper.h"
#include "database/face_store.h"
#include "services/face_recognition_service.h"

#include <QDebug>

#include <algorithm>

PersonMatchQueueState::PersonMatchQueueState(KnownPeopleState *people, bool likely, const QString &name,
                                             const QList<DetectedFaceRecord> &faces, QObject *parent)
    : QObject(parent), m_people(people), m_likely(likely), m_name(name), m_faces(faces)
{}

QList<PersonMatchCandidate> PersonMatchQueueState::queueCandidates(const QList<DetectedFaceRecord> &unconfirmed,
                                                                   const QSet<qint64> &rejected,
                                                                   const QList<DetectedFaceRecord> &references,
                                                                   bool likely)
{
    QList<PersonMatchCandidate> candidates;
    for (const DetectedFaceRecord &face : unconfirmed) {
        if (face.id && rejected.contains(*face.id))
            continue;
        const double similarity = FaceRecognitionService::consensusSimilarity(face.embedding, references);
        const KnownPeopleState::MatchBand band = KnownPeopleState::matchBand(similarity);
        if (band == (likely ? KnownPeopleState::MatchBand::Likely : KnownPeopleState::MatchBand::Possible))
            candidates.append({face, similarity});
    }
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const auto &a, const auto &b) { return a.similarity > b.similarity; });
    return candidates;
}

void PersonMatchQueueState::refreshCandidates(const QList<DetectedFaceRecord> &faces, std::function<void()> then)
{
    const QString name = m_name;
    const bool likely = m_likely;
    async::run(
        this,
        [faces, name, likely] {
            FaceStore store(DatabaseHelper::instance());
            return queueCandidates(store.getUnconfirmedFaces(), store.getRejectedFaceIdsForPerson(name), faces, likely);
        },
        [this, then = std::move(then)](QList<PersonMatchCandidate> candidates) {
            if (!m_people)
                return;
            m_candidates = std::move(candidates);
            QSet<qint64> ids;
            for (const PersonMatchCandidate &candidate : m_candidates)
                if (candidate.face.id)
                    ids.insert(*candidate.face.id);
            m_selection.intersect(ids);
            m_ready = true;
            emit changed();
            if (then)
                then();
        },
        [](std::exception_ptr error) { qWarning().noquote() << "People match queue failed:" << errorText(error); });
}

void PersonMatchQueueState::start()
{
    refreshCandidates(m_faces, [this] {
        if (m_candidates.isEmpty())
            emit emptyAtStart(QStringLiteral("No %1 matches remain for %2.").arg(modeWord(), m_name));
    });
}

QString PersonMatchQueueState::subtitle() const
{
    const qsizetype n = m_candidates.size();
    return QString::number(n) + (n == 1 ? QStringLiteral(" face") : QStringLiteral(" faces"))
           + QStringLiteral(" to review • updates automatically as matches are confirmed");
}

void PersonMatchQueueState::selectAll()
{
    m_selection.clear();
    for (const PersonMatchCandidate &candidate : m_candidates)
        if (candidate.face.id)
            m_selection.insert(*candidate.face.id);
    emit changed();
}

void PersonMatchQueueState::clearSelection()
{
    m_selection.clear();
    emit changed();
}

void PersonMatchQueueState::toggle(const DetectedFaceRecord &face)
{
    if (!face.id)
        return;
    if (!m_selection.remove(*face.id))
        m_selection.insert(*face.id);
    emit changed();
}

void PersonMatchQueueState::afterAction()
{
    m_changed = true;
    if (m_people)
        m_people->load();
    refreshQueue();
}

void PersonMatchQueueState::confirmOne(const PersonMatchCandidate &candidate)
{
    if (!m_people || !candidate.face.id)
        return;
    const qint64 id = *candidate.face.id;
    const QString name = m_name;
    // The confirmation and the end of a rejection of the face for the person are one edit.
    m_people->confirmPossibleMatch(
        candidate, name,
        [self = QPointer<PersonMatchQueueState>(this), id] {
            if (!self)
                return;
            self->m_selection.remove(id);
            self->afterAction();
        },
        true);
}

void PersonMatchQueueState::rejectOne(const PersonMatchCandidate &candidate)
{
    if (!candidate.face.id)
        return;
    const qint64 id = *candidate.face.id;
    const QString name = m_name;
    async::run(
        this, [id, name] { catalog_edits::rejectFaceMatches(DatabaseHelper::instance(), {id}, name); },
        [this, id] {
            m_selection.remove(id);
            afterAction();
        },
        [](std::exception_ptr error) { qWarning().noquote() << "People match queue failed:" << errorText(error); });
}

void PersonMatchQueueState::confirmSelected()
{
    QList<PersonMatchCandidate> chosen;
    for (const PersonMatchCandidate &candidate : m_candidates)
        if (candidate.face.id && m_selection.contains(*candidate.face.id))
            chosen.append(candidate);
    if (chosen.isEmpty())
        return;
    const QString name = m_name;
    async::run(
        this,
        [chosen, name] {
            QList<catalog_edits::FaceRef> faces;
            for (const PersonMatchCandidate &candidate : chosen)
                faces.append({*candidate.face.id, candidate.face.photoFilePath});
            catalog_edits::ConfirmFaceOptions options;
            options.clearRejections = true;
            catalog_edits::confirmFaces(DatabaseHelper::instance(), faces, name, options);
        },
        [this] {
            m_selection.clear();
            afterAction();
        },
        [](std::exception_ptr error) { qWarning().noquote() << "People match queue failed:" << errorText(error); });
}

void PersonMatchQueueState::rejectSelected()
{
    QList<qint64> ids;
    for (const PersonMatchCandidate &candidate : m_candidates)
        if (candidate.face.id && m_selection.contains(*candidate.face.id))
            ids.append(*candidate.face.id);
    if (ids.isEmpty())
        return;
    const QString name = m_name;
    async::run(
        this, [ids, name] { catalog_edits::rejectFaceMatches(DatabaseHelper::instance(), ids, name); },
        [this] {
            m_selection.clear();
            afterAction();
        },
        [](std::exception_ptr error) { qWarning().noquote() << "People match queue failed:" << errorText(error); });
}

void PersonMatchQueueState::refreshQueue()
{
    const QString name = m_name;
    async::run(
        this,
        [name] {
            QList<DetectedFaceRecord> faces;
            for (const DetectedFaceRecord &face : FaceStore(DatabaseHelper::instance()).getConfirmedFaces())
                if (face.personName == name)
                    faces.append(face);
            return faces;
        },
        [this](QList<DetectedFaceRecord> faces) {
            m_faces = faces;
            refreshCandidates(faces, {});
        },
        [](std::exception_ptr error) { qWarning().noquote() << "People match queue failed:" << errorText(error); });
}
