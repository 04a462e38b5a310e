#include "database/photo_relocation_store.h"

#include "core/errors.h"
#include "core/json.h"
#include "core/sql/sql_executor.h"
#include "core/sql/sql_index_rebuild.h"
#include "core/sql/sql_many_rows.h"
#include "database/catalog_changes.h"
#include "database/catalog_declarations.h"
#include "database/catalog_settings.h"
#include "database/database_helper.h"
#include "database/on_demand_tables.h"
#include "database/photo_relocation_rules.h"
#include "models/cofra_photo.h"

#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <vector>

PhotoRelocationStore DatabaseHelper::relocation()
{
    return PhotoRelocationStore(*this);
}

namespace {

using catalog::PhotoPathColumn;
using catalog::RelinkPolicy;

// "column = ?", with the column's row filter when it has one.
QString pathCondition(const PhotoPathColumn &path)
{
    QString condition = sqlIdentifier(QLatin1String(path.column)) + QStringLiteral(" = ?");
    if (path.rowFilter)
        condition += QStringLiteral(" AND (%1)").arg(QLatin1String(path.rowFilter));
    return condition;
}

using relocation::dateColumns;
using relocation::dateConfirmed;
using relocation::isEmptyValue;
using relocation::namesPeople;

// Old path -> new path of the relinks whose settings are rewritten together.
using PathMapping = std::unordered_map<std::string, std::string>;

// A decoded setting value with every occurrence of an old path (as a text value or as an
// object key) replaced by its new path; lists made only of texts lose their duplicates.
OrderedJson rewritePaths(const OrderedJson &value, const PathMapping &mapping)
{
    const auto mapped = [&](const std::string &text) -> const std::string & {
        const auto it = mapping.find(text);
        return it == mapping.end() ? text : it->second;
    };
    if (value.is_string())
        return OrderedJson(mapped(value.get_ref<const std::string &>()));
    if (value.is_array()) {
        OrderedJson out = OrderedJson::array();
        bool allText = true;
        for (const OrderedJson &element : value) {
            out.push_back(rewritePaths(element, mapping));
            allText = allText && out.back().is_string();
        }
        if (!allText)
            return out;
        OrderedJson unique = OrderedJson::array();
        std::set<std::string> seen;
        for (const OrderedJson &element : out) {
            if (seen.insert(element.get<std::string>()).second)
                unique.push_back(element);
        }
        return unique;
    }
    if (value.is_object()) {
        // Entries are appended to the ordered map's list directly: its own insert searches
        // the list, which would make a map of n entries cost n * n comparisons.
        OrderedJson out = OrderedJson::object();
        auto &entries = out.get_ref<OrderedJson::object_t &>();
        entries.reserve(value.size());
        std::unordered_set<std::string> keys;
        for (auto it = value.begin(); it != value.end(); ++it) {
            std::string key = mapped(it.key());
            if (!keys.insert(key).second) {
                throw StateError(QStringLiteral("Relocation setting collision: ") + QString::fromStdString(key));
            }
            entries.OrderedJson::object_t::Container::emplace_back(std::move(key), rewritePaths(it.value(), mapping));
        }
        return out;
    }
    return value;
}

// The path-holding settings as one or more relinks of the same transaction see them:
// each setting is read once and, when a relink may touch it, decoded and indexed once
// (which texts it holds, which objects are keyed by which text), so that checking one
// more relink costs lookups rather than another decoding. The rewrite of every touched
// setting with all accepted relinks happens once, in write().
class RelinkSettings {
public:
    RelinkSettings(SqlExecutor &db, bool manyRelinks) : m_db(db), m_many(manyRelinks) {}

    // Raises what a relink of oldPath to newPath would raise in the settings: a StateError
    // "Relocation setting collision: <key>" when an object is keyed by both paths, a
    // FormatError when a setting that mentions the old path is not valid JSON. Writes
    // nothing; answers whether any setting holds the old path (an album membership, a
    // cover, a placement: something to move).
    bool check(const QString &oldPath, const QString &newPath);
    // Records an accepted relink (after check() passed and its rows were moved).
    void accept(const QString &oldPath, const QString &newPath);
    // Whether a relink of these paths can join the accepted ones in one rewrite: no path
    // may be both an old and a new path, and no new path may be taken twice.
    bool canJoin(const QString &oldPath, const QString &newPath) const;
    // Writes every setting whose text the accepted relinks change, and forgets them.
    void write();

private:
    struct Setting {
        QString key;
        QString stored;
        bool decodeTried = false;
        std::optional<OrderedJson> decoded;
        std::unordered_map<std::string, int> texts;                   // text value or key -> occurrences
        std::unordered_map<std::string, std::vector<int>> objectKeys; // key -> objects keyed by it
        bool touched = false;
    };
    void load();
    void index(Setting &setting);
    static void walk(const OrderedJson &value, Setting &setting, int &nextObject);

