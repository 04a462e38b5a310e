/*
 * These tests drive the photo metadata store through a real catalog and check what it writes, what
 * it merges and what it reads back. A fresh test home is made before each test and dropped after
 * it, so a test begins without the rows of another. The expected values mostly start from one
 * fully filled record, which the tests save, change and save again under the same path. Other rows
 * go in by direct SQL, for column values and paths that a record object would not produce. The
 * later tests cover the whole-catalog read: it must give the same records as the plain reads while
 * sharing strings and lists in memory.
 */
#include "core/clock.h"
#include "core/json.h"
#include "core/parallel_blocks.h"
#include "core/sql/sql_error.h"
#include "core/text_pool.h"
#include "database/database_helper.h"
#include "database/photo_metadata_store.h"
#include "support/test_home.h"

#include <QTest>

using OptionalRecord = std::optional<PhotoCatalogMetadata>;

namespace {

// Tests that save the stored record use this one path, so a second save is an edit of the same row
// and not a new row.
const QString kPath = QStringLiteral("/photos/1962/picnic.jpg");
// The order matters: each data row of wholeReadDecodesAsEachRowAlone lists seven SQL values in
// exactly this sequence, and both are pasted into one INSERT.
const char *const kReadColumns = "people_json, tags_json, location, date_status, inferred_date_evidence_json, "
                                 "notes, inferred_date_confidence";

// Every field gets a non-default value, and no two fields hold the same one, so a column that is
// dropped or swapped with another shows up in a comparison. A field added to the record needs a
// value here too, or the round-trip tests will not notice its loss.
PhotoCatalogMetadata storedRecord()
{
    PhotoCatalogMetadata r(kPath);
    r.people = {QStringLiteral("Ada"), QStringLiteral("Bert")};
    r.tags = {QStringLiteral("picnic")};
    r.approximateDate = QStringLiteral("1962");
    r.dateStatus = QStringLiteral("confirmed");
    r.dateConfirmedAtMilliseconds = 11;
    r.dateSource = QStringLiteral("user");
    r.dateTakenEvidence = QStringLiteral("1962:07:01 12:00:00");
    r.dateCreatedEvidence = QStringLiteral("2001-03-04");
    r.dateModifiedEvidence = QStringLiteral("2010-05-06");
    r.inferredDateStart = QStringLiteral("1960");
    r.inferredDateEnd = QStringLiteral("1965");
    r.inferredDateConfidence = 70;
    r.inferredDateEvidenceJson = QStringLiteral("{\"cars\":1}");
    r.inferredDateUpdatedAtMilliseconds = 22;
    r.location = QStringLiteral("Lake Vey");
    r.description = QStringLiteral("Picnic");
    r.backWriting = QStringLiteral("Summer 62");
    r.notes = QStringLiteral("box 4");
    return r;
}

// The stored record with its evidence cleared, as a screen that shows no evidence saves it.
PhotoCatalogMetadata withoutEvidence(PhotoCatalogMetadata r)
{
    // A fresh record supplies the defaults, because not every default is an empty text: the
    // evidence JSON of an empty record is "{}".
    PhotoCatalogMetadata blank(r.filePath);
    r.dateTakenEvidence = r.dateCreatedEvidence = r.dateModifiedEvidence = QString();
    r.inferredDateStart = blank.inferredDateStart;
    r.inferredDateEnd = blank.inferredDateEnd;
    r.inferredDateConfidence = 0;
    r.inferredDateEvidenceJson = blank.inferredDateEvidenceJson;
    r.inferredDateUpdatedAtMilliseconds = 0;
    return r;
}

} // namespace

