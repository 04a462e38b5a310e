/*
 * Reads, edits and writes a setting that holds photo paths as JSON text. decode and encode convert
 * the value, updated computes an edit in memory, and update joins these steps in one transaction.
 */
#include "database/catalog_settings.h"

#include "core/json.h"
#include "database/database_helper.h"

#include <QSet>

namespace catalog_settings {

PhotoPathListSetting::Value PhotoPathListSetting::decode(const std::optional<QString> &text)
{
    Value value;
    if (!text || text->trimmed().isEmpty())
        return value;
    value.present = true;
    const std::optional<Json> parsed = json::parse(*text);
    if (!parsed || !parsed->is_array()) {
        // The value stays marked as present, so a caller can tell unreadable text from an absent
        // setting.
        value.isList = false;
        value.onlyText = false;
        return value;
    }
    QSet<QString> seen;
    // The list ["a", 3, "a"] gives the single path a, with onlyText false and isList still true.
    for (const Json &item : *parsed) {
        if (!item.is_string()) {
            value.onlyText = false;
            continue;
        }
        const QString path = QString::fromStdString(item.get<std::string>());
        if (!seen.contains(path)) {
            seen.insert(path);
            value.paths.append(path);
        }
    }
    return value;
}

QString PhotoPathListSetting::encode(const QStringList &paths)
{
    return json::compactList(paths);
}

PhotoPathListSetting::Value PhotoPathListSetting::read(SqlExecutor &db) const
{
    return decode(DatabaseHelper::getSetting(db, key()));
}

void PhotoPathListSetting::write(SqlExecutor &db, const QStringList &paths) const
{
    DatabaseHelper::setSetting(db, key(), encode(paths));
}

// With the current list a, b and the paths b, c, adding gives a, b, c and removing gives a.
QStringList PhotoPathListSetting::updated(QStringList current, const QStringList &paths, bool present)
{
    if (present) {
        QSet<QString> known(current.begin(), current.end());
        for (const QString &path : paths) {
            if (known.contains(path))
                continue;
            known.insert(path);
            current.append(path);
        }
    } else {
        const QSet<QString> removed(paths.begin(), paths.end());
        current.removeIf([&](const QString &path) { return removed.contains(path); });
    }
    return current;
}

QStringList PhotoPathListSetting::update(SqlExecutor &db, const QStringList &paths, bool present,
                                         const QStringList &whenNotAList) const
{
    // Reading and writing share the transaction, so no other edit can fall between them and be
    // overwritten.
    return db.transaction([&](SqlExecutor &txn) {
        const Value stored = read(txn);
        const QStringList result = updated(stored.isList ? stored.paths : whenNotAList, paths, present);
        write(txn, result);
        return result;
    });
}

} // namespace catalog_settings
