/*
 * Runs the automatic photo intake, the metadata backlog and the face pass on small made-up
 * libraries and checks what they report, save and leave pending. Before each test the fixture
 * builds a fresh home, clock, set of fake engines and page state; a test fills the state's
 * library, starts a pass through the state's services and then reads the fakes' records, the
 * backlog fields and the database. Waiting is done by advancing the fake clock, so delays are
 * checked to the millisecond. Hooks in the fake engines run in the middle of a pass, which is how
 * the tests pause it, make the page busy or close the page.
 */
#include "core/sql/sql_database.h"
#include "database/database_helper.h"
#include "database/face_scan_store.h"
#include "database/fingerprint_store.h"
#include "database/photo_index_store.h"
#include "database/photo_metadata_store.h"
#include "photo_library/photo_analysis.h"
#include "photo_library/photo_intake.h"
#include "photo_library/photo_metadata_backlog.h"
#include "screens/photos/photos_screen_state.h"
#include "services/photo_analysis_settings.h"
#include "services/photo_library_model.h"
#include "support/diagnostic_lines.h"
#include "support/fake_photo_analysis_engines.h"
#include "support/fake_photo_scheduler.h"
#include "support/test_home.h"

#include <QFileInfo>
#include <QImage>
#include <QTest>

namespace {

// What a notice looked like, copied at the moment it was shown, so that it can be compared after
// the intake has ended. A notice without an action leaves the label empty.
struct RecordedNotice {
    QString text;
    qint64 durationMs;
    QString action;
};

// Records the notices; closes each at once unless the test holds them.
struct RecordingNotices final : PhotoNoticePresenter {
    // Kept in the order of arrival: the tests take the match message from the front and the
    // metadata message from the end.
    QList<RecordedNotice> shown;
    bool hold = false;
    // Set when a notice brought a close callback while hold was on. If it is still empty after a
    // held run, no step was waiting for a notice to close.
    std::function<void()> pendingClose;
    // A later notice without an action does not clear this, so the match message's action can
    // still be run after the metadata message has followed it.
    std::function<void()> lastAction;
    void showNotice(const PhotoNotice &notice, std::function<void()> closed) override
    {
        shown.append({notice.text, notice.durationMs, notice.actionLabel});
        if (notice.action)
            lastAction = notice.action; // the last notice with an action
        // A notice without a callback is one nobody waits for. It leaves here before the hold
        // branch, so pendingClose stays empty for it even when the test holds notices.
        if (!closed)
            return;
        // When not held, the callback runs inside showNotice(), so a step that waits for it goes
        // on within the same call and the test need not advance the clock.
        if (hold)
            pendingClose = std::move(closed);
        else
            closed();
    }
    QStringList texts() const
    {
        QStringList result;
        for (const RecordedNotice &notice : shown)
            result.append(notice.text);
        return result;
    }
};

// Stands in for the duplicate scan. A request for a count is answered at once, within the call,
// with the preset number; a request to show the results is just counted, and its callback is not
// called.
struct CountingDuplicates final : PhotoDuplicateFinder {
    // Left empty, it reports that no scan took place, which is different from 0, a scan that found
    // no match.
    std::optional<int> answer;
    // The path sets of the count requests; their number tells how often the intake asked, and
    // their size how many photos it asked about.
    QList<std::optional<PhotoPathSet>> asked;
    int reviews = 0;
    void findPossibleDuplicates(bool showResults, const std::optional<PhotoPathSet> &paths,
                                std::function<void(std::optional<int>)> done) override
    {
        if (showResults) {
            ++reviews;
            return;
        }
        asked.append(paths);
        done(answer);
    }
};

} // namespace

class TestPhotoIntake : public QObject {
    Q_OBJECT

private:
    // The state works on files under the home and with the clock and engines below, so cleanup()
    // lets the state go before the home. The fakes are shared pointers because the state and the
    // fixture both use them, and a test may set them up after the state is made.
    std::unique_ptr<TestHome> m_home;
    std::shared_ptr<FakePhotoScheduler> m_clock;
    std::shared_ptr<FakePhotoAnalysisEngines> m_engines;
    std::shared_ptr<RecordingNotices> m_notices;
    std::shared_ptr<CountingDuplicates> m_duplicates;
    std::unique_ptr<PhotosScreenState> m_state;
    std::unique_ptr<DiagnosticLines> m_lines;

    bool printed(const QString &line) { return m_lines->matching(line).contains(line); }

    // Notices and finder are set on the state's own analysis object, so they must be set again for
    // each new state. Tests that want the page's own duplicate scan build the state themselves and
    // leave the finder out.
    void makeState()
    {
        m_state = makeAnalysisState(m_clock, m_engines, QStringLiteral("dashboard"));
        m_state->analysis()->setNoticePresenter(m_notices);
        m_state->analysis()->setDuplicateFinder(m_duplicates);
    }

    // Size and time are made up and not read from the file: by default the record says 10 bytes
    // and time 1000 while the file holds the four letters "jpeg". With onDisk false just the path
    // is made, which gives a photo whose file is missing.
    CofraPhoto photo(const QString &name, bool onDisk = true, qint64 modified = 1000, qint64 size = 10)
    {
        CofraPhoto p;
        p.filePath = onDisk ? m_home->writeFile(QStringLiteral("Photos/") + name, "jpeg")
                            : m_home->path(QStringLiteral("Photos/") + name);
        p.fileName = name;
        p.fileSize = size;
        p.modifiedMilliseconds = modified;
        return p;
    }

    // Puts the new list in the library first, as a scan would have done, and then hands both lists
    // to the intake. The flag is set from the completion callback; QVERIFY leaves just the
    // callback, so after an error the flag stays false and the caller's own check fails too. The
    // callback keeps the raw pointer, so the flag must live as long as the run.
    void intake(const QList<CofraPhoto> &after, const QList<CofraPhoto> &before, bool *finished = nullptr)
    {
        m_state->library.indexedPhotos = after;
        m_state->services().intake->runAutomaticPhotoIntake(after, before, [finished](std::exception_ptr error) {
            QVERIFY(!error);
            if (finished)
                *finished = true;
        });
    }

    // Tests call this after init() has built the state, so they rely on the switches being read
    // when a pass starts and not when the page is made.
    static void setSetting(const char *key, const QString &value)
    {
        DatabaseHelper::instance().setSetting(QString::fromLatin1(key), value);
    }

private slots:
    // The state is made last because makeState() hands it the clock, engines, notices and finder
    // created above it.
    void init()
    {
        m_home = std::make_unique<TestHome>();
        m_clock = std::make_shared<FakePhotoScheduler>();
        m_engines = std::make_shared<FakePhotoAnalysisEngines>();
        m_notices = std::make_shared<RecordingNotices>();
        m_duplicates = std::make_shared<CountingDuplicates>();
        m_lines = std::make_unique<DiagnosticLines>();
        makeState();
    }
    // The state goes first, while the captured lines and the home still exist. The fakes stay
    // until the next init() replaces them.
    void cleanup()
    {
        m_state.reset();
        m_lines.reset();
        m_home.reset();
    }

