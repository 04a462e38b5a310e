#pragma once

#include <QString>

class SqlExecutor;

// The key columns of an index as "name[ DESC][ COLLATION]", joined by commas, so tests can
// compare indexes with the schema they expect.
QString indexColumns(SqlExecutor &db, const QString &index);
