// The GEDCOM import of a generated file of 100,000 individuals and 40,000 families: a full
// import into an empty tree, then the same file again into the filled tree (every
// individual linked, so only the relations are written again). The baseline reads the same
// file with a plain loop and writes the same rows with raw sqlite3 in one transaction: the
// persons, the links, the relations and the import record for the first run, the relations
// and the record for the second. Each layer row prints its time over the baseline's as
// "ratio" and the process's peak resident memory.
//
// Gramps 5.1 as a peer: when `gramps` is on the PATH, BM_GrampsPeer10k imports a file of
// 10,000 individuals and 5,000 families of the same shape with
// `gramps -y -C <new tree> -i file.ged` and prints its time beside ours on that file.

#include "bench_report.h"
#include "core/file_digest.h"
#include "core/sql/sql_factory.h"
#include "core/standard_folders.h"
#include "database/database_helper.h"
#include "database/family_merge_store.h"
#include "services/gedcom_import_service.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>

namespace {

// Both counts feed the modulo arithmetic in writeFile. At these sizes the file holds 40,000
// couples and 80,000 child entries, so a change here moves every row count that the import and the
// baseline must agree on.
constexpr int kIndividuals = 100000;
constexpr int kFamilies = 40000;

// Created on first use and shared by everything the benchmark writes: the generated files, the
// application's root folder, the databases and the home given to Gramps. The directory is removed
// when the static is destroyed at exit, so nothing in it may be needed after the process ends.
QTemporaryDir &workDir()
{
    static QTemporaryDir dir;
    return dir;
}

// Wall time from a monotonic clock, so a change of the system time during a run cannot distort a
// measurement.
double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A high-water mark of the whole process that does not fall when memory is released, so the moment
// of the call decides what it covers. Linux reports ru_maxrss in kilobytes, hence the division by
// 1024.
double peakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

// Families of a husband, a wife and children drawn from the individuals; every individual
// has a name with a surname, a sex, and a birth with date and place, some a death.
QString writeFile(const QString &name, int individuals, int families)
{
    static const char *const firsts[] = {"Anna", "Johan",  "Maria", "Erik",  "Karin", "Nils", "Elin",
                                         "Olof", "Sigrid", "Lars",  "Hanna", "Per",   "Axel"};
    static const char *const lasts[] = {"Lee", "Berg", "Lind", "Holm", "Ek", "Dahl", "Strand", "Nyberg"};
    const QString path = workDir().filePath(name);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    QByteArray out;
    // Room for about 15 MB with the big file, so that the appends below seldom have to move the
    // buffer.
    out.reserve(individuals * 120 + families * 80);
    out += "0 HEAD\r\n1 SOUR bench\r\n1 GEDC\r\n2 VERS 5.5.1\r\n1 CHAR UTF-8\r\n";
    for (int i = 1; i <= individuals; ++i) {
        const QByteArray n = QByteArray::number(i);
        // All values follow from the index, so the same counts give the same bytes on each run.
        // Individual 1 becomes "Johan Q1 /Berg1/", sex M, born "2 JAN 1801". The index at the end
        // of the surname keeps the full names distinct, while first names repeat after 13 and
        // surname stems after 8.
        out += "0 @I" + n + "@ INDI\r\n1 NAME " + firsts[i % 13] + " Q" + QByteArray::number(i % 89) + " /"
               + lasts[i % 8] + n + "/\r\n1 SEX " + (i % 2 ? "M" : "F") + "\r\n1 BIRT\r\n2 DATE "
               + QByteArray::number(1 + i % 28) + " JAN " + QByteArray::number(1800 + i % 200)
               + "\r\n2 PLAC Uppsala\r\n";
        if (i % 3 == 0)
            out += "1 DEAT\r\n2 DATE " + QByteArray::number(1870 + i % 130) + "\r\n2 PLAC Oslo\r\n";
    }
    // Each family takes the next two individuals: family 1 has 2 and 3, family 2 has 4 and 5, and
    // family 40,000 has 80,000 and 80,001. The modulo matters in the smaller peer file, where
    // family 5,000 pairs 10,000 with 1.
    for (int f = 1; f <= families; ++f) {
        const int husband = (2 * f - 1) % individuals + 1;
        const int wife = (2 * f) % individuals + 1;
        out += "0 @F" + QByteArray::number(f) + "@ FAM\r\n1 HUSB @I" + QByteArray::number(husband) + "@\r\n1 WIFE @I"
               + QByteArray::number(wife) + "@\r\n";
        // One to three children: family 1 gets 1 + 1 % 3 = 2, namely individuals 8 and 21. The
        // formula can hit a parent: in family 20,000 the first child is 140,000 % 100,000 + 1 =
        // 40,001, which is also the wife. Both importers therefore meet this case.
        for (int c = 0; c < 1 + f % 3; ++c)
            out += "1 CHIL @I" + QByteArray::number((f * 7 + c * 13) % individuals + 1) + "@\r\n";
    }
    out += "0 TRLR\r\n";
    file.write(out);
    return path;
}

// The static writes the file once, on the first call. Both 100k benchmarks thus see the same path,
// size and modification time, the values from which the import key is formed.
QString bigFile()
{
    static const QString path = writeFile(QStringLiteral("big.ged"), kIndividuals, kFamilies);
    return path;
}

// The file behind the application's own connection, so that the raw baseline writes to the same
// database and tables as the import.
QString catalogPath()
{
    return DatabaseHelper::instance().database().path();
}

// Persons are not enough: the links and the import record go as well, so that a following full
// import finds no individual already linked. Table names cannot be bound as SQL parameters, which
// is why they are joined into the statement from this fixed list.
void emptyTree()
{
    DatabaseHelper &db = DatabaseHelper::instance();
    for (const char *table :
         {"family_people", "family_parent_child", "family_spouses", "gedcom_imports", "gedcom_person_links"})
        db.execute(QStringLiteral("DELETE FROM ") + QLatin1String(table));
}

qint64 rowCount(const char *table)
{
    return DatabaseHelper::instance().scalar(QStringLiteral("SELECT COUNT(*) FROM ") + QLatin1String(table)).integer();
}

// ---------------------------------------------------------------- the baseline

struct PlainIndividual {
    QString first, middle, last, sex, birthDate, birthPlace, deathDate, deathPlace;
};

// Holds cross-references as written, with their at signs, for example "@I2@". A missing husband or
// wife stays an empty string, which finds no id later.
struct PlainFamily {
    QString husband, wife;
    QStringList children;
};

// The plain loop: split lines and words, keep what the tree stores.
void plainParse(const QString &path, QStringList &xrefs, QHash<QString, PlainIndividual> &people,
                std::vector<PlainFamily> &families)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    // The lines and words below are views into this string, so it has to stay alive and unchanged
    // through the loop.
    const QString text = QString::fromUtf8(file.readAll());
    PlainIndividual *person = nullptr;
    PlainFamily *family = nullptr;
    // The event that level 2 lines belong to: 1 for a birth, 2 for a death, 0 for anything else.
    int context = 0;
    for (QStringView line : QStringView(text).split(u'\n')) {
        // Trimming also takes off the carriage return that the split at the newline leaves behind.
        const QList<QStringView> words = line.trimmed().split(u' ', Qt::SkipEmptyParts);
        if (words.size() < 2)
            continue;
        const QStringView level = words[0];
        // A level 0 line ends the previous record. The pointers are cleared first, so the lines of
        // a record that is neither INDI nor FAM, such as HEAD, are dropped.
        if (level == u"0") {
            person = nullptr;
            family = nullptr;
            context = 0;
            if (words.size() >= 3 && words[2] == u"INDI") {
                xrefs.append(words[1].toString());
                // The pointer leads into the hash and may dangle after the next insertion. That is
                // why it is used only until the next level 0 line, which replaces it before
                // anything else is inserted; the pointer into the vector of families follows the
                // same rule.
                person = &people[xrefs.last()];
            } else if (words.size() >= 3 && words[2] == u"FAM") {
                families.emplace_back();
                family = &families.back();
            }
            continue;
        }
        const QString value = words.size() > 2 ? words[2].toString() : QString();
        if (family && level == u"1") {
            if (words[1] == u"HUSB")
                family->husband = value;
            else if (words[1] == u"WIFE")
                family->wife = value;
            else if (words[1] == u"CHIL")
                family->children.append(value);
        } else if (person && level == u"1") {
            // Set anew by each level 1 line, so a DATE below a tag other than BIRT or DEAT is not
            // taken for a birth or a death.
            context = words[1] == u"BIRT" ? 1 : words[1] == u"DEAT" ? 2 : 0;
            if (words[1] == u"NAME") {
                // Given names before the slashes, the surname between them.
                QStringList given;
                QStringList surname;
                bool inSurname = false;
                // "Johan Q1 /Berg1/" gives first name Johan, middle name Q1 and surname Berg1, as
                // the last word both opens and closes the surname. In "/Van Berg/" the first word
                // opens it and the second closes it, giving "Van Berg".
                for (qsizetype i = 2; i < words.size(); ++i) {
                    QString word = words[i].toString();
                    const bool opens = word.startsWith(QLatin1Char('/'));
                    inSurname = inSurname || opens;
                    // The size test keeps a lone slash that opens the surname from closing it at
                    // once.
                    const bool closes = inSurname && word.endsWith(QLatin1Char('/')) && word.size() > (opens ? 1 : 0);
                    word.remove(QLatin1Char('/'));
                    if (!word.isEmpty())
                        (inSurname ? surname : given).append(word);
                    if (closes)
                        inSurname = false;
                }
                // value(0) yields an empty string when there are no given names, where an index
                // would fail.
                person->first = given.value(0);
                person->middle = given.mid(1).join(QLatin1Char(' '));
                person->last = surname.join(QLatin1Char(' '));
            } else if (words[1] == u"SEX") {
                person->sex = value == u"M" ? QStringLiteral("Male") : value == u"F" ? QStringLiteral("Female") : "";
            }
        } else if (person && level == u"2" && context) {
            // The split removed the spaces, so a value of several words such as "2 JAN 1801" is
            // put together again with single ones.
            QString joined;
            for (qsizetype i = 2; i < words.size(); ++i)
                joined += (i > 2 ? QStringLiteral(" ") : QString()) + words[i].toString();
            if (words[1] == u"DATE")
                (context == 1 ? person->birthDate : person->deathDate) = joined;
            else if (words[1] == u"PLAC")
                (context == 1 ? person->birthPlace : person->deathPlace) = joined;
        }
    }
}

