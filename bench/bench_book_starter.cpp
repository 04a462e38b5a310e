// The starter book's suggestions for a book of 200 people with 20,000 connected photos, as
// the workspace makes them off the UI thread: the book's stored photos read, the family of
// each person read from the catalog, the photo files tested on the disk (the first 500 of
// them moved away). The baseline does the same work without our code: raw sqlite3 reading
// the book's photos and each person's parents, spouses and children in the same order, and
// a plain stat loop for the cover photo. Both must agree on the cover photo, the collage's
// photos, the fan chart's person and the group sheets. Target: under 500 ms.

#include "bench_raw_sqlite.h"
#include "bench_report.h"

#include "books/book_starter.h"
#include "core/sql/sql_batch.h"
#include "core/sql/sql_factory.h"
#include "core/standard_folders.h"
#include "database/database_helper.h"
#include "database/veyra_book_repository.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>

namespace {

// fill() spells out positions that follow from these sizes (80 single persons, couples from id 81,
// children from id 121), so changing kPeople or kCouples means reworking its loops too: 80 + 2 *
// 60 = 200.
constexpr int kPeople = 200;
constexpr int kPhotos = 20000;
constexpr int kMissing = 500; // photos of the book whose files are gone
constexpr int kCouples = 60;  // the last 120 persons by name

// Made on the first call, which is in main() before fixture() is first reached. Statics are
// destroyed in reverse order, so the repository in the fixture goes before the folder is deleted
// at exit.
QTemporaryDir &workDir()
{
    static QTemporaryDir dir;
    return dir;
}

double since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct Fixture {
    VeyraBookRepository books;
    book_starter::Inputs inputs;
};

// Built on first use, so the repository is constructed inside fill(), after main() has set the
// folder root and installed the database factory. A namespace-scope object would be constructed
// before both.
Fixture &fixture()
{
    static Fixture f;
    return f;
}

// 200 persons: the first 80 by name single and childless, each a child of one of the 60
// couples that follow (so the name order reads 80 persons before the first sheet), the
// last 80 children of the first 40 couple members.
void fill()
{
    SqlBatch batch = DatabaseHelper::instance().batch();
    // The three-digit padding makes the text order of the names equal the id order, which the
    // layout of singles, couples and children relies on.
    for (int p = 1; p <= kPeople; ++p)
        batch.insert(QStringLiteral("family_people"),
                     {{QStringLiteral("id"), qint64(p)},
                      {QStringLiteral("first_name"), QStringLiteral("Given%1").arg(p, 3, 10, QLatin1Char('0'))},
                      {QStringLiteral("last_name"), QStringLiteral("Family%1").arg(p, 3, 10, QLatin1Char('0'))},
                      {QStringLiteral("birth_date"), QString::number(1850 + p % 120)}});
    const auto parentOf = [&](qint64 parent, qint64 child) {
        batch.insert(QStringLiteral("family_parent_child"),
                     {{QStringLiteral("parent_id"), parent},
                      {QStringLiteral("child_id"), child},
                      {QStringLiteral("parent_role"), QStringLiteral("Parent")}});
    };
    // Couples take neighbouring ids: c = 0 gives 81 and 82, c = 59 gives 199 and 200. Each
    // marriage is stored in both directions because the spouse query in rawOutcome() looks a
    // person up as person1_id only.
    for (int c = 0; c < kCouples; ++c) {
        const qint64 a = 81 + 2 * c, b = 82 + 2 * c;
        batch.insert(QStringLiteral("family_spouses"),
                     {{QStringLiteral("person1_id"), a}, {QStringLiteral("person2_id"), b}});
        batch.insert(QStringLiteral("family_spouses"),
                     {{QStringLiteral("person1_id"), b}, {QStringLiteral("person2_id"), a}});
    }
    // Only the odd-numbered member of a couple is recorded as parent. Person 1 gets parent 81 and
    // person 60 gets 199; person 61 wraps round to 81, so the first 20 couples have two children
    // here.
    for (int k = 1; k <= 80; ++k)
        parentOf(81 + 2 * ((k - 1) % kCouples), k);
    // Parents run through 81 to 120 twice: persons 121 and 161 both belong to 81, persons 160 and
    // 200 both to 120.
    for (int p = 121; p <= kPeople; ++p)
        parentOf(81 + (p - 121) % 40, p);
    batch.commitNoResult();

    Fixture &f = fixture();
    VeyraBookProject project;
    project.title = QStringLiteral("Our Family");
    f.inputs.book = f.books.createBook(project);
    QStringList photos;
    const QDir folder(workDir().filePath(QStringLiteral("photos")));
    // Opening a file for writing does not create its folder, so the folder has to exist before the
    // loop.
    folder.mkpath(QStringLiteral("."));
    for (int i = 0; i < kPhotos; ++i) {
        const QString path = folder.filePath(QStringLiteral("IMG_%1.jpg").arg(i, 5, 10, QLatin1Char('0')));
        // An empty file is enough for the baseline's test, which asks only for a regular file. The
        // first kMissing paths are still added to the book, so they are read and tested but not
        // found.
        if (i >= kMissing) {
            QFile file(path);
            file.open(QIODevice::WriteOnly);
        }
        photos.append(path);
    }
    f.books.replaceBookMaterials(*f.inputs.book.id, photos, QStringLiteral("photo"));
    // The same ids and names as the catalog rows. The suggestions receive them in memory while the
    // baseline reads them from family_people, so a difference between the two would change the
    // person order on one side only.
    for (int p = 1; p <= kPeople; ++p) {
        FamilyPerson person;
        person.id = p;
        person.firstName = QStringLiteral("Given%1").arg(p, 3, 10, QLatin1Char('0'));
        person.lastName = QStringLiteral("Family%1").arg(p, 3, 10, QLatin1Char('0'));
        f.inputs.people.append(person);
    }
}

// What both sides must agree on.
struct Outcome {
    QString cover;
    QStringList collage;
    // 0 stands for no person; the fixture's ids start at 1.
    qint64 fanPerson = 0;
    QStringList sheets;
    bool operator==(const Outcome &) const = default;
};

// Reduces the suggestions to the fields the baseline can work out too; other kinds are ignored.
// Sheets keep the order of the suggestions, and since the lists are compared in order, a different
// order counts as a disagreement.
Outcome outcomeOf(const QList<book_starter::Suggestion> &suggestions)
{
    Outcome out;
    for (const book_starter::Suggestion &s : suggestions) {
        if (s.kind == book_starter::Kind::cover)
            out.cover = s.photoPaths.value(0);
        else if (s.kind == book_starter::Kind::collage)
            out.collage = s.photoPaths;
        else if (s.kind == book_starter::Kind::fanChart)
            out.fanPerson = s.personId.value_or(0);
        else if (s.kind == book_starter::Kind::groupSheet)
            out.sheets.append(s.key);
    }
    return out;
}

QList<qint64> ids(sqlite3_stmt *stmt, qint64 id)
{
    QList<qint64> out;
    // The statement is reused for person after person, and SQLite refuses to bind to one that has
    // been stepped and not reset.
    sqlite3_reset(stmt);
    sqlite3_bind_int64(stmt, 1, id);
    while (sqlite3_step(stmt) == SQLITE_ROW)
        out.append(sqlite3_column_int64(stmt, 0));
    return out;
}

// The same reads and tests without our code.
Outcome rawOutcome(double *seconds)
{
    sqlite3 *books = nullptr;
    sqlite3 *catalog = nullptr;
    sqlite3_open(QFile::encodeName(fixture().books.database().path()).constData(), &books);
    sqlite3_open(QFile::encodeName(DatabaseHelper::instance().database().path()).constData(), &catalog);
    // The clock starts after both databases are open, so connecting is not charged to the
    // baseline; preparing and finalizing the statements is.
    const auto start = std::chrono::steady_clock::now();
    Outcome out;
    QStringList photos;
    bench::eachRow(books,
                   ("SELECT item_key FROM veyra_book_materials WHERE book_id = "
                    + std::to_string(*fixture().inputs.book.id)
                    + " AND item_type = 'photo' ORDER BY added_at, item_key COLLATE NOCASE")
                       .c_str(),
                   [&](sqlite3_stmt *stmt) { photos.append(bench::columnText(stmt, 0)); });
    // Stops at the first photo that is a regular file, so the cost is one failed stat for each
    // missing photo ahead of it plus one that succeeds.
    for (const QString &path : std::as_const(photos)) {
        struct stat info {};
        if (::stat(QFile::encodeName(path).constData(), &info) == 0 && S_ISREG(info.st_mode)) {
            out.cover = path;
            break;
        }
    }
    // Taken from the list as read, without a disk test, so photos whose files are gone count as
    // well.
    out.collage = photos.mid(0, 8);
    // Persons in the order of their display names, lower-cased.
    QList<std::pair<QString, qint64>> people;
    bench::eachRow(catalog, "SELECT id, first_name, last_name FROM family_people", [&](sqlite3_stmt *stmt) {
        people.append({(bench::columnText(stmt, 1) + QLatin1Char(' ') + bench::columnText(stmt, 2)).toLower(),
                       sqlite3_column_int64(stmt, 0)});
    });
    // Pairs compare by name first and then by id, so persons with equal names come out in id
    // order.
    std::stable_sort(people.begin(), people.end());
    sqlite3_stmt *parents = nullptr, *spouses = nullptr, *children = nullptr;
    sqlite3_prepare_v2(catalog, "SELECT parent_id FROM family_parent_child WHERE child_id = ?", -1, &parents, nullptr);
    sqlite3_prepare_v2(catalog,
                       "SELECT p.id FROM family_people p JOIN family_spouses s ON s.person1_id = ? AND "
                       "s.person2_id = p.id ORDER BY p.last_name COLLATE NOCASE, p.first_name COLLATE NOCASE",
                       -1, &spouses, nullptr);
    sqlite3_prepare_v2(catalog, "SELECT child_id FROM family_parent_child WHERE parent_id = ?", -1, &children, nullptr);
    QSet<QString> made;
    for (const auto &[name, id] : std::as_const(people)) {
        // Both goals must be met before the scan ends. With this fixture person 1 already has a
        // parent and becomes the fan person, while the sheets start at 81 and the twelfth is 103
        // with 104, so the loop stops on reaching 104.
        if (out.sheets.size() >= 12 && out.fanPerson)
            break;
        if (!out.fanPerson && !ids(parents, id).isEmpty())
            out.fanPerson = id;
        if (out.sheets.size() >= 12)
            continue;
        const QList<qint64> spouse = ids(spouses, id);
        // A person with neither spouse nor child gets no sheet. The children are queried only when
        // there is no spouse.
        if (spouse.isEmpty() && ids(children, id).isEmpty())
            continue;
        // The first spouse in name order, or 0 for a single parent, whose key then ends in ":0".
        const qint64 other = spouse.value(0);
        const QString key = QStringLiteral("family_group_sheet:%1:%2").arg(id).arg(other);
        const QString reverse = QStringLiteral("family_group_sheet:%1:%2").arg(other).arg(id);
        // Couples are met twice, once from each side. Person 81 makes "81:82" and also records
        // "82:81", so person 82 is passed over. The check on other keeps single parents out of the
        // reversed test.
        if (made.contains(key) || (other && made.contains(reverse)))
            continue;
        out.sheets.append(key);
        made.insert(key);
        if (other)
            made.insert(reverse);
    }
    sqlite3_finalize(parents);
    sqlite3_finalize(spouses);
    sqlite3_finalize(children);
    *seconds = since(start);
    // Closing lies outside the measured time and comes after the statements are finalized, since
    // sqlite3_close refuses a connection that still has open ones.
    sqlite3_close(books);
    sqlite3_close(catalog);
    return out;
}

void BM_BookStarterSuggestions(benchmark::State &state)
{
    bench::printBaseline("BM_BookStarterSuggestions",
                         "raw sqlite3 reading the book's photos and each person's family, and a plain stat loop");
    double best = 1e9, baseline = 1e9;
    bool same = true;
    qsizetype count = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const QList<book_starter::Suggestion> suggestions = book_starter::readSuggestions(fixture().books,
                                                                                          DatabaseHelper::instance(),
                                                                                          fixture().inputs, {});
        const double s = since(start);
        state.SetIterationTime(s);
        best = std::min(best, s);
        double b = 0;
        const Outcome raw = rawOutcome(&b);
        baseline = std::min(baseline, b);
        // Agreement alone would also hold for two empty results, so the baseline must have found
        // twelve sheets and a cover as well. One failing iteration keeps same false for the rest
        // of the run.
        same = same && outcomeOf(suggestions) == raw && raw.sheets.size() == 12 && !raw.cover.isEmpty();
        count = suggestions.size();
    }
    state.counters["suggestions"] = double(count);
    // Leaves before any figure is printed, so times for differing work are not reported.
    if (!same) {
        state.SkipWithError("the suggestions and the baseline disagree");
        return;
    }
    bench::printTime("BM_BookStarterSuggestions", best, 0.500);
    bench::printRatio("BM_BookStarterSuggestions", best / baseline, 0, "against the raw reads and stat loop");
}

} // namespace

// Manual time is needed because the baseline runs inside the same iteration and must not count
// towards the measured time.
BENCHMARK(BM_BookStarterSuggestions)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The root and the factory have to be in place before fill(), which is the first to use the
    // databases; both point into the temporary folder.
    StandardFolders::useRoot(workDir().path());
    SqlDatabaseFactory::install(std::make_shared<SqlDatabaseFactory>(workDir().filePath("databases")));
    fill();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    DatabaseHelper::instance().resetForTesting();
    return 0;
}