// Qt Test runs the private slots as tests, in the order they are declared. A slot whose name ends
// in _data fills the table for the slot of the same name, which then runs once per table row.
class TestPhotoMetadataStore : public QObject {
    Q_OBJECT

private:
    // Held by pointer so that cleanup can destroy it and init can build a new one for every test
    // and every data row.
    std::unique_ptr<TestHome> m_home;
    DatabaseHelper &db() { return DatabaseHelper::instance(); }
    PhotoMetadataStore store() { return db().photoMetadata(); }
    // The table name is joined into the SQL because a name cannot be bound as a parameter, so pass
    // only fixed names.
    qint64 count(const QString &table)
    {
        return db().scalar(QStringLiteral("SELECT COUNT(*) FROM ") + table).integer();
    }
    // The ids give the order in which the rows were written, so the tests can also check that a
    // location entry comes before a date entry of the same save.
    QStringList historyKinds()
    {
        QStringList kinds;
        for (const SqlRow &row : db().rawQuery("SELECT kind FROM photo_evidence_history ORDER BY id"))
            kinds.append(row.text(u"kind"));
        return kinds;
    }
    // Makes every insert of the given path into photo_catalog_metadata fail.
    void refuseInsertsOf(const QString &column, const QString &value)
    {
        // Any column can be matched, not just the path. An edit of an existing row is refused too,
        // but only because the store saves through an INSERT; a plain UPDATE would not fire this
        // trigger. The trigger name is fixed, so a second call on the same catalog would fail.
        db().execute(QStringLiteral("CREATE TRIGGER refuse_insert BEFORE INSERT ON "
                                    "photo_catalog_metadata WHEN NEW.%1 = '%2' "
                                    "BEGIN SELECT RAISE(ABORT, 'refused'); END")
                         .arg(column, value));
    }

private slots:
    // Runs before each test and before each data row, so rows of one table do not see each other's
    // records.
    void init() { m_home = std::make_unique<TestHome>(); }
    void cleanup()
    {
        // Done here and not at the end of the test that sets the clock, because a failed check
        // returns early and would leave the fixed time in place for the tests that follow.
        Clock::setForTesting({});
        m_home.reset();
    }

    void missingPathReadsAsTheEmptyRecord()
    {
        // The leading space is deliberate: the path must come back exactly as asked for, not
        // trimmed.
        const PhotoCatalogMetadata r = store().getPhotoCatalogMetadata(QStringLiteral(" /no/such.jpg"));
        QCOMPARE(r, PhotoCatalogMetadata(QStringLiteral(" /no/such.jpg")));
        QCOMPARE(r.inferredDateEvidenceJson, QStringLiteral("{}"));
        QVERIFY(r.people.isEmpty());
        QCOMPARE(r.dateConfirmedAtMilliseconds, 0);
    }

    void fromMapIsLenient_data()
    {
        QTest::addColumn<SqlValue>("people");
        QTest::addColumn<QStringList>("expected");
        // Only the ends of a name are trimmed, so "  Ada Lovel " keeps its inner space. The number
        // 5 becomes the text "5", and the order of the list stays as stored.
        QTest::newRow("trimmed names, empty dropped, number as text")
            << SqlValue(QStringLiteral("[\"  Ada Lovel \", \"\", 5, \"Bert\"]"))
            << QStringList({"Ada Lovel", "5", "Bert"});
        QTest::newRow("not JSON") << SqlValue(QStringLiteral("Ada, Bert")) << QStringList();
        QTest::newRow("JSON object") << SqlValue(QStringLiteral("{\"a\":\"Ada\"}")) << QStringList();
        QTest::newRow("blank") << SqlValue(QStringLiteral("   ")) << QStringList();
        QTest::newRow("null") << SqlValue() << QStringList();
        QTest::newRow("integer") << SqlValue(qint64(3)) << QStringList();
        QTest::newRow("plain strings with spaces around")
            << SqlValue(QStringLiteral(" [ \"Åsa\" ,\"Bo\"\n] ")) << QStringList({"Åsa", "Bo"});
        QTest::newRow("empty array") << SqlValue(QStringLiteral("[ ]")) << QStringList();
        QTest::newRow("escaped quote") << SqlValue(QStringLiteral("[\"Al \\\"Jr\\\"\"]")) << QStringList({"Al \"Jr\""});
        // The six characters of the escape must come out as the single letter Å, equal to the same
        // name stored unescaped.
        QTest::newRow("unicode escape") << SqlValue(QStringLiteral("[\"\\u00c5sa\"]")) << QStringList({"Åsa"});
        // Malformed JSON gives an empty list as a whole. The names before the error are not
        // rescued, so "Ada" is lost here and in the two rows below.
        QTest::newRow("trailing comma") << SqlValue(QStringLiteral("[\"Ada\",]")) << QStringList();
        QTest::newRow("unterminated") << SqlValue(QStringLiteral("[\"Ada\"")) << QStringList();
        QTest::newRow("text after the array") << SqlValue(QStringLiteral("[\"Ada\"] x")) << QStringList();
    }
    void fromMapIsLenient()
    {
        QFETCH(SqlValue, people);
        QFETCH(QStringList, expected);
        // The map leaves out most columns, location among them, and sets others to null; both
        // cases must give defaults. The confidence is cut to a whole number, not rounded: 7.9
        // reads as 7.
        const PhotoCatalogMetadata r = PhotoCatalogMetadata::fromMap(
            {{QStringLiteral("file_path"), kPath},
             {QStringLiteral("people_json"), people},
             {QStringLiteral("inferred_date_evidence_json"), SqlValue()},
             {QStringLiteral("inferred_date_confidence"), 7.9},
             {QStringLiteral("date_confirmed_at_milliseconds"), SqlValue()}});
        QCOMPARE(r.people, expected);
        QCOMPARE(r.inferredDateEvidenceJson, QStringLiteral("{}"));
        QCOMPARE(r.inferredDateConfidence, 7);
        QCOMPARE(r.dateConfirmedAtMilliseconds, 0);
        QCOMPARE(r.location, QString());
    }

