/*
 * Checks that files survive whole when a write, a move into a trash, a restore or a permanent
 * deletion fails or is refused. Faults come in through the hooks of durable_file and file_moves,
 * which HookReset clears when a test that sets them ends. AnyTrash gives the four trashes the same
 * few calls, so two table-driven tests can run the same steps over all of them, while the last two
 * tests use PhotoTrashStore directly. Each test creates a TestHome before it touches a file, then
 * judges the outcome by the bytes on disk, folder listings and the trash's own entries.
 */
#include "core/durable_file.h"
#include "core/errors.h"
#include "core/file_moves.h"
#include "core/standard_folders.h"
#include "database/database_helper.h"
#include "database/document_store.h"
#include "support/test_home.h"
#include "trash/document_trash.h"
#include "trash/photo_trash_store.h"
#include "trash/trash_moves.h"
#include "trash/video_trash.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

namespace {

// Gives an empty array when the file cannot be opened, so a missing file and an empty one look the
// same. A comparison that relies on it needs a check elsewhere that the file had content.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Bytes that differ from file to file and from place to place within a file.
QByteArray patterned(qint64 size, int seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    // The same size and seed give the same bytes, so a test can call this again for the expected
    // content instead of keeping a copy. The unsigned arithmetic wraps at 32 bits by design.
    quint32 state = quint32(seed) * 2654435761u + 1;
    for (qint64 i = 0; i < size; ++i) {
        state = state * 1664525u + 1013904223u;
        // Takes the top byte of the state, because the low bits of this kind of generator repeat
        // after short cycles.
        bytes[i] = char(state >> 24);
    }
    return bytes;
}

// The files of a folder that are not a trash's own bookkeeping.
QStringList visibleFiles(const QString &folder, const QString &manifestName)
{
    QStringList names;
    // Hidden and system entries are asked for so that a leftover cannot escape the listing.
    // Partial copies are kept in the result even if the trash counts them as bookkeeping, so one
    // left behind makes the caller's comparison fail.
    for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System))
        if (!trash::isBookkeepingName(name, manifestName) || file_moves::isPartialName(name))
            names.append(name);
    return names;
}

// Puts the hooks back whatever a test did.
struct HookReset {
    // A failed QVERIFY or QCOMPARE returns from the test at once, so clearing the hooks in a
    // destructor is what keeps a fault from leaking into the next row.
    ~HookReset()
    {
        durable_file::setFaultHook({});
        file_moves::setRenameHook({});
        file_moves::setCopyHook({});
    }
};

// The hooks return this text as the cause of a fault, and the tests then look for it in the error
// that reaches the caller.
const QString kDiskFull = QStringLiteral("No space left on device");

// Travels through the test tables as an int and is cast back to TrashKind in the test body.
enum class TrashKind { Photo, Duplicate, Video, Document };

// One trash of the four behind the same small interface, for the tables below.
struct AnyTrash {
    TrashKind kind;
    // Held by reference, so the TestHome must outlive this object. Only act() uses it, for the
    // Library folder that a photo restore takes as its second argument.
    TestHome &home;

