// The video library's file operations and browsing without widgets: rename and move with
// their catalog re-key, the Video Trash, exact duplicates, the visible list and selection.

#include "catalog_edits/video_move_edits.h"
#include "database/database_helper.h"
#include "database/photo_index_store.h"
#include "database/video_catalog_store.h"
#include "models/video_paths.h"
#include "screens/videos/video_browsing.h"
#include "screens/videos/video_duplicates.h"
#include "screens/videos/videos_screen_state.h"
#include "support/settle.h"
#include "support/test_home.h"
#include "trash/video_trash.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

namespace {

// Builds the record a scan would otherwise supply, for tests that call the trash or duplicate
// functions directly. A size of 0 means "ask the disk", which also gives 0 for an empty or missing
// file, so a caller who wants a false size must set it afterwards.
VideoFile videoAt(const QString &path, const QString &root, qint64 size = 0)
{
    VideoFile video;
    video.path = QDir::toNativeSeparators(path);
    video.name = QFileInfo(path).fileName();
    video.extension = QStringLiteral(".") + QFileInfo(path).suffix().toLower();
    video.size = size ? size : QFileInfo(path).size();
    video.sourceRoot = root;
    video.sourceName = QStringLiteral("Family");
    const QString folder = QDir(root).relativeFilePath(QFileInfo(path).path());
    // relativeFilePath answers "." for a file lying directly in the root. The record expresses
    // that as an empty folder, so /lib/a.mp4 under /lib gets "" and not ".".
    video.relativeFolder = folder == QLatin1String(".") ? QString() : QDir::toNativeSeparators(folder);
    return video;
}

// Repeatable content without a random source: seed 1 gives 1, 8, 15 and so on. The sequence
// repeats after 253 bytes, which does not divide 65,536, so blocks taken at different offsets do
// not look alike by accident.
QByteArray pattern(qint64 size, char seed)
{
    QByteArray bytes(size, '\0');
    for (qint64 i = 0; i < size; ++i)
        bytes[i] = char((i * 7 + seed) % 253);
    return bytes;
}

// Answers like a successful ExifTool run that found nothing: exit code 0 and an empty JSON array.
// Scans in these tests therefore need no installed ExifTool and bring in no embedded dates.
ExifToolRun noDates(const QStringList &, int)
{
    ExifToolRun run;
    run.finished = true;
    run.exitCode = 0;
    run.standardOutput = "[]";
    return run;
}

} // namespace

// Each test gets its own home folder, writes its files there and then either calls the free
// functions directly or goes through a scanned VideosScreenState. File operations on the state
// finish later and report through a callback, so tests set a flag in it and wait for that flag
// before checking disk, catalog and messages. Tests of browsing and selection fill a plain state
// by hand and need no files.
class TestVideoLibrary : public QObject {
    Q_OBJECT

private:
    // Replaced before every test and data row. root() reads it, so neither it nor scannedState()
    // can be used outside the span between init() and cleanup().
    std::unique_ptr<TestHome> m_home;
    DatabaseHelper &db() { return DatabaseHelper::instance(); }
    QString root() const { return m_home->path(QStringLiteral("Videos")); }

    // A state over one source holding the given files, scanned.
    std::unique_ptr<VideosScreenState> scannedState()
    {
        // The source has to be registered before load(), and the test's files have to be on disk
        // before this helper is called, because the returned state shows what this one scan found.
        db().photoIndex().addPhotoSource(QStringLiteral("Family"), root(), QStringLiteral("local_folder"));
        auto state = std::make_unique<VideosScreenState>();
        // Set before load() so that the scan it starts already uses the replacement.
        state->exifToolForTesting = noDates;
        // The spy is connected before load(), so the signal cannot slip by between starting the
        // scan and listening for it.
        QSignalSpy finished(state.get(), &VideosScreenState::scanFinished);
        state->load();
        // wait() runs the event loop and returns false after 20 seconds without a signal. qFatal
        // ends the run here because the QVERIFY macros leave a function with a bare return, which
        // one that returns a pointer cannot do.
        if (!finished.wait(20000))
            qFatal("scan did not finish");
        return state;
    }
    // Takes the flag by reference, since the callback changes it while the event loop turns inside
    // the macro. On a timeout the macro returns from this helper alone: the failure is recorded,
    // but the calling test goes on to its next line.
    static void waitFor(bool &flag) { QTRY_VERIFY_WITH_TIMEOUT(flag, 20000); }

private slots:
    void init() { m_home = std::make_unique<TestHome>(); }
    // Runs after every test and data row, failed ones included. settle() comes first, while the
    // home folder is still there, and the home is dropped after it.
    void cleanup()
    {
        settle();
        m_home.reset();
    }

