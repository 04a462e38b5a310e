// The gallery's filtering and sorting over 100,000 indexed photos (two thirds with catalog
// records, three sources, the derived maps built as the start-up enrichment builds them):
//
//  - a fresh filter-and-sort for each of the 6 dashboard, 5 folder and 9 thumbnail
//    filters and each of the 6 sorts (target: under 50 ms each);
//  - a repeated view that hits the cache (target: under 1 ms);
//  - the first filter-and-sort after a new index: a reload of the same photos (the prepared
//    values of unchanged photos are kept) and a page just opened (all made anew);
//  - one search keystroke's work on the UI thread: the handler and the rebuilt folder
//    list (target: under 16 ms).
//
// Beside each, the baseline does the same selection and ordering as a plain loop over plain
// arrays of values worked out beforehand (no page state, no maps), and both must list the
// same photos in the same order; "ratio" is ours over the baseline.

#include "bench_report.h"
#include "core/scheduler.h"
#include "core/sql/sql_factory.h"
#include "core/standard_folders.h"
#include "photo_library/photo_filtering.h"
#include "photo_library/photo_startup_enrichment.h"
#include "screens/photos/photos_screen_state.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <unordered_set>
#include <vector>

namespace {

// Times the page's photo filtering against plain loops over one generated library and checks that
// both give the same list. library() is built once; makeState() loads it into a page state and
// plainPhotos() flattens it into simple values. applyCase() then sets the page to one filter or
// sort, while plainRun() does the same selection on the flat values. The baselines leave their
// times, and mostly their lists too, in globals that the page's benchmarks read, so a baseline has
// to run before its partner; registration order sees to that.
constexpr int kPhotos = 100000;
// Also the span of years: photo i lies in a folder named after 1900 + i % 50, and its date, when
// it has one, falls in that year.
constexpr int kFolders = 50;

QTemporaryDir &workDir()
{
    // Made on first use and deleted with its contents when the program ends; main() puts the
    // standard folders and the databases below it.
    static QTemporaryDir dir;
    return dir;
}

double seconds(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Timers that never fire: the benchmark runs no visual search.
class IdleScheduler final : public Scheduler {
public:
    // The function is dropped and never called, so work that waits for a timer stays out of the
    // measured times. The ids still count up from 1, so no two timers share one.
    TimerId start(qint64, std::function<void()>) override { return ++m_next; }
    void cancel(TimerId) override {}
    qint64 nowMilliseconds() const override { return 0; }

private:
    TimerId m_next = 0;
};

// One case: a dashboard, folder or thumbnail filter, or a sort without a filter.
struct Case {
    // Compared as text by applyCase, plainPasses and plainRun; applyCase and plainPasses take a
    // kind they do not test for as "sort".
    const char *kind; // "dashboard", "folder", "thumbnail", "sort"
    QString key;
};

// The position in this list is the benchmark's argument and the slot in g_baseline and
// g_baselineResult. With the counts in the file header that makes 26 cases, which must stay within
// the 64 slots there.
const std::vector<Case> &cases()
{
    static const std::vector<Case> list = [] {
        std::vector<Case> all;
        for (const QString &name :
             {photo_filtering::kNeedsOrganization, photo_filtering::kNoPeople, photo_filtering::kNoDate,
              photo_filtering::kNoLocation, photo_filtering::kRecentlyAdded, photo_filtering::kNoDescription})
            all.push_back({"dashboard", name});
        for (const photo_filtering::MenuEntry &entry : photo_filtering::folderFilterEntries())
            all.push_back({"folder", entry.key});
        for (const photo_filtering::MenuEntry &entry : photo_filtering::thumbnailFilterEntries())
            all.push_back({"thumbnail", entry.key});
        for (const photo_filtering::MenuEntry &entry : photo_filtering::sortEntries())
            all.push_back({"sort", entry.key});
        return all;
    }();
    return list;
}

// The library: every field the filters read.
struct Library {
    QList<CofraPhoto> photos;
    PhotoCatalogByPath catalog;
    PhotoDerivedMaps derived;
    PhotoPathSet recent, confirmedLocations, hidden;
    SqlRows sources;
};

const Library &library()
{
    // Built on the first call and then shared read-only, so the page and the baseline work from
    // the same values.
    static const Library lib = [] {
        Library l;
        const QStringList places = {QStringLiteral("Lisbon, Portugal"), QStringLiteral("Town of Zell, Austria"),
                                    QStringLiteral("Porto"), QStringLiteral("Braga")};
        // Each property hangs on a different remainder of i, so the filters get mixed sets that
        // are the same in each run. Photo 7, for example, is /photos/a/Family/1907s/Set
        // 0/IMG_000007.jpg; 7 % 3 is 1, so it has a record, with Ann 7 and Bert, the tag, the
        // confirmed date 1907-8-8 and a description, but no location because 7 % 7 is 0.
        for (int i = 0; i < kPhotos; ++i) {
            CofraPhoto photo;
            const int folder = i % kFolders;
            const QString source = i % 3 == 0 ? QStringLiteral("/photos/b") : QStringLiteral("/photos/a");
            photo.relativeFolder = QStringLiteral("Family/%1s/Set %2").arg(1900 + folder).arg(i % 7);
            photo.fileName = QStringLiteral("IMG_%1.jpg").arg(i, 6, 10, QLatin1Char('0'));
            photo.filePath = source + QLatin1Char('/') + photo.relativeFolder + QLatin1Char('/') + photo.fileName;
            photo.extension = QStringLiteral(".jpg");
            l.photos.append(photo);
            // A third of the photos get no record at all, which the filters must treat as lacking
            // people, date, location, description and tags. They lie in /photos/a, since /photos/b
            // takes the photos with i % 3 of 0.
            if (i % 3 != 2) {
                PhotoCatalogMetadata record(photo.filePath);
                if (i % 4 != 0)
                    record.people = {QStringLiteral("Ann %1").arg(i % 97), QStringLiteral("Bert")};
                if (i % 5 != 0)
                    record.tags = {QStringLiteral("wedding")};
                if (i % 6 != 0) {
                    // The day stays within 1 to 28 and so exists in each month. Month and day are
                    // not padded with zeros.
                    record.approximateDate =
                        QStringLiteral("%1-%2-%3").arg(1900 + folder).arg(1 + i % 12).arg(1 + i % 28);
                    record.dateStatus = i % 2 ? QStringLiteral("confirmed") : QStringLiteral("unconfirmed");
                }
                if (i % 7 != 0)
                    record.location = places[i % places.size()];
                if (i % 8 != 0)
                    record.description = QStringLiteral("A day out %1").arg(i);
                l.catalog.insert(record.filePath, record);
            }
            // 2,000 photos, all of them in the 1900s folder because kFolders is 50 too.
            if (i % 50 == 0)
                l.recent.insert(photo.filePath);
            // A confirmed place does not imply a location text: photo 63 is confirmed, but its
            // record has no location since 63 % 7 is 0. The location filters have to tell the two
            // apart.
            if (i % 9 == 0)
                l.confirmedLocations.insert(photo.filePath);
            // 200 photos. Multiples of 500 are multiples of 50 as well, so each hidden photo is
            // also a recent one, and the recently added filter has to leave it out.
            if (i % 500 == 0)
                l.hidden.insert(photo.filePath);
        }
        // Needs the finished photo list and catalog, as the search texts, sort names, paths and
        // dates are worked out from both.
        l.derived = photo_enrichment::buildDerivedMaps(l.photos, l.catalog);
        // The third root lies inside the second, so some photos are below two sources: photo 150
        // is /photos/b/Family/1900s/Set 3/IMG_000150.jpg.
        l.sources = {SqlRow{{QStringLiteral("id"), qint64(1)},
                            {QStringLiteral("root_path"), QStringLiteral("/photos/a")}},
                     SqlRow{{QStringLiteral("id"), qint64(2)},
                            {QStringLiteral("root_path"), QStringLiteral("/photos/b")}},
                     SqlRow{{QStringLiteral("id"), qint64(3)},
                            {QStringLiteral("root_path"), QStringLiteral("/photos/b/Family/1900s")}}};
        return l;
    }();
    return lib;
}

// A page state of its own for each benchmark, so that one benchmark's view settings do not carry
// over to the next. The derived maps are handed in ready made, which keeps building them out of
// the measurements.
std::unique_ptr<PhotosScreenState> makeState()
{
    PhotosScreenServices services;
    services.scheduler = std::make_shared<IdleScheduler>();
    services.runner = std::make_shared<InlineWorkRunner>();
    auto state = std::make_unique<PhotosScreenState>(services);
    const Library &l = library();
    state->library.indexedPhotos = l.photos;
    state->library.photoSources = l.sources;
    state->library.hiddenMissingPaths = l.hidden;
    state->catalog.catalogByPath = l.catalog;
    state->catalog.searchTextByPath = l.derived.searchText;
    state->catalog.sortNameByPath = l.derived.sortName;
    state->catalog.normalizedPathByPath = l.derived.normalizedPath;
    state->catalog.sortDateByPath = l.derived.sortDate;
    state->catalog.recentlyAddedPaths = l.recent;
    state->locations.confirmedLocationPaths = l.confirmedLocations;
    return state;
}

// Puts each view setting back to its neutral value before setting the one the case is about, so
// the order in which cases run does not matter. Cases that are no sort keep date_newest, the order
// plainRun uses for them.
void applyCase(PhotosScreenState &state, const Case &c)
{
    state.view.dashboardFilters.clear();
    state.view.folderFilter = QStringLiteral("all");
    state.view.thumbnailFilter = QStringLiteral("all");
    state.view.currentFolder.clear();
    state.view.photoSort = QStringLiteral("date_newest");
    const QString kind = QString::fromLatin1(c.kind);
    if (kind == QLatin1String("dashboard")) {
        state.view.dashboardFilters = {c.key};
    } else if (kind == QLatin1String("folder")) {
        // The library's photos all lie below Family, so the folder check runs for each photo
        // without shrinking the set.
        state.view.currentFolder = QStringLiteral("Family");
        state.view.folderFilter = c.key;
    } else if (kind == QLatin1String("thumbnail")) {
        state.view.thumbnailFilter = c.key;
    } else {
        state.view.photoSort = c.key;
    }
    // Drops the list stored for the earlier view. Without this the next timed call could answer
    // from the cache instead of filtering and sorting.
    state.clearFilteredPhotos();
}

// ---- the baseline: plain arrays of values worked out beforehand ----------------------

struct PlainPhoto {
    qsizetype index;
    QString path, key, name, searchText, location, folder;
    // A Julian day number, so dates compare as plain integers; it means something only while
    // hasDay is true.
    qint64 day = 0;
    bool hasDay = false;
    // The defaults describe a photo without a catalog record: the "no" flags start true and the
    // others false. plainPhotos sets neither friendly nor assigned, so they stay false and the
    // location tests rest on the other flags.
    bool hidden = false, noPeople = true, dated = false, confirmedDate = false, hasLocation = false,
         confirmedLocation = false, noDescription = true, noTags = true, recent = false, friendly = false,
         assigned = false;
};

// Built once from the same state the page uses, outside the timing.
std::vector<PlainPhoto> plainPhotos(PhotosScreenState &state)
{
    std::vector<PlainPhoto> plain;
    const Library &l = library();
    PhotoFiltering &filtering = state.filtering();
    for (qsizetype i = 0; i < l.photos.size(); ++i) {
        const CofraPhoto &photo = l.photos[i];
        PlainPhoto p;
        p.index = i;
        p.path = photo.filePath;
        p.key = l.derived.normalizedPath.value(photo.filePath);
        p.name = l.derived.sortName.value(photo.filePath);
        p.searchText = l.derived.searchText.value(photo.filePath);
        p.folder = photo.relativeFolder;
        // A photo missing from the map yields a null QDate, which is invalid and so leaves hasDay
        // false.
        const QDate date = l.derived.sortDate.value(photo.filePath);
        p.hasDay = date.isValid();
        p.day = p.hasDay ? date.toJulianDay() : 0;
        p.hidden = l.hidden.contains(photo.filePath);
        p.recent = l.recent.contains(photo.filePath);
        p.confirmedLocation = l.confirmedLocations.contains(photo.filePath);
        const auto it = l.catalog.constFind(photo.filePath);
        // Without a record the defaults stand. Texts are trimmed first, so one of blanks alone
        // counts as missing.
        if (it != l.catalog.constEnd()) {
            p.noPeople = it->people.isEmpty();
            p.dated = !it->approximateDate.trimmed().isEmpty();
            // The status counts only together with a date: a record marked confirmed but without a
            // date is not confirmed here.
            p.confirmedDate = p.dated && it->dateStatus.trimmed().toLower() == QLatin1String("confirmed");
            p.hasLocation = !it->location.trimmed().isEmpty();
            p.noDescription = it->description.trimmed().isEmpty();
            p.noTags = it->tags.isEmpty();
            // Asks the page for the text it displays, so that both sides order by the same place
            // name. Trimming and lower-casing it here keeps that work out of the baseline's time.
            p.location = filtering.displayLocationForPhoto(photo, it->location).trimmed().toLower();
        }
        plain.push_back(std::move(p));
    }
    return plain;
}

// Answers for the case's filter alone; hidden photos, the search text and repeated paths are
// plainRun's business. A key without a test of its own, such as "all", lets the photo through, for
// a folder case provided it lies in Family.
bool plainPasses(const PlainPhoto &p, const Case &c)
{
    const QString kind = QString::fromLatin1(c.kind);
    // Differs from !anyLocation by the friendly flag alone: a photo with nothing but that flag
    // would pass the folder filter's no_location, but not the dashboard's or the thumbnails'.
    const bool noLocationInfo = !p.hasLocation && !p.assigned && !p.confirmedLocation && !p.friendly;
    const bool anyLocation = p.assigned || p.hasLocation || p.confirmedLocation;
    if (kind == QLatin1String("dashboard")) {
        if (c.key == photo_filtering::kNeedsOrganization)
            return p.noPeople || !p.confirmedDate || !anyLocation || p.noDescription;
        if (c.key == photo_filtering::kNoPeople)
            return p.noPeople;
        // Stricter than the no_date of the folder and thumbnail filters, which ask for a missing
        // date. Photo 4 has a date marked unconfirmed, so it is listed here but not there.
        if (c.key == photo_filtering::kNoDate)
            return !p.confirmedDate;
        if (c.key == photo_filtering::kNoLocation)
            return noLocationInfo;
        if (c.key == photo_filtering::kRecentlyAdded)
            return p.recent;
        return p.noDescription;
    }
    if (kind == QLatin1String("folder")) {
        // Takes the folder itself and what lies below it. The slash in the prefix keeps out a
        // sibling such as "Family2".
        if (p.folder != QLatin1String("Family") && !p.folder.startsWith(QLatin1String("Family/")))
            return false;
        if (c.key == QLatin1String("no_people"))
            return p.noPeople;
        if (c.key == QLatin1String("no_date"))
            return !p.dated;
        if (c.key == QLatin1String("no_location"))
            return !anyLocation;
        if (c.key == QLatin1String("no_description"))
            return p.noDescription;
        return true;
    }
    if (kind == QLatin1String("thumbnail")) {
        if (c.key == QLatin1String("no_date"))
            return !p.dated;
        // Both keys select the same photos: those with a date that is not confirmed.
        if (c.key == QLatin1String("unconfirmed_date") || c.key == QLatin1String("date_clues"))
            return p.dated && !p.confirmedDate;
        if (c.key == QLatin1String("no_location"))
            return noLocationInfo;
        if (c.key == QLatin1String("unconfirmed_location"))
            return p.hasLocation && !p.confirmedLocation && !p.assigned;
        if (c.key == QLatin1String("no_people"))
            return p.noPeople;
        if (c.key == QLatin1String("no_description"))
            return p.noDescription;
        if (c.key == QLatin1String("no_tags"))
            return p.noTags;
        return true;
    }
    return true;
}

// Three-way comparison: below zero puts a first. Zero leaves the two in library order, because
// plainRun sorts with a stable sort.
int plainCompare(const QString &sort, const PlainPhoto &a, const PlainPhoto &b)
{
    const auto names = [&] { return QString::compare(a.name, b.name); };
    if (sort == QLatin1String("date_newest") || sort == QLatin1String("date_oldest")) {
        // A photo without a date goes last in both directions, which is why this is settled before
        // the sign is turned. Two photos without dates go by name.
        if (!a.hasDay || !b.hasDay)
            return a.hasDay == b.hasDay ? names() : (a.hasDay ? -1 : 1);
        // With date_newest, a.day 10 and b.day 20 give -1 * -1 = 1, so the later b comes first;
        // date_oldest keeps the -1 and puts a first.
        if (a.day != b.day)
            return (a.day < b.day ? -1 : 1) * (sort == QLatin1String("date_newest") ? -1 : 1);
        return names();
    }
    if (sort == QLatin1String("location_a_z") || sort == QLatin1String("location_z_a")) {
        // As with dates, an empty location goes last whether the order is A to Z or Z to A.
        if (a.location.isEmpty() || b.location.isEmpty())
            return a.location.isEmpty() == b.location.isEmpty() ? names() : (a.location.isEmpty() ? 1 : -1);
        // Only the order of places is turned for Z to A; photos of the same place are still listed
        // by name from A to Z.
        if (const int order = QString::compare(a.location, b.location))
            return sort == QLatin1String("location_z_a") ? -order : order;
        return names();
    }
    if (sort == QLatin1String("name_z_a"))
        return QString::compare(b.name, a.name);
    return names();
}

// Gathers pointers instead of copies, so sorting moves no strings; they stay valid because plain
// is not changed meanwhile. The query is matched case-sensitively against searchText and must
// already be in that text's form; an empty one matches everything.
QStringList plainRun(const std::vector<PlainPhoto> &plain, const Case &c, const QString &query = {})
{
    std::vector<const PlainPhoto *> kept;
    kept.reserve(plain.size());
    std::unordered_set<QString> seen;
    seen.reserve(plain.size());
    const bool dashboard = qstrcmp(c.kind, "dashboard") == 0;
    for (const PlainPhoto &p : plain) {
        if (p.hidden || (!query.isEmpty() && !p.searchText.contains(query)))
            continue;
        // A dashboard filter is applied before the path key is claimed, the others after it. The
        // order shows when two photos share a key and the first fails the filter: a dashboard case
        // still lists the second, while a folder or thumbnail case drops both, as the first has
        // taken the key.
        if (dashboard && !plainPasses(p, c))
            continue;
        // Of several photos with the same normalized path, the first one to get this far is kept;
        // insert() reports false for the later ones.
        if (!seen.insert(p.key).second)
            continue;
        if (!dashboard && !plainPasses(p, c))
            continue;
        kept.push_back(&p);
    }
    const QString sort = qstrcmp(c.kind, "sort") == 0 ? c.key : QStringLiteral("date_newest");
    std::stable_sort(kept.begin(), kept.end(),
                     [&sort](const PlainPhoto *a, const PlainPhoto *b) { return plainCompare(sort, *a, *b) < 0; });
    QStringList paths;
    paths.reserve(qsizetype(kept.size()));
    for (const PlainPhoto *p : kept)
        paths.append(p->path);
    return paths;
}

// Reduces the page's photos to what plainRun returns, so that the lists can be compared. It is
// called after the clock has been read.
QStringList pathsOf(const QList<CofraPhoto> &photos)
{
    QStringList paths;
    paths.reserve(photos.size());
    for (const CofraPhoto &photo : photos)
        paths.append(photo.filePath);
    return paths;
}

// One slot for each case, holding the best time in seconds. Zero means that the baseline has not
// run, and the ratio is then given as 0 instead of dividing by it.
std::vector<double> g_baseline(64, 0);
std::vector<QStringList> g_baselineResult(64);

void BM_FilterAndSortBaseline(benchmark::State &state)
{
    const Case &c = cases()[size_t(state.range(0))];
    state.SetLabel(QStringLiteral("%1 %2").arg(QLatin1String(c.kind), c.key).toStdString());
    std::unique_ptr<PhotosScreenState> page = makeState();
    // Flattened before the loop, so only the selection and the sort are timed.
    const std::vector<PlainPhoto> plain = plainPhotos(*page);
    double best = 1e9;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        QStringList result = plainRun(plain, c);
        const double took = seconds(start);
        best = std::min(best, took);
        state.SetIterationTime(took);
        // Kept for BM_FilterAndSort and BM_FirstFilterAfterNewIndex. If the baseline is left out
        // of a run, they compare with an empty list and report an error unless their own is empty
        // too.
        g_baselineResult[size_t(state.range(0))] = std::move(result);
    }
    g_baseline[size_t(state.range(0))] = best;
    state.counters["photos"] = double(g_baselineResult[size_t(state.range(0))].size());
}

void BM_FilterAndSort(benchmark::State &state)
{
    const Case &c = cases()[size_t(state.range(0))];
    state.SetLabel(QStringLiteral("%1 %2").arg(QLatin1String(c.kind), c.key).toStdString());
    std::unique_ptr<PhotosScreenState> page = makeState();
    double best = 1e9;
    QStringList result;
    for (auto _ : state) {
        // Runs before the clock starts and again in each round, because the previous round left
        // its list in the cache.
        applyCase(*page, c);
        const auto start = std::chrono::steady_clock::now();
        const QList<CofraPhoto> photos = page->filtering().filteredPhotosInCurrentFolder(true);
        const double took = seconds(start);
        best = std::min(best, took);
        state.SetIterationTime(took);
        result = pathsOf(photos);
    }
    // Compares element by element, so a different order counts as an error just like a missing
    // photo.
    if (result != g_baselineResult[size_t(state.range(0))])
        state.SkipWithError("the filter and the baseline listed different photos");
    state.counters["photos"] = double(result.size());
    state.counters["best_ms"] = best * 1000;
    state.counters["ratio"] = g_baseline[size_t(state.range(0))] > 0 ? best / g_baseline[size_t(state.range(0))] : 0;
    bench::printBaseline("BM_FilterAndSort", "the same filter and sort over plain arrays");
    bench::printRatio("BM_FilterAndSort",
                      g_baseline[size_t(state.range(0))] > 0 ? best / g_baseline[size_t(state.range(0))] : 0, 0);
    bench::printTime("BM_FilterAndSort", best, 0.05);
}

// The cached view: the key is worked out and matches, the stored list comes back.
double g_cachedBaseline = 0;

void BM_CachedViewBaseline(benchmark::State &state)
{
    std::unique_ptr<PhotosScreenState> page = makeState();
    const QList<CofraPhoto> stored = page->filtering().filteredPhotos();
    const QString storedKey = page->filtering().currentPhotoViewCacheKey();
    // The least a cache hit can cost: one comparison of two equal keys and a pointer to the stored
    // list.
    const QString key = storedKey;
    double total = 0;
    qint64 count = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const QList<CofraPhoto> *answer = key == storedKey ? &stored : nullptr;
        // Keeps the compiler from removing the comparison, whose result nothing else uses.
        benchmark::DoNotOptimize(answer);
        const double took = seconds(start);
        total += took;
        ++count;
        state.SetIterationTime(took);
    }
    // The mean of the rounds, not the best one as in the filter benchmarks; BM_CachedView uses the
    // mean as well, so the two compare like with like.
    g_cachedBaseline = count ? total / count : 0;
}

