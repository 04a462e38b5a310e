#include "core/sql/sql_database.h"

#include "core/errors.h"
#include "core/sql/sql_error.h"

// The row watch reads the rows a statement writes through SQLite's pre-update hook
// (Debian's libsqlite3 is built with it).
#ifndef SQLITE_ENABLE_PREUPDATE_HOOK
#define SQLITE_ENABLE_PREUPDATE_HOOK
#endif
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cstring>

namespace {

// Prepared statements kept per connection; past this many the cache starts over.
constexpr qsizetype kStatementCacheLimit = 256;

// Tells prepare() whether anything follows the first statement. A null pointer counts as blank; a
// comment after the semicolon does not, so "SELECT 1; -- x" is taken for several statements.
bool isBlank(const char *text)
{
    for (; text && *text; ++text) {
        // The cast matters: isspace() is undefined for negative values, which the bytes of
        // non-ASCII UTF-8 text would be where char is signed.
        if (!isspace(static_cast<unsigned char>(*text)))
            return false;
    }
    return true;
}

// Resets a statement when the scope ends, whatever happens in between.
class StatementReset {
public:
    explicit StatementReset(sqlite3_stmt *statement) : m_statement(statement) {}
    ~StatementReset()
    {
        if (!m_statement)
            return;
        sqlite3_reset(m_statement);
        // bind() hands SQLite pointers into the caller's arguments without copying them, so a
        // cached statement must not keep them after the run.
        sqlite3_clear_bindings(m_statement);
    }
    // Leaves the statement as it is at the end of the scope.
    void release() { m_statement = nullptr; }

private:
    sqlite3_stmt *m_statement;
};

// Copies a value out of the pre-update hook, since SQLite's own value is gone once the hook
// returns. A null pointer and SQL NULL both give a null SqlValue.
SqlValue valueOf(sqlite3_value *value)
{
    if (!value)
        return {};
    switch (sqlite3_value_type(value)) {
    case SQLITE_INTEGER:
        return SqlValue(qint64(sqlite3_value_int64(value)));
    case SQLITE_FLOAT:
        return SqlValue(sqlite3_value_double(value));
    case SQLITE_TEXT:
        return SqlValue(
            QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_value_text(value)), sqlite3_value_bytes(value)));
    case SQLITE_BLOB:
        return SqlValue(QByteArray(static_cast<const char *>(sqlite3_value_blob(value)), sqlite3_value_bytes(value)));
    default:
        return {};
    }
}

} // namespace

// Brackets one statement's run: the rows it wrote are kept when it succeeds (and turned
// into notes when no statement around it is still running) and dropped when it fails.
class SqlDatabase::StatementScope {
public:
    // The mark is the number of rows kept so far by the statements around this one. If 2 rows are
    // pending and this statement adds 3 before it fails, the destructor removes positions 2 to 4
    // and leaves the first 2.
    explicit StatementScope(SqlDatabase &db) : m_db(db), m_mark(db.m_pendingWrites.size()) { ++m_db.m_statementDepth; }
    ~StatementScope()
    {
        --m_db.m_statementDepth;
        if (!m_succeeded && m_db.m_pendingWrites.size() > m_mark)
            m_db.m_pendingWrites.remove(m_mark, m_db.m_pendingWrites.size() - m_mark);
    }
    StatementScope(const StatementScope &) = delete;
    StatementScope &operator=(const StatementScope &) = delete;

    // Call it only after the statement has stepped to its end. The depth still includes this
    // scope, so 1 means that no statement is running around it and the kept rows can be turned
    // into notes; an inner statement leaves its rows for the outer one.
    void succeeded()
    {
        m_succeeded = true;
        if (m_db.m_statementDepth == 1)
            m_db.flushWrites();
    }

private:
    SqlDatabase &m_db;
    qsizetype m_mark;
    bool m_succeeded = false;
};

SqlError::SqlError(const QString &message, int code, int extendedCode, const QString &sql)
    : std::runtime_error(message.toStdString()), m_code(code), m_extendedCode(extendedCode), m_sql(sql)
{}