    SqlExecutor &m_db;
    const bool m_many;
    bool m_loaded = false;
    std::vector<Setting> m_settings;
    PathMapping m_mapping;
    std::unordered_set<std::string> m_newPaths;
};

void RelinkSettings::load()
{
    if (m_loaded)
        return;
    m_loaded = true;
    for (const char *key : catalog::photoPathSettings()) {
        const SqlRows rows = m_db.rawQuery(QStringLiteral(
                                               "SELECT setting_value FROM app_settings WHERE setting_key = ? LIMIT 1"),
                                           {QString::fromLatin1(key)});
        if (rows.isEmpty())
            continue;
        Setting setting;
        setting.key = QLatin1String(key);
        setting.stored = rows.first().text(u"setting_value");
        m_settings.push_back(std::move(setting));
    }
}

void RelinkSettings::walk(const OrderedJson &value, Setting &setting, int &nextObject)
{
    if (value.is_string()) {
        ++setting.texts[value.get_ref<const std::string &>()];
    } else if (value.is_array()) {
        for (const OrderedJson &element : value)
            walk(element, setting, nextObject);
    } else if (value.is_object()) {
        const int object = nextObject++;
        for (auto it = value.begin(); it != value.end(); ++it) {
            ++setting.texts[it.key()];
            setting.objectKeys[it.key()].push_back(object);
            walk(it.value(), setting, nextObject);
        }
    }
}

void RelinkSettings::index(Setting &setting)
{
    if (setting.decodeTried)
        return;
    setting.decodeTried = true;
    setting.decoded = json::parseOrdered(setting.stored);
    if (!setting.decoded)
        return;
    int nextObject = 0;
    walk(*setting.decoded, setting, nextObject);
}

bool RelinkSettings::check(const QString &oldPath, const QString &newPath)
{
    bool held = false;
    load();
    std::string needle = OrderedJson(oldPath.toStdString()).dump();
    needle = needle.substr(1, needle.size() - 2);
    const QString mention = QString::fromStdString(needle);
    const std::string oldText = oldPath.toStdString();
    const std::string newText = newPath.toStdString();
    for (Setting &setting : m_settings) {
        // One relink alone reads the text for a mention before decoding anything.
        if (!setting.decodeTried && !m_many && !setting.stored.contains(mention))
            continue;
        index(setting);
        if (!setting.decoded) {
            if (setting.stored.contains(mention))
                throw FormatError(QStringLiteral("The setting %1 is not valid JSON.").arg(setting.key));
            continue;
        }
        if (!setting.texts.count(oldText))
            continue;
        // Caches that merely name the photo (recently added, place labels) are rewritten
        // along, but hold nothing of the user's to move.
        if (setting.key != QLatin1String("photo_recently_added_paths")
            && setting.key != QLatin1String("photo_friendly_gps_cache")
            && setting.key != QLatin1String("photo_face_undecodable_v1"))
            held = true;
        const auto oldKeys = setting.objectKeys.find(oldText);
        const auto newKeys = setting.objectKeys.find(newText);
        if (oldKeys == setting.objectKeys.end() || newKeys == setting.objectKeys.end())
            continue;
        for (int object : oldKeys->second) {
            if (std::find(newKeys->second.begin(), newKeys->second.end(), object) != newKeys->second.end())
                throw StateError(QStringLiteral("Relocation setting collision: ") + newPath);
        }
    }
    return held;
}

void RelinkSettings::accept(const QString &oldPath, const QString &newPath)
{
    const std::string oldText = oldPath.toStdString();
    const std::string newText = newPath.toStdString();
    for (Setting &setting : m_settings) {
        if (!setting.decoded || !setting.texts.count(oldText))
            continue;
        setting.touched = true;
        // Later relinks of the same rewrite see the old path's keys under the new path.
        const auto oldKeys = setting.objectKeys.find(oldText);
        if (oldKeys != setting.objectKeys.end()) {
            std::vector<int> objects = std::move(oldKeys->second);
            setting.objectKeys.erase(oldKeys);
            std::vector<int> &target = setting.objectKeys[newText];
            target.insert(target.end(), objects.begin(), objects.end());
        }
        setting.texts[newText] += setting.texts[oldText];
        setting.texts.erase(oldText);
    }
    m_mapping.emplace(oldText, newText);
    m_newPaths.insert(newText);
}

bool RelinkSettings::canJoin(const QString &oldPath, const QString &newPath) const
{
    const std::string oldText = oldPath.toStdString();
    const std::string newText = newPath.toStdString();
    return !m_newPaths.count(oldText) && !m_newPaths.count(newText) && !m_mapping.count(newText)
           && !m_mapping.count(oldText);
}

void RelinkSettings::write()
{
    for (Setting &setting : m_settings) {
        if (!setting.touched)
            continue;
        const QString rewritten = json::compact(rewritePaths(*setting.decoded, m_mapping));
        if (rewritten != setting.stored)
            m_db.update(QStringLiteral("app_settings"), {{QStringLiteral("setting_value"), rewritten}},
                        QStringLiteral("setting_key = ?"), {setting.key});
    }
    m_settings.clear();
    m_loaded = false;
    m_mapping.clear();
    m_newPaths.clear();
}

struct FaceNameUpdate {
    SqlValue id;
    QString personName;
    SqlValue confirmed;
    SqlValue reviewStatus;
};

// What the checking phase decided; the writing phase carries it out.
struct RelinkPlan {
    std::optional<SqlRow> mergedMetadata;
    QSet<QString> keepDestination;    // derived data: the new path's rows win
    QSet<QString> replaceDestination; // the new path holds intake placeholders only
    bool facesMerged = false;
    QList<FaceNameUpdate> faceUpdates;
    QList<std::pair<SqlValue, SqlValue>> faceMoves; // old face id, the new face it became
    bool movePersonLinks = false;                   // the tree's person links of the photo follow it
};

// One relink inside its transaction: check() makes every decision and may refuse, having
// written nothing; write() then moves the rows.
QString columnKey(const PhotoPathColumn &path)
{
    return QLatin1String(path.table) + u'.' + QLatin1String(path.column);
}

bool checkedPolicy(const PhotoPathColumn &path)
{
    return path.policy != RelinkPolicy::DropOld && path.policy != RelinkPolicy::LeftInPlace;
}

QSet<QString> catalogTables(SqlExecutor &db)
{
    QSet<QString> tables;
    for (const SqlRow &row : db.rawQuery(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'")))
        tables.insert(row.text(u"name"));
    return tables;
}

// Which paths of a batch of relinks have rows in each path-holding table that a relink
// checks: read once for the batch (a query per table and 500 paths, not one per relink
// and table) and kept as the batch's relinks move the rows.
class RowPresence {
public:
    RowPresence(SqlExecutor &db, const QList<PhotoRelinkRequest> &requests) : m_tables(catalogTables(db))
    {
        QStringList paths;
        for (const PhotoRelinkRequest &request : requests)
            paths << request.oldPath << request.newPath;
        paths.removeDuplicates();
        for (const PhotoPathColumn &path : catalog::photoPathColumns()) {
            if (!checkedPolicy(path) || !m_tables.contains(QLatin1String(path.table)))
                continue;
            QSet<QString> &present = m_rows[columnKey(path)];
            for (qsizetype start = 0; start < paths.size(); start += 500) {
                const QStringList chunk = paths.mid(start, 500);
                QString sql = QStringLiteral("SELECT DISTINCT %1 AS path FROM %2 WHERE %1 IN (%3)")
                                  .arg(sqlIdentifier(QLatin1String(path.column)),
                                       sqlIdentifier(QLatin1String(path.table)),
                                       QStringList(chunk.size(), QStringLiteral("?")).join(u','));
                if (path.rowFilter)
                    sql += QStringLiteral(" AND (%1)").arg(QLatin1String(path.rowFilter));
                SqlArgs args;
                for (const QString &value : chunk)
                    args.append(value);
                for (const SqlRow &row : db.rawQuery(sql, args))
                    present.insert(row.text(u"path"));
            }
        }
    }

    const QSet<QString> &tables() const { return m_tables; }
    bool has(const PhotoPathColumn &path, const QString &value) const
    {
        return m_rows.value(columnKey(path)).contains(value);
    }
    // After a relink was written: every checked table's rows of the old path are under the
    // new path (moved, merged into its rows, or given up for them).
    void relinked(const QString &oldPath, const QString &newPath)
    {
        for (QSet<QString> &present : m_rows)
            if (present.remove(oldPath))
                present.insert(newPath);
    }

private:
    QSet<QString> m_tables;
    QHash<QString, QSet<QString>> m_rows;
};

class Relink {
public:
    Relink(SqlExecutor &txn, const QString &newPath, const QString &oldPath, RelinkSettings &settings,
           const RowPresence *presence = nullptr)
        : m_db(txn), m_new(newPath), m_old(oldPath), m_settings(settings), m_presence(presence)
    {}

    std::optional<RelinkPlan> check();
    void write(const RelinkPlan &plan);

private:
    bool hasRow(const PhotoPathColumn &path, const QString &value);
    bool mergeMetadata(RelinkPlan &plan);
    bool mergeFaces(RelinkPlan &plan);
    bool mergePersonLinks(RelinkPlan &plan);
    bool onlyPlaceholders(const PhotoPathColumn &path);
    void move(const PhotoPathColumn &path);
    void remove(const PhotoPathColumn &path, const QString &value);
    bool oldLocationConfirmed();

    SqlExecutor &m_db;
    const QString m_new;
    const QString m_old;
    RelinkSettings &m_settings;
    const RowPresence *m_presence;
    QSet<QString> m_tables;
};

bool Relink::hasRow(const PhotoPathColumn &path, const QString &value)
{
    if (m_presence)
        return m_presence->has(path, value);
    SqlQueryOptions options;
    options.columns = {QStringLiteral("1")};
    options.where = pathCondition(path);
    options.whereArgs = {value};
    options.limit = 1;
    return !m_db.query(QLatin1String(path.table), options).isEmpty();
}

std::optional<RelinkPlan> Relink::check()
{
    RelinkPlan plan;
    if (!mergeMetadata(plan))
        return std::nullopt;

    m_tables = m_presence ? m_presence->tables() : catalogTables(m_db);

    bool anythingToMove = false;
    for (const PhotoPathColumn &path : catalog::photoPathColumns()) {
        if (!checkedPolicy(path))
            continue;
        const QString name = QLatin1String(path.table);
        if (!m_tables.contains(name) || !hasRow(path, m_old))
            continue;
        // A favourite alone is worth moving too: the star would stay on a missing path.
        anythingToMove = true;
        if (name == QLatin1String("family_person_links")) {
            if (!mergePersonLinks(plan))
                return std::nullopt;
            continue;
        }
        if (!hasRow(path, m_new))
            continue;
        switch (path.policy) {
        case RelinkPolicy::Merge:
            // The metadata rows were merged above; faces merge here.
            if (name == QLatin1String("photo_faces") && !mergeFaces(plan))
                return std::nullopt;
            break;
        case RelinkPolicy::KeepDestination:
            plan.keepDestination.insert(name);
            break;
        case RelinkPolicy::ReplacePlaceholders:
            if (!onlyPlaceholders(path))
                return std::nullopt;
            plan.replaceDestination.insert(name);
            break;
        default:
            return std::nullopt; // rows under both paths: the user decides
        }
    }
    // A photo whose only data is an album membership (or another path-holding setting)
    // moves as well.
    const bool inSettings = m_settings.check(m_old, m_new);
    if (!anythingToMove && !inSettings)
        return std::nullopt;
    return plan;
}

// The tree's person links of the photo follow it unless the new path has links of its own
// that differ (another person or role).
bool Relink::mergePersonLinks(RelinkPlan &plan)
{
    const auto photoLinks = [&](const QString &path) {
        QSet<QString> links;
        for (const SqlRow &row : m_db.rawQuery(QStringLiteral("SELECT person_id, role FROM family_person_links "
                                                              "WHERE item_type = 'photo' AND item_key = ?"),
                                               {path}))
            links.insert(row.value(u"person_id").toText() + QLatin1Char('|') + row.text(u"role"));
        return links;
    };
    const QSet<QString> newLinks = photoLinks(m_new);
    if (!newLinks.isEmpty() && newLinks != photoLinks(m_old))
        return false;
    plan.movePersonLinks = true;
    return true;
}

bool Relink::oldLocationConfirmed()
{
    return catalog_settings::kConfirmedLocationPaths.read(m_db).paths.contains(m_old);
}

bool Relink::mergeMetadata(RelinkPlan &plan)
{
    const QString select = QStringLiteral("SELECT * FROM photo_catalog_metadata WHERE file_path = ? LIMIT 1");
    const SqlRows oldRows = m_db.rawQuery(select, {m_old});
    const SqlRows newRows = m_db.rawQuery(select, {m_new});
    if (oldRows.isEmpty() || newRows.isEmpty())
        return true;
    const SqlRow &oldRow = oldRows.first();
    const SqlRow &newRow = newRows.first();

    const bool locationConfirmed = oldLocationConfirmed();
    const bool oldDate = dateConfirmed(oldRow);
    const bool newDate = dateConfirmed(newRow);
    if (oldDate && newDate && oldRow.text(u"approximate_date") != newRow.text(u"approximate_date"))
        return false;

    SqlRow merged = newRow;
    for (const QString &column : oldRow.columns()) {
        if (column == QLatin1String("file_path"))
            continue;
        const SqlValue &o = oldRow.value(column);
        const SqlValue &n = newRow.value(column);
        const bool people = column == QLatin1String("people_json");
        if (dateColumns().contains(column) && oldDate && !newDate) {
            merged.insert(column, o);
        } else if (people && namesPeople(o) && (n.isNull() || n.text() == QLatin1String("[]"))) {
            merged.insert(column, o);
        } else if (column == QLatin1String("location") && o.isText() && !o.text().trimmed().isEmpty()
                   && locationConfirmed) {
            merged.insert(column, o);
        } else if (isEmptyValue(n) && !o.isNull()) {
            merged.insert(column, o);
        } else if (people && namesPeople(o) && namesPeople(n) && o.text() != n.text()) {
            return false; // two different people lists: the user must decide
        }
    }
    plan.mergedMetadata = merged;
    return true;
}

bool Relink::mergeFaces(RelinkPlan &plan)
{
    const QString select = QStringLiteral("SELECT id, face_index, box_left, box_top, box_width, box_height, "
                                          "person_name, confirmed, review_status FROM photo_faces "
                                          "WHERE photo_file_path = ? ORDER BY face_index, id");
    const SqlRows oldFaces = m_db.rawQuery(select, {m_old});
    const SqlRows newFaces = m_db.rawQuery(select, {m_new});
    if (oldFaces.size() != newFaces.size())
        return false;

    static const QStringView kBox[] = {u"box_left", u"box_top", u"box_width", u"box_height"};
    const auto sameLayout = [](const SqlRow &a, const SqlRow &b) {
        if (a.integer(u"face_index") != b.integer(u"face_index"))
            return false;
        for (QStringView column : kBox) {
            const std::optional<double> x = a.real(column);
            const std::optional<double> y = b.real(column);
            if (!x || !y || std::fabs(*x - *y) > 0.000001)
                return false;
        }
        return true;
    };

    // "pending" is the status of a face nobody has looked at yet.
    const auto reviewed = [](const SqlRow &face) {
        const QString status = face.text(u"review_status").trimmed();
        return !status.isEmpty() && status != QLatin1String("pending");
    };
    QSet<int> matched;
    QList<FaceNameUpdate> updates;
    for (const SqlRow &oldFace : oldFaces) {
        int match = -1;
        for (int i = 0; i < newFaces.size(); ++i) {
            if (!sameLayout(oldFace, newFaces[i]))
                continue;
            if (match >= 0)
                return false; // more than one candidate
            match = i;
        }
        if (match < 0 || matched.contains(match))
            return false;
        matched.insert(match);

        const SqlRow &newFace = newFaces[match];
        plan.faceMoves.append({oldFace.value(u"id"), newFace.value(u"id")});
        const QString oldName = oldFace.text(u"person_name").trimmed();
        const QString newName = newFace.text(u"person_name").trimmed();
        const bool oldConfirmed = oldFace.integer(u"confirmed") == 1;
        const bool newConfirmed = newFace.integer(u"confirmed") == 1;
        if (!oldName.isEmpty() && !newName.isEmpty() && oldName != newName)
            return false;
        if (oldConfirmed && newConfirmed && oldName != newName)
            return false;
        // The old face's name goes onto an unnamed new face; a confirmation of the same
        // name made on the old face is kept too rather than dropped with the old face.
        if (!oldName.isEmpty() && (newName.isEmpty() || (oldConfirmed && !newConfirmed))) {
            updates.append(
                {newFace.value(u"id"), oldName, oldFace.value(u"confirmed"), oldFace.value(u"review_status")});
        } else if (!reviewed(newFace) && reviewed(oldFace)) {
            // A review decision (such as "never identifiable") made on the old face stays
            // when the new face has none of its own.
            updates.append({newFace.value(u"id"), newFace.text(u"person_name"), newFace.value(u"confirmed"),
                            oldFace.value(u"review_status")});
        }
    }
    // Written in the writing phase only, so that a later refusal leaves every face as it was.
    plan.faceUpdates = updates;
    plan.facesMerged = true;
    return true;
}

bool Relink::onlyPlaceholders(const PhotoPathColumn &path)
{
    const QString status = QLatin1String(path.placeholderStatus);
    const QString label = QLatin1String(path.placeholderLabel);
    SqlQueryOptions options;
    options.columns = {sqlIdentifier(status), sqlIdentifier(label)};
    options.where = pathCondition(path);
    options.whereArgs = {m_new};
    for (const SqlRow &row : m_db.query(QLatin1String(path.table), options)) {
        const SqlValue &s = row.value(status);
        const SqlValue &l = row.value(label);
        if (!s.isText() || !s.text().isEmpty() || !l.isText() || !l.text().isEmpty())
            return false;
    }
    return true;
}

void Relink::move(const PhotoPathColumn &path)
{
    SqlArgs where{m_old};
    m_db.update(QLatin1String(path.table), {{QLatin1String(path.column), m_new}}, pathCondition(path), where);
}

void Relink::remove(const PhotoPathColumn &path, const QString &value)
{
    m_db.deleteRows(QLatin1String(path.table), pathCondition(path), {value});
}

void Relink::write(const RelinkPlan &plan)
{
    for (const PhotoPathColumn &path : catalog::photoPathColumns()) {
        const QString name = QLatin1String(path.table);
        if (!m_tables.contains(name))
            continue;
        switch (path.policy) {
        case RelinkPolicy::LeftInPlace:
            break;
        case RelinkPolicy::DropOld:
            remove(path, m_old);
            break;
        case RelinkPolicy::Merge:
            if (name == QLatin1String("photo_catalog_metadata") && plan.mergedMetadata) {
                SqlRow values = *plan.mergedMetadata;
                values.remove(u"file_path");
                m_db.update(name, values, pathCondition(path), {m_new});
                remove(path, m_old);
            } else if (name == QLatin1String("photo_faces") && plan.facesMerged) {
                for (const FaceNameUpdate &update : plan.faceUpdates) {
                    m_db.update(name,
                                {{QStringLiteral("person_name"), update.personName},
                                 {QStringLiteral("confirmed"), update.confirmed},
                                 {QStringLiteral("review_status"), update.reviewStatus}},
                                QStringLiteral("id = ?"), {update.id});
                }
                // Rejected matches of an old face go to the face that replaces it.
                for (const auto &[oldId, newId] : plan.faceMoves) {
                    m_db.rawInsert(QStringLiteral("INSERT OR IGNORE INTO person_match_rejections "
                                                  "(person_name, face_id, rejected_at_milliseconds) "
                                                  "SELECT person_name, ?, rejected_at_milliseconds "
                                                  "FROM person_match_rejections WHERE face_id = ?"),
                                   {newId, oldId});
                    m_db.deleteRows(QStringLiteral("person_match_rejections"), QStringLiteral("face_id = ?"), {oldId});
                }
                remove(path, m_old);
            } else if (name == QLatin1String("family_person_links")) {
                if (plan.movePersonLinks) {
                    // Links the new path already has (the same person and role) stay.
                    m_db.update(name, {{QLatin1String(path.column), m_new}}, pathCondition(path), {m_old},
                                ConflictAlgorithm::Ignore);
                    remove(path, m_old);
                }
            } else {
                move(path);
            }
            break;
        case RelinkPolicy::KeepDestination:
            if (plan.keepDestination.contains(name))
                remove(path, m_old);
            else
                move(path);
            break;
        case RelinkPolicy::ReplacePlaceholders:
            if (plan.replaceDestination.contains(name))
                remove(path, m_new);
            move(path);
            break;
        case RelinkPolicy::Move:
        case RelinkPolicy::Follow:
            move(path);
            break;
        }
    }
    m_settings.accept(m_old, m_new);
    // Every table that holds the path moved with it: listeners re-read both paths.
    recordCatalogChange(m_db, CatalogEntity::Photo, CatalogChange::Kind::Changed, {}, {m_old, m_new});
}

} // namespace

void PhotoRelocationStore::ensurePhotoRelocationIdentityTable()
{
    OnDemandTables::ensurePhotoRelocationIdentityTable(m_db);
}

void PhotoRelocationStore::savePhotoRelocationIdentity(const QString &filePath, qint64 fileSize,
                                                       const QString &contentHash,
                                                       const std::optional<QString> &pixelSha256)
{
    m_db.insert(QStringLiteral("photo_relocation_identity"),
                {{QStringLiteral("file_path"), filePath},
                 {QStringLiteral("file_size"), fileSize},
                 {QStringLiteral("sha256_hex"), contentHash},
                 {QStringLiteral("pixel_sha256"), SqlValue(pixelSha256)}},
                ConflictAlgorithm::Replace);
}

void PhotoRelocationStore::savePhotoRelocationIdentities(const QList<PhotoRelocationIdentityRecord> &records,
                                                         ContentIndex index)
{
    if (records.isEmpty())
        return;
    // Written in path order, so that a batch walks the path index once from its start
    // instead of landing on a random page per row, many rows to a statement.
    QList<const PhotoRelocationIdentityRecord *> ordered;
    ordered.reserve(records.size());
    for (const PhotoRelocationIdentityRecord &record : records)
        ordered.append(&record);
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const auto *a, const auto *b) { return a->filePath < b->filePath; });
    static const SqlManyRows rows(QStringLiteral("photo_relocation_identity"),
                                  {QStringLiteral("file_path"), QStringLiteral("file_size"),
                                   QStringLiteral("sha256_hex"), QStringLiteral("pixel_sha256")},
                                  ConflictAlgorithm::Replace);
    m_db.transaction([&](SqlExecutor &txn) {
        // The content index (by size and hash) takes its rows at random places: a large batch
        // builds it again after the rows, and the batches of a large first check leave it
        // out until their last one is written.
        const bool rebuildContentIndex = index == ContentIndex::Kept
                                         && sql_index_rebuild::pays(txn, QStringLiteral("photo_relocation_identity"),
                                                                    ordered.size());
        if (rebuildContentIndex || index == ContentIndex::Deferred)
            OnDemandTables::dropPhotoRelocationHashIndex(txn);
        rows.insert(txn, ordered.size(), [&](qsizetype i, SqlArgs &args) {
            const PhotoRelocationIdentityRecord &record = *ordered[i];
            args << record.filePath << record.fileSize << record.contentHash << SqlValue(record.pixelSha256);
        });
        if (rebuildContentIndex)
            OnDemandTables::createPhotoRelocationHashIndex(txn);
    });
}