void BM_CachedView(benchmark::State &state)
{
    std::unique_ptr<PhotosScreenState> page = makeState();
    // This first call fills the cache before the loop, and the copy keeps the size to check
    // against. No setting changes afterwards, so the timed calls ask for the same view.
    const QList<CofraPhoto> first = page->filtering().filteredPhotos();
    double total = 0;
    qint64 count = 0;
    qsizetype size = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        // Taken by reference, so no copy of the list is part of the time.
        const QList<CofraPhoto> &view = page->filtering().filteredPhotos();
        const double took = seconds(start);
        size = view.size();
        total += took;
        ++count;
        state.SetIterationTime(took);
    }
    if (size != first.size())
        state.SkipWithError("the cached view changed");
    const double mean = count ? total / count : 0;
    state.counters["mean_us"] = mean * 1e6;
    state.counters["ratio"] = g_cachedBaseline > 0 ? mean / g_cachedBaseline : 0;
    bench::printBaseline("BM_CachedView", "the same view read from plain arrays");
    bench::printRatio("BM_CachedView", g_cachedBaseline > 0 ? mean / g_cachedBaseline : 0, 0);
}

// A keystroke: the handler, then the list the rebuild shows (full grid, newest first).
double g_keystrokeBaseline = 0;
QStringList g_keystrokeResult;
// Lower case, since plainRun looks for it case-sensitively. Among the generated names it fits,
// apart from case, Ann 4 and Ann 40 to Ann 49, which is 11 of the 97.
const QString kQuery = QStringLiteral("ann 4");

