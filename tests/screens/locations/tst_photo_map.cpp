/*
 * Checks the photo map from its data to its tiles. Photos from the index become points, either
 * from an assigned placement or from GPS text; points are grouped into markers, and taps on
 * markers or clusters change the selection in the shared screen state. The fixture sets up that
 * state without drawing anything, and tests that need markers call rebuild() after adding photos.
 * Pure functions for grouping, projection and clustering are tested directly on numbers. The tile
 * tests run a local HTTP server and a disk cache in the test home, and they set the URL template
 * before the source asks for tiles.
 */
#include "core/preferences.h"
#include "database/database_helper.h"
#include "locations/photo_map_geometry.h"
#include "locations/photo_map_tiles.h"
#include "photo_library/photo_filtering.h"
#include "screens/locations/photo_map.h"
#include "screens/photos/photo_gallery.h"
#include "screens/photos/photos_screen_state.h"
#include "support/fake_http_server.h"
#include "support/fake_photo_scheduler.h"
#include "support/photo_test_photos.h"
#include "support/test_home.h"

#include <QBuffer>
#include <QImage>
#include <QSignalSpy>
#include <QTest>

#include <random>

namespace {

// EXIF-style GPS text of a position.
QString gpsText(double latitude, double longitude)
{
    // The sign is dropped here and returns as the hemisphere letter. The whole value goes into the
    // degrees, with minutes and seconds zero: -33.9 as a latitude becomes "[33.9000000, 0, 0] S".
    const auto half = [](double value) {
        const double magnitude = std::abs(value);
        return QStringLiteral("[%1, 0, 0]").arg(magnitude, 0, 'f', 7);
    };
    return half(latitude) + (latitude < 0 ? QStringLiteral(" S, ") : QStringLiteral(" N, ")) + half(longitude)
           + (longitude < 0 ? QStringLiteral(" W") : QStringLiteral(" E"));
}

// The number only makes the file path distinct, so many points can share one position and still be
// different photos.
PhotoMapPoint gpsPoint(double latitude, double longitude, int n = 0)
{
    return PhotoMapPoint{false, QString(), photoAt(QStringLiteral("/p/%1.jpg").arg(n)), latitude, longitude};
}

PhotoMapPoint assignedPoint(double latitude, double longitude, int n = 0, const QString &label = QStringLiteral("X"))
{
    // Placed points use another folder than GPS points, so equal numbers do not give equal paths.
    return PhotoMapPoint{true, label, photoAt(QStringLiteral("/a/%1.jpg").arg(n)), latitude, longitude};
}

// Records the detail screens the map opens.
struct RecordingActions final : PhotoGalleryActions {
    // Holds the path opened and the size of the list passed along, which tells whether the map
    // handed over the whole index or just a marker's photos.
    QList<std::pair<QString, qsizetype>> opened;
    void openPhoto(const CofraPhoto &photo, const QList<CofraPhoto> &photos) override
    {
        opened.append({photo.filePath, photos.size()});
    }
};

// The state is declared before the gallery and the map that are built from it, so it is destroyed
// after them.
struct Fixture {
    TestHome home;
    std::shared_ptr<RecordingActions> actions = std::make_shared<RecordingActions>();
    std::unique_ptr<PhotosScreenState> state;
    std::unique_ptr<PhotoGallery> gallery;
    std::unique_ptr<PhotoMap> map;