    QString folder() const
    {
        switch (kind) {
        case TrashKind::Photo:
            return PhotoTrashStore(PhotoTrashStore::Kind::Photo).directory();
        case TrashKind::Duplicate:
            return PhotoTrashStore(PhotoTrashStore::Kind::Duplicate).directory();
        case TrashKind::Video:
            return video_trash::trashDirectory();
        case TrashKind::Document:
            return documents::DocumentTrash(StandardFolders::documents(), DatabaseHelper::instance()).directory();
        }
        // Reached only if the int from a table matches no enumerator.
        return {};
    }
    QString manifest() const
    {
        switch (kind) {
        case TrashKind::Photo:
            return PhotoTrashStore(PhotoTrashStore::Kind::Photo).manifestFile();
        case TrashKind::Duplicate:
            return PhotoTrashStore(PhotoTrashStore::Kind::Duplicate).manifestFile();
        case TrashKind::Video:
            return video_trash::manifestFile();
        case TrashKind::Document:
            return documents::DocumentTrash(StandardFolders::documents(), DatabaseHelper::instance()).manifestPath();
        }
        return {};
    }
    // Moves the file in; "" when it moved, else the failure's text.
    QString moveIn(const QString &path) const
    {
        // The trashes report failure in different ways: the photo store in its result, the video
        // trash by a count, the document trash by an exception. All of them become one string
        // here, where empty means moved.
        try {
            switch (kind) {
            case TrashKind::Photo:
            case TrashKind::Duplicate: {
                const auto which = kind == TrashKind::Photo ? PhotoTrashStore::Kind::Photo
                                                            : PhotoTrashStore::Kind::Duplicate;
                // A batch of one file, so an empty moved list means that this file failed and the
                // first failure holds its reason.
                const trash::BatchResult result = PhotoTrashStore(which).moveIntoTrash(
                    {{path, QFileInfo(path).fileName()}});
                if (result.moved.isEmpty())
                    return result.failures.isEmpty() ? QStringLiteral("not moved") : result.failures.first().reason;
                return {};
            }
            case TrashKind::Video: {
                VideoFile video;
                video.path = path;
                // The count says only how many videos moved, so the cause of a failure is lost
                // here and the text is a fixed one.
                return video_trash::moveVideosToTrash({video}) == 1 ? QString() : QStringLiteral("not moved");
            }
            case TrashKind::Document: {
                DocumentRecord record;
                record.title = QStringLiteral("Letter");
                record.filePath = path;
                // The record must be in the database before the move, because the trash is handed
                // the record with its id. Every call therefore adds a document, even when the move
                // then fails.
                record.id = DatabaseHelper::instance().documents().insertDocument(record);
                documents::DocumentTrash(StandardFolders::documents(), DatabaseHelper::instance()).moveToTrash(record);
                return {};
            }
            }
        } catch (const std::exception &error) {
            return errorText(error);
        }
        return QStringLiteral("unknown trash");
    }
    // Restores (or, with restore false, deletes for good) an entry naming trashPath and
    // originalPath; whether it was accepted (an exception counts as refused).
    bool act(bool restore, const QString &trashPath, const QString &originalPath) const
    {
        // The entries are built straight from the two paths and not taken from a listing, so a
        // test can name any path it likes, including ones that never went into a trash.
        try {
            switch (kind) {
            case TrashKind::Photo:
            case TrashKind::Duplicate: {
                const PhotoTrashStore trash(kind == TrashKind::Photo ? PhotoTrashStore::Kind::Photo
                                                                     : PhotoTrashStore::Kind::Duplicate);
                const PhotoTrashEntry entry{trashPath, originalPath, 1};
                // A photo restore answers with the path it restored to, empty when refused, while
                // a deletion answers with a bool. Both are brought down to accepted or not.
                return restore ? !trash.restore(entry, home.path("Library")).isEmpty() : trash.deletePermanently(entry);
            }
            case TrashKind::Video: {
                video_trash::Entry entry = video_trash::Entry::object();
                entry["originalPath"] = originalPath.toStdString();
                entry["trashPath"] = trashPath.toStdString();
                return restore ? video_trash::restoreEntry(entry) : video_trash::deleteEntryPermanently(entry);
            }
            case TrashKind::Document: {
                documents::TrashEntry entry;
                entry.insert(QStringLiteral("originalPath"), originalPath);
                entry.insert(QStringLiteral("trashPath"), trashPath);
                documents::DocumentTrash trash(StandardFolders::documents(), DatabaseHelper::instance());
                return restore ? trash.restore(entry) : trash.deletePermanently(entry);
            }
            }
        } catch (const std::exception &) {
        }
        // Reached after a caught exception, or for a kind outside the enum.
        return false;
    }
};

} // namespace

