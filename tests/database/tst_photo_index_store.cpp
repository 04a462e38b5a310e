/*
 * Tests the store that keeps photo sources, the index of their photos and the links between the
 * two. A typical test adds a source, merges a scan into it with replaceIndexedPhotosForSource()
 * and then checks the merge's result, the tables or the notices sent. Photos a scan did not find
 * stay in the index. A merge may be given a snapshot of the index read earlier, which it relies on
 * only while nothing was written since. Each test gets a fresh TestHome and a sink that gathers
 * diagnostic lines, and cleanup() releases both.
 */
#include "catalog_rows.h"
#include "core/diagnostics.h"
#include "core/errors.h"
#include "core/sql/sql_factory.h"
#include "database/catalog_changes.h"
#include "database/database_helper.h"
#include "database/face_scan_store.h"
#include "database/photo_index_store.h"
#include "database/photo_metadata_store.h"
#include "support/test_home.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>

namespace {

CofraPhoto photo(const QString &path, qint64 size = 100, qint64 modified = 1000, const QString &folder = {})
{
    CofraPhoto p;
    p.filePath = path;
    p.fileName = path.section(QLatin1Char('/'), -1);
    p.extension = QStringLiteral(".jpg");
    p.fileSize = size;
    p.modifiedMilliseconds = modified;
    p.relativeFolder = folder;
    return p;
}

// Names run from IMG_0 to IMG_(count - 1), so a longer scan of the same root starts with the
// photos of a shorter one. Tests cut pieces out with mid() to model a first scan and a later
// rescan.
QList<CofraPhoto> scan(const QString &root, int count)
{
    QList<CofraPhoto> photos;
    for (int i = 0; i < count; ++i)
        photos.append(photo(QStringLiteral("%1/IMG_%2.jpg").arg(root).arg(i)));
    return photos;
}

} // namespace

class TestPhotoIndexStore : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TestHome> m_home;
    // Lines sent to the diagnostics sink during the current test. An empty list shows that a merge
    // had nothing to report.
    QStringList m_diagnostics;
    DatabaseHelper &db() { return DatabaseHelper::instance(); }
    PhotoIndexStore store() { return db().photoIndex(); }

    // Rows changed on the catalog connection since it was opened.
    qint64 totalChanges() { return db().scalar(QStringLiteral("SELECT total_changes()")).integer(); }
    // The table name is joined into the SQL, so it must be a plain, existing name.
    qint64 count(const QString &table)
    {
        return db().scalar(QStringLiteral("SELECT COUNT(*) FROM ") + table).integer();
    }
    // Takes the first row without a check, so the id must belong to a stored source.
    SqlRow source(qint64 id)
    {
        return db().rawQuery(QStringLiteral("SELECT * FROM photo_sources WHERE id = ?"), {id}).first();
    }
    // A photo's id changes when its row is rewritten, so comparing two of these maps shows which
    // rows were left alone. Photos read from the index have an id, which the dereference relies
    // on.
    QHash<QString, qint64> idsByPath()
    {
        QHash<QString, qint64> ids;
        for (const CofraPhoto &p : store().getIndexedPhotos())
            ids.insert(p.filePath, *p.id);
        return ids;
    }

