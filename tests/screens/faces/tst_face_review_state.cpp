/*
 * Tests FaceReviewState without widgets: how it groups faces, suggests a name, splits a face off
 * and saves a confirmed group. The usual path is to store faces, build the state through review(),
 * which waits for the known faces, and then move, remove or confirm and compare groups, index and
 * catalog. People have to be confirmed in the catalog before review() is called, because the known
 * faces are loaded there. One-value embeddings make a similarity a simple product, so the expected
 * results can be worked out by hand.
 */
#include "database/database_helper.h"
#include "database/face_scan_store.h"
#include "database/face_store.h"
#include "database/photo_metadata_store.h"
#include "face_fakes.h"
#include "screens/faces/face_review_state.h"
#include "support/test_home.h"

#include <QSignalSpy>
#include <QTest>

class TestFaceReviewState : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TestHome> m_home;
    FaceFakes m_fakes;

    static DatabaseHelper &db() { return DatabaseHelper::instance(); }

    // Stores the faces and returns them with their ids.
    static QList<DetectedFaceRecord> stored(const QList<DetectedFaceRecord> &faces)
    {
        // Each path once, even when several of the faces share a photo.
        QStringList paths;
        for (const auto &face : faces)
            if (!paths.contains(face.photoFilePath))
                paths.append(face.photoFilePath);
        // Faces already stored for these photos are passed in again, because the replacement would
        // otherwise drop them. The result thus holds the earlier faces of those photos along with
        // the new ones.
        QList<DetectedFaceRecord> existing = FaceStore(db()).getFacesForPhotoPaths(paths);
        FaceScanStore(db()).replaceFacesForPhotos(paths, existing + faces);
        return FaceStore(db()).getFacesForPhotoPaths(paths);
    }

    // The path is made from the name, so people with different names never share a photo.
    static void knownPerson(const QString &name, double embedding)
    {
        const QList<DetectedFaceRecord> faces = stored(
            {FaceFakes::face(QStringLiteral("/known/") + name + QStringLiteral(".jpg"), 0, 0, embedding)});
        FaceStore(db()).confirmFaceGroup({*faces.first().id}, name);
    }

    // Returns a state whose known faces are loaded, so suggestions can be checked at once. The
    // wait sits in a lambda because QTRY_VERIFY returns nothing when it fails, while this method
    // has to return the state.
    std::unique_ptr<FaceReviewState> review(const QList<DetectedFaceRecord> &faces)
    {
        auto state = std::make_unique<FaceReviewState>(faces, m_fakes.steps());
        state->loadKnownFaces();
        [&] { QTRY_VERIFY_WITH_TIMEOUT(!state->loadingKnownFaces(), 20000); }();
        return state;
    }

    // Shortens faces to file name and index, such as "a.jpg#1", so that a comparison shows both
    // membership and order.
    static QStringList names(const QList<DetectedFaceRecord> &faces)
    {
        QStringList list;
        for (const auto &face : faces)
            list.append(QStringLiteral("%1#%2").arg(face.photoFilePath.section(u'/', -1)).arg(face.faceIndex));
        return list;
    }