    void toMapWritesEveryColumn()
    {
        const PhotoCatalogMetadata r = storedRecord();
        const SqlRow row = r.toMap();
        // The path plus the 18 fields that storedRecord sets. A new column changes this number.
        QCOMPARE(row.size(), 19);
        QCOMPARE(row.text(u"people_json"), QStringLiteral("[\"Ada\",\"Bert\"]"));
        QCOMPARE(row.value(u"inferred_date_confidence"), SqlValue(qint64(70)));
        store().savePhotoCatalogMetadata(r);
        // The single read and the list read must both return the record unchanged, which covers
        // the columns not checked one by one above.
        QCOMPARE(store().getPhotoCatalogMetadata(kPath), r);
        QCOMPARE(store().getAllPhotoCatalogMetadata(), QList<PhotoCatalogMetadata>({r}));
    }

    // A catalog last written by a newer build: a save of an existing record changes the
    // columns this build knows and keeps the ones the newer build added.
    void saveKeepsColumnsOfANewerBuild()
    {
        // The row has to exist before the column is added, since the test is about editing an old
        // row. A save that deleted the row and inserted it again would leave added_later null.
        store().savePhotoCatalogMetadata(storedRecord());
        DatabaseHelper::instance().execute(
            QStringLiteral("ALTER TABLE photo_catalog_metadata ADD COLUMN added_later TEXT"));
        DatabaseHelper::instance().execute(QStringLiteral("UPDATE photo_catalog_metadata SET added_later = 'kept'"));
        PhotoCatalogMetadata changed = storedRecord();
        changed.tags = {QStringLiteral("harbour")};
        store().savePhotoCatalogMetadata(changed);
        QCOMPARE(store().getPhotoCatalogMetadata(kPath).tags, QStringList{QStringLiteral("harbour")});
        QCOMPARE(DatabaseHelper::instance()
                     .scalar(QStringLiteral("SELECT added_later FROM photo_catalog_metadata"))
                     .toText(),
                 QStringLiteral("kept"));
    }

