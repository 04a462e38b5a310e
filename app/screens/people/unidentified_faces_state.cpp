/*
 * Reads unnamed faces from the catalog page by page, scores them against the embeddings of people
 * already named, and saves the names the user accepts. load() shows the first page, then starts
 * the recognition read, which starts the scoring index, which runs batch after batch until every
 * candidate is scored. Work functions passed to async::run use only captured copies; members
 * change in the callbacks, followed by changed(). Faces named here stay in m_faces and are hidden
 * through m_confirmedFaceIds, so code that walks m_faces for display must check that set.
 */
#include "screens/people/unidentified_faces_state.h"

#include "catalog_edits/face_edits.h"
#include "core/async.h"
#include "core/errors.h"
#include "database/database_helper.h"
#include "database/face_scan_store.h"
#include "database/face_store.h"
#include "screens/people/people_names.h"

#include <QDebug>

#include <algorithm>

using face_suggestions::Decision;
using face_suggestions::Vector;

namespace {

void timingLine(const QString &text)
{
    qDebug().noquote() << QStringLiteral("[FaceReviewTiming] ") + text;
}

// The time is taken inside the worker, so it covers the query alone and not the wait before the
// worker starts.
struct PageRead {
    QList<DetectedFaceRecord> faces;
    qint64 milliseconds = 0;
};

// Reads the faces that follow afterId; 0 asks for the first page.
PageRead readPage(qint64 afterId)
{
    QElapsedTimer timer;
    timer.start();
    PageRead read;
    read.faces = FaceStore(DatabaseHelper::instance()).getUnconfirmedFacesPage(afterId);
    read.milliseconds = timer.elapsed();
    return read;
}

// Both reads travel as one result, so the confirmed faces and the embeddings are replaced together
// in a single callback.
struct RecognitionData {
    QList<DetectedFaceRecord> confirmed;
    face_suggestions::PreparedEmbeddings prepared;
};

} // namespace

// Sets the two save actions to the real catalog edits. Both are called from workers, through
// copies of the stored functions. The stopwatch started here is the zero point for the grid and
// thumbnail timings.
UnidentifiedFacesState::UnidentifiedFacesState(QObject *parent)
    : QObject(parent),
      m_persist([](const QString &name, const DetectedFaceRecord &face, const PersonIdentityChoice &choice) {
          // Without an id there is no row to update, so such a face is passed over without an
          // error.
          if (!face.id)
              return;
          catalog_edits::ConfirmFaceOptions options;
          options.familyPersonId = choice.familyPersonId;
          options.enteredLabel = choice.enteredLabel;
          catalog_edits::confirmFaces(DatabaseHelper::instance(), {{*face.id, face.photoFilePath}}, name, options);
      }),
      m_markUnknownFn([](qint64 id) {
          catalog_edits::markFaceNeverIdentifiable(DatabaseHelper::instance(), {id, QString()});
      })
{
    m_screenStopwatch.start();
}

// Replaces the face list with the first page and only then goes on to the recognition data, so
// faces can be shown before suggestions exist. If the page read fails, the recognition read is not
// started.
void UnidentifiedFacesState::load()
{
    QElapsedTimer started;
    started.start();
    async::run(
        this, [] { return readPage(0); },
        [this, started](PageRead read) {
            timingLine(QStringLiteral("first face page: %1 ms").arg(read.milliseconds));
            // A full page is taken to mean that more may follow. When the faces end exactly on a
            // page boundary, one further read returns 0 rows and turns this off.
            m_hasMorePages = read.faces.size() == kPageSize;
            m_faces = std::move(read.faces);
            m_loading = false;
            m_error.reset();
            m_pagesLoaded = 1;
            timingLine(QStringLiteral("first page visible: %1 ms").arg(started.elapsed()));
            emit changed();
            // The zero delay puts the recognition read after the listeners of changed() have run,
            // so the grid comes first.
            m_delay(this, 0, [this] {
                if (!m_firstGridFrameLogged) {
                    m_firstGridFrameLogged = true;
                    timingLine(QStringLiteral("first grid frame: %1 ms").arg(m_screenStopwatch.elapsed()));
                }
                loadRecognitionData();
            });
        },
        [this, started](std::exception_ptr error) {
            timingLine(QStringLiteral("first face page: %1 ms").arg(started.elapsed()));
            m_error = errorText(error);
            m_loading = false;
            emit changed();
        });
}

