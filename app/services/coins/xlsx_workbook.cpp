/*
 * Turns the bytes of an .xlsx archive into sheet names and rows of text. Opening walks the archive
 * once: worksheets are inflated and dropped, just to check their size and checksum, while the
 * other XML parts stay in memory, and the workbook, relationship, shared string and style parts
 * are parsed into lookup tables. Reading a sheet by name then opens the kept archive bytes again
 * and parses one row at a time, using those tables to turn string indexes and date styles into
 * text. The whole-sheet read is built on that same row stream.
 */
#include "services/coins/xlsx_workbook.h"

#include "core/errors.h"

#include <QBuffer>
#include <QDate>
#include <QDateTime>
#include <QSet>
#include <QXmlStreamReader>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>

#include <algorithm>
#include <cmath>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// The first bytes of an OLE compound file: how Office stores an encrypted workbook.
const QByteArray kCompoundFileMagic = QByteArray::fromHex("D0CF11E0A1B11AE1");

// The line reported is wherever the reader stands at the moment of the call, so call this before
// reading on.
[[noreturn]] void failPart(const QString &part, const QXmlStreamReader &xml, const QString &reason)
{
    throw FormatError(u"The workbook part %1 is damaged (line %2: %3)."_s.arg(part).arg(xml.lineNumber()).arg(reason));
}

[[noreturn]] void failPart(const QString &part, const QXmlStreamReader &xml)
{
    failPart(part, xml, xml.errorString());
}

[[noreturn]] void failTooLarge(const QString &part)
{
    if (part.startsWith(u"xl/worksheets/"_s, Qt::CaseInsensitive))
        throw FormatError(u"The workbook's sheet is too large to read."_s);
    throw FormatError(u"The workbook part %1 is too large to read."_s.arg(part));
}

// Inflates the part in pieces so that no more than the bound is ever held, counting its
// bytes against the whole workbook's bound; returns the bytes when keep is true, else
// nothing (the part is only measured and its checksum checked).
QByteArray readPart(QuaZipFile &file, const QString &name, qint64 &workbookBytes, bool keep)
{
    constexpr qint64 kPiece = 256 * 1024;
    QByteArray content;
    qint64 partBytes = 0;
    QByteArray piece(kPiece, Qt::Uninitialized);
    for (;;) {
        const qint64 got = file.read(piece.data(), kPiece);
        if (got < 0)
            throw FormatError(u"The workbook part %1 is damaged (it cannot be inflated)."_s.arg(name));
        if (got == 0)
            break;
        // Both bounds are tested before the piece is appended, so content never grows past
        // kMaxPartBytes. The sizes come from counting the inflated output, not from what the
        // archive declares.
        partBytes += got;
        if (partBytes > XlsxWorkbook::kMaxPartBytes)
            failTooLarge(name);
        // The caller's counter runs on from part to part and includes parts that are only
        // measured: four parts of 60 MiB fail during the fourth (240 MiB against 192 MiB), though
        // each stays under its own bound of 64 MiB.
        workbookBytes += got;
        if (workbookBytes > XlsxWorkbook::kMaxWorkbookBytes)
            throw FormatError(u"The workbook is too large to read."_s);
        if (keep)
            content.append(piece.constData(), got);
    }
    content.squeeze(); // the parts are kept: none holds more than its bytes
    return content;
}

// Worksheets are parsed as they inflate, never held: all but these parts are.
bool isWorksheetPart(const QString &name)
{
    // The .xml ending keeps a relationship part such as xl/worksheets/_rels/sheet1.xml.rels out;
    // it is held like the other small parts.
    return name.startsWith(u"xl/worksheets/"_s, Qt::CaseInsensitive) && name.endsWith(u".xml"_s, Qt::CaseInsensitive);
}

const QString kNotReadable = u"The file is not a readable .xlsx workbook (its ZIP archive is damaged or incomplete)."_s;

