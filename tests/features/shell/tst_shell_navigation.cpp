// The shell's navigation state without widgets: history, search, hits, focus person and the
// quick-capture image.

#include "features/shell/museum_shell_state.h"
#include "support/test_home.h"

#include <QSignalSpy>
#include <QTest>

// Runs MuseumShellState through navigation steps and checks the page, history, focus person,
// pending image and rebuild signals it ends up with. The history cases are data rows whose text
// steps are turned into calls by one helper, while the other tests call the state directly. Tests
// that need a state build a fresh one, so nothing carries over between them, and a QSignalSpy on
// changed() counts rebuilds. The metatype declaration lets pages, and lists of them, be stored in
// the test data tables.
Q_DECLARE_METATYPE(CofraPage)

namespace {

using Pages = QList<CofraPage>;

// One step of a navigation script: "select:<page>", "back", "search:<query>",
// "hit:<category>|<title>|<id or empty>", "image:<path>".
void apply(MuseumShellState &state, const QString &step)
{
    // The verb ends at the first colon and the rest runs to the end of the step, so a later colon
    // stays in the argument. A bare "back" gives an empty rest.
    const QString verb = step.section(QLatin1Char(':'), 0, 0);
    const QString rest = step.section(QLatin1Char(':'), 1);
    if (verb == QLatin1String("select")) {
        // The page is looked up by its cofraPageName, so a script has to spell it exactly as that
        // function does. A match returns at once, and running out of the loop means the name is
        // unknown.
        for (CofraPage page : allCofraPages()) {
            if (cofraPageName(page) == rest) {
                state.select(page);
                return;
            }
        }
        QFAIL(qPrintable(QStringLiteral("unknown page ") + rest));
    } else if (verb == QLatin1String("back")) {
        state.goBack();
    } else if (verb == QLatin1String("search")) {
        state.performGlobalSearch(rest);
    } else if (verb == QLatin1String("hit")) {
        const QStringList parts = rest.split(QLatin1Char('|'));
        // The id stays unset when the third part is empty, so "Family Tree|Anna Berg|" is a hit
        // without a person and "Family Tree|Anna Berg|12" carries 12. QStringList::value() yields
        // an empty string for an index past the end, so a shorter step is handled the same way.
        std::optional<qint64> id;
        if (!parts.value(2).isEmpty())
            id = parts.value(2).toLongLong();
        state.openSearchHit(parts.value(0), parts.value(1), id);
    } else if (verb == QLatin1String("image")) {
        state.sportsCardImageChosen(rest);
    } else {
        QFAIL(qPrintable(QStringLiteral("unknown step ") + step));
    }
}

} // namespace

// Qt Test calls the private slots as tests. A slot ending in _data fills the table for the slot of
// the same name without that ending, which then runs once per row.
class ShellNavigationTest : public QObject {
    Q_OBJECT

private slots:
    void startsOnHomeWithNothingOpen();
    void historySequences_data();
    void historySequences();
    void noChangeMeansNoRebuild();
    void searchKeepsTrimmedQueryAndOneRebuild();
    void familyFocusPersistsAcrossVisits();
    void pendingImageStaysUntilAttached();
    void destinationForSearchCategory_data();
    void destinationForSearchCategory();
    void builtInCollectionPages();
    void expansionFlags();
};

void ShellNavigationTest::startsOnHomeWithNothingOpen()
{
    TestHome home;
    MuseumShellState state;
    QCOMPARE(state.page(), CofraPage::home);
    QVERIFY(state.history().isEmpty());
    QVERIFY(!state.showsBackButton());
    QVERIFY(!state.collectionsExpanded());
    // The two groups start differently, collections closed and coins open. noChangeMeansNoRebuild
    // relies on these same defaults.
    QVERIFY(state.coinsExpanded());
    QVERIFY(state.searchQuery().isEmpty());
    QVERIFY(!state.pendingSportsCardImagePath());
    QVERIFY(!state.familyFocusPersonId());
    // Adding or removing a page breaks this count on purpose of the check, so the number has to
    // change along with the page list.
    QCOMPARE(int(allCofraPages().size()), 22);
}