bool SqlError::isConstraintError() const
{
    return m_code == SQLITE_CONSTRAINT;
}
// SQLite reports a duplicate primary key under a code of its own, so both extended codes count as
// a uniqueness failure.
bool SqlError::isUniqueConstraintError() const
{
    return m_extendedCode == SQLITE_CONSTRAINT_UNIQUE || m_extendedCode == SQLITE_CONSTRAINT_PRIMARYKEY;
}
bool SqlError::isNotNullConstraintError() const
{
    return m_extendedCode == SQLITE_CONSTRAINT_NOTNULL;
}
// SQLite has no separate code for a missing table, only the general SQLITE_ERROR, so the English
// start of its message decides. This relies on the message being stored unchanged as the
// exception's text.
bool SqlError::isNoSuchTableError() const
{
    return m_code == SQLITE_ERROR && QString::fromUtf8(what()).startsWith(QLatin1String("no such table"));
}
bool SqlError::isNotADatabaseError() const
{
    return m_code == SQLITE_NOTADB;
}
bool SqlError::isReadOnlyError() const
{
    return m_code == SQLITE_READONLY;
}

SqlDatabase::SqlDatabase(sqlite3 *handle, QString path, bool readOnly)
    : m_handle(handle), m_path(std::move(path)), m_readOnly(readOnly)
{
    // Shared by all connections of the process, so a connection reopened on the same path gets a
    // new number and its stamps, whose counts restart at zero, do not match the old ones. The
    // first number is 1.
    static std::atomic<quint64> serials{0};
    m_serial = ++serials;
    // The hooks count every table's writes for tableStamp(); the row watch, once set, also
    // keeps the rows of its tables.
    if (m_handle) {
        // SQLite keeps this raw pointer for both hooks, so the object must stay at its address
        // while the handle is open; the class cannot be copied.
        sqlite3_preupdate_hook(m_handle, &SqlDatabase::preupdate, this);
        sqlite3_set_authorizer(m_handle, &SqlDatabase::authorize, this);
    }
}

SqlDatabase::~SqlDatabase()
{
    std::lock_guard lock(m_mutex);
    finalizeAll();
    if (m_handle)
        sqlite3_close_v2(m_handle);
    m_handle = nullptr;
}

bool SqlDatabase::isOpen() const
{
    std::lock_guard lock(m_mutex);
    return m_handle != nullptr;
}

// Does nothing on a connection that is closed already. The handle is cleared under the lock, so
// calls that were waiting for it then fail in checkOpen().
void SqlDatabase::close()
{
    std::function<void()> onClose;
    {
        std::lock_guard lock(m_mutex);
        if (!m_handle)
            return;
        finalizeAll();
        sqlite3_close_v2(m_handle);
        m_handle = nullptr;
        // Moved out so that the callback runs at most once, and called below after this function
        // has let go of its lock.
        onClose = std::move(m_onClose);
    }
    if (onClose)
        onClose();
}

// Call with the lock held. The shortcut to the last statement is cleared too, as it points at one
// of the statements finalized here.
void SqlDatabase::finalizeAll()
{
    m_lastStatement = nullptr;
    m_lastSql.clear();
    for (sqlite3_stmt *statement : std::as_const(m_statements))
        sqlite3_finalize(statement);
    m_statements.clear();
}

// Run first by the calls that execute SQL. The second test stops the rest of a transaction body
// once SQLite has rolled back, because its statements would otherwise commit on their own.
void SqlDatabase::checkOpen() const
{
    if (!m_handle)
        throw StateError(QStringLiteral("The database %1 is closed.").arg(m_path));
    if (m_transactionEnded) {
        throw StateError(QStringLiteral("SQLite ended the transaction on %1 after an error; "
                                        "nothing of it is committed.")
                             .arg(m_path));
    }
}

// A nonzero sqlite3_get_autocommit() means that SQLite has no transaction open; with a depth above
// 0 the two disagree, which shows that SQLite ended it. The mark stays until the outermost
// runTransaction() leaves.
void SqlDatabase::noteTransactionEnded()
{
    // Some errors (a full disk, an OR ROLLBACK conflict) make SQLite roll back the whole
    // transaction. Statements after that would run on their own and commit one by one.
    if (m_handle && m_transactionDepth > 0 && sqlite3_get_autocommit(m_handle))
        m_transactionEnded = true;
}