// Appends one further page, despite the plural in the name, and then rebuilds the suggestions over
// all loaded faces, old and new.
void UnidentifiedFacesState::loadRemainingFacePages()
{
    // Refused during scoring, because a finished page restarts the index from its first batch and
    // would throw away the work done so far.
    if (m_loadingMorePages || !m_hasMorePages || m_computingSuggestions)
        return;
    m_loadingMorePages = true;
    emit changed();
    // The last loaded id is the cursor for the next page, so m_faces must keep the order in which
    // the pages were read; sorting is done on copies in shownFaces(). An empty list starts again
    // from 0.
    const qint64 afterId = m_faces.isEmpty() ? 0 : m_faces.last().id.value_or(0);
    async::run(
        this, [afterId] { return readPage(afterId); },
        [this](PageRead read) {
            m_lastPageMilliseconds = read.milliseconds;
            ++m_pagesLoaded;
            const qsizetype rows = read.faces.size();
            m_hasMorePages = rows == kPageSize;
            QList<DetectedFaceRecord> faces = m_faces;
            faces.append(read.faces);
            m_faces = std::move(faces);
            m_loadingMorePages = false;
            qDebug().noquote() << QStringLiteral("[Build234 People] page=%1 rows=%2 total=%3 elapsed=%4ms")
                                      .arg(m_pagesLoaded)
                                      .arg(rows)
                                      .arg(m_faces.size())
                                      .arg(read.milliseconds);
            emit changed();
            scheduleRecommendationIndex();
        },
        [this](std::exception_ptr error) {
            qDebug().noquote() << QStringLiteral("[Build234 People] face page failed: ") + errorText(error);
            // m_hasMorePages and the faces already loaded are left as they were, so the same page
            // can be requested again.
            m_error = QStringLiteral("Could not load more faces: ") + errorText(error);
            m_loadingMorePages = false;
            emit changed();
        });
}

// Looks up the result of the background index only. An empty answer means either no match or not
// scored yet; liveDecision() computes a fresh one.
std::optional<Decision> UnidentifiedFacesState::suggestionFor(const DetectedFaceRecord &face) const
{
    if (!face.id)
        return std::nullopt;
    const auto found = m_suggestions.constFind(*face.id);
    if (found == m_suggestions.cend())
        return std::nullopt;
    return *found;
}

// Decides once whether the opening view stays on Suggested: if recognition is done and produced
// nothing, it falls back to All rather than leave an empty grid. It acts only before the user has
// picked a view. It emits nothing, so callers emit changed() afterwards.
void UnidentifiedFacesState::settleOpeningView()
{
    // An index run can end before the recognition data has arrived, for example after an early
    // extra page. That empty result says nothing about matches, so the decision waits.
    if (!m_openingView || !m_recognitionRead)
        return;
    m_openingView = false;
    if (m_viewFilter == View::Suggested && m_suggestions.isEmpty() && !m_personFilter)
        m_viewFilter = View::All;
}

// A new view starts with the other filters cleared and batch mode ended, since the selection was
// made from the faces shown before.
void UnidentifiedFacesState::setViewFilter(View view)
{
    m_openingView = false;
    m_viewFilter = view;
    m_confidenceFilter = Confidence::All;
    m_personFilter.reset();
    clearBatch();
    emit changed();
}

void UnidentifiedFacesState::setConfidenceFilter(Confidence confidence)
{
    m_confidenceFilter = confidence;
    clearBatch();
    emit changed();
}

void UnidentifiedFacesState::setPersonFilter(const std::optional<QString> &person)
{
    m_personFilter = person;
    clearBatch();
    emit changed();
}

