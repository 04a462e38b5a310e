/*
 * Checks how a BookMaterialBrowser turns a set of inputs into the items on show, their order, the
 * counts and the text for an empty grid. The kind filter, the selection and the favourites arrive
 * in the inputs with each build(), while the search, the format, the sort and the number of items
 * shown are kept in the browser between builds. That makes the order of calls matter: asking for
 * more changes what the next build() returns, and a new kind or search puts it back.
 */
#include "screens/books/book_material_browser.h"

#include <QTest>

namespace {

BookGatherItem item(const QString &kind, const QString &key, const QString &title)
{
    return BookGatherItem{kind, key, title, {}, {}, {}};
}

// Photos a.jpg, B.PNG, c.heic and noext, a story, a document and a postcard.
BookMaterialInputs fixture()
{
    BookMaterialInputs inputs;
    inputs.connectedPhotoPaths = {"/p/a.jpg", "/p/B.PNG", "/p/c.heic", "/p/noext"};
    inputs.stories = {item("story", "5", "Zebra story")};
    inputs.documents = {item("document", "/d/deed.pdf", "deed.pdf")};
    inputs.collectibles = {item("collectible", "postcard:12", "Postcard #12")};
    // One favourite is connected, one is not, and one is blank and must be dropped: it shows up in
    // no list or count below.
    inputs.favoritePhotoKeys = {"/p/c.heic", "/elsewhere/fav.jpg", "  "};
    inputs.favoriteCollectibleKeys = {"postcard:12"};
    return inputs;
}

QStringList keys(const BookMaterialBrowser::View &view)
{
    QStringList list;
    // Keeps the order of the view, so comparing keys also checks the sort.
    for (const BookGatherItem &shown : view.shown)
        list.append(shown.key);
    return list;
}

} // namespace

class TestBookMaterialBrowser : public QObject {
    Q_OBJECT

private slots:
    void filters_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("sort");
        QTest::addColumn<QStringList>("expected");