// Call it straight after the failing SQLite call, since the message and the extended code are read
// from the connection and a later call may replace them.
void SqlDatabase::fail(const QString &sql, int code)
{
    noteTransactionEnded();
    const int extended = m_handle ? sqlite3_extended_errcode(m_handle) : code;
    QString message = m_handle ? QString::fromUtf8(sqlite3_errmsg(m_handle)) : QString::fromUtf8(sqlite3_errstr(code));
    // The low byte of an extended code is the primary code: SQLITE_CONSTRAINT_UNIQUE is 2067, and
    // 2067 & 0xff is 19, SQLITE_CONSTRAINT.
    throw SqlError(message, code & 0xff, extended, sql);
}

// Returns a cached or new statement, owned by the cache. Null has two meanings: with
// multiStatement set the text holds more than one statement and nothing was kept; without it there
// is nothing to run. Text that does not compile throws.
sqlite3_stmt *SqlDatabase::prepare(const QString &sql, bool *multiStatement)
{
    *multiStatement = false;
    // The same text object as the statement before (a batch of one insert): no hashing.
    if (m_lastStatement && sql.constData() == m_lastSql.constData() && sql.size() == m_lastSql.size())
        return m_lastStatement;
    if (auto it = m_statements.constFind(sql); it != m_statements.constEnd()) {
        // Keeping a copy shares the text's buffer and so keeps it alive. Its address cannot be
        // reused for other text, which is what lets the check above compare pointers instead of
        // characters.
        m_lastSql = sql;
        m_lastStatement = it.value();
        return it.value();
    }

    const QByteArray utf8 = sql.toUtf8();
    sqlite3_stmt *statement = nullptr;
    const char *tail = nullptr;
    // The tail pointer is set to the first byte after the first statement. It points into utf8, so
    // it can be used only while that array lives.
    const int rc = sqlite3_prepare_v3(m_handle, utf8.constData(), int(utf8.size()), SQLITE_PREPARE_PERSISTENT,
                                      &statement, &tail);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(statement);
        fail(sql, rc);
    }
    if (!isBlank(tail)) {
        sqlite3_finalize(statement);
        *multiStatement = true;
        return nullptr;
    }
    if (!statement) // only white space or comments
        return nullptr;
    if (m_statements.size() >= kStatementCacheLimit)
        finalizeAll();
    m_statements.insert(sql, statement);
    m_lastSql = sql;
    m_lastStatement = statement;
    return statement;
}

// Runs a text of several statements through sqlite3_exec(), which stops at the first error. The
// text is compiled anew each time and is not cached.
void SqlDatabase::runScript(const QString &sql)
{
    const QByteArray utf8 = sql.toUtf8();
    StatementScope scope(*this);
    char *error = nullptr;
    const int rc = sqlite3_exec(m_handle, utf8.constData(), nullptr, nullptr, &error);
    if (rc != SQLITE_OK) {
        // The message is SQLite's allocation, so it is copied before it is freed; the error code's
        // general text stands in when there is none.
        const QString message = error ? QString::fromUtf8(error) : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_free(error);
        noteTransactionEnded();
        throw SqlError(message, rc & 0xff, sqlite3_extended_errcode(m_handle), sql);
    }
    scope.succeeded();
}

