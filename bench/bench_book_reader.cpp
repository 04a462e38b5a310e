// The whole-book reader on a 200-page book: covers, story, document and keepsake pages,
// person profiles, fan charts, family group sheets, collages of small photos and designed
// pages, in the reader's default spread view.
//
// BM_ReaderFirstPage: from building the reader to its first page painted from its rendered
// image (the page renders on a worker). Target: under 300 ms. Baseline: the same first page
// painted directly into an image of the same size on the calling thread.
// BM_ReaderPageTurn: the UI thread's processor time of one turn ("Next" and the synchronous repaint of
// the page area) once the neighbouring pages are in the cache, as they are after a reader
// has been open for a moment. Target: under 16 ms. Baseline: the same turn painting the two
// pages of the spread directly on the UI thread.
// BM_ReaderDialogTurn/<reading>: a turn as the user makes it on the shown dialog: a click on
// "Next", then everything the UI thread does for it until the queue is empty and the
// drawings it started have arrived (the whole window's repaint, the thumbnail strip
// scrolling along, the neighbours' drawings coming back). The book wraps round to its start
// after the last spread, so later turns go over pages already seen. Target: under 16 ms of
// the UI thread's processor time per turn. Baseline: BM_ReaderPageTurnBaseline.

#include "bench_report.h"

#include "book_pages/book_preview_page.h"
#include "core/async.h"
#include "models/veyra_book_page_content.h"
#include "screens/books/whole_book_reader_dialog.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>

