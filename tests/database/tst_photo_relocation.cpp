/*
 * Checks how a photo's catalog data moves from a path whose file is gone to a path whose file
 * exists. Before each test init() builds a fresh home with one indexed photo under the old path,
 * and the test adds rows as SQL templates that fill() completes with the two paths. The test then
 * calls the relocation store and checks row counts, the text of a query, or a snapshot of the
 * database taken after the setup. Successful moves must leave nothing under the old path in the
 * columns a relink clears, while refusals and errors must leave the snapshot unchanged. Functions
 * ending in _data supply the rows for the test of the same name.
 */
#include "catalog_rows.h"
#include "core/errors.h"
#include "core/json.h"
#include "core/sql/sql_error.h"
#include "database/catalog_declarations.h"
#include "database/database_helper.h"
#include "database/fingerprint_store.h"
#include "database/on_demand_tables.h"
#include "database/photo_relocation_store.h"
#include "models/cofra_photo.h"
#include "support/test_home.h"

#include <QFile>
#include <QTest>

namespace {

// The declared photo-path columns a relink carries to the new path.
QList<catalog::PhotoPathColumn> relinkedColumns()
{
    QList<catalog::PhotoPathColumn> columns;
    for (const catalog::PhotoPathColumn &path : catalog::photoPathColumns()) {
        // Columns with these two policies have no rows to expect under the new path, so they are
        // left out. A column declared with another policy joins the checks of
        // movesEveryPathKeyedTable() by itself, and that test fails until its setup has a row for
        // it.
        if (path.policy != catalog::RelinkPolicy::DropOld && path.policy != catalog::RelinkPolicy::LeftInPlace)
            columns.append(path);
    }
    return columns;
}

// The path as it stands inside a JSON string.
QString jsonContent(const QString &text)
{
    // dump() wraps the text in one quote on each side, and substr() cuts those two off while the
    // escapes inside stay: a\b becomes "a\\b" and then a\\b. An empty text still dumps as two
    // quotes, so the length never drops below zero.
    const std::string encoded = OrderedJson(text.toStdString()).dump();
    return QString::fromStdString(encoded.substr(1, encoded.size() - 2));
}

using catalog_rows::rowsText;
using catalog_rows::snapshot;
using catalog_rows::sqlText;

} // namespace

// Qt Test calls init() and cleanup() around each test function and, for the data-driven ones,
// around each data row. Rows therefore never see each other's data, and each starts from the same
// seeded photo.
class TestPhotoRelocation : public QObject {
    Q_OBJECT

private:
    // Has to be built before a test's first use of db() and of the two paths, which lie inside it.
    // init() does so, and cleanup() destroys it again.
    std::unique_ptr<TestHome> m_home;
    QString m_old; // a path whose file is gone
    QString m_new; // a file that exists
    DatabaseHelper &db() { return DatabaseHelper::instance(); }
    PhotoRelocationStore relocation() { return db().relocation(); }

    // %old and %new become SQL literals of the paths, %OLD% and %NEW% their JSON string
    // content (with apostrophes doubled where the text is SQL).
    QString fill(QString text, bool sql = true) const
    {
        // JSON escaping comes first, then the doubling of apostrophes for SQL: Ann's old\1.jpg
        // becomes Ann's old\\1.jpg and then Ann''s old\\1.jpg. SQLite does not treat a backslash
        // in a literal as an escape, so the doubled one reaches the stored JSON as it should.
        const auto content = [sql](const QString &path) {
            QString encoded = jsonContent(path);
            return sql ? encoded.replace(QLatin1Char('\''), QLatin1String("''")) : encoded;
        };
        // Matching is case-sensitive, so the replacement of %old further down cannot hit %OLD%.
        // The upper-case forms belong inside a quoted string of the template, since they bring no
        // quotes of their own.
        text.replace(QLatin1String("%OLD%"), content(m_old));
        text.replace(QLatin1String("%NEW%"), content(m_new));
        // The lower-case forms are complete literals with their quotes, so a template writes
        // VALUES (%old, 1) and not '%old'. They stay SQL literals even when sql is false, which is
        // why expected texts use only the upper-case forms.
        text.replace(QLatin1String("%old"), sqlText(m_old));
        text.replace(QLatin1String("%new"), sqlText(m_new));
        return text;
    }
    // Runs the statements in list order. That matters where a later one reads rows of an earlier
    // one, as the setup with person_match_rejections does when it looks up a face id.
    void run(const QStringList &statements)
    {
        for (const QString &statement : statements)
            db().execute(fill(statement));
    }
    qint64 count(const QString &table, const QString &column, const QString &path)
    {
        // SQL parameters can stand for values but not for names, so the table and column are put
        // in as text and only the path is bound. Callers pass fixed names.
        return db().scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 = ?").arg(table, column), {path}).integer();
    }
    // Rows of a declared column under the path (its row filter applied).
    qint64 count(const catalog::PhotoPathColumn &declared, const QString &path)
    {
        QString sql = QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 = ?")
                          .arg(QLatin1String(declared.table), QLatin1String(declared.column));
        // A null filter means that each row under the path counts. With a filter, a row of another
        // kind that happens to have the same key is left out of the count.
        if (declared.rowFilter)
            sql += QStringLiteral(" AND ") + QLatin1String(declared.rowFilter);
        return db().scalar(sql, {path}).integer();
    }
    // Takes in the DropOld columns that relinkedColumns() leaves out, because dropped rows must be
    // gone from the old path as well. A failed check marks the test as failed but returns only
    // from this helper, so the caller's next lines still run.
    void verifyNothingLeftUnderTheOldPath()
    {
        for (const catalog::PhotoPathColumn &declared : catalog::photoPathColumns()) {
            // A table made on demand may be absent, and counting in it would raise an SQL error
            // instead of giving 0, so its existence is tested before the count.
            if (declared.policy == catalog::RelinkPolicy::LeftInPlace
                || !db().tableExists(QLatin1String(declared.table)))
                continue;
            QVERIFY2(count(declared, m_old) == 0, declared.table);
        }
    }

private slots:
    void init()
    {
        // The paths and the database calls below depend on the new home, so this stays first.
        m_home = std::make_unique<TestHome>();
        // A backslash and an apostrophe in the names: both need escaping in JSON or SQL.
        m_old = m_home->path(QStringLiteral("photos/Ann's old\\1.jpg"));
        // writeFile() creates the file, while the old path above is only a name. That is the state
        // a relink asks for: the new file is present and the old one is missing.
        m_new = m_home->writeFile(QStringLiteral("photos/moved/Ann's new\\1.jpg"), "same bytes");
        // Creates the tables that do not exist until something needs them. The tests insert into
        // them directly, and those inserts would fail without these calls.
        relocation().ensurePhotoRelocationIdentityTable();
        OnDemandTables::ensureVisualEmbeddingsTable(db());
        OnDemandTables::ensureLocationProvenanceTables(db());
        // Called for its side effect alone, which is the table exact_duplicate_signatures that
        // movesEveryPathKeyedTable() fills. The result is not used.
        FingerprintStore(db()).getExactDuplicateSignatures(); // made on demand
        // The seeded photo belongs to source 1. renameFastPath() relies on this: it passes 1 for a
        // matching source and 2 for another one.
        run({QStringLiteral("INSERT INTO photo_sources (id, root_path) VALUES (1, '/photos')"),
             QStringLiteral("INSERT INTO indexed_photos (file_path, file_name) VALUES (%old, 'old.jpg')"),
             QStringLiteral("INSERT INTO photo_source_files (file_path, source_id) VALUES (%old, 1)")});
        // The identity batch test counts this row as the 1 in its expected total. Its size of 10
        // lies outside the sizes 0 to 6 that the batch records use, so their lookups never find
        // it.
        relocation().savePhotoRelocationIdentity(m_old, 10, QStringLiteral("full-sha256:ab"));
    }
    void cleanup() { m_home.reset(); }