// The held parts by name; the worksheets are measured and checked, and only named in streamed.
QHash<QString, QByteArray> unzipParts(const QByteArray &bytes, QSet<QString> &streamed)
{
    // An encrypted workbook is not a ZIP archive, so this test has to come before the archive is
    // opened; otherwise the user would be told that the file is damaged.
    if (bytes.startsWith(kCompoundFileMagic)) {
        throw FormatError(u"The workbook is password-protected or encrypted. Save it without a password as an "
                          u".xlsx workbook and choose it again."_s);
    }
    QByteArray data = bytes; // QBuffer needs a non-const array; the copy shares the data
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QuaZip zip(&buffer);
    if (!zip.open(QuaZip::mdUnzip))
        throw FormatError(kNotReadable);
    QHash<QString, QByteArray> parts;
    qint64 workbookBytes = 0;
    for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile()) {
        const QString name = zip.getCurrentFileName();
        // Pictures and other entries that are not XML are skipped without being inflated, so they
        // count toward neither bound.
        if (!name.endsWith(u".xml"_s, Qt::CaseInsensitive) && !name.endsWith(u".rels"_s, Qt::CaseInsensitive))
            continue;
        QuaZipFile file(&zip);
        if (!file.open(QIODevice::ReadOnly))
            throw FormatError(u"The workbook part %1 cannot be read (the archive is damaged)."_s.arg(name));
        const bool worksheet = isWorksheetPart(name);
        QByteArray content = readPart(file, name, workbookBytes, !worksheet);
        // The checksum is compared when a fully read entry is closed. The error must therefore be
        // asked for after close(), and readPart has to read to the end even when it keeps nothing.
        file.close();
        if (file.getZipError() != UNZ_OK)
            throw FormatError(u"The workbook part %1 is damaged (its checksum does not match)."_s.arg(name));
        if (worksheet)
            streamed.insert(name);
        else
            parts.insert(name, std::move(content));
    }
    // goToNextFile() returns false both after the last entry and on a broken directory; the error
    // code tells the two apart.
    if (zip.getZipError() != UNZ_OK)
        throw FormatError(kNotReadable);
    return parts;
}

