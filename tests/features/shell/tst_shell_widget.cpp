// The shell as a widget: the sidebar's entries and highlights, the back button, the page
// switch with its cross-fade, the collections group and its user-defined collections, and
// screenshots of the shell.

#include "core/async.h"
#include "database/collection_store.h"
#include "database/database_helper.h"
#include "features/shell/cofra_sidebar.h"
#include "features/shell/collapsible_group.h"
#include "features/shell/cross_fade_switcher.h"
#include "features/shell/custom_collections_sidebar.h"
#include "features/shell/museum_shell.h"
#include "features/shell/shell_pages.h"
#include "features/shell/sidebar_item.h"
#include "screens/books/book_library_screen.h"
#include "screens/collections/collection_builder_screen.h"
#include "screens/collections/custom_collection_screen.h"
#include "screens/common/clickable_frame.h"
#include "screens/family_tree/family_tree_screen.h"
#include "screens/genealogy/relationship_finder_screen.h"
#include "screens/home/home_screen.h"
#include "screens/search/veyra_search_workspace.h"
#include "screens/sports_cards/sports_cards_screen.h"
#include "screens/sports_cards/sports_cards_state.h"
#include "support/settle.h"
#include "support/test_home.h"
#include "theme/quenmoor_backdrop.h"
#include "theme/quenmoor_theme.h"
#include "theme/route_stack.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QTest>
#include <QToolButton>

#include <thread>

namespace {

// The shell over the backdrop, as the root view shows it, at the window's size.
struct ShellWindow {
    // The destructor's body runs before the members are destroyed, so the backdrop and the shell
    // in it still exist while the pending reads are waited for.
    QuenmoorBackdrop backdrop;
    MuseumShell *shell;

    explicit ShellWindow(QSize size = QSize(1280, 720)) : shell(new MuseumShell)
    {
        backdrop.setContent(shell);
        backdrop.resize(size);
        backdrop.show();
        QVERIFY(QTest::qWaitForWindowExposed(&backdrop));
        // The list of custom collections loads in the background. Waiting for it here lets a test
        // read names() straight after building the window, without polling.
        QTRY_VERIFY_WITH_TIMEOUT(!shell->sidebar()->customCollections()->isLoading(), 20000);
    }
    // The pages' catalog reads finish before the test's home folder goes.
    ~ShellWindow() { async::waitForIdle(); }

    // The shown page's title: a placeholder's own, else the label of the page it shows.
    QString screenTitle() const
    {
        // The placeholder is asked first because it carries its own title. Any other screen is
        // recognised by its "cofraPage" property, which holds a page name that the loop below
        // turns back into a label. A screen that matches no page gives an empty string, so a
        // comparison with a label fails plainly.
        if (auto *page = qobject_cast<PlaceholderPage *>(shell->currentScreen()))
            return page->title();
        const QString name = shell->currentScreen()->property("cofraPage").toString();
        for (CofraPage page : allCofraPages()) {
            if (cofraPageName(page) == name)
                return cofraPageLabel(page);
        }
        return {};
    }

    // Sends a real mouse click to the middle of the entry, which suits entries that are in view.
    // For pages inside the closed collections group the tests call state().select() instead.
    void click(CofraPage page) { QTest::mouseClick(shell->sidebar()->item(page), Qt::LeftButton); }

    // Runs the event loop until the fade has ended. It returns at once when no fade is running, so
    // it does not show that a fade ever started; a test that needs that checks isFading() first.
    void waitForFade() { QTRY_VERIFY_WITH_TIMEOUT(!shell->pageArea()->isFading(), 20000); }
};

// Gives the labels of the highlighted entries in sidebar order. It is a list because one page can
// highlight its parents too: coinSeries lights up three entries.
QStringList selectedLabels(const CofraSidebar *sidebar)
{
    QStringList labels;
    for (const auto &[label, selected] : sidebar->entries()) {
        if (selected)
            labels.append(label);
    }
    return labels;
}

// Renders the widget and its children into a pixmap, not the screen, so other windows cannot cover
// it. The image format follows the suffix of the name, and the full path is the message if saving
// fails.
void saveScreenshot(QWidget &widget, const QString &name)
{
    const QString path = QDir(TestHome::artifactsFolder()).filePath(name);
    QVERIFY2(widget.grab().save(path), qPrintable(path));
}

} // namespace

class ShellWidgetTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs initTestCase() once before the others, then the test functions in the order
    // declared here. Each of them makes its own TestHome, so none builds on the rows or settings
    // of another.
    void initTestCase();
    void firstBuildShowsHome();
    void homeBookTileOpensTheBookLibrary();
    void sidebarListsEveryEntryInOrder();
    void switchingPagesFadesAndDisposesTheOldScreen();
    void reselectKeepsTheScreen();
    void coinPagesHighlightThreeEntries();
    void groupsOpenAndCloseOnlyByTheirToggles();
    void customCollectionsAreListedByName();
    void collectionLoadsWhileTheCatalogCloses();
    void createdCollectionReachesTheSidebar();
    void pagesReceiveTheShellsValues();
    void missingLogoShowsTheMuseumIcon();
    void familyTreeToolsOpenTheirViewsAsRoutes();
    void screenshots();
    void everyPageIsBuilt();
};

void ShellWidgetTest::initTestCase()
{
    QuenmoorTheme::dark().apply(*qApp);
}

void ShellWidgetTest::firstBuildShowsHome()
{
    // The home is declared before the window so that it is destroyed after it. The window's
    // destructor waits for the reads that still use the home's folder; in the opposite order the
    // folder would go first.
    TestHome home;
    ShellWindow window;
    QCOMPARE(window.screenTitle(), QStringLiteral("Home"));
    QVERIFY(!window.shell->backButton()->isVisible());
    QCOMPARE(selectedLabels(window.shell->sidebar()), QStringList{QStringLiteral("Home")});
    QVERIFY(!window.shell->sidebar()->collectionsGroup()->isExpanded());
    // The entry exists even though its group is closed; only its visibility changes.
    QVERIFY(!window.shell->sidebar()->item(CofraPage::postcards)->isVisible());
    QCOMPARE(window.shell->sidebar()->width(), 250);
    // screenTitle() would also accept a placeholder titled "Home", so the cast checks that the
    // real screen was built.
    QVERIFY(qobject_cast<HomeScreen *>(window.shell->currentScreen()));
}

void ShellWidgetTest::homeBookTileOpensTheBookLibrary()
{
    TestHome home;
    ShellWindow window;
    auto *homeScreen = qobject_cast<HomeScreen *>(window.shell->currentScreen());
    QVERIFY(homeScreen);
    const QList<ClickableFrame *> rows = homeScreen->findChildren<ClickableFrame *>(QStringLiteral("exploreRow"));
    QVERIFY(!rows.isEmpty());
    QTest::mouseClick(rows.last(), Qt::LeftButton); // the Veyra Book row comes last
    // The expression is evaluated anew on each poll, so it follows currentScreen() as the shell
    // replaces it. Once it holds, the cast further down can be dereferenced.
    QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<books::BookLibraryScreen *>(window.shell->currentScreen()), 20000);
    window.waitForFade();
    QCOMPARE(window.screenTitle(), QStringLiteral("Veyra Book"));
    QTRY_VERIFY_WITH_TIMEOUT(
        !qobject_cast<books::BookLibraryScreen *>(window.shell->currentScreen())->state().loading(), 20000);
}

