/*
 * Applies one batch edit of photo locations to three tables in a single transaction. The stored
 * placements are read from one JSON setting into memory, changed path by path while each path's
 * location record and history row are written, and saved back as one text at the end. The history
 * takes the state before the edit from the placements in memory, so the setting has to be loaded
 * before the loop. Catalog labels are only noted in the history; no catalog row is changed here.
 */
#include "database/photo_location_assignment_store.h"

#include "core/json.h"

#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

const QString kAssignedMapLocationsKey = QStringLiteral("photo_assigned_map_locations");

} // namespace

void PhotoLocationAssignmentStore::saveBatchLocationMapAssignments(const QStringList &paths, const QString &label,
                                                                   const std::optional<MapCoordinates> &coordinates,
                                                                   const QHash<QString, QString> &catalogLabelsBefore,
                                                                   qint64 now)
{
    // Shared by every history row of the call, which ties them together as one batch; a now of
    // 1500 gives "batch_location_1500".
    const QString batchId = QStringLiteral("batch_location_%1").arg(now);
    const bool hasLabel = !label.isEmpty();
    // A default SqlValue stands for no coordinate, which keeps a removed placement distinct from a
    // real place at 0, 0.
    const SqlValue latitude = coordinates ? SqlValue(coordinates->latitude) : SqlValue();
    const SqlValue longitude = coordinates ? SqlValue(coordinates->longitude) : SqlValue();
    // Source and status depend on the label, not on the coordinates: a label without coordinates
    // still gives "batch_edit" and "confirmed".
    const QString source = hasLabel ? QStringLiteral("batch_edit") : QString();
    const QString status = hasLabel ? QStringLiteral("confirmed") : QString();

    m_db.transaction([&](SqlExecutor &txn) {
        // The placements by path, with the order of their keys: an existing key keeps its
        // place, a new one is appended. (A JSON object looks keys up one by one, which a
        // batch of thousands of photos would pay for in every step.)
        std::vector<std::string> order;
        // A removed key is erased here but stays in order, so order may name keys that have no
        // placement any more.
        std::unordered_map<std::string, OrderedJson> placements;
        const SqlRows stored = txn.rawQuery(QStringLiteral(
                                                "SELECT setting_value FROM app_settings WHERE setting_key = ? LIMIT 1"),
                                            {kAssignedMapLocationsKey});
        if (!stored.isEmpty()) {
            const std::optional<OrderedJson> parsed = json::parseOrdered(stored.first().text(u"setting_value"));
            // A missing row, text that does not parse and a value that is not an object all start
            // the batch with no placements.
            if (parsed && parsed->is_object()) {
                for (const auto &[key, value] : parsed->items()) {
                    order.push_back(key);
                    placements[key] = value;
                }
            }
        }

        for (const QString &path : paths) {
            const std::string key = path.toStdString();
            const auto found = placements.find(key);
            // Has to be a copy, because the assignment below overwrites the value that found
            // points to. A path without a placement gives JSON null. A path listed twice in the
            // batch finds the result of its first pass here.
            const OrderedJson before = found != placements.end() ? found->second : OrderedJson();
            OrderedJson after;
            if (coordinates) {
                after = OrderedJson::object();
                after["label"] = label.toStdString();
                after["latitude"] = coordinates->latitude;
                after["longitude"] = coordinates->longitude;
                // Tested before the insertion below, which can rehash the map and invalidate
                // found.
                if (found == placements.end())
                    order.push_back(key);
                placements[key] = after;
            } else if (found != placements.end()) {
                placements.erase(found);
            }

            // A new row gets the assigned values; an existing one keeps its own GPS values.
            txn.rawInsert(QStringLiteral("INSERT INTO photo_location_records (file_path, assigned_label, "
                                         "assigned_latitude, assigned_longitude, assignment_source, "
                                         "assignment_status, assignment_updated_at_milliseconds) "
                                         "VALUES (?, ?, ?, ?, ?, ?, ?) ON CONFLICT(file_path) DO UPDATE SET "
                                         "assigned_label = excluded.assigned_label, "
                                         "assigned_latitude = excluded.assigned_latitude, "
                                         "assigned_longitude = excluded.assigned_longitude, "
                                         "assignment_source = excluded.assignment_source, "
                                         "assignment_status = excluded.assignment_status, "
                                         "assignment_updated_at_milliseconds = "
                                         "excluded.assignment_updated_at_milliseconds"),
                          {path, label, latitude, longitude, source, status, now});

            OrderedJson beforeJson = OrderedJson::object();
            beforeJson["catalog_label"] = catalogLabelsBefore.value(path).toStdString();
            beforeJson["map_assignment"] = before;
            OrderedJson afterJson = OrderedJson::object();
            afterJson["catalog_label"] = label.toStdString();
            // Still JSON null when the batch removes placements, so the history shows a removal as
            // an object before and null after.
            afterJson["map_assignment"] = after;
            txn.insert(QStringLiteral("photo_evidence_history"),
                       {{QStringLiteral("file_path"), path},
                        {QStringLiteral("kind"), QStringLiteral("location")},
                        {QStringLiteral("action"), QStringLiteral("batch_edit")},
                        {QStringLiteral("before_json"), json::compact(beforeJson)},
                        {QStringLiteral("after_json"), json::compact(afterJson)},
                        {QStringLiteral("batch_id"), batchId},
                        {QStringLiteral("changed_at_milliseconds"), now}});
        }

        // Written member by member, in order, as compact JSON.
        std::string text = "{";
        std::unordered_set<std::string> written;
        for (const std::string &key : order) {
            const auto found = placements.find(key);
            // Passes over keys whose placement was erased, and writes a key only once even if
            // order names it twice.
            if (found == placements.end() || !written.insert(key).second)
                continue;
            // The text is just the opening brace until a member is added, so the first member gets
            // no comma; with no placements left the result is {}.
            if (text.size() > 1)
                text += ',';
            // The replace handler substitutes U+FFFD for bytes that are not valid UTF-8; the
            // default handler would throw out of the transaction instead.
            text += OrderedJson(key).dump(-1, ' ', false, OrderedJson::error_handler_t::replace) + ':'
                    + found->second.dump(-1, ' ', false, OrderedJson::error_handler_t::replace);
        }
        text += '}';
        txn.rawInsert(QStringLiteral("INSERT OR REPLACE INTO app_settings (setting_key, setting_value) VALUES (?, ?)"),
                      {kAssignedMapLocationsKey, QString::fromStdString(text)});
    });
}
