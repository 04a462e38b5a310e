// The video library's engine without widgets: embedded dates, the scan and its cache,
// the details of a video, and the naming of new sources.

#include "database/database_helper.h"
#include "database/photo_index_store.h"
#include "database/video_catalog_store.h"
#include "models/video_paths.h"
#include "screens/videos/video_browsing.h"
#include "screens/videos/video_embedded_dates.h"
#include "screens/videos/video_scan.h"
#include "screens/videos/videos_screen_state.h"
#include "support/diagnostic_lines.h"
#include "support/settle.h"
#include "support/test_home.h"
#include "video_fixtures.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QSignalSpy>
#include <QTest>

namespace {

// Answers like ExifTool with no dates and records the paths of each run.
struct CountingExifTool {
    // Shared ownership lets a runner outlive the struct that made it. The tests that pass
    // `CountingExifTool().runner()` rely on this: the temporary is gone by the time the scan calls
    // the runner.
    std::shared_ptr<QList<QStringList>> runs = std::make_shared<QList<QStringList>>();
    video_dates::ExifToolRunner runner()
    {
        // The lambda captures this copy of the pointer and not `this`, which would dangle once a
        // temporary is destroyed.
        auto list = runs;
        return [list](const QStringList &arguments, int) {
            // Drops the six leading arguments, so a recorded run holds only file paths. The tests
            // that count or compare runs depend on this number matching the options put before the
            // paths.
            list->append(arguments.mid(6));
            ExifToolRun run;
            // A finished run with exit code 0 and an empty JSON array reads as a success that
            // found no dates, so no file is given one.
            run.finished = true;
            run.exitCode = 0;
            run.standardOutput = "[]";
            return run;
        };
    }
};

// ReadWrite keeps the existing content, and QFile needs the file open to set its time. QVERIFY
// returns only from this helper, so after a failure here the calling test still runs on, although
// it is marked as failed.
void setModified(const QString &path, const QDateTime &time)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.setFileTime(time, QFileDevice::FileModificationTime));
}

} // namespace

class TestVideoEngine : public QObject {
    Q_OBJECT

private:
    // A new home is made for every test function and data row, so sources and cache rows from one
    // test don't reach the next.
    std::unique_ptr<TestHome> m_home;
    DatabaseHelper &db() { return DatabaseHelper::instance(); }
    // Registers one source but returns every registered source, so a second call within a test
    // would give two rows.
    SqlRows sourceRows(const QString &root, const QString &name = QStringLiteral("Family"))
    {
        db().photoIndex().addPhotoSource(name, root, QStringLiteral("local_folder"));
        return db().photoIndex().getPhotoSources();
    }
    // Makes sure the catalog tables exist before scanning. With no `previous` list every file
    // counts as changed; with no runner `options.exifTool` stays empty, as in the test that uses
    // the real ExifTool.
    video_scan::Result scan(const SqlRows &sources, const QList<VideoFile> &previous = {},
                            video_dates::ExifToolRunner runner = {})
    {
        db().videoCatalog().ensureTables();
        video_scan::Options options;
        options.sources = sources;
        options.previousVideos = previous;
        options.exifTool = std::move(runner);
        return video_scan::scanSources(options, job::silentObserver());
    }

private slots:
    void init() { m_home = std::make_unique<TestHome>(); }
    void cleanup()
    {
        // Must come before the reset: the screen state finishes scans and saves asynchronously,
        // and the home should still exist while such work ends.
        settle();
        m_home.reset();
    }

