// The family tree page's directory: the whole load (persons, grouped link counts and the
// photo sets from links, confirmed faces and catalog people lists) over 20,000 persons,
// 100,000 catalog photos, 50,000 links and 30,000 confirmed faces, and the per-keystroke
// narrowing and sorting of the loaded list. Each is measured beside a plain baseline that
// does the same work with raw sqlite3 and standard containers; both must agree, and each
// layer row reports its time over the baseline's as "ratio".
//
// BM_DirectoryKeystroke20000 / 100000: the page itself (FamilyTreeScreen at 1400x900 in the
// program's theme, offscreen), a name typed into its search field key by key and erased
// back to empty, at 20,000 and then 100,000 persons. Per key, two frames on the UI thread's
// processor time: the key (the field's change, the page's rebuild and a paint) and the
// search the pause after it runs (the text's persons picked, the list shown and painted).
// Targets: every frame under 16 ms at 20,000 persons and under 50 ms at 100,000. Baseline:
// the catalog's own LIKE search for the text and a plain sort of what it returns (what a
// search cost before the keys were prepared); the page must show what that gives.

#include "bench_report.h"
#include "core/sql/sql_batch.h"
#include "core/sql/sql_factory.h"
#include "core/standard_folders.h"
#include "database/database_helper.h"
#include "database/family_tree_store.h"
#include "screens/family_tree/family_tree_directory.h"
#include "screens/family_tree/family_tree_people_view.h"
#include "screens/family_tree/family_tree_screen.h"
#include "screens/family_tree/family_tree_state.h"
#include "theme/quenmoor_theme.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include "bench_event_loop.h"
#include "bench_raw_sqlite.h"

#include <algorithm>
#include <chrono>
#include <string>

#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

using bench::eachRow;

// Links, the range of ids and the first page benchmark use this count. It is a multiple of 5,
// which fill() relies on for the way document links fall on persons.
constexpr int kPersons = 20000;
// Must stay above the highest photo number used elsewhere: links go up to 2 * 49,999 = 99,998 and
// faces up to 3 * 29,999 = 89,997, so each of those paths has a file on disk and a catalog row.
constexpr int kPhotos = 100000;
constexpr int kLinks = 50000;
constexpr int kFaces = 30000;
constexpr int kNamedPersons = 6000; // persons with a photo name (a link or an alias)

// Created on first use and removed with its contents when the static is destroyed after main
// returns. Photos, databases and the folder root share it, so a run leaves nothing in the user's
// own folders.
QTemporaryDir &workDir()
{
    static QTemporaryDir dir;
    return dir;
}

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The photos exist on disk (empty files), as in a catalog whose library is in place, so a
// person's fallback photo is found at the first path tried.
QString photoPath(int i)
{
    // The modulus puts 500 photos in each of 200 folders: photo 4321 becomes
    // photos/121/img_4321.jpg. writePhotoFiles() creates the same 200 folders, so the two numbers
    // must change together.
    return workDir().filePath(QStringLiteral("photos/%1/img_%2.jpg").arg(i % 200).arg(i));
}

void writePhotoFiles()
{
    // Folders come first because opening a file for writing does not create its parent directory.
    for (int folder = 0; folder < 200; ++folder)
        QDir().mkpath(workDir().filePath(QStringLiteral("photos/%1").arg(folder)));
    for (int i = 0; i < kPhotos; ++i) {
        QFile file(photoPath(i));
        // Opening for writing is enough to create the empty file; the QFile closes it when it goes
        // out of scope at the end of the pass.
        file.open(QIODevice::WriteOnly);
    }
}

QString photoName(int person)
{
    // Links, aliases, faces and people lists take their spelling from here. The load joins them to
    // persons by this text, not by an id, so a change of format has to reach them together.
    return QStringLiteral("Person %1").arg(person);
}

