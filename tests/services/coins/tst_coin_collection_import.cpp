/*
 * Checks how a coin workbook is brought into the catalog, either merged with the stored coins or
 * replacing them. The planning step is tested on plain lists, without a database; the merge and
 * replace calls then run against a catalog in a temporary home, where the stored coins, the
 * storage locations and the backup files are examined. Coins carry a distinct note where it
 * matters which record survived, since their identifying fields can be equal.
 */
#include "core/errors.h"
#include "database/coin_store.h"
#include "database/database_helper.h"
#include "database/family_merge_store.h"
#include "services/coins/coin_collection_import.h"
#include "support/test_home.h"

#include <QDir>
#include <QFileInfo>
#include <QTest>

namespace {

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

// Reduces a list to its notes in order, so one comparison checks which records were saved, how
// many and in what sequence.
QStringList notesOf(const QList<ImportedCoin> &coins)
{
    QStringList list;
    for (const ImportedCoin &c : coins)
        list.append(c.notes);
    return list;
}

qint64 storageRows()
{
    return DatabaseHelper::instance().scalar(QStringLiteral("SELECT COUNT(*) FROM storage_locations")).integer();
}

// The database is opened before the folder is asked for, so the path is taken with the catalog of
// the current test home in place.
QString backupsFolder()
{
    DatabaseHelper::instance().database();
    return FamilyMergeStore::backupsFolder();
}

// The unused parameter makes the caller show that a TestHome exists, without which the folder
// would not belong to the test. A folder that doesn't exist yet gives an empty list.
QStringList backups(const TestHome &)
{
    return QDir(backupsFolder()).entryList(QDir::Files, QDir::Name);
}

} // namespace

class TestCoinCollectionImport : public QObject {
    Q_OBJECT

private slots:
    void planMerge_data()
    {
        QTest::addColumn<QList<ImportedCoin>>("workbook");
        QTest::addColumn<QList<ImportedCoin>>("existing");
        QTest::addColumn<QStringList>("saved"); // the notes of the saved list, in order
        QTest::addColumn<int>("added");
        QTest::addColumn<int>("preserved");
        // These two are the same coin to the merge: category, series, year, mint and variety are
        // compared without regard to case or outer spaces. Status and notes play no part, so
        // "Need" against "Owned" makes no difference.
        const ImportedCoin owned = coin("Cent", "Lincoln Wheat Cents", "1909", "S", "VDB", "Owned", "existing");
        const ImportedCoin need = coin("cent", "lincoln wheat cents", " 1909", "s", "vdb ", "Need", "workbook");
        QTest::newRow("existing coin wins, counted as preserved")
            << QList<ImportedCoin>{need} << QList<ImportedCoin>{owned} << QStringList{"existing"} << 0 << 1;
        // The later line wins but takes the place of the earlier one: "second" comes before
        // "other". Three lines make two distinct coins, so added is 2.
        QTest::newRow("workbook duplicates collapse to the later line")
            << QList<ImportedCoin>{coin("Dime", "Mercury Dimes", "1916", "D", "", "Need", "first"),
                                   coin("Cent", "Indian Head Cents", "1877", "", "", "Need", "other"),
                                   coin("DIME", "Mercury Dimes", "1916", "d", "", "Owned", "second")}
            << QList<ImportedCoin>{} << QStringList{"second", "other"} << 2 << 0;
        // Workbook coins come first in their own order, followed by stored coins the workbook
        // lacks. "existing" takes the place of its workbook line and is the 1 preserved; "kept"
        // stays as well but is not counted.
        QTest::newRow("new, kept and missing coins")
            << QList<ImportedCoin>{coin("Cent", "A", "1", "", "", "Need", "new"), need}
            << QList<ImportedCoin>{owned, coin("Dollar", "Peace Dollars", "1921", "", "", "Owned", "kept")}
            << QStringList{"new", "existing", "kept"} << 1 << 1;
        // Here preserved is 1 with an empty workbook: "one" takes the key first, then "two" meets
        // it and replaces it. The number counts stored coins that meet a key already in the list,
        // not all stored coins that remain.
        QTest::newRow("stored duplicates count as preserved")
            << QList<ImportedCoin>{}
            << QList<ImportedCoin>{coin("Cent", "A", "1", "", "", "Owned", "one"),
                                   coin("Cent", "A", "1", "", "", "Owned", "two")}
            << QStringList{"two"} << 0 << 1;
    }

    void planMerge()
    {
        QFETCH(QList<ImportedCoin>, workbook);
        QFETCH(QList<ImportedCoin>, existing);
        QFETCH(QStringList, saved);
        QFETCH(int, added);
        QFETCH(int, preserved);
        const coin_collection_import::MergePlan plan = coin_collection_import::planMerge(workbook, existing);
        QCOMPARE(notesOf(plan.coins), saved);
        QCOMPARE(plan.added, added);
        QCOMPARE(plan.preserved, preserved);
    }