void BM_SearchKeystrokeBaseline(benchmark::State &state)
{
    std::unique_ptr<PhotosScreenState> page = makeState();
    const std::vector<PlainPhoto> plain = plainPhotos(*page);
    // A sort case passes each photo through plainPasses, so the query alone does the selecting.
    const Case newest{"sort", QStringLiteral("date_newest")};
    double best = 1e9;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        g_keystrokeResult = plainRun(plain, newest, kQuery);
        const double took = seconds(start);
        best = std::min(best, took);
        state.SetIterationTime(took);
    }
    g_keystrokeBaseline = best;
}

void BM_SearchKeystroke(benchmark::State &state)
{
    std::unique_ptr<PhotosScreenState> page = makeState();
    double best = 1e9;
    QStringList result;
    for (auto _ : state) {
        // Empties the search outside the timing, so each round goes from no query to the full one.
        // Otherwise the later rounds would enter the text that is already there.
        page->filtering().clearPhotoSearch();
        const auto start = std::chrono::steady_clock::now();
        page->filtering().onPhotoSearchChanged(kQuery);
        const QList<CofraPhoto> photos = page->filtering().filteredPhotosInCurrentFolder(true);
        const double took = seconds(start);
        best = std::min(best, took);
        state.SetIterationTime(took);
        result = pathsOf(photos);
    }
    if (result != g_keystrokeResult)
        state.SkipWithError("the search and the baseline listed different photos");
    state.counters["photos"] = double(result.size());
    state.counters["best_ms"] = best * 1000;
    state.counters["ratio"] = g_keystrokeBaseline > 0 ? best / g_keystrokeBaseline : 0;
    bench::printBaseline("BM_SearchKeystroke", "the same keystroke over plain arrays");
    bench::printRatio("BM_SearchKeystroke", g_keystrokeBaseline > 0 ? best / g_keystrokeBaseline : 0, 0);
    // The handler and the list alone, best of three: the keystroke as users get it, with the
    // page's redraw and repaint, is bench_photo_page_typing's.
    bench::printTime("BM_SearchKeystroke (handler and list alone, best of three)", best, 0.016);
}