// Filters the loaded faces and returns a sorted copy. The batch methods expect this kind of list
// as their "shown" argument.
QList<DetectedFaceRecord> UnidentifiedFacesState::shownFaces() const
{
    QList<DetectedFaceRecord> shown;
    for (const DetectedFaceRecord &face : m_faces) {
        if (face.id && m_confirmedFaceIds.contains(*face.id))
            continue;
        const std::optional<Decision> suggestion = suggestionFor(face);
        // A person filter also drops faces without a suggestion, so combined with the Review view
        // it leaves nothing.
        if (m_personFilter && (!suggestion || suggestion->personName != *m_personFilter))
            continue;
        if (m_viewFilter == View::Suggested && !suggestion)
            continue;
        // Review holds just the faces without a suggestion, so the confidence filter below has no
        // meaning for it and is skipped.
        if (m_viewFilter == View::Review) {
            if (!suggestion)
                shown.append(face);
            continue;
        }
        if (m_confidenceFilter == Confidence::Likely && !(suggestion && suggestion->isHigh()))
            continue;
        if (m_confidenceFilter == Confidence::Possible && !(suggestion && suggestion->isPossible()))
            continue;
        shown.append(face);
    }
    const bool suggestedOrder = m_viewFilter == View::Suggested;
    const bool byPerson = !m_personFilter;
    // In the Suggested view high matches come first, then names without regard to case, then
    // higher scores, then lower ids. Three high matches Ben 0.95, Anna 0.7 and Anna 0.9 come out
    // as Anna 0.9, Anna 0.7, Ben 0.95. Other views sort by id alone. The filter above guarantees
    // that both sides have a suggestion in the Suggested view, which keeps the comparison
    // consistent.
    std::stable_sort(shown.begin(), shown.end(), [&](const DetectedFaceRecord &a, const DetectedFaceRecord &b) {
        if (suggestedOrder) {
            const std::optional<Decision> sa = suggestionFor(a);
            const std::optional<Decision> sb = suggestionFor(b);
            if (sa && sb) {
                if (sa->isHigh() != sb->isHigh())
                    return sa->isHigh();
                if (byPerson) {
                    const QString na = sa->personName.toLower();
                    const QString nb = sb->personName.toLower();
                    if (na != nb)
                        return na < nb;
                }
                if (sa->score != sb->score)
                    return sa->score > sb->score;
            }
        }
        return a.id.value_or(0) < b.id.value_or(0);
    });
    return shown;
}

// Counts open suggestions per person over all loaded faces, whatever view or confidence is chosen,
// so the numbers can be larger than what the grid shows.
QList<std::pair<QString, int>> UnidentifiedFacesState::personCounts() const
{
    QHash<QString, int> counts;
    for (const DetectedFaceRecord &face : m_faces) {
        if (face.id && m_confirmedFaceIds.contains(*face.id))
            continue;
        if (const std::optional<Decision> suggestion = suggestionFor(face))
            ++counts[suggestion->personName];
    }
    QList<std::pair<QString, int>> list;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        list.append({it.key(), it.value()});
    // QHash gives its keys in no fixed order. The exact comparison after the caseless one gives
    // "Anna" and "anna", which are counted separately, a steady place in the list.
    std::sort(list.begin(), list.end(), [](const auto &a, const auto &b) {
        const int order = a.first.compare(b.first, Qt::CaseInsensitive);
        return order != 0 ? order < 0 : a.first < b.first;
    });
    return list;
}

QString UnidentifiedFacesState::recognitionStatusLine() const
{
    int withVectors = 0;
    for (const DetectedFaceRecord &face : m_faces)
        if (face.id && m_embeddingsById.contains(*face.id))
            ++withVectors;
    return QStringLiteral("Recognition status: %1 unidentified faces; %2 with SFace data; %3 confirmed face records; "
                          "%4 people with SFace references. No matches passed the current confidence filter.")
        .arg(m_faces.size())
        .arg(withVectors)
        .arg(m_confirmedFaces.size())
        .arg(m_referencesByPerson.size());
}

QString UnidentifiedFacesState::pagesLine() const
{
    return QStringLiteral("Loaded %1 faces · page %2 · last page %3 ms. More available.")
        .arg(m_faces.size())
        .arg(m_pagesLoaded)
        .arg(m_lastPageMilliseconds);
}