// A part's inflated bytes as the XML reader pulls them, cut off past the part bound.
class CappedPartDevice : public QIODevice {
public:
    // Holds only a reference: the inner device must be open already and must outlive this one.
    explicit CappedPartDevice(QIODevice &inner) : m_inner(inner) { open(QIODevice::ReadOnly); }
    bool isSequential() const override { return true; }
    bool tooLarge() const { return m_tooLarge; }
    bool damaged() const { return m_damaged; }

protected:
    // The XML reader cannot see why its input ended, so the reason is left in m_tooLarge or
    // m_damaged, which readRows asks for after parsing. Either flag is final: later reads fail
    // without touching the inner device.
    qint64 readData(char *data, qint64 maxSize) override
    {
        if (m_tooLarge || m_damaged)
            return -1;
        const qint64 got = m_inner.read(data, maxSize);
        if (got < 0) {
            m_damaged = true;
            return -1;
        }
        m_bytes += got;
        if (m_bytes > XlsxWorkbook::kMaxPartBytes) {
            m_tooLarge = true;
            return -1;
        }
        return got;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QIODevice &m_inner;
    qint64 m_bytes = 0;
    bool m_tooLarge = false;
    bool m_damaged = false;
};

// "xl/worksheets/sheet1.xml" from a relationship target, relative to "xl/" or absolute.
QString resolveTarget(const QString &target)
{
    // Part names in the archive have no leading slash, so "/xl/worksheets/sheet1.xml" just loses
    // it.
    if (target.startsWith(u'/'))
        return target.mid(1);
    // "worksheets/sheet1.xml" becomes "xl/worksheets/sheet1.xml", and "../docs/a.xml" becomes
    // "docs/a.xml". A ".." with nothing left to remove is ignored, so the result stays within the
    // archive's root.
    QStringList parts = u"xl"_s.split(u'/');
    for (const QString &piece : target.split(u'/')) {
        if (piece == u".."_s) {
            if (!parts.isEmpty())
                parts.removeLast();
        } else if (!piece.isEmpty() && piece != u"."_s) {
            parts.append(piece);
        }
    }
    return parts.join(u'/');
}

// Cells refer to these strings by position, so each si element adds exactly one entry, even an
// empty one; dropping one would shift the text of later cells. An item split into formatted runs
// is joined: the pieces "Sil" and "ver" give "Silver".
QStringList readSharedStrings(const QByteArray &xmlBytes)
{
    QStringList strings;
    QXmlStreamReader xml(xmlBytes);
    QString current;
    bool inItem = false;
    int phonetic = 0; // depth inside <rPh>, whose text is a reading aid, not the value
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            const auto name = xml.name();
            if (name == u"si"_s) {
                inItem = true;
                current.clear();
            } else if (name == u"rPh"_s) {
                ++phonetic;
            } else if (name == u"t"_s && inItem && phonetic == 0) {
                current += xml.readElementText(QXmlStreamReader::IncludeChildElements);
            }
        } else if (token == QXmlStreamReader::EndElement) {
            const auto name = xml.name();
            if (name == u"si"_s) {
                // More strings than a sheet holds cells are never all used.
                if (strings.size() >= XlsxWorkbook::kMaxSheetCells)
                    throw FormatError(u"The workbook part xl/sharedStrings.xml is too large to read."_s);
                strings.append(current);
                inItem = false;
            } else if (name == u"rPh"_s) {
                --phonetic;
            }
        }
    }
    if (xml.hasError())
        failPart(u"xl/sharedStrings.xml"_s, xml);
    return strings;
}

// Judges a format by the letters left once literals are removed: yyyy-mm-dd keeps its y and is a
// date, while "day" 0.00 shrinks to 0.00 and [Red]0 to 0, so both stay numbers.
bool isDateFormatCode(const QString &code)
{
    // Quoted literals and bracketed parts ([Red], [$-409]) say nothing about dates.
    QString plain;
    bool quoted = false;
    int bracket = 0;
    for (int i = 0; i < code.size(); ++i) {
        const QChar c = code.at(i);
        if (c == u'"') {
            quoted = !quoted;
        } else if (quoted) {
            continue;
        } else if (c == u'\\') {
            // A backslash makes the next character a literal, so both are passed over: 0\d leaves
            // only 0.
            ++i;
        } else if (c == u'[') {
            ++bracket;
        } else if (c == u']') {
            --bracket;
        } else if (bracket == 0) {
            plain += c.toLower();
        }
    }
    return plain.contains(u'y') || plain.contains(u'd') || plain.contains(u'm') || plain.contains(u'h');
}

// The result is indexed by a cell's s attribute: one entry for each xf inside cellXfs, in file
// order. Each entry is decided when its xf is met, so this relies on the numFmt elements coming
// earlier, as they do in a styles part.
QList<bool> readDateStyles(const QByteArray &xmlBytes)
{
    // These ids count as dates when the part gives no format code for them. A numFmt with one of
    // these ids overrides the default either way, hence the remove below.
    QSet<int> dateFormats = {14, 15, 16, 17, 18, 19, 20, 21, 22, 27, 30, 36, 45, 46, 47, 50, 57};
    QList<bool> styles;
    QXmlStreamReader xml(xmlBytes);
    bool inCellFormats = false;
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            const auto name = xml.name();
            if (name == u"numFmt"_s) {
                const int id = xml.attributes().value(u"numFmtId"_s).toInt();
                if (isDateFormatCode(xml.attributes().value(u"formatCode"_s).toString()))
                    dateFormats.insert(id);
                else
                    dateFormats.remove(id);
            } else if (name == u"cellXfs"_s) {
                // The xf elements of cellStyleXfs must not be counted; they would shift the
                // indexes that cells use.
                inCellFormats = true;
            } else if (name == u"xf"_s && inCellFormats) {
                styles.append(dateFormats.contains(xml.attributes().value(u"numFmtId"_s).toInt()));
            }
        } else if (token == QXmlStreamReader::EndElement && xml.name() == u"cellXfs"_s) {
            inCellFormats = false;
        }
    }
    if (xml.hasError())
        failPart(u"xl/styles.xml"_s, xml);
    return styles;
}