namespace {

QTemporaryDir &workDir()
{
    static QTemporaryDir dir;
    return dir;
}

FamilyPerson person(qint64 id, const QString &first)
{
    FamilyPerson p;
    p.id = id;
    p.firstName = first;
    p.lastName = QStringLiteral("Holm");
    p.birthDate = QStringLiteral("1901-03-04");
    p.birthPlace = QStringLiteral("Leeds");
    p.biography = QStringLiteral("A life of work and family, told in a few lines for the book.");
    return p;
}

QList<BookPreviewPageData> book(int pageCount)
{
    QStringList photos;
    for (int k = 0; k < 6; ++k) {
        QImage image(640, 480, QImage::Format_RGB32);
        image.fill(QColor::fromHsv(k * 50, 120, 200));
        const QString path = workDir().filePath(QStringLiteral("photo%1.jpg").arg(k));
        image.save(path);
        photos.append(path);
    }
    const char *cycle[] = {VeyraBookPage::kStoryPage,        VeyraBookPage::kPersonProfile,
                           VeyraBookPage::kAncestryFanChart, VeyraBookPage::kFamilyGroupSheet,
                           VeyraBookPage::kCollage,          VeyraBookPage::kDocumentPage,
                           VeyraBookPage::kDesignPage,       VeyraBookPage::kKeldmarkFeature};
    QList<BookPreviewPageData> pages;
    for (int k = 0; k < pageCount; ++k) {
        const char *type = k == 0 ? VeyraBookPage::kCoverPage : cycle[(k - 1) % 8];
        BookPreviewPageData data;
        data.page = veyra_book_content::newPage(1, QString::fromLatin1(type), k, iso_time::now());
        data.page.id = k + 1;
        data.page.collageTitle = QStringLiteral("Page %1 of the Holm family").arg(k + 1);
        data.page.collageSubtitle = QStringLiteral("Leeds, 1901–1960");
        const QString t = data.page.pageType;
        if (t == QLatin1String(VeyraBookPage::kCoverPage)) {
            data.page.heroPhotoPath = photos.first();
        } else if (t == QLatin1String(VeyraBookPage::kPersonProfile)) {
            data.person = person(k, QStringLiteral("Ada"));
        } else if (t == QLatin1String(VeyraBookPage::kAncestryFanChart)) {
            QList<FanAncestorNode> nodes;
            int id = 1000 * k;
            for (int g = 0; g < 4; ++g)
                for (int p = 0; p < (1 << g); ++p)
                    nodes.append({person(++id, QStringLiteral("Anc%1").arg(id)), g, p});
            data.fanAncestors = nodes;
        } else if (t == QLatin1String(VeyraBookPage::kFamilyGroupSheet)) {
            FamilyGroupSheetData sheet;
            sheet.person = person(1, QStringLiteral("Ada"));
            sheet.spouse = person(2, QStringLiteral("Cai"));
            sheet.personParents = {person(3, QStringLiteral("Frans")), person(4, QStringLiteral("Mette"))};
            sheet.children = {person(5, QStringLiteral("Bo")), person(6, QStringLiteral("Eli"))};
            data.familyGroupSheet = sheet;
        } else if (t == QLatin1String(VeyraBookPage::kCollage)) {
            data.collagePhotoPaths = photos.mid(0, 4);
            data.page.collagePhotoPathsJson = json::compactList(photos.mid(0, 4));
        } else if (veyra_book_content::isMaterialPage(t)) {
            data.page.collagePhotoLayoutJson = veyra_book_content::withEditedMaterial(
                {}, QStringLiteral("The family came to Leeds in the spring. ").repeated(12), QStringLiteral("classic"),
                QStringLiteral("ivory"));
        }
        pages.append(data);
    }
    return pages;
}

WholeBookReaderState::Designs designs(const QList<BookPreviewPageData> &pages)
{
    WholeBookReaderState::Designs result;
    for (const BookPreviewPageData &data : pages)
        if (data.page.pageType == QLatin1String(VeyraBookPage::kDesignPage))
            result.insert(*data.page.id, *json::parseOrdered(QStringLiteral(
                                             R"({"pageFormat":"Landscape 10 × 8","paper":"ivory","items":[)"
                                             R"({"type":"text","text":"A designed page","x":0.1,"y":0.1,"w":0.8}]})")));
    return result;
}

int pageCount()
{
    return bench::sizeFromEnvironment("KV_BENCH_READER_PAGES", 200);
}

WholeBookReaderState readerState(int startIndex)
{
    static const QList<BookPreviewPageData> pages = book(pageCount());
    return WholeBookReaderState(QStringLiteral("The Holm family"), pages, startIndex, false,
                                QStringLiteral("landscape"), designs(pages));
}

// Runs the event loop until the reader has painted the page from its image.
bool waitForPainted(books::WholeBookReaderDialog &dialog, int index, double seconds)
{
    bool painted = false;
    const QMetaObject::Connection c = QObject::connect(&dialog, &books::WholeBookReaderDialog::pagePainted,
                                                       [&painted, index](int shown) { painted |= shown == index; });
    QElapsedTimer timer;
    timer.start();
    while (!painted && timer.elapsed() < seconds * 1000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        dialog.pageArea()->repaint();
    }
    QObject::disconnect(c);
    return painted;
}

void settle()
{
    for (int k = 0; k < 3; ++k) {
        async::waitForIdle();
        QCoreApplication::processEvents();
    }
}

// The calling thread's own processor time, in seconds: what the UI thread spends, whatever
// else the machine is doing.
double threadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

double g_firstBaseline = 0;
double g_turnBaseline = 0;

void BM_ReaderFirstPageBaseline(benchmark::State &state)
{
    const WholeBookReaderState reader = readerState(0);
    double best = 1e9;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const QImage image = book_preview_page::render(reader.pages().first(), reader.design(0),
                                                       reader.bookOrientation(), QSize(694, 536));
        benchmark::DoNotOptimize(image.constBits());
        const double seconds = timer.nsecsElapsed() / 1e9;
        best = std::min(best, seconds);
        state.SetIterationTime(seconds);
    }
    g_firstBaseline = best;
    bench::printBaseline("BM_ReaderFirstPage", "the first page painted directly on the calling thread");
}

void BM_ReaderFirstPage(benchmark::State &state)
{
    double best = 1e9;
    for (auto _ : state) {
        books::BookPageImageCache::shared().clear();
        QElapsedTimer timer;
        timer.start();
        books::WholeBookReaderDialog dialog(readerState(0));
        dialog.show();
        if (!waitForPainted(dialog, 0, 5)) {
            state.SkipWithError("the first page never painted");
            return;
        }
        const double seconds = timer.nsecsElapsed() / 1e9;
        best = std::min(best, seconds);
        state.SetIterationTime(seconds);
        dialog.hide();
        settle();
    }
    bench::printTime("BM_ReaderFirstPage", best, 0.300);
    if (g_firstBaseline > 0)
        bench::printRatio("BM_ReaderFirstPage", best / g_firstBaseline, 0, "against painting the page directly");
}

