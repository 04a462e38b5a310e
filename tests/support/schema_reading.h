#pragma once

#include <QString>
#include <QStringList>

class SqlExecutor;

// The key columns of an index as "name[ DESC][ COLLATION]", joined by commas, so tests can
// compare indexes with the schema they expect.
QString indexColumns(SqlExecutor &db, const QString &index);

// Every table of the file with its columns (name, type, NOT NULL, default, key position)
// and indexes, one sorted line each, so an upgraded file compares with a fresh one whatever
// the order its columns were added in.
QStringList schemaLines(SqlExecutor &db);