void PhotoRelocationStore::restorePhotoRelocationContentIndex()
{
    m_db.transaction([](SqlExecutor &txn) { OnDemandTables::createPhotoRelocationHashIndex(txn); });
}

SqlRows PhotoRelocationStore::getAllPhotoRelocationIdentities()
{
    return m_db.rawQuery(QStringLiteral("SELECT * FROM photo_relocation_identity"));
}

void PhotoRelocationStore::readAllPhotoRelocationIdentities(const SqlRowReader &reader)
{
    m_db.readRows(QStringLiteral("SELECT * FROM photo_relocation_identity"), {}, reader);
}

std::optional<SqlRow> PhotoRelocationStore::getPhotoRelocationIdentity(const QString &filePath)
{
    const SqlRows rows = m_db.rawQuery(QStringLiteral(
                                           "SELECT * FROM photo_relocation_identity WHERE file_path = ? LIMIT 1"),
                                       {filePath});
    if (rows.isEmpty())
        return std::nullopt;
    return rows.first();
}

QStringList PhotoRelocationStore::getPhotoRelocationPathsByPixelHash(const QString &pixelSha256)
{
    QStringList paths;
    for (const SqlRow &row :
         m_db.rawQuery(QStringLiteral("SELECT file_path FROM photo_relocation_identity WHERE pixel_sha256 = ?"),
                       {pixelSha256}))
        paths.append(row.text(u"file_path"));
    return paths;
}

