/*
 * Tests the run of People Cleanup from preview to apply, and the review queue that can be opened
 * from the preview. A Fixture builds the page state and gallery without widgets and plugs in
 * recorders for the prompts and routes. The recorders keep the callbacks they are given, so a test
 * decides when the preview is answered, the queue opened or the queue closed, and can edit the
 * database in between. Results are then checked in the stored records, in the state's in-memory
 * model, in the sync journal and in the messages sent out.
 */
#include "catalog_edits/face_edits.h"
#include "catalog_edits/person_review_edits.h"
#include "core/json.h"
#include "database/database_helper.h"
#include "database/face_store.h"
#include "database/family_tree_store.h"
#include "database/photo_metadata_store.h"
#include "database/photo_person_name_store.h"
#include "screens/photos/person_review_queue_state.h"
#include "screens/photos/photo_gallery.h"
#include "screens/photos/photo_handoffs.h"
#include "screens/photos/photo_people_reconciliation.h"
#include "screens/photos/photos_screen_state.h"
#include "services/sync_service.h"
#include "support/fake_photo_scheduler.h"
#include "support/test_home.h"

#include <QTest>

namespace {

// Keeps what People Cleanup shows; the test answers the preview.
struct RecordingPrompts final : PeopleReconciliationPrompts {
    // Empty until a preview is shown. Tests that run the cleanup twice reset it in between, so
    // that an old preview is not taken for a new one.
    std::optional<people_reconciliation::Preview> preview;
    std::function<void()> openReview;
    std::function<void(bool)> answer;
    std::shared_ptr<PersonReviewQueueState> queue;
    OpenDetails openDetails;
    // Kept so that a test can say when the queue closes; the page brings its unconfirmed-face
    // count up to date only then.
    std::function<void()> queueClosed;

    // Stores the callbacks and returns without answering, so the run stays open until the test
    // calls answer. The preview is copied and can be read long after this call.
    void showPreview(const people_reconciliation::Preview &shown, std::function<void()> review,
                     std::function<void(bool)> reply) override
    {
        preview = shown;
        openReview = std::move(review);
        answer = std::move(reply);
    }
    // Sharing ownership of the queue keeps it alive after this returns; openQueue() hands out a
    // reference to the same object.
    void showReviewQueue(std::shared_ptr<PersonReviewQueueState> shown, OpenDetails details,
                         std::function<void()> closed) override
    {
        queue = std::move(shown);
        openDetails = std::move(details);
        queueClosed = std::move(closed);
    }
};

// Notes the start index and reports the detail screen as closed before returning, so whatever
// follows closing happens within the same call.
struct RecordingRoutes final : PhotoScreenRoutes {
    QList<int> detailStarts;
    void openPhotoDetail(const QList<CofraPhoto> &, int start, TrashCallback, std::function<void()> closed) override
    {
        detailStarts.append(start);
        closed();
    }
};

// Builds just enough of an index entry to be found by path: "/p/a.jpg" gets the file name "a.jpg".
// The extension is fixed and not taken from the path.
CofraPhoto photo(const QString &path)
{
    CofraPhoto p;
    p.filePath = path;
    p.fileName = path.section(u'/', -1);
    p.extension = QStringLiteral(".jpg");
    return p;
}

// Member order matters. The gallery is built on a reference to the state, so it is declared after
// it and destroyed before it, and home is the last to go.
struct Fixture {
    TestHome home;
    std::shared_ptr<RecordingPrompts> prompts = std::make_shared<RecordingPrompts>();
    std::shared_ptr<RecordingRoutes> routes = std::make_shared<RecordingRoutes>();
    std::unique_ptr<PhotosScreenState> state;
    std::unique_ptr<PhotoGallery> gallery;
    QStringList messages;
    QList<bool> scanningSeen; // the scanning flag at each redraw

