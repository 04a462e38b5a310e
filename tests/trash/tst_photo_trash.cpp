/*
 * Checks how photos enter, stay in and leave the two trash folders, Photo and Duplicate, whose
 * JSON manifests map trashed files to their original paths. The first tests drive PhotoTrashStore
 * directly. The later ones build a Fixture with real files and index rows, act through the page,
 * the gallery or the trash dialog, and then read files, index and links back. Each test creates
 * its TestHome before any store, because the trash folder lies under it. The rename and copy hooks
 * are static, so a test that sets one must leave it cleared.
 */
#include "core/errors.h"
#include "core/file_moves.h"
#include "core/json.h"
#include "database/database_helper.h"
#include "database/photo_index_store.h"
#include "database/photo_metadata_store.h"
#include "screens/people/known_people_state.h"
#include "screens/photos/photo_gallery.h"
#include "screens/photos/photos_screen_state.h"
#include "support/fake_photo_scheduler.h"
#include "support/test_home.h"
#include "trash/photo_trash_dialog_state.h"
#include "trash/photo_trash_moves.h"
#include "trash/photo_trash_store.h"
#include "trash/trash_moves.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

#include <thread>

namespace {

// Returns empty bytes when the file cannot be opened, so a missing file looks like an empty one;
// tests that care about absence ask QFileInfo::exists() instead.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Creates the parent folders as needed and replaces an existing file. A failed QVERIFY in here
// marks the test as failed but returns only from this helper, so the calling test carries on.
void writeAll(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Answers every question as told and records the titles; shows no dialog.
struct RecordingPrompts final : PhotoTrashPrompts {
    // A test can change this between two moves to play a user who first declines and then agrees.
    bool answer = true;
    QStringList titles;
    QStringList texts;
    // Replies before returning, so the whole move has run by the time the test's call comes back
    // and its effects can be checked at once.
    void confirm(const Question &question, std::function<void(bool)> reply) override
    {
        titles.append(question.title);
        texts.append(question.text);
        reply(answer);
    }
};

// Counts the requests to reload, which lets a test see that a restore asked the page to refresh
// its counts without computing any.
struct CountingOrganizer final : PhotoOrganizerCounts {
    int loads = 0;
    void loadOrganizerCounts() override { ++loads; }
};

// A page over photos that exist on disk and in the index.
struct Fixture {
    // Declared first, so the home exists before the page state is built and outlives it: members
    // are destroyed in reverse order.
    TestHome home;
    std::shared_ptr<RecordingPrompts> prompts = std::make_shared<RecordingPrompts>();
    std::shared_ptr<CountingOrganizer> counts = std::make_shared<CountingOrganizer>();
    std::unique_ptr<PhotosScreenState> state;
    // Holds a reference to the state, so it must stay declared after it and thus be destroyed
    // before it.
    std::unique_ptr<PhotoGallery> gallery;
    QList<CofraPhoto> photos;

    // The names are paths relative to the library folder and may contain subfolders. With no
    // names, no file, index row or photo source is created, and sourceCount() answers -1.
    explicit Fixture(const QStringList &names = {})
    {
        PhotosScreenServices services;
        services.scheduler = std::make_shared<FakePhotoScheduler>();
        // The tests look at files and index directly after a move or restore, without waiting, so
        // work handed to the runner must finish within the call.
        services.runner = std::make_shared<InlineWorkRunner>();
        services.organizerCounts = counts;
        state = std::make_unique<PhotosScreenState>(services);
        gallery = std::make_unique<PhotoGallery>(*state);
        // Has to be in place before the first move, since every question is then recorded here.
        // The fixture shares ownership so that tests can set the answer and read the titles.
        state->trash().setPrompts(prompts);
        for (const QString &name : names)
            photos.append(photo(name));
        if (!photos.isEmpty()) {
            PhotoIndexStore index(DatabaseHelper::instance());
            // The index links each photo to this source; linkedPaths() and sourceCount() read back
            // those links and the count kept in the source's row.
            const qint64 source = index.addPhotoSource(QStringLiteral("Local Folder"), library(),
                                                       QStringLiteral("local_folder"));
            index.replaceIndexedPhotosForSource(photos, source);
        }
        // Fills the page's list directly instead of loading it, so it starts out equal to the
        // index and in the order of the names given.
        state->library.indexedPhotos = photos;
    }
    // A failing QCOMPARE returns from the test at once and skips any cleanup at its end. Clearing
    // the hooks here keeps them from leaking into the next test even then.
    ~Fixture()
    {
        PhotoTrashStore::setRenameHook({});
        PhotoTrashStore::setCopyHook({});
    }
    QString library() const { return home.path(QStringLiteral("Library")); }
    // Writes a real file whose content is derived from its name, such as "a.jpg-bytes", so files
    // can be told apart. The extension is set to .jpg whatever the name says.
    CofraPhoto photo(const QString &relative)
    {
        const QString path = home.writeFile(QStringLiteral("Library/") + relative, relative.toUtf8() + "-bytes");
        CofraPhoto photo;
        photo.filePath = path;
        photo.fileName = QFileInfo(path).fileName();
        photo.extension = QStringLiteral(".jpg");
        photo.fileSize = QFileInfo(path).size();
        return photo;
    }
    // Reads through a new store object, so the answer comes from the database and not from the
    // page's own list. Sorting makes it independent of the order of the rows.
    QStringList indexedPaths() const
    {
        QStringList paths;
        for (const CofraPhoto &photo : PhotoIndexStore(DatabaseHelper::instance()).getIndexedPhotos())
            paths.append(photo.filePath);
        paths.sort();
        return paths;
    }
    // The paths linked to the source, and the count the source's row keeps.
    QStringList linkedPaths() const
    {
        QStringList paths;
        for (const auto &link : PhotoIndexStore(DatabaseHelper::instance()).readIndexSnapshot().links)
            paths.append(link.first);
        paths.sort();
        return paths;
    }
    // Returns -1 when there is no source at all, which keeps that case apart from a source that
    // has 0 photos left.
    qint64 sourceCount() const
    {
        const SqlRows sources = PhotoIndexStore(DatabaseHelper::instance()).getPhotoSources();
        return sources.isEmpty() ? -1 : sources.first().integer(u"photo_count");
    }
    void selectAll()
    {
        for (const CofraPhoto &photo : std::as_const(photos))
            state->selection.selectedPhotoPaths.insert(photo.filePath);
    }
};

// Each call builds a new store object over the same folder and manifest, which is what the thread
// test relies on.
PhotoTrashStore duplicateTrash()
{
    return PhotoTrashStore(PhotoTrashStore::Kind::Duplicate);
}

} // namespace

class TestPhotoTrash : public QObject {
    Q_OBJECT

private slots:
    // ---- The store ------------------------------------------------------------------