void BM_ReaderPageTurnBaseline(benchmark::State &state)
{
    const WholeBookReaderState reader = readerState(1);
    QImage target(QSize(1200, 700), QImage::Format_ARGB32_Premultiplied);
    double best = 1e9;
    int index = 1;
    for (auto _ : state) {
        const double start = threadSeconds();
        QPainter painter(&target);
        for (int k : {index, index + 1})
            book_preview_page::paint(painter, QRectF(k == index ? 0 : 605, 0, 590, 456), reader.pages().at(k),
                                     reader.design(k), reader.bookOrientation());
        painter.end();
        const double seconds = threadSeconds() - start;
        best = std::min(best, seconds);
        state.SetIterationTime(seconds);
        index = index + 2 < reader.pageCount() - 1 ? index + 2 : 1;
    }
    g_turnBaseline = best;
    bench::printBaseline("BM_ReaderPageTurn", "the spread's two pages painted directly on the UI thread");
}

void BM_ReaderPageTurn(benchmark::State &state)
{
    books::BookPageImageCache::shared().clear();
    books::WholeBookReaderDialog dialog(readerState(0));
    dialog.show();
    waitForPainted(dialog, 0, 5);
    settle();
    double worst = 0;
    double total = 0;
    double wall = 0;
    int turns = 0;
    for (auto _ : state) {
        if (!dialog.state().canGoNext()) {
            dialog.showPage(0);
            settle();
        }
        QElapsedTimer timer;
        timer.start();
        const double start = threadSeconds();
        dialog.showNext();
        dialog.pageArea()->repaint();
        const double seconds = threadSeconds() - start;
        wall += timer.nsecsElapsed() / 1e9;
        worst = std::max(worst, seconds);
        total += seconds;
        ++turns;
        state.SetIterationTime(seconds);
        settle(); // the next neighbours render off the UI thread, outside the measured time
    }
    const double mean = turns ? total / turns : 0;
    bench::printTime("BM_ReaderPageTurn", mean, 0.016);
    std::printf("BM_ReaderPageTurn: UI-thread time per turn; worst turn %.2f ms, mean wall-clock %.2f ms over %d "
                "turns\n",
                worst * 1000, turns ? wall / turns * 1000 : 0, turns);
    if (g_turnBaseline > 0)
        bench::printRatio("BM_ReaderPageTurn", mean / g_turnBaseline, 0, "against painting the spread directly");
}

// Delivers what is queued and what the workers send back, until a pass finds nothing more.
void drainAll()
{
    for (int pass = 0; pass < 4; ++pass) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        async::waitForIdle();
    }
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void BM_ReaderDialogTurn(benchmark::State &state)
{
    const bool reading = state.range(0) != 0;
    books::BookPageImageCache::shared().clear();
    WholeBookReaderState start = readerState(0);
    if (reading)
        start.setReading(true);
    books::WholeBookReaderDialog dialog(std::move(start));
    dialog.show();
    waitForPainted(dialog, 0, 10);
    drainAll();
    std::vector<double> times;
    for (auto _ : state) {
        if (!dialog.state().canGoNext()) {
            dialog.showPage(0);
            drainAll();
        }
        const double cpu = threadSeconds();
        QTest::mouseClick(dialog.nextButton(), Qt::LeftButton);
        drainAll();
        const double seconds = threadSeconds() - cpu;
        times.push_back(seconds);
        state.SetIterationTime(seconds);
    }
    if (times.empty())
        return;
    double total = 0;
    for (double t : times)
        total += t;
    std::sort(times.begin(), times.end());
    const double mean = total / double(times.size());
    const std::string name = reading ? "BM_ReaderDialogTurn/reading" : "BM_ReaderDialogTurn/preview";
    bench::printTime(name, mean, 0.016);
    std::printf("%s: UI-thread time per turn over %d pages; median %.2f ms, p95 %.2f ms, worst %.2f ms, %zu "
                "turns, load %.2f\n",
                name.c_str(), pageCount(), times.at(times.size() / 2) * 1000,
                times.at(std::min(times.size() - 1, times.size() * 95 / 100)) * 1000, times.back() * 1000, times.size(),
                bench::loadAverage());
    if (g_turnBaseline > 0)
        bench::printRatio(name, mean / g_turnBaseline, 0, "against painting the spread directly");
}

} // namespace

BENCHMARK(BM_ReaderFirstPageBaseline)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ReaderFirstPage)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ReaderPageTurnBaseline)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40);
BENCHMARK(BM_ReaderPageTurn)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40);
BENCHMARK(BM_ReaderDialogTurn)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(80);

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
