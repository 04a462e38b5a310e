/*
 * Drives a real photo map workspace against a local HTTP server that draws its own map tiles. Each
 * test builds a Fixture, puts photos into the shared screen state, and calls refresh(true), which
 * makes the workspace read that state and choose its first camera. The test then moves the camera
 * or taps the view at screen positions and reads the result back from the camera, the selection in
 * the state and child widgets found by object name. Photos must be in the state before the refresh
 * that is to show them. Where tile pictures matter, a test paints, waits for the requests to end
 * and paints again.
 */
#include "core/preferences.h"
#include "locations/photo_map_tiles.h"
#include "screens/common/elided_text.h"
#include "screens/locations/photo_map_view.h"
#include "screens/locations/photo_map_workspace.h"
#include "screens/photos/photo_gallery.h"
#include "screens/photos/photos_screen_state.h"
#include "support/fake_http_server.h"
#include "support/fake_photo_scheduler.h"
#include "support/page_screenshot.h"
#include "support/photo_test_photos.h"
#include "support/test_home.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStackedLayout>
#include <QTest>
#include <QToolButton>

namespace {

// A street-map-like tile naming its z/x/y, so that a screenshot shows the tiles' order.
QByteArray drawnTile(const QString &path)
{
    QImage image(256, 256, QImage::Format_RGB32);
    image.fill(QColor(0xF2, 0xEF, 0xE9));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // The shapes are placed by the hash of the path, so neighbouring tiles look different while
    // one path gives the same picture throughout a run.
    const size_t seed = qHash(path);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xAA, 0xD3, 0xDF));
    painter.drawEllipse(QPointF(double(seed % 200), double((seed / 200) % 200)), 40, 28);
    painter.setBrush(QColor(0xC8, 0xE6, 0xB4));
    painter.drawRect(QRectF(double((seed / 7) % 180), double((seed / 11) % 180), 60, 44));
    painter.setPen(QPen(Qt::white, 6));
    painter.drawLine(0, int(seed % 256), 256, int((seed / 3) % 256));
    painter.drawLine(int((seed / 5) % 256), 0, int((seed / 13) % 256), 256);
    painter.setPen(QPen(QColor(0xF7, 0xC9, 0x7E), 4));
    painter.drawLine(0, 128, 256, 140);
    painter.setPen(QColor(0xC0, 0xB8, 0xA8));
    painter.setBrush(Qt::NoBrush);
    // With a thin pen the outline reaches one pixel past the given width, so 255 puts it on the
    // last row and column of the 256-pixel tile.
    painter.drawRect(0, 0, 255, 255);
    painter.setPen(QColor(0x80, 0x78, 0x70));
    painter.drawText(QRect(0, 0, 256, 24), Qt::AlignCenter, path);
    // The painter has to finish before the image is encoded below.
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QString gpsText(double latitude, double longitude)
{
    // Writes the whole value as degrees, with zero minutes and seconds, and puts the sign into the
    // hemisphere letter. For example -16.5 and -179.99 become "[16.5000000, 0, 0] S, [179.9900000,
    // 0, 0] W". Zero counts as north and east.
    const auto half = [](double value) { return QStringLiteral("[%1, 0, 0]").arg(std::abs(value), 0, 'f', 7); };
    return half(latitude) + (latitude < 0 ? QStringLiteral(" S, ") : QStringLiteral(" N, ")) + half(longitude)
           + (longitude < 0 ? QStringLiteral(" W") : QStringLiteral(" E"));
}

// The order of the members matters: the gallery is built over the state, and the workspace over
// the state, the gallery and the tile source. Members go in reverse order, so each one outlives
// those built on it.
struct Fixture {
    TestHome home;
    FakeHttpServer server;
    std::unique_ptr<PhotosScreenState> state;
    std::unique_ptr<PhotoGallery> gallery;
    std::unique_ptr<MapTileSource> tiles;
    std::unique_ptr<PhotoMapWorkspace> workspace;

