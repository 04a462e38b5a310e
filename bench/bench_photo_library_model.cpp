// The photo library model with the photos page open, as the UI thread sees it:
//
//  - BM_OneEdit: one catalog edit of one photo in a 100,000-photo catalog, from the call
//    (the record saved) to the gallery's grid showing the photo at its new place in the
//    date sort: the notice, the record read back for its path, the patched lists and the
//    redraw of the gallery. Target: under 16 ms of UI-thread time.
//    BM_OneEditBaseline does the same edit the plain way: the whole catalog map read again
//    and put in place, and the whole gallery worked out anew (what the page did when a
//    screen it handed off to closed). Both must end with the same photos in the grid in
//    the same order; "ratio" is ours over the baseline.
//  - BM_OneIndexChange: the index row of one photo rewritten (a new size and modified time,
//    as a rescan or the folder watcher writes a changed file), from the write to the grid
//    showing the new row: the notice, the row read back for its path and the patched lists.
//    BM_OneIndexChangeBaseline follows the same write by reading the whole index again and
//    working the gallery out anew (what the page did on every notice of the index). Both
//    must end with the same photos in the grid in the same order.
//    BM_OnePhotoAdded: a new photo indexed, from the write to the grid showing it, and taken
//    out again, from the write to the grid no longer showing it (removed_ms): the row merged
//    into the model's index in order and the gallery's lists patched in place. Target: under
//    16 ms of UI-thread time each; BM_OneIndexChangeBaseline's whole read is the baseline.
//  - BM_Rescan: a rescan of 50,000 unchanged photos with the page open. The UI-thread time
//    spent on the page's refreshes is the UI-thread time of the scan with the page open less
//    that of the same scan without a page (BM_RescanBaseline). Target: under 1 s in total.
//
// UI-thread time is the processor time the UI thread uses (CLOCK_THREAD_CPUTIME_ID) from
// the call until the result is on screen; its waits for events and workers are not counted.

#include "bench_report.h"
#include "core/async.h"
#include "core/sql/sql_factory.h"
#include "core/standard_folders.h"
#include "database/database_helper.h"
#include "database/photo_index_store.h"
#include "database/photo_metadata_store.h"
#include "photo_library/photo_filtering.h"
#include "photo_library/photo_library_scanning.h"
#include "photo_library/photo_startup_enrichment.h"
#include "screens/photos/photo_grid_view.h"
#include "screens/photos/photos_page.h"
#include "services/photo_library_model.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <ctime>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kCatalogPhotos = 100000;
constexpr int kScanFolders = 500;
constexpr int kScanFilesPerFolder = 100;
constexpr int kScanFiles = kScanFolders * kScanFilesPerFolder;
constexpr double kEditTargetMs = 16;
constexpr double kRescanTargetMs = 1000;

QTemporaryDir &workDir()
{
    static QTemporaryDir dir;
    return dir;
}

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The processor time the calling (UI) thread has used, in milliseconds: what it spends
// waiting for events or for workers is not counted.
double threadMilliseconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1000 + double(now.tv_nsec) / 1e6;
}

// Adds up the UI thread's processor time while it runs the event loop and the calls made.
class UiThreadTime {
public:
    // Runs the event loop until done() holds; the UI thread's time is added.
    template <typename Done>
    bool runUntil(Done done, int limitMs = 120000)
    {
        const Clock::time_point start = Clock::now();
        const double before = threadMilliseconds();
        QEventLoop loop;
        QTimer tick; // wakes the loop now and then to look at the limit
        tick.start(50);
        bool ended = true;
        // The look at the result is the benchmark's, not the page's: its time is left out.
        double looking = 0;
        const auto isDone = [&] {
            const double from = threadMilliseconds();
            const bool result = done();
            looking += threadMilliseconds() - from;
            return result;
        };
        while (!isDone()) {
            if (millisecondsSince(start) > limitMs) {
                ended = false;
                break;
            }
            loop.processEvents(QEventLoop::WaitForMoreEvents); // blocks while there is nothing to do
        }
        m_looking += looking;
        m_ms -= looking;
        m_ms += threadMilliseconds() - before;
        return ended;
    }
    // Runs a call on the UI thread and adds its time.
    template <typename Call>
    auto measure(Call call)
    {
        const double before = threadMilliseconds();
        struct Add {
            UiThreadTime *self;
            double before;
            ~Add() { self->m_ms += threadMilliseconds() - before; }
        } add{this, before};
        return call();
    }
    double milliseconds() const { return m_ms; }
    // The time spent looking at the result (not counted in milliseconds()).
    double lookingMilliseconds() const { return m_looking; }

private:
    double m_ms = 0;
    double m_looking = 0;
};

