/*
 * Checks the coin store against a real database opened through the DatabaseHelper singleton. Qt
 * Test runs init() before and cleanup() after every test function and every data row, so each
 * starts with a fresh TestHome and fills its own tables. Coins are written through the store, or
 * by raw SQL where a value must bypass it, then read back and recognised by their notes, which
 * makes both the choice of rows and their order visible in one list comparison. Functions ending
 * in _data supply the rows for the function of the same name.
 */
#include "core/errors.h"
#include "core/sql/sql_error.h"
#include "database/coin_store.h"
#include "database/database_helper.h"
#include "support/test_home.h"

#include <QTest>

// Registers the filter with Qt's meta-type system, which carries data column values from addColumn
// to QFETCH.
Q_DECLARE_METATYPE(ImportedCoinFilter)

namespace {

// Fields without a parameter, such as grade, value and quantity, keep the defaults of
// ImportedCoin.
ImportedCoin coin(const QString &category, const QString &series, const QString &year, const QString &mint,
                  const QString &variety, const QString &status, const QString &notes = {})
{
    ImportedCoin c;
    c.category = category;
    c.series = series;
    c.year = year;
    c.mint = mint;
    c.variety = variety;
    c.status = status;
    c.notes = notes;
    return c;
}

// Each coin's notes name it, so a list reads as its order of names.
QStringList names(const QList<ImportedCoin> &coins)
{
    QStringList list;
    for (const ImportedCoin &c : coins)
        list.append(c.notes);
    return list;
}

} // namespace

class TestCoinStore : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TestHome> m_home;
    // Fetched again for each call, so no store is carried over from one TestHome to the next.
    CoinStore store() { return DatabaseHelper::instance().coins(); }
    qint64 count(const char *table)
    {
        // SQL cannot bind a table name as a parameter, so it is joined into the text; pass only
        // literals.
        return DatabaseHelper::instance()
            .scalar(QStringLiteral("SELECT COUNT(*) FROM ") + QLatin1String(table))
            .integer();
    }

    void seed()
    {
        // The odd values matter to the filter cases: lower-case "dime" and "s", and a status with
        // a leading space. The insertion order differs from the expected one, so an unsorted read
        // would fail.
        store().replaceImportedCoins({
            coin("Dollar", "Morgan", "1921", "S", "VAM 1", "Owned", "morgan-1921-s"),
            coin("dime", "Mercury", "1916", "D", "", "Need", "mercury-1916-d"),
            coin("Dollar", "Peace", "1921", "", "", " Owned", "peace-1921"),
            coin("Cent", "Lincoln", "1909", "s", "VDB", "Untracked", "lincoln-1909-s"),
            coin("Cent", "Lincoln", "1909", "", "VDB", "Owned", "lincoln-1909"),
        });
    }

