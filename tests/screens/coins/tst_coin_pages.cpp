/*
 * Runs the coin pages as real widgets over a temporary home, from workbook import through series,
 * storage and need lists to a single coin's details. Helpers write a workbook or seed the catalog,
 * then a page is put into a RouteStack, its reads are allowed to finish, and child widgets are
 * looked up by object name. Pages read and write in the background, so checks come after settle()
 * or a retrying macro, except where a test wants the state just before a reload ends. File and
 * mode dialogs are replaced by lambdas, and page messages are collected in a list. Several tests
 * also save pictures of the page to the artifacts folder.
 */
#include "core/async.h"
#include "database/coin_store.h"
#include "database/database_helper.h"
#include "database/family_merge_store.h"
#include "screens/coins/coin_card_list.h"
#include "screens/coins/coin_detail_screen.h"
#include "screens/coins/coin_import_screen.h"
#include "screens/coins/coin_series_explorer_screen.h"
#include "screens/coins/coin_widgets.h"
#include "screens/coins/coins_screen.h"
#include "screens/coins/need_list_screen.h"
#include "screens/coins/series_collection_tab.h"
#include "screens/coins/series_detail_screen.h"
#include "screens/coins/storage_detail_screen.h"
#include "screens/common/clickable_frame.h"
#include "screens/common/page_messages.h"
#include "services/coins/coin_image_pack_service.h"
#include "support/page_screenshot.h"
#include "support/settle.h"
#include "support/test_home.h"
#include "support/xlsx_writer.h"
#include "theme/quenmoor_backdrop.h"
#include "theme/route_stack.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QTabBar>
#include <QTest>
#include <QToolButton>

namespace {

// Builds the workbook that the import tests choose. Statuses follow the row index: those divisible
// by 3 are "Need" and the others "Owned", so 30 rows give 10 needed and 20 owned. The year rises
// with each row, which keeps the entries distinct. Cells must stay in the order of the header row.
QString workbook(const TestHome &home, int rows)
{
    XlsxTestSheet main;
    main.name = QStringLiteral("Main List");
    main.row({"Denomination", "Series", "Year", "Mint", "Variety", "Status", "Storage"});
    const char *series[] = {"Morgan", "Peace", "Mercury Dime", "Buffalo", "Walking Liberty"};
    for (int i = 0; i < rows; ++i)
        main.row({"Dollar", series[i % 5], QString::number(1878 + i), i % 2 ? "S" : "CC", i % 4 ? "" : "VAM 3",
                  i % 3 ? "Owned" : "Need", "Album 1"});
    const QString path = home.path(QStringLiteral("Family Coins.xlsx"));
    writeXlsxFile(path, {main});
    return path;
}

// The category is "Dollar" for whatever series is passed, so tests that use dimes or cents here
// must not depend on categories.
ImportedCoin coin(const QString &series, const QString &status, const QString &year, const QString &mint = {},
                  const QString &storage = {})
{
    ImportedCoin c;
    c.category = QStringLiteral("Dollar");
    c.series = series;
    c.year = year;
    c.mint = mint;
    c.status = status;
    c.storageLocation = storage;
    return c;
}

// Replaces the whole catalog with 15 coins whose order and numbers the tests rely on: 3 owned, 1
// needed and 10 untracked Morgans, then 1 needed Peace dollar. Changing a row here changes
// expected percentages, counts and row positions in many tests below.
void seedMorgans()
{
    QList<ImportedCoin> coins;
    for (int i = 0; i < 3; ++i)
        coins.append(coin(QStringLiteral("Morgan Dollars"), QStringLiteral("Owned"), QString::number(1878 + i),
                          QStringLiteral("CC"), QStringLiteral("Dansco Album")));
    // This needed coin lands at index 3, which coinListAndDetail uses to find it.
    coins.append(coin(QStringLiteral("Morgan Dollars"), QStringLiteral("Need"), QStringLiteral("1893"),
                      QStringLiteral("S"), QStringLiteral("Dansco Album")));
    // These ten are spelled "Morgan Dollar" without the s, so totals that include them prove both
    // spellings count as one series. Odd indexes go to "Box" and even ones have no location, five
    // each.
    for (int i = 0; i < 10; ++i)
        coins.append(coin(QStringLiteral("Morgan Dollar"), QStringLiteral("Untracked"), QString::number(1900 + i),
                          QStringLiteral("O"), i % 2 ? QStringLiteral("Box") : QString()));
    coins.append(coin(QStringLiteral("Peace Dollars"), QStringLiteral("Need"), QStringLiteral("1921")));
    DatabaseHelper::instance().coins().replaceImportedCoins(coins);
}

// Lists the catalog copies made before a change. A folder that does not exist yet gives an empty
// list, so "no backup" needs no special case.
QStringList backups()
{
    DatabaseHelper::instance().database();
    return QDir(FamilyMergeStore::backupsFolder()).entryList(QDir::Files);
}

// Lays a widget out over the backdrop, lets its reads land and saves a picture of it.
void shot(QWidget *widget, const QString &name, int width, int height)
{
    QuenmoorBackdrop backdrop;
    backdrop.setContent(widget);
    backdrop.resize(width, height);
    backdrop.show();
    // Several rounds are needed because a finished read can change the page, and that can queue
    // further layout or reads.
    for (int round = 0; round < 3; ++round) {
        QApplication::processEvents();
        settle();
    }
    QApplication::processEvents();
    backdrop.grab().save(QDir(TestHome::artifactsFolder()).filePath(name + QStringLiteral(".png")));
    // The callers pass a RouteStack that lives on their own stack. It has to leave the backdrop
    // before the backdrop is destroyed, since a Qt parent deletes its children. The widget
    // therefore comes back hidden and without a parent, and a test that wants to click on it must
    // show it again.
    widget->hide();
    widget->setParent(nullptr);
}

// Gives null both when nothing is on top and when the top page has another type, so checking the
// result tests which page was opened.
template <typename T>
T *top(RouteStack &routes)
{
    return qobject_cast<T *>(routes.top());
}

} // namespace

