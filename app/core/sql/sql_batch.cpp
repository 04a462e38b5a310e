/*
 * Queues statements as SQL text with their arguments and runs them in call order inside one
 * transaction of the target. The table-level methods build their SQL when called and hand it to
 * the raw ones, so the run has just four kinds of operation to tell apart. Both commits share one
 * run and differ only in whether the outcomes are kept.
 */
#include "core/sql/sql_batch.h"

void SqlBatch::execute(const QString &sql, const SqlArgs &args)
{
    m_operations.append({Kind::Execute, sql, args});
}

void SqlBatch::rawQuery(const QString &sql, const SqlArgs &args)
{
    m_operations.append({Kind::Query, sql, args});
}

void SqlBatch::rawInsert(const QString &sql, const SqlArgs &args)
{
    m_operations.append({Kind::Insert, sql, args});
}

void SqlBatch::rawUpdate(const QString &sql, const SqlArgs &args)
{
    m_operations.append({Kind::Update, sql, args});
}

void SqlBatch::query(const QString &table, const SqlQueryOptions &options)
{
    rawQuery(SqlExecutor::querySql(table, options), options.whereArgs);
}

void SqlBatch::insert(const QString &table, const SqlRow &values, ConflictAlgorithm conflict)
{
    // A batch mostly repeats one insert: the statement is built once and shared, so the
    // connection also finds its prepared statement without hashing the text again.
    if (m_lastInsertSql.isNull() || conflict != m_lastInsertConflict || table != m_lastInsertTable
        || values.columns() != m_lastInsertColumns) {
        // The column order counts as well: the same names in another order build a new statement,
        // since the values are bound by position.
        m_lastInsertTable = table;
        m_lastInsertColumns = values.columns();
        m_lastInsertConflict = conflict;
        m_lastInsertSql = SqlExecutor::insertSql(table, m_lastInsertColumns, conflict);
    }
    rawInsert(m_lastInsertSql, values.values());
}

void SqlBatch::update(const QString &table, const SqlRow &values, const QString &where, const SqlArgs &whereArgs,
                      ConflictAlgorithm conflict)
{
    // One argument list serves the whole statement, so the new values go first and the WHERE
    // arguments after them, as SET stands before WHERE: two columns and one condition give three
    // arguments.
    SqlArgs args = values.values();
    args.append(whereArgs);
    rawUpdate(SqlExecutor::updateSql(table, values.columns(), where, conflict), args);
}

void SqlBatch::deleteRows(const QString &table, const QString &where, const SqlArgs &whereArgs)
{
    QString sql = QLatin1String("DELETE FROM ") + sqlIdentifier(table);
    // Without a condition every row of the table is deleted.
    if (!where.isEmpty())
        sql += QLatin1String(" WHERE ") + where;
    rawUpdate(sql, whereArgs);
}

QList<SqlBatch::Result> SqlBatch::commit()
{
    return run(true);
}

void SqlBatch::commitNoResult()
{
    run(false);
}

QList<SqlBatch::Result> SqlBatch::run(bool keepResults)
{
    QList<Result> results;
    if (keepResults)
        results.reserve(m_operations.size());
    // Taken out before anything runs, so the batch is empty even when a statement throws, and a
    // later commit does not repeat the failed ones.
    const QList<Operation> operations = std::exchange(m_operations, {});
    m_target->transaction([&](SqlExecutor &txn) {
        for (const Operation &op : operations) {
            Result result;
            switch (op.kind) {
            case Kind::Execute:
                txn.execute(op.sql, op.args);
                break;
            case Kind::Query:
                result.rows = txn.rawQuery(op.sql, op.args);
                break;
            case Kind::Insert:
                result.value = txn.rawInsert(op.sql, op.args);
                break;
            case Kind::Update:
                result.value = txn.rawUpdate(op.sql, op.args);
                break;
            }
            // Every statement adds an entry, a plain execute an empty one, so result i belongs to
            // statement i.
            if (keepResults)
                results.append(std::move(result));
        }
    });
    return results;
}