    void saveMergesStoredEvidence_data()
    {
        // An empty "stored" means there is no earlier save, so the row tests a first save.
        // "history" lists the kinds of history rows expected, in the order written.
        QTest::addColumn<OptionalRecord>("stored");
        QTest::addColumn<OptionalRecord>("saved");
        QTest::addColumn<OptionalRecord>("expected");
        QTest::addColumn<QStringList>("history");

        const PhotoCatalogMetadata stored = storedRecord();
        QTest::newRow("first save writes the record as given")
            << OptionalRecord() << OptionalRecord(withoutEvidence(stored)) << OptionalRecord(withoutEvidence(stored))
            << QStringList();

        // All evidence is empty here except one text of three spaces, which must count as empty
        // and must not overwrite "2001-03-04".
        PhotoCatalogMetadata blank = withoutEvidence(stored);
        blank.dateCreatedEvidence = QStringLiteral("   ");
        QTest::newRow("blank evidence keeps the stored values")
            << OptionalRecord(stored) << OptionalRecord(blank) << OptionalRecord(stored) << QStringList();

        // The three date texts merge one by one: the new date-taken text wins while the created
        // and modified texts stay as stored.
        PhotoCatalogMetadata taken = withoutEvidence(stored);
        taken.dateTakenEvidence = QStringLiteral("1963:01:01");
        PhotoCatalogMetadata takenExpected = stored;
        takenExpected.dateTakenEvidence = taken.dateTakenEvidence;
        QTest::newRow("a new date-taken text replaces that text only")
            << OptionalRecord(stored) << OptionalRecord(taken) << OptionalRecord(takenExpected) << QStringList();

        PhotoCatalogMetadata spacedJson = withoutEvidence(stored);
        spacedJson.inferredDateEvidenceJson = QStringLiteral(" {} ");
        QTest::newRow("evidence object with spaces still counts as the default")
            << OptionalRecord(stored) << OptionalRecord(spacedJson) << OptionalRecord(stored) << QStringList();

        // The five inferred values (start, end, confidence, evidence JSON, update time) move as
        // one group. Setting the confidence to 30 therefore clears the stored 1960 to 1965 range,
        // so that a new confidence is never paired with an old range. The three date texts are
        // outside the group and are kept.
        PhotoCatalogMetadata confidence = withoutEvidence(stored);
        confidence.inferredDateConfidence = 30;
        PhotoCatalogMetadata confidenceExpected = withoutEvidence(stored);
        confidenceExpected.dateTakenEvidence = stored.dateTakenEvidence;
        confidenceExpected.dateCreatedEvidence = stored.dateCreatedEvidence;
        confidenceExpected.dateModifiedEvidence = stored.dateModifiedEvidence;
        confidenceExpected.inferredDateConfidence = 30;
        QTest::newRow("one inferred value set writes all five as given")
            << OptionalRecord(stored) << OptionalRecord(confidence) << OptionalRecord(confidenceExpected)
            << QStringList();

        // Only evidence survives an empty value; status, source, back writing, people and the
        // confirmation time are really cleared. None of them is the location or the approximate
        // date, so no history is written.
        PhotoCatalogMetadata cleared = stored;
        cleared.dateStatus = cleared.dateSource = cleared.backWriting = QString();
        cleared.people.clear();
        cleared.dateConfirmedAtMilliseconds = 0;
        QTest::newRow("other fields are written empty")
            << OptionalRecord(stored) << OptionalRecord(cleared) << OptionalRecord(cleared) << QStringList();

        PhotoCatalogMetadata moved = stored;
        moved.location = QStringLiteral("Vey Harbour");
        QTest::newRow("location change") << OptionalRecord(stored) << OptionalRecord(moved) << OptionalRecord(moved)
                                         << QStringList({"location"});

        PhotoCatalogMetadata redated = stored;
        redated.approximateDate = QStringLiteral("1963");
        QTest::newRow("date change") << OptionalRecord(stored) << OptionalRecord(redated) << OptionalRecord(redated)
                                     << QStringList({"date"});

        // Clearing the date counts as a change, and so does "Lake Vey" becoming "lake vey ",
        // because the texts are compared exactly. The location entry comes first in the history.
        PhotoCatalogMetadata both = stored;
        both.approximateDate = QString();
        both.location = QStringLiteral("lake vey ");
        QTest::newRow("both change, letter case and spaces count")
            << OptionalRecord(stored) << OptionalRecord(both) << OptionalRecord(both)
            << QStringList({"location", "date"});
    }
    void saveMergesStoredEvidence()
    {
        QFETCH(OptionalRecord, stored);
        QFETCH(OptionalRecord, saved);
        QFETCH(OptionalRecord, expected);
        QFETCH(QStringList, history);
        if (stored)
            store().savePhotoCatalogMetadata(*stored);
        store().savePhotoCatalogMetadata(*saved);
        QCOMPARE(store().getPhotoCatalogMetadata(kPath), *expected);
        QCOMPARE(historyKinds(), history);
        // One row even after two saves: the second save must change the row of the path, not add
        // another.
        QCOMPARE(count("photo_catalog_metadata"), 1);
    }