void ShellNavigationTest::historySequences_data()
{
    // The column names and types must match the QFETCH lines in historySequences. The history
    // column lists the oldest page first, and the page being shown is not part of it.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<CofraPage>("page");
    QTest::addColumn<Pages>("history");
    QTest::addColumn<bool>("backButton");

    // Selecting photos stores home and selecting videos stores photos. Going back takes photos off
    // the end and shows it, which leaves only home.
    QTest::newRow("home photos videos, back once")
        << QStringList{"select:photos", "select:videos", "back"} << CofraPage::photos << Pages{CofraPage::home} << true;
    QTest::newRow("home photos videos, back twice")
        << QStringList{"select:photos", "select:videos", "back", "back"} << CofraPage::home << Pages{} << false;
    QTest::newRow("back with empty history") << QStringList{"back", "back"} << CofraPage::home << Pages{} << false;
    // Each change of page stores the page being left, even if it is already in the list, so three
    // returns between two pages give four entries rather than two.
    QTest::newRow("the same page many times is kept")
        << QStringList{"select:photos", "select:home", "select:photos", "select:home"} << CofraPage::home
        << Pages{CofraPage::home, CofraPage::photos, CofraPage::home, CofraPage::photos} << true;
    QTest::newRow("reselecting adds nothing")
        << QStringList{"select:photos", "select:photos"} << CofraPage::photos << Pages{CofraPage::home} << true;
    // The history holds two pages here and the button is still hidden, so a filled history alone
    // does not decide whether the button shows.
    QTest::newRow("search from another page adds history, no back button on search")
        << QStringList{"select:videos", "search:ring"} << CofraPage::searchAll
        << Pages{CofraPage::home, CofraPage::videos} << false;
    // The first search leaves home and stores it. The next two start on the search page, so the
    // history stays at one entry whether the query is new or repeated.
    QTest::newRow("search from the search page adds nothing")
        << QStringList{"search:ring", "search:coin", "search:coin"} << CofraPage::searchAll << Pages{CofraPage::home}
        << false;
    QTest::newRow("back from the search page")
        << QStringList{"select:videos", "search:ring", "back"} << CofraPage::videos << Pages{CofraPage::home} << true;
    QTest::newRow("family-tree hit from the search page")
        << QStringList{"search:anna", "hit:Family Tree|Anna Berg|12"} << CofraPage::familyTree
        << Pages{CofraPage::home, CofraPage::searchAll} << true;
    QTest::newRow("family-tree hit while on the family tree adds nothing")
        << QStringList{"select:familyTree", "hit:Family Tree|Anna Berg|12"} << CofraPage::familyTree
        << Pages{CofraPage::home} << true;
    QTest::newRow("family-tree hit without id selects like the sidebar")
        << QStringList{"search:anna", "hit:Family Tree|Anna Berg|"} << CofraPage::familyTree
        << Pages{CofraPage::home, CofraPage::searchAll} << true;
    QTest::newRow("other hits go through select")
        << QStringList{"search:ring", "hit:Antiques|Ring|"} << CofraPage::antiques
        << Pages{CofraPage::home, CofraPage::searchAll} << true;
    // Before the image step the history is home, photos. Choosing the image moves on from quick
    // capture without storing it, so going back lands on photos and leaves home.
    QTest::newRow("quick-capture image adds no history, back skips quick capture")
        << QStringList{"select:photos", "select:quickCapture", "image:/tmp/card.png", "back"} << CofraPage::photos
        << Pages{CofraPage::home} << true;
}

void ShellNavigationTest::historySequences()
{
    QFETCH(QStringList, steps);
    QFETCH(CofraPage, page);
    QFETCH(Pages, history);
    QFETCH(bool, backButton);
    TestHome home;
    MuseumShellState state;
    // The steps share one state, and the results are compared after the last step, so a row
    // describes the end of its script and not the stops on the way.
    for (const QString &step : steps)
        apply(state, step);
    QCOMPARE(state.page(), page);
    QCOMPARE(state.history(), history);
    QCOMPARE(state.showsBackButton(), backButton);
}