// Waits a short while, then reads confirmed faces and embeddings in one worker. The stopwatch
// starts before the delay, so the logged time includes it.
void UnidentifiedFacesState::loadRecognitionData()
{
    QElapsedTimer stopwatch;
    stopwatch.start();
    m_delay(this, kRecognitionDelayMs, [this, stopwatch] {
        async::run(
            this,
            [] {
                DatabaseHelper &db = DatabaseHelper::instance();
                RecognitionData data;
                data.confirmed = FaceStore(db).getConfirmedFaces();
                // The decoding runs here, off the interface's thread.
                data.prepared = face_suggestions::prepareEmbeddings(FaceScanStore(db).getAllSFaceEmbeddingRows());
                return data;
            },
            [this, stopwatch](RecognitionData data) {
                m_confirmedFaces = std::move(data.confirmed);
                m_embeddingsById = std::move(data.prepared.byId);
                m_referencesByPerson = std::move(data.prepared.byPerson);
                m_recognitionRead = true;
                emit changed();
                timingLine(QStringLiteral("recognition data ready: %1 ms").arg(stopwatch.elapsed()));
                scheduleRecommendationIndex();
            },
            [this](std::exception_ptr error) {
                timingLine(QStringLiteral("deferred recognition load failed: ") + errorText(error));
                m_error = QStringLiteral("Recognition data unavailable: ") + errorText(error);
                // Set on failure too: otherwise settleOpeningView() would keep waiting and the
                // view would stay on an empty Suggested list.
                m_recognitionRead = true;
                settleOpeningView();
                emit changed();
            });
    });
}

// Starts scoring from scratch over every loaded, unconfirmed face that has a vector. Raising the
// generation retires the run before it: if run 3 is waiting for a batch when run 4 starts, its
// callback sees 3 against 4 and returns without touching anything.
void UnidentifiedFacesState::scheduleRecommendationIndex()
{
    const int generation = ++m_recommendationGeneration;
    QList<std::pair<qint64, Vector>> candidates;
    for (const DetectedFaceRecord &face : m_faces) {
        if (!face.id || m_confirmedFaceIds.contains(*face.id))
            continue;
        const auto vector = m_embeddingsById.constFind(*face.id);
        if (vector != m_embeddingsById.cend() && !vector->isEmpty())
            candidates.append({*face.id, *vector});
    }
    // Old results go at once, so suggestions from different sets of references are not mixed.
    m_suggestions.clear();
    // With nothing to score, the run ends here. The flag must be cleared because an older run, now
    // retired, may have set it and will no longer do so itself.
    if (candidates.isEmpty() || m_referencesByPerson.isEmpty()) {
        m_computingSuggestions = false;
        settleOpeningView();
        emit changed();
        return;
    }
    m_computingSuggestions = true;
    emit changed();
    // The run's own copy of the references, packed once by its first batch.
    auto run = std::make_shared<const face_suggestions::ScoringRun>(m_referencesByPerson);
    QElapsedTimer stopwatch;
    stopwatch.start();
    m_delay(this, kFirstBatchDelayMs, [this, generation, run, candidates = std::move(candidates), stopwatch]() mutable {
        processBatches(generation, std::move(run), std::move(candidates), 0, stopwatch);
    });
}

