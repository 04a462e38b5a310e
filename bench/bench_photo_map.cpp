// The photo map's hot paths: the grid grouping of 100,000 points (a library with GPS on
// most photos and a few hundred assigned placements) against a plain loop that buckets
// the same points on the same grid; a whole redraw of the workspace's data over a library
// of 100,000 photos (points from the catalog's GPS texts, groups, markers) against the same
// plain bucketing of positions already parsed; and one frame of the map after a pan with 450 markers
// on screen over tiles in memory, against plain painting of the same tiles and marker
// faces at the same places. Targets: grouping under 50 ms, a frame under 16 ms.

#include "bench_report.h"
#include "core/scheduler.h"
#include "core/sql/sql_factory.h"
#include "core/standard_folders.h"
#include "locations/photo_map_geometry.h"
#include "locations/photo_map_tiles.h"
#include "screens/locations/photo_map.h"
#include "screens/locations/photo_map_view.h"
#include "screens/photos/photo_gallery.h"
#include "screens/photos/photos_screen_state.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <map>
#include <random>

namespace {

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The fixed seed gives the same points on each run with the same standard library. Latitude is
// drawn before longitude from one generator, so swapping the two lines changes the whole set.
const QList<PhotoMapPoint> &libraryPoints()
{
    static const QList<PhotoMapPoint> points = [] {
        const int count = bench::sizeFromEnvironment("KV_BENCH_PHOTOS", 100'000);
        std::mt19937 random(11);
        std::uniform_real_distribution<double> latitude(25, 49), longitude(-124, -67);
        QList<PhotoMapPoint> list;
        list.reserve(count);
        for (int i = 0; i < count; ++i) {
            PhotoMapPoint point;
            point.photo.filePath = QStringLiteral("/library/%1.jpg").arg(i);
            point.assigned = i % 400 == 0; // 250 placements per 100,000
            point.label = point.assigned ? QStringLiteral("Place") : QString();
            point.latitude = latitude(random);
            point.longitude = longitude(random);
            list.append(point);
        }
        return list;
    }();
    return points;
}

// The baseline: the same passes (20, 10, 5, 2, 1 divisions until 450 groups or fewer), the
// cells in a std::map, the placements by their rounded position.
std::pair<size_t, int> plainGrouping(const QList<PhotoMapPoint> &points)
{
    // The start values lie far outside any degree, so the first point replaces them. With no
    // points the extents come out negative, the floor below takes over, and the result is 0 groups
    // at 20 divisions.
    double minLat = 1e9, maxLat = -1e9, minLon = 1e9, maxLon = -1e9;
    for (const PhotoMapPoint &p : points) {
        minLat = std::min(minLat, p.latitude);
        maxLat = std::max(maxLat, p.latitude);
        minLon = std::min(minLon, p.longitude);
        maxLon = std::max(maxLon, p.longitude);
    }
    // Integer halving gives 20, 10, 5, 2, 1, and max() keeps the divisor from reaching 0. The
    // return at g < 2 ends the loop even if there are still too many groups.
    for (int g = 20;; g = std::max(g / 2, 1)) {
        // The lower limit avoids a division by zero when all points share a latitude or a
        // longitude.
        const double h = std::max((maxLat - minLat) / g, 0.000001);
        const double w = std::max((maxLon - minLon) / g, 0.000001);
        // Both maps start empty on each pass, because a new cell size puts the points in other
        // cells.
        std::map<std::pair<long long, long long>, std::vector<int>> cells;
        std::map<std::pair<long long, long long>, std::vector<int>> placements;
        for (int i = 0; i < int(points.size()); ++i) {
            const PhotoMapPoint &p = points[i];
            // Placements ignore the grid: they merge when their positions round to the same
            // millionth of a degree, so latitudes 40.1234561 and 40.1234564 count as one. Their
            // number is the same on each pass, so it uses up a fixed part of the 450.
            if (p.assigned)
                placements[{std::llround(p.latitude * 1e6), std::llround(p.longitude * 1e6)}].push_back(i);
            else
                cells[{(long long)std::floor((p.longitude - minLon) / w),
                       (long long)std::floor((p.latitude - minLat) / h)}]
                    .push_back(i);
        }
        // With 100,000 points, 20 divisions fill about 400 cells, and 250 placements bring that to
        // about 650, too many. Ten divisions give at most 11 x 11 cells, the extra row and column
        // coming from points on the upper edge, so the loop stops there.
        if (cells.size() + placements.size() <= 450 || g < 2)
            return {cells.size() + placements.size(), g};
    }
}

// Times both sides in the same iteration, one after the other, but hands only our time to the
// library. The ratio is total over total, and the printed time is the mean.
void BM_MapGrouping100k(benchmark::State &state)
{
    const QList<PhotoMapPoint> &points = libraryPoints();
    bench::printBaseline("BM_MapGrouping100k", "the same passes as a plain std::map bucketing");
    double ours = 0;
    double baseline = 0;
    int rounds = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        const PhotoMapGrouping grouping = photo_map::groupPoints(points);
        const double s = secondsSince(start);
        ours += s;
        start = std::chrono::steady_clock::now();
        const auto [plainGroups, plainDivisions] = plainGrouping(points);
        baseline += secondsSince(start);
        ++rounds;
        // Compares the number of groups and the divisions reached, not which photos are in which
        // group.
        if (size_t(grouping.groups.size()) != plainGroups || grouping.divisions != plainDivisions)
            state.SkipWithError("the grouping and the baseline disagree");
        state.SetIterationTime(s);
    }
    state.counters["ratio"] = ours / baseline;
    bench::printRatio("BM_MapGrouping100k", ours / baseline, 0);
    bench::printTime("BM_MapGrouping100k", ours / rounds, 0.050);
}

// Callbacks are dropped and the clock stays at 0, so nothing delayed can fire during a redraw.
class IdleScheduler final : public Scheduler {
public:
    TimerId start(qint64, std::function<void()>) override { return ++m_next; }
    void cancel(TimerId) override {}
    qint64 nowMilliseconds() const override { return 0; }

private:
    TimerId m_next = 0;
};

QTemporaryDir &workDir()
{
    static QTemporaryDir dir;
    return dir;
}

// Turns the shared points back into a library, with placements for the assigned ones and GPS texts
// for the rest, so that a redraw goes through the page's own data. The page is declared before the
// gallery and the map, which hold on to it, and so is destroyed after them.
void BM_MapRedraw100k(benchmark::State &state)
{
    PhotosScreenServices services;
    services.scheduler = std::make_shared<IdleScheduler>();
    services.runner = std::make_shared<InlineWorkRunner>();
    PhotosScreenState page(services);
    PhotoGallery gallery(page);
    PhotoMap map(page, gallery);
    QList<PhotoMapPoint> parsed;
    for (const PhotoMapPoint &point : libraryPoints()) {
        page.library.indexedPhotos.append(point.photo);
        PhotoCatalogMetadata record(point.photo.filePath);
        // An assigned photo still gets a catalog record below, but with no location text; its
        // position comes from the placement alone.
        if (point.assigned) {
            page.locations.assignedMapLocations.insert(point.photo.filePath,
                                                       PhotoMapPlacement{point.label, point.latitude, point.longitude});
        } else {
            // Whole seconds, as the files' EXIF gives them.
            const auto half = [](double value, char positive, char negative) {
                // The sign goes into the letter, so the parts are worked out from the absolute
                // value. A latitude of 40.5083 gives 40 degrees, 30 minutes and 29.88 seconds,
                // written "[40, 30, 30] N".
                const double magnitude = std::abs(value);
                const int degrees = int(magnitude);
                const int minutes = int((magnitude - degrees) * 60);
                const double seconds = std::round(((magnitude - degrees) * 60 - minutes) * 60);
                return QStringLiteral("[%1, %2, %3] %4")
                    .arg(degrees)
                    .arg(minutes)
                    .arg(seconds)
                    .arg(QChar(value < 0 ? negative : positive));
            };
            record.location = half(point.latitude, 'N', 'S') + QStringLiteral(", ") + half(point.longitude, 'E', 'W');
        }
        page.catalog.catalogByPath.insert(record.filePath, record);
    }
    map.rebuild(); // the first redraw parses every text once
    // The baseline must take the map's positions, not libraryPoints(): rounding to whole seconds
    // moved them slightly, which could put a point in another cell and change the count.
    parsed = map.points();
    bench::printBaseline("BM_MapRedraw100k", "the same plain bucketing of the parsed positions");
    double ours = 0;
    double baseline = 0;
    int rounds = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        map.rebuild();
        const double s = secondsSince(start);
        ours += s;
        start = std::chrono::steady_clock::now();
        const auto [plainGroups, plainDivisions] = plainGrouping(parsed);
        baseline += secondsSince(start);
        ++rounds;
        // The map must show one marker per group and have settled on the same divisions as the
        // baseline.
        if (size_t(map.markers().size()) != plainGroups || map.grouping().divisions != plainDivisions)
            state.SkipWithError("the redraw and the baseline disagree");
        state.SetIterationTime(s);
    }
    state.counters["ratio"] = ours / baseline;
    bench::printRatio("BM_MapRedraw100k", ours / baseline, 0);
    bench::printTime("BM_MapRedraw100k", ours / rounds, 0.050);
}

