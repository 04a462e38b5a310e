// The person hub: the whole load of one person's page over a catalog of 20,000 persons,
// 100,000 catalog photos, 30,000 confirmed faces and 50,000 links, and the ranking of a
// life event's photo suggestions over 100,000 photos. Each is measured beside a plain
// baseline that does the same work with raw sqlite3 (or a plain loop) and standard
// containers; both must agree, and each layer row reports its time over the baseline's
// as "ratio".

#include "bench_report.h"
#include "core/sql/sql_batch.h"
#include "core/sql/sql_factory.h"
#include "core/standard_folders.h"
#include "database/database_helper.h"
#include "database/family_tree_store.h"
#include "screens/family_person/event_photo_suggestions.h"
#include "screens/family_person/family_person_load.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>
#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

// Builds a catalog in a temporary database by index arithmetic, with no random numbers, so every
// run measures the same rows. Each Layer benchmark times the application's call, then the
// hand-written equivalent in the same iteration, and reports the ratio of the two sums. Page loads
// are reduced to a LoadResult and rankings to score and path pairs, and the row ends in an error
// if the last pair of answers differs. main must point the folders and the database factory at the
// temporary directory before fill() runs, and fill() must finish before the benchmarks start.
constexpr int kPersons = 20000;
constexpr int kPhotos = 100000;
constexpr int kLinks = 50000;
constexpr int kFaces = 30000;
constexpr int kNamedPersons = 6000;
constexpr qint64 kHub = 42; // the person whose page is loaded

// Created on first use and shared by the root folder and the databases. The static object removes
// the directory when the program exits, so it outlives everything main does.
QTemporaryDir &workDir()
{
    static QTemporaryDir dir;
    return dir;
}

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Spreads the photos over 200 folders: 5726 gives /library/126/img_5726.jpg. Links, faces, catalog
// rows and suggestion input all build their paths here, which is what makes them meet on the same
// photo.
QString photoPath(int i)
{
    return QStringLiteral("/library/%1/img_%2.jpg").arg(i % 200).arg(i);
}

QString photoName(int person)
{
    return QStringLiteral("Person %1").arg(person);
}