// Scores one batch in a worker, merges the result, pauses and calls itself for the next. With 25
// candidates and a batch size of 10, say, start goes 0, 10, 20 and 30; the call with 30 finds
// nothing left and finishes the run.
void UnidentifiedFacesState::processBatches(int generation, std::shared_ptr<const face_suggestions::ScoringRun> run,
                                            QList<std::pair<qint64, Vector>> candidates, qsizetype start,
                                            QElapsedTimer stopwatch)
{
    if (generation != m_recommendationGeneration)
        return; // a newer run owns the suggestions and the flag
    if (start >= candidates.size()) {
        timingLine(QStringLiteral("recommendations completed in %1 ms").arg(stopwatch.elapsed()));
        m_computingSuggestions = false;
        settleOpeningView();
        emit changed();
        emit suggestionsFinished();
        return;
    }
    // mid() stops at the end of the list, so the last batch may be shorter. It must be cut before
    // candidates is moved into the callback below.
    const QList<std::pair<qint64, Vector>> batch = candidates.mid(start, face_suggestions::kBatchSize);
    async::run(
        this, [run, batch] { return run->scoreBatch(batch); },
        [this, generation, run, candidates = std::move(candidates), start,
         stopwatch](QHash<qint64, Decision> results) mutable {
            // Checked again because a newer run may have started and cleared the suggestions while
            // this batch was being scored.
            if (generation != m_recommendationGeneration)
                return;
            // A face named while its batch was scoring can get an entry again here; it stays out
            // of the grid and the counts because its id is in m_confirmedFaceIds.
            for (auto it = results.cbegin(); it != results.cend(); ++it)
                m_suggestions.insert(it.key(), it.value());
            const qsizetype number = start / face_suggestions::kBatchSize;
            const qsizetype next = start + face_suggestions::kBatchSize;
            // Limits how often the listeners rebuild. Of six batches, numbers 0, 2 and 4 report,
            // and 5 does as the last; 1 and 3 are merged silently and appear with the next report.
            if (number == 0 || next >= candidates.size() || number % 2 == 0)
                emit changed();
            m_delay(this, kBetweenBatchesMs,
                    [this, generation, run = std::move(run), candidates = std::move(candidates), next,
                     stopwatch]() mutable {
                        processBatches(generation, std::move(run), std::move(candidates), next, stopwatch);
                    });
        },
        [this, generation](std::exception_ptr error) {
            if (generation != m_recommendationGeneration)
                return;
            timingLine(QStringLiteral("recommendation batch failed: ") + errorText(error));
            m_computingSuggestions = false;
            m_error = QStringLiteral("Recommendation indexing failed: ") + errorText(error);
            settleOpeningView();
            emit changed();
            emit suggestionsFinished();
        });
}

// Scores the face on the spot against the current references, so it also takes in people named
// since the last index run. Gives nothing for a face without an id or a vector.
std::optional<Decision> UnidentifiedFacesState::liveDecision(const DetectedFaceRecord &face) const
{
    if (!face.id)
        return std::nullopt;
    const auto vector = m_embeddingsById.constFind(*face.id);
    if (vector == m_embeddingsById.cend() || vector->isEmpty())
        return std::nullopt;
    return face_suggestions::liveDecision(*vector, m_referencesByPerson);
}

QStringList UnidentifiedFacesState::knownNames() const
{
    return people_names::knownNames(m_confirmedFaces);
}

DetectedFaceRecord UnidentifiedFacesState::asConfirmed(const DetectedFaceRecord &face, const QString &name)
{
    DetectedFaceRecord copy = face;
    copy.personName = name;
    copy.confirmed = true;
    return copy;
}

// Makes a saved face count as named: it leaves the grid and its vector becomes a reference for
// that person, creating the entry for a new name. The face must have an id, which both callers
// ensure. liveDecision() uses the reference at once, while background scoring sees it from the
// next index run, as a running one has its own copy.
void UnidentifiedFacesState::addReference(const QString &name, const DetectedFaceRecord &face)
{
    m_confirmedFaceIds.insert(*face.id);
    m_confirmedFaces.append(asConfirmed(face, name));
    const auto vector = m_embeddingsById.constFind(*face.id);
    if (vector != m_embeddingsById.cend() && !vector->isEmpty())
        m_referencesByPerson[name].append(*vector);
}

// Saves one name and changes the state only after the save has succeeded, so on failure the face
// stays in the grid with its suggestion. Blank names and faces without an id are ignored.
void UnidentifiedFacesState::identifyFace(const DetectedFaceRecord &face, const PersonIdentityChoice &choice)
{
    if (m_busy)
        return;
    const QString name = choice.name.trimmed();
    if (name.isEmpty() || !face.id)
        return;
    PersistIdentity persist = m_persist;
    async::run(
        this, [persist, name, face, choice] { persist(name, face, choice); },
        [this, name, face] {
            addReference(name, face);
            m_suggestions.remove(*face.id);
            emit changed();
            emit message(QStringLiteral("Face identified as %1.").arg(name), 4000);
        },
        [this, name](std::exception_ptr error) {
            qWarning().noquote() << "Face identity could not be saved:" << errorText(error);
            emit message(QStringLiteral("Could not save %1.").arg(name), 4000);
        });
}