    // The recorders are set here, before any cleanup can run. The connected lambdas hold this, so
    // a Fixture has to stay where it was built.
    Fixture()
    {
        PhotosScreenServices services;
        services.scheduler = std::make_shared<FakePhotoScheduler>();
        services.runner = std::make_shared<InlineWorkRunner>();
        state = std::make_unique<PhotosScreenState>(services);
        gallery = std::make_unique<PhotoGallery>(*state);
        gallery->peopleReconciliation().setPrompts(prompts);
        gallery->handoffs().setRoutes(routes);
        QObject::connect(state.get(), &PhotosScreenState::message, [this](const QString &t) { messages.append(t); });
        // The duration is added to the text, as in "… [8000]", so one comparison checks both the
        // wording and how long it shows.
        QObject::connect(state.get(), &PhotosScreenState::timedMessage,
                         [this](const QString &t, int ms) { messages.append(t + QStringLiteral(" [%1]").arg(ms)); });
        QObject::connect(state.get(), &PhotosScreenState::changed,
                         [this] { scanningSeen.append(state->scan.scanning); });
    }
    DatabaseHelper &db() { return DatabaseHelper::instance(); }

    // Saves a whole catalog record with the given people and description, straight to the database
    // and past the page state.
    void record(const QString &path, const QStringList &people, const QString &description = {})
    {
        PhotoCatalogMetadata r(path);
        r.people = people;
        r.description = description;
        db().photoMetadata().savePhotoCatalogMetadata(r);
    }
    // Inserts a face row directly. With a name the face is confirmed and "identified", and the
    // status argument is ignored; without a name it is unconfirmed and keeps the given status.
    qint64 face(const QString &path, const QString &name = {}, const QString &status = QStringLiteral("pending"))
    {
        // Counts on across all tests in the process, so no two faces share an index, even on the
        // same photo.
        static int index = 0;
        return db().rawInsert(QStringLiteral("INSERT INTO photo_faces (photo_file_path, face_index, person_name, "
                                             "confirmed, review_status) VALUES (?, ?, ?, ?, ?)"),
                              {path, ++index, name, name.isEmpty() ? 0 : 1,
                               name.isEmpty() ? status : QStringLiteral("identified")});
    }
    qint64 person(const QString &first)
    {
        FamilyPerson p;
        p.firstName = first;
        return db().familyTree().insertFamilyPerson(p);
    }
    // A tree person linked as "Bob" and as "Robert" (no alias yet), with three confirmed
    // faces of Robert.
    qint64 robert()
    {
        // Both names point at the same tree person, so the cleanup has to settle on one. The tests
        // expect Robert, the name on the confirmed faces. Those faces are on /f/ photos without a
        // catalog record, so they add no proposals of their own.
        const qint64 id = person(QStringLiteral("Robert"));
        db().photoPersonNames().setFamilyTreeLinkForPhotoPerson(id, QStringLiteral("Bob"));
        db().photoPersonNames().setFamilyTreeLinkForPhotoPerson(id, QStringLiteral("Robert"));
        for (const char *path : {"/f/1.jpg", "/f/2.jpg", "/f/3.jpg"})
            face(QString::fromLatin1(path), QStringLiteral("Robert"));
        return id;
    }
    QStringList people(const QString &path) { return db().photoMetadata().getPhotoCatalogMetadata(path).people; }
    // Returns the changed fields of the first pending sync change for this key. The list is empty
    // when there is no such change or when its details cannot be parsed.
    QStringList journalled(const QString &key)
    {
        for (const SqlRow &row : SyncService(db()).pendingChanges()) {
            if (row.text(u"local_key") != key)
                continue;
            const std::optional<Json> details = json::parse(row.text(u"details_json"));
            // The array is turned back into text because json::stringList() is given JSON text and
            // not a parsed value.
            return details ? json::stringList(QString::fromStdString((*details)["changed_fields"].dump()))
                           : QStringList();
        }
        return {};
    }
    PhotoPeopleReconciliation &cleanup() { return gallery->peopleReconciliation(); }
    // Runs People Cleanup to its preview and opens the review queue from it.
    PersonReviewQueueState &openQueue()
    {
        cleanup().run();
        prompts->openReview();
        return *prompts->queue;
    }
};

} // namespace