    void freeNames_data()
    {
        // Numbering starts at 2 because the plain name counts as the first. The number goes before
        // the last dot, so "a.b.tif" becomes "a.b (2).tif", and at the end when there is no dot.
        QTest::addColumn<QStringList>("occupied");
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("trashName");
        QTest::newRow("free") << QStringList{} << "IMG_0001.jpg"
                              << "IMG_0001.jpg";
        QTest::newRow("second") << QStringList{"IMG_0001.jpg"} << "IMG_0001.jpg"
                                << "IMG_0001 (2).jpg";
        QTest::newRow("third") << QStringList{"IMG_0001.jpg", "IMG_0001 (2).jpg"} << "IMG_0001.jpg"
                               << "IMG_0001 (3).jpg";
        QTest::newRow("no extension") << QStringList{"scan"} << "scan"
                                      << "scan (2)";
        QTest::newRow("last dot") << QStringList{"a.b.tif"} << "a.b.tif"
                                  << "a.b (2).tif";
    }
    void freeNames()
    {
        QFETCH(QStringList, occupied);
        QFETCH(QString, fileName);
        TestHome home;
        const PhotoTrashStore trash(PhotoTrashStore::Kind::Photo);
        const QString folder = trash.directory();
        for (const QString &name : occupied)
            writeAll(folder + u'/' + name, "x");
        // QTEST compares with the column of that name in the current data row.
        QTEST(QFileInfo(trash.uniqueTrashPath(fileName)).fileName(), "trashName");

        // Restores take " restored (n)" beside an occupied target.
        const QString target = home.writeFile(QStringLiteral("Pictures/") + fileName, "taken");
        // The extension keeps its dot, so the parts can be joined around the suffix: "a.b.tif"
        // gives "a.b" and ".tif", and the restored name is "a.b restored (2).tif".
        const auto [base, extension] = photoTrashSplitName(fileName);
        QCOMPARE(QFileInfo(PhotoTrashStore::uniqueRestorePath(target)).fileName(),
                 base + QStringLiteral(" restored (2)") + extension);
        // A path that is not occupied comes back unchanged, without any suffix.
        QCOMPARE(PhotoTrashStore::uniqueRestorePath(target + QStringLiteral(".free")),
                 target + QStringLiteral(".free"));
    }

