/*
 * Drives the photos page, its grid and its thumbnail cache over real JPEGs in a temporary home,
 * and compares widgets found by object name with the page's state. A test usually builds a
 * PageFixture and then a page on its services, where work runs inline and timers wait for a fake
 * clock, so a scan is finished when the call returns. Thumbnail decoding, painting and window
 * changes are not under that clock and are waited for with the QTRY checks. Where a test writes
 * into the state directly, it calls rebuild() to carry the change to the widgets.
 */
#include "core/preferences.h"
#include "database/database_helper.h"
#include "database/photo_index_store.h"
#include "locations/photo_map_tiles.h"
#include "photo_library/photo_library_scanning.h"
#include "photo_library/photo_startup_enrichment_run.h"
#include "screens/common/photo_thumbnail_cache.h"
#include "screens/locations/photo_map_workspace.h"
#include "screens/photos/photo_grid_view.h"
#include "screens/photos/photos_page.h"
#include "support/fake_photo_scheduler.h"
#include "support/page_screenshot.h"
#include "support/photo_test_photos.h"
#include "support/test_home.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>

#include <functional>

namespace {

// A small real JPEG with a coloured band, so that a decoded thumbnail is visible.
void writeJpeg(const QString &path, const QColor &colour, QSize size = QSize(480, 360))
{
    // QImage::save does not create folders, so the folder comes first.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QPainter painter(&image);
    // The band fills the lowest third: at the default 480 by 360 it starts at row 240 and is 120
    // high. The circle below is then centred on (360, 90) with a radius of 45, so the picture
    // keeps its look at other sizes.
    painter.fillRect(0, size.height() * 2 / 3, size.width(), size.height() / 3, colour.darker(160));
    painter.setBrush(QColor(255, 240, 200));
    painter.drawEllipse(QPoint(size.width() * 3 / 4, size.height() / 4), size.height() / 8, size.height() / 8);
    painter.end();
    // A failure is recorded but leaves only this helper, not the test that called it.
    QVERIFY(image.save(path, "JPG"));
}

// What a page test needs around its page. Tests declare the fixture before the page, so the page
// is destroyed first, while its home and clock still exist.
struct PageFixture {
    TestHome home;
    std::shared_ptr<FakePhotoScheduler> clock = std::make_shared<FakePhotoScheduler>();
    // Each call hands out the fixture's one clock, so a test can move time for the page it made,
    // with a new runner that does the work inside the call.
    PhotosScreenServices services()
    {
        PhotosScreenServices services;
        services.scheduler = clock;
        services.runner = std::make_shared<InlineWorkRunner>();
        return services;
    }
    // A "Pictures" source of real JPEGs in two folders and one file that is not an image.
    QString addPictures()
    {
        const QString root = home.path(QStringLiteral("Pictures"));
        const QList<QColor> colours = {QColor(0x4A, 0x7B, 0x9D), QColor(0x9D, 0x6B, 0x4A), QColor(0x5E, 0x8C, 0x5A),
                                       QColor(0x8A, 0x5A, 0x8C), QColor(0xB0, 0x8D, 0x3F), QColor(0x3F, 0x8D, 0x8A)};
        // The loop bound equals the number of colours, as the index is used without wrapping
        // round.
        for (int i = 0; i < 6; ++i)
            writeJpeg(QStringLiteral("%1/2001/IMG_%2.jpg").arg(root).arg(i), colours[i]);
        writeJpeg(root + QStringLiteral("/Trip/1987-07-04 beach.jpg"), QColor(0x2F, 0x6F, 0xB0), QSize(300, 420));
        // A scan counts this file too, so the source yields 6 + 1 + 1 = 8 photos. It shows up as
        // broken only when its thumbnail is decoded.
        home.writeFile(QStringLiteral("Pictures/Trip/damaged.jpg"), "not a picture at all");
        // Registers the folder as a source; its photos reach the page's library when a test runs a
        // scan.
        DatabaseHelper::instance().photoIndex().addPhotoSource(QStringLiteral("Pictures"), root,
                                                               QStringLiteral("local_folder"));
        return root;
    }
    // count photos in Pictures/Many, IMG_0.jpg onwards, each a copy of the file pictureOf(i)
    // names; empty when a copy fails.
    QList<CofraPhoto> copiesInMany(int count, const std::function<QString(int)> &pictureOf)
    {
        // The records are built in memory and are not written to the database; a test passes them
        // to a grid itself.
        QList<CofraPhoto> photos;
        for (int i = 0; i < count; ++i) {
            CofraPhoto photo;
            photo.fileName = QStringLiteral("IMG_%1.jpg").arg(i);
            photo.relativeFolder = QStringLiteral("Many");
            photo.filePath = home.path(QStringLiteral("Pictures/Many/") + photo.fileName);
            QDir().mkpath(QFileInfo(photo.filePath).absolutePath());
            // QFile::copy does not replace an existing file, so a second call in the same home
            // would also give the empty list. Callers compare the size with count to catch that.
            if (!QFile::copy(pictureOf(i), photo.filePath))
                return {};
            photos.append(photo);
        }
        return photos;
    }
};

} // namespace