// Persons from..to-1 of the tree: eight first names, eight last names numbered to 301.
void addPersons(SqlBatch &batch, int from, int to)
{
    static const char *const firsts[] = {"Anna", "Johan", "Maria", "Erik", "Karin", "Nils", "Elin", "Olof"};
    static const char *const lasts[] = {"Lee", "Berg", "Lind", "Holm", "Ek", "Dahl", "Strand", "Nyberg"};
    // Values depend on i alone, so a later call that starts where the last one stopped continues
    // the same series. Row 5129 is Johan Berg12, born 1929: 5129 % 8 = 1, (5129 / 8) % 8 = 1 and
    // 5129 % 301 = 12. The page benchmark types that name.
    for (int i = from; i < to; ++i)
        batch.insert(QStringLiteral("family_people"),
                     {{QStringLiteral("first_name"), QString::fromLatin1(firsts[i % 8])},
                      {QStringLiteral("last_name"), QString::fromLatin1(lasts[(i / 8) % 8]) + QString::number(i % 301)},
                      {QStringLiteral("birth_date"), QString::number(1800 + i % 200)},
                      {QStringLiteral("birth_place"), QStringLiteral("Bergen")}});
}

void fill()
{
    SqlBatch batch = DatabaseHelper::instance().batch();
    // Persons are inserted without an id. The loops below count on ids 1 to kPersons in insertion
    // order.
    addPersons(batch, 0, kPersons);
    // Four links in five are photos, which gives 40,000 photo and 10,000 document links. As 7 has
    // no factor in common with 20,000, each person gets two or three links. Persons 1, 6, 11 and
    // so on get documents only, so their photos can come only through a name.
    for (int i = 0; i < kLinks; ++i) {
        const bool photo = i % 5 != 0;
        batch.insert(QStringLiteral("family_person_links"),
                     {{QStringLiteral("person_id"), qint64(1 + (i * 7) % kPersons)},
                      {QStringLiteral("item_type"), photo ? QStringLiteral("photo") : QStringLiteral("document")},
                      {QStringLiteral("item_key"), photo ? photoPath(i * 2) : QString::number(i)},
                      {QStringLiteral("role"), QStringLiteral("Associated")},
                      {QStringLiteral("created_at_milliseconds"), qint64(1)}});
    }
    // Every third person gets an alias and the others a link, 2,000 against 4,000. No name is in
    // both tables, so the order in which the two are read cannot change the match.
    for (int p = 1; p <= kNamedPersons; ++p) {
        // The column name is chosen from the end of the table name, so the two strings have to
        // stay in step with the test below.
        const QString table = p % 3 ? QStringLiteral("photo_person_family_links")
                                    : QStringLiteral("photo_person_aliases");
        batch.insert(table, {{table.endsWith(QLatin1String("aliases")) ? QStringLiteral("alias_name")
                                                                       : QStringLiteral("person_name"),
                              photoName(p)},
                             {QStringLiteral("family_person_id"), qint64(p)},
                             {QStringLiteral("created_at_milliseconds"), qint64(1)},
                             {QStringLiteral("updated_at_milliseconds"), qint64(1)}});
    }
    // Each face is on a photo of its own, so face index 0 never repeats for a path. Names run from
    // Person 1 to Person 8000: the first 6,000 get four faces each, while the last 2,000 belong to
    // no family person and must be dropped by the load.
    for (int i = 0; i < kFaces; ++i)
        batch.insert(QStringLiteral("photo_faces"),
                     {{QStringLiteral("photo_file_path"), photoPath(i * 3)},
                      {QStringLiteral("face_index"), qint64(0)},
                      {QStringLiteral("person_name"), photoName(1 + i % (kNamedPersons + 2000))},
                      {QStringLiteral("confirmed"), qint64(1)},
                      {QStringLiteral("review_status"), QStringLiteral("identified")}});
    // Names run to Person 9000, so a third of them match nobody. When i is a multiple of 750 both
    // names are the same: photo 750 lists Person 751 twice, and the load must still count that
    // photo once for the person.
    for (int i = 0; i < kPhotos; ++i) {
        const QString people = QStringLiteral("[\"%1\",\"%2\"]")
                                   .arg(photoName(1 + i % 9000), photoName(1 + (i * 13) % 9000));
        batch.insert(QStringLiteral("photo_catalog_metadata"),
                     {{QStringLiteral("file_path"), photoPath(i)}, {QStringLiteral("people_json"), people}});
    }
    batch.commitNoResult();
}