    // ---- rename and move

    void refusesWindowsNames_data()
    {
        // Each row pairs a typed name with whether it must be refused. The slash row matters
        // beyond Windows: it would turn a name into a path. Outer blanks alone are no reason to
        // refuse, as "  Beach  " passes, but "   " leaves no name once they are gone.
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("refused");
        QTest::newRow("colon") << "a:b" << true;
        QTest::newRow("question") << "why?" << true;
        // Windows drops a point at the end of a name, so the file would not carry the name that
        // was typed.
        QTest::newRow("trailing point") << "clip." << true;
        QTest::newRow("blank") << "   " << true;
        QTest::newRow("dots") << ".." << true;
        QTest::newRow("slash") << "a/b" << true;
        QTest::newRow("trimmed") << "  Beach  " << false;
        QTest::newRow("unicode") << "Café 1998" << false;
    }
    void refusesWindowsNames()
    {
        QFETCH(QString, name);
        QFETCH(bool, refused);
        const std::optional<QString> message = video_moves::invalidNameMessage(name);
        QCOMPARE(message.has_value(), refused);
        // An accepted name yields an empty optional, so the wording is compared for refused names
        // and the dereference is guarded.
        if (message)
            QCOMPARE(*message, QStringLiteral("Invalid Windows file name."));
    }

    void renameKeepsTheExtensionAndCarriesDetails()
    {
        // The upper-case extension is deliberate: it shows that a rename keeps the original
        // spelling and does not lower it to ".mp4".
        m_home->writeFile(QStringLiteral("Videos/Holiday.MP4"), "holiday");
        auto state = scannedState();
        const VideoFile video = state->videos.first();
        QCOMPARE(video_moves::nameWithoutExtension(video), QStringLiteral("Holiday"));
        // The typed name is trimmed and the old extension put back, so " Beach " for Holiday.MP4
        // leads to Beach.MP4 in the same folder.
        QCOMPARE(video_moves::renameDestination(video, QStringLiteral(" Beach ")),
                 QDir::toNativeSeparators(root() + "/Beach.MP4"));
        VideoMetadata details;
        details.path = video.path;
        details.location = QStringLiteral("Lake");
        // The details go into the database as well as into the state's map. The scan has already
        // run, so the saved row alone would not show up in metadataByPath.
        db().videoCatalog().saveMetadata(details);
        state->metadataByPath.insert(video.path, details);

        QSignalSpy undo(state.get(), &VideosScreenState::undoMessage);
        bool done = false;
        // The destination is worked out by the caller and passed in whole; the kind chooses the
        // wording of the message, here "Video renamed."
        state->renameOrMoveVideo(video, video_moves::renameDestination(video, "Beach"),
                                 VideosScreenState::MoveKind::Rename, [&] { done = true; });
        waitFor(done);
        const QString beach = QDir::toNativeSeparators(root() + "/Beach.MP4");
        QVERIFY(QFileInfo(beach).isFile());
        QCOMPARE(undo.size(), 1);
        QCOMPARE(undo.first().first().toString(), QStringLiteral("Video renamed."));
        // The details must now be found under the new path and no longer under the old one. A copy
        // left at the old key would attach them to a file that does not exist.
        QCOMPARE(state->metadataByPath.value(beach).location, QStringLiteral("Lake"));
        QVERIFY(!state->metadataByPath.contains(video.path));
        QCOMPARE(state->videos.size(), 1);
        // lastMoveFrom and lastMoveTo remember the latest move. The undo below is honoured only
        // when its paths agree with them.
        QCOMPARE(state->lastMoveTo, beach);

        // UNDO of an older move does nothing once another move happened.
        const QString from = *state->lastMoveFrom;
        // Imitates a later move by changing the remembered origin, so the pair handed to the undo
        // is out of date.
        state->lastMoveFrom = QStringLiteral("/elsewhere.mp4");
        bool undone = false;
        // The callback still runs although nothing is moved, so a caller waiting for it is not
        // left hanging.
        state->undoLastVideoMove(from, beach, [&] { undone = true; });
        waitFor(undone);
        QVERIFY(QFileInfo(beach).isFile());

        // With the true origin back in place, the very same undo call now goes through.
        state->lastMoveFrom = from;
        QSignalSpy messages(state.get(), &VideosScreenState::message);
        undone = false;
        state->undoLastVideoMove(from, beach, [&] { undone = true; });
        waitFor(undone);
        QVERIFY(QFileInfo(from).isFile());
        // A finished undo clears both ends, so it cannot be repeated.
        QVERIFY(!state->lastMoveFrom && !state->lastMoveTo);
        QCOMPARE(messages.last().first().toString(), QStringLiteral("Video moved back; metadata preserved."));
        QCOMPARE(state->metadataByPath.value(from).location, QStringLiteral("Lake"));
    }