// Relies on a fresh database that numbers rows from 1: links, groups and relations below refer to
// persons and groups by the number their insertion order gives them.
void fill()
{
    SqlBatch batch = DatabaseHelper::instance().batch();
    for (int i = 0; i < kPersons; ++i)
        batch.insert(QStringLiteral("family_people"),
                     {{QStringLiteral("first_name"), QStringLiteral("First%1").arg(i)},
                      {QStringLiteral("last_name"), QStringLiteral("Last%1").arg(i % 301)},
                      {QStringLiteral("birth_date"), QString::number(1800 + i % 200)}});
    for (int i = 0; i < kLinks; ++i) {
        const int kind = i % 5;
        // Every 250th link goes to the hub, and as 250 is a multiple of 5 those are all documents,
        // 200 of them. The formula adds three photo links for person 42, at i = 2863, 22863 and
        // 42863: 2863 * 7 = 20041, which leaves 41, plus 1.
        const qint64 person = i % 250 == 0 ? kHub : 1 + (i * 7) % kPersons;
        const QString type = kind == 0   ? QStringLiteral("document")
                             : kind == 1 ? QStringLiteral("valuable")
                                         : QStringLiteral("photo");
        // Photo keys use i * 2, at most 99998, so each linked photo also has a catalog row.
        // Documents and valuables use the bare index as key.
        batch.insert(QStringLiteral("family_person_links"),
                     {{QStringLiteral("person_id"), person},
                      {QStringLiteral("item_type"), type},
                      {QStringLiteral("item_key"), kind >= 2 ? photoPath(i * 2) : QString::number(i)},
                      {QStringLiteral("role"), QStringLiteral("Associated")},
                      {QStringLiteral("created_at_milliseconds"), qint64(1)}});
    }
    for (int p = 1; p <= kNamedPersons; ++p) {
        // Every third name is stored as an alias and the others as family links, so both tables
        // have to be read to resolve names. 42 is divisible by 3, so the hub's name, "Person 42",
        // comes from the alias table.
        const bool alias = p % 3 == 0;
        const QString table = alias ? QStringLiteral("photo_person_aliases")
                                    : QStringLiteral("photo_person_family_links");
        batch.insert(table, {{alias ? QStringLiteral("alias_name") : QStringLiteral("person_name"), photoName(p)},
                             {QStringLiteral("family_person_id"), qint64(p)},
                             {QStringLiteral("created_at_milliseconds"), qint64(1)},
                             {QStringLiteral("updated_at_milliseconds"), qint64(1)}});
    }
    // Names run over 8000 persons while 6000 are tied to a family person, so some faces belong to
    // nobody in the tree. The hub gets four faces, at i = 41, 8041, 16041 and 24041, on photos
    // 123, 24123, 48123 and 72123.
    for (int i = 0; i < kFaces; ++i)
        batch.insert(QStringLiteral("photo_faces"),
                     {{QStringLiteral("photo_file_path"), photoPath(i * 3)},
                      {QStringLiteral("face_index"), qint64(0)},
                      {QStringLiteral("thumbnail_path"), QStringLiteral("/thumbs/%1.jpg").arg(i)},
                      {QStringLiteral("person_name"), photoName(1 + i % (kNamedPersons + 2000))},
                      {QStringLiteral("confirmed"), qint64(1)},
                      {QStringLiteral("review_status"), QStringLiteral("identified")}});
    for (int i = 0; i < kPhotos; ++i) {
        // Two names a photo, the second stepping by 13 so that the pairs vary. "Person 42" stands
        // first in 12 photos (41, 9041 and so on) and second in 11 (4157, 13157 and so on).
        const QString people = QStringLiteral("[\"%1\",\"%2\"]")
                                   .arg(photoName(1 + i % 9000), photoName(1 + (i * 13) % 9000));
        batch.insert(QStringLiteral("photo_catalog_metadata"),
                     {{QStringLiteral("file_path"), photoPath(i)},
                      {QStringLiteral("people_json"), people},
                      {QStringLiteral("approximate_date"), QString::number(1950 + i % 60)},
                      {QStringLiteral("location"), i % 7 == 0 ? QStringLiteral("Army base") : QStringLiteral("Home")},
                      {QStringLiteral("tags_json"),
                       i % 11 == 0 ? QStringLiteral("[\"uniform\"]") : QStringLiteral("[]")}});
    }
    // Group g holds the five persons from 1 + g * 5 on, so persons 1 to 200 are each in one group.
    // The hub falls in "Group 8", where 1 + 8 * 5 + 1 = 42; its row number is 9, hence g + 1 as
    // the group id.
    for (int g = 0; g < 40; ++g) {
        batch.insert(QStringLiteral("person_groups"), {{QStringLiteral("name"), QStringLiteral("Group %1").arg(g)},
                                                       {QStringLiteral("created_at_milliseconds"), qint64(1)}});
        for (int m = 0; m < 5; ++m)
            batch.insert(QStringLiteral("person_group_people"),
                         {{QStringLiteral("group_id"), qint64(g + 1)},
                          {QStringLiteral("person_name"), photoName(1 + g * 5 + m)}});
    }
    // The batch has to be committed before the tree store relates these persons to one another
    // through its own calls.
    batch.commitNoResult();
    FamilyTreeStore tree(DatabaseHelper::instance());
    // The child comes first and the parent second. The hub gets parents 7 and 8, and the raw load
    // asks for the roles of these two by number, so the values must change in both places.
    tree.addFamilyParentChild(kHub, 7, QStringLiteral("Father"));
    tree.addFamilyParentChild(kHub, 8, QStringLiteral("Mother"));
    tree.addFamilySpouse(kHub, 9);
    tree.addFamilyParentChild(100, kHub, QStringLiteral("Parent"));
    FamilyLifeEventValues event;
    event.title = QStringLiteral("Enlisted");
    event.eventDate = QStringLiteral("1968");
    tree.insertFamilyLifeEvent(kHub, event);
}