    void parsesEmbeddedDates_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDateTime>("expected");
        // Expected times are local, because the parser takes the clock reading as it stands and
        // converts nothing.
        const QDateTime july(QDate(2019, 7, 4), QTime(18, 30, 5), Qt::LocalTime);
        QTest::newRow("exif form") << "2019:07:04 18:30:05" << july;
        // The Z is dropped: 18:30:05Z becomes 18:30:05 local time, whatever zone the machine is
        // in.
        QTest::newRow("iso with zone") << "2019-07-04T18:30:05Z" << july;
        // Covers two rules at once: outer blanks are trimmed, and +02:00 doesn't shift the hour.
        QTest::newRow("offset ignored") << " 2019:07:04 18:30:05+02:00 " << july;
        QTest::newRow("date only") << "2019-07-04" << QDateTime(QDate(2019, 7, 4), QTime(0, 0), Qt::LocalTime);
        QTest::newRow("zero date") << "0000:00:00 00:00:00" << QDateTime();
        // Month 13 is refused and doesn't roll over into January 2020.
        QTest::newRow("month 13") << "2019:13:04 18:30:05" << QDateTime();
        QTest::newRow("blank") << "  " << QDateTime();
        QTest::newRow("words") << "yesterday" << QDateTime();
    }
    void parsesEmbeddedDates()
    {
        QFETCH(QString, text);
        QFETCH(QDateTime, expected);
        const std::optional<QDateTime> parsed = video_dates::parseEmbeddedVideoDate(text);
        // An invalid expected date stands for "no result", so one column serves both the accepted
        // and the refused texts.
        QCOMPARE(parsed.has_value(), expected.isValid());
        if (parsed)
            QCOMPARE(*parsed, expected);
    }

    void firstUsableDateMemberWins()
    {
        // In the first record the zero date is passed over, and MediaCreateDate (2020) is taken
        // ahead of CreateDate (2021). The blank SourceFile, the bare number 7 and the unreadable
        // date add no entry and don't spoil the rest, which leaves one date.
        const QByteArray json = R"([{"SourceFile":"/v/A.mp4","DateTimeOriginal":"0000:00:00 00:00:00",
            "MediaCreateDate":"2020:01:02 03:04:05","CreateDate":"2021:01:01 00:00:00"},
            {"SourceFile":"  "}, 7, {"SourceFile":"/v/b.mov","TrackCreateDate":"junk"}])";
        const QHash<QString, QDateTime> dates = video_dates::datesFromExifToolJson(json);
        QCOMPARE(dates.size(), 1);
        // The result is keyed by `pathKey`, so a lookup has to go through the same function and
        // not use the raw path.
        QCOMPARE(dates.value(video_paths::pathKey(QStringLiteral("/v/A.mp4"))),
                 QDateTime(QDate(2020, 1, 2), QTime(3, 4, 5)));
    }

    void changedFilesGoToExifToolInRunsOfForty()
    {
        QStringList paths;
        for (int i = 0; i < 81; ++i)
            paths << QStringLiteral("/v/clip%1.mp4").arg(i);
        CountingExifTool exiftool;
        video_dates::readEmbeddedVideoDates(paths, exiftool.runner());
        QCOMPARE(exiftool.runs->size(), 3);
        QCOMPARE(exiftool.runs->at(0).size(), 40);
        QCOMPARE(exiftool.runs->at(1).size(), 40);
        QCOMPARE(exiftool.runs->at(2), QStringList{paths.last()});
    }

    // The real ExifTool over real clips: the damaged file is reported, the others of its
    // run keep their dates although ExifTool ends the run with status 1.
    void scanIndexesClipsAndReportsTheDamagedOne()
    {
        const QString root = m_home->path(QStringLiteral("Videos"));
        QVERIFY(video_fixtures::makeClip(root + "/top.mp4"));
        QVERIFY(video_fixtures::makeClip(root + "/Trips/2019/beach.mov", 2, 0, QStringLiteral("2019-07-04T18:30:05Z")));
        QVERIFY(video_fixtures::makeDamaged(root + "/Trips/broken.mp4"));
        // A fourth file that must not be counted: the scan below finds three videos.
        m_home->writeFile(QStringLiteral("Videos/notes.txt"), "not a video");

        // Collects only the paths of failed items, so the test can check that exactly one file was
        // reported.
        struct Failures : job::Observer {
            QStringList paths;
            void itemFailed(const job::ItemFailure &failure) override { paths << failure.path; }
        } observer;
        db().videoCatalog().ensureTables();
        video_scan::Options options;
        // The empty name is deliberate: the videos must then carry the fallback source name "Media
        // Source", checked below.
        options.sources = sourceRows(root, QString());
        const video_scan::Result result = video_scan::scanSources(options, observer);

        QCOMPARE(result.videos.size(), 3);
        // Nothing was passed as previously known, so all three count as changed. The damaged clip
        // is still listed as a video even though it is reported as a failure.
        QCOMPARE(result.changed.size(), 3);
        QCOMPARE(observer.paths, QStringList{QDir::toNativeSeparators(root + "/Trips/broken.mp4")});
        QHash<QString, VideoFile> byName;
        for (const VideoFile &video : result.videos)
            byName.insert(video.name, video);
        // A file directly in the source root has an empty relative folder, not "." or the root's
        // own name.
        QCOMPARE(byName.value("top.mp4").relativeFolder, QString());
        QCOMPARE(byName.value("beach.mov").relativeFolder, QDir::toNativeSeparators("Trips/2019"));
        QCOMPARE(byName.value("beach.mov").extension, QStringLiteral(".mov"));
        QCOMPARE(byName.value("beach.mov").sourceName, QStringLiteral("Media Source"));
        // The clip was made with 18:30:05Z and comes back as 18:30:05 local time, the same rule as
        // in the parsing test.
        QCOMPARE(result.dates.value(video_paths::pathKey(byName.value("beach.mov").path)),
                 QDateTime(QDate(2019, 7, 4), QTime(18, 30, 5), Qt::LocalTime));

        // The cache holds what was found, with the date, and loads back the same.
        const video_scan::CachedCatalog cached = video_scan::loadCachedVideos(db(), options.sources);
        // The test never writes the cache itself, so these rows must come from `scanSources`.
        QCOMPARE(cached.videos.size(), 3);
        QCOMPARE(cached.embeddedDates, result.dates);
    }

    void namesThatDifferOnlyInCaseFollowTheFileSystem()
    {
        const QString root = m_home->path(QStringLiteral("Videos"));
        m_home->writeFile(QStringLiteral("Videos/Case.mp4"), "upper");
        m_home->writeFile(QStringLiteral("Videos/case.mp4"), "lower!");
        // Asks the file system itself and not the platform, since case handling can differ between
        // volumes. Where case is ignored, the second write lands in the first file and one entry
        // remains.
        const bool twoFiles = QDir(root).entryList(QDir::Files).size() == 2;
        const video_scan::Result result = scan(sourceRows(root));
        QStringList names;
        QSet<QString> keys;
        for (const VideoFile &video : result.videos) {
            names << video.name;
            keys.insert(video_browsing::selectionKey(video));
        }
        // Sorting removes any dependence on scan order. The comparison is by character code, so
        // "Case.mp4" comes before "case.mp4".
        names.sort();
        if (twoFiles) {
            // A file system that tells them apart holds two videos with two keys.
            QCOMPARE(names, (QStringList{"Case.mp4", "case.mp4"}));
            QCOMPARE(keys.size(), 2);
            QVERIFY(video_paths::pathKey(root + "/Case.mp4") != video_paths::pathKey(root + "/case.mp4"));
        } else {
            QCOMPARE(result.videos.size(), 1);
            QCOMPARE(video_paths::pathKey(root + "/Case.mp4"), video_paths::pathKey(root + "/case.mp4"));
        }
        // Holds on either kind of file system. Trips is never created here, so "." and ".." must
        // be resolved from the text of the path alone.
        QCOMPARE(video_paths::pathKey(root + "/./Trips/../Case.mp4"), video_paths::pathKey(root + "/Case.mp4"));
    }

    void onlyNewAndChangedFilesAreReadAgain()
    {
        const QString root = m_home->path(QStringLiteral("Videos"));
        m_home->writeFile(QStringLiteral("Videos/a.mp4"), "aaaa");
        m_home->writeFile(QStringLiteral("Videos/b.mp4"), "bbbb");
        m_home->writeFile(QStringLiteral("Videos/c.mp4"), "cccc");
        // One shared time an hour in the past gives the three files the same starting point, so
        // only the edits below can make them differ.
        const QDateTime base = QDateTime::currentDateTime().addSecs(-3600);
        for (const char *name : {"a.mp4", "b.mp4", "c.mp4"})
            setModified(root + "/" + name, base);
        const SqlRows sources = sourceRows(root);
        CountingExifTool first;
        const video_scan::Result before = scan(sources, {}, first.runner());
        // `value(0)` gives an empty list if no run took place, so the check fails cleanly where
        // `at(0)` would assert.
        QCOMPARE(first.runs->value(0).size(), 3);

        setModified(root + "/a.mp4", base.addMSecs(1)); // one millisecond later
        // Five bytes replace four. The write also moves the modification time, so the next line
        // puts it back and size is left as the only difference.
        m_home->writeFile(QStringLiteral("Videos/b.mp4"), "bbbbb");
        setModified(root + "/b.mp4", base); // same time, other size
        m_home->writeFile(QStringLiteral("Videos/d.mp4"), "dddd");
        CountingExifTool second;
        // `before.videos` is what the files are compared with. The untouched c.mp4 must be
        // skipped, while d.mp4 is absent from that list and so is read.
        scan(sources, before.videos, second.runner());
        QStringList names;
        for (const QString &path : second.runs->value(0))
            names << QFileInfo(path).fileName();
        names.sort();
        QCOMPARE(names, (QStringList{"a.mp4", "b.mp4", "d.mp4"}));
    }

    void cachedRowsFollowTheRegisteredSources()
    {
        VideoCatalogStore store = db().videoCatalog();
        store.ensureTables();
        // Builds a cache row without an embedded date. `sourceRoot` is filled in because rows are
        // matched to the registered sources.
        const auto entry = [](const QString &path, const QString &root) {
            VideoFile video;
            video.path = path;
            video.name = QFileInfo(path).fileName();
            video.extension = QStringLiteral(".mp4");
            video.sourceRoot = root;
            return VideoCatalogStore::CacheEntry{video, std::nullopt};
        };
        // Neither file exists on disk, yet both rows load below: reading the cache doesn't check
        // for the files.
        store.rewriteCache({entry("/kept/a.mp4", "/kept"), entry("/gone/b.mp4", "/gone")});
        QCOMPARE(video_scan::loadCachedVideos(db(), {}).videos.size(), 2); // no source: every row
        // Registered with a trailing slash while the row says "/kept"; the two must still match.
        const SqlRows sources = sourceRows(QStringLiteral("/kept/"));
        const QList<VideoFile> kept = video_scan::loadCachedVideos(db(), sources).videos;
        QCOMPARE(kept.size(), 1);
        QCOMPARE(kept.first().path, QStringLiteral("/kept/a.mp4"));
    }

    void stateOpensWithTheCacheThenScans()
    {
        const QString root = m_home->path(QStringLiteral("Videos"));
        m_home->writeFile(QStringLiteral("Videos/new.mp4"), "new");
        sourceRows(root);
        VideoCatalogStore store = db().videoCatalog();
        store.ensureTables();
        // A cached video with no file behind it. It must show at first and disappear once the scan
        // has looked at the folder.
        VideoFile stale;
        stale.path = root + "/stale.mp4";
        stale.name = "stale.mp4";
        stale.sourceRoot = root;
        store.rewriteCache({{stale, std::nullopt}});

        VideosScreenState state;
        state.exifToolForTesting = CountingExifTool().runner();
        // Attached before `load()`, so the signal can't be missed.
        QSignalSpy finished(&state, &VideosScreenState::scanFinished);
        QList<QStringList> shown;
        connect(&state, &VideosScreenState::changed, &state, [&] {
            QStringList names;
            for (const VideoFile &video : state.videos)
                names << video.name;
            // Repeated notifications with the same names are folded into one entry, leaving the
            // sequence of distinct lists that were shown.
            if (shown.isEmpty() || shown.last() != names)
                shown << names;
        });
        state.load();
        QVERIFY(finished.wait(20000));
        // The very first notification must already carry the cached list; an empty list shown
        // before it would fail here.
        QCOMPARE(shown.first(), QStringList{"stale.mp4"});
        QCOMPARE(shown.last(), QStringList{"new.mp4"});
        QVERIFY(!state.scanning);
        QVERIFY(!state.error);
        // One row and not two: the scan replaced the stale row and didn't just add to it.
        QCOMPARE(video_scan::loadCachedVideos(db(), state.mediaSources).videos.size(), 1);
    }

    void namesNewSources_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("type");
        // Both cloud names occur in this path, and OneDrive wins over iCloud.
        QTest::newRow("both clouds") << "/home/u/OneDrive/iCloud Photos"
                                     << "OneDrive"
                                     << "onedrive";
        // A cloud folder gives its own name, not that of the last folder, "Clips".
        QTest::newRow("google") << "/mnt/Google Drive/Clips"
                                << "Google Drive"
                                << "google_drive";
        QTest::newRow("icloud") << "/Users/u/iCloud Drive"
                                << "iCloud"
                                << "icloud";
        // Blanks and the trailing slash are removed before the last folder name is taken.
        QTest::newRow("plain") << " /media/Family Videos/ "
                               << "Family Videos"
                               << "local_folder";
        // The root has no last folder to name the source after, so a fixed name is used.
        QTest::newRow("root") << "/"
                              << "Media Folder"
                              << "local_folder";
    }
    void namesNewSources()
    {
        QFETCH(QString, path);
        QFETCH(QString, name);
        QFETCH(QString, type);
        QCOMPARE(video_paths::displayNameForPath(path), name);
        QCOMPARE(video_paths::sourceTypeForPath(path), type);
    }

    void addingAKnownSourceOnlyRescans()
    {
        const QString root = m_home->path(QStringLiteral("Videos"));
        QDir().mkpath(root);
        VideosScreenState state;
        state.exifToolForTesting = CountingExifTool().runner();
        QSignalSpy finished(&state, &VideosScreenState::scanFinished);
        state.addMediaSource(root);
        QVERIFY(finished.wait(10000));
        // The same folder with a trailing slash must count as known: it starts another scan but
        // adds no second source. Waiting for the first scan beforehand keeps the two signals
        // apart.
        state.addMediaSource(root + "/");
        QVERIFY(finished.wait(10000));
        QCOMPARE(state.mediaSources.size(), 1);
        QCOMPARE(state.mediaSources.first().text(u"display_name"), QStringLiteral("Videos"));
        QCOMPARE(state.mediaSources.first().text(u"source_type"), QStringLiteral("local_folder"));
    }

    void splitsListTexts()
    {
        // Five pieces become three: the blank one and the second "Ann" are dropped, the others are
        // trimmed and keep their order.
        QCOMPARE(splitVideoList(QStringLiteral("Ann, Bob, , Ann,  Carl ")), (QStringList{"Ann", "Bob", "Carl"}));
        // Duplicates are matched with regard to case, so both spellings stay.
        QCOMPARE(splitVideoList(QStringLiteral("ann,Ann")), (QStringList{"ann", "Ann"}));
    }

    void readsDetailsRowsLeniently()
    {
        // Elements that aren't strings become text (1 gives "1", null gives "null"), while
        // malformed JSON gives an empty list and doesn't reject the row.
        SqlRow row{{"file_path", "/v/a.mp4"},
                   {"people_json", "[1, null, \"Ann\"]"},
                   {"tags_json", "{oops"},
                   {"notes", " "}};
        const VideoMetadata metadata = VideoMetadata::fromMap(row);
        QCOMPARE(metadata.people, (QStringList{"1", "null", "Ann"}));
        QVERIFY(metadata.tags.isEmpty());
        QVERIFY(metadata.hasAny());
        // A number where JSON text is expected yields no people, and a path alone doesn't count as
        // having details.
        QVERIFY(!VideoMetadata::fromMap(SqlRow{{"file_path", "/v/b.mp4"}, {"people_json", 5}}).hasAny());
    }

    void savesDetailsWithReadBack()
    {
        db().videoCatalog().ensureTables();
        VideosScreenState state;
        DiagnosticLines lines;
        VideoMetadata metadata;
        metadata.path = QStringLiteral("/v/Holiday.MP4");
        metadata.people = {"Ann", "Bob"};
        metadata.description = QStringLiteral("At the lake");
        // The outer optional tells whether the callback has run, the inner one whether it reported
        // a failure. A successful save therefore sets the outer one and leaves the inner one
        // empty.
        std::optional<std::optional<QString>> outcome;
        state.saveVideoMetadata(metadata, [&](std::optional<QString> failure) { outcome = failure; });
        QTRY_VERIFY_WITH_TIMEOUT(outcome.has_value(), 10000);
        QVERIFY(!outcome->has_value());
        QCOMPARE(state.metadataByPath.value(metadata.path), metadata);
        // These lines show that the row was read again after the write, not merely that the write
        // returned.
        QCOMPARE(lines.count(QStringLiteral("VIDEO META SAVE readback rows: 1")), 1);
        QCOMPARE(lines.count(QStringLiteral("VIDEO META SAVE readback description: At the lake")), 1);
        QCOMPARE(db().scalar("SELECT people_json FROM video_catalog_metadata").text(),
                 QStringLiteral("[\"Ann\",\"Bob\"]"));

        // The editor starts from the stored row, not from an older record in memory.
        VideoMetadata older = metadata;
        older.description = QStringLiteral("old");
        // Makes memory and database disagree, so the description returned below reveals which one
        // was used.
        state.metadataByPath.insert(metadata.path, older);
        VideoFile video;
        video.path = metadata.path;
        std::optional<VideoMetadata> start;
        state.metadataForEditing(video, [&](VideoMetadata m) { start = m; });
        QTRY_VERIFY_WITH_TIMEOUT(start.has_value(), 10000);
        QCOMPARE(start->description, QStringLiteral("At the lake"));
    }

    void batchChangesReplaceOnlyCheckedFields()
    {
        db().videoCatalog().ensureTables();
        VideosScreenState state;
        QList<VideoFile> visible;
        for (const char *path : {"/v/a.mp4", "/v/b.mp4", "/v/c.mp4"}) {
            VideoFile video;
            video.path = QString::fromLatin1(path);
            visible << video;
            VideoMetadata metadata;
            metadata.path = video.path;
            metadata.location = QStringLiteral("Lake");
            metadata.people = {QStringLiteral("Ann")};
            state.metadataByPath.insert(video.path, metadata);
        }
        // Only a and c are selected; b is visible but unselected and shows that the change stays
        // within the selection.
        state.selectedVideoKeys = {video_paths::pathKey("/v/a.mp4"), video_paths::pathKey("/v/c.mp4")};
        QSignalSpy messages(&state, &VideosScreenState::message);
        VideoBatchMetadataChanges changes;
        // An empty text that is set means "clear the location". People is left unset and must keep
        // "Ann".
        changes.location = QString();
        std::optional<int> saved;
        state.applyBatchMetadata(visible, changes, [&](int n, std::optional<QString>) { saved = n; });
        QTRY_VERIFY_WITH_TIMEOUT(saved.has_value(), 10000);
        QCOMPARE(*saved, 2);
        QCOMPARE(state.metadataByPath.value("/v/a.mp4").location, QString());
        QCOMPARE(state.metadataByPath.value("/v/a.mp4").people, QStringList{"Ann"});
        QCOMPARE(state.metadataByPath.value("/v/b.mp4").location, QStringLiteral("Lake"));
        // The selection is cleared after the batch, so a second batch can't hit the same videos by
        // accident.
        QVERIFY(state.selectedVideoKeys.isEmpty());
        QCOMPARE(messages.first().first().toString(), QStringLiteral("Updated details for 2 videos."));
    }
};

// Runs without a GUI application, so no display is needed, but still provides the event loop that
// the signal waits depend on.
QTEST_GUILESS_MAIN(TestVideoEngine)
#include "tst_video_engine.moc"