// The number of arguments must match exactly, because SQLite would silently read a parameter left
// unbound as NULL. Parameters count from 1, so args.at(0) goes to parameter 1.
void SqlDatabase::bind(sqlite3_stmt *statement, const SqlArgs &args, const QString &sql)
{
    const int expected = sqlite3_bind_parameter_count(statement);
    if (expected != args.size()) {
        throw SqlError(
            QStringLiteral("The statement takes %1 arguments but %2 were given.").arg(expected).arg(args.size()),
            SQLITE_RANGE, SQLITE_RANGE, sql);
    }
    for (int i = 0; i < int(args.size()); ++i) {
        const SqlValue &value = args.at(i);
        int rc = SQLITE_OK;
        switch (value.type()) {
        case SqlValue::Type::Null:
            rc = sqlite3_bind_null(statement, i + 1);
            break;
        case SqlValue::Type::Integer:
            rc = sqlite3_bind_int64(statement, i + 1, value.integer());
            break;
        case SqlValue::Type::Real:
            rc = sqlite3_bind_double(statement, i + 1, value.real());
            break;
        case SqlValue::Type::Text: {
            const QString &text = value.text();
            // The argument list outlives the statement's run, so SQLite may read it in place.
            rc = sqlite3_bind_text16(statement, i + 1,
                                     text.isNull() ? static_cast<const void *>(u"")
                                                   : static_cast<const void *>(text.utf16()),
                                     int(text.size() * 2), SQLITE_STATIC);
            break;
        }
        case SqlValue::Type::Blob: {
            const QByteArray &blob = value.blob();
            // As with text, a null QByteArray needs a real pointer to be stored as an empty blob
            // and not as NULL.
            rc = sqlite3_bind_blob(statement, i + 1, blob.isNull() ? "" : blob.constData(), int(blob.size()),
                                   SQLITE_STATIC);
            break;
        }
        }
        if (rc != SQLITE_OK)
            fail(sql, rc);
    }
}

void SqlDatabase::execute(const QString &sql, const SqlArgs &args)
{
    std::lock_guard lock(m_mutex);
    checkOpen();
    executeLocked(sql, args);
}

// Takes both single statements and scripts. Arguments are refused for a script, as there is no
// telling which statement they belong to.
void SqlDatabase::executeLocked(const QString &sql, const SqlArgs &args)
{
    bool multi = false;
    sqlite3_stmt *statement = prepare(sql, &multi);
    if (multi) {
        if (!args.isEmpty())
            throw SqlError(QStringLiteral("Arguments cannot be bound to several statements."), SQLITE_MISUSE,
                           SQLITE_MISUSE, sql);
        runScript(sql);
        return;
    }
    if (!statement)
        return;
    StatementReset reset(statement);
    bind(statement, args, sql);
    StatementScope scope(*this);
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE)
        fail(sql, rc);
    scope.succeeded();
}

// Returns the statement bound and ready to step. On success the caller has to reset it, which
// readRows() and rawQuery() do with a StatementReset of their own.
sqlite3_stmt *SqlDatabase::prepareQuery(const QString &sql, const SqlArgs &args)
{
    bool multi = false;
    sqlite3_stmt *statement = prepare(sql, &multi);
    if (multi)
        throw SqlError(QStringLiteral("A query must be a single statement."), SQLITE_MISUSE, SQLITE_MISUSE, sql);
    if (statement) {
        // Binding may throw: the statement is left as it was found.
        StatementReset reset(statement);
        bind(statement, args, sql);
        reset.release();
    }
    return statement;
}

QStringList SqlDatabase::columnNames(sqlite3_stmt *statement)
{
    const int count = sqlite3_column_count(statement);
    QStringList columns;
    columns.reserve(count);
    for (int c = 0; c < count; ++c)
        columns.append(QString::fromUtf8(sqlite3_column_name(statement, c)));
    return columns;
}

// The reader runs under the connection's lock and between two steps of the statement. If it
// throws, the statement is reset and the rows the statement wrote are dropped from the pending
// list.
void SqlDatabase::readRows(const QString &sql, const SqlArgs &args, const SqlRowReader &reader)
{
    std::lock_guard lock(m_mutex);
    checkOpen();
    sqlite3_stmt *statement = prepareQuery(sql, args);
    if (!statement)
        return;
    StatementReset reset(statement);
    StatementScope scope(*this);
    QStringList columns;
    bool named = false;
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        // Names are read after the first step, not before: SQLite may recompile the statement in
        // that step after a schema change, and the columns of a SELECT * can then differ. With no
        // rows they are not read at all.
        if (!named) {
            columns = columnNames(statement);
            named = true;
        }
        reader(SqlCursor(statement, columns));
    }
    if (rc != SQLITE_DONE)
        fail(sql, rc);
    scope.succeeded();
}

