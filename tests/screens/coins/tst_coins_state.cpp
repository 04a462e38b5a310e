/*
 * Exercises the coin screens' state classes and series rules without any widget. Most tests open a
 * TestHome, put coins into the database through DatabaseHelper or pick a small workbook, start
 * work on a state object, and call settle() before reading results, because loads, saves and
 * imports finish later than the call that starts them. A TestHome has to exist before the first
 * database access and is declared first, so it is destroyed after the state objects that use it.
 * Tests of pure rules and counts skip the database and pass coin lists directly.
 */
#include "database/coin_store.h"
#include "database/database_helper.h"
#include "screens/coins/coin_detail_state.h"
#include "screens/coins/coin_import_state.h"
#include "screens/coins/coin_pages_state.h"
#include "screens/coins/coin_rules.h"
#include "screens/coins/coin_series_explorer_state.h"
#include "screens/coins/coins_list_state.h"
#include "screens/coins/need_list_model.h"
#include "support/settle.h"
#include "support/test_home.h"
#include "support/xlsx_writer.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// The category is "Dollar" whatever the series, so cents built here are still filed under Dollar.
// Tests that sort them into the right series therefore prove that the series text decides, not the
// category. Mint stays empty; a test that needs one sets it on the result.
ImportedCoin coin(const QString &series, const QString &status, const QString &year = {}, const QString &storage = {},
                  const QString &notes = {})
{
    ImportedCoin c;
    c.category = QStringLiteral("Dollar");
    c.series = series;
    c.year = year;
    c.status = status;
    c.storageLocation = storage;
    c.notes = notes;
    return c;
}

// Row i gets year 1878 + i, mint S when i is odd, and status Need when i divides by 3. So row 0 is
// "1878, no mint, Need" and row 1 is "1879, S, Owned". With rows = 0 only the header line is
// written.
QString mainListWorkbook(const TestHome &home, int rows)
{
    XlsxTestSheet main;
    main.name = QStringLiteral("Main List");
    main.row({"Denomination", "Series", "Year", "Mint", "Status"});
    for (int i = 0; i < rows; ++i)
        main.row({"Dollar", "Morgan", QString::number(1878 + i), i % 2 ? "S" : "", i % 3 ? "Owned" : "Need"});
    // The row count is part of the file name, so workbooks of different sizes can sit in one home
    // without overwriting each other.
    const QString path = home.path(QStringLiteral("coins %1.xlsx").arg(rows));
    writeXlsxFile(path, {main});
    return path;
}

// Reduces coins to their years, which lets a test compare both membership and order in one line
// when each coin has its own year.
QStringList yearsOf(const QList<ImportedCoin> &coins)
{
    QStringList years;
    for (const ImportedCoin &c : coins)
        years.append(c.year);
    return years;
}

} // namespace

class TestCoinsState : public QObject {
    Q_OBJECT

private slots:
    void importPreview()
    {
        TestHome home;
        std::optional<QString> answer = mainListWorkbook(home, 250);
        // The state asks this callback for a path in place of a file dialog. It captures by
        // reference, so assigning to answer changes what the next chooseWorkbook() receives, and
        // an empty optional stands for a cancelled dialog.
        CoinImportState state([&] { return answer; });
        state.chooseWorkbook();
        // The workbook is read asynchronously: the state is busy as soon as the call returns, and
        // the preview exists only after settle().
        QVERIFY(state.isBusy());
        settle();
        QVERIFY(!state.isBusy());
        QVERIFY(state.preview());
        // Of i = 0 to 249, 84 values divide by 3 (0, 3, up to 249) and become Need; the other 166
        // are Owned.
        QCOMPARE(state.summaryLine(),
                 QStringLiteral("250 coin entries ready to import • Owned: 166 • Needed: 84 • Untracked: 0"));
        // The preview list stops at 100 rows while the summary line still counts all 250.
        QCOMPARE(state.previewRows().size(), 100);
        // The sheet says only "Morgan" under Series; the preview shows the full series name.
        QCOMPARE(state.previewRows()[0].title, QStringLiteral("Morgan Dollars"));
        QCOMPARE(state.previewRows()[0].subtitle, QStringLiteral("1878 • Need"));
        QCOMPARE(state.previewRows()[1].subtitle, QStringLiteral("1879 S • Owned"));
        // The confirmation shows the bare file name, not the path inside the test home.
        QVERIFY(state.confirmation(true).text.contains(QStringLiteral("with 250 entries from coins 250.xlsx.")));

        QString title;
        QString message;
        // Passing false takes the merging path, as the title below confirms. The callback writes
        // to the two locals above, so they have to stay alive until settle() has delivered it.
        state.runImport(false, [&](const QString &t, const QString &m) {
            title = t;
            message = m;
        });
        settle();
        QCOMPARE(title, QStringLiteral("Coin Collection Merged"));
        // The database starts empty, so all 250 entries count as new and none as preserved. A
        // second merge of the same file would not give these numbers.
        QCOMPARE(message, QStringLiteral("Saved 250 coin entries.\nNew workbook entries added: 250\nExisting matching "
                                         "entries preserved: 0\n\nExisting storage locations were left unchanged."));
        QVERIFY(state.preview()); // the preview stays

        answer.reset(); // the dialog closed without a choice: the preview goes
        state.chooseWorkbook();
        // No settle() comes first: a cancelled choice is handled within the call and starts no
        // background work.
        QVERIFY(!state.preview());
        QVERIFY(!state.isBusy());
    }

