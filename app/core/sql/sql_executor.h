#pragma once

#include "core/sql/sql_cursor.h"
#include "core/sql/sql_value.h"

#include <QVariant>

#include <functional>
#include <initializer_list>
#include <optional>
#include <type_traits>

class SqlBatch;

// What a connection knows of the writes to some of its tables at one moment. Two stamps of
// the same tables are equal only when nothing wrote those tables in between: not this
// connection (its statements' rows are counted per table) and not another connection or
// process (SQLite's data_version moves with every commit they make to the file).
struct SqlTableStamp {
    quint64 connection = 0; // which open connection took it
    qint64 dataVersion = 0;
    quint64 writes = 0; // rows this connection wrote to the tables, and schema changes

    bool operator==(const SqlTableStamp &) const = default;
};

// What an insert or update does when it meets a constraint.
enum class ConflictAlgorithm { None, Rollback, Abort, Fail, Ignore, Replace };

// The arguments of a query by table.
struct SqlQueryOptions {
    bool distinct = false;
    QStringList columns; // empty: every column
    QString where;       // without the word WHERE; "?" placeholders
    SqlArgs whereArgs;
    QString groupBy;
    QString having;
    QString orderBy; // without the words ORDER BY
    std::optional<int> limit;
    std::optional<int> offset;
};

// Runs statements. The connection, a transaction and a batch all offer this interface,
// so one store method runs on any of them. Implementations are thread-safe: statements
// on one connection run one at a time, and a transaction holds the connection until it
// ends.
class SqlExecutor {
public:
    virtual ~SqlExecutor() = default;

    // A statement that returns no rows.
    virtual void execute(const QString &sql, const SqlArgs &args = {}) = 0;
    // A statement that returns rows.
    virtual SqlRows rawQuery(const QString &sql, const SqlArgs &args = {}) = 0;
    // An INSERT: the new row id, or 0 when no row was added (for example OR IGNORE).
    virtual qint64 rawInsert(const QString &sql, const SqlArgs &args = {}) = 0;
    // An UPDATE or DELETE: the number of rows changed.
    virtual int rawUpdate(const QString &sql, const SqlArgs &args = {}) = 0;
    int rawDelete(const QString &sql, const SqlArgs &args = {}) { return rawUpdate(sql, args); }
    // A statement that returns rows, read in place: reader gets each row in turn, without
    // a copy of the rows being made first (for large reads). The reader runs while the
    // statement is open and must run no statement itself. An executor without statements
    // of its own hands over the rows of rawQuery.
    virtual void readRows(const QString &sql, const SqlArgs &args, const SqlRowReader &reader);

    SqlRows query(const QString &table, const SqlQueryOptions &options = {});
    qint64 insert(const QString &table, const SqlRow &values, ConflictAlgorithm conflict = ConflictAlgorithm::None);
    // Adds the row, or, when a row with the same keyColumns is there, sets the given columns
    // on it and keeps its others (its id, and columns a newer build of the catalog added).
    // The id of the row written.
    qint64 upsert(const QString &table, const SqlRow &values, const QStringList &keyColumns);
    int update(const QString &table, const SqlRow &values, const QString &where = {}, const SqlArgs &whereArgs = {},
               ConflictAlgorithm conflict = ConflictAlgorithm::None);
    int deleteRows(const QString &table, const QString &where = {}, const SqlArgs &whereArgs = {});

    // The first column of the first row, or null when there is no row.
    SqlValue scalar(const QString &sql, const SqlArgs &args = {});
    bool tableExists(const QString &table);
    QStringList tableColumns(const QString &table);

    // Runs fn inside a transaction and commits when it returns; any exception rolls back
    // and propagates. A transaction started inside another one joins it: it becomes a
    // savepoint that rolls back on its own when fn throws, and commits with the outer one.
    template <typename Fn>
    auto transaction(Fn &&fn) -> std::invoke_result_t<Fn, SqlExecutor &>
    {
        using Result = std::invoke_result_t<Fn, SqlExecutor &>;
        if constexpr (std::is_void_v<Result>) {
            runTransaction([&](SqlExecutor &txn) { fn(txn); });
        } else {
            std::optional<Result> result;
            runTransaction([&](SqlExecutor &txn) { result.emplace(fn(txn)); });
            return std::move(*result);
        }
    }

    // A batch of statements, committed together in one transaction.
    SqlBatch batch();

    // Keeps a note about the work that just ran on this executor, for whoever listens to
    // the connection's commits. Outside a transaction the note is handed on at once; inside
    // one it waits for the outermost COMMIT and is dropped when its transaction or
    // savepoint rolls back. Executors that wrap another forward it; an executor without a
    // connection keeps nothing.
    virtual void noteChange(const QVariant &note) {}

    // Runs fn on this executor's connection with its row watch keeping nothing of the rows
    // written to these tables: the caller notes what fn wrote itself (noteChange), once for
    // many rows instead of once per statement. The writes still move the tables' stamps.
    // An executor without a watch just runs fn.
    virtual void runUnwatched(const QList<QByteArray> &tables, const std::function<void()> &fn)
    {
        Q_UNUSED(tables)
        fn();
    }

    // The stamp of these tables (names as in the schema) on this executor's connection; an
    // executor that cannot tell has none, and a reader then reads again instead of trusting
    // what it read before. Inside a transaction it describes the tables as the transaction
    // sees them before its own writes.
    virtual std::optional<SqlTableStamp> tableStamp(const QList<QByteArray> &tables)
    {
        Q_UNUSED(tables)
        return std::nullopt;
    }

    // Builds the statements the helpers above run; exposed for batches and tests. Table and
    // column names are quoted (a query's columns and clauses are taken as written).
    static QString insertSql(const QString &table, const QStringList &columns, ConflictAlgorithm conflict);
    static QString upsertSql(const QString &table, const QStringList &columns, const QStringList &keyColumns);
    static QString updateSql(const QString &table, const QStringList &columns, const QString &where,
                             ConflictAlgorithm conflict);
    static QString querySql(const QString &table, const SqlQueryOptions &options);

protected:
    // How the outermost transaction takes the file: IMMEDIATE (the default: readers go on,
    // other writers wait) or EXCLUSIVE (the open's create and upgrade). A nested transaction
    // is a savepoint of the outer one and has the outer one's mode.
    enum class TransactionMode { Immediate, Exclusive };
    virtual void runTransaction(const std::function<void(SqlExecutor &)> &fn,
                                TransactionMode mode = TransactionMode::Immediate) = 0;
    // For executors that wrap another: runs the wrapped executor's transaction with the
    // mode unchanged.
    static void runTransactionOn(SqlExecutor &target, const std::function<void(SqlExecutor &)> &fn,
                                 TransactionMode mode)
    {
        target.runTransaction(fn, mode);
    }
    friend class SqlDatabase;
};

// Quotes an identifier for SQL ("name" with inner quotes doubled).
QString sqlIdentifier(const QString &name);
// "?, ?, ?" with n placeholders.
QString sqlPlaceholders(qsizetype n);
// "(a LIKE ? OR b LIKE ?)" over the columns, appending pattern once per column to args.
// The columns come from the caller's fixed lists, never from input.
QString sqlLikeAny(std::initializer_list<const char *> columns, const QString &pattern, SqlArgs &args);
// Escapes % _ and \ for a LIKE pattern used with ESCAPE '\'.
QString sqlLikeEscape(const QString &text);
