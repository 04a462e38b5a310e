#include "database/photo_relocation_store.h"

#include "core/errors.h"
#include "core/json.h"
#include "core/sql/sql_executor.h"
#include "database/catalog_changes.h"
#include "database/catalog_declarations.h"
#include "database/database_helper.h"
#include "database/on_demand_tables.h"
#include "database/photo_relocation_rules.h"
#include "models/cofra_photo.h"

#include <QFileInfo>
#include <QSet>

#include <cmath>
#include <set>
#include <unordered_set>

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

// A decoded setting value with every occurrence of the old path replaced (see relink).
OrderedJson rewritePaths(const OrderedJson &value, const std::string &oldPath, const std::string &newPath)
{
    if (value.is_string())
        return value.get_ref<const std::string &>() == oldPath ? OrderedJson(newPath) : value;
    if (value.is_array()) {
        OrderedJson out = OrderedJson::array();
        bool allText = true;
        for (const OrderedJson &element : value) {
            out.push_back(rewritePaths(element, oldPath, newPath));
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
            std::string key = it.key() == oldPath ? newPath : it.key();
            if (!keys.insert(key).second) {
                throw StateError(QStringLiteral("Relocation setting collision: ") + QString::fromStdString(key));
            }
            entries.OrderedJson::object_t::Container::emplace_back(std::move(key),
                                                                   rewritePaths(it.value(), oldPath, newPath));
        }
        return out;
    }
    return value;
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
    QList<std::pair<QString, QString>> settings;    // key, new value
};

// One relink inside its transaction: check() makes every decision and may refuse, having
// written nothing; write() then moves the rows.
class Relink {
public:
    Relink(SqlExecutor &txn, const QString &newPath, const QString &oldPath) : m_db(txn), m_new(newPath), m_old(oldPath)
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
    void planSettings(RelinkPlan &plan);
    bool oldLocationConfirmed();

    SqlExecutor &m_db;
    const QString m_new;
    const QString m_old;
    QSet<QString> m_tables;
};

bool Relink::hasRow(const PhotoPathColumn &path, const QString &value)
{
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

    for (const SqlRow &row : m_db.rawQuery(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'")))
        m_tables.insert(row.text(u"name"));

    bool anythingToMove = false;
    for (const PhotoPathColumn &path : catalog::photoPathColumns()) {
        if (path.policy == RelinkPolicy::DropOld || path.policy == RelinkPolicy::LeftInPlace)
            continue;
        const QString name = QLatin1String(path.table);
        if (!m_tables.contains(name) || !hasRow(path, m_old))
            continue;
        if (path.policy != RelinkPolicy::Follow)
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
    if (!anythingToMove)
        return std::nullopt;

    planSettings(plan);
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
    const std::optional<QString> stored = DatabaseHelper::getSetting(m_db,
                                                                     QStringLiteral("photo_confirmed_location_paths"));
    if (!stored)
        return false;
    const std::optional<Json> decoded = json::parse(*stored);
    if (!decoded || !decoded->is_array())
        return false;
    const std::string oldPath = m_old.toStdString();
    for (const Json &element : *decoded) {
        if (element.is_string() && element.get_ref<const std::string &>() == oldPath)
            return true;
    }
    return false;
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

void Relink::planSettings(RelinkPlan &plan)
{
    std::string needle = OrderedJson(m_old.toStdString()).dump();
    needle = needle.substr(1, needle.size() - 2);
    const QString mention = QString::fromStdString(needle);
    const std::string oldPath = m_old.toStdString();
    const std::string newPath = m_new.toStdString();

    for (const char *key : catalog::photoPathSettings()) {
        const SqlRows rows = m_db.rawQuery(QStringLiteral(
                                               "SELECT setting_value FROM app_settings WHERE setting_key = ? LIMIT 1"),
                                           {QString::fromLatin1(key)});
        if (rows.isEmpty())
            continue;
        const QString stored = rows.first().text(u"setting_value");
        if (!stored.contains(mention))
            continue;
        const std::optional<OrderedJson> decoded = json::parseOrdered(stored);
        if (!decoded) {
            throw FormatError(QStringLiteral("The setting %1 is not valid JSON.").arg(QLatin1String(key)));
        }
        const QString rewritten = json::compact(rewritePaths(*decoded, oldPath, newPath));
        if (rewritten != stored)
            plan.settings.append({QLatin1String(key), rewritten});
    }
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
    for (const auto &[key, value] : plan.settings) {
        m_db.update(QStringLiteral("app_settings"), {{QStringLiteral("setting_value"), value}},
                    QStringLiteral("setting_key = ?"), {key});
    }
    recordCatalogChange(m_db, CatalogEntity::Photo, CatalogChange::Kind::Changed);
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

bool PhotoRelocationStore::relinkVerifiedPhotoPath(const QString &newPath, const QString &oldPath)
{
    if (oldPath.isEmpty() || newPath.isEmpty() || oldPath == newPath || QFileInfo::exists(oldPath)
        || !QFileInfo(newPath).isFile())
        return false;
    return m_db.transaction([&](SqlExecutor &txn) {
        Relink relink(txn, newPath, oldPath);
        const std::optional<RelinkPlan> plan = relink.check();
        if (!plan)
            return false;
        relink.write(*plan);
        return true;
    });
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
        if (!PhotoRelocationStore(txn).relinkVerifiedPhotoPath(newPath, oldPath))
            return false;
        SqlRow row = photo.toMap();
        row.remove(u"id");
        txn.insert(QStringLiteral("indexed_photos"), row, ConflictAlgorithm::Abort);
        txn.insert(QStringLiteral("photo_source_files"),
                   SqlRow{{QStringLiteral("source_id"), sourceId}, {QStringLiteral("file_path"), newPath}},
                   ConflictAlgorithm::Abort);
        return true;
    });
}
