// The .xlsx workbook reader over workbooks made to take memory: parts that inflate past the
// bound and references past a sheet's own limits each fail with a clear message, in a child
// process whose address space is bounded; rows the file leaves out cost nothing.

#include "core/errors.h"
#include "services/coins/coin_import_service.h"
#include "services/coins/xlsx_workbook.h"
#include "support/bounded_child.h"
#include "support/xlsx_writer.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>

#include <cstdio>

namespace {

// What a child reading a workbook may map beyond its start: the bounds of the reader with
// room to spare, far below what any of the workbooks below took before they were bounded.
constexpr qint64 kReadBudget = 512 * 1024 * 1024;
// What a child importing a long sheet may map: the sheet is never held, nor a row that
// gives no entry (the whole sheet held took several hundred megabytes).
constexpr qint64 kImportBudget = 64 * 1024 * 1024;

// One part of a hand-made workbook: head, then body written times over, then tail.
struct Part {
    QString name;
    QByteArray head;
    QByteArray body;
    // With 0 the body is left out, and the part is just its head and tail.
    qint64 times = 0;
    QByteArray tail;
};

const QByteArray kSheetHead = "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
                              "<sheetData>";
const QByteArray kSheetTail = "</sheetData></worksheet>";

// Gives a sheet whose rows come first, once, followed by the repeated text. The number must be the
// sheet's place in the list given to handMadeWorkbook(), counted from 1, because the relationships
// written there point to sheet1.xml, sheet2.xml and so on.
Part sheetPart(int number, const QByteArray &rows, const QByteArray &repeated = {}, qint64 times = 0)
{
    return {QStringLiteral("xl/worksheets/sheet%1.xml").arg(number), kSheetHead + rows, repeated, times, kSheetTail};
}

// A workbook of the given sheets (named "Sheet1", "Sheet2", ...) and other parts, written
// part by part so that a part of many megabytes is never held whole.
QByteArray handMadeWorkbook(const QList<Part> &sheets, const QList<Part> &others = {}, const QStringList &names = {})
{
    QByteArray workbook = "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                          "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets>";
    QByteArray rels = "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    for (int i = 1; i <= sheets.size(); ++i) {
        // The list of names may be shorter than the list of sheets; the sheets beyond it get their
        // default names.
        const QString name = i <= names.size() ? names.at(i - 1) : QStringLiteral("Sheet%1").arg(i);
        // The name goes into the XML as it is, so it must not contain a quote, "<" or "&". The
        // r:id is what ties this entry to the relationship of the same number on the next line.
        workbook += QStringLiteral("<sheet name=\"%2\" sheetId=\"%1\" r:id=\"rId%1\"/>").arg(i).arg(name).toUtf8();
        // The target is relative to the xl folder, which is why it lacks the "xl/" that the part's
        // own name has.
        rels += QStringLiteral("<Relationship Id=\"rId%1\" Target=\"worksheets/sheet%1.xml\"/>").arg(i).toUtf8();
    }
    workbook += "</sheets></workbook>";
    rels += "</Relationships>";

    QByteArray bytes;
    QBuffer buffer(&bytes);
    QuaZip zip(&buffer);
    // Failures give an empty array, which the tests check before they use the workbook.
    if (!zip.open(QuaZip::mdCreate))
        return {};
    QList<Part> parts{{QStringLiteral("xl/workbook.xml"), workbook, {}, 0, {}},
                      {QStringLiteral("xl/_rels/workbook.xml.rels"), rels, {}, 0, {}}};
    parts += sheets;
    parts += others;
    // QuaZip writes one file of an archive at a time, so each part is closed before the next is
    // opened.
    for (const Part &part : std::as_const(parts)) {
        QuaZipFile file(&zip);
        if (!file.open(QIODevice::WriteOnly, QuaZipNewInfo(part.name)))
            return {};
        file.write(part.head);
        for (qint64 i = 0; i < part.times; ++i)
            file.write(part.body);
        file.write(part.tail);
        file.close();
        // Closing finishes the compressed data and can fail itself, so the error is read after it.
        if (file.getZipError() != 0)
            return {};
    }
    // Closing writes the archive's directory at the end of the buffer; without it the bytes are
    // not a readable zip file.
    zip.close();
    return bytes;
}