    void importErrorsAndEmptyWorkbook()
    {
        TestHome home;
        XlsxTestSheet headless;
        headless.name = QStringLiteral("Main List");
        // Only two of the five column titles that mainListWorkbook writes are present, so the row
        // is not accepted as a header, although the sheet name is right.
        headless.row({"Series", "Year"}).row({"Morgan", "1921"});
        const QString bad = home.path(QStringLiteral("bad.xlsx"));
        QVERIFY(writeXlsxFile(bad, {headless}));
        std::optional<QString> answer = bad;
        CoinImportState state([&] { return answer; });
        state.chooseWorkbook();
        settle();
        QVERIFY(!state.preview());
        QCOMPARE(state.error(), QStringLiteral("Could not find the Main List column headers."));

        answer = mainListWorkbook(home, 0);
        state.chooseWorkbook();
        // Checked before settle(): the earlier error has to vanish when a new file is chosen, not
        // when its reading ends.
        QVERIFY(state.error().isEmpty());
        settle();
        // A workbook with headers and no rows is valid, so it yields a preview and no error. It
        // only blocks the import.
        QVERIFY(state.preview());
        QVERIFY(state.summaryLine().startsWith(QStringLiteral("0 coin entries ready to import")));
        QVERIFY(!state.canImport());
        bool called = false;
        // With nothing to import, runImport has to refuse by itself and not rely on a disabled
        // button. The settle() below gives a late callback time to show up before the flag is
        // checked.
        state.runImport(true, [&](const QString &, const QString &) { called = true; });
        settle();
        QVERIFY(!called);
    }

    void searchPause()
    {
        TestHome home;
        CoinsListState state;
        state.load();
        settle();
        // Counts are compared relative to this value, so the test does not depend on how many
        // loads opening the list takes.
        const int before = state.loadsStarted();
        // The loop never returns to the event loop, so the pause timer cannot fire between two
        // keys, however slow the machine is.
        for (const char *text : {"1", "19", "190", "1909", "1909 "})
            state.setSearchText(QString::fromLatin1(text));
        QCOMPARE(state.loadsStarted(), before); // nothing yet: the pause restarts at each key
        QTRY_COMPARE_WITH_TIMEOUT(state.loadsStarted(), before + 1, 3000);
        // Waits longer than one full pause, so a second load queued by an earlier key would have
        // started by now.
        QTest::qWait(CoinsListState::kSearchPauseMs + 100);
        QCOMPARE(state.loadsStarted(), before + 1); // one load for five keystrokes
        state.setSearchText(QStringLiteral("morgan"));
        state.submitSearch(); // Enter loads at once and cancels the pause
        QCOMPARE(state.loadsStarted(), before + 2);
        // If submitSearch() left the timer from setSearchText() running, it would fire during this
        // wait and raise the count to before + 3.
        QTest::qWait(CoinsListState::kSearchPauseMs + 100);
        QCOMPARE(state.loadsStarted(), before + 2);
        // Lets the last load finish before the state and the home go out of scope.
        settle();
    }

