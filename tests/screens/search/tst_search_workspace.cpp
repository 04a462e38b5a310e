/*
 * Qt Test cases for the search workspace, its search bar and photo grid, and the state functions
 * that prepare photos for opening. Injected searchers answer with fixed hits, while callbacks
 * installed by a test catch opened records, photo routes and messages. Results and reactions to a
 * tapped photo may arrive after the call that caused them, so the tests poll with a time limit
 * before they read widgets. Photo files live in the TestHome made by init, and cleanup lets
 * pending work settle before releasing it.
 */
#include "screens/common/clickable_frame.h"
#include "screens/common/page_messages.h"
#include "screens/photo_detail/photo_detail_screen.h"
#include "screens/photo_detail/photo_detail_state.h"
#include "screens/search/photo_grid.h"
#include "screens/search/veyra_global_search_bar.h"
#include "screens/search/veyra_search_workspace.h"
#include "screens/search/veyra_search_workspace_state.h"
#include "search_hits.h"
#include "support/page_screenshot.h"
#include "support/settle.h"
#include "support/test_home.h"
#include "theme/route_stack.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>

#include <atomic>
#include <cmath>

class TestSearchWorkspace : public QObject {
    Q_OBJECT

private:
    // Photo files are written below this home, so paths taken from it are good only until cleanup.
    std::unique_ptr<TestHome> m_home;

private slots:
    void initTestCase() { applyApplicationTheme(); }
    void init() { m_home = std::make_unique<TestHome>(); }
    void cleanup()
    {
        // Settling comes first so that pending work, such as loading tile images, is not left
        // reading from a home that has been released.
        settle();
        m_home.reset();
    }

    void pageWithoutQuery()
    {
        QStringList searches;
        std::atomic<int> calls = 0;
        // The arguments are the query, the opener for record hits, the callback for a requested
        // search and the searcher. With an empty query the searcher must not be called at all.
        VeyraSearchWorkspace page(
            QString(), {}, [&](const QString &q) { searches.append(q); }, fixedSearcher(sampleHits(), &calls));
        page.resize(1000, 800);
        // Gives a search started by mistake the time to run, so that the zero below is not merely
        // read too early.
        settle();
        QCOMPARE(calls.load(), 0);
        QVERIFY(page.findChild<QLabel *>() != nullptr);
        QCOMPARE(page.state().resultsHeading(), QStringLiteral("Enter a search in the bar above."));
        // "Search" is always enabled and hands the text (even empty) to the shell.
        page.searchBar()->findChild<QPushButton *>(QStringLiteral("globalSearchButton"))->click();
        QCOMPARE(searches, QStringList{QString()});
    }

    // The "Search" button is inset 24 by 20 around its label.
    void searchButtonInsets()
    {
        VeyraGlobalSearchBar bar(QStringLiteral("oslo"));
        bar.resize(900, 100);
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        auto *button = bar.findChild<QPushButton *>(QStringLiteral("globalSearchButton"));
        // The taller of text and icon sets the content height; an inset of 20 above and below adds
        // the 40 checked next.
        const int content = std::max(button->fontMetrics().height(), button->iconSize().height());
        QVERIFY2(button->height() >= content + 40, qPrintable(QString::number(button->height())));
        QVERIFY(QFile::exists(saveScreenshot(&bar, QStringLiteral("search_bar"), 1000, 140)));
    }

    void barKeepsTypedTextUntilTheQueryChanges()
    {
        VeyraGlobalSearchBar bar(QStringLiteral("oslo"));
        bar.field()->setText(QStringLiteral("oslo harbour"));
        // This query equals the current one, so the field keeps what was typed since. Without that
        // rule, setting the query again would wipe out unfinished input.
        bar.setInitialQuery(QStringLiteral("oslo"));
        QCOMPARE(bar.field()->text(), QStringLiteral("oslo harbour"));
        // A new query typed with spaces comes back trimmed from the shell.
        bar.field()->setText(QStringLiteral("  bergen "));
        // The query changes from "oslo" to "bergen", so this time the field is overwritten,
        // although it differs from the typed text only in its spaces.
        bar.setInitialQuery(QStringLiteral("bergen"));
        QCOMPARE(bar.field()->text(), QStringLiteral("bergen"));
        QSignalSpy spy(&bar, &VeyraGlobalSearchBar::searchRequested);
        // The clear action is found as the last one of the field, so an action added after it
        // would be triggered here instead.
        bar.field()->actions().last()->trigger(); // clear: no search
        QCOMPARE(bar.field()->text(), QString());
        QCOMPARE(spy.size(), 0);
    }