// Below 1e15 a whole double converts to qint64 exactly and prints all its digits, so 1200.0 gives
// "1200" and never an exponent. Other values get 15 significant digits, which hides binary
// rounding: 0.1 + 0.2 gives "0.3".
QString numberText(double value)
{
    if (!std::isfinite(value))
        return QString::number(value);
    if (value == std::trunc(value) && std::fabs(value) < 1e15)
        return QString::number(qint64(value));
    return QString::number(value, 'g', 15);
}

QString dateText(double serial)
{
    // Serial day numbers count from 1899-12-30 (the 1900 leap-year quirk folded in).
    const qint64 milliseconds = qint64(std::llround(serial * 86400000.0));
    // Rounding to whole milliseconds absorbs the error of the binary fraction, so noon does not
    // come out as 11:59:59. 45292.5 gives "2024-01-01 12:00:00", while 45292 lands on midnight and
    // gives the date alone. UTC has no clock changes that could move the time.
    const QDateTime moment = QDateTime(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC).addMSecs(milliseconds);
    if (moment.time() == QTime(0, 0))
        return moment.date().toString(Qt::ISODate);
    return moment.toString(u"yyyy-MM-dd HH:mm:ss"_s);
}

// Both are negative, so neither can pass for a column index. They differ because readRows places a
// cell without a reference itself but rejects one past the last column.
constexpr int kNoColumn = -1;
constexpr int kPastLastColumn = -2;

// "BC12" -> column 54 (0-based); kNoColumn without letters, kPastLastColumn past column XFD
// (which has three letters: more is never a column).
int columnOfReference(QStringView reference)
{
    int column = 0;
    int letters = 0;
    for (const QChar c : reference) {
        int digit = 0;
        if (c >= u'A' && c <= u'Z')
            digit = c.unicode() - u'A' + 1;
        else if (c >= u'a' && c <= u'z')
            digit = c.unicode() - u'a' + 1;
        else
            break;
        if (++letters > 3)
            return kPastLastColumn;
        // Base 26 with digits 1 to 26 and no zero: B is 2 and C is 3, so BC is 2 * 26 + 3 = 55,
        // and 54 once counted from 0. Three letters reach 18278 at most, so the int cannot
        // overflow; XFD gives 16384, the last one accepted.
        column = column * 26 + digit;
    }
    if (letters == 0)
        return kNoColumn;
    return column > XlsxWorkbook::kMaxColumns ? kPastLastColumn : column - 1;
}

} // namespace

