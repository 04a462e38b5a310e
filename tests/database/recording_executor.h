#pragma once

#include "core/sql/sql_executor.h"

#include <functional>
#include <memory>

// An executor over another one that records what runs through it: every statement's SQL
// and how many transactions (or savepoints) were opened, nested ones included. An optional
// hook runs after each statement, for tests that need to act at an exact moment.
class RecordingExecutor final : public SqlExecutor {
public:
    struct Log {
        QStringList statements;
        int transactions = 0;
        std::function<void(const QString &sql)> afterStatement;
        // Throws from the statement whose SQL contains this text (before it runs).
        QString failOn;
    };

    explicit RecordingExecutor(SqlExecutor &inner) : m_inner(inner), m_log(std::make_shared<Log>()) {}

    Log &log() { return *m_log; }
    // Statements whose SQL contains the text.
    int count(const QString &text) const
    {
        int n = 0;
        for (const QString &sql : m_log->statements)
            n += sql.contains(text) ? 1 : 0;
        return n;
    }

    void execute(const QString &sql, const SqlArgs &args = {}) override
    {
        before(sql);
        m_inner.execute(sql, args);
        after(sql);
    }
    SqlRows rawQuery(const QString &sql, const SqlArgs &args = {}) override
    {
        before(sql);
        SqlRows rows = m_inner.rawQuery(sql, args);
        after(sql);
        return rows;
    }
    qint64 rawInsert(const QString &sql, const SqlArgs &args = {}) override
    {
        before(sql);
        const qint64 id = m_inner.rawInsert(sql, args);
        after(sql);
        return id;
    }
    int rawUpdate(const QString &sql, const SqlArgs &args = {}) override
    {
        before(sql);
        const int changed = m_inner.rawUpdate(sql, args);
        after(sql);
        return changed;
    }
    void noteChange(const QVariant &note) override { m_inner.noteChange(note); }

protected:
    void runTransaction(const std::function<void(SqlExecutor &)> &fn, TransactionMode mode) override
    {
        ++m_log->transactions;
        runTransactionOn(
            m_inner,
            [&](SqlExecutor &txn) {
                RecordingExecutor nested(txn, m_log);
                fn(nested);
            },
            mode);
    }

private:
    RecordingExecutor(SqlExecutor &inner, std::shared_ptr<Log> log) : m_inner(inner), m_log(std::move(log)) {}

    void before(const QString &sql)
    {
        m_log->statements.append(sql);
        if (!m_log->failOn.isEmpty() && sql.contains(m_log->failOn))
            throw std::runtime_error("statement failed on purpose");
    }
    void after(const QString &sql)
    {
        if (m_log->afterStatement)
            m_log->afterStatement(sql);
    }

    SqlExecutor &m_inner;
    std::shared_ptr<Log> m_log;
};