// ---- one edit in a 100,000-photo catalog -----------------------------------------------

const QString kRoot = QStringLiteral("/photos/a");

QList<CofraPhoto> catalogPhotos()
{
    QList<CofraPhoto> photos;
    photos.reserve(kCatalogPhotos);
    for (int i = 0; i < kCatalogPhotos; ++i) {
        CofraPhoto photo;
        photo.relativeFolder = QStringLiteral("Family/%1s").arg(1900 + i % 100);
        photo.fileName = QStringLiteral("IMG_%1.jpg").arg(i, 6, 10, QLatin1Char('0'));
        photo.filePath = kRoot + QLatin1Char('/') + photo.relativeFolder + QLatin1Char('/') + photo.fileName;
        photo.extension = QStringLiteral(".jpg");
        photos.append(photo);
    }
    return photos;
}

PhotoCatalogMetadata recordFor(const CofraPhoto &photo, int i, int year)
{
    PhotoCatalogMetadata record(photo.filePath);
    record.approximateDate = QStringLiteral("%1-%2-%3").arg(year).arg(1 + i % 12).arg(1 + i % 28);
    record.description = QStringLiteral("A day out %1").arg(i);
    record.people = {QStringLiteral("Ann %1").arg(i % 97)};
    return record;
}

qint64 g_editSource = 0;

// The page over the catalog, with the index, the records and the derived maps in place and
// the grid of every photo sorted oldest first.
struct EditPage {
    QList<CofraPhoto> photos = catalogPhotos();
    std::unique_ptr<PhotosPage> page;
    PhotoGridView *grid = nullptr;

    EditPage()
    {
        static const bool stored = [this] {
            DatabaseHelper &db = DatabaseHelper::instance();
            g_editSource = db.photoIndex().addPhotoSource(QStringLiteral("Photos"), kRoot,
                                                          QStringLiteral("local_folder"));
            db.photoIndex().replaceIndexedPhotosForSource(photos, g_editSource);
            QList<PhotoCatalogMetadata> records;
            for (int i = 0; i < kCatalogPhotos; ++i)
                records.append(recordFor(photos[i], i, 1900 + i % 100));
            db.photoMetadata().savePhotoCatalogMetadataBatch(records);
            return true;
        }();
        Q_UNUSED(stored)
        page = std::make_unique<PhotosPage>();
        page->resize(1400, 900);
        UiThreadTime().runUntil([this] { return !page->state().library.loading; });
        PhotosScreenState &state = page->state();
        PhotoLibraryModel &model = state.model();
        model.setPhotos(photos);
        model.setCatalog(
            photo_enrichment::catalogByPath(DatabaseHelper::instance().photoMetadata().getAllPhotoCatalogMetadata()));
        model.setDerivedMaps(photo_enrichment::buildDerivedMaps(model.photos(), model.catalog()), model.revision());
        state.view.workspace = QStringLiteral("photos");
        state.view.showAllPhotosGrid = true;
        state.view.photoSort = QStringLiteral("date_oldest");
        state.rebuild();
        grid = page->findChild<PhotoGridView *>(QStringLiteral("photoGrid"));
    }

    // Whether the grid shows the photo between photos of no later and no earlier date.
    bool shows(const QString &path, const QDate &date) const
    {
        const PhotoList &shown = grid->photos();
        if (shown.size() != kCatalogPhotos)
            return false;
        PhotoFiltering &filtering = page->state().filtering();
        for (qsizetype k = 0; k < shown.size(); ++k) {
            if (shown[k].filePath != path)
                continue;
            if (filtering.catalogDateForSort(shown[k]) != date)
                return false;
            const bool before = k == 0 || filtering.catalogDateForSort(shown[k - 1]) <= date;
            const bool after = k + 1 == shown.size() || filtering.catalogDateForSort(shown[k + 1]) >= date;
            return before && after;
        }
        return false;
    }
};

std::unique_ptr<EditPage> g_editPage;

