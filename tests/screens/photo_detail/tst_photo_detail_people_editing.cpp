/*
 * Checks that scanning a photo for faces or naming a face leaves typed, unsaved edits intact, and
 * that a scan that cannot be stored changes nothing. Each test puts a photo and perhaps a record
 * or faces into a new fixture and loads it through open(). It then runs PhotoDetailFaceScan or the
 * state itself and compares messages, working copies and database rows. Real detection is replaced
 * by a callback that reports prepared faces. Scanning and loading finish later, so checks wait for
 * them before reading results. The remaining tests cover fixed message texts and the choice of a
 * person's thumbnail.
 */
#include "photo_detail_fixture.h"
#include "screens/photo_detail/people_summary.h"
#include "screens/photo_detail/photo_detail_face_scan.h"
#include "support/settle.h"

#include <QSignalSpy>

namespace {

// A scan that "detects" the given faces on every photo it is given.
FaceAnalysisSteps detecting(QList<DetectedFaceRecord> faces)
{
    FaceAnalysisSteps steps;
    // The face list is captured by value, since the callback runs long after this function has
    // returned. Its last argument, a bool callback, is ignored, so it goes through the whole photo
    // list.
    steps.scanPhotosIncrementally = [faces](const QList<CofraPhoto> &photos,
                                            const FaceAnalysisSteps::PhotoScanned &onPhoto,
                                            const std::function<bool()> &) {
        for (const CofraPhoto &photo : photos) {
            QList<DetectedFaceRecord> found = faces;
            // The prepared faces come with an empty path, so a copy is given the path of the photo
            // it is reported for. The captured list itself is const inside the lambda and cannot
            // be changed.
            for (DetectedFaceRecord &face : found)
                face.photoFilePath = photo.filePath;
            onPhoto(photo, found);
        }
    };
    return steps;
}

// The answer a prompt gives when a name is simply typed: name and entered label are equal, and
// nothing else is set here.
PersonIdentitySelection named(const QString &name)
{
    PersonIdentitySelection selection;
    selection.name = name;
    selection.enteredLabel = name;
    return selection;
}

} // namespace

class TestPhotoDetailPeopleEditing : public QObject {
    Q_OBJECT

    std::unique_ptr<PhotoDetailFixture> m_world;
    // Collects what the opened state announces; init() empties it so that one test cannot see the
    // messages of another.
    QStringList m_messages;

    std::unique_ptr<PhotoDetailState> open(const QList<CofraPhoto> &photos, ScriptedPrompts *prompts = nullptr)
    {
        // Prompts and the message connection are set up before start(), so that nothing sent
        // during loading is missed. The state gets a bare pointer to the prompts, so the caller
        // declares them before the state and they outlive it.
        auto state = std::make_unique<PhotoDetailState>(photos, 0);
        if (prompts)
            state->setPrompts(prompts);
        connect(state.get(), &PhotoDetailState::message, this, [this](const QString &text) { m_messages << text; });
        state->start();
        waitLoaded(*state);
        return state;
    }
    static void waitLoaded(PhotoDetailState &state)
    {
        settle();
        QTRY_VERIFY_WITH_TIMEOUT(!state.loading(), 20000);
        settle();
    }

    // Working copies that were typed and not saved yet.
    static void typeUnsavedEdits(PhotoDetailState &state)
    {
        state.setDescriptionText(QStringLiteral("Grandma's garden party"));
        state.setTags({QStringLiteral("Summer")});
        state.setNotesText(QStringLiteral("Ask Uncle Tom"));
        // Only has an effect to check if the record lists Ann, so the tests save such a record
        // before they open the photo.
        state.removePerson(QStringLiteral("Ann"));
    }
    // Looks at both sides: the working copies must still hold the typed values, and description
    // and tags must also have reached the stored record by now. Notes and people are checked in
    // the state only.
    static void verifyEditsKept(PhotoDetailState &state, const QString &path)
    {
        QCOMPARE(state.descriptionText(), QStringLiteral("Grandma's garden party"));
        QCOMPARE(state.tags(), QStringList{QStringLiteral("Summer")});
        QCOMPARE(state.notesText(), QStringLiteral("Ask Uncle Tom"));
        QVERIFY(!state.people().contains(QStringLiteral("Ann")));
        const PhotoCatalogMetadata stored = PhotoDetailFixture::storedRecord(path);
        QCOMPARE(stored.description, QStringLiteral("Grandma's garden party"));
        QCOMPARE(stored.tags, QStringList{QStringLiteral("Summer")});
    }

private slots:
    void init()
    {
        m_world = std::make_unique<PhotoDetailFixture>();
        m_messages.clear();
    }
    void cleanup()
    {
        // Settles while the fixture still exists. The test's own state and scan are already
        // destroyed here, as they were locals of the test function.
        settle();
        m_world.reset();
    }