// Test slots share no catalog data: init() makes a new home and clears the messages before each
// test or data row, and cleanup() removes the home afterwards. Only the theme and the message
// handler are set once for the whole run.
class TestCoinPages : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TestHome> m_home;
    // Texts that pages would have shown to the user, in order, gathered by the handler set in
    // initTestCase().
    QStringList m_messages;

private slots:
    void initTestCase()
    {
        applyApplicationTheme();
        page_messages::setHandler([this](QWidget *, const QString &text, int) { m_messages.append(text); });
    }
    void init()
    {
        m_home = std::make_unique<TestHome>();
        m_messages.clear();
    }
    void cleanup()
    {
        // Background work has to end and its results have to be delivered before the home is
        // removed, or a late read or write could reach a database whose folder is gone.
        async::waitForIdle();
        settle();
        m_home.reset();
    }

    void importPreview()
    {
        const QString path = workbook(*m_home, 30);
        // The constructor takes the function that asks for a file, so the test can answer with a
        // path at once and no file dialog opens.
        CoinCollectionImportScreen page([path] { return std::optional<QString>(path); });
        page.resize(900, 760);
        page.findChild<QPushButton *>(QStringLiteral("chooseWorkbookButton"))->click();
        settle();
        QCoreApplication::processEvents();
        auto *summary = page.findChild<QLabel *>(QStringLiteral("previewSummary"));
        QVERIFY(summary);
        QCOMPARE(summary->text(),
                 QStringLiteral("30 coin entries ready to import • Owned: 20 • Needed: 10 • Untracked: 0"));
        QCOMPARE(page.findChild<QLabel *>(QStringLiteral("previewFileName"))->text(),
                 QStringLiteral("Family Coins.xlsx"));
        QVERIFY(page.findChild<QScrollArea *>(QStringLiteral("previewList"))->maximumHeight() <= 360);
        QVERIFY(page.findChild<QPushButton *>(QStringLiteral("mergeButton"))->isEnabled());
        saveScreenshot(&page, QStringLiteral("coin_import_preview"), 900, 760);
    }

    void importConfirmationReadsAsGiven_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<QString>("action");
        QTest::newRow("merge") << "mergeButton"
                               << "mergeConfirmation"
                               << "Merge & Import";
        QTest::newRow("replace") << "replaceButton"
                                 << "replaceConfirmation"
                                 << "Replace & Import";
    }

    void importConfirmationReadsAsGiven()
    {
        QFETCH(QString, button);
        QFETCH(QString, dialog);
        QFETCH(QString, action);
        const QString path = workbook(*m_home, 5);
        CoinCollectionImportScreen page([path] { return std::optional<QString>(path); });
        page.resize(900, 760);
        page.show();
        page.findChild<QPushButton *>(QStringLiteral("chooseWorkbookButton"))->click();
        settle();
        QCoreApplication::processEvents();
        auto *start = page.findChild<QPushButton *>(button);
        QVERIFY(start);
        QTRY_VERIFY(start->isEnabled());
        // The dialog must open without blocking: click() has to return before the lookup below can
        // find the dialog and read its button.
        start->click();
        QDialog *confirm = nullptr;
        QTRY_VERIFY((confirm = page.findChild<QDialog *>(dialog)));
        auto *confirmButton = confirm->findChild<QPushButton *>(QStringLiteral("confirmImportButton"));
        QVERIFY(confirmButton);
        // What the button shows: a single "&" is a mnemonic marker and is not drawn, "&&" draws one "&".
        QString shown = confirmButton->text();
        // Doubled marks are parked as \x01 so that removing single ones can't touch them. "Merge
        // && Import" ends as "Merge & Import", while an unescaped "Merge & Import" would lose its
        // sign and fail the comparison.
        shown.replace(QLatin1String("&&"), QStringLiteral("\x01")).remove(QLatin1Char('&'));
        shown.replace(QLatin1Char('\x01'), QLatin1Char('&'));
        QCOMPARE(shown, action);
        confirm->grab().save(
            QDir(TestHome::artifactsFolder())
                .filePath(
                    QStringLiteral("coin_import_confirmation_%1.png").arg(QLatin1String(QTest::currentDataTag()))));
        // Rejecting closes the dialog without starting the import; this test is only about the
        // wording.
        confirm->reject();
    }

    void explorer()
    {
        seedMorgans();
        // The thumbnail is written before the page is built, so it is already there when the cards
        // look for pack images. Only the Morgan card may show one.
        const QString pack = CoinImagePackService::coinPackDirectory();
        QVERIFY(QDir().mkpath(pack));
        QImage thumb(120, 120, QImage::Format_RGB32);
        thumb.fill(QColor(190, 190, 200));
        QVERIFY(thumb.save(QDir(pack).filePath(QStringLiteral("morgan_dollar_thumb.png"))));

        RouteStack routes;
        auto *page = new CoinSeriesExplorerScreen([] { return std::optional<QString>(); });
        routes.setHome(page);
        routes.resize(1280, 900);
        shot(&routes, QStringLiteral("coin_series_explorer"), 1280, 900);
        QCOMPARE(page->findChild<QLabel *>(QStringLiteral("shownCount"))->text(), QStringLiteral("65 shown"));
        const QList<SeriesCard *> cards = page->findChildren<SeriesCard *>();
        // Only two series were seeded, so the other cards come from the page's own list of series
        // and must appear even without coins.
        QCOMPARE(cards.size(), 65);
        for (SeriesCard *card : cards) {
            const bool morgan = card->progress().seriesName == QLatin1String("Morgan Dollars");
            QCOMPARE(card->showsPackImage(), morgan);
            if (morgan) {
                // The percentage is owned out of owned plus needed: 3 / (3 + 1) = 75%. The 10
                // untracked coins appear in the counts but not in the percentage; with them it
                // would be 3 / 14, about 21%.
                QCOMPARE(card->percentText(), QStringLiteral("75%"));
                QCOMPARE(card->countsText(), QStringLiteral("3 Owned  •  1 Needed  •  10 Untracked"));
            } else if (card->progress().seriesName == QLatin1String("Wreath Cents")) {
                QCOMPARE(card->percentText(), QStringLiteral("0%"));
                // A series with no untracked coins leaves that part of the line out instead of
                // showing a zero.
                QCOMPARE(card->countsText(), QStringLiteral("0 Owned  •  0 Needed"));
            }
        }
        for (const char *tooltip : {"Import Coin Workbook", "Need List", "Refresh"}) {
            bool found = false;
            for (QToolButton *button : page->findChildren<QToolButton *>())
                found = found || button->toolTip() == QLatin1String(tooltip);
            QVERIFY2(found, tooltip);
        }

        page->findChild<QLineEdit *>(QStringLiteral("seriesSearch"))->setText(QStringLiteral("zzz"));
        QApplication::processEvents();
        QCOMPARE(page->findChild<QLabel *>(QStringLiteral("shownCount"))->text(), QStringLiteral("0 shown"));
        // isHidden() is used because shot() left the whole stack hidden; isVisible() would be
        // false here whatever the page had decided.
        QVERIFY(!page->findChild<QWidget *>(QStringLiteral("noSeriesMatch"))->isHidden());

        // The search for "zzz" still hides every card, but openSeries() takes a name and needs no
        // card. Peace Dollars leads to the filtered coin list, while Morgan Dollars further down
        // gets a series page of its own.
        page->openSeries(QStringLiteral("Peace Dollars"));
        auto *list = top<CoinsScreen>(routes);
        QVERIFY(list);
        QCOMPARE(list->state().seriesFilter(), std::optional<QString>(QStringLiteral("Peace Dollars")));
        settle();
        routes.pop();
        // Has to be checked before settle(), which would let the reload finish and clear the flag.
        QVERIFY(page->state().isLoading()); // closing the series page reloads the counts
        settle();
        page->openSeries(QStringLiteral("Morgan Dollars"));
        QVERIFY(top<SeriesDetailScreen>(routes));
        settle();
        routes.pop();
        settle();
    }

    void explorerImport()
    {
        const QString path = workbook(*m_home, 10);
        // Captured by reference, like the mode below, so the same page can be taken through three
        // attempts: no file, a file but no mode, and then both.
        std::optional<QString> answer;
        RouteStack routes;
        auto *page = new CoinSeriesExplorerScreen([&] { return answer; });
        routes.setHome(page);
        settle();
        QString mode;
        int offered = 0;
        page->modeChooser = [&](const CoinImportResult &result) -> QString {
            offered = int(result.coins.size());
            return mode;
        };
        page->importSpreadsheet(); // the file dialog closed without a choice
        settle();
        QVERIFY(!page->state().isImporting());
        answer = path;
        page->importSpreadsheet(); // the mode dialog closed without a choice
        settle();
        QVERIFY(!page->state().isImporting());
        QCOMPARE(offered, 10);
        // Cancelling at the mode step must leave no trace. The workbook was read, as the 10
        // offered coins show, but neither a catalog copy nor a coin may have been written.
        QVERIFY(backups().isEmpty());
        QVERIFY(DatabaseHelper::instance().coins().getImportedCoins().isEmpty());

        mode = QStringLiteral("merge");
        page->importSpreadsheet();
        // One settle() may not carry the import through to its summary, because finished work can
        // start more work.
        for (int i = 0; i < 4; ++i)
            settle();
        QApplication::processEvents();
        QCOMPARE(DatabaseHelper::instance().coins().getImportedCoins().size(), 10);
        QCOMPARE(backups().size(), 1);
        auto *summary = page->findChild<QDialog *>(QStringLiteral("importSummaryDialog"));
        QVERIFY(summary);
        QVERIFY(summary->findChild<QLabel *>(QStringLiteral("infoText"))
                    ->text()
                    .startsWith(QStringLiteral("Saved 10 coin entries.\nNew workbook entries added: 10")));
        summary->close();
        QVERIFY(!page->state().isImporting());
    }

    void coinListAndDetail()
    {
        seedMorgans();
        RouteStack routes;
        auto *page = new CoinsScreen;
        routes.setHome(page);
        shot(&routes, QStringLiteral("coin_list"), 1100, 800);
        QCOMPARE(page->findChild<QLabel *>(QStringLiteral("entryCount"))->text(), QStringLiteral("15 entries"));

        // A copy, not a reference, because the status change and the save below make the page read
        // its coins again.
        const ImportedCoin first = page->state().coins().first();
        CoinCardList *cards = page->cards();
        QCOMPARE(cards->coins().size(), 15);
        // The menu button changes the status in place (after a catalog copy).
        QMenu *menu = cards->statusMenu(3);
        QCOMPARE(menu->actions().size(), 3);
        menu->actions()[1]->trigger(); // "Mark Owned" on the needed 1893
        for (int i = 0; i < 3; ++i)
            settle();
        QCOMPARE(page->state().coins()[3].status, QStringLiteral("Owned"));
        QCOMPARE(backups().size(), 1);
        delete menu;
        // A click on the card opens its detail page.
        routes.show();
        // The stack was hidden by shot(); showing it and handling events gives the rows real
        // positions for visualRect() and the click.
        QApplication::processEvents();
        QTest::mouseClick(cards->viewport(), Qt::LeftButton, {},
                          cards->visualRect(cards->model()->index(0, 0)).center());
        auto *detail = top<CoinDetailScreen>(routes);
        QVERIFY(detail);
        routes.resize(1000, 900);
        QApplication::processEvents();
        routes.grab().save(QDir(TestHome::artifactsFolder()).filePath(QStringLiteral("coin_detail.png")));
        // The spaces are deliberate: the stored grade must be "AU58", so saving has to trim the
        // text.
        detail->findChild<QLineEdit *>(QStringLiteral("gradeField"))->setText(QStringLiteral(" AU58 "));
        detail->save();
        for (int i = 0; i < 4; ++i)
            settle();
        QApplication::processEvents();
        // The depth does not count the home page, so 0 means that saving closed the detail page
        // and returned to the list.
        QCOMPARE(routes.depth(), 0);
        // Comparing the whole list also shows that marking the coin as owned earlier posted no
        // message of its own.
        QCOMPARE(m_messages, QStringList{QStringLiteral("Coin changes saved.")});
        QCOMPARE(DatabaseHelper::instance().coins().getImportedCoins().first().grade, QStringLiteral("AU58"));

        m_messages.clear();
        page->openDetails(first);
        routes.pop(); // Back: no reload, no message
        settle();
        QVERIFY(m_messages.isEmpty());
    }

    void coinListEmpty()
    {
        CoinsScreen page;
        page.resize(900, 600);
        settle();
        QApplication::processEvents();
        auto *category = page.findChild<QComboBox *>(QStringLiteral("categoryFilter"));
        // With an empty catalog the filter offers only its catch-all entry, so the other
        // categories must come from stored coins.
        QCOMPARE(category->count(), 1);
        QCOMPARE(category->itemText(0), QStringLiteral("All categories"));
        QCOMPARE(page.findChild<QLabel *>(QStringLiteral("entryCount"))->text(), QStringLiteral("0 entries"));
        auto *empty = page.findChild<QLabel *>(QStringLiteral("noCoins"));
        QCOMPARE(empty->text(),
                 QStringLiteral("No matching coin entries found.\nImport the workbook again to load every category."));
        QVERIFY(!empty->isHidden());
    }

    void seriesDetailLayout_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("wide");
        // The two rows sit on either side of the switch: 719 is still narrow and 720 is the first
        // wide width.
        QTest::newRow("719") << 719 << false;
        QTest::newRow("720") << 720 << true;
    }

    void seriesDetailLayout()
    {
        QFETCH(int, width);
        QFETCH(bool, wide);
        seedMorgans();
        RouteStack routes;
        auto *page = new SeriesDetailScreen(QStringLiteral("Morgan Dollars"));
        routes.setHome(page);
        // The header gets the page's width less the margins on both sides.
        shot(&routes, QStringLiteral("series_detail_%1").arg(width), width + 40, 900);
        // Checks the set-up before the result. If the page margins stop adding up to 40, this
        // fails first, instead of the wide check running at some other width.
        QCOMPARE(page->header()->width(), width);
        QCOMPARE(page->header()->isWide(), wide);
        QCOMPARE(page->findChild<QLabel *>(QStringLiteral("headerPercent"))->text(), QStringLiteral("75%"));
        QCOMPARE(page->findChild<QLabel *>(QStringLiteral("headerSubtitle"))->text(),
                 QStringLiteral("Dollar  •  1878–1921  •  George T. Morgan"));
    }

    void seriesCollection()
    {
        seedMorgans();
        ImportedCoin companion = coin(QStringLiteral("Morgan Dollars"), QStringLiteral("Owned"), QStringLiteral("1921"),
                                      QStringLiteral("D"), QStringLiteral("Dansco Album"));
        // A value of zero is a known value and must be shown as $0.00, not treated as missing.
        companion.value = 0;
        // Both lines are data rather than remarks: the first gives the path of the back picture
        // and the second says how the coin was captured. The dialog turns the path into an image
        // panel, even though no such file exists, and then has no notes left to show.
        companion.notes = QStringLiteral(
            "Back image: /missing/back.png\nCaptured with Keldmark Veyra mobile companion.");
        // replaceImportedCoins() swaps the complete catalog, so adding one coin means reading all
        // of them, appending and writing all back.
        QList<ImportedCoin> coins = DatabaseHelper::instance().coins().getImportedCoins();
        coins.append(companion);
        DatabaseHelper::instance().coins().replaceImportedCoins(coins);

        RouteStack routes;
        auto *page = new SeriesDetailScreen(QStringLiteral("Morgan Dollars"));
        routes.setHome(page);
        page->selectTab(1);
        shot(&routes, QStringLiteral("series_collection_tab"), 1100, 1200);
        auto *tab = page->findChild<SeriesCollectionTab *>();
        QVERIFY(tab);
        QStringList locations;
        for (QWidget *card : tab->findChildren<QWidget *>(QStringLiteral("storageCard")))
            locations.append(card->property("location").toString() + QLatin1Char(' ')
                             + card->property("percent").toString());
        // The album now holds 4 owned and 1 needed Morgan, 4 / 5 = 80%. Box and the coins without
        // a location hold only untracked ones, so nothing counts towards a percentage and they
        // show 0% rather than dividing by zero.
        QCOMPARE(locations, (QStringList{"Box 0%", "Dansco Album 80%", "No Location 0%"}));

        CoinDetailDialog dialog(companion);
        QVERIFY(dialog.findChild<QWidget *>(QStringLiteral("imagePanel_Back")));
        QVERIFY(!dialog.findChild<QWidget *>(QStringLiteral("detail_Notes"))); // nothing else remains
        QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("detail_Value"))->text(), QStringLiteral("$0.00"));
        dialog.resize(820, 700);
        dialog.grab().save(QDir(TestHome::artifactsFolder()).filePath(QStringLiteral("coin_dialog.png")));

        // Counted before the dialog opens, so the check after accept() sees exactly the one read
        // that closing it starts.
        const int reads = tab->reader().readsStarted();
        tab->openCoin(companion);
        auto *shown = tab->findChild<CoinDetailDialog *>();
        QVERIFY(shown);
        shown->accept();
        QCOMPARE(tab->reader().readsStarted(), reads + 1); // closing the dialog reads again
        settle();
    }

    void storageCardOpensThePageOfTheTabsSeries()
    {
        // The card's first coin is written "Morgan Dollar"; the page stays the tab's series
        // and keeps both coins when it reads them again.
        DatabaseHelper::instance().coins().replaceImportedCoins(
            {coin(QStringLiteral("Morgan Dollar"), QStringLiteral("Owned"), QStringLiteral("1878"),
                  QStringLiteral("CC"), QStringLiteral("Box")),
             coin(QStringLiteral("Morgan Dollars"), QStringLiteral("Need"), QStringLiteral("1879"), QStringLiteral("S"),
                  QStringLiteral("Box"))});
        RouteStack routes;
        auto *page = new SeriesDetailScreen(QStringLiteral("Morgan Dollars"));
        routes.setHome(page);
        routes.resize(1100, 1200);
        routes.show();
        page->selectTab(1);
        auto *tab = page->findChild<SeriesCollectionTab *>();
        QVERIFY(tab);
        QTRY_VERIFY(tab->findChild<QWidget *>(QStringLiteral("storageCard")));
        // The unchecked cast relies on storage cards being ClickableFrame objects; it has to
        // change if the card gets another class. Emitting the signal directly makes the test
        // independent of where the card is laid out.
        auto *card = static_cast<ClickableFrame *>(tab->findChild<QWidget *>(QStringLiteral("storageCard")));
        emit card->clicked();
        StorageDetailScreen *storage = nullptr;
        QTRY_VERIFY((storage = top<StorageDetailScreen>(routes)));
        QCOMPARE(storage->state().series(), QStringLiteral("Morgan Dollars"));
        QCOMPARE(storage->state().coins().size(), 2);
        // Holds the number of coins, not of reads. It must stay 2 after reload(), which fails if
        // the page asks only for one of the two spellings.
        const int reads = storage->state().coins().size();
        storage->state().reload();
        settle();
        QCoreApplication::processEvents();
        QCOMPARE(storage->state().coins().size(), reads);
        routes.hide();
    }

    void needListPage()
    {
        seedMorgans();
        RouteStack routes;
        auto *page = new NeedListScreen;
        routes.setHome(page);
        shot(&routes, QStringLiteral("need_list"), 1000, 800);
        // The two are the 1893 Morgan and the 1921 Peace dollar; owned and untracked coins are
        // left out.
        QCOMPARE(page->findChild<QLabel *>(QStringLiteral("needCountLine"))->text(),
                 QStringLiteral("2 coins needed across 2 series"));
        // isVisibleTo(page) tells whether the widget would show if the page did, which still works
        // while the stack is hidden after shot().
        QVERIFY(!page->findChild<QWidget *>(QStringLiteral("noNeededCoins"))->isVisibleTo(page));
        page->findChild<QLineEdit *>(QStringLiteral("needSearch"))->setText(QStringLiteral("zzz"));
        QApplication::processEvents();
        QVERIFY(page->findChild<QWidget *>(QStringLiteral("noNeededCoins"))->isVisibleTo(page));
        QVERIFY(!page->findChild<QListView *>(QStringLiteral("needList"))->isVisibleTo(page));
    }

    void needListOfSixteenThousandCoinsMakesNoWidgetPerRow()
    {
        QList<ImportedCoin> coins;
        const char *series[] = {"Morgan Dollars", "Lincoln Wheat Cents", "Mercury Dimes", "Buffalo Nickels", ""};
        // The index picks the series, year, mint and album, so the data is the same on each run.
        // The five names in turn make five sections.
        for (int i = 0; i < 16637; ++i)
            coins.append(coin(QString::fromLatin1(series[i % 5]), QStringLiteral("Need"),
                              QString::number(1850 + i % 150), i % 3 ? QStringLiteral("S") : QStringLiteral("D"),
                              i % 7 ? QStringLiteral("Album %1").arg(i % 40) : QString()));
        // One owned coin among the needed ones: the count must stay 16637, not 16638.
        coins.append(coin(QStringLiteral("Morgan Dollars"), QStringLiteral("Owned"), QStringLiteral("1881")));
        DatabaseHelper::instance().coins().replaceImportedCoins(coins);
        RouteStack routes;
        auto *page = new NeedListScreen;
        routes.setHome(page);
        routes.resize(1000, 800);
        routes.show();
        QTRY_VERIFY_WITH_TIMEOUT(!page->state().isLoading(), 30000);
        for (int round = 0; round < 3; ++round)
            QApplication::processEvents();
        auto *count = page->findChild<QLabel *>(QStringLiteral("needCountLine"));
        QCOMPARE(count->text(), QStringLiteral("16637 coins needed across 5 series"));
        auto *list = page->findChild<QListView *>(QStringLiteral("needList"));
        // The model has one row per coin plus one header row for each of the five sections, 16642
        // in total, and row 0 is the header of the first section by name.
        QCOMPARE(list->model()->rowCount(), 16637 + 5);
        QCOMPARE(list->model()->index(0, 0).data().toString(), QStringLiteral("Buffalo Nickels"));
        // Taken once the list is filled and drawn. Rows must be painted by the view rather than
        // built as widgets, so the number stays far below the row count and must not change after
        // filtering.
        const qsizetype widgets = page->findChildren<QWidget *>().size();
        QVERIFY2(widgets < 200, qPrintable(QString::number(widgets)));
        routes.grab().save(QDir(TestHome::artifactsFolder()).filePath(QStringLiteral("need_list_16637.png")));

        // A keystroke that narrows and one that widens again filter the same rows.
        auto *search = page->findChild<QLineEdit *>(QStringLiteral("needSearch"));
        // Matches "Album 3" and "Album 30" to "Album 39", 11 of the 40 album names. Without the
        // coins that have no album, that is about 3,900, under the limit of 16637 / 4 = 4159.
        search->setText(QStringLiteral("album 3"));
        QApplication::processEvents();
        QCOMPARE(list->model()->rowCount(), page->state().visibleCoins().size() + page->state().sections().size());
        QVERIFY(page->state().visibleCoins().size() < 16637 / 4);
        search->setText(QStringLiteral("album"));
        QApplication::processEvents();
        QCOMPARE(page->findChildren<QWidget *>().size(), widgets);
        search->clear();
        QApplication::processEvents();
        QCOMPARE(list->model()->rowCount(), 16637 + 5);

        // A click on a coin's row opens its detail page; a header row opens nothing.
        list->scrollToTop();
        QApplication::processEvents();
        // Row 0 is a section header, so the depth must stay 0; row 1, clicked next, is the first
        // coin below it.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(0, 0)).center());
        QCOMPARE(routes.depth(), 0);
        QTest::qWait(QApplication::doubleClickInterval() + 50); // two clicks, not a double click
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(1, 0)).center());
        QTRY_VERIFY(top<CoinDetailScreen>(routes));
        routes.hide();
    }

    void storagePage()
    {
        seedMorgans();
        QList<ImportedCoin> coins;
        // The page is handed its first coins by the caller, as a storage card would do, so the
        // test picks out the album's four Morgans itself: 3 owned and 1 needed, which gives the
        // 75% below.
        for (const ImportedCoin &c : DatabaseHelper::instance().coins().getImportedCoins()) {
            if (c.storageLocation == QLatin1String("Dansco Album"))
                coins.append(c);
        }
        RouteStack routes;
        auto *page = new StorageDetailScreen(QStringLiteral("Dansco Album"), QStringLiteral("Morgan Dollars"), coins);
        routes.setHome(page);
        shot(&routes, QStringLiteral("storage_location"), 1000, 800);
        QCOMPARE(page->findChild<QLabel *>(QStringLiteral("storagePercent"))->text(), QStringLiteral("75%"));
        // None of the album's coins belong in the section at index 3, and no events are handled
        // before the check, so the placeholder has to be created during the tab change itself.
        page->tabs()->setCurrentIndex(3);
        QVERIFY(page->findChild<QLabel *>(QStringLiteral("noCoinsInSection")));
    }
};

// Widgets need a full application object, so this uses the main that creates one, unlike a test of
// plain state.
QTEST_MAIN(TestCoinPages)
#include "tst_coin_pages.moc"
