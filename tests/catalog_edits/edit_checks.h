#pragma once

#include "core/sql/sql_executor.h"

#include <QString>
#include <QStringList>

#include <functional>

// Every row of every table, as text: what a refused or rolled-back edit must leave as it was.
inline QStringList dump(SqlExecutor &db)
{
    QStringList lines;
    for (const SqlRow &table : db.rawQuery(QStringLiteral(
             "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' ORDER BY name"))) {
        const QString name = table.text(u"name");
        for (const SqlRow &row : db.rawQuery(QStringLiteral("SELECT * FROM \"%1\" ORDER BY rowid").arg(name))) {
            QStringList values;
            for (const QString &column : row.columns())
                values.append(row.value(column).toText());
            lines.append(name + QLatin1Char('|') + values.join(u'|'));
        }
    }
    return lines;
}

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
