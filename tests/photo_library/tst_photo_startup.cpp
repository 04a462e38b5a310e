#include "core/json.h"
#include "database/database_helper.h"
#include "database/photo_index_store.h"
#include "photo_library/photo_filtering.h"
#include "photo_library/photo_startup_enrichment_run.h"
#include "photo_library/photo_startup_sequence.h"
#include "screens/photos/photos_screen_state.h"
#include "support/fake_photo_scheduler.h"
#include "support/test_home.h"

#include <QCoreApplication>
#include <QDir>
#include <QTest>

namespace {

// Every collaborator of the start-up, writing what was started and when.
struct Journal {
    // Must be set before the first note(), which reads the time from it; makeState() does so.
    std::shared_ptr<FakePhotoScheduler> clock;
    QStringList events;
    // Noting "counts" at 1200 ms gives "counts@1200".
    void note(const QString &what) { events.append(QStringLiteral("%1@%2").arg(what).arg(clock->nowMilliseconds())); }
};

// Stands in for the intake and both backlogs. It ignores the photos it is given, since these tests
// check when a step starts and not what it does.
struct JournalIntake final : PhotoIntake {
    Journal *journal;
    explicit JournalIntake(Journal *j) : journal(j) {}
    void runAutomaticPhotoIntake(const QList<CofraPhoto> &, const QList<CofraPhoto> &,
                                 std::function<void(std::exception_ptr)> done) override
    {
        journal->note(QStringLiteral("intake"));
        // A null exception pointer reports success. It is reported inside the call, so the intake
        // takes no time on the fake clock.
        done(nullptr);
    }
    void runAutomaticMetadataBacklog() override { journal->note(QStringLiteral("metadata")); }
    void runAutomaticFaceBacklog() override { journal->note(QStringLiteral("faces")); }
};
struct JournalEmbeddings final : PhotoBackgroundEmbeddings {
    Journal *journal;
    explicit JournalEmbeddings(Journal *j) : journal(j) {}
    void runBatch() override { journal->note(QStringLiteral("embeddings")); }
};
struct JournalVisualIndex final : PhotoVisualIndex {
    Journal *journal;
    explicit JournalVisualIndex(Journal *j) : journal(j) {}
    void runCheck() override { journal->note(QStringLiteral("visual")); }
};
struct JournalCounts final : PhotoOrganizerCounts {
    Journal *journal;
    explicit JournalCounts(Journal *j) : journal(j) {}
    void loadOrganizerCounts() override { journal->note(QStringLiteral("counts")); }
};
struct JournalRegistration final : PhotoSourceSyncRegistration {
    Journal *journal;
    explicit JournalRegistration(Journal *j) : journal(j) {}
    void registerPhotoSource(const QString &name, const QString &, qint64, const QString &) override
    {
        // The name alone is recorded; root, id and type are not checked by these tests.
        journal->note(QStringLiteral("register:") + name);
    }
};
struct JournalWatching final : PhotoFolderWatching {
    Journal *journal;
    explicit JournalWatching(Journal *j) : journal(j) {}
    // The number of rows is part of the event, so "watch:2@470" says that both sources were handed
    // over at 470 ms.
    void watchPhotoSources(const SqlRows &rows) override { journal->note(QStringLiteral("watch:%1").arg(rows.size())); }
    void stopAll() override { journal->note(QStringLiteral("stop")); }
};

} // namespace

