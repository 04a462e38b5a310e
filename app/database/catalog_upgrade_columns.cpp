/*
 * Lets an upgrade step add columns to a table that may already have some of them, by comparing the
 * wanted names with the present ones first.
 */
#include "database/catalog_upgrade_columns.h"

#include "core/sql/sql_executor.h"

namespace catalog_upgrade {

QSet<QString> columnNames(SqlExecutor &db, const QString &table)
{
    QSet<QString> names;
    for (const SqlRow &row : db.rawQuery(QStringLiteral("PRAGMA table_info(%1)").arg(sqlIdentifier(table))))
        names.insert(row.text(u"name"));
    return names;
}

void addMissingColumns(SqlExecutor &db, const QString &table,
                       std::initializer_list<std::pair<const char *, const char *>> columns)
{
    const QSet<QString> existing = columnNames(db, table);
    for (const auto &[name, definition] : columns) {
        // SQLite rejects a second column of the same name, so this skip lets a step run again on a
        // table it has already changed.
        if (existing.contains(QLatin1String(name)))
            continue;
        db.execute(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3")
                       .arg(table, QLatin1String(name), QLatin1String(definition)));
    }
}

} // namespace catalog_upgrade