// Worksheets have been inflated and their checksums compared by the time this returns, but their
// XML is not parsed yet: a malformed sheet fails only when it is read.
XlsxWorkbook XlsxWorkbook::fromBytes(const QByteArray &bytes)
{
    XlsxWorkbook workbook;
    workbook.m_parts = unzipParts(bytes, workbook.m_streamedParts);
    workbook.m_bytes = bytes;
    const auto workbookPart = workbook.m_parts.constFind(u"xl/workbook.xml"_s);
    if (workbookPart == workbook.m_parts.constEnd())
        throw FormatError(u"The file is not an .xlsx workbook (it has no workbook part)."_s);

    QHash<QString, QString> targets; // relationship id -> part
    // Without a relationship part the map stays empty; the sheets are still listed, but with no
    // part to read.
    if (const auto rels = workbook.m_parts.constFind(u"xl/_rels/workbook.xml.rels"_s);
        rels != workbook.m_parts.constEnd()) {
        QXmlStreamReader xml(rels.value());
        while (!xml.atEnd()) {
            if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == u"Relationship"_s) {
                targets.insert(xml.attributes().value(u"Id"_s).toString(),
                               resolveTarget(xml.attributes().value(u"Target"_s).toString()));
            }
        }
        if (xml.hasError())
            failPart(rels.key(), xml);
    }

    QXmlStreamReader xml(workbookPart.value());
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == u"sheet"_s) {
            const QXmlStreamAttributes attributes = xml.attributes();
            const QString name = attributes.value(u"name"_s).toString();
            QString relation;
            // The attribute is usually written r:id, but the prefix is the file's own choice, so
            // only the local name is compared. The sheetId attribute has another local name and is
            // not matched.
            for (const QXmlStreamAttribute &attribute : attributes) {
                if (attribute.name() == u"id"_s)
                    relation = attribute.value().toString();
            }
            // The first of two sheets with the same name wins, which keeps m_sheetNames and the
            // keys of m_sheetParts in step.
            if (workbook.m_sheetParts.contains(name))
                continue;
            workbook.m_sheetNames.append(name);
            // A relation that is not in the map gives an empty path. hasSheet() is still true for
            // such a sheet, and readRows reports that it cannot be found in the file.
            workbook.m_sheetParts.insert(name, targets.value(relation));
        }
    }
    if (xml.hasError())
        failPart(workbookPart.key(), xml);

    // Both tables are optional: without shared strings a cell that refers to one reads as empty,
    // and without styles no number is shown as a date.
    if (const auto shared = workbook.m_parts.constFind(u"xl/sharedStrings.xml"_s);
        shared != workbook.m_parts.constEnd())
        workbook.m_sharedStrings = readSharedStrings(shared.value());
    if (const auto styles = workbook.m_parts.constFind(u"xl/styles.xml"_s); styles != workbook.m_parts.constEnd())
        workbook.m_dateStyles = readDateStyles(styles.value());
    return workbook;
}

// A binary search, so it depends on cells being in ascending column order, which setCell keeps.
QString XlsxStreamRow::text(int column) const
{
    const auto it = std::lower_bound(cells.cbegin(), cells.cend(), column,
                                     [](const XlsxCell &cell, int wanted) { return cell.column < wanted; });
    return it != cells.cend() && it->column == column ? it->text : QString();
}

bool XlsxStreamRow::isBlank() const
{
    return std::all_of(cells.cbegin(), cells.cend(),
                       [](const XlsxCell &cell) { return cell.text.trimmed().isEmpty(); });
}

namespace {

// Sets a cell of the row; cells come in column order but a file may repeat or reorder them
// (the last one written wins, as in the sheet read whole).
void setCell(XlsxStreamRow &row, int column, QString text)
{
    // Widened even when the text is empty, and never narrowed: text in A1 and an empty C1 give a
    // width of 3 with one entry in cells. sheet() sizes its rows by this.
    row.width = std::max(row.width, column + 1);
    // The usual case, a column past the last one held, needs no search.
    if (row.cells.isEmpty() || row.cells.last().column < column) {
        if (!text.isEmpty())
            row.cells.append(XlsxCell{column, std::move(text)});
        return;
    }
    const auto it = std::lower_bound(row.cells.begin(), row.cells.end(), column,
                                     [](const XlsxCell &cell, int wanted) { return cell.column < wanted; });
    if (it != row.cells.end() && it->column == column) {
        // cells holds filled cells only, so an empty repeat removes the earlier entry instead of
        // blanking it.
        if (text.isEmpty())
            row.cells.erase(it);
        else
            it->text = std::move(text);
    } else if (!text.isEmpty()) {
        row.cells.insert(it, XlsxCell{column, std::move(text)});
    }
}

} // namespace