// ---------------------------------------------------------------- the load

struct Totals {
    // What both loads are reduced to for the check. Only sums are kept, so the comparison does not
    // depend on the order in which persons or photos were gathered.
    qint64 people = 0;
    qint64 photoCount = 0; // sum of all persons' photo-set sizes
    qint64 contentCount = 0;
    qint64 fallbacks = 0;
    bool operator==(const Totals &) const = default;
};

Totals totalsOf(const FamilyTreeDirectory &directory)
{
    Totals totals;
    totals.people = directory.people.size();
    for (const auto &counts : directory.contentCountsByPerson) {
        // A person without a photo entry adds 0 here. The photo count is also one of the values
        // summed below, so contentCount includes it.
        totals.photoCount += counts.value(QStringLiteral("photo"));
        for (int value : counts)
            totals.contentCount += value;
    }
    totals.fallbacks = directory.fallbackPhotoByPerson.size();
    return totals;
}

// Makes the key by which names are matched: "  Person 12 " becomes "person 12". Null and blank
// text both give an empty string. Case is folded byte by byte, which is enough for the ASCII names
// written by fill().
std::string lowerTrim(const unsigned char *text)
{
    std::string s = text ? reinterpret_cast<const char *>(text) : "";
    const auto first = s.find_first_not_of(" \t\n\r");
    if (first == std::string::npos)
        return {};
    s = s.substr(first, s.find_last_not_of(" \t\n\r") - first + 1);
    // The unsigned char parameter matters: std::tolower is undefined for negative values, which a
    // plain char can hold.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

// The same load with raw statements, std containers and a hand-split people list.
double rawLoadSeconds(sqlite3 *db, Totals *totals)
{
    const auto start = std::chrono::steady_clock::now();
    // The vector keeps the order in which paths were found, and the set beside it rejects repeats
    // without a search through the vector.
    struct PhotoSet {
        std::vector<std::string> paths;
        std::unordered_set<std::string> seen;
    };
    // Only the number of rows is used later. The columns are still copied so that the time
    // includes building the list of persons and not just stepping through the result.
    std::vector<std::vector<std::string>> people;
    eachRow(db,
            "SELECT * FROM family_people ORDER BY last_name COLLATE NOCASE, first_name COLLATE NOCASE, "
            "middle_name COLLATE NOCASE",
            [&](sqlite3_stmt *s) {
                std::vector<std::string> row;
                for (int c = 0; c < sqlite3_column_count(s); ++c) {
                    const unsigned char *t = sqlite3_column_text(s, c);
                    row.emplace_back(t ? reinterpret_cast<const char *>(t) : "");
                }
                people.push_back(std::move(row));
            });
    std::unordered_map<qint64, std::unordered_map<std::string, qint64>> counts;
    eachRow(db, "SELECT person_id, item_type, COUNT(*) FROM family_person_links GROUP BY person_id, item_type",
            [&](sqlite3_stmt *s) {
                counts[sqlite3_column_int64(s, 0)][reinterpret_cast<const char *>(sqlite3_column_text(s, 1))] =
                    sqlite3_column_int64(s, 2);
            });
    // Persons in the order of their first photo. Each is added once, when its set is created.
    std::vector<qint64> order;
    std::unordered_map<qint64, PhotoSet> sets;
    const auto add = [&](qint64 person, std::string path) {
        if (path.empty())
            return;
        auto [it, inserted] = sets.try_emplace(person);
        if (inserted)
            order.push_back(person);
        // The set takes a copy, so the path can still be moved into the vector afterwards.
        // Swapping the two steps would insert an emptied string into the set.
        if (it->second.seen.insert(path).second)
            it->second.paths.push_back(std::move(path));
    };
    // The three sources are added in the order links, faces, catalog lists. That order decides
    // which path is tried first for the fallback photo.
    eachRow(db, "SELECT person_id, item_key FROM family_person_links WHERE item_type = 'photo'", [&](sqlite3_stmt *s) {
        add(sqlite3_column_int64(s, 0), reinterpret_cast<const char *>(sqlite3_column_text(s, 1)));
    });
    // Both tables fill one map. A name that appeared in both would end up with the person of the
    // alias, because that query runs second.
    std::unordered_map<std::string, qint64> names;
    eachRow(db, "SELECT person_name, family_person_id FROM photo_person_family_links",
            [&](sqlite3_stmt *s) { names[lowerTrim(sqlite3_column_text(s, 0))] = sqlite3_column_int64(s, 1); });
    eachRow(db, "SELECT alias_name, family_person_id FROM photo_person_aliases",
            [&](sqlite3_stmt *s) { names[lowerTrim(sqlite3_column_text(s, 0))] = sqlite3_column_int64(s, 1); });
    eachRow(db,
            "SELECT photo_file_path, person_name FROM photo_faces WHERE confirmed = 1 AND person_name <> '' "
            "ORDER BY person_name COLLATE NOCASE, photo_file_path, face_index",
            [&](sqlite3_stmt *s) {
                // A name without a family person, such as Person 7000, is skipped here.
                const auto it = names.find(lowerTrim(sqlite3_column_text(s, 1)));
                if (it != names.end())
                    add(it->second, reinterpret_cast<const char *>(sqlite3_column_text(s, 0)));
            });
    eachRow(db, "SELECT file_path, people_json FROM photo_catalog_metadata", [&](sqlite3_stmt *s) {
        const std::string path = reinterpret_cast<const char *>(sqlite3_column_text(s, 0));
        const std::string list = reinterpret_cast<const char *>(sqlite3_column_text(s, 1));
        // Persons already found on this photo. It holds two at most with this data, so a linear
        // search is enough to drop a repeated name.
        std::vector<qint64> found;
        size_t pos = 0;
        // Steps from one quoted name to the next. In ["Person 1","Person 2"] the first quotes are
        // at 1 and 10, so 8 characters are taken from position 2 and the search goes on from 11.
        // This depends on names that hold no quotes or escapes, as photoName() writes them.
        while ((pos = list.find('"', pos)) != std::string::npos) {
            const size_t end = list.find('"', pos + 1);
            const std::string name = list.substr(pos + 1, end - pos - 1);
            pos = end + 1;
            const auto it = names.find(lowerTrim(reinterpret_cast<const unsigned char *>(name.c_str())));
            if (it != names.end() && std::find(found.begin(), found.end(), it->second) == found.end())
                found.push_back(it->second);
        }
        for (qint64 person : found)
            add(person, path);
    });
    Totals t;
    t.people = qint64(people.size());
    qint64 fallbacks = 0;
    for (qint64 person : order) {
        // The size of the set replaces the grouped number of links. Person 2 has two photo links,
        // four faces and 23 catalog photos with no path in common, so its 2 becomes 29. The sums
        // below must therefore come after this loop.
        counts[person]["photo"] = qint64(sets[person].paths.size());
        struct stat info;
        // Stops at the first path that exists. With the files in place that takes one stat call a
        // person.
        for (const std::string &path : sets[person].paths)
            if (::stat(path.c_str(), &info) == 0) {
                ++fallbacks;
                break;
            }
    }
    for (const auto &[person, byType] : counts) {
        for (const auto &[type, n] : byType) {
            t.contentCount += n;
            if (type == "photo")
                t.photoCount += n;
        }
    }
    t.fallbacks = fallbacks;
    *totals = t;
    // The time includes the sums above, whereas the layer's own sums are taken after its clock has
    // been read.
    return secondsSince(start);
}

void BM_DirectoryLoadRaw(benchmark::State &state)
{
    sqlite3 *db = nullptr;
    // A connection of its own, opened before the timed loop, so neither opening nor closing
    // counts. It sees the data because fill() has committed it.
    sqlite3_open(DatabaseHelper::instance().database().path().toUtf8().constData(), &db);
    Totals totals;
    for (auto _ : state)
        state.SetIterationTime(rawLoadSeconds(db, &totals));
    sqlite3_close(db);
    state.counters["photos"] = double(totals.photoCount);
}

// Runs both loads in each iteration, one after the other, so that a change in the machine's load
// affects both. The ratio is taken from the summed times.
void BM_DirectoryLoadLayer(benchmark::State &state)
{
    sqlite3 *raw = nullptr;
    sqlite3_open(DatabaseHelper::instance().database().path().toUtf8().constData(), &raw);
    double layer = 0, baseline = 0;
    Totals ours, theirs;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const FamilyTreeDirectory directory = family_tree_directory::load(DatabaseHelper::instance(), {});
        // Read before the totals are gathered, so the check is not charged to the layer.
        const double s = secondsSince(start);
        ours = totalsOf(directory);
        layer += s;
        baseline += rawLoadSeconds(raw, &theirs);
        state.SetIterationTime(s);
    }
    sqlite3_close(raw);
    state.counters["photos"] = double(ours.photoCount);
    state.counters["ratio"] = layer / baseline;
    bench::printBaseline("BM_DirectoryLoadLayer", "the same statements on raw sqlite3");
    bench::printRatio("BM_DirectoryLoadLayer", layer / baseline, 0);
    // Both totals are overwritten in each iteration, so this compares those of the last one.
    if (!(ours == theirs))
        state.SkipWithError("the layer and the baseline gathered different directories");
}

