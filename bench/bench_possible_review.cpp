// The possible-duplicate review's planning of a bulk removal.
//
//  - BM_PlanBulkRemoval: Select All Recommended, then Delete Selected up to its
//    confirmation (answered no, so nothing moves), with a few more photos selected by
//    hand, over KV_BENCH_PAIRS pairs (default 3,000) of a chain of photos where most
//    photos lie in two or three pairs, some with dates taken that conflict. BM_PlanBulkRemovalBaseline walks the same selection the
//    plain way, every selected photo against every listed pair by photo key, and must find
//    the same number of eligible and unsafe copies; "ratio" is ours over the plain walk
//    (target: within 0.2).

#include "duplicates/photo_possible_review_state.h"

#include "bench_report.h"

#include <QCoreApplication>
#include <QRegularExpression>

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

struct Prompts final : ExactReviewPrompts {
    QString text;
    void confirm(const QString &, const QString &question, const QString &, std::function<void(bool)> answer) override
    {
        text = question;
        answer(false);
    }
};

struct Library {
    PhotoCatalogByPath catalog;
    PossibleDuplicateReview review;
};

const Library &library()
{
    static const Library built = [] {
        Library made;
        const int pairs = bench::sizeFromEnvironment("KV_BENCH_PAIRS", 3000);
        QList<CofraPhoto> photos;
        for (int i = 0; i < pairs + 2; ++i) {
            CofraPhoto photo;
            photo.filePath = QStringLiteral("/library/Family/%1/IMG_%2.jpg").arg(i / 100).arg(i, 5, 10, QChar(u'0'));
            photo.fileName = photo.filePath.section(u'/', -1);
            photo.fileSize = 800000 + (i * 7919) % 700000;
            photos.append(photo);
            PhotoCatalogMetadata record(photo.filePath);
            for (int p = 0; p < i % 3; ++p)
                record.people << QStringLiteral("Person %1").arg(p);
            if (i % 5 < 3)
                record.dateTakenEvidence = QStringLiteral("2001:05:%1 10:00:00").arg(1 + i % 27, 2, 10, QChar(u'0'));
            made.catalog.insert(photo.filePath, record);
        }
        for (int i = 0; i < pairs; ++i)
            made.review.pairs.append({photos.at(i), photos.at(i + 1 + i % 2), 60 + i % 40});
        made.review.catalogByPath = &made.catalog;
        made.review.mergeKeep = [](const CofraPhoto &, const CofraPhoto &, DuplicateDone done) { done(std::nullopt); };
        return made;
    }();
    return built;
}

// "<E> selected copies will move ... <U> unsafe selections ..." of the confirmation.
std::pair<int, int> counts(const QString &confirmation)
{
    static const QRegularExpression pattern(QStringLiteral("^(\\d+) selected copies .* (\\d+) unsafe"));
    const QRegularExpressionMatch match = pattern.match(confirmation);
    return {match.captured(1).toInt(), match.captured(2).toInt()};
}

std::pair<int, int> ourCounts(const QSet<QString> **selection = nullptr)
{
    static Prompts prompts;
    static PossibleDuplicatesDialogState state(library().review, prompts);
    state.setFileExists([](const QString &) { return true; });
    state.selectAllRecommended();
    // A few choices of the user's own, some of them against a conflicting date.
    for (qsizetype i = 0; i < library().review.pairs.size(); i += 11)
        state.toggleSelected(library().review.pairs.at(i).first, true);
    state.deleteSelected();
    if (selection)
        *selection = &state.selection();
    return counts(prompts.text);
}

// The walk as its rule reads: every selected photo against every listed pair.
std::pair<int, int> plainCounts(const QSet<QString> &selected)
{
    const Library &lib = library();
    QList<CofraPhoto> candidates;
    QSet<QString> met;
    for (const PossibleDuplicatePair &pair : lib.review.pairs)
        for (const CofraPhoto *photo : {&pair.first, &pair.second}) {
            const QString key = photo_duplicate_keys::photoKey(photo->filePath);
            if (selected.contains(key) && !met.contains(key)) {
                met.insert(key);
                candidates.append(*photo);
            }
        }
    int eligible = 0;
    int unsafeCount = 0;
    for (const CofraPhoto &candidate : candidates) {
        const QString key = photo_duplicate_keys::photoKey(candidate.filePath);
        bool unsafe = false;
        bool keeper = false;
        for (const PossibleDuplicatePair &pair : lib.review.pairs) {
            const QString first = photo_duplicate_keys::photoKey(pair.first.filePath);
            const QString second = photo_duplicate_keys::photoKey(pair.second.filePath);
            if (first != key && second != key)
                continue;
            if (possible_review::hasDateTakenConflict(lib.catalog, pair)) {
                unsafe = true;
                continue;
            }
            if (selected.contains(first == key ? second : first))
                continue;
            keeper = true;
            break;
        }
        if (keeper && !unsafe)
            ++eligible;
        else
            ++unsafeCount;
    }
    return {eligible, unsafeCount};
}

double g_ours = 0;
double g_plain = 0;
std::pair<int, int> g_ourCounts;

void BM_PlanBulkRemoval(benchmark::State &state)
{
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        g_ourCounts = ourCounts();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        g_ours = seconds;
    }
    state.counters["eligible"] = g_ourCounts.first;
    state.counters["unsafe"] = g_ourCounts.second;
}

void BM_PlanBulkRemovalBaseline(benchmark::State &state)
{
    const QSet<QString> *selection = nullptr;
    const auto ours = ourCounts(&selection);
    const QSet<QString> selected = *selection;
    std::pair<int, int> plain;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        plain = plainCounts(selected);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        g_plain = seconds;
    }
    if (plain != ours) {
        state.SkipWithError("the plain walk and ours disagree");
        return;
    }
    bench::printBaseline("BM_PlanBulkRemoval", "every selected photo against every listed pair");
    bench::printRatio("BM_PlanBulkRemoval", g_ours / g_plain, 0.2,
                      QStringLiteral("%1 eligible, %2 unsafe").arg(ours.first).arg(ours.second).toStdString());
}

} // namespace

BENCHMARK(BM_PlanBulkRemoval)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_PlanBulkRemovalBaseline)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