// Qt Test runs each private slot as a test of its own, and a slot with a _data partner once for
// every row that partner adds.
class TestTrashMoves : public QObject {
    Q_OBJECT

private slots:
    // A whole-file write either lands or leaves the old file as it was, and says why.
    void durableWritesKeepTheOldFileOnFailure_data()
    {
        QTest::addColumn<int>("stage");
        QTest::addColumn<qint64>("size");
        QTest::newRow("open") << int(durable_file::Stage::Open) << qint64(100);
        QTest::newRow("first write") << int(durable_file::Stage::Write) << qint64(100);
        // 3 << 20 is 3145728 bytes, above the 1 << 20 limit in the hook, so this row alone lets
        // the first write pass and fails a later one.
        QTest::newRow("a later write") << int(durable_file::Stage::Write) << qint64(3 << 20);
        QTest::newRow("flush") << int(durable_file::Stage::Flush) << qint64(100);
        QTest::newRow("rename") << int(durable_file::Stage::Rename) << qint64(100);
    }
    void durableWritesKeepTheOldFileOnFailure()
    {
        QFETCH(int, stage);
        QFETCH(qint64, size);
        HookReset reset;
        TestHome home;
        const QString path = home.writeFile(QStringLiteral("Data/list.json"), "[\"old\"]");
        // A text returned from the hook makes that step fail with it, and an empty string lets the
        // step go on.
        durable_file::setFaultHook([stage, size](durable_file::Stage at, const QString &, qint64 offset) {
            // With 100 bytes, later is false and the fault strikes at offset 0. With 3 MiB it
            // waits for an offset above 0, when part of the new content has already been written.
            const bool later = size > (1 << 20);
            if (int(at) == stage && (!later || offset > 0))
                return kDiskFull;
            return QString();
        });
        try {
            durable_file::write(path, patterned(size, 1));
            QFAIL("the write reported success");
        } catch (const StateError &error) {
            QVERIFY2(errorText(error).contains(kDiskFull), qPrintable(errorText(error)));
        }
        QCOMPARE(readAll(path), QByteArray("[\"old\"]"));
        // Hidden files are listed too, so a temporary file left beside list.json would fail this
        // comparison.
        QCOMPARE(QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files | QDir::Hidden), QStringList{"list.json"});

