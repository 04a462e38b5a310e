/*
 * Turns table names, rows and query options into SQLite statement text and runs it. The static
 * builders only compose strings; the helpers pair that text with its arguments and hand both to
 * rawQuery, rawInsert or rawUpdate, which the concrete executor supplies. Values travel as "?"
 * arguments bound by position, so the order of the arguments must match the order of the
 * placeholders in the text. Where clauses and the columns of a query go into the statement as
 * written.
 */
#include "core/sql/sql_executor.h"

#include "core/errors.h"
#include "core/sql/sql_batch.h"

namespace {

// Each clause starts with a space because callers append it directly to INSERT or UPDATE: "INSERT"
// + " OR IGNORE" + " INTO ". None adds nothing, which leaves SQLite's default, ABORT, in force.
QString conflictClause(ConflictAlgorithm conflict)
{
    switch (conflict) {
    case ConflictAlgorithm::None:
        return {};
    case ConflictAlgorithm::Rollback:
        return QStringLiteral(" OR ROLLBACK");
    case ConflictAlgorithm::Abort:
        return QStringLiteral(" OR ABORT");
    case ConflictAlgorithm::Fail:
        return QStringLiteral(" OR FAIL");
    case ConflictAlgorithm::Ignore:
        return QStringLiteral(" OR IGNORE");
    case ConflictAlgorithm::Replace:
        return QStringLiteral(" OR REPLACE");
    }
    // Reached only by a value outside the enumerators; the switch has no default, so a compiler
    // can warn when a new one is not handled.
    return {};
}

} // namespace

// Doubling the inner quotes keeps the name one identifier: a"b becomes "a""b".
QString sqlIdentifier(const QString &name)
{
    QString quoted = name;
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString sqlPlaceholders(qsizetype n)
{
    QString text;
    // Each placeholder takes at most three characters with its separator: n = 3 gives "?, ?, ?", 7
    // characters of the 9 reserved. Zero gives an empty text.
    text.reserve(n * 3);
    for (qsizetype i = 0; i < n; ++i) {
        if (i > 0)
            text += QLatin1String(", ");
        text += QLatin1Char('?');
    }
    return text;
}

QString sqlLikeAny(std::initializer_list<const char *> columns, const QString &pattern, SqlArgs &args)
{
    QStringList likes;
    for (const char *column : columns) {
        likes.append(QLatin1String(column) + QLatin1String(" LIKE ?"));
        // One argument per column, added to the end: args must already hold the values of the
        // placeholders that stand earlier in the statement.
        args.append(pattern);
    }
    // The parentheses keep the ORs together when the caller joins this to other conditions with
    // AND.
    return QLatin1Char('(') + likes.join(QLatin1String(" OR ")) + QLatin1Char(')');
}

QString sqlLikeEscape(const QString &text)
{
    QString escaped;
    escaped.reserve(text.size());
    // A single pass, so the backslashes added here are not escaped again: 50%_a becomes 50\%\_a.
    for (QChar c : text) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('%') || c == QLatin1Char('_'))
            escaped += QLatin1Char('\\');
        escaped += c;
    }
    return escaped;
}

QString SqlExecutor::insertSql(const QString &table, const QStringList &columns, ConflictAlgorithm conflict)
{
    QString sql = QLatin1String("INSERT") + conflictClause(conflict) + QLatin1String(" INTO ") + sqlIdentifier(table);
    // SQLite does not accept an empty column list, so a row without values needs this form.
    if (columns.isEmpty())
        return sql + QLatin1String(" DEFAULT VALUES");
    sql += QLatin1String(" (");
    for (qsizetype i = 0; i < columns.size(); ++i) {
        if (i > 0)
            sql += QLatin1String(", ");
        sql += sqlIdentifier(columns.at(i));
    }
    sql += QLatin1String(") VALUES (") + sqlPlaceholders(columns.size()) + QLatin1Char(')');
    return sql;
}

QString SqlExecutor::upsertSql(const QString &table, const QStringList &columns, const QStringList &keyColumns)
{
    if (columns.isEmpty() || keyColumns.isEmpty())
        throw ArgumentError(QStringLiteral("values: an upsert needs its key and its columns"));
    QString sql = insertSql(table, columns, ConflictAlgorithm::None);
    sql += QLatin1String(" ON CONFLICT (") + keyColumns.join(QLatin1String(", ")) + QLatin1String(") DO ");
    // Only the columns outside the key are set. With columns id and name and the key id, the list
    // holds just "name = excluded.name", where excluded is the row that could not be inserted.
    QStringList sets;
    for (const QString &column : columns) {
        if (!keyColumns.contains(column))
            sets.append(column + QLatin1String(" = excluded.") + column);
    }
    // Every column belongs to the key, so a row already there has nothing to change.
    if (sets.isEmpty())
        return sql + QLatin1String("NOTHING");
    return sql + QLatin1String("UPDATE SET ") + sets.join(QLatin1String(", "));
}