    void emptyDuplicateTrashWritesAnEmptyManifest()
    {
        TestHome home;
        const PhotoTrashStore trash = duplicateTrash();
        // Merely listing the trash creates the manifest, so a reader of the file finds a valid
        // empty array afterwards.
        QVERIFY(trash.entries().isEmpty());
        QCOMPARE(readAll(trash.manifestFile()), QByteArray("[]"));
        QVERIFY(home.documents().length() > 0);
        QVERIFY(trash.directory().startsWith(home.documents() + QStringLiteral("/KeldmarkVeyra_CodeTest_Data/")));
    }

    void manifestIsWrittenInOrderWithTwoSpaces()
    {
        TestHome home;
        const PhotoTrashStore trash = duplicateTrash();
        // Neither path exists on disk: writing entries does not look at the files. The comparison
        // is byte for byte, so key order, indentation and the lack of a final newline are all part
        // of the format.
        trash.writeEntries({{QStringLiteral("/t/a.jpg"), QStringLiteral("/o/a.jpg"), 12}});
        QCOMPARE(readAll(trash.manifestFile()), QByteArray("[\n  {\n    \"trash_path\": \"/t/a.jpg\",\n    "
                                                           "\"original_path\": \"/o/a.jpg\",\n    "
                                                           "\"trashed_at_milliseconds\": 12\n  }\n]"));
    }