// ---------------------------------------------------------------- the keystroke's narrowing

const FamilyTreeDirectory &loaded()
{
    // Loaded once, on the first call, and kept for the rest of the run. Persons added to the
    // catalog later do not appear in it.
    static const FamilyTreeDirectory directory = family_tree_directory::load(DatabaseHelper::instance(), {});
    return directory;
}

// Keys prepared once per load with plain loops, then per keystroke a plain filter over
// them and std::stable_sort.
struct RawKey {
    // One person's prepared sort and filter values. The index leads back to the person in the
    // directory's list, so sorting never moves the persons themselves.
    bool photos, deceased;
    int photoCount;
    QString last, first, whole;
    qsizetype index;
};

const std::vector<RawKey> &rawKeys(const FamilyTreeDirectory &d)
{
    // Built from the directory of the first call; the argument of later calls is ignored. That
    // holds as long as the callers pass loaded().
    static const std::vector<RawKey> keys = [&d] {
        std::vector<RawKey> k;
        for (qsizetype i = 0; i < d.people.size(); ++i) {
            const FamilyPerson &p = d.people.at(i);
            const auto types = d.contentTypesByPerson.constFind(*p.id);
            const QString display = p.displayName();
            // first() and last() need at least one token, so a display name must not be blank. For
            // "Johan Berg12" the keys are "berg12" and "johan".
            const QStringList tokens = display.split(QLatin1Char(' '), Qt::SkipEmptyParts);
            k.push_back({types != d.contentTypesByPerson.cend() && types->contains(QStringLiteral("photo")),
                         !p.deathDate.trimmed().isEmpty(),
                         d.contentCountsByPerson.value(*p.id).value(QStringLiteral("photo")), tokens.last().toLower(),
                         tokens.first().toLower(), display.toLower(), i});
        }
        return k;
    }();
    return keys;
}