private slots:
    void init() { m_home = std::make_unique<TestHome>(); }
    void cleanup() { m_home.reset(); }

    void filtersAndOrder_data()
    {
        QTest::addColumn<ImportedCoinFilter>("filter");
        QTest::addColumn<QStringList>("expected");

        // Cent, dime, Dollar holds only when case is ignored, since byte order puts "Dollar"
        // before "dime". Within Cent 1909 the empty mint precedes "s". Within Dollar 1921 Peace
        // precedes Morgan for the same reason, which shows that series takes no part in the order.
        const QStringList all{"lincoln-1909", "lincoln-1909-s", "mercury-1916-d", "peace-1921", "morgan-1921-s"};
        QTest::newRow("no filters: category, year, mint, variety, case ignored") << ImportedCoinFilter{} << all;
        QTest::newRow("status of spaces adds no condition")
            << ImportedCoinFilter{.status = QStringLiteral("   ")} << all;
        QTest::newRow("status is compared exactly")
            << ImportedCoinFilter{.status = QStringLiteral("Owned")} << QStringList{"lincoln-1909", "morgan-1921-s"};
        // A status that is not blank is used untrimmed, unlike the search text below.
        QTest::newRow("status with a space matches only that row")
            << ImportedCoinFilter{.status = QStringLiteral(" Owned")} << QStringList{"peace-1921"};
        // The stored category is "dime"; sorting ignores case, but filtering does not.
        QTest::newRow("category is case-sensitive")
            << ImportedCoinFilter{.category = QStringLiteral("Dime")} << QStringList{};
        QTest::newRow("category and series together")
            << ImportedCoinFilter{.category = QStringLiteral("Dollar"), .series = QStringLiteral("Peace")}
            << QStringList{"peace-1921"};
        QTest::newRow("search is trimmed") << ImportedCoinFilter{.searchText = QStringLiteral("  1921 ")}
                                           << QStringList{"peace-1921", "morgan-1921-s"};
        // The hyphen occurs only in the notes, so the series "Mercury" alone could not produce
        // this match.
        QTest::newRow("search ignores ASCII case and covers the notes")
            << ImportedCoinFilter{.searchText = QStringLiteral("MERCURY-")} << QStringList{"mercury-1916-d"};
        // No seeded text contains a percent sign, so the match comes from its meaning as a LIKE
        // wildcard.
        QTest::newRow("a lone percent sign matches every row")
            << ImportedCoinFilter{.searchText = QStringLiteral("%")} << all;
        // The search finds both Lincoln rows by their variety; the status then drops the untracked
        // one, so the conditions are joined with AND.
        QTest::newRow("search with a status")
            << ImportedCoinFilter{.searchText = QStringLiteral("vdb"), .status = QStringLiteral("Owned")}
            << QStringList{"lincoln-1909"};
    }

    void filtersAndOrder()
    {
        QFETCH(ImportedCoinFilter, filter);
        QFETCH(QStringList, expected);
        seed();
        QCOMPARE(names(store().getImportedCoins(filter)), expected);
    }

    void replaceIsAllOrNothing()
    {
        seed();
        // The result counts the rows written, not the five seeded rows that were replaced.
        QCOMPARE(store().replaceImportedCoins({coin("Nickel", "Buffalo", "1937", "D", "3 Legs", "Need", "a")}), 1);
        QCOMPARE(names(store().getImportedCoins()), QStringList{"a"});

        // A failing insert halfway leaves the old rows in place.
        DatabaseHelper::instance().execute(
            QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON imported_coins WHEN NEW.category = 'boom' "
                           "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
        // "b" passes the trigger and "c" is refused. RAISE(ABORT) backs out only its own
        // statement, so getting back to exactly "a" depends on the store undoing the whole
        // replacement.
        QVERIFY_THROWS_EXCEPTION(SqlError, store().replaceImportedCoins({coin("Cent", "", "", "", "", "Need", "b"),
                                                                         coin("boom", "", "", "", "", "Need", "c")}));
        QCOMPARE(names(store().getImportedCoins()), QStringList{"a"});

        // An empty list is a valid replacement that clears the table.
        QCOMPARE(store().replaceImportedCoins({}), 0);
        QCOMPARE(count("imported_coins"), 0);
    }

    void rowsAreReadLeniently()
    {
        // Raw SQL puts in values that the typed fields of ImportedCoin could not hold. Both rows
        // tie on every sort column, and the checks expect them in insertion order.
        DatabaseHelper::instance().execute(
            QStringLiteral("INSERT INTO imported_coins (category, status, quantity_owned, value, notes) "
                           "VALUES ('Cent', 'Owned', '3', 'not a number', 'x'), ('Cent', 'Owned', 2.9, '12.50', "
                           "'y')"));
        const QList<ImportedCoin> coins = store().getImportedCoins();
        QCOMPARE(coins.size(), 2);
        QCOMPARE(coins[0].quantityOwned, 3);
        // Text that is not a number reads as no value, not as 0.
        QCOMPARE(coins[0].value, std::nullopt);
        // The fraction of 2.9 is cut off, not rounded up to 3.
        QCOMPARE(coins[1].quantityOwned, 2);
        QCOMPARE(coins[1].value, std::optional<double>(12.5));
    }

    void updateRewritesEveryRowOfTheKey()
    {
        // Category, series, year, mint and variety identify a coin here. Notes do not: "second"
        // shares the key and must be updated too.
        const ImportedCoin key = coin("Cent", "Lincoln", "1909", "S", "VDB", "Need", "first");
        ImportedCoin second = key;
        second.notes = QStringLiteral("second");
        store().replaceImportedCoins({key, second, coin("Cent", "Lincoln", "1909", "s", "VDB", "Need", "other")});

        ImportedCoin changed = key;
        changed.grade = QStringLiteral("VF-20");
        changed.value = 950.0;
        changed.quantityOwned = 1;
        QCOMPARE(store().updateImportedCoin(key, changed), 2);
        // The changed coin still finds both rows, because its new grade, value and quantity are
        // not part of the key.
        QCOMPARE(store().updateImportedCoinStatus(changed, QStringLiteral("Owned")), 2);

        const QList<ImportedCoin> coins = store().getImportedCoins({.status = QStringLiteral("Owned")});
        QCOMPARE(coins.size(), 2);
        for (const ImportedCoin &c : coins) {
            QCOMPARE(c.grade, QStringLiteral("VF-20"));
            QCOMPARE(c.value, std::optional<double>(950.0));
            QCOMPARE(c.notes, QStringLiteral("first")); // every column is rewritten
        }
        // The mint differs only in case: that row is another coin.
        QCOMPARE(names(store().getImportedCoins({.status = QStringLiteral("Need")})), QStringList{"other"});

        ImportedCoin missing = key;
        // A key that matches nothing is reported as 0 rows, without an exception.
        missing.variety = QStringLiteral("none");
        QCOMPARE(store().updateImportedCoin(missing, changed), 0);
    }

    void categories()
    {
        QCOMPARE(store().getImportedCategories(), QStringList{});
        // Five rows give three categories: the empty one is dropped, the two "Cent" rows merge,
        // and "dime" and "Dime" stay apart.
        store().replaceImportedCoins({coin("dime", "", "", "", "", "Need"), coin("Cent", "", "", "", "", "Need"),
                                      coin("", "", "", "", "", "Need"), coin("Dime", "", "", "", "", "Need"),
                                      coin("Cent", "", "", "", "", "Need")});
        const QStringList categories = store().getImportedCategories();
        QCOMPARE(categories.size(), 3);
        QCOMPARE(categories.first(), QStringLiteral("Cent"));
        // The order of two names that differ only in case is left open, so only their presence is
        // checked.
        QVERIFY(categories.contains(QStringLiteral("dime")) && categories.contains(QStringLiteral("Dime")));
    }

    void derivedValues_data()
    {
        QTest::addColumn<QString>("year");
        QTest::addColumn<QString>("mint");
        QTest::addColumn<QString>("variety");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("displayName");
        QTest::addColumn<bool>("owned");
        QTest::addColumn<bool>("needed");

        // A variety of two spaces counts as blank and adds no separator. The status test ignores
        // case, unlike the status filter of the store.
        QTest::newRow("blank parts are left out") << "1921"
                                                  << ""
                                                  << "  "
                                                  << "oWnEd"
                                                  << "1921" << true << false;
        QTest::newRow("all three parts") << "1921"
                                         << "S"
                                         << "VAM 1"
                                         << "Need"
                                         << "1921 S VAM 1" << false << true;
        // Trimming decides only whether a part is blank; the kept " 1921" retains its space.
        // "Owned " with a trailing space is neither owned nor needed.
        QTest::newRow("kept parts are not trimmed") << " 1921"
                                                    << "S"
                                                    << ""
                                                    << "Owned "
                                                    << " 1921 S" << false << false;
        QTest::newRow("all blank") << ""
                                   << " "
                                   << ""
                                   << "need"
                                   << "" << false << true;
    }

    void derivedValues()
    {
        QFETCH(QString, year);
        QFETCH(QString, mint);
        QFETCH(QString, variety);
        QFETCH(QString, status);
        const ImportedCoin c = coin("Dollar", "Morgan", year, mint, variety, status);
        // QTEST compares with the named column of the current data row.
        QTEST(c.displayName(), "displayName");
        QTEST(c.isOwned(), "owned");
        QTEST(c.isNeeded(), "needed");
    }

    void storageLocationsAreReplaced()
    {
        // The keys are column names of storage_locations, and the store takes them from the row as
        // given.
        auto location = [](const char *title) {
            return SqlRow{{QStringLiteral("brand"), QStringLiteral("Dansco")},
                          {QStringLiteral("color"), QStringLiteral("blue")},
                          {QStringLiteral("number"), QStringLiteral("7070")},
                          {QStringLiteral("title"), QString::fromLatin1(title)},
                          {QStringLiteral("year"), QStringLiteral("1999")},
                          {QStringLiteral("notes"), QString()}};
        };
        QCOMPARE(store().replaceStorageLocations({location("A"), location("B")}), 2);
        QCOMPARE(store().replaceStorageLocations({location("C")}), 1);
        // Had the second call appended instead of replacing, the titles would be joined with
        // commas, as in "A,B,C".
        QCOMPARE(DatabaseHelper::instance()
                     .scalar(QStringLiteral("SELECT group_concat(title) FROM storage_locations"))
                     .text(),
                 QStringLiteral("C"));

        // Column names come from the caller: one outside the table is refused up front.
        SqlRow odd = location("D");
        // As a column name this text would close the column list and start further statements.
        odd.insert(QStringLiteral("title) VALUES ('x'); DROP TABLE coins; --"), QStringLiteral("y"));
        // The valid E comes first in the list, yet it must not be added beside C, so the count
        // stays 1.
        QVERIFY_THROWS_EXCEPTION(ArgumentError, store().replaceStorageLocations({location("E"), odd}));
        QCOMPARE(count("storage_locations"), 1);
        QVERIFY(DatabaseHelper::instance().tableExists(QStringLiteral("coins")));
    }
};

// Supplies a main() without a GUI. The moc output is included below because the Q_OBJECT class is
// defined in this source file and must be complete by then.
QTEST_GUILESS_MAIN(TestCoinStore)
#include "tst_coin_store.moc"