// The child: reads every sheet of the workbook at the path with its address space bounded
// and prints the error, or how many rows it read.
int readInBoundedChild(const QStringList &arguments)
{
    // Exit code 2 means wrong arguments or a bound that could not be set, and 3 a file that could
    // not be opened. A workbook that is refused still ends with 0, because its message on standard
    // output is the result the test compares.
    if (arguments.size() == 2 && arguments.at(1) == QStringLiteral("import")) {
        // The coin import of the workbook, with the tighter bound.
        QFile file(arguments.first());
        if (!file.open(QIODevice::ReadOnly))
            return 3;
        // The file is read before the bound is set, so this allocation is not made under the tight
        // import budget. The plain reading below does it the other way round.
        const QByteArray bytes = file.readAll();
        if (!bounded_child::limitAddressSpace(kImportBudget))
            return 2;
        // Running out of memory is caught here too and printed, so the test fails on the text and
        // shows the reason.
        try {
            const CoinImportResult result = CoinImportService::readWorkbookBytes(QStringLiteral("long.xlsx"), bytes);
            std::printf("%lld entries\n", static_cast<long long>(result.coins.size()));
        } catch (const std::exception &error) {
            std::printf("%s\n", error.what());
        }
        return 0;
    }
    if (arguments.size() != 1 || !bounded_child::limitAddressSpace(kReadBudget))
        return 2;
    QFile file(arguments.first());
    if (!file.open(QIODevice::ReadOnly))
        return 3;
    // Only a FormatError counts as a clear failure. Running out of memory is not caught, so the
    // child ends abnormally and the test's check of the exit code fails.
    try {
        const XlsxWorkbook workbook = XlsxWorkbook::fromBytes(file.readAll());
        qsizetype rows = 0;
        for (const QString &name : workbook.sheetNames())
            rows += workbook.sheet(name).rows.size();
        // A workbook that should have been refused but was read prints this line, which matches
        // none of the expected errors.
        std::printf("read %lld rows\n", static_cast<long long>(rows));
    } catch (const FormatError &error) {
        std::printf("%s\n", error.what());
    }
    return 0;
}

// The line is always 1 because the hand-made parts contain no line breaks.
QString damaged(const QString &reason)
{
    return QStringLiteral("The workbook part xl/worksheets/sheet1.xml is damaged (line 1: %1).").arg(reason);
}

} // namespace