EditPage &editPage()
{
    if (!g_editPage)
        g_editPage = std::make_unique<EditPage>();
    return *g_editPage;
}

int g_edits = 0;

// One edit: a new year for one photo, saved off the UI thread as screens make their edits;
// answers the photo and the date it now sorts by.
struct Edit {
    QString path;
    QDate date;
    std::shared_ptr<bool> saved = std::make_shared<bool>(false);
};
Edit saveEdit(EditPage &f)
{
    const int i = 1000 + 37 * (g_edits++ % 2000);
    const int year = 1950 + g_edits % 40;
    const PhotoCatalogMetadata record = recordFor(f.photos[i], i, year);
    Edit edit{record.filePath, photo_enrichment::parsePhotoSortDate(record.approximateDate)};
    async::run(
        f.page.get(), [record] { DatabaseHelper::instance().photoMetadata().savePhotoCatalogMetadata(record); },
        [saved = edit.saved] { *saved = true; }, [saved = edit.saved](std::exception_ptr) { *saved = true; });
    return edit;
}

QStringList pathsOf(const QList<CofraPhoto> &photos)
{
    QStringList paths;
    paths.reserve(photos.size());
    for (const CofraPhoto &photo : photos)
        paths.append(photo.filePath);
    return paths;
}

void report(const char *what, double ms, double targetMs)
{
    std::printf("%s: %.2f ms of UI-thread time (target under %.0f ms): %s\n", what, ms, targetMs,
                ms < targetMs ? "met" : "NOT met");
}

double g_editOurs = 0, g_editBaseline = 0;
int g_editOursRuns = 0, g_editBaselineRuns = 0;

// Times start() until shows(change) on the UI thread, then checks the patched grid against
// the list worked out anew; adds the total to sum and the iterations to runs.
template <typename Start, typename Shows>
void timeChanges(benchmark::State &state, EditPage &f, Start start, Shows shows, const char *what, double &sum,
                 int &runs)
{
    double total = 0, worst = 0, looking = 0;
    for (auto _ : state) {
        UiThreadTime ui;
        const auto change = ui.measure([&] { return start(f); });
        if (!ui.runUntil([&] { return shows(f, change); })) {
            state.SkipWithError("the grid never showed the change");
            return;
        }
        state.SetIterationTime(ui.milliseconds() / 1000);
        total += ui.milliseconds();
        worst = std::max(worst, ui.milliseconds());
        looking += ui.lookingMilliseconds();
    }
    // The same photos in the same order as a list worked out anew.
    PhotosScreenState &s = f.page->state();
    s.clearFilteredPhotos();
    if (pathsOf(f.grid->photos()) != pathsOf(s.filtering().filteredPhotosInCurrentFolder(true)))
        state.SkipWithError("the patched grid differs from the list worked out anew");
    s.rebuild();
    sum += total;
    runs += int(state.iterations());
    state.counters["worst_ms"] = worst;
    state.counters["looking_ms"] = looking / double(state.iterations()); // left out of the time
    report(what, total / double(state.iterations()), kEditTargetMs);
}

void BM_OneEdit(benchmark::State &state)
{
    EditPage &f = editPage();
    if (!f.grid) {
        state.SkipWithError("the page shows no grid");
        return;
    }
    timeChanges(
        state, f, saveEdit, [](const EditPage &page, const Edit &edit) { return page.shows(edit.path, edit.date); },
        "one edit, from the call to the grid showing it (mean)", g_editOurs, g_editOursRuns);
}

// One photo's index row rewritten off the UI thread; answers the photo and its new time.
struct IndexChange {
    QString path;
    qint64 modified = 0;
    std::shared_ptr<bool> saved = std::make_shared<bool>(false);
};
IndexChange saveIndexChange(EditPage &f)
{
    const int i = 2000 + 41 * (g_edits++ % 2000);
    IndexChange change{f.photos[i].filePath, 1'700'000'000'000 + g_edits};
    async::run(
        f.page.get(),
        [change] {
            DatabaseHelper::instance().execute(
                QStringLiteral(
                    "UPDATE indexed_photos SET file_size = ?, modified_milliseconds = ? WHERE file_path = ?"),
                {change.modified % 100000, change.modified, change.path});
        },
        [saved = change.saved] { *saved = true; }, [saved = change.saved](std::exception_ptr) { *saved = true; });
    return change;
}

