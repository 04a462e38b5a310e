/*
 * Reads the columns of one row from whichever source holds it: a stored row, a row packed in a
 * block, or the current row of a live SQLite statement. The getters try the sources in that order
 * and take the shortest way when the cell already has the wanted type; other cells go through
 * value() and its conversions. Appending to a block is the reverse path: it packs a cursor's row
 * into fixed cells plus one shared byte buffer, which a block cursor later reads back.
 */
#include "core/sql/sql_cursor.h"

#include "core/sql/sql_row_block.h"

#include <QAnyStringView>
#include <QUtf8StringView>

#include <sqlite3.h>

#include <cstring>

// Keeps a pointer to the block, so the block must outlive the cursor.
SqlCursor::SqlCursor(const SqlRowBlock &block, int row) : m_block(&block), m_blockRow(row), m_columns(block.columns())
{}

// Finds a column by name, trying first the one after the last hit, so reading columns in their
// order costs one comparison each. With id, name, size read in turn, the guess is 0, 1, 2; asking
// for id again then finds the guess at 3, past the end, and scans from the front. A miss returns
// -1 and leaves the guess alone.
int SqlCursor::indexOf(QStringView column) const
{
    const int n = int(m_columns.size());
    if (m_next < n && m_columns.at(m_next) == column)
        return m_next++;
    for (int i = 0; i < n; ++i) {
        if (m_columns.at(i) == column) {
            m_next = i + 1;
            return i;
        }
    }
    return -1;
}

SqlValue::Type SqlCursor::type(int column) const
{
    // An index out of range reads as null, so the -1 of a failed indexOf() can be passed on
    // unchecked.
    if (column < 0 || column >= size())
        return SqlValue::Type::Null;
    if (m_row)
        return m_row->values().at(column).type();
    if (m_block)
        return m_block->cell(m_blockRow, column).type;
    switch (sqlite3_column_type(m_statement, column)) {
    case SQLITE_INTEGER:
        return SqlValue::Type::Integer;
    case SQLITE_FLOAT:
        return SqlValue::Type::Real;
    case SQLITE_TEXT:
        return SqlValue::Type::Text;
    case SQLITE_BLOB:
        return SqlValue::Type::Blob;
    default:
        return SqlValue::Type::Null;
    }
}

SqlValue SqlCursor::value(int column) const
{
    if (column < 0 || column >= size())
        return {};
    if (m_row)
        return m_row->values().at(column);
    if (m_block) {
        const SqlRowBlock::Cell &cell = m_block->cell(m_blockRow, column);
        // Cells hold an offset, not a pointer, as the buffer may move while rows are appended;
        // only text and blob cells use it.
        const char *bytes = m_block->m_bytes.constData() + cell.offset;
        switch (cell.type) {
        case SqlValue::Type::Integer:
            return SqlValue(cell.integer);
        case SqlValue::Type::Real: {
            // The cell keeps a real as its bit pattern in the integer field. Copying the bytes
            // restores it exactly, where a cast would convert the number.
            double real;
            std::memcpy(&real, &cell.integer, sizeof real);
            return SqlValue(real);
        }
        case SqlValue::Type::Text:
            return SqlValue(QString::fromUtf8(bytes, cell.size));
        case SqlValue::Type::Blob:
            return SqlValue(QByteArray(bytes, cell.size));
        case SqlValue::Type::Null:
            return {};
        }
        return {};
    }
    switch (sqlite3_column_type(m_statement, column)) {
    case SQLITE_INTEGER:
        return SqlValue(qint64(sqlite3_column_int64(m_statement, column)));
    case SQLITE_FLOAT:
        return SqlValue(sqlite3_column_double(m_statement, column));
    case SQLITE_TEXT: {
        // The text is fetched before its size: the first call may convert the value to UTF-8, and
        // the second then counts the bytes of that form.
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(m_statement, column));
        return SqlValue(QString::fromUtf8(text, sqlite3_column_bytes(m_statement, column)));
    }
    case SQLITE_BLOB: {
        // SQLite gives a null pointer for a blob of length zero; with size 0 that makes an empty
        // array.
        const auto *blob = static_cast<const char *>(sqlite3_column_blob(m_statement, column));
        return SqlValue(QByteArray(blob, sqlite3_column_bytes(m_statement, column)));
    }
    default:
        return {};
    }
}

QString SqlCursor::text(int column) const
{
    if (m_block && column >= 0 && column < size()) {
        const SqlRowBlock::Cell &cell = m_block->cell(m_blockRow, column);
        if (cell.type == SqlValue::Type::Text)
            return QString::fromUtf8(m_block->m_bytes.constData() + cell.offset, cell.size);
    }
    if (!m_row && column >= 0 && column < size() && sqlite3_column_type(m_statement, column) == SQLITE_TEXT) {
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(m_statement, column));
        return QString::fromUtf8(text, sqlite3_column_bytes(m_statement, column));
    }
    return value(column).toText();
}

