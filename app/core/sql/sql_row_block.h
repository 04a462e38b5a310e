#pragma once

#include "core/parallel_blocks.h"
#include "core/sql/sql_executor.h"
#include "core/text_pool.h"

#include <QScopeGuard>

#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <vector>

// Rows copied out of a statement as SQLite stored them (numbers as numbers, texts and
// blobs as their bytes), to be read later through SqlCursor, on any thread: the values
// read back are the ones the statement gave.
class SqlRowBlock {
public:
    explicit SqlRowBlock(QStringList columns) : m_columns(std::move(columns)) {}

    int rowCount() const { return m_rows; }
    const QStringList &columns() const { return m_columns; }
    // The bytes of the texts and blobs copied so far.
    qsizetype byteCount() const { return m_bytes.size(); }
    // Room for this many rows and bytes, so that appending them copies nothing already kept.
    void reserve(int rows, qsizetype bytes)
    {
        m_cells.reserve(size_t(rows) * size_t(m_columns.size()));
        m_bytes.reserve(bytes);
    }
    // Copies the cursor's row; its columns must be the block's.
    void append(const SqlCursor &row);

private:
    friend class SqlCursor;
    struct Cell {
        SqlValue::Type type = SqlValue::Type::Null;
        qint64 integer = 0; // also the real's bits
        qsizetype offset = 0;
        qsizetype size = 0;
    };
    const Cell &cell(int row, int column) const
    {
        return m_cells[size_t(row) * size_t(m_columns.size()) + size_t(column)];
    }

    QStringList m_columns;
    std::vector<Cell> m_cells;
    QByteArray m_bytes;
    int m_rows = 0;
};

// Reads every row of a query and decodes the rows in parts on several threads, with
// decode(const SqlCursor &) -> T per row, and hands each part to consume(QList<T> &part,
// size_t index) as soon as it is decoded: on a decoding thread, parts of different threads
// at the same time, index counting the parts in the rows' order. What consume leaves in the
// part is freed right after, so a caller that moves each value into its final place never
// holds the values of all rows at once. A part whose decode raised an exception is not
// handed on; the exception is rethrown, after every part has been decoded, for the first
// part (in order) that raised one. A decode that also takes a TextPool& gets a pool that
// lasts the whole read, one for each thread decoding at the same time (a part takes a free
// one), so that equal texts of many parts share one string without a lock per row.
template <typename T, typename Decode, typename Consume>
void readDecodedInto(SqlExecutor &db, const QString &sql, const SqlArgs &args, Decode decode, Consume consume)
{
    constexpr int kBlockRows = 2048;
    // Blocks decoded together on the helper threads while the statement goes on with the
    // next ones: the copies of the rows never all exist at once (at most two batches).
    constexpr size_t kBlocksAtOnce = 8;
    struct Batch {
        std::vector<SqlRowBlock> blocks;
        size_t firstIndex = 0;
        std::vector<std::exception_ptr *> errors;
        std::unique_ptr<parallel::BackgroundBlocks> decoding; // finished before the blocks go
    };
    // The pools not in use at the moment; a part takes one (or makes one) and gives it back.
    std::mutex poolsLock;
    std::vector<std::unique_ptr<TextPool>> freePools;
    const auto decodeBlock = [&](const SqlRowBlock &block, size_t index, std::exception_ptr &error) {
        QList<T> part;
        part.reserve(block.rowCount());
        try {
            if constexpr (std::is_invocable_v<Decode &, const SqlCursor &, TextPool &>) {
                std::unique_ptr<TextPool> pool;
                {
                    const std::lock_guard<std::mutex> hold(poolsLock);
                    if (!freePools.empty()) {
                        pool = std::move(freePools.back());
                        freePools.pop_back();
                    }
                }
                if (!pool)
                    pool = std::make_unique<TextPool>();
                const auto giveBack = qScopeGuard([&] {
                    const std::lock_guard<std::mutex> hold(poolsLock);
                    freePools.push_back(std::move(pool));
                });
                for (int r = 0; r < block.rowCount(); ++r)
                    part.append(decode(SqlCursor(block, r), *pool));
            } else {
                for (int r = 0; r < block.rowCount(); ++r)
                    part.append(decode(SqlCursor(block, r)));
            }
            consume(part, index);
        } catch (...) {
            error = std::current_exception();
        }
    };
    // Grown at the end only, so the places handed to a running batch stay put.
    std::deque<std::exception_ptr> errors;
    std::vector<SqlRowBlock> blocks;
    std::unique_ptr<Batch> running;
    size_t nextIndex = 0;
    const auto decodeBlocks = [&] {
        if (running)
            running->decoding->finish();
        auto batch = std::make_unique<Batch>();
        batch->blocks = std::move(blocks);
        blocks.clear();
        batch->firstIndex = nextIndex;
        nextIndex += batch->blocks.size();
        for (size_t b = 0; b < batch->blocks.size(); ++b)
            batch->errors.push_back(&errors.emplace_back());
        Batch *b = batch.get();
        batch->decoding = std::make_unique<parallel::BackgroundBlocks>(
            qsizetype(b->blocks.size()), 1, [b, &decodeBlock](qsizetype begin, qsizetype end) {
                for (qsizetype i = begin; i < end; ++i)
                    decodeBlock(b->blocks[size_t(i)], b->firstIndex + size_t(i), *b->errors[size_t(i)]);
            });
        running = std::move(batch);
    };
    // After a full block, each next one gets the room of a full one at once (a short read
    // grows its only block as it goes).
    std::optional<qsizetype> fullBlockBytes;
    // A statement that fails while a batch is being decoded ends with running's decoding,
    // which finishes before the blocks it reads go.
    db.readRows(sql, args, [&](const SqlCursor &row) {
        if (blocks.empty() || blocks.back().rowCount() == kBlockRows) {
            if (!blocks.empty())
                fullBlockBytes = blocks.back().byteCount();
            if (blocks.size() == kBlocksAtOnce)
                decodeBlocks();
            blocks.emplace_back(row.columns());
            if (fullBlockBytes)
                blocks.back().reserve(kBlockRows, *fullBlockBytes + *fullBlockBytes / 8);
        }
        blocks.back().append(row);
    });
    if (!blocks.empty())
        decodeBlocks();
    if (running)
        running->decoding->finish();
    running.reset();
    for (const std::exception_ptr &error : errors)
        if (error)
            std::rethrow_exception(error);
}

// The same, the results in parts (in the rows' order), for a caller that moves them on
// part by part instead of holding one list of all of them beside its own copy.
template <typename T, typename Decode>
std::vector<QList<T>> readDecodedParts(SqlExecutor &db, const QString &sql, const SqlArgs &args, Decode decode)
{
    std::mutex partsLock;
    std::vector<QList<T>> parts;
    readDecodedInto<T>(db, sql, args, std::move(decode), [&](QList<T> &part, size_t index) {
        const std::lock_guard<std::mutex> hold(partsLock);
        if (parts.size() <= index)
            parts.resize(index + 1);
        parts[index] = std::move(part);
    });
    return parts;
}

template <typename T, typename Decode>
QList<T> readDecodedRows(SqlExecutor &db, const QString &sql, const SqlArgs &args, Decode decode)
{
    std::vector<QList<T>> parts = readDecodedParts<T>(db, sql, args, std::move(decode));
    if (parts.size() == 1)
        return std::move(parts.front());
    QList<T> all;
    qsizetype total = 0;
    for (const QList<T> &part : parts)
        total += part.size();
    all.reserve(total);
    for (QList<T> &part : parts) {
        for (T &value : part)
            all.append(std::move(value));
        part = {};
    }
    return all;
}
