#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

// One row of a worksheet: its number (1-based) and its cells as text, cells[0] being column A.
// A row holds as many cells as its rightmost filled column.
struct XlsxRow {
    int number = 0;
    QStringList cells;
};

// The cells of one worksheet as text: the rows the file holds, in file order. Rows the file
// leaves out are not listed (their numbers are skipped).
struct XlsxSheet {
    QList<XlsxRow> rows;
};

// One cell that holds text, by its column (0 is column A).
struct XlsxCell {
    int column = 0;
    QString text;
};

// One row as a sheet streams it: its number, its width (one past its rightmost cell, empty
// cells included, as XlsxRow counts them) and the cells that hold text, in column order.
struct XlsxStreamRow {
    int number = 0;
    int width = 0;
    QList<XlsxCell> cells;

    // The text of the cell at column; "" for an empty or missing cell.
    QString text(int column) const;
    // Whether no cell holds more than white space.
    bool isBlank() const;
};

// A read-only Office Open XML spreadsheet (.xlsx): a ZIP archive of XML parts, read with
// QuaZip and QXmlStreamReader. Cells read as text: shared and inline strings as written,
// numbers in their shortest form (a whole number without a decimal part), booleans as
// TRUE or FALSE, cells formatted as dates as yyyy-MM-dd (with the time when it is not
// midnight), formula cells by their cached value.
//
// Damaged archives, encrypted (password-protected) workbooks and malformed parts fail with
// FormatError, and so do references past a sheet's own limits (row 1,048,576, column XFD).
// Each part is inflated with a bound on its size (kMaxPartBytes, and kMaxWorkbookBytes for
// all of them) and a sheet read whole with a bound on its cells: past them the workbook
// fails with a FormatError saying it is too large to read.
//
// The worksheets are not held inflated: the workbook keeps the file's bytes and the small
// parts (relationships, shared strings, styles), and readRows inflates a sheet as it parses
// it, so a sheet of a million rows costs one row's memory at a time. Reentrant.
class XlsxWorkbook {
public:
    // The limits of the format itself.
    static constexpr int kMaxRows = 1048576;
    static constexpr int kMaxColumns = 16384; // A to XFD
    // The largest part read, inflated, and all parts together.
    static constexpr qint64 kMaxPartBytes = 64 * 1024 * 1024;
    static constexpr qint64 kMaxWorkbookBytes = 192 * 1024 * 1024;
    // The most cells one sheet read whole holds, counting the empty ones before each row's
    // rightmost cell.
    static constexpr qint64 kMaxSheetCells = 8 * 1024 * 1024;

    static XlsxWorkbook fromBytes(const QByteArray &bytes);

    // The sheet names in workbook order, exactly as written.
    QStringList sheetNames() const { return m_sheetNames; }
    bool hasSheet(const QString &name) const { return m_sheetParts.contains(name); }
    // The sheet of that exact name, every row held; FormatError when it is missing or damaged.
    XlsxSheet sheet(const QString &name) const;
    // Hands the rows of the sheet of that exact name to visit one at a time, in file order
    // (the row object is reused: copy what is kept); visit returns false to stop reading.
    // FormatError when the sheet is missing or damaged.
    void readRows(const QString &name, const std::function<bool(const XlsxStreamRow &row)> &visit) const;

private:
    QByteArray m_bytes; // the file, for the sheets that are inflated when read
    QStringList m_sheetNames;
    QHash<QString, QString> m_sheetParts; // sheet name -> part path
    QHash<QString, QByteArray> m_parts;   // part path -> bytes, for every part but the worksheets
    QSet<QString> m_streamedParts;        // the worksheets' part paths, inflated when read
    QStringList m_sharedStrings;
    QList<bool> m_dateStyles; // by cell style index
};