double rawNarrowSeconds(const FamilyTreeDirectory &d, QStringList *names)
{
    // Fetched before the clock starts, so the first call's preparation stays out of the time.
    const std::vector<RawKey> &keys = rawKeys(d);
    const auto start = std::chrono::steady_clock::now();
    std::vector<const RawKey *> shown;
    // A person passes when either condition holds, which mirrors the two filters given to the
    // layer. addPersons() writes no death date, so with this data it is the photos that let a
    // person through.
    for (const RawKey &k : keys)
        if (k.photos || k.deceased)
            shown.push_back(&k);
    // Most photos first, then last name, first name and whole name ascending. Persons equal in all
    // four keep the order of the loaded list, which the check needs because it compares names
    // position by position.
    std::stable_sort(shown.begin(), shown.end(), [](const RawKey *a, const RawKey *b) {
        if (a->photoCount != b->photoCount)
            return a->photoCount > b->photoCount;
        if (a->last != b->last)
            return a->last < b->last;
        if (a->first != b->first)
            return a->first < b->first;
        return a->whole < b->whole;
    });
    QList<FamilyPerson> visible;
    visible.reserve(qsizetype(shown.size()));
    for (const RawKey *k : shown)
        visible.append(d.people.at(k->index));
    // The clock stops once the list of persons exists. The names collected below serve the
    // comparison only.
    const double seconds = secondsSince(start);
    names->clear();
    for (const FamilyPerson &p : visible)
        names->append(p.displayName());
    return seconds;
}