    void guardsRefuseBeforeTouchingTheFile_data()
    {
        // The setup word picks the obstacle the test puts in the way. The message column holds the
        // whole text the user sees, prefix included.
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("message");
        QTest::newRow("occupied") << "occupied"
                                  << "Video operation: A file or folder already exists at the destination. "
                                     "Nothing was overwritten.";
        QTest::newRow("details at destination")
            << "record"
            << "Video operation: Destination already has a saved video record. Move cancelled to protect metadata.";
        QTest::newRow("missing original") << "missing"
                                          << "Video operation: The original video is missing.";
        QTest::newRow("re-key fails") << "rekey"
                                      << "Video operation: injected";
    }
    // Runs one move from a.mp4 to b.mp4 against four obstacles. Whichever one stops it, the user
    // must get its message, the original must stay where it was and no undo may be offered.
    void guardsRefuseBeforeTouchingTheFile()
    {
        QFETCH(QString, setup);
        QFETCH(QString, message);
        m_home->writeFile(QStringLiteral("Videos/a.mp4"), "aaaa");
        auto state = scannedState();
        const VideoFile video = state->videos.first();
        const QString destination = QDir::toNativeSeparators(root() + "/b.mp4");
        // Written after the scan, so the state does not list b.mp4 and the refusal has to come
        // from looking at the disk. It also keeps a.mp4 as the first and sole video of the state.
        if (setup == "occupied")
            m_home->writeFile(QStringLiteral("Videos/b.mp4"), "other");
        // Only the database knows this record: there is no file at the destination and no entry in
        // the state's map. Moving onto it would mix the details of two videos.
        if (setup == "record") {
            VideoMetadata record;
            record.path = destination;
            db().videoCatalog().saveMetadata(record);
        }
        if (setup == "missing")
            QFile::remove(video.path);
        // The trigger aborts the removal of a catalog row, which makes the re-key fail inside the
        // database. Its text, "injected", must reach the user behind the usual prefix.
        if (setup == "rekey")
            db().execute("CREATE TRIGGER fail_rekey BEFORE DELETE ON video_catalog_cache "
                         "BEGIN SELECT RAISE(ABORT, 'injected'); END");
        QSignalSpy messages(state.get(), &VideosScreenState::message);
        bool done = false;
        state->renameOrMoveVideo(video, destination, VideosScreenState::MoveKind::Move, [&] { done = true; });
        waitFor(done);
        QCOMPARE(messages.last().first().toString(), message);
        // The original survives in every row but the one that deleted it beforehand.
        QCOMPARE(QFileInfo(video.path).isFile(), setup != "missing");
        if (setup == "rekey")
            QVERIFY(!QFileInfo::exists(destination)); // the file went back
        // A refused or reverted move must not leave anything to undo.
        QVERIFY(!state->lastMoveFrom);
    }

    void moveAcrossDrivesVerifiesTheCopy()
    {
        // 300,000 bytes leave room to damage the copy far from its start, where a check of the
        // first part alone would not notice.
        m_home->writeFile(QStringLiteral("Videos/a.mp4"), pattern(300000, 3));
        auto state = scannedState();
        const VideoFile video = state->videos.first();
        const QString elsewhere = m_home->path(QStringLiteral("Elsewhere"));
        QDir().mkpath(elsewhere);
        const QString destination = QDir::toNativeSeparators(elsewhere + "/a.mp4");

        // Both folders lie in the same home, where a plain rename would do. The hook forces the
        // route for another drive: copy, verify, then remove the original.
        state->moveHooksForTesting.treatAsOtherDrive = true;
        // Changes one byte of the finished copy before it is verified. The pattern holds 154 at
        // offset 200,000 and "X" is 88, so the content differs while the length stays at 300,000;
        // comparing sizes would let it through.
        state->moveHooksForTesting.afterCopy = [](const QString &copy) {
            QFile file(copy);
            QVERIFY(file.open(QIODevice::ReadWrite));
            file.seek(200000);
            file.write("X");
        };
        QSignalSpy messages(state.get(), &VideosScreenState::message);
        bool done = false;
        state->renameOrMoveVideo(video, destination, VideosScreenState::MoveKind::Move, [&] { done = true; });
        waitFor(done);
        QCOMPARE(messages.last().first().toString(),
                 QStringLiteral("Video operation: The copied video failed verification; original was kept."));
        QVERIFY(QFileInfo(video.path).isFile());
        // Hidden files are listed too, so a partial copy under a hidden temporary name would also
        // be caught.
        QCOMPARE(QDir(elsewhere).entryList(QDir::Files | QDir::Hidden), QStringList());
        // The folder outside every source was registered before the file was touched.
        QCOMPARE(db().photoIndex().getPhotoSources().size(), 2);

        // An empty hook leaves the copy alone. The second attempt uses the same state and
        // destination, which shows that the failed one left nothing in its way.
        state->moveHooksForTesting.afterCopy = {};
        done = false;
        state->renameOrMoveVideo(video, destination, VideosScreenState::MoveKind::Move, [&] { done = true; });
        waitFor(done);
        QVERIFY(!QFileInfo::exists(video.path));
        // A copy normally gets a fresh modification time. The original's must be carried over,
        // because it is part of what the library knows about the video.
        QCOMPARE(QFileInfo(destination).lastModified(), video.modified);
        QCOMPARE(state->videos.size(), 1);
        // The video stays listed under its new path, outside the first source, because the folder
        // it went to is now a source as well.
        QCOMPARE(state->videos.first().path, destination);
    }

