#pragma once

#include "core/sql/sql_executor.h"

#include <QStringList>

// Small readers of catalog rows for the database tests.
namespace catalog_rows {

// A text as an SQL literal, for statements written in tests.
inline QString sqlText(const QString &text)
{
    QString quoted = text;
    quoted.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

// The rows of a query, one line each, values joined by "|" (null as NULL).
inline QString rowsText(SqlExecutor &db, const QString &sql)
{
    QStringList rows;
    for (const SqlRow &row : db.rawQuery(sql)) {
        QStringList values;
        for (const SqlValue &value : row.values())
            values.append(value.isNull() ? QStringLiteral("NULL") : value.toText());
        rows.append(values.join(QLatin1Char('|')));
    }
    return rows.join(QLatin1Char('\n'));
}

// Every row of every table, sorted, so that "nothing changed" is checked as a whole.
inline QStringList snapshot(SqlExecutor &db)
{
    QStringList lines;
    for (const SqlRow &table : db.rawQuery(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'"))) {
        const QString name = table.text(u"name");
        const QStringList rows = rowsText(db, QStringLiteral("SELECT * FROM %1").arg(sqlIdentifier(name)))
                                     .split(QLatin1Char('\n'));
        for (const QString &row : rows)
            lines.append(name + QLatin1Char(':') + row);
    }
    lines.sort();
    return lines;
}

} // namespace catalog_rows