bool fileExists(const char *path)
{
    struct stat info;
    return ::stat(path, &info) == 0;
}

// ---------------------------------------------------------------- the load

struct LoadResult {
    // The common form in which the two loads are compared. Relatives, events, groups and other
    // connections are compared by count, while names, photos and documents are compared text by
    // text, order included.
    size_t parents = 0, spouses = 0, children = 0, events = 0;
    std::vector<std::string> photoNames;
    std::vector<std::string> photos;
    std::vector<std::string> documents;
    size_t groups = 0, others = 0;
    bool operator==(const LoadResult &) const = default;
};

// Reduces the layer's snapshot without sorting anything, so a list that the layer returns in
// another order than the baseline counts as a difference.
LoadResult resultOf(const PersonHubSnapshot &s)
{
    LoadResult r;
    r.parents = size_t(s.parents.size());
    r.spouses = size_t(s.spouses.size());
    r.children = size_t(s.children.size());
    r.events = size_t(s.lifeEvents.size());
    for (const QString &n : s.photoNames)
        r.photoNames.push_back(n.toStdString());
    for (const QString &p : s.photoPaths)
        r.photos.push_back(p.toStdString());
    for (const QString &d : s.documentPaths)
        r.documents.push_back(d.toStdString());
    r.groups = size_t(s.personGroups.size());
    r.others = size_t(s.otherConnections.size());
    return r;
}