// Runs each test on its own home and state. makeState() is left to the tests because many of them
// have to put settings or sources into the catalog before the state exists.
class TestPhotoStartup : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TestHome> m_home;
    // The services hold raw pointers to this one journal, so it has to outlive m_state. Being
    // declared before it, it is destroyed after it.
    Journal m_journal;
    std::unique_ptr<PhotosScreenState> m_state;

    void makeState()
    {
        // A new clock starts at 0, so the offsets in the expected events count from the making of
        // the state.
        m_journal.clock = std::make_shared<FakePhotoScheduler>();
        m_journal.events.clear();
        PhotosScreenServices services;
        services.scheduler = m_journal.clock;
        // Work runs inside the call that submits it, so results and events carry the millisecond
        // at which the step fired.
        services.runner = std::make_shared<InlineWorkRunner>();
        services.intake = std::make_shared<JournalIntake>(&m_journal);
        services.embeddings = std::make_shared<JournalEmbeddings>(&m_journal);
        services.visualIndex = std::make_shared<JournalVisualIndex>(&m_journal);
        services.organizerCounts = std::make_shared<JournalCounts>(&m_journal);
        services.syncRegistration = std::make_shared<JournalRegistration>(&m_journal);
        services.folderWatching = std::make_shared<JournalWatching>(&m_journal);
        m_state = std::make_unique<PhotosScreenState>(services);
    }

    // Stores a source in the catalog and puts one file into its folder, without scanning it. The
    // file holds just "x" and is no real image; a scan still lists it, as stepsFireAtTheirOffsets
    // shows. The source's id is returned for tests that store index rows themselves.
    qint64 addSource(const QString &name, const QString &folder)
    {
        const QString root = m_home->path(folder);
        QDir().mkpath(root);
        m_home->writeFile(folder + QStringLiteral("/one.jpg"), "x");
        return DatabaseHelper::instance().photoIndex().addPhotoSource(name, root, QStringLiteral("local_folder"));
    }

