/*
 * Tests the SQL layer through the installed factory, on database files in a home directory made
 * anew for each test. The tests start from opening a file (version handlers, failures, one shared
 * connection for a path) and go on to values, cursors, decoded reads, table operations,
 * transactions, stamps, batches and inserts of many rows. Nearly all use the table t that
 * versioned() creates, whose unique name column provokes the conflicts. Long reads may decode on
 * several threads, so the callbacks given to them keep their counts in atomics. A connection must
 * be closed before its file is opened with other options, since a path that is open gives back the
 * connection it has.
 */
#include "core/errors.h"
#include "core/sql/sql_batch.h"
#include "core/sql/sql_error.h"
#include "core/sql/sql_factory.h"
#include "core/sql/sql_many_rows.h"
#include "core/sql/sql_row_block.h"
#include "support/test_home.h"

#include <QFile>
#include <QTest>

#include <atomic>
#include <map>
#include <mutex>
#include <thread>

namespace {

// A file that cannot be opened reads as empty. Tests compare these bytes while their connection is
// closed, so the file alone holds the state.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Options for a file whose first open creates t. The handler keeps the pointer to the counter, so
// the counter must outlive each open that uses the options; it is atomic because
// oneConnectionPerPath opens from four threads.
SqlOpenOptions versioned(int version, std::atomic<int> *creates = nullptr)
{
    SqlOpenOptions options;
    options.version = version;
    options.onCreate = [creates](SqlExecutor &db, int) {
        if (creates)
            ++*creates;
        // AUTOINCREMENT never hands out an id again, even after its row is deleted, so a replaced
        // row gets a higher id. UNIQUE on name is what makes a second insert of a name conflict.
        db.execute(QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY AUTOINCREMENT, "
                                  "name TEXT NOT NULL UNIQUE, amount REAL, data BLOB)"));
    };
    return options;
}

} // namespace

class TestSqlLayer : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TestHome> m_home;
    std::shared_ptr<SqlDatabaseFactory> factory() { return SqlDatabaseFactory::installed(); }