private slots:
    void init()
    {
        m_home = std::make_unique<TestHome>();
        m_fakes = FaceFakes();
    }
    void cleanup() { m_home.reset(); }

    // The faces at 0.5 form a pair that comes before the single face at 0.3, although that one is
    // first in the input.
    void groupsTheUnconfirmedFacesLargestFirst()
    {
        QList<DetectedFaceRecord> faces{FaceFakes::face(QStringLiteral("/p/a.jpg"), 0, 0, 0.3),
                                        FaceFakes::face(QStringLiteral("/p/a.jpg"), 1, 100, 0.5),
                                        FaceFakes::face(QStringLiteral("/p/b.jpg"), 0, 0, 0.5)};
        DetectedFaceRecord confirmed = FaceFakes::face(QStringLiteral("/p/c.jpg"), 0, 0, 0.5);
        // It shares the embedding 0.5 with the pair, so if confirmed faces were let in, the first
        // group would have three faces instead of two.
        confirmed.confirmed = true;
        confirmed.personName = QStringLiteral("Ada");
        auto state = review(faces + QList{confirmed});
        QCOMPARE(state->groups().size(), 2);
        QCOMPARE(names(state->currentGroup()), (QStringList{QStringLiteral("a.jpg#1"), QStringLiteral("b.jpg#0")}));
        QCOMPARE(state->title(), QStringLiteral("Face Review • Group 1 of 2"));
        QCOMPARE(state->headerText(),
                 QStringLiteral("2 faces look similar. Remove incorrect matches before confirming the person."));
        // No confirmed faces in the catalog: neither a suggestion nor the no-match line.
        QVERIFY(!state->currentSuggestion());
        QVERIFY(!state->showsNoMatchLine());
        state->showNext();
        QCOMPARE(state->headerText(),
                 QStringLiteral("1 face look similar. Remove incorrect matches before confirming the person."));
        state->removeFace(0); // a group of one keeps its face
        QCOMPARE(state->groups().size(), 2);
        // Without groups the title drops its "Group 1 of 2" part.
        QCOMPARE(FaceReviewState(QList<DetectedFaceRecord>{}, m_fakes.steps()).title(), QStringLiteral("Face Review"));
    }

    // Ada is known at 1.0 and Bea at 0.5, so a probe scores its own value with Ada and half of it
    // with Bea. 0.65 meets the limit exactly, 0.6499 falls just short, and 0.9 gives 0.9 against
    // 0.45. An empty name in the second column means that no suggestion is expected.
    void suggestionNeedsTheBestPairAtSixtyFivePercent_data()
    {
        QTest::addColumn<double>("probe");
        QTest::addColumn<QString>("suggested");
        QTest::newRow("exactly 0.65") << 0.65 << "Ada";
        QTest::newRow("0.6499") << 0.6499 << "";
        QTest::newRow("best pair wins") << 0.9 << "Ada";
    }
    void suggestionNeedsTheBestPairAtSixtyFivePercent()
    {
        QFETCH(double, probe);
        QFETCH(QString, suggested);
        knownPerson(QStringLiteral("Ada"), 1.0);
        knownPerson(QStringLiteral("Bea"), 0.5);
        // A confirmed face with a blank name is never suggested.
        stored({FaceFakes::face(QStringLiteral("/known/blank.jpg"), 0, 0, 1.0)});
        // Written with SQL to get a confirmed face whose name is only spaces. Its embedding equals
        // Ada's, so it ties with her for the best score and would show up if blank names were let
        // through. It has to be in place before review() loads the known faces.
        db().rawUpdate(QStringLiteral("UPDATE photo_faces SET confirmed = 1, person_name = '  ' "
                                      "WHERE photo_file_path = '/known/blank.jpg'"));
        auto state = review({FaceFakes::face(QStringLiteral("/p/a.jpg"), 0, 0, probe)});
        const auto suggestion = state->currentSuggestion();
        QCOMPARE(suggestion ? suggestion->name : QString(), suggested);
        // With known people in the catalog, exactly one of the two shows: the suggestion or the
        // no-match line.
        QCOMPARE(state->showsNoMatchLine(), suggested.isEmpty());
        if (suggestion)
            QCOMPARE(suggestion->similarity, probe);
        QCOMPARE(
            FaceReviewState::suggestionSubtitle(0.65),
            QStringLiteral(
                "65.0% similarity to a confirmed face. Keldmark Veyra will not assign the name until you confirm it."));
    }

    // The groups are a, b, c and d, e. Removing face 1 of the second group takes out e, which
    // becomes a group of its own behind d, and the view returns to the first group.
    void notThisPersonSplitsAFaceOff()
    {
        auto state = review({FaceFakes::face(QStringLiteral("/p/a.jpg"), 0, 0, 0.5),
                             FaceFakes::face(QStringLiteral("/p/b.jpg"), 0, 0, 0.5),
                             FaceFakes::face(QStringLiteral("/p/c.jpg"), 0, 0, 0.5),
                             FaceFakes::face(QStringLiteral("/p/d.jpg"), 0, 0, 0.2),
                             FaceFakes::face(QStringLiteral("/p/e.jpg"), 0, 0, 0.2)});
        state->showNext();
        state->removeFace(1);
        QCOMPARE(state->groupIndex(), 0);
        QCOMPARE(state->groups().size(), 3);
        QCOMPARE(names(state->groups()[0]),
                 (QStringList{QStringLiteral("a.jpg#0"), QStringLiteral("b.jpg#0"), QStringLiteral("c.jpg#0")}));
        QCOMPARE(names(state->groups()[1]), QStringList{QStringLiteral("d.jpg#0")});
        QCOMPARE(names(state->groups()[2]), QStringList{QStringLiteral("e.jpg#0")});
    }

    void confirmingNamesTheFacesAndThePeopleLists()
    {
        PhotoCatalogMetadata record = PhotoMetadataStore(db()).getPhotoCatalogMetadata(QStringLiteral("/p/a.jpg"));
        // The repeated name shows that saving also tidies the list: the result below has Bea once
        // and the new name once, although two faces of this photo are confirmed.
        record.people = {QStringLiteral("Bea"), QStringLiteral("Bea")};
        record.tags = {QStringLiteral("beach")};
        record.location = QStringLiteral("Brighton");
        record.description = QStringLiteral("Summer");
        record.notes = QStringLiteral("note");
        record.backWriting = QStringLiteral("1952");
        record.dateStatus = QStringLiteral("confirmed");
        record.dateSource = QStringLiteral("manual");
        // The other fields are filled so that the later comparison shows that confirming changes
        // only the people. This has to be saved before the group is confirmed.
        PhotoMetadataStore(db()).savePhotoCatalogMetadata(record);

        // The photos give groups of two, one and three faces, so the order under review is c.jpg,
        // a.jpg, b.jpg.
        const QList<DetectedFaceRecord> faces = stored({FaceFakes::face(QStringLiteral("/p/a.jpg"), 0, 0, 0.5),
                                                        FaceFakes::face(QStringLiteral("/p/a.jpg"), 1, 100, 0.5),
                                                        FaceFakes::face(QStringLiteral("/p/b.jpg"), 0, 0, 0.2),
                                                        FaceFakes::face(QStringLiteral("/p/c.jpg"), 0, 0, 0.3),
                                                        FaceFakes::face(QStringLiteral("/p/c.jpg"), 1, 100, 0.3),
                                                        FaceFakes::face(QStringLiteral("/p/c.jpg"), 2, 200, 0.3)});
        auto state = review(faces);
        QCOMPARE(state->groups().size(), 3);
        state->showNext(); // the middle group: the two faces of a.jpg
        QCOMPARE(names(state->currentGroup()), (QStringList{QStringLiteral("a.jpg#0"), QStringLiteral("a.jpg#1")}));
        // A name of spaces starts no save and leaves the group where it is.
        state->confirmCurrentGroup(QStringLiteral("   "));
        QVERIFY(!state->saving());
        state->confirmCurrentGroup(QStringLiteral("  Grace Hopper "));
        // The saving flag is up as soon as the call returns, so waiting for it to drop cannot end
        // before the save has begun.
        QVERIFY(state->saving());
        QTRY_VERIFY_WITH_TIMEOUT(!state->saving(), 20000);
        QCOMPARE(state->groups().size(), 2);
        // The index stays at 1 while the list shrinks from c, a, b to c, b, so it now points at
        // b.jpg.
        QCOMPARE(state->groupIndex(), 1); // the next group moved into view
        QCOMPARE(names(state->currentGroup()), QStringList{QStringLiteral("b.jpg#0")});
        // Bea is not among them: she is only in a photo's people list, while Grace Hopper now has
        // confirmed faces.
        QCOMPARE(state->knownNames(), QStringList{QStringLiteral("Grace Hopper")});

        const PhotoCatalogMetadata after = PhotoMetadataStore(db()).getPhotoCatalogMetadata(QStringLiteral("/p/a.jpg"));
        QCOMPARE(after.people, (QStringList{QStringLiteral("Bea"), QStringLiteral("Grace Hopper")}));
        QCOMPARE(after.tags, QStringList{QStringLiteral("beach")});
        QCOMPARE(after.location, QStringLiteral("Brighton"));
        QCOMPARE(after.description, QStringLiteral("Summer"));
        QCOMPARE(after.notes, QStringLiteral("note"));
        QCOMPARE(after.backWriting, QStringLiteral("1952"));
        QCOMPARE(after.dateStatus, QStringLiteral("confirmed"));
        QCOMPARE(after.dateSource, QStringLiteral("manual"));
        const QList<DetectedFaceRecord> named = FaceStore(db()).getConfirmedFaces();
        QCOMPARE(named.size(), 2);
        QCOMPARE(named[0].personName, QStringLiteral("Grace Hopper"));

        // The last group: the index moves back; the final one leaves nothing to review.
        state->confirmCurrentGroup(QStringLiteral("Bea"));
        QTRY_VERIFY_WITH_TIMEOUT(!state->saving(), 20000);
        // Index 1 was the last of two groups; with one left it would point past the end.
        QCOMPARE(state->groupIndex(), 0);
        state->confirmCurrentGroup(QStringLiteral("Cy"));
        QTRY_VERIFY_WITH_TIMEOUT(!state->saving(), 20000);
        QVERIFY(state->groups().isEmpty());
        // With no groups left, the current group is an empty list and not an access past the end.
        QVERIFY(state->currentGroup().isEmpty());
        QCOMPARE(state->title(), QStringLiteral("Face Review"));
    }

    // "Not this person" pressed while a group is being saved changes nothing, and the save
    // takes away the group it saved, found by its faces.
    void notThisPersonDuringASaveKeepsTheGroups()
    {
        // Two groups, a, b, c and d, e; the second one is saved below.
        const QList<DetectedFaceRecord> faces = stored({FaceFakes::face(QStringLiteral("/p/a.jpg"), 0, 0, 0.5),
                                                        FaceFakes::face(QStringLiteral("/p/b.jpg"), 0, 0, 0.5),
                                                        FaceFakes::face(QStringLiteral("/p/c.jpg"), 0, 0, 0.5),
                                                        FaceFakes::face(QStringLiteral("/p/d.jpg"), 0, 0, 0.2),
                                                        FaceFakes::face(QStringLiteral("/p/e.jpg"), 0, 0, 0.2)});
        auto state = review(faces);
        state->showNext();
        state->confirmCurrentGroup(QStringLiteral("Dee"));
        QVERIFY(state->saving());
        // Called with no wait after the save began. If it took effect, d would be split from e
        // during the save and the list would no longer match the group being saved. Instead both
        // faces end up confirmed as Dee, and only a, b, c remain.
        state->removeFace(0);
        QTRY_VERIFY_WITH_TIMEOUT(!state->saving(), 20000);
        QCOMPARE(state->groups().size(), 1);
        QCOMPARE(names(state->currentGroup()),
                 (QStringList{QStringLiteral("a.jpg#0"), QStringLiteral("b.jpg#0"), QStringLiteral("c.jpg#0")}));
        const QList<DetectedFaceRecord> named = FaceStore(db()).getConfirmedFaces();
        QCOMPARE(names(named), (QStringList{QStringLiteral("d.jpg#0"), QStringLiteral("e.jpg#0")}));
    }

    // Names that start with the text come first, in the order of the known list, followed by names
    // that contain it. Outer spaces and letter case do not count, and blank text offers nothing.
    // For " AN" six names start with it, and Dan and Hannah fill the list up to eight; Joanne and
    // Roxanne contain it too but no longer fit.
    void nameOptionsPreferPrefixes()
    {
        const QStringList known{QStringLiteral("Ann"),    QStringLiteral("Anna"),  QStringLiteral("Dan"),
                                QStringLiteral("Hannah"), QStringLiteral("Annie"), QStringLiteral("Joanne"),
                                QStringLiteral("Anders"), QStringLiteral("Andy"),  QStringLiteral("Anton"),
                                QStringLiteral("Roxanne")};
        QCOMPARE(FaceReviewState::nameOptions(known, QStringLiteral("  ")), QStringList{});
        QCOMPARE(FaceReviewState::nameOptions(known, QStringLiteral(" AN")),
                 (QStringList{QStringLiteral("Ann"), QStringLiteral("Anna"), QStringLiteral("Annie"),
                              QStringLiteral("Anders"), QStringLiteral("Andy"), QStringLiteral("Anton"),
                              QStringLiteral("Dan"), QStringLiteral("Hannah")}));
        QCOMPARE(FaceReviewState::nameOptions(known, QStringLiteral("nne")),
                 (QStringList{QStringLiteral("Joanne"), QStringLiteral("Roxanne")}));
    }
};

// The state needs an event loop for the waits but no widgets, so a core application is enough.
QTEST_GUILESS_MAIN(TestFaceReviewState)
#include "tst_face_review_state.moc"
