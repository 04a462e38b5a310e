/*
 * Holds the groups of unconfirmed faces, the index of the one on show and the confirmed faces they
 * are compared with. Groups are made once in the constructor; afterwards removeFace splits them
 * and a successful confirmation takes faces out. loadKnownFaces must be called before suggestions
 * can appear, since the loading flag starts out true. Both catalog operations run through
 * async::run, and their callbacks update the members and emit changed, which tells the view to
 * read everything again. m_saving blocks a second confirmation and any split until the running
 * save has ended.
 */
#include "screens/faces/face_review_state.h"

#include "catalog_edits/face_edits.h"
#include "core/async.h"
#include "core/errors.h"
#include "database/database_helper.h"
#include "database/face_store.h"
#include "database/photo_metadata_store.h"

#include <QSet>

#include <algorithm>

FaceReviewState::FaceReviewState(const QList<DetectedFaceRecord> &faces, FaceAnalysisSteps steps, QObject *parent)
    : QObject(parent), m_steps(std::move(steps))
{
    QList<DetectedFaceRecord> unconfirmed = faces;
    // Faces that already have a confirmed person need no review, so they are dropped before
    // grouping.
    unconfirmed.removeIf([](const DetectedFaceRecord &face) { return face.confirmed; });
    m_groups = m_steps.groupSimilarFaces(unconfirmed);
}

void FaceReviewState::loadKnownFaces()
{
    async::run(
        this, [] { return FaceStore(DatabaseHelper::instance()).getConfirmedFaces(); },
        [this](QList<DetectedFaceRecord> faces) {
            m_knownFaces = std::move(faces);
            m_loadingKnownFaces = false;
            emit changed();
        },
        [this](std::exception_ptr error) {
            // A failed load also ends the loading state. With no known faces there is neither a
            // suggestion nor a "no match" line, but groups can still be named by hand.
            qWarning().noquote() << "Confirmed faces could not be loaded:" << errorText(error);
            m_loadingKnownFaces = false;
            emit changed();
        });
}

QList<DetectedFaceRecord> FaceReviewState::currentGroup() const
{
    // An index outside the list gives an empty group, which callers take as nothing left to
    // review.
    return m_groupIndex >= 0 && m_groupIndex < m_groups.size() ? m_groups[m_groupIndex] : QList<DetectedFaceRecord>{};
}

// Compares each face of the group with each named known face and keeps the best score per name.
// Scores of 0.61 and 0.72 for one name and 0.70 for another give the first name with 0.72; if the
// best were 0.64, there would be no suggestion.
std::optional<FaceReviewState::KnownMatch> FaceReviewState::currentSuggestion() const
{
    const QList<DetectedFaceRecord> group = currentGroup();
    if (m_loadingKnownFaces || m_knownFaces.isEmpty() || group.isEmpty())
        return std::nullopt;
    // Best similarity per name, in the order the names first entered.
    QStringList order;
    QHash<QString, double> best;
    for (const DetectedFaceRecord &face : group) {
        for (const DetectedFaceRecord &known : m_knownFaces) {
            if (known.personName.trimmed().isEmpty())
                continue;
            const double s = m_steps.cosineSimilarity(face.embedding, known.embedding);
            // Written as a negation so that NaN is skipped along with scores of -1 or less.
            if (!(s > -1))
                continue;
            const auto found = best.find(known.personName);
            if (found == best.end()) {
                order.append(known.personName);
                best.insert(known.personName, s);
            } else if (s > *found) {
                *found = s;
            }
        }
    }
    // The strict comparison lets the name that entered first win a tie, so the result does not
    // depend on the hash order.
    std::optional<KnownMatch> top;
    for (const QString &name : order)
        if (!top || best[name] > top->similarity)
            top = KnownMatch{name, best[name]};
    if (top && top->similarity >= kSuggestionThreshold)
        return top;
    return std::nullopt;
}

bool FaceReviewState::showsNoMatchLine() const
{
    return !m_loadingKnownFaces && !m_knownFaces.isEmpty() && !currentGroup().isEmpty() && !currentSuggestion();
}