// The hue steps by 37 degrees with n, so tiles next to each other differ in colour. The
// premultiplied format is the one Qt's raster painter handles fastest.
QImage tileImage(int n)
{
    QImage image(256, 256, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor::fromHsv((n * 37) % 360, 40, 235));
    return image;
}

void BM_MapFrame450Markers(benchmark::State &state)
{
    QTemporaryDir cache;
    MapTileSource tiles(cache.path());
    // Zoom 6 is also written out as a plain 6 in the tile keys and the plain painting below;
    // change them together.
    PhotoMapCamera camera;
    camera.latitude = 40;
    camera.longitude = -95;
    camera.zoom = 6;
    PhotoMapView view(tiles, camera);
    // The plain painting's 640 and 400 are half of this size.
    view.resize(1280, 800);
    // 450 markers on a 30 x 15 lattice of the view, 40 pixels apart: none cluster.
    QList<PhotoMapView::Marker> markers;
    {
        view.setCamera(camera);
        for (int row = 0; row < 15; ++row) {
            for (int column = 0; column < 30; ++column) {
                // Offsets run from -580 to 580 across and from -315 to 315 down, so the whole
                // lattice fits in the 1280 x 800 view with room for the faces.
                const QPointF world = map_geometry::project(camera.latitude, camera.longitude, camera.zoom)
                                      + QPointF((column - 15) * 40.0 + 20, (row - 7) * 45.0);
                const QPointF lonLat = map_geometry::unproject(world, camera.zoom);
                // unproject() returns longitude in x and latitude in y, hence the swapped order.
                // As 30 is a multiple of 5, the value 1 falls in whole columns (0, 5, 10 and so
                // on), 90 markers in all; the others get 2 to 31.
                markers.append({QStringLiteral("m%1").arg(markers.size()), lonLat.y(), lonLat.x(),
                                (row * 30 + column) % 5 == 0 ? 1 : 2 + column, QString()});
            }
        }
    }
    view.setMarkers(markers);
    // Every tile in reach in memory.
    const QPointF centreTile = map_geometry::project(camera.latitude, camera.longitude, 6) / 256;
    // Puts in 11 x 11 tiles around the centre. Five tiles are 1280 pixels, enough for the 760
    // pixels painted to each side plus the 180 pixels the whole run pans.
    for (int x = int(centreTile.x()) - 5; x <= int(centreTile.x()) + 5; ++x)
        for (int y = int(centreTile.y()) - 5; y <= int(centreTile.y()) + 5; ++y)
            tiles.put({6, x, y}, tileImage(x + y));
    // The baseline paints one face per marker, so the two do the same work only while no markers
    // merge.
    if (view.clusters().size() != 450)
        state.SkipWithError("the lattice markers cluster");

    QImage frame(view.size(), QImage::Format_ARGB32_Premultiplied);
    QImage plain(view.size(), QImage::Format_ARGB32_Premultiplied);
    bench::printBaseline("BM_MapFrame450Markers", "plain painting of the same tiles and faces at the same places");
    double ours = 0;
    double baseline = 0;
    int rounds = 0;
    // A new pixmap's contents are undefined until filled. Painting a transparent one still goes
    // through drawPixmap() for each marker.
    QPixmap pin(58, 58);
    pin.fill(Qt::transparent);
    for (auto _ : state) {
        // A pan of 3 pixels.
        PhotoMapCamera next = view.camera();
        // The pan is made in world pixels and turned back into degrees. It starts from the view's
        // current camera, so the steps add up and each frame is drawn at a new place.
        const QPointF centre = map_geometry::project(next.latitude, next.longitude, next.zoom) + QPointF(3, 0);
        const QPointF lonLat = map_geometry::unproject(centre, next.zoom);
        next.latitude = lonLat.y();
        next.longitude = lonLat.x();
        auto start = std::chrono::steady_clock::now();
        // Moving the camera is timed along with the painting, as both are part of a frame after a
        // pan.
        view.setCamera(next);
        view.render(&frame);
        const double s = secondsSince(start);
        ours += s;

        start = std::chrono::steady_clock::now();
        {
            // The inner block ends the painter before the clock is read, so finishing the painting
            // counts for the baseline too.
            QPainter painter(&plain);
            // Zoom 6 has 64 tiles around the world. Columns wrap in two steps because the
            // remainder of a negative number is negative in C++: -1 becomes 63. Rows do not wrap.
            const int count = 1 << 6;
            const QPointF c = map_geometry::project(next.latitude, next.longitude, 6);
            // Moves the origin so that the camera's world position lands in the middle of the
            // image, and tiles and pins can be drawn at world coordinates.
            painter.translate(640 - c.x(), 400 - c.y());
            // 760 is half the width plus a margin of 120. A centre x of 3868 gives columns 12 to
            // 18. floor() comes before the cast, which alone would round negative values towards
            // zero.
            for (int x = int(std::floor((c.x() - 760) / 256)); x <= int(std::floor((c.x() + 760) / 256)); ++x)
                for (int y = int(std::floor((c.y() - 760) / 256)); y <= int(std::floor((c.y() + 760) / 256)); ++y)
                    painter.drawImage(QPointF(x * 256, y * 256), tiles.tile({6, ((x % count) + count) % count, y}));
            // 29 is half the pin's 58 pixels, which centres it on the marker. as_const() keeps the
            // loop from detaching the list.
            for (const PhotoMapView::Marker &marker : std::as_const(markers))
                painter.drawPixmap(map_geometry::project(marker.latitude, marker.longitude, 6) - QPointF(29, 29), pin);
        }
        baseline += secondsSince(start);
        ++rounds;
        state.SetIterationTime(s);
    }
    state.counters["ratio"] = ours / baseline;
    bench::printRatio("BM_MapFrame450Markers", ours / baseline, 0);
    bench::printTime("BM_MapFrame450Markers", ours / rounds, 0.016);
}

} // namespace

BENCHMARK(BM_MapGrouping100k)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_MapRedraw100k)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
// The fixed 60 frames of 3 pixels keep the pan inside the tiles put in memory; many more frames
// would need a wider block of tiles.
BENCHMARK(BM_MapFrame450Markers)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(60);

int main(int argc, char **argv)
{
    // Qt reads this when the application object is constructed, so it must be set first. The
    // offscreen platform lets the widgets render without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Folders and database factory are set before the benchmarks run, because BM_MapRedraw100k
    // creates its page state there.
    StandardFolders::useRoot(workDir().path());
    SqlDatabaseFactory::install(std::make_shared<SqlDatabaseFactory>(workDir().filePath("databases")));
    std::freopen("/dev/null", "w", stderr); // the page's debug lines
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
