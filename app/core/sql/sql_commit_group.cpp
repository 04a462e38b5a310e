#include "core/sql/sql_commit_group.h"

qint64 SqlCommitGroup::transactions() const
{
    std::lock_guard lock(m_mutex);
    return m_transactions;
}

qsizetype SqlCommitGroup::waitingWrites() const
{
    std::lock_guard lock(m_mutex);
    return qsizetype(m_waiting.size());
}

void SqlCommitGroup::runWrite(const std::function<void(SqlExecutor &)> &fn)
{
    Write write{&fn, nullptr, false};
    std::unique_lock lock(m_mutex);
    m_waiting.push_back(&write);
    while (!write.done) {
        if (m_committing) {
            m_finished.wait(lock);
            continue;
        }
        // No group is committing: this caller commits every write that waits, its own among
        // them.
        m_committing = true;
        const std::vector<Write *> group = std::exchange(m_waiting, {});
        ++m_transactions;
        lock.unlock();
        commitGroup(group);
        lock.lock();
        for (Write *member : group)
            member->done = true;
        m_committing = false;
        m_finished.notify_all();
    }
    lock.unlock();
    if (write.failure)
        std::rethrow_exception(write.failure);
}

namespace {
// Ends a group's transaction when one of its writes failed.
struct GroupAbandoned {};
} // namespace

void SqlCommitGroup::commitGroup(const std::vector<Write *> &group)
{
    // A write that fails ends the transaction (SQLite may have ended it already, and a
    // statement after that would run outside any transaction); the writes before it are
    // rolled back with it and run again in the next try, without the one that failed.
    std::vector<Write *> remaining = group;
    while (!remaining.empty()) {
        std::optional<size_t> failed;
        try {
            m_db.transaction([&](SqlExecutor &txn) {
                for (size_t i = 0; i < remaining.size(); ++i) {
                    try {
                        txn.transaction(*remaining[i]->fn);
                    } catch (...) {
                        remaining[i]->failure = std::current_exception();
                        failed = i;
                        throw GroupAbandoned();
                    }
                }
            });
            return;
        } catch (const GroupAbandoned &) {
            remaining.erase(remaining.begin() + std::ptrdiff_t(*failed));
        } catch (...) {
            // The commit failed: nothing of the group is committed.
            const std::exception_ptr failure = std::current_exception();
            for (Write *member : remaining)
                member->failure = failure;
            return;
        }
    }
}