        // The same path must still be writable after the failure. Seed 2 gives other bytes than
        // the failed attempt's seed 1, so the two contents cannot be confused.
        durable_file::setFaultHook({});
        const QByteArray next = patterned(size, 2);
        durable_file::write(path, next);
        QCOMPARE(readAll(path), next);
    }

    // A copy that fails at its start, in its middle or at its final flush, and a manifest
    // write that fails: on every trash the file stays whole at its place, no fragment is
    // left or listed, the manifest is as it was, and the failure names the cause.
    void failedMovesLeaveTheSourceAndTheManifest_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("fault");
        const QList<std::pair<TrashKind, const char *>> kinds = {{TrashKind::Photo, "photo"},
                                                                 {TrashKind::Duplicate, "duplicate"},
                                                                 {TrashKind::Video, "video"},
                                                                 {TrashKind::Document, "document"}};
        // Photo, duplicate and document get five rows each and video gets two, which makes 17.
        for (const auto &[kind, name] : kinds) {
            // The Video Trash moves by a rename only: it has no copy to fail.
            if (kind != TrashKind::Video) {
                QTest::newRow(qPrintable(QStringLiteral("%1, copy start").arg(QLatin1String(name))))
                    << int(kind) << QStringLiteral("copy start");
                QTest::newRow(qPrintable(QStringLiteral("%1, copy middle").arg(QLatin1String(name))))
                    << int(kind) << QStringLiteral("copy middle");
                QTest::newRow(qPrintable(QStringLiteral("%1, copy flush").arg(QLatin1String(name))))
                    << int(kind) << QStringLiteral("copy flush");
            }
            QTest::newRow(qPrintable(QStringLiteral("%1, manifest write").arg(QLatin1String(name))))
                << int(kind) << QStringLiteral("manifest");
            QTest::newRow(qPrintable(QStringLiteral("%1, journal write").arg(QLatin1String(name))))
                << int(kind) << QStringLiteral("journal");
        }
    }
    void failedMovesLeaveTheSourceAndTheManifest()
    {
        QFETCH(int, kind);
        QFETCH(QString, fault);
        HookReset reset;
        TestHome home;
        const AnyTrash trash{TrashKind(kind), home};
        // One earlier move, so that there is a manifest to keep.
        const QString earlier = home.writeFile(QStringLiteral("Library/earlier.jpg"), patterned(500, 7));
        QCOMPARE(trash.moveIn(earlier), QString());
        const QByteArray manifestBefore = readAll(trash.manifest());
        // Without this check, an unreadable manifest would compare equal to another unreadable one
        // further down.
        QVERIFY(!manifestBefore.isEmpty());

        const QByteArray bytes = patterned(3 << 20, 3); // three pieces of the copy
        const QString source = home.writeFile(QStringLiteral("Library/Scans/big.jpg"), bytes);
        const QString manifest = trash.manifest();
        const QString journal = trash::MoveJournal(manifest).path();
        // Refusing the rename forces the move to copy instead. A rename that worked would never
        // reach the open, write and flush stages where the copy rows place their faults.
        if (fault.startsWith(QStringLiteral("copy")))
            file_moves::setRenameHook([](const QString &, const QString &) { return false; });
        // The hook captures by reference, so it is valid only while fault, manifest and journal
        // are in scope. It matches the bookkeeping by exact path, whatever the stage.
        durable_file::setFaultHook([&](durable_file::Stage stage, const QString &path, qint64 offset) {
            if (fault == QStringLiteral("manifest") && path == manifest)
                return kDiskFull;
            if (fault == QStringLiteral("journal") && path == journal)
                return kDiskFull;
            // Lets the bookkeeping writes through before the copy faults are considered. Otherwise
            // "copy start" would already fail on opening the journal or the manifest and would not
            // test the copy.
            if (path == manifest || path == journal)
                return QString();
            if (fault == QStringLiteral("copy start") && stage == durable_file::Stage::Open)
                return kDiskFull;
            if (fault == QStringLiteral("copy middle") && stage == durable_file::Stage::Write && offset > 0)
                return kDiskFull;
            if (fault == QStringLiteral("copy flush") && stage == durable_file::Stage::Flush)
                return kDiskFull;
            return QString();
        });
        const QString failure = trash.moveIn(source);
        // The hooks come off before the checks, because listing a trash can itself settle
        // leftovers and must then work on real files without faults.
        durable_file::setFaultHook({});
        file_moves::setRenameHook({});

        // The video trash gives no cause, so for it any failure text is enough.
        QVERIFY2(failure.contains(kDiskFull) || (TrashKind(kind) == TrashKind::Video && !failure.isEmpty()),
                 qPrintable(failure));
        QCOMPARE(readAll(source), bytes);
        QCOMPARE(readAll(trash.manifest()), manifestBefore);
        // partial copies count as visible here, so this also proves that no fragment of big.jpg
        // stayed in the trash folder.
        QCOMPARE(visibleFiles(trash.folder(), QFileInfo(manifest).fileName()), QStringList{"earlier.jpg"});
        if (TrashKind(kind) == TrashKind::Photo || TrashKind(kind) == TrashKind::Duplicate) {
            const auto which = TrashKind(kind) == TrashKind::Photo ? PhotoTrashStore::Kind::Photo
                                                                   : PhotoTrashStore::Kind::Duplicate;
            // A new store object reads the entries again, so the answer does not come from the
            // object that made the failed move.
            const PhotoTrashEntries entries = PhotoTrashStore(which).entries();
            QCOMPARE(entries.size(), 1);
            QCOMPARE(entries.first().originalPath, earlier);
        }
        // Two records were inserted, one by each moveIn(). The earlier one left the list when its
        // file went into the trash.
        if (TrashKind(kind) == TrashKind::Document)
            QCOMPARE(DatabaseHelper::instance().documents().getDocuments().size(), 1); // the big one's record stays
    }

    // Restore and permanent deletion accept only a file of the trash's own folder: a path
    // elsewhere, one that climbs out with "..", a link out of the folder, a missing file
    // outside it, a file in a subfolder of the trash, one in a sibling folder whose name
    // starts with the trash folder's, and the trash's own manifest and journal are refused on
    // every trash and move or delete nothing.
    void restoresAndDeletionsStayInTheirFolder_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("path");
        for (const auto &[kind, name] : QList<std::pair<TrashKind, const char *>>{{TrashKind::Photo, "photo"},
                                                                                  {TrashKind::Duplicate, "duplicate"},
                                                                                  {TrashKind::Video, "video"},
                                                                                  {TrashKind::Document, "document"}}) {
            // Eight paths for each of four trashes make 32 rows.
            for (const char *path : {"outside", "dot-dot", "link out", "missing outside", "subfolder",
                                     "sibling with the same start", "manifest", "journal"})
                QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(QLatin1String(name), QLatin1String(path))))
                    << int(kind) << QString::fromLatin1(path);
        }
    }
    void restoresAndDeletionsStayInTheirFolder()
    {
        QFETCH(int, kind);
        QFETCH(QString, path);
        TestHome home;
        const AnyTrash trash{TrashKind(kind), home};
        const QString folder = trash.folder();
        const QString live = home.writeFile(QStringLiteral("Library/Holiday/live.jpg"), patterned(300, 5));
        // Nothing exists at this path beforehand, so a file there at the end means that a restore
        // was carried out.
        const QString original = home.path(QStringLiteral("Elsewhere/moved-here.jpg"));
        QString trashPath;
        if (path == QStringLiteral("outside")) {
            trashPath = live;
        } else if (path == QStringLiteral("dot-dot")) {
            const QString up = QDir(folder).relativeFilePath(live);
            QVERIFY(up.startsWith(QStringLiteral("..")));
            // Joined as plain text, so the path begins with the trash folder's own path, and only
            // resolving the ".." parts shows that it leads to live.jpg.
            trashPath = folder + QDir::separator() + up;
        } else if (path == QStringLiteral("link out")) {
            // The link itself lies directly in the trash folder under an ordinary name; only its
            // target is outside.
            trashPath = QDir(folder).filePath(QStringLiteral("link.jpg"));
            QVERIFY(QFile::link(live, trashPath));
        } else if (path == QStringLiteral("missing outside")) {
            trashPath = home.path(QStringLiteral("Library/Holiday/gone.jpg"));
        } else if (path == QStringLiteral("subfolder")) {
            trashPath = QDir(folder).filePath(QStringLiteral("inner/kept.jpg"));
        } else if (path == QStringLiteral("sibling with the same start")) {
            // For a folder "x/trash" this gives "x/trash-old/kept.jpg", which begins with the same
            // characters without lying inside the folder.
            trashPath = QDir(folder + QStringLiteral("-old")).filePath(QStringLiteral("kept.jpg"));
        } else {
            // The bookkeeping exists once a file went in.
            QCOMPARE(trash.moveIn(home.writeFile(QStringLiteral("Library/Holiday/in.jpg"), patterned(200, 6))),
                     QString());
            trashPath = trash.manifest();
            if (path == QStringLiteral("journal")) {
                trashPath = trash::MoveJournal(trash.manifest()).path();
                // Written by hand as an empty JSON array, so that the path names a real file
                // whether or not the move left a journal.
                QFile journal(trashPath);
                QVERIFY(journal.open(QIODevice::WriteOnly));
                journal.write("[]");
            }
        }
        const bool inTrashFolders = path == QStringLiteral("subfolder") || path.startsWith(QStringLiteral("sibling"));
        // The file is really created, so a refusal must come from where it lies and not from its
        // absence. Leaving the block closes it, which puts its bytes on disk before they are read
        // below.
        if (inTrashFolders) {
            QVERIFY(QDir().mkpath(QFileInfo(trashPath).absolutePath()));
            QFile kept(trashPath);
            QVERIFY(kept.open(QIODevice::WriteOnly));
            kept.write(patterned(100, 7));
        }
        const QByteArray before = readAll(trashPath);
        QVERIFY(!trash.act(true, trashPath, original));
        QVERIFY(!trash.act(false, trashPath, original));
        // The rows "outside", "dot-dot" and "link out" all lead to this file, so its unchanged
        // bytes show that neither call reached it.
        QCOMPARE(readAll(live), patterned(300, 5));
        QVERIFY(!QFileInfo::exists(original));
        if (inTrashFolders || path == QStringLiteral("manifest"))
            QCOMPARE(readAll(trashPath), before);
    }

    // A restore never writes over a file at the original path, and a batch gives files of
    // the same name free names of their own.
    void restoresNeverOverwrite()
    {
        TestHome home;
        const PhotoTrashStore trash(PhotoTrashStore::Kind::Photo);
        const QString first = home.writeFile(QStringLiteral("Library/a/IMG_0001.jpg"), "one");
        const QString second = home.writeFile(QStringLiteral("Library/b/IMG_0001.jpg"), "two");
        // Both files ask for the same name. The first keeps IMG_0001.jpg and the second gets the
        // next free one, "IMG_0001 (2).jpg".
        const trash::BatchResult result = trash.moveIntoTrash({{first, "IMG_0001.jpg"}, {second, "IMG_0001.jpg"}});
        QCOMPARE(result.moved.size(), 2);
        QCOMPARE(QFileInfo(result.moved[1].target).fileName(), QStringLiteral("IMG_0001 (2).jpg"));
        // Occupies the original path after the move, so the restore below has to find another
        // name.
        home.writeFile(QStringLiteral("Library/a/IMG_0001.jpg"), "new one");
        PhotoTrashEntry entry;
        // Looks the entry up by its original path, so the test does not depend on the order of the
        // listing.
        for (const PhotoTrashEntry &e : trash.entries())
            if (e.originalPath == first)
                entry = e;
        const QString restored = trash.restore(entry);
        QCOMPARE(QFileInfo(restored).fileName(), QStringLiteral("IMG_0001 restored (2).jpg"));
        QCOMPARE(readAll(first), QByteArray("new one"));
        QCOMPARE(readAll(restored), QByteArray("one"));
    }

    // What an interrupted batch leaves behind is settled at the next listing: a file that
    // reached the trash keeps its original path, one still in place is dropped, and a whole
    // copy beside its intact source (or a partial copy) goes.
    void interruptedMovesAreSettled()
    {
        TestHome home;
        const PhotoTrashStore trash(PhotoTrashStore::Kind::Duplicate);
        const QString folder = trash.directory();
        const QString arrived = home.writeFile(QStringLiteral("Library/arrived.jpg"), "arrived");
        const QString stayed = home.writeFile(QStringLiteral("Library/stayed.jpg"), "stayed");
        const QString copied = home.writeFile(QStringLiteral("Library/copied.jpg"), "copied");
        const QString partial = home.writeFile(QStringLiteral("Library/partial.jpg"), "partial");
        // Builds the journal of a batch of four by hand. Nothing is moved through the store in
        // this test, so the original path found at the end can only have come from this journal.
        trash::PendingMoves moves;
        for (const QString &path : {arrived, stayed, copied, partial}) {
            const QString target = QDir(folder).filePath(QFileInfo(path).fileName());
            OrderedJson entry = OrderedJson::object();
            entry["trash_path"] = target;
            entry["original_path"] = path;
            entry["trashed_at_milliseconds"] = 42;
            moves.append({path, target, true, entry});
        }
        // The journal goes first and the files after it, which gives the state of a batch cut off
        // midway. By index, 0 has arrived, 1 is untouched, 2 exists whole on both sides and 3 has
        // only a partial copy.
        trash::MoveJournal(trash.manifestFile()).write(moves);
        file_moves::moveFile(arrived, moves[0].target);
        QFile::copy(copied, moves[2].target);
        // writeFile() is given paths relative to the home, so the absolute partial path is
        // converted first.
        home.writeFile(QDir(home.root()).relativeFilePath(file_moves::partialPath(moves[3].target)), "part");

        // Listing the entries is what triggers the settling; no other call is needed.
        const PhotoTrashEntries entries = trash.entries();
        QCOMPARE(entries.size(), 1);
        QCOMPARE(entries.first().trashPath, moves[0].target);
        QCOMPARE(entries.first().originalPath, arrived);
        QVERIFY(QFileInfo::exists(stayed) && QFileInfo::exists(copied) && QFileInfo::exists(partial));
        QCOMPARE(visibleFiles(folder, QStringLiteral("duplicate_trash_manifest.json")), QStringList{"arrived.jpg"});
        // The journal goes once its moves are settled, so a later listing does not work through
        // them again.
        QVERIFY(!QFileInfo::exists(trash::MoveJournal(trash.manifestFile()).path()));
    }
};

// Runs the tests with a QCoreApplication, so no display is needed. The .moc include must follow
// because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestTrashMoves)
#include "tst_trash_moves.moc"
