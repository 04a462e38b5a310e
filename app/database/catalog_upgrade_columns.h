#pragma once

#include <QSet>
#include <QString>

#include <initializer_list>
#include <utility>

class SqlExecutor;

// The column checks the upgrade ladder's topic files share.
namespace catalog_upgrade {

// The names of the table's columns as PRAGMA table_info lists them; empty when the table
// does not exist.
QSet<QString> columnNames(SqlExecutor &db, const QString &table);

// Adds each (name, definition) column that PRAGMA table_info does not list yet, in the
// order given; the table's columns are read once.
void addMissingColumns(SqlExecutor &db, const QString &table,
                       std::initializer_list<std::pair<const char *, const char *>> columns);

} // namespace catalog_upgrade