SqlRows SqlDatabase::rawQuery(const QString &sql, const SqlArgs &args)
{
    std::lock_guard lock(m_mutex);
    checkOpen();
    SqlRows rows;
    sqlite3_stmt *statement = prepareQuery(sql, args);
    if (!statement)
        return rows;
    StatementReset reset(statement);
    StatementScope scope(*this);

    QStringList columns;
    int columnCount = -1;
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        // A count of -1 means that the names have not been read yet. They are read once, after the
        // first step, for the reason given in readRows().
        if (columnCount < 0) {
            columns = columnNames(statement);
            columnCount = int(columns.size());
        }
        QList<SqlValue> values;
        values.reserve(columnCount);
        for (int c = 0; c < columnCount; ++c) {
            switch (sqlite3_column_type(statement, c)) {
            case SQLITE_INTEGER:
                values.append(SqlValue(qint64(sqlite3_column_int64(statement, c))));
                break;
            case SQLITE_FLOAT:
                values.append(SqlValue(sqlite3_column_double(statement, c)));
                break;
            case SQLITE_TEXT: {
                // The text is fetched before its size, so that the size is that of the UTF-8 form.
                // Passing the size keeps text with a zero character in it whole.
                const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(statement, c));
                values.append(SqlValue(QString::fromUtf8(text, sqlite3_column_bytes(statement, c))));
                break;
            }
            case SQLITE_BLOB: {
                const auto *blob = static_cast<const char *>(sqlite3_column_blob(statement, c));
                values.append(SqlValue(QByteArray(blob, sqlite3_column_bytes(statement, c))));
                break;
            }
            default:
                values.append(SqlValue());
                break;
            }
        }
        rows.append(SqlRow(columns, std::move(values)));
    }
    if (rc != SQLITE_DONE)
        fail(sql, rc);
    scope.succeeded();
    return rows;
}

qint64 SqlDatabase::rawInsert(const QString &sql, const SqlArgs &args)
{
    std::lock_guard lock(m_mutex);
    checkOpen();
    // SQLite keeps the last rowid when an insert writes nothing. If INSERT OR IGNORE skips a
    // duplicate after an earlier insert got rowid 7, the total is unchanged and 0 is returned, not
    // the stale 7.
    const sqlite3_int64 before = sqlite3_total_changes64(m_handle);
    executeLocked(sql, args);
    if (sqlite3_total_changes64(m_handle) == before)
        return 0;
    return sqlite3_last_insert_rowid(m_handle);
}

// The lock is held over both steps, so no other thread's statement can change the count before it
// is read. Rows written by triggers are not in it.
int SqlDatabase::rawUpdate(const QString &sql, const SqlArgs &args)
{
    std::lock_guard lock(m_mutex);
    checkOpen();
    executeLocked(sql, args);
    return sqlite3_changes(m_handle);
}

int SqlDatabase::userVersion()
{
    return int(sqlMapInt(scalar(QStringLiteral("PRAGMA user_version"))));
}

void SqlDatabase::setUserVersion(int version)
{
    execute(QStringLiteral("PRAGMA user_version = %1").arg(version));
}

bool SqlDatabase::inTransaction() const
{
    std::lock_guard lock(m_mutex);
    return m_transactionDepth > 0;
}

void SqlDatabase::setCommitListener(CommitListener listener)
{
    std::lock_guard lock(m_mutex);
    m_commitListener = std::move(listener);
}

void SqlDatabase::noteChange(const QVariant &note)
{
    // Taking the lock waits out another thread's transaction, so a note made after an
    // autocommit statement never joins someone else's transaction.
    std::lock_guard lock(m_mutex);
    deliverNotes(QVariantList{note});
}

// Inside a transaction the notes join the innermost open level, each first offered to fold
// together with the note before it; outside one they go to the listener at once. Notes of
// different levels are not folded, so a savepoint's notes can still be dropped alone.
void SqlDatabase::deliverNotes(const QVariantList &notes)
{
    if (notes.isEmpty())
        return;
    if (m_transactionDepth > 0 && !m_notes.isEmpty()) {
        QVariantList &level = m_notes.last();
        for (const QVariant &note : notes) {
            if (!level.isEmpty() && m_watch.fold && m_watch.fold(level.last(), note))
                continue;
            level.append(note);
        }
        return;
    }
    if (m_commitListener)
        m_commitListener(notes);
}