    void listFiltersAndStatusChange()
    {
        TestHome home;
        CoinStore store = DatabaseHelper::instance().coins();
        // Two rows are equal in all fields, so nothing in their contents tells them apart; the
        // third belongs to another series and has to stay out of the filtered list.
        store.replaceImportedCoins({coin("Morgan Dollars", "Need", "1921", "Album"),
                                    coin("Morgan Dollars", "Need", "1921", "Album"),
                                    coin("Peace Dollars", "Owned", "1922")});
        // A series given to the constructor acts as an ordinary filter: it shows as a chip and
        // clearFilters() removes it later.
        CoinsListState state(QStringLiteral("Morgan Dollars"));
        QVERIFY(state.showsSeriesChip());
        state.load();
        settle();
        QCOMPARE(state.coins().size(), 2);
        QCOMPARE(state.countText(), QStringLiteral("2 entries"));
        state.setCoinStatus(state.coins().first(), QStringLiteral("Owned"));
        // The first settle() covers the write. Only when that is done does the list start its
        // reload, which needs a second one.
        settle();
        settle(); // the reload after the write
        QCOMPARE(state.coins()[0].status, QStringLiteral("Owned"));
        QCOMPARE(state.coins()[1].status, QStringLiteral("Owned")); // both identical rows change
        // Clearing also starts a new load by itself, so settle() is enough to see all three coins
        // without calling load().
        state.clearFilters();
        settle();
        QVERIFY(!state.showsSeriesChip());
        QCOMPARE(state.coins().size(), 3);
        // The series alone does not make a title: with year and mint blank the card falls back to
        // this text.
        QCOMPARE(CoinsListState::cardTitle(coin("X", "Need")), QStringLiteral("Unnamed coin"));
        QCOMPARE(CoinsListState::cardSubtitle(coin("Morgan Dollars", "Need", "1921", "Album", "VAM")),
                 QStringLiteral("Dollar • Morgan Dollars • Status: Need • Storage: Album • VAM"));
    }

    void detailSave()
    {
        TestHome home;
        CoinStore store = DatabaseHelper::instance().coins();
        ImportedCoin stored = coin("Morgan Dollars", "Need", "1921", "Album");
        // Quantity, value and image path are not among the values passed to save(). They are set
        // here to prove that saving writes them back unchanged.
        stored.quantityOwned = 3;
        stored.value = 42.5;
        stored.imagePath = QStringLiteral("/photos/front.png");
        store.replaceImportedCoins({stored, stored});
        CoinDetailState state(stored);
        state.setStatus(QStringLiteral("Owned"));
        std::optional<ImportedCoin> saved;
        QString failure;
        // The arguments are storage location, grade and notes, then the success and failure
        // callbacks. The outer blanks are there to be trimmed; the status comes from the earlier
        // setStatus() call.
        state.save(
            QStringLiteral("  Binder 2 "), QStringLiteral(" MS63 "), QStringLiteral("  clean  "),
            [&](const ImportedCoin &c) { saved = c; }, [&](const QString &m) { failure = m; });
        QVERIFY(state.isSaving());
        settle();
        // On failure the test prints the message the state reported, which tells more than a bare
        // false.
        QVERIFY2(saved, qPrintable(failure));
        const QList<ImportedCoin> rows = store.getImportedCoins();
        QCOMPARE(rows.size(), 2);
        // The record is located by its contents, so both identical rows take the edit, and neither
        // may be lost or merged.
        for (const ImportedCoin &row : rows) {
            QCOMPARE(row.status, QStringLiteral("Owned"));
            QCOMPARE(row.storageLocation, QStringLiteral("Binder 2"));
            QCOMPARE(row.grade, QStringLiteral("MS63"));
            QCOMPARE(row.notes, QStringLiteral("clean"));
            QCOMPARE(row.quantityOwned, 3);
            QCOMPARE(row.value, std::optional<double>(42.5));
            QCOMPARE(row.imagePath, QStringLiteral("/photos/front.png"));
        }
        // The rows changed since the page opened: nothing matches the old key any more.
        CoinDetailState stale(coin("Morgan Dollars", "Need", "1999"));
        // QFAIL inside the lambda returns from the lambda only, but it still marks the test as
        // failed.
        stale.save(
            QString(), QString(), QString(), [&](const ImportedCoin &) { QFAIL("saved"); },
            [&](const QString &m) { failure = m; });
        settle();
        QCOMPARE(failure, QStringLiteral("Could not save coin: The coin record could not be located."));
        // A failed save has to end the saving state too, or the page would stay locked.
        QVERIFY(!stale.isSaving());
        QCOMPARE(CoinDetailState(coin("X", "Need")).title(), QStringLiteral("Coin Details"));
    }