bool gridShowsRow(const EditPage &f, const IndexChange &change)
{
    for (const CofraPhoto &photo : f.grid->photos())
        if (photo.filePath == change.path)
            return photo.modifiedMilliseconds == change.modified && photo.fileSize == change.modified % 100000;
    return false;
}

double g_indexOurs = 0, g_indexBaseline = 0;
int g_indexOursRuns = 0, g_indexBaselineRuns = 0;

void BM_OneIndexChange(benchmark::State &state)
{
    timeChanges(state, editPage(), saveIndexChange, gridShowsRow,
                "one index row, from the write to the grid showing it (mean)", g_indexOurs, g_indexOursRuns);
}

bool gridHolds(const EditPage &f, const QString &path)
{
    for (const CofraPhoto &photo : f.grid->photos())
        if (photo.filePath == path)
            return true;
    return false;
}

// A new photo indexed (and, untimed, taken out again): the model gets the row merged in
// order and the gallery's lists are worked out anew.
double g_addOurs = 0, g_removeOurs = 0;
int g_addRuns = 0;

void BM_OnePhotoAdded(benchmark::State &state)
{
    EditPage &f = editPage();
    double total = 0, removed = 0;
    for (auto _ : state) {
        const QString name = QStringLiteral("IMG_NEW_%1.jpg").arg(g_edits++);
        const QString path = kRoot + QStringLiteral("/Family/1950s/") + name;
        UiThreadTime ui;
        ui.measure([&] {
            async::run(
                f.page.get(),
                [path, name] {
                    DatabaseHelper::instance().execute(
                        QStringLiteral("INSERT INTO indexed_photos (file_path, file_name, extension, file_size, "
                                       "modified_milliseconds, relative_folder) VALUES (?, ?, '.jpg', 1, 1, ?)"),
                        {path, name, QStringLiteral("Family/1950s")});
                },
                [] {}, [](std::exception_ptr) {});
        });
        if (!ui.runUntil([&] { return gridHolds(f, path); })) {
            state.SkipWithError("the grid never showed the new photo");
            return;
        }
        state.SetIterationTime(ui.milliseconds() / 1000);
        total += ui.milliseconds();
        UiThreadTime out;
        out.measure([&] {
            async::run(
                f.page.get(), [path] { DatabaseHelper::instance().photoIndex().deleteIndexedPhotosByPath({path}); },
                [] {}, [](std::exception_ptr) {});
        });
        if (!out.runUntil([&] { return !gridHolds(f, path); })) {
            state.SkipWithError("the grid kept a photo taken out of the index");
            return;
        }
        removed += out.milliseconds();
    }
    // The same photos in the same order as a list worked out anew.
    PhotosScreenState &s = f.page->state();
    const QStringList shown = pathsOf(f.grid->photos());
    s.clearFilteredPhotos();
    if (shown != pathsOf(s.filtering().filteredPhotosInCurrentFolder(true)))
        state.SkipWithError("the patched grid differs from the list worked out anew");
    s.rebuild();
    state.counters["removed_ms"] = removed / double(state.iterations());
    g_addOurs += total;
    g_removeOurs += removed;
    g_addRuns += int(state.iterations());
    report("one photo added, from the write to the grid showing it (mean)", total / double(state.iterations()),
           kEditTargetMs);
    report("one photo taken out, from the write to the grid no longer showing it (mean)",
           removed / double(state.iterations()), kEditTargetMs);
}

