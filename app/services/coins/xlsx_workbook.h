#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

// The cells of one worksheet as text, by row number: rows[0] is row 1. Rows the file
// leaves out are empty lists; a row holds as many cells as its rightmost filled column.
struct XlsxSheet {
    QList<QStringList> rows;
};

// A read-only Office Open XML spreadsheet (.xlsx): a ZIP archive of XML parts, read with
// QuaZip and QXmlStreamReader. Cells read as text: shared and inline strings as written,
// numbers in their shortest form (a whole number without a decimal part), booleans as
// TRUE or FALSE, cells formatted as dates as yyyy-MM-dd (with the time when it is not
// midnight), formula cells by their cached value.
//
// Damaged archives, encrypted (password-protected) workbooks and malformed parts fail with
// FormatError. Holds the workbook's parts in memory; reentrant.
class XlsxWorkbook {
public:
    static XlsxWorkbook fromBytes(const QByteArray &bytes);

    // The sheet names in workbook order, exactly as written.
    QStringList sheetNames() const { return m_sheetNames; }
    bool hasSheet(const QString &name) const { return m_sheetParts.contains(name); }
    // The sheet of that exact name; FormatError when it is missing or damaged.
    XlsxSheet sheet(const QString &name) const;

private:
    QStringList m_sheetNames;
    QHash<QString, QString> m_sheetParts; // sheet name -> part path
    QHash<QString, QByteArray> m_parts;   // part path -> bytes
    QStringList m_sharedStrings;
    QList<bool> m_dateStyles; // by cell style index
};