    Fixture()
    {
        PhotosScreenServices services;
        services.scheduler = std::make_shared<FakePhotoScheduler>();
        services.runner = std::make_shared<InlineWorkRunner>();
        state = std::make_unique<PhotosScreenState>(services);
        gallery = std::make_unique<PhotoGallery>(*state, actions);
        map = std::make_unique<PhotoMap>(*state, *gallery);
    }
    // No file is written: the map tests need just the path and the location text. The record and
    // the index entry share the path, which is how one is found from the other.
    CofraPhoto add(const QString &name, const QString &location = {})
    {
        const CofraPhoto photo = photoAt(QStringLiteral("/library/") + name);
        PhotoCatalogMetadata record(photo.filePath);
        record.location = location;
        state->catalog.catalogByPath.insert(photo.filePath, record);
        state->library.indexedPhotos.append(photo);
        return photo;
    }
    // Inserts the placement as given, without a range check, so a test can plant a latitude such
    // as 91.
    void place(const CofraPhoto &photo, const QString &label, double latitude, double longitude)
    {
        state->locations.assignedMapLocations.insert(photo.filePath, PhotoMapPlacement{label, latitude, longitude});
    }
};

QByteArray pngTile(const QColor &colour)
{
    QImage image(256, 256, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    // QImage can write to a device only once it is open, and the bytes land in the array behind
    // the buffer.
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

class TestPhotoMap : public QObject {
    Q_OBJECT

private slots:
    // Columns are the points, the expected grid divisions, the exact number of assigned groups and
    // an upper bound for GPS groups, since random points need not fill every cell.
    void grouping_data()
    {
        QTest::addColumn<QList<PhotoMapPoint>>("points");
        QTest::addColumn<int>("divisions");
        QTest::addColumn<int>("assignedGroups");
        QTest::addColumn<int>("maxGpsGroups");

        // The fixed seed gives the same points on every run, so a failure can be repeated.
        std::mt19937 random(7);
        std::uniform_real_distribution<double> latitude(25, 49), longitude(-124, -67);
        QList<PhotoMapPoint> continent;
        for (int i = 0; i < 10'000; ++i)
            continent.append(gpsPoint(latitude(random), longitude(random), i));
        // With 20 divisions the cells are numbered 0 to 20, because the largest coordinate gets a
        // cell of its own. That makes at most 21 × 21 = 441 groups.
        QTest::newRow("10,000 GPS points over a continent") << continent << 20 << 0 << 441;

        QList<PhotoMapPoint> placements450;
        for (int i = 0; i < 450; ++i)
            placements450.append(assignedPoint(10 + i * 0.01, 20, i));
        // Steps of 0.01 degrees keep all 450 positions apart at six decimals, so each placement
        // forms its own group. No GPS points means no GPS groups.
        QTest::newRow("450 placements keep 20 divisions") << placements450 << 20 << 450 << 0;

        QList<PhotoMapPoint> placements451 = placements450;
        placements451.append(assignedPoint(30, 40, 450));
        for (int i = 0; i < 1000; ++i)
            placements451.append(gpsPoint(latitude(random), longitude(random), i));
        // One placement more drops the grid to 1 division. Cells then run from 0 to 1 on each
        // axis, so the 1,000 GPS points fit in at most 2 × 2 = 4 groups, while the 451 placements
        // stay separate.
        QTest::newRow("451 placements take the grid to 1 division") << placements451 << 1 << 451 << 4;

        QList<PhotoMapPoint> oneSpot;
        for (int i = 0; i < 50; ++i)
            oneSpot.append(gpsPoint(47.5, 8.25, i));
        // Both spans are zero here, so the grid has no width to divide. The 50 points must still
        // end up together in one cell.
        QTest::newRow("one spot") << oneSpot << 20 << 0 << 1;

        // The first two latitudes both print as 1.000000 and share a group although their labels
        // differ. The third prints as 1.000010 and stays apart, which makes two groups.
        QList<PhotoMapPoint> sameSixDecimals{assignedPoint(1.0000001, 2, 0, QStringLiteral("Home")),
                                             assignedPoint(1.0000004, 2, 1, QStringLiteral("House")),
                                             assignedPoint(1.00001, 2, 2)};
        QTest::newRow("placements equal to 6 decimals") << sameSixDecimals << 20 << 2 << 0;
    }
    void grouping()
    {
        QFETCH(QList<PhotoMapPoint>, points);
        QFETCH(int, divisions);
        QFETCH(int, assignedGroups);
        QFETCH(int, maxGpsGroups);
        const PhotoMapGrouping grouping = photo_map::groupPoints(points);
        QCOMPARE(grouping.divisions, divisions);
        int assigned = 0;
        int gps = 0;
        qsizetype total = 0;
        QList<int> seen;
        for (const PhotoMapGroup &group : grouping.groups) {
            // The key's prefix tells the two kinds of group apart; GPS groups have a bare
            // "column:row" key.
            const bool isAssigned = group.key.startsWith(u"assigned:");
            (isAssigned ? assigned : gps) += 1;
            for (int index : group.points) {
                // Never mixed, and every point in exactly one group, in point order.
                QCOMPARE(points[index].assigned, isAssigned);
                seen.append(index);
            }
            QVERIFY(std::is_sorted(group.points.cbegin(), group.points.cend()));
            total += group.points.size();
        }
        QCOMPARE(total, points.size());
        std::sort(seen.begin(), seen.end());
        // Equal totals and no repeated index after sorting together show that no point was lost or
        // counted twice. Either check alone would miss a lost point made up for by a repeated one.
        QCOMPARE(std::adjacent_find(seen.cbegin(), seen.cend()), seen.cend());
        QCOMPARE(assigned, assignedGroups);
        // The second half makes the bound strict at zero: a row with bound 0 must give no GPS
        // group, and any other row at least one.
        QVERIFY2(gps <= maxGpsGroups && (maxGpsGroups == 0) == (gps == 0), qPrintable(QString::number(gps)));
        if (QByteArray(QTest::currentDataTag()) == "one spot")
            QCOMPARE(grouping.groups.first().key, QStringLiteral("0:0"));
        if (QByteArray(QTest::currentDataTag()) == "placements equal to 6 decimals") {
            QCOMPARE(grouping.groups.first().key, QStringLiteral("assigned:1.000000:2.000000"));
            // Both points fall under the same rounded key; the group lists their positions in the
            // input list, not the photos.
            QCOMPARE(grouping.groups.first().points, (QList<int>{0, 1}));
        }
    }

    void groupKeysAreColumnThenRow()
    {
        // Longitude spans 0..20 and latitude 0..10: the point at (lat 10, lon 5) lies in
        // column 5 and row 20 (the largest coordinate falls into cell g).
        const QList<PhotoMapPoint> points{gpsPoint(0, 0, 0), gpsPoint(10, 20, 1), gpsPoint(10, 5, 2)};
        // Each axis is divided by its own span: a column is 20 / 20 = 1 degree wide and a row 10 /
        // 20 = 0.5 degrees high. Longitude 5 is therefore column 5, and latitude 10 is row 20.
        const PhotoMapGrouping grouping = photo_map::groupPoints(points);
        QStringList keys;
        for (const PhotoMapGroup &group : grouping.groups)
            keys.append(group.key);
        QCOMPARE(keys, (QStringList{QStringLiteral("0:0"), QStringLiteral("20:20"), QStringLiteral("5:20")}));
        // An empty list has no smallest or largest coordinate to build a grid from, and must
        // simply give no groups.
        QVERIFY(photo_map::groupPoints({}).groups.isEmpty());
    }

    void pointsTakePlacementsThenGps()
    {
        Fixture f;
        // This photo has both GPS text and a placement. The placement wins, and its label comes
        // out trimmed.
        const CofraPhoto placed = f.add(QStringLiteral("placed.jpg"), gpsText(10, 10));
        f.place(placed, QStringLiteral("  Lake House "), 45.5, -122.25);
        // A label of spaces makes the placement count as absent, so the point falls back to the
        // GPS position 33.5, -112 and not to 1, 1.
        const CofraPhoto blankLabel = f.add(QStringLiteral("blank.jpg"), gpsText(33.5, -112.0));
        f.place(blankLabel, QStringLiteral("  "), 1, 1);
        // Latitude 91 is out of range, so this placement is passed over too and the GPS text is
        // used.
        const CofraPhoto outOfRange = f.add(QStringLiteral("range.jpg"), gpsText(12, 13));
        f.place(outOfRange, QStringLiteral("Far"), 91, 0);
        f.add(QStringLiteral("plain.jpg"), QStringLiteral("Springfield"));
        // Latitude 95 is out of range as well, and with no placement to turn to this photo gets no
        // point.
        f.add(QStringLiteral("beyond.jpg"), gpsText(95, 10));
        const CofraPhoto named = f.add(QStringLiteral("named.jpg"), gpsText(-33.9, 151.2));
        // The friendly name is found by a key of both coordinates at three decimals, so -33.9 has
        // to be written as -33.900.
        f.state->locations.friendlyLocationByCoordinate.insert(QStringLiteral("-33.900,151.200"),
                                                               QStringLiteral("Sydney, New South Wales"));
        f.add(QStringLiteral("unindexed-record.jpg"));
        // Takes the photo just added out of the index and leaves its catalogue record in place.
        f.state->library.indexedPhotos.removeLast();

        const QList<PhotoMapPoint> points = f.map->mapPhotoPoints();
        // Six photos are left in the index. The plain place name and the latitude of 95 give no
        // point, and the other four come in index order.
        QCOMPARE(points.size(), 4);
        QCOMPARE(points[0].photo.filePath, placed.filePath);
        QVERIFY(points[0].assigned);
        QCOMPARE(points[0].label, QStringLiteral("Lake House"));
        QCOMPARE(points[0].latitude, 45.5);
        QCOMPARE(points[1].photo.filePath, blankLabel.filePath);
        QVERIFY(!points[1].assigned);
        // The position has been through text and back, so it is compared with a tolerance. Adding
        // 112 checks the longitude -112, and with it the sign taken from the letter W.
        QVERIFY(std::abs(points[1].latitude - 33.5) < 1e-9 && std::abs(points[1].longitude + 112.0) < 1e-9);
        QCOMPARE(points[2].photo.filePath, outOfRange.filePath);
        QVERIFY(!points[2].assigned);
        QCOMPARE(points[3].photo.filePath, named.filePath);
        QCOMPARE(points[3].label, QStringLiteral("Sydney, New South Wales"));
    }

    void markersAndTexts()
    {
        Fixture f;
        // The first two photos share one position and so one marker; the third is far enough away
        // for a marker of its own. The last has no GPS text and is on the map through its
        // placement alone.
        const CofraPhoto a = f.add(QStringLiteral("a.jpg"), gpsText(40, -105));
        f.add(QStringLiteral("b.jpg"), gpsText(40, -105));
        const CofraPhoto c = f.add(QStringLiteral("c.jpg"), gpsText(20, -80));
        const CofraPhoto d = f.add(QStringLiteral("d.jpg"));
        f.place(d, QStringLiteral("Grandma's farm"), 35, -90);
        f.map->rebuild();
        const QList<PhotoMapMarker> &markers = f.map->markers();
        QCOMPARE(markers.size(), 3);
        QCOMPARE(f.map->markerPhotos(markers[0].key).size(), 2);
        // The tooltip depends on the group: a count for several photos, a fixed text for a single
        // GPS photo without a name, and the label for a placement.
        QCOMPARE(markers[0].toolTip, QStringLiteral("2 photos in this area"));
        QCOMPARE(f.map->markerPhotos(markers[0].key).first().filePath, a.filePath);
        QCOMPARE(markers[1].toolTip, QStringLiteral("Photo location"));
        QCOMPARE(f.map->markerPhotos(markers[1].key).first().filePath, c.filePath);
        // A marker key is the group key behind "map-group:". For a placement the group key holds
        // the position at six decimals.
        QCOMPARE(markers[2].key, QStringLiteral("map-group:assigned:35.000000:-90.000000"));
        QCOMPARE(markers[2].toolTip, QStringLiteral("Grandma's farm"));
        QCOMPARE(f.map->markerPhotos(markers[2].key).size(), 1);
        // An unknown key gives an empty list, not an error.
        QVERIFY(f.map->markerPhotos(QStringLiteral("map-group:nothing")).isEmpty());

        QCOMPARE(photo_map::countChipText(1), QStringLiteral("1 mapped photo"));
        QCOMPARE(photo_map::countChipText(0), QStringLiteral("0 mapped photos"));
        QCOMPARE(photo_map::countChipText(4), QStringLiteral("4 mapped photos"));

        // Panel texts: an assigned photo shows its label and the placement; a GPS photo its
        // friendly label or "Photo Location".
        QCOMPARE(f.map->photoPanelHeading(d), QStringLiteral("Grandma's farm"));
        QCOMPARE(f.map->coordinateLines(d),
                 (QStringList{QStringLiteral("Assigned location · approximate map placement"),
                              QStringLiteral("35.00000, -90.00000")}));
        QCOMPARE(f.map->photoPanelHeading(c), QStringLiteral("Photo Location"));
        QCOMPARE(f.map->coordinateLines(c).first(), QStringLiteral("GPS location · embedded/original coordinates"));
        QCOMPARE(f.map->coordinateLines(c).last(), QStringLiteral("20.00000, -80.00000"));
        // The placed photo has a label, yet the group heading stays general. Further down it
        // changes as soon as the GPS photo gets a friendly name.
        QCOMPARE(f.map->groupPanelHeading({d, c}), QStringLiteral("Photos at this location"));
        // Changed after the last rebuild() on purpose: the headings look the name up when asked,
        // so a name that arrives late shows without new markers.
        f.state->locations.friendlyLocationByPath.insert(c.filePath, QStringLiteral("Havana"));
        QCOMPARE(f.map->photoPanelHeading(c), QStringLiteral("Havana"));
        QCOMPARE(f.map->groupPanelHeading({d, c}), QStringLiteral("Havana"));
        // A photo with neither a placement nor a GPS position gives no lines at all.
        QVERIFY(f.map->coordinateLines(photoAt(QStringLiteral("/none.jpg"))).isEmpty());
    }

    void initialCamera()
    {
        const PhotoMapCamera one = photo_map::initialCamera({gpsPoint(47.25, 8.5)});
        // A single point is shown close up, centred on itself.
        QCOMPARE(one.zoom, 11.0);
        QCOMPARE(one.latitude, 47.25);
        QCOMPARE(one.longitude, 8.5);
        const PhotoMapCamera two = photo_map::initialCamera({gpsPoint(10, 20), assignedPoint(30, 40)});
        // Several points start from a wider view at their middle: (10 + 30) / 2 = 20 for the
        // latitude and (20 + 40) / 2 = 30 for the longitude. GPS and placed points count alike.
        QCOMPARE(two.zoom, 4.0);
        QCOMPARE(two.latitude, 20.0);
        QCOMPARE(two.longitude, 30.0);
        QCOMPARE(two.rotation, 0.0);
    }

    void selectionAndPaging()
    {
        Fixture f;
        f.state->view.photoSort = QStringLiteral("name_a_z");
        // The photos go in as c, a, b, so a result in name order cannot come from the order of
        // adding.
        const CofraPhoto c = f.add(QStringLiteral("c.jpg"), gpsText(1, 1));
        const CofraPhoto a = f.add(QStringLiteral("a.jpg"), gpsText(1, 1));
        const CofraPhoto b = f.add(QStringLiteral("b.jpg"), gpsText(1, 1));
        f.map->rebuild();
        // The two spies separate a redraw of the side panel from a rebuild of the whole page.
        QSignalSpy panel(f.map.get(), &PhotoMap::panelRefresh);
        QSignalSpy rebuilt(f.state.get(), &PhotosScreenState::changed);

        f.map->tapMarker(f.map->markers().first().key);
        QCOMPARE(panel.size(), 1);
        // The counter in the state rises along with the signal, so both have to stay in step.
        QCOMPARE(f.state->locations.mapPanelRefresh, 1);
        QCOMPARE(f.state->locations.mapSelectedGroup.size(), 3);
        // Tapping a marker selects the group but no photo in it. With none selected, the index
        // below falls back to 0.
        QVERIFY(!f.state->locations.mapSelectedPhoto);
        QList<CofraPhoto> sorted = f.map->sortedGroup();
        QCOMPARE(sorted.size(), 3);
        QCOMPARE(sorted[0].filePath, a.filePath);
        QCOMPARE(sorted[2].filePath, c.filePath);
        const QString first = sorted.first().filePath;
        QCOMPARE(f.map->groupIndex(sorted), 0);

        // With three photos the valid positions are 0 to 2. Both -1 and 3 are ignored and redraw
        // nothing, which is why the panel count is still 1 below.
        f.map->showIndex(-1);
        f.map->showIndex(3);
        QCOMPARE(panel.size(), 1);
        f.map->showIndex(2);
        QCOMPARE(panel.size(), 2);
        QCOMPARE(f.state->locations.mapSelectedPhoto->filePath, sorted[2].filePath);
        QCOMPARE(f.map->groupIndex(f.map->sortedGroup()), 2);
        QCOMPARE(f.map->sortedGroup().first().filePath, first);
        // A selection redraws the panel only, never the page.
        QCOMPARE(rebuilt.size(), 0);

        // A single photo drops the group and its sorted copy; null closes the panel.
        f.map->selectMapPhoto(a);
        QVERIFY(f.state->locations.mapSelectedGroup.isEmpty());
        // The sorted copy and the record of what it was sorted from are cleared together, so a
        // later group cannot be answered from the old copy.
        QVERIFY(!f.state->locations.mapSortedGroupCache && !f.state->locations.mapSortedGroupSource);
        QCOMPARE(f.state->locations.mapSelectedPhoto->filePath, a.filePath);
        f.map->selectMapPhoto(std::nullopt);
        QVERIFY(!f.state->locations.mapSelectedPhoto);
        // Four steps reached the panel: the marker tap, showIndex(2), the single photo and the
        // closing null. The two positions out of range added nothing.
        QCOMPARE(f.state->locations.mapPanelRefresh, 4);
        Q_UNUSED(b);
    }

    void tightSpreadAcrossTheAntimeridian_data()
    {
        QTest::addColumn<QList<double>>("longitudes");
        QTest::addColumn<bool>("tight");
        // Plain subtraction gives 359.9998 degrees here, but across the 180 degree line the points
        // are just 0.0002 apart.
        QTest::newRow("either side of 180") << QList<double>{179.9999, -179.9999} << true;
        // The first longitude equals 180.00005 when counted on past the line, so the three lie
        // within 0.0001 degrees whatever their order.
        QTest::newRow("three across 180") << QList<double>{-179.99995, 179.99995, 180.0} << true;
        // The distance over the line is 0.0002 on either side, together 0.0004 and above the limit
        // of 0.0002.
        QTest::newRow("too wide across 180") << QList<double>{179.9998, -179.9998} << false;
        QTest::newRow("opposite sides of the world") << QList<double>{0.0, 180.0} << false;
        // A spread of 0.0002 still counts as tight, while 0.0003 in the next row does not.
        QTest::newRow("plain") << QList<double>{10.0, 10.0002} << true;
        QTest::newRow("plain too wide") << QList<double>{10.0, 10.0003} << false;
    }
    void tightSpreadAcrossTheAntimeridian()
    {
        QFETCH(QList<double>, longitudes);
        QFETCH(bool, tight);
        QList<std::pair<double, double>> positions;
        // Pairs hold latitude first. The latitude is the same for all points, so the longitudes
        // alone decide the result.
        for (const double longitude : longitudes)
            positions.append({-16.5, longitude});
        QCOMPARE(photo_map::tightSpread(positions), tight);
    }

    void clusterGestures()
    {
        Fixture f;
        const CofraPhoto a = f.add(QStringLiteral("a.jpg"));
        const CofraPhoto b = f.add(QStringLiteral("b.jpg"));
        const CofraPhoto c = f.add(QStringLiteral("c.jpg"));
        // A and B lie 0.00015 degrees of latitude and 0.0002 of longitude apart, which is within
        // the limit. C is 0.01 degrees north of A and far outside it.
        f.place(a, QStringLiteral("A"), 50.0, 10.0);
        f.place(b, QStringLiteral("B"), 50.00015, 10.0002);
        f.place(c, QStringLiteral("C"), 50.01, 10.0);
        f.map->rebuild();
        // This is a reference to the map's own list, so the keys are read from the markers of the
        // last rebuild().
        const QList<PhotoMapMarker> &markers = f.map->markers();
        QCOMPARE(markers.size(), 3);

        // Wider than 0.0002 degrees: the tap leaves the selection alone.
        f.map->tapCluster({markers[0].key, markers[2].key});
        QVERIFY(f.state->locations.mapSelectedGroup.isEmpty());
        // A tight cluster shows the photos of all its markers, each marker once.
        f.map->tapCluster({markers[0].key, markers[1].key, markers[0].key});
        // The first marker is passed twice but its photo is taken once: two photos, not three.
        QCOMPARE(f.state->locations.mapSelectedGroup.size(), 2);
        QCOMPARE(f.state->locations.mapSelectedGroup[0].filePath, a.filePath);
        QCOMPARE(f.state->locations.mapSelectedGroup[1].filePath, b.filePath);
        // A double tap shows the photos whatever the spread.
        f.map->doubleTapCluster({markers[0].key, markers[2].key});
        // The new selection replaces the one before it and is not added to it, so the size is
        // again 2.
        QCOMPARE(f.state->locations.mapSelectedGroup.size(), 2);
        QCOMPARE(f.state->locations.mapSelectedGroup[1].filePath, c.filePath);

        // A double tap on a single marker opens the detail screen over the whole index.
        f.map->doubleTapMarker(markers[1].key);
        QCOMPARE(f.actions->opened.size(), 1);
        // The list handed over has all 3 indexed photos, although the tapped marker stands for
        // one.
        QCOMPARE(f.actions->opened.first(), std::make_pair(b.filePath, qsizetype(3)));
        // A photo that has left the index opens nothing.
        f.map->openMapPhoto(photoAt(QStringLiteral("/library/gone.jpg")));
        // The count stays at 1: the photo is looked up in the index before anything is opened.
        QCOMPARE(f.actions->opened.size(), 1);
    }

    void showInPhotosAndBrowseAll()
    {
        Fixture f;
        const CofraPhoto a = f.add(QStringLiteral("Beach 01.jpg"), gpsText(1, 1));
        f.add(QStringLiteral("Beach 02.jpg"), gpsText(1, 1));
        // Starts from the map with an old search text, so that both the switch of workspace and
        // the replaced search can be seen.
        f.state->view.workspace = QStringLiteral("map");
        f.state->selection.searchText = QStringLiteral("old");
        f.map->rebuild();
        f.map->tapMarker(f.map->markers().first().key);
        // Picks a photo inside the group, so both parts of the selection are set and the checks
        // below can show that both are cleared.
        f.map->showIndex(1);
        QSignalSpy rebuilt(f.state.get(), &PhotosScreenState::changed);
        f.map->showInPhotos(a);
        // The workspace, the search text and the selection change together under a single page
        // rebuild, not one for each.
        QCOMPARE(rebuilt.size(), 1);
        QCOMPARE(f.state->view.workspace, QStringLiteral("photos"));
        QCOMPARE(f.state->selection.searchText, QStringLiteral("Beach 01.jpg"));
        QVERIFY(f.state->locations.mapSelectedGroup.isEmpty());
        QVERIFY(!f.state->locations.mapSelectedPhoto);

        f.state->view.workspace = QStringLiteral("map");
        // The markers are still there after leaving the map, so the tap works without another
        // rebuild().
        f.map->tapMarker(f.map->markers().first().key);
        f.map->browseAll();
        QCOMPARE(f.state->view.workspace, QStringLiteral("photos"));
        // Browsing all photos leaves the search text as it was; it still holds the name set by
        // showInPhotos.
        QCOMPARE(f.state->selection.searchText, QStringLiteral("Beach 01.jpg"));
        QVERIFY(f.state->locations.mapSelectedGroup.isEmpty());
    }

    void geometry()
    {
        // The projection's round trip and the clustering radius.
        const QPointF pixel = map_geometry::project(51.5, -0.12, 11);
        // Mind the order: project takes latitude then longitude, while unproject returns a point
        // with the longitude in x and the latitude in y.
        const QPointF back = map_geometry::unproject(pixel, 11);
        QVERIFY(std::abs(back.x() + 0.12) < 1e-9 && std::abs(back.y() - 51.5) < 1e-9);
        // At zoom 0 the world is one tile of 256 pixels, so latitude 0, longitude 0 lies in its
        // middle at 128, 128.
        QCOMPARE(map_geometry::project(0, 0, 0), QPointF(128, 128));

        // Points join a cluster when closer than 32 pixels to it: 31.9 joins the first point, and
        // so does (20, 20) at about 28.3. The points at 100 and 132 are exactly 32 apart and stay
        // separate.
        const QList<QList<int>> clusters = map_geometry::cluster(
            {QPointF(0, 0), QPointF(31.9, 0), QPointF(100, 0), QPointF(132, 0), QPointF(20, 20)});
        QCOMPARE(clusters, (QList<QList<int>>{{0, 1, 4}, {2}, {3}}));

        // The fit leaves the margin and stops at the cap.
        const double zoom = map_geometry::fitZoom({QPointF(10, 50), QPointF(11, 50)}, QSizeF(548, 400), 24, 13);
        // The margin of 24 on both sides leaves 548 - 48 = 500 pixels of width. The two points
        // have the same latitude, so the width alone sets the zoom.
        const double span = map_geometry::project(50, 11, zoom).x() - map_geometry::project(50, 10, zoom).x();
        QVERIFY(std::abs(span - 500) < 1e-6);
        // Points 0.00001 degrees apart would need a far higher zoom to fill the width, so the cap
        // of 13 decides.
        QCOMPARE(map_geometry::fitZoom({QPointF(10, 50), QPointF(10.00001, 50)}, QSizeF(548, 400), 24, 13), 13.0);
    }

    void tiles()
    {
        TestHome home;
        FakeHttpServer server;
        QList<QByteArray> agents;
        bool holding = true;
        // The handler captures by reference, so it reads the holding flag anew for each request.
        // Both captured variables must outlive the handler's use by the server.
        server.setHandler([&](const FakeHttpServer::Request &request) {
            agents.append(request.headers.value("user-agent"));
            FakeHttpServer::Answer answer{200, pngTile(Qt::darkGreen), "image/png", holding};
            // 604800 seconds are seven days, so the copies on disk are still fresh when the second
            // source asks for them.
            answer.headers.append(std::pair<QByteArray, QByteArray>("Cache-Control", "max-age=604800"));
            return answer;
        });
        PreferencesStore::instance().setString(QString::fromLatin1(MapTileSource::kUrlTemplateKey),
                                               server.baseUrl() + QStringLiteral("/tiles/{z}/{x}/{y}.png"));
        const QString cacheFolder = home.path(QStringLiteral("Cache/map_tiles"));
        // A key is zoom, column, row. These four are one full row of zoom 2, whose columns run
        // from 0 to 3.
        QList<MapTileSource::Key> keys;
        for (int x = 0; x < 4; ++x)
            keys.append({2, x, 1});

        {
            MapTileSource source(cacheFolder);
            QSignalSpy ready(&source, &MapTileSource::tileReady);
            source.want(keys);
            // At most two requests are under way at a time.
            QTRY_COMPARE_WITH_TIMEOUT(server.heldCount(), 2, 10000);
            // Four tiles were wanted; two requests are held by the server and the other two wait
            // their turn in the source.
            QCOMPARE(source.requestsUnderWay(), 2);
            // Has to come before the release: the answers let the remaining two requests start,
            // and these would be held as well if the flag were still set.
            holding = false;
            server.releaseHeld();
            QTRY_COMPARE_WITH_TIMEOUT(ready.size(), 4, 10000);
            QCOMPARE(server.requests().size(), 4);
            QCOMPARE(server.requests().first().url.path(), QStringLiteral("/tiles/2/0/1.png"));
            for (const QByteArray &agent : agents)
                QVERIFY(agent.startsWith("KeldmarkVeyra"));
            QCOMPARE(source.tile(keys[3]).pixelColor(5, 5), QColor(Qt::darkGreen));
            // In memory: wanting them again asks nothing.
            source.want(keys);
            // Checked straight after want(), with no wait in between, so a request started for a
            // tile already in memory would show.
            QCOMPARE(source.requestsUnderWay(), 0);
        }
        // A second view (a new source over the same disk cache) gets the tiles without a
        // request.
        {
            MapTileSource source(cacheFolder);
            QSignalSpy ready(&source, &MapTileSource::tileReady);
            source.want(keys);
            QTRY_COMPARE_WITH_TIMEOUT(ready.size(), 4, 10000);
            // The total is still the 4 requests of the first source, so these tiles came from
            // disk.
            QCOMPARE(server.requests().size(), 4);
            QVERIFY(!source.tile(keys[0]).isNull());
        }
        // A server that fails leaves the tile blank and asks again only after a while.
        server.setHandler([](const FakeHttpServer::Request &) { return FakeHttpServer::Answer{503, "busy"}; });
        {
            // A different folder is needed, or the disk cache of the earlier sources would answer
            // before the failing server is asked.
            MapTileSource source(home.path(QStringLiteral("Cache/other")));
            QSignalSpy ready(&source, &MapTileSource::tileReady);
            source.want({keys[0]});
            // tileReady also reports a failed tile, so whoever waits for it must still check
            // whether the image is null.
            QTRY_COMPARE_WITH_TIMEOUT(ready.size(), 1, 10000);
            QVERIFY(source.tile(keys[0]).isNull());
            // Counted after the first failure, so the check below concerns the second want()
            // alone.
            const qsizetype asked = server.requests().size();
            source.want({keys[0]});
            QCOMPARE(source.requestsUnderWay(), 0);
            QCOMPARE(server.requests().size(), asked);
        }
    }

    void offlineTilesComeFromTheCacheHoweverOld()
    {
        TestHome home;
        const QString cacheFolder = home.path(QStringLiteral("Cache/map_tiles"));
        const MapTileSource::Key key{3, 2, 5};
        {
            // The server lives in this inner block. Locals are destroyed in reverse order, so the
            // source goes first and the server right after it, before the second source is made.
            FakeHttpServer server;
            server.setHandler([](const FakeHttpServer::Request &) {
                FakeHttpServer::Answer answer{200, pngTile(Qt::darkBlue), "image/png"};
                // An age of 0 makes the stored copy stale at once. The second source therefore
                // cannot pass it off as fresh and has to cope with a server that no longer
                // answers.
                answer.headers.append(std::pair<QByteArray, QByteArray>("Cache-Control", "max-age=0"));
                answer.headers.append(
                    std::pair<QByteArray, QByteArray>("Last-Modified", "Mon, 01 Jan 2024 00:00:00 GMT"));
                return answer;
            });
            PreferencesStore::instance().setString(QString::fromLatin1(MapTileSource::kUrlTemplateKey),
                                                   server.baseUrl() + QStringLiteral("/{z}/{x}/{y}.png"));
            MapTileSource source(cacheFolder);
            QSignalSpy ready(&source, &MapTileSource::tileReady);
            source.want({key});
            QTRY_COMPARE_WITH_TIMEOUT(ready.size(), 1, 10000);
            QVERIFY(!source.tile(key).isNull());
        }
        // The server is gone: the stale copy is shown rather than a blank tile.
        MapTileSource source(cacheFolder);
        QSignalSpy ready(&source, &MapTileSource::tileReady);
        source.want({key});
        QTRY_COMPARE_WITH_TIMEOUT(ready.size(), 1, 10000);
        // The colour shows that the tile is the stored copy, since no server is left to send one.
        QCOMPARE(source.tile(key).pixelColor(3, 3), QColor(Qt::darkBlue));
    }

    void sourceDroppedWithRequestsUnderWay()
    {
        TestHome home;
        FakeHttpServer server;
        // The last argument holds every answer, so the requests stay open until the test releases
        // them.
        server.setHandler([](const FakeHttpServer::Request &) {
            return FakeHttpServer::Answer{200, pngTile(Qt::red), "image/png", true};
        });
        PreferencesStore::instance().setString(QString::fromLatin1(MapTileSource::kUrlTemplateKey),
                                               server.baseUrl() + QStringLiteral("/{z}/{x}/{y}.png"));
        // Kept behind a pointer so that the source can be destroyed in the middle of the test.
        auto source = std::make_unique<MapTileSource>(home.path(QStringLiteral("Cache/map_tiles")));
        // Three tiles are wanted, so with two requests under way one is still waiting when the
        // source goes.
        source->want({{4, 1, 1}, {4, 2, 1}, {4, 3, 1}});
        QTRY_COMPARE_WITH_TIMEOUT(server.heldCount(), 2, 10000);
        source.reset();
        server.releaseHeld();
        // Gives the released answers time to arrive after their source is gone. A crash on a late
        // reply would show here.
        QTest::qWait(50);
        // The third tile was never asked for: the waiting list ended with the source.
        QCOMPARE(server.requests().size(), 2);
    }

    void tileUrls()
    {
        TestHome home;
        // With no template stored, the default applies. The tile tests above store their own, so
        // this holds only if that setting does not carry over into this test.
        QCOMPARE(MapTileSource::urlTemplate(), QStringLiteral("https://tile.openstreetmap.org/{z}/{x}/{y}.png"));
        // The key 5, 17, 11 fills the placeholders as zoom, column and row in that order.
        QCOMPARE(MapTileSource::tileUrl(MapTileSource::urlTemplate(), {5, 17, 11}),
                 QUrl(QStringLiteral("https://tile.openstreetmap.org/5/17/11.png")));
    }
};

// Creates a QCoreApplication without a GUI, which is enough for signals, timers, network requests
// and QImage. A test that makes a widget or a QPixmap would need QTEST_MAIN instead.
QTEST_GUILESS_MAIN(TestPhotoMap)
#include "tst_photo_map.moc"
