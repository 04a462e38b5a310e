/*
 * Lets photo catalog calls run one at a time until the gate is closed. The SQL methods enter
 * through pass(), which throws once closed, while runIfOpen() returns false instead. close() takes
 * the same mutex, so it waits for work running on another thread.
 */
#include "screens/photos/photo_work_gate.h"

#include "core/errors.h"

void PhotoWorkGate::close()
{
    std::lock_guard lock(m_mutex);
    m_closed = true;
}

bool PhotoWorkGate::isOpen() const
{
    std::lock_guard lock(m_mutex);
    return !m_closed;
}

bool PhotoWorkGate::runIfOpen(const std::function<void()> &fn)
{
    std::lock_guard lock(m_mutex);
    if (m_closed)
        return false;
    // Runs with the lock held, so close() cannot cut in; the mutex is recursive, so fn may call
    // this gate's SQL methods.
    fn();
    return true;
}

// The caller must keep the returned lock in a variable for as long as it uses the catalog.
std::unique_lock<std::recursive_mutex> PhotoWorkGate::pass() const
{
    std::unique_lock lock(m_mutex);
    if (m_closed)
        throw StateError(QStringLiteral("The photo library page was closed."));
    return lock;
}

void PhotoWorkGate::execute(const QString &sql, const SqlArgs &args)
{
    const auto lock = pass();
    m_catalog.execute(sql, args);
}

SqlRows PhotoWorkGate::rawQuery(const QString &sql, const SqlArgs &args)
{
    const auto lock = pass();
    return m_catalog.rawQuery(sql, args);
}

qint64 PhotoWorkGate::rawInsert(const QString &sql, const SqlArgs &args)
{
    const auto lock = pass();
    return m_catalog.rawInsert(sql, args);
}

int PhotoWorkGate::rawUpdate(const QString &sql, const SqlArgs &args)
{
    const auto lock = pass();
    return m_catalog.rawUpdate(sql, args);
}

void PhotoWorkGate::runTransaction(const std::function<void(SqlExecutor &)> &fn, TransactionMode mode)
{
    const auto lock = pass();
    runTransactionOn(m_catalog, fn, mode);
}
