// The GEDCOM export of 100,000 persons in 40,000 families against raw sqlite3 reading the
// same rows and writing the same text with plain C++; and the relationship finder on a
// generated tree of 20,000 persons between two third cousins (8 steps apart), measured
// after the tree is read, against the same ancestor walk done with one catalog read per
// person. Each layer row reports its time over the baseline's as "ratio" and checks that
// both produced the same result.

#include "bench_report.h"
#include "core/job.h"
#include "core/sql/sql_batch.h"
#include "core/sql/sql_factory.h"
#include "core/standard_folders.h"
#include "database/database_helper.h"
#include "database/family_tree_store.h"
#include "services/gedcom_export_service.h"
#include "services/relationship_finder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// What remains after the couples, 100,000 - 2 * 40,000 = 20,000, are the children. That number
// must not exceed kCouples, or a child would be given parents who are not a couple.
constexpr int kPersons = 100000;
constexpr int kCouples = 40000;

// Holds the databases, the exports and the baseline's file, and is deleted when statics are
// destroyed at the end of the program.
QTemporaryDir &workDir()
{
    static QTemporaryDir dir;
    return dir;
}

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Persons 1..80,000 are 40,000 couples; persons 80,001..100,000 each the child of one of
// the first 20,000 couples. So 20,000 couples with a child share the family of their
// parent set and 20,000 are childless: 40,000 families.
void fillExportTree()
{
    static const char *const firsts[] = {"Anna", "Johan", "Maria", "Erik", "Karin", "Nils", "Elin", "Olof"};
    static const char *const lasts[] = {"Lee", "Berg", "Lind", "Holm", "Ek", "Dahl", "Strand", "Nyberg"};
    SqlBatch batch = DatabaseHelper::instance().batch();
    // Row i gets id i + 1, which the loops below rely on. Row 12 is Karin Marie Berg12, male, born
    // 1812, without a place or notes. The gaps make the export meet absent fields, and the note
    // with a line break makes it flatten text.
    for (int i = 0; i < kPersons; ++i) {
        batch.insert(QStringLiteral("family_people"),
                     {{QStringLiteral("first_name"), QString::fromLatin1(firsts[i % 8])},
                      {QStringLiteral("middle_name"), i % 3 ? QString() : QStringLiteral("Marie")},
                      {QStringLiteral("last_name"), QString::fromLatin1(lasts[(i / 8) % 8]) + QString::number(i % 89)},
                      {QStringLiteral("sex"), i % 2 ? QStringLiteral("Female") : QStringLiteral("Male")},
                      {QStringLiteral("birth_date"), QStringLiteral("%1").arg(1800 + i % 200)},
                      {QStringLiteral("birth_place"), i % 4 ? QStringLiteral("Uppsala") : QString()},
                      {QStringLiteral("notes"), i % 10 ? QString() : QStringLiteral("Line one\nline two")}});
    }
    // Couple c is persons 2c + 1 and 2c + 2, from 1 and 2 up to 79,999 and 80,000. Odd ids are
    // male and even ids female, so each couple fills both the husband and the wife line.
    for (int c = 0; c < kCouples; ++c)
        batch.insert(QStringLiteral("family_spouses"), {{QStringLiteral("person1_id"), qint64(2 * c + 1)},
                                                        {QStringLiteral("person2_id"), qint64(2 * c + 2)}});
    // Child 80,001 + k belongs to couple k: the first to persons 1 and 2, the last, 100,000, to
    // 39,999 and 40,000.
    for (int k = 0; k < kPersons - 2 * kCouples; ++k) {
        const qint64 child = 2 * kCouples + 1 + k;
        batch.insert(QStringLiteral("family_parent_child"),
                     {{QStringLiteral("parent_id"), qint64(2 * k + 1)},
                      {QStringLiteral("child_id"), child},
                      {QStringLiteral("parent_role"), QStringLiteral("Father")}});
        batch.insert(QStringLiteral("family_parent_child"),
                     {{QStringLiteral("parent_id"), qint64(2 * k + 2)},
                      {QStringLiteral("child_id"), child},
                      {QStringLiteral("parent_role"), QStringLiteral("Mother")}});
    }
    batch.commitNoResult();
}

// ---------------------------------------------------------------- the plain export

struct RawPerson {
    // The columns follow the SELECT in rawExport() without the id: 0 to 2 are the names, 3 the
    // birth name, 4 the sex, 5 and 6 birth, 7 and 8 death, 9 the biography and 10 the notes.
    // Changing the query shifts these numbers everywhere below.
    qint64 id;
    std::string cols[12];
};