class TestPhotoPeopleReconciliation : public QObject {
    Q_OBJECT

private slots:
    void applyStoresTheEstablishedNameAndJournalsPeople()
    {
        Fixture f;
        const qint64 id = f.robert();
        f.record(QStringLiteral("/p/bob.jpg"), {QStringLiteral("Bob")}, QStringLiteral("the pier"));
        bool done = false;
        f.cleanup().run([&done] { done = true; });
        QVERIFY(f.prompts->preview);
        // Only bob.jpg is proposed; its tag Bob is to become Robert.
        QCOMPARE(f.prompts->preview->proposals.size(), 1);
        // The caller's callback waits for the answer; showing the preview does not count as the
        // end of the run.
        QVERIFY(!done);

        // Redraws from before the answer are dropped, so the flag values checked below come from
        // the apply alone.
        f.scanningSeen.clear();
        f.prompts->answer(true);
        QVERIFY(done);
        QCOMPARE(f.people(QStringLiteral("/p/bob.jpg")), QStringList{"Robert"});
        // Only the people change; the description stored with the record has to survive the save.
        QCOMPARE(f.db().photoMetadata().getPhotoCatalogMetadata(QStringLiteral("/p/bob.jpg")).description,
                 QStringLiteral("the pier"));
        // Robert is now an alias of the tree person as well, and the link that was there before
        // stays.
        QVERIFY(f.db().photoPersonNames().getPhotoPersonAliases().contains(PhotoPersonNameLink{"Robert", id}));
        QVERIFY(f.db().photoPersonNames().getPhotoPersonFamilyTreeLinks().contains(PhotoPersonNameLink{"Robert", id}));
        QCOMPARE(f.journalled(QStringLiteral("/p/bob.jpg")), QStringList{"People"});
        // The page's in-memory record has to follow the database without another scan.
        QCOMPARE(f.state->model().record(QStringLiteral("/p/bob.jpg"))->people, QStringList{"Robert"});
        // The scanning flag is held while writing and given back after.
        QVERIFY(f.scanningSeen.contains(true));
        QVERIFY(!f.state->scan.scanning);
        // The counts are 1 photo, bob.jpg, and 1 identity, the person behind Bob and Robert. The
        // wording keeps the plural for both.
        QCOMPARE(f.messages, QStringList{"Reconciliation complete: 1 photos updated and 1 Family Tree identities "
                                         "unified. 0 items still need review. [8000]"});
    }

    void reportUsesTheSingularForOneItem()
    {
        Fixture f;
        f.record(QStringLiteral("/p/a.jpg"), {QStringLiteral("Ann")});
        f.face(QStringLiteral("/p/a.jpg"));
        // Ann is linked to a tree person but has no alias yet. That gives the one unified identity
        // in the message, although no photo changes.
        f.db().photoPersonNames().setFamilyTreeLinkForPhotoPerson(f.person(QStringLiteral("Ann")),
                                                                  QStringLiteral("Ann"));
        f.cleanup().run();
        // The photo's tag is fine, but it has an unnamed face, and that is the one item to review.
        QCOMPARE(f.prompts->preview->needsReview(), 1);
        f.prompts->answer(true);
        QCOMPARE(f.messages.last(), QStringLiteral("Reconciliation complete: 0 photos updated and 1 Family Tree "
                                                   "identities unified. 1 item still need review. [8000]"));
    }