    // The stored text counts as on for exactly "true"; an absent or empty value falls back to the
    // default. In the rows "true" and "1" the default is the opposite of the expected result, so a
    // fallback to the default would fail them.
    void settingBool_data()
    {
        QTest::addColumn<std::optional<QString>>("stored");
        QTest::addColumn<bool>("defaultValue");
        QTest::addColumn<bool>("expected");
        QTest::newRow("absent takes the default") << std::optional<QString>() << true << true;
        QTest::newRow("empty takes the default") << std::optional<QString>(QString()) << true << true;
        QTest::newRow("true") << std::optional<QString>(QStringLiteral("true")) << false << true;
        QTest::newRow("letter case counts") << std::optional<QString>(QStringLiteral("True")) << false << false;
        QTest::newRow("anything else is off") << std::optional<QString>(QStringLiteral("1")) << true << false;
        QTest::newRow("false") << std::optional<QString>(QStringLiteral("false")) << true << false;
    }
    void settingBool()
    {
        QFETCH(std::optional<QString>, stored);
        QFETCH(bool, defaultValue);
        QFETCH(bool, expected);
        QCOMPARE(PhotoAnalysis::settingBool(stored, defaultValue), expected);
    }

    // The intake's notices for a scan, from "nothing changed" to a match with its action.
    void intakeNotices_data()
    {
        // Photos that are in both lists with the same size and time; the next column counts photos
        // that are in the new list alone.
        QTest::addColumn<int>("unchanged");
        QTest::addColumn<int>("added");
        QTest::addColumn<int>("matches"); // -1: the duplicate finder did not run
        QTest::addColumn<QStringList>("notices");
        QTest::addColumn<QString>("action");
        // The finder is set to answer 1 here, but without a new photo it is not asked, so that
        // number must not reach the notice.
        QTest::newRow("nothing changed") << 2 << 0 << 1
                                         << QStringList{QStringLiteral(
                                                "Library is up to date — no new or changed photos to analyze.")}
                                         << QString();
        QTest::newRow("one photo, one match")
            << 1 << 1 << 1
            << QStringList{QStringLiteral("1 new/changed photo analyzed — 1 possible match involving the new/changed "
                                          "photo."),
                           QStringLiteral(
                               "Embedded metadata checked for 1 new/changed photo — 1 contained metadata and "
                               "1 updated Keldmark Veyra.")}
            << QStringLiteral("Review");
        // With 0 matches there is nothing to review, so the message comes without an action. The
        // metadata counts stay at 1 for two photos because the test gives embedded metadata to the
        // last added photo alone.
        QTest::newRow("two photos, no match")
            << 0 << 2 << 0
            << QStringList{QStringLiteral("2 new/changed photos analyzed — 0 possible matches involving the "
                                          "new/changed photos."),
                           QStringLiteral("Embedded metadata checked for 2 new/changed photos — 1 contained metadata "
                                          "and 1 updated Keldmark Veyra.")}
            << QString();
        // An empty answer drops the match message altogether, so the metadata message becomes the
        // first one.
        QTest::newRow("duplicate finder busy")
            << 0 << 3 << -1
            << QStringList{QStringLiteral("Embedded metadata checked for 3 new/changed photos — 1 contained metadata "
                                          "and 1 updated Keldmark Veyra.")}
            << QString();
    }
    void intakeNotices()
    {
        QFETCH(int, unchanged);
        QFETCH(int, added);
        QFETCH(int, matches);
        QFETCH(QStringList, notices);
        QFETCH(QString, action);
        QList<CofraPhoto> before, after;
        for (int i = 0; i < unchanged; ++i) {
            const CofraPhoto p = photo(QStringLiteral("old%1.jpg").arg(i));
            before.append(p);
            after.append(p);
        }
        for (int i = 0; i < added; ++i)
            after.append(photo(QStringLiteral("new%1.jpg").arg(i)));
        // Two tags are added to one photo and the notice still says "1 updated": it counts photos,
        // not tags.
        if (added > 0) {
            MetadataImportProgress progress;
            progress.hadEmbeddedMetadata = true;
            progress.tagsAdded = 2;
            m_engines->metadata.insert(after.last().filePath, progress);
        }
        m_duplicates->answer = matches < 0 ? std::nullopt : std::optional<int>(matches);
        bool finished = false;
        intake(after, before, &finished);
        // The notices close at once and the fakes answer within the call, so the whole intake has
        // ended here without advancing the clock.
        QVERIFY(finished);
        QCOMPARE(m_notices->texts(), notices);
        QCOMPARE(m_notices->shown.isEmpty() ? QString() : m_notices->shown.first().action, action);
        // The unchanged photos have no face scan yet, and still no face pass follows: an intake
        // that finds no change ends after its one notice.
        if (added == 0) {
            QVERIFY(m_duplicates->asked.isEmpty());
            QVERIFY(m_engines->importBatches.isEmpty());
            QVERIFY(m_engines->detected.isEmpty());
            return;
        }
        // The finder is asked once even when it gives no answer, and about the added photos alone.
        // For one old and one new photo the set holds 1 path, not 2.
        QCOMPARE(m_duplicates->asked.size(), 1);
        QCOMPARE(m_duplicates->asked.first()->size(), added);
        QCOMPARE(m_engines->importBatches.size(), 1);
        QCOMPARE(m_engines->importBatches.first().size(), added);
        // The match message stays for 8 seconds and the metadata message for 6. Without an answer
        // from the finder the first notice is already the metadata message, so this check is left
        // out.
        if (matches >= 0)
            QCOMPARE(m_notices->shown.first().durationMs, 8000);
        QCOMPARE(m_notices->shown.last().durationMs, 6000);
        // The intake's face pass ran.
        QCOMPARE(m_engines->detected.size(), qMin(added + unchanged, PhotoAutomaticIntake::kFacePassSize));
    }

    // Without a finder of its own the intake counts with the page's possible-duplicate
    // scan: a new copy of a photo already in the library is one possible match.
    void intakeCountsWithThePagesDuplicateScan()
    {
        // Replaces the state of init(), which had the counting finder set, with one that has none.
        m_state = makeAnalysisState(m_clock, m_engines, QStringLiteral("dashboard"));
        m_state->analysis()->setNoticePresenter(m_notices);
        QImage image(120, 90, QImage::Format_RGB32);
        for (int y = 0; y < 90; ++y)
            for (int x = 0; x < 120; ++x)
                image.setPixel(x, y, qRgb((x * 9) % 256, (y * 5) % 256, (x + y) % 256));
        // photo() first writes the placeholder file, then the real image replaces its content
        // under the same path. A failed write calls qFatal because QVERIFY returns without a value
        // and cannot be used in a lambda that returns a photo.
        const auto saved = [&](const QString &name) {
            CofraPhoto p = photo(name);
            if (!image.save(p.filePath, "PNG"))
                qFatal("cannot write the test image");
            return p;
        };
        const CofraPhoto old = saved(QStringLiteral("old.png"));
        // Its file holds just the letters "jpeg" and is no image, so the old picture is the one
        // thing the copy can match.
        const CofraPhoto other = photo(QStringLiteral("other.jpg"));
        const CofraPhoto copy = saved(QStringLiteral("copy.png"));
        bool finished = false;
        // The copy is the single photo missing from the earlier list, hence one new photo and one
        // match in the message below.
        intake({old, other, copy}, {old, other}, &finished);
        QVERIFY(finished);
        QCOMPARE(m_notices->texts().first(), PhotoAutomaticIntake::duplicateMessage(1, 1));
        QCOMPARE(m_notices->shown.first().action, QStringLiteral("Review"));
        // The count is also stored as a setting, in text form, and not just shown in the notice.
        QCOMPARE(DatabaseHelper::instance().getSetting(QStringLiteral("photo_possible_duplicate_count")),
                 std::optional<QString>(QStringLiteral("1")));
    }