    void mergeIntoCatalog()
    {
        TestHome home;
        CoinStore store = DatabaseHelper::instance().coins();
        store.replaceImportedCoins({coin("Cent", "Lincoln Wheat Cents", "1909", "S", "VDB", "Owned", "existing")});
        // One storage row is put in beforehand so that the check below can tell an untouched table
        // from an emptied one.
        store.replaceStorageLocations({SqlRow{{QStringLiteral("number"), QStringLiteral("1")}}});
        const coin_collection_import::Outcome outcome = coin_collection_import::merge(
            {coin("cent", "lincoln wheat cents", "1909", "s", "vdb", "Need", "workbook"),
             coin("Dime", "Mercury Dimes", "1916", "", "", "Need", "mercury")});
        // Saved is the size of the whole list afterwards: the stored cent, which wins over its
        // workbook line, and the new dime.
        QCOMPARE(outcome.saved, 2);
        QCOMPARE(outcome.added, 1);
        QCOMPARE(outcome.preserved, 1);
        QCOMPARE(notesOf(store.getImportedCoins()), (QStringList{"existing", "mercury"}));
        QCOMPARE(storageRows(), 1); // a merge leaves the storage locations alone
        QCOMPARE(backups(home).size(), 1);
        QVERIFY(backups(home).first().endsWith(QLatin1String("_before_spreadsheet_merge.db")));

        // A second import within the same second still gets its own copy.
        coin_collection_import::merge({});
        coin_collection_import::merge({});
        // An empty workbook still makes a backup, so the count is 1 + 1 + 1. Two copies sharing a
        // name would leave fewer files.
        QCOMPARE(backups(home).size(), 3);
    }

    void replaceCatalog()
    {
        TestHome home;
        CoinStore store = DatabaseHelper::instance().coins();
        store.replaceImportedCoins({coin("Cent", "A", "1", "", "", "Owned", "old")});
        store.replaceStorageLocations({SqlRow{{QStringLiteral("number"), QStringLiteral("1")}}});
        CoinImportResult result;
        // Equal in every field, so a replace that collapsed duplicates as the merge does would
        // save 1 instead of 2.
        result.coins = {coin("Cent", "B", "2", "", "", "Need", "dup"), coin("Cent", "B", "2", "", "", "Need", "dup")};
        const coin_collection_import::Outcome outcome = coin_collection_import::replace(result);
        QCOMPARE(outcome.saved, 2); // workbook duplicates are both stored
        QCOMPARE(outcome.storageRows, 0);
        QCOMPARE(notesOf(store.getImportedCoins()), (QStringList{"dup", "dup"}));
        QCOMPARE(storageRows(), 0); // no "Albums-Bins" sheet empties the table

        // The fields are filled by position: the first value is read back as the brand and the
        // fourth as the title.
        result.storageLocations = {StorageLocationImport{"Dansco", "Blue", "7", "Morgan", "1878", "n"}};
        QCOMPARE(coin_collection_import::replace(result).storageRows, 1);
        const SqlRow row =
            DatabaseHelper::instance().rawQuery(QStringLiteral("SELECT * FROM storage_locations")).value(0);
        QCOMPARE(row.text(u"brand"), QStringLiteral("Dansco"));
        QCOMPARE(row.text(u"title"), QStringLiteral("Morgan"));
        // One backup for each of the two replace calls, recognised by the name of the operation.
        QCOMPARE(backups(home).filter(QStringLiteral("_before_spreadsheet_replace")).size(), 2);
    }

    void failingCopyWritesNothing_data()
    {
        QTest::addColumn<bool>("replace");
        QTest::newRow("merge") << false;
        QTest::newRow("replace") << true;
    }

    // Runs once for merge and once for replace. The copy has to come before any change to the
    // tables, so a failing copy must leave the catalog as it was.
    void failingCopyWritesNothing()
    {
        QFETCH(bool, replace);
        TestHome home;
        CoinStore store = DatabaseHelper::instance().coins();
        store.replaceImportedCoins({coin("Cent", "A", "1", "", "", "Owned", "old")});
        store.replaceStorageLocations({SqlRow{{QStringLiteral("number"), QStringLiteral("1")}}});
        // A file where the Backups folder belongs makes every copy fail.
        QFile blocker(backupsFolder());
        // Opening for writing creates the file, which then occupies the folder's name. This works
        // only while no backup has been made in this home, since an existing folder cannot be
        // opened as a file.
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        CoinImportResult result;
        result.coins = {coin("Cent", "B", "2", "", "", "Need", "new")};
        bool failed = false;
        try {
            if (replace)
                coin_collection_import::replace(result);
            else
                coin_collection_import::merge(result.coins);
        } catch (const std::exception &) {
            // Only noted here and checked after the block, so a call that returns normally fails
            // the test too.
            failed = true;
        }
        QVERIFY(failed);
        // Both tables are compared with what was stored at the start: the old coin is still there,
        // "new" is not, and the storage row remains.
        QCOMPARE(notesOf(store.getImportedCoins()), QStringList{"old"});
        QCOMPARE(storageRows(), 1);
    }
};

// These tests use no widgets, so a QCoreApplication is enough and no display is needed.
QTEST_GUILESS_MAIN(TestCoinCollectionImport)
#include "tst_coin_collection_import.moc"