    // ---- the Video Trash

    void trashKeepsNamesUniqueAndRestores()
    {
        // Two files with the same name from different folders, since the trash keeps everything in
        // one folder.
        m_home->writeFile(QStringLiteral("Videos/One/clip.mp4"), "one");
        m_home->writeFile(QStringLiteral("Videos/Two/clip.mp4"), "two");
        const VideoFile one = videoAt(root() + "/One/clip.mp4", root());
        const VideoFile two = videoAt(root() + "/Two/clip.mp4", root());
        // The third request names the first file again by way of "One/..", a different spelling of
        // the same path. It must be recognised as the same video, so three requests count as two
        // moves.
        VideoFile oneAgain = one;
        oneAgain.path = one.path.toUpper() == one.path ? one.path
                                                       : QDir::toNativeSeparators(root() + "/One/../One/clip.mp4");
        QCOMPARE(video_trash::moveVideosToTrash({one, two, oneAgain}), 2);
        const QString trash = video_trash::trashDirectory();
        // The second clip.mp4 gets a number instead of overwriting the first. The manifest lies in
        // the same folder as the videos, and the list is sorted by name, so the blank in "clip
        // (2)" comes before the point in "clip.mp4".
        QCOMPARE(QDir(trash).entryList(QDir::Files),
                 (QStringList{"clip (2).mp4", "clip.mp4", "video_trash_manifest.json"}));
        std::vector<video_trash::Entry> entries = video_trash::readManifest();
        QCOMPARE(entries.size(), size_t(2));
        // Entries keep the order of the request, which the restores below rely on: entry 0 is from
        // One and entry 1 from Two.
        QCOMPARE(video_trash::member(entries[0], "originalPath"), one.path);
        QVERIFY(!video_trash::member(entries[0], "movedAt").isEmpty());

        // The old path is taken again: restored beside it under a numbered name.
        m_home->writeFile(QStringLiteral("Videos/One/clip.mp4"), "new one");
        // Restoring must not overwrite the file that took the place in the meantime. The numbering
        // starts at 2, as in the trash.
        QVERIFY(video_trash::restoreEntry(entries[0]));
        QVERIFY(QFileInfo(root() + "/One/clip (Restored 2).mp4").isFile());
        // Into a folder that no longer exists.
        QDir(root() + "/Two").removeRecursively();
        // The removed folder is made again and the file gets back its own name, since nothing
        // occupies it.
        QVERIFY(video_trash::restoreEntry(entries[1]));
        QVERIFY(QFileInfo(two.path).isFile());
        QVERIFY(video_trash::readManifest().empty());
        QVERIFY(!video_trash::restoreEntry(entries[1])); // gone from the trash
    }