// The form in which person names are matched: " Person 42\n" becomes "person 42", and a text of
// nothing but blanks becomes empty. The lambda takes an unsigned char because tolower is undefined
// for negative values.
std::string lowerTrim(std::string s)
{
    const auto first = s.find_first_not_of(" \t\n\r");
    if (first == std::string::npos)
        return {};
    s = s.substr(first, s.find_last_not_of(" \t\n\r") - first + 1);
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

// Copies the text, because SQLite's pointer lasts only until the next step or finalize. A NULL
// column becomes an empty string.
std::string text(sqlite3_stmt *s, int column)
{
    const unsigned char *t = sqlite3_column_text(s, column);
    return t ? reinterpret_cast<const char *>(t) : "";
}

// Runs one statement and hands it to the callback at each row. The callback must copy what it
// needs, since the statement moves on afterwards and is finalized at the end. Arguments are bound
// in order from 1, as SQLite numbers them.
template <typename Row>
void eachRow(sqlite3 *db, const char *sql, std::initializer_list<qint64> args, Row row)
{
    sqlite3_stmt *stmt = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
    int i = 1;
    for (qint64 arg : args)
        sqlite3_bind_int64(stmt, i++, arg);
    while (sqlite3_step(stmt) == SQLITE_ROW)
        row(stmt);
    sqlite3_finalize(stmt);
}

// Copies every column of every row as text, so that the baseline too pays for building the rows,
// even where the caller uses just their number. With binds at 1 the id is bound once, otherwise
// twice, for a query that names it in two places.
std::vector<std::vector<std::string>> personRows(sqlite3 *db, const char *sql, qint64 id, int binds)
{
    std::vector<std::vector<std::string>> rows;
    const auto read = [&](sqlite3_stmt *s) {
        std::vector<std::string> row;
        for (int c = 0; c < sqlite3_column_count(s); ++c)
            row.push_back(text(s, c));
        rows.push_back(std::move(row));
    };
    if (binds == 1)
        eachRow(db, sql, {id}, read);
    else
        eachRow(db, sql, {id, id}, read);
    return rows;
}

// The same reads with raw statements and standard containers.
double rawLoadSeconds(sqlite3 *db, LoadResult *result)
{
    const auto start = std::chrono::steady_clock::now();
    LoadResult r;
    // The row is read and dropped: it counts for its cost, not for the result.
    personRows(db, "SELECT * FROM family_people WHERE id = ?", kHub, 1);
    r.parents = personRows(db,
                           "SELECT p.* FROM family_people p JOIN family_parent_child r ON r.parent_id = p.id "
                           "WHERE r.child_id = ? ORDER BY CASE r.parent_role WHEN 'Father' THEN 0 WHEN 'Mother' THEN 1 "
                           "ELSE 2 END, p.last_name COLLATE NOCASE, p.first_name COLLATE NOCASE",
                           kHub, 1)
                    .size();
    // A marriage is one row with the hub on either side, so the join tests both columns and needs
    // the id twice.
    r.spouses = personRows(db,
                           "SELECT p.* FROM family_people p JOIN family_spouses s ON (s.person1_id = ? AND "
                           "s.person2_id = p.id) OR (s.person2_id = ? AND s.person1_id = p.id) "
                           "ORDER BY p.last_name COLLATE NOCASE, p.first_name COLLATE NOCASE",
                           kHub, 2)
                    .size();
    r.children = personRows(db,
                            "SELECT p.* FROM family_people p JOIN family_parent_child r ON r.child_id = p.id "
                            "WHERE r.parent_id = ? ORDER BY p.last_name COLLATE NOCASE, p.first_name COLLATE NOCASE",
                            kHub, 1)
                     .size();
    r.events = personRows(db,
                          "SELECT * FROM family_life_events WHERE family_person_id = ? ORDER BY event_date COLLATE "
                          "NOCASE, id",
                          kHub, 1)
                   .size();
    std::vector<std::string> names;
    // Drops a name found twice, in one table or across the two. The comparison here is exact, so
    // spellings that differ in case are both kept until the match set below folds them together.
    std::set<std::string> seen;
    eachRow(db, "SELECT alias_name FROM photo_person_aliases WHERE family_person_id = ?", {kHub}, [&](sqlite3_stmt *s) {
        std::string n = text(s, 0);
        if (!n.empty() && seen.insert(n).second)
            names.push_back(n);
    });
    // Reads the whole table and picks out the hub's rows here instead of in a WHERE clause; with
    // this catalog that is 4000 rows, none of them the hub's.
    eachRow(db, "SELECT person_name, family_person_id FROM photo_person_family_links", {}, [&](sqlite3_stmt *s) {
        std::string n = text(s, 0);
        if (sqlite3_column_int64(s, 1) == kHub && !n.empty() && seen.insert(n).second)
            names.push_back(n);
    });
    std::sort(names.begin(), names.end(),
              [](const std::string &a, const std::string &b) { return lowerTrim(a) < lowerTrim(b); });
    r.photoNames = names;
    // Faces, catalog photos and group members are all tested against this set, so whatever is
    // looked up in it must pass through lowerTrim first.
    std::unordered_set<std::string> match;
    for (const std::string &n : names)
        match.insert(lowerTrim(n));
    // Collects paths from faces, catalog and links, and counts a photo found by more than one of
    // them once. With this catalog they do not overlap: 4 + 23 + 3 = 30 photos.
    std::unordered_set<std::string> photos;
    bool thumbnail = false;
    eachRow(db,
            "SELECT photo_file_path, thumbnail_path, person_name FROM photo_faces WHERE confirmed = 1 AND person_name "
            "<> '' ORDER BY person_name COLLATE NOCASE, photo_file_path, face_index",
            {}, [&](sqlite3_stmt *s) {
                if (!match.count(lowerTrim(text(s, 2))))
                    return;
                photos.insert(text(s, 0));
                // Tests the thumbnail file of each matching face until one exists, then stops
                // asking the file system.
                if (!thumbnail)
                    thumbnail = fileExists(text(s, 1).c_str());
            });
    eachRow(db, "SELECT file_path, people_json FROM photo_catalog_metadata", {}, [&](sqlite3_stmt *s) {
        // The same screen as the layer's: a text without escapes or exponents that holds
        // none of the names is not decoded.
        const std::string json = text(s, 1);
        bool decode = false;
        for (size_t i = 0; i < json.size() && !decode; ++i)
            decode = json[i] == '\\'
                     || ((json[i] == 'e' || json[i] == 'E') && i > 0
                         && (std::isdigit((unsigned char)json[i - 1]) || json[i - 1] == '.'));
        if (!decode) {
            const std::string lower = lowerTrim(json);
            // A plain substring test, which may let too much through but loses no match: "person
            // 42" is also found in "person 420". The decoded names are compared whole further
            // down, which drops such a photo again.
            for (const std::string &name : match)
                decode = decode || lower.find(name) != std::string::npos;
        }
        if (!decode)
            return;
        // With exceptions turned off, malformed text gives a discarded value, which is not an
        // array, so the photo is skipped and the load goes on.
        const nlohmann::json people = nlohmann::json::parse(json, nullptr, false);
        if (!people.is_array())
            return;
        for (const auto &element : people)
            if (element.is_string() && match.count(lowerTrim(element.get<std::string>()))) {
                photos.insert(text(s, 0));
                break;
            }
    });
    // The groups are collected first, so their statement is finished before the member query runs
    // once for each of them. The two counts in the query are not read here; they are there as part
    // of the work being timed.
    std::vector<std::pair<qint64, std::string>> groups;
    eachRow(db,
            "SELECT g.id, g.name, (SELECT COUNT(*) FROM person_group_people gp WHERE gp.group_id = g.id), "
            "(SELECT COUNT(*) FROM person_group_photos ph WHERE ph.group_id = g.id) FROM person_groups g "
            "ORDER BY g.name COLLATE NOCASE",
            {}, [&](sqlite3_stmt *s) { groups.emplace_back(sqlite3_column_int64(s, 0), text(s, 1)); });
    for (const auto &[id, name] : groups) {
        bool member = false;
        eachRow(db,
                "SELECT person_name FROM person_group_people WHERE group_id = ? ORDER BY person_name COLLATE NOCASE",
                {id}, [&](sqlite3_stmt *s) { member = member || match.count(lowerTrim(text(s, 0))); });
        // Adds 0 or 1, so a group counts once however many of its members match.
        r.groups += member;
    }
    // Binds a text as well as a number, which eachRow cannot do. SQLITE_STATIC makes SQLite keep
    // the pointer without copying, which holds because the callers pass string literals.
    const auto keys = [&](const char *type) {
        std::vector<std::string> out;
        sqlite3_stmt *stmt = nullptr;
        sqlite3_prepare_v2(db,
                           "SELECT DISTINCT item_key FROM family_person_links WHERE item_type = ? AND person_id IN (?) "
                           "ORDER BY item_key COLLATE NOCASE",
                           -1, &stmt, nullptr);
        sqlite3_bind_text(stmt, 1, type, -1, SQLITE_STATIC);
        sqlite3_bind_int64(stmt, 2, kHub);
        while (sqlite3_step(stmt) == SQLITE_ROW)
            out.push_back(text(stmt, 0));
        sqlite3_finalize(stmt);
        return out;
    };
    for (std::string &p : keys("photo"))
        photos.insert(std::move(p));
    // These keys are thrown away; the queries are run so that their time is counted.
    for (const char *type : {"video", "story", "custom_collection_item", "postcard", "sports_card", "antique"})
        keys(type);
    // Ordered as text, not as numbers, so "10000" comes before "250".
    r.documents = keys("document");
    eachRow(db,
            "SELECT DISTINCT item_type, item_key, role FROM family_person_links WHERE person_id = ? "
            "ORDER BY item_type COLLATE NOCASE, item_key COLLATE NOCASE",
            {kHub}, [&](sqlite3_stmt *s) {
                static const std::set<std::string> own{
                    "photo", "video", "document", "postcard", "sports_card", "antique", "custom_collection_item",
                    "story"};
                // Counts links of a type not listed above, such as "valuable". The links that
                // fill() gives the hub are documents and photos, so they add nothing here.
                r.others += !own.count(text(s, 0));
            });
    for (qint64 parent : {qint64(7), qint64(8)})
        eachRow(db, "SELECT parent_role FROM family_parent_child WHERE child_id = ? AND parent_id = ?", {kHub, parent},
                [](sqlite3_stmt *) {});
    r.photos.assign(photos.begin(), photos.end());
    // An unordered set has no fixed order, so the paths are sorted to make them comparable with
    // the layer's list. The sort is inside the timed span.
    std::sort(r.photos.begin(), r.photos.end());
    // The answers are ignored: the loop is there to pay for one file check per photo, and the next
    // one does so per document.
    for (const std::string &p : r.photos)
        fileExists(p.c_str());
    for (const std::string &d : r.documents)
        fileExists(d.c_str());
    const double seconds = secondsSince(start);
    *result = r;
    return seconds;
}

// A second connection to the database file, opened on first use and kept, so that the baseline
// does not pass through the application's database classes.
sqlite3 *rawDb()
{
    static sqlite3 *db = [] {
        sqlite3 *d = nullptr;
        sqlite3_open(DatabaseHelper::instance().database().path().toUtf8().constData(), &d);
        return d;
    }();
    return db;
}

void BM_PersonHubLoadRaw(benchmark::State &state)
{
    LoadResult result;
    for (auto _ : state)
        state.SetIterationTime(rawLoadSeconds(rawDb(), &result));
    state.counters["photos"] = double(result.photos.size());
}

void BM_PersonHubLoadLayer(benchmark::State &state)
{
    // Read once outside the timed loop. It is dereferenced directly, so fill() must have stored
    // person 42.
    const FamilyPerson hub = *FamilyTreeStore(DatabaseHelper::instance()).getFamilyPerson(kHub);
    // Uses the same file check as the baseline, so both sides pay the same price for each path
    // they ask about.
    const family_person_load::FileExists exists = [](const QString &path) {
        return fileExists(path.toUtf8().constData());
    };
    double layer = 0, baseline = 0;
    LoadResult ours, theirs;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const std::optional<PersonHubSnapshot> snapshot = family_person_load::load(DatabaseHelper::instance(), hub,
                                                                                   exists);
        const double s = secondsSince(start);
        layer += s;
        baseline += rawLoadSeconds(rawDb(), &theirs);
        // Converted after the clock has stopped, so the change to standard strings is not charged
        // to the layer.
        ours = resultOf(*snapshot);
        state.SetIterationTime(s);
    }
    state.counters["photos"] = double(ours.photos.size());
    // Both sums cover the same number of iterations, so they can be divided as they are.
    state.counters["ratio"] = layer / baseline;
    bench::printBaseline("BM_PersonHubLoadLayer", "raw sqlite3 running the same reads");
    bench::printRatio("BM_PersonHubLoadLayer", layer / baseline, 1.3);
    bench::printTime("BM_PersonHubLoadLayer", layer / double(state.iterations()), 0.15);
    if (!(ours == theirs))
        state.SkipWithError("the layer and the baseline loaded different pages");
}

