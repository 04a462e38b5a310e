#pragma once

#include "core/sql/sql_executor.h"

#include <QString>

#include <functional>

// Runs edit while a temporary trigger refuses one kind of write (op: INSERT, UPDATE or
// DELETE on table, when the condition holds: "" or "WHEN ..."); whether the edit failed.
inline bool failsWhileRefused(SqlExecutor &db, const QString &op, const QString &table, const QString &condition,
                              const std::function<void()> &edit)
{
    db.execute(QStringLiteral("CREATE TEMP TRIGGER refuse_write BEFORE %1 ON main.%2 %3 "
                              "BEGIN SELECT RAISE(ABORT, 'the write is refused'); END")
                   .arg(op, table, condition));
    bool failed = false;
    try {
        edit();
    } catch (const std::exception &) {
        failed = true;
    }
    db.execute(QStringLiteral("DROP TRIGGER refuse_write"));
    return failed;
}
