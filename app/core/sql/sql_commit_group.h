#pragma once

#include "core/sql/sql_executor.h"

#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

// Lets writes that threads bring at the same moment share one commit: while one group's
// transaction runs, the writes that arrive wait, and the next group takes them all into one
// transaction, each write in a savepoint of its own. A write that fails rolls back alone and
// its caller gets its failure; the others commit together. Every caller returns only once
// the commit that holds its write has happened (or with the failure that undid it), so what
// a caller acknowledges after run() is on the disk, and one commit's syncs serve every write
// of its group. A write alone commits at once: nothing waits for company.
//
// Each write keeps the rules of a transaction of its own: it sees the writes of the group
// before it, and its rows and change notices go with the commit. When a write fails, the
// group's transaction is rolled back and the writes before it run again without it, so a
// write must do catalog work only (it may run more than once). A commit that fails fails
// every write of its group. Thread-safe; run() blocks, so call it off the UI thread. Writes
// that must not share a transaction (a copy of the database file first, say) use the
// executor directly.
class SqlCommitGroup {
public:
    explicit SqlCommitGroup(SqlExecutor &db) : m_db(db) {}
    SqlCommitGroup(const SqlCommitGroup &) = delete;
    SqlCommitGroup &operator=(const SqlCommitGroup &) = delete;

    // Runs fn on the executor of the next group's transaction (in a savepoint) and returns
    // its result once that transaction has committed; throws what fn threw, or the commit's
    // failure. fn runs on whichever caller's thread commits the group.
    template <typename Fn>
    auto run(Fn &&fn) -> std::invoke_result_t<Fn, SqlExecutor &>
    {
        using Result = std::invoke_result_t<Fn, SqlExecutor &>;
        if constexpr (std::is_void_v<Result>) {
            runWrite([&](SqlExecutor &txn) { fn(txn); });
        } else {
            std::optional<Result> result;
            runWrite([&](SqlExecutor &txn) { result.emplace(fn(txn)); });
            return std::move(*result);
        }
    }

    // How many transactions this group has committed (or tried to); for tests and benchmarks.
    qint64 transactions() const;
    // How many writes wait for the next group; for tests.
    qsizetype waitingWrites() const;

private:
    struct Write {
        const std::function<void(SqlExecutor &)> *fn;
        std::exception_ptr failure;
        bool done = false;
    };
    void runWrite(const std::function<void(SqlExecutor &)> &fn);
    void commitGroup(const std::vector<Write *> &group);

    SqlExecutor &m_db;
    mutable std::mutex m_mutex;
    std::condition_variable m_finished;
    std::vector<Write *> m_waiting;
    bool m_committing = false;
    qint64 m_transactions = 0;
};
