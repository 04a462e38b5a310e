// The photos page's folder tree with every folder open ("Expand All"): 100,000 indexed photos
// in 5,000 folders three levels deep (KV_BENCH_PHOTOS and KV_BENCH_TREE_FOLDERS set the sizes
// for short runs).
//
//  - BM_TreeCountsBaseline: the folder counts as a plain loop over plain arrays (each photo's
//    folder as a number, its ancestors worked out beforehand), the same work the tree needs.
//  - BM_TreeRefreshNewList: one refresh of the expanded tree after the filtered list was made
//    anew (as after a catalog change), the folders unchanged: the folder map is made again
//    and the tree sees that its nodes are the same. Target: under 16 ms of UI-thread time.
//  - BM_TreeRefreshSameList: a refresh with nothing changed (target: under 16 ms).
// Both must give every folder the baseline's count; "ratio" is ours over the baseline.

#include "core/scheduler.h"
#include "core/sql/sql_factory.h"
#include "core/standard_folders.h"
#include "photo_library/photo_filtering.h"
#include "photo_library/photo_folders.h"
#include "screens/photos/photo_folder_tree_view.h"
#include "screens/photos/photo_gallery.h"
#include "screens/photos/photos_screen_state.h"

#include <QApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include "bench_report.h"

#include <array>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

const int kPhotos = bench::sizeFromEnvironment("KV_BENCH_PHOTOS", 100000);
const int kLeafFolders = bench::sizeFromEnvironment("KV_BENCH_TREE_FOLDERS", 5000);
constexpr int kYears = 50;
constexpr int kAlbumsPerYear = 10;

QTemporaryDir &workDir()
{
    static QTemporaryDir dir;
    return dir;
}

double seconds(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

class IdleScheduler final : public Scheduler {
public:
    TimerId start(qint64, std::function<void()>) override { return ++m_next; }
    void cancel(TimerId) override {}
    qint64 nowMilliseconds() const override { return 0; }

private:
    TimerId m_next = 0;
};

// Leaf folder f: "<year>/<album>/<set>", the years and albums shared by many leaves.
QString leafFolder(int f)
{
    const int year = f % kYears;
    const int album = (f / kYears) % kAlbumsPerYear;
    return QStringLiteral("%1/Album %2/Set %3").arg(1950 + year).arg(album).arg(f);
}

// The index lists a folder's photos together, as a scan finds them.
int leafOfPhoto(int i)
{
    return int(qint64(i) * kLeafFolders / kPhotos);
}

// The baseline's data: each photo's leaf, each leaf's two ancestors, as numbers.
struct Plain {
    std::vector<int> leafOfPhoto;
    int folders = 0;                       // leaves, then albums, then years
    std::vector<std::array<int, 3>> chain; // leaf -> {leaf, album, year} folder numbers
    QStringList names;                     // folder number -> path
};

const Plain &plain()
{
    static const Plain p = [] {
        Plain out;
        QHash<QString, int> number;
        const auto folderNumber = [&](const QString &path) {
            auto it = number.find(path);
            if (it == number.end()) {
                it = number.insert(path, out.folders++);
                out.names.append(path);
            }
            return *it;
        };
        for (int f = 0; f < kLeafFolders; ++f) {
            const QString leaf = leafFolder(f);
            const QString album = leaf.section(QLatin1Char('/'), 0, 1);
            const QString year = leaf.section(QLatin1Char('/'), 0, 0);
            out.chain.push_back({folderNumber(leaf), folderNumber(album), folderNumber(year)});
        }
        for (int i = 0; i < kPhotos; ++i)
            out.leafOfPhoto.push_back(leafOfPhoto(i));
        return out;
    }();
    return p;
}

std::vector<int> baselineCounts()
{
    const Plain &p = plain();
    std::vector<int> counts(size_t(p.folders), 0);
    for (const int leaf : p.leafOfPhoto)
        for (const int folder : p.chain[size_t(leaf)])
            ++counts[size_t(folder)];
    return counts;
}

double g_baseline = 0;

// The page's state, gallery and tree, with every folder open.
struct Page {
    PhotosScreenState state;
    PhotoGallery gallery;
    PhotoFolderTreeView tree;
    Page() : state(services()), gallery(state), tree(state, gallery)
    {
        QList<CofraPhoto> photos;
        photos.reserve(kPhotos);
        for (int i = 0; i < kPhotos; ++i) {
            CofraPhoto photo;
            photo.relativeFolder = leafFolder(leafOfPhoto(i));
            photo.fileName = QStringLiteral("IMG_%1.jpg").arg(i, 6, 10, QLatin1Char('0'));
            photo.filePath = QStringLiteral("/photos/") + photo.relativeFolder + QLatin1Char('/') + photo.fileName;
            photo.extension = QStringLiteral(".jpg");
            photos.append(photo);
        }
        state.library.indexedPhotos = std::move(photos);
        ++state.catalog.indexedPhotosIdentity;
        state.clearFilteredPhotos();
        state.view.showAllPhotosGrid = false;
        gallery.folders().expandAll();
        refresh();
    }
    static PhotosScreenServices services()
    {
        PhotosScreenServices s;
        s.scheduler = std::make_shared<IdleScheduler>();
        s.runner = std::make_shared<InlineWorkRunner>();
        return s;
    }
    void refresh() { tree.setRoots(gallery.folders().dedicatedChildFolders()); }
    // Whether every folder has the baseline's count.
    bool countsMatch(const std::vector<int> &counts)
    {
        const Plain &p = plain();
        PhotoFolderNavigation &folders = gallery.folders();
        for (int f = 0; f < p.folders; ++f)
            if (folders.recursiveCount(p.names[f]) != counts[size_t(f)])
                return false;
        return folders.treeNodes(folders.dedicatedChildFolders()).size() == p.folders;
    }
};

Page &page()
{
    static Page p;
    return p;
}

void BM_TreeCountsBaseline(benchmark::State &state)
{
    bench::printBaseline("BM_TreeRefresh", "the folder counts as a plain loop over plain arrays");
    double total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const std::vector<int> counts = baselineCounts();
        const double s = seconds(start);
        benchmark::DoNotOptimize(counts.data());
        state.SetIterationTime(s);
        total += s;
    }
    g_baseline = total / double(state.iterations());
}

