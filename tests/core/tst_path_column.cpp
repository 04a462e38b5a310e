/*
 * Checks PathColumn, which maps paths to values over a PathKeys table that several columns may
 * share, against a QHash given the same operations. One test replays seeded random inserts and
 * removals, then compares the column, a copy taken halfway and a second column over the same
 * table, each with a hash of its own. The other builds a small table by hand and checks row
 * numbers, absent values, equality and the point where a column stops sharing. A shared table must
 * stay as it was when one of its columns takes a new path.
 */
#include "core/path_column.h"

#include <QHash>
#include <QSet>
#include <QTest>

#include <random>

namespace {

// Every observable of the column against a QHash holding what it should.
void compareWithHash(const PathColumn<QString> &column, const QHash<QString, QString> &expected,
                     const QStringList &keys)
{
    // A failed QCOMPARE returns from this helper only: the test is marked failed, but the caller
    // goes on to its next line.
    QCOMPARE(column.size(), expected.size());
    QCOMPARE(column.isEmpty(), expected.isEmpty());
    for (const QString &key : keys) {
        QCOMPARE(column.contains(key), expected.contains(key));
        QCOMPARE(column.value(key, QStringLiteral("-")), expected.value(key, QStringLiteral("-")));
        const auto found = column.constFind(key);
        QCOMPARE(found != column.constEnd(), expected.contains(key));
        if (found != column.constEnd()) {
            QCOMPARE(found.key(), key);
            QCOMPARE(*found, expected.value(key));
        }
    }
    QSet<QString> seen;
    for (auto it = column.constBegin(); it != column.constEnd(); ++it) {
        // Order is left open, so the set does the work: a repeated key fails here, a key the hash
        // lacks reads "-" below, which no test stores, and a skipped key leaves the set too small.
        QVERIFY2(!seen.contains(it.key()), qPrintable(it.key()));
        seen.insert(it.key());
        QCOMPARE(it.value(), expected.value(it.key(), QStringLiteral("-")));
    }
    QCOMPARE(seen.size(), expected.size());
    QVERIFY(column == expected);
    // The right side is built anew from the hash, so equality has to go by contents and not by
    // table.
    QVERIFY(column == PathColumn<QString>(expected));
}

// The running number keeps the paths distinct while only seven folders occur; i = 9 gives
// /photos/2/9.jpg.
QStringList pathsOf(int count)
{
    QStringList paths;
    for (int i = 0; i < count; ++i)
        paths.append(QStringLiteral("/photos/%1/%2.jpg").arg(i % 7).arg(i));
    return paths;
}

} // namespace