// Copies the value, because SQLite's pointer is valid only until the statement moves on. NULL
// becomes an empty string, so the code below has one case for an absent field.
std::string text(sqlite3_stmt *stmt, int column)
{
    const auto *value = reinterpret_cast<const char *>(sqlite3_column_text(stmt, column));
    return value ? std::string(value) : std::string();
}

std::string trim(const std::string &s)
{
    const size_t b = s.find_first_not_of(" \t\r\n");
    // Blank text has to leave here; the subtraction below needs a first character to count from.
    if (b == std::string::npos)
        return {};
    return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

// Keeps a value on one line, since a line break inside it would start a new GEDCOM record. A
// "\r\n" pair becomes one space, not two, and "Line one\nline two" becomes "Line one line two".
// Trimming comes last, so breaks at either end vanish.
std::string cleanRaw(std::string s)
{
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') {
            out += ' ';
            ++i;
        } else if (s[i] == '\r' || s[i] == '\n') {
            out += ' ';
        } else {
            out += s[i];
        }
    }
    return trim(out);
}

std::string lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

// Reads the same three row sets and writes the same file text (for the data above: one
// spouse per person, so the spouse order needs no sorting).
std::string rawExport(sqlite3 *db)
{
    // The order of this query carries through the whole file: it sets the order of the person
    // records, of the children in a family and the numbering of the families.
    std::vector<RawPerson> people;
    sqlite3_stmt *stmt = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT id, first_name, middle_name, last_name, birth_name, sex, birth_date, birth_place, "
                       "death_date, death_place, biography, notes FROM family_people "
                       "ORDER BY last_name COLLATE NOCASE, first_name COLLATE NOCASE, middle_name COLLATE NOCASE",
                       -1, &stmt, nullptr);
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        RawPerson p;
        p.id = sqlite3_column_int64(stmt, 0);
        for (int c = 0; c < 11; ++c)
            p.cols[c] = text(stmt, c + 1);
        people.push_back(std::move(p));
    }
    sqlite3_finalize(stmt);
    // From a person's id to the position in the list, for the husband and wife lookup near the
    // end.
    std::unordered_map<qint64, size_t> index;
    for (size_t i = 0; i < people.size(); ++i)
        index[people[i].id] = i;
    std::unordered_map<qint64, std::vector<qint64>> parents, spouses;
    // The joins drop links whose child or parent is not in the person table. Every id kept here is
    // therefore in the index, and the later at() cannot throw.
    sqlite3_prepare_v2(db,
                       "SELECT r.child_id, r.parent_id FROM family_parent_child r JOIN family_people c ON c.id = "
                       "r.child_id JOIN family_people p ON p.id = r.parent_id",
                       -1, &stmt, nullptr);
    while (sqlite3_step(stmt) == SQLITE_ROW)
        parents[sqlite3_column_int64(stmt, 0)].push_back(sqlite3_column_int64(stmt, 1));
    sqlite3_finalize(stmt);
    sqlite3_prepare_v2(db,
                       "SELECT s.person1_id, s.person2_id FROM family_spouses s JOIN family_people a ON a.id = "
                       "s.person1_id JOIN family_people b ON b.id = s.person2_id",
                       -1, &stmt, nullptr);
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        const qint64 a = sqlite3_column_int64(stmt, 0), b = sqlite3_column_int64(stmt, 1);
        // Each marriage is stored from both sides. A person linked to themselves is stored once
        // here and skipped when families are made.
        spouses[a].push_back(b);
        if (a != b)
            spouses[b].push_back(a);
    }
    sqlite3_finalize(stmt);

    struct Fam {
        std::vector<qint64> parents, children;
    };
    std::vector<Fam> fams;
    // Maps a sorted set of parents to the position of their family. An ordered map is used because
    // a vector can be compared but has no standard hash.
    std::map<std::vector<qint64>, size_t> byKey;
    for (const RawPerson &p : people) {
        auto it = parents.find(p.id);
        if (it == parents.end())
            continue;
        // Sorted and freed of repeats, so that siblings whose parent links were read in a
        // different order still arrive at the same key. Child 80,001 gives the key 1, 2.
        std::vector<qint64> ids = it->second;
        std::sort(ids.begin(), ids.end());
        ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
        // The current size is the position the new family will have, which is why it is passed
        // before the family is appended.
        auto [slot, added] = byKey.try_emplace(ids, fams.size());
        if (added)
            fams.push_back({ids, {}});
        fams[slot->second].children.push_back(p.id);
    }
    // Runs after the families with children, so those get the lower numbers. A couple that already
    // has one is found by its key. A childless couple is met from both sides, and the second
    // meeting adds nothing. With this data each pass creates 20,000 families.
    for (const RawPerson &p : people) {
        auto it = spouses.find(p.id);
        if (it == spouses.end())
            continue;
        for (qint64 s : it->second) {
            if (s == p.id)
                continue;
            std::vector<qint64> pair{std::min(s, p.id), std::max(s, p.id)};
            if (byKey.try_emplace(pair, fams.size()).second)
                fams.push_back({pair, {}});
        }
    }
    // Family numbers in the file start at 1, hence the + 1 here and again where the family records
    // are written. The three places must agree, or the references point to the wrong family.
    std::unordered_map<qint64, int> childOf;
    std::unordered_map<qint64, std::vector<int>> spouseIn;
    for (size_t i = 0; i < fams.size(); ++i) {
        for (qint64 id : fams[i].parents)
            spouseIn[id].push_back(int(i) + 1);
        for (qint64 id : fams[i].children)
            childOf[id] = int(i) + 1;
    }

    std::string out;
    // An estimate of 120 bytes a person, 12 MB in total, which spares most of the regrowth while
    // lines are appended.
    out.reserve(people.size() * 120);
    const auto line = [&out](const std::string &s) {
        out += s;
        out += "\r\n";
    };
    // Writes nothing for a blank value, so no tag appears without content.
    const auto value = [&](const char *prefix, const std::string &v) {
        if (!trim(v).empty())
            line(prefix + cleanRaw(v));
    };
    for (const char *h : {"0 HEAD", "1 SOUR Keldmark Veyra", "2 NAME Keldmark Veyra", "1 GEDC", "2 VERS 5.5.1",
                          "2 FORM LINEAGE-LINKED", "1 CHAR UTF-8"})
        line(h);
    const auto xref = [](qint64 id) { return "@I" + std::to_string(id) + "@"; };
    for (const RawPerson &p : people) {
        line("0 " + xref(p.id) + " INDI");
        // The space goes in only when a first name is there to separate. Row 12 gives "1 NAME
        // Karin Marie /Berg12/"; a person without a last name keeps the two slashes with nothing
        // between them.
        std::string given;
        if (!trim(p.cols[0]).empty())
            given = cleanRaw(p.cols[0]);
        if (!trim(p.cols[1]).empty())
            given += (given.empty() ? "" : " ") + cleanRaw(p.cols[1]);
        line("1 NAME " + given + " /" + (trim(p.cols[2]).empty() ? std::string() : cleanRaw(p.cols[2])) + "/");
        // Compared without regard to case or surrounding blanks. Any other text becomes U, while a
        // blank value writes no line.
        const std::string sex = lower(trim(p.cols[4]));
        if (sex == "m" || sex == "male")
            line("1 SEX M");
        else if (sex == "f" || sex == "female")
            line("1 SEX F");
        else if (!sex.empty())
            line("1 SEX U");
        value("1 _BIRTHNAME ", p.cols[3]);
        // The event line is written when either field has content. Every fourth person has a date
        // but no place and gets BIRT with DATE alone.
        if (!trim(p.cols[5]).empty() || !trim(p.cols[6]).empty()) {
            line("1 BIRT");
            value("2 DATE ", p.cols[5]);
            value("2 PLAC ", p.cols[6]);
        }
        if (!trim(p.cols[7]).empty() || !trim(p.cols[8]).empty()) {
            line("1 DEAT");
            value("2 DATE ", p.cols[7]);
            value("2 PLAC ", p.cols[8]);
        }
        value("1 NOTE ", p.cols[9]);
        value("1 NOTE ", p.cols[10]);
        if (auto c = childOf.find(p.id); c != childOf.end())
            line("1 FAMC @F" + std::to_string(c->second) + "@");
        if (auto s = spouseIn.find(p.id); s != spouseIn.end())
            for (int n : s->second)
                line("1 FAMS @F" + std::to_string(n) + "@");
    }
    for (size_t i = 0; i < fams.size(); ++i) {
        line("0 @F" + std::to_string(i + 1) + "@ FAM");
        // The first male takes the husband line and the first female the wife line, in order of
        // id. Those left over fill the free places below: two men with ids 5 and 7 become husband
        // and wife in that order. A third parent gets no line.
        const RawPerson *husband = nullptr, *wife = nullptr;
        std::vector<const RawPerson *> others;
        for (qint64 id : fams[i].parents) {
            const RawPerson *p = &people[index.at(id)];
            const std::string sex = lower(trim(p->cols[4]));
            if ((sex == "m" || sex == "male") && !husband)
                husband = p;
            else if ((sex == "f" || sex == "female") && !wife)
                wife = p;
            else
                others.push_back(p);
        }
        for (const RawPerson *p : others) {
            if (!husband)
                husband = p;
            else if (p != husband && !wife)
                wife = p;
        }
        if (husband)
            line("1 HUSB " + xref(husband->id));
        if (wife)
            line("1 WIFE " + xref(wife->id));
        for (qint64 c : fams[i].children)
            line("1 CHIL " + xref(c));
    }
    line("0 TRLR");
    return out;
}