private slots:
    void init()
    {
        m_home = std::make_unique<TestHome>();
        m_diagnostics.clear();
        // The sink captures this fixture and adds to its list, so cleanup() has to replace it
        // before the fixture goes away.
        diagnostics::setSinkForTesting([this](const QString &line) { m_diagnostics.append(line); });
    }
    void cleanup()
    {
        diagnostics::setSinkForTesting({});
        m_home.reset();
    }

    void fromMapReadsTolerantNumbers_data()
    {
        QTest::addColumn<SqlValue>("stored");
        QTest::addColumn<qint64>("expected");
        QTest::newRow("integer") << SqlValue(qint64(2048)) << qint64(2048);
        QTest::newRow("digits as text") << SqlValue(QStringLiteral("4096")) << qint64(4096);
        // Text counts only if the whole of it is a number: "12 KB" gives 0, not 12.
        QTest::newRow("text that is no integer") << SqlValue(QStringLiteral("12 KB")) << qint64(0);
        QTest::newRow("null") << SqlValue() << qint64(0);
        // The fraction is cut off, not rounded: 99.9 gives 99, not 100.
        QTest::newRow("real truncated") << SqlValue(99.9) << qint64(99);
    }
    void fromMapReadsTolerantNumbers()
    {
        QFETCH(SqlValue, stored);
        QFETCH(qint64, expected);
        // The row has no id, name or folder column. The missing id leaves the optional unset, and
        // missing text reads as an empty string.
        const CofraPhoto p = CofraPhoto::fromMap({{QStringLiteral("file_path"), QStringLiteral("/p/a.jpg")},
                                                  {QStringLiteral("file_size"), stored},
                                                  {QStringLiteral("modified_milliseconds"), stored}});
        QCOMPARE(p.fileSize, expected);
        QCOMPARE(p.modifiedMilliseconds, expected);
        QVERIFY(!p.id);
        QCOMPARE(p.fileName, QString());
        QCOMPARE(p.relativeFolder, QString());
    }

    void fromMapRejectsWrongTypes_data()
    {
        QTest::addColumn<QString>("column");
        QTest::addColumn<SqlValue>("value");
        // Ids and text columns are strict where the size and time are lenient: even "7" and 7.0,
        // which hold a whole number, are refused as an id.
        QTest::newRow("text id") << "id" << SqlValue(QStringLiteral("7"));
        QTest::newRow("real id") << "id" << SqlValue(7.0);
        QTest::newRow("numeric path") << "file_path" << SqlValue(qint64(5));
        QTest::newRow("numeric folder") << "relative_folder" << SqlValue(1.5);
    }
    void fromMapRejectsWrongTypes()
    {
        QFETCH(QString, column);
        QFETCH(SqlValue, value);
        // Starts from a row that reads without error, so the exception can come only from the
        // column replaced next.
        SqlRow row = photo(QStringLiteral("/p/a.jpg")).toMap();
        row.insert(column, value);
        QVERIFY_THROWS_EXCEPTION(FormatError, CofraPhoto::fromMap(row));
    }

    void toMapRoundTrips()
    {
        CofraPhoto p = photo(QStringLiteral("/p/sub/a.jpg"), 5, 6, QStringLiteral("sub"));
        QCOMPARE(p.toMap().columns(), QStringList({"id", "file_path", "file_name", "extension", "file_size",
                                                   "modified_milliseconds", "relative_folder"}));
        // An id that is not set is written as null and not left out, so the row has the same seven
        // columns either way.
        QVERIFY(p.toMap().value(u"id").isNull());
        p.id = 42;
        QCOMPARE(CofraPhoto::fromMap(p.toMap()), p);
    }

    // The index read keeps each file name as the tail of its path's string where the path
    // ends with it; the name reads as stored either way and stays a value of its own.
    void fileNamesShareTheirPathsString_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("shared");
        QTest::newRow("the path's tail") << "/p/sub/a.jpg"
                                         << "a.jpg" << true;
        // In the path's string the emoji takes two UTF-16 units, so a tail measured in characters
        // or in UTF-8 bytes would begin at the wrong place.
        QTest::newRow("non-ASCII tail") << "/p/Åsa/été 😀.jpg"
                                        << "été 😀.jpg" << true;
        QTest::newRow("another name") << "/p/sub/a.jpg"
                                      << "b.jpg" << false;
        QTest::newRow("no name") << "/p/sub/a.jpg"
                                 << "" << false;
    }
    void fileNamesShareTheirPathsString()
    {
        QFETCH(QString, path);
        QFETCH(QString, name);
        QFETCH(bool, shared);
        const qint64 source = store().addPhotoSource(QStringLiteral("P"), QStringLiteral("/p"),
                                                     QStringLiteral("local_folder"));
        // The name is set apart from the path, so that the store also meets rows whose name is not
        // the end of their path.
        CofraPhoto stored = photo(path);
        stored.fileName = name;
        store().replaceIndexedPhotosForSource({stored}, source);

        const QList<CofraPhoto> read = store().getIndexedPhotos();
        QCOMPARE(read.size(), 1);
        CofraPhoto p = read.first();
        QCOMPARE(p.filePath, path);
        QCOMPARE(p.fileName, name);
        QCOMPARE(QString::fromUtf16(p.fileName.utf16()), name); // terminated where the name ends
        // Asks whether the two strings use the same storage, which equal text alone would not
        // show.
        QCOMPARE(p.fileName.isSharedWith(p.filePath), shared);
        // Growing the name at either end must give it storage of its own. A prepend done in place
        // would overwrite the slash that stands before the name in the path.
        p.fileName.append(QStringLiteral(".bak"));
        p.fileName.prepend(QStringLiteral("~"));
        QCOMPARE(p.fileName, QStringLiteral("~") + name + QStringLiteral(".bak"));
        QCOMPARE(p.filePath, path);
        // p is a copy of the first record read, so the edits must not reach that record either.
        QCOMPARE(read.first().fileName, name);
    }

    void addPhotoSourceMatchesTheExactTrimmedRoot()
    {
        const qint64 first = store().addPhotoSource(QStringLiteral(" Family "), QStringLiteral("/photos/family"),
                                                    QStringLiteral(" folder "));
        QVERIFY(first > 0);
        // The same root with spaces around it is the same source. Its old id comes back and the
        // new name and type are ignored, as the row read next still says Family and folder.
        QCOMPARE(store().addPhotoSource(QStringLiteral("Other"), QStringLiteral("  /photos/family  "),
                                        QStringLiteral("icloud")),
                 first);
        const SqlRow row = source(first);
        QCOMPARE(row.text(u"display_name"), QStringLiteral("Family"));
        QCOMPARE(row.text(u"source_type"), QStringLiteral("folder"));
        QCOMPARE(row.text(u"root_path"), QStringLiteral("/photos/family"));
        QVERIFY(row.integer(u"created_at_milliseconds") > 0);

        // Adding matches roots with regard to letter case, unlike removal by root path, so this
        // makes a second source.
        const qint64 other = store().addPhotoSource(QStringLiteral("Upper"), QStringLiteral("/Photos/Family"),
                                                    QStringLiteral("folder"));
        QVERIFY(other != first);
        const SqlRows sources = store().getPhotoSources();
        QCOMPARE(sources.size(), 2);
        QCOMPARE(sources.at(0).integer(u"id"), first);
        QCOMPARE(sources.at(1).integer(u"id"), other);
    }

    void firstScanIndexesAndLinks()
    {
        const qint64 id = store().addPhotoSource("A", "/a", "folder");
        // The three paths arrive out of order, and one sits in a subfolder with its own size and
        // time, so a mix-up between rows would show.
        store().replaceIndexedPhotosForSource({photo("/a/b.jpg"), photo("/a/sub/A.jpg", 7, 8, "sub"),
                                               photo("/a/c.jpg")},
                                              id);
        const QList<CofraPhoto> photos = store().getIndexedPhotos();
        QCOMPARE(photos.size(), 3);
        // Ordered by file name without ASCII case, then path.
        QCOMPARE(photos.at(0).filePath, QStringLiteral("/a/sub/A.jpg"));
        QCOMPARE(photos.at(0).relativeFolder, QStringLiteral("sub"));
        QCOMPARE(photos.at(0).fileSize, 7);
        QCOMPARE(photos.at(1).filePath, QStringLiteral("/a/b.jpg"));
        QCOMPARE(count("photo_source_files"), 3);
        QCOMPARE(source(id).integer(u"photo_count"), 3);
        QVERIFY(source(id).integer(u"last_scan_milliseconds") > 0);
        // Nothing was indexed before this scan, so no path can be absent and no line is logged.
        QVERIFY(m_diagnostics.isEmpty());
    }

    // The index is sorted outside SQLite; it must keep the order SQLite's NOCASE gives.
    void indexOrderIsSqliteNoCaseOrder_data()
    {
        QTest::addColumn<QStringList>("paths");
        QTest::newRow("ascii case and punctuation")
            << QStringList{"/a/b.jpg", "/a/B.jpg", "/a/a_1.jpg", "/a/A-1.jpg", "/a/[x].jpg", "/a/Z.jpg", "/a/z.jpg"};
        // Where names are equal the path without letter case decides, and where even that ties, as
        // with /a/Sub/x.jpg and /a/sub/x.jpg, the exact path does.
        QTest::newRow("same name in folders differing in case")
            << QStringList{"/a/Sub/x.jpg", "/a/sub/x.jpg", "/a/SUB2/x.jpg", "/a/x.jpg", "/a/x.jpg.jpg"};
        // NOCASE folds only the 26 ASCII letters, so a capital and a small e with an accent stay
        // different. SQLite compares UTF-8 bytes, which put U+FF01 before the emoji U+1F600.
        // Comparing UTF-16 units would put the emoji first, as it begins with the unit 0xD83D.
        QTest::newRow("beyond ascii") << QStringList{QString::fromUtf8("/a/\xc3\x89t\xc3\xa9.jpg"),
                                                     QString::fromUtf8("/a/\xc3\xa9t\xc3\xa9.jpg"),
                                                     QString::fromUtf8("/a/\xef\xbc\x81.jpg"),
                                                     QString::fromUtf8("/a/\xf0\x9f\x98\x80.jpg"),
                                                     QStringLiteral("/a/~.jpg"),
                                                     QStringLiteral("/a/e.jpg")};
    }
    void indexOrderIsSqliteNoCaseOrder()
    {
        QFETCH(QStringList, paths);
        const qint64 id = store().addPhotoSource("A", "/a", "folder");
        QList<CofraPhoto> photos;
        for (const QString &path : paths)
            photos.append(photo(path));
        store().replaceIndexedPhotosForSource(photos, id);
        QStringList expected;
        // SQLite itself supplies the expected order. The exact path comes last among the sort keys
        // so that no two rows tie and the order is fixed.
        for (const SqlRow &row : db().rawQuery(QStringLiteral("SELECT file_path FROM indexed_photos ORDER BY file_name "
                                                              "COLLATE NOCASE, file_path COLLATE NOCASE, file_path")))
            expected.append(row.text(u"file_path"));
        QStringList actual;
        for (const CofraPhoto &p : store().getIndexedPhotos())
            actual.append(p.filePath);
        QCOMPARE(actual, expected);
    }

    void identicalRescanWritesNoRows()
    {
        const qint64 id = store().addPhotoSource("A", "/a", "folder");
        const QList<CofraPhoto> photos = scan("/a", 50);
        const PhotoIndexMergeResult first = store().replaceIndexedPhotosForSource(photos, id);
        QCOMPARE(first.written, 50);
        QCOMPARE(first.linked, 50);
        const QHash<QString, qint64> before = idsByPath();
        // idsByPath() only reads, so the difference taken below counts the second merge alone.
        const qint64 changes = totalChanges();

        const PhotoIndexMergeResult again = store().replaceIndexedPhotosForSource(photos, id);
        QVERIFY(!again.changedIndex());
        // linkedPaths covers links that were already there, not just new ones, so the unchanged
        // rescan reports the same 50 paths.
        QCOMPARE(again.linkedPaths, first.linkedPaths);
        QCOMPARE(again.linkedPaths.size(), 50);
        QCOMPARE(totalChanges() - changes, 1); // the source's count and scan time only
        QCOMPARE(idsByPath(), before);
        QCOMPARE(source(id).integer(u"photo_count"), 50);
    }

    // A merge that is not asked for its path sets decides as one that is: what it writes,
    // links, counts and finds missing, with the start's read or with reads of its own.
    void aMergeWithoutPathSetsDecidesTheSame_data()
    {
        // Says whether the merge gets a snapshot; the counts expected below are the same in both
        // cases.
        QTest::addColumn<bool>("withStart");
        QTest::newRow("start read trusted") << true;
        QTest::newRow("reads of its own") << false;
    }
    void aMergeWithoutPathSetsDecidesTheSame()
    {
        QFETCH(bool, withStart);
        const qint64 id = store().addPhotoSource("A", "/a", "folder");
        const QList<CofraPhoto> photos = scan("/a", 6);
        store().replaceIndexedPhotosForSource(photos.mid(0, 4), id);
        // The rescan misses the first photo, finds the last two new and one changed.
        QList<CofraPhoto> rescan = photos.mid(1);
        // The rescan starts at IMG_1, so this is the changed photo. IMG_1, IMG_4 and IMG_5 have to
        // be written, which makes 3. Only the last two lack a link, which makes 2, and IMG_0 is
        // the one missing.
        rescan[0].fileSize = 200;
        const PhotoIndexSnapshot start = store().readIndexSnapshot();
        // The last argument turns off the collecting of linkedPaths and indexedBelowRoot, which
        // are therefore empty below. The missing photos are still reported, since the caller needs
        // them to know what was absent.
        const PhotoIndexMergeResult merge = store().replaceIndexedPhotosForSource(rescan, id,
                                                                                  withStart ? &start : nullptr, nullptr,
                                                                                  false);
        QCOMPARE(merge.written, 3);
        QCOMPARE(merge.linked, 2);
        QCOMPARE(QStringList(merge.missingBelowRoot.cbegin(), merge.missingBelowRoot.cend()),
                 QStringList{photos[0].filePath});
        QVERIFY(merge.linkedPaths.isEmpty());
        QVERIFY(merge.indexedBelowRoot.isEmpty());
        // The absent IMG_0 keeps its row and its link, so the source counts 4 old photos plus 2
        // new ones.
        QCOMPARE(source(id).integer(u"photo_count"), 6);
        QCOMPARE(count("photo_source_files"), 6);
        // The index after the merge is handed back only if a start read was given.
        QCOMPARE(merge.indexAfter.has_value(), withStart);
        if (withStart) {
            const QList<CofraPhoto> readBack = store().getIndexedPhotos();
            QCOMPARE(merge.indexAfter->size(), readBack.size());
            // Compared position by position, so the order has to match and not just the set of
            // photos.
            for (qsizetype i = 0; i < readBack.size(); ++i) {
                QCOMPARE(merge.indexAfter->at(i).filePath, readBack[i].filePath);
                QCOMPARE(merge.indexAfter->at(i).id, readBack[i].id);
                QCOMPARE(merge.indexAfter->at(i).fileSize, readBack[i].fileSize);
            }
        }
        m_diagnostics.clear(); // the absent path
    }

    // A merge given the index read at the scan's start trusts it only while nothing wrote
    // the index or the links since; any write in between is seen as if the merge had read
    // again (the first row: nothing written, the start's read stands in).
    void aWriteAfterTheStartReadIsSeenByTheMerge_data()
    {
        QTest::addColumn<QString>("write");
        QTest::addColumn<bool>("otherConnection");
        QTest::addColumn<int>("written");
        QTest::addColumn<int>("linked");
        QTest::addColumn<QStringList>("missing");
        QTest::addColumn<int>("photoCount");
        // The base for the other rows: IMG_0 to IMG_2 are indexed and linked and the scan brings
        // IMG_0 to IMG_3, so one photo is written, one is linked and the source counts 4.
        QTest::newRow("nothing written") << QString() << false << 1 << 1 << QStringList() << 4;
        // gone.jpg lies below the root but is not scanned, so it is reported missing. It has no
        // link, so the source's count stays at 4.
        QTest::newRow("a photo indexed below the root")
            << QStringLiteral("INSERT INTO indexed_photos (file_path, file_name) VALUES ('/a/gone.jpg', 'gone.jpg')")
            << false << 1 << 1 << QStringList{QStringLiteral("/a/gone.jpg")} << 4;
        // IMG_3 already has its link when the merge comes, so its index row is written but no link
        // is.
        QTest::newRow("a path linked") << QStringLiteral(
            "INSERT INTO photo_source_files (file_path, source_id) SELECT '/a/IMG_3.jpg', id FROM photo_sources")
                                       << false << 1 << 0 << QStringList() << 4;
        // IMG_0 needs its link back and IMG_3 needs a first one, which makes 2. The index row of
        // IMG_0 still matches the scan and is not rewritten.
        QTest::newRow("a link removed") << QStringLiteral(
            "DELETE FROM photo_source_files WHERE file_path = '/a/IMG_0.jpg'")
                                        << false << 1 << 2 << QStringList() << 4;
        // The stored size of 1 no longer matches the scanned 100, so IMG_1 is rewritten along with
        // the new IMG_3.
        QTest::newRow("a photo changed") << QStringLiteral(
            "UPDATE indexed_photos SET file_size = 1 WHERE file_path = '/a/IMG_1.jpg'")
                                         << false << 2 << 1 << QStringList() << 4;
        // Only the index row goes and the link stays. IMG_2 and IMG_3 are both written, but only
        // IMG_3 needs a link.
        QTest::newRow("a photo removed by another connection")
            << QStringLiteral("DELETE FROM indexed_photos WHERE file_path = '/a/IMG_2.jpg'") << true << 2 << 1
            << QStringList() << 4;
        // old.jpg has a link but no index row. It raises the count to 5 yet is not reported
        // missing, since it was never in the index. The SQL names source 1 outright, which is why
        // the test checks the id.
        QTest::newRow("a link added by another connection")
            << QStringLiteral("INSERT INTO photo_source_files (file_path, source_id) VALUES ('/a/old.jpg', 1)") << true
            << 1 << 1 << QStringList() << 5;
    }
    void aWriteAfterTheStartReadIsSeenByTheMerge()
    {
        QFETCH(QString, write);
        QFETCH(bool, otherConnection);
        const qint64 id = store().addPhotoSource("A", "/a", "folder");
        QCOMPARE(id, 1);
        const QList<CofraPhoto> photos = scan("/a", 4);
        store().replaceIndexedPhotosForSource(photos.mid(0, 3), id);
        // Has to be read before the write below, so that the snapshot is out of date by the time
        // the merge gets it.
        const PhotoIndexSnapshot start = store().readIndexSnapshot();
        QCOMPARE(start.photos.size(), 3);
        QCOMPARE(start.links.size(), 3);
        if (!write.isEmpty()) {
            if (otherConnection) {
                // Opens the same database file on a connection of its own. SQLite's
                // total_changes() counts only the writes of the connection it is asked on, so a
                // check resting on that number alone would miss this one.
                const std::shared_ptr<SqlDatabase> other = SqlDatabaseFactory::installed()->openDatabase(
                    db().database().path(), {.singleInstance = false});
                other->execute(write);
            } else {
                db().execute(write);
            }
        }

        const PhotoIndexMergeResult merge = store().replaceIndexedPhotosForSource(photos, id, &start);
        // QTEST compares the value with the column of that name in the current data row.
        QTEST(int(merge.written), "written");
        QTEST(int(merge.linked), "linked");
        QStringList missing(merge.missingBelowRoot.cbegin(), merge.missingBelowRoot.cend());
        QTEST(missing, "missing");
        QTEST(int(source(id).integer(u"photo_count")), "photoCount");
        // Whatever happened in between, the four scanned photos end up indexed, and a missing one
        // is kept beside them.
        QCOMPARE(count("indexed_photos"), 4 + missing.size());
        QCOMPARE(store().getIndexedPhotos().size(), 4 + missing.size());
        // Covers the row whose size was set to 1 in between: the merge must have put 100 back.
        for (const CofraPhoto &stored : store().getIndexedPhotos())
            if (!missing.contains(stored.filePath))
                QCOMPARE(stored.fileSize, 100);
    }

    // A merge that trusted the start hands back the index as it is read right after the merge,
    // so that the scan need not read it again; one that could not trust it hands back nothing.
    void theIndexAfterATrustedMergeIsTheOneReadBack_data()
    {
        QTest::addColumn<int>("indexedBefore");
        QTest::addColumn<QString>("scanned"); // how the scan differs from the first four photos
        QTest::addColumn<bool>("writeBetween");
        QTest::addColumn<bool>("handedBack");
        QTest::addColumn<bool>("orderAhead"); // the scan's index order given to the merge
        // Every case in this loop runs with and without the ready-made order, since the merge has
        // to arrive at the same index either way.
        for (const bool ahead : {false, true}) {
            const char *tail = ahead ? ", order ahead" : "";
            QTest::addRow("first scan%s", tail) << 0 << QString() << false << true << ahead;
            QTest::addRow("new, changed and unchanged photos%s", tail)
                << 3 << QStringLiteral("changed") << false << true << ahead;
            QTest::addRow("a path scanned twice%s", tail) << 2 << QStringLiteral("repeated") << false << true << ahead;
            QTest::addRow("a path held by an inner source%s", tail)
                << 2 << QStringLiteral("nested") << false << true << ahead;
            QTest::addRow("names in other letter cases%s", tail)
                << 2 << QStringLiteral("cases") << false << true << ahead;
        }
        // Such a name has no proper UTF-8 form, so the text read back need not equal the text
        // scanned. The merge hands back no index in that case.
        QTest::newRow("a name that is not well-formed text") << 1 << QStringLiteral("broken") << false << false << true;
        // The merge itself still has to succeed here; it only gives up handing back the index.
        QTest::newRow("a write after the start") << 3 << QStringLiteral("changed") << true << false << true;
    }
    void theIndexAfterATrustedMergeIsTheOneReadBack()
    {
        QFETCH(int, indexedBefore);
        QFETCH(QString, scanned);
        QFETCH(bool, writeBetween);
        QFETCH(bool, handedBack);
        const qint64 id = store().addPhotoSource("A", "/a", "folder");
        QList<CofraPhoto> photos = scan("/a", 4);
        // One photo is moved to a subfolder so that the nested case has a path an inner source can
        // scan as well.
        photos[0].filePath = QStringLiteral("/a/in/IMG_0.jpg");
        photos[0].relativeFolder = QStringLiteral("in");
        if (scanned == u"cases") // kept rows that sort among the new ones only by their folded units
            photos[1] = photo(QString::fromUtf8("/a/\xef\xbc\xa1.jpg"));
        // With indexedBefore at 0 this merges an empty scan and leaves the index empty.
        store().replaceIndexedPhotosForSource(photos.mid(0, indexedBefore), id);
        if (scanned == u"changed") {
            photos[1].fileSize = 7;
        } else if (scanned == u"repeated") {
            // Covers both kinds of repeat: IMG_1 is already indexed and comes again with another
            // time, while IMG_3 is new and comes again with another size.
            photos.append(photos[1]);
            photos.last().modifiedMilliseconds = 5;
            photos.append(photos[3]);
            photos.last().fileSize = 9;
        } else if (scanned == u"nested") {
            const qint64 inner = store().addPhotoSource("In", "/a/in", "folder");
            store().replaceIndexedPhotosForSource({photo("/a/in/IMG_0.jpg")}, inner);
        } else if (scanned == u"cases") {
            photos[2].filePath = QStringLiteral("/a/img_2.JPG");
            photos[2].fileName = QStringLiteral("img_2.JPG");
            photos[3].filePath = QStringLiteral("/a/Img_1.jpg");
            photos[3].fileName = QStringLiteral("Img_1.jpg");
            // Adds names that are easy to misplace. IMG_0.jp is the beginning of IMG_0.jpg, which
            // is the beginning of IMG_0.jpg.bak. The emoji sorts after the full-width A put in
            // above, although its UTF-16 units are lower.
            for (const QString &name : {QStringLiteral("IMG_0.jpg.bak"), QString::fromUtf8("\xc3\xa9.jpg"),
                                        QString::fromUtf8("\xf0\x9f\x98\x80.jpg"), QStringLiteral("IMG_0.jp")})
                photos.append(photo(QStringLiteral("/a/") + name));
        } else if (scanned == u"broken") {
            // 0xD800 is the first half of a surrogate pair, and the dot that follows is no second
            // half, so the string is ill-formed.
            photos[2].fileName = QStringLiteral("IMG_") + QChar(0xD800) + QStringLiteral(".jpg");
            photos[2].filePath = QStringLiteral("/a/") + photos[2].fileName;
        }
        // Taken after the merges that set the case up, because a later write makes the merge stop
        // trusting it. The write just below does that on purpose.
        const PhotoIndexSnapshot start = store().readIndexSnapshot();
        if (writeBetween)
            db().execute(QStringLiteral("UPDATE indexed_photos SET file_size = 3 WHERE file_path = '/a/IMG_2.jpg'"));

        QFETCH(bool, orderAhead);
        // Worked out from the finished list, so photos must not change between this call and the
        // merge.
        const std::vector<qsizetype> order = PhotoIndexStore::indexOrder(photos);
        const PhotoIndexMergeResult merge = store().replaceIndexedPhotosForSource(photos, id, &start,
                                                                                  orderAhead ? &order : nullptr);
        // Makes sure the merge had something to fit into the index; otherwise the comparison below
        // would say little.
        QVERIFY(merge.written > 0);
        QCOMPARE(merge.indexAfter.has_value(), handedBack);
        if (handedBack)
            QCOMPARE(*merge.indexAfter, store().getIndexedPhotos());
    }

    // Followers read the merge's notice by path and id: new photos and new links are added,
    // a rewritten photo changes its path and trades its old id for a new one.
    void aMergeAnnouncesEveryPathAndIdItWrote()
    {
        const qint64 id = store().addPhotoSource("A", "/a", "folder");
        store().replaceIndexedPhotosForSource(scan("/a", 2), id);
        // Noted now, because the merge gives the rewritten photo another id and this one can no
        // longer be looked up.
        const qint64 oldId = idsByPath().value(QStringLiteral("/a/IMG_1.jpg"));
        // Notices arrive through the event loop, so those of the first merge are let through
        // before the spy starts to listen.
        QCoreApplication::processEvents();
        QSignalSpy spy(&db().changes(), &CatalogChangeNotifier::changed);
        QList<CofraPhoto> photos = scan("/a", 4);
        photos[1].fileSize = 5;
        // Takes away the link but keeps the photo, so the merge has to announce IMG_0 for its new
        // link alone. The notice of this write is delivered and then cleared from the spy before
        // the merge.
        db().execute(QStringLiteral("DELETE FROM photo_source_files WHERE file_path = '/a/IMG_0.jpg'"));
        QCoreApplication::processEvents();
        spy.clear();
        store().replaceIndexedPhotosForSource(photos, id);
        QCoreApplication::processEvents();
        QCOMPARE(spy.size(), 1);
        const QHash<QString, qint64> ids = idsByPath();
        // Holds paths and ids for each kind of photo change. A second entry of the same kind would
        // overwrite the first, so the loop checks that there is none.
        QHash<CatalogChange::Kind, std::pair<QSet<QString>, QSet<qint64>>> photoChanges;
        for (const CatalogChange &change : spy.first().first().value<CatalogChanges>()) {
            QVERIFY(!change.bulk);
            if (change.entity != CatalogEntity::Photo)
                continue;
            QVERIFY(!photoChanges.contains(change.kind));
            photoChanges[change.kind] = {QSet<QString>(change.keys.cbegin(), change.keys.cend()),
                                         QSet<qint64>(change.ids.cbegin(), change.ids.cend())};
        }
        using Kind = CatalogChange::Kind;
        // By path, IMG_1 is not among the added ones, as it counts as changed. By id it is IMG_0
        // that is left out, since its row and id were kept, while IMG_1 has a new id and belongs
        // here.
        QCOMPARE(photoChanges.value(Kind::Added).first,
                 (QSet<QString>{"/a/IMG_0.jpg", "/a/IMG_2.jpg", "/a/IMG_3.jpg"}));
        QCOMPARE(photoChanges.value(Kind::Added).second,
                 (QSet<qint64>{ids.value("/a/IMG_1.jpg"), ids.value("/a/IMG_2.jpg"), ids.value("/a/IMG_3.jpg")}));
        QCOMPARE(photoChanges.value(Kind::Changed).first, QSet<QString>{"/a/IMG_1.jpg"});
        // No path left the index; only the old id of the rewritten IMG_1 is gone.
        QCOMPARE(photoChanges.value(Kind::Removed).first, QSet<QString>());
        QCOMPARE(photoChanges.value(Kind::Removed).second, QSet<qint64>{oldId});
    }

    // The new links of a large scan are written many to a statement: each path is linked and
    // announced once, a path the scan named twice too.
    void manyNewLinksAreWrittenAndAnnouncedOnce()
    {
        const qint64 id = store().addPhotoSource("A", "/a", "folder");
        QList<CofraPhoto> photos = scan("/a", 601);
        // Puts IMG_7 in a second time, far from its first place, which makes 602 entries for 601
        // paths.
        photos.insert(300, photos[7]);
        QCoreApplication::processEvents();
        QSignalSpy spy(&db().changes(), &CatalogChangeNotifier::changed);
        const PhotoIndexMergeResult merge = store().replaceIndexedPhotosForSource(photos, id);
        QCoreApplication::processEvents();
        // linked counts entries of the scan, the repeat among them, and so gives 602, while the
        // set of paths and the table hold 601.
        QCOMPARE(merge.linked, 602);
        QCOMPARE(merge.linkedPaths.size(), 601);
        QCOMPARE(
            db().scalar(QStringLiteral("SELECT COUNT(*) FROM photo_source_files WHERE source_id = ?"), {id}).integer(),
            601);
        QHash<QString, int> announced;
        // Goes through the arguments of the first signal and counts how often each path is
        // announced as added, so a repeat would show as a 2.
        for (const QVariant &signal : spy.takeFirst())
            for (const CatalogChange &change : signal.value<CatalogChanges>())
                if (change.entity == CatalogEntity::Photo && change.kind == CatalogChange::Kind::Added)
                    for (const QString &path : change.keys)
                        ++announced[path];
        QCOMPARE(announced.size(), 601);
        for (auto it = announced.cbegin(); it != announced.cend(); ++it)
            QCOMPARE(it.value(), 1);
    }

    // A first scan's rows have the indexes by name and by folder built again in the merge's
    // transaction; a merge refused after them (a link refused by a trigger) leaves rows and
    // indexes as they were. Each time both indexes are there, whole, and used.
    void largeMergesKeepTheNameAndFolderIndexes_data()
    {
        QTest::addColumn<int>("before");
        QTest::addColumn<int>("scanned");
        QTest::addColumn<bool>("refused");
        QTest::newRow("first scan") << 0 << 12000 << false;
        QTest::newRow("a few new photos") << 12000 << 12600 << false;
        QTest::newRow("first scan refused") << 0 << 12000 << true;
        QTest::newRow("many new photos refused") << 600 << 12000 << true;
    }
    void largeMergesKeepTheNameAndFolderIndexes()
    {
        QFETCH(int, before);
        QFETCH(int, scanned);
        QFETCH(bool, refused);
        const qint64 id = store().addPhotoSource("A", "/a", "folder");
        QList<CofraPhoto> photos;
        for (int i = 0; i < scanned; ++i) {
            // Folders and names are scattered, so the entries of neither index arrive in sorted
            // order: photo 1 is IMG_7919 and photo 13 is IMG_2944. Names do not repeat, because
            // 100003 is prime and larger than the number of photos. The lookup by name at the end
            // depends on that.
            const QString folder = QStringLiteral("f%1").arg(i * 37 % 101);
            photos.append(photo(QStringLiteral("/a/%1/IMG_%2.jpg").arg(folder).arg(i * 7919 % 100003), 1, 2, folder));
        }
        if (before > 0)
            store().replaceIndexedPhotosForSource(photos.mid(0, before), id);
        // Indexes that SQLite creates by itself, such as the one behind a unique column, have no
        // SQL text and are left out.
        const QString indexes = QStringLiteral("SELECT name, sql FROM sqlite_master WHERE type = 'index' AND "
                                               "tbl_name = 'indexed_photos' AND sql IS NOT NULL ORDER BY name");
        const QString indexesBefore = catalog_rows::rowsText(db(), indexes);
        QCOMPARE(indexesBefore.count(QLatin1Char('\n')), 1); // two indexes
        if (refused) {
            // The trigger refuses the link of the last photo in the scan. RAISE(ABORT) undoes only
            // the statement it interrupts, so the rows written before it disappear only if the
            // merge rolls back its whole transaction.
            db().execute(QStringLiteral("CREATE TRIGGER refuse_link BEFORE INSERT ON photo_source_files "
                                        "WHEN NEW.file_path = %1 BEGIN SELECT RAISE(ABORT, 'disk full'); END")
                             .arg(catalog_rows::sqlText(photos.last().filePath)));
            QVERIFY_THROWS_EXCEPTION(std::exception, store().replaceIndexedPhotosForSource(photos, id));
        } else {
            store().replaceIndexedPhotosForSource(photos, id);
        }
        // A refused merge leaves the earlier photos alone: 0 after the first scan, 600 after the
        // larger one.
        QCOMPARE(count(QStringLiteral("indexed_photos")), refused ? before : scanned);
        QCOMPARE(catalog_rows::rowsText(db(), indexes), indexesBefore);
        // The comparison above covers the definitions of the indexes. This covers their contents,
        // as integrity_check reports rows that lack an index entry.
        QCOMPARE(db().scalar(QStringLiteral("PRAGMA integrity_check")).text(), QStringLiteral("ok"));
        for (const auto &[column, index] : {std::pair{"file_name", "indexed_photos_file_name_index"},
                                            std::pair{"relative_folder", "indexed_photos_relative_folder_index"}}) {
            // The plan names the index SQLite would search, so an index that exists but is passed
            // over would fail here.
            const QString plan = catalog_rows::rowsText(
                db(), QStringLiteral("EXPLAIN QUERY PLAN SELECT id FROM indexed_photos WHERE %1 = 'x'").arg(column));
            QVERIFY2(plan.contains(QLatin1String(index)), qPrintable(plan));
        }
        // The refused first scan leaves nothing to look up. In the other cases the last photo
        // stored must be found by its name.
        const qsizetype stored = refused ? before : scanned;
        if (stored > 0) {
            const CofraPhoto &last = photos[stored - 1];
            QCOMPARE(db().scalar(QStringLiteral("SELECT file_path FROM indexed_photos WHERE file_name = ?"),
                                 {last.fileName})
                         .text(),
                     last.filePath);
        }
    }

    void changedPhotoIsRewrittenWithANewId_data()
    {
        QTest::addColumn<CofraPhoto>("changed");
        // Each row changes one field of the stored IMG_3 and keeps its path, so every one of these
        // fields must be enough by itself to cause a rewrite.
        CofraPhoto p = photo("/a/IMG_3.jpg");
        CofraPhoto size = p;
        size.fileSize = 101;
        CofraPhoto time = p;
        time.modifiedMilliseconds = 2000;
        CofraPhoto folder = p;
        folder.relativeFolder = QStringLiteral("moved");
        CofraPhoto extension = p;
        extension.extension = QStringLiteral(".jpeg");
        QTest::newRow("size") << size;
        QTest::newRow("modified time") << time;
        QTest::newRow("relative folder") << folder;
        QTest::newRow("extension") << extension;
        // Only the letter case of the name differs, so a comparison that ignores case would take
        // the photo for unchanged.
        CofraPhoto name = p;
        name.fileName = QStringLiteral("img_3.jpg");
        QTest::newRow("file name case") << name;
        CofraPhoto wide = p;
        wide.fileName = QString::fromUtf8("IMG_3\xc3\xa9.jpg");
        QTest::newRow("file name beyond ascii") << wide;
    }
    void changedPhotoIsRewrittenWithANewId()
    {
        QFETCH(CofraPhoto, changed);
        const qint64 id = store().addPhotoSource("A", "/a", "folder");
        QList<CofraPhoto> photos = scan("/a", 5);
        store().replaceIndexedPhotosForSource(photos, id);
        const QHash<QString, qint64> before = idsByPath();

        photos[3] = changed;
        const qint64 changes = totalChanges();
        store().replaceIndexedPhotosForSource(photos, id);
        // REPLACE deletes and inserts the one row; the source row is updated.
        QCOMPARE(totalChanges() - changes, 2);
        const QHash<QString, qint64> after = idsByPath();
        QVERIFY(after.value(changed.filePath) != before.value(changed.filePath));
        for (const QString &path : before.keys()) {
            if (path != changed.filePath)
                QCOMPARE(after.value(path), before.value(path));
        }
        const QList<CofraPhoto> stored = store().getIndexedPhotos();
        const auto it = std::find_if(stored.begin(), stored.end(),
                                     [&](const CofraPhoto &p) { return p.filePath == changed.filePath; });
        CofraPhoto expected = changed;
        // The new id cannot be known beforehand, so it is copied over and the comparison then
        // covers the other fields.
        expected.id = it->id;
        QCOMPARE(*it, expected);
    }

    void emptyScanKeepsEveryPhoto()
    {
        const qint64 id = store().addPhotoSource("A", "/a", "folder");
        store().replaceIndexedPhotosForSource(scan("/a", 4), id);
        // A scan that finds nothing is no reason to empty the index: all four photos count as
        // absent, and their rows and links stay.
        store().replaceIndexedPhotosForSource({}, id);
        QCOMPARE(count("indexed_photos"), 4);
        QCOMPARE(count("photo_source_files"), 4);
        QCOMPARE(source(id).integer(u"photo_count"), 4);
        QCOMPARE(m_diagnostics, QStringList({"PHOTO SCAN: retained 4 absent paths pending verified relocation or "
                                             "explicit review"}));

        // A partial scan retains the missing ones and still counts them.
        m_diagnostics.clear();
        // Only IMG_0 and a new photo are seen. IMG_1 to IMG_3 are absent, and the 4 photos kept
        // plus the new one make 5.
        QList<CofraPhoto> partial = scan("/a", 4).mid(0, 1);
        partial.append(photo("/a/new.jpg"));
        store().replaceIndexedPhotosForSource(partial, id);
        QCOMPARE(count("indexed_photos"), 5);
        QCOMPARE(source(id).integer(u"photo_count"), 5);
        QCOMPARE(m_diagnostics.size(), 1);
        QVERIFY(m_diagnostics.first().startsWith("PHOTO SCAN: retained 3 absent paths"));
    }

    void photoOfAnotherSourceStaysLinkedThere()
    {
        const qint64 a = store().addPhotoSource("A", "/a", "folder");
        const qint64 b = store().addPhotoSource("B", "/b", "folder");
        // x.jpg is linked to A, which scans it first, and B's scan must leave that link where it
        // is.
        store().replaceIndexedPhotosForSource({photo("/shared/x.jpg")}, a);
        store().replaceIndexedPhotosForSource({photo("/shared/x.jpg"), photo("/b/y.jpg")}, b);
        QCOMPARE(db().scalar("SELECT source_id FROM photo_source_files WHERE file_path = ?",
                             {QStringLiteral("/shared/x.jpg")})
                     .integer(),
                 a);
        // The link belongs to A, yet B's scan found the photo and counts it, so B has 2 while the
        // index holds x.jpg once.
        QCOMPARE(source(b).integer(u"photo_count"), 2);
        QCOMPARE(count("indexed_photos"), 2);
    }

    // Nested sources: a photo's relative folder is the one below the source holding its
    // link, whichever source was scanned last, and a photo below the inner source that its
    // scan did not see is among the photos to look for, though the outer source holds it.
    void nestedSourcesKeepTheOwnersFolder()
    {
        const qint64 outer = store().addPhotoSource("Outer", "/p", "folder");
        const qint64 inner = store().addPhotoSource("Inner", "/p/in", "folder");
        // The outer source is scanned first and so holds both links, with folders counted from /p.
        store().replaceIndexedPhotosForSource({photo("/p/in/deep/x.jpg", 100, 1000, "in/deep"),
                                               photo("/p/in/gone.jpg", 100, 1000, "in")},
                                              outer);
        const PhotoIndexMergeResult merge = store().replaceIndexedPhotosForSource({photo("/p/in/deep/x.jpg", 100, 1000,
                                                                                         "deep")},
                                                                                  inner);
        const auto folderOfX = [this] {
            for (const CofraPhoto &p : store().getIndexedPhotos())
                if (p.fileName == QLatin1String("x.jpg"))
                    return p.relativeFolder;
            return QStringLiteral("(none)");
        };
        QCOMPARE(folderOfX(), QStringLiteral("in/deep"));
        // The inner scan gives the folder as deep where in/deep is stored. The outer source holds
        // the link, so this difference is not a change to write.
        QCOMPARE(merge.written, 0);
        QCOMPARE(merge.linked, 0);
        // The photos below the root are found by path and not by link, or gone.jpg, which is
        // linked to the outer source, would be left out.
        QVERIFY(merge.indexedBelowRoot.contains(QStringLiteral("/p/in/gone.jpg")));
        QVERIFY(!merge.changedIndex());
        store().replaceIndexedPhotosForSource({photo("/p/in/deep/x.jpg", 100, 1000, "in/deep")}, outer);
        QCOMPARE(folderOfX(), QStringLiteral("in/deep"));
        m_diagnostics.clear(); // the outer scan's absent path
    }

    void removePhotoSourceRejectsInvalidIds_data()
    {
        QTest::addColumn<qint64>("id");
        QTest::newRow("zero") << qint64(0);
        QTest::newRow("negative") << qint64(-3);
    }
    void removePhotoSourceRejectsInvalidIds()
    {
        QFETCH(qint64, id);
        const qint64 a = store().addPhotoSource("A", "/a", "folder");
        store().replaceIndexedPhotosForSource(scan("/a", 2), a);
        try {
            store().removePhotoSource(id);
            QFAIL("no error raised");
        } catch (const ArgumentError &error) {
            QCOMPARE(errorText(error), QStringLiteral("A valid photo source ID is required."));
        }
        // The refused call must not have touched the source or its photos.
        QCOMPARE(count("photo_sources"), 1);
        QCOMPARE(count("indexed_photos"), 2);
    }

    void removingASourceKeepsCatalogDataAndOtherSources()
    {
        // A real file below the source's root, so that the test can see that removing the source
        // leaves the disk alone.
        const QString file = m_home->writeFile("a/IMG_0.jpg", "jpeg bytes");
        const qint64 a = store().addPhotoSource("A", m_home->path("a"), "folder");
        const qint64 b = store().addPhotoSource("B", "/b", "folder");
        // The second path lies outside A's root. It leaves the index with A all the same, since
        // A's scan linked it.
        store().replaceIndexedPhotosForSource({photo(file), photo("/a/other.jpg")}, a);
        store().replaceIndexedPhotosForSource({photo("/b/keep.jpg")}, b);
        PhotoCatalogMetadata record(file);
        record.description = QStringLiteral("Grandma's garden");
        db().photoMetadata().savePhotoCatalogMetadata(record);
        // The face and the description are stored under the file's path, so they can outlast the
        // photo's index row.
        DetectedFaceRecord face;
        face.photoFilePath = file;
        db().faceScans().replaceFacesForPhotos({file}, {face});

        store().removePhotoSource(a);
        QCOMPARE(count("photo_sources"), 1);
        const QList<CofraPhoto> left = store().getIndexedPhotos();
        QCOMPARE(left.size(), 1);
        QCOMPARE(left.first().filePath, QStringLiteral("/b/keep.jpg"));
        QCOMPARE(count("photo_source_files"), 1);
        QVERIFY(QFile::exists(file));
        QCOMPARE(db().photoMetadata().getPhotoCatalogMetadata(file).description, record.description);
        QCOMPARE(count("photo_faces"), 1);
    }

    void removePhotoSourceByRootPathIgnoresCaseAndSpaces()
    {
        const qint64 a = store().addPhotoSource("A", "/Photos/Family", "folder");
        store().replaceIndexedPhotosForSource(scan("/Photos/Family", 2), a);
        // A blank root matches nothing and gives false, as does a root that no source has; neither
        // is an error.
        QVERIFY(!store().removePhotoSourceByRootPath("   "));
        QVERIFY(!store().removePhotoSourceByRootPath("/photos/other"));
        QCOMPARE(count("photo_sources"), 1);
        QVERIFY(store().removePhotoSourceByRootPath("  /photos/FAMILY "));
        QCOMPARE(count("photo_sources"), 0);
        QCOMPARE(count("indexed_photos"), 0);
        // A repeated removal finds no source any more and says so with false.
        QVERIFY(!store().removePhotoSourceByRootPath("/photos/family"));
    }

    // A scan whose source was removed while it ran indexes nothing under the deleted id.
    void aScanOfARemovedSourceWritesNothing()
    {
        const qint64 a = store().addPhotoSource("A", "/a", "folder");
        store().removePhotoSource(a);
        const PhotoIndexMergeResult merge = store().replaceIndexedPhotosForSource(scan("/a", 3), a);
        // The missing source is reported by a flag and not by an exception, so a caller has to
        // look at it to tell this from a scan without changes.
        QVERIFY(merge.sourceMissing);
        QVERIFY(!merge.changedIndex());
        QCOMPARE(count("indexed_photos"), 0);
        QCOMPARE(count("photo_source_files"), 0);
    }

    void pruneMissingIndexedPhotosChangesNothing()
    {
        const qint64 a = store().addPhotoSource("A", "/gone", "folder");
        store().replaceIndexedPhotosForSource(scan("/gone", 3), a);
        // No files were created for these paths, yet none of them is pruned: the call returns 0
        // and the three rows stay.
        QCOMPARE(store().pruneMissingIndexedPhotos(), 0);
        QCOMPARE(count("indexed_photos"), 3);
    }
};

QTEST_GUILESS_MAIN(TestPhotoIndexStore)
#include "tst_photo_index_store.moc"