void BM_KeystrokeNarrowRaw(benchmark::State &state)
{
    QStringList names;
    for (auto _ : state)
        state.SetIterationTime(rawNarrowSeconds(loaded(), &names));
    state.counters["shown"] = double(names.size());
}

void BM_KeystrokeNarrowLayer(benchmark::State &state)
{
    const FamilyTreeDirectory &d = loaded();
    // Holds pointers into the directory's maps, so the directory has to outlive it. loaded()
    // returns a static, which does.
    const family_tree_people::ContentMaps content{&d.contentTypesByPerson, &d.contentCountsByPerson, nullptr, nullptr};
    // These must select the same persons as the condition in rawNarrowSeconds(), or the check at
    // the end fails.
    const QSet<QString> filters{QStringLiteral("photos"), QStringLiteral("deceased")};
    // Prepared once per load, off the UI thread, as the page state does.
    const family_tree_people::PeopleIndex index(d.people, content);
    double layer = 0, baseline = 0;
    QStringList ours, theirs;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const QList<FamilyPerson> visible = index.visible(d.people, filters, family_tree_people::kSortMostPhotos,
                                                          content);
        const double s = secondsSince(start);
        layer += s;
        baseline += rawNarrowSeconds(d, &theirs);
        ours.clear();
        for (const FamilyPerson &p : visible)
            ours.append(p.displayName());
        state.SetIterationTime(s);
    }
    state.counters["shown"] = double(ours.size());
    state.counters["ratio"] = layer / baseline;
    bench::printBaseline("BM_KeystrokeNarrowLayer", "the same statements on raw sqlite3");
    bench::printRatio("BM_KeystrokeNarrowLayer", layer / baseline, 0);
    // Compares names and their order, for the last iteration.
    if (ours != theirs)
        state.SkipWithError("the layer and the baseline showed different persons");
}

// ---------------------------------------------------------------- the page's keystrokes

void paint(QWidget &page)
{
    // Rendering into an image forces a complete paint of the page and its children without a
    // visible window.
    QImage image(page.size(), QImage::Format_ARGB32_Premultiplied);
    page.render(&image);
}