void BM_OneIndexChangeBaseline(benchmark::State &state)
{
    EditPage &f = editPage();
    PhotosScreenState &s = f.page->state();
    // The page stops following the notices: the baseline reads the whole index itself.
    QObject::disconnect(&DatabaseHelper::instance().changes(), nullptr, &s, nullptr);
    const QStringList before = pathsOf(f.grid->photos());
    double total = 0;
    for (auto _ : state) {
        UiThreadTime ui;
        const IndexChange change = ui.measure([&f] { return saveIndexChange(f); });
        // The write is on a worker: the whole read starts once it has committed.
        ui.runUntil([&change] { return *change.saved; });
        ui.measure([&s] { s.reloadLibrary(); });
        if (!ui.runUntil([&f, &change] { return gridShowsRow(f, change); })) {
            state.SkipWithError("the grid never showed the new row");
            return;
        }
        state.SetIterationTime(ui.milliseconds() / 1000);
        total += ui.milliseconds();
    }
    if (pathsOf(f.grid->photos()) != before)
        state.SkipWithError("the whole reload shows other photos than the patched grid did");
    g_indexBaseline += total;
    g_indexBaselineRuns += int(state.iterations());
    const double baseline = g_indexBaseline / g_indexBaselineRuns;
    if (g_indexOursRuns > 0) {
        state.counters["ratio"] = (g_indexOurs / g_indexOursRuns) / baseline;
        bench::printBaseline("BM_OneIndexChangeBaseline", "the whole re-read of the old hand-off");
        bench::printRatio("BM_OneIndexChangeBaseline", (g_indexOurs / g_indexOursRuns) / baseline, 0);
    }
    // A photo added or taken out against the same whole read.
    if (g_addRuns > 0) {
        state.counters["added_ratio"] = (g_addOurs / g_addRuns) / baseline;
        state.counters["removed_ratio"] = (g_removeOurs / g_addRuns) / baseline;
    }
}

void BM_OneEditBaseline(benchmark::State &state)
{
    EditPage &f = editPage();
    double total = 0;
    PhotosScreenState &s = f.page->state();
    // The model stops following the catalog: the baseline alone puts the edit in place.
    QObject::disconnect(&DatabaseHelper::instance().changes(), nullptr, &s.model(), nullptr);
    for (auto _ : state) {
        UiThreadTime ui;
        const Edit edit = ui.measure([&f] { return saveEdit(f); });
        ui.runUntil([&edit] { return *edit.saved; });
        // The whole map read again off the UI thread, as the page's hand-off did...
        bool read = false;
        PhotoCatalogByPath catalog;
        s.runner().call<PhotoCatalogByPath>(
            &s,
            [] {
                return photo_enrichment::catalogByPath(
                    DatabaseHelper::instance().photoMetadata().getAllPhotoCatalogMetadata());
            },
            [&](PhotoCatalogByPath result) {
                // ...then put in place as a whole (the derived values of the changed paths
                // dropped) and the gallery worked out anew.
                s.model().setCatalog(std::move(result));
                s.clearFilteredPhotos();
                s.rebuild();
                read = true;
            },
            [&](const QString &) { read = true; });
        if (!ui.runUntil([&] { return read; }) || !f.shows(edit.path, edit.date)) {
            state.SkipWithError("the grid never showed the edit");
            return;
        }
        state.SetIterationTime(ui.milliseconds() / 1000);
        total += ui.milliseconds();
    }
    g_editBaseline += total;
    g_editBaselineRuns += int(state.iterations());
    if (g_editOursRuns > 0) {
        state.counters["ratio"] = (g_editOurs / g_editOursRuns) / (g_editBaseline / g_editBaselineRuns);
        bench::printBaseline("BM_OneEditBaseline", "the whole re-read of the old hand-off");
        bench::printRatio("BM_OneEditBaseline", (g_editOurs / g_editOursRuns) / (g_editBaseline / g_editBaselineRuns),
                          0);
    }
    g_editPage.reset(); // the rescans share the process's model: no other page may follow it
}

// ---- a rescan of 50,000 unchanged photos -------------------------------------------------

QString treeRoot()
{
    return workDir().filePath(QStringLiteral("Pictures"));
}

qint64 g_scanSource = 0;

void prepareScanTree()
{
    static const bool ready = [] {
        // The edit benchmarks' page and index go first: the rescans count their own photos.
        g_editPage.reset();
        if (g_editSource > 0)
            DatabaseHelper::instance().photoIndex().removePhotoSource(std::exchange(g_editSource, 0));
        for (int folder = 0; folder < kScanFolders; ++folder) {
            const QString dir =
                QStringLiteral("%1/%2/album_%3").arg(treeRoot()).arg(1990 + folder / 50).arg(folder % 50);
            QDir().mkpath(dir);
            for (int i = 0; i < kScanFilesPerFolder; ++i) {
                QFile file(QStringLiteral("%1/IMG_%2.jpg").arg(dir).arg(i, 4, 10, QLatin1Char('0')));
                file.open(QIODevice::WriteOnly);
                QByteArray bytes = QByteArray::number(folder * kScanFilesPerFolder + i);
                bytes.append(64 - bytes.size(), 'x');
                file.write(bytes);
            }
        }
        g_scanSource = DatabaseHelper::instance().photoIndex().addPhotoSource(QStringLiteral("Pictures"), treeRoot(),
                                                                              QStringLiteral("local_folder"));
        // The first scan, headless and inline, with the identity check as users get it.
        PhotosScreenServices services;
        services.runner = std::make_shared<InlineWorkRunner>();
        PhotosScreenState first(services);
        first.load();
        PhotoScanFlags flags;
        flags.runAutomaticIntake = false;
        first.scanning().scanPhotoSource(QStringLiteral("Pictures"), treeRoot(), g_scanSource, flags);
        return true;
    }();
    Q_UNUSED(ready)
}