    void explorerProgress()
    {
        // With no coins the explorer still lists all its series. Each has owned 0 and needed 0, so
        // the rate must come out as 0 and not as a division by zero.
        QList<SeriesProgress> progress = CoinSeriesExplorerState::progressOf({});
        QCOMPARE(progress.size(), 65);
        for (const SeriesProgress &series : progress)
            QCOMPARE(coin_rules::percentText(series.completionRate()), QStringLiteral("0%"));

        QList<ImportedCoin> coins;
        for (int i = 0; i < 3; ++i)
            coins.append(coin("Morgan", "Owned"));
        // The same series in another spelling: lower case, outer blanks and the full name all have
        // to lead to Morgan Dollars.
        coins.append(coin(" morgan dollars ", "Need"));
        for (int i = 0; i < 10; ++i)
            coins.append(coin("Morgan Dollar", "Untracked"));
        coins.append(coin("Morgan", "owned")); // owned in any letter case, as on the series' own pages
        coins.append(coin("  ", "Owned"));     // blank series
        coins.append(coin("Cents", "Owned"));  // a series the lookup does not know
        coins.append(coin("Confederate", "Need"));
        progress = CoinSeriesExplorerState::progressOf(coins);
        // Positions 54 and 11 depend on the fixed order of the series table, so adding a series
        // ahead of them moves both. The name check below catches a shift for Morgan.
        const SeriesProgress &morgan = progress[54];
        QCOMPARE(morgan.seriesName, QStringLiteral("Morgan Dollars"));
        QCOMPARE(morgan.owned, 4);
        QCOMPARE(morgan.needed, 1);
        QCOMPARE(morgan.untracked, 10);
        // Untracked coins stay out of the rate: 4 / (4 + 1) = 80%. Counting the ten untracked ones
        // would give 4 / 15, about 27%.
        QCOMPARE(coin_rules::percentText(morgan.completionRate()), QStringLiteral("80%"));
        int counted = 0;
        for (const SeriesProgress &series : progress)
            counted += series.owned + series.needed + series.untracked;
        // Eighteen coins went in and fifteen are Morgans. The blank, "Cents" and "Confederate"
        // coins must be counted nowhere, and no coin may be counted under two series.
        QCOMPARE(counted, 15);
        QCOMPARE(progress[11].owned, 0); // "Two Cent Pieces" takes no blank or bare-denomination series

        const QStringList denominations = CoinSeriesExplorerState::denominations();
        QCOMPARE(denominations.mid(0, 4), (QStringList{"All denominations", "Cent", "Dime", "Dollar"}));
    }

    void oneCountAndOneFilterForASeries_data()
    {
        QTest::addColumn<QString>("series");
        QTest::addColumn<int>("owned");
        QTest::addColumn<int>("needed");
        QTest::addColumn<int>("untracked");
        // Owned and "owned" make 2, "NEED" makes 1, and "Sold", being neither, falls under
        // untracked. The coin with a blank series adds to no row.
        QTest::newRow("lincoln") << "Lincoln Wheat Cents" << 2 << 1 << 1;
        QTest::newRow("morgan") << "Morgan Dollars" << 1 << 0 << 0;
    }