class TestXlsxWorkbook : public QObject {
    Q_OBJECT

private slots:
    void bombsFailClearlyInBoundedMemory_data()
    {
        QTest::addColumn<QByteArray>("workbook");
        QTest::addColumn<QString>("error");

        constexpr qint64 kMegabyte = 1024 * 1024;
        // Blanks are harmless white space in the XML, so size alone is what gets these parts
        // refused, and they compress so well that the workbooks stay small.
        const QByteArray blanks(kMegabyte, ' ');
        const QByteArray sheetTooLarge = QByteArrayLiteral("The workbook's sheet is too large to read.");
        // The division rounds down, so one block more always passes the bound: a bound of 10
        // megabytes, for example, would give 11 blocks.
        QTest::newRow("sheet inflating past the bound")
            << handMadeWorkbook({sheetPart(1, "<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>", blanks,
                                           XlsxWorkbook::kMaxPartBytes / kMegabyte + 1)})
            << QString::fromLatin1(sheetTooLarge);
        QTest::newRow("shared strings inflating past the bound")
            << handMadeWorkbook({sheetPart(1, {})}, {{QStringLiteral("xl/sharedStrings.xml"), "<sst>", blanks,
                                                      XlsxWorkbook::kMaxPartBytes / kMegabyte + 1, "</sst>"}})
            << QStringLiteral("The workbook part xl/sharedStrings.xml is too large to read.");
        // Each body holds 1024 empty strings, so one body more than the cell limit divided by 1024
        // gives more strings than a sheet may have cells.
        QTest::newRow("more shared strings than cells")
            << handMadeWorkbook({sheetPart(1, {})},
                                {{QStringLiteral("xl/sharedStrings.xml"), "<sst>", QByteArray("<si/>").repeated(1024),
                                  XlsxWorkbook::kMaxSheetCells / 1024 + 1, "</sst>"}})
            << QStringLiteral("The workbook part xl/sharedStrings.xml is too large to read.");
        // One megabyte below the bound leaves room for the head and tail, so no single sheet is
        // too large and only the sum can fail.
        const qint64 underThePartBound = XlsxWorkbook::kMaxPartBytes / kMegabyte - 1;
        QList<Part> manySheets;
        // Adds sheets while their sum still fits the workbook; the one appended after the loop
        // passes the bound. With sheets of 99 megabytes and a bound of 400, the loop would add 4
        // (396) and the fifth would make 495.
        for (int i = 1; i * underThePartBound * kMegabyte <= XlsxWorkbook::kMaxWorkbookBytes; ++i)
            manySheets.append(sheetPart(i, {}, blanks, underThePartBound));
        manySheets.append(sheetPart(int(manySheets.size()) + 1, {}, blanks, underThePartBound));
        QTest::newRow("parts inflating past the bound together")
            << handMadeWorkbook(manySheets) << QStringLiteral("The workbook is too large to read.");
        // One cell in column XFD makes its row 16,384 cells wide, and the blanks before it count.
        // Dividing the limit by 16,384 and adding one row therefore passes it with very few cells
        // written.
        QTest::newRow("cells past the bound") << handMadeWorkbook(
            {sheetPart(1, {}, "<row><c r=\"XFD1\"/></row>", XlsxWorkbook::kMaxSheetCells / 16384 + 1)})
                                              << QString::fromLatin1(sheetTooLarge);

        const auto farCell = [](const QByteArray &reference) {
            return handMadeWorkbook({sheetPart(1, "<row r=\"1\"><c r=\"" + reference + "\"><v>1</v></c></row>")});
        };
        const auto pastColumnXfd = [](const QString &reference) {
            return damaged(QStringLiteral("the cell reference \"%1\" is past column XFD, the last a sheet can hold")
                               .arg(reference));
        };
        // Read as a base-26 number, AAAAAAA is column 321,272,407, which a 32-bit int still holds.
        // ZZZZZZZZ in the next row is 217,180,147,158, which it does not, so the reader must
        // refuse it without letting the value wrap round.
        QTest::newRow("seven letters") << farCell("AAAAAAA1") << pastColumnXfd(QStringLiteral("AAAAAAA1"));
        QTest::newRow("eight letters") << farCell("ZZZZZZZZ1") << pastColumnXfd(QStringLiteral("ZZZZZZZZ1"));
        // X, F and E are 24, 6 and 5: 24 * 676 + 6 * 26 + 5 = 16,385, one past XFD.
        QTest::newRow("column after XFD") << farCell("XFE1") << pastColumnXfd(QStringLiteral("XFE1"));
        // Cells without a reference are counted by position, and the 16,385th is the first one too
        // many.
        QTest::newRow("cells without references past XFD")
            << handMadeWorkbook({sheetPart(1, "<row r=\"1\">", "<c/>", 16385)})
            << damaged(QStringLiteral("a row has cells past column XFD, the last a sheet can hold"));

        const auto farRow = [](const QByteArray &number) {
            return handMadeWorkbook({sheetPart(1, "<row r=\"" + number + "\"><c><v>1</v></c></row>")});
        };
        const auto pastLastRow = [](const QString &number) {
            return damaged(QStringLiteral("row %1 is past row 1,048,576, the last a sheet can hold").arg(number));
        };
        QTest::newRow("row after the last") << farRow("1048577") << pastLastRow(QStringLiteral("1048577"));
        QTest::newRow("row 150000000") << farRow("150000000") << pastLastRow(QStringLiteral("150000000"));
        // This number still fits a 32-bit int, while the next row's does not; the message must
        // repeat the digits as the file has them in both cases.
        QTest::newRow("row 2000000000") << farRow("2000000000") << pastLastRow(QStringLiteral("2000000000"));
        QTest::newRow("row past the int range") << farRow("99999999999") << pastLastRow(QStringLiteral("99999999999"));
        // The first row carries the last permitted number and is accepted. The unnumbered row
        // after it would be 1,048,577, and as the file gives no number, the message names none.
        QTest::newRow("unnumbered row after the last")
            << handMadeWorkbook({sheetPart(1, "<row r=\"1048576\"/><row/>")})
            << damaged(QStringLiteral("the sheet has rows past row 1,048,576, the last a sheet can hold"));
    }