QString exportFolder()
{
    return workDir().filePath(QStringLiteral("exports"));
}

double rawExportSeconds(std::string *written)
{
    sqlite3 *db = nullptr;
    sqlite3_open(DatabaseHelper::instance().database().path().toUtf8().constData(), &db);
    // The connection is already open, so the time covers reading, building the text and writing
    // the file.
    const auto start = std::chrono::steady_clock::now();
    *written = rawExport(db);
    FILE *file = std::fopen(workDir().filePath(QStringLiteral("raw.ged")).toUtf8().constData(), "wb");
    std::fwrite(written->data(), 1, written->size(), file);
    // Closing belongs inside the measured part because it flushes what stdio still holds.
    std::fclose(file);
    const double seconds = secondsSince(start);
    sqlite3_close(db);
    return seconds;
}

void BM_GedcomExport100kRaw(benchmark::State &state)
{
    std::string written;
    for (auto _ : state)
        state.SetIterationTime(rawExportSeconds(&written));
    state.counters["bytes"] = double(written.size());
}

void BM_GedcomExport100kLayer(benchmark::State &state)
{
    double layer = 0, baseline = 0;
    QByteArray ours;
    std::string raw;
    gedcom_export::Result result;
    for (auto _ : state) {
        gedcom_export::Options options;
        options.folder = exportFolder();
        // A constant time keeps the exports of the iterations independent of the clock.
        options.exportTime = QDateTime(QDate(2026, 1, 1), QTime(12, 0));
        const auto start = std::chrono::steady_clock::now();
        result = gedcom_export::run(DatabaseHelper::instance(), options, job::silentObserver());
        const double s = secondsSince(start);
        layer += s;
        // The baseline follows in the same iteration, so that both meet similar conditions on the
        // machine.
        baseline += rawExportSeconds(&raw);
        state.SetIterationTime(s);
    }
    // Read after the loop, so it is the last export that is compared, and reading it back is not
    // timed.
    QFile file(result.filePath);
    file.open(QIODevice::ReadOnly);
    ours = file.readAll();
    state.counters["families"] = result.familyCount;
    state.counters["ratio"] = layer / baseline;
    bench::printBaseline("BM_GedcomExport100kLayer", "raw sqlite3 reads with a plain write of the same file");
    bench::printRatio("BM_GedcomExport100kLayer", layer / baseline, 1.5);
    // A byte comparison: line endings, the order of records and family numbers have to match as
    // well as the values.
    if (ours != QByteArray::fromStdString(raw))
        state.SkipWithError("the export and the baseline wrote different files");
}