    void recordHitsGoToTheShellAndChipsNarrow()
    {
        QList<VeyraSearchHit> opened;
        VeyraSearchWorkspace page(
            QStringLiteral("x"), [&](const VeyraSearchHit &h) { opened.append(h); }, {}, fixedSearcher(sampleHits()));
        page.resize(1100, 900);
        page.show();
        // Results arrive asynchronously; cards and tiles can be counted only after the search has
        // ended.
        QTRY_VERIFY_WITH_TIMEOUT(!page.state().isSearching(), 20000);
        QApplication::processEvents();
        // Looks the cards up anew on each call, because changing the filter can replace them and a
        // stored list would keep stale pointers.
        const auto cards = [&] { return page.findChildren<ClickableFrame *>(QStringLiteral("recordCard")); };
        // Of the five sample hits, the two in Photos become grid tiles and the other three become
        // record cards.
        QCOMPARE(cards().size(), 3);
        QCOMPARE(page.photoGrid()->findChildren<PhotoTile *>().size(), 2);
        emit cards().first()->clicked();
        QCOMPARE(opened.size(), 1);
        // Harbour is the first hit in sampleHits() that is not a photo, so the cards keep the
        // searcher's order.
        QCOMPARE(opened.first().title, QStringLiteral("Harbour"));

        for (auto *chip : page.findChildren<QPushButton *>(QStringLiteral("categoryChip"))) {
            // The label carries the number of hits in the category, so a second antique in
            // sampleHits() would change the text to look for.
            if (chip->text() == QStringLiteral("Antiques (1)")) {
                chip->click();
                // Stop at once: the click can rebuild the chips, and the remaining pointers in
                // this list may then be invalid.
                break;
            }
        }
        QCOMPARE(page.state().categoryFilter(), QStringLiteral("Antiques"));
        QTRY_COMPARE_WITH_TIMEOUT(cards().size(), 1, 20000);
        // With only an antique left there is no photo to show, and the grid is absent rather than
        // empty.
        QVERIFY(!page.photoGrid());

        page.filterField()->setText(QStringLiteral("nothing like it"));
        QCOMPARE(page.state().filterText(), QStringLiteral("nothing like it"));
        // One click has to undo both the category and the text filter; the sort order reads "Best
        // match" afterwards.
        page.findChild<QPushButton *>(QStringLiteral("resetFilters"))->click();
        QCOMPARE(page.filterField()->text(), QString());
        QCOMPARE(page.state().categoryFilter(), QStringLiteral("All"));
        QCOMPARE(page.sortSelector()->currentText(), QStringLiteral("Best match"));
    }

    void photoGridColumnsFollowItsWidth()
    {
        PhotoGrid grid;
        for (int i = 0; i < 8; ++i)
            grid.addTile(new PhotoTile(QStringLiteral("p%1").arg(i)));
        grid.resize(1000, 600);
        QCOMPARE(grid.columnCount(), 6);
        // 6 columns of (1000 - 50) / 6 wide, two rows of cells 0.85 as wide as high.
        const double cell = (1000 - 50) / 6.0;
        // Eight tiles in six columns need two rows. A cell is 158.33 wide and 186.27 high, so two
        // of them plus the gap of 10 make 382.55, rounded up to 383.
        QCOMPARE(grid.heightForWidth(1000), int(std::ceil(2 * cell / 0.85 + 10)));
        grid.resize(200, 600);
        // The grid is never shown, so resizing alone has to be enough to change the column count.
        QCOMPARE(grid.columnCount(), 2);
    }

    void tilesShowImagesOrABrokenIcon()
    {
        QImage image(640, 480, QImage::Format_RGB32);
        image.fill(QColor(0x2F6D8C));
        const QString good = m_home->path(QStringLiteral("beach.png"));
        QVERIFY(image.save(good));
        const QString bad = m_home->writeFile(QStringLiteral("broken.jpg"), "not an image");
        QCOMPARE(decodeImageAtWidth(good, 300).width(), 300);
        // The aspect ratio is kept: 300 * 480 / 640 = 225.
        QCOMPARE(decodeImageAtWidth(good, 300).height(), 225);
        // Content that cannot be decoded and a file that does not exist are reported alike, as a
        // null image.
        QVERIFY(decodeImageAtWidth(bad, 300).isNull());
        QVERIFY(decodeImageAtWidth(m_home->path(QStringLiteral("gone.jpg")), 300).isNull());
    }

