#pragma once

#include "core/sql/sql_executor.h"

#include <QString>

#include <initializer_list>

// What the create steps of the catalog schema's topic files share: running a list of
// statements in order on the opening connection.
inline void runStatements(SqlExecutor &db, std::initializer_list<const char *> statements)
{
    for (const char *statement : statements)
        db.execute(QString::fromUtf8(statement));
}