    void aFaceScanKeepsUnsavedEdits()
    {
        const CofraPhoto photo = m_world->photo(QStringLiteral("garden.jpg"));
        PhotoCatalogMetadata record(photo.filePath);
        // Ann is taken out by the typed edits and must stay out; a reload that put the stored list
        // back in place would bring her back.
        record.people = {QStringLiteral("Ann"), QStringLiteral("Ben")};
        PhotoDetailFixture::saveRecord(record);
        auto state = open({photo});
        typeUnsavedEdits(*state);

        PhotoDetailFaceScan scan(*state);
        QSignalSpy messages(&scan, &PhotoDetailFaceScan::message);
        scan.setStepsForTesting(
            detecting({PhotoDetailFixture::face({}, 0, {}, false), PhotoDetailFixture::face({}, 1, {}, false)}));
        scan.scan();
        // The scan is under way as soon as scan() returns and ends later, which gives the second
        // call something to run into.
        QVERIFY(scan.scanning());
        scan.scan(); // a second press while scanning does nothing
        QTRY_VERIFY_WITH_TIMEOUT(!scan.scanning(), 20000);
        settle();
        // One message for two calls shows that the second started no scan of its own.
        QCOMPARE(messages.size(), 1);
        QCOMPARE(messages.first().first().toString(), QStringLiteral("2 faces detected. You can identify them below."));
        QCOMPARE(state->faces().size(), 2);
        verifyEditsKept(*state, photo.filePath);
    }

    // The new faces and the photo's scan mark are stored together: when the mark fails, the
    // faces of the earlier scan, their names and the earlier mark stay as they were.
    void aFailedScanMarkKeepsTheEarlierFaces()
    {
        const CofraPhoto photo = m_world->photo(QStringLiteral("garden.jpg"));
        // The earlier scan to be preserved: one confirmed face named Ann and a scan mark. Both are
        // written before the trigger exists, which would otherwise refuse this mark as well.
        PhotoDetailFixture::storeFaces(photo.filePath,
                                       {PhotoDetailFixture::face(photo.filePath, 0, QStringLiteral("Ann"), true)});
        DatabaseHelper &db = PhotoDetailFixture::db();
        db.faceScans().markPhotoFaceScanned(1, photo);
        auto state = open({photo});
        QCOMPARE(state->faces().size(), 1);
        // Makes the insert of the new mark fail inside SQLite. A TEMP trigger belongs to the
        // connection that created it, so this works only while the scan writes through that same
        // connection.
        db.execute(QStringLiteral("CREATE TEMP TRIGGER refuse_scan_mark BEFORE INSERT ON photo_face_scan_state "
                                  "BEGIN SELECT RAISE(ABORT, 'no room for the mark'); END"));

        PhotoDetailFaceScan scan(*state);
        QSignalSpy messages(&scan, &PhotoDetailFaceScan::message);
        scan.setStepsForTesting(
            detecting({PhotoDetailFixture::face({}, 0, {}, false), PhotoDetailFixture::face({}, 1, {}, false)}));
        scan.scan();
        QTRY_VERIFY_WITH_TIMEOUT(!scan.scanning(), 20000);
        settle();
        db.execute(QStringLiteral("DROP TRIGGER refuse_scan_mark"));
        QCOMPARE(messages.size(), 1);
        // Only the prefix is compared; the rest is the text of the error.
        QVERIFY(messages.first().first().toString().startsWith(QStringLiteral("Face scan failed: ")));
        const QList<DetectedFaceRecord> stored = db.faces().getFacesForPhotoPaths({photo.filePath});
        QCOMPARE(stored.size(), 1);
        QCOMPARE(stored.first().personName, QStringLiteral("Ann"));
        QVERIFY(stored.first().confirmed);
        // The fallback of -1 tells a lost mark from a mark with no faces. The count must be the
        // earlier 1, not the 2 that the failed scan found.
        QCOMPARE(db.faceScans().getPhotoFaceScanFaceCounts().value(photo.filePath, -1), qint64(1));
    }

    void identifyingAFaceKeepsUnsavedEdits()
    {
        const CofraPhoto photo = m_world->photo(QStringLiteral("garden.jpg"));
        PhotoCatalogMetadata record(photo.filePath);
        record.people = {QStringLiteral("Ann")};
        PhotoDetailFixture::saveRecord(record);
        // The records returned by the store are kept, because identifyFace() is given a stored
        // face and not the prepared one.
        const auto faces = PhotoDetailFixture::storeFaces(photo.filePath,
                                                          {PhotoDetailFixture::face(photo.filePath, 0, {}, false)});
        ScriptedPrompts prompts;
        // Queued before the state opens, so the answer is ready when identifyFace() asks who the
        // face is.
        prompts.identities.push_back(named(QStringLiteral("Carl")));
        auto state = open({photo}, &prompts);
        typeUnsavedEdits(*state);
        state->identifyFace(faces.first());
        // The only face starts without a name, so the count going from 0 to 1 marks the
        // identification as done. The wait for loading after it lets a reload finish before the
        // edits are compared.
        QTRY_COMPARE_WITH_TIMEOUT(state->namedFaces().size(), 1, 20000);
        waitLoaded(*state);
        QVERIFY(m_messages.contains(QStringLiteral("Face identified as Carl.")));
        verifyEditsKept(*state, photo.filePath);
    }

