/*
 * Tests how unnamed faces get their suggestions and how a confirmation is stored, from the bare
 * scoring up to the state objects behind the screens. The scoring tests pass vectors straight in;
 * the state tests first write faces and recognition vectors to the catalog and then load a state
 * object. ManualDelays holds the pauses of that object, so a test decides when each stage goes on:
 * load, settle, run the pauses, read the result. Both sides use the database behind db(), so what
 * a state confirms can be read back through the stores.
 */
#include "core/errors.h"
#include "core/json.h"
#include "database/face_identity_store.h"
#include "database/family_tree_store.h"
#include "database/person_link_store.h"
#include "database/photo_metadata_store.h"
#include "database/photo_person_name_store.h"
#include "people_fixtures.h"
#include "screens/people/face_suggestion_scoring.h"
#include "screens/people/unidentified_faces_state.h"
#include "screens/people/unknown_faces_state.h"
#include "support/test_home.h"

#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <random>

using namespace people_fixtures;
using face_suggestions::Vector;

namespace {

// The unit vector whose cosine to (1, 0) is similarity.
Vector at(double similarity)
{
    // For example 0.6 gives (0.6, 0.8). The clamp keeps rounding from putting a negative number
    // under the root when similarity is 1 or -1.
    return {float(similarity), float(std::sqrt(std::max(0.0, 1 - similarity * similarity)))};
}

// Nine significant digits are enough to bring a float back unchanged, so the vector read from the
// catalog equals the one the test wrote.
QString vectorJson(const Vector &v)
{
    QStringList values;
    for (float x : v)
        values.append(QString::number(double(x), 'g', 9));
    return QLatin1Char('[') + values.join(QLatin1Char(',')) + QLatin1Char(']');
}

} // namespace

class TestIdentifyFacesState : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TestHome> m_home;

    // A stored face with a recognition vector, confirmed under name when one is given.
    static DetectedFaceRecord withVector(const QString &path, int index, const Vector &vector, const QString &name = {})
    {
        // The row has to exist before the vector can be saved, because the vector is stored under
        // its id. The returned record was made before that and does not carry the vector.
        DetectedFaceRecord stored = name.isEmpty() ? storeOne(face(path, index)) : confirmed(face(path, index), name);
        FaceScanStore(db()).saveSFaceEmbedding(vectorJson(vector), *stored.id);
        return stored;
    }

    // A tab loaded through its first suggestion run.
    static std::unique_ptr<UnidentifiedFacesState> opened(ManualDelays &delays)
    {
        // The delay goes in before load(), so that the pauses load() asks for already land in
        // delays. runAll() then goes on until no pause is left, which takes the state through its
        // suggestion run.
        auto state = std::make_unique<UnidentifiedFacesState>();
        state->setDelayForTesting(delays.delay());
        state->load();
        delays.runAll();
        return state;
    }

