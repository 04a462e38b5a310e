#pragma once

#include "core/sql/sql_executor.h"

#include <functional>
#include <memory>
#include <mutex>

// A connection as a screen's background work sees it: the shared connection behind a
// gate that the screen closes when it is left.
//
// Every statement and every transaction passes the gate while it runs; once close() has
// returned, the gate refuses them with a StateError, so work that was under way when the
// user left the page writes nothing more. close() waits for a statement or transaction
// under way to end (a single write, never a whole batch of work). Thread-safe; the
// workers hold it by shared_ptr, never the screen.
class SqlWorkGate final : public SqlExecutor {
public:
    explicit SqlWorkGate(SqlExecutor &catalog) : m_catalog(catalog) {}

    // Waits for what passes the gate now, then refuses everything.
    void close();
    bool isOpen() const;
    // Runs fn in the gate when it is open; answers whether it ran.
    bool runIfOpen(const std::function<void()> &fn);

    void execute(const QString &sql, const SqlArgs &args = {}) override;
    SqlRows rawQuery(const QString &sql, const SqlArgs &args = {}) override;
    void readRows(const QString &sql, const SqlArgs &args, const SqlRowReader &reader) override;
    qint64 rawInsert(const QString &sql, const SqlArgs &args = {}) override;
    int rawUpdate(const QString &sql, const SqlArgs &args = {}) override;
    void noteChange(const QVariant &note) override { m_catalog.noteChange(note); }
    void runUnwatched(const QList<QByteArray> &tables, const std::function<void()> &fn) override
    {
        m_catalog.runUnwatched(tables, fn);
    }
    std::optional<SqlTableStamp> tableStamp(const QList<QByteArray> &tables) override
    {
        return m_catalog.tableStamp(tables);
    }

protected:
    void runTransaction(const std::function<void(SqlExecutor &)> &fn, TransactionMode mode) override;

private:
    // Holds the gate for the call; StateError when it is closed.
    std::unique_lock<std::recursive_mutex> pass() const;

    SqlExecutor &m_catalog;
    mutable std::recursive_mutex m_mutex;
    bool m_closed = false;
};