    Fixture()
    {
        // Each path gets a picture, so no tile can be missing. The path, such as /11/1065/726.png,
        // is also the text drawn on the tile.
        server.setHandler([](const FakeHttpServer::Request &request) {
            FakeHttpServer::Answer answer{200, drawnTile(request.url.path()), "image/png"};
            // The 604800 seconds are seven days, so a tile stays fresh in the disk cache for the
            // whole run. secondViewUsesTheTileCache depends on this.
            answer.headers.append(std::pair<QByteArray, QByteArray>("Cache-Control", "max-age=604800"));
            return answer;
        });
        // The preferences store is one instance for the whole process, so every fixture writes the
        // address of its own server over the one left by the test before. The braces are filled in
        // for each tile.
        PreferencesStore::instance().setString(QString::fromLatin1(MapTileSource::kUrlTemplateKey),
                                               server.baseUrl() + QStringLiteral("/{z}/{x}/{y}.png"));
        PhotosScreenServices services;
        services.scheduler = std::make_shared<FakePhotoScheduler>();
        services.runner = std::make_shared<InlineWorkRunner>();
        state = std::make_unique<PhotosScreenState>(services);
        gallery = std::make_unique<PhotoGallery>(*state);
        tiles = std::make_unique<MapTileSource>(home.path(QStringLiteral("Cache/map_tiles")));
        workspace = std::make_unique<PhotoMapWorkspace>(*state, *gallery, nullptr, tiles.get());
        workspace->resize(1100, 700);
        workspace->show();
    }
    ~Fixture()
    {
        // The workspace was given a bare pointer to the tile source, so it must go first.
        workspace.reset();
        tiles.reset();
    }
    // Registers a photo in both places at once: its record in the catalog and the photo itself in
    // the index. The file is not created, and the map shows nothing new until the next refresh.
    // The location is free text, so it may be a place name, coordinates or empty.
    CofraPhoto add(const QString &name, const QString &location = {})
    {
        const CofraPhoto photo = photoAt(QStringLiteral("/library/") + name);
        PhotoCatalogMetadata record(photo.filePath);
        record.location = location;
        state->catalog.catalogByPath.insert(photo.filePath, record);
        state->library.indexedPhotos.append(photo);
        return photo;
    }
    // The catalog record keeps an empty location here, so the position can come only from the
    // assigned placement. This makes it a different kind of marker from a photo added with
    // gpsText.
    CofraPhoto placed(const QString &name, const QString &label, double latitude, double longitude)
    {
        const CofraPhoto photo = add(name);
        state->locations.assignedMapLocations.insert(photo.filePath, PhotoMapPlacement{label, latitude, longitude});
        return photo;
    }
    PhotoMapView &view() { return *workspace->view(); }
    QWidget *current() const { return workspace->findChild<QStackedLayout *>()->currentWidget(); }
    template <typename T>
    T *find(const QString &name) const
    {
        return workspace->findChild<T *>(name);
    }
    // The cluster holding the marker of the key, with its screen position.
    QPointF clusterOf(int size)
    {
        // The search goes by the number of markers in a cluster, and the first match wins, so a
        // test should have just one cluster of the size it asks for.
        for (const QList<int> &members : view().clusters())
            if (members.size() == size)
                return view().clusterPosition(members);
        // Stands for "no such cluster"; tests check x >= 0 before they tap.
        return {-1, -1};
    }
    // Passing true means the workspace is being entered, which chooses the camera afresh; false
    // redraws the page and keeps the camera where it is.
    void refresh(bool entering)
    {
        workspace->refresh(entering);
        settle();
    }
    void settle()
    {
        // Handling one event can post others, such as a new layout after a resize, so a few rounds
        // are run instead of one.
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();
    }
};

} // namespace

