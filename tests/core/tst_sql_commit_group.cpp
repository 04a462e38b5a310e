#include "core/errors.h"
#include "core/sql/sql_commit_group.h"
#include "core/sql/sql_database.h"
#include "core/sql/sql_factory.h"
#include "support/test_home.h"

#include <QTest>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace {

SqlOpenOptions withTable()
{
    SqlOpenOptions options;
    options.version = 1;
    options.onCreate = [](SqlExecutor &db, int) {
        db.execute(QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL UNIQUE)"));
    };
    return options;
}

QStringList names(SqlExecutor &db)
{
    QStringList result;
    for (const SqlRow &row : db.rawQuery(QStringLiteral("SELECT name FROM t ORDER BY name")))
        result.append(row.text(u"name"));
    return result;
}

} // namespace

class TestSqlCommitGroup : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TestHome> m_home;

private slots:
    void init() { m_home = std::make_unique<TestHome>(); }
    void cleanup() { m_home.reset(); }

    // Writes that arrive while a group commits wait and commit together in the next one;
    // a write that fails (a thrown error, or a statement SQLite refuses) rolls back alone and
    // its caller gets the failure, the others commit and get their results.
    void writesThatArriveTogetherShareOneCommit_data()
    {
        QTest::addColumn<QStringList>("waiting"); // names inserted by the writes that wait; "!" throws
        QTest::addColumn<QStringList>("stored");

        QTest::newRow("all succeed") << QStringList{"b", "c", "d", "e"} << QStringList{"a", "b", "c", "d", "e"};
        QTest::newRow("one throws") << QStringList{"b", "!", "d"} << QStringList{"a", "b", "d"};
        QTest::newRow("one breaks a constraint") << QStringList{"b", "a", "d"} << QStringList{"a", "b", "d"};
        QTest::newRow("all fail") << QStringList{"!", "a"} << QStringList{"a"};
    }
    void writesThatArriveTogetherShareOneCommit()
    {
        QFETCH(QStringList, waiting);
        QFETCH(QStringList, stored);
        auto db = SqlDatabaseFactory::installed()->openDatabase(m_home->path("g.db"), withTable());
        // Each write notes its name; a commit hands on the notes of the writes it holds.
        std::mutex noted;
        QList<QStringList> commits;
        db->setCommitListener([&](const QVariantList &notes) {
            QStringList committed;
            for (const QVariant &note : notes)
                committed.append(note.toString());
            committed.sort();
            std::lock_guard lock(noted);
            commits.append(committed);
        });
        SqlCommitGroup group(*db);

        // The first write holds its group open until every other write waits.
        std::atomic<bool> release = false;
        std::thread first([&] {
            group.run([&](SqlExecutor &txn) {
                txn.execute(QStringLiteral("INSERT INTO t (name) VALUES ('a')"));
                txn.noteChange(QStringLiteral("a"));
                while (!release.load())
                    std::this_thread::yield();
            });
        });
        while (group.transactions() == 0)
            std::this_thread::yield();

        std::vector<std::thread> others;
        std::vector<int> outcome(size_t(waiting.size()), 0); // 1 stored id, -1 failure
        for (qsizetype i = 0; i < waiting.size(); ++i) {
            others.emplace_back([&, i] {
                try {
                    const qint64 id = group.run([&](SqlExecutor &txn) -> qint64 {
                        if (waiting[i] == u"!")
                            throw StateError(QStringLiteral("refused"));
                        const qint64 id = txn.rawInsert(QStringLiteral("INSERT INTO t (name) VALUES (?)"),
                                                        {waiting[i]});
                        txn.noteChange(waiting[i]);
                        return id;
                    });
                    outcome[size_t(i)] = id > 0 ? 1 : 0;
                } catch (const std::exception &) {
                    outcome[size_t(i)] = -1;
                }
            });
        }
        while (group.waitingWrites() < waiting.size())
            std::this_thread::yield();
        release = true;
        first.join();
        for (std::thread &thread : others)
            thread.join();

        QCOMPARE(group.transactions(), 2);
        QCOMPARE(names(*db), stored);
        for (qsizetype i = 0; i < waiting.size(); ++i)
            QCOMPARE(outcome[size_t(i)], stored.contains(waiting[i]) && waiting[i] != u"a" ? 1 : -1);
        // One commit for the first write, one for the group with the notes of the writes it
        // stored; none for a group that failed whole.
        QList<QStringList> expected{{"a"}};
        if (stored.size() > 1)
            expected.append(stored.mid(1));
        QCOMPARE(commits, expected);
    }

    // A write alone commits at once, and its result and failures reach its caller.
    void aWriteAloneCommitsAtOnce()
    {
        auto db = SqlDatabaseFactory::installed()->openDatabase(m_home->path("g.db"), withTable());
        SqlCommitGroup group(*db);
        const qint64 id = group.run(
            [](SqlExecutor &txn) { return txn.rawInsert(QStringLiteral("INSERT INTO t (name) VALUES ('a')")); });
        QVERIFY(id > 0);
        QCOMPARE(group.transactions(), 1);
        QVERIFY_THROWS_EXCEPTION(StateError, group.run([](SqlExecutor &txn) {
            txn.execute(QStringLiteral("INSERT INTO t (name) VALUES ('b')"));
            throw StateError(QStringLiteral("refused"));
        }));
        QCOMPARE(names(*db), QStringList{"a"});
    }
};

QTEST_GUILESS_MAIN(TestSqlCommitGroup)
#include "tst_sql_commit_group.moc"