    void identities()
    {
        PhotoRelocationStore store = relocation();
        store.ensurePhotoRelocationIdentityTable(); // a second time changes nothing
        // Two paths share one pixel hash but have different content hashes, so the lookup by pixel
        // hash has to return both of them.
        store.savePhotoRelocationIdentity(QStringLiteral("/a.jpg"), 5, QStringLiteral("full-sha256:01"),
                                          QStringLiteral("2x2:ff"));
        store.savePhotoRelocationIdentity(QStringLiteral("/b.jpg"), 5, QStringLiteral("full-sha256:02"),
                                          QStringLiteral("2x2:ff"));
        QCOMPARE(store.getPhotoRelocationIdentity(QStringLiteral("/a.jpg"))->text(u"pixel_sha256"),
                 QStringLiteral("2x2:ff"));
        QStringList paths = store.getPhotoRelocationPathsByPixelHash(QStringLiteral("2x2:ff"));
        // Sorted so that the comparison does not depend on the order in which the query returns
        // the paths.
        paths.sort();
        QCOMPARE(paths, (QStringList{QStringLiteral("/a.jpg"), QStringLiteral("/b.jpg")}));
        // A save without a pixel identity stores null over the earlier one.
        store.savePhotoRelocationIdentity(QStringLiteral("/a.jpg"), 6, QStringLiteral("full-sha256:03"));
        const SqlRow row = *store.getPhotoRelocationIdentity(QStringLiteral("/a.jpg"));
        QVERIFY(row.value(u"pixel_sha256").isNull());
        // The size went from 5 to 6, which shows that the second save replaced the whole row and
        // did not just clear the pixel hash.
        QCOMPARE(row.integer(u"file_size"), 6);
        // A path that was never saved gives an empty result, not an error.
        QVERIFY(!store.getPhotoRelocationIdentity(QStringLiteral("/none.jpg")));
    }