// SQLITE_TRANSIENT makes SQLite take its own copy, which is needed because the UTF-8 bytes are
// gone when this function returns. Indexes start at 1.
void bindText(sqlite3_stmt *stmt, int index, const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    sqlite3_bind_text(stmt, index, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
}

// Counts the relations handed to SQLite, not the rows that changed. A second run over a filled
// tree therefore gives the same numbers as the first.
struct BaselineCounts {
    qint64 parentChild = 0;
    qint64 spouses = 0;
};

// The same rows as the import, through raw sqlite3 in one transaction. With ids already
// given (the second run), only the relations and the record are written.
BaselineCounts baselineImport(const QString &path, QHash<QString, qint64> &ids)
{
    QStringList xrefs;
    QHash<QString, PlainIndividual> people;
    std::vector<PlainFamily> families;
    plainParse(path, xrefs, people, families);

    sqlite3 *db = nullptr;
    // A connection of its own beside the one DatabaseHelper holds on the same file. BEGIN
    // IMMEDIATE claims the write lock at the start instead of at the first insert, and the busy
    // timeout lets it wait up to ten seconds for the other connection.
    sqlite3_open(catalogPath().toUtf8().constData(), &db);
    sqlite3_busy_timeout(db, 10000);
    sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    sqlite3_stmt *stmt = nullptr;
    const QFileInfo info(path);
    const QString key = GedcomImportService::importKey(path, info.size(), info.lastModified().toMSecsSinceEpoch());
    if (ids.isEmpty()) {
        sqlite3_prepare_v2(db,
                           "INSERT INTO family_people (first_name, middle_name, last_name, sex, birth_date, "
                           "birth_place, death_date, death_place, created_at_milliseconds, updated_at_milliseconds) "
                           "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                           -1, &stmt, nullptr);
        // One timestamp for all persons, taken once before the loop.
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        for (const QString &xref : xrefs) {
            const PlainIndividual &p = people[xref];
            bindText(stmt, 1, p.first);
            bindText(stmt, 2, p.middle);
            bindText(stmt, 3, p.last);
            bindText(stmt, 4, p.sex);
            bindText(stmt, 5, p.birthDate);
            bindText(stmt, 6, p.birthPlace);
            bindText(stmt, 7, p.deathDate);
            bindText(stmt, 8, p.deathPlace);
            sqlite3_bind_int64(stmt, 9, now);
            sqlite3_bind_int64(stmt, 10, now);
            sqlite3_step(stmt);
            sqlite3_reset(stmt);
            // Has to be read before the next insert on this connection, which would replace the
            // value. The families below know their members only by cross-reference and reach the
            // rows through this map.
            ids.insert(xref, sqlite3_last_insert_rowid(db));
        }
        sqlite3_finalize(stmt);
        sqlite3_prepare_v2(db,
                           "INSERT OR REPLACE INTO gedcom_person_links (import_key, gedcom_xref, person_id) "
                           "VALUES (?, ?, ?)",
                           -1, &stmt, nullptr);
        for (auto it = ids.constBegin(); it != ids.constEnd(); ++it) {
            bindText(stmt, 1, key);
            bindText(stmt, 2, it.key());
            sqlite3_bind_int64(stmt, 3, it.value());
            sqlite3_step(stmt);
            sqlite3_reset(stmt);
        }
        sqlite3_finalize(stmt);
    }
    BaselineCounts counts;
    // Both statements are prepared once and stay open together, since each family uses the two in
    // turn.
    sqlite3_stmt *parentChild = nullptr;
    sqlite3_stmt *spouse = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT OR REPLACE INTO family_parent_child (parent_id, child_id, parent_role) VALUES (?, ?, ?)",
                       -1, &parentChild, nullptr);
    sqlite3_prepare_v2(db, "INSERT OR IGNORE INTO family_spouses (person1_id, person2_id) VALUES (?, ?)", -1, &spouse,
                       nullptr);
    for (const PlainFamily &family : families) {
        // value() gives 0 for a cross-reference that is empty or unknown. The ids SQLite hands out
        // here start at 1, so 0 can stand for "no such person" in the tests below.
        const qint64 husband = ids.value(family.husband), wife = ids.value(family.wife);
        if (husband && wife) {
            // The smaller id goes first, so a couple has one form whichever of the two is the
            // husband: 7 and 4 are stored as (4, 7).
            sqlite3_bind_int64(spouse, 1, std::min(husband, wife));
            sqlite3_bind_int64(spouse, 2, std::max(husband, wife));
            sqlite3_step(spouse);
            sqlite3_reset(spouse);
            ++counts.spouses;
        }
        for (const QString &childXref : family.children) {
            const qint64 child = ids.value(childXref);
            for (const auto &[parent, role] : {std::pair{husband, "Father"}, std::pair{wife, "Mother"}}) {
                // In the big file this skips two pairs, the wives of families 20,000 and 40,000.
                // From 80,000 children with two parents each, 159,998 relations remain.
                if (!child || !parent || parent == child) // no person is their own parent
                    continue;
                sqlite3_bind_int64(parentChild, 1, parent);
                sqlite3_bind_int64(parentChild, 2, child);
                // The role points to a string literal that outlives the statement, so SQLite needs
                // no copy here, unlike in bindText.
                sqlite3_bind_text(parentChild, 3, role, -1, SQLITE_STATIC);
                sqlite3_step(parentChild);
                sqlite3_reset(parentChild);
                ++counts.parentChild;
            }
        }
    }
    sqlite3_finalize(parentChild);
    sqlite3_finalize(spouse);
    sqlite3_prepare_v2(db,
                       "INSERT OR REPLACE INTO gedcom_imports (import_key, file_name, file_size, "
                       "modified_milliseconds, individual_count, family_count, imported_at_milliseconds) "
                       "VALUES (?, ?, ?, ?, ?, ?, ?)",
                       -1, &stmt, nullptr);
    bindText(stmt, 1, key);
    bindText(stmt, 2, info.fileName());
    sqlite3_bind_int64(stmt, 3, info.size());
    sqlite3_bind_int64(stmt, 4, info.lastModified().toMSecsSinceEpoch());
    sqlite3_bind_int64(stmt, 5, xrefs.size());
    sqlite3_bind_int64(stmt, 6, qint64(families.size()));
    sqlite3_bind_int64(stmt, 7, QDateTime::currentMSecsSinceEpoch());
    sqlite3_step(stmt);
    sqlite3_finalize(stmt);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    // The statements are all finalized by now; sqlite3_close refuses to close a connection that
    // still has open ones.
    sqlite3_close(db);
    return counts;
}

// ---------------------------------------------------------------- the runs

struct Timing {
    double layer = 0;
    double baseline = 0;
};

// A ratio only means something if both sides did the same work. This compares the counts of
// relations and persons, not the contents of the rows, and marks the benchmark as failed when one
// differs.
void checkSame(benchmark::State &state, const GedcomImportResult &ours, const BaselineCounts &theirs, qint64 peopleOurs,
               qint64 peopleTheirs)
{
    if (ours.parentChildLinksWritten != theirs.parentChild || ours.spouseLinksWritten != theirs.spouses
        || peopleOurs != peopleTheirs)
        state.SkipWithError("the import and the baseline wrote different rows");
}

// Each iteration empties the tree, times the import, empties the tree again and times the
// baseline. Only the import's seconds become the iteration time; emptying and counting stay
// outside both measurements.
void BM_GedcomFullImport100k(benchmark::State &state)
{
    const QString path = bigFile();
    Timing timing;
    // Zero means not yet read. Only the first iteration sets it, because later ones would include
    // the memory of the baseline before them.
    double peak = 0;
    for (auto _ : state) {
        emptyTree();
        auto start = std::chrono::steady_clock::now();
        const GedcomImportResult ours = GedcomImportService().import(path, {GedcomImportMode::fullImport});
        const double seconds = secondsSince(start);
        // Read before the baseline runs, so that the figure is the import's own.
        if (peak == 0)
            peak = peakMegabytes();
        timing.layer += seconds;
        state.SetIterationTime(seconds);
        // Counted now because the next call deletes these rows.
        const qint64 peopleOurs = rowCount("family_people");

        emptyTree();
        // A new empty map in each iteration makes baselineImport insert the persons and links
        // again.
        QHash<QString, qint64> ids;
        start = std::chrono::steady_clock::now();
        const BaselineCounts theirs = baselineImport(path, ids);
        timing.baseline += secondsSince(start);
        checkSame(state, ours, theirs, peopleOurs, rowCount("family_people"));
        state.counters["created"] = double(ours.peopleCreated);
        state.counters["relations"] = double(ours.parentChildLinksWritten + ours.spouseLinksWritten);
    }
    state.counters["baseline_ms"] = timing.baseline / double(state.iterations()) * 1000;
    // Import time over baseline time: 3.0 s against 2.5 s gives 1.2, which is within the target of
    // 1.5.
    state.counters["ratio"] = timing.layer / timing.baseline;
    bench::printBaseline("BM_GedcomFullImport100k", "raw sqlite3 with a plain parse of the same file");
    bench::printRatio("BM_GedcomFullImport100k", timing.layer / timing.baseline, 1.5);
    state.counters["peak_MB"] = peak;
    std::printf("GEDCOM full import of 100,000 individuals: baseline plain loop and raw sqlite3 %.0f ms, "
                "import %.0f ms, ratio %.2f: %s (target at most 1.5)\n",
                timing.baseline / double(state.iterations()) * 1000, timing.layer / double(state.iterations()) * 1000,
                timing.layer / timing.baseline, timing.layer / timing.baseline <= 1.5 ? "within" : "OVER");
}

// The tree is filled once outside the timing and is not emptied between iterations, since the
// persons and their links have to stay for both sides to write relations only.
void BM_GedcomReimportLinked100k(benchmark::State &state)
{
    const QString path = bigFile();
    emptyTree();
    GedcomImportService().import(path, {GedcomImportMode::fullImport});
    const double peak = peakMegabytes();
    // The baseline's id map of the filled tree, read once outside the timing.
    QHash<QString, qint64> ids;
    const QFileInfo info(path);
    // Filling the map makes baselineImport skip the persons and links. Reading the links from the
    // database gives it the ids that the import assigned.
    for (const auto &[xref, id] :
         DatabaseHelper::instance()
             .familyMerge()
             .getGedcomPersonLinks(GedcomImportService::importKey(path, info.size(),
                                                                  info.lastModified().toMSecsSinceEpoch(),
                                                                  digest::fileSha256Hex(path)))
             .asKeyValueRange())
        ids.insert(xref, id);
    Timing timing;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        const BaselineCounts theirs = baselineImport(path, ids);
        timing.baseline += secondsSince(start);

        start = std::chrono::steady_clock::now();
        const GedcomImportResult ours = GedcomImportService().import(path, {GedcomImportMode::fullImport});
        const double seconds = secondsSince(start);
        timing.layer += seconds;
        state.SetIterationTime(seconds);
        // Here the check on persons is that the import created none, hence the 0 on the other
        // side.
        checkSame(state, ours, theirs, ours.peopleCreated, 0);
    }
    state.counters["baseline_ms"] = timing.baseline / double(state.iterations()) * 1000;
    state.counters["ratio"] = timing.layer / timing.baseline;
    bench::printBaseline("BM_GedcomReimportLinked100k", "raw sqlite3 with a plain parse of the same file");
    bench::printRatio("BM_GedcomReimportLinked100k", timing.layer / timing.baseline, 1.5);
    state.counters["peak_MB"] = peak;
}

