// The Locations workspace's build over 100,000 indexed photos (a third confirmed, a third
// with a place text, GPS text or map placement, a third without a location and named in
// file-name sequences): the categories, the groups by place label or by sequence, the
// search and the order, for each of the three categories in both sorts (target: under
// 100 ms each).
//
// The baseline does the same filtering, grouping and ordering as a plain loop over plain
// arrays whose labels, sequence keys and paper flags were worked out beforehand (no page
// state); both must give the same groups, in the same order, of the same sizes; "ratio"
// is ours over the baseline.

#include "core/scheduler.h"
#include "core/sql/sql_factory.h"
#include "core/standard_folders.h"
#include "locations/photo_location_review.h"
#include "locations/photo_place_names.h"
#include "photo_library/photo_dashboard.h"
#include "screens/photos/photo_gallery.h"
#include "screens/photos/photos_screen_state.h"

#include "bench_report.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <unordered_map>
#include <vector>

namespace plr = photo_location_review;

namespace {

// The count is read once, on the first call, so the library and later callers see one size for the
// whole run.
int photoCount()
{
    static const int count = bench::sizeFromEnvironment("KV_BENCH_PHOTOS", 100000);
    return count;
}

// Created on first use and removed when the process ends, so paths under it stay good for the
// whole run. main() puts the standard folders and the databases here.
QTemporaryDir &workDir()
{
    static QTemporaryDir dir;
    return dir;
}

double seconds(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Drops the callbacks it is given and keeps the clock at 0, so delayed work cannot run during or
// between the timed builds.
class IdleScheduler final : public Scheduler {
public:
    // Pre-increment makes the ids distinct and starts them at 1, leaving 0 as an id that is not
    // handed out.
    TimerId start(qint64, std::function<void()>) override { return ++m_next; }
    void cancel(TimerId) override {}
    qint64 nowMilliseconds() const override { return 0; }

private:
    TimerId m_next = 0;
};

// One made-up library that the pages and the baseline both start from. The catalog, the confirmed
// set and the placements are keyed by file path, and a photo with no location has no entry in
// them.
struct Library {
    QList<CofraPhoto> photos;
    PhotoCatalogByPath catalog;
    PhotoPathSet confirmed;
    QHash<QString, PhotoMapPlacement> placements;
    QMap<QString, QString> friendlyByCoordinate;
};

// Built once, on the first call, and const afterwards. Values follow from the index alone, so two
// runs of the same size work on the same data.
const Library &library()
{
    static const Library lib = [] {
        Library l;
        for (int i = 0; i < photoCount(); ++i) {
            CofraPhoto photo;
            // 400 and 3 share no factor, so a folder mixes all three kinds: folder 0 gets photos
            // 0, 400 and 800, which are kinds 0, 1 and 2.
            const int folder = i % 400;
            const int kind = i % 3;
            photo.relativeFolder = QStringLiteral("Trips/%1").arg(folder);
            // Photos without a location get numbered names that can form sequences. Photo 8
            // becomes IMG_0008.jpg, and photo 5 becomes "Holiday 5_005.jpg".
            if (kind == 2)
                photo.fileName =
                    i % 4 == 0 ? QStringLiteral("IMG_%1.jpg").arg(i % 10000, 4, 10, QLatin1Char('0'))
                               : QStringLiteral("Holiday %1_%2.jpg").arg(i % 37).arg(i % 1000, 3, 10, QLatin1Char('0'));
            else
                photo.fileName = QStringLiteral("DSC_%1.jpg").arg(i, 6, 10, QLatin1Char('0'));
            // Gives the paper check something to find in all three kinds (photos 0, 211 and 422
            // are kinds 0, 1 and 2). It replaces the name chosen above, so it has to come before
            // the path is put together.
            if (i % 211 == 0)
                photo.fileName = QStringLiteral("Birth certificate %1.jpg").arg(i);
            photo.filePath = QStringLiteral("/photos/") + photo.relativeFolder + u'/' + photo.fileName;
            photo.extension = QStringLiteral(".jpg");
            l.photos.append(photo);
            // Kind 2 ends here with no record, placement or confirmation, which is why
            // plainPhotos() must cope with a photo that has no record.
            if (kind == 2)
                continue;
            PhotoCatalogMetadata record(photo.filePath);
            record.description = QStringLiteral("A day out %1").arg(i % 50);
            // One index in ten carries a GPS text: photo 31 gets "[31, 10, 0] N, [31, 5, 0] W".
            // For the others, i % 300 also fixes i % 12 and i % 3, so a place keeps one region and
            // belongs to one kind; photos 4 and 304 share "Town of Place 4, Region 4".
            if (i % 10 == 1)
                record.location = QStringLiteral("[%1, 10, 0] N, [%2, 5, 0] W").arg(i % 60).arg(i % 90);
            else
                record.location = QStringLiteral("Town of Place %1, Region %2").arg(i % 300).arg(i % 12);
            // A placement comes on top of the text in the record, not instead of it. All of them
            // share one position and differ by label.
            if (i % 17 == 0)
                l.placements.insert(photo.filePath, {QStringLiteral("Placed %1").arg(i % 40), 1, 2});
            l.catalog.insert(photo.filePath, record);
            // Kind 1 keeps its location but stays out of this set; that is the sole difference
            // between the two kinds that have a record.
            if (kind == 0)
                l.confirmed.insert(photo.filePath);
        }
        for (int a = 0; a < 60; a += 2)
            for (int b = 0; b < 90; b += 3)
                l.friendlyByCoordinate.insert(QStringLiteral("%1.167,-%2.083").arg(a).arg(b),
                                              QStringLiteral("Named %1-%2").arg(a).arg(b));
        return l;
    }();
    return lib;
}

// The gallery is built on a reference to the state. Members are destroyed in reverse order, so the
// gallery must stay declared after the state to go first.
struct Page {
    std::unique_ptr<PhotosScreenState> state;
    std::unique_ptr<PhotoGallery> gallery;
};

Page makePage()
{
    PhotosScreenServices services;
    services.scheduler = std::make_shared<IdleScheduler>();
    services.runner = std::make_shared<InlineWorkRunner>();
    Page page;
    // The state lives on the heap, so returning the Page moves a pointer and the address the
    // gallery was given stays valid.
    page.state = std::make_unique<PhotosScreenState>(services);
    const Library &l = library();
    page.state->library.indexedPhotos = l.photos;
    page.state->catalog.catalogByPath = l.catalog;
    page.state->locations.confirmedLocationPaths = l.confirmed;
    page.state->locations.assignedMapLocations = l.placements;
    page.state->locations.friendlyLocationByCoordinate = l.friendlyByCoordinate;
    page.gallery = std::make_unique<PhotoGallery>(*page.state);
    return page;
}

struct Case {
    QString category;
    QString sort;
};

// The position in this list is the benchmark argument and the index into g_baseline and
// g_baselineSeconds. Those are sized for six, so a new case needs them to grow too.
const std::vector<Case> &cases()
{
    static const std::vector<Case> list{{plr::kNeeds, plr::kSortCount},     {plr::kNeeds, plr::kSortAz},
                                        {plr::kSuggested, plr::kSortCount}, {plr::kSuggested, plr::kSortAz},
                                        {plr::kConfirmed, plr::kSortCount}, {plr::kConfirmed, plr::kSortAz}};
    return list;
}

QString caseName(const Case &c)
{
    return c.category + u'/' + c.sort;
}

// ---- the baseline ----------------------------------------------------------------------
struct PlainPhoto {
    int category = 0; // 0 needs, 1 suggested, 2 confirmed
    bool paper = false;
    QString label;       // the review label, or "Needs a location"
    QString sequenceKey; // needs: "" for none
    QString sequenceLabel;
};

// Takes category, paper flag, label and sequence from the same functions the app has, outside the
// timed part. The comparison therefore covers filtering, grouping and ordering, and says nothing
// about whether a label itself is right.
std::vector<PlainPhoto> plainPhotos(Page &page)
{
    std::vector<PlainPhoto> plain;
    const Library &l = library();
    PhotoLocationReview &review = page.gallery->locationReview();
    for (const CofraPhoto &photo : l.photos) {
        PlainPhoto p;
        const QString category = review.category(photo);
        p.category = category == plr::kNeeds ? 0 : category == plr::kSuggested ? 1 : 2;
        const auto record = l.catalog.constFind(photo.filePath);
        // The paper check takes a pointer to the record, null for a photo the catalog does not
        // hold.
        p.paper = photo_dashboard::looksLikePaperDocument(photo, record == l.catalog.constEnd() ? nullptr : &*record);
        p.label = review.locationReviewLabel(photo);
        if (p.label.isEmpty())
            p.label = plr::kNeedsLocationGroup;
        // A missing key becomes an empty string, which plainRun() reads as "in no sequence".
        p.sequenceKey = plr::needsFilenameGroupKey(photo).value_or(QString());
        p.sequenceLabel = plr::needsFilenameGroupLabel(photo);
        plain.push_back(std::move(p));
    }
    return plain;
}

using Result = std::vector<std::pair<QString, int>>;

// Builds the groups in order of first appearance, by sequence for the needs category and by label
// for the other two, then sorts them in one shared step.
Result plainRun(const std::vector<PlainPhoto> &plain, const Case &c)
{
    const int wanted = c.category == plr::kNeeds ? 0 : c.category == plr::kSuggested ? 1 : 2;
    std::vector<std::pair<QString, int>> groups;
    // Maps a key to an index, not a pointer, because the vectors move their elements as they grow.
    std::unordered_map<QString, size_t> at;
    if (wanted == 0) {
        std::vector<std::pair<QString, std::vector<int>>> sequences;
        std::vector<int> all;
        for (int i = 0; i < int(plain.size()); ++i) {
            const PlainPhoto &p = plain[i];
            if (p.category != 0 || p.paper)
                continue;
            all.push_back(i);
            if (p.sequenceKey.isEmpty())
                continue;
            // emplace() stores the index the new entry is about to get and leaves a known key
            // alone, so the push must follow at once when it inserted.
            auto [it, inserted] = at.emplace(p.sequenceKey, sequences.size());
            if (inserted)
                sequences.push_back({p.sequenceKey, {}});
            sequences[it->second].second.push_back(i);
        }
        int ungrouped = 0;
        // A second pass, because a sequence's size is known only after the first. Keys A, A, B and
        // "" give one group A of 2 and 2 ungrouped: B stands alone and the last has no key. The
        // empty test comes first, so at[key] finds an entry and does not add one.
        for (const int i : all) {
            const QString &key = plain[i].sequenceKey;
            if (key.isEmpty() || sequences[at[key]].second.size() < 2)
                ++ungrouped;
        }
        // The first member in library order lends its label to the group's name. The text must
        // equal the workspace's group key to the letter, or the results differ.
        for (const auto &[key, members] : sequences)
            if (members.size() >= 2)
                groups.push_back(
                    {plr::kSequencePrefix + plain[members.front()].sequenceLabel + QStringLiteral(" · ") + key,
                     int(members.size())});
        if (ungrouped > 0)
            groups.push_back({plr::kUngroupedGroup, ungrouped});
    } else {
        for (const PlainPhoto &p : plain) {
            if (p.category != wanted || p.paper)
                continue;
            auto [it, inserted] = at.emplace(p.label, groups.size());
            if (inserted)
                groups.push_back({p.label, 0});
            ++groups[it->second].second;
        }
    }
    const bool byName = c.sort == plr::kSortAz;
    struct Sorted {
        QString lower;
        size_t index;
    };
    // Lower-cased names are made once per group instead of in each comparison, and small index
    // entries are sorted in place of the groups.
    std::vector<Sorted> order;
    order.reserve(groups.size());
    for (size_t i = 0; i < groups.size(); ++i)
        order.push_back({groups[i].first.toLower(), i});
    // Stable, so groups equal in all the tests below keep their order of first appearance and the
    // result can be compared position by position.
    std::stable_sort(order.begin(), order.end(), [&](const Sorted &a, const Sorted &b) {
        const auto &ga = groups[a.index];
        const auto &gb = groups[b.index];
        const bool gpsA = ga.first == plr::kGpsGroup;
        const bool gpsB = gb.first == plr::kGpsGroup;
        // The GPS group goes last in both sorts, whatever its size or name.
        if (gpsA != gpsB)
            return gpsB;
        // Larger groups come first and equal sizes fall through to the name. With b of 5, A of 5
        // and c of 9, the count sort gives c, A, b and the name sort A, b, c.
        if (!byName && ga.second != gb.second)
            return ga.second > gb.second;
        return a.lower < b.lower;
    });
    Result sorted;
    sorted.reserve(groups.size());
    for (const Sorted &s : order)
        sorted.push_back(groups[s.index]);
    return sorted;
}

Result oursResult(const PhotoLocationReviewView &view)
{
    Result result;
    for (const plr::PhotoGroup &group : view.groups)
        result.push_back({group.key, int(group.photos.size())});
    return result;
}

// Filled by the baseline and read by the workspace benchmark of the same index, so the baseline
// has to run first. Without it the result here is empty and the comparison reports an error.
std::vector<Result> g_baseline(6);
std::vector<double> g_baselineSeconds(6, 0);

void BM_LocationGroupsBaseline(benchmark::State &state)
{
    Page page = makePage();
    const std::vector<PlainPhoto> plain = plainPhotos(page);
    const Case &c = cases()[state.range(0)];
    double best = 1e9;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        g_baseline[state.range(0)] = plainRun(plain, c);
        const double took = seconds(start);
        best = std::min(best, took);
        state.SetIterationTime(took);
    }
    g_baselineSeconds[state.range(0)] = best;
    state.counters["groups"] = double(g_baseline[state.range(0)].size());
}

void BM_LocationGroups(benchmark::State &state)
{
    Page page = makePage();
    const Case &c = cases()[state.range(0)];
    page.gallery->locationReview().setCategory(c.category);
    page.gallery->locationReview().setSort(c.sort);
    double best = 1e9;
    Result result;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const PhotoLocationReviewView view = page.gallery->locationReview().buildWorkspace();
        // The clock stops before the view is reduced to keys and sizes and before the clearing
        // below, so neither counts.
        const double took = seconds(start);
        best = std::min(best, took);
        state.SetIterationTime(took);
        result = oursResult(view);
        // The lookups the build queued are not part of the next build.
        page.state->placeNames().clearQueuedLookups();
        // Emptied so that no per-path names left by one build are there for the next.
        page.state->locations.friendlyLocationByPath.clear();
    }
    // Checks the last iteration's groups: keys, sizes and order must all match.
    if (result != g_baseline[state.range(0)])
        state.SkipWithError("the workspace and the baseline gave different groups");
    const std::string name = "BM_LocationGroups/" + caseName(c).toStdString();
    bench::printTime(name, best, 0.100);
    // The time is still 0 when the baseline did not run, which would make this a division by zero.
    if (g_baselineSeconds[state.range(0)] > 0)
        bench::printRatio(name, best / g_baselineSeconds[state.range(0)], 0);
    state.counters["groups"] = double(result.size());
    state.counters["best_ms"] = best * 1000;
}

void registerCases()
{
    bench::printBaseline("BM_LocationGroups", "a plain loop over precomputed labels, sequence keys and paper flags");
    // Registers baseline and workspace in pairs, which gives the order g_baseline depends on.
    // Manual time makes the library report what SetIterationTime() was given, so the untimed
    // clean-up stays out.
    for (int i = 0; i < int(cases().size()); ++i) {
        benchmark::RegisterBenchmark("BM_LocationGroupsBaseline", BM_LocationGroupsBaseline)
            ->Arg(i)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(3);
        benchmark::RegisterBenchmark("BM_LocationGroups", BM_LocationGroups)
            ->Arg(i)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(3);
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The folders and the database factory are in place before the benchmarks run, since that is
    // when the pages are made.
    StandardFolders::useRoot(workDir().path());
    SqlDatabaseFactory::install(std::make_shared<SqlDatabaseFactory>(workDir().filePath("databases")));
    // From here on anything written to stderr is lost, not just those lines.
    std::freopen("/dev/null", "w", stderr); // the page's debug lines
    registerCases();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