    // A changed size alone is a change. The match message holds nothing: while it is up the
    // metadata is imported and the intake ends (so the scan moves on); its action opens
    // the review.
    void intakeGoesOnWhileTheMatchMessageIsUp()
    {
        // Path and time are the same in both records; 10 against 11 bytes is the whole difference.
        const CofraPhoto before = photo(QStringLiteral("a.jpg"), true, 1000, 10);
        CofraPhoto after = before;
        after.fileSize = 11;
        QCOMPARE(PhotoAutomaticIntake::changedPhotos({after}, {before}).size(), 1);
        m_duplicates->answer = 2;
        m_notices->hold = true;
        bool finished = false;
        intake({after}, {before}, &finished);
        QCOMPARE(m_notices->shown.first().action, QStringLiteral("Review"));
        // Notices are held, so a close callback would have been kept. None was, which means the
        // match message was shown without anything waiting for it.
        QVERIFY(!m_notices->pendingClose);
        QVERIFY(finished);
        QCOMPARE(m_engines->importBatches.size(), 1);
        // Runs the action as a click on Review would; it reaches the finder as a request to show
        // results and so counts as a review, not as a new question.
        m_notices->lastAction();
        QCOMPARE(m_duplicates->reviews, 1);
        // Once the page has gone the action does nothing.
        const std::function<void()> action = m_notices->lastAction;
        // The copied action outlives the state and must cope with its absence. The finder belongs
        // to the fixture as well, so its count can still be read afterwards.
        m_state.reset();
        action();
        QCOMPARE(m_duplicates->reviews, 1);
    }

    // A first scan of many new photos: the intake commits a few transactions (not one per
    // photo), and their metadata is read while the match message is still up.
    void firstScanFingerprintsInFewCommits()
    {
        // No finder is set, so the page's own duplicate scan runs and saves the fingerprints
        // counted below.
        m_state = makeAnalysisState(m_clock, m_engines, QStringLiteral("dashboard"));
        m_state->analysis()->setNoticePresenter(m_notices);
        // With notices held, an intake that waited for one to close could not finish, and the
        // check of the finished flag would fail.
        m_notices->hold = true;
        QList<CofraPhoto> photos;
        // The colours repeat every 256 shades, since the factors 1, 7 and 13 all give 0 for a
        // shade of 256 modulo 256. So f256 and f512 look like f0 too; the test compares the start
        // of the match message and not its number of matches.
        for (int i = 0; i < 600; ++i) {
            QImage image(16, 12, QImage::Format_RGB32);
            const int shade = i == 599 ? 0 : i; // the last photo is a copy of the first
            for (int y = 0; y < 12; ++y)
                for (int x = 0; x < 16; ++x)
                    image.setPixel(x, y, qRgb((x * 16 + shade) % 256, (y * 20 + shade * 7) % 256, (shade * 13) % 256));
            CofraPhoto p = photo(QStringLiteral("f%1.png").arg(i));
            if (!image.save(p.filePath, "PNG"))
                qFatal("cannot write the test image");
            // Here the record gets the true size of the PNG in place of the made-up 10 bytes.
            p.fileSize = QFileInfo(p.filePath).size();
            photos.append(p);
        }
        SqlDatabase &connection = DatabaseHelper::instance().database();
        auto commits = std::make_shared<int>(0);
        // Setting a listener replaces the one in place, so this one must pass the notes on itself.
        // Otherwise the database's change object would hear of no commit during the intake.
        connection.setCommitListener([commits](const QVariantList &notes) {
            ++*commits;
            DatabaseHelper::instance().changes().committed(notes);
        });
        bool finished = false;
        intake(photos, {}, &finished);
        // Plain forwarding is put back before the first check, because a failing check leaves the
        // test at once and the connection is shared with the tests that follow.
        connection.setCommitListener(
            [](const QVariantList &notes) { DatabaseHelper::instance().changes().committed(notes); });
        QVERIFY(finished);
        // Searched for by its beginning instead of by position, so other notices may come before
        // it and the number of matches is left open.
        const auto match = std::find_if(m_notices->shown.cbegin(), m_notices->shown.cend(), [](const auto &notice) {
            return notice.text.startsWith(QStringLiteral("600 new/changed photos analyzed"));
        });
        QVERIFY(match != m_notices->shown.cend());
        QCOMPARE(match->action, QStringLiteral("Review"));
        // 600 photos: about ten batches of fingerprints, the import, the saved count and
        // the face pass's few photos.
        QVERIFY2(*commits > 0 && *commits <= 30, qPrintable(QString::number(*commits)));
        // A copy has a fingerprint of its own: rows are counted by photo, not by picture.
        QCOMPARE(DatabaseHelper::instance().fingerprints().getPhotoFingerprints().size(), 600);
        // The notice was never closed, and the metadata of every new photo has been read.
        QVERIFY(!m_notices->pendingClose);
        QCOMPARE(DatabaseHelper::instance().photoMetadata().getPhotoMetadataImportVersions().size(), 600);
    }