    // Seven hits shrink to two photos. A hit drops out when its file is gone, its category is not
    // Photos, its path is a folder or empty, or its path came up before. The index refers to the
    // shortened list, so b.png, sixth among the hits, is at 1.
    void photosForOpening()
    {
        const QString a = m_home->writeFile(QStringLiteral("p/A.JPG"), "aaaa");
        const QString b = m_home->writeFile(QStringLiteral("p/b.png"), "bb");
        const QString gone = m_home->path(QStringLiteral("p/gone.jpg"));
        const QString folder = m_home->path(QStringLiteral("p"));
        const QList<VeyraSearchHit> results{
            hit(QStringLiteral("Photos"), QStringLiteral("gone.jpg"), QStringLiteral("x"), gone),
            hit(QStringLiteral("Photos"), QStringLiteral("A.JPG"), QStringLiteral("2019/summer"), a),
            hit(QStringLiteral("Postcards"), QStringLiteral("card"), QString(), a), // a record hit
            hit(QStringLiteral("Photos"), QStringLiteral("p"), QString(), folder),
            hit(QStringLiteral("Photos"), QStringLiteral("A.JPG"), QStringLiteral("Visual match"), a),
            hit(QStringLiteral("Photos"), QStringLiteral("b.png"), QStringLiteral("p"), b),
            hit(QStringLiteral("Photos"), QStringLiteral("no path"), QString(), QString())};
        const auto opening = VeyraSearchWorkspaceState::photosForOpening(results, b);
        QCOMPARE(opening.photos.size(), 2);
        QCOMPARE(opening.index, std::optional<int>(1));
        const CofraPhoto &first = opening.photos.first();
        // The photo is put together from a search hit and the file on disk, and carries no id.
        QVERIFY(!first.id);
        QCOMPARE(first.filePath, a);
        QCOMPARE(first.fileName, QStringLiteral("A.JPG"));
        // The extension is lower-cased and keeps its dot, while the file name above keeps its own
        // case.
        QCOMPARE(first.extension, QStringLiteral(".jpg"));
        // The four bytes written as "aaaa" above.
        QCOMPARE(first.fileSize, 4);
        QCOMPARE(first.relativeFolder, QStringLiteral("2019/summer")); // the first hit's detail
        QCOMPARE(first.modifiedMilliseconds, QFileInfo(a).lastModified().toMSecsSinceEpoch());
        // The tapped path was dropped from the list, so there is no index, even though other
        // photos remain.
        QVERIFY(!VeyraSearchWorkspaceState::photosForOpening(results, gone).index);
    }

    void tappingAPhotoWhoseFileWasDeleted()
    {
        const QString kept = m_home->writeFile(QStringLiteral("p/kept.png"), "k");
        const QString deleted = m_home->writeFile(QStringLiteral("p/deleted.png"), "d");
        VeyraSearchWorkspace page(QStringLiteral("p"), {}, {},
                                  fixedSearcher(
                                      {hit(QStringLiteral("Photos"), QStringLiteral("deleted.png"), QString(), deleted),
                                       hit(QStringLiteral("Photos"), QStringLiteral("kept.png"), QString(), kept)}));
        QList<QPair<int, int>> routes;
        // Takes the place of real navigation and records how many photos were handed over and
        // which of them was to open.
        page.setPhotoRoute([&](QWidget *, const QList<CofraPhoto> &photos, int index) {
            routes.append({int(photos.size()), index});
        });
        QStringList messages;
        // Joining the duration to the text lets one string comparison check both.
        page_messages::setHandler(
            [&](QWidget *, const QString &text, int ms) { messages.append(text + QStringLiteral(" %1").arg(ms)); });
        page.resize(1000, 800);
        QTRY_VERIFY_WITH_TIMEOUT(page.photoGrid(), 20000);
        // The file is removed only once the grid exists, so its tile can still be tapped and the
        // loss has to be noticed at that moment.
        QFile::remove(deleted);
        const auto tiles = page.photoGrid()->findChildren<PhotoTile *>();
        QCOMPARE(tiles.size(), 2);
        // The tiles are taken to follow the order of the hits, which makes the first one
        // deleted.png.
        emit tiles[0]->clicked();
        QTRY_COMPARE_WITH_TIMEOUT(messages, QStringList{QStringLiteral("This photo file is not available. 4000")},
                                  20000);
        QVERIFY(routes.isEmpty());
        emit tiles[1]->clicked();
        QTRY_COMPARE_WITH_TIMEOUT(routes.size(), 1, 20000);
        // One photo at index 0, not two at index 1: the deleted file was left out before the route
        // was called.
        QCOMPARE(routes.first(), (QPair<int, int>(1, 0)));
        page_messages::setHandler({});
    }

