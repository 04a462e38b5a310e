/*
 * Forwards statements and transactions to the shared connection while holding one mutex, the same
 * one close() takes to set the closed flag. The check and the work share one hold of the lock, so
 * a statement cannot start after close() has returned.
 */
#include "core/sql/sql_work_gate.h"

#include "core/errors.h"

void SqlWorkGate::close()
{
    std::lock_guard lock(m_mutex);
    m_closed = true;
}

bool SqlWorkGate::isOpen() const
{
    std::lock_guard lock(m_mutex);
    return !m_closed;
}

bool SqlWorkGate::runIfOpen(const std::function<void()> &fn)
{
    std::lock_guard lock(m_mutex);
    if (m_closed)
        return false;
    fn();
    return true;
}

// The lock is handed to the caller, whose local variable keeps it until the statement has ended.
// The mutex is recursive, so work already inside the gate can pass it again on the same thread.
std::unique_lock<std::recursive_mutex> SqlWorkGate::pass() const
{
    std::unique_lock lock(m_mutex);
    if (m_closed)
        throw StateError(QStringLiteral("The photo library page was closed."));
    return lock;
}

void SqlWorkGate::execute(const QString &sql, const SqlArgs &args)
{
    const auto lock = pass();
    m_catalog.execute(sql, args);
}

SqlRows SqlWorkGate::rawQuery(const QString &sql, const SqlArgs &args)
{
    const auto lock = pass();
    return m_catalog.rawQuery(sql, args);
}

void SqlWorkGate::readRows(const QString &sql, const SqlArgs &args, const SqlRowReader &reader)
{
    const auto lock = pass();
    m_catalog.readRows(sql, args, reader);
}

qint64 SqlWorkGate::rawInsert(const QString &sql, const SqlArgs &args)
{
    const auto lock = pass();
    return m_catalog.rawInsert(sql, args);
}

int SqlWorkGate::rawUpdate(const QString &sql, const SqlArgs &args)
{
    const auto lock = pass();
    return m_catalog.rawUpdate(sql, args);
}

void SqlWorkGate::runTransaction(const std::function<void(SqlExecutor &)> &fn, TransactionMode mode)
{
    const auto lock = pass();
    runTransactionOn(m_catalog, fn, mode);
}