// One rescan on the UI thread's event loop (the scan's work on workers); its UI-thread time,
// or a negative value when it did not end with every photo indexed.
double rescan(PhotosScreenState &state, int *redraws = nullptr, int *progressRedraws = nullptr)
{
    UiThreadTime().runUntil([&state] { return !state.library.loading; });
    QMetaObject::Connection counting;
    if (redraws)
        counting = QObject::connect(&state, &PhotosScreenState::regionsChanged, [=](PhotoRegions regions) {
            ++*redraws;
            if (regions == PhotoRegions(PhotoRegion::Progress))
                ++*progressRedraws;
        });
    UiThreadTime ui;
    PhotoScanFlags flags;
    flags.runAutomaticIntake = false;
    ui.measure([&state, &flags] {
        state.scanning().scanPhotoSource(QStringLiteral("Pictures"), treeRoot(), g_scanSource, flags);
    });
    const bool ended = ui.runUntil([&state] { return !state.scan.scanning; });
    QObject::disconnect(counting);
    if (!ended || state.library.indexedPhotos.size() != kScanFiles)
        return -1;
    return ui.milliseconds();
}

double g_rescanPage = 0, g_rescanHeadless = 0;
int g_rescanPageRuns = 0, g_rescanHeadlessRuns = 0;

void BM_RescanBaseline(benchmark::State &state)
{
    prepareScanTree();
    for (auto _ : state) {
        PhotosScreenState headless;
        headless.load();
        const double ms = rescan(headless);
        if (ms < 0) {
            state.SkipWithError("the rescan did not index every photo");
            return;
        }
        state.SetIterationTime(ms / 1000);
        g_rescanHeadless += ms;
        ++g_rescanHeadlessRuns;
    }
}

void BM_Rescan(benchmark::State &state)
{
    prepareScanTree();
    int redraws = 0, progressRedraws = 0;
    for (auto _ : state) {
        PhotosPage page;
        page.resize(1400, 900);
        page.state().view.workspace = QStringLiteral("photos");
        const double ms = rescan(page.state(), &redraws, &progressRedraws);
        if (ms < 0) {
            state.SkipWithError("the rescan did not index every photo");
            return;
        }
        state.SetIterationTime(ms / 1000);
        g_rescanPage += ms;
        ++g_rescanPageRuns;
    }
    const double page = g_rescanPage / g_rescanPageRuns;
    state.counters["redraws"] = double(redraws) / double(state.iterations());
    state.counters["progress_redraws"] = double(progressRedraws) / double(state.iterations());
    if (g_rescanHeadlessRuns > 0) {
        const double headless = g_rescanHeadless / g_rescanHeadlessRuns;
        state.counters["ratio"] = page / headless;
        bench::printBaseline("BM_Rescan", "the whole re-read of the old hand-off");
        bench::printRatio("BM_Rescan", page / headless, 0);
        std::printf("rescan of %d unchanged photos: %.1f ms of UI-thread time with the page open, %.1f ms "
                    "without\n",
                    kScanFiles, page, headless);
        report("rescan, UI-thread time spent on the page's refreshes", std::max(0.0, page - headless), kRescanTargetMs);
    }
}

} // namespace

BENCHMARK(BM_OneEdit)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_OneIndexChange)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_OnePhotoAdded)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_OneIndexChangeBaseline)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_OneEditBaseline)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_RescanBaseline)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_Rescan)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    StandardFolders::useRoot(workDir().path());
    SqlDatabaseFactory::install(std::make_shared<SqlDatabaseFactory>(workDir().filePath("databases")));
    std::freopen("/dev/null", "w", stderr); // the page's debug lines
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_editPage.reset(); // a page left by a filtered run goes before the application does
    return 0;
}