    // Edits made while the preview was open (the review queue, the single-photo screen) are
    // not undone by the apply: each photo is proposed again from what is stored.
    void applyKeepsEditsMadeMeanwhile()
    {
        Fixture f;
        f.robert();
        const QString tagRemoved = QStringLiteral("/p/tag.jpg");
        const QString faceCleared = QStringLiteral("/p/face.jpg");
        const QString describedLater = QStringLiteral("/p/described.jpg");
        const QString nowConsistent = QStringLiteral("/p/fixed.jpg");
        // As first proposed, this photo would become Robert and Cy.
        f.record(tagRemoved, {QStringLiteral("Bob"), QStringLiteral("Cy")});
        f.record(faceCleared, {QStringLiteral("Ann")});
        // A confirmed face of Mary on a photo tagged only Ann makes the cleanup propose adding
        // Mary.
        const qint64 mary = f.face(faceCleared, QStringLiteral("Mary"));
        f.record(describedLater, {QStringLiteral("Bob")});
        f.record(nowConsistent, {QStringLiteral("Bob")});
        f.cleanup().run();
        // One proposal for each of the four records saved above. The edits below make each of them
        // out of date in its own way.
        QCOMPARE(f.prompts->preview->proposals.size(), 4);

        // Each edit goes straight to the database after the preview was built. Applying the
        // previewed values would bring back Cy and Mary and drop the typed description.
        catalog_edits::removePersonTag(f.db(), tagRemoved, QStringLiteral("Cy"));
        catalog_edits::markFaceUnidentified(f.db(), {mary, faceCleared});
        catalog_edits::setPhotoDescription(f.db(), describedLater, QStringLiteral("typed meanwhile"));
        catalog_edits::setPhotoPeople(f.db(), nowConsistent, {QStringLiteral("Robert")});
        f.prompts->answer(true);

        QCOMPARE(f.people(tagRemoved), QStringList{"Robert"});
        QCOMPARE(f.people(faceCleared), QStringList{"Ann"});
        QCOMPARE(f.people(describedLater), QStringList{"Robert"});
        QCOMPARE(f.db().photoMetadata().getPhotoCatalogMetadata(describedLater).description,
                 QStringLiteral("typed meanwhile"));
        // Only the tag and description photos still change. Without Mary's face Ann is already
        // right, and the fourth photo was set to Robert by hand, so 2 of the 4 proposals count as
        // updated.
        QVERIFY(f.messages.last().startsWith(QStringLiteral("Reconciliation complete: 2 photos updated and 1 ")));
    }