    void aPhotoHitOpensTheSinglePhotoScreen()
    {
        QImage image(200, 100, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        const QString path = m_home->path(QStringLiteral("alone.png"));
        QVERIFY(image.save(path));
        // Under the window's navigator the photo opens in the single-photo screen.
        RouteStack routes;
        auto *routed = new VeyraSearchWorkspace(QStringLiteral("alone"), {}, {},
                                                fixedSearcher({hit(QStringLiteral("Photos"),
                                                                   QStringLiteral("alone.png"), QString(), path)}));
        routes.setHome(routed);
        routes.resize(900, 700);
        routes.show();
        QTRY_VERIFY_WITH_TIMEOUT(routed->photoGrid(), 20000);
        emit routed->photoGrid()->findChild<PhotoTile *>()->clicked();
        // depth() counts routes above the home page, so it reaches 1 when the photo screen has
        // been pushed.
        QTRY_COMPARE_WITH_TIMEOUT(routes.depth(), 1, 20000);
        // The cast gives null for any other kind of widget, so the next check also proves which
        // screen was opened.
        auto *top = qobject_cast<PhotoDetailScreen *>(routes.top());
        QVERIFY(top);
        QCOMPARE(top->state()->photo().filePath, path);

        // Without a navigator it says so.
        QStringList messages;
        page_messages::setHandler([&](QWidget *, const QString &text, int) { messages.append(text); });
        // The page gets a plain widget as its parent, so there is no RouteStack above it to open
        // the photo in. The window also owns the page and deletes it.
        QWidget window;
        auto *page = new VeyraSearchWorkspace(
            QStringLiteral("alone"), {}, {},
            fixedSearcher({hit(QStringLiteral("Photos"), QStringLiteral("alone.png"), QString(), path)}), &window);
        window.show();
        QTRY_VERIFY_WITH_TIMEOUT(page->photoGrid(), 20000);
        emit page->photoGrid()->findChild<PhotoTile *>()->clicked();
        QTRY_COMPARE_WITH_TIMEOUT(messages, QStringList{QStringLiteral("The photo screen cannot open here.")}, 20000);
        page_messages::setHandler({});
    }

    void screenshotWithPhotoAndRecordHits()
    {
        const QList<QColor> colours{QColor(0x6C8EAD), QColor(0xB08D57), QColor(0x5E8C61), QColor(0x8C5E7A)};
        QList<VeyraSearchHit> hits;
        for (int i = 0; i < 4; ++i) {
            QImage image(400, 300, QImage::Format_RGB32);
            image.fill(colours[i]);
            QPainter p(&image);
            p.setBrush(colours[i].lighter(150));
            p.setPen(Qt::NoPen);
            // The circle moves 40 to the right with each image, which together with the colours
            // makes the tiles easy to tell apart.
            p.drawEllipse(QPoint(120 + 40 * i, 120), 70, 70);
            p.end();
            const QString path = m_home->path(QStringLiteral("photos/summer_%1.png").arg(i));
            // QImage::save() does not create folders. Repeating mkpath() for the later images does
            // no harm, as it succeeds when the folder exists.
            QDir().mkpath(QFileInfo(path).absolutePath());
            QVERIFY(image.save(path));
            hits.append(hit(QStringLiteral("Photos"), QFileInfo(path).fileName(), QStringLiteral("photos"), path));
        }
        // This file is never written, so the screenshot also covers a photo that cannot be loaded.
        hits.append(hit(QStringLiteral("Photos"), QStringLiteral("missing_file.jpg"), QStringLiteral("old"),
                        m_home->path(QStringLiteral("photos/missing_file.jpg"))));
        hits.append(hit(QStringLiteral("Family Tree"), QStringLiteral("Ada Lind"), QStringLiteral("Oslo · 1921")));
        hits.append(hit(QStringLiteral("Postcards"), QStringLiteral("Summer at the harbour"),
                        QStringLiteral("Sent from Bergen")));
        hits.append(hit(QStringLiteral("Antiques"), QStringLiteral("Summer clock"), QString()));
        auto *page = new VeyraSearchWorkspace(QStringLiteral("summer"), {}, {}, fixedSearcher(hits));
        QTRY_VERIFY_WITH_TIMEOUT(!page->state().isSearching(), 20000);
        // The first capture lays the page out, so the tiles can start loading their images. After
        // settling, the second uses the same name and size, with the images in place.
        saveScreenshot(page, QStringLiteral("search_results"), 1100, 1100);
        settle(); // the tiles' images
        QVERIFY(QFile::exists(saveScreenshot(page, QStringLiteral("search_results"), 1100, 1100)));
        // Deleted here, while the home with its photo files still exists; cleanup releases that
        // home afterwards.
        delete page;
    }
};

QTEST_MAIN(TestSearchWorkspace)
#include "tst_search_workspace.moc"