    // One set of coins goes through the series card, the series page, the storage page and the
    // coin list. All four must agree, so a change to series matching or status counting in one
    // place shows up here.
    void oneCountAndOneFilterForASeries()
    {
        QFETCH(QString, series);
        QFETCH(int, owned);
        QFETCH(int, needed);
        QFETCH(int, untracked);
        TestHome home;
        const QList<ImportedCoin> coins = {coin("Lincoln Wheat Cent", "Owned", "1909", "Album"),
                                           coin(" lincoln wheat cents ", "owned", "1910", "Album"),
                                           coin("Lincoln Wheat Cents", "NEED", "1911", "Album"),
                                           coin("Lincoln Wheat Cents", "Sold", "1912", "Album"),
                                           coin("", "Owned", "1913", "Album"),
                                           coin("Morgan Dollar", "Owned", "1881", "Album")};
        DatabaseHelper::instance().coins().replaceImportedCoins(coins);

        // The series card.
        const QList<SeriesProgress> progress = CoinSeriesExplorerState::progressOf(coins);
        const auto card = std::find_if(progress.cbegin(), progress.cend(),
                                       [&](const SeriesProgress &p) { return p.seriesName == series; });
        QVERIFY(card != progress.cend());
        QCOMPARE(card->owned, owned);
        QCOMPARE(card->needed, needed);
        QCOMPARE(card->untracked, untracked);

        // The series page and its storage cards.
        const QList<ImportedCoin> ofSeries = coin_rules::coinsOfSeries(coins, series);
        // The total includes untracked coins, unlike the completion rate: for the Lincoln row it
        // is 2 + 1 + 1 = 4.
        const coin_rules::StatusCounts counts = coin_rules::statusCounts(ofSeries);
        QCOMPARE(counts.owned, owned);
        QCOMPARE(counts.needed, needed);
        QCOMPARE(counts.untracked, untracked);
        QCOMPARE(counts.total, owned + needed + untracked);

        // The storage page, handed the card's coins and read again from the catalog.
        StorageDetailState storage(QStringLiteral("Album"), series, ofSeries);
        storage.reload();
        QTRY_COMPARE(storage.coins().size(), counts.total);
        QCOMPARE(int(storage.owned().size()), owned);
        QCOMPARE(int(storage.needed().size()), needed);
        QCOMPARE(int(storage.untracked().size()), untracked);

        // The coin list the card opens.
        CoinsListState list(series);
        list.load();
        // Polls until the load ends, since the list is empty while it is still running and would
        // compare wrongly.
        QTRY_VERIFY(!list.isLoading());
        QCOMPARE(list.coins().size(), counts.total);
    }

    void explorerFilters()
    {
        TestHome home;
        CoinSeriesExplorerState state;
        state.load();
        settle();
        // Filters act at once on the series already loaded, so no settle() follows. Outer blanks
        // and letter case are ignored.
        state.setSearchText(QStringLiteral(" MORGAN "));
        QCOMPARE(state.visibleSeries().size(), 1);
        QCOMPARE(state.visibleSeries()[0].seriesName, QStringLiteral("Morgan Dollars"));
        state.setSearchText(QStringLiteral("1878")); // years and denominations are not searched
        QCOMPARE(state.visibleSeries().size(), 0);
        state.setSearchText(QStringLiteral("morgan"));
        // Search and denomination have to match together: "morgan" finds a dollar series, so Cent
        // leaves nothing.
        state.setDenomination(QStringLiteral("Cent"));
        QCOMPARE(state.visibleSeries().size(), 0);
        // Clearing the search keeps the denomination, so the cent series remain.
        state.setSearchText(QString());
        QCOMPARE(state.visibleSeries().size(), 10); // the cents, half cents not included
    }