// Replaces the earlier watch together with its pending rows. Column positions start unresolved, so
// the first rows written to a table are kept with all their columns until flushWrites() looks the
// positions up.
void SqlDatabase::setRowWatch(SqlRowWatch watch)
{
    std::lock_guard lock(m_mutex);
    checkOpen();
    m_watch = std::move(watch);
    m_watched.clear();
    // Forgotten because it remembers whether the table is watched, which the new watch may change.
    m_lastWritten = {};
    m_pendingWrites.clear();
    for (auto it = m_watch.columns.cbegin(); it != m_watch.columns.cend(); ++it)
        m_watched.insert(it.key(), WatchedTable{it.value(), {}, false});
}

void SqlDatabase::runUnwatched(const QList<QByteArray> &tables, const std::function<void()> &fn)
{
    std::lock_guard lock(m_mutex);
    checkOpen();
    // The former list is put back on both ways out, so calls can be nested: an inner one adds its
    // tables and leaves the outer one's skipped. Skipped tables are still counted for
    // tableStamp().
    const QList<QByteArray> before = m_unwatched;
    m_unwatched += tables;
    try {
        fn();
    } catch (...) {
        m_unwatched = before;
        throw;
    }
    m_unwatched = before;
}

std::optional<SqlTableStamp> SqlDatabase::tableStamp(const QList<QByteArray> &tables)
{
    std::lock_guard lock(m_mutex);
    checkOpen();
    SqlTableStamp stamp;
    stamp.connection = m_serial;
    stamp.dataVersion = sqlMapInt(scalar(QStringLiteral("PRAGMA main.data_version")));
    stamp.writes = m_schemaWrites;
    for (const QByteArray &table : tables)
        stamp.writes += m_tableWrites.value(table);
    return stamp;
}

void SqlDatabase::preupdate(void *self, sqlite3 *, int op, const char *database, const char *table, long long oldRowid,
                            long long newRowid)
{
    // Writes to temporary and attached databases are left out; a table there may have the same
    // name as one in main.
    if (database && table && std::strcmp(database, "main") == 0)
        static_cast<SqlDatabase *>(self)->keepWrite(op, table, oldRowid, newRowid);
}

// SQLite calls this while it compiles a statement. It is used only to notice schema changes and
// allows every action.
int SqlDatabase::authorize(void *self, int action, const char *, const char *, const char *, const char *)
{
    // A table made, dropped or altered may move columns: positions are looked up again.
    if (action == SQLITE_CREATE_TABLE || action == SQLITE_DROP_TABLE || action == SQLITE_ALTER_TABLE) {
        auto *db = static_cast<SqlDatabase *>(self);
        ++db->m_schemaWrites;
        for (WatchedTable &watched : db->m_watched)
            watched.resolved = false;
    }
    return SQLITE_OK;
}