QStringList FaceReviewState::knownNames() const
{
    QStringList names;
    for (const DetectedFaceRecord &face : m_knownFaces) {
        const QString name = face.personName.trimmed();
        // Duplicates are compared with case, so "Ann" and "ann" both stay in the list.
        if (!name.isEmpty() && !names.contains(name))
            names.append(name);
    }
    std::sort(names.begin(), names.end(),
              [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    return names;
}

// Matching ignores case, and each of the two parts keeps the order of knownNames. Typing "an" with
// Aidan, Andy and Brian known gives Andy, Aidan, Brian.
QStringList FaceReviewState::nameOptions(const QStringList &knownNames, const QString &typed)
{
    const QString text = typed.trimmed().toLower();
    if (text.isEmpty())
        return {};
    QStringList starting;
    QStringList containing;
    for (const QString &name : knownNames) {
        const QString lower = name.toLower();
        if (lower.startsWith(text))
            starting.append(name);
        else if (lower.contains(text))
            containing.append(name);
    }
    QStringList options = starting + containing;
    // The cut comes after joining, so names that merely contain the text are the first to go.
    if (options.size() > kMaxNameOptions)
        options.resize(kMaxNameOptions);
    return options;
}

QString FaceReviewState::title() const
{
    if (m_groups.isEmpty())
        return QStringLiteral("Face Review");
    return QStringLiteral("Face Review • Group %1 of %2").arg(m_groupIndex + 1).arg(m_groups.size());
}

QString FaceReviewState::headerText() const
{
    const qsizetype n = currentGroup().size();
    return QString::number(n) + (n == 1 ? QStringLiteral(" face") : QStringLiteral(" faces"))
           + QStringLiteral(" look similar. Remove incorrect matches before confirming the person.");
}

QString FaceReviewState::suggestionSubtitle(double similarity)
{
    // One decimal is kept: 0.7234 reads "72.3% similarity".
    return QString::number(similarity * 100, 'f', 1)
           + QStringLiteral(
               "% similarity to a confirmed face. Keldmark Veyra will not assign the name until you confirm it.");
}

void FaceReviewState::showPrevious()
{
    if (m_groupIndex > 0) {
        --m_groupIndex;
        emit changed();
    }
}

void FaceReviewState::showNext()
{
    if (m_groupIndex + 1 < m_groups.size()) {
        ++m_groupIndex;
        emit changed();
    }
}

void FaceReviewState::removeFace(int indexInGroup)
{
    // The group being saved keeps its faces until the save is through.
    if (m_saving || m_groupIndex >= m_groups.size())
        return;
    QList<DetectedFaceRecord> &group = m_groups[m_groupIndex];
    if (group.size() < 2 || indexInGroup < 0 || indexInGroup >= group.size())
        return;
    // The face is taken out by value before the append, which may move the groups in memory and
    // leave the reference dangling.
    const DetectedFaceRecord face = group.takeAt(indexInGroup);
    m_groups.append({face});
    // Larger groups come first, and the stable sort keeps equal sizes in order. Taking a face from
    // the second of groups sized 3, 2, 1 gives 3, 1, 1, 1. The old index may then mean another
    // group, so the view returns to the first.
    std::stable_sort(m_groups.begin(), m_groups.end(),
                     [](const auto &a, const auto &b) { return a.size() > b.size(); });
    m_groupIndex = 0;
    emit changed();
}

void FaceReviewState::confirmCurrentGroup(const QString &rawName)
{
    const QList<DetectedFaceRecord> group = currentGroup();
    const QString name = rawName.trimmed();
    if (group.isEmpty() || name.isEmpty() || m_saving)
        return;
    // Set before the work starts, so the refresh that follows already disables the confirm
    // buttons.
    m_saving = true;
    emit changed();
    QList<catalog_edits::FaceRef> faces;
    for (const DetectedFaceRecord &face : group) {
        // The catalog is told about a face by its id, so a face without one is left out of the
        // write.
        if (face.id)
            faces.append({*face.id, face.photoFilePath});
    }
    async::run(
        this,
        [faces, name] {
            // The faces and the people lists change together or not at all.
            catalog_edits::confirmFaces(DatabaseHelper::instance(), faces, name);
        },
        [this, group, name] {
            QSet<qint64> confirmed;
            // Each face is copied, given the name and added to the known faces, so the next groups
            // can be matched with this person without another load.
            for (DetectedFaceRecord face : group) {
                if (face.id)
                    confirmed.insert(*face.id);
                face.personName = name;
                face.confirmed = true;
                m_knownFaces.append(face);
            }
            // The groups may have been regrouped while saving ("Not this person" moves a face
            // into a group of its own and re-sorts): the saved faces are found by their ids,
            // wherever they are now, and the groups left empty go.
            const qsizetype before = m_groups.size();
            const QList<DetectedFaceRecord> shown = currentGroup();
            for (QList<DetectedFaceRecord> &each : m_groups)
                each.removeIf([&](const DetectedFaceRecord &face) { return face.id && confirmed.contains(*face.id); });
            m_groups.removeIf([](const QList<DetectedFaceRecord> &each) { return each.isEmpty(); });
            // The user may have moved on during the save. With groups A, B, C, saving A while C is
            // on show leaves B, C, and C is found at index 1. If A is still on show, none of its
            // saved faces is found, and index 0 now shows B.
            if (m_groups.size() < before && !shown.isEmpty()) {
                // Stay on the group shown, when it is still there.
                for (int i = 0; i < m_groups.size(); ++i)
                    if (!m_groups[i].isEmpty() && m_groups[i].first().id == shown.first().id)
                        m_groupIndex = i;
            }
            // Confirming the last group in the list steps back to the one before it; an empty list
            // gives index 0.
            if (m_groupIndex >= m_groups.size())
                m_groupIndex = std::max(0, int(m_groups.size()) - 1);
            m_saving = false;
            emit changed();
        },
        [this](std::exception_ptr error) {
            // Groups and known faces are unchanged after a failure, so the same group can be
            // confirmed again.
            m_saving = false;
            emit changed();
            emit confirmFailed(QStringLiteral("Could not confirm the group: ") + errorText(error));
        });
}
