// The cloud imports' hot paths.
//
//  - BM_CloudDuplicateScan: cloud_duplicate_scan::run over a listing of KV_BENCH_CLOUD_ENTRIES
//    Drive photos (default 20,000) in 50 folders against as many local candidates, every one
//    of a size some Drive photo has, whose files are gone, so that the figure is the scan's
//    own work without the MD5 of files (which the scan adds only for size matches).
//    Baseline: a plain loop that groups the same candidates by size in a QHash and looks up
//    every Drive photo's size. Both must find nothing. Target: under 1 s.
//  - BM_FolderBrowserRedraw: one repaint of the Drive folder browser's list, as the user
//    sees it, on a My Drive of KV_BENCH_BROWSER_FOLDERS folders (default 2,000), each with
//    photos and a subfolder, after the first paint. Baseline: a plain QListView over a
//    QStringListModel of the same names, same size. Target: under 16 ms.

#include "bench_report.h"
#include "screens/cloud_imports/drive_folder_browser_dialog.h"
#include "services/cloud_duplicate_scan.h"

#include <QApplication>
#include <QHash>
#include <QListView>
#include <QStringListModel>
#include <QTest>

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

template <typename Work>
double secondsOf(Work work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

const QString kFolder = QString::fromLatin1(GoogleDriveBrowserService::kFolderMimeType);

void BM_CloudDuplicateScan(benchmark::State &state)
{
    const int entries = bench::sizeFromEnvironment("KV_BENCH_CLOUD_ENTRIES", 20000);
    QList<GoogleDriveItem> items;
    QStringList folders{QStringLiteral("root")};
    for (int f = 0; f < 50; ++f) {
        GoogleDriveItem folder;
        folder.id = QStringLiteral("f%1").arg(f);
        folder.mimeType = kFolder;
        folder.parents = {f < 10 ? QStringLiteral("root") : QStringLiteral("f%1").arg(f % 10)};
        items.append(folder);
        folders.append(folder.id);
    }
    QList<DriveLocalPhotoCandidate> candidates;
    for (int i = 0; i < entries; ++i) {
        GoogleDriveItem photo;
        photo.id = QStringLiteral("p%1").arg(i);
        photo.name = QStringLiteral("IMG_%1.jpg").arg(i);
        photo.mimeType = QStringLiteral("image/jpeg");
        photo.parents = {QStringLiteral("f%1").arg(i % 50)};
        photo.size = QString::number(100000 + i);
        photo.md5Checksum = QStringLiteral("%1").arg(i, 32, 16, QLatin1Char('0'));
        items.append(photo);
        candidates.append({QStringLiteral("/nonexistent/library/%1.jpg").arg(i), 100000 + (i * 7) % entries});
    }
    bench::printBaseline("BM_CloudDuplicateScan", "a plain QHash grouping of the candidates by size, looked up per "
                                                  "Drive photo");
    double oursSeconds = 0;
    double loopSeconds = 0;
    qsizetype found = 0;
    qsizetype looked = 0;
    for (auto _ : state) {
        oursSeconds += secondsOf(
            [&] { found = cloud_duplicate_scan::run(folders, items, candidates, {}).duplicates.size(); });
        state.PauseTiming();
        loopSeconds += secondsOf([&] {
            QHash<qint64, QList<const DriveLocalPhotoCandidate *>> bySize;
            for (const DriveLocalPhotoCandidate &candidate : candidates)
                bySize[candidate.size].append(&candidate);
            looked = 0;
            for (const GoogleDriveItem &item : items)
                looked += bySize.value(item.size.toLongLong()).size();
        });
        state.ResumeTiming();
    }
    if (found != 0 || looked != entries) {
        state.SkipWithError("the scan or the loop matched files that are not there");
        return;
    }
    const double perRun = oursSeconds / double(state.iterations());
    bench::printRatio("BM_CloudDuplicateScan", oursSeconds / loopSeconds, 0);
    bench::printTime("BM_CloudDuplicateScan", perRun, 1.0);
}
BENCHMARK(BM_CloudDuplicateScan)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_FolderBrowserRedraw(benchmark::State &state)
{
    const int count = bench::sizeFromEnvironment("KV_BENCH_BROWSER_FOLDERS", 2000);
    GoogleDriveBrowseResult listing;
    listing.rootFolderId = QStringLiteral("root");
    QStringList names;
    for (int f = 0; f < count; ++f) {
        const QString id = QStringLiteral("f%1").arg(f);
        GoogleDriveItem folder;
        folder.id = id;
        folder.name = QStringLiteral("Folder %1").arg(f, 4, 10, QLatin1Char('0'));
        folder.mimeType = kFolder;
        folder.parents = {QStringLiteral("root")};
        listing.items.append(folder);
        names << folder.name;
        GoogleDriveItem sub = folder;
        sub.id = id + QStringLiteral("s");
        sub.parents = {id};
        listing.items.append(sub);
        for (int p = 0; p < 5; ++p) {
            GoogleDriveItem photo;
            photo.id = id + QStringLiteral("p%1").arg(p);
            photo.name = QStringLiteral("IMG_%1.jpg").arg(p);
            photo.mimeType = QStringLiteral("image/jpeg");
            photo.parents = {p % 2 ? id : sub.id};
            listing.items.append(photo);
        }
    }
    DriveFolderBrowserDialog dialog(listing);
    dialog.show();
    if (!QTest::qWaitFor([&] { return !dialog.state().loading(); }, 5000)) {
        state.SkipWithError("the saved selection did not load");
        return;
    }
    QListView *view = dialog.rowsView();
    view->viewport()->repaint(); // the first paint of the rows in view

    QStringListModel plainModel(names);
    QListView plain;
    plain.setModel(&plainModel);
    plain.setUniformItemSizes(true);
    plain.resize(view->size());
    plain.show();
    plain.viewport()->repaint();
    bench::printBaseline("BM_FolderBrowserRedraw", "a plain QListView over a QStringListModel of the same names");

    double oursSeconds = 0;
    double plainSeconds = 0;
    for (auto _ : state) {
        oursSeconds += secondsOf([&] { view->viewport()->repaint(); });
        state.PauseTiming();
        plainSeconds += secondsOf([&] { plain.viewport()->repaint(); });
        state.ResumeTiming();
    }
    if (view->model()->rowCount() != count || plainModel.rowCount() != count) {
        state.SkipWithError("the browser and the plain list show different rows");
        return;
    }
    bench::printRatio("BM_FolderBrowserRedraw", oursSeconds / plainSeconds, 0);
    bench::printTime("BM_FolderBrowserRedraw", oursSeconds / double(state.iterations()), 0.016);
}
BENCHMARK(BM_FolderBrowserRedraw)->Unit(benchmark::kMillisecond)->Iterations(50);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
