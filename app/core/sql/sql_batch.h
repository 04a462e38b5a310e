#pragma once

#include "core/sql/sql_executor.h"

// Statements collected and then run together in one transaction (a savepoint when the
// target is already inside a transaction). Nothing runs before commit().
class SqlBatch {
public:
    // The outcome of one statement: the new row id of an insert, the number of rows
    // changed by an update or delete, the rows of a query.
    struct Result {
        qint64 value = 0;
        SqlRows rows;
    };

    explicit SqlBatch(SqlExecutor &target) : m_target(&target) {}

    void execute(const QString &sql, const SqlArgs &args = {});
    void rawQuery(const QString &sql, const SqlArgs &args = {});
    void rawInsert(const QString &sql, const SqlArgs &args = {});
    void rawUpdate(const QString &sql, const SqlArgs &args = {});
    void rawDelete(const QString &sql, const SqlArgs &args = {}) { rawUpdate(sql, args); }
    void query(const QString &table, const SqlQueryOptions &options = {});
    void insert(const QString &table, const SqlRow &values, ConflictAlgorithm conflict = ConflictAlgorithm::None);
    void update(const QString &table, const SqlRow &values, const QString &where = {}, const SqlArgs &whereArgs = {},
                ConflictAlgorithm conflict = ConflictAlgorithm::None);
    void deleteRows(const QString &table, const QString &where = {}, const SqlArgs &whereArgs = {});

    int size() const { return int(m_operations.size()); }
    bool isEmpty() const { return m_operations.isEmpty(); }
    void clear() { m_operations.clear(); }

    // Runs every statement in order inside one transaction; any failure rolls the whole
    // batch back and propagates. The batch is empty afterwards.
    QList<Result> commit();
    void commitNoResult();

private:
    enum class Kind { Execute, Query, Insert, Update };
    struct Operation {
        Kind kind;
        QString sql;
        SqlArgs args;
    };
    QList<Result> run(bool keepResults);

    SqlExecutor *m_target;
    QList<Operation> m_operations;
    // The statement of the last insert, kept while the next ones have the same shape.
    QString m_lastInsertTable;
    QStringList m_lastInsertColumns;
    ConflictAlgorithm m_lastInsertConflict = ConflictAlgorithm::None;
    QString m_lastInsertSql;
};