// ---------------------------------------------------------------- suggestions

struct SuggestionInput {
    QStringList candidates;
    QList<PhotoEventCatalogRow> rows;
};

const SuggestionInput &suggestionInput()
{
    static const SuggestionInput input = [] {
        SuggestionInput in;
        // Dates, places and tags follow the formulas of fill(), but the rows are built in memory,
        // so ranking is timed without any database read. Candidates and rows match one to one by
        // path.
        for (int i = 0; i < kPhotos; ++i) {
            const QString path = photoPath(i);
            in.candidates.append(path);
            PhotoEventCatalogRow row;
            row.filePath = path;
            row.approximateDate = QString::number(1950 + i % 60);
            row.location = i % 7 == 0 ? QStringLiteral("Army base") : QStringLiteral("Home");
            row.description = QStringLiteral("Summer at the lake with the family");
            row.tagsJson = i % 11 == 0 ? QStringLiteral("[\"uniform\"]") : QStringLiteral("[]");
            in.rows.append(row);
        }
        return in;
    }();
    return input;
}

// The same scoring as a plain loop over std::string records.
struct RawRow {
    std::string path, date, location, description, backWriting, notes, tags;
};

// The same records as plain strings (made once, as the layer's input is made once).
struct RawInput {
    std::vector<std::string> candidates;
    std::vector<RawRow> rows;
};