private slots:
    void init() { m_home = std::make_unique<TestHome>(); }
    void cleanup()
    {
        // The state goes first, since it works on the catalog and folders that belong to the home.
        m_state.reset();
        m_home.reset();
    }

    void loadReadsTheLibrary()
    {
        DatabaseHelper &db = DatabaseHelper::instance();
        db.setSetting(QStringLiteral("photo_library_path"), QStringLiteral("/library"));
        // The 7 in the stored array is no path and has to be skipped, leaving a set with "/a.jpg"
        // alone.
        db.setSetting(QStringLiteral("photo_gallery_hidden_missing_paths_v1"), QStringLiteral("[\"/a.jpg\", 7]"));
        // The count is stored as the string "12" and still has to be read as the number 12.
        db.setSetting(QString::fromLatin1(PhotoHealthCounts::kSettingKey),
                      QStringLiteral("{\"missingPeople\": \"12\"}"));
        addSource(QStringLiteral("Family"), QStringLiteral("Family"));
        makeState();
        // A new state counts as loading until load() has finished, so an empty library is not yet
        // a result.
        QVERIFY(m_state->library.loading);
        m_state->load();
        QVERIFY(!m_state->library.loading);
        QCOMPARE(m_state->library.libraryRootPath, std::optional<QString>(QStringLiteral("/library")));
        QCOMPARE(m_state->library.photoSources.size(), 1);
        QCOMPARE(m_state->library.hiddenMissingPaths, PhotoPathSet{QStringLiteral("/a.jpg")});
        QCOMPARE(m_state->health.counts.missingPeople, 12);
        // Folder watching starts in load() itself; it does not wait for the first frame as the
        // timed steps do.
        QCOMPARE(m_journal.events, QStringList{QStringLiteral("watch:1@0")});
        QVERIFY(m_state->awaitingFirstFrame());
        // Nothing runs before the first frame.
        m_journal.clock->advance(60000);
        QCOMPARE(m_journal.events.size(), 1);
    }

    // A catalog without the older single-library setting takes its first source as the
    // library root, so the banner shows in every visit, not only in one that scanned.
    void loadTakesTheFirstSourceAsTheRootWithoutTheSetting()
    {
        // Two sources, so the test shows that the one added first gives the root.
        addSource(QStringLiteral("Family"), QStringLiteral("Family"));
        addSource(QStringLiteral("Trips"), QStringLiteral("Trips"));
        makeState();
        m_state->load();
        QCOMPARE(m_state->library.libraryRootPath, std::optional<QString>(m_home->path(QStringLiteral("Family"))));
    }

    // A source added by another screen shows up without a refresh call of its own.
    void followsCatalogChangesMadeElsewhere()
    {
        makeState();
        m_state->load();
        QVERIFY(m_state->library.photoSources.isEmpty());
        addSource(QStringLiteral("Family"), QStringLiteral("Family"));
        // Two stages: the change notice arrives through the real event loop, which this macro
        // keeps turning, and then puts one reload on the fake clock. advance(0) runs what is due
        // without moving the time.
        QTRY_COMPARE_WITH_TIMEOUT(m_journal.clock->pending(), size_t(1), 20000);
        m_journal.clock->advance(0);
        QCOMPARE(m_state->library.photoSources.size(), 1);
    }

    // A change of the index that names its photos is read back for those photos only and
    // patched into the model: the rows it did not name stay the same objects, and the sort
    // and the search see the change at once. A change that names no photos (a truncation,
    // a REPLACE the row watch did not see) reads the whole index again.
    void followsIndexChangesPerPhoto_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QStringList>("sorted"); // the gallery by name afterwards
        QTest::addColumn<QStringList>("found");  // a search for the photo changed afterwards
        QTest::addColumn<bool>("wholeRead");
        const QString a = QStringLiteral("a.jpg"), b = QStringLiteral("b.jpg"), c = QStringLiteral("c.jpg"),
                      d = QStringLiteral("d.jpg");
        // The gallery keeps its names, so this case shows in b.jpg's file size: 1 before and 99
        // after.
        QTest::newRow("a row rewritten") << "rewritten" << QStringList{a, b, d} << QStringList{b} << false;
        QTest::newRow("a photo added") << "added" << QStringList{a, b, c, d} << QStringList{c} << false;
        QTest::newRow("a photo removed") << "removed" << QStringList{a, d} << QStringList{} << false;
        // Expects the same gallery as a rewritten row; the difference lies in wholeRead, which
        // says that every photo object is replaced.
        QTest::newRow("no photos named") << "unnamed" << QStringList{a, b, d} << QStringList{b} << true;
    }
    void followsIndexChangesPerPhoto()
    {
        QFETCH(QString, change);
        QFETCH(QStringList, sorted);
        QFETCH(QStringList, found);
        QFETCH(bool, wholeRead);
        DatabaseHelper &db = DatabaseHelper::instance();
        const qint64 source = addSource(QStringLiteral("Family"), QStringLiteral("Family"));
        // Builds index rows only. No such files are written, as the test follows the catalog and
        // not the disk.
        const auto photo = [this](const QString &name) {
            CofraPhoto p;
            p.fileName = name;
            p.filePath = m_home->path(QStringLiteral("Family/") + name);
            p.extension = QStringLiteral(".jpg");
            p.fileSize = 1;
            return p;
        };
        // Stored as d, b, a, so the expected order a, b, d can come only from the name sort.
        const QList<CofraPhoto> stored{photo(QStringLiteral("d.jpg")), photo(QStringLiteral("b.jpg")),
                                       photo(QStringLiteral("a.jpg"))};
        db.photoIndex().replaceIndexedPhotosForSource(stored, source);
        makeState();
        m_state->load();
        m_state->view.photoSort = QStringLiteral("name_a_z");
        const auto names = [](const QList<CofraPhoto> &list) {
            QStringList out;
            for (const CofraPhoto &p : list)
                out.append(p.fileName);
            return out;
        };
        // Asking for the gallery before the change means that a result kept from this call would
        // show up below as a stale answer.
        QCOMPARE(names(m_state->filtering().filteredPhotosInCurrentFolder(true)),
                 (QStringList{QStringLiteral("a.jpg"), QStringLiteral("b.jpg"), QStringLiteral("d.jpg")}));
        // QString shares its buffer between copies, so the address of the characters tells whether
        // this is still the same object. A path read again from the database gets a new buffer
        // even when the text is equal. This needs the first photo to be one that the change does
        // not touch.
        const QChar *untouched = m_state->library.indexedPhotos.first().filePath.constData();
        const int identity = m_state->catalog.indexedPhotosIdentity;
        // Delivers the notices left over from the set-up, and the advance runs the work they
        // queued. Otherwise the wait for pending work below could be met by the set-up and not by
        // the change under test.
        QCoreApplication::sendPostedEvents(); // the notices of the set-up
        m_journal.clock->advance(0);

        const QString bPath = photo(QStringLiteral("b.jpg")).filePath;
        // The rewrite uses plain SQL, so no store method can announce it and the row watch has to
        // notice it. The addition passes the three stored photos again together with c.jpg,
        // because the call replaces the source's whole list. The last branch reports a change of
        // photos without naming a path.
        if (change == QLatin1String("rewritten"))
            db.execute(QStringLiteral("UPDATE indexed_photos SET file_size = 99 WHERE file_path = ?"), {bPath});
        else if (change == QLatin1String("added"))
            db.photoIndex().replaceIndexedPhotosForSource(stored + QList<CofraPhoto>{photo(QStringLiteral("c.jpg"))},
                                                          source);
        else if (change == QLatin1String("removed"))
            db.photoIndex().deleteIndexedPhotosByPath({bPath});
        else
            recordCatalogChange(db, CatalogEntity::Photo, CatalogChange::Kind::Changed);
        QTRY_VERIFY_WITH_TIMEOUT(m_journal.clock->pending() > 0, 20000);
        m_journal.clock->advance(0);

        const QList<CofraPhoto> gallery = m_state->filtering().filteredPhotosInCurrentFolder(true);
        QCOMPARE(names(gallery), sorted);
        // When b.jpg was removed, no photo matches and nothing is compared; its absence is already
        // covered by the names above.
        for (const CofraPhoto &shown : gallery)
            if (shown.filePath == bPath)
                QCOMPARE(shown.fileSize, change == QLatin1String("rewritten") ? 99 : 1);
        QCOMPARE(m_state->library.indexedPhotos.first().filePath.constData() == untouched, !wholeRead);
        // Changing a row in place keeps the list's identity number. Adding, removing or reading
        // everything again must give a new one.
        QCOMPARE(m_state->catalog.indexedPhotosIdentity == identity,
                 change == QLatin1String("rewritten")); // the others make a new list
        // The query is set last so that the gallery checks above see the unsearched list. After
        // the removal, searching for b.jpg has to find nothing.
        m_state->selection.searchQuery = change == QLatin1String("added") ? QStringLiteral("c.jpg")
                                                                          : QStringLiteral("b.jpg");
        QCOMPARE(names(m_state->filtering().filteredPhotosInCurrentFolder(true)), found);
    }

    void stepsFireAtTheirOffsets()
    {
        // The name marks this source as a Google Photos import, which start-up scans again; Family
        // is an ordinary folder and is not scanned.
        addSource(QStringLiteral("Google Photos • Selected Imports"), QStringLiteral("Takeout"));
        addSource(QStringLiteral("Family"), QStringLiteral("Family"));
        makeState();
        m_state->load();
        m_state->frameShown();
        // 119 ms and then 1 ms more pin the start of the enrichment to exactly 120 ms after the
        // frame.
        m_journal.clock->advance(119);
        QCOMPARE(m_state->enrichment().stagesDone(), 0);
        m_journal.clock->advance(1);
        QCOMPARE(m_state->enrichment().stagesDone(), 2); // counts and maps at once, details later
        // Brings the clock to 30120 ms, past the last expected step at 21000.
        m_journal.clock->advance(30000);
        QCOMPARE(m_state->enrichment().stagesDone(), 3);
        // The import source was rescanned at 470 ms, without intake; the scan's face pass
        // and watchers follow it.
        QCOMPARE(m_journal.events,
                 (QStringList{QStringLiteral("watch:2@0"), QStringLiteral("watch:2@470"), QStringLiteral("faces@470"),
                              QStringLiteral("register:Google Photos • Selected Imports@750"),
                              QStringLiteral("register:Family@750"), QStringLiteral("counts@1200"),
                              QStringLiteral("metadata@3000"), QStringLiteral("faces@6000"),
                              QStringLiteral("embeddings@14000"), QStringLiteral("visual@21000")}));
        // Both folders hold one.jpg, but just the import source was scanned, so one photo and not
        // two.
        QCOMPARE(m_state->library.indexedPhotos.size(), 1);
        QCOMPARE(m_state->visualIndex.visualIndexStatus,
                 QStringLiteral("Waiting for startup maintenance (first check in 15 seconds)…"));
    }

    // The identity sources are read while the derived maps are worked out: a failing read
    // holds back only the details, and the maps are in place as before.
    void aFailingIdentityReadLeavesTheMaps()
    {
        const qint64 source = addSource(QStringLiteral("Family"), QStringLiteral("Family"));
        CofraPhoto photo;
        photo.filePath = m_home->path(QStringLiteral("Family/one.jpg"));
        photo.fileName = QStringLiteral("one.jpg");
        photo.extension = QStringLiteral(".jpg");
        // One indexed photo is stored, so the derived maps have exactly one entry to show.
        DatabaseHelper::instance().photoIndex().replaceIndexedPhotosForSource({photo}, source);
        makeState();
        m_state->load();
        // Dropped after load() and before the first frame, so loading succeeds and the failure
        // falls into the enrichment.
        DatabaseHelper::instance().execute(QStringLiteral("DROP TABLE photo_faces"));
        m_state->frameShown();
        m_journal.clock->advance(120);
        QCOMPARE(m_state->enrichment().stagesDone(), 2);
        QCOMPARE(m_state->catalog.searchTextByPath.size(), 1);
        m_journal.clock->advance(30000);
        // With a readable table the third stage would be done by now, as in
        // stepsFireAtTheirOffsets. The count staying at 2 shows that the details were held back.
        QCOMPARE(m_state->enrichment().stagesDone(), 2);
        QCOMPARE(m_state->catalog.searchTextByPath.size(), 1);
    }

    // The events column leaves out the first watch and the final stop, which the test adds itself.
    // With a plain source nothing is scanned again, so there is no "faces@470" here.
    void leavingStopsEveryLaterStep_data()
    {
        QTest::addColumn<qint64>("leaveAt");
        QTest::addColumn<QStringList>("events");
        // 100 ms lies before the enrichment's start at 120, so no step has fired.
        QTest::newRow("before the enrichment") << qint64(100) << QStringList{};
        // 1000 ms lies between the registration at 750 and the counts at 1200.
        QTest::newRow("before the organizer counts")
            << qint64(1000) << QStringList{QStringLiteral("register:Family@750")};
        // 7000 ms lies after the face backlog at 6000 and before the embeddings at 14000.
        QTest::newRow("while the embeddings wait")
            << qint64(7000)
            << QStringList{QStringLiteral("register:Family@750"), QStringLiteral("counts@1200"),
                           QStringLiteral("metadata@3000"), QStringLiteral("faces@6000")};
        // 20000 ms lies after the embeddings at 14000 and before the visual index at 21000.
        QTest::newRow("while the visual index waits")
            << qint64(20000)
            << QStringList{QStringLiteral("register:Family@750"), QStringLiteral("counts@1200"),
                           QStringLiteral("metadata@3000"), QStringLiteral("faces@6000"),
                           QStringLiteral("embeddings@14000")};
    }
    void leavingStopsEveryLaterStep()
    {
        QFETCH(qint64, leaveAt);
        QFETCH(QStringList, events);
        addSource(QStringLiteral("Family"), QStringLiteral("Family"));
        makeState();
        m_state->load();
        m_state->frameShown();
        // The frame was shown at 0, so the absolute time is also the offset from the frame.
        m_journal.clock->advanceTo(leaveAt);
        // dispose() ends the work but the object stays alive, so its enrichment can still be asked
        // for its stage count afterwards.
        m_state->dispose();
        const int enrichmentStages = m_state->enrichment().stagesDone();
        m_journal.clock->advance(60000);
        QCOMPARE(m_journal.clock->pending(), size_t(0));
        // Leaving at 1000 gives "watch:1@0", "register:Family@750" and "stop@1000", and nothing
        // after that.
        events.prepend(QStringLiteral("watch:1@0"));
        events.append(QStringLiteral("stop@%1").arg(leaveAt));
        QCOMPARE(m_journal.events, events);
        QCOMPARE(m_state->enrichment().stagesDone(), enrichmentStages);
        // A second look: no frame, no load and no scan start anything after the teardown.
        m_state->frameShown();
        // Another 60 seconds would be enough to reach the last step at 21000 if the second frame
        // had started the sequence anew.
        m_journal.clock->advance(60000);
        QCOMPARE(m_journal.events, events);
    }

    void googlePhotosImportSources_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("root");
        QTest::addColumn<bool>("rescanned");
        QTest::newRow("named imports") << QStringLiteral("Google Photos • Selected Imports") << QStringLiteral("/x")
                                       << true;
        // The name alone is not enough, as the "plain" row shows; here the import folder in the
        // root decides.
        QTest::newRow("import folder") << QStringLiteral("Google Photos")
                                       << QStringLiteral("/d/Google Photos Imports/2020") << true;
        QTest::newRow("plain") << QStringLiteral("Google Photos") << QStringLiteral("/d/Pictures") << false;
        QTest::newRow("other") << QStringLiteral("Imports") << QStringLiteral("/d/google photos imports") << false;
    }
    void googlePhotosImportSources()
    {
        QFETCH(QString, name);
        QFETCH(QString, root);
        QFETCH(bool, rescanned);
        // The two columns are enough for the decision; the row needs neither an id nor a type.
        const SqlRow row{{QStringLiteral("display_name"), name}, {QStringLiteral("root_path"), root}};
        QCOMPARE(PhotoStartupSequence::isGooglePhotosImportSource(row), rescanned);
    }

    void visualIndexPause_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("paused");
        QTest::newRow("true") << QStringLiteral("true") << true;
        // The stored value is compared exactly, so "TRUE" does not pause anything.
        QTest::newRow("capitals") << QStringLiteral("TRUE") << false;
        QTest::newRow("absent") << QString() << false;
    }
    void visualIndexPause()
    {
        QFETCH(QString, stored);
        QFETCH(bool, paused);
        // The "absent" row carries an empty string, which here means that the setting is not
        // written.
        if (!stored.isEmpty())
            DatabaseHelper::instance().setSetting(QStringLiteral("visual_search_background_paused_v1"), stored);
        makeState();
        m_state->load();
        m_state->frameShown();
        // Runs past 21000 ms, the time at which the visual check would fire.
        m_journal.clock->advance(60000);
        // The flag, the status text and the journal have to agree: a paused index says so and its
        // check is not started.
        QCOMPARE(m_state->visualIndex.visualIndexPaused, paused);
        QCOMPARE(m_state->visualIndex.visualIndexStatus.startsWith(u"Paused by user"), paused);
        QCOMPARE(m_journal.events.contains(QStringLiteral("visual@21000")), !paused);
    }
};

QTEST_GUILESS_MAIN(TestPhotoStartup)
#include "tst_photo_startup.moc"