// Where the export's time goes: the read, the families, the text.
void BM_GedcomExport100kPhases(benchmark::State &state)
{
    double read = 0, families = 0, render = 0;
    // Each phase works on the result of the one before, and the clock is restarted between them.
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        const FamilyTreeGraph graph = FamilyTreeGraph::read(DatabaseHelper::instance());
        read += secondsSince(start);
        start = std::chrono::steady_clock::now();
        const gedcom_export::Families built = gedcom_export::buildFamilies(graph);
        families += secondsSince(start);
        start = std::chrono::steady_clock::now();
        const auto bytes = gedcom_export::render(graph, built, job::silentObserver());
        render += secondsSince(start);
        state.SetIterationTime(read + families + render);
        // Keeps the compiler from dropping the rendering, whose result is not used otherwise.
        benchmark::DoNotOptimize(bytes);
    }
    // The three sums run over the iterations, so dividing by their number gives the mean of each
    // phase.
    const double n = double(state.iterations());
    state.counters["read_ms"] = read * 1000 / n;
    state.counters["families_ms"] = families * 1000 / n;
    state.counters["render_ms"] = render * 1000 / n;
}

// ---------------------------------------------------------------- the finder

struct FinderTree {
    // The tree as read into memory, the two persons to relate and the time the read took, which is
    // reported apart from the search.
    FamilyTreeGraph graph;
    FamilyPerson a, b;
    double readSeconds = 0;
};