// Runs inside a step of the writing statement, once per row. It counts the row first, and then
// copies its values only if the table is watched and not skipped for now.
void SqlDatabase::keepWrite(int op, const char *table, long long oldRowid, long long newRowid)
{
    if (m_lastWritten.count && std::strcmp(table, m_lastWritten.table.constData()) == 0) {
        ++*m_lastWritten.count;
    } else {
        // The raw name avoids an allocation for the lookups. It borrows SQLite's text, so the key
        // inserted below is a real copy.
        const QByteArray name = QByteArray::fromRawData(table, int(std::strlen(table)));
        auto counted = m_tableWrites.find(name);
        if (counted != m_tableWrites.end())
            ++counted.value();
        else
            counted = m_tableWrites.insert(QByteArray(table), 1);
        // The pointer goes into the hash, where an insertion may move the counts. Insertions
        // happen only just above, so it is renewed here before it is used again.
        m_lastWritten = {counted.key(), &counted.value(), m_watched.contains(name)}; // the key's text is shared
    }
    if (!m_watch.notes || !m_lastWritten.watched)
        return;
    const QByteArray name = QByteArray::fromRawData(table, int(std::strlen(table)));
    if (!m_unwatched.isEmpty() && m_unwatched.contains(name))
        return;
    auto it = m_watched.find(name);
    if (it == m_watched.end())
        return;
    const WatchedTable &watched = it.value();
    const int count = sqlite3_preupdate_count(m_handle);
    // Positions from before a column was dropped could lie past the end of the row, so they are
    // checked against its column count. A position of -1, for a column the table does not have,
    // passes and is read as null.
    const bool known = watched.resolved
                       && std::all_of(watched.indices.cbegin(), watched.indices.cend(),
                                      [count](int index) { return index < count; });
    PendingWrite pending;
    // Unknown positions are not looked up here, in the middle of a step. The whole row is kept and
    // flushWrites() picks the columns once the statement is done.
    pending.allColumns = !known;
    SqlRowWrite &write = pending.write;
    write.op = op == SQLITE_INSERT   ? SqlRowWrite::Op::Insert
               : op == SQLITE_DELETE ? SqlRowWrite::Op::Delete
                                     : SqlRowWrite::Op::Update;
    write.table = it.key();
    write.rowid = op == SQLITE_INSERT ? newRowid : oldRowid;
    // Reads one side of the row, old or new, in the watch's column order when positions are known
    // and in table order otherwise. A value that cannot be read becomes null, so later values keep
    // their places.
    auto read = [&](bool old, QList<SqlValue> &into) {
        auto valueAt = [&](int column) {
            sqlite3_value *value = nullptr;
            const int rc = old ? sqlite3_preupdate_old(m_handle, column, &value)
                               : sqlite3_preupdate_new(m_handle, column, &value);
            return rc == SQLITE_OK ? valueOf(value) : SqlValue();
        };
        if (known) {
            into.reserve(watched.indices.size());
            for (int index : watched.indices)
                into.append(index < 0 ? SqlValue() : valueAt(index));
        } else {
            into.reserve(count);
            for (int column = 0; column < count; ++column)
                into.append(valueAt(column));
        }
    };
    // SQLite has old values only for updates and deletes and new ones only for inserts and
    // updates, so the other side stays empty.
    if (write.op != SqlRowWrite::Op::Insert)
        read(true, write.before);
    if (write.op != SqlRowWrite::Op::Delete)
        read(false, write.after);
    m_pendingWrites.append(std::move(pending));
}

// Finds the positions by name: for a table with columns a, b, c and a watch on c, a, x the indices
// become 2, 0, -1. A table that is not found stays unresolved and is looked up again next time.
void SqlDatabase::resolve(const QByteArray &table, WatchedTable &watched)
{
    QByteArray quoted = table;
    // The name goes into the SQL as a quoted identifier, in which a quote is written twice: a"b
    // becomes "a""b".
    quoted.replace('"', "\"\"");
    const QByteArray sql = "PRAGMA main.table_info(\"" + quoted + "\")";
    QList<QByteArray> names;
    sqlite3_stmt *statement = nullptr;
    // Compiled outside the cache: adding to a full cache would finalize the statement whose
    // success is being handled right now.
    if (sqlite3_prepare_v2(m_handle, sql.constData(), int(sql.size()), &statement, nullptr) == SQLITE_OK) {
        while (sqlite3_step(statement) == SQLITE_ROW)
            names.append(QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(statement, 1))));
    }
    sqlite3_finalize(statement);
    watched.indices.clear();
    for (const QByteArray &column : std::as_const(watched.columns))
        watched.indices.append(int(names.indexOf(column)));
    watched.resolved = !names.isEmpty();
}

void SqlDatabase::flushWrites()
{
    if (m_pendingWrites.isEmpty())
        return;
    // The list is emptied before any note is made, so these rows are handed over only once.
    QList<PendingWrite> pending = std::move(m_pendingWrites);
    m_pendingWrites = {};
    if (!m_watch.notes)
        return;
    QList<SqlRowWrite> writes;
    writes.reserve(pending.size());
    for (PendingWrite &entry : pending) {
        if (entry.allColumns) {
            WatchedTable &watched = m_watched[entry.write.table];
            if (!watched.resolved)
                resolve(entry.write.table, watched);
            // Cuts a row kept whole down to the watched columns: values 7, x, 9 with indices 0 and
            // 2 give 7, 9. An empty side stays empty, so an insert still has no values before it.
            auto pick = [&watched](QList<SqlValue> &values) {
                if (values.isEmpty())
                    return;
                QList<SqlValue> picked;
                picked.reserve(watched.indices.size());
                for (int index : std::as_const(watched.indices))
                    picked.append(index >= 0 && index < values.size() ? values.at(index) : SqlValue());
                values = std::move(picked);
            };
            pick(entry.write.before);
            pick(entry.write.after);
        }
        writes.append(std::move(entry.write));
    }
    deliverNotes(m_watch.notes(writes));
}