// While the save runs, m_busy blocks a second mark and also identifyFace().
void UnidentifiedFacesState::markUnknown(const DetectedFaceRecord &face)
{
    if (!face.id || m_busy)
        return;
    const qint64 id = *face.id;
    m_busy = true;
    emit changed();
    MarkUnknown mark = m_markUnknownFn;
    async::run(
        this, [mark, id] { mark(id); },
        [this, id] {
            // Unlike a named face, this one is taken out of the list itself. A face without an id
            // never equals the id and is kept.
            m_faces.removeIf([id](const DetectedFaceRecord &f) { return f.id == id; });
            emit changed();
            emit message(QStringLiteral("Moved to Never Identifiable. You can restore it from that tab."), 4000);
            m_busy = false;
            emit changed();
        },
        [this](std::exception_ptr error) {
            qWarning().noquote() << "Face could not be marked never identifiable:" << errorText(error);
            m_busy = false;
            emit changed();
        });
}

// High matches can always be batch confirmed; weaker ones only when the user has chosen to include
// them.
bool UnidentifiedFacesState::isEligible(const DetectedFaceRecord &face) const
{
    const std::optional<Decision> suggestion = suggestionFor(face);
    return face.id && suggestion && (suggestion->isHigh() || m_batchIncludesPossible);
}

// Opens batch mode with every eligible shown face already ticked. The changed() signal comes from
// selectAllEligible().
void UnidentifiedFacesState::startBatchMode(const QList<DetectedFaceRecord> &shown)
{
    if (m_confirmingBatch)
        return;
    m_batchMode = true;
    selectAllEligible(shown);
}

// Emits nothing, so that callers can combine it with other changes and send one changed() at the
// end.
void UnidentifiedFacesState::clearBatch()
{
    m_batchMode = false;
    m_selectedFaceIds.clear();
}

void UnidentifiedFacesState::exitBatchMode()
{
    if (m_confirmingBatch)
        return;
    clearBatch();
    emit changed();
}

// Changes which faces are eligible, so a selection made under the old rule is dropped and batch
// mode has to be started again.
void UnidentifiedFacesState::setBatchIncludesPossible(bool includesPossible)
{
    if (m_confirmingBatch)
        return;
    m_batchIncludesPossible = includesPossible;
    m_personFilter.reset();
    clearBatch();
    emit changed();
}

// Replaces the selection instead of adding to it, so ids that are not in the given list are
// dropped.
void UnidentifiedFacesState::selectAllEligible(const QList<DetectedFaceRecord> &shown)
{
    if (m_confirmingBatch)
        return;
    m_selectedFaceIds.clear();
    for (const DetectedFaceRecord &face : shown)
        if (isEligible(face))
            m_selectedFaceIds.insert(*face.id);
    emit changed();
}

void UnidentifiedFacesState::clearSelection()
{
    if (m_confirmingBatch)
        return;
    m_selectedFaceIds.clear();
    emit changed();
}

// Takes any id without asking whether the face is eligible; batchPairs() tests that before
// anything is saved.
void UnidentifiedFacesState::setSelected(qint64 faceId, bool selected)
{
    if (m_confirmingBatch)
        return;
    if (selected)
        m_selectedFaceIds.insert(faceId);
    else
        m_selectedFaceIds.remove(faceId);
    emit changed();
}

// Pairs each face to be saved with its suggestion, in the order shown. A selected face that is no
// longer shown, has lost its suggestion or is too weak for the current setting is left out.
QList<std::pair<DetectedFaceRecord, Decision>> UnidentifiedFacesState::batchPairs(
    const QList<DetectedFaceRecord> &shown) const
{
    QList<std::pair<DetectedFaceRecord, Decision>> pairs;
    for (const DetectedFaceRecord &face : shown) {
        if (!face.id || !m_selectedFaceIds.contains(*face.id))
            continue;
        const std::optional<Decision> suggestion = suggestionFor(face);
        if (suggestion && (m_batchIncludesPossible || suggestion->isHigh()))
            pairs.append({face, *suggestion});
    }
    return pairs;
}