// 20 generations of 1,000 persons, each with a father and a mother from the generation
// above (a fixed pseudo-random choice), plus two lines of four generations each below
// one person of generation 15, ending in A and B: third cousins.
FinderTree &finderTree()
{
    static FinderTree tree = [] {
        // Replaces the export tree in the shared catalog, so the export benchmarks must have run
        // by now. The link tables are emptied before the persons they refer to.
        DatabaseHelper::instance().execute(QStringLiteral("DELETE FROM family_parent_child"));
        DatabaseHelper::instance().execute(QStringLiteral("DELETE FROM family_spouses"));
        DatabaseHelper::instance().execute(QStringLiteral("DELETE FROM family_people"));
        constexpr int kGenerations = 20, kWidth = 1000;
        // A constant seed gives the same tree in every run, which keeps times comparable.
        quint32 seed = 12345;
        const auto next = [&seed] {
            // Unsigned overflow wraps by definition, which the generator relies on. The shift
            // drops the lowest bits, which repeat after short periods in a generator of this kind.
            seed = seed * 1664525u + 1013904223u;
            return seed >> 8;
        };
        SqlBatch batch = DatabaseHelper::instance().batch();
        qint64 id = 0;
        const auto add = [&](const QString &name, const QString &sex) {
            // Ids are given explicitly, because personAt() computes them instead of looking them
            // up.
            batch.insert(QStringLiteral("family_people"), {{QStringLiteral("id"), ++id},
                                                           {QStringLiteral("first_name"), name},
                                                           {QStringLiteral("sex"), sex}});
            return id;
        };
        const auto parent = [&](qint64 child, qint64 p, const char *role) {
            batch.insert(QStringLiteral("family_parent_child"),
                         {{QStringLiteral("parent_id"), p},
                          {QStringLiteral("child_id"), child},
                          {QStringLiteral("parent_role"), QString::fromLatin1(role)}});
        };
        // Generation 0 is the oldest. Person 0 of generation 15 has id 15 * 1000 + 0 + 1 = 15,001.
        const auto personAt = [](int generation, int i) { return qint64(generation) * kWidth + i + 1; };
        for (int g = 0; g < kGenerations; ++g)
            for (int i = 0; i < kWidth; ++i) {
                const qint64 me = add(QStringLiteral("P%1_%2").arg(g).arg(i), i % 2 ? "F" : "M");
                if (g > 0) {
                    // Men have even positions and women odd ones. A draw of 7 out of 0 to 499
                    // gives position 14 for a father and 15 for a mother, so the role always fits
                    // the sex.
                    parent(me, personAt(g - 1, int(next() % (kWidth / 2)) * 2), "Father");
                    parent(me, personAt(g - 1, int(next() % (kWidth / 2)) * 2 + 1), "Mother");
                }
            }
        qint64 ends[2] = {0, 0};
        for (int line = 0; line < 2; ++line) {
            // Both lines start below person 15,001. The first gets ids 20,001 to 20,004 and the
            // second 20,005 to 20,008, so A is 20,004 and B is 20,008. Each mother comes from the
            // same generation as the father.
            qint64 above = personAt(15, 0);
            for (int step = 0; step < 4; ++step) {
                const qint64 me = add(QStringLiteral("Line%1_%2").arg(line).arg(step), "M");
                parent(me, above, "Father");
                parent(me, personAt(15 + step, int(next() % (kWidth / 2)) * 2 + 1), "Mother");
                above = me;
            }
            ends[line] = above;
        }
        batch.commitNoResult();
        FinderTree t;
        const auto start = std::chrono::steady_clock::now();
        // Must follow the commit, or the new persons would not be in the graph.
        t.graph = FamilyTreeGraph::read(DatabaseHelper::instance());
        t.readSeconds = secondsSince(start);
        t.a = *t.graph.person(ends[0]);
        t.b = *t.graph.person(ends[1]);
        return t;
    }();
    return tree;
}