        // Names are compared without regard to case, and a photo sorts by its file name: B.PNG
        // follows a.jpg and comes before deed.pdf. The story is last because its title, Zebra
        // story, counts and not its key 5.
        QTest::newRow("all, favourites first then by name")
            << "All"
            << ""
            << "All formats"
            << "Favorites first"
            << QStringList{"/p/c.heic", "postcard:12", "/p/a.jpg", "/p/B.PNG", "/d/deed.pdf", "/p/noext", "5"};
        QTest::newRow("favourites add a photo that is not connected")
            << "Favorites"
            << ""
            << "All formats"
            << "Name A\u2013Z" << QStringList{"/p/c.heic", "/elsewhere/fav.jpg", "postcard:12"};
        QTest::newRow("jpeg") << "Photos"
                              << ""
                              << "JPEG"
                              << "Name A\u2013Z" << QStringList{"/p/a.jpg"};
        QTest::newRow("png ignores case") << "Photos"
                                          << ""
                                          << "PNG"
                                          << "Name A\u2013Z" << QStringList{"/p/B.PNG"};
        QTest::newRow("other, a path without a dot included")
            << "Photos"
            << ""
            << "Other"
            << "Name Z\u2013A" << QStringList{"/p/noext", "/p/c.heic"};
        // PNG drops three of the four photos; the document, the postcard and the story stay,
        // sorted by name.
        QTest::newRow("the format leaves other kinds alone")
            << "All"
            << ""
            << "PNG"
            << "Name A\u2013Z" << QStringList{"/p/B.PNG", "/d/deed.pdf", "postcard:12", "5"};
        QTest::newRow("search in the title or the key") << "All"
                                                        << " DEED "
                                                        << "All formats"
                                                        << "Name A\u2013Z" << QStringList{"/d/deed.pdf"};
        QTest::newRow("search in a folder")
            << "All"
            << "/p/"
            << "All formats"
            << "Name A\u2013Z" << QStringList{"/p/a.jpg", "/p/B.PNG", "/p/c.heic", "/p/noext"};
        QTest::newRow("stories") << "Stories"
                                 << ""
                                 << "All formats"
                                 << "Favorites first" << QStringList{"5"};
    }
    void filters()
    {
        QFETCH(QString, kind);
        QFETCH(QString, query);
        QFETCH(QString, format);
        QFETCH(QString, sort);
        QFETCH(QStringList, expected);
        BookMaterialInputs inputs = fixture();
        inputs.materialFilter = kind;
        BookMaterialBrowser browser;
        browser.setQuery(query);
        browser.setFormatFilter(format);
        browser.setSortMode(sort);
        QCOMPARE(keys(browser.build(inputs)), expected);
    }

    // A selected photo leaves the grid; a selected story stays in it. The head counts every
    // item, the favourite photo that is not connected too (under "Favorites").
    void selectionAndCounts()
    {
        BookMaterialInputs inputs = fixture();
        inputs.selectedPhotos = {"/p/a.jpg"};
        inputs.selectedStoryKeys = {"5"};
        BookMaterialBrowser browser;
        BookMaterialBrowser::View view = browser.build(inputs);
        QVERIFY(!keys(view).contains("/p/a.jpg"));
        QVERIFY(keys(view).contains("5"));
        // One photo and one story make 2 selected. The 7 are four photos, a story, a document and
        // a postcard, with the selected photo still counted; the 2 favourites are c.heic and the
        // postcard, as fav.jpg is not among the 7.
        QCOMPARE(view.headLine(), QStringLiteral("2 selected \u2022 2 Veyra favorites \u2022 7 connected items"));

        inputs.materialFilter = QStringLiteral("Favorites");
        view = browser.build(inputs);
        QCOMPARE(view.connectedCount, 8);

        inputs.materialFilter = QStringLiteral("Photos");
        // With all four photos selected the grid is empty because of the selection; once a search
        // is set, the text speaks of the search instead.
        inputs.selectedPhotos = {"/p/a.jpg", "/p/B.PNG", "/p/c.heic", "/p/noext"};
        view = browser.build(inputs);
        QCOMPARE(view.emptyText, QStringLiteral("All matching photos are selected."));
        browser.setQuery(QStringLiteral("nothing like it"));
        QCOMPARE(browser.build(inputs).emptyText, QStringLiteral("No material matches your search."));
    }

    // 48, then 96, then 100 as the scroll nears the end; a new kind filter or search starts
    // again at 48.
    void paging()
    {
        BookMaterialInputs inputs;
        // Three digits with leading zeros give 000 to 099, so the names sort like the numbers and
        // each contains a 0.
        for (int i = 0; i < 100; ++i)
            inputs.connectedPhotoPaths.append(QStringLiteral("/p/%1.jpg").arg(i, 3, 10, QLatin1Char('0')));
        BookMaterialBrowser browser;
        QCOMPARE(browser.build(inputs).showingLine(), QStringLiteral("Showing 48 of 100 available items"));
        // The argument is the distance left to the end: 480 is too far, 479 asks for the next 48.
        // The following build() shows 96, the one after is held at the 100 there are, and then
        // there is nothing more to ask for.
        QVERIFY(!browser.loadMoreWhenNearBottom(480));
        QVERIFY(browser.loadMoreWhenNearBottom(479));
        QCOMPARE(browser.build(inputs).shown.size(), 96);
        QVERIFY(browser.loadMoreWhenNearBottom(0));
        QCOMPARE(browser.build(inputs).shown.size(), 100);
        QVERIFY(!browser.loadMoreWhenNearBottom(0));
        inputs.materialFilter = QStringLiteral("Photos");
        QCOMPARE(browser.build(inputs).shown.size(), 48);
        // Raises the limit again, so that the 48 below can come only from the new search. "0"
        // matches all 100 photos and does not itself shorten the list.
        browser.loadMoreWhenNearBottom(0);
        browser.setQuery(QStringLiteral("0"));
        QCOMPARE(browser.build(inputs).shown.size(), 48);
    }

    void loadingShowsNothing()
    {
        BookMaterialInputs inputs = fixture();
        inputs.loading = true;
        BookMaterialBrowser browser;
        const BookMaterialBrowser::View view = browser.build(inputs);
        QVERIFY(view.shown.isEmpty());
        // An empty text during loading keeps the grid from claiming that nothing matches before
        // the items are there.
        QVERIFY(view.emptyText.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestBookMaterialBrowser)
#include "tst_book_material_browser.moc"