// The photos as a reload reads them again: equal values in texts of their own.
QList<CofraPhoto> readAgain(const QList<CofraPhoto> &photos)
{
    // An ordinary QString copy shares its characters with the original, whereas this constructor
    // copies them. Comparing old and new values then has to read the characters, as after a real
    // reload. The four texts renewed below are the ones library() sets.
    const auto fresh = [](const QString &text) { return QString(text.constData(), text.size()); };
    QList<CofraPhoto> copy;
    copy.reserve(photos.size());
    for (const CofraPhoto &photo : photos) {
        CofraPhoto again = photo;
        again.filePath = fresh(photo.filePath);
        again.fileName = fresh(photo.fileName);
        again.extension = fresh(photo.extension);
        again.relativeFolder = fresh(photo.relativeFolder);
        copy.append(std::move(again));
    }
    return copy;
}

// The first filter and sort after a new index, newest first, against the newest-first
// baseline: 0, a reload that reads the same photos again (the page had an index before);
// 1, the first filter of a page just opened (no index before). As the page's load and
// reload do, the per-photo index is prepared away from the UI thread and handed over with
// the index: the time measured is the UI thread's, worker_ms the preparation's.
void BM_FirstFilterAfterNewIndex(benchmark::State &state)
{
    const bool reload = state.range(0) == 0;
    state.SetLabel(reload ? "reload of the same photos" : "page just opened");
    // The position of the newest-first sort in cases(), and with it the slot of the baseline to
    // compare with.
    const size_t newest = size_t(std::find_if(cases().cbegin(), cases().cend(),
                                              [](const Case &c) {
                                                  return qstrcmp(c.kind, "sort") == 0
                                                         && c.key == QLatin1String("date_newest");
                                              })
                                 - cases().cbegin());
    std::unique_ptr<PhotosScreenState> page = makeState();
    // Gives the page an index and a first list, so that even the first reload round replaces
    // something.
    page->filtering().filteredPhotosInCurrentFolder(true);
    double best = 1e9;
    double bestWorker = 1e9;
    QStringList result;
    for (auto _ : state) {
        QList<CofraPhoto> photos = reload ? readAgain(library().photos) : library().photos;
        const PhotoFiltering::IndexInputs inputs = page->filtering().indexInputs();
        const auto worker = std::chrono::steady_clock::now();
        // Has to come before photos is moved into the page below. Its time is kept apart, and the
        // best preparation may come from another round than the best filter time.
        std::shared_ptr<PhotoFiltering::PhotoIndex> prepared = PhotoFiltering::prepareIndex(photos, library().hidden,
                                                                                            inputs);
        bestWorker = std::min(bestWorker, seconds(worker));
        if (reload) {
            page->library.indexedPhotos = std::move(photos);
            // The list is replaced directly in the state, so its identity is raised here by hand
            // to mark the photos as a new index.
            ++page->catalog.indexedPhotosIdentity;
        } else {
            page = makeState();
            page->library.indexedPhotos = std::move(photos);
        }
        // Handed over once the new photos are in place and before the clock starts. applyCase then
        // clears the stored list, so the timed call has to filter and sort.
        page->filtering().adoptPreparedIndex(std::move(prepared));
        applyCase(*page, cases()[newest]);
        const auto start = std::chrono::steady_clock::now();
        const QList<CofraPhoto> shown = page->filtering().filteredPhotosInCurrentFolder(true);
        const double took = seconds(start);
        best = std::min(best, took);
        state.SetIterationTime(took);
        result = pathsOf(shown);
    }
    if (result != g_baselineResult[newest])
        state.SkipWithError("the filter and the baseline listed different photos");
    state.counters["best_ms"] = best * 1000;
    state.counters["worker_ms"] = bestWorker * 1000;
    state.counters["ratio"] = g_baseline[newest] > 0 ? best / g_baseline[newest] : 0;
    bench::printBaseline("BM_FirstFilterAfterNewIndex", "the same filter and sort over plain arrays");
    bench::printRatio("BM_FirstFilterAfterNewIndex", g_baseline[newest] > 0 ? best / g_baseline[newest] : 0, 0);
    bench::printTime("BM_FirstFilterAfterNewIndex", best, 0.05);
}