namespace {

bool relinkable(const QString &newPath, const QString &oldPath)
{
    return !oldPath.isEmpty() && !newPath.isEmpty() && oldPath != newPath && !QFileInfo::exists(oldPath)
           && QFileInfo(newPath).isFile();
}

// One relink inside the caller's transaction, as a savepoint of its own: the checks
// first, then the rows; the settings are rewritten by the caller's settings.write().
bool relinkInside(SqlExecutor &txn, RelinkSettings &settings, const QString &newPath, const QString &oldPath,
                  RowPresence *presence = nullptr)
{
    const bool relinked = txn.transaction([&](SqlExecutor &savepoint) {
        Relink relink(savepoint, newPath, oldPath, settings, presence);
        const std::optional<RelinkPlan> plan = relink.check();
        if (!plan)
            return false;
        relink.write(*plan);
        return true;
    });
    if (relinked && presence)
        presence->relinked(oldPath, newPath);
    return relinked;
}

} // namespace

bool PhotoRelocationStore::relinkVerifiedPhotoPath(const QString &newPath, const QString &oldPath)
{
    if (!relinkable(newPath, oldPath))
        return false;
    return m_db.transaction([&](SqlExecutor &txn) {
        RelinkSettings settings(txn, false);
        const bool relinked = relinkInside(txn, settings, newPath, oldPath);
        settings.write();
        return relinked;
    });
}