    void scanOutcomesAreToldInOneMessage_data()
    {
        QTest::addColumn<bool>("done");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("message");
        QTest::newRow("one") << true << 1 << "1 face detected. You can identify it below.";
        QTest::newRow("none") << true << 0 << "No faces were detected. You can rescan this photo again.";
        // When the scan is not done, the count plays no part in the text.
        QTest::newRow("skipped") << false << 0 << "Face scan did not complete.";
    }
    void scanOutcomesAreToldInOneMessage()
    {
        QFETCH(bool, done);
        QFETCH(int, count);
        QFETCH(QString, message);
        QCOMPARE(PhotoDetailFaceScan::outcomeMessage(done, count), message);
        // These two lines do not depend on the data row and are simply checked again with each
        // one.
        QCOMPARE(PhotoDetailFaceScan::storedFacesLine(1), QStringLiteral("1 detected face stored for this photo."));
        QCOMPARE(PhotoDetailFaceScan::storedFacesLine(0),
                 QStringLiteral("No detected face is stored for this photo yet."));
    }

    void aMissingPhotoIsNotScanned()
    {
        const CofraPhoto photo = m_world->photo(QStringLiteral("gone.jpg"));
        auto state = open({photo});
        // The file is removed only after the state has loaded, so the scan has to notice by itself
        // that it is gone.
        QVERIFY(QFile::remove(photo.filePath));
        PhotoDetailFaceScan scan(*state);
        QSignalSpy messages(&scan, &PhotoDetailFaceScan::message);
        bool asked = false;
        FaceAnalysisSteps steps;
        steps.scanPhotosIncrementally = [&](const QList<CofraPhoto> &, const FaceAnalysisSteps::PhotoScanned &,
                                            const std::function<bool()> &) { asked = true; };
        scan.setStepsForTesting(steps);
        scan.scan();
        // No waiting here: the refusal comes before scan() returns, and the detection callback is
        // not reached.
        QVERIFY(!scan.scanning());
        QCOMPARE(messages.first().first().toString(), QStringLiteral("Original photo file was not found."));
        QCOMPARE(messages.first().at(1).toInt(), 4);
        QVERIFY(!asked);
    }

    void theSummaryShowsAFaceWhereOneExists()
    {
        const QString own = m_world->crop(QStringLiteral("own.png"), QColor(0xE0B48E));
        const QString elsewhere = m_world->crop(QStringLiteral("elsewhere.png"), QColor(0xC58F6A));
        PeopleIdentityInputs inputs;
        FamilyPerson grandma;
        grandma.id = 7;
        grandma.firstName = QStringLiteral("Rose");
        grandma.lastName = QStringLiteral("Hale");
        inputs.familyPeople = {grandma};
        // Links the name Nana to person 7, so the face below can be found although it does not
        // carry her tree name.
        inputs.personAliases = {{QStringLiteral("Nana"), 7}};
        // The first crop is a real file; the second points to a path that does not exist, which
        // forces a search on other photos.
        inputs.namedFaces = {PhotoDetailFixture::face("/p/a.jpg", 0, QStringLiteral("Nana"), true, own),
                             PhotoDetailFixture::face("/p/a.jpg", 1, QStringLiteral("Ben"), true, "/gone.png")};
        // Written in lower case on purpose: the name must match "Ben" regardless of case.
        inputs.allConfirmedFaces = {PhotoDetailFixture::face("/p/b.jpg", 0, QStringLiteral("ben"), true, elsewhere)};
        // The flag in the middle is true exactly when an id is given, so a label without an id is
        // looked up by name alone.
        const auto entry = [](const QString &name, std::optional<qint64> id = std::nullopt) {
            return PersonIdentityLabel{name, id.has_value(), id};
        };
        // A face confirmed under an alias stands for the tree person.
        QCOMPARE(people_summary::faceThumbnail(entry(grandma.displayName(), 7), inputs), std::optional<QString>(own));
        // A face on another photo stands in when this photo's face has no file.
        QCOMPARE(people_summary::faceThumbnail(entry(QStringLiteral("Ben")), inputs),
                 std::optional<QString>(elsewhere));
        // No face carries this name, so there is no thumbnail at all, rather than an empty path.
        QCOMPARE(people_summary::faceThumbnail(entry(QStringLiteral("Carl")), inputs), std::nullopt);
        QCOMPARE(people_summary::heading(3), QStringLiteral("People (3)"));
    }
};

QTEST_MAIN(TestPhotoDetailPeopleEditing)
#include "tst_photo_detail_people_editing.moc"