void ShellNavigationTest::noChangeMeansNoRebuild()
{
    TestHome home;
    MuseumShellState state;
    QSignalSpy rebuilds(&state, &MuseumShellState::changed);
    // These five calls ask for what already holds: home is shown, the history is empty, coins are
    // open, collections are closed and no image is pending. None of them may emit changed().
    state.select(CofraPage::home);
    state.goBack();
    state.setCoinsExpanded(true);
    state.setCollectionsExpanded(false);
    state.clearPendingSportsCardImage();
    QCOMPARE(rebuilds.count(), 0);
    state.select(CofraPage::photos);
    QCOMPARE(rebuilds.count(), 1);
    state.select(CofraPage::photos);
    QCOMPARE(rebuilds.count(), 1);
    // Going back with a stored page is a real change, so the count goes from 1 to 2, unlike the
    // goBack() on an empty history above.
    state.goBack();
    QCOMPARE(rebuilds.count(), 2);
}

void ShellNavigationTest::searchKeepsTrimmedQueryAndOneRebuild()
{
    TestHome home;
    MuseumShellState state;
    QSignalSpy rebuilds(&state, &MuseumShellState::changed);
    // Spaces and the tab at both ends are dropped while the space between the words stays.
    // Changing the query and the page together must give one signal, not two.
    state.performGlobalSearch(QStringLiteral("  silver ring \t"));
    QCOMPARE(state.searchQuery(), QStringLiteral("silver ring"));
    QCOMPARE(rebuilds.count(), 1);
    // The same query again on the search page still rebuilds (the page decides to rerun).
    state.performGlobalSearch(QStringLiteral("silver ring"));
    QCOMPARE(rebuilds.count(), 2);
    // The second search began on the search page, so home is still the single entry.
    QCOMPARE(state.history(), Pages{CofraPage::home});
    // The query survives page switches.
    state.select(CofraPage::photos);
    state.select(CofraPage::searchAll);
    QCOMPARE(state.searchQuery(), QStringLiteral("silver ring"));
}

void ShellNavigationTest::familyFocusPersistsAcrossVisits()
{
    TestHome home;
    MuseumShellState state;
    state.performGlobalSearch(QStringLiteral("anna"));
    state.openSearchHit(QStringLiteral("Family Tree"), QStringLiteral("Anna Berg"), 12);
    QCOMPARE(state.familyFocusPersonId(), std::optional<qint64>(12));
    QCOMPARE(state.familyFocusName(), std::optional<QString>(QStringLiteral("Anna Berg")));
    // This key belongs to the family tree with person 12 in focus. It is compared twice below: it
    // must stay equal while 12 is kept and differ once 40 takes over.
    const QString firstKey = state.screenKey();

    // Later visits from the sidebar or home pass the same person again.
    state.select(CofraPage::home);
    // Selecting the page directly passes no person, so the 12 checked next can come only from what
    // the state remembered.
    state.select(CofraPage::familyTree);
    QCOMPARE(state.familyFocusPersonId(), std::optional<qint64>(12));
    QCOMPARE(state.screenKey(), firstKey);

    // A hit without a person id keeps the earlier focus.
    state.performGlobalSearch(QStringLiteral("berg"));
    // The missing id still opens the family tree, but it must not clear the focus or replace it
    // with an empty one.
    state.openSearchHit(QStringLiteral("Family Tree"), QStringLiteral("Unknown"), std::nullopt);
    QCOMPARE(state.page(), CofraPage::familyTree);
    QCOMPARE(state.familyFocusPersonId(), std::optional<qint64>(12));

    // Another family-tree hit replaces it, and the page gets a fresh screen.
    state.performGlobalSearch(QStringLiteral("carl"));
    state.openSearchHit(QStringLiteral("Family Tree"), QStringLiteral("Carl Berg"), 40);
    QCOMPARE(state.familyFocusPersonId(), std::optional<qint64>(40));
    QCOMPARE(state.familyFocusName(), std::optional<QString>(QStringLiteral("Carl Berg")));
    QVERIFY(state.screenKey() != firstKey);
}

