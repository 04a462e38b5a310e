/*
 * Runs WholeLibraryFaceScanState against a temporary catalog with scripted detection in place of a
 * real detector, and checks both what the state reports and what reached the database. A test
 * first seeds the catalog or sets up the fakes, then gets a state from prepared(), starts a run
 * and lets the event loop turn until the state is idle. Results are then read from the state's
 * counters and through new store objects on the same catalog. Every test gets its own home and
 * fakes, so no scan marks carry over.
 */
#include "database/database_helper.h"
#include "database/face_scan_store.h"
#include "database/face_store.h"
#include "screens/faces/face_fakes.h"
#include "services/whole_library_face_scan.h"
#include "support/test_home.h"

#include <QSignalSpy>
#include <QTest>

class TestWholeLibraryFaceScanState : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TestHome> m_home;
    FaceFakes m_fakes;

    static DatabaseHelper &db() { return DatabaseHelper::instance(); }

    // Fills in a record only and writes no image file. The number is padded to two digits, so
    // photo(3) is /photos/p03.jpg and path order equals number order up to 99. Passing another
    // modified time for the same number gives the same photo after an edit.
    static CofraPhoto photo(int i, qint64 modified = 1000)
    {
        CofraPhoto p;
        p.filePath = QStringLiteral("/photos/p%1.jpg").arg(i, 2, 10, QLatin1Char('0'));
        p.fileName = QStringLiteral("p%1.jpg").arg(i, 2, 10, QLatin1Char('0'));
        p.extension = QStringLiteral(".jpg");
        p.modifiedMilliseconds = modified;
        return p;
    }

    static QList<CofraPhoto> library(int count)
    {
        QList<CofraPhoto> photos;
        for (int i = 0; i < count; ++i)
            photos.append(photo(i));
        return photos;
    }

    std::unique_ptr<WholeLibraryFaceScanState> prepared(const QList<CofraPhoto> &photos)
    {
        auto state = std::make_unique<WholeLibraryFaceScanState>(photos, m_fakes.steps());
        state->prepare();
        // QTRY_VERIFY_WITH_TIMEOUT contains a bare return, which does not compile in a function
        // that returns a value, so it sits in a lambda of its own. On a timeout the failure is
        // recorded and the state is still returned.
        [&] { QTRY_VERIFY_WITH_TIMEOUT(!state->preparing(), 20000); }();
        return state;
    }

    static void runToEnd(WholeLibraryFaceScanState &state)
    {
        state.start();
        // A run that ends well is followed by a new preparation that renews remaining(), so both
        // flags must be down before a test reads the lists. start() raises running() before it
        // returns, so this cannot pass before the run has begun.
        QTRY_VERIFY_WITH_TIMEOUT(!state.running() && !state.preparing(), 20000);
    }

    static QStringList values(const QList<WholeLibraryFaceScanState::StatRow> &rows)
    {
        QStringList list;
        for (const auto &row : rows)
            list.append(row.label + u'=' + row.value);
        return list;
    }

