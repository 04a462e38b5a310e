// The exact duplicates review with 5,000 groups of real files: one repaint of the dialog
// (its texts, buttons and the shown card) against the floor of what it must do, one look
// at every file of the review; both must count the same groups. Targets: within 2x of the
// floor, and under 100 ms.

#include "bench_report.h"
#include "duplicates/photo_exact_review_state.h"
#include "screens/duplicates/photo_exact_review_dialog.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>

namespace {

// Measures how long the review dialog takes to step to its next group when the review holds 5,000
// pairs of equal files. One set of real files is written to a temporary folder and shared;
// review() hands its groups to the dialog with trash and merge actions that answer at once and
// touch no file. The floor asks the disk about the same files, and the times are compared once
// both counts match kGroups.
constexpr int kGroups = 5000;

struct Library {
    QTemporaryDir dir;
    QList<QList<CofraPhoto>> groups;
    PhotoCatalogByPath catalog;

    Library()
    {
        for (int g = 0; g < kGroups; ++g) {
            QList<CofraPhoto> group;
            for (const char *folder : {"Family", "Backup"}) {
                const QString path = dir.filePath(QStringLiteral("%1/%2/IMG_%3.jpg").arg(folder).arg(g / 100).arg(g));
                QDir().mkpath(QFileInfo(path).absolutePath());
                QFile file(path);
                file.open(QIODevice::WriteOnly);
                // Both files of a group hold the digits of g, so they are exact copies, and no two
                // groups share contents: group 7 is "7" twice.
                file.write(QByteArray::number(g));
                CofraPhoto photo;
                photo.filePath = path;
                photo.fileName = QFileInfo(path).fileName();
                group.append(photo);
            }
            groups.append(group);
        }
    }
    ExactDuplicateReview review() const
    {
        ExactDuplicateReview review;
        review.groups = groups;
        // The review points into this Library, which must therefore outlive the dialog; the static
        // one in library() does.
        review.catalogByPath = &catalog;
        review.moveToTrash = [](const CofraPhoto &, DuplicateDone done) { done(std::nullopt); };
        review.mergeKeep = [](const CofraPhoto &, const CofraPhoto &, DuplicateDone done) { done(std::nullopt); };
        return review;
    }
};

Library &library()
{
    static Library shared;
    return shared;
}

int floorGroups()
{
    int shown = 0;
    for (const QList<CofraPhoto> &group : library().groups) {
        int present = 0;
        for (const CofraPhoto &photo : group)
            present += QFileInfo(photo.filePath).isFile() ? 1 : 0;
        // A group counts while two of its files are on disk, as a single file has no duplicate.
        shown += present >= 2 ? 1 : 0;
    }
    return shown;
}

double secondsOf(const std::function<void()> &work, int rounds)
{
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; ++i)
        work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / rounds;
}

void BM_RepaintTheDialog(benchmark::State &state)
{
    bench::printBaseline("BM_RepaintTheDialog", "one QFileInfo look at each of the review's 10,000 files");
    ExactDuplicatesDialog dialog(library().review());
    dialog.resize(980, 720);
    const auto repaint = [&] {
        dialog.state().next(); // a repaint, as a click on "Next duplicate" makes
        // Works off the queued events, so that the paint the step asks for falls within the
        // measured time.
        QCoreApplication::processEvents();
    };
    for (auto _ : state)
        repaint();
    const int shownByDialog = int(dialog.state().standaloneIndexedGroups().size());
    int shownByFloor = 0;
    const double floor = secondsOf([&] { shownByFloor = floorGroups(); }, 5);
    const double ours = secondsOf(repaint, 5);
    if (shownByDialog != kGroups || shownByFloor != kGroups) {
        state.SkipWithError("the dialog and the floor count different groups");
        return;
    }
    bench::printRatio("BM_RepaintTheDialog", ours / floor, 2.0, "one repaint over one look at every file");
    bench::printTime("BM_RepaintTheDialog", ours, 0.1);
}
BENCHMARK(BM_RepaintTheDialog)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

int main(int argc, char **argv)
{
    // Must come before QApplication is made, which picks the platform plugin then; offscreen needs
    // no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Writes the files before the benchmarks start, outside their timing.
    library();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