template <typename Change>
void refreshAfter(benchmark::State &state, const char *name, Change change)
{
    Page &p = page();
    double total = 0;
    for (auto _ : state) {
        change(p);
        const auto start = std::chrono::steady_clock::now();
        p.refresh();
        const double s = seconds(start);
        state.SetIterationTime(s);
        total += s;
    }
    if (!p.countsMatch(baselineCounts())) {
        state.SkipWithError("the tree and the baseline counted differently");
        return;
    }
    const double mean = total / double(state.iterations());
    state.counters["ratio"] = g_baseline > 0 ? mean / g_baseline : 0;
    bench::printRatio(name, g_baseline > 0 ? mean / g_baseline : 0, 0, "both counted every folder alike");
    bench::printTime(name, mean, 0.016);
}

void BM_TreeRefreshNewList(benchmark::State &state)
{
    refreshAfter(state, "BM_TreeRefreshNewList", [](Page &p) {
        // A catalog change makes the filtered list anew; the folders stay as they are.
        p.state.clearFilteredPhotos();
        p.state.filtering().filteredPhotos();
    });
}

void BM_TreeRefreshSameList(benchmark::State &state)
{
    refreshAfter(state, "BM_TreeRefreshSameList", [](Page &) {});
}

} // namespace

BENCHMARK(BM_TreeCountsBaseline)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_TreeRefreshNewList)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_TreeRefreshSameList)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    StandardFolders::useRoot(workDir().path());
    SqlDatabaseFactory::install(std::make_shared<SqlDatabaseFactory>(workDir().filePath("databases")));
    std::freopen("/dev/null", "w", stderr); // the page's debug lines
    page();                                 // the first draw of the expanded tree is not measured
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