private slots:
    void init()
    {
        m_home = std::make_unique<TestHome>();
        m_fakes = FaceFakes();
    }
    // Destroys the old home before init() builds the next one. The assignment there would
    // otherwise construct the new home while the old one still existed.
    void cleanup() { m_home.reset(); }

    void emptyLibraryIsCurrent()
    {
        auto state = prepared({});
        QVERIFY(state->allCurrent());
        QCOMPARE(state->startButtonText(), QString());
        QCOMPARE(state->rescanButtonText(), QString());
    }

    void preparationSortsByScanVersion()
    {
        FaceScanStore scans(db());
        scans.markPhotoFaceScanned(2, photo(1));      // current, with faces
        scans.markPhotoFaceScanned(0, photo(2));      // current, no faces
        scans.markPhotoFaceScanned(3, photo(3, 500)); // changed since
        // Photo 0 has no mark and photo 3 was marked at modified time 500 but now has 1000, so
        // these two remain, in library order. Photos 1 and 2 match their marks, and only photo 2
        // was marked with zero faces.
        auto state = prepared({photo(0), photo(1), photo(2), photo(3)});
        QCOMPARE(state->remaining().size(), 2);
        QCOMPARE(state->remaining()[0].filePath, photo(0).filePath);
        QCOMPARE(state->remaining()[1].filePath, photo(3).filePath);
        QCOMPARE(state->noFacePhotos().size(), 1);
        QCOMPARE(values(state->summaryRows()),
                 (QStringList{QStringLiteral("Photos in library=4"), QStringLiteral("Current / already scanned=2"),
                              QStringLiteral("Remaining=2"), QStringLiteral("Previously scanned with no faces=1")}));
        QCOMPARE(state->startButtonText(), QStringLiteral("Resume Scan"));
        QCOMPARE(state->rescanButtonText(), QStringLiteral("Rescan 1 Photos With No Faces"));
        QVERIFY(!state->showsRunRows());

        // The catalog still holds the three marks from above, but none is for photo 7. The button
        // text therefore depends on the photos handed in, not on whether anything was ever
        // scanned.
        auto fresh = prepared({photo(7)});
        QCOMPARE(fresh->startButtonText(), QStringLiteral("Start Whole Library Scan"));
    }

    void stopSafelyThenResume()
    {
        const QList<CofraPhoto> photos = library(20);
        for (int i = 0; i < 20; i += 3)
            m_fakes.faceCount.insert(photo(i).filePath, 2);
        m_fakes.pauseAfter = 10;
        auto state = prepared(photos);
        state->start();
        QVERIFY(state->running());
        QCOMPARE(state->progressLine(), QStringLiteral("Starting scan..."));
        state->start(); // a second start while running does nothing
        // Blocks this thread until the scan, working on another thread, reports that it has paused
        // after ten photos. The stop request must be made before resume is released, or the scan
        // could go on past the tenth photo.
        QVERIFY(m_fakes.paused->tryAcquire(1, 10000));
        state->stopSafely();
        QVERIFY(state->stopRequested());
        m_fakes.resume->release();
        QTRY_VERIFY_WITH_TIMEOUT(!state->running() && !state->preparing(), 20000);
        QCOMPARE(state->remaining().size(), 10);

        QCOMPARE(*m_fakes.scanned, 10);
        QCOMPARE(state->processedThisRun(), 10);
        // Every third photo has two faces, so the four among the first ten give 4 * 2 = 8.
        QCOMPARE(state->facesFoundThisRun(), 8); // photos 0, 3, 6, 9
        QCOMPARE(state->photosWithFacesThisRun(), 4);
        QCOMPARE(state->scannedThisRun().size(), 10);
        QCOMPARE(state->progressLine(), QStringLiteral("p09.jpg"));
        QCOMPARE(state->progress(), 0.5);
        QVERIFY(state->showsRunRows());
        QVERIFY(state->showsReviewButton());
        QCOMPARE(FaceScanStore(db()).getPhotoFaceScanVersions().size(), 10);
        QCOMPARE(FaceStore(db()).getFacesForPhotoPaths({photo(9).filePath}).size(), 2);

        // Opening the screen again offers the rest.
        auto reopened = prepared(photos);
        QCOMPARE(reopened->remaining().size(), 10);
        QCOMPARE(reopened->startButtonText(), QStringLiteral("Resume Scan"));
        // Ten photos were scanned and four of them had faces, which leaves six without.
        QCOMPARE(reopened->noFacePhotos().size(), 6);
    }

    void runToTheEndFillsTheBarAndUnreadablePhotosStay()
    {
        m_fakes.unreadable.insert(photo(1).filePath);
        auto state = prepared(library(3));
        runToEnd(*state);
        // Photos 0 and 2 were scanned out of three. The unreadable photo neither moves the bar nor
        // gets a mark, so the next preparation lists it again.
        QCOMPARE(state->progress(), 2.0 / 3.0);
        QCOMPARE(state->remaining().size(), 1); // the unreadable one
        m_fakes.unreadable.clear();
        auto again = prepared(library(3));
        runToEnd(*again);
        QCOMPARE(again->progress(), 1.0);
        QVERIFY(again->allCurrent());
        QCOMPARE(again->rescanButtonText(), QStringLiteral("Rescan 3 Photos With No Faces"));

        // Rescanning the no-face photos: one of them has a face now.
        m_fakes.faceCount.insert(photo(2).filePath, 1);
        auto rescan = prepared(library(3));
        rescan->rescanPhotosWithNoFaces();
        QVERIFY(rescan->running());
        QTRY_VERIFY_WITH_TIMEOUT(!rescan->running() && !rescan->preparing(), 20000);
        QCOMPARE(rescan->noFacePhotos().size(), 2);
        QCOMPARE(rescan->facesFoundThisRun(), 1);
    }

    void rescanOfAChangedPhotoKeepsItsIdentifiedPeople()
    {
        const CofraPhoto before = photo(4, 1000);
        // The boxes at 4 and 96 lie close to the new faces at 0 and 100, so their identities
        // should carry over. The box at 500 has no new face near it.
        FaceScanStore(db()).replaceFacesForPhotos({before.filePath}, {FaceFakes::face(before.filePath, 0, 4),
                                                                      FaceFakes::face(before.filePath, 1, 96),
                                                                      FaceFakes::face(before.filePath, 2, 500)});
        FaceScanStore(db()).markPhotoFaceScanned(3, before);
        // The confirm and unknown calls need the ids of the stored rows, so the faces are read
        // back first. The indexes below rely on the faces coming back in face order.
        QList<DetectedFaceRecord> stored = FaceStore(db()).getFacesForPhotoPaths({before.filePath});
        FaceStore(db()).confirmFaceGroup({*stored[0].id}, QStringLiteral("Ada Lovelace"));
        FaceStore(db()).markFaceUnknown(*stored[1].id);
        FaceStore(db()).confirmFaceGroup({*stored[2].id}, QStringLiteral("Cut Out")); // no new face there

        // The file was edited elsewhere: a new modified time and two faces at x 0 and 100.
        const CofraPhoto edited = photo(4, 2000);
        m_fakes.faceCount.insert(edited.filePath, 2);
        auto state = prepared({edited});
        QCOMPARE(state->remaining().size(), 1);
        runToEnd(*state);

        const QList<DetectedFaceRecord> faces = FaceStore(db()).getFacesForPhotoPaths({edited.filePath});
        QCOMPARE(faces.size(), 2);
        QCOMPARE(faces[0].personName, QStringLiteral("Ada Lovelace"));
        QVERIFY(faces[0].confirmed);
        QCOMPARE(faces[1].personName, QString());
        QVERIFY(!faces[1].confirmed);
        // The unknown status moved from the old box at 96 to the new one at 100, while the box
        // itself is the newly detected one.
        QCOMPARE(FaceStore(db()).getUnknownFaces().size(), 1);
        QCOMPARE(FaceStore(db()).getUnknownFaces().first().boxLeft, 100.0);
        QCOMPARE(db().scalar(QStringLiteral("SELECT review_status FROM photo_faces WHERE person_name = 'Ada Lovelace'"))
                     .toText(),
                 QStringLiteral("identified"));
    }

    void reviewOffersOnlyUnconfirmedFaces()
    {
        m_fakes.faceCount.insert(photo(0).filePath, 1);
        auto state = prepared(library(2));
        QSignalSpy ready(state.get(), &WholeLibraryFaceScanState::reviewReady);
        QSignalSpy message(state.get(), &WholeLibraryFaceScanState::message);
        runToEnd(*state);
        state->reviewThisRun();
        QTRY_COMPARE_WITH_TIMEOUT(ready.size(), 1, 20000);
        QCOMPARE(ready.first().first().value<QList<DetectedFaceRecord>>().size(), 1);

        // Confirming the run's only face after the first review shows that each review looks at
        // the current state of the catalog and not at a list kept from the run.
        const QList<DetectedFaceRecord> faces = FaceStore(db()).getFacesForPhotoPaths({photo(0).filePath});
        FaceStore(db()).confirmFaceGroup({*faces[0].id}, QStringLiteral("Grace"));
        state->reviewThisRun();
        QTRY_COMPARE_WITH_TIMEOUT(message.size(), 1, 20000);
        QCOMPARE(message.first().first().toString(), QStringLiteral("No unconfirmed faces from this run need review."));
    }

    void aFailingRunKeepsWhatItSaved()
    {
        m_fakes.failAt = photo(2).filePath;
        auto state = prepared(library(4));
        state->start();
        QTRY_VERIFY_WITH_TIMEOUT(!state->running(), 20000);
        QCOMPARE(state->error().value_or(QString()), QStringLiteral("The catalog is locked"));
        // Photos 0 and 1 were saved before the failure at photo 2, yet remaining() still shows the
        // four photos from before the run.
        QCOMPARE(FaceScanStore(db()).getPhotoFaceScanVersions().size(), 2);
        QCOMPARE(state->remaining().size(), 4); // no new preparation after a failure
    }
};

QTEST_GUILESS_MAIN(TestWholeLibraryFaceScanState)
#include "tst_whole_library_face_scan.moc"