    void olderIdentityTableGainsPixelColumn()
    {
        // Dropping a table in SQLite drops its indexes too. The two counted at the end must
        // therefore have been made by the ensure call on the older table.
        db().execute(QStringLiteral("DROP TABLE photo_relocation_identity"));
        // The older layout has three columns and lacks pixel_sha256. The ensure call has to add
        // that column to an existing table, since creating the table only when it is missing would
        // leave it as it is.
        db().execute(QStringLiteral("CREATE TABLE photo_relocation_identity (file_path TEXT PRIMARY KEY, "
                                    "file_size INTEGER NOT NULL, sha256_hex TEXT NOT NULL)"));
        relocation().ensurePhotoRelocationIdentityTable();
        QVERIFY(
            db().tableColumns(QStringLiteral("photo_relocation_identity")).contains(QStringLiteral("pixel_sha256")));
        // SQLite makes an index of its own for the TEXT primary key and stores no SQL text for it.
        // The condition on sql leaves that one out, so 2 counts just the indexes made by CREATE
        // INDEX statements.
        QCOMPARE(db().scalar(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' "
                                            "AND tbl_name = 'photo_relocation_identity' AND sql IS NOT NULL"))
                     .integer(),
                 2);
    }

    // Batches small and large against the table (a large one has the content index built again
    // in its transaction); a batch refused part-way (a trigger) leaves the rows and the index
    // as they were. Each time the index is there, used, and finds every identity.
    void identityBatchesKeepTheContentIndex_data()
    {
        // The columns give the number of records saved first, the number in the batch under test,
        // and whether a trigger refuses the batch's last record.
        QTest::addColumn<int>("before");
        QTest::addColumn<int>("batch");
        QTest::addColumn<bool>("refused");
        QTest::newRow("small batch") << 0 << 600 << false;
        QTest::newRow("batch larger than the table") << 0 << 12000 << false;
        // With the batch counted in, this row has 12000 of 36000 records, a third of the table,
        // and the next has 10000 of 40000, a quarter. Keep these proportions when changing the
        // numbers, or the row names stop being true.
        QTest::newRow("batch a third of the table") << 24000 << 12000 << false;
        QTest::newRow("batch under a third of the table") << 30000 << 10000 << false;
        QTest::newRow("large batch refused at its end") << 2000 << 12000 << true;
    }
    void identityBatchesKeepTheContentIndex()
    {
        QFETCH(int, before);
        QFETCH(int, batch);
        QFETCH(bool, refused);
        // Each record follows from its number alone, so the same range can be built again later
        // for the lookups. Number 13 gives /photos/000013.jpg, size 6 and hash 2944, from 13 *
        // 7919 = 102947 less 100003. As 100003 is prime and the numbers stay below it, no two
        // records share a hash. The largest product, about 317 million, fits in an int.
        const auto records = [](int from, int count) {
            QList<PhotoRelocationIdentityRecord> list;
            for (int i = from; i < from + count; ++i)
                list.append({QStringLiteral("/photos/%1.jpg").arg(i, 6, 10, QLatin1Char('0')), i % 7,
                             QStringLiteral("full-sha256:%1").arg(i * 7919 % 100003), std::nullopt});
            return list;
        };
        PhotoRelocationStore store = relocation();
        if (before > 0)
            store.savePhotoRelocationIdentities(records(0, before));
        // The definition is read before the batch and compared as text afterwards. An index that
        // is dropped and built again must come back with the very same statement.
        const QString indexSql = db().scalar(QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'index' "
                                                            "AND name = 'photo_relocation_hash_idx'"))
                                     .text();
        QVERIFY(!indexSql.isEmpty());
        // Numbering starts where the stored records end, so no path occurs twice and each saved
        // record adds exactly one row.
        const QList<PhotoRelocationIdentityRecord> added = records(before, batch);
        if (refused) {
            // The trigger fires on the last record, after the others of the batch have gone in.
            // RAISE(ABORT) undoes only the statement that failed, so the earlier inserts disappear
            // only if the store rolls back its whole transaction.
            db().execute(QStringLiteral("CREATE TRIGGER refuse_last BEFORE INSERT ON photo_relocation_identity "
                                        "WHEN NEW.file_path = %1 BEGIN SELECT RAISE(ABORT, 'disk full'); END")
                             .arg(sqlText(added.last().filePath)));
            QVERIFY_THROWS_EXCEPTION(std::exception, store.savePhotoRelocationIdentities(added));
        } else {
            store.savePhotoRelocationIdentities(added);
        }

        // For the refused batch this is 1 + 2000 + 0 = 2001, and for the batch of 12000 after
        // 24000 it is 36001.
        const int stored = 1 + before + (refused ? 0 : batch); // with init()'s row
        QCOMPARE(db().scalar(QStringLiteral("SELECT count(*) FROM photo_relocation_identity")).integer(), stored);
        QCOMPARE(db().scalar(QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'index' "
                                            "AND name = 'photo_relocation_hash_idx'"))
                     .text(),
                 indexSql);
        QCOMPARE(db().scalar(QStringLiteral("PRAGMA integrity_check")).text(), QStringLiteral("ok"));
        // The check compares every index with the table's rows; the plan shows the index used.
        const QString plan = rowsText(db(), QStringLiteral("EXPLAIN QUERY PLAN SELECT file_path FROM "
                                                           "photo_relocation_identity WHERE file_size = 1 "
                                                           "AND sha256_hex = 'x'"));
        QVERIFY2(plan.contains(QLatin1String("photo_relocation_hash_idx")), qPrintable(plan));
        const QList<PhotoRelocationIdentityRecord> all = records(0, before + batch);
        // Looks at the first, middle and last record. In the refused case these are numbers 0,
        // 7000 and 13999, so the first was stored beforehand and the other two belong to the batch
        // that must have left no trace.
        for (const qsizetype at : {qsizetype(0), all.size() / 2, all.size() - 1}) {
            const PhotoRelocationIdentityRecord &record = all[at];
            // The paths are compared as text. This follows the numeric order only because
            // records() pads the number to six digits.
            const bool kept = !refused || record.filePath < added.first().filePath;
            const SqlRows found = db().rawQuery(QStringLiteral("SELECT file_path FROM photo_relocation_identity "
                                                               "WHERE file_size = ? AND sha256_hex = ?"),
                                                {record.fileSize, record.contentHash});
            QCOMPARE(found.size(), kept ? 1 : 0);
            if (kept)
                QCOMPARE(found.first().text(u"file_path"), record.filePath);
        }
    }

    // A batch past the 500 paths that one query reads: every relink of it moves its rows.
    // One relink whose second write fails (a trigger) rolls back alone, whole: its record
    // stays under the old path with its faces, and the others are relinked around it.
    void aLargeBatchRelinksEachPathAndRollsBackOnlyTheFailedOne()
    {
        QList<PhotoRelinkRequest> requests;
        // Each request takes the new path first and the old one second. Files are written for the
        // new paths only, so all 600 pairs meet the condition that the old file is gone.
        for (int i = 0; i < 600; ++i)
            requests.append({m_home->writeFile(QStringLiteral("photos/new/%1.jpg").arg(i), QByteArray::number(i)),
                             m_home->path(QStringLiteral("photos/old/%1.jpg").arg(i))});
        // The 1200 inserts share one transaction, which saves a commit for each of them.
        db().transaction([&](SqlExecutor &txn) {
            for (int i = 0; i < requests.size(); ++i) {
                const QString person = QStringLiteral("Person %1").arg(i);
                txn.execute(QStringLiteral("INSERT INTO photo_catalog_metadata (file_path, people_json) VALUES (?, ?)"),
                            {requests[i].oldPath, QStringLiteral("[\"%1\"]").arg(person)});
                txn.execute(QStringLiteral("INSERT INTO photo_faces (photo_file_path, face_index, person_name) "
                                           "VALUES (?, 0, ?)"),
                            {requests[i].oldPath, person});
            }
        });
        // Number 450 lies within the first 500 paths. Relinks come before it and after it, in its
        // own group and in the next one, so a rollback that reached too far would show on either
        // side.
        const QString failing = requests[450].oldPath;
        // The trigger refuses an update of this one photo's face row. Its metadata row can be back
        // under the old path only if the relink undid what it had already written for this photo.
        db().execute(QStringLiteral("CREATE TRIGGER refuse_one BEFORE UPDATE ON photo_faces WHEN OLD.photo_file_path = "
                                    "%1 BEGIN SELECT RAISE(ABORT, 'disk I/O error'); END")
                         .arg(sqlText(failing)));

        const QList<PhotoRelinkOutcome> outcomes = relocation().relinkVerifiedPhotoPaths(requests);
        QCOMPARE(outcomes.size(), requests.size());
        for (int i = 0; i < requests.size(); ++i) {
            const bool failed = i == 450;
            // The outcomes stand in the order of the requests. Success has to be reported for each
            // index but 450, and an error for 450 alone.
            QVERIFY2(outcomes[i].relinked != failed, qPrintable(QString::number(i)));
            QCOMPARE(outcomes[i].error.has_value(), failed);
            const QString &expected = failed ? requests[i].oldPath : requests[i].newPath;
            const QString &gone = failed ? requests[i].newPath : requests[i].oldPath;
            QVERIFY2(count(QStringLiteral("photo_catalog_metadata"), QStringLiteral("file_path"), expected) == 1,
                     qPrintable(QString::number(i)));
            QVERIFY2(count(QStringLiteral("photo_faces"), QStringLiteral("photo_file_path"), expected) == 1,
                     qPrintable(QString::number(i)));
            // The other path must have no metadata row, so the row was moved and not copied. For
            // number 450 this shows that nothing stayed behind under the new path.
            QCOMPARE(count(QStringLiteral("photo_catalog_metadata"), QStringLiteral("file_path"), gone), 0);
        }
    }

    void movesEveryPathKeyedTable()
    {
        // One photo gets data in a wide range of tables. Two of the inserts matter beyond that:
        // the location history has two rows for the photo, and the favourites hold a 'document'
        // item whose key equals the old path and which must not move.
        run({QStringLiteral("INSERT INTO photo_catalog_metadata (file_path, people_json) VALUES (%old, '[\"Ann\"]')"),
             QStringLiteral(
                 "INSERT INTO photo_faces (photo_file_path, face_index, person_name) VALUES (%old, 0, 'Ann')"),
             QStringLiteral("INSERT INTO person_group_photos (group_id, photo_file_path) VALUES (3, %old)"),
             QStringLiteral("INSERT INTO photo_face_scan_state (file_path, face_count) VALUES (%old, 1)"),
             QStringLiteral("INSERT INTO photo_metadata_import_state (file_path) VALUES (%old)"),
             QStringLiteral("INSERT INTO photo_fingerprints (file_path, hash_hex) VALUES (%old, 'aa')"),
             QStringLiteral("INSERT INTO photo_visual_embeddings VALUES (%old, 1, 2, 'm', '[1]', 3)"),
             QStringLiteral("INSERT INTO exact_duplicate_signatures VALUES (%old, 10, 1, 'sig')"),
             QStringLiteral("INSERT INTO photo_original_gps_v235 VALUES (%old, 59.9, 10.7, 'source_exif', 't')"),
             QStringLiteral("INSERT INTO photo_location_history_v235 (file_path, changed_at, action) "
                            "VALUES (%old, 't', 'manual_assignment'), (%old, 'u', 'manual_assignment')"),
             QStringLiteral("INSERT INTO photo_location_records (file_path, assigned_label) VALUES (%old, 'Oslo')"),
             QStringLiteral("INSERT INTO photo_date_records (file_path, assigned_date) VALUES (%old, '1950')"),
             QStringLiteral("INSERT INTO photo_evidence_history (file_path, kind, action, before_json, after_json, "
                            "changed_at_milliseconds) VALUES (%old, 'date', 'catalog_edit', '{}', '{}', 1)"),
             QStringLiteral("INSERT INTO veyra_book_favorites (item_type, item_key) VALUES ('photo', %old), "
                            "('document', %old)"),
             QStringLiteral(
                 "INSERT INTO family_person_links (person_id, item_type, item_key) VALUES (1, 'photo', %old)")});
        // Other tables refer to a face by its id, as person_match_rejections does. The move must
        // therefore update the face row in place, as a delete and a new insert could give it
        // another id.
        const qint64 faceId = db().scalar(QStringLiteral("SELECT id FROM photo_faces")).integer();
        // Every declared column the relink carries has a row here: a newly declared table
        // gets one above.
        QHash<QString, qint64> before;
        for (const catalog::PhotoPathColumn &declared : relinkedColumns()) {
            before.insert(QLatin1String(declared.table), count(declared, m_old));
            QVERIFY2(before.value(QLatin1String(declared.table)) > 0, declared.table);
        }

        QVERIFY(relocation().relinkVerifiedPhotoPath(m_new, m_old));
        verifyNothingLeftUnderTheOldPath();
        for (const catalog::PhotoPathColumn &declared : relinkedColumns()) {
            // The count is compared with the earlier one and not with 1, because a table may hold
            // several rows for one photo.
            QVERIFY2(count(declared, m_new) == before.value(QLatin1String(declared.table)), declared.table);
        }
        QCOMPARE(db().scalar(QStringLiteral("SELECT id FROM photo_faces")).integer(), faceId);
        // The comparison with the new path yields 1 or 0 for each row. The document keeps its key
        // and gives 0, and the photo's star has moved and gives 1.
        QCOMPARE(rowsText(db(), fill(QStringLiteral("SELECT item_type, item_key = %new FROM veyra_book_favorites "
                                                    "ORDER BY 1"))),
                 QStringLiteral("document|0\nphoto|1"));
        // The photo keeps its linked people; the index gains nothing: the caller indexes.
        QCOMPARE(count(QStringLiteral("family_person_links"), QStringLiteral("item_key"), m_new), 1);
        QCOMPARE(count(QStringLiteral("indexed_photos"), QStringLiteral("file_path"), m_new), 0);
    }

    void skipsTablesThatDoNotExist()
    {
        // init() has just made these tables, so they are dropped here to get a database in which
        // they were never needed.
        for (const char *table : {"photo_visual_embeddings", "photo_original_gps_v235", "photo_location_history_v235"})
            db().execute(QStringLiteral("DROP TABLE %1").arg(QLatin1String(table)));
        // Gives the relink a row to carry. With nothing but index rows it would return false, as
        // the first row of refusals_data() shows.
        run({QStringLiteral("INSERT INTO photo_fingerprints (file_path) VALUES (%old)")});
        QVERIFY(relocation().relinkVerifiedPhotoPath(m_new, m_old));
        QCOMPARE(count(QStringLiteral("photo_fingerprints"), QStringLiteral("file_path"), m_new), 1);
        // The relink has to pass over a missing table and must not create it on the way.
        QVERIFY(!db().tableExists(QStringLiteral("photo_visual_embeddings")));
    }

    // Each row sets up a state in which the relink must return false and write nothing. Many have
    // a counterpart in merges_data() that differs in one detail and goes through, so change the
    // two together.
    void refusals_data()
    {
        QTest::addColumn<QStringList>("setup");

        const QString meta = QStringLiteral("INSERT INTO photo_catalog_metadata (file_path) VALUES (%old)");
        const QString face = QStringLiteral("INSERT INTO photo_faces (photo_file_path, face_index, box_left, box_top, "
                                            "box_width, box_height, person_name, confirmed, review_status) VALUES ");
        // The seeded index, source and identity rows do not count as data worth carrying, so there
        // is nothing to relink.
        QTest::newRow("only index rows") << QStringList();
        // Person 1 is linked to the old path and person 2 to the new one. Equal sets of links on
        // both paths would merge instead.
        QTest::newRow("the new path is linked to other people")
            << QStringList{QStringLiteral("INSERT INTO family_person_links (person_id, item_type, item_key) "
                                          "VALUES (1, 'photo', %old), (2, 'photo', %new)")};
        QTest::newRow("confirmed dates differ") << QStringList{
            QStringLiteral("INSERT INTO photo_catalog_metadata (file_path, approximate_date, date_status) "
                           "VALUES (%old, '1950', 'confirmed'), (%new, '1951', 'confirmed')")};
        QTest::newRow("people lists differ")
            << QStringList{QStringLiteral("INSERT INTO photo_catalog_metadata (file_path, people_json) "
                                          "VALUES (%old, '[\"Ann\"]'), (%new, '[\"Bo\"]')")};
        QTest::newRow("both in a group") << QStringList{
            QStringLiteral("INSERT INTO person_group_photos (group_id, photo_file_path) "
                           "VALUES (1, %old), (2, %new)")};
        QTest::newRow("both with evidence history")
            << QStringList{QStringLiteral("INSERT INTO photo_evidence_history (file_path, kind, action, before_json, "
                                          "after_json, changed_at_milliseconds) VALUES "
                                          "(%old, 'date', 'a', '{}', '{}', 1), (%new, 'date', 'a', '{}', '{}', 2)")};
        // The two positions are equal and the relink still refuses. For this table a row on both
        // paths is enough, whatever the values are.
        QTest::newRow("both with an original GPS position") << QStringList{
            QStringLiteral("INSERT INTO photo_original_gps_v235 VALUES (%old, 1, 2, 'source_exif', 't'), "
                           "(%new, 1, 2, 'source_exif', 't')")};
        QTest::newRow("both with location history")
            << QStringList{QStringLiteral("INSERT INTO photo_location_history_v235 (file_path, changed_at, action) "
                                          "VALUES (%old, 't', 'manual_assignment'), (%new, 't', 'manual_assignment')")};
        QTest::newRow("new date record has a date")
            << QStringList{QStringLiteral("INSERT INTO photo_date_records (file_path, assigned_date) "
                                          "VALUES (%old, '1950'), (%new, '1960')")};
        // The new record has no date, yet its status alone makes it more than a placeholder that
        // could be replaced.
        QTest::newRow("new date record has a status")
            << QStringList{QStringLiteral("INSERT INTO photo_date_records (file_path, assigned_status) "
                                          "VALUES (%old, ''), (%new, 'confirmed')")};
        QTest::newRow("new location record has a label")
            << QStringList{QStringLiteral("INSERT INTO photo_location_records (file_path, assigned_label) "
                                          "VALUES (%old, 'Oslo'), (%new, 'Bergen')")};
        // The first face has the same box on both paths, but the new path has a second one, so the
        // faces cannot be paired one to one.
        QTest::newRow("face counts differ")
            << QStringList{face
                           + QStringLiteral("(%old, 0, .1, .1, .2, .2, '', 0, 'pending'), "
                                            "(%new, 0, .1, .1, .2, .2, '', 0, 'pending'), "
                                            "(%new, 1, .5, .5, .2, .2, '', 0, 'pending')")};
        // The left edges differ by 0.01, which counts as a different box. The accepted cases
        // differ by 0.0000000001 at most.
        QTest::newRow("face boxes differ")
            << QStringList{face
                           + QStringLiteral("(%old, 0, .1, .1, .2, .2, 'Ann', 1, 'identified'), "
                                            "(%new, 0, .11, .1, .2, .2, '', 0, 'pending')")};
        QTest::newRow("face indexes differ")
            << QStringList{face
                           + QStringLiteral("(%old, 0, .1, .1, .2, .2, '', 0, 'pending'), "
                                            "(%new, 1, .1, .1, .2, .2, '', 0, 'pending')")};
        // Neither face is confirmed, but two different names still conflict.
        QTest::newRow("face names differ")
            << QStringList{face
                           + QStringLiteral("(%old, 0, .1, .1, .2, .2, 'Ann', 0, 'pending'), "
                                            "(%new, 0, .1, .1, .2, .2, 'Bo', 0, 'pending')")};
        // A confirmed face without a name is not treated as an open one, so Ann may not be filled
        // in. The same face unconfirmed and pending would take the name.
        QTest::newRow("confirmed faces with a name and without")
            << QStringList{face
                           + QStringLiteral("(%old, 0, .1, .1, .2, .2, 'Ann', 1, 'identified'), "
                                            "(%new, 0, .1, .1, .2, .2, '', 1, 'identified')")};
        // The metadata row gives the relink something to carry, so the refusal comes from the two
        // stars and not from a lack of data.
        QTest::newRow("both favourites") << QStringList{meta,
                                                        QStringLiteral(
                                                            "INSERT INTO veyra_book_favorites (item_type, item_key) "
                                                            "VALUES ('photo', %old), ('photo', %new)")};
        // Face names that would merge are not written when a later table refuses.
        QTest::newRow("face merge, then a group refuses")
            << QStringList{face
                               + QStringLiteral("(%old, 0, .1, .1, .2, .2, 'Ann', 1, 'identified'), "
                                                "(%new, 0, .1000000001, .1, .2, .2, '', 0, 'pending')"),
                           QStringLiteral("INSERT INTO person_group_photos (group_id, photo_file_path) "
                                          "VALUES (1, %old), (2, %new)")};
        QTest::newRow("face merge, then favourites refuse")
            << QStringList{face
                               + QStringLiteral("(%old, 0, .1, .1, .2, .2, 'Ann', 1, 'identified'), "
                                                "(%new, 0, .1, .1, .2, .2, '', 0, 'pending')"),
                           QStringLiteral("INSERT INTO veyra_book_favorites (item_type, item_key) "
                                          "VALUES ('photo', %old), ('photo', %new)")};
    }

    void refusals()
    {
        QFETCH(QStringList, setup);
        run(setup);
        // Taken after the setup, so the comparison covers just what the relink does. A partial
        // write in a table that the snapshot reads would show up here.
        const QStringList before = snapshot(db());
        QVERIFY(!relocation().relinkVerifiedPhotoPath(m_new, m_old));
        QCOMPARE(snapshot(db()), before);
    }

    void refusesUnverifiedPaths_data()
    {
        // The paths are placeholders because the real ones depend on the home that init() makes
        // for each row. %missing is known to this test only.
        QTest::addColumn<QString>("newPath");
        QTest::addColumn<QString>("oldPath");
        QTest::addColumn<bool>("oldFileExists");
        QTest::newRow("old file still there") << "%new"
                                              << "%old" << true;
        QTest::newRow("new file missing") << "%missing"
                                          << "%old" << false;
        QTest::newRow("empty old path") << "%new"
                                        << "" << false;
        QTest::newRow("empty new path") << ""
                                        << "%old" << false;
        // Both sides are the old path, whose file does not exist, so this row also has no new
        // file.
        QTest::newRow("same path") << "%old"
                                   << "%old" << false;
    }

    void refusesUnverifiedPaths()
    {
        QFETCH(QString, newPath);
        QFETCH(QString, oldPath);
        QFETCH(bool, oldFileExists);
        // With this row there is data to move, so a false result has to come from the check of the
        // paths.
        run({QStringLiteral("INSERT INTO photo_catalog_metadata (file_path) VALUES (%old)")});
        // The name must match the one init() uses for the old path, or the file would appear
        // somewhere else and the row would no longer test what it says.
        if (oldFileExists)
            m_home->writeFile(QStringLiteral("photos/Ann's old\\1.jpg"), "same bytes");
        // These go to the relink as plain arguments, so they are put in without SQL quotes or JSON
        // escapes, unlike in fill(). An empty text has no placeholder and stays empty.
        const auto resolve = [&](QString text) {
            return text.replace(QLatin1String("%missing"), m_home->path(QStringLiteral("nowhere.jpg")))
                .replace(QLatin1String("%new"), m_new)
                .replace(QLatin1String("%old"), m_old);
        };
        const QStringList before = snapshot(db());
        QVERIFY(!relocation().relinkVerifiedPhotoPath(resolve(newPath), resolve(oldPath)));
        QCOMPARE(snapshot(db()), before);
    }

    // Each row gives a setup, a query and the text the query must return after a successful
    // relink. In that text columns are joined by a bar, rows by a line break, and a null reads
    // NULL.
    void merges_data()
    {
        QTest::addColumn<QStringList>("setup");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("expected");

        // QString::arg() replaces only a percent sign followed by a number, so %new survives it
        // and is filled in by merges().
        const QString metaOf = QStringLiteral("SELECT %1 FROM photo_catalog_metadata WHERE file_path = %new");
        const QString face = QStringLiteral("INSERT INTO photo_faces (photo_file_path, face_index, box_left, box_top, "
                                            "box_width, box_height, person_name, confirmed, review_status) VALUES ");
        // The query does not filter by path. Rows left behind under the old path would add lines
        // and fail the comparison.
        const QString faces = QStringLiteral(
            "SELECT face_index, person_name, confirmed, review_status FROM photo_faces "
            "ORDER BY face_index");
        // A location counts as confirmed when this setting lists the photo's path. It is the only
        // difference in setup between the two rows below in which Oslo meets Bergen.
        const QString confirmOld = QStringLiteral(
            "INSERT INTO app_settings VALUES ('photo_confirmed_location_paths', '[\"%OLD%\"]')");

        // Equal confirmed dates do not conflict, and the new path's empty people list counts as no
        // list, so Ann is taken over.
        QTest::newRow("same confirmed dates")
            << QStringList{QStringLiteral(
                   "INSERT INTO photo_catalog_metadata (file_path, approximate_date, date_status, "
                   "people_json) VALUES (%old, '1950', 'confirmed', '[\"Ann\"]'), "
                   "(%new, '1950', 'confirmed', '[]')")}
            << metaOf.arg(QStringLiteral("approximate_date, people_json")) << "1950|[\"Ann\"]";
        QTest::newRow("same people lists")
            << QStringList{QStringLiteral("INSERT INTO photo_catalog_metadata (file_path, people_json, notes) "
                                          "VALUES (%old, '[\"Ann\"]', 'kept'), (%new, '[\"Ann\"]', '')")}
            << metaOf.arg(QStringLiteral("people_json, notes")) << "[\"Ann\"]|kept";
        QTest::newRow("confirmed old location replaces the new")
            << QStringList{confirmOld, QStringLiteral("INSERT INTO photo_catalog_metadata (file_path, location) "
                                                      "VALUES (%old, 'Oslo'), (%new, 'Bergen')")}
            << metaOf.arg(QStringLiteral("location")) << "Oslo";
        QTest::newRow("unconfirmed old location fills an empty one")
            << QStringList{QStringLiteral("INSERT INTO photo_catalog_metadata (file_path, location) "
                                          "VALUES (%old, 'Oslo'), (%new, '')")}
            << metaOf.arg(QStringLiteral("location")) << "Oslo";
        QTest::newRow("unconfirmed old location leaves the new")
            << QStringList{QStringLiteral("INSERT INTO photo_catalog_metadata (file_path, location) "
                                          "VALUES (%old, 'Oslo'), (%new, 'Bergen')")}
            << metaOf.arg(QStringLiteral("location")) << "Bergen";
        // The date columns move together. The old photo's empty inferred start replaces 1960,
        // which explains the blank after the last bar; keeping 1960 would mix the dates of two
        // records.
        QTest::newRow("confirmed old date wins as a group")
            << QStringList{QStringLiteral(
                   "INSERT INTO photo_catalog_metadata (file_path, approximate_date, date_status, "
                   "date_source, inferred_date_start) VALUES "
                   "(%old, '1950', 'confirmed', 'manual', ''), (%new, '1962', '', 'exif', '1960')")}
            << metaOf.arg(QStringLiteral("approximate_date, date_status, date_source, inferred_date_start"))
            << "1950|confirmed|manual|";
        // Here only the new date is confirmed, so the old 1950 is dropped without a refusal.
        QTest::newRow("new confirmed date stays")
            << QStringList{QStringLiteral(
                   "INSERT INTO photo_catalog_metadata (file_path, approximate_date, date_status) "
                   "VALUES (%old, '1950', ''), (%new, '1962', 'confirmed')")}
            << metaOf.arg(QStringLiteral("approximate_date, date_status")) << "1962|confirmed";
        // The new record has no assigned date and gives way as a whole. Its original date is lost
        // as well, so the second column is empty and not 2001:01:01.
        QTest::newRow("date placeholder replaced")
            << QStringList{QStringLiteral(
                   "INSERT INTO photo_date_records (file_path, assigned_date, original_date_taken) "
                   "VALUES (%old, '1950', ''), (%new, '', '2001:01:01')")}
            << "SELECT assigned_date, original_date_taken FROM photo_date_records"
            << "1950|";
        QTest::newRow("location placeholder replaced")
            << QStringList{QStringLiteral("INSERT INTO photo_location_records (file_path, assigned_label, "
                                          "original_latitude) VALUES (%old, 'Oslo', NULL), (%new, '', 59.9)")}
            << "SELECT assigned_label, original_latitude FROM photo_location_records"
            << "Oslo|NULL";
        // Both paths have a hash here and no refusal follows: the new path keeps bb and the old
        // row goes. The scan state and the embedding below behave the same way.
        QTest::newRow("fingerprint of the new path wins")
            << QStringList{QStringLiteral("INSERT INTO photo_fingerprints (file_path, hash_hex) "
                                          "VALUES (%old, 'aa'), (%new, 'bb')")}
            << "SELECT hash_hex FROM photo_fingerprints"
            << "bb";
        QTest::newRow("scan state of the new path wins")
            << QStringList{QStringLiteral("INSERT INTO photo_face_scan_state (file_path, face_count) "
                                          "VALUES (%old, 3), (%new, 1)")}
            << "SELECT face_count FROM photo_face_scan_state"
            << "1";
        QTest::newRow("embedding of the new path wins")
            << QStringList{QStringLiteral("INSERT INTO photo_visual_embeddings VALUES (%old, 1, 1, 'm', '[1]', 1), "
                                          "(%new, 2, 2, 'm', '[2]', 2)")}
            << "SELECT embedding_json FROM photo_visual_embeddings"
            << "[2]";
        // The boxes match although the left edges differ by 0.0000000001. The name arrives without
        // its spaces, and the old unnamed second face does not erase Bo.
        QTest::newRow("face names onto unnamed faces")
            << QStringList{face
                           + QStringLiteral("(%old, 0, .1, .1, .2, .2, ' Ann ', 1, 'identified'), "
                                            "(%old, 1, .5, .5, .2, .2, '', 0, 'pending'), "
                                            "(%new, 0, .1000000001, .1, .2, .2, '', 0, 'pending'), "
                                            "(%new, 1, .5, .5, .2, .2, 'Bo', 0, 'pending')")}
            << faces << "0|Ann|1|identified\n1|Bo|0|pending";
        // A decision made on the old face replaces the pending state even when there is no name to
        // carry along.
        QTest::newRow("review decision of the old face kept")
            << QStringList{face
                           + QStringLiteral("(%old, 0, .1, .1, .2, .2, '', 0, 'never_identifiable'), "
                                            "(%new, 0, .1, .1, .2, .2, '', 0, 'pending')")}
            << faces << "0||0|never_identifiable";
        // The database hands out the face ids, so the setup looks the old one up. The old face
        // goes away in the merge, and the rejection has to point to the face kept under the new
        // path or the join would return nothing.
        QTest::newRow("rejected matches go to the kept face")
            << QStringList{face
                               + QStringLiteral("(%old, 0, .1, .1, .2, .2, '', 0, 'pending'), "
                                                "(%new, 0, .1, .1, .2, .2, '', 0, 'pending')"),
                           QStringLiteral("INSERT INTO person_match_rejections (person_name, face_id) "
                                          "SELECT 'Ann', id FROM photo_faces WHERE photo_file_path = %old")}
            << "SELECT r.person_name, f.photo_file_path = %new FROM person_match_rejections r "
               "JOIN photo_faces f ON f.id = r.face_id"
            << "Ann|1";
        // Both paths have the same two links, so the four rows have to end as two and not as
        // duplicates.
        QTest::newRow("person links follow the photo")
            << QStringList{QStringLiteral("INSERT INTO photo_catalog_metadata (file_path) VALUES (%old)"),
                           QStringLiteral("INSERT INTO family_person_links (person_id, item_type, item_key, role) "
                                          "VALUES (1, 'photo', %old, 'Associated'), (2, 'photo', %old, 'Subject'), "
                                          "(1, 'photo', %new, 'Associated'), (2, 'photo', %new, 'Subject')")}
            << "SELECT person_id, role, item_key = %new FROM family_person_links ORDER BY person_id"
            << "1|Associated|1\n2|Subject|1";
        QTest::newRow("person links move to a path without links")
            << QStringList{QStringLiteral("INSERT INTO family_person_links (person_id, item_type, item_key) "
                                          "VALUES (3, 'photo', %old)")}
            << "SELECT person_id, item_key = %new FROM family_person_links"
            << "3|1";
        QTest::newRow("face confirmation kept")
            << QStringList{face
                           + QStringLiteral("(%old, 0, .1, .1, .2, .2, 'Ann', 1, 'identified'), "
                                            "(%new, 0, .1, .1, .2, .2, 'Ann', 0, 'pending')")}
            << faces << "0|Ann|1|identified";
        // The star keeps its time of 42, so it is moved and not made afresh.
        QTest::newRow("favourite moves")
            << QStringList{QStringLiteral("INSERT INTO photo_fingerprints (file_path) VALUES (%old)"),
                           QStringLiteral("INSERT INTO veyra_book_favorites (item_type, item_key, "
                                          "created_at_milliseconds) VALUES ('photo', %old, 42)")}
            << "SELECT item_key = %new, created_at_milliseconds FROM veyra_book_favorites"
            << "1|42";

        // A row to carry besides the setting, so these cases test the rewriting of the setting and
        // not whether a setting alone allows a relink.
        const QString moved = QStringLiteral("INSERT INTO photo_fingerprints (file_path) VALUES (%old)");
        // The value goes between SQL quotes unchanged, so it must not contain an apostrophe
        // itself. %OLD% and %NEW% may, since run() fills them in with the apostrophes doubled.
        const auto setting = [&](const char *key, const char *value) {
            return QStringList{moved, QStringLiteral("INSERT INTO app_settings VALUES ('%1', '%2')")
                                          .arg(QLatin1String(key), QLatin1String(value))};
        };
        const auto valueOf = [](const char *key) {
            return QStringLiteral("SELECT setting_value FROM app_settings WHERE setting_key = '%1'")
                .arg(QLatin1String(key));
        };
        // Replacing the path gives new, /x.jpg, new, new. Only the first of the equal entries
        // stays, so the photo keeps its earliest place in the list.
        QTest::newRow("recently added: old twice, new once")
            << setting("photo_recently_added_paths", R"(["%OLD%","/x.jpg","%OLD%","%NEW%"])")
            << valueOf("photo_recently_added_paths") << R"(["%NEW%","/x.jpg"])";
        // The space after the comma is gone from the result: a setting that changes is written out
        // again in compact form.
        QTest::newRow("confirmed locations") << setting("photo_confirmed_location_paths", R"(["/a.jpg", "%OLD%"])")
                                             << valueOf("photo_confirmed_location_paths") << R"(["/a.jpg","%NEW%"])";
        // Here the path is the name of a member. It is renamed in place, with the order of the
        // members and the coordinates unchanged.
        QTest::newRow("assigned map locations")
            << setting(
                   "photo_assigned_map_locations",
                   R"({"/a.jpg":{"label":"A","latitude":1,"longitude":2},"%OLD%":{"label":"Oslo","latitude":59.91,"longitude":10.75}})")
            << valueOf("photo_assigned_map_locations")
            << R"({"/a.jpg":{"label":"A","latitude":1,"longitude":2},"%NEW%":{"label":"Oslo","latitude":59.91,"longitude":10.75}})";
        QTest::newRow("folder covers") << setting("photo_folder_covers", R"({"/photos":"%OLD%","/other":"/o.jpg"})")
                                       << valueOf("photo_folder_covers") << R"({"/photos":"%NEW%","/other":"/o.jpg"})";
        QTest::newRow("review done") << setting("photo_people_face_review_done_paths", R"(["%OLD%"])")
                                     << valueOf("photo_people_face_review_done_paths") << R"(["%NEW%"])";
        // The photo list is nested in the album, and the old path also serves as the cover. The
        // list ends up with one entry for the photo, as in the flat lists.
        QTest::newRow("virtual album holding both paths")
            << setting("photo_virtual_albums",
                       R"({"a1":{"name":"Trip","coverPath":"%OLD%","photoPaths":["%OLD%","/b.jpg","%NEW%"]}})")
            << valueOf("photo_virtual_albums")
            << R"({"a1":{"name":"Trip","coverPath":"%NEW%","photoPaths":["%NEW%","/b.jpg"]}})";
        // The old path is replaced both as a name and as a value, while the name made of
        // coordinates stays.
        QTest::newRow("friendly labels, keys and values")
            << setting("photo_friendly_gps_cache", R"({"%OLD%":"Oslo","59.910,10.750":"%OLD%"})")
            << valueOf("photo_friendly_gps_cache") << R"({"%NEW%":"Oslo","59.910,10.750":"%NEW%"})";
        // Duplicates are removed only from a list made up of strings. The number 1 makes this a
        // mixed list, so both entries stay.
        QTest::newRow("a list of mixed values keeps its duplicates")
            << setting("photo_recently_added_paths", R"([1,"%OLD%","%NEW%"])") << valueOf("photo_recently_added_paths")
            << R"([1,"%NEW%","%NEW%"])";
        // The name /a comes first and again last. The result has it once, in the first place and
        // with the later value /2.jpg.
        QTest::newRow("a member named twice keeps its place and last value")
            << setting("photo_folder_covers", R"({"/a":"/1.jpg","/b":"%OLD%","/a":"/2.jpg"})")
            << valueOf("photo_folder_covers") << R"({"/a":"/2.jpg","/b":"%NEW%"})";
        // A star and an album entry are the photo's only data: they move with it.
        QTest::newRow("a star alone") << QStringList{QStringLiteral(
            "INSERT INTO veyra_book_favorites (item_type, item_key) VALUES ('photo', %old)")}
                                      << "SELECT item_type, item_key = %new FROM veyra_book_favorites"
                                      << "photo|1";
        QTest::newRow("an album entry and its cover alone")
            << QStringList{QStringLiteral("INSERT INTO app_settings VALUES ('photo_virtual_albums', "
                                          "'{\"a1\":{\"name\":\"Trip\",\"coverPath\":\"%OLD%\","
                                          "\"photoPaths\":[\"%OLD%\"]}}')")}
            << valueOf("photo_virtual_albums")
            << R"({"a1":{"name":"Trip","coverPath":"%NEW%","photoPaths":["%NEW%"]}})";
        // The odd spacing has to survive, which shows that a setting without the path keeps its
        // stored text and is not parsed and written again.
        QTest::newRow("a setting without the path is not rewritten")
            << setting("photo_folder_covers", R"({ "/photos" : "/a.jpg" ,"/b":"/a.jpg"})")
            << valueOf("photo_folder_covers") << R"({ "/photos" : "/a.jpg" ,"/b":"/a.jpg"})";
        // The old path is a part of this value but not the whole of it. Only complete strings are
        // replaced, so a plain text search would break this case.
        QTest::newRow("a longer path that contains the old one stays")
            << setting("photo_folder_covers", R"({"/photos":"%OLD%.bak"})") << valueOf("photo_folder_covers")
            << R"({"/photos":"%OLD%.bak"})";
    }

    void merges()
    {
        QFETCH(QStringList, setup);
        QFETCH(QString, query);
        QFETCH(QString, expected);
        run(setup);
        QVERIFY(relocation().relinkVerifiedPhotoPath(m_new, m_old));
        // The query is SQL and gets doubled apostrophes. The expected text is compared with stored
        // values, where an apostrophe stands once, so it is filled with sql set to false.
        QCOMPARE(rowsText(db(), fill(query)), fill(expected, false));
        verifyNothingLeftUnderTheOldPath();
    }

    void settingCollisionRollsEverythingBack()
    {
        // The second setting has an entry for each path, so renaming the old one would overwrite
        // the other. The faces, the metadata and the first setting could all be moved without
        // trouble, so they show whether earlier writes are undone.
        run({QStringLiteral("INSERT INTO photo_faces (photo_file_path, face_index, person_name, confirmed) "
                            "VALUES (%old, 0, 'Ann', 1), (%new, 0, '', 0)"),
             QStringLiteral("INSERT INTO photo_catalog_metadata (file_path, notes) VALUES (%old, 'n')"),
             QStringLiteral("INSERT INTO app_settings VALUES ('photo_recently_added_paths', '[\"%OLD%\"]')"),
             QStringLiteral("INSERT INTO app_settings VALUES ('photo_assigned_map_locations', "
                            "'{\"%OLD%\":{\"label\":\"A\"},\"%NEW%\":{\"label\":\"B\"}}')")});
        const QStringList before = snapshot(db());
        // Written out as try and catch because the message is checked as well as the type. QFAIL
        // returns from the test when nothing is thrown.
        try {
            relocation().relinkVerifiedPhotoPath(m_new, m_old);
            QFAIL("the relink should raise the collision");
        } catch (const StateError &error) {
            QCOMPARE(errorText(error), QStringLiteral("Relocation setting collision: ") + m_new);
        }
        QCOMPARE(snapshot(db()), before);
    }

    void invalidSettingRollsEverythingBack()
    {
        // The JSON lacks its closing brace. Since it contains the old path it cannot be left as it
        // is, and the relink has to raise an error instead of returning false.
        run({QStringLiteral("INSERT INTO photo_catalog_metadata (file_path) VALUES (%old)"),
             QStringLiteral("INSERT INTO app_settings VALUES ('photo_folder_covers', '{\"/p\":\"%OLD%\"')")});
        const QStringList before = snapshot(db());
        QVERIFY_THROWS_EXCEPTION(FormatError, relocation().relinkVerifiedPhotoPath(m_new, m_old));
        QCOMPARE(snapshot(db()), before);
    }

    void renameFastPath_data()
    {
        QTest::addColumn<QStringList>("setup");
        // The source id is an argument of the rename, and the seeded old path is linked to source
        // 1. Passing 2 makes the rename return false.
        QTest::addColumn<qint64>("sourceId");
        QTest::addColumn<bool>("renamed");
        const QString meta = QStringLiteral("INSERT INTO photo_catalog_metadata (file_path, notes) VALUES (%old, 'n')");
        QTest::newRow("renamed") << QStringList{meta} << qint64(1) << true;
        QTest::newRow("linked to another source") << QStringList{meta} << qint64(2) << false;
        // An index row for the new path already exists, and the rename must not write over it.
        QTest::newRow("new path indexed already")
            << QStringList{meta, QStringLiteral("INSERT INTO indexed_photos (file_path) VALUES (%new)")} << qint64(1)
            << false;
        // The setup adds nothing to the seeded index rows, and a rename without data to carry is
        // refused just as a relink is.
        QTest::newRow("nothing to relink") << QStringList() << qint64(1) << false;
    }

    void renameFastPath()
    {
        QFETCH(QStringList, setup);
        QFETCH(qint64, sourceId);
        QFETCH(bool, renamed);
        run(setup);
        // Stands for the photo as found at its new place. On success these values, not those of
        // the old index row, must appear in the index.
        CofraPhoto photo;
        photo.filePath = m_new;
        photo.fileName = QStringLiteral("Ann's new\\1.jpg");
        photo.extension = QStringLiteral(".jpg");
        photo.fileSize = 10;
        photo.relativeFolder = QStringLiteral("moved");
        const QStringList before = snapshot(db());
        QCOMPARE(relocation().applyVerifiedSinglePhotoRename(m_old, photo, sourceId), renamed);
        // A refusal must change nothing, and the checks below apply only to a rename that took
        // place.
        if (!renamed) {
            QCOMPARE(snapshot(db()), before);
            return;
        }
        verifyNothingLeftUnderTheOldPath();
        // Unlike a plain relink, the rename also writes the index row and the source link for the
        // new path. Both are checked here, along with the carried metadata.
        QCOMPARE(rowsText(db(), fill(QStringLiteral("SELECT file_name, file_size, relative_folder FROM indexed_photos "
                                                    "WHERE file_path = %new"))),
                 QStringLiteral("Ann's new\\1.jpg|10|moved"));
        QCOMPARE(rowsText(db(),
                          fill(QStringLiteral("SELECT source_id FROM photo_source_files WHERE file_path = %new"))),
                 QStringLiteral("1"));
        QCOMPARE(rowsText(db(),
                          fill(QStringLiteral("SELECT notes FROM photo_catalog_metadata WHERE file_path = %new"))),
                 QStringLiteral("n"));
    }

    void renameWhoseIndexInsertFailsKeepsTheOldPhoto()
    {
        // The new path is linked to another source already: the link insert fails after
        // the relink ran, and the photo must stay indexed under its old path with its data.
        run({QStringLiteral("INSERT INTO photo_catalog_metadata (file_path, notes) VALUES (%old, 'n')"),
             QStringLiteral("INSERT INTO photo_source_files (file_path, source_id) VALUES (%new, 7)")});
        CofraPhoto photo;
        photo.filePath = m_new;
        photo.fileName = QStringLiteral("new.jpg");
        const QStringList before = snapshot(db());
        // The failure comes out as an exception and not as false. The relink and the index insert
        // have to share one transaction, or the metadata would already sit under the new path when
        // the error arrives.
        QVERIFY_THROWS_EXCEPTION(SqlError, relocation().applyVerifiedSinglePhotoRename(m_old, photo, 1));
        QCOMPARE(snapshot(db()), before);
        // The snapshot covers this too, but the count states the rule by itself: a failed rename
        // never loses the photo from the index.
        QCOMPARE(count(QStringLiteral("indexed_photos"), QStringLiteral("file_path"), m_old), 1);
    }
};

// Runs the tests with a core application and no display. The moc output is included after it
// because the class with Q_OBJECT is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(TestPhotoRelocation)
#include "tst_photo_relocation.moc"