    // A manifest that does not decode is kept aside before it is rebuilt; bad elements
    // are skipped without a rewrite.
    void damagedDuplicateManifests_data()
    {
        QTest::addColumn<QByteArray>("manifest");
        // An empty original path means that the place of origin is unknown, which is what a
        // rebuild from the files in the folder has to offer.
        QTest::addColumn<QStringList>("originals"); // of the listed entries
        QTest::addColumn<bool>("keptAside");
        QTest::addColumn<bool>("rewritten");
        QTest::newRow("object at top level") << QByteArray(R"({"trash_path": "x"})") << QStringList{""} << true << true;
        QTest::newRow("not JSON") << QByteArray("[{\"trash_") << QStringList{""} << true << true;
        // The first two elements are dropped and the third is kept. The array as a whole decodes,
        // so the file stays untouched and no copy is put aside.
        QTest::newRow("one bad element") << QByteArray(
            R"([{"trash_path": 5}, 7, {"trash_path": "TRASH/b.jpg", "original_path": "/o/b.jpg",
                             "trashed_at_milliseconds": 3}])")
                                         << QStringList{"/o/b.jpg"} << false << false;
        // A time no integer holds is damage, not a number to cast.
        QTest::newRow("time past any integer") << QByteArray(
            R"([{"trash_path": "TRASH/b.jpg", "original_path": "/o/b.jpg", "trashed_at_milliseconds": 1e300}])")
                                               << QStringList{""} << true << true;
    }
    void damagedDuplicateManifests()
    {
        QFETCH(QByteArray, manifest);
        QFETCH(bool, keptAside);
        QFETCH(bool, rewritten);
        TestHome home;
        const PhotoTrashStore trash = duplicateTrash();
        const QString folder = trash.directory();
        // The one photo in the folder: a rebuilt manifest must list it, so each row ends with
        // exactly one entry.
        writeAll(folder + QStringLiteral("/b.jpg"), "b");
        // The folder is known only at run time, so the data rows carry a marker that is replaced
        // here. The changed bytes are also what the later comparisons expect.
        manifest.replace("TRASH", folder.toUtf8());
        writeAll(trash.manifestFile(), manifest);

        QStringList originals;
        // This call does the work under test: it reads the manifest and, where that fails, puts it
        // aside and rebuilds it.
        for (const PhotoTrashEntry &entry : trash.entries())
            originals.append(entry.originalPath);
        QTEST(originals, "originals");
        QCOMPARE(readAll(trash.manifestFile()) != manifest, rewritten);
        // The kept copy bears the manifest's name with a varying ending, hence the wildcard.
        const QStringList aside = QDir(folder).entryList({QStringLiteral("duplicate_trash_manifest.json.unreadable-*")},
                                                         QDir::Files);
        QCOMPARE(aside.size(), keptAside ? 1 : 0);
        if (keptAside)
            QCOMPARE(readAll(folder + u'/' + aside.first()), manifest);
        // The kept copy is no trash entry.
        QCOMPARE(trash.entries().size(), 1);
    }

    void unreadableManifestIsNeverWrittenOver()
    {
        TestHome home;
        const PhotoTrashStore trash = duplicateTrash();
        writeAll(trash.directory() + QStringLiteral("/a.jpg"), "a");
        // A folder in place of the file: it exists but cannot be read as a file.
        QVERIFY(QDir().mkpath(trash.manifestFile()));
        // Listing falls back to the files in the folder, so a.jpg is still shown although the
        // manifest cannot be read.
        QCOMPARE(trash.entries().size(), 1);
        // Recording a move would have to save a manifest built without the old entries, so it must
        // fail and not replace content it could not read.
        QVERIFY_THROWS_EXCEPTION(StateError, trash.recordMove(QStringLiteral("/o/c.jpg"), QStringLiteral("/t/c.jpg")));
        QVERIFY(QFileInfo(trash.manifestFile()).isDir());
    }

    void photoTrashTrustsItsFolder()
    {
        TestHome home;
        const PhotoTrashStore trash(PhotoTrashStore::Kind::Photo);
        const QString folder = trash.directory();
        writeAll(folder + QStringLiteral("/kept.jpg"), "k");
        writeAll(folder + QStringLiteral("/by-hand.jpg"), "h");
        // The three cases: kept.jpg has a file and an entry, gone.jpg has an entry but no file,
        // and by-hand.jpg has a file but no entry. The folder decides, so gone.jpg is dropped and
        // by-hand.jpg is listed without an original path.
        trash.writeEntries({{folder + QStringLiteral("/kept.jpg"), QStringLiteral("/o/kept.jpg"), 5},
                            {folder + QStringLiteral("/gone.jpg"), QStringLiteral("/o/gone.jpg"), 6}});
        QHash<QString, QString> originals;
        for (const PhotoTrashEntry &entry : trash.entries())
            originals.insert(QFileInfo(entry.trashPath).fileName(), entry.originalPath);
        QCOMPARE(originals, (QHash<QString, QString>{{"kept.jpg", "/o/kept.jpg"}, {"by-hand.jpg", ""}}));
    }

    // Updates of one manifest from several threads at once keep every entry.
    void concurrentRecordsLoseNothing()
    {
        TestHome home;
        const PhotoTrashStore trash = duplicateTrash();
        // Creates the empty manifest before the threads start, so they compete over updating it
        // and not over creating it.
        trash.entries();
        std::vector<std::thread> threads;
        // Each thread gets its own copy of t; a captured reference would follow the loop's counter
        // while it changes.
        for (int t = 0; t < 6; ++t)
            threads.emplace_back([t] {
                // Every record goes through a new store object, so whatever keeps the updates
                // apart has to be shared between objects. A lock inside one store would not be
                // enough.
                for (int i = 0; i < 15; ++i)
                    duplicateTrash().recordMove(QStringLiteral("/o/%1-%2.jpg").arg(t).arg(i),
                                                QStringLiteral("/t/%1-%2.jpg").arg(t).arg(i));
            });
        for (std::thread &thread : threads)
            thread.join();
        // 6 threads with 15 records each make 90. None of these files exist, so the Duplicate
        // store counts manifest entries without looking for the files, unlike the Photo store in
        // the test above.
        QCOMPARE(trash.entries().size(), 90);
    }

    void permanentDeleteStaysInsideTheTrash()
    {
        TestHome home;
        const PhotoTrashStore trash = duplicateTrash();
        const QString outside = home.writeFile(QStringLiteral("Pictures/keep.jpg"), "precious");
        // The manifest names a file outside the trash folder, as a damaged or hand-edited one
        // might.
        trash.writeEntries({{outside, QStringLiteral("/o/keep.jpg"), 1}});
        // The location is checked before anything is deleted: an entry in the manifest is not
        // enough, and both the file and its entry remain.
        QVERIFY_THROWS_EXCEPTION(StateError, trash.deletePermanently(trash.entries().first()));
        QVERIFY(QFileInfo::exists(outside));
        QCOMPARE(trash.entries().size(), 1);

        // Inside the folder: deleted, and an already missing file counts as deleted.
        const QString inside = trash.directory() + QStringLiteral("/copy.jpg");
        writeAll(inside, "c");
        // This entry was never recorded in the manifest; lying inside the folder is sufficient.
        QVERIFY(trash.deletePermanently({inside, QString(), 2}));
        QVERIFY(!QFileInfo::exists(inside));
        QVERIFY(trash.deletePermanently({inside, QString(), 2}));
    }

    void refusedRenameCopiesAndChecks()
    {
        TestHome home;
        // Returning false refuses the rename, which sends moveFile() to its other way: copy,
        // compare, then remove the original. Returning true lets the rename go on, and throwing
        // plays a failing disk.
        PhotoTrashStore::setRenameHook([](const QString &, const QString &) { return false; });
        const QString from = home.writeFile(QStringLiteral("a.jpg"), "original bytes");
        const QString to = home.path(QStringLiteral("b.jpg"));
        PhotoTrashStore::moveFile(from, to);
        QVERIFY(!QFileInfo::exists(from));
        QCOMPARE(readAll(to), QByteArray("original bytes"));

        // A copy that does not match is removed and the original stays.
        PhotoTrashStore::setCopyHook([](const QString &copy) {
            // One more byte makes the copy 15 bytes long against 14 in the original, so the check
            // after copying must notice it.
            QFile file(copy);
            if (file.open(QIODevice::Append))
                file.write("!");
        });
        // The rename is still refused by the first hook, so this move takes the copying way too,
        // now in the opposite direction. The original may be removed only after the copy has been
        // found equal.
        QVERIFY_THROWS_EXCEPTION(StateError, PhotoTrashStore::moveFile(to, from));
        QCOMPARE(readAll(to), QByteArray("original bytes"));
        QVERIFY(!QFileInfo::exists(from));
        PhotoTrashStore::setRenameHook({});
        PhotoTrashStore::setCopyHook({});
    }

    // ---- Moves into the Photo Trash -------------------------------------------------

    void batchCountsMovedAndNotMoved()
    {
        // One photo for each outcome: one moves, one has lost its file and one cannot be renamed.
        Fixture f({QStringLiteral("ok.jpg"), QStringLiteral("missing.jpg"), QStringLiteral("locked/ro.jpg")});
        // Only the file goes; the index row stays, so the page still offers the photo and finds
        // out during the move.
        QFile::remove(f.photos[1].filePath);
        // Root ignores folder permissions, so the read-only folder's refusal is injected.
        PhotoTrashStore::setRenameHook([](const QString &from, const QString &) -> bool {
            if (from.contains(u"/locked/"))
                throw StateError(QStringLiteral("Permission denied"));
            return true;
        });
        f.selectAll();
        // Attached before the move, because a spy records only the signals sent after its
        // creation.
        QSignalSpy messages(f.state.get(), &PhotosScreenState::message);
        f.state->trash().moveSelectedSearchPhotosToTrash(f.photos);
        // The question counts what is selected, including the photo whose file is already gone.
        QCOMPARE(f.prompts->titles, QStringList{"Move 3 photos to trash?"});
        // The counts, then why the last photo stayed in place.
        QCOMPARE(messages.last().first().toString(),
                 QStringLiteral("1 moved to Photo Trash. 2 could not be moved.\nPermission denied"));
        QCOMPARE(f.indexedPaths(), (QStringList{f.photos[2].filePath, f.photos[1].filePath})); // sorted
        // The moved photo's link to its source went with its index row.
        QCOMPARE(f.linkedPaths(), f.indexedPaths());
        // The count in the source's row has to follow the links: 3 photos less the one that moved.
        QCOMPARE(f.sourceCount(), 2);
        QCOMPARE(f.state->library.indexedPhotos.size(), 2);
        // The selection is emptied even for the two photos that stayed behind.
        QVERIFY(f.state->selection.selectedPhotoPaths.isEmpty());
        QCOMPARE(f.state->counts.photoTrashCount, 1);
        QVERIFY(QFileInfo::exists(f.photos[2].filePath));
    }

    // The program ended after a photo reached the Photo Trash and before its manifest entry
    // was written: the start-up's settling enters it in the manifest and takes it out of
    // the index; the photo whose move never began stays indexed.
    void aMovedPhotoWithoutItsManifestEntryLeavesTheIndex()
    {
        Fixture f({QStringLiteral("moved.jpg"), QStringLiteral("stayed.jpg")});
        const PhotoTrashStore trash(PhotoTrashStore::Kind::Photo);
        trash::PendingMoves moves;
        // Both moves are entered in the journal in the same way, so it alone cannot tell which of
        // them took place.
        for (const CofraPhoto &photo : f.photos) {
            const QString target = QDir(trash.directory()).filePath(photo.fileName);
            OrderedJson entry = OrderedJson::object();
            entry["trash_path"] = target;
            entry["original_path"] = photo.filePath;
            entry["trashed_at_milliseconds"] = 42;
            moves.append({photo.filePath, target, true, entry});
        }
        // The journal is written before any file moves, then only the first photo is moved. This
        // rebuilds the state left behind by a program that ended in between.
        trash::MoveJournal(trash.manifestFile()).write(moves);
        file_moves::moveFile(f.photos[0].filePath, moves[0].target);

        // Settling has to judge by the files: the first photo lies at its target and gets a
        // manifest entry, while the second is still at its source and its planned move is dropped.
        trash.settlePendingMoves();
        const PhotoTrashEntries entries = trash.entries();
        QCOMPARE(entries.size(), 1);
        QCOMPARE(entries.first().originalPath, f.photos[0].filePath);
        QCOMPARE(f.indexedPaths(), QStringList{f.photos[1].filePath});
        QCOMPARE(f.linkedPaths(), f.indexedPaths());
        QVERIFY(QFileInfo::exists(f.photos[1].filePath));
    }

    // The move of a selection ends with an error after the second of five files: both
    // moved photos keep their original paths and restore to them.
    void interruptedSelectionKeepsOriginalPaths()
    {
        Fixture f({"1.jpg", "2.jpg", "3.jpg", "4.jpg", "5.jpg"});
        int renames = 0;
        PhotoTrashStore::setRenameHook([&renames](const QString &, const QString &) -> bool {
            // Throws on the third rename, so photos 1 and 2 are already in the trash and 3 to 5
            // have not moved. The exception is not a StateError, so the move must cope with other
            // kinds too.
            if (++renames == 3)
                throw std::runtime_error("disk vanished");
            return true;
        });
        const PhotoCatalogMetadata record = [&] {
            PhotoCatalogMetadata r(f.photos[0].filePath);
            r.description = QStringLiteral("Kept with the photo");
            return r;
        }();
        // Catalogue data saved for the first photo, one of the two that will move; it is compared
        // after the interruption.
        DatabaseHelper::instance().photoMetadata().savePhotoCatalogMetadata(record);
        f.selectAll();
        f.state->trash().moveSelectedSearchPhotosToTrash(f.photos);
        PhotoTrashStore::setRenameHook({});

        const PhotoTrashEntries entries = f.state->trash().photoTrash().entries();
        QStringList originals;
        for (const PhotoTrashEntry &entry : entries)
            originals.append(entry.originalPath);
        originals.sort();
        QCOMPARE(originals, (QStringList{f.photos[0].filePath, f.photos[1].filePath}));
        QCOMPARE(f.indexedPaths(), (QStringList{f.photos[2].filePath, f.photos[3].filePath, f.photos[4].filePath}));
        // Moving a photo to the trash takes it out of the index but leaves its catalogue record
        // under the original path, so a restore to that path finds it again.
        QCOMPARE(DatabaseHelper::instance().photoMetadata().getAllPhotoCatalogMetadata(), QList{record});

        auto dialog = std::make_shared<PhotoTrashDialogState>(f.state->trash(), PhotoTrashStore::Kind::Photo);
        dialog->refresh();
        // Nothing is selected after a refresh, so one toggle selects both entries.
        dialog->toggleAll();
        dialog->restoreSelected();
        QVERIFY(QFileInfo::exists(f.photos[0].filePath));
        QVERIFY(QFileInfo::exists(f.photos[1].filePath));
        QVERIFY(dialog->entries().isEmpty());
    }

    void singleMoveAsksAndReports()
    {
        Fixture f({QStringLiteral("Pier.jpg")});
        QSignalSpy messages(f.state.get(), &PhotosScreenState::message);
        f.prompts->answer = false;
        // Starts empty, which tells a callback that never ran from one that reported false.
        std::optional<bool> moved;
        f.state->trash().movePhotoToTrash(f.photos[0], [&](bool m) { moved = m; });
        // Declining still calls back, with false, so the caller is not left waiting.
        QCOMPARE(moved, std::optional<bool>(false));
        QCOMPARE(f.prompts->titles, QStringList{"Move photo to trash?"});
        QVERIFY(f.prompts->texts.first().startsWith(QStringLiteral("\"Pier.jpg\" will be removed")));
        QVERIFY(QFileInfo::exists(f.photos[0].filePath));

        f.prompts->answer = true;
        f.state->trash().movePhotoToTrash(f.photos[0], [&](bool m) { moved = m; });
        QCOMPARE(moved, std::optional<bool>(true));
        QCOMPARE(messages.last().first().toString(),
                 QStringLiteral("Pier.jpg moved to Photo Trash. The original location was saved for restoration."));
        // The same photo again: its file has left the library, so the move reports failure through
        // both the callback and a message.
        f.state->trash().movePhotoToTrash(f.photos[0], [&](bool m) { moved = m; });
        QCOMPARE(moved, std::optional<bool>(false));
        QCOMPARE(messages.last().first().toString(), QStringLiteral("The source photo could not be found."));
    }

    // The gallery's, the single-photo screen's and the People screen's trash actions.
    void handOffsMovePhotos()
    {
        Fixture f({"a.jpg", "b.jpg", "c.jpg", "d.jpg"});
        PhotoGalleryActions &actions = f.gallery->actions();
        // The gallery's action takes no callback; its effect shows only in the final checks on
        // list, index and trash.
        actions.movePhotoToTrash(f.photos[0]);
        std::optional<bool> detail;
        actions.trashPhotoFromDetails(f.photos[1], [&](bool moved) { detail = moved; });
        QCOMPARE(detail, std::optional<bool>(true));
        std::optional<int> people;
        // A selected path that belongs to none of the moved photos, to show that the People
        // screen's move clears the whole selection.
        f.state->selection.selectedPhotoPaths.insert(QStringLiteral("/elsewhere.jpg"));
        actions.movePeoplePhotosToTrash({f.photos[2], f.photos[3]}, [&](int moved) { people = moved; });
        QCOMPARE(people, std::optional<int>(2));
        QCOMPARE(f.prompts->titles.last(), QStringLiteral("Move 2 photos to trash?"));
        QVERIFY(f.state->selection.selectedPhotoPaths.isEmpty());
        QVERIFY(f.state->library.indexedPhotos.isEmpty());
        QVERIFY(f.indexedPaths().isEmpty());
        QVERIFY(f.linkedPaths().isEmpty());
        // The source itself survives with a count of 0; had its row gone as well, sourceCount()
        // would say -1.
        QCOMPARE(f.sourceCount(), 0);
        QCOMPARE(f.state->trash().photoTrash().entries().size(), 4);
    }

    // A photo moved to the Photo Trash leaves the People screen at once: both follow the
    // one photo library model, which the move updates itself.
    void trashedPhotosLeaveThePeopleScreen()
    {
        Fixture f({"a.jpg", "b.jpg"});
        PhotoCatalogByPath catalog;
        for (const CofraPhoto &photo : std::as_const(f.photos)) {
            PhotoCatalogMetadata record(photo.filePath);
            record.people = QStringList{QStringLiteral("Ann")};
            catalog.insert(photo.filePath, record);
        }
        // The People screen is given nothing directly. It reads photos and catalogue from the
        // model, so both must be set before load().
        f.state->model().setPhotos(f.photos);
        f.state->model().setCatalog(catalog);
        KnownPeopleState people;
        people.load();
        // Loading finishes later, so the test waits for it; otherwise the photos counted below
        // could still be missing.
        QTRY_VERIFY_WITH_TIMEOUT(!people.loading(), 20000);
        // Created after loading has ended, so the signals it holds come from the trash move and
        // not from the first load.
        QSignalSpy changed(&people, &KnownPeopleState::changed);
        QCOMPARE(people.photosForPerson(QStringLiteral("Ann")).size(), 2);

        f.state->trash().movePhotoToTrash(f.photos[0]);
        // Checked without waiting: the change has to arrive while the move call is still running.
        QVERIFY(!changed.isEmpty());
        const QList<CofraPhoto> left = people.photosForPerson(QStringLiteral("Ann"));
        QCOMPARE(left.size(), 1);
        QCOMPARE(left.first().filePath, f.photos[1].filePath);
    }

    // ---- The dialogs ----------------------------------------------------------------

    void restoreSelectedCountsOnlyRestored()
    {
        Fixture f;
        const PhotoTrashStore trash(PhotoTrashStore::Kind::Photo);
        const QString folder = trash.directory();
        // Another photo already occupies the original place, so the restore must choose a free
        // name beside it.
        const QString original = f.home.writeFile(QStringLiteral("Pictures/IMG_0001.jpg"), "occupant");
        writeAll(folder + QStringLiteral("/IMG_0001.jpg"), "returning");
        writeAll(folder + QStringLiteral("/lost.jpg"), "no origin");
        // Only IMG_0001.jpg gets an entry. The file lost.jpg is found in the folder without an
        // original path, so it is listed but cannot be restored.
        trash.recordMove(original, folder + QStringLiteral("/IMG_0001.jpg"));

        auto dialog = std::make_shared<PhotoTrashDialogState>(f.state->trash(), PhotoTrashStore::Kind::Photo);
        QSignalSpy messages(dialog.get(), &PhotoTrashDialogState::message);
        dialog->refresh();
        QCOMPARE(dialog->subtitle(), QStringLiteral("2 recoverable photos"));
        dialog->toggleAll();
        QCOMPARE(dialog->selectAllLabel(), QStringLiteral("Clear All"));
        QCOMPARE(dialog->restoreLabel(), QStringLiteral("Restore (2)"));
        dialog->restoreSelected();
        // Two were selected, but the report counts the one that really returned.
        QCOMPARE(messages.last().first().toString(), QStringLiteral("1 photo restored."));
        // The selection is cleared although lost.jpg is still in the list.
        QVERIFY(dialog->selection().isEmpty());
        QCOMPARE(dialog->entries().size(), 1);
        QCOMPARE(PhotoTrashDialogState::originalText(dialog->entries().first()),
                 QStringLiteral("Original location unavailable"));
        QCOMPARE(readAll(original), QByteArray("occupant"));
        QCOMPARE(readAll(f.home.path(QStringLiteral("Pictures/IMG_0001 restored (2).jpg"))), QByteArray("returning"));
    }

    // The two trashes word their question differently, also between one photo and several, while
    // the report afterwards is the same for both.
    void deleteQuestions_data()
    {
        QTest::addColumn<bool>("photoTrash");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("report");
        QTest::newRow("photo, one") << true << 1 << "Permanently delete 1 photo?"
                                    << "1 photo permanently deleted.";
        QTest::newRow("photo, three") << true << 3 << "Permanently delete 3 photos?"
                                      << "3 photos permanently deleted.";
        QTest::newRow("duplicate, one") << false << 1 << "Delete selected photo permanently?"
                                        << "1 photo permanently deleted.";
        QTest::newRow("duplicate, three") << false << 3 << "Delete 3 selected photos permanently?"
                                          << "3 photos permanently deleted.";
    }
    void deleteQuestions()
    {
        QFETCH(bool, photoTrash);
        QFETCH(int, count);
        Fixture f;
        const PhotoTrashStore trash(photoTrash ? PhotoTrashStore::Kind::Photo : PhotoTrashStore::Kind::Duplicate);
        for (int i = 0; i < count; ++i) {
            // The files are created inside the store's own folder, since a permanent delete
            // refuses paths outside it.
            const QString path = trash.directory() + QStringLiteral("/%1.jpg").arg(i);
            writeAll(path, "x");
            trash.recordMove(QStringLiteral("/o/%1.jpg").arg(i), path);
        }
        // The dialog works through the page's trash object, so its question reaches the fixture's
        // recording prompts.
        auto dialog = std::make_shared<PhotoTrashDialogState>(f.state->trash(), trash.kind());
        QSignalSpy messages(dialog.get(), &PhotoTrashDialogState::message);
        dialog->refresh();
        dialog->toggleAll();
        dialog->deleteSelected();
        QTEST(f.prompts->titles.first(), "title");
        QTEST(messages.last().first().toString(), "report");
        QVERIFY(trash.entries().isEmpty());
    }

    // A Duplicate Trash restore puts the copy back in the page's list from the index.
    void duplicateRestoreReloadsTheList()
    {
        Fixture f({QStringLiteral("copy.jpg")});
        // Moves the file without going through the page, so the page's list does not learn of it
        // and is emptied by hand below.
        const QString trashPath = PhotoTrashMoves::movePhotoFileToDuplicateTrash(f.photos[0]);
        QVERIFY(!trashPath.isEmpty());
        f.state->library.indexedPhotos.clear();
        auto dialog = std::make_shared<PhotoTrashDialogState>(f.state->trash(), PhotoTrashStore::Kind::Duplicate);
        dialog->refresh();
        QCOMPARE(dialog->subtitle(), QStringLiteral("1 recoverable photo"));
        dialog->restoreOne(dialog->entries().first());
        QVERIFY(QFileInfo::exists(f.photos[0].filePath));
        // The list was empty before, so the photo can only have come back by reloading from the
        // index, where its row has to be present again.
        QCOMPARE(f.state->library.indexedPhotos.size(), 1);
        QVERIFY(dialog->entries().isEmpty());
        QVERIFY(f.counts->loads > 0);
    }
};

// Page and dialog states are tested without widgets, so a core application without a display is
// enough.
QTEST_GUILESS_MAIN(TestPhotoTrash)
#include "tst_photo_trash.moc"