    void seriesRules()
    {
        // A suffix such as "(cc)" does not take a coin out of its series, so two coins count as
        // Morgan Dollars.
        const QList<ImportedCoin> coins = {coin("Morgan Dollar", "Owned"), coin("morgan dollars (cc)", "Need"),
                                           coin("", "Untracked"), coin("Peace Dollars", "Owned")};
        QCOMPARE(coin_rules::coinsOfSeries(coins, QStringLiteral("Morgan Dollars")).size(), 2);
        QCOMPARE(coin_rules::coinsOfSeries(coins, QStringLiteral("Peace Dollars")).size(), 1); // blank belongs to none

        // Locations are trimmed but keep their letter case: "Box" and " Box " share a group while
        // "box" has its own, and a blank one becomes "No Location". The expected order differs
        // from a plain case-sensitive sort, which would put "No Location" before "box".
        const auto groups = coin_rules::storageGroups({coin("M", "Owned", "1", "Box"), coin("M", "Owned", "2", "box"),
                                                       coin("M", "Owned", "3", " Box "), coin("M", "Need", "4", "  "),
                                                       coin("M", "Need", "5", "Album")});
        QStringList keys;
        for (const auto &group : groups)
            keys.append(group.first + QLatin1Char('=') + QString::number(group.second.size()));
        QCOMPARE(keys, (QStringList{"Album=1", "Box=2", "box=1", "No Location=1"}));

        // The notes carry two marker lines besides the user's text. backImagePath() takes the path
        // out of one, and visibleNotes() drops both, leaving only "Nice toning".
        const QString notes = QStringLiteral(
            "Nice toning\n  Back image: /scans/back.png \nCaptured with Keldmark Veyra "
            "mobile companion.\n");
        QCOMPARE(coin_rules::backImagePath(notes), QStringLiteral("/scans/back.png"));
        QCOMPARE(coin_rules::visibleNotes(notes), QStringLiteral("Nice toning"));
        // The marker is recognised in any letter case, and notes made only of marker lines come
        // out empty.
        QCOMPARE(coin_rules::visibleNotes(
                     QStringLiteral("BACK IMAGE: x\nCaptured with Keldmark Veyra mobile companion.")),
                 QString());
        QCOMPARE(coin_rules::backImagePath(QStringLiteral("Back image:")), QString());

        ImportedCoin dated = coin("Morgan Dollars", "Owned", "1921");
        dated.mint = QStringLiteral(" S ");
        // The mint is trimmed and takes precedence; once it is blank the series name stands in for
        // it.
        QCOMPARE(coin_rules::mintAndVariety(dated), QStringLiteral("S"));
        dated.mint.clear();
        QCOMPARE(coin_rules::mintAndVariety(dated), QStringLiteral("Morgan Dollars"));
    }

    void needList()
    {
        ImportedCoin lower = coin("Peace Dollars", "need", "1922", "Box 4");
        lower.mint = QStringLiteral("D");
        const QList<ImportedCoin> coins = {coin("Morgan Dollars", "Need", "1893", "Album"), coin("", "NEED"), lower,
                                           coin("Morgan Dollars", "Needed", "1901"),
                                           coin("Morgan Dollars", "Owned", "1895")};
        const QList<ImportedCoin> needed = coin_rules::neededCoins(coins);
        QCOMPARE(needed.size(), 3); // "Needed" only begins with the word
        // The model works on the coins it is handed and needs no database, so the home is opened
        // only for the last part of this test.
        NeedListModel rows;
        rows.setCoins(needed);
        const auto sections = rows.sections();
        QCOMPARE(sections.size(), 3);
        QCOMPARE(sections[0].first, QStringLiteral("Morgan Dollars"));
        QCOMPARE(sections[1].first, QStringLiteral("Peace Dollars"));
        // A coin without a series still gets a section, under a substitute name.
        QCOMPARE(sections[2].first, QStringLiteral("Unknown Series"));
        // A header row per section, then its coins; the card's first and last rows are marked.
        QCOMPARE(rows.rowCount(), 6);
        // Three headers and three coins make six rows, with row 0 a header and row 1 its coin.
        // coinAt() gives nothing for a header, so callers have to check before using the result.
        QVERIFY(rows.index(0).data(NeedListModel::SectionRole).toBool());
        QCOMPARE(rows.index(0).data(NeedListModel::CountRole).toInt(), 1);
        QVERIFY(!rows.coinAt(0));
        QCOMPARE(rows.coinAt(1)->year, QStringLiteral("1893"));
        QCOMPARE(rows.index(1).data(NeedListModel::StorageRole).toString(), QStringLiteral("Album"));
        // A section with a single coin marks that row as both first and last.
        QVERIFY(rows.index(1).data(NeedListModel::FirstInSectionRole).toBool());
        QVERIFY(rows.index(1).data(NeedListModel::LastInSectionRole).toBool());
        // Setting the query changes the model and it stays set, so the row count and the reload
        // further down still see the last query used here.
        const auto matching = [&rows](const QString &query) {
            rows.setQuery(query);
            return rows.visibleCount();
        };
        // The coin with a blank series does not match although its category is "Dollar", so the
        // category is not searched.
        QCOMPARE(matching(QStringLiteral("d")), 2);     // mint "D", series text
        QCOMPARE(matching(QStringLiteral("box 4")), 1); // storage
        QCOMPARE(matching(QStringLiteral("dollar")), 2);
        QCOMPARE(matching(QStringLiteral("vam")), 0);
        // Sections without a match lose their header as well, leaving no rows at all.
        QCOMPARE(rows.rowCount(), 0);
        // A new load keeps the search.
        rows.setCoins(needed);
        QCOMPARE(rows.visibleCount(), 0);
        QCOMPARE(matching(QStringLiteral(" BOX ")), 1);
        // value(0) returns an empty pair if there are no sections, so a regression fails the
        // comparison instead of running past the end.
        QCOMPARE(rows.sections().value(0).first, QStringLiteral("Peace Dollars"));

        TestHome home;
        NeedListState state;
        // The state reports loading even before load() is called, so a page shown early does not
        // claim that no coins are needed.
        QVERIFY(state.isLoading());
        state.load();
        settle();
        QCOMPARE(state.countLine(), QStringLiteral("0 coins needed across 0 series"));
    }