private slots:
    // Qt Test calls this before each test function and before each row of a data-driven one, so
    // equal file names such as fail.db never meet data from an earlier run.
    void init() { m_home = std::make_unique<TestHome>(); }
    void cleanup() { m_home.reset(); }

    // Takes one file through versions 3, 5, 2, 5 and then a request for 4, with one counter for
    // onCreate throughout. The counter has to stay at 1, because the table exists after the first
    // open.
    void versionHandlersRunOnceInOneTransaction()
    {
        const QString path = m_home->path("a.db");
        std::atomic<int> creates = 0;
        auto db = factory()->openDatabase(path, versioned(3, &creates));
        QCOMPARE(creates.load(), 1);
        QCOMPARE(db->userVersion(), 3);
        // While the path is open the factory returns the live connection, so each stage closes it
        // to make the next open read the file and its version again.
        db->close();

        int upgradedFrom = -1;
        SqlOpenOptions upgrade = versioned(5, &creates);
        upgrade.onUpgrade = [&](SqlExecutor &txn, int oldVersion, int newVersion) {
            upgradedFrom = oldVersion;
            QCOMPARE(newVersion, 5);
            txn.execute(QStringLiteral("ALTER TABLE t ADD COLUMN extra TEXT"));
        };
        db = factory()->openDatabase(path, upgrade);
        QCOMPARE(upgradedFrom, 3);
        QCOMPARE(creates.load(), 1);
        QVERIFY(db->tableColumns(QStringLiteral("t")).contains(QStringLiteral("extra")));
        db->close();

        // A newer file is left alone but gets the requested version.
        db = factory()->openDatabase(path, versioned(2, &creates));
        // No downgrade handler is set, so only the stored number drops from 5 to 2; the column
        // that the upgrade added stays.
        QCOMPARE(db->userVersion(), 2);
        QVERIFY(db->tableColumns(QStringLiteral("t")).contains(QStringLiteral("extra")));
        QCOMPARE(creates.load(), 1);
        db->close();

        // Asked to, a newer file keeps its own version as well, and no handler runs.
        db = factory()->openDatabase(path, versioned(5, &creates)); // back to 5
        // versioned() sets no onUpgrade, so this open raises the number without changing the
        // schema. It leaves the file newer than the 4 asked for next.
        db->close();
        SqlOpenOptions keeping = versioned(4, &creates);
        keeping.keepNewerVersion = true;
        bool handlerRan = false;
        keeping.onDowngrade = [&](SqlExecutor &, int, int) { handlerRan = true; };
        db = factory()->openDatabase(path, keeping);
        QCOMPARE(db->userVersion(), 5);
        QVERIFY(!handlerRan);
        QVERIFY(db->tableColumns(QStringLiteral("t")).contains(QStringLiteral("extra")));
    }

    // A handler that throws halfway must leave the file byte for byte as it was, and its exception
    // must reach the caller with its own type.
    void failedHandlerRollsBackAndCloses()
    {
        const QString path = m_home->path("b.db");
        auto db = factory()->openDatabase(path, versioned(1));
        db->execute(QStringLiteral("INSERT INTO t (name) VALUES ('kept')"));
        db->close();
        // Read after the close and before the failing open, so the bytes are those of a finished
        // file.
        const QByteArray before = fileBytes(path);

        SqlOpenOptions failing = versioned(2);
        // The handler changes both the schema and the rows before it throws, so the rollback has
        // to cover both.
        failing.onUpgrade = [](SqlExecutor &txn, int, int) {
            txn.execute(QStringLiteral("CREATE TABLE half_done (x)"));
            txn.execute(QStringLiteral("DELETE FROM t"));
            throw StateError(QStringLiteral("step failed"));
        };
        QVERIFY_THROWS_EXCEPTION(StateError, factory()->openDatabase(path, failing));
        QCOMPARE(fileBytes(path), before);

        // The failure was not cached: the next open works and sees the old contents.
        db = factory()->openDatabase(path, versioned(1));
        QCOMPARE(db->userVersion(), 1);
        QVERIFY(!db->tableExists(QStringLiteral("half_done")));
        QCOMPARE(db->scalar(QStringLiteral("SELECT name FROM t")).text(), QStringLiteral("kept"));
    }

    // The open makes a new file and the handler then fails on a syntax error. The file must be
    // gone afterwards, or a later open would find an empty database that nobody asked for.
    void failedCreateLeavesNoFile()
    {
        const QString path = m_home->path("c.db");
        SqlOpenOptions failing;
        failing.version = 1;
        failing.onCreate = [](SqlExecutor &txn, int) { txn.execute(QStringLiteral("NOT SQL")); };
        QVERIFY_THROWS_EXCEPTION(SqlError, factory()->openDatabase(path, failing));
        QVERIFY(!QFile::exists(path));
    }

    // SQLite looks at the header when it first reads a file, not when it opens it, so openDatabase
    // itself has to read for the error to come from here. The text file must stay unchanged.
    void notADatabase()
    {
        const QString path = m_home->writeFile("notes.db",
                                               QByteArray("This is a letter, not a database. ").repeated(200));
        const QByteArray before = fileBytes(path);
        try {
            factory()->openDatabase(path, versioned(1));
            // QFAIL records the failure and returns; it throws nothing, so the catch below does
            // not see it.
            QFAIL("opening a text file should fail");
        } catch (const SqlError &error) {
            QVERIFY(error.isNotADatabaseError());
            QVERIFY(QString::fromUtf8(error.what()).contains(QLatin1String("not a database")));
        }
        QCOMPARE(fileBytes(path), before);
    }

    // Four threads open the same new path at once. One of them creates the database, the others
    // wait for it, and all get the same connection object.
    void oneConnectionPerPath()
    {
        const QString path = m_home->path("shared.db");
        std::atomic<int> creates = 0;
        SqlOpenOptions slow = versioned(1, &creates);
        // The handler is copied before it is replaced, because the new one calls it; reading
        // slow.onCreate inside the wrapper would make it call itself.
        auto create = slow.onCreate;
        slow.onCreate = [create](SqlExecutor &db, int v) {
            // The pause keeps the first open inside its handler long enough for the other threads
            // to arrive.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            create(db, v);
        };
        std::shared_ptr<SqlDatabase> results[4];
        std::vector<std::thread> threads;
        // Each thread gets the address of its own array entry by value, so the results need no
        // lock and are read only after the joins.
        for (auto &result : results)
            threads.emplace_back([&, slot = &result] { *slot = factory()->openDatabase(path, slow); });
        for (auto &t : threads)
            t.join();
        QCOMPARE(creates.load(), 1);
        for (const auto &result : results)
            QCOMPARE(result.get(), results[0].get());
        QCOMPARE(factory()->openDatabase(path).get(), results[0].get());

        // A read-only unshared open is a connection of its own and cannot write.
        auto inspect = factory()->openDatabase(path, {.readOnly = true, .singleInstance = false});
        QVERIFY(inspect.get() != results[0].get());
        QCOMPARE(inspect->scalar(QStringLiteral("SELECT COUNT(*) FROM t")).integer(), 0);
        try {
            inspect->execute(QStringLiteral("INSERT INTO t (name) VALUES ('x')"));
            QFAIL("a read-only connection wrote");
        } catch (const SqlError &error) {
            QVERIFY(error.isReadOnlyError());
        }
        // A read-only open of a missing path has to fail without leaving an empty file behind.
        QVERIFY_THROWS_EXCEPTION(SqlError, factory()->openDatabase(m_home->path("missing.db"),
                                                                   {.readOnly = true, .singleInstance = false}));
        QVERIFY(!QFile::exists(m_home->path("missing.db")));
    }

    void valuesRoundTrip()
    {
        auto db = factory()->openDatabase(m_home->path("v.db"), versioned(1));
        // The length is given because the first byte is zero, where a C string would end.
        const QByteArray blob("\x00\x01\xff", 3);
        const qint64 id = db->insert(QStringLiteral("t"),
                                     {{"name", QStringLiteral("Åse \"Ø\" 漢字 😀")}, {"amount", 2.5}, {"data", blob}});
        QVERIFY(id > 0);
        // An empty optional is stored as NULL. The data column is not named at all and ends up
        // NULL too, so the second row covers both ways.
        db->insert(QStringLiteral("t"), {{"name", "nulls"}, {"amount", std::optional<double>()}});
        const SqlRows rows = db->query(QStringLiteral("t"), {.orderBy = QStringLiteral("id")});
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[0].value(u"id").type(), SqlValue::Type::Integer);
        QCOMPARE(rows[0].text(u"name"), QStringLiteral("Åse \"Ø\" 漢字 😀"));
        QCOMPARE(rows[0].value(u"amount").type(), SqlValue::Type::Real);
        QCOMPARE(rows[0].value(u"data").blob(), blob);
        QVERIFY(rows[1].value(u"amount").isNull());
        QVERIFY(!rows[1].real(u"amount"));
        QCOMPARE(rows[1].text(u"data"), QString());
        // 9007199254740993 is 2^53 + 1, the first whole number a double cannot hold; passed
        // through a double it would come back as 9007199254740992.
        QCOMPARE(db->scalar(QStringLiteral("SELECT ?"), {qint64(9007199254740993)}).integer(),
                 qint64(9007199254740993));
    }

    // The three kinds of cursor (over the statement, a row, a copied block) read every
    // column, by name and by position, as the row does.
    void cursorsReadWhatRowsRead()
    {
        auto db = factory()->openDatabase(m_home->path("c.db"), versioned(1));
        // Columns without a declared type make SQLite store each value as it was given, so a text
        // such as " 42 " stays text and is not turned into a number on the way in.
        db->execute(QStringLiteral("CREATE TABLE m (a, b, c)"));
        const SqlArgs values{qint64(-7),
                             2.75,
                             QStringLiteral(" 42 "),
                             QStringLiteral("Åse 漢字 😀"),
                             QByteArray("\x00\x01\xff", 3),
                             QByteArray("12"),
                             SqlValue(),
                             QString(),
                             QStringLiteral("1e3"),
                             qint64(1)};
        // Ten values fill three columns: i runs over 0, 3 and 6 for nine of them, and the tenth
        // goes into a fourth row beside two NULLs.
        for (qsizetype i = 0; i + 2 < values.size(); i += 3)
            db->execute(QStringLiteral("INSERT INTO m VALUES (?, ?, ?)"), {values[i], values[i + 1], values[i + 2]});
        db->execute(QStringLiteral("INSERT INTO m VALUES (?, NULL, NULL)"), {values.last()});
        const QString sql = QStringLiteral("SELECT a, b, c FROM m ORDER BY rowid");
        const SqlRows rows = db->rawQuery(sql);
        QCOMPARE(rows.size(), 4);

        // The row is the yardstick for the cursor. One name that no column has is added, so the
        // index found for it is passed to the readers by position as well.
        auto compare = [](const SqlCursor &cursor, const SqlRow &row) {
            QCOMPARE(cursor.columns(), row.columns());
            for (const QString &column : row.columns() + QStringList{QStringLiteral("missing")}) {
                const int at = cursor.indexOf(column);
                QCOMPARE(at, row.indexOf(column));
                QCOMPARE(cursor.value(column), row.value(column));
                QCOMPARE(cursor.type(at), row.value(column).type());
                QCOMPARE(cursor.text(column), row.text(column));
                QCOMPARE(cursor.text(at), row.text(column));
                QCOMPARE(cursor.integer(column), row.integer(column));
                QCOMPARE(cursor.integer(at), row.integer(column));
                QCOMPARE(cursor.real(column), row.real(column));
                QCOMPARE(cursor.flag(column), row.flag(column));
            }
        };
        int read = 0;
        SqlRowBlock block(rows.first().columns());
        // The cursor over the statement is good only for the current row, so the row is compared
        // and copied into the block here; the block is read back after the statement has finished.
        db->readRows(sql, {}, [&](const SqlCursor &cursor) {
            compare(cursor, rows[read++]);
            block.append(cursor);
        });
        QCOMPARE(read, rows.size());
        QCOMPARE(block.rowCount(), int(rows.size()));
        for (int r = 0; r < block.rowCount(); ++r) {
            compare(SqlCursor(block, r), rows[r]);
            compare(SqlCursor(rows[r]), rows[r]);
        }
        // A block copied from cursors over rows reads the same too.
        SqlRowBlock fromRows(rows.first().columns());
        for (const SqlRow &row : rows)
            fromRows.append(SqlCursor(row));
        for (int r = 0; r < fromRows.rowCount(); ++r)
            compare(SqlCursor(fromRows, r), rows[r]);
    }

    // Runs one SQL text four ways in a row. A reader that throws after the first row and a call
    // with too many arguments must leave nothing behind that disturbs the next run of the same
    // text.
    void readRowsFailuresLeaveTheStatementReusable()
    {
        auto db = factory()->openDatabase(m_home->path("r.db"), versioned(1));
        for (int i = 0; i < 3; ++i)
            db->insert(QStringLiteral("t"), {{"name", QStringLiteral("n%1").arg(i)}});
        const QString sql = QStringLiteral("SELECT name FROM t WHERE id > ? ORDER BY id");
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, db->readRows(sql, {0}, [](const SqlCursor &) {
            throw std::runtime_error("reader failed");
        }));
        QVERIFY_THROWS_EXCEPTION(SqlError, db->readRows(sql, {0, 1}, [](const SqlCursor &) {}));
        QStringList names;
        // The ids are 1 to 3 for n0 to n2, so id > 1 gives n1 and n2. A statement still standing
        // where the failed read left it would give other rows.
        db->readRows(sql, {1}, [&](const SqlCursor &row) { names.append(row.text(0)); });
        QCOMPARE(names, (QStringList{"n1", "n2"}));
        // A second statement after the semicolon is an error, not something left out without
        // notice.
        QVERIFY_THROWS_EXCEPTION(SqlError,
                                 db->readRows(QStringLiteral("SELECT 1; SELECT 2"), {}, [](const SqlCursor &) {}));
    }

    // Decoding in parts keeps the rows' order over several blocks, and a failure names
    // the first row that failed.
    void decodedRowsKeepTheirOrder()
    {
        auto db = factory()->openDatabase(m_home->path("d.db"), versioned(1));
        // One transaction makes the 9000 inserts one commit, which keeps the setup short.
        db->transaction([](SqlExecutor &txn) {
            for (int i = 0; i < 9000; ++i)
                txn.insert(QStringLiteral("t"), {{"name", QStringLiteral("n%1").arg(i)}, {"amount", i * 0.5}});
        });
        const QString sql = QStringLiteral("SELECT name, amount FROM t ORDER BY id DESC");
        const QList<QString> names = readDecodedRows<QString>(*db, sql, {}, [](const SqlCursor &row) {
            return row.text(u"name") + u'=' + QString::number(*row.real(u"amount"));
        });
        QCOMPARE(names.size(), 9000);
        // The read runs backwards by id, so row 0 is n8999=4499.5 and row i belongs to the number
        // 8999 - i.
        for (int i = 0; i < 9000; ++i)
            QCOMPARE(names[i], QStringLiteral("n%1=%2").arg(8999 - i).arg(QString::number((8999 - i) * 0.5)));

        try {
            readDecodedRows<int>(*db, sql, {}, [](const SqlCursor &row) {
                const QString name = row.text(0);
                // In descending order n8000 is row 999 and n10 is row 8989, so n8000 has to be
                // reported even if the part with n10 fails sooner.
                if (name == u"n8000" || name == u"n10")
                    throw std::runtime_error(name.toStdString());
                return 0;
            });
            QFAIL("no exception");
        } catch (const std::runtime_error &error) {
            QCOMPARE(QString::fromUtf8(error.what()), QStringLiteral("n8000"));
        }
    }

    // A read long enough to be decoded batch by batch keeps the rows' order and their
    // values; a decode that takes a pool gets equal texts back as one shared string.
    void longReadsDecodeInOrderAndShareEqualTexts()
    {
        auto db = factory()->openDatabase(m_home->path("long.db"), versioned(1));
        constexpr int kRows = 70000; // more rows than one batch of blocks holds
        db->transaction([](SqlExecutor &txn) {
            for (int i = 0; i < kRows; ++i)
                txn.insert(QStringLiteral("t"), {{"name", QStringLiteral("n%1").arg(i)},
                                                 {"amount", double(i)},
                                                 {"data", QStringLiteral("place %1").arg(i % 3)}});
        });
        const QString sql = QStringLiteral("SELECT data, amount FROM t ORDER BY id");
        const QList<std::pair<QString, qint64>> rows = readDecodedRows<std::pair<QString, qint64>>(
            *db, sql, {}, [](const SqlCursor &row, TextPool &pool) {
                // The decode returns the pool's string in place of the one just read, so equal
                // texts can share a buffer. The amount carries the row's number and shows the
                // order.
                return std::pair(pool.take(row.text(0)), qint64(*row.real(1)));
            });
        QCOMPARE(rows.size(), kRows);
        for (int i = 0; i < kRows; ++i) {
            QCOMPARE(rows[i].second, qint64(i));
            QCOMPARE(rows[i].first, QStringLiteral("place %1").arg(i % 3));
        }
        // Rows 0 and 3 both hold "place 0", and equal data pointers mean one buffer and not just
        // equal text. Only neighbouring rows are compared, so nothing is asked of texts far apart.
        QCOMPARE(rows[3].first.constData(), rows[0].first.constData());
        QVERIFY(rows[1].first.constData() != rows[0].first.constData());
    }

    // A long read hands each part on as soon as it is decoded, while the statement goes on:
    // the values of all rows never wait at once, and the parts' indexes give the rows' order.
    void longReadsHandEachPartOnWhenDecoded()
    {
        auto db = factory()->openDatabase(m_home->path("stream.db"), versioned(1));
        constexpr int kRows = 70000; // several batches of blocks
        db->transaction([](SqlExecutor &txn) {
            for (int i = 0; i < kRows; ++i)
                txn.insert(QStringLiteral("t"), {{"name", QStringLiteral("n%1").arg(i)}});
        });
        std::atomic<int> waiting = 0; // decoded values not handed on yet
        std::atomic<int> mostWaiting = 0;
        std::mutex lock;
        std::map<size_t, QList<int>> parts;
        // The first callback decodes one row, the second takes a finished part with its index.
        // Both may run on several threads at once, hence the atomics and the lock around the map.
        readDecodedInto<int>(
            *db, QStringLiteral("SELECT id FROM t ORDER BY id"), {},
            [&](const SqlCursor &row) {
                const int now = ++waiting;
                // Raises the maximum without a lock. When another thread changed it first, the
                // failed exchange loads the newer value into most: with now = 5 and a maximum just
                // set to 7, the loop ends and 7 stays.
                for (int most = mostWaiting; now > most && !mostWaiting.compare_exchange_weak(most, now);)
                    ;
                return int(row.integer(0));
            },
            [&](QList<int> &part, size_t index) {
                // The size is taken before the list is moved into the map, since the list may be
                // empty after the move.
                waiting -= int(part.size());
                const std::lock_guard<std::mutex> hold(lock);
                // emplace reports false when the index is already there, so a part handed on twice
                // fails.
                QVERIFY(parts.emplace(index, std::move(part)).second);
            });
        // If all values were held until the end, the peak would be 70000; the limit is 35000.
        QVERIFY2(mostWaiting < kRows / 2, qPrintable(QString::number(mostWaiting)));
        int next = 1;
        size_t expectedIndex = 0;
        // The map goes through the parts by index, whatever order they arrived in. A gap in the
        // indexes fails at the counter, and a lost, repeated or misplaced row fails at next, which
        // has to end at 70001.
        for (const auto &[index, part] : parts) {
            QCOMPARE(index, expectedIndex++);
            for (const int id : part)
                QCOMPARE(id, next++);
        }
        QCOMPARE(next, kRows + 1);
    }

    // A long read decodes its batches while the statement goes on: a failure is reported
    // for the first failing row in the rows' order, whichever batch or thread met it first.
    void longReadsReportTheFirstFailingRow_data()
    {
        QTest::addColumn<QStringList>("failing");
        QTest::addColumn<QString>("reported");
        // The later row is listed first on purpose: the order in the list means nothing, only the
        // order of the rows read does.
        QTest::newRow("first and a later batch") << QStringList{"n60000", "n100"} << "n100";
        QTest::newRow("a later batch only") << QStringList{"n50000", "n69999"} << "n50000";
        QTest::newRow("the last rows") << QStringList{"n69999"} << "n69999";
    }
    // The decode throws an exception that carries the row's name, so the text that reaches the
    // caller tells which failure was chosen.
    void longReadsReportTheFirstFailingRow()
    {
        QFETCH(QStringList, failing);
        QFETCH(QString, reported);
        auto db = factory()->openDatabase(m_home->path("fail.db"), versioned(1));
        constexpr int kRows = 70000;
        db->transaction([](SqlExecutor &txn) {
            for (int i = 0; i < kRows; ++i)
                txn.insert(QStringLiteral("t"), {{"name", QStringLiteral("n%1").arg(i)}});
        });
        // Decodes may run on several threads, so the count is atomic. Its final value is not
        // fixed, because rows after the failing one may or may not have been decoded; the test
        // asks only that some were.
        std::atomic<int> decoded = 0;
        try {
            readDecodedRows<int>(*db, QStringLiteral("SELECT name FROM t ORDER BY id"), {},
                                 [&](const SqlCursor &row, TextPool &) {
                                     ++decoded;
                                     if (failing.contains(row.text(0)))
                                         throw std::runtime_error(row.text(0).toStdString());
                                     return 0;
                                 });
            QFAIL("no exception");
        } catch (const std::runtime_error &error) {
            QCOMPARE(QString::fromUtf8(error.what()), reported);
        }
        QVERIFY(decoded.load() > 0);
    }

    // Follows two rows, a and b, through each operation and checks the number it returns: an id
    // for an insert, a count of rows for an update or a deletion.
    void tableOperations()
    {
        auto db = factory()->openDatabase(m_home->path("ops.db"), versioned(1));
        QVERIFY(db->insert(QStringLiteral("t"), {{"name", "a"}, {"amount", 1.0}}) > 0);
        QVERIFY(db->insert(QStringLiteral("t"), {{"name", "b"}, {"amount", 2.0}}) > 0);
        // An ignored conflict gives 0 and not an id, which tells a caller that nothing was stored.
        // Without a conflict rule the same insert throws, as the next check shows.
        QCOMPARE(db->insert(QStringLiteral("t"), {{"name", "a"}}, ConflictAlgorithm::Ignore), 0);
        QVERIFY_THROWS_EXCEPTION(SqlError, db->insert(QStringLiteral("t"), {{"name", "a"}}));
        // Replacing removes the old row and adds a new one, so a now has the amount 5 and b still
        // has 2.
        const qint64 replaced = db->insert(QStringLiteral("t"), {{"name", "a"}, {"amount", 5.0}},
                                           ConflictAlgorithm::Replace);
        QVERIFY(replaced > 0);

        SqlQueryOptions q;
        q.columns = {QStringLiteral("name"), QStringLiteral("amount")};
        q.where = QStringLiteral("amount > ?");
        // Both rows pass 1.5; the descending order and the limit of 1 together pick a with 5.
        q.whereArgs = {1.5};
        q.orderBy = QStringLiteral("amount DESC");
        q.limit = 1;
        const SqlRows rows = db->query(QStringLiteral("t"), q);
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0].columns(), QStringList({"name", "amount"}));
        QCOMPARE(rows[0].text(u"name"), QStringLiteral("a"));

        QCOMPARE(db->update(QStringLiteral("t"), {{"amount", 7.0}}, QStringLiteral("name = ?"), {"b"}), 1);
        QCOMPARE(db->update(QStringLiteral("t"), {{"amount", 7.0}}, QStringLiteral("name = ?"), {"zz"}), 0);
        // Only b was set to 7, so one row goes and a remains for the count below.
        QCOMPARE(db->deleteRows(QStringLiteral("t"), QStringLiteral("amount = ?"), {7.0}), 1);
        QCOMPARE(db->scalar(QStringLiteral("SELECT COUNT(*) FROM t")).integer(), 1);
        QVERIFY_THROWS_EXCEPTION(SqlError, db->rawQuery(QStringLiteral("SELECT ?"), {}));
    }

    // A catalog written by a newer build has columns this one does not know: an upsert over
    // an existing row changes the given columns only and keeps the row's id.
    void upsertKeepsColumnsItWasNotGiven()
    {
        auto db = factory()->openDatabase(m_home->path("newer.db"), versioned(1));
        db->execute(QStringLiteral("ALTER TABLE t ADD COLUMN added_later TEXT"));
        const qint64 id = db->insert(QStringLiteral("t"), {{"name", "a"}, {"amount", 1.0}});
        db->execute(QStringLiteral("UPDATE t SET added_later = 'kept'"));
        // The last argument names the column whose conflict turns the insert into an update. The
        // result is the id of the row that was there, not a new one.
        QCOMPARE(db->upsert(QStringLiteral("t"), {{"name", "a"}, {"amount", 5.0}}, {QStringLiteral("name")}), id);
        const SqlRows rows = db->rawQuery(QStringLiteral("SELECT id, name, amount, added_later FROM t"));
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0].integer(u"id"), id);
        QCOMPARE(rows[0].value(u"amount").real(), 5.0);
        // Replacing the row would have emptied this column and changed the id, which is why an
        // upsert is needed here.
        QCOMPARE(rows[0].text(u"added_later"), QStringLiteral("kept"));
        QVERIFY(db->upsert(QStringLiteral("t"), {{"name", "b"}}, {QStringLiteral("name")}) > id);
        QCOMPARE(sqlMapInt(db->scalar(QStringLiteral("SELECT COUNT(*) FROM t"))), 2);
    }

    // Covers a failed transaction, a failed inner one whose exception is caught, and a failed
    // outer one after its inner one had succeeded.
    void transactionsJoinAndRollBack()
    {
        auto db = factory()->openDatabase(m_home->path("tx.db"), versioned(1));
        db->transaction([](SqlExecutor &txn) { txn.insert(QStringLiteral("t"), {{"name", "one"}}); });
        QVERIFY_THROWS_EXCEPTION(StateError, db->transaction([](SqlExecutor &txn) {
            txn.insert(QStringLiteral("t"), {{"name", "two"}});
            throw StateError(QStringLiteral("abort"));
        }));
        QCOMPARE(db->scalar(QStringLiteral("SELECT COUNT(*) FROM t")).integer(), 1);

        // An inner transaction joins the outer one: its failure, caught, undoes only itself;
        // a failure of the outer one undoes both.
        const int count = db->transaction([](SqlExecutor &txn) {
            txn.insert(QStringLiteral("t"), {{"name", "outer"}});
            try {
                txn.transaction([](SqlExecutor &inner) {
                    inner.insert(QStringLiteral("t"), {{"name", "inner"}});
                    throw StateError(QStringLiteral("inner"));
                });
            } catch (const StateError &) {
            }
            // The outer transaction must still be usable after the inner one failed, so a second
            // inner one runs and its row stays.
            txn.transaction([](SqlExecutor &inner) { inner.insert(QStringLiteral("t"), {{"name", "inner2"}}); });
            return int(txn.scalar(QStringLiteral("SELECT COUNT(*) FROM t")).integer());
        });
        // Counted inside the transaction: one, outer and inner2. The row named inner went with its
        // own failure.
        QCOMPARE(count, 3);
        QVERIFY_THROWS_EXCEPTION(StateError, db->transaction([](SqlExecutor &txn) {
            // This inner transaction ends well, but its row is final only when the outer one
            // commits, so it has to vanish with the throw below.
            txn.transaction([](SqlExecutor &inner) { inner.insert(QStringLiteral("t"), {{"name", "gone"}}); });
            throw StateError(QStringLiteral("outer"));
        }));
        // The subquery sorts by id so that the names are joined in the order they were inserted.
        QCOMPARE(
            db->scalar(QStringLiteral("SELECT group_concat(name, ',') FROM (SELECT name FROM t ORDER BY id)")).text(),
            QStringLiteral("one,outer,inner2"));
        QVERIFY(!db->inTransaction());
    }

    // An error after which SQLite rolls back the whole transaction (here an OR ROLLBACK
    // conflict inside a savepoint the caller catches): nothing of the transaction is
    // committed, neither the rows before nor those after, and every later statement fails.
    // A stamp of a table moves with every write of its rows, on this connection or another,
    // and a transaction sees the stamp of before its own writes.
    void tableStampsMoveWithTheirTablesWrites_data()
    {
        QTest::addColumn<QString>("write");
        QTest::addColumn<bool>("otherConnection");
        QTest::addColumn<bool>("moves");
        QTest::newRow("nothing") << QString() << false << false;
        QTest::newRow("a read") << QStringLiteral("SELECT COUNT(*) FROM t") << false << false;
        // The other table lives in the same file, so a stamp that merely followed changes to the
        // file would move here.
        QTest::newRow("another table written") << QStringLiteral("INSERT INTO u (x) VALUES (1)") << false << false;
        QTest::newRow("a row added") << QStringLiteral("INSERT INTO t (name) VALUES ('b')") << false << true;
        QTest::newRow("a row changed") << QStringLiteral("UPDATE t SET amount = 2") << false << true;
        // Without a WHERE clause SQLite can clear the table in one go and not row by row, and its
        // update hook is then not called. The stamp must move all the same.
        QTest::newRow("every row deleted") << QStringLiteral("DELETE FROM t") << false << true;
        QTest::newRow("a row replaced") << QStringLiteral("INSERT OR REPLACE INTO t (name) VALUES ('a')") << false
                                        << true;
        QTest::newRow("a row added by another connection")
            << QStringLiteral("INSERT INTO t (name) VALUES ('c')") << true << true;
        QTest::newRow("a read by another connection") << QStringLiteral("SELECT COUNT(*) FROM t") << true << false;
    }
    // Takes a stamp, performs the row's write, then takes another inside a transaction before that
    // transaction writes. The two differ exactly when the write touched t.
    void tableStampsMoveWithTheirTablesWrites()
    {
        QFETCH(QString, write);
        QFETCH(bool, otherConnection);
        QFETCH(bool, moves);
        const QString path = m_home->path("stamps.db");
        auto db = factory()->openDatabase(path, versioned(1));
        db->execute(QStringLiteral("CREATE TABLE u (x INTEGER)"));
        db->execute(QStringLiteral("INSERT INTO t (name, amount) VALUES ('a', 1)"));
        const QList<QByteArray> tables{QByteArrayLiteral("t")};
        const std::optional<SqlTableStamp> before = db->tableStamp(tables);
        QVERIFY(before);
        if (!write.isEmpty()) {
            // A connection of its own to the same file, used for one statement, so the shared
            // connection does not see the write pass through itself.
            if (otherConnection)
                factory()->openDatabase(path, {.singleInstance = false})->execute(write);
            else
                db->execute(write);
        }
        const std::optional<SqlTableStamp> inside = db->transaction([&](SqlExecutor &txn) {
            const std::optional<SqlTableStamp> stamp = txn.tableStamp(tables);
            txn.execute(QStringLiteral("INSERT INTO t (name) VALUES ('inside')"));
            // The stamp taken before the insert is what leaves the transaction. A caller that
            // stores results under it will find it outdated after the commit.
            return stamp;
        });
        QCOMPARE(inside != before, moves);
        QVERIFY(db->tableStamp(tables) != inside); // its own write moved it
    }

    // The conflict ends the outer transaction too, though the caller catches the error and carries
    // on. The outer call must then throw by itself, because its callback returns normally.
    void transactionEndedBySqliteCommitsNothing()
    {
        auto db = factory()->openDatabase(m_home->path("ended.db"), versioned(1));
        db->execute(QStringLiteral("CREATE TABLE e (id INTEGER PRIMARY KEY, v TEXT UNIQUE)"));
        db->execute(QStringLiteral("INSERT INTO e (v) VALUES ('kept')"));
        bool laterStatementFailed = false;
        QVERIFY_THROWS_EXCEPTION(StateError, db->transaction([&](SqlExecutor &txn) {
            txn.execute(QStringLiteral("INSERT INTO e (v) VALUES ('before')"));
            try {
                txn.transaction([](SqlExecutor &inner) {
                    // OR ROLLBACK goes further than the savepoint around it: SQLite drops the
                    // whole transaction, including the row 'before'.
                    inner.execute(QStringLiteral("INSERT OR ROLLBACK INTO e (v) VALUES ('kept')"));
                });
            } catch (const SqlError &) {
            }
            try {
                // With no transaction left, SQLite would commit this insert on its own at once.
                // The layer has to refuse it, or 'after' would be stored without 'before'.
                txn.execute(QStringLiteral("INSERT INTO e (v) VALUES ('after')"));
            } catch (const StateError &) {
                laterStatementFailed = true;
            }
        }));
        QVERIFY(laterStatementFailed);
        QCOMPARE(sqlMapInt(db->scalar(QStringLiteral("SELECT COUNT(*) FROM e"))), 1);
        // The connection works normally again afterwards.
        db->transaction([](SqlExecutor &txn) { txn.execute(QStringLiteral("INSERT INTO e (v) VALUES ('next')")); });
        QCOMPARE(sqlMapInt(db->scalar(QStringLiteral("SELECT COUNT(*) FROM e"))), 2);
    }

    // A read from another thread on the same connection has to wait for the transaction, so it
    // sees both rows or has not run yet, never just the first.
    void transactionHoldsTheConnection()
    {
        auto db = factory()->openDatabase(m_home->path("hold.db"), versioned(1));
        std::atomic<bool> inside = false;
        std::atomic<qint64> seenByOther = -1;
        // Declared outside because the thread outlives the transaction. Joining it inside would
        // never end: it waits for the connection that the transaction holds.
        std::thread other;
        db->transaction([&](SqlExecutor &txn) {
            txn.insert(QStringLiteral("t"), {{"name", "a"}});
            other = std::thread([&] {
                while (!inside)
                    std::this_thread::yield();
                // Waits until the transaction has committed.
                seenByOther = db->scalar(QStringLiteral("SELECT COUNT(*) FROM t")).integer();
            });
            inside = true;
            // Gives the other thread time to reach its query. The value -1 afterwards means that
            // the query has not returned.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            QCOMPARE(seenByOther.load(), -1);
            txn.insert(QStringLiteral("t"), {{"name", "b"}});
        });
        other.join();
        QCOMPARE(seenByOther.load(), 2);
    }

    // A batch runs its operations in the order they were added and gives one result for each, then
    // is empty. One failing operation takes back the others.
    void batchesCommitTogether()
    {
        auto db = factory()->openDatabase(m_home->path("batch.db"), versioned(1));
        SqlBatch batch = db->batch();
        batch.insert(QStringLiteral("t"), {{"name", "x"}});
        batch.insert(QStringLiteral("t"), {{"name", "x"}}, ConflictAlgorithm::Ignore);
        batch.update(QStringLiteral("t"), {{"amount", 3.0}}, QStringLiteral("name = ?"), {"x"});
        batch.rawQuery(QStringLiteral("SELECT name FROM t"));
        const auto results = batch.commit();
        QCOMPARE(results.size(), 4);
        // What value means depends on the operation: the new id for the first insert, 0 for the
        // ignored one, the number of changed rows for the update. The query fills rows instead.
        QVERIFY(results[0].value > 0);
        QCOMPARE(results[1].value, 0);
        QCOMPARE(results[2].value, 1);
        QCOMPARE(results[3].rows.size(), 1);
        QVERIFY(batch.isEmpty());

        SqlBatch failing = db->batch();
        failing.insert(QStringLiteral("t"), {{"name", "y"}});
        // The name x is taken by the first batch, so this insert fails after y went in; the count
        // of 1 shows that y was undone.
        failing.insert(QStringLiteral("t"), {{"name", "x"}});
        QVERIFY_THROWS_EXCEPTION(SqlError, failing.commitNoResult());
        QCOMPARE(db->scalar(QStringLiteral("SELECT COUNT(*) FROM t")).integer(), 1);
    }

    // Many rows to a statement leave the table, and give the ids, that single inserts in the
    // same order give: across full statements and the rows left after them, with a key
    // named twice inside one statement and across two.
    void manyRowsInsertAsSingleInsertsDo_data()
    {
        QTest::addColumn<int>("rows");
        // The enum travels through the table as an int and is cast back in the test.
        QTest::addColumn<int>("conflict");
        QTest::newRow("none") << 0 << int(ConflictAlgorithm::Replace);
        QTest::newRow("fewer than a statement") << 5 << int(ConflictAlgorithm::Replace);
        QTest::newRow("one statement") << 64 << int(ConflictAlgorithm::Replace);
        // Taking 64 rows to a statement, as the row before has it, 200 rows make three full
        // statements and 8 rows left over.
        QTest::newRow("statements and rows left, replace") << 200 << int(ConflictAlgorithm::Replace);
        QTest::newRow("statements and rows left, ignore") << 200 << int(ConflictAlgorithm::Ignore);
    }
    void manyRowsInsertAsSingleInsertsDo()
    {
        QFETCH(int, rows);
        QFETCH(int, conflict);
        const auto algorithm = ConflictAlgorithm(conflict);
        // Every seventh row names the key of the row three before it; every eleventh the key
        // of a row of the statement before.
        const auto nameOf = [](qsizetype i) {
            // Row 13 names n10, close enough to fall in the same statement. Row 87 fails this test
            // but passes the next and names n17, which is further back than 64 rows.
            if (i % 7 == 6)
                i -= 3;
            else if (i % 11 == 10 && i >= 70)
                i -= 70;
            return QStringLiteral("n%1").arg(i);
        };
        // Appends one row's arguments in column order and serves both ways of inserting. The
        // amount is the row's number, so the table shows which of two rows with one name was kept:
        // the later when replacing, the earlier when ignoring.
        const auto values = [&](qsizetype i, SqlArgs &args) { args << nameOf(i) << double(i); };
        // The id is part of each line, so two tables with the same names and amounts but different
        // ids do not compare equal.
        const auto tableOf = [](SqlDatabase &db) {
            QStringList lines;
            for (const SqlRow &row : db.rawQuery(QStringLiteral("SELECT id, name, amount FROM t ORDER BY id")))
                lines.append(QStringLiteral("%1 %2 %3")
                                 .arg(row.integer(u"id"))
                                 .arg(row.text(u"name"))
                                 .arg(*sqlMapDouble(row.value(u"amount"))));
            return lines;
        };

        auto single = factory()->openDatabase(m_home->path("single.db"), versioned(1));
        std::vector<qint64> singleIds;
        single->transaction([&](SqlExecutor &txn) {
            const QString sql = SqlExecutor::insertSql(QStringLiteral("t"),
                                                       {QStringLiteral("name"), QStringLiteral("amount")}, algorithm);
            for (qsizetype i = 0; i < rows; ++i) {
                SqlArgs args;
                values(i, args);
                singleIds.push_back(txn.rawInsert(sql, args));
            }
        });

        auto many = factory()->openDatabase(m_home->path("many.db"), versioned(1));
        const SqlManyRows insert(QStringLiteral("t"), {QStringLiteral("name"), QStringLiteral("amount")}, algorithm);
        std::vector<qint64> ids;
        many->transaction([&](SqlExecutor &txn) { ids = insert.insertWithIds(txn, rows, values); });
        // One id for each given row, those that conflicted included, so a row that was replaced or
        // ignored must report the same as its single insert did.
        QCOMPARE(ids, singleIds);
        QCOMPARE(tableOf(*many), tableOf(*single));
        many->execute(QStringLiteral("DELETE FROM t"));
        many->transaction([&](SqlExecutor &txn) { insert.insert(txn, rows, values); });
        // Only the number of rows is compared: AUTOINCREMENT goes on counting after the DELETE, so
        // the ids are higher than in the other table.
        QCOMPARE(many->scalar(QStringLiteral("SELECT count(*) FROM t")).integer(), qint64(tableOf(*single).size()));

        // A row refused part-way takes its whole transaction back with it.
        many->execute(QStringLiteral("DELETE FROM t"));
        // ABORT undoes only the statement it strikes, and the rows of earlier statements stay
        // until the transaction itself rolls back. Row 100 keeps its own name under nameOf, so
        // n100 does come up with 200 rows, but not with 64 or fewer.
        many->execute(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON t WHEN NEW.name = 'n100' "
                                     "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
        if (rows > 100) {
            QVERIFY_THROWS_EXCEPTION(SqlError,
                                     many->transaction([&](SqlExecutor &txn) { insert.insert(txn, rows, values); }));
            QCOMPARE(many->scalar(QStringLiteral("SELECT count(*) FROM t")).integer(), 0);
        }
    }

    void closedConnectionRefuses()
    {
        auto db = factory()->openDatabase(m_home->path("closed.db"), versioned(1));
        db->close();
        QVERIFY_THROWS_EXCEPTION(StateError, db->execute(QStringLiteral("SELECT 1")));
        auto again = factory()->openDatabase(m_home->path("closed.db"));
        // db still holds the closed object, so the new one cannot have the same address by chance;
        // the factory must have made another connection.
        QVERIFY(again.get() != db.get());
        QVERIFY(again->isOpen());
    }

    // A bare file name is resolved against the databases folder and not the working directory. The
    // folder is made first, and path() reports the full cleaned path.
    void relativePathsUseTheDatabasesFolder()
    {
        QDir().mkpath(m_home->databases());
        auto db = factory()->openDatabase(QStringLiteral("books.db"), versioned(1));
        QCOMPARE(db->path(), QDir::cleanPath(m_home->databases() + QStringLiteral("/books.db")));
        QVERIFY(QFile::exists(db->path()));
    }
};

QTEST_GUILESS_MAIN(TestSqlLayer)
#include "tst_sql_layer.moc"