    void trashForgetsFilesRemovedByHandAndDeletes()
    {
        m_home->writeFile(QStringLiteral("Videos/a.mp4"), "a");
        m_home->writeFile(QStringLiteral("Videos/b.mp4"), "b");
        // The missing file is passed over without stopping the others, so three requests give 2.
        QCOMPARE(video_trash::moveVideosToTrash({videoAt(root() + "/a.mp4", root()), videoAt(root() + "/b.mp4", root()),
                                                 videoAt(root() + "/missing.mp4", root())}),
                 2);
        std::vector<video_trash::Entry> entries = video_trash::readManifest();
        // An extra member must survive writing and reading, so that fields this code does not use
        // are not lost when the manifest is rewritten.
        entries[0]["extra"] = "kept";
        video_trash::writeManifest(entries);
        // Removes the file behind the manifest's back, leaving an entry that points to nothing.
        QFile::remove(video_trash::member(entries[1], "trashPath"));
        const std::vector<video_trash::Entry> left = video_trash::entriesStillThere();
        QCOMPARE(left.size(), size_t(1));
        QCOMPARE(video_trash::member(left[0], "extra"), QStringLiteral("kept"));
        QVERIFY(video_trash::deleteEntryPermanently(left[0]));
        QVERIFY(!QFileInfo::exists(video_trash::member(left[0], "trashPath")));
        // Both entries are gone: the deleted one and the one whose file had been removed by hand.
        QVERIFY(video_trash::readManifest().empty());

        // A manifest that is not valid JSON reads as an empty list instead of stopping the caller.
        QFile broken(video_trash::manifestFile());
        QVERIFY(broken.open(QIODevice::WriteOnly));
        broken.write("{not json");
        broken.close();
        QVERIFY(video_trash::readManifest().empty());
    }

    void trashingTheSelectionRescansAndCounts()
    {
        m_home->writeFile(QStringLiteral("Videos/a.mp4"), "a");
        m_home->writeFile(QStringLiteral("Videos/b.mp4"), "b");
        m_home->writeFile(QStringLiteral("Videos/c.mp4"), "c");
        auto state = scannedState();
        // Taken before b.mp4 is removed, so the list and the selection still include a video that
        // is no longer on disk.
        const QList<VideoFile> visible = video_browsing::visibleVideos(*state);
        video_browsing::selectAllVisible(*state, visible);
        QFile::remove(root() + "/b.mp4"); // gone before the move
        QSignalSpy messages(state.get(), &VideosScreenState::message);
        bool done = false;
        state->moveSelectedVideosToTrash(visible, [&] { done = true; });
        waitFor(done);
        // Counts what was really moved: three were selected, two were there.
        QCOMPARE(messages.last().first().toString(), QStringLiteral("2 videos moved to Video Trash."));
        QVERIFY(state->videos.isEmpty());
        // The selection is emptied completely, including the key of b.mp4, which was not moved.
        QVERIFY(state->selectedVideoKeys.isEmpty());
    }

    // ---- exact duplicates

    void samplesSitWhereTheyShould_data()
    {
        // Samples are 65,536 bytes long and lie at the start, the middle and the end. For 200,000
        // bytes the last starts at 200,000 - 65,536 = 134,464 and the middle one at half of that,
        // 67,232. For 65,537 the last starts at 1 and the middle falls on 0 again, so it is
        // dropped. Shorter files keep the single offset 0.
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QList<qint64>>("offsets");
        QTest::newRow("200,000") << qint64(200000) << QList<qint64>{0, 67232, 134464};
        QTest::newRow("65,537") << qint64(65537) << QList<qint64>{0, 1};
        QTest::newRow("65,536") << qint64(65536) << QList<qint64>{0};
        QTest::newRow("empty") << qint64(0) << QList<qint64>{0};
    }
    void samplesSitWhereTheyShould()
    {
        QFETCH(qint64, size);
        QFETCH(QList<qint64>, offsets);
        QCOMPARE(video_duplicates::sampleOffsets(size), offsets);
    }

    void findsByteForByteSets()
    {
        const QByteArray body = pattern(200000, 1);
        QByteArray inside = body;
        // The first sample ends at byte 65,535 and the second starts at 67,232, so byte 66,000 is
        // in neither. XOR with a value other than 0 is certain to change it.
        inside[66000] = char(inside[66000] ^ 0x55); // between the first two samples
        m_home->writeFile(QStringLiteral("Videos/A.mp4"), body);
        m_home->writeFile(QStringLiteral("Videos/B.mp4"), body);
        m_home->writeFile(QStringLiteral("Videos/N.mp4"), inside);
        m_home->writeFile(QStringLiteral("Videos/C.mp4"), body);
        m_home->writeFile(QStringLiteral("Videos/E1.mp4"), QByteArray());
        m_home->writeFile(QStringLiteral("Videos/E2.mp4"), QByteArray());
        m_home->writeFile(QStringLiteral("Videos/solo.mp4"), "solo");
        QList<VideoFile> videos;
        // The order is mixed on purpose: sets must be gathered from all over the list, not from
        // neighbours.
        for (const char *name : {"A.mp4", "E1.mp4", "B.mp4", "N.mp4", "solo.mp4", "C.mp4", "E2.mp4"})
            videos << videoAt(root() + "/" + name, root());
        // Names solo.mp4 a second time with the size of the large files. It lands among them by
        // its recorded size, yet holds four bytes and must not join their set.
        VideoFile lying = videoAt(root() + "/solo.mp4", root());
        lying.size = 200000; // the catalog says so; the disk does not
        videos << lying;

        job::CancelFlag cancel;
        // A and N agree in all their samples although one byte differs. Matching samples therefore
        // narrow the candidates but do not prove a duplicate; N has to drop out by the full
        // comparison.
        QVERIFY(video_duplicates::videoSamplesMatch(videos[0].path, videos[3].path, 200000, cancel));
        const QList<QList<VideoFile>> sets = video_duplicates::findExactVideoDuplicates(videos, cancel);
        QCOMPARE(sets.size(), 2);
        QStringList first;
        for (const VideoFile &video : sets[0])
            first << video.name;
        // The first video of the list leads its set. C stands before B although B comes earlier in
        // the list, so the check depends on the exact order the search produces.
        QCOMPARE(first, (QStringList{"A.mp4", "C.mp4", "B.mp4"}));
        // Empty files count as equal to each other and form a set of their own.
        QCOMPARE(sets[1].size(), 2);
        QCOMPARE(sets[1][0].name, QStringLiteral("E1.mp4"));

        // A cancelled search gives no sets at all, not the ones found so far, so a partial result
        // cannot pass for a complete one.
        cancel.cancel();
        QVERIFY(video_duplicates::findExactVideoDuplicates(videos, cancel).isEmpty());
    }

