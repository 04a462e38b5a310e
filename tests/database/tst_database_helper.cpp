#include "core/errors.h"
#include "core/sql/sql_error.h"
#include "core/sql/sql_factory.h"
#include "database/book_database_file.h"
#include "database/catalog_schema.h"
#include "database/database_helper.h"
#include "database/veyra_book_repository.h"
#include "support/test_home.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

namespace {

// Waits for the work of a helper thread; a hang ends the whole test program at once,
// since threads stuck on each other's locks cannot be joined.
void finishWithin(std::future<void> &work, const char *what)
{
    if (work.wait_for(std::chrono::seconds(20)) != std::future_status::ready)
        qFatal("%s did not finish: the threads are stuck on each other's locks", what);
    work.get();
}

} // namespace

class TestDatabaseHelper : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TestHome> m_home;
    DatabaseHelper &helper() { return DatabaseHelper::instance(); }
    QString catalogPath() const
    {
        return QDir(m_home->documents()).filePath(QStringLiteral("Quenmoor Cofra/quenmoor_cofra.db"));
    }

private slots:
    void init() { m_home = std::make_unique<TestHome>(); }
    void cleanup() { m_home.reset(); }

    void firstAccessCreatesTheCatalog()
    {
        QVERIFY(!helper().databasePath());
        QVERIFY(!QDir(m_home->documents() + QStringLiteral("/Quenmoor Cofra")).exists());
        SqlDatabase &db = helper().database();
        QCOMPARE(QDir::cleanPath(*helper().databasePath()), QDir::cleanPath(catalogPath()));
        QVERIFY(QFile::exists(catalogPath()));
        QCOMPARE(db.userVersion(), DatabaseHelper::kSchemaVersion);
        QVERIFY(db.tableExists(QStringLiteral("antique_documents")));
        QCOMPARE(&helper().database(), &db);

        // A later start opens the file without running a handler: the marker stays, and the
        // plain CREATE TABLE of the coins step would fail if the create handler ran again.
        helper().setSetting(QStringLiteral("marker"), QStringLiteral("kept"));
        helper().resetForTesting();
        QCOMPARE(helper().getSetting(QStringLiteral("marker")), std::optional<QString>(QStringLiteral("kept")));
        QCOMPARE(helper().database().userVersion(), DatabaseHelper::kSchemaVersion);
    }

    void newerFileKeepsItsTables()
    {
        helper().database().execute(QStringLiteral("CREATE TABLE from_the_future (x)"));
        helper().database().setUserVersion(52);
        helper().resetForTesting();
        QCOMPARE(helper().database().userVersion(), DatabaseHelper::kSchemaVersion);
        QVERIFY(helper().database().tableExists(QStringLiteral("from_the_future")));
    }

    void concurrentFirstAccessesShareOneOpen()
    {
        SqlDatabase *seen[6] = {};
        std::vector<std::thread> threads;
        for (auto &slot : seen)
            threads.emplace_back([&slot, this] { slot = &helper().database(); });
        for (auto &t : threads)
            t.join();
        for (SqlDatabase *db : seen)
            QCOMPARE(db, seen[0]);
        QCOMPARE(helper().database().userVersion(), DatabaseHelper::kSchemaVersion);
    }

    void failedOpenIsNotCached()
    {
        // The catalog path holds a text file: the open fails, the path is known anyway.
        QDir().mkpath(QFileInfo(catalogPath()).absolutePath());
        QFile file(catalogPath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray("not a database at all ").repeated(100));
        file.close();
        const QByteArray before = [&] {
            QFile f(catalogPath());
            f.open(QIODevice::ReadOnly);
            return f.readAll();
        }();
        QVERIFY_THROWS_EXCEPTION(SqlError, helper().database());
        QVERIFY(helper().databasePath());
        {
            QFile f(catalogPath());
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.readAll(), before);
        }

        QVERIFY(QFile::remove(catalogPath()));
        QCOMPARE(helper().database().userVersion(), DatabaseHelper::kSchemaVersion);
    }

    // The catalog and the book database keep a write-ahead log with synchronous=NORMAL on
    // every open: a commit goes to "-wal" beside the file, which a second connection reads
    // too; closing the last connection settles the log into the file and removes it.
    void writeAheadLog_data()
    {
        QTest::addColumn<bool>("catalog");
        QTest::newRow("catalog") << true;
        QTest::newRow("book database") << false;
    }
    void writeAheadLog()
    {
        QFETCH(bool, catalog);
        const auto open = [&]() -> std::shared_ptr<SqlDatabase> {
            if (catalog)
                return helper().sharedDatabase();
            QDir().mkpath(QFileInfo(book_database_file::path()).absolutePath());
            return SqlDatabaseFactory::installed()->openDatabase(book_database_file::path(),
                                                                 VeyraBookRepository::openOptions());
        };
        const auto close = [&](const std::shared_ptr<SqlDatabase> &db) {
            if (catalog)
                helper().resetForTesting();
            else
                db->close();
        };
        for (int start = 0; start < 2; ++start) {
            std::shared_ptr<SqlDatabase> db = open();
            const QString path = db->path();
            QCOMPARE(db->scalar(QStringLiteral("PRAGMA journal_mode")).toText(), QStringLiteral("wal"));
            QCOMPARE(db->scalar(QStringLiteral("PRAGMA synchronous")).integer(), qint64(1)); // NORMAL
            db->execute(QStringLiteral("CREATE TABLE IF NOT EXISTS probe (start INTEGER)"));
            db->rawInsert(QStringLiteral("INSERT INTO probe VALUES (?)"), {start});
            QVERIFY(QFileInfo(path + QStringLiteral("-wal")).size() > 0);

            SqlOpenOptions readOnly;
            readOnly.readOnly = true;
            readOnly.singleInstance = false;
            std::shared_ptr<SqlDatabase> reader = SqlDatabaseFactory::installed()->openDatabase(path, readOnly);
            QCOMPARE(reader->scalar(QStringLiteral("SELECT COUNT(*) FROM probe")).integer(), qint64(start + 1));
            reader->close();

            close(db);
            QVERIFY(!QFileInfo::exists(path + QStringLiteral("-wal")));
            QVERIFY(!QFileInfo::exists(path + QStringLiteral("-shm")));
        }
    }

    void folderThatCannotBeCreated()
    {
        m_home->writeFile(QStringLiteral("Documents/Quenmoor Cofra"), "a file in the way");
        QVERIFY_THROWS_EXCEPTION(StateError, helper().database());
        QVERIFY(!helper().databasePath());
    }

    void withoutAFactory()
    {
        SqlDatabaseFactory::install(nullptr);
        QVERIFY_THROWS_EXCEPTION(StateError, helper().database());
    }

    void settings()
    {
        QCOMPARE(helper().getSetting(QStringLiteral("absent")), std::nullopt);
        helper().setSetting(QStringLiteral("empty"), QString());
        QCOMPARE(helper().getSetting(QStringLiteral("empty")), std::nullopt);
        helper().setSetting(QStringLiteral("k"), QStringLiteral("one"));
        helper().setSetting(QStringLiteral("k"), QStringLiteral("two"));
        QCOMPARE(helper().getSetting(QStringLiteral("k")), std::optional<QString>(QStringLiteral("two")));
        QCOMPARE(helper().getSetting(QStringLiteral("K")), std::nullopt);
        QCOMPARE(helper().getSetting(QStringLiteral(" k")), std::nullopt);
        QCOMPARE(helper().scalar(QStringLiteral("SELECT COUNT(*) FROM app_settings WHERE setting_key = 'k'")).integer(),
                 1);
    }

    // A transaction holds the connection while its body calls back into the helper; a
    // second thread reading the catalog at the same time must simply wait its turn.
    void transactionBodyUsesTheHelperWhileAnotherThreadReads()
    {
        helper().setSetting(QStringLiteral("marker"), QStringLiteral("one"));
        for (int round = 0; round < 5; ++round) {
            std::atomic<bool> inside = false;
            std::atomic<bool> readerStarted = false;
            std::optional<QString> seenInside;
            auto writer = std::async(std::launch::async, [&] {
                helper().transaction([&](SqlExecutor &txn) {
                    DatabaseHelper::setSetting(txn, QStringLiteral("marker"), QStringLiteral("two"));
                    inside = true;
                    while (!readerStarted)
                        std::this_thread::yield();
                    // Give the reader time to block on the connection.
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                    seenInside = helper().getSetting(QStringLiteral("marker"));
                });
            });
            auto reader = std::async(std::launch::async, [&] {
                while (!inside)
                    std::this_thread::yield();
                readerStarted = true;
                helper().getSetting(QStringLiteral("marker"));
            });
            finishWithin(writer, "the transaction");
            finishWithin(reader, "the reader");
            QCOMPARE(seenInside, std::optional<QString>(QStringLiteral("two")));
        }
    }

    // Closing the catalog while other threads use it: their calls either run on a live
    // connection or fail with a state error, and a reference handed out earlier stays valid.
    void closeWhileOtherThreadsUseTheCatalog()
    {
        SqlDatabase &old = helper().database();
        helper().resetForTesting();
        QVERIFY_THROWS_EXCEPTION(StateError, old.rawQuery(QStringLiteral("SELECT 1")));

        std::atomic<bool> stop = false;
        std::vector<std::future<void>> readers;
        for (int i = 0; i < 3; ++i) {
            readers.push_back(std::async(std::launch::async, [&] {
                while (!stop) {
                    try {
                        helper().getSetting(QStringLiteral("marker"));
                        helper().transaction([](SqlExecutor &txn) { txn.scalar(QStringLiteral("SELECT 1")); });
                    } catch (const StateError &) {
                        // closed under it: expected now and then
                    }
                }
            }));
        }
        for (int round = 0; round < 50; ++round)
            helper().resetForTesting();
        stop = true;
        for (auto &reader : readers)
            finishWithin(reader, "a reader");
        QCOMPARE(helper().database().userVersion(), 47);
    }
};

QTEST_GUILESS_MAIN(TestDatabaseHelper)
#include "tst_database_helper.moc"