class TestPathColumn : public QObject {
    Q_OBJECT

private slots:
    // Random inserts, replacements and removals, on a column of its own and on one over a
    // key table another column shares, against a QHash; a copy taken along the way keeps
    // what it held.
    void followsAHashThroughInsertsAndRemovals_data()
    {
        QTest::addColumn<int>("keyCount");
        QTest::addColumn<int>("steps");
        QTest::addColumn<int>("removeOneIn");
        QTest::addColumn<bool>("sharedKeys");
        QTest::addColumn<int>("seed");
        QTest::newRow("few keys, many removals") << 12 << 3000 << 2 << false << 1;
        QTest::newRow("growing past several sizes") << 5000 << 12000 << 6 << false << 2;
        QTest::newRow("half the keys in a shared table") << 3000 << 8000 << 4 << true << 3;
        QTest::newRow("inserts only, shared table") << 2000 << 3000 << 0 << true << 4;
    }
    void followsAHashThroughInsertsAndRemovals()
    {
        QFETCH(int, keyCount);
        QFETCH(int, steps);
        QFETCH(int, removeOneIn);
        QFETCH(bool, sharedKeys);
        QFETCH(int, seed);
        const QStringList keys = pathsOf(keyCount);
        std::mt19937 random(seed);
        PathColumn<QString> column;
        PathColumn<QString> other; // over the same table, left alone
        QHash<QString, QString> otherExpected;
        if (sharedKeys) {
            const QStringList half = keys.mid(0, keyCount / 2);
            const auto table = PathKeys::of(half.size(), [&half](qsizetype i) -> const QString & { return half[i]; });
            column = PathColumn<QString>(table);
            std::vector<QString> values;
            // The paths in half are distinct, so row i of the table is half[i] and the values line
            // up by position.
            for (const QString &key : half)
                values.push_back(key + QStringLiteral(" other"));
            other = PathColumn<QString>(table, std::move(values));
            for (const QString &key : half)
                otherExpected.insert(key, key + QStringLiteral(" other"));
        }
        QHash<QString, QString> expected;
        PathColumn<QString> copy;
        QHash<QString, QString> copyExpected;
        for (int step = 0; step < steps; ++step) {
            const QString &key = keys[int(random() % unsigned(keyCount))];
            // The first condition keeps a 0 from reaching the modulo, and then no second number is
            // drawn for the step.
            if (removeOneIn > 0 && random() % unsigned(removeOneIn) == 0) {
                QCOMPARE(column.remove(key), expected.remove(key));
            } else {
                // Each step writes a different value, so one left over from an earlier insert of
                // the same key shows up.
                const QString value = QString::number(step);
                column.insert(key, value);
                expected.insert(key, value);
            }
            // With 3000 steps the copy is taken after step 1500 has been applied, and the 1499
            // steps that follow must not reach it.
            if (step == steps / 2) {
                copy = column;
                copyExpected = expected;
            }
        }
        compareWithHash(column, expected, keys);
        compareWithHash(copy, copyExpected, keys);
        compareWithHash(other, otherExpected, keys);
    }

    // A column made from its rows' values: a path given twice keeps its first row; rows
    // without a value past the given ones hold nothing; equal contents compare equal
    // whatever their tables.
    void rowsAndTables()
    {
        const QStringList paths{QStringLiteral("/a.jpg"), QStringLiteral("/b.jpg"), QStringLiteral("/a.jpg"),
                                QStringLiteral("/c.jpg")};
        std::vector<qsizetype> rows;
        const auto table = PathKeys::of(
            paths.size(), [&paths](qsizetype i) -> const QString & { return paths[i]; }, &rows);
        QCOMPARE(table->size(), 3);
        // One entry for each given path: the second /a.jpg maps back to row 0, and /c.jpg, fourth
        // in the list, gets row 2.
        QCOMPARE(rows, (std::vector<qsizetype>{0, 1, 0, 2}));
        QCOMPARE(table->find(QStringLiteral("/c.jpg")), 2);
        QCOMPARE(table->find(QStringLiteral("/d.jpg")), -1);

        PathColumn<QDate> dates(table, {QDate(1950, 1, 1), QDate()});
        QCOMPARE(dates.size(), 3); // every row of the table, the missing values default
        // A null date that was given still counts as a value, so the fallback is not returned.
        QCOMPARE(dates.value(QStringLiteral("/b.jpg"), QDate(2000, 1, 1)), QDate());
        QVERIFY(dates.contains(QStringLiteral("/c.jpg")));
        PathColumn<QDate> partial(table);
        partial.setAt(1, QDate(1960, 2, 2));
        QCOMPARE(partial.size(), 1);
        QVERIFY(!partial.contains(QStringLiteral("/c.jpg")));
        // The path is in the table, but this column holds nothing for it, so there is nothing to
        // remove.
        QVERIFY(!partial.remove(QStringLiteral("/c.jpg")));
        const PathColumn<QDate> own{{QStringLiteral("/b.jpg"), QDate(1960, 2, 2)}};
        QVERIFY(partial == own);
        partial.insert(QStringLiteral("/d.jpg"), QDate(1970, 3, 3)); // a new path: the shared table is copied
        QCOMPARE(table->size(), 3);
        QCOMPARE(partial.keys()->size(), 4);
        QVERIFY(partial != own);
        QVERIFY(!dates.contains(QStringLiteral("/d.jpg")));
    }
};

QTEST_GUILESS_MAIN(TestPathColumn)
#include "tst_path_column.moc"