    void sizeTexts_data()
    {
        // Units step by 1,024 and are chosen before rounding. 1,048,575 bytes is one short of a
        // megabyte, so it stays in KB and rounds from 1023.999 up to "1024 KB"; 500 bytes is 0.49
        // KB and rounds down to 0.
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("gigabyte") << qint64(1073741824) << "1.0 GB";
        QTest::newRow("under a megabyte") << qint64(1048575) << "1024 KB";
        QTest::newRow("megabytes") << qint64(1572864) << "1.5 MB";
        QTest::newRow("small") << qint64(500) << "0 KB";
    }
    void sizeTexts()
    {
        QFETCH(qint64, bytes);
        QFETCH(QString, text);
        QCOMPARE(video_duplicates::sizeText(bytes), text);
    }

    // ---- browsing

    void sortDates_data()
    {
        // Parts that are not given count as the first, so "2019/7" sorts as 1 July 2019. An
        // invalid QDate stands for a text that yields no date.
        QTest::addColumn<QString>("approximate");
        QTest::addColumn<QDate>("date");
        QTest::newRow("year") << "1998" << QDate(1998, 1, 1);
        QTest::newRow("leading any four digits") << "1400" << QDate(1400, 1, 1);
        // Four digits are taken as a year wherever they open the text, but further inside not
        // every number counts: 1400 is ignored here while the 1998 of "Summer 1998" is used.
        QTest::newRow("about 1400") << "about 1400" << QDate();
        QTest::newRow("year and month") << "2019/7" << QDate(2019, 7, 1);
        // February 2019 has 28 days, so day 31 runs three days over and becomes 3 March.
        QTest::newRow("day carries over") << "2019-02-31" << QDate(2019, 3, 3);
        QTest::newRow("trailing words") << "2019-07-04 evening" << QDate(2019, 7, 4);
        // An impossible month does not carry over as a day does: the month is dropped and the year
        // remains.
        QTest::newRow("month 13") << "2019-13" << QDate(2019, 1, 1);
        QTest::newRow("season") << "Summer 1998" << QDate(1998, 1, 1);
        QTest::newRow("eight digits") << "20190704" << QDate(2019, 1, 1);
    }
    void sortDates()
    {
        QFETCH(QString, approximate);
        QFETCH(QDate, date);
        const std::optional<QDate> parsed = video_browsing::approximateSortDate(approximate);
        // An empty optional becomes an invalid QDate, and two invalid dates compare as equal, so
        // rows without a date need no branch of their own.
        QCOMPARE(parsed.value_or(QDate()), date);
    }