// Holds no fields: each test makes its own home and, where it needs one, its own page.
class TestPhotosPage : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { applyApplicationTheme(); }

    // Runs one real scan, then sets the state of a scan in progress by hand, so that the status
    // rows can be checked without any work going on behind them.
    void showsScanProgressAndFrame()
    {
        PageFixture f;
        f.addPictures();
        PhotosPage page(f.services());
        auto *rescan = page.findChild<QToolButton *>(QStringLiteral("photosRescan"));
        QCOMPARE(rescan->toolTip(), QStringLiteral("Rescan Photo Library"));
        rescan->click();
        // The inline runner has finished the scan by the time click() returns, so nothing is
        // waited for here.
        QCOMPARE(page.state().library.indexedPhotos.size(), 8);
        QCOMPARE(page.findChild<QLabel *>(QStringLiteral("photosScanStatus"))->text(),
                 QStringLiteral("Scan complete: 8 images"));
        QVERIFY(!page.findChild<QPushButton *>(QStringLiteral("photosCancelScan"))->isVisibleTo(&page));

        // The tools menu: three headings, six entries, in order.
        QStringList entries;
        for (QAction *action : page.toolsMenu()->actions()) {
            // Separators are left out and disabled entries get a star. The headings are disabled
            // actions, so "PEOPLE*" stands for a heading and an entry without a star can be
            // chosen.
            if (!action->isSeparator())
                entries.append(action->text() + (action->isEnabled() ? QString() : QStringLiteral("*")));
        }
        QCOMPARE(entries, (QStringList{"PEOPLE*", "Face Recognition Status", "Scan Library for Faces", "People Cleanup",
                                       "PHOTO TOOLS*", "Visual Search Status", "Photo Analysis Settings",
                                       "ADVANCED MAINTENANCE*", "Recover Locations"}));

        // Mid-scan: the status, the bar and the cancel button; cancelling says it stops.
        PhotosScreenState &s = page.state();
        // From here on the flags and counts are only pretended. The widgets know nothing of them
        // until rebuild() below.
        s.scan.scanning = true;
        s.scan.scanStatus = QStringLiteral("Reading file details: 48 / 120");
        s.scan.scanProgress = 0.4;
        s.backlog.faceBacklogRunning = true;
        s.backlog.faceBacklogSaved = 3;
        s.backlog.faceBacklogPending = 12;
        s.counts.exactDuplicateScanRunning = true;
        s.counts.possibleDuplicateScanRunning = true;
        s.counts.duplicateScanDone = 5;
        s.counts.duplicateScanTotal = 40;
        s.rebuild();
        QVERIFY(!rescan->isEnabled());
        auto *cancel = page.findChild<QPushButton *>(QStringLiteral("photosCancelScan"));
        QVERIFY(cancel->isVisibleTo(&page));
        QCOMPARE(page.findChild<QLabel *>(QStringLiteral("photosFaceStatus"))->text(),
                 QStringLiteral("Detecting faces automatically — 3 / 12"));
        QCOMPARE(page.findChild<QLabel *>(QStringLiteral("photosDuplicateStatus"))->text(),
                 QStringLiteral("Indexing new/changed photos... 5 / 40"));
        QVERIFY(page.findChild<QPushButton *>(QStringLiteral("photosDuplicateCancel"))->isVisibleTo(&page));
        saveScreenshot(&page, QStringLiteral("photos_page_scanning"), 1200, 720);
        // No scan is there to stop, so the row stays at its stopping text and the button stays
        // disabled, which is the moment to be checked.
        cancel->click();
        QCOMPARE(page.findChild<QLabel *>(QStringLiteral("photosScanStatus"))->text(),
                 QStringLiteral("Stopping after current file operation…"));
        QVERIFY(!cancel->isEnabled());
        // Pause on the face row; Resume while the paused pass still runs changes nothing.
        auto *pause = page.findChild<QPushButton *>(QStringLiteral("photosFacePause"));
        pause->click();
        QCOMPARE(page.findChild<QLabel *>(QStringLiteral("photosFaceStatus"))->text(),
                 QStringLiteral("Face scan paused — 3 / 12"));
        QCOMPARE(pause->text(), QStringLiteral("Resume"));
        // The pass still counts as running, so this press of Resume must leave the pause in force.
        pause->click();
        QVERIFY(s.backlog.faceBacklogPaused);
        // Stands in for the paused pass coming to its end; the same press now lifts the pause.
        s.backlog.faceBacklogRunning = false;
        pause->click();
        QVERIFY(!s.backlog.faceBacklogPaused);
    }

    // A record edited elsewhere reaches the grid at once through the photo library model:
    // the photo takes its new place in the sort, and the grid keeps every photo.
    void anEditElsewhereMovesThePhotoInTheGrid()
    {
        PageFixture f;
        f.addPictures();
        PhotosPage page(f.services());
        PhotosScreenState &s = page.state();
        s.scanning().scanLibrary();
        PhotoCatalogByPath catalog;
        // The eight photos get the years 1950 to 1957 in index order, so with the oldest first the
        // order in the grid is known.
        for (qsizetype i = 0; i < s.library.indexedPhotos.size(); ++i) {
            PhotoCatalogMetadata record(s.library.indexedPhotos[i].filePath);
            record.approximateDate = QString::number(1950 + i);
            catalog.insert(record.filePath, record);
        }
        s.model().setCatalog(catalog);
        s.view.workspace = QStringLiteral("photos");
        s.view.photoSort = QStringLiteral("date_oldest");
        s.rebuild();
        auto *grid = page.findChild<PhotoGridView *>(QStringLiteral("photoGrid"));
        QCOMPARE(grid->photos().size(), 8);
        // Kept as a copy of the path, because the grid's order changes below.
        const QString first = grid->photos().first().filePath;

        // Starts from the photo's present record so that only the date differs; the second
        // argument is used when the catalog has none.
        PhotoCatalogMetadata moved = catalog.value(first, PhotoCatalogMetadata(first));
        moved.approximateDate = QStringLiteral("1999");
        // No rebuild() follows: the model's own update has to reach the grid. 1999 is later than
        // 1957, the latest of the others, so the photo goes from first to last.
        s.model().updateRecords({moved});
        QCOMPARE(grid->photos().size(), 8);
        QCOMPARE(grid->photos().last().filePath, first);
        QCOMPARE(page.findChild<QLabel *>(QStringLiteral("photosGridCount"))->text(), QStringLiteral("8 photos"));

        // 1900 is earlier than every other date, so the photo goes back to the front.
        moved.approximateDate = QStringLiteral("1900");
        s.model().updateRecords({moved});
        QCOMPARE(grid->photos().first().filePath, first);
    }

    // One long walk over a single page: labels, thumbnails, selection, keys, menu, banner and map.
    // Later steps build on earlier ones, such as the one selected photo that the Delete key is
    // tried on, so the order matters.
    void galleryWithScannedPhotos()
    {
        PageFixture f;
        f.addPictures();
        PhotosPage page(f.services());
        page.state().scanning().scanLibrary();
        QCOMPARE(page.state().library.indexedPhotos.size(), 8);
        // One photo has a catalog date; the others show "Unknown date".
        PhotoCatalogMetadata record(page.state().library.indexedPhotos.first().filePath);
        record.approximateDate = QStringLiteral("1956:07:04 10:11:12");
        record.dateStatus = QStringLiteral("confirmed");
        record.location = QStringLiteral("Lakeside, Ontario");
        // Written straight into the state's map rather than through the model, hence the rebuild()
        // after it.
        page.state().catalog.catalogByPath.insert(record.filePath, record);
        page.state().rebuild();

        // The nine navigation labels in order, "Photos" highlighted.
        QStringList labels;
        // findChildren lists the buttons in the order they were added to their parent. The name
        // prefix leaves out tool buttons that are not part of the navigation, such as the rescan
        // button.
        for (QToolButton *button : page.findChildren<QToolButton *>()) {
            if (button->objectName().startsWith(QLatin1String("photosNav_")))
                labels.append(button->text());
        }
        QCOMPARE(labels, (QStringList{"Dashboard", "Photos", "People", "Locations", "Map", "Albums", "Favorites",
                                      "Duplicates", "Trash"}));
        QCOMPARE(page.findChild<QLabel *>(QStringLiteral("photosGridTitle"))->text(), QStringLiteral("All Photos"));
        QCOMPARE(page.findChild<QLabel *>(QStringLiteral("photosGridCount"))->text(), QStringLiteral("8 photos"));

        // The window has to be really exposed, because the checks on painted tiles need paint
        // events.
        page.resize(1280, 900);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        auto *grid = page.findChild<PhotoGridView *>(QStringLiteral("photoGrid"));
        QVERIFY(grid->isVisible());
        QCOMPARE(grid->photos().size(), 8);
        QTRY_VERIFY_WITH_TIMEOUT(grid->lastPaintedTiles() > 0, 20000);
        // Every thumbnail decodes; the damaged file becomes a placeholder, the rest load.
        for (const CofraPhoto &photo : grid->photos())
            page.thumbnails().thumbnail(photo.filePath);
        // Painting asks only for tiles near the view, so the loop above asked for every photo. A
        // count of zero means each request has ended, whether with a picture or a failure.
        QTRY_COMPARE_WITH_TIMEOUT(page.thumbnails().pendingCount(), 0, 20000);
        for (const CofraPhoto &photo : grid->photos()) {
            const bool damaged = photo.fileName == QLatin1String("damaged.jpg");
            // The damaged file must end as Broken rather than stay pending or missing.
            QCOMPARE(page.thumbnails().state(photo.filePath),
                     damaged ? PhotoThumbnailCache::State::Broken : PhotoThumbnailCache::State::Ready);
            if (!damaged)
                QVERIFY(page.thumbnails().thumbnail(photo.filePath).width() <= PhotoThumbnailCache::kDecodeWidth);
        }

        // A click on a tile selects it once the double-click pause has passed.
        const QPoint first = grid->tileRect(0).center();
        // The tile rectangle is in coordinates of the viewport, so the click goes to the viewport
        // and not to the grid around it.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, first);
        QTRY_COMPARE_WITH_TIMEOUT(page.state().selection.selectedPhotoPaths.size(), 1, 20000);
        QVERIFY(page.findChild<QWidget *>(QStringLiteral("photosSelectionBar"))->isVisibleTo(&page));
        QCOMPARE(page.findChild<QLabel *>(QStringLiteral("photosSelectionCount"))->text(),
                 QStringLiteral("1 selected"));

        const QString shot = saveScreenshot(&page, QStringLiteral("photos_page_grid_selected"), 1280, 900);
        QVERIFY(QFileInfo::exists(shot));
        // Key presses and focus need an active window, so the page is brought to the front again
        // after the screenshot.
        page.show();
        page.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&page));

        // Delete in the search field edits the text and trashes nothing; Escape clears.
        auto *search = page.findChild<QLineEdit *>(QStringLiteral("photosSearch"));
        QStringList messages;
        // Collects what the page reports to the user, so that an empty list shows that neither
        // Delete press led to a report.
        connect(&page.state(), &PhotosScreenState::message, this, [&](const QString &m) { messages.append(m); });
        search->setFocus();
        QTRY_VERIFY_WITH_TIMEOUT(search->hasFocus(), 20000);
        QTest::keyClick(search, Qt::Key_Delete);
        QVERIFY(messages.isEmpty());
        QCOMPARE(page.state().selection.selectedPhotoPaths.size(), 1);
        // The same key now goes to the grid, where it applies to the selection.
        grid->setFocus();
        QTest::keyClick(grid, Qt::Key_Delete);
        // The selection move asks first; cancelling moves nothing.
        auto *question = page.findChild<QDialog *>(QStringLiteral("photoTrashQuestion"));
        QVERIFY(question);
        QCOMPARE(question->windowTitle(), QStringLiteral("Move 1 photo to trash?"));
        question->reject();
        QVERIFY(messages.isEmpty());
        QTest::keyClick(grid, Qt::Key_Escape);
        QVERIFY(page.state().selection.selectedPhotoPaths.isEmpty());
        // Control+A selects all in view, selection mode stays off.
        QTest::keyClick(grid, Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(page.state().selection.selectedPhotoPaths.size(), 8);
        QVERIFY(!page.state().view.selectionMode);

        // The tools menu open over the page, for the picture.
        page.state().selection.selectedPhotoPaths.clear();
        page.state().rebuild();
        QMenu *menu = page.toolsMenu();
        auto *tools = page.findChild<QToolButton *>(QStringLiteral("photosTools"));
        // popup() returns at once, where exec() would hold the test until the menu closed.
        menu->popup(tools->mapToGlobal(QPoint(0, tools->height())));
        QTRY_VERIFY_WITH_TIMEOUT(menu->isVisible(), 20000);
        QApplication::processEvents();
        // The menu is a window of its own and so is missing from a picture of the page. It is
        // grabbed separately and drawn at its place, converted from screen to page coordinates.
        const QPixmap pagePixmap = page.grab();
        QPixmap composed = pagePixmap;
        QPainter painter(&composed);
        painter.drawPixmap(page.mapFromGlobal(menu->pos()), menu->grab());
        painter.end();
        composed.save(TestHome::artifactsFolder() + QStringLiteral("/photos_page_tools_menu.png"));
        menu->hide();

        // The dashboard shows the hero; without its picture it says so.
        page.gallery().pressWorkspaceButton(QStringLiteral("dashboard"));
        auto *banner = page.findChild<QWidget *>(QStringLiteral("photosBanner"));
        // The banner is 210 high on the dashboard and shrinks to 58 in the albums workspace
        // checked below.
        QCOMPARE(banner->height(), 210);
        saveScreenshot(&page, QStringLiteral("photos_page_dashboard_hero"), 1280, 700);
        page.gallery().pressWorkspaceButton(QStringLiteral("albums"));
        QCOMPARE(banner->height(), 58);

        // The map workspace: these photos carry no GPS, so it shows its placeholder (and
        // asks no tile server for anything).
        PreferencesStore::instance().setString(QString::fromLatin1(MapTileSource::kUrlTemplateKey),
                                               QStringLiteral("http://127.0.0.1:9/{z}/{x}/{y}.png"));
        page.gallery().pressWorkspaceButton(QStringLiteral("map"));
        auto *map = page.findChild<PhotoMapWorkspace *>();
        QVERIFY(map);
        // The map must be the page its stack shows, not merely exist.
        QCOMPARE(qobject_cast<QStackedWidget *>(map->parentWidget())->currentWidget(), map);
        QVERIFY(map->findChild<QWidget *>(QStringLiteral("photoMapPlaceholder"))->isVisibleTo(map));
    }

    // A cancelled request must neither report a thumbnail nor leave a state behind, while a photo
    // cancelled and asked for again must load and be reported exactly once.
    void cancelledDecodesNeverLand()
    {
        TestHome home;
        QStringList paths;
        for (int i = 0; i < 40; ++i) {
            paths.append(home.path(QStringLiteral("Pictures/IMG_%1.jpg").arg(i)));
            // Hues run from 0 to 39 * 9 = 351, inside the range up to 359 that fromHsv accepts.
            writeJpeg(paths.last(), QColor::fromHsv(i * 9, 120, 180), QSize(120, 90));
        }
        PhotoThumbnailCache cache;
        QStringList landed;
        connect(&cache, &PhotoThumbnailCache::thumbnailReady, this, [&](const QString &path) { landed.append(path); });
        for (const QString &path : paths)
            cache.thumbnail(path);
        // All but the first three are cancelled, queued or already decoding; the first is
        // cancelled and asked for again.
        for (int i = 3; i < paths.size(); ++i)
            cache.cancelQueued(paths[i]);
        cache.cancelQueued(paths[0]);
        cache.thumbnail(paths[0]);
        // Photos 0, 1 and 2 remain. A cancelled photo leaves the count at once, even if a worker
        // is still busy with it.
        QCOMPARE(cache.pendingCount(), 3);
        QTRY_COMPARE_WITH_TIMEOUT(cache.pendingCount(), 0, 20000);
        // The count can reach zero while workers still decode cancelled photos. Waiting for them
        // and then delivering their queued events gives a late thumbnail its chance to land, so
        // that the list below would show it.
        cache.waitForDone();
        QCoreApplication::processEvents();
        QCOMPARE(cache.pendingCount(), 0);
        // Decodes may finish in any order, so both lists are sorted. A photo reported twice would
        // still make them differ.
        landed.sort();
        QStringList kept = paths.mid(0, 3);
        kept.sort();
        QCOMPARE(landed, kept);
        for (int i = 0; i < paths.size(); ++i)
            QCOMPARE(cache.state(paths[i]),
                     i < 3 ? PhotoThumbnailCache::State::Ready : PhotoThumbnailCache::State::Missing);
    }

    // A grid given places in an index draws nothing of them once that index is replaced,
    // until it is given the next list: no other photo, no read past the end of the new
    // index, decodes still queued for the old tiles included.
    void aGridDrawsNothingOfPlacesInAReplacedIndex()
    {
        PageFixture f;
        const QString large = f.home.path(QStringLiteral("large.jpg"));
        writeJpeg(large, QColor(0x4A, 0x7B, 0x9D), QSize(1600, 1200));
        PhotoCatalogFields fields;
        fields.indexedPhotos = f.copiesInMany(40, [&](int) { return large; });
        // An empty list here means that a copy failed.
        QCOMPARE(fields.indexedPhotos.size(), 40);
        auto places = std::make_shared<PhotoList::Positions>();
        // The counter is unsigned, so it is tested before it is lowered: the body sees 39 down to
        // 0 and the loop ends without using a wrapped value.
        for (quint32 k = 40; k-- > 0;)
            places->push_back(k); // last photo first
        PhotosPage page(f.services());
        PhotoGridView grid(page.state(), page.gallery(), page.thumbnails(), PhotoGridView::Columns::ByWidth);
        grid.resize(1280, 900);
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        // The list works on fields itself, which is why changing fields below affects the grid.
        // fields is declared before the grid and so outlives it.
        grid.setPhotos(PhotoList(fields, places));
        // repaint() paints at once, unlike update(), so the number of painted tiles can be read on
        // the next line.
        grid.viewport()->repaint();
        QVERIFY(grid.lastPaintedTiles() > 0);
        // The first place holds 39, so the first tile is the last photo of the index.
        QCOMPARE(grid.photos().first().fileName, QStringLiteral("IMG_39.jpg"));

        // The index shrinks to one photo while the grid still holds places up to 39, which would
        // reach past its end if they were used.
        fields.indexedPhotos = {fields.indexedPhotos.first()};
        // Marks the index as a different one. Lists made under the old value have to count as
        // empty from now on.
        ++fields.indexedPhotosIdentity;
        grid.viewport()->repaint();
        QCOMPARE(grid.lastPaintedTiles(), 0);
        QVERIFY(grid.photos().isEmpty());
        // The spot where the first tile was must no longer lead to a photo either.
        QCOMPARE(grid.indexAt(grid.tileRect(0).center()), -1);

        // A list made after the change carries the new identity, and its single place 0 is valid
        // in the one-photo index.
        grid.setPhotos(PhotoList(fields, std::make_shared<PhotoList::Positions>(PhotoList::Positions{0})));
        grid.viewport()->repaint();
        QCOMPARE(grid.lastPaintedTiles(), 1);
        QCOMPARE(grid.photos().first().fileName, QStringLiteral("IMG_0.jpg"));
    }

    // The photos workspace's grid: five columns at the usual widths, more on a wide window
    // rather than tiles past 285 pixels, fewer on a narrow one before tiles drop under 150.
    void workspaceGridColumnsFollowTheWidth_data()
    {
        QTest::addColumn<int>("width"); // of the grid's view
        QTest::addColumn<int>("columns");
        // Dividing the width by the columns, gaps left aside, shows the limits at work. At 730
        // five columns would give 146 each, under 150, so four are used. At 1630 five would give
        // 326, over 285, so there are six of about 271. At 2400 eight would give 300, so there are
        // nine of about 267.
        QTest::newRow("narrow") << 600 << 3;
        QTest::newRow("small window") << 730 << 4;
        QTest::newRow("usual") << 990 << 5;
        QTest::newRow("five at their widest") << 1440 << 5;
        QTest::newRow("wide") << 1630 << 6;
        QTest::newRow("very wide") << 2400 << 9;
    }
    void workspaceGridColumnsFollowTheWidth()
    {
        QFETCH(int, width);
        QFETCH(int, columns);
        PageFixture f;
        QList<CofraPhoto> photos;
        // Sixty photos fill the first row even at nine columns, so the count below ends at a row
        // break and not at the end of the list.
        for (int i = 0; i < 60; ++i)
            photos.append(photoAt(f.home.path(QStringLiteral("Pictures/IMG_%1.jpg").arg(i))));
        PhotosPage page(f.services());
        PhotoGridView grid(page.state(), page.gallery(), page.thumbnails(), PhotoGridView::Columns::ByWidth);
        grid.setPhotos(photos);
        grid.resize(width, 600);
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        // The grid is wider than its viewport by its frame and scroll bar, and that difference is
        // added on top of the wanted width. If a grid of 600 had a view of 586, it would become
        // 1200 - 586 = 614 wide and its view 600.
        grid.resize(2 * width - grid.viewport()->width(), 600); // the view itself at the width
        QTRY_COMPARE_WITH_TIMEOUT(grid.viewport()->width(), width, 20000);
        // Counts the tiles that share the top edge of the first; the next row's first tile ends
        // the loop.
        int inFirstRow = 0;
        while (inFirstRow < photos.size() && grid.tileRect(inFirstRow).top() == grid.tileRect(0).top())
            ++inFirstRow;
        QCOMPARE(inFirstRow, columns);
        QVERIFY(grid.tileRect(0).width() <= 285);
        QVERIFY(grid.tileRect(0).width() >= 150);
        // The last column must lie wholly inside the view, not be cut off at the right edge.
        QVERIFY(grid.tileRect(columns - 1).right() < width);
    }

    // Jumps from the top of a long grid to its bottom and checks that decodes for the tiles left
    // behind are dropped, so that the ones in view need not wait for them.
    void gridDropsDecodesOfTilesScrolledPast()
    {
        PageFixture f;
        // The first screenful is of large pictures, slow enough to decode that they are
        // still queued when the grid moves on.
        const QString large = f.home.path(QStringLiteral("large.jpg")),
                      small = f.home.path(QStringLiteral("small.jpg"));
        writeJpeg(large, QColor(0x4A, 0x7B, 0x9D), QSize(1600, 1200));
        writeJpeg(small, QColor(0x9D, 0x6B, 0x4A), QSize(96, 72));
        // The first 30 photos are large and the other 270 small, so what the bottom of the grid
        // shows decodes quickly.
        const QList<CofraPhoto> photos = f.copiesInMany(300, [&](int i) { return i < 30 ? large : small; });
        QCOMPARE(photos.size(), 300);
        PhotosPage page(f.services());
        PhotoGridView grid(page.state(), page.gallery(), page.thumbnails(), PhotoGridView::Columns::ByWidth);
        grid.resize(1280, 900);
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        grid.setPhotos(photos);
        grid.viewport()->repaint();
        // A view of two rows and a half: the half row at the bottom is painted as well.
        const int pitch = grid.tileRect(5).top() - grid.tileRect(0).top();
        // Adds what the grid has around its viewport to two and a half rows. With a pitch of 200
        // the view would be 400 + 100 = 500 high.
        grid.resize(1280, grid.height() - grid.viewport()->height() + pitch * 2 + pitch / 2);
        QTRY_COMPARE_WITH_TIMEOUT(grid.viewport()->height(), pitch * 2 + pitch / 2, 20000);
        grid.viewport()->repaint();
        // Two whole rows and the half one, at five tiles each, make 15.
        QCOMPARE(grid.lastPaintedTiles(), 3 * 5);
        grid.resize(1280, 900);
        QTRY_COMPARE_WITH_TIMEOUT(grid.height(), 900, 20000);
        grid.viewport()->repaint();
        // Remembers how many tiles the first full screen had, to look at exactly those after the
        // scroll.
        const int tiles = grid.lastPaintedTiles();
        QVERIFY(tiles > 0);
        // Scrolled to the bottom, only the tiles in view and the row below them stay queued.
        grid.verticalScrollBar()->setValue(grid.verticalScrollBar()->maximum());
        grid.viewport()->repaint();
        // The 5 allows for the one row beyond the view.
        QVERIFY(page.thumbnails().pendingCount() <= grid.lastPaintedTiles() + 5);
        // A tile from the first screen may have loaded before the jump or been dropped by it, so
        // either outcome passes; only one still waiting fails.
        for (int i = 0; i < tiles; ++i)
            QVERIFY(page.thumbnails().state(photos[i].filePath) != PhotoThumbnailCache::State::Pending);
        // What is in view still loads.
        QTRY_COMPARE_WITH_TIMEOUT(page.thumbnails().pendingCount(), 0, 20000);
        // 300 photos at five to a row leave the last row full, so these five are the row at the
        // very bottom.
        for (int i = int(photos.size()) - 5; i < photos.size(); ++i)
            QCOMPARE(page.thumbnails().state(photos[i].filePath), PhotoThumbnailCache::State::Ready);
    }

    // No source is added here, so the page must offer its empty state in place of the navigation,
    // without waiting on any load.
    void emptyLibrary()
    {
        PageFixture f;
        PhotosPage page(f.services());
        QVERIFY(!page.state().library.loading);
        QVERIFY(!page.findChild<QWidget *>(QStringLiteral("photosNavigation"))->isVisibleTo(&page));
        QVERIFY(page.findChild<QWidget *>(QStringLiteral("photosEmptyState"))->isVisibleTo(&page));
        QVERIFY(page.findChild<QPushButton *>(QStringLiteral("photosAddSource")));
        const QString shot = saveScreenshot(&page, QStringLiteral("photos_page_empty"), 1100, 700);
        QVERIFY(QFileInfo::exists(shot));
    }

    // Start-up work waits for the first painted frame and then for the clock, so it must not have
    // to run before the window is seen.
    void firstFrameStartsTheStartUp()
    {
        TestHome home;
        auto clock = std::make_shared<FakePhotoScheduler>();
        PhotosScreenServices services;
        services.scheduler = clock;
        services.runner = std::make_shared<InlineWorkRunner>();
        // Made with new so that the page can be deleted in the middle of the test, while the clock
        // is still there to be asked.
        auto *page = new PhotosPage(services);
        page->resize(600, 400);
        page->show();
        QVERIFY(QTest::qWaitForWindowExposed(page));
        // Exposure alone is not enough: the page itself has to note its first frame before the
        // clock is moved.
        QTRY_VERIFY_WITH_TIMEOUT(!page->state().awaitingFirstFrame(), 20000);
        // Moving the clock by 120 completes two stages. Whatever is scheduled after them is left
        // for the deletion below to cancel.
        clock->advance(120);
        QCOMPARE(page->state().enrichment().stagesDone(), 2);
        delete page; // leaving the page cancels what is still pending
        QCOMPARE(clock->pending(), size_t(0));
    }
};

// Supplies main() with the application object the widgets need; the moc include belongs to the
// Q_OBJECT class declared above.
QTEST_MAIN(TestPhotosPage)
#include "tst_photos_page.moc"