void ShellWidgetTest::sidebarListsEveryEntryInOrder()
{
    TestHome home;
    ShellWindow window;
    QStringList labels;
    for (const auto &entry : window.shell->sidebar()->entries())
        labels.append(entry.first);
    // "Coins" is in this list although it is the header of a subgroup and not a page. The entries
    // of the closed collections group are listed as well, since entries() does not depend on what
    // is visible. A new sidebar entry has to be added here at its exact place.
    const QStringList expected{"Home",
                               "Search All",
                               "Photos",
                               "Videos",
                               "Family Tree",
                               "Veyra Book",
                               "All Collections",
                               "Coins",
                               "Coin Series",
                               "Collection",
                               "Import Collection",
                               "Need List",
                               "Postcards",
                               "Valuables",
                               "Antiques",
                               "Sports Cards",
                               "Manage Card Sets",
                               "Documents",
                               "Stories",
                               "Quick Capture",
                               "Add Collection",
                               "Sync & Storage",
                               "Help & Getting Started",
                               "Settings"};
    QCOMPARE(labels, expected);
    // Every page has exactly one entry.
    for (CofraPage page : allCofraPages())
        QCOMPARE(window.shell->sidebar()->item(page)->label(), cofraPageLabel(page));
}

void ShellWidgetTest::switchingPagesFadesAndDisposesTheOldScreen()
{
    TestHome home;
    ShellWindow window;
    // QPointer turns null when the widget is destroyed, which is how the test sees that the old
    // screen was disposed of.
    QPointer<QWidget> homeScreen = window.shell->currentScreen();
    window.click(CofraPage::photos);
    // Checked right after the click, with no event loop in between: the fade has to start within
    // the click itself.
    QVERIFY(window.shell->pageArea()->isFading());
    // Both screens exist while the fade runs; the old one goes when it ends.
    QCOMPARE(window.shell->pageArea()->outgoing(), homeScreen.data());
    window.waitForFade();
    // Polled and not checked once, so that a deletion deferred to the event loop after the fade
    // also passes.
    QTRY_VERIFY_WITH_TIMEOUT(homeScreen.isNull(), 20000);
    QCOMPARE(window.screenTitle(), QStringLiteral("Photos"));
    QVERIFY(window.shell->backButton()->isVisible());
    QCOMPARE(window.shell->backButton()->toolTip(), QStringLiteral("Back to previous screen"));

    // The path is now Home, Photos, Videos. The first click on the back button returns to Photos,
    // the second to Home, where nothing is left to go back to and the button hides.
    window.click(CofraPage::videos);
    window.waitForFade();
    QTest::mouseClick(window.shell->backButton(), Qt::LeftButton);
    window.waitForFade();
    QCOMPARE(window.screenTitle(), QStringLiteral("Photos"));
    QTest::mouseClick(window.shell->backButton(), Qt::LeftButton);
    window.waitForFade();
    QCOMPARE(window.screenTitle(), QStringLiteral("Home"));
    QVERIFY(!window.shell->backButton()->isVisible());

    // A switch during a fade finishes the running one.
    window.click(CofraPage::photos);
    // There is deliberately no waitForFade() between the two clicks, so the second one arrives
    // while Photos is still fading in.
    window.click(CofraPage::stories);
    window.waitForFade();
    QCOMPARE(window.screenTitle(), QStringLiteral("Stories"));
    // Only the shown screen is left.
    const auto screens = [&] {
        int count = 0;
        // Only direct children that carry the "cofraPage" property count as screens. Widgets
        // nested inside a screen, and children of the page area without the property, are left
        // out.
        for (QWidget *child : window.shell->pageArea()->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
            count += child->property("cofraPage").isValid() ? 1 : 0;
        return count;
    };
    QTRY_COMPARE_WITH_TIMEOUT(screens(), 1, 20000);
}

void ShellWidgetTest::reselectKeepsTheScreen()
{
    TestHome home;
    ShellWindow window;
    window.click(CofraPage::photos);
    window.waitForFade();
    QPointer<QWidget> screen = window.shell->currentScreen();
    const int rebuilds = window.shell->rebuildCount();
    window.click(CofraPage::photos);
    // waitForFade() would return at once if nothing had started, so the test waits a little longer
    // than a whole fade. A late rebuild or switch would then show in the checks below.
    QTest::qWait(CrossFadeSwitcher::kDurationMs + 50);
    QCOMPARE(window.shell->currentScreen(), screen.data());
    QCOMPARE(window.shell->rebuildCount(), rebuilds);
    // Going from Home to Photos left one step in the history. If selecting Photos again were
    // recorded too, the size would be 2.
    QCOMPARE(window.shell->state().history().size(), 1);
}

void ShellWidgetTest::coinPagesHighlightThreeEntries()
{
    TestHome home;
    ShellWindow window;
    window.shell->state().select(CofraPage::coinSeries);
    // The highlight covers the page and both levels above it, and it is set whether or not those
    // entries are visible.
    QCOMPARE(selectedLabels(window.shell->sidebar()), (QStringList{"All Collections", "Coins", "Coin Series"}));
    // With the collections group closed only "All Collections" of the three is visible.
    CofraSidebar *sidebar = window.shell->sidebar();
    QVERIFY(sidebar->item(CofraPage::allCollections)->isVisible());
    QVERIFY(!sidebar->item(CofraPage::coinSeries)->isVisible());
    QVERIFY(!sidebar->coinsHeader()->isVisible());

    window.shell->state().select(CofraPage::sportsCardSets);
    // Card sets lie outside the coins subgroup, so only the top entry and the page itself light
    // up: two entries, not three. "Sports Cards" is a sibling and stays plain.
    QCOMPARE(selectedLabels(sidebar), (QStringList{"All Collections", "Manage Card Sets"}));
}

void ShellWidgetTest::groupsOpenAndCloseOnlyByTheirToggles()
{
    TestHome home;
    ShellWindow window;
    CofraSidebar *sidebar = window.shell->sidebar();
    QToolButton *toggle = sidebar->collectionsToggle();
    QCOMPARE(toggle->toolTip(), QStringLiteral("Expand"));
    // The minimum size is checked, not the current one, so that no layout can squeeze the toggle
    // below 28 by 28.
    QVERIFY(toggle->minimumWidth() >= 28 && toggle->minimumHeight() >= 28);
    QTest::mouseClick(toggle, Qt::LeftButton);
    QVERIFY(window.shell->state().collectionsExpanded());
    // The toggle opens the group without selecting a page.
    QCOMPARE(window.shell->state().page(), CofraPage::home);
    QCOMPARE(toggle->toolTip(), QStringLiteral("Collapse"));
    QTRY_VERIFY_WITH_TIMEOUT(sidebar->item(CofraPage::postcards)->isVisible(), 20000);
    // An entry can be visible before the group has its full height. The test waits until the group
    // is as tall as its content, so the header clicked next is at its final place.
    QTRY_COMPARE_WITH_TIMEOUT(sidebar->collectionsGroup()->height(), sidebar->collectionsGroup()->content()->height(),
                              20000);
    // Nothing has clicked the "Coins" header yet: the subgroup starts open and was hidden only by
    // the closed group around it. That is why the click below closes it.
    QVERIFY(sidebar->item(CofraPage::coinSeries)->isVisible());

    // The "Coins" header only opens and closes the coins subgroup.
    QTest::mouseClick(sidebar->coinsHeader(), Qt::LeftButton);
    QVERIFY(!window.shell->state().coinsExpanded());
    QCOMPARE(window.shell->state().page(), CofraPage::home);
    QTRY_VERIFY_WITH_TIMEOUT(!sidebar->item(CofraPage::coinSeries)->isVisible(), 20000);

    // Tapping the rest of "All Collections" selects the page and leaves the group as it is.
    QTest::mouseClick(sidebar->item(CofraPage::allCollections), Qt::LeftButton, {}, QPoint(40, 10));
    QCOMPARE(window.shell->state().page(), CofraPage::allCollections);
    QVERIFY(window.shell->state().collectionsExpanded());
    QTest::mouseClick(toggle, Qt::LeftButton);
    QVERIFY(!window.shell->state().collectionsExpanded());
    QCOMPARE(window.shell->state().page(), CofraPage::allCollections);
}

void ShellWidgetTest::customCollectionsAreListedByName()
{
    TestHome home;
    {
        // The inner scope ends this first window, and with it its reads, before any row is
        // inserted. The second window then finds the three rows in its first load.
        ShellWindow empty;
        auto *list = empty.shell->sidebar()->customCollections();
        QVERIFY(list->names().isEmpty());
        QVERIFY(list->findChild<QLabel *>()->text() == QStringLiteral("No custom collections yet"));
    }
    DatabaseHelper &db = DatabaseHelper::instance();
    // The names are inserted out of order and in mixed case. Sorted by character code, "Buttons"
    // would come first, as B (66) is below a (97); the expected list starts with "apple labels",
    // so the order must ignore case.
    for (const char *name : {"zebra stamps", "Buttons", "apple labels"})
        db.rawInsert(QStringLiteral("INSERT INTO custom_collections (name) VALUES (?)"), {QString::fromUtf8(name)});
    ShellWindow window;
    auto *list = window.shell->sidebar()->customCollections();
    QCOMPARE(list->names(), (QStringList{"apple labels", "Buttons", "zebra stamps"}));

    // A collection saved elsewhere, on a worker inside a transaction, reaches the list
    // through the catalog's change notice.
    std::thread([&db] {
        // join() blocks this thread until the transaction has ended. The retry below then runs the
        // event loop, which lets the notice arrive and the list load again.
        db.transaction([](SqlExecutor &txn) {
            CustomCollection maps;
            maps.name = QStringLiteral("Maps");
            CollectionStore(txn).insertCustomCollection(maps);
        });
    }).join();
    QTRY_COMPARE_WITH_TIMEOUT(list->names(), (QStringList{"apple labels", "Buttons", "Maps", "zebra stamps"}), 20000);
}

void ShellWidgetTest::pagesReceiveTheShellsValues()
{
    TestHome home;
    ShellWindow window;
    MuseumShellState &state = window.shell->state();
    // The spaces around the word are there to be trimmed: the workspace must receive "anna".
    state.performGlobalSearch(QStringLiteral(" anna "));
    window.waitForFade();
    QPointer<VeyraSearchWorkspace> search = qobject_cast<VeyraSearchWorkspace *>(window.shell->currentScreen());
    QVERIFY(search);
    QCOMPARE(search->state().query(), QStringLiteral("anna"));
    // A new search on the search page reaches the shown screen in place.
    state.performGlobalSearch(QStringLiteral("berg"));
    QCOMPARE(window.shell->currentScreen(), search.data());
    QCOMPARE(search->state().query(), QStringLiteral("berg"));
    // Unlike a click on a sidebar entry, a global search started from Home does not bring up the
    // back button.
    QVERIFY(!window.shell->backButton()->isVisible());

    state.openSearchHit(QStringLiteral("Family Tree"), QStringLiteral("Anna Berg"), 7);
    window.waitForFade();
    auto *tree = qobject_cast<FamilyTreeScreen *>(window.shell->currentScreen());
    QVERIFY(tree);
    // An unset id becomes 0 and fails against 7. No person with that id was inserted, so this
    // checks only that the id is handed over.
    QCOMPARE(tree->state().initialPersonId().value_or(0), 7);

    state.select(CofraPage::quickCapture);
    // The second switch follows without a wait, so the chosen image has to reach the sports cards
    // page even while quick capture is still fading in. The file itself is not created; only its
    // path is compared.
    state.sportsCardImageChosen(QStringLiteral("/cards/front.png"));
    window.waitForFade();
    QCOMPARE(window.screenTitle(), QStringLiteral("Sports Cards"));
    auto *cards = qobject_cast<SportsCardsScreen *>(window.shell->currentScreen());
    QVERIFY(cards);
    QCOMPARE(cards->state().pendingImagePath().value_or(QString()), QStringLiteral("/cards/front.png"));
}

// The family tree page as the window's home: its relationship tool pushes the finder as a
// route, and closing the route reloads the page.
void ShellWidgetTest::familyTreeToolsOpenTheirViewsAsRoutes()
{
    TestHome home;
    MuseumShellState state;
    RouteStack routes;
    auto *tree = qobject_cast<FamilyTreeScreen *>(ShellPages::create(CofraPage::familyTree, state));
    QVERIFY(tree);
    routes.setHome(tree);
    routes.resize(1280, 720);
    routes.show();
    // A worker's result reaches the screen through the event loop, and handling it may start more
    // work. Waiting and processing events therefore alternate for several rounds.
    for (int i = 0; i < 5; ++i) {
        async::waitForIdle();
        QApplication::processEvents();
    }
    QVERIFY(!tree->state().isLoading());
    const int loads = tree->state().loadCount();
    tree->state().openRelationships();
    // The depth counts the routes pushed over the home page, not the home page itself, so the
    // finder alone makes 1.
    QCOMPARE(routes.depth(), 1);
    QVERIFY(routes.top()->findChild<RelationshipFinderScreen *>());
    QVERIFY(routes.pop());
    for (int i = 0; i < 5; ++i) {
        async::waitForIdle();
        QApplication::processEvents();
    }
    // Exactly one more load than before the finder opened: closing the route must reload the page,
    // and only once.
    QCOMPARE(tree->state().loadCount(), loads + 1);
}

void ShellWidgetTest::missingLogoShowsTheMuseumIcon()
{
    TestHome home;
    {
        CofraSidebar sidebar;
        QVERIFY(sidebar.showsLogoImage());
    }
    // The override is static and is read while a sidebar is built. It is set just before the
    // constructor and cleared right after it, ahead of the checks, because a failing QVERIFY
    // leaves the function and would pass the missing logo on to later tests.
    CofraSidebar::setLogoAssetForTesting(home.path(QStringLiteral("missing_logo.png")));
    CofraSidebar sidebar;
    CofraSidebar::setLogoAssetForTesting(QString());
    QVERIFY(!sidebar.showsLogoImage());
    auto *logo = sidebar.findChild<QLabel *>(QStringLiteral("sidebarLogo"));
    QVERIFY(!logo->pixmap().isNull());
    // The size is compared in device-independent units so that it holds on any display scale: at a
    // ratio of 2 the pixmap has 128 by 128 pixels and still counts as 64 by 64.
    QCOMPARE(logo->pixmap().deviceIndependentSize().toSize(), QSize(64, 64));
}

void ShellWidgetTest::screenshots()
{
    TestHome home;
    DatabaseHelper::instance().rawInsert(QStringLiteral("INSERT INTO custom_collections (name) VALUES (?)"),
                                         {QStringLiteral("Stamps")});
    // Tall enough for every entry of the list to show.
    ShellWindow window(QSize(1280, 1040));
    saveScreenshot(window.backdrop, QStringLiteral("shell_home.png"));

    // Selecting a page does not open its group, so the group is opened explicitly; otherwise the
    // picture would miss the highlighted coin entries.
    window.shell->state().setCollectionsExpanded(true);
    window.shell->state().select(CofraPage::coinSeries);
    window.waitForFade();
    QTRY_COMPARE_WITH_TIMEOUT(window.shell->sidebar()->collectionsGroup()->height(),
                              window.shell->sidebar()->collectionsGroup()->content()->height(), 20000);
    QTest::qWait(250); // the highlight's 200 ms fade
    auto *scroll = window.shell->sidebar()->findChild<QScrollArea *>(QStringLiteral("sidebarScroll"));
    scroll->ensureWidgetVisible(window.shell->sidebar()->customCollections());
    saveScreenshot(window.backdrop, QStringLiteral("shell_collections_open.png"));
}

// Every page of the sidebar opens a page of its own; none is the placeholder.
void ShellWidgetTest::everyPageIsBuilt()
{
    TestHome home;
    ShellWindow window(QSize(1280, 900));
    for (CofraPage page : allCofraPages()) {
        window.shell->state().select(page);
        window.waitForFade();
        QWidget *screen = window.shell->currentScreen();
        QVERIFY2(!qobject_cast<PlaceholderPage *>(screen), qPrintable(cofraPageLabel(page)));
        // The cast above catches a screen that is itself the placeholder. This loop also catches
        // one nested deeper, by the text of its labels.
        for (const QLabel *label : screen->findChildren<QLabel *>())
            QVERIFY2(label->text() != PlaceholderPage::notBuiltText(), qPrintable(cofraPageLabel(page)));
        saveScreenshot(window.backdrop, QStringLiteral("shell_walk_%1.png").arg(cofraPageName(page)));
    }
}

// Background loads of the collections list may meet a catalog that is being closed and
// opened again (a restore, a test's new home): they fail or read, but never touch a freed
// connection.
void ShellWidgetTest::collectionLoadsWhileTheCatalogCloses()
{
    TestHome home;
    DatabaseHelper::instance().collections().insertCustomCollection(
        CustomCollection{.name = QStringLiteral("Letters")});
    CustomCollectionsSidebar sidebar;
    // Nothing waits between the reload and the reset, so over forty rounds the catalog can close
    // while a load is at different stages.
    for (int round = 0; round < 40; ++round) {
        sidebar.reload();
        DatabaseHelper::instance().resetForTesting();
    }
    async::waitForIdle();
    QTRY_VERIFY_WITH_TIMEOUT(!sidebar.isLoading(), 20000);
    // One more load after the last reset checks that the list still finishes loading once the
    // catalog has been closed and reopened so often.
    sidebar.reload();
    async::waitForIdle();
    QTRY_VERIFY_WITH_TIMEOUT(!sidebar.isLoading(), 20000);

    // A collection's page shows its name as typed, never as markup.
    PlaceholderPage page(QStringLiteral("<h1><font color=red>BIG</font></h1>"));
    auto *title = page.findChild<QLabel *>(QStringLiteral("placeholderTitle"));
    // A QLabel left at its default would detect the tags in this name and render them as rich
    // text.
    QCOMPARE(title->textFormat(), Qt::PlainText);
    QCOMPARE(page.findChild<QLabel *>(QStringLiteral("placeholderDetail"))->textFormat(), Qt::PlainText);
}

// Add Collection: the builder's new collection shows in the sidebar while its page is open.
void ShellWidgetTest::createdCollectionReachesTheSidebar()
{
    TestHome home;
    RouteStack routes;
    auto *sidebar = new CustomCollectionsSidebar;
    routes.setHome(sidebar);
    // The sidebar's first load ends here, while the catalog has no collections. The new name can
    // then reach the list only through a later reload.
    async::waitForIdle();
    settle();
    auto *builder = qobject_cast<CustomCollectionBuilderScreen *>(ShellPages::collectionBuilderScreen());
    QVERIFY(builder);
    // The callback runs with the builder's result when its route closes. It takes the new
    // collection's id and name from the map and pushes that collection's page on top.
    routes.push(builder, [&routes](const QVariant &result) {
        const QVariantMap created = result.toMap();
        routes.push(
            ShellPages::customCollectionScreen(created.value("id").toLongLong(), created.value("name").toString()));
    });
    builder->setName("Quilts");
    builder->create();
    // Creating, closing the builder, opening the new page and reloading the list follow one
    // another through workers and the event loop, so one round of waiting may not carry them all.
    for (int round = 0; round < 3; ++round) {
        async::waitForIdle();
        settle();
    }
    // The sidebar is still the home page underneath the pushed route, so it has to update while it
    // is covered.
    QCOMPARE(sidebar->names(), QStringList{"Quilts"});
    QVERIFY(qobject_cast<CustomCollectionScreen *>(routes.top()));
}

// Supplies main() with a QApplication and runs the slots. The .moc file has to be included after
// it because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(ShellWidgetTest)
#include "tst_shell_widget.moc"