    void visibleListFiltersAndSorts()
    {
        VideosScreenState state;
        const QString r = QStringLiteral("/lib");
        const QChar sep = QDir::separator();
        // Adds a video to the state without any file on disk, because filtering and sorting look
        // at the record alone. The copy it returns lets the caller build keys from it.
        const auto add = [&](const QString &name, const QString &folder, qint64 size) {
            VideoFile video;
            video.name = name;
            video.path = r + sep + (folder.isEmpty() ? name : folder + sep + name);
            video.relativeFolder = folder;
            video.sourceRoot = r;
            video.sourceName = QStringLiteral("Beach drive");
            video.size = size;
            state.videos << video;
            return video;
        };
        // The folders are chosen to be confused: Trips, its subfolder, Trips2019 with the same
        // beginning, and trips in lower case.
        add("C.mp4", "Trips", 3);
        add("b.mp4", QStringLiteral("Trips") + sep + "2019", 1);
        add("x.mp4", "Trips2019", 5);
        const VideoFile dated = add("dated.mp4", "trips", 2);
        // Embedded dates are looked up by selectionKey, while the details further down are stored
        // under the path itself.
        state.embeddedDateByPath.insert(video_browsing::selectionKey(dated), QDateTime(QDate(2001, 1, 1), QTime(0, 0)));

        // Works the list out anew on each call, so every check sees the state as changed just
        // before it.
        const auto names = [&] {
            QStringList list;
            for (const VideoFile &video : video_browsing::visibleVideos(state))
                list << video.name;
            return list;
        };
        // The one video with a date comes first. The others follow by name without regard to case,
        // which puts b before C.
        QCOMPARE(names(), (QStringList{"dated.mp4", "b.mp4", "C.mp4", "x.mp4"}));
        state.currentFolder = QStringLiteral("Trips");
        // A folder includes its subfolders, hence b.mp4. Trips2019 shares the letters but not the
        // separator after them, and trips differs in case, so both stay out.
        QCOMPARE(names(), (QStringList{"b.mp4", "C.mp4"}));
        state.currentFolder.clear();
        state.videoSort = QStringLiteral("size_largest");
        QCOMPARE(names(), (QStringList{"x.mp4", "C.mp4", "dated.mp4", "b.mp4"}));
        // The query is trimmed and compared without case. No file name contains it; all four match
        // through the name of their source, "Beach drive".
        state.searchQuery = QStringLiteral("  BEACH ");
        QCOMPARE(names().size(), 4);
        state.searchQuery = QStringLiteral("day");
        VideoMetadata tagged;
        // Entry 2 is x.mp4, which then matches "day" through its tag "Beach Day" and nothing else.
        tagged.path = state.videos[2].path;
        tagged.tags = {QStringLiteral("Beach Day")};
        state.metadataByPath.insert(tagged.path, tagged);
        QCOMPARE(names(), QStringList{"x.mp4"});

        // The quick filter works only inside a folder.
        state.searchQuery.clear();
        state.videoFilter = QStringLiteral("no_date");
        QCOMPARE(names().size(), 4);
        // This folder holds dated.mp4 alone. Its embedded date is enough to fail the no_date
        // filter, so nothing is left.
        state.currentFolder = QStringLiteral("trips");
        QVERIFY(names().isEmpty());
    }

    void folderGroupsAndViews()
    {
        VideosScreenState state;
        const QChar sep = QDir::separator();
        // The same folder name under two roots, plus a video directly in a root. The list runs
        // from /b to /a so that the sorted result cannot come from the input order.
        for (const auto &[root, folder] : {std::pair{"/b", "Family"}, std::pair{"/a", "Family"}, std::pair{"/a", ""}}) {
            VideoFile video;
            video.sourceRoot = QString::fromLatin1(root);
            video.relativeFolder = QString::fromLatin1(folder);
            video.path = video.sourceRoot + sep + (video.relativeFolder.isEmpty() ? "" : video.relativeFolder + sep)
                         + "v.mp4";
            state.videos << video;
        }
        const QList<video_browsing::FolderGroup> groups = video_browsing::folderGroups(state.videos);
        QCOMPARE(groups.size(), 3);
        // Folders of the same name stay apart by root and are ordered by their path. The group for
        // videos without a folder comes last, although its root is /a.
        QCOMPARE(groups[0].folderPath, QDir::toNativeSeparators("/a/Family"));
        QCOMPARE(groups[1].folderPath, QDir::toNativeSeparators("/b/Family"));
        QCOMPARE(groups[2].folderName, QStringLiteral("Unfiled"));

        state.videoFilter = QStringLiteral("no_people");
        video_browsing::openFolderGroup(state, groups[2]);
        QCOMPARE(video_browsing::gridTitle(state), QStringLiteral("VIDEOS — Unfiled Videos"));
        QCOMPARE(video_browsing::breadcrumbs(state), QStringList{"Unfiled Videos"});
        // Choosing a source closes the open folder and returns to the groups, but leaves the quick
        // filter as it was.
        video_browsing::tapSourceRow(state, QStringLiteral("/b"));
        QCOMPARE(state.videoFilter, QStringLiteral("no_people"));
        QVERIFY(!video_browsing::showsGrid(state));
        video_browsing::openFolderGroup(state, groups[1]);
        QCOMPARE(video_browsing::gridTitle(state), QStringLiteral("VIDEOS — Family"));
        // Going home resets the filter to "all" but keeps the chosen source, unlike the tap on a
        // source above.
        video_browsing::breadcrumbHome(state);
        QCOMPARE(state.videoFilter, QStringLiteral("all"));
        QCOMPARE(*state.selectedSourceRoot, QStringLiteral("/b"));
        // A second tap on the source already chosen takes the choice back.
        video_browsing::tapSourceRow(state, QStringLiteral("/b"));
        QVERIFY(!state.selectedSourceRoot);
    }