    void historyRowsHoldBeforeAndAfter()
    {
        // The clock hook returns microseconds, hence the factor 1000; the history column must then
        // hold the milliseconds 1700000000123.
        Clock::setForTesting([] { return qint64(1700000000123) * 1000; });
        store().savePhotoCatalogMetadata(storedRecord());
        PhotoCatalogMetadata changed = storedRecord();
        changed.location = QStringLiteral("Vey \"Harbour\"");
        changed.approximateDate = QString();
        store().savePhotoCatalogMetadata(changed);

        const SqlRows rows = db().rawQuery("SELECT * FROM photo_evidence_history ORDER BY id");
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows.at(0).text(u"file_path"), kPath);
        QCOMPARE(rows.at(0).text(u"action"), QStringLiteral("catalog_edit"));
        QCOMPARE(rows.at(0).text(u"batch_id"), QString());
        QCOMPARE(rows.at(0).integer(u"changed_at_milliseconds"), qint64(1700000000123));
        // Each history row holds only the field it is about, so the date change does not appear in
        // the location row. The quotes in the new location check the JSON escaping.
        QCOMPARE(rows.at(0).text(u"before_json"), QStringLiteral("{\"location\":\"Lake Vey\"}"));
        QCOMPARE(rows.at(0).text(u"after_json"), QStringLiteral("{\"location\":\"Vey \\\"Harbour\\\"\"}"));
        QCOMPARE(rows.at(1).text(u"before_json"), QStringLiteral("{\"approximate_date\":\"1962\"}"));
        QCOMPARE(rows.at(1).text(u"after_json"), QStringLiteral("{\"approximate_date\":\"\"}"));
    }

    // A save that fails leaves neither its history rows nor a changed record.
    void failedSaveWritesNoHistory()
    {
        store().savePhotoCatalogMetadata(storedRecord());
        // Set up after the first save, which must succeed, and matched on the new location so that
        // only the edit fails.
        refuseInsertsOf(QStringLiteral("location"), QStringLiteral("Elsewhere"));
        PhotoCatalogMetadata changed = storedRecord();
        changed.location = QStringLiteral("Elsewhere");
        changed.approximateDate = QStringLiteral("1990");
        QVERIFY_THROWS_EXCEPTION(SqlError, store().savePhotoCatalogMetadata(changed));
        // Both the location and the date changed, so a save that committed its history apart from
        // the record would leave two rows here.
        QCOMPARE(count("photo_evidence_history"), 0);
        QCOMPARE(store().getPhotoCatalogMetadata(kPath), storedRecord());
    }

    void batchSavesInChunksWithProgress()
    {
        // These checks must stay ahead of the first real save, since they show that nothing has
        // opened the catalog yet.
        QVERIFY(!db().databasePath());
        store().savePhotoCatalogMetadataBatch({}, [](int) { QFAIL("no progress for nothing"); });
        QVERIFY(!db().databasePath()); // an empty batch does not open the catalog

        store().savePhotoCatalogMetadata(storedRecord());
        QList<PhotoCatalogMetadata> records;
        PhotoCatalogMetadata first = withoutEvidence(storedRecord());
        first.location = QStringLiteral("Vey Harbour");
        records.append(first);
        // Together with the first record this makes 251, one more than a chunk of 250. The
        // callback gets the running total, so the expected values are 250 and 251, not 250 and 1.
        for (int i = 1; i < 251; ++i)
            records.append(PhotoCatalogMetadata(QStringLiteral("/photos/%1.jpg").arg(i)));
        QList<int> progress;
        store().savePhotoCatalogMetadataBatch(records, [&](int saved) { progress.append(saved); });
        QCOMPARE(progress, QList<int>({250, 251}));
        // The first record of the batch shares its path with the record saved before, so that row
        // is merged and the total is 251, not 252.
        QCOMPARE(count("photo_catalog_metadata"), 251);
        // The batch merges like the single save.
        PhotoCatalogMetadata expected = storedRecord();
        expected.location = first.location;
        QCOMPARE(store().getPhotoCatalogMetadata(kPath), expected);
        QCOMPARE(historyKinds(), QStringList({"location"}));
    }

    void batchFailureKeepsEarlierChunks()
    {
        QList<PhotoCatalogMetadata> records;
        for (int i = 0; i < 300; ++i)
            records.append(PhotoCatalogMetadata(QStringLiteral("/photos/%1.jpg").arg(i)));
        // Record 260 sits in the second chunk, records 250 to 299. Records 250 to 259 are handled
        // before the failure and must be undone with it, while the first chunk stays saved.
        refuseInsertsOf(QStringLiteral("file_path"), QStringLiteral("/photos/260.jpg"));
        QList<int> progress;
        QVERIFY_THROWS_EXCEPTION(SqlError, store().savePhotoCatalogMetadataBatch(records, [&](int saved) {
            progress.append(saved);
        }));
        QCOMPARE(progress, QList<int>({250}));
        QCOMPARE(count("photo_catalog_metadata"), 250);
        // "/photos/" has 8 characters and SQL counts from 1, so position 9 starts the number:
        // "249.jpg" is cast to 249. Without the cast the texts would be compared, and "99.jpg"
        // would be the largest.
        QCOMPARE(db().scalar("SELECT MAX(CAST(substr(file_path, 9) AS INTEGER)) FROM photo_catalog_metadata").integer(),
                 249);
    }

    // The whole catalog read: every field as saved, whether or not the rare texts are set;
    // read beside the index, each indexed path is the index's own string (key and record),
    // and equal rare texts of one read are stored once.
    void catalogMapReadsEveryRecordAndSharesTexts()
    {
        const PhotoCatalogMetadata full = storedRecord();
        PhotoCatalogMetadata twin = storedRecord();
        twin.filePath = QStringLiteral("/photos/1962/twin.jpg");
        PhotoCatalogMetadata bare(QStringLiteral("/photos/unindexed.jpg"));
        bare.location = QStringLiteral("Lake Vey");
        bare.notes = QString(); // a null and an empty text store alike
        bare.backWriting = QStringLiteral("");
        store().savePhotoCatalogMetadataBatch({full, twin, bare});

        CofraPhoto indexed;
        // Joined at run time so that the index owns a string buffer of its own. The sharing checks
        // below then prove that the map took over this very string and not one that is merely
        // equal.
        indexed.filePath = QStringLiteral("/photos/1962/") + QStringLiteral("picnic.jpg");
        CofraPhoto indexedTwin;
        indexedTwin.filePath = QStringLiteral("/photos/1962/") + QStringLiteral("twin.jpg");
        const QHash<QString, PhotoCatalogMetadata> plain = store().getAllPhotoCatalogMetadataByPath();
        const QHash<QString, PhotoCatalogMetadata> beside = store().getAllPhotoCatalogMetadataByPath(
            {indexed, indexedTwin});
        // Returns no value for a missing path, so a lost record fails the comparison instead of
        // passing as a default one.
        const auto at = [](const QHash<QString, PhotoCatalogMetadata> &map, const QString &path) {
            const auto found = map.constFind(path);
            return found == map.constEnd() ? OptionalRecord() : OptionalRecord(*found);
        };
        for (const auto *map : {&plain, &beside}) {
            QCOMPARE(map->size(), 3);
            QCOMPARE(at(*map, full.filePath), full);
            QCOMPARE(at(*map, twin.filePath), twin);
            QCOMPARE(at(*map, bare.filePath), bare);
            QVERIFY(at(*map, bare.filePath)->notes.isEmpty());
            QCOMPARE(at(*map, bare.filePath)->backWriting.text(), QString());
        }
        for (const CofraPhoto &photo : {indexed, indexedTwin}) {
            const auto found = beside.constFind(photo.filePath);
            QVERIFY(found != beside.constEnd());
            QVERIFY(found.key().isSharedWith(photo.filePath));
            QVERIFY(found->filePath.isSharedWith(photo.filePath));
            // The read without an index must not share these strings, which shows that the sharing
            // above comes from the index passed in.
            QVERIFY(!plain.constFind(photo.filePath).key().isSharedWith(photo.filePath));
        }
        const PhotoCatalogMetadata a = *at(beside, full.filePath);
        const PhotoCatalogMetadata b = *at(beside, twin.filePath);
        for (const RareText PhotoCatalogMetadata::*field :
             {&PhotoCatalogMetadata::dateSource, &PhotoCatalogMetadata::dateTakenEvidence,
              &PhotoCatalogMetadata::inferredDateEnd, &PhotoCatalogMetadata::backWriting, &PhotoCatalogMetadata::notes})
            QVERIFY((a.*field).isSharedWith(b.*field));
        QCOMPARE(store().getAllPhotoCatalogMetadata().size(), 3);
    }

    // Beside an index of any shape, a large read (many parts) holds exactly the stored
    // records, each indexed one under the index's own string; records whose paths are empty
    // or not UTF-8 (two of them read as the same text) come out as the plain read has them.
    void catalogMapBesideTheIndexHoldsTheStoredRecords_data()
    {
        QTest::addColumn<int>("stored");
        // The range is half open. In the row from 4500 to 15000 with 9000 stored, 4500 photos have
        // a record, 6000 have none, and 4500 records have no photo.
        QTest::addColumn<int>("indexedFrom"); // the index: paths indexedFrom .. indexedTo - 1,
        QTest::addColumn<int>("indexedTo");   // those past `stored` without a record
        QTest::addColumn<bool>("listedTwice");
        QTest::addColumn<bool>("oddPaths");
        QTest::newRow("every record indexed") << 9000 << 0 << 9000 << false << false;
        QTest::newRow("no index") << 9000 << 0 << 0 << false << false;
        QTest::newRow("half, and photos without records") << 9000 << 4500 << 15000 << false << false;
        QTest::newRow("a path listed twice") << 5000 << 0 << 5000 << true << false;
        QTest::newRow("empty and undecodable paths") << 5000 << 0 << 5000 << false << true;
        QTest::newRow("no records") << 0 << 0 << 3000 << false << false;
    }

    void catalogMapBesideTheIndexHoldsTheStoredRecords()
    {
        QFETCH(int, stored);
        QFETCH(int, indexedFrom);
        QFETCH(int, indexedTo);
        QFETCH(bool, listedTwice);
        QFETCH(bool, oddPaths);
        const auto pathOf = [](int i) { return QStringLiteral("/photos/%1/%2.jpg").arg(i % 37).arg(i); };
        QList<PhotoCatalogMetadata> records;
        for (int i = 0; i < stored; ++i) {
            PhotoCatalogMetadata record(pathOf(i));
            // Names repeat every 50 records, every third record has no location, and every seventh
            // has a note of its own, so the parts mix repeated, empty and unique texts.
            record.people = {QStringLiteral("Person %1").arg(i % 50)};
            record.location = i % 3 ? QStringLiteral("Lake Vey") : QString();
            record.notes = i % 7 ? QString() : QStringLiteral("note %1").arg(i);
            records.append(record);
        }
        store().savePhotoCatalogMetadataBatch(records);
        if (oddPaths) {
            // Written by SQL because these paths cannot be made from a QString. The first two
            // differ in one byte, FF or FE, neither of which is valid in UTF-8, so both read as
            // the same text with a replacement character.
            db().execute(QStringLiteral("INSERT INTO photo_catalog_metadata (file_path, location) VALUES "
                                        "(CAST(X'2F7068FF2E6A7067' AS TEXT), 'first'), "
                                        "(CAST(X'2F7068FE2E6A7067' AS TEXT), 'second'), ('', 'empty')"));
        }
        QList<CofraPhoto> index;
        for (int i = indexedFrom; i < indexedTo; ++i) {
            CofraPhoto photo;
            photo.filePath = pathOf(i);
            index.append(photo);
            if (listedTwice && i % 10 == 0)
                index.append(photo);
        }
        if (oddPaths) {
            CofraPhoto odd;
            odd.filePath = QStringLiteral("/ph") + QChar(QChar::ReplacementCharacter) + QStringLiteral(".jpg");
            index.append(odd);
        }

        const QHash<QString, PhotoCatalogMetadata> plain = store().getAllPhotoCatalogMetadataByPath();
        const QHash<QString, PhotoCatalogMetadata> beside = store().getAllPhotoCatalogMetadataByPath(index);
        // Three odd rows add only two entries: the two undecodable paths fall on one key, and the
        // empty path is the other.
        QCOMPARE(plain.size(), stored + (oddPaths ? 2 : 0));
        QCOMPARE(beside.size(), plain.size());
        // Also covers the colliding paths: both reads must keep the same one of the two records.
        QVERIFY(beside == plain);
        for (const CofraPhoto &photo : std::as_const(index)) {
            const auto found = beside.constFind(photo.filePath);
            // A photo may be missing from the map only if the plain read has no record for it
            // either.
            if (found == beside.constEnd()) {
                QVERIFY(!plain.contains(photo.filePath));
                continue;
            }
            QCOMPARE(found->filePath, photo.filePath);
            // Sharing is not required for the undecodable path, only that an entry found there has
            // the right text.
            if (!photo.filePath.contains(QChar::ReplacementCharacter))
                QVERIFY(found.key().isSharedWith(photo.filePath) && found->filePath.isSharedWith(photo.filePath));
        }
    }

    // The whole read decodes each stored row as the lenient read of the row alone does,
    // whatever the row holds (lists the parser must read, numbers in text columns, empty and
    // default evidence, long texts), and rows far apart share their equal lists and names.
    void wholeReadDecodesAsEachRowAlone_data()
    {
        QTest::addColumn<QString>("values"); // the SQL values of kReadColumns, for every row
        QTest::newRow("plain lists and texts")
            << QStringLiteral("'[\"Ada\", \" Bert \", \"\"]', '[\"family\"]', 'Lake Vey', 'confirmed', '{}', "
                              "'', 5");
        QTest::newRow("lists for the parser")
            << QStringLiteral("'[\"Al \\\"Jr\\\"\", 5]', '[\"\\u00c5sa\"]', '', '', '', '', 0");
        QTest::newRow("malformed and blank lists") << QStringLiteral("'[\"Ada\",]', '   ', ' ', '', '{ }', '', 0");
        QTest::newRow("blobs in text columns")
            << QStringLiteral("X'5B2241225D', X'', X'4C616B65', X'6F6B', X'7B7D', X'6E', 2");
        // The reverse case is included as well: the confidence, a number column, gets the text
        // '9'.
        QTest::newRow("numbers stored in text columns") << QStringLiteral("7, '[\"x\"] y', 12, 3, 4, 2.5, '9'");
        QTest::newRow("texts outside ASCII")
            << QStringLiteral("'[\"Åsa\",\"Zoë 😀\"]', '[ ]', 'Reykjavík', 'ok', '{\"ä\":1}', 'Ünter', 1");
        // A single arg call replaces all five places with the same 300 letters.
        QTest::newRow("long texts")
            << QStringLiteral("'[\"%1\"]', '[]', '%1', '%1', '%1', '%1', 1").arg(QString(300, QChar(u'n')));
    }
    void wholeReadDecodesAsEachRowAlone()
    {
        QFETCH(QString, values);
        constexpr int kRows = 12000; // several parts, decoded on several threads
        // The rows bypass the store so that the raw values reach the table as written. One
        // transaction covers them all, as 12000 separate commits would be slow.
        db().transaction([&](SqlExecutor &txn) {
            for (int i = 0; i < kRows; ++i)
                txn.execute(QStringLiteral("INSERT INTO photo_catalog_metadata (file_path, %1) VALUES (?, %2)")
                                .arg(QLatin1String(kReadColumns), values),
                            {QStringLiteral("/photos/%1.jpg").arg(i)});
        });
        const SqlRows rows = db().rawQuery(QStringLiteral("SELECT * FROM photo_catalog_metadata"));
        QCOMPARE(rows.size(), kRows);
        const PhotoCatalogMap map = store().getAllPhotoCatalogMetadataByPath();
        QCOMPARE(map.size(), kRows);
        // These sets collect memory addresses, not contents, so their sizes count the separate
        // copies. That works only while the map is alive and holds on to the data.
        QSet<const void *> lists, names, places;
        for (const SqlRow &row : rows) {
            const PhotoCatalogMetadata alone = PhotoCatalogMetadata::fromMap(row);
            const auto found = map.constFind(alone.filePath);
            QVERIFY(found != map.constEnd());
            QCOMPARE(*found, alone);
            // Checked in both directions: default evidence must be the one shared constant, and
            // other evidence must not be.
            QCOMPARE(found->inferredDateEvidenceJson.isSharedWith(PhotoCatalogMetadata::noInferredEvidence()),
                     alone.inferredDateEvidenceJson == PhotoCatalogMetadata::noInferredEvidence());
            lists.insert(found->people.constData());
            places.insert(&found->location.text());
            if (!found->people.isEmpty())
                names.insert(found->people.first().constData());
        }
        // One copy for each thread that decoded, not one for each part of the read.
        const qsizetype copies = parallel::maxThreads();
        // With 12000 equal rows, a copy per row or per part would exceed the thread count.
        QVERIFY2(lists.size() <= copies, qPrintable(QString::number(lists.size())));
        QVERIFY2(names.size() <= copies, qPrintable(QString::number(names.size())));
        if (map.constBegin()->location.size() <= TextPool::kLongestShared) // longer ones are not pooled
            QVERIFY2(places.size() <= copies, qPrintable(QString::number(places.size())));
    }

    void importStateKeepsTheLatestVersion()
    {
        CofraPhoto photo;
        photo.filePath = kPath;
        photo.modifiedMilliseconds = 500;
        store().markPhotoMetadataImported(photo);
        photo.modifiedMilliseconds = 900;
        store().markPhotoMetadataImported(photo);
        CofraPhoto other;
        other.filePath = QStringLiteral("/photos/b.jpg");
        other.modifiedMilliseconds = 7;
        store().markPhotoMetadataImported(other);
        // Inserted directly because the store writes this column from a number and could not
        // produce a text there.
        db().execute("INSERT INTO photo_metadata_import_state (file_path, modified_milliseconds) "
                     "VALUES ('/photos/odd.jpg', 'soon')");

        const QHash<QString, qint64> versions = store().getPhotoMetadataImportVersions();
        QCOMPARE(versions.size(), 3);
        QCOMPARE(versions.value(kPath), 900);
        QCOMPARE(versions.value(other.filePath), 7);
        // The fallback of -1 tells an entry that reads as 0 from a path that is missing.
        QCOMPARE(versions.value(QStringLiteral("/photos/odd.jpg"), -1), 0);
        // The real clock is in use here, so the import time can only be checked to be set.
        QVERIFY(db().scalar("SELECT imported_at_milliseconds FROM photo_metadata_import_state "
                            "WHERE file_path = ?",
                            {kPath})
                    .integer()
                > 0);
    }
};

// The tests need no window system, so the main function without a GUI is enough. The moc include
// has to follow because the class with Q_OBJECT is defined in this source file and not in a
// header.
QTEST_GUILESS_MAIN(TestPhotoMetadataStore)
#include "tst_photo_metadata_store.moc"