    void bombsFailClearlyInBoundedMemory()
    {
        if (!bounded_child::kAvailable)
            QSKIP("the address space cannot be bounded under AddressSanitizer");
        QFETCH(QByteArray, workbook);
        QFETCH(QString, error);
        QVERIFY(!workbook.isEmpty());
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("bomb.xlsx"));
        {
            // The inner block closes the file, and so flushes it, before the child opens it.
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QCOMPARE(file.write(workbook), workbook.size());
        }
        const bounded_child::Outcome outcome = bounded_child::run({path});
        QVERIFY(outcome.finished);
        // Exit code 0 rules out a crash and an uncaught exception, so the output checked next is
        // the reader's own answer.
        QCOMPARE(outcome.exitCode, 0);
        QCOMPARE(QString::fromUtf8(outcome.output.trimmed()), error);
    }

    // A sheet of a million rows whose cells the import does not read (a mark in column Z),
    // or that are blank, costs a row's memory at a time: the import runs in a child whose
    // address space is bounded far below what the rows would take held.
    void longSheetsImportInBoundedMemory_data()
    {
        QTest::addColumn<QByteArray>("row");
        QTest::newRow("a mark in an unread column") << QByteArray("<row><c r=\"Z9\"><v>1</v></c></row>");
        // Column A is the denomination, which the import does read, so here it is the blank text
        // that must count as no entry.
        QTest::newRow("blank cells") << QByteArray("<row><c r=\"A9\" t=\"inlineStr\"><is><t> </t></is></c></row>");
    }
    void longSheetsImportInBoundedMemory()
    {
        if (!bounded_child::kAvailable)
            QSKIP("the address space cannot be bounded under AddressSanitizer");
        QFETCH(QByteArray, row);
        // The header cells have no references and so fall into columns A, B and C.
        const QByteArray header = "<row r=\"1\"><c t=\"inlineStr\"><is><t>Denomination</t></is></c>"
                                  "<c t=\"inlineStr\"><is><t>Series</t></is></c>"
                                  "<c t=\"inlineStr\"><is><t>Year</t></is></c></row>";
        // The header and the repeated rows together make exactly kMaxRows, the longest sheet that
        // is still within the limit.
        const QByteArray workbook = handMadeWorkbook({sheetPart(1, header, row, XlsxWorkbook::kMaxRows - 1)}, {},
                                                     {QStringLiteral("Main List")});
        QVERIFY(!workbook.isEmpty());
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("long.xlsx"));
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QCOMPARE(file.write(workbook), workbook.size());
        }
        const bounded_child::Outcome outcome = bounded_child::run({path, QStringLiteral("import")});
        QVERIFY(outcome.finished);
        QCOMPARE(outcome.exitCode, 0);
        // An error would be printed in place of the count, so this also shows that the import
        // accepted the whole sheet.
        QCOMPARE(QString::fromUtf8(outcome.output.trimmed()), QStringLiteral("0 entries"));
    }

    void rowsKeepTheirNumbersAcrossGaps()
    {
        XlsxTestSheet sheet;
        sheet.name = QStringLiteral("Main List");
        sheet.row({"first"});
        sheet.rowAt(3, {"", 3.0});
        // The list is as wide as a sheet can be, with only its last cell, in column XFD, filled.
        QVariantList farRight(16384);
        farRight.last() = QStringLiteral("at XFD");
        sheet.rowAt(900000, farRight);
        sheet.rowAt(1048576, {"last"});
        const XlsxWorkbook workbook = XlsxWorkbook::fromBytes(writeXlsx({sheet}));
        const XlsxSheet read = workbook.sheet(QStringLiteral("Main List"));
        // Only the rows that were written are returned, so an index in rows is not a row number:
        // index 1 is row 3.
        QCOMPARE(read.rows.size(), 4);
        QCOMPARE(read.rows[0].number, 1);
        QCOMPARE(read.rows[0].cells, QStringList{"first"});
        QCOMPARE(read.rows[1].number, 3);
        // The blank first cell is kept so that the value stays in column B, and the number 3.0
        // reads as "3" without decimals.
        QCOMPARE(read.rows[1].cells, (QStringList{"", "3"}));
        QCOMPARE(read.rows[2].number, 900000);
        QCOMPARE(read.rows[2].cells.size(), 16384);
        QCOMPARE(read.rows[2].cells.last(), QStringLiteral("at XFD"));
        QCOMPARE(read.rows[3].number, 1048576);
        QCOMPARE(read.rows[3].cells, QStringList{"last"});
    }

    void rowsOutOfOrderOrUnnumberedFollowTheRowBefore()
    {
        // A row's number counts only if it lies beyond the row before. Row 5 is taken as it is;
        // "2" lies behind it and becomes 6, the row without a number 7, and the unreadable "x" 8.
        // The last row jumps ahead to 20, as it says.
        const XlsxWorkbook workbook = XlsxWorkbook::fromBytes(handMadeWorkbook(
            {sheetPart(1, "<row r=\"5\"><c r=\"B5\"><v>1</v></c></row><row r=\"2\"><c><v>2</v></c></row>"
                          "<row><c><v>3</v></c></row><row r=\"x\"/><row r=\"20\"/>")}));
        const XlsxSheet read = workbook.sheet(QStringLiteral("Sheet1"));
        QList<int> numbers;
        for (const XlsxRow &row : read.rows)
            numbers.append(row.number);
        QCOMPARE(numbers, (QList<int>{5, 6, 7, 8, 20}));
        // The reference B5 puts the value in the second column, so a blank is filled in for A.
        QCOMPARE(read.rows[0].cells, (QStringList{"", "1"}));
        QCOMPARE(read.rows[1].cells, QStringList{"2"});
        QCOMPARE(read.rows[2].cells, QStringList{"3"});
    }
};

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The tests start this same program again as their child, so this is decided before any test
    // runs; otherwise the child would run the tests itself.
    if (bounded_child::isChild(argc, argv))
        return readInBoundedChild(bounded_child::childArguments(argc, argv));
    TestXlsxWorkbook test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_xlsx_workbook.moc"
