/*
 * Builds a small .xlsx workbook in memory as a zip of hand-written XML parts. Rows are first
 * collected on the sheets; writing then turns each sheet into XML and gathers its distinct strings
 * into one shared table. The sheets must be rendered before the shared strings part, because
 * rendering fills that table. A sheet's position ties its pieces together: its id, its
 * relationship and its file name all use the index plus one. Failure to build the zip is reported
 * as an empty byte array.
 */
#include "xlsx_writer.h"

#include <QBuffer>
#include <QFile>
#include <QHash>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>

namespace {

// Replaces the characters <, >, & and the double quote, which covers both element text and
// double-quoted attributes in XML.
QString escaped(const QString &text)
{
    return text.toHtmlEscaped();
}

// Takes a zero-based column. The letters have no zero digit, so 1 is subtracted before each
// division: 0 gives A, 25 gives Z, and 26 goes through n = 27 and n = 1 to give AA.
QString columnName(int column)
{
    QString name;
    for (int n = column + 1; n > 0; n = (n - 1) / 26)
        name.prepend(QChar(u'A' + (n - 1) % 26));
    return name;
}

bool addEntry(QuaZip &zip, const QString &name, const QByteArray &bytes)
{
    QuaZipFile file(&zip);
    if (!file.open(QIODevice::WriteOnly, QuaZipNewInfo(name)))
        return false;
    file.write(bytes);
    file.close();
    // Checked after close(), because closing finishes the entry and can fail itself.
    return file.getZipError() == 0;
}

} // namespace

// Continues from the row added last: 1 on an empty sheet, 6 after rowAt(5, ...). Returns the sheet
// so calls can be chained.
XlsxTestSheet &XlsxTestSheet::row(const QVariantList &cells)
{
    rows.append({rows.isEmpty() ? 1 : rows.last().first + 1, cells});
    return *this;
}

// Gaps are allowed, but rows are written in the order they were added without sorting, so callers
// add them in ascending order.
XlsxTestSheet &XlsxTestSheet::rowAt(int rowNumber, const QVariantList &cells)
{
    rows.append({rowNumber, cells});
    return *this;
}