std::string lowerAscii(const std::string &s)
{
    std::string out(s);
    for (char &c : out)
        c = char(std::tolower((unsigned char)c));
    return out;
}

// Scores each candidate by how near its year is to 1968 and by how many clues its text holds, then
// sorts by score. The year and the clues are fixed here, so they must stay in step with the event
// that the layer's benchmark passes to rank().
double rawRankSeconds(std::vector<std::pair<int, std::string>> *out)
{
    static const RawInput input = [] {
        RawInput in;
        for (const QString &c : suggestionInput().candidates)
            in.candidates.push_back(c.toStdString());
        for (const PhotoEventCatalogRow &row : suggestionInput().rows)
            in.rows.push_back({row.filePath.toStdString(), row.approximateDate->toStdString(),
                               row.location.toStdString(), row.description.toStdString(), row.backWriting.toStdString(),
                               row.notes.toStdString(), row.tagsJson.toStdString()});
        return in;
    }();
    // Must be in lower case, as they are searched in lowered text. They are substrings, so a text
    // with "camouflage" also counts for "camo".
    static const std::vector<std::string> clues{"military",   "uniform",     "army",       "navy",     "marine",
                                                "air force",  "coast guard", "deployment", "deployed", "service",
                                                "camouflage", "camo",        "base",       "barracks"};
    // Returns the first whole word of exactly four digits from 1500 to 2199, or -1. "12 May 1968"
    // gives 1968, while "19680" and "x1968" are passed over because the entire word is examined.
    const auto yearOf = [](const std::string &t) {
        const auto word = [](char c) { return std::isalnum((unsigned char)c) || c == '_'; };
        for (size_t i = 0; i < t.size();) {
            if (!word(t[i])) {
                ++i;
                continue;
            }
            size_t end = i;
            bool digits = true;
            for (; end < t.size() && word(t[end]); ++end)
                digits = digits && std::isdigit((unsigned char)t[end]);
            if (digits && end - i == 4) {
                const int y = std::stoi(t.substr(i, 4));
                if (y >= 1500 && y <= 2199)
                    return y;
            }
            i = end;
        }
        return -1;
    };
    const auto start = std::chrono::steady_clock::now();
    // Holds pointers into the static input, which does not change after it is made. Each candidate
    // must have a row, since at() throws for an unknown path.
    std::unordered_map<std::string, const RawRow *> byPath;
    byPath.reserve(input.rows.size());
    for (const RawRow &row : input.rows)
        byPath.emplace(row.path, &row);
    std::vector<std::pair<int, std::string>> ranked;
    ranked.reserve(input.candidates.size());
    for (const std::string &path : input.candidates) {
        const RawRow &row = *byPath.at(path);
        const std::string search = lowerAscii(path + ' ' + row.date + ' ' + row.location + ' ' + row.description + ' '
                                              + row.backWriting + ' ' + row.notes + ' ' + row.tags);
        int score = 40;
        // Without a year the score stays at 40. Otherwise 1968 gives 70, 1967 gives 56, 1965 gives
        // 46 and 1964 gives 40 again.
        if (const int y = yearOf(row.date); y > 0) {
            const int gap = std::abs(y - 1968);
            score = gap == 0 ? 70 : gap == 1 ? 56 : gap <= 3 ? 46 : 40;
        }
        int matched = 0;
        for (const std::string &clue : clues)
            if (matched < 3 && search.find(clue) != std::string::npos)
                ++matched;
        if (matched)
            score += 13 + 5 * matched;
        ranked.emplace_back(score, path);
    }
    // Lowered once per path, because doing it inside the comparison would repeat the work many
    // times during the sort.
    std::vector<std::string> keys;
    keys.reserve(ranked.size());
    for (const auto &r : ranked)
        keys.push_back(lowerTrim(r.second));
    std::vector<size_t> order(ranked.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    // Sorts positions instead of the records: higher score first, then the lowered path. Stability
    // keeps candidates that tie on both in their input order.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        if (ranked[a].first != ranked[b].first)
            return ranked[a].first > ranked[b].first;
        return keys[a] < keys[b];
    });
    std::vector<std::pair<int, std::string>> sorted;
    sorted.reserve(ranked.size());
    // Each position occurs once in the order, so every record can be moved out without being
    // needed again.
    for (size_t i : order)
        sorted.push_back(std::move(ranked[i]));
    ranked = std::move(sorted);
    const double seconds = secondsSince(start);
    *out = std::move(ranked);
    return seconds;
}

