#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

// A tiny .xlsx writer for tests: enough of Office Open XML (workbook, relationships,
// shared strings, worksheets) for a reader to find sheets and cells. Cells are given by
// row; a QString becomes a shared string, a number a numeric cell, a bool a boolean cell,
// and an XlsxFormula a formula cell with its cached value. Rows may be left out (a row
// number jumps) and a row may be shorter than the header.
struct XlsxFormula {
    QString formula;
    QVariant cached; // a number or a text
};
Q_DECLARE_METATYPE(XlsxFormula)

inline QVariant xlsxFormula(const QString &formula, const QVariant &cached)
{
    return QVariant::fromValue(XlsxFormula{formula, cached});
}

struct XlsxTestSheet {
    QString name;
    // rowNumber (1-based) -> cells; rows not listed are absent from the file.
    QList<QPair<int, QVariantList>> rows;

    // Appends a row right after the last one.
    XlsxTestSheet &row(const QVariantList &cells);
    // Appends a row at a given number (must grow).
    XlsxTestSheet &rowAt(int rowNumber, const QVariantList &cells);
};

QByteArray writeXlsx(const QList<XlsxTestSheet> &sheets);
// Writes the workbook to a file; true on success.
bool writeXlsxFile(const QString &path, const QList<XlsxTestSheet> &sheets);
