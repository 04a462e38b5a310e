#pragma once

#include "core/sql/sql_executor.h"

#include <QByteArray>
#include <QHash>

#include <mutex>

struct sqlite3;
struct sqlite3_stmt;

// One row a statement wrote to a watched table, as SQLite's pre-update hook saw it
// (triggers' writes and rows removed by a REPLACE conflict included).
struct SqlRowWrite {
    enum class Op { Insert, Update, Delete };
    Op op = Op::Insert;
    QByteArray table;
    qint64 rowid = 0; // the new rowid of an insert, the old one otherwise
    // The watched columns' values in the order the watch names them: before the write
    // (updates and deletes) and after it (inserts and updates); empty where there is none.
    QList<SqlValue> before;
    QList<SqlValue> after;
};

// Which tables a connection watches and what it makes of their writes.
struct SqlRowWatch {
    // The watched tables of the main database, each with the columns a write reports.
    QHash<QByteArray, QList<QByteArray>> columns;
    // Turns the rows one statement wrote into notes, kept like noteChange()'s. Runs after
    // the statement succeeded, on its thread under the connection's lock: it must not use
    // the connection.
    std::function<QVariantList(const QList<SqlRowWrite> &)> notes;
    // Folds a note into the one kept just before it at the same level when they can be
    // one (true: next is taken in), so a long transaction keeps few notes; optional.
    std::function<bool(QVariant &last, const QVariant &next)> fold;
};

// One open SQLite connection. Every statement runs under the connection's lock, one at a
// time; a transaction keeps the lock from BEGIN to COMMIT, so other threads wait while
// statements of the same thread inside it join it. Prepared statements are cached by
// their SQL text. Made by SqlDatabaseFactory; shared by everyone who opened the path.
class SqlDatabase final : public SqlExecutor {
public:
    ~SqlDatabase() override;
    SqlDatabase(const SqlDatabase &) = delete;
    SqlDatabase &operator=(const SqlDatabase &) = delete;

    const QString &path() const { return m_path; }
    bool isReadOnly() const { return m_readOnly; }
    bool isOpen() const;
    // Closes the connection; later calls fail with a state error. A shared connection is
    // also forgotten by its factory, so the next open of the path makes a new one.
    void close();

    // Receives the notes of each committed transaction, in the order they were kept, after
    // the outermost COMMIT (a note kept outside a transaction arrives alone, at once). It
    // runs on the committing thread under the connection's lock, so it must only hand the
    // notes on (post them), never wait.
    using CommitListener = std::function<void(const QVariantList &notes)>;
    void setCommitListener(CommitListener listener);
    void noteChange(const QVariant &note) override;
    // Watches the rows written to the given tables: the rows each successful statement wrote
    // become notes of its transaction (announced after the outermost commit, dropped with a
    // rollback); a failed statement's rows are dropped with it.
    void setRowWatch(SqlRowWatch watch);

    // Counts rows written to every table of the main database (not only the watched ones).
    std::optional<SqlTableStamp> tableStamp(const QList<QByteArray> &tables) override;
    // Holds the connection while fn runs, so other threads' statements stay watched.
    void runUnwatched(const QList<QByteArray> &tables, const std::function<void()> &fn) override;

    int userVersion();
    void setUserVersion(int version);
    bool inTransaction() const;

    void execute(const QString &sql, const SqlArgs &args = {}) override;
    SqlRows rawQuery(const QString &sql, const SqlArgs &args = {}) override;
    void readRows(const QString &sql, const SqlArgs &args, const SqlRowReader &reader) override;
    qint64 rawInsert(const QString &sql, const SqlArgs &args = {}) override;
    int rawUpdate(const QString &sql, const SqlArgs &args = {}) override;

protected:
    void runTransaction(const std::function<void(SqlExecutor &)> &fn, TransactionMode mode) override;

private:
    friend class SqlDatabaseFactory;
    SqlDatabase(sqlite3 *handle, QString path, bool readOnly);

    sqlite3_stmt *prepare(const QString &sql, bool *multiStatement);
    void runScript(const QString &sql);
    // execute() with the lock already held and the connection checked.
    void executeLocked(const QString &sql, const SqlArgs &args);
    // Prepares and binds a query under the held lock; null when the text holds no statement.
    sqlite3_stmt *prepareQuery(const QString &sql, const SqlArgs &args);
    static QStringList columnNames(sqlite3_stmt *statement);
    void bind(sqlite3_stmt *statement, const SqlArgs &args, const QString &sql);
    [[noreturn]] void fail(const QString &sql, int code);
    void checkOpen() const;
    void noteTransactionEnded();
    void finalizeAll();

    // The row watch: the pre-update hook keeps each row written; a statement's rows become
    // notes when the outermost statement running ends well.
    struct WatchedTable {
        QList<QByteArray> columns;
        QList<int> indices; // the columns' positions; empty until resolved
        bool resolved = false;
    };
    struct PendingWrite {
        SqlRowWrite write;
        bool allColumns = false; // the table's positions were unknown: every column was kept
    };
    class StatementScope;
    static void preupdate(void *self, sqlite3 *db, int op, const char *database, const char *table, long long oldRowid,
                          long long newRowid);
    static int authorize(void *self, int action, const char *, const char *, const char *, const char *);
    void keepWrite(int op, const char *table, long long oldRowid, long long newRowid);
    void resolve(const QByteArray &table, WatchedTable &watched);
    void flushWrites();
    void deliverNotes(const QVariantList &notes);

    mutable std::recursive_mutex m_mutex;
    sqlite3 *m_handle = nullptr;
    QString m_path;
    bool m_readOnly = false;
    int m_transactionDepth = 0;
    bool m_transactionEnded = false; // SQLite rolled the open transaction back on its own
    // The notes kept at each open level: the transaction first, then each savepoint.
    QList<QVariantList> m_notes;
    CommitListener m_commitListener;
    QHash<QString, sqlite3_stmt *> m_statements;
    // The statement prepared or found last, with the text it was found by.
    QString m_lastSql;
    sqlite3_stmt *m_lastStatement = nullptr;
    std::function<void()> m_onClose;
    SqlRowWatch m_watch;
    QHash<QByteArray, WatchedTable> m_watched;
    QList<PendingWrite> m_pendingWrites;
    int m_statementDepth = 0;
    // Rows written per table of the main database, and tables made, dropped or altered,
    // since the connection opened (rolled-back writes count too: a stamp only has to move).
    QHash<QByteArray, quint64> m_tableWrites;
    // The table written last, so that a statement writing many rows of one table finds its
    // count and whether the watch reads it without a lookup per row. Forgotten when a table is
    // first counted (the counts may move) and when the watch changes.
    struct LastWritten {
        QByteArray table;
        quint64 *count = nullptr;
        bool watched = false;
    } m_lastWritten;
    quint64 m_schemaWrites = 0;
    QList<QByteArray> m_unwatched; // tables whose rows the watch skips for now
    quint64 m_serial = 0;
};