private slots:
    // A new home for each test function and data row. The tests compare total numbers of faces, so
    // rows left by an earlier one would break them.
    void init() { m_home = std::make_unique<TestHome>(); }
    void cleanup() { m_home.reset(); }

    void scoring_data()
    {
        // Each person: the similarities of its references to the face.
        QTest::addColumn<QList<QList<double>>>("people");
        QTest::addColumn<QString>("person"); // "" for no suggestion
        QTest::addColumn<QString>("level");
        QTest::addColumn<double>("score");
        QTest::addColumn<double>("margin");
        // With nobody else to compare with, the margin is 1.0.
        QTest::newRow("one person high") << QList<QList<double>>{{0.63}} << "P0"
                                         << "high" << 0.63 << 1.0;
        QTest::newRow("one person possible") << QList<QList<double>>{{0.5}} << "P0"
                                             << "possible" << 0.5 << 1.0;
        // A higher score than the 0.63 above, yet a lower level: the lead over the second person
        // is only 0.7 - 0.6 = 0.1, and "high" needs a clear lead as well as a good score.
        QTest::newRow("0.70 over 0.60 is possible") << QList<QList<double>>{{0.7}, {0.6}} << "P0"
                                                    << "possible" << 0.7 << 0.1;
        // 0.50 would do as a possible match on its own, but a lead of 0.04 is too small to name
        // either person.
        QTest::newRow("0.50 over 0.46 is none") << QList<QList<double>>{{0.5}, {0.46}} << ""
                                                << "" << 0.0 << 0.0;
        // (0.9 + 0.8 + 0.7) / 3 = 0.8. The two weak references are left out; a mean of all five
        // would be 0.54.
        QTest::newRow("mean of the best three") << QList<QList<double>>{{0.9, 0.1, 0.8, 0.7, 0.2}} << "P0"
                                                << "high" << 0.8 << 1.0;
        // With fewer than three references the mean is taken over those there are: (0.9 + 0.5) / 2
        // = 0.7.
        QTest::newRow("mean of two") << QList<QList<double>>{{0.9, 0.5}} << "P0"
                                     << "high" << 0.7 << 1.0;
        // The second person averages -0.6. Counted as a rival it would give a margin of 0.55 + 0.6
        // = 1.15; the expected 1.0 is the value for having no rival.
        QTest::newRow("negative person takes no part") << QList<QList<double>>{{0.55}, {-0.3, -0.9}} << "P0"
                                                       << "possible" << 0.55 << 1.0;
        // P1 scores (0.9 + 0.85) / 2 = 0.875 and leads P0 by 0.875 - 0.3 = 0.575.
        QTest::newRow("best of two people") << QList<QList<double>>{{0.3}, {0.9, 0.85}} << "P1"
                                            << "high" << 0.875 << 0.575;
    }
    void scoring()
    {
        QFETCH(QList<QList<double>>, people);
        QFETCH(QString, person);
        QFETCH(QString, level);
        QFETCH(double, score);
        QFETCH(double, margin);
        face_suggestions::References references;
        // People are named by their position in the row, P0 first. The candidate below is (1, 0),
        // so at(similarity) turns each number into a reference with just that cosine to it.
        for (qsizetype p = 0; p < people.size(); ++p)
            for (double similarity : people[p])
                references[QStringLiteral("P%1").arg(p)].append(at(similarity));
        const Vector candidate{1, 0};
        const std::optional<face_suggestions::Decision> live = face_suggestions::liveDecision(candidate, references);
        const face_suggestions::ScoringRun run(references);
        // The same candidate goes through the batch as id 7. Id 8 has three values where the
        // references have two.
        const QHash<qint64, face_suggestions::Decision> batch = run.scoreBatch({{7, candidate}, {8, Vector{1, 0, 0}}});
        QVERIFY(!batch.contains(8)); // another length never matches
        // Rows without a person expect no decision from either way of scoring, and have to leave
        // before live is read.
        if (person.isEmpty()) {
            QVERIFY(!live);
            QVERIFY(batch.isEmpty());
            return;
        }
        QVERIFY(live);
        QVERIFY(batch.contains(7));
        for (const face_suggestions::Decision &decision : {*live, batch.value(7)}) {
            QCOMPARE(decision.personName, person);
            QCOMPARE(decision.level, level);
            // The vectors hold floats, so a cosine such as 0.63 comes back only nearly equal.
            QVERIFY(std::abs(decision.score - score) < 1e-5);
            QVERIFY(std::abs(decision.margin - margin) < 1e-5);
        }
        QCOMPARE(live->label(),
                 level == QLatin1String("high") ? QStringLiteral("Likely match") : QStringLiteral("Possible match"));
    }

    // The levels are inclusive in double: a score of exactly 0.48 (12/25 here, from vectors
    // that floats hold exactly) is a possible match, live and in a batch.
    void aScoreOfExactlyThePossibleLevelIsSuggested()
    {
        face_suggestions::References references;
        references[QStringLiteral("Ann")].append(Vector{0, 0, 1});
        // Its length is the root of 225 + 256 + 144 = 625, so 25, and its product with (0, 0, 1)
        // is 12. Nothing is rounded on the way to the quotient, so the comparisons can be exact.
        const Vector candidate{15, 16, 12};
        QCOMPARE(face_suggestions::cosine(candidate, references[QStringLiteral("Ann")].first()),
                 face_suggestions::kPossibleScore);
        const std::optional<face_suggestions::Decision> live = face_suggestions::liveDecision(candidate, references);
        QVERIFY(live);
        QCOMPARE(live->level, QStringLiteral("possible"));
        const QHash<qint64, face_suggestions::Decision> batch = face_suggestions::ScoringRun(references)
                                                                    .scoreBatch({{1, candidate}});
        QVERIFY(batch.contains(1));
        QCOMPARE(batch.value(1).level, QStringLiteral("possible"));
        QCOMPARE(batch.value(1).score, face_suggestions::kPossibleScore);
    }

    void aBatchScoresEveryFaceAsTheLiveScoring()
    {
        // People with uneven numbers of faces, faces in numbers that fill no group evenly,
        // a second vector length and zero vectors on both sides.
        std::mt19937 random(5);
        std::normal_distribution<float> normal;
        // Returns a copy of centre with random noise on each value; spread sets how far the copies
        // scatter.
        const auto near = [&](const Vector &centre, float spread) {
            Vector v;
            for (float x : centre)
                v.append(x + spread * normal(random));
            return v;
        };
        QList<Vector> centres;
        face_suggestions::References references;
        for (int p = 0; p < 7; ++p) {
            centres.append(near(Vector(16, 0.0f), 1.0f));
            // 3 faces for P0 up to 9 for P6. Their noise is half that of the centres, so the faces
            // of one person stay closer to each other than to other people's.
            for (int f = 0; f < 3 + p; ++f)
                references[QStringLiteral("P%1").arg(p)].append(near(centres.last(), 0.5f));
        }
        // A zero vector has no direction, so its cosine would mean dividing by a length of zero.
        // There is one among the references here and one among the candidates below.
        references[QStringLiteral("P0")].append(Vector(16, 0.0f));
        references[QStringLiteral("Short")].append(Vector{1, 2, 3, 4, 5});
        QList<std::pair<qint64, Vector>> candidates;
        // 53 is 7 * 7 + 4, so the first four people get eight candidates each and the others
        // seven.
        for (int c = 0; c < 53; ++c)
            candidates.append({c, near(centres[c % 7], 0.6f)});
        candidates.append({100, Vector(16, 0.0f)});
        // Five values, so "Short" is the only person it can be compared with. Their cosine is 60 /
        // sqrt(55 * 66), about 0.996.
        candidates.append({101, Vector{1, 2, 3, 4, 6}});

        const QHash<qint64, face_suggestions::Decision> batch = face_suggestions::ScoringRun(references)
                                                                    .scoreBatch(candidates);
        // Keeps the loop below from passing for nothing: if neither way of scoring suggested
        // anyone, all its comparisons would still agree.
        QVERIFY(batch.size() > 20);
        for (const auto &[id, face] : candidates) {
            const std::optional<face_suggestions::Decision> live = face_suggestions::liveDecision(face, references);
            // Agreement counts in both directions: a face without a live decision must be absent
            // from the batch too.
            QCOMPARE(batch.contains(id), live.has_value());
            if (!live)
                continue;
            const face_suggestions::Decision &ours = batch.value(id);
            QCOMPARE(ours.personName, live->personName);
            QCOMPARE(ours.level, live->level);
            QVERIFY(std::abs(ours.score - live->score) < 1e-5);
            QVERIFY(std::abs(ours.margin - live->margin) < 1e-5);
        }
        QCOMPARE(batch.value(101).personName, QStringLiteral("Short"));
    }

    void preparationSkipsUnreadableRows()
    {
        // The id is passed as a database value and not as a number, so that one row can carry it
        // as text.
        const auto row = [](SqlValue id, const QString &name, qint64 confirmed, SqlValue json) {
            return SqlRow{{QStringLiteral("id"), id},
                          {QStringLiteral("person_name"), name},
                          {QStringLiteral("confirmed"), confirmed},
                          {QStringLiteral("sface_embedding_json"), json}};
        };
        // Rows 1 to 4 can be read and get into byId. Row 3 has a blank name and row 4 is not
        // confirmed, so neither serves as a reference for a person. Rows 5 to 9 drop out
        // altogether: an empty list, text that is not JSON, a value that is not a number, an id
        // stored as text and an object in place of a list.
        const SqlRows rows{row(1, QStringLiteral(" Ann "), 1, QStringLiteral("[0.5,0.5]")),
                           row(2, QStringLiteral("Ann"), 1, QStringLiteral("[1,0]")),
                           row(3, QStringLiteral("  "), 1, QStringLiteral("[0,1]")),
                           row(4, QStringLiteral("Bo"), 0, QStringLiteral("[0,1]")),
                           row(5, QStringLiteral("Cy"), 1, QStringLiteral("[]")),
                           row(6, QStringLiteral("Cy"), 1, QStringLiteral("not json")),
                           row(7, QStringLiteral("Cy"), 1, QStringLiteral("[1,\"x\"]")),
                           row(QStringLiteral("8"), QStringLiteral("Cy"), 1, QStringLiteral("[1,0]")),
                           row(9, QStringLiteral("Cy"), 1, QStringLiteral("{\"a\":1}"))};
        const face_suggestions::PreparedEmbeddings prepared = face_suggestions::prepareEmbeddings(rows);
        QCOMPARE(prepared.byId.keys().size(), 4);
        for (qint64 id : {1, 2, 3, 4})
            QVERIFY(prepared.byId.contains(id));
        QCOMPARE(prepared.byPerson.keys(), QStringList{"Ann"});
        // " Ann " is trimmed, so rows 1 and 2 count for the same person.
        QCOMPARE(prepared.byPerson.value(QStringLiteral("Ann")).size(), 2);
    }

    void fullPageOffersMoreAndAnEmptyNextPageEndsIt()
    {
        QList<DetectedFaceRecord> faces;
        // 25 photos with ten faces each, which together fill one page exactly.
        for (int i = 0; i < 250; ++i)
            faces.append(face(QStringLiteral("/lib/p%1.jpg").arg(i / 10), i % 10));
        store(faces);
        ManualDelays delays;
        auto state = opened(delays);
        QCOMPARE(state->faces().size(), 250);
        // A full page is taken as a sign that more may follow, although every face is already
        // loaded. Only the next page, coming back empty, settles it.
        QVERIFY(state->hasMorePages());
        QCOMPARE(state->pagesLine(), QStringLiteral("Loaded 250 faces · page 1 · last page 0 ms. More available."));
        // No vectors: no run starts and the status line stays.
        QVERIFY(!state->computingSuggestions());
        QCOMPARE(state->viewFilter(), UnidentifiedFacesState::View::All);
        QCOMPARE(state->recognitionStatusLine(),
                 QStringLiteral("Recognition status: 250 unidentified faces; 0 with SFace data; 0 confirmed face "
                                "records; 0 people with SFace references. No matches passed the current confidence "
                                "filter."));
        state->loadRemainingFacePages();
        delays.runAll();
        QVERIFY(!state->hasMorePages());
        // The empty page counts as loaded, while the number of faces stays at 250.
        QCOMPARE(state->pagesLoaded(), 2);
        QCOMPARE(state->faces().size(), 250);
        state->setViewFilter(UnidentifiedFacesState::View::All);
        QCOMPARE(state->shownFaces().size(), 250);
        QVERIFY(state->shownFaces().first().id < state->shownFaces().last().id);
    }

    // The tab opens on "Suggested matches"; when the suggestions turn out to be none, on
    // "All faces" instead of an empty page. A view chosen meanwhile stays.
    void opensOnAllFacesWhenNothingIsSuggested_data()
    {
        QTest::addColumn<bool>("withVectors");
        QTest::addColumn<double>("similarity");
        QTest::addColumn<bool>("chooseReviewFirst");
        QTest::addColumn<int>("view");
        using View = UnidentifiedFacesState::View;
        QTest::newRow("no recognition vectors") << false << 0.0 << false << int(View::All);
        QTest::newRow("vectors, no match") << true << 0.0 << false << int(View::All);
        QTest::newRow("a match") << true << 0.9 << false << int(View::Suggested);
        QTest::newRow("view chosen before the run") << false << 0.0 << true << int(View::Review);
    }
    void opensOnAllFacesWhenNothingIsSuggested()
    {
        QFETCH(bool, withVectors);
        QFETCH(double, similarity);
        QFETCH(bool, chooseReviewFirst);
        QFETCH(int, view);
        // Ann can be suggested in every row, so the outcome depends on the vector of a.jpg alone.
        // b.jpg never gets one and so never has a suggestion.
        withVector(QStringLiteral("/lib/ref.jpg"), 0, at(1.0), QStringLiteral("Ann"));
        if (withVectors)
            withVector(QStringLiteral("/lib/a.jpg"), 0, at(similarity));
        else
            storeOne(face(QStringLiteral("/lib/a.jpg"), 0));
        storeOne(face(QStringLiteral("/lib/b.jpg"), 0));
        ManualDelays delays;
        auto state = std::make_unique<UnidentifiedFacesState>();
        state->setDelayForTesting(delays.delay());
        state->load();
        // Settling lets the loading finish but runs no pause. The tab is still on its opening
        // view, and a view chosen now comes before the run can switch it.
        settleAll();
        QCOMPARE(state->viewFilter(), UnidentifiedFacesState::View::Suggested);
        if (chooseReviewFirst)
            state->setViewFilter(UnidentifiedFacesState::View::Review);
        delays.runAll();
        QCOMPARE(int(state->viewFilter()), view);
        QCOMPARE(state->shownFaces().isEmpty(), false);
        // The two are a.jpg and b.jpg; the reference is confirmed and not among the unidentified
        // faces.
        if (view == int(UnidentifiedFacesState::View::All))
            QCOMPARE(state->shownFaces().size(), 2);
    }

    void staleRunNeverClearsTheFlagOfANewerOne()
    {
        withVector(QStringLiteral("/lib/ref.jpg"), 0, at(1.0), QStringLiteral("Ann"));
        QList<DetectedFaceRecord> faces;
        // Each face scores 0.9 against Ann, the only person, so all 200 end up as high matches.
        // They take three batches: 96, 96 and 8.
        for (int i = 0; i < 200; ++i)
            faces.append(withVector(QStringLiteral("/lib/p%1.jpg").arg(i), 0, at(0.9)));
        ManualDelays delays;
        auto state = std::make_unique<UnidentifiedFacesState>();
        state->setDelayForTesting(delays.delay());
        state->load();
        settleAll();
        delays.runPending(); // the first frame
        delays.runPending(); // 900 ms, then the data and the first run's 250 ms
        // The flag is already up while the run waits out its first pause, before anything is
        // scored.
        QVERIFY(state->computingSuggestions());
        const int first = state->recommendationGeneration();
        delays.runPending(); // the first run scores its first batch
        QCOMPARE(state->suggestions().size(), 96);
        // Starting a run raises the generation and clears the suggestions at once. The older run
        // is not called off; it finds out when it wakes and sees a generation that is not its own.
        state->scheduleRecommendationIndex(); // a page that completed meanwhile
        QVERIFY(state->recommendationGeneration() > first);
        QVERIFY(state->suggestions().isEmpty());
        // 40 ms is the old run's pause between two batches, 250 ms the new run's pause before it
        // starts. Running both in this order wakes the old run first.
        QCOMPARE(delays.waits(), (QList<int>{40, 250}));
        delays.runPending(); // the old run stops at its check; the new one scores a batch
        // Had the old run cleared the flag on stopping, the screen would look finished while 104
        // faces were still to be scored.
        QVERIFY(state->computingSuggestions());
        QCOMPARE(state->suggestions().size(), 96);
        delays.runAll();
        QVERIFY(!state->computingSuggestions());
        QCOMPARE(state->suggestions().size(), 200);
        QCOMPARE(state->shownFaces().size(), 200);
        QCOMPARE(state->personCounts(), (QList<std::pair<QString, int>>{{QStringLiteral("Ann"), 200}}));
        QVERIFY(state->suggestionFor(faces.first())->isHigh());
    }

    // A batch of the old run that is being scored when a newer run starts lands after it:
    // it is dropped, and only the newer run's scores are shown.
    void aBatchOfAStaleRunLandingLateIsDropped()
    {
        withVector(QStringLiteral("/lib/ref.jpg"), 0, at(1.0), QStringLiteral("Ann"));
        for (int i = 0; i < 200; ++i)
            withVector(QStringLiteral("/lib/p%1.jpg").arg(i), 0, at(0.9));
        ManualDelays delays;
        auto state = std::make_unique<UnidentifiedFacesState>();
        state->setDelayForTesting(delays.delay());
        state->load();
        settleAll();
        delays.runPending();     // the first frame
        delays.runPending();     // 900 ms, then the data and the first run's 250 ms
        // runPending() would settle as well and let this batch land before the newer run exists.
        // Here its result stays on the way until after the next line.
        delays.runPendingOnly(); // the first run's first batch is on its way to a worker
        state->scheduleRecommendationIndex();
        settleAll(); // the old batch lands now, after the newer run began
        // The old batch has been dropped, and the newer run is still waiting out its own pause, so
        // there is nothing to show yet.
        QVERIFY(state->suggestions().isEmpty());
        delays.runAll();
        QCOMPARE(state->suggestions().size(), 200);
    }

    void filtersAndOrder()
    {
        withVector(QStringLiteral("/lib/ra.jpg"), 0, {1, 0, 0}, QStringLiteral("Ann"));
        withVector(QStringLiteral("/lib/rb.jpg"), 0, {0, 1, 0}, QStringLiteral("bo"));
        // The references lie on the first two axes, so the first value of each vector is its
        // similarity to Ann and the second the one to bo. That makes Ann 0.8 against 0.6 here, Ann
        // 0.95 against 0.31 next, and bo 0.55 against 0.1 last.
        const DetectedFaceRecord annHigh = withVector(QStringLiteral("/lib/1.jpg"), 0, {0.8f, 0.6f, 0});
        const DetectedFaceRecord annHigher = withVector(QStringLiteral("/lib/2.jpg"), 0, {0.95f, 0.31225f, 0});
        const DetectedFaceRecord boPossible = withVector(QStringLiteral("/lib/3.jpg"), 0, {0.1f, 0.55f, 0.83f});
        const DetectedFaceRecord none = storeOne(face(QStringLiteral("/lib/4.jpg"), 0));
        ManualDelays delays;
        auto state = opened(delays);
        const auto ids = [](const QList<DetectedFaceRecord> &faces) {
            QList<qint64> list;
            for (const auto &f : faces)
                list.append(*f.id);
            return list;
        };
        // The strongest match comes first: 0.95, 0.8, 0.55. The face without a vector has no
        // suggestion and is not in this view.
        QCOMPARE(ids(state->shownFaces()), (QList<qint64>{*annHigher.id, *annHigh.id, *boPossible.id}));
        state->setConfidenceFilter(UnidentifiedFacesState::Confidence::Possible);
        QCOMPARE(ids(state->shownFaces()), QList<qint64>{*boPossible.id});
        // The filters add up: the only possible match belongs to bo, so asking for Ann as well
        // leaves nothing.
        state->setPersonFilter(QStringLiteral("Ann"));
        QVERIFY(state->shownFaces().isEmpty());
        // Changing the view clears the person and confidence filters; otherwise the face without a
        // suggestion would stay hidden behind them.
        state->setViewFilter(UnidentifiedFacesState::View::Review);
        QVERIFY(!state->personFilter());
        QCOMPARE(state->confidenceFilter(), UnidentifiedFacesState::Confidence::All);
        QCOMPARE(ids(state->shownFaces()), QList<qint64>{*none.id});
        // The counts cover all suggestions, although the view shown now holds none of them.
        QCOMPARE(state->personCounts(),
                 (QList<std::pair<QString, int>>{{QStringLiteral("Ann"), 2}, {QStringLiteral("bo"), 1}}));
        // The live decision for a face follows confirmations made on the screen.
        QCOMPARE(state->liveDecision(boPossible)->personName, QStringLiteral("bo"));
        QVERIFY(!state->liveDecision(none));
    }

    void batchConfirmation_data()
    {
        QTest::addColumn<int>("faces");
        QTest::addColumn<bool>("answer");
        QTest::addColumn<int>("asked"); // 0: no question
        QTest::addColumn<int>("saved");
        // The answer is no and yet all 100 are saved, which shows that the question was not asked.
        // One face more brings it up.
        QTest::newRow("100 need no question") << 100 << false << 0 << 100;
        QTest::newRow("101 ask first") << 101 << true << 101 << 101;
        QTest::newRow("cancel saves nothing") << 101 << false << 101 << 0;
    }
    void batchConfirmation()
    {
        QFETCH(int, faces);
        QFETCH(bool, answer);
        QFETCH(int, asked);
        QFETCH(int, saved);
        withVector(QStringLiteral("/lib/ref.jpg"), 0, at(1.0), QStringLiteral("Ann"));
        for (int i = 0; i < faces; ++i)
            withVector(QStringLiteral("/lib/p%1.jpg").arg(i), 0, at(0.9));
        ManualDelays delays;
        auto state = opened(delays);
        QSignalSpy messages(state.get(), &UnidentifiedFacesState::message);
        const QList<DetectedFaceRecord> shown = state->shownFaces();
        state->startBatchMode(shown);
        QCOMPARE(state->selectedFaceIds().size(), faces);
        // Stays 0 unless confirmBatch calls the function, so it tells "not asked" apart from
        // "asked about n faces".
        int question = 0;
        state->confirmBatch(shown, [&](int n) {
            question = n;
            return answer;
        });
        delays.runAll();
        QCOMPARE(question, asked);
        QCOMPARE(state->shownFaces().size(), faces - saved);
        // The reference face was confirmed during the setup and makes up the 1.
        QCOMPARE(FaceStore(db()).getConfirmedFaces().size(), 1 + saved);
        // After a refusal the batch mode and the selection stay as they were, so the user can
        // change the selection or try again, and no message appears.
        if (saved == 0) {
            QVERIFY(state->batchMode());
            QCOMPARE(state->selectedFaceIds().size(), faces);
            QVERIFY(messages.isEmpty());
        } else {
            QVERIFY(!state->batchMode());
            QCOMPARE(messages.first().first().toString(), QStringLiteral("%1 faces confirmed.").arg(saved));
            // The saved faces become references for Ann at once, without loading the tab again.
            // The suggested name was taken as it is, so no alias is stored.
            QCOMPARE(state->referencesByPerson().value(QStringLiteral("Ann")).size(), 1 + saved);
            QVERIFY(PhotoPersonNameStore(db()).getPhotoPersonAliases().isEmpty());
        }
    }

    void batchReportsFailuresAndLikelyOnlySafety()
    {
        withVector(QStringLiteral("/lib/ref.jpg"), 0, at(1.0), QStringLiteral("Ann"));
        QList<DetectedFaceRecord> likely;
        for (int i = 0; i < 3; ++i)
            likely.append(withVector(QStringLiteral("/lib/p%1.jpg").arg(i), 0, at(0.9)));
        const DetectedFaceRecord possible = withVector(QStringLiteral("/lib/q.jpg"), 0, at(0.5));
        ManualDelays delays;
        auto state = opened(delays);
        QVERIFY(!state->isEligible(possible)); // "Likely only"
        const qint64 failing = *likely[1].id;
        // Stands in for the saving step: the second likely face throws and the others go to the
        // real store. One failure must not stop the rest of the batch, hence 2 confirmed and 1 not
        // saved.
        state->setPersistForTesting(
            [failing](const QString &name, const DetectedFaceRecord &f, const PersonIdentityChoice &choice) {
                if (f.id == failing)
                    throw StateError(QStringLiteral("The catalog is locked."));
                FaceIdentityStore(db()).persistConfirmedIdentity(name, f, choice.familyPersonId, choice.enteredLabel);
            });
        QSignalSpy messages(state.get(), &UnidentifiedFacesState::message);
        state->startBatchMode(state->shownFaces());
        // The possible match is among the shown faces passed in, but only the three likely ones
        // are selected.
        QCOMPARE(state->selectedFaceIds().size(), 3);
        // No question function is given; three faces are far below the number that asks for one.
        state->confirmBatch(state->shownFaces(), {});
        delays.runAll();
        QCOMPARE(messages.first().first().toString(), QStringLiteral("2 confirmed • 1 could not be saved."));
        QCOMPARE(state->shownFaces().size(), 2); // the failed one and the possible one
        QCOMPARE(UnidentifiedFacesState::batchMessage(1, 0), QStringLiteral("1 face confirmed."));
        state->setBatchIncludesPossible(true);
        QVERIFY(state->isEligible(possible));
    }

    void persistingAConfirmationIsAllOrNothing()
    {
        FamilyPerson joe;
        joe.firstName = QStringLiteral("Joe");
        const qint64 id = FamilyTreeStore(db()).insertFamilyPerson(joe);
        const DetectedFaceRecord f = storeOne(face(QStringLiteral("/lib/1.jpg"), 0));
        PhotoCatalogMetadata record(QStringLiteral("/lib/1.jpg"));
        // Untidy on purpose: padding, an empty name and a repeat. Joe is already listed, so
        // confirming him must not add him twice.
        record.people = {QStringLiteral(" Ann "), QString(), QStringLiteral("Ann"), QStringLiteral("Joe")};
        record.location = QStringLiteral("Leeds");
        PhotoMetadataStore(db()).savePhotoCatalogMetadata(record);
        // Read back after saving, so that the later comparison is with the list as the catalog
        // returns it and not with the untidy one above.
        const QStringList before =
            PhotoMetadataStore(db()).getPhotoCatalogMetadata(QStringLiteral("/lib/1.jpg")).people;
        // Makes the database refuse any alias. "Dad" differs from "Joe" and therefore needs one,
        // so the save fails partway and everything else it wrote has to be undone with it.
        db().execute(QStringLiteral("CREATE TRIGGER refuse_alias BEFORE INSERT ON photo_person_aliases "
                                    "BEGIN SELECT RAISE(ABORT, 'alias refused'); END"));
        FaceIdentityStore store(db());
        QVERIFY_THROWS_EXCEPTION(std::exception,
                                 store.persistConfirmedIdentity(QStringLiteral("Joe"), f, id, QStringLiteral("Dad")));
        // Nothing of it stayed: the face, the people list and the photo link are as before.
        QCOMPARE(FaceStore(db()).getConfirmedFaces().size(), 0);
        QCOMPARE(PhotoMetadataStore(db()).getPhotoCatalogMetadata(QStringLiteral("/lib/1.jpg")).people, before);
        QVERIFY(PersonLinkStore(db()).getItemKeysForFamilyPeople(QStringLiteral("photo"), {id}).isEmpty());

        // Without the obstacle, and a label differing only in letter case: no alias.
        db().execute(QStringLiteral("DROP TRIGGER refuse_alias"));
        store.persistConfirmedIdentity(QStringLiteral("Joe"), f, id, QStringLiteral(" joe "));
        const PhotoCatalogMetadata stored = PhotoMetadataStore(db()).getPhotoCatalogMetadata(
            QStringLiteral("/lib/1.jpg"));
        // Trimmed, without the empty name and the repeat, and with Joe once. The location checked
        // next shows that the rest of the record survives the change of the people list.
        QCOMPARE(stored.people, (QStringList{"Ann", "Joe"}));
        QCOMPARE(stored.location, QStringLiteral("Leeds"));
        QVERIFY(PhotoPersonNameStore(db()).getPhotoPersonAliases().isEmpty());
        QCOMPARE(PersonLinkStore(db()).getItemKeysForFamilyPeople(QStringLiteral("photo"), {id}),
                 QStringList{"/lib/1.jpg"});
        // No metadata was saved for this second photo, so confirming the face has to create the
        // people list itself. "Dad" is kept as an alias this time and is found below in lower
        // case.
        store.persistConfirmedIdentity(QStringLiteral("Joe"), storeOne(face(QStringLiteral("/lib/2.jpg"), 0)), id,
                                       QStringLiteral("Dad"));
        QCOMPARE(PhotoPersonNameStore(db()).resolveFamilyPersonIdForPhotoName(QStringLiteral("dad")),
                 std::optional<qint64>(id));
        QCOMPARE(PhotoMetadataStore(db()).getPhotoCatalogMetadata(QStringLiteral("/lib/2.jpg")).people,
                 QStringList{"Joe"});
    }

    void identifyingHidesTheFaceAndFeedsTheLiveSuggestion()
    {
        withVector(QStringLiteral("/lib/ref.jpg"), 0, at(1.0), QStringLiteral("Ann"));
        // At a right angle to Ann's vector, and the second face is nearly so with a cosine of
        // about 0.1, so neither gets a suggestion at first.
        const DetectedFaceRecord first = withVector(QStringLiteral("/lib/1.jpg"), 0, {0, 1});
        const DetectedFaceRecord second = withVector(QStringLiteral("/lib/2.jpg"), 0, {0.1f, 0.99f});
        ManualDelays delays;
        auto state = opened(delays);
        QVERIFY(!state->liveDecision(second));
        QSignalSpy messages(state.get(), &UnidentifiedFacesState::message);
        state->identifyFace(first, PersonIdentityChoice{QStringLiteral(" Bo "), std::nullopt, QStringLiteral("Bo")});
        settleAll();
        QCOMPARE(messages.first().first().toString(), QStringLiteral("Face identified as Bo."));
        QVERIFY(state->confirmedFaceIds().contains(*first.id));
        QCOMPARE(state->faces().size(), 2); // still loaded, hidden from the grid
        // The face just confirmed already serves as a reference: the second one matches it at
        // about 0.995, far ahead of the 0.1 for Ann.
        QCOMPARE(state->liveDecision(second)->personName, QStringLiteral("Bo"));
        // The name was entered as " Bo " and is kept trimmed.
        QCOMPARE(state->knownNames(), (QStringList{"Ann", "Bo"}));
    }

    void neverIdentifiableRoundTrip()
    {
        const DetectedFaceRecord f = storeOne(face(QStringLiteral("/lib/1.jpg"), 0));
        const DetectedFaceRecord other = storeOne(face(QStringLiteral("/lib/2.jpg"), 0));
        ManualDelays delays;
        auto first = opened(delays);
        QSignalSpy messages(first.get(), &UnidentifiedFacesState::message);
        first->markUnknown(f);
        // The flag is set within the call itself, before the work has run, and drops once the
        // result has landed.
        QVERIFY(first->busy());
        settleAll();
        QVERIFY(!first->busy());
        QCOMPARE(first->faces().size(), 1);
        QCOMPARE(messages.first().first().toString(),
                 QStringLiteral("Moved to Never Identifiable. You can restore it from that tab."));

        QList<PersonIdentityChoice> applied;
        // Identifying from this tab is handed to the function given here. It only records the
        // choice, so the test can see whether it was called.
        UnknownFacesState unknown(
            [&applied](const DetectedFaceRecord &, const PersonIdentityChoice &choice) { applied.append(choice); });
        unknown.load();
        settleAll();
        QCOMPARE(unknown.unknownFaces().size(), 1);
        QCOMPARE(unknown.headerLine(), QStringLiteral("1 reviewed face marked Never Identifiable. These do not count "
                                                      "as people who still need identification."));
        // A name made of blanks is ignored: the function is not called and the face stays in the
        // list.
        unknown.identify(f, PersonIdentityChoice{QStringLiteral("   "), std::nullopt, {}});
        settleAll();
        QVERIFY(applied.isEmpty());
        QCOMPARE(unknown.unknownFaces().size(), 1);
        unknown.restore(f);
        settleAll();
        QVERIFY(unknown.unknownFaces().isEmpty());

        // A freshly loaded tab reads the catalog again, so this shows that the restore was stored
        // and not just applied to the list in memory.
        auto again = opened(delays);
        QCOMPARE(again->faces().size(), 2);
        QVERIFY(again->faces().first().id == f.id || again->faces().last().id == f.id);
        Q_UNUSED(other);
    }
};

// Runs on a plain QCoreApplication, because the state objects tested here need no widgets or
// window system.
QTEST_GUILESS_MAIN(TestIdentifyFacesState)
#include "tst_identify_faces_state.moc"