    void applyGoesInStepsShowingHowFarItIs()
    {
        Fixture f;
        f.robert();
        // Adds 120 records tagged Bob in one statement, /p/001.jpg to /p/120.jpg, which is enough
        // to pass two progress marks.
        f.db().execute(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 120) "
                                      "INSERT INTO photo_catalog_metadata (file_path, people_json) "
                                      "SELECT printf('/p/%03d.jpg', i), '[\"Bob\"]' FROM n"));
        // Set beforehand so the test can see that the apply gives back the status line it found.
        f.state->scan.scanStatus = QStringLiteral("Scan complete: 120 images");
        QStringList statuses;
        // Keeps each status once, in order of first appearance, so repeated redraws with the same
        // text do not matter.
        QObject::connect(f.state.get(), &PhotosScreenState::changed, [&] {
            if (!statuses.contains(f.state->scan.scanStatus))
                statuses.append(f.state->scan.scanStatus);
        });
        f.cleanup().run();
        f.prompts->answer(true);
        // The total is 121: 120 photos and one more step that fits the single identity in the
        // message below. Progress shows after every 50, so there are two marks and none at the
        // end. The old status comes last, which also means that no redraw happened while it still
        // stood before the apply.
        QCOMPARE(statuses, (QStringList{"Applying People Cleanup…", "Applying People Cleanup: 50 of 121",
                                        "Applying People Cleanup: 100 of 121", "Scan complete: 120 images"}));
        QCOMPARE(f.people(QStringLiteral("/p/120.jpg")), QStringList{"Robert"});
        QVERIFY(f.messages.last().startsWith(QStringLiteral("Reconciliation complete: 120 photos updated and 1 ")));
    }

    // The People screen's own "People Cleanup" runs the page's and hears when it is over.
    void peopleScreenCallbackWaitsForTheRun()
    {
        Fixture f;
        f.record(QStringLiteral("/p/a.jpg"), {QStringLiteral("Ann")});
        bool done = false;
        f.gallery->handoffs().peopleCallbacks(false).peopleCleanup([&done] { done = true; });
        QVERIFY(f.prompts->preview);
        QVERIFY(!done);
        // Declining the preview ends the run too, so the People screen must hear about it just as
        // it does after an apply.
        f.prompts->answer(false);
        QVERIFY(done);
    }

    void startedWhileScanningOrCancelledWritesNothing()
    {
        Fixture f;
        f.robert();
        f.record(QStringLiteral("/p/bob.jpg"), {QStringLiteral("Bob")});
        f.state->scan.scanning = true;
        bool done = false;
        f.cleanup().run([&done] { done = true; });
        // A run that cannot start still calls back at once; otherwise the caller would wait for
        // ever. It shows neither a preview nor a message.
        QVERIFY(done);
        QVERIFY(!f.prompts->preview);
        QVERIFY(f.messages.isEmpty());

        f.state->scan.scanning = false;
        f.cleanup().run();
        f.prompts->answer(false);
        QCOMPARE(f.people(QStringLiteral("/p/bob.jpg")), QStringList{"Bob"});
        // Declining leaves the names alone as well as the photos: Robert has not become an alias.
        QVERIFY(f.db().photoPersonNames().getPhotoPersonAliases().isEmpty());
        QVERIFY(f.messages.isEmpty());
    }

    void failuresAreReported()
    {
        Fixture f;
        f.robert();
        f.record(QStringLiteral("/p/bob.jpg"), {QStringLiteral("Bob")});
        f.cleanup().run();
        // The trigger is made after the preview, so reading and the setup's own saves work and
        // only the apply's save fails. It aborts each insert into the catalog table with the text
        // looked for below.
        f.db().execute(QStringLiteral("CREATE TEMP TRIGGER no_saves BEFORE INSERT ON main.photo_catalog_metadata "
                                      "BEGIN SELECT RAISE(ABORT, 'disk full'); END"));
        f.prompts->answer(true);
        f.db().execute(QStringLiteral("DROP TRIGGER no_saves"));
        QVERIFY(f.messages.last().startsWith(QStringLiteral("People reconciliation could not finish: ")));
        QVERIFY(f.messages.last().contains(QStringLiteral("disk full")));
        // The flag has to be given back after a failure too, since a cleanup started while it is
        // set does nothing.
        QVERIFY(!f.state->scan.scanning);
        // The names written before the failure stay.
        QCOMPARE(f.db().photoPersonNames().getPhotoPersonAliases().size(), 1);

        // Cleared so that the check below tells whether the second run showed a preview of its
        // own.
        f.prompts->preview.reset();
        // Moving the faces table away makes the read itself fail, before any preview. It is put
        // back before the checks.
        f.db().execute(QStringLiteral("ALTER TABLE photo_faces RENAME TO photo_faces_away"));
        f.cleanup().run();
        f.db().execute(QStringLiteral("ALTER TABLE photo_faces_away RENAME TO photo_faces"));
        QVERIFY(!f.prompts->preview);
        QVERIFY(f.messages.last().startsWith(QStringLiteral("People Cleanup could not read the catalog: ")));
    }

    // More catalog records than SQLite binds in one statement: the face lookup still finds
    // the review photo at the end.
    void largeLibraryFindsItsReviewPhotos()
    {
        Fixture f;
        // SQLite allows 32766 bound values in one statement by default, so 33000 paths have to be
        // looked up in more than one.
        f.db().execute(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 33000) "
                                      "INSERT INTO photo_catalog_metadata (file_path, people_json) "
                                      "SELECT printf('/p/%05d.jpg', i), '[\"Ann\"]' FROM n"));
        // Number 32999 lies beyond that limit, so a lookup that stopped after the first 32766
        // paths would miss this face.
        f.face(QStringLiteral("/p/32999.jpg"));
        f.cleanup().run();
        // A failed read would show as a message and not as a preview, so the messages are printed
        // if this fails.
        QVERIFY2(f.prompts->preview, qPrintable(f.messages.join(u'\n')));
        QCOMPARE(f.prompts->preview->reviewPhotos.size(), 1);
        QCOMPARE(f.prompts->preview->reviewPhotos.first().filePath, QStringLiteral("/p/32999.jpg"));
        // The review photo is counted here too, because its tag needs no change even though one of
        // its faces has no name.
        QCOMPARE(f.prompts->preview->alreadyConsistent, 33000);
    }

    void doneOnTheLastOfThreeLeavesTwoWithTheSecondCurrent()
    {
        Fixture f;
        // Saved out of order on purpose: the queue sorts by path, giving a, b, c.
        for (const char *name : {"/p/c.jpg", "/p/a.jpg", "/p/b.jpg"}) {
            f.record(QString::fromLatin1(name), {QStringLiteral("Ann")});
            f.face(QString::fromLatin1(name));
        }
        // A damaged list of done photos has to be read as empty, so all three photos are still
        // offered.
        f.db().setSetting(QStringLiteral("photo_people_face_review_done_paths"), QStringLiteral("not json"));
        PersonReviewQueueState &queue = f.openQueue();
        QCOMPARE(queue.positionText(), QStringLiteral("1 of 3"));
        queue.next();
        queue.next();
        QVERIFY(!queue.canGoNext());
        // "Not sure" moves on without marking anything done; on the last photo there is nowhere to
        // go, so the position stays at 2.
        queue.notSure();
        QCOMPARE(queue.position(), 2);
        queue.markCurrentDone();
        QCOMPARE(queue.queue().size(), 2);
        // Removing index 2 of three leaves indexes 0 and 1, so the position drops back to the new
        // last photo, b.
        QCOMPARE(queue.position(), 1);
        QCOMPARE(queue.current()->filePath, QStringLiteral("/p/b.jpg"));
        QCOMPARE(queue.positionText(), QStringLiteral("2 of 2"));
        queue.previous();
        // The queue is now at a, index 0. Taking a out moves b into its place, so b is current
        // while the position stays at the front.
        queue.markCurrentDone();
        // c was marked first, yet the stored list is sorted by path. The damaged value has been
        // replaced.
        QCOMPARE(f.db().getSetting(QStringLiteral("photo_people_face_review_done_paths")),
                 std::optional<QString>(QStringLiteral(R"(["/p/a.jpg","/p/c.jpg"])")));
        QCOMPARE(queue.current()->filePath, QStringLiteral("/p/b.jpg"));

        // The next People Cleanup leaves the done photos out.
        f.prompts->preview.reset();
        f.cleanup().run();
        // Only b is left, since a and c are in the stored list.
        QCOMPARE(f.prompts->preview->reviewPhotos.size(), 1);
    }

    void emptyQueueWithNameLinks()
    {
        Fixture f;
        const qint64 id = f.person(QStringLiteral("Tom"));
        f.db().photoPersonNames().setFamilyTreeLinkForPhotoPerson(id, QStringLiteral("Tom Pell"));
        f.db().photoPersonNames().setFamilyTreeLinkForPhotoPerson(id, QStringLiteral("Tom Arlo Pell"));
        // There is no photo at all, only one tree person with two linked names, and the queue must
        // open all the same.
        PersonReviewQueueState &queue = f.openQueue();
        // An empty queue has no current photo, so users of current() must expect a null pointer.
        QCOMPARE(queue.current(), nullptr);
        QCOMPARE(queue.positionText(), QStringLiteral("0 of 0"));
        QVERIFY(!queue.canSkip());
        QVERIFY(!queue.canMarkDone());
        // Two names of one person make one link to review, and the button uses the singular for
        // it.
        QCOMPARE(queue.nameLinkButtonText(), QStringLiteral("Review 1 Name Link"));
    }

    void removeTagTakesEveryCaseOfTheEntry()
    {
        Fixture f;
        const QString path = QStringLiteral("/p/a.jpg");
        // Three spellings of one name, differing in spaces and case, with Ann as the entry that
        // must survive.
        f.record(path,
                 {QStringLiteral("Mary"), QStringLiteral("Ann"), QStringLiteral(" Mary "), QStringLiteral("mary")});
        const qint64 confirmed = f.face(path, QStringLiteral("Mary"));
        // The unnamed face is what gets the photo into the review queue.
        f.face(path);
        PersonReviewQueueState &queue = f.openQueue();
        queue.removePersonTag(QStringLiteral("mary"));
        QCOMPARE(f.people(path), QStringList{"Ann"});
        // The queue keeps its own copy of the record and the page has another in its model; both
        // must follow the stored one.
        QCOMPARE(queue.current()->people, QStringList{"Ann"});
        QCOMPARE(f.state->model().record(path)->people, QStringList{"Ann"});
        // Only the tag is removed. The confirmed face keeps its name.
        QCOMPARE(FaceStore(f.db()).faceNameAndPhoto(confirmed)->first, QStringLiteral("Mary"));
        QCOMPARE(f.journalled(path), QStringList{"People"});
    }

    // Each row gives the typed name, whether a tree person was picked with it, and the people
    // expected on the photo, which starts out with Ann alone.
    void identifyAFace_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("treePerson");
        QTest::addColumn<QStringList>("people");
        QTest::newRow("a new typed name: no alias") << " Cy " << false << QStringList{"Ann", "Cy"};
        QTest::newRow("a chip after a tree person: its alias") << "Nan" << true << QStringList{"Ann", "Nan"};
        QTest::newRow("a name already there: the list stays") << "Ann" << false << QStringList{"Ann"};
    }
    void identifyAFace()
    {
        QFETCH(QString, name);
        QFETCH(bool, treePerson);
        QFETCH(QStringList, people);
        Fixture f;
        const QString path = QStringLiteral("/p/a.jpg");
        f.record(path, {QStringLiteral("Ann")});
        f.face(path, {}, QStringLiteral("unknown"));
        // This face's photo has no catalog record, and it does not join the queue: its size is
        // checked as 1 below.
        f.face(QStringLiteral("/p/uncataloged.jpg"));
        const qint64 tree = f.person(QStringLiteral("Edith"));
        PersonReviewQueueState &queue = f.openQueue();
        const QList<DetectedFaceRecord> faces = queue.unidentifiedFaces(path);
        QCOMPARE(faces.size(), 1); // "unknown" elsewhere is still an unknown face here
        const qint64 countBefore = f.state->counts.unconfirmedFaceCount;

        // The tree person's id is passed only for the row that picks a chip; in the other rows the
        // name stands on its own.
        queue.identifyFace(faces.first(), name, treePerson ? std::optional<qint64>(tree) : std::nullopt);
        QVERIFY(queue.unidentifiedFaces(path).isEmpty());
        QCOMPARE(queue.queue().size(), 1); // stays until marked done
        QCOMPARE(f.people(path), people);
        // The people list ends up the same in the database and in the queue's own copy, and a name
        // already on it is not added twice.
        QCOMPARE(queue.current()->people, people);
        QCOMPARE(f.journalled(path), QStringList{"People"});
        const std::pair<QString, QString> named = *FaceStore(f.db()).faceNameAndPhoto(*faces.first().id);
        // The typed name is trimmed before it is stored, so " Cy " is saved as "Cy".
        QCOMPARE(named.first, name.trimmed());
        // An alias is written only when the name came with a tree person; a name typed alone is
        // tied to nobody.
        QCOMPARE(f.db().photoPersonNames().getPhotoPersonAliases().size(), treePerson ? 1 : 0);

        // The page's unconfirmed-face count follows only once the queue closes.
        QCOMPARE(f.state->counts.unconfirmedFaceCount, countBefore);
        f.prompts->queueClosed();
        // Compared with a fresh count from the database and not a fixed number, as the other
        // photo's face is still unconfirmed.
        QCOMPARE(f.state->counts.unconfirmedFaceCount, FaceStore(f.db()).getUnconfirmedFaceCount());
    }

    void offeredNamesAndChips()
    {
        QList<DetectedFaceRecord> faces;
        // Covers a repeated name and one with spaces around it; the record below adds a spelling
        // in lower case and a blank entry.
        for (const char *name : {"Zed", " Ann ", "Zed"}) {
            DetectedFaceRecord face;
            face.personName = QString::fromLatin1(name);
            faces.append(face);
        }
        PhotoCatalogMetadata record(QStringLiteral("/p/a.jpg"));
        record.people = {QStringLiteral("ann"), QStringLiteral("Bea"), QStringLiteral(" ")};
        const QStringList offered = PersonReviewQueueState::offeredNames(faces, {record});
        // Names are trimmed, exact repeats and blanks dropped, and the rest sorted without regard
        // to case. "Ann" and "ann" both stay, because they differ in case.
        QCOMPARE(offered, (QStringList{"Ann", "ann", "Bea", "Zed"}));
        // The typed text is trimmed and compared without regard to case, so " AN" finds both
        // spellings of Ann but neither Bea nor Zed.
        QCOMPARE(PersonReviewQueueState::chipNames(offered, QStringLiteral(" AN")), (QStringList{"Ann", "ann"}));
        QStringList many;
        // Padding to two digits gives P00 to P19, 20 names that are already in sorted order.
        for (int i = 0; i < 20; ++i)
            many.append(QStringLiteral("P%1").arg(i, 2, 10, QLatin1Char('0')));
        // With nothing typed, the first 12 names are offered, P00 to P11, and the rest are cut
        // off.
        QCOMPARE(PersonReviewQueueState::chipNames(many, QString()), many.mid(0, 12));
    }

    void openFullDetailsNeedsThePhotoInTheIndex()
    {
        Fixture f;
        f.record(QStringLiteral("/p/a.jpg"), {QStringLiteral("Ann")});
        f.face(QStringLiteral("/p/a.jpg"));
        PersonReviewQueueState &queue = f.openQueue();
        // The photo is in the catalog and in the queue, but the page's index is still empty, so
        // there is no position to open the detail screen at.
        QCOMPARE(queue.detailIndex(), std::nullopt);
        // The photo is placed second, so an index of 1 shows that it was looked up by path and not
        // taken from its place in the queue, which is 0.
        f.state->library.indexedPhotos = {photo(QStringLiteral("/p/other.jpg")), photo(QStringLiteral("/p/a.jpg"))};
        QCOMPARE(queue.detailIndex(), std::optional<int>(1));
        bool closed = false;
        // The index goes through to the routes unchanged. The recorder closes the detail screen at
        // once, so the callback has run by the time this returns.
        f.prompts->openDetails(1, [&closed] { closed = true; });
        QCOMPARE(f.routes->detailStarts, QList<int>{1});
        QVERIFY(closed);
    }
};

// Needs only a QCoreApplication, because the prompts and routes are recorders and no widget is
// created here.
QTEST_GUILESS_MAIN(TestPhotoPeopleReconciliation)
#include "tst_photo_people_reconciliation.moc"