// Qt Test runs the private slots one by one. A slot ending in _data only supplies rows for the
// test of the same name, which then runs once for each row. Tests build their own Fixture, so no
// widget or selection carries over between them.
class TestPhotoMapWorkspace : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { applyApplicationTheme(); }

    void placeholderWithoutPoints()
    {
        Fixture f;
        f.add(QStringLiteral("plain.jpg"), QStringLiteral("Springfield"));
        // The text is well formed, but latitude ends at 90 degrees, so 95 must not give a point.
        // The photo before it fails for another reason: a place name holds no coordinates.
        f.add(QStringLiteral("beyond.jpg"), gpsText(95, 10));
        f.refresh(true);
        QCOMPARE(f.current()->objectName(), QStringLiteral("photoMapPlaceholder"));
        QCOMPARE(f.find<QLabel>(QStringLiteral("photoMapPlaceholderTitle"))->text(), QStringLiteral("Photo Map"));
        QVERIFY(f.find<QLabel>(QStringLiteral("photoMapPlaceholderText"))->text().startsWith(u"No photos with usable"));
        // While the placeholder stands in for the map, no tile may be asked for.
        QVERIFY(f.server.requests().isEmpty());
        saveScreenshot(f.workspace.get(), QStringLiteral("photo_map_placeholder"), 1100, 700);
    }

    void onePointStartsAtZoom11()
    {
        Fixture f;
        // A real photo file, so that the panel shows it.
        QImage picture(1600, 1000, QImage::Format_RGB32);
        picture.fill(QColor(0x6A, 0x8F, 0xB5));
        {
            // The inner block ends the painter before the picture is saved.
            QPainter painter(&picture);
            painter.fillRect(QRect(0, 600, 1600, 400), QColor(0x4E, 0x7A, 0x3A));
            painter.setBrush(QColor(0xF2, 0xD0, 0x6B));
            painter.drawEllipse(QPoint(1200, 250), 120, 120);
        }
        const QString file = f.home.path(QStringLiteral("Pictures/Zermatt 1987.jpg"));
        // Saving an image does not create missing folders.
        QDir().mkpath(QFileInfo(file).path());
        QVERIFY(picture.save(file, "JPEG"));
        PhotoCatalogMetadata record(file);
        record.location = gpsText(46.5, 7.25);
        f.state->catalog.catalogByPath.insert(file, record);
        f.state->library.indexedPhotos.append(photoAt(file));
        // The friendly name goes to the panel's heading, while the coordinates label still shows
        // the numbers from the record.
        f.state->locations.friendlyLocationByPath.insert(file, QStringLiteral("Zermatt, Valais"));
        f.refresh(true);
        QCOMPARE(f.current()->objectName(), QStringLiteral("photoMapBody"));
        // A single point has no extent to fit, so the view starts at a fixed zoom, centred on the
        // photo.
        QCOMPARE(f.view().camera().zoom, 11.0);
        QCOMPARE(f.view().camera().latitude, 46.5);
        QCOMPARE(f.find<QLabel>(QStringLiteral("photoMapCount"))->text(), QStringLiteral("1 mapped photo"));
        // A tap on the pin opens the single-photo panel; its close button shuts it.
        f.view().tapAt(f.view().toScreen(46.5, 7.25));
        QWidget *panel = f.find<QWidget>(QStringLiteral("photoMapPhotoPanel"));
        QVERIFY(panel);
        QCOMPARE(panel->width(), 310);
        QCOMPARE(f.find<QLabel>(QStringLiteral("photoMapPanelCoordinates2"))->text(),
                 QStringLiteral("46.50000, 7.25000"));
        QCOMPARE(f.find<ElidedLabel>(QStringLiteral("photoMapPanelHeading"))->text(),
                 QStringLiteral("Zermatt, Valais"));
        saveScreenshot(f.workspace.get(), QStringLiteral("photo_map_photo_panel"), 1100, 700);
        f.find<QToolButton>(QStringLiteral("photoMapPanelClose"))->click();
        f.settle();
        // Closing must clear the selection in the shared state as well as hide the panel. The
        // panel widget itself stays, hidden, and can still be found.
        QVERIFY(!f.state->locations.mapSelectedPhoto);
        QVERIFY(!f.find<QWidget>(QStringLiteral("photoMapPanel"))->isVisible());
    }

    // The first view shows every marker clear of the edges and the overlays: at zoom 4 when
    // they fit, a step or more out when the view is small for them, and again when it grows.
    void firstViewShowsEveryMarker_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QList<QPointF>>("places"); // latitude, longitude
        QTest::addColumn<double>("zoom");
        QTest::addColumn<double>("grownZoom"); // in a window of 1600x1000
        const QList<QPointF> norway = {{59.91, 10.75}, {60.39, 5.32}, {63.43, 10.39}};
        const QList<QPointF> europe = {{69.65, 18.96}, {41.90, 12.50}, {38.72, -9.14}};
        // These places lie within about 3.5 degrees of latitude and 5.5 of longitude, so even the
        // small window holds them at zoom 4. The larger window must not zoom in further.
        QTest::newRow("close places in a wide view") << QSize(1100, 700) << norway << 4.0 << 4.0;
        QTest::newRow("close places in a small window") << QSize(730, 400) << norway << 4.0 << 4.0;
        // These places span about 31 degrees of latitude and 28 of longitude. Each step out halves
        // the distances on screen: the small window needs two steps from zoom 4, the grown one a
        // single step.
        QTest::newRow("far places in a small window") << QSize(730, 400) << europe << 2.0 << 3.0;
    }
    void firstViewShowsEveryMarker()
    {
        QFETCH(QSize, size);
        QFETCH(QList<QPointF>, places);
        QFETCH(double, zoom);
        QFETCH(double, grownZoom);
        Fixture f;
        // The size is set before the refresh because the first camera is fitted to the size the
        // view has at that moment.
        f.workspace->resize(size);
        for (int i = 0; i < places.size(); ++i)
            f.placed(QStringLiteral("place %1.jpg").arg(i), QStringLiteral("Place %1").arg(i), places[i].x(),
                     places[i].y());
        f.refresh(true);
        // Returns a bool instead of using QVERIFY inside, since that macro leaves only the
        // function it stands in and the test would carry on.
        const auto inside = [&f, &places] {
            const double half = PhotoMapView::kMarkerSize / 2.0;
            // Shrinks the view by half a marker on every side, so a position inside this room has
            // its whole marker in view. The top loses the overlay strip as well.
            const QRectF room = QRectF(f.view().rect())
                                    .adjusted(half, PhotoMapView::kOverlayInset + half, -half, -half);
            for (const QPointF &place : places) {
                if (!room.contains(f.view().toScreen(place.x(), place.y())))
                    return false;
            }
            return true;
        };
        QVERIFY(inside());
        QCOMPARE(f.view().camera().zoom, zoom);
        // A larger window fits again from the first zoom; a camera the user moved stays.
        f.workspace->resize(1600, 1000);
        f.settle();
        QVERIFY(inside());
        QCOMPARE(f.view().camera().zoom, grownZoom);
        // From here on the camera counts as the user's own, so going back to the first size must
        // leave zoom 6 alone instead of fitting again.
        f.view().zoomAround(6, QPointF(100, 100));
        f.workspace->resize(size);
        f.settle();
        QCOMPARE(f.view().camera().zoom, 6.0);
    }

    void tightClusterOpensTheGroupPanel()
    {
        Fixture f;
        f.placed(QStringLiteral("b.jpg"), QStringLiteral("Cabin"), 45.0001, -110.0001);
        f.placed(QStringLiteral("a.jpg"), QStringLiteral("Cabin porch"), 45.0, -110.0);
        // The distant photo makes the first view wide, which leaves room to zoom in when the
        // cluster is tapped.
        f.add(QStringLiteral("far.jpg"), gpsText(30, -90));
        f.refresh(true);
        // The two cabins are 0.0001 degrees apart. With 256-pixel tiles that is about 0.6 pixels
        // even at zoom 13, so zooming cannot part them and the tap has to open the panel.
        const QPointF cluster = f.clusterOf(2);
        QVERIFY(cluster.x() >= 0);
        const double zoomBefore = f.view().camera().zoom;
        f.view().tapAt(cluster);
        f.settle();
        QVERIFY(f.find<QWidget>(QStringLiteral("photoMapGroupPanel")));
        QCOMPARE(f.find<QWidget>(QStringLiteral("photoMapGroupPanel"))->width(), 360);
        QCOMPARE(f.find<QLabel>(QStringLiteral("photoMapPosition"))->text(), QStringLiteral("1 of 2"));
        auto *previous = f.find<QToolButton>(QStringLiteral("photoMapPrevious"));
        QCOMPARE(previous->toolTip(), QStringLiteral("Previous photo"));
        QVERIFY(!previous->isEnabled());
        // On the first page the overlay arrow is absent, whereas the arrow in the paging row is
        // present but disabled.
        QVERIFY(!f.find<QToolButton>(QStringLiteral("photoMapOverlayPrevious")));
        QVERIFY(f.find<QToolButton>(QStringLiteral("photoMapNext"))->isEnabled());
        QCOMPARE(f.find<QPushButton>(QStringLiteral("photoMapBrowseAll"))->text(), QStringLiteral("Browse all 2"));
        // The view zooms in towards the cluster all the same.
        QVERIFY(f.view().camera().zoom > zoomBefore && f.view().camera().zoom <= 13.0);
        // Nothing selected yet: the photo shown before a page turn is not the selected one.
        QVERIFY(!f.state->locations.mapSelectedPhoto);

        // Turning the page is what selects a photo: the state now holds the one shown, and its
        // file name must match the panel's.
        f.find<QToolButton>(QStringLiteral("photoMapNext"))->click();
        f.settle();
        QCOMPARE(f.find<QLabel>(QStringLiteral("photoMapPosition"))->text(), QStringLiteral("2 of 2"));
        QVERIFY(!f.find<QToolButton>(QStringLiteral("photoMapNext"))->isEnabled());
        QVERIFY(f.find<QToolButton>(QStringLiteral("photoMapPrevious"))->isEnabled());
        QVERIFY(f.find<QToolButton>(QStringLiteral("photoMapOverlayPrevious")));
        QVERIFY(!f.find<QToolButton>(QStringLiteral("photoMapOverlayNext")));
        QVERIFY(f.state->locations.mapSelectedPhoto);
        QCOMPARE(f.find<ElidedLabel>(QStringLiteral("photoMapPanelFileName"))->text(),
                 f.state->locations.mapSelectedPhoto->fileName);
        // The photo files do not exist: the broken-image symbol.
        saveScreenshot(f.workspace.get(), QStringLiteral("photo_map_group_panel"), 1100, 700);
    }

    void markersRepeatAcrossTheAntimeridian_data()
    {
        QTest::addColumn<QList<double>>("longitudes");
        QTest::newRow("one marker beyond the antimeridian") << QList<double>{-179.99};
        // The numbers differ by almost 360, yet -179.99 is the same place as 180.01, so the
        // markers are only about 0.01 degrees apart.
        QTest::newRow("a marker either side") << QList<double>{-179.99, 179.9999};
    }
    void markersRepeatAcrossTheAntimeridian()
    {
        QFETCH(QList<double>, longitudes);
        Fixture f;
        for (qsizetype i = 0; i < longitudes.size(); ++i)
            f.add(QStringLiteral("p%1.jpg").arg(i), gpsText(-16.5, longitudes[i]));
        f.refresh(true);
        PhotoMapCamera camera = f.view().camera();
        camera.latitude = -16.5;
        // Seen from here the marker at -179.99 is 0.02 degrees to the east. At zoom 6 a degree is
        // 256 * 64 / 360, about 45.5 pixels, so it lies roughly one pixel from the centre. Without
        // wrapping it would be a whole world width away.
        camera.longitude = 179.99;
        camera.zoom = 6;
        f.view().setCamera(camera);
        // At zoom 6 the markers lie within a pixel or two east of the centre, in the copy of
        // the world the camera looks at: one cluster, drawn and hit there.
        const QRectF viewRect = f.view().rect();
        QCOMPARE(f.view().clusters().size(), 1);
        const QPointF at = f.view().clusterPosition(f.view().clusters().first());
        QVERIFY2(viewRect.contains(at), qPrintable(QStringLiteral("%1, %2").arg(at.x()).arg(at.y())));
        QVERIFY(std::abs(at.x() - viewRect.center().x()) < 3);
        const QPointF centre(f.view().width() / 2.0, f.view().height() / 2.0);
        // A lone marker is probed 20 pixels above its point, a cluster right at its position.
        const PhotoMapView::Hit hit = f.view().hitAt(longitudes.size() == 1 ? centre + QPointF(0, -20) : centre);
        QCOMPARE(hit.kind, longitudes.size() == 1 ? PhotoMapView::Hit::Marker : PhotoMapView::Hit::Cluster);
        QCOMPARE(hit.markerKeys.size(), longitudes.size());
        if (longitudes.size() > 1) {
            // A tap zooms to the cluster's bounds on this side of the world.
            f.view().tapAt(at);
            QVERIFY(f.view().camera().zoom > 6);
            // The remainder makes both ways of writing the longitude equal: 179.995 gives -0.005
            // and -179.995 gives 0.005.
            QVERIFY2(std::abs(std::remainder(f.view().camera().longitude - 180, 360)) < 0.1,
                     qPrintable(QString::number(f.view().camera().longitude)));
        }
        // Moved across the antimeridian, the marker follows the camera into that copy.
        camera.longitude = -179.995;
        f.view().setCamera(camera);
        QVERIFY(viewRect.contains(f.view().clusterPosition(f.view().clusters().first())));
    }

    // However short the map, the group panel's picture leaves its paging row, file name and
    // location lines clear; with room to spare the picture keeps its 4 : 3 frame.
    void groupPanelRowsStayClearOfThePicture_data()
    {
        QTest::addColumn<int>("height");
        QTest::newRow("tall") << 760;
        QTest::newRow("short") << 480;
        QTest::newRow("very short") << 300;
    }
    void groupPanelRowsStayClearOfThePicture()
    {
        QFETCH(int, height);
        // Inside the page the workspace gets what the window leaves it, below its layout's
        // minimum when the window is short.
        QWidget holder;
        holder.resize(1100, height);
        Fixture f;
        // The holder becomes the Qt parent while the fixture still owns the workspace. The holder
        // is declared before the fixture, so the workspace is deleted first and leaves its parent;
        // in the other order it would be deleted twice.
        f.workspace->setParent(&holder);
        f.workspace->setGeometry(0, 0, 1100, height);
        holder.show();
        // Both photos have the same coordinates, so a tap on that point brings up the group panel
        // rather than the single-photo one.
        f.add(QStringLiteral("harbour at dawn.jpg"), gpsText(60.15, 24.95));
        f.add(QStringLiteral("harbour at dusk.jpg"), gpsText(60.15, 24.95));
        f.refresh(true);
        f.view().tapAt(f.view().toScreen(60.15, 24.95));
        f.settle();
        QWidget *panel = f.find<QWidget>(QStringLiteral("photoMapGroupPanel"));
        QVERIFY(panel);
        // Gives positions in the panel's own coordinates, so that widgets nested at different
        // depths can be compared. A widget that is not found gives an empty rectangle; a missing
        // picture then fails the width check below.
        const auto box = [&](const QString &name) {
            QWidget *widget = f.find<QWidget>(name);
            return widget ? QRect(widget->mapTo(panel, QPoint(0, 0)), widget->size()) : QRect();
        };
        const QRect image = box(QStringLiteral("photoMapPanelImage"));
        const QRect position = box(QStringLiteral("photoMapPosition"));
        const QRect previous = box(QStringLiteral("photoMapPrevious"));
        const QRect name = box(QStringLiteral("photoMapPanelFileName"));
        const QRect gps = box(QStringLiteral("photoMapPanelCoordinates1"));
        const QRect open = box(QStringLiteral("photoMapOpenPhoto"));
        QCOMPARE(f.find<QLabel>(QStringLiteral("photoMapPanelCoordinates1"))->text(),
                 QStringLiteral("GPS location · embedded/original coordinates"));
        // QRect::bottom() is the last row inside the rectangle, so the strict comparison lets two
        // widgets touch but not overlap.
        QVERIFY2(image.bottom() < previous.top() && image.bottom() < position.top(),
                 qPrintable(QStringLiteral("picture to %1, paging from %2").arg(image.bottom()).arg(previous.top())));
        QVERIFY(previous.bottom() < name.top());
        QVERIFY(name.bottom() < gps.top());
        QVERIFY(gps.bottom() < open.top());
        // The width stays the same at every height; only the height of the picture may give way.
        // With a panel of 360 pixels the picture is 324 wide and, in the tall row, 324 * 3 / 4 =
        // 243 high.
        QCOMPARE(image.width(), PhotoMapWorkspace::kGroupPanelWidth - 36);
        if (height >= 700)
            QCOMPARE(image.height(), image.width() * 3 / 4);
        // The height is part of the file name, so the rows do not overwrite each other's pictures.
        holder.grab().save(
            QDir(TestHome::artifactsFolder()).filePath(QStringLiteral("photo_map_group_panel_%1.png").arg(height)));
    }

    void clusterAtOnePositionSpreads()
    {
        Fixture f;
        // A placement and a GPS photo at the same spot: two markers, one position.
        const CofraPhoto placed = f.placed(QStringLiteral("placed.jpg"), QStringLiteral("Cabin"), 45.0, -110.0);
        f.add(QStringLiteral("gps.jpg"), gpsText(45.0, -110.0));
        f.refresh(true);
        QCOMPARE(f.view().clusters().size(), 1);
        const double zoom = f.view().camera().zoom;
        f.view().tapAt(f.clusterOf(2));
        QVERIFY(f.view().spread());
        // No zoom can part markers at one position, so the tap spreads them and leaves the camera
        // as it was.
        QCOMPARE(f.view().camera().zoom, zoom);
        QCOMPARE(f.state->locations.mapSelectedGroup.size(), 2);
        // The spread markers answer taps of their own: the first is the placement.
        const QPointF centre = f.view().toScreen(45.0, -110.0);
        PhotoMapView::Hit hit;
        // Searches downwards in steps of 4 pixels, from 160 to 40 above the shared point, and
        // stops at the first hit. The exact layout of the spread is therefore not fixed by this
        // test.
        for (int dy = -120; dy <= 0 && hit.kind == PhotoMapView::Hit::None; dy += 4)
            hit = f.view().hitAt(centre + QPointF(0, dy - 40));
        QCOMPARE(hit.kind, PhotoMapView::Hit::Marker);
        // The key is made of the kind of marker and the position with six decimals, which tells
        // the placement from the GPS photo at the same spot.
        QCOMPARE(hit.markerKeys, QStringList{QStringLiteral("map-group:assigned:45.000000:-110.000000")});
        // The tap on the bare map folds them back.
        f.view().tapAt(QPointF(5, f.view().height() - 5));
        QVERIFY(!f.view().spread());
        Q_UNUSED(placed);
    }

    void wideClusterZoomsToItsBounds()
    {
        Fixture f;
        // The first two photos are 0.2 and 0.3 degrees apart. At zoom 4 that is only a few pixels,
        // so they form one cluster, but a closer zoom can part them.
        f.add(QStringLiteral("a.jpg"), gpsText(48.0, 11.0));
        f.add(QStringLiteral("b.jpg"), gpsText(48.2, 11.3));
        f.add(QStringLiteral("c.jpg"), gpsText(40.0, 2.0));
        f.refresh(true);
        QCOMPARE(f.view().camera().zoom, 4.0);
        const QPointF cluster = f.clusterOf(2);
        QVERIFY(cluster.x() >= 0);
        f.view().tapAt(cluster);
        // A cluster that zooming can part only moves the camera; nothing is selected.
        QVERIFY(f.state->locations.mapSelectedGroup.isEmpty());
        const double zoom = f.view().camera().zoom;
        QVERIFY2(zoom > 4 && zoom <= 13, qPrintable(QString::number(zoom)));
        // Both markers lie inside the view with the margin.
        for (const auto &[latitude, longitude] : {std::pair{48.0, 11.0}, std::pair{48.2, 11.3}}) {
            const QPointF at = f.view().toScreen(latitude, longitude);
            QVERIFY(at.x() >= 23 && at.x() <= f.view().width() - 23);
            QVERIFY(at.y() >= 23 && at.y() <= f.view().height() - 23);
        }
    }

    void resetNorthAndRedraws()
    {
        Fixture f;
        f.add(QStringLiteral("a.jpg"), gpsText(10, 10));
        f.add(QStringLiteral("b.jpg"), gpsText(20, 20));
        f.refresh(true);
        // Rotation, zoom and latitude are all moved away from the first view, so the test can tell
        // a reset of north from a full restart.
        PhotoMapCamera moved = f.view().camera();
        moved.rotation = 40;
        moved.zoom = 6.5;
        moved.latitude = 12;
        f.view().setCamera(moved);
        // A redraw of the page keeps the camera; entering the workspace again starts over.
        f.refresh(false);
        QCOMPARE(f.view().camera().rotation, 40.0);
        auto *compass = f.find<QToolButton>(QStringLiteral("photoMapResetNorth"));
        QCOMPARE(compass->toolTip(), QStringLiteral("Reset north"));
        QCOMPARE(compass->size(), QSize(44, 44));
        // QRect::right() is the last column inside, hence the extra 1. In a view 1100 wide the
        // button ends at column 1083, leaving 16 columns free.
        QCOMPARE(compass->geometry().topRight(), QPoint(f.view().width() - 16 - 1, 16));
        compass->click();
        QCOMPARE(f.view().camera().rotation, 0.0);
        QCOMPARE(f.view().camera().zoom, 6.5);
        QCOMPARE(f.view().camera().latitude, 12.0);
        // The zoom stays within 2 to 18.
        f.view().zoomAround(30, QPointF(100, 100));
        QCOMPARE(f.view().camera().zoom, 18.0);
        f.view().zoomAround(-3, QPointF(100, 100));
        QCOMPARE(f.view().camera().zoom, 2.0);
        f.refresh(true);
        QCOMPARE(f.view().camera().zoom, 4.0);
        // The centre is the plain middle in degrees, (10 + 20) / 2, and not the middle of the
        // projected map, which would be slightly further north.
        QCOMPARE(f.view().camera().latitude, 15.0);
    }

    void secondViewUsesTheTileCache()
    {
        Fixture f;
        f.add(QStringLiteral("one.jpg"), gpsText(46.5, 7.25));
        f.refresh(true);
        // Painting is what makes the view ask for tiles, so the widget is grabbed and the picture
        // thrown away.
        f.workspace->grab();
        // The first condition is needed because the number of requests under way is also zero
        // before any has begun.
        QTRY_VERIFY_WITH_TIMEOUT(!f.server.requests().isEmpty() && f.tiles->requestsUnderWay() == 0, 20000);
        // Paint again until every tile in view has come.
        for (int round = 0; round < 20 && f.tiles->requestsUnderWay() == 0; ++round) {
            // A paint may start further requests. When one starts none, the tiles in view are
            // there and the count taken below is final.
            f.workspace->grab();
            if (f.tiles->requestsUnderWay() == 0)
                break;
            QTRY_VERIFY_WITH_TIMEOUT(f.tiles->requestsUnderWay() == 0, 20000);
        }
        const qsizetype asked = f.server.requests().size();
        for (const FakeHttpServer::Request &request : f.server.requests())
            QVERIFY(request.headers.value("user-agent").startsWith("KeldmarkVeyra"));

        // A new workspace with a new tile source over the same cache folder.
        MapTileSource tiles(f.home.path(QStringLiteral("Cache/map_tiles")));
        PhotoMapWorkspace second(*f.state, *f.gallery, nullptr, &tiles);
        second.resize(1100, 700);
        second.refresh(true);
        second.grab();
        QTRY_VERIFY_WITH_TIMEOUT(tiles.requestsUnderWay() == 0, 20000);
        second.grab();
        QTRY_VERIFY_WITH_TIMEOUT(tiles.requestsUnderWay() == 0, 20000);
        // An unchanged count shows that the second view got its tiles from the disk cache.
        QCOMPARE(f.server.requests().size(), asked);
        // Zoom 11 has 2048 columns, and longitude 7.25 falls at (7.25 + 180) / 360 * 2048 =
        // 1065.2, so this tile is in the photo's own column.
        QVERIFY(!tiles.tile({11, 1065, 726}).isNull());
    }

    void screenshot()
    {
        Fixture f;
        // A family's trips: a cluster around a town, scattered pins, one group of many.
        for (int i = 0; i < 6; ++i)
            f.add(QStringLiteral("town %1.jpg").arg(i), gpsText(47.37 + i * 0.02, 8.54 + i * 0.03));
        for (int i = 0; i < 14; ++i)
            f.add(QStringLiteral("lake %1.jpg").arg(i), gpsText(46.0, 8.95));
        f.add(QStringLiteral("alps.jpg"), gpsText(46.55, 7.98));
        f.add(QStringLiteral("geneva.jpg"), gpsText(46.2, 6.14));
        f.placed(QStringLiteral("farm.jpg"), QStringLiteral("Grandma's farm"), 47.05, 8.31);
        f.add(QStringLiteral("basel.jpg"), gpsText(47.56, 7.59));
        f.refresh(true);
        // A fixed camera, slightly turned and between two whole zoom steps, keeps the scene the
        // same and shows how tiles look when scaled and rotated.
        PhotoMapCamera camera = f.view().camera();
        camera.zoom = 7.6;
        camera.latitude = 46.8;
        camera.longitude = 8.2;
        camera.rotation = 8;
        f.view().setCamera(camera);
        f.workspace->resize(1280, 800);
        for (int round = 0; round < 30; ++round) {
            f.workspace->grab();
            // The first round cannot end the loop, so the map is painted at least once more after
            // the first tiles have come.
            if (f.tiles->requestsUnderWay() == 0 && round > 0)
                break;
            QTRY_VERIFY_WITH_TIMEOUT(f.tiles->requestsUnderWay() == 0, 20000);
        }
        // The position is worked out through the turned camera, so the tap must find the group of
        // 14 at a rotation of 8 as well.
        f.view().tapAt(f.view().toScreen(46.0, 8.95));
        QVERIFY(f.find<QWidget>(QStringLiteral("photoMapGroupPanel")));
        const QString path = saveScreenshot(f.workspace.get(), QStringLiteral("photo_map"), 1280, 800);
        QVERIFY(QFile::exists(path));
    }
};

// Supplies main() with the application object the widgets need. The moc output is included after
// it because the class with Q_OBJECT is declared in a source file.
QTEST_MAIN(TestPhotoMapWorkspace)
#include "tst_photo_map_workspace.moc"