// Compares the stored UTF-8 with the UTF-16 argument directly, without allocating a string for a
// text cell. Stored rows and cells of other types are compared by what text() makes of them.
bool SqlCursor::textEquals(int column, QStringView other) const
{
    if (m_block && column >= 0 && column < size()) {
        const SqlRowBlock::Cell &cell = m_block->cell(m_blockRow, column);
        if (cell.type == SqlValue::Type::Text)
            return QAnyStringView::equal(QUtf8StringView(m_block->m_bytes.constData() + cell.offset, cell.size), other);
    }
    if (!m_row && !m_block && column >= 0 && column < size()
        && sqlite3_column_type(m_statement, column) == SQLITE_TEXT) {
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(m_statement, column));
        return QAnyStringView::equal(QUtf8StringView(text, sqlite3_column_bytes(m_statement, column)), other);
    }
    return text(column) == other;
}

// Lends the UTF-8 bytes of a text cell without copying them. The view into a block holds until the
// block's buffer changes, the one into a statement until it steps, is reset or finalized, or the
// column is converted. No value means there are no such bytes to lend, not that the column is
// null: a stored row gives none even for text, so a caller needs text() to fall back on.
std::optional<QByteArrayView> SqlCursor::textBytes(int column) const
{
    if (m_row || column < 0 || column >= size())
        return std::nullopt;
    if (m_block) {
        const SqlRowBlock::Cell &cell = m_block->cell(m_blockRow, column);
        if (cell.type != SqlValue::Type::Text)
            return std::nullopt;
        return QByteArrayView(m_block->m_bytes.constData() + cell.offset, cell.size);
    }
    if (sqlite3_column_type(m_statement, column) != SQLITE_TEXT)
        return std::nullopt;
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(m_statement, column));
    return QByteArrayView(text, sqlite3_column_bytes(m_statement, column));
}

qint64 SqlCursor::integer(int column) const
{
    if (m_block && column >= 0 && column < size()) {
        const SqlRowBlock::Cell &cell = m_block->cell(m_blockRow, column);
        if (cell.type == SqlValue::Type::Integer)
            return cell.integer;
    }
    if (!m_row && column >= 0 && column < size() && sqlite3_column_type(m_statement, column) == SQLITE_INTEGER)
        return qint64(sqlite3_column_int64(m_statement, column));
    // Reals, texts, blobs, nulls and indexes out of range are left to sqlMapInt().
    return sqlMapInt(value(column));
}

// Adds one cell for each of the block's columns, matched by position and not by name, so the row
// must have the same columns in the same order. In a block of 3 columns filled from empty, the
// third row takes cells 6 to 8.
void SqlRowBlock::append(const SqlCursor &row)
{
    const int columns = int(m_columns.size());
    for (int c = 0; c < columns; ++c) {
        Cell cell;
        auto keep = [&](const char *bytes, qsizetype size) {
            // The offset is the buffer's size before the append: with 3 bytes held, a text of 5
            // bytes gets offset 3 and size 5, and the next one starts at 8.
            cell.offset = m_bytes.size();
            cell.size = size;
            m_bytes.append(bytes, size);
        };
        if (row.m_statement) {
            // One call into the statement per column, the rest read from its value. The
            // value is an unprotected one: safe here, as the statement's connection is held
            // by this thread alone while it steps (SqlDatabase's lock).
            sqlite3_value *value = sqlite3_column_value(row.m_statement, c);
            switch (sqlite3_value_type(value)) {
            case SQLITE_INTEGER:
                cell.type = SqlValue::Type::Integer;
                cell.integer = qint64(sqlite3_value_int64(value));
                break;
            case SQLITE_FLOAT: {
                cell.type = SqlValue::Type::Real;
                const double real = sqlite3_value_double(value);
                std::memcpy(&cell.integer, &real, sizeof real);
                break;
            }
            case SQLITE_TEXT: {
                cell.type = SqlValue::Type::Text;
                const auto *text = reinterpret_cast<const char *>(sqlite3_value_text(value));
                // A null pointer is stored as size 0, whatever length SQLite would report; the
                // pointer is fetched first because that call may convert the text.
                keep(text, text ? sqlite3_value_bytes(value) : 0);
                break;
            }
            case SQLITE_BLOB: {
                cell.type = SqlValue::Type::Blob;
                const auto *blob = static_cast<const char *>(sqlite3_value_blob(value));
                keep(blob, blob ? sqlite3_value_bytes(value) : 0);
                break;
            }
            default:
                break;
            }
        } else {
            // A stored row or another block has no statement to ask, so its cells come through
            // value().
            const SqlValue value = row.value(c);
            cell.type = value.type();
            switch (value.type()) {
            case SqlValue::Type::Integer:
                cell.integer = value.integer();
                break;
            case SqlValue::Type::Real: {
                const double real = value.real();
                std::memcpy(&cell.integer, &real, sizeof real);
                break;
            }
            case SqlValue::Type::Text: {
                // Encoded to UTF-8 like the statement's texts, so that readers of a block meet one
                // form whatever the row came from. The local array keeps the bytes alive until
                // they are copied.
                const QByteArray utf8 = value.text().toUtf8();
                keep(utf8.constData(), utf8.size());
                break;
            }
            case SqlValue::Type::Blob:
                keep(value.blob().constData(), value.blob().size());
                break;
            case SqlValue::Type::Null:
                break;
            }
        }
        m_cells.push_back(cell);
    }
    ++m_rows;
}