QList<PhotoRelinkOutcome> PhotoRelocationStore::relinkVerifiedPhotoPaths(const QList<PhotoRelinkRequest> &requests)
{
    QList<PhotoRelinkOutcome> outcomes(requests.size());
    if (requests.isEmpty())
        return outcomes;
    m_db.transaction([&](SqlExecutor &txn) {
        RelinkSettings settings(txn, requests.size() > 1);
        RowPresence presence(txn, requests);
        for (qsizetype i = 0; i < requests.size(); ++i) {
            const PhotoRelinkRequest &request = requests[i];
            if (!relinkable(request.newPath, request.oldPath))
                continue;
            if (!settings.canJoin(request.oldPath, request.newPath))
                settings.write(); // a chain of moves: the earlier ones' settings first
            try {
                outcomes[i].relinked = relinkInside(txn, settings, request.newPath, request.oldPath, &presence);
            } catch (const std::exception &error) {
                outcomes[i].error = errorText(error);
            }
        }
        settings.write();
    });
    return outcomes;
}

bool PhotoRelocationStore::applyVerifiedSinglePhotoRename(const QString &oldPath, const CofraPhoto &photo,
                                                          qint64 sourceId)
{
    const QString newPath = photo.filePath;
    if (oldPath == newPath || QFileInfo::exists(oldPath) || !QFileInfo(newPath).isFile())
        return false;
    // One transaction for the relink and the new index rows: when an insert fails, the
    // photo's data stays under the old path, still indexed, and the error propagates.
    return m_db.transaction([&](SqlExecutor &txn) {
        const qint64 links = sqlMapInt(
            txn.scalar(QStringLiteral("SELECT COUNT(*) FROM photo_source_files WHERE source_id = ? AND file_path = ?"),
                       {sourceId, oldPath}));
        const bool indexed = !txn.rawQuery(QStringLiteral("SELECT 1 FROM indexed_photos WHERE file_path = ? LIMIT 1"),
                                           {newPath})
                                  .isEmpty();
        if (links != 1 || indexed)
            return false;
        RelinkSettings settings(txn, false);
        if (!relinkInside(txn, settings, newPath, oldPath))
            return false;
        settings.write();
        SqlRow row = photo.toMap();
        row.remove(u"id");
        txn.insert(QStringLiteral("indexed_photos"), row, ConflictAlgorithm::Abort);
        txn.insert(QStringLiteral("photo_source_files"),
                   SqlRow{{QStringLiteral("source_id"), sourceId}, {QStringLiteral("file_path"), newPath}},
                   ConflictAlgorithm::Abort);
        return true;
    });
}