// The ancestor walk of both persons with a catalog read per person and step, as a
// search without the tree in memory does it; the number of common ancestors.
int perPersonCommonAncestors(const FamilyPerson &a, const FamilyPerson &b)
{
    FamilyTreeStore store = DatabaseHelper::instance().familyTree();
    const auto walk = [&store](qint64 start) {
        struct Path {
            QList<qint64> people;
        };
        // The start counts as reached by one path, so a person who is an ancestor of the other is
        // found among the common ones too.
        QHash<qint64, int> counts{{start, 1}};
        QList<Path> queue{{{start}}};
        // Goes by index because the queue grows during the walk. The path is copied for the same
        // reason: appending can move the elements a reference would point to.
        for (qsizetype q = 0; q < queue.size(); ++q) {
            const Path path = queue.at(q);
            // A path of n persons has n - 1 steps, so paths of exactly the maximum length are
            // still reached but not extended.
            if (path.people.size() > relationship_finder::kMaxAncestorSteps)
                continue;
            for (const FamilyPerson &parent : store.getFamilyParents(path.people.last())) {
                // Stops a path from running in a circle when the links contain one.
                if (!parent.id || path.people.contains(*parent.id))
                    continue;
                // The role is not used; the read is there because its cost is part of what is
                // measured.
                store.getFamilyParentRole(path.people.last(), *parent.id);
                // A new ancestor starts at 0. The cap limits how many paths to one ancestor are
                // followed, which keeps the queue from growing without bound where lines meet
                // again and again.
                int &count = counts[*parent.id];
                if (count >= relationship_finder::kMaxPathsPerAncestor)
                    continue;
                ++count;
                Path grown = path;
                grown.people.append(*parent.id);
                queue.append(grown);
            }
        }
        return counts;
    };
    const QHash<qint64, int> fromA = walk(*a.id);
    const QHash<qint64, int> fromB = walk(*b.id);
    int common = 0;
    // Counts persons reached from both sides, however many paths lead to them.
    for (auto it = fromA.begin(); it != fromA.end(); ++it)
        common += fromB.contains(it.key()) ? 1 : 0;
    return common;
}

void BM_Finder20kThirdCousins(benchmark::State &state)
{
    // The first call builds and reads the tree, before the timed loop starts.
    FinderTree &tree = finderTree();
    QList<relationship_finder::Result> results;
    double layer = 0, baseline = 0;
    int baselineCommon = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        results = relationship_finder::buildRelationships(tree.graph, tree.a, tree.b);
        const double s = secondsSince(start);
        layer += s;
        const auto baseStart = std::chrono::steady_clock::now();
        baselineCommon = perPersonCommonAncestors(tree.a, tree.b);
        baseline += secondsSince(baseStart);
        state.SetIterationTime(s);
    }
    // Gathered once more outside the timing, to compare the number of common ancestors with that
    // of the per-person walk.
    const relationship_finder::AncestorMap fromA = relationship_finder::ancestorPaths(tree.graph, tree.a);
    const relationship_finder::AncestorMap fromB = relationship_finder::ancestorPaths(tree.graph, tree.b);
    int common = 0;
    for (qint64 id : fromA.order)
        common += fromB.paths.contains(id) ? 1 : 0;
    state.counters["read_ms"] = tree.readSeconds * 1000;
    state.counters["results"] = double(results.size());
    state.counters["ratio"] = layer / baseline;
    bench::printBaseline("BM_Finder20kThirdCousins", "a plain breadth-first walk over the same links");
    bench::printRatio("BM_Finder20kThirdCousins", layer / baseline, 0);
    state.SetLabel(results.isEmpty() ? std::string() : results.first().title.toStdString());
    // Eight steps mean nine persons: four up from A, 20,003, 20,002, 20,001 and 15,001, then four
    // down to B, and A itself. The emptiness test comes before first(), which needs an element.
    if (common != baselineCommon || results.isEmpty() || results.first().items.size() != 9)
        state.SkipWithError("the finder and the per-person walk disagree, or the persons are not 8 steps apart");
}

} // namespace

// The finder is registered last because it empties the person tables that the three export
// benchmarks read.
BENCHMARK(BM_GedcomExport100kRaw)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_GedcomExport100kLayer)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_GedcomExport100kPhases)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Finder20kThirdCousins)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Both calls come before the first use of the catalog, so that it is created in the temporary
    // folder.
    StandardFolders::useRoot(workDir().path());
    SqlDatabaseFactory::install(std::make_shared<SqlDatabaseFactory>(workDir().filePath("databases")));
    fillExportTree();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Runs before the temporary folder is removed, which happens when statics are destroyed.
    DatabaseHelper::instance().resetForTesting();
    return 0;
}