    void storageDetail_data()
    {
        QTest::addColumn<QStringList>("statuses");
        QTest::addColumn<QString>("percent");
        QTest::addColumn<int>("untracked");
        // Three owned against one needed give 3 / 4 = 75%; "Untracked" and "Sold" are the 2 left
        // out.
        QTest::newRow("3/1/2") << QStringList{"Owned", "Owned", "owned", "Need", "Untracked", "Sold"} << "75%" << 2;
        QTest::newRow("1/2") << QStringList{"Owned", "Need", "Need"} << "33%" << 0;
        // 2 / 3 is 66.7%, so 67% shows that the percentage is rounded and not cut off.
        QTest::newRow("2/1") << QStringList{"Owned", "Owned", "Need"} << "67%" << 0;
        // An empty status counts as untracked, and with nothing owned or needed the rate is 0%.
        QTest::newRow("untracked only") << QStringList{"Untracked", ""} << "0%" << 2;
    }

    // No home is opened: the state answers from the coins given to its constructor and reads the
    // database only on reload().
    void storageDetail()
    {
        QFETCH(QStringList, statuses);
        QFETCH(QString, percent);
        QFETCH(int, untracked);
        QList<ImportedCoin> coins;
        for (const QString &status : statuses)
            coins.append(coin("Morgan Dollars", status));
        StorageDetailState state(QStringLiteral("Album"), QStringLiteral("Morgan Dollars"), coins);
        QCOMPARE(coin_rules::percentText(state.completionRate()), percent);
        QCOMPARE(int(state.untracked().size()), untracked);
        QCOMPARE(state.coins().size(), statuses.size());
    }

    void storageReload()
    {
        TestHome home;
        DatabaseHelper::instance().coins().replaceImportedCoins(
            {coin("Morgan Dollars", "Owned", "1921", ""), coin("morgan dollars ", "Need", "1880", "  "),
             coin("Morgan Dollars", "Need", "1881", "Album"), coin("Peace Dollars", "Need", "1922", "")});
        // It starts with no coins, so whatever it holds afterwards came from reload(). An empty
        // and a blank location both count as "No Location"; the Album coin and the Peace dollar
        // are left out.
        StorageDetailState noLocation(QStringLiteral("No Location"), QStringLiteral("Morgan Dollars"), {});
        noLocation.reload();
        settle();
        QCOMPARE(yearsOf(noLocation.coins()), (QStringList{"1880", "1921"})); // catalog order
        // Location matching on reload ignores outer blanks and letter case, so " album " finds the
        // coin stored under "Album".
        StorageDetailState album(QStringLiteral(" album "), QStringLiteral("Morgan Dollars"), {});
        album.reload();
        settle();
        QCOMPARE(yearsOf(album.coins()), QStringList{"1881"});
    }
};

// Starts a core application without a GUI, which is enough for state objects and timers; a test
// that creates widgets cannot live here.
QTEST_GUILESS_MAIN(TestCoinsState)
#include "tst_coins_state.moc"