// Delivers what is queued, the window's update request (and so the repaint of what
// changed, as the screen gets it) included, until a pass finds nothing more to do.
void drain()
{
    // The number of passes is fixed at four. What one pass posts, such as an update request after
    // a layout change, is delivered by the next; a longer chain stays queued.
    for (int pass = 0; pass < 4; ++pass) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

QStringList shownNames(FamilyTreeScreen &page)
{
    QStringList names;
    for (const FamilyPerson &p : page.state().visiblePeople())
        names.append(p.displayName());
    return names;
}

// The catalog's search for the text and a plain sort of its persons, timed.
QStringList baselineNames(const QString &text, const FamilyTreeState &state, double *seconds)
{
    const auto start = std::chrono::steady_clock::now();
    const QList<FamilyPerson> found = FamilyTreeStore(DatabaseHelper::instance()).getFamilyPeople(text);
    // No filter and a sort by last name: the page has to be showing its list under the same
    // settings for the names to agree.
    const QList<FamilyPerson> sorted = family_tree_people::visiblePeople(found, {}, family_tree_people::kSortLastName,
                                                                         state.contentMaps());
    *seconds += secondsSince(start);
    QStringList names;
    for (const FamilyPerson &p : sorted)
        names.append(p.displayName());
    return names;
}

void directoryKeystrokes(benchmark::State &state, int persons, double target, const char *name)
{
    int present = int(FamilyTreeStore(DatabaseHelper::instance()).getFamilyPersonIds().size());
    // Only the missing persons are added, continuing the series at the current count. At 20,000
    // there is nothing to add; for the larger run rows 20,000 to 99,999 follow, without links,
    // faces or names in the catalog. The table never shrinks between runs.
    if (present < persons) {
        SqlBatch batch = DatabaseHelper::instance().batch();
        addPersons(batch, present, persons);
        batch.commitNoResult();
    }
    FamilyTreeScreen page(std::nullopt, std::nullopt, {});
    page.resize(1400, 900);
    page.show();
    FamilyTreeState &tree = page.state();
    // The first load has to be over before typing starts; otherwise its work would fall into the
    // first key's frame and its count could be taken for a search.
    if (!bench::runUntil([&] { return tree.loadCount() > 0 && !tree.isLoading(); }, 600000)) {
        state.SkipWithError("the directory did not load");
        return;
    }
    // The first complete paint is done here, outside the measured frames.
    paint(page);
    QCoreApplication::processEvents();
    QLineEdit *field = page.searchField();
    field->setFocus();
    // A name and a place typed, erased back to empty, then a few letters typed and erased.
    const QString typed = QStringLiteral("johan berg12 bergen");
    // Each text differs from the one before by one character at its end, since the loop below can
    // only type a letter or press Backspace. The 19 characters give 19 texts typed and 19 erased,
    // and with the four short ones a round has 42. It ends on empty, where the next round begins.
    std::vector<QString> texts;
    for (int i = 1; i <= typed.size(); ++i)
        texts.push_back(typed.left(i));
    for (int i = typed.size() - 1; i >= 0; --i)
        texts.push_back(typed.left(i));
    for (const QString &t : {QStringLiteral("n"), QStringLiteral("ny"), QStringLiteral("n"), QString()})
        texts.push_back(t);
    std::vector<double> keyCpu, searchCpu, keyWall;
    // Starts below any possible time, so the first frame measured always replaces it.
    double worst = -1, baseline = 0;
    QString worstText;
    bool same = true;
    const double loadBefore = bench::loadAverage();
    for (auto _ : state) {
        double round = 0;
        for (const QString &text : texts) {
            // Taken before the key is sent. A search that finished while the key's events were
            // still being delivered would otherwise be missed, and the wait below would never see
            // the count rise.
            const int loads = tree.loadCount();
            double cpu = bench::threadCpuSeconds();
            auto start = std::chrono::steady_clock::now();
            // A longer text means its last letter is typed, anything else that one is erased.
            if (text.size() > field->text().size())
                QTest::keyClick(field, text.back().toLatin1());
            else
                QTest::keyClick(field, Qt::Key_Backspace);
            drain();
            const double kc = bench::threadCpuSeconds() - cpu;
            const double kw = secondsSince(start);
            // The pause until the debounced search runs sleeps in the event loop (its few
            // wake-ups are counted with the search's frame).
            cpu = bench::threadCpuSeconds();
            start = std::chrono::steady_clock::now();
            if (!bench::runUntil([&] { return tree.loadCount() > loads; }, 20000))
                break;
            drain();
            const double sc = bench::threadCpuSeconds() - cpu;
            // Checked after both readings, so neither the page's names nor the baseline adds to a
            // frame. After a first mismatch the baseline is no longer run, and the benchmark ends
            // in an error.
            same = same && field->text() == text && shownNames(page) == baselineNames(text, tree, &baseline);
            keyCpu.push_back(kc);
            searchCpu.push_back(sc);
            keyWall.push_back(kw);
            for (const double c : {kc, sc})
                if (c > worst) {
                    worst = c;
                    worstText = text;
                }
            // Only the key's wall time enters the reported iteration time. The search's would
            // mostly show the pause before it.
            round += kw;
        }
        state.SetIterationTime(round / double(texts.size()));
    }
    const bench::Spread k = bench::spread(keyCpu), s = bench::spread(searchCpu), kw = bench::spread(keyWall);
    // The higher of the load averages before and after, so that a machine which became busy during
    // the run shows up in the report.
    const double load = std::max(loadBefore, bench::loadAverage());
    state.counters["cpu_worst_ms"] = worst * 1000;
    state.counters["load"] = load;
    bench::printBaseline(name, "the catalog's LIKE search for each text and a plain sort of its persons (no page)");
    std::printf("%s: %zu keys, load average %.1f; UI thread processor time: key mean %.2f / p95 %.2f / worst %.2f ms, "
                "search mean %.2f / p95 %.2f / worst %.2f ms (worst frame at \"%s\"); wall clock: key worst %.2f ms "
                "(the search's wall time holds the pause of %.0f ms); baseline %.2f ms a text\n",
                name, keyCpu.size(), load, k.mean * 1000, k.p95 * 1000, k.worst * 1000, s.mean * 1000, s.p95 * 1000,
                s.worst * 1000, qPrintable(worstText), kw.worst * 1000,
                double(FamilyTreeState::kSearchDebounceMilliseconds),
                baseline / double(std::max<size_t>(1, keyCpu.size())) * 1000);
    bench::printTime(std::string(name) + " (UI thread, worst frame)", worst, target);
    if (!same)
        state.SkipWithError("the page and the baseline showed different persons");
}

void BM_DirectoryKeystroke20000(benchmark::State &state)
{
    directoryKeystrokes(state, kPersons, 0.016, "BM_DirectoryKeystroke20000");
}

void BM_DirectoryKeystroke100000(benchmark::State &state)
{
    // Adds 80,000 persons to the shared catalog, so it has to run after the benchmarks meant for
    // 20,000.
    directoryKeystrokes(state, 100000, 0.050, "BM_DirectoryKeystroke100000");
}

} // namespace

// The order of registration is the order of running and matters here: the load and narrowing
// benchmarks expect the catalog as fill() left it. Manual time makes the library use what each
// loop passes to SetIterationTime.
BENCHMARK(BM_DirectoryLoadRaw)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_DirectoryLoadLayer)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_KeystrokeNarrowRaw)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_KeystrokeNarrowLayer)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_DirectoryKeystroke20000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_DirectoryKeystroke100000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

int main(int argc, char **argv)
{
    // Has to be set before the application object exists, because Qt picks its platform plugin
    // during construction.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The program's own look (its palette and style sheet), as the user sees the page.
    QuenmoorTheme::dark().apply(app);
    // The root and the database factory are set before fill() asks for the catalog, so that it is
    // created in the temporary folder.
    StandardFolders::useRoot(workDir().path());
    SqlDatabaseFactory::install(std::make_shared<SqlDatabaseFactory>(workDir().filePath("databases")));
    fill();
    writePhotoFiles();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Done while the application and the temporary folder still exist; the folder goes only when
    // statics are destroyed.
    DatabaseHelper::instance().resetForTesting();
    return 0;
}