void XlsxWorkbook::readRows(const QString &name, const std::function<bool(const XlsxStreamRow &row)> &visit) const
{
    const QString part = m_sheetParts.value(name);
    const auto held = m_parts.constFind(part);
    const bool streamed = m_streamedParts.contains(part);
    if (!m_sheetParts.contains(name) || (held == m_parts.constEnd() && !streamed))
        throw FormatError(u"The workbook sheet \"%1\" cannot be found in the file."_s.arg(name));

    // A worksheet is inflated as it is parsed; any other part is read from memory.
    QByteArray archiveBytes = m_bytes; // shares the data
    QBuffer archive(&archiveBytes);
    QuaZip zip(&archive);
    std::unique_ptr<QuaZipFile> file;
    std::unique_ptr<CappedPartDevice> capped;
    QXmlStreamReader xml;
    if (streamed) {
        archive.open(QIODevice::ReadOnly);
        if (!zip.open(QuaZip::mdUnzip) || !zip.setCurrentFile(part, QuaZip::csSensitive))
            throw FormatError(kNotReadable);
        file = std::make_unique<QuaZipFile>(&zip);
        if (!file->open(QIODevice::ReadOnly))
            throw FormatError(u"The workbook part %1 cannot be read (the archive is damaged)."_s.arg(part));
        capped = std::make_unique<CappedPartDevice>(*file);
        xml.setDevice(capped.get());
    } else {
        xml.addData(held.value());
    }

    XlsxStreamRow row;
    bool inRow = false;
    int previous = 0;     // the number of the row before
    int nextColumn = 0;   // for cells without a reference
    bool stopped = false; // visit asked for no more rows
    while (!stopped && !xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::EndElement) {
            if (inRow && xml.name() == QLatin1StringView("row")) {
                inRow = false;
                previous = row.number;
                // The row is handed over only at its closing tag, once its cells are complete. XML
                // that breaks off inside a row ends the loop first, so a half-read row is never
                // visited.
                stopped = !visit(row);
            }
            continue;
        }
        if (token != QXmlStreamReader::StartElement)
            continue;
        const auto element = xml.name();
        if (element == QLatin1StringView("row")) {
            bool given = false;
            // Read as 64 bits so that the limit is tested before the value is narrowed to int. A
            // missing or unreadable number leaves given false, and the row is then numbered by its
            // place.
            const qint64 written = xml.attributes().value(u"r"_s).toLongLong(&given);
            if (given && written > kMaxRows)
                failPart(part, xml, u"row %1 is past row 1,048,576, the last a sheet can hold"_s.arg(written));
            // Rows out of order are kept in file order, numbered after the row before them.
            const int number = std::max(given && written > 0 ? int(written) : 0, previous + 1);
            // Numbering after the previous row can itself pass the limit, so the final number is
            // tested too. Numbers always rise: rows marked 5 and 3, then one unmarked, come out as
            // 5, 6 and 7.
            if (number > kMaxRows)
                failPart(part, xml, u"the sheet has rows past row 1,048,576, the last a sheet can hold"_s);
            row.number = number;
            row.width = 0;
            row.cells.clear();
            inRow = true;
            nextColumn = 0;
        } else if (element == QLatin1StringView("c") && inRow) {
            const QXmlStreamAttributes attributes = xml.attributes();
            const QStringView reference = attributes.value(QLatin1StringView("r"));
            int column = columnOfReference(reference);
            if (column == kPastLastColumn) {
                failPart(part, xml,
                         u"the cell reference \"%1\" is past column XFD, the last a sheet can hold"_s.arg(reference));
            }
            // A cell without a reference follows the one before it: after C7, column 2, comes
            // column 3. Counting on like this can reach 16384, which is why the limit is tested
            // again below.
            if (column == kNoColumn)
                column = nextColumn;
            if (column >= kMaxColumns)
                failPart(part, xml, u"a row has cells past column XFD, the last a sheet can hold"_s);
            nextColumn = column + 1;
            const QStringView type = attributes.value(QLatin1StringView("t"));
            const int style = attributes.value(QLatin1StringView("s")).toInt();
            QString value;
            QString inlineText;
            bool hasValue = false;
            // Every branch consumes its child up to the end tag, so this loop stops at the end of
            // the cell itself. A child left half read would stop it early and lose the children
            // that follow.
            while (xml.readNextStartElement()) {
                if (xml.name() == QLatin1StringView("v")) {
                    value = xml.readElementText();
                    hasValue = true;
                } else if (xml.name() == u"is"_s) {
                    while (xml.readNextStartElement()) {
                        if (xml.name() == u"t"_s) {
                            inlineText += xml.readElementText();
                        } else if (xml.name() == u"r"_s) {
                            // A formatted run holds its text beside its formatting properties;
                            // only the text is joined, and the rest is skipped.
                            while (xml.readNextStartElement()) {
                                if (xml.name() == u"t"_s)
                                    inlineText += xml.readElementText();
                                else
                                    xml.skipCurrentElement();
                            }
                        } else {
                            xml.skipCurrentElement();
                        }
                    }
                    hasValue = true;
                } else {
                    xml.skipCurrentElement(); // the formula itself; its cached value is <v>
                }
            }
            QString text;
            if (type == QLatin1StringView("inlineStr")) {
                text = inlineText;
            } else if (!hasValue) {
                text.clear();
            } else if (type == QLatin1StringView("s")) {
                bool ok = false;
                const int index = value.toInt(&ok);
                // An index that is not a number or lies outside the table leaves the cell empty
                // instead of failing the sheet.
                if (ok && index >= 0 && index < m_sharedStrings.size())
                    text = m_sharedStrings.at(index);
            } else if (type == QLatin1StringView("b")) {
                text = value.trimmed() == u"1"_s ? u"TRUE"_s : u"FALSE"_s;
            } else if (type == QLatin1StringView("str") || type == QLatin1StringView("e")
                       || type == QLatin1StringView("d")) {
                text = value;
            } else {
                // The remaining types are taken as numbers, and a value that does not parse is
                // kept as written. A missing s attribute reads as style 0; a style outside the
                // table means a plain number.
                bool ok = false;
                const double number = value.toDouble(&ok);
                if (!ok)
                    text = value;
                else if (style >= 0 && style < m_dateStyles.size() && m_dateStyles.at(style))
                    text = dateText(number);
                else
                    text = numberText(number);
            }
            setCell(row, column, std::move(text));
        }
    }
    // The device's flags are asked before the reader's error, because input cut short also makes
    // the reader fail: the other way round, a sheet that is too large would be reported as damaged
    // XML.
    if (capped && capped->tooLarge())
        failTooLarge(part);
    if (capped && capped->damaged())
        throw FormatError(u"The workbook part %1 is damaged (it cannot be inflated)."_s.arg(part));
    if (!stopped && xml.hasError())
        failPart(part, xml);
}

XlsxSheet XlsxWorkbook::sheet(const QString &name) const
{
    XlsxSheet sheet;
    qint64 cellCount = 0; // every cell held, the empty ones before a row's rightmost cell too
    readRows(name, [&](const XlsxStreamRow &streamed) {
        // Tested before the row is built, since the width alone decides its memory: one text in
        // column XFD costs 16384 cells. 512 such rows make exactly the 8388608 allowed, and the
        // next one throws out through readRows.
        cellCount += streamed.width;
        if (cellCount > kMaxSheetCells)
            throw FormatError(u"The workbook's sheet is too large to read."_s);
        XlsxRow row{streamed.number, QStringList(streamed.width)};
        for (const XlsxCell &cell : streamed.cells)
            row.cells[cell.column] = cell.text;
        sheet.rows.append(std::move(row));
        return true;
    });
    return sheet;
}