// Google Benchmark runs in the order of registration by default, so each case's baseline comes
// just before the page's run of the same case, and the first-filter benchmark, which needs the
// newest-first baseline, comes last.
void registerCases()
{
    for (int i = 0; i < int(cases().size()); ++i) {
        benchmark::RegisterBenchmark("BM_FilterAndSortBaseline", BM_FilterAndSortBaseline)
            ->Arg(i)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(3);
        benchmark::RegisterBenchmark("BM_FilterAndSort", BM_FilterAndSort)
            ->Arg(i)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(3);
    }
    benchmark::RegisterBenchmark("BM_FirstFilterAfterNewIndex", BM_FirstFilterAfterNewIndex)
        ->Arg(0)
        ->Arg(1)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
}

} // namespace

// These register themselves before main() starts and therefore run ahead of those from
// registerCases(). Each baseline must stay above its partner, which reads the global it leaves
// behind.
BENCHMARK(BM_CachedViewBaseline)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(200);
BENCHMARK(BM_CachedView)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(200);
BENCHMARK(BM_SearchKeystrokeBaseline)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SearchKeystroke)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The folders and the database factory are set before any page state is made, so that the
    // pages work in the temporary folder.
    StandardFolders::useRoot(workDir().path());
    SqlDatabaseFactory::install(std::make_shared<SqlDatabaseFactory>(workDir().filePath("databases")));
    // From here on everything written to stderr is lost, not just those lines.
    std::freopen("/dev/null", "w", stderr); // the page's debug lines
    registerCases();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