    void selectionClicks()
    {
        VideosScreenState state;
        QList<VideoFile> list;
        for (const char *name : {"a", "b", "c", "d"}) {
            VideoFile video;
            video.path = QStringLiteral("/v/%1.mp4").arg(QLatin1String(name));
            list << video;
        }
        // Turns positions in the list into the set of keys the state should hold, so the checks
        // can speak of a to d as 0 to 3.
        const auto keys = [&](std::initializer_list<int> indexes) {
            QSet<QString> set;
            for (int i : indexes)
                set.insert(video_browsing::selectionKey(list[i]));
            return set;
        };
        // The two flags are adding to the selection and extending a range. This plain click on c
        // sets the anchor, and the next one reaches from c back to a, so a range may run upwards.
        video_browsing::handleSelectionClick(state, list[2], list, false, false);
        video_browsing::handleSelectionClick(state, list[0], list, false, true);
        QCOMPARE(state.selectedVideoKeys, keys({0, 1, 2}));
        // Adding d keeps the earlier three and makes d the new anchor.
        video_browsing::handleSelectionClick(state, list[3], list, true, false);
        QCOMPARE(state.selectedVideoKeys, keys({0, 1, 2, 3}));
        // The range from d to b covers 1 to 3. Entry 0 stays selected because the range is added;
        // replacing the selection would have dropped it.
        video_browsing::handleSelectionClick(state, list[1], list, true, true); // anchor d, added
        QCOMPARE(state.selectedVideoKeys, keys({0, 1, 2, 3}));
        // The anchor outside the list: a plain click that moves it.
        video_browsing::handleSelectionClick(state, list[1], list.mid(0, 3), false, true);
        QCOMPARE(state.selectedVideoKeys, keys({1}));
        QCOMPARE(*state.selectionAnchorKey, video_browsing::selectionKey(list[1]));
        // Selecting everything visible adds to what is there: c and d join b, which this shorter
        // list does not show.
        video_browsing::selectAllVisible(state, list.mid(2));
        QCOMPARE(state.selectedVideoKeys, keys({1, 2, 3}));
        video_browsing::clearSelection(state);
        QVERIFY(state.selectedVideoKeys.isEmpty() && !state.selectionAnchorKey);
    }

    // Eight videos make one of them 12.5 percent, a value exactly between two whole numbers, which
    // must come out as 13.
    void healthRoundsHalvesAway()
    {
        VideosScreenState state;
        for (int i = 0; i < 8; ++i) {
            VideoFile video;
            video.path = QStringLiteral("/v/%1.mp4").arg(i);
            state.videos << video;
        }
        VideoMetadata people;
        people.path = state.videos[0].path;
        people.people = {QStringLiteral("Ann")};
        state.metadataByPath.insert(people.path, people);
        // An embedded date alone does not raise the dates figure, which stays at 0 below.
        state.embeddedDateByPath.insert(video_browsing::selectionKey(state.videos[1]), QDateTime::currentDateTime());
        const video_browsing::Health h = video_browsing::health(state);
        QCOMPARE(h.peoplePercent, 13);
        QCOMPARE(h.datesPercent, 0);
        QCOMPARE(h.overallPercent, 3);
        // The colour changes at 45 and at 75, each of which belongs to the higher band: 74 still
        // has the middle colour, 44 the lowest.
        QCOMPARE(video_browsing::gaugeColor(74), QColor(0xE6, 0xC7, 0x66));
        QCOMPARE(video_browsing::gaugeColor(75), QColor(0x8F, 0xCB, 0x78));
        QCOMPARE(video_browsing::gaugeColor(44), QColor(0xE2, 0x8A, 0x7A));
        QCOMPARE(video_browsing::gaugeColor(45), QColor(0xE6, 0xC7, 0x66));
        // An empty library gives 0 and must not divide by its number of videos.
        QCOMPARE(video_browsing::health(VideosScreenState()).overallPercent, 0);
    }
};

// Runs with an event loop but without a window system. The include below is needed because the
// test class with Q_OBJECT is declared in a .cpp file.
QTEST_GUILESS_MAIN(TestVideoLibrary)
#include "tst_video_library.moc"