void BM_EventSuggestionsRaw(benchmark::State &state)
{
    std::vector<std::pair<int, std::string>> ranked;
    for (auto _ : state)
        state.SetIterationTime(rawRankSeconds(&ranked));
    state.counters["photos"] = double(ranked.size());
}

void BM_EventSuggestionsLayer(benchmark::State &state)
{
    const SuggestionInput &in = suggestionInput();
    double layer = 0, baseline = 0;
    std::vector<std::pair<int, std::string>> ours, theirs;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const auto ranked = event_photo_suggestions::rank(in.candidates, in.rows, QStringLiteral("1968"),
                                                          QStringLiteral("Drafted"),
                                                          QStringLiteral("Military Service"));
        const double s = secondsSince(start);
        layer += s;
        baseline += rawRankSeconds(&theirs);
        ours.clear();
        // Keeps the order of the ranking, so the comparison at the end checks the sorting and its
        // ties as well as the scores.
        for (const auto &suggestion : ranked)
            ours.emplace_back(suggestion.score, suggestion.path.toStdString());
        state.SetIterationTime(s);
    }
    state.counters["photos"] = double(ours.size());
    state.counters["ratio"] = layer / baseline;
    bench::printBaseline("BM_EventSuggestionsLayer", "a plain loop over the same records");
    bench::printRatio("BM_EventSuggestionsLayer", layer / baseline, 1.3);
    bench::printTime("BM_EventSuggestionsLayer", layer / double(state.iterations()), 0.1);
    if (ours != theirs)
        state.SkipWithError("the layer and the baseline ranked differently");
}

} // namespace

// Manual time is needed because the Layer loops also run the baseline and convert results, which
// would otherwise be counted in their rows.
BENCHMARK(BM_PersonHubLoadRaw)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_PersonHubLoadLayer)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_EventSuggestionsRaw)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_EventSuggestionsLayer)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Both calls must come before fill(), the first code here to use the database, so that it is
    // created in the temporary directory.
    StandardFolders::useRoot(workDir().path());
    SqlDatabaseFactory::install(std::make_shared<SqlDatabaseFactory>(workDir().filePath("databases")));
    fill();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Done while the temporary directory still exists, as the directory goes when static objects
    // are destroyed after main returns.
    DatabaseHelper::instance().resetForTesting();
    return 0;
}