QString SqlExecutor::updateSql(const QString &table, const QStringList &columns, const QString &where,
                               ConflictAlgorithm conflict)
{
    if (columns.isEmpty())
        throw ArgumentError(QStringLiteral("values: an update needs at least one column"));
    QString sql = QLatin1String("UPDATE") + conflictClause(conflict) + QLatin1Char(' ') + sqlIdentifier(table)
                  + QLatin1String(" SET ");
    for (qsizetype i = 0; i < columns.size(); ++i) {
        if (i > 0)
            sql += QLatin1String(", ");
        sql += sqlIdentifier(columns.at(i)) + QLatin1String(" = ?");
    }
    // Without a condition the statement changes every row of the table.
    if (!where.isEmpty())
        sql += QLatin1String(" WHERE ") + where;
    return sql;
}

// The clauses are added in the order SQL's grammar demands, so a new one must go in at its proper
// place.
QString SqlExecutor::querySql(const QString &table, const SqlQueryOptions &options)
{
    QString sql = options.distinct ? QStringLiteral("SELECT DISTINCT ") : QStringLiteral("SELECT ");
    sql += options.columns.isEmpty() ? QStringLiteral("*") : options.columns.join(QLatin1String(", "));
    sql += QLatin1String(" FROM ") + sqlIdentifier(table);
    if (!options.where.isEmpty())
        sql += QLatin1String(" WHERE ") + options.where;
    if (!options.groupBy.isEmpty())
        sql += QLatin1String(" GROUP BY ") + options.groupBy;
    if (!options.having.isEmpty())
        sql += QLatin1String(" HAVING ") + options.having;
    if (!options.orderBy.isEmpty())
        sql += QLatin1String(" ORDER BY ") + options.orderBy;
    if (options.limit)
        sql += QLatin1String(" LIMIT ") + QString::number(*options.limit);
    if (options.offset) {
        // SQLite allows OFFSET only after a LIMIT, and -1 means no limit: an offset of 20 alone
        // gives "LIMIT -1 OFFSET 20".
        if (!options.limit)
            sql += QLatin1String(" LIMIT -1");
        sql += QLatin1String(" OFFSET ") + QString::number(*options.offset);
    }
    return sql;
}

// This default loads the whole result through rawQuery before the first call of reader.
void SqlExecutor::readRows(const QString &sql, const SqlArgs &args, const SqlRowReader &reader)
{
    for (const SqlRow &row : rawQuery(sql, args))
        reader(SqlCursor(row));
}

SqlRows SqlExecutor::query(const QString &table, const SqlQueryOptions &options)
{
    return rawQuery(querySql(table, options), options.whereArgs);
}

qint64 SqlExecutor::insert(const QString &table, const SqlRow &values, ConflictAlgorithm conflict)
{
    return rawInsert(insertSql(table, values.columns(), conflict), values.values());
}

qint64 SqlExecutor::upsert(const QString &table, const SqlRow &values, const QStringList &keyColumns)
{
    // RETURNING gives the row id for an added and for an updated row alike. DO NOTHING returns no
    // row, so an upsert made only of key columns yields 0 when the row is already there.
    const SqlRows rows = rawQuery(upsertSql(table, values.columns(), keyColumns) + QLatin1String(" RETURNING rowid"),
                                  values.values());
    return rows.isEmpty() ? 0 : sqlMapInt(rows.first().values().first());
}

int SqlExecutor::update(const QString &table, const SqlRow &values, const QString &where, const SqlArgs &whereArgs,
                        ConflictAlgorithm conflict)
{
    // The SET placeholders come before those of the WHERE clause, so the new values go first and
    // whereArgs follow.
    SqlArgs args = values.values();
    args.append(whereArgs);
    return rawUpdate(updateSql(table, values.columns(), where, conflict), args);
}

int SqlExecutor::deleteRows(const QString &table, const QString &where, const SqlArgs &whereArgs)
{
    QString sql = QLatin1String("DELETE FROM ") + sqlIdentifier(table);
    // An empty condition deletes every row of the table.
    if (!where.isEmpty())
        sql += QLatin1String(" WHERE ") + where;
    return rawUpdate(sql, whereArgs);
}

SqlValue SqlExecutor::scalar(const QString &sql, const SqlArgs &args)
{
    const SqlRows rows = rawQuery(sql, args);
    // A caller cannot tell a missing row from a stored NULL: both come back as null.
    if (rows.isEmpty() || rows.first().isEmpty())
        return {};
    return rows.first().values().first();
}

bool SqlExecutor::tableExists(const QString &table)
{
    // Views do not count, and the name must match the schema's spelling, upper and lower case
    // included.
    return !rawQuery(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?"), {table})
                .isEmpty();
}

QStringList SqlExecutor::tableColumns(const QString &table)
{
    QStringList columns;
    const SqlRows rows = rawQuery(QStringLiteral("PRAGMA table_info(") + sqlIdentifier(table) + QLatin1Char(')'));
    columns.reserve(rows.size());
    for (const SqlRow &row : rows)
        columns.append(row.text(u"name"));
    return columns;
}

SqlBatch SqlExecutor::batch()
{
    return SqlBatch(*this);
}