    void switchesOffTheIntake_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        // Both settings stop the intake; they differ in the face pass, which the second one leaves
        // running.
        QTest::newRow("manual only") << QStringLiteral("photo_analysis_manual_only") << QStringLiteral("true");
        QTest::newRow("analyze new off") << QStringLiteral("photo_analysis_analyze_new") << QStringLiteral("false");
    }
    // Manual-only runs no intake and no face pass, while the metadata backlog still runs.
    void switchesOffTheIntake()
    {
        QFETCH(QString, key);
        QFETCH(QString, value);
        DatabaseHelper::instance().setSetting(key, value);
        const QList<CofraPhoto> photos{photo(QStringLiteral("a.jpg")), photo(QStringLiteral("b.jpg"))};
        bool finished = false;
        // The callback must come even though nothing was done, or whatever waits for the intake
        // would not go on.
        intake(photos, {}, &finished);
        QVERIFY(finished);
        QVERIFY(m_notices->shown.isEmpty());
        QVERIFY(m_engines->importBatches.isEmpty());
        m_state->services().intake->runAutomaticFaceBacklog();
        // The expected value depends on the row: nothing detected for manual-only, some photos
        // detected when just the analysis of new photos is off.
        QCOMPARE(m_engines->detected.isEmpty(), key == u"photo_analysis_manual_only");
        m_state->services().intake->runAutomaticMetadataBacklog();
        // The intake imported nothing, so this one batch, holding both photos, comes from the
        // backlog.
        QCOMPARE(m_engines->importBatches.size(), 1);
    }

    // With the intake itself on, the steps for duplicates, metadata and faces can each be switched
    // off; the run then passes over them and still reports its end. The text recognition switch
    // adds one notice and no other recorded work.
    void intakeOptionalSteps()
    {
        setSetting("photo_analysis_duplicates", QStringLiteral("false"));
        setSetting("photo_analysis_metadata", QStringLiteral("false"));
        setSetting("photo_analysis_faces", QStringLiteral("false"));
        setSetting("photo_analysis_ocr", QStringLiteral("true"));
        bool finished = false;
        intake({photo(QStringLiteral("a.jpg"))}, {}, &finished);
        QVERIFY(finished);
        QVERIFY(m_duplicates->asked.isEmpty());
        QVERIFY(m_engines->importBatches.isEmpty());
        QVERIFY(m_engines->detected.isEmpty());
        QCOMPARE(m_notices->texts(),
                 QStringList{QStringLiteral("OCR automation is enabled and will be connected next.")});
    }

    // Only photos whose import was saved are counted as checked.
    void failedImportsAreNotCounted()
    {
        // Without an answer there is no match message, which leaves the metadata message at
        // position 0.
        m_duplicates->answer = std::nullopt;
        const QList<CofraPhoto> photos{photo(QStringLiteral("a.jpg")), photo(QStringLiteral("b.jpg")),
                                       photo(QStringLiteral("c.jpg"))};
        // The three photos cover the three outcomes: a.jpg gains a description, the import of
        // b.jpg fails and c.jpg has nothing embedded. That makes 3 - 1 = 2 checked, 1 with
        // metadata and 1 updated.
        MetadataImportProgress progress;
        progress.hadEmbeddedMetadata = true;
        progress.descriptionAdded = true;
        m_engines->metadata.insert(photos[0].filePath, progress);
        m_engines->failingImports.insert(photos[1].filePath);
        intake(photos, {});
        QCOMPARE(m_notices->texts().value(0), QStringLiteral("Embedded metadata checked for 2 new/changed photos — 1 "
                                                             "contained metadata and 1 updated Keldmark Veyra."));
    }

    // Pending photos go in batches of 20, 300 ms apart; afterwards the catalog map is
    // reloaded and the derived caches are cleared.
    void metadataBacklogBatches()
    {
        // Paths without files are enough, as the fake import does not need the content. The times
        // differ from photo to photo, 1000 to 1044.
        QList<CofraPhoto> photos;
        for (int i = 0; i < 45; ++i)
            photos.append(photo(QStringLiteral("p%1.jpg").arg(i), false, 1000 + i));
        PhotoMetadataStore store = DatabaseHelper::instance().photoMetadata();
        // One of the 45 photos is already done, which leaves 44 pending, in batches of 20, 20 and
        // 4.
        store.markPhotoMetadataImported(photos[3]); // current: not pending
        CofraPhoto older = photos[4];
        // The import is recorded for time 1 while the library holds 1004 for this photo, so the
        // record no longer fits and the photo is due again.
        older.modifiedMilliseconds = 1;
        store.markPhotoMetadataImported(older); // the file changed since: pending
        // Written to the database alone. The page's map does not have this record until the
        // backlog ends and reloads it.
        PhotoCatalogMetadata record(photos[0].filePath);
        record.description = QStringLiteral("From the catalog");
        store.savePhotoCatalogMetadata(record);
        m_state->library.indexedPhotos = photos;
        // Both keys get a value so that the clearing at the end can be seen.
        m_state->selection.filteredPhotosKey = QStringLiteral("key");
        m_state->health.healthCountsKey = QStringLiteral("key");

        m_state->services().intake->runAutomaticMetadataBacklog();
        // The first batch is read within the call that starts the backlog; the delay comes between
        // batches, not before the first.
        QVERIFY(m_state->backlog.metadataBacklogRunning);
        QCOMPARE(m_engines->importBatches.size(), 1);
        QCOMPARE(m_engines->importBatches.first().size(), 20);
        m_state->services().intake->runAutomaticMetadataBacklog(); // dropped while one runs
        // 299 ms must not be enough and the next millisecond must be, which fixes the delay at
        // exactly 300. It also shows that the second start above added no batch.
        m_clock->advance(299);
        QCOMPARE(m_engines->importBatches.size(), 1);
        m_clock->advance(1);
        QCOMPARE(m_engines->importBatches.size(), 2);
        m_clock->advance(300);
        QCOMPARE(m_engines->importBatches.size(), 3);
        QCOMPARE(m_engines->importBatches.last().size(), 4);
        for (const QStringList &batch : std::as_const(m_engines->importBatches))
            QVERIFY(!batch.contains(photos[3].filePath));
        // The photo with the outdated record keeps its place in the library's order and so belongs
        // to the first batch.
        QVERIFY(m_engines->importBatches.first().contains(photos[4].filePath));
        // The end waits one more interval after the last batch: batches at 0, 300 and 600 ms, end
        // at 900 ms.
        m_clock->advance(300);
        QVERIFY(!m_state->backlog.metadataBacklogRunning);
        QVERIFY(m_state->catalog.catalogByPath.contains(photos[0].filePath));
        QCOMPARE(m_state->catalog.catalogByPath.find(photos[0].filePath)->description,
                 QStringLiteral("From the catalog"));
        // The filtered list and the health counts were worked out from the old catalog. With their
        // keys gone they no longer pass as current.
        QVERIFY(!m_state->selection.filteredPhotosKey);
        QVERIFY(!m_state->health.healthCountsKey);
        QVERIFY(printed(QStringLiteral("PERF: metadata backlog pending=44")));
        // Everything is imported now: a second run finds nothing.
        m_state->services().intake->runAutomaticMetadataBacklog();
        QCOMPARE(m_engines->importBatches.size(), 3);
        QVERIFY(!m_state->backlog.metadataBacklogRunning);
    }

    // Photos imported while the backlog goes on (the intake of a scan reads the same new
    // photos) are not read again; a batch left with nothing to read waits for nothing.
    void metadataBacklogSkipsPhotosImportedMeanwhile_data()
    {
        // Whether one photo of the second batch has changed since the intake read it.
        QTest::addColumn<bool>("oneChangedAgain");
        QTest::newRow("all imported") << false;
        QTest::newRow("one changed again since") << true;
    }
    void metadataBacklogSkipsPhotosImportedMeanwhile()
    {
        QFETCH(bool, oneChangedAgain);
        QList<CofraPhoto> photos;
        // All 45 are pending, so the batches are planned as p0 to p19, p20 to p39 and p40 to p44.
        for (int i = 0; i < 45; ++i)
            photos.append(photo(QStringLiteral("p%1.jpg").arg(i), false, 1000 + i));
        m_state->library.indexedPhotos = photos;
        m_state->services().intake->runAutomaticMetadataBacklog();
        QCOMPARE(m_engines->importBatches.size(), 1);
        PhotoMetadataStore store = DatabaseHelper::instance().photoMetadata();
        // Does what an intake would do between two batches: all of the second batch is recorded as
        // imported before its turn comes.
        for (int i = 20; i < 40; ++i)
            store.markPhotoMetadataImported(photos[i]);
        // Photo 25 is recorded with time 1 against 1025 in the library, so of the second batch it
        // alone still has to be read.
        if (oneChangedAgain) {
            CofraPhoto older = photos[25];
            older.modifiedMilliseconds = 1;
            store.markPhotoMetadataImported(older);
        }
        // If the second batch is empty, this same interval already brings the third one, p40 to
        // p44. With photo 25 left, the second batch is that one photo and the third needs another
        // 300 ms.
        m_clock->advance(300);
        QStringList last;
        for (int i = 40; i < 45; ++i)
            last.append(photos[i].filePath);
        if (oneChangedAgain) {
            QCOMPARE(m_engines->importBatches.size(), 2);
            QCOMPARE(m_engines->importBatches.last(), QStringList{photos[25].filePath});
            m_clock->advance(300);
        }
        // Batches that read something are counted: the first and the last, plus the one for photo
        // 25 in the second row.
        QCOMPARE(m_engines->importBatches.size(), oneChangedAgain ? 3 : 2);
        QCOMPARE(m_engines->importBatches.last(), last);
        m_clock->advance(300);
        QVERIFY(!m_state->backlog.metadataBacklogRunning);
    }

    // What the backlog's photos got while it ran is in the page's map once it ends, whether
    // their records are read again one by one or the whole map is (more photos than the
    // model reads one by one); photos it did not read keep their records.
    void metadataBacklogLeavesCurrentRecords_data()
    {
        QTest::addColumn<int>("count");
        QTest::newRow("a few photos") << 45;
        // One photo is recorded as imported beforehand, so 4 photos more than the limit are read,
        // which is enough to take the path that reloads the whole map.
        QTest::newRow("more than are read one by one") << int(PhotoLibraryModel::kMostRecordsReadOneByOne) + 5;
    }
    void metadataBacklogLeavesCurrentRecords()
    {
        QFETCH(int, count);
        QList<CofraPhoto> photos;
        for (int i = 0; i < count; ++i)
            photos.append(photo(QStringLiteral("p%1.jpg").arg(i), false, 1000 + i));
        PhotoMetadataStore store = DatabaseHelper::instance().photoMetadata();
        const CofraPhoto &untouched = photos.last();
        // The backlog leaves this last photo out, so its record shows whether the update at the
        // end disturbs photos that were not read.
        store.markPhotoMetadataImported(untouched); // not pending
        const auto described = [](const CofraPhoto &p, const QString &text) {
            PhotoCatalogMetadata record(p.filePath);
            record.description = text;
            return record;
        };
        store.savePhotoCatalogMetadata(described(untouched, QStringLiteral("Kept")));
        store.savePhotoCatalogMetadata(described(photos[1], QStringLiteral("Before the import")));
        m_state->library.indexedPhotos = photos;
        // The page's map now has "Before the import" for photo 1 and nothing for photo 0. Whatever
        // differs at the end has come from the backlog's own update.
        m_state->model().setCatalog(store.getAllPhotoCatalogMetadataByPath(photos)); // as the page's load
        bool written = false;
        // The hook is called during imports, and std::exchange returns false the first time and
        // true from then on, so the records are written once. That happens in the first batch,
        // which contains photos 0 and 1.
        m_engines->duringImport = [&] {
            if (std::exchange(written, true))
                return;
            PhotoMetadataStore during(DatabaseHelper::instance());
            during.savePhotoCatalogMetadata(described(photos[0], QStringLiteral("Read from the file")));
            // A record with nothing but its path replaces the earlier description. The page must
            // lose the old text as well, so an update that merely added new records would fail.
            during.savePhotoCatalogMetadata(PhotoCatalogMetadata(photos[1].filePath)); // emptied
        };

        m_state->services().intake->runAutomaticMetadataBacklog();
        // The bound keeps a backlog that never ends from hanging the test. At 20 photos per 300 ms
        // it allows roughly 13,000 photos, which matters if the model's limit is ever raised.
        for (int waited = 0; m_state->backlog.metadataBacklogRunning && waited < 200000; waited += 300)
            m_clock->advance(300);
        // The hook refers to local variables of this test, so it is taken out before they go.
        m_engines->duringImport = {};
        QVERIFY(!m_state->backlog.metadataBacklogRunning);
        const PhotoCatalogByPath &catalog = m_state->catalog.catalogByPath;
        QCOMPARE(catalog.value(photos[0].filePath).description, QStringLiteral("Read from the file"));
        // value() gives an empty record for a path that is not in the map, so this holds whether
        // the record was emptied or removed.
        QVERIFY(catalog.value(photos[1].filePath).description.isEmpty());
        QCOMPARE(catalog.value(untouched.filePath).description, QStringLiteral("Kept"));
    }

    // The page open on its photos and left alone: the face pass of the start-up gives way to
    // the metadata backlog and starts as soon as the backlog has ended.
    void facePassFollowsTheMetadataBacklog()
    {
        // The page is opened on its photos instead of the dashboard that init() uses.
        m_state = makeAnalysisState(m_clock, m_engines, QStringLiteral("photos"));
        m_state->analysis()->setNoticePresenter(m_notices);
        QList<CofraPhoto> photos;
        for (int i = 0; i < 30; ++i)
            photos.append(photo(QStringLiteral("p%1.jpg").arg(i)));
        m_state->library.indexedPhotos = photos;
        m_state->services().intake->runAutomaticMetadataBacklog();
        // This request comes while the first metadata batch has been read and the second is still
        // due. It is the only one the test makes, so the face pass later has to start without
        // another call.
        m_state->services().intake->runAutomaticFaceBacklog(); // as the start-up does
        QVERIFY(m_engines->detected.isEmpty());
        qint64 waited = 0;
        // The small steps stop in the very step that ends the backlog. The check after the loop
        // therefore proves that the face pass began there and not some time later.
        while (m_state->backlog.metadataBacklogRunning && waited < 10000) {
            m_clock->advance(100);
            waited += 100;
        }
        QVERIFY(!m_state->backlog.metadataBacklogRunning);
        QVERIFY(!m_engines->detected.isEmpty());
        // One pass takes just a few of the 30 photos; the minute leaves time for the passes that
        // follow it.
        m_clock->advance(60000);
        QCOMPARE(m_engines->detected.size(), photos.size());
    }

    // The automatic backlog alone scans a whole library: after a first scan's intake the
    // passes follow one another, four photos at most each, give way to a scan, the map or
    // Pause and go on after them, and the progress row counts the photos really saved.
    void faceBacklogScansTheWholeLibrary_data()
    {
        QTest::addColumn<QString>("interruption");
        QTest::addColumn<int>("unreadable"); // photos at the head the detector passes over
        QTest::newRow("left alone") << QString() << 0;
        QTest::newRow("a scan") << QStringLiteral("scan") << 0;
        QTest::newRow("the map") << QStringLiteral("map") << 0;
        QTest::newRow("a duplicate scan") << QStringLiteral("duplicates") << 0;
        QTest::newRow("a recognition batch") << QStringLiteral("recognition") << 0;
        QTest::newRow("pause and resume") << QStringLiteral("pause") << 0;
        // Five is more than one pass takes. If such photos stayed at the head of the list, each
        // pass could fill up with them again and not reach the others.
        QTest::newRow("unreadable photos first") << QString() << 5;
    }
    void faceBacklogScansTheWholeLibrary()
    {
        QFETCH(QString, interruption);
        QFETCH(int, unreadable);
        QList<CofraPhoto> photos;
        for (int i = 0; i < unreadable; ++i) {
            photos.append(photo(QStringLiteral("locked%1.jpg").arg(i)));
            m_engines->unreadable.insert(photos.last().filePath);
        }
        constexpr int kWithFaces = 40;
        for (int i = 0; i < kWithFaces; ++i) {
            photos.append(photo(QStringLiteral("family%1.jpg").arg(i)));
            // Between one and three faces each and never none, so a scanned photo always has a
            // face record and the number of saved photos can be read from those records.
            m_engines->faceCounts.insert(photos.last().filePath, 1 + i % 3);
        }
        // Binds to the store whether the helper returns it by value or by reference.
        auto &&faces = DatabaseHelper::instance().faceScans();
        PhotoBacklogFields &backlog = m_state->backlog;
        // Whenever a photo starts, the row shows what is saved, against the whole run.
        QList<std::pair<int, int>> rows;
        // Counts how often the detector starts on each path; used at the end for the unreadable
        // photos.
        QHash<QString, int> tries;
        bool interrupted = false;
        const int added = interruption == u"scan" ? 3 : 0;
        // Called as a photo starts, before it is added to the detected list. The row must then
        // agree with the database at that moment, not just at the end of a pass.
        m_engines->beforePhoto = [&](const CofraPhoto &p) {
            ++tries[p.filePath];
            rows.append({backlog.faceBacklogSaved, backlog.faceBacklogPending});
            QCOMPARE(backlog.faceBacklogSaved, int(faces.getPhotoPathsWithFaceRecords().size()));
            // With six photos detected, the seventh is about to start, the third of the second
            // pass. The interruption therefore falls inside a pass, and it happens once.
            if (interrupted || interruption.isEmpty() || m_engines->detected.size() != 6)
                return;
            interrupted = true;
            if (interruption == u"scan") {
                // The scan finds more photos while the run is under way.
                m_state->scan.scanning = true;
                // The photos found by the scan join the library while the run is going on. They
                // have one face each, so they count towards the records expected at the end.
                for (int i = 0; i < added; ++i) {
                    m_state->library.indexedPhotos.append(photo(QStringLiteral("found%1.jpg").arg(i)));
                    m_engines->faceCounts.insert(m_state->library.indexedPhotos.last().filePath, 1);
                }
            } else if (interruption == u"map")
                m_state->view.workspace = QStringLiteral("map");
            else if (interruption == u"duplicates")
                m_state->counts.exactDuplicateScanRunning = true;
            else if (interruption == u"recognition")
                m_state->embedding.sfaceRunning = true;
            else
                backlog.faceBacklogPaused = true;
            m_state->rebuild();
        };
        bool finished = false;
        // No separate call starts the backlog here: the intake's own face pass is the first of the
        // run.
        intake(photos, {}, &finished); // a first scan's intake starts the backlog
        QVERIFY(finished);
        if (!interruption.isEmpty()) {
            // Two minutes pass with the interruption still in place, so a pass that started in
            // spite of it would show in the counts below.
            m_clock->advance(120000);
            QVERIFY(interrupted);
            QVERIFY(!backlog.faceBacklogRunning);
            // A scan or the map stops the pass before its next photo, Pause drops the photo
            // under way as well; a duplicate scan or a recognition batch lets the pass end
            // and holds the next.
            const int reached = interruption == u"duplicates" || interruption == u"recognition" ? 8
                                : interruption == u"pause"                                      ? 6
                                                                                                : 7;
            // Six photos were saved when the interruption came and the seventh was under way.
            // Pause drops it, which leaves 6; a scan or the map saves it and stops at 7; the other
            // two let the second pass fill up to 8.
            QCOMPARE(faces.getPhotoFaceScanVersions().size(), qsizetype(reached));
            // A run that is just held keeps this flag and goes on by itself; Pause ends the run
            // until someone starts it again.
            QCOMPARE(backlog.faceBacklogContinuing, interruption != u"pause");
            // Clears all the interruptions, whichever row is running. After the map, a duplicate
            // scan or a recognition batch nothing else is called, so the run must take up its work
            // from here alone.
            m_state->scan.scanning = false;
            m_state->counts.exactDuplicateScanRunning = false;
            m_state->embedding.sfaceRunning = false;
            m_state->view.workspace = QStringLiteral("dashboard");
            m_state->rebuild();
            if (interruption == u"pause" || interruption == u"scan") {
                // Resume, or the end of the scan, starts the next pass.
                backlog.faceBacklogPaused = false;
                m_state->services().intake->runAutomaticFaceBacklog();
            }
        }
        m_clock->advance(120000);
        QCOMPARE(faces.getPhotoPathsWithFaceRecords().size(), qsizetype(kWithFaces + added));
        // Unreadable photos get no scan record, so the number is 40 and not 45 in their row, and
        // 43 after a scan that found three more.
        QCOMPARE(faces.getPhotoFaceScanVersions().size(), qsizetype(kWithFaces + added));
        for (int size : std::as_const(m_engines->detectCalls))
            QVERIFY(size >= 1 && size <= PhotoAutomaticIntake::kFacePassSize);
        // The run is over: the row is gone and nothing more is due.
        QVERIFY(!backlog.faceBacklogRunning);
        QVERIFY(!backlog.faceBacklogContinuing);
        QVERIFY(!backlog.faceBacklogTimer.isActive());
        // Both numbers meet at the end because the photos passed over have left the pending count;
        // otherwise the row would stop at 40 of 45.
        QCOMPARE(backlog.faceBacklogSaved, kWithFaces + added);
        QCOMPARE(backlog.faceBacklogPending, kWithFaces + added);
        // Saved only grows; pending counts the run (the photos passed over leave it).
        for (qsizetype i = 0; i < rows.size(); ++i) {
            // Pending may move during the run: between 40 and 45 with unreadable photos, between
            // 40 and 43 when a scan adds some.
            QVERIFY(rows[i].second >= kWithFaces && rows[i].second <= kWithFaces + unreadable + added);
            if (i > 0)
                QVERIFY(rows[i].first >= rows[i - 1].first);
        }
        // A photo the detector passes over is tried once in the run, not pass after pass.
        for (int i = 0; i < unreadable; ++i)
            QCOMPARE(tries.value(photos[i].filePath), 1);
    }

    // Four photos whose files are missing head the pending list: the pass still reaches
    // the photos after them, and they are pending again once their files are back.
    void facePassPassesMissingFiles()
    {
        QList<CofraPhoto> photos;
        // These four have a record in the library but no file. As many as a pass takes, they would
        // use it up if missing files counted towards its size.
        for (int i = 0; i < 4; ++i)
            photos.append(photo(QStringLiteral("gone%1.jpg").arg(i), false));
        const CofraPhoto fifth = photo(QStringLiteral("fifth.jpg"));
        const CofraPhoto sixth = photo(QStringLiteral("sixth.jpg"));
        photos << fifth << sixth;
        m_engines->faceCounts.insert(fifth.filePath, 2);
        m_state->library.indexedPhotos = photos;
        m_state->services().intake->runAutomaticFaceBacklog();
        // The missing files are left out before detection, so the detector sees just the two
        // photos that exist.
        QCOMPARE(m_engines->detected, (QStringList{fifth.filePath, sixth.filePath}));
        QCOMPARE(m_state->backlog.faceBacklogPending, 2);
        // The sixth photo has no faces and is counted as saved all the same; it merely leaves no
        // face record, as the last check of this run shows.
        QCOMPARE(m_state->backlog.faceBacklogSaved, 2);
        QVERIFY(!m_state->backlog.faceBacklogRunning);
        QVERIFY(printed(QStringLiteral("BUILD230: face detection saved 2/2 photos; 2 photos were pending.")));
        QCOMPARE(DatabaseHelper::instance().faceScans().getPhotoPathsWithFaceRecords(), QSet<QString>{fifth.filePath});

        // Scanned photos are not pending again; a file that came back is.
        m_home->writeFile(QStringLiteral("Photos/gone0.jpg"), "jpeg");
        m_engines->detected.clear();
        m_state->services().intake->runAutomaticFaceBacklog();
        // The fifth and sixth photos are done and the other three files are still missing, so the
        // file that came back is the only one due.
        QCOMPARE(m_engines->detected, QStringList{photos[0].filePath});
    }

    // A photo that cannot be decoded is set aside for its size and time: the next pass does
    // not try it again and counts it, and a changed file is tried again.
    void facePassSetsUndecodablePhotosAside()
    {
        const CofraPhoto broken = photo(QStringLiteral("broken.jpg"));
        const CofraPhoto fine = photo(QStringLiteral("fine.jpg"));
        m_engines->undecodable.insert(broken.filePath);
        m_state->library.indexedPhotos = {broken, fine};
        m_state->services().intake->runAutomaticFaceBacklog();
        // The broken photo does reach the detector once; setting it aside is the result of that
        // attempt, and it does not stop the pass from going on to the next photo.
        QCOMPARE(m_engines->detected, (QStringList{broken.filePath, fine.filePath}));
        // The key is size and time as photo() sets them by default, 10 and 1000, joined by a
        // colon.
        QCOMPARE(DatabaseHelper::instance().faceScans().getUndecodablePhotos(),
                 (QHash<QString, QString>{{broken.filePath, QStringLiteral("10:1000")}}));

        m_engines->detected.clear();
        m_state->services().intake->runAutomaticFaceBacklog();
        QVERIFY(m_engines->detected.isEmpty());
        QCOMPARE(m_state->backlog.faceBacklogSetAside, 1);
        QVERIFY(printed(QStringLiteral("BUILD230: 1 photos set aside: they could not be decoded")));

        CofraPhoto edited = broken;
        // The time 2000 no longer fits the stored "10:1000", so the photo is due again. The other
        // photo is unchanged and already scanned, so it stays out.
        edited.modifiedMilliseconds = 2000;
        m_state->library.indexedPhotos = {edited, fine};
        m_state->services().intake->runAutomaticFaceBacklog();
        QCOMPARE(m_engines->detected, QStringList{broken.filePath});
    }

    // The progress row counts the photos as they are saved, not only when the pass ends.
    void facePassCountsEachPhoto()
    {
        QList<CofraPhoto> photos;
        for (int i = 0; i < 3; ++i)
            photos.append(photo(QStringLiteral("face%1.jpg").arg(i)));
        QList<int> seen;
        // Reads the count at the start of each photo, so the value seen is the number of photos
        // saved before it: 0, 1 and 2 for three photos.
        m_engines->beforePhoto = [&](const CofraPhoto &) { seen.append(m_state->backlog.faceBacklogSaved); };
        m_state->library.indexedPhotos = photos;
        m_state->services().intake->runAutomaticFaceBacklog();
        QCOMPARE(seen, (QList<int>{0, 1, 2}));
        QCOMPARE(m_state->backlog.faceBacklogSaved, 3);
    }

    // A pass takes at most four photos; the photo finished after Pause is not saved and
    // stays pending, and the pass stops before its next photo.
    void facePassPauseAndYield_data()
    {
        QTest::addColumn<QString>("interruption");
        QTest::newRow("pause") << QStringLiteral("pause");
        QTest::newRow("map") << QStringLiteral("map");
    }
    void facePassPauseAndYield()
    {
        QFETCH(QString, interruption);
        QList<CofraPhoto> photos;
        for (int i = 0; i < 6; ++i)
            photos.append(photo(QStringLiteral("p%1.jpg").arg(i)));
        m_state->library.indexedPhotos = photos;
        // The interruption comes as the second of the four photos starts, so there is one photo
        // saved before it and there are photos left after it.
        m_engines->beforePhoto = [&](const CofraPhoto &p) {
            if (p.filePath != photos[1].filePath)
                return;
            if (interruption == u"pause")
                m_state->backlog.faceBacklogPaused = true;
            else
                m_state->view.workspace = QStringLiteral("map");
            m_state->rebuild();
        };
        m_state->services().intake->runAutomaticFaceBacklog();
        // In both rows the second photo is still detected and the third is not started.
        QCOMPARE(m_engines->detected, (QStringList{photos[0].filePath, photos[1].filePath}));
        const QSet<QString> scanned = QSet<QString>(
            DatabaseHelper::instance().faceScans().getPhotoFaceScanVersions().keyBegin(),
            DatabaseHelper::instance().faceScans().getPhotoFaceScanVersions().keyEnd());
        // The difference lies in the second photo: Pause throws its result away, the map lets it
        // be saved.
        if (interruption == u"pause")
            QCOMPARE(scanned, QSet<QString>{photos[0].filePath});
        else
            QCOMPARE(scanned, (QSet<QString>{photos[0].filePath, photos[1].filePath}));
        // Pending is the size of the run and does not shrink as photos are saved; the saved count
        // is kept beside it.
        QCOMPARE(m_state->backlog.faceBacklogPending, 6);

        // The next trigger starts unpaused where the last one stopped.
        m_engines->beforePhoto = {};
        m_state->view.workspace = QStringLiteral("dashboard");
        m_engines->detected.clear();
        // Pause has not been lifted by the test; the call itself has to lift it.
        m_state->services().intake->runAutomaticFaceBacklog();
        QVERIFY(!m_state->backlog.faceBacklogPaused);
        // After Pause five photos are left and the pass takes four of them; after the map exactly
        // four are left.
        QCOMPARE(m_engines->detected.size(), 4);
        QCOMPARE(m_engines->detected.first(), interruption == u"pause" ? photos[1].filePath : photos[2].filePath);
    }

    void facePassWaitsForBusyPage_data()
    {
        QTest::addColumn<QString>("busy");
        QTest::newRow("scanning") << QStringLiteral("scanning");
        QTest::newRow("loading") << QStringLiteral("loading");
        QTest::newRow("metadata backlog") << QStringLiteral("metadata");
        QTest::newRow("duplicate scan") << QStringLiteral("duplicates");
        QTest::newRow("map") << QStringLiteral("map");
    }
    void facePassWaitsForBusyPage()
    {
        QFETCH(QString, busy);
        m_state->library.indexedPhotos = {photo(QStringLiteral("a.jpg"))};
        // One of the conditions is set in each row and the others stay false, so each is shown to
        // be enough to hold the pass back. The flags are set by hand, with no real scan or backlog
        // behind them.
        m_state->scan.scanning = busy == u"scanning";
        m_state->library.loading = busy == u"loading";
        m_state->backlog.metadataBacklogRunning = busy == u"metadata";
        m_state->counts.possibleDuplicateScanRunning = busy == u"duplicates";
        if (busy == u"map")
            m_state->view.workspace = QStringLiteral("map");
        m_state->services().intake->runAutomaticFaceBacklog();
        QVERIFY(m_engines->detected.isEmpty());
        QVERIFY(!m_state->backlog.faceBacklogRunning);
    }

    // A detector that cannot run is not an error for the caller: the call returns as usual, the
    // running flag is cleared, the page is told, and the reason is printed after a fixed
    // beginning.
    void facePassFailureIsDeferred()
    {
        m_state->library.indexedPhotos = {photo(QStringLiteral("a.jpg"))};
        m_engines->detectorFailure = QStringLiteral("Face detection is not available in this build.");
        int rebuilds = 0;
        // Connected before the pass starts, because the pass is over when the call returns and
        // later signals would not be there to count.
        connect(m_state.get(), &PhotosScreenState::changed, this, [&rebuilds] { ++rebuilds; });
        m_state->services().intake->runAutomaticFaceBacklog();
        QVERIFY(!m_state->backlog.faceBacklogRunning);
        QVERIFY(rebuilds > 0);
        QVERIFY(printed(
            QStringLiteral("BUILD230: face pipeline deferred: Face detection is not available in this build.")));
    }

    // Leaving the page during a metadata batch (another page shown): the backlog moves on
    // to the end, and a Photos page opened meanwhile mirrors it and reloads its catalog.
    void metadataBacklogGoesOnWithThePageGone()
    {
        QList<CofraPhoto> photos;
        for (int i = 0; i < 30; ++i)
            photos.append(photo(QStringLiteral("p%1.jpg").arg(i)));
        PhotoCatalogMetadata record(photos[0].filePath);
        record.description = QStringLiteral("From the catalog");
        DatabaseHelper::instance().photoMetadata().savePhotoCatalogMetadata(record);
        m_state->library.indexedPhotos = photos;
        m_engines->duringImport = [this] {
            m_engines->duringImport = {};
            m_state->dispose();
        };
        m_state->services().intake->runAutomaticMetadataBacklog();
        QCOMPARE(m_engines->importBatches.size(), 1);
        QVERIFY(!m_state->isOpen());
        // The page was closed in the middle of the first batch, and the results of all its 20
        // photos are saved nevertheless.
        QCOMPARE(DatabaseHelper::instance().photoMetadata().getPhotoMetadataImportVersions().size(), 20);

        // A new set of services would bring a backlog of its own. The running one is put in before
        // the state is built, so that the new page finds the run under way.
        PhotosScreenServices services = analysisServices(m_clock, m_engines);
        services.metadataBacklog = m_state->services().metadataBacklog;
        auto reopened = std::make_unique<PhotosScreenState>(std::move(services));
        // No load takes place in this test, so the flag is cleared by hand.
        reopened->library.loading = false;
        QVERIFY(reopened->backlog.metadataBacklogRunning);
        // The record has been in the database from the beginning; the new page gets it when the
        // backlog ends, not when the page opens.
        QVERIFY(!reopened->catalog.catalogByPath.contains(photos[0].filePath));
        m_clock->advance(300);
        QCOMPARE(m_engines->importBatches.size(), 2);
        // 30 photos make batches of 20 and 10, and the second is read after the first page has
        // gone.
        QCOMPARE(m_engines->importBatches.last().size(), 10);
        m_clock->advance(300);
        QCOMPARE(DatabaseHelper::instance().photoMetadata().getPhotoMetadataImportVersions().size(), 30);
        // Both the page's copy of the flag and the shared backlog itself must say that the run is
        // over.
        QVERIFY(!reopened->backlog.metadataBacklogRunning);
        QVERIFY(!reopened->services().metadataBacklog->isRunning());
        QVERIFY(reopened->catalog.catalogByPath.contains(photos[0].filePath));
        reopened.reset();
    }

    // The program's start: the backlog reads the catalog's index itself, with no page open,
    // and only while the metadata switch is on; a page opened meanwhile mirrors the run.
    void metadataBacklogStartsWithoutAPage()
    {
        DatabaseHelper &db = DatabaseHelper::instance();
        // With no page there is no library list in memory, so the photos have to be in the
        // database's index, which files them under a source.
        const qint64 source = db.photoIndex().addPhotoSource(QStringLiteral("Photos"),
                                                             m_home->path(QStringLiteral("Photos")),
                                                             QStringLiteral("local_folder"));
        QList<CofraPhoto> photos;
        for (int i = 0; i < 25; ++i)
            photos.append(photo(QStringLiteral("s%1.jpg").arg(i)));
        db.photoIndex().replaceIndexedPhotosForSource(photos, source);
        // Closes and drops the page that init() opened, so that the backlog really starts with
        // none.
        m_state->dispose();
        m_state.reset();
        // Just the backlog is kept from this set of services; the shared pointer keeps it alive
        // without a page.
        std::shared_ptr<PhotoMetadataBacklog> backlog = analysisServices(m_clock, m_engines).metadataBacklog;

        db.setSetting(QString::fromLatin1(photoAnalysis::info(photoAnalysis::Switch::Metadata).key),
                      QStringLiteral("false"));
        // The engines are passed in because there is no page to supply them. With the switch off
        // the call returns without reading a photo.
        backlog->startOverCatalog(m_engines);
        QVERIFY(!backlog->isRunning());
        QVERIFY(m_engines->importBatches.isEmpty());

        db.setSetting(QString::fromLatin1(photoAnalysis::info(photoAnalysis::Switch::Metadata).key),
                      QStringLiteral("true"));
        backlog->startOverCatalog(m_engines);
        QVERIFY(backlog->isRunning());
        QCOMPARE(m_engines->importBatches.size(), 1);
        // The total covers the whole run, 25 photos, although the first batch has read just 20 of
        // them.
        QCOMPARE(backlog->total(), 25);

        PhotosScreenServices services = analysisServices(m_clock, m_engines);
        services.metadataBacklog = backlog;
        auto page = std::make_unique<PhotosScreenState>(std::move(services));
        page->library.loading = false;
        // The new page shows the run from the moment it is built, before the clock moves on.
        QVERIFY(page->backlog.metadataBacklogRunning);
        m_clock->advance(300);
        QCOMPARE(m_engines->importBatches.size(), 2);
        QCOMPARE(db.photoMetadata().getPhotoMetadataImportVersions().size(), 25);
        m_clock->advance(300);
        QVERIFY(!backlog->isRunning());
        QVERIFY(!page->backlog.metadataBacklogRunning);

        // Nothing left to read: a second start ends at once.
        backlog->startOverCatalog(m_engines);
        // The clock has not moved since the start, so a run with nothing pending ends at once and
        // does not wait out the interval.
        QVERIFY(!backlog->isRunning());
        QCOMPARE(m_engines->importBatches.size(), 2);
        page.reset();
        // Gives the fixture a page again, as init() had left it.
        makeState();
    }

    // Leaving the page during a face pass or an intake: nothing is written afterwards
    // and no later step runs.
    void leavingThePageStopsTheBacklogs()
    {
        QList<CofraPhoto> photos;
        for (int i = 0; i < 30; ++i)
            photos.append(photo(QStringLiteral("p%1.jpg").arg(i)));
        m_state->library.indexedPhotos = photos;
        m_engines->faceCounts.insert(photos[0].filePath, 1);
        m_engines->duringImport = {};
        int rebuilds = 0;
        int rebuildsAtDispose = -1;
        connect(m_state.get(), &PhotosScreenState::changed, this, [&rebuilds] { ++rebuilds; });
        // The page closes as the first photo starts. The number of updates is taken just before,
        // so that any update sent after closing makes the later comparison fail.
        m_engines->beforePhoto = [&](const CofraPhoto &) {
            rebuildsAtDispose = rebuilds;
            m_state->dispose();
        };
        m_state->services().intake->runAutomaticFaceBacklog();
        // The photo under way when the page closed is dropped, although the detector would have
        // found a face in it.
        QVERIFY(DatabaseHelper::instance().faceScans().getPhotoFaceScanVersions().isEmpty());
        QCOMPARE(rebuilds, rebuildsAtDispose);
        QCOMPARE(m_lines->count(QStringLiteral("face detection saved")), 0);

        // An intake under way ends when the page goes: no face pass follows its import.
        makeState();
        // The fakes are shared with the first half of the test, so its hook and its records are
        // cleared before the new page uses them.
        m_engines->beforePhoto = {};
        m_engines->detected.clear();
        m_engines->importBatches.clear();
        m_duplicates->answer = 1;
        m_notices->hold = true;
        // This time the page closes during the metadata import, the step that comes before the
        // face pass.
        m_engines->duringImport = [this] { m_state->dispose(); };
        bool finished = false;
        intake({photo(QStringLiteral("new.jpg"))}, {}, &finished);
        // The intake still reports its end, and without an error, so whoever waits for it is not
        // left hanging.
        QVERIFY(finished);
        QCOMPARE(m_engines->importBatches.size(), 1);
        QVERIFY(m_engines->detected.isEmpty());
        m_engines->duringImport = {};
    }
};

// Runs the tests without a GUI application, which QImage does not need. The class with Q_OBJECT is
// declared in this source file, so its generated code has to be included here at the end.
QTEST_GUILESS_MAIN(TestPhotoIntake)
#include "tst_photo_intake.moc"