void ShellNavigationTest::pendingImageStaysUntilAttached()
{
    TestHome home;
    MuseumShellState state;
    state.select(CofraPage::quickCapture);
    // The spy is created after quick capture is selected, so that page change is not counted and
    // the image step accounts for the single signal expected below.
    QSignalSpy rebuilds(&state, &MuseumShellState::changed);
    state.sportsCardImageChosen(QStringLiteral("/cards/front.png"));
    QCOMPARE(rebuilds.count(), 1);
    QCOMPARE(state.page(), CofraPage::sportsCards);
    // Quick capture is left out of the history, which still holds the home entry stored on the way
    // there.
    QCOMPARE(state.history(), Pages{CofraPage::home});
    QCOMPARE(state.pendingSportsCardImagePath(), std::optional<QString>(QStringLiteral("/cards/front.png")));

    // Leaving the sports cards page and returning must not use up the path, since it goes away
    // only through the explicit clear below.
    state.select(CofraPage::home);
    state.select(CofraPage::sportsCards);
    QCOMPARE(state.pendingSportsCardImagePath(), std::optional<QString>(QStringLiteral("/cards/front.png")));

    // The page attached it: cleared without a rebuild.
    const int before = rebuilds.count();
    state.clearPendingSportsCardImage();
    QCOMPARE(rebuilds.count(), before);
    QVERIFY(!state.pendingSportsCardImagePath());
}

void ShellNavigationTest::destinationForSearchCategory_data()
{
    QTest::addColumn<QString>("category");
    QTest::addColumn<CofraPage>("page");
    QTest::newRow("photos") << "Photos" << CofraPage::photos;
    QTest::newRow("family tree") << "Family Tree" << CofraPage::familyTree;
    QTest::newRow("documents") << "Documents" << CofraPage::documents;
    // Two categories share the documents page, so the mapping from category to page is not one to
    // one.
    QTest::newRow("clippings") << "Newspaper clippings" << CofraPage::documents;
    QTest::newRow("antiques") << "Antiques" << CofraPage::antiques;
    QTest::newRow("valuables") << "Valuables" << CofraPage::valuables;
    QTest::newRow("postcards") << "Postcards" << CofraPage::postcards;
    QTest::newRow("coins") << "Coins" << CofraPage::coinSeries;
    QTest::newRow("sports cards") << "Sports Cards" << CofraPage::sportsCards;
    QTest::newRow("custom collections") << "Custom Collections" << CofraPage::allCollections;
    QTest::newRow("custom items") << "Custom Items" << CofraPage::allCollections;
    // From here on the rows cover text that matches no known category exactly, including a
    // different case and an empty string. All of it falls back to allCollections.
    QTest::newRow("case matters") << "photos" << CofraPage::allCollections;
    QTest::newRow("photo metadata key") << "Photo metadata" << CofraPage::allCollections;
    QTest::newRow("empty") << "" << CofraPage::allCollections;
}

void ShellNavigationTest::destinationForSearchCategory()
{
    QFETCH(QString, category);
    QFETCH(CofraPage, page);
    // The mapping is a static function that depends on the category alone, so no state object is
    // needed.
    QCOMPARE(MuseumShellState::destinationForSearchCategory(category), page);
}

void ShellNavigationTest::builtInCollectionPages()
{
    const QList<CofraPage> collections{CofraPage::allCollections, CofraPage::coinSeries, CofraPage::collection,
                                       CofraPage::coinImport,     CofraPage::needList,   CofraPage::postcards,
                                       CofraPage::valuables,      CofraPage::antiques,   CofraPage::sportsCards,
                                       CofraPage::sportsCardSets};
    // Going through all pages checks both directions: a listed page must give true and an unlisted
    // one false. A new collection page therefore has to be added to the list above.
    for (CofraPage page : allCofraPages())
        QCOMPARE(isBuiltInCollectionPage(page), collections.contains(page));
}

void ShellNavigationTest::expansionFlags()
{
    TestHome home;
    MuseumShellState state;
    QSignalSpy rebuilds(&state, &MuseumShellState::changed);
    state.setCollectionsExpanded(true);
    state.setCoinsExpanded(false);
    QVERIFY(state.collectionsExpanded());
    QVERIFY(!state.coinsExpanded());
    // Each of the two setters changed its flag, so each emitted one signal.
    QCOMPARE(rebuilds.count(), 2);
    // Showing a collection page does not open or close the groups.
    state.setCollectionsExpanded(false);
    state.select(CofraPage::coinSeries);
    QVERIFY(!state.collectionsExpanded());
    QVERIFY(state.history() == Pages{CofraPage::home});
}

// Supplies main() with an application object. The moc file is included below because the Q_OBJECT
// class is defined in this source file and not in a header.
QTEST_MAIN(ShellNavigationTest)
#include "tst_shell_navigation.moc"