// Runs fn as one level: the outermost is a real transaction, a nested one a savepoint. An
// exception from fn undoes its own level and goes on to the caller, who may catch it and continue
// the outer transaction unless SQLite has ended that.
void SqlDatabase::runTransaction(const std::function<void(SqlExecutor &)> &fn, TransactionMode mode)
{
    std::lock_guard lock(m_mutex);
    checkOpen();
    const int depth = m_transactionDepth;
    if (depth == 0) {
        execute(mode == TransactionMode::Exclusive ? QStringLiteral("BEGIN EXCLUSIVE")
                                                   : QStringLiteral("BEGIN IMMEDIATE"));
        m_notes.clear();
    } else {
        // Named by depth, so open savepoints differ: the first nested level is kv_sp1, one inside
        // it kv_sp2.
        execute(QStringLiteral("SAVEPOINT kv_sp%1").arg(depth));
    }
    // Raised only after BEGIN or SAVEPOINT succeeded; if that throws, there is no level to undo.
    ++m_transactionDepth;
    m_notes.append(QVariantList());
    // The outermost level clears the mark of a transaction SQLite ended, however it leaves.
    auto endOuter = [this, depth] {
        if (depth == 0)
            m_transactionEnded = false;
    };
    try {
        fn(*this);
    } catch (...) {
        // Checked again here, before the depth is lowered, because the exception may not have come
        // from a statement that recorded the end itself.
        if (m_handle && !m_transactionEnded && sqlite3_get_autocommit(m_handle))
            m_transactionEnded = true;
        --m_transactionDepth;
        // What the rolled-back level noted never happened.
        m_notes.removeLast();
        if (m_handle && !m_transactionEnded) {
            if (depth == 0) {
                if (!sqlite3_get_autocommit(m_handle))
                    sqlite3_exec(m_handle, "ROLLBACK", nullptr, nullptr, nullptr);
            } else {
                // ROLLBACK TO undoes the writes but leaves the savepoint open, so it has to be
                // released as well.
                const QByteArray name = QByteArray("kv_sp") + QByteArray::number(depth);
                sqlite3_exec(m_handle, ("ROLLBACK TO " + name + "; RELEASE " + name).constData(), nullptr, nullptr,
                             nullptr);
            }
        }
        endOuter();
        throw;
    }
    // Lowered before COMMIT, so that a failing COMMIT is not recorded as a transaction SQLite
    // ended; the handler below deals with it.
    --m_transactionDepth;
    QVariantList notes = m_notes.takeLast();
    if (m_transactionEnded) {
        // The body caught the error of a statement after which SQLite rolled everything back.
        endOuter();
        throw StateError(QStringLiteral("SQLite ended the transaction on %1 after an error; "
                                        "nothing of it is committed.")
                             .arg(m_path));
    }
    try {
        if (depth == 0)
            execute(QStringLiteral("COMMIT"));
        else
            execute(QStringLiteral("RELEASE kv_sp%1").arg(depth));
    } catch (...) {
        // A COMMIT that fails, for example on a busy database, can leave the transaction open. It
        // is rolled back so that the next BEGIN does not run into it; its notes are dropped with
        // this call.
        if (depth == 0 && m_handle && !sqlite3_get_autocommit(m_handle))
            sqlite3_exec(m_handle, "ROLLBACK", nullptr, nullptr, nullptr);
        endOuter();
        throw;
    }
    if (depth > 0) {
        // A released savepoint's notes wait for the transaction around it.
        m_notes.last().append(notes);
    } else if (!notes.isEmpty() && m_commitListener) {
        // Reached only after COMMIT succeeded, with the lock still held, so transactions are
        // announced in the order they were committed.
        m_commitListener(notes);
    }
}