QByteArray writeXlsx(const QList<XlsxTestSheet> &sheets)
{
    QStringList shared;
    QHash<QString, int> sharedIndex;
    // Returns a text's position in the shared list, adding it on first use: "Oak", "Elm", "Oak"
    // give 0, 1, 0. The hash must stay in step with the list.
    const auto stringIndex = [&](const QString &text) {
        auto it = sharedIndex.constFind(text);
        if (it != sharedIndex.constEnd())
            return it.value();
        shared.append(text);
        sharedIndex.insert(text, int(shared.size() - 1));
        return int(shared.size() - 1);
    };

    QList<QByteArray> sheetXml;
    for (const XlsxTestSheet &sheet : sheets) {
        QString xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                                     "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
                                     "<sheetData>");
        for (const auto &[number, cells] : sheet.rows) {
            xml += QStringLiteral("<row r=\"%1\">").arg(number);
            for (int column = 0; column < cells.size(); ++column) {
                const QVariant &cell = cells.at(column);
                const QString ref = columnName(column) + QString::number(number);
                // An empty cell writes nothing but still takes up its column, so "a", null, "b" in
                // row 3 become A3 and C3.
                if (!cell.isValid() || cell.isNull())
                    continue;
                if (cell.metaType() == QMetaType::fromType<XlsxFormula>()) {
                    const XlsxFormula formula = cell.value<XlsxFormula>();
                    // The cached result is stored beside the formula for readers that do not
                    // calculate; t="str" marks it as text, otherwise it is read as a number.
                    const bool text = formula.cached.typeId() == QMetaType::QString;
                    xml += QStringLiteral("<c r=\"%1\"%2><f>%3</f><v>%4</v></c>")
                               .arg(ref, text ? QStringLiteral(" t=\"str\"") : QString(), escaped(formula.formula),
                                    escaped(formula.cached.toString()));
                } else if (cell.typeId() == QMetaType::Bool) {
                    // Tested before the numeric fallback, which would write true as a plain 1.
                    xml += QStringLiteral("<c r=\"%1\" t=\"b\"><v>%2</v></c>").arg(ref, cell.toBool() ? "1" : "0");
                } else if (cell.typeId() == QMetaType::QString) {
                    // t="s" means the value is an index into the shared strings, not the text
                    // itself.
                    xml +=
                        QStringLiteral("<c r=\"%1\" t=\"s\"><v>%2</v></c>").arg(ref).arg(stringIndex(cell.toString()));
                } else {
                    // All remaining types are written as doubles. Seventeen significant digits let
                    // a double read back exactly, so 0.1 appears as 0.10000000000000001; a value
                    // that cannot be converted becomes 0.
                    xml += QStringLiteral("<c r=\"%1\"><v>%2</v></c>")
                               .arg(ref, QString::number(cell.toDouble(), 'g', 17));
                }
            }
            xml += QStringLiteral("</row>");
        }
        xml += QStringLiteral("</sheetData></worksheet>");
        sheetXml.append(xml.toUtf8());
    }

    QString workbook = QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
        "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets>");
    QString rels = QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">");
    for (int i = 0; i < sheets.size(); ++i) {
        workbook += QStringLiteral("<sheet name=\"%1\" sheetId=\"%2\" r:id=\"rId%2\"/>")
                        .arg(escaped(sheets.at(i).name))
                        .arg(i + 1);
        // The Id must equal the r:id in the workbook: the first sheet uses rId1 and
        // worksheets/sheet1.xml in both places.
        rels += QStringLiteral("<Relationship Id=\"rId%1\" "
                               "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
                               "Target=\"worksheets/sheet%1.xml\"/>")
                    .arg(i + 1);
    }
    workbook += QStringLiteral("</sheets></workbook>");
    // The letter suffix keeps this id apart from the numbered sheet ids.
    rels += QStringLiteral("<Relationship Id=\"rIdS\" "
                           "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings\" "
                           "Target=\"sharedStrings.xml\"/></Relationships>");
    QString strings = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                                     "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">");
    // Order matters here, since cells refer to these entries by position. The preserve attribute
    // keeps leading and trailing spaces.
    for (const QString &text : shared)
        strings += QStringLiteral("<si><t xml:space=\"preserve\">%1</t></si>").arg(escaped(text));
    strings += QStringLiteral("</sst>");

    QByteArray bytes;
    QBuffer buffer(&bytes);
    QuaZip zip(&buffer);
    if (!zip.open(QuaZip::mdCreate))
        return {};
    bool ok = addEntry(zip, QStringLiteral("[Content_Types].xml"),
                       "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types "
                       "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>");
    // After a failed entry the remaining ones are skipped, while the zip is still closed below.
    ok = ok && addEntry(zip, QStringLiteral("xl/workbook.xml"), workbook.toUtf8());
    ok = ok && addEntry(zip, QStringLiteral("xl/_rels/workbook.xml.rels"), rels.toUtf8());
    ok = ok && addEntry(zip, QStringLiteral("xl/sharedStrings.xml"), strings.toUtf8());
    for (int i = 0; i < sheetXml.size(); ++i)
        ok = ok && addEntry(zip, QStringLiteral("xl/worksheets/sheet%1.xml").arg(i + 1), sheetXml.at(i));
    // Closing writes the zip's central directory into the buffer, so the bytes are complete only
    // after this.
    zip.close();
    return ok ? bytes : QByteArray();
}

bool writeXlsxFile(const QString &path, const QList<XlsxTestSheet> &sheets)
{
    const QByteArray bytes = writeXlsx(sheets);
    QFile file(path);
    // The emptiness test comes first, so a failed build neither creates the file nor truncates an
    // existing one.
    return !bytes.isEmpty() && file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}