// For example, 1 and 0 give "1 face confirmed.", while 5 and 2 give "5 confirmed • 2 could not be
// saved."
QString UnidentifiedFacesState::batchMessage(int saved, int failed)
{
    if (failed > 0)
        return QStringLiteral("%1 confirmed • %2 could not be saved.").arg(saved).arg(failed);
    return QStringLiteral("%1 %2 confirmed.")
        .arg(saved)
        .arg(saved == 1 ? QStringLiteral("face") : QStringLiteral("faces"));
}

// Saves the suggested name for every selected pair in one worker. The pairs are fixed before it
// starts, so later filter changes don't alter what is written.
void UnidentifiedFacesState::confirmBatch(const QList<DetectedFaceRecord> &shown,
                                          const std::function<bool(int count)> &askLarge)
{
    if (m_confirmingBatch || m_selectedFaceIds.isEmpty())
        return;
    const QList<std::pair<DetectedFaceRecord, Decision>> pairs = batchPairs(shown);
    if (pairs.isEmpty())
        return;
    // The question is put only above the limit. Without an askLarge function a large batch is
    // refused, not confirmed silently.
    if (pairs.size() > kLargeBatch && !(askLarge && askLarge(int(pairs.size()))))
        return;
    // Until this is cleared, the selection and batch mode methods that test it return without
    // effect, and a second confirm is refused.
    m_confirmingBatch = true;
    emit changed();
    PersistIdentity persist = m_persist;
    struct Outcome {
        QList<std::pair<DetectedFaceRecord, QString>> saved;
        int failed = 0;
    };
    async::run(
        this,
        [persist, pairs] {
            Outcome outcome;
            for (const auto &[face, suggestion] : pairs) {
                if (!face.id)
                    continue;
                const QString name = suggestion.personName;
                // Each face has its own try, so one failure doesn't stop the rest: if the second
                // of three throws, the outcome is 2 saved and 1 failed.
                try {
                    persist(name, face, PersonIdentityChoice{name, std::nullopt, name});
                    outcome.saved.append({face, name});
                } catch (const std::exception &error) {
                    qWarning().noquote() << "Face identity could not be saved:" << errorText(error);
                    ++outcome.failed;
                }
            }
            return outcome;
        },
        [this](Outcome outcome) {
            timingLine(QStringLiteral("batch persisted %1 faces; updating grid").arg(outcome.saved.size()));
            QElapsedTimer sinceSaved;
            sinceSaved.start();
            // Only faces that were really saved become references. Failed ones keep their
            // suggestion and stay in the grid.
            for (const auto &[face, name] : outcome.saved)
                addReference(name, face);
            m_selectedFaceIds.clear();
            m_batchMode = false;
            m_confirmingBatch = false;
            // With the filter on one person whose faces have all just been confirmed, the grid
            // would be empty, so the filter is lifted after any success.
            if (!outcome.saved.isEmpty())
                m_personFilter.reset();
            emit changed();
            m_delay(this, 0, [sinceSaved] {
                timingLine(QStringLiteral("first frame after batch confirm: %1 ms").arg(sinceSaved.elapsed()));
            });
            emit message(batchMessage(int(outcome.saved.size()), outcome.failed), 4000);
        },
        [this](std::exception_ptr error) {
            qWarning().noquote() << "Face batch failed:" << errorText(error);
            // Selection and batch mode are kept here, so the user can try the same batch again.
            m_confirmingBatch = false;
            emit changed();
        });
}

// Logs the first frame of thumbnails 0 to 15, once each, and ignores repeats and higher indexes.
// They may arrive in any order; the closing line is written when the sixteenth distinct one is in.
void UnidentifiedFacesState::noteThumbnailFrame(int index, bool synchronous)
{
    if (index < 0 || index >= 16 || m_loggedThumbnailIndexes.contains(index))
        return;
    m_loggedThumbnailIndexes.insert(index);
    ++m_loggedThumbnailCount;
    timingLine(QStringLiteral("thumbnail %1 first frame: %2 ms (sync=%3)")
                   .arg(index)
                   .arg(m_screenStopwatch.elapsed())
                   .arg(synchronous ? QStringLiteral("true") : QStringLiteral("false")));
    if (m_loggedThumbnailCount == 16)
        timingLine(QStringLiteral("first 16 thumbnails rendered: %1 ms").arg(m_screenStopwatch.elapsed()));
}