// Our import is timed even without Gramps; the peer's part is then left out and a label says so.
void BM_GrampsPeer10k(benchmark::State &state)
{
    const QString gramps = QStandardPaths::findExecutable(QStringLiteral("gramps"));
    const QString path = writeFile(QStringLiteral("peer.ged"), 10000, 5000);
    double ours = 0, peer = 0;
    int run = 0;
    for (auto _ : state) {
        emptyTree();
        auto start = std::chrono::steady_clock::now();
        GedcomImportService().import(path, {GedcomImportMode::fullImport});
        ours += secondsSince(start);
        state.SetIterationTime(secondsSince(start));
        if (gramps.isEmpty())
            continue;
        QProcess process;
        // Gramps keeps its trees below HOME: a home of the benchmark's own.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Changes only the copy handed to the child process, which keeps all other variables of
        // this environment.
        environment.insert(QStringLiteral("HOME"), workDir().filePath(QStringLiteral("gramps_home")));
        process.setProcessEnvironment(environment);
        start = std::chrono::steady_clock::now();
        // The clock started just before this call, so the peer's time includes the start of the
        // Gramps process. The counter gives each iteration a new tree name, so no run imports into
        // the tree of an earlier one.
        process.start(gramps, {QStringLiteral("-y"), QStringLiteral("-C"), QStringLiteral("bench_tree_%1").arg(++run),
                               QStringLiteral("-i"), path});
        // Waits without a time limit, as the default limit of 30 seconds could end the measurement
        // before the import does.
        process.waitForFinished(-1);
        peer += secondsSince(start);
    }
    state.counters["ours_s"] = ours / double(state.iterations());
    if (gramps.isEmpty()) {
        state.SetLabel("gramps not installed: no peer figure");
    } else {
        state.counters["gramps_s"] = peer / double(state.iterations());
        // Below 1 our import is the faster one; 2 s against 20 s gives 0.1.
        state.counters["peer_ratio"] = ours / peer;
        bench::printBaseline("BM_GrampsPeer10k", "Gramps importing the same file");
        bench::printRatio("BM_GrampsPeer10k", ours / peer, 0);
    }
}

} // namespace

// Manual time is needed because an iteration also contains the baseline or the peer, which the
// library's own clock would count. The fixed iteration counts keep it from choosing a number
// itself.
BENCHMARK(BM_GedcomFullImport100k)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_GedcomReimportLinked100k)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_GrampsPeer10k)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

// The order matters: the root folder and the database factory have to point into the temporary
// directory before DatabaseHelper is first used, so that the benchmarks, which delete whole
// tables, work on databases in there.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    StandardFolders::useRoot(workDir().path());
    SqlDatabaseFactory::install(std::make_shared<SqlDatabaseFactory>(workDir().filePath("databases")));
    // Opens the database ahead of the benchmarks, so that this work is not part of a measurement.
    DatabaseHelper::instance().database();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
