/*
 * Turns a coin workbook into coins and storage locations. Each sheet reader passes its required
 * headings to streamSheet, which finds the header row, lets the reader resolve its columns once
 * into Field objects, and then feeds it the later rows one by one. Headings and aliases go through
 * the same normalizeHeader, so case and punctuation do not matter. Cell texts are then converted
 * by the lenient helpers for numbers, money, status and series names, which fall back to a default
 * rather than reject a row. Only the "Main List" sheet is required.
 */
#include "services/coins/coin_import_service.h"

#include "core/errors.h"
#include "services/coins/coin_series_library.h"
#include "services/coins/xlsx_workbook.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <cmath>
#include <functional>
#include <initializer_list>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

// The comparison is exact and case-sensitive. It works because the readers store only the
// spellings "Owned", "Need" and "Untracked".
int countStatus(const QList<ImportedCoin> &coins, const QString &status)
{
    int count = 0;
    for (const ImportedCoin &coin : coins)
        count += coin.status == status ? 1 : 0;
    return count;
}

// One field of a sheet: the columns of its aliases that head a column, in alias order.
class Field {
public:
    Field() = default;
    explicit Field(QList<int> columns) : m_columns(std::move(columns)) {}

    // The cell of the first alias whose column the row reaches, even when that cell is
    // empty; the empty text when no alias applies.
    QString value(const XlsxStreamRow &row) const
    {
        for (const int column : m_columns) {
            // With alias columns 7 and 3, a row of width 5 is read at column 3. A row of width 8
            // is read at column 7, and an empty cell there does not fall back to column 3.
            if (column < row.width)
                return row.text(column).trimmed();
        }
        return QString();
    }

private:
    QList<int> m_columns;
};

// The columns of a sheet's header row, by normalised heading; the rightmost wins.
class HeaderMap {
public:
    explicit HeaderMap(const XlsxStreamRow &headerRow)
    {
        for (const XlsxCell &cell : headerRow.cells) {
            const QString key = CoinImportService::normalizeHeader(cell.text);
            if (!key.isEmpty())
                m_columns.insert(key, cell.column);
        }
    }

    Field field(std::initializer_list<const char *> aliases) const
    {
        QList<int> columns;
        for (const char *alias : aliases) {
            // Aliases that differ only in punctuation, such as "OWN / NEED" and "OWN NEED",
            // normalise to one key and find the same column. An alias that heads no column is
            // dropped.
            const auto it = m_columns.constFind(CoinImportService::normalizeHeader(QString::fromLatin1(alias)));
            if (it != m_columns.constEnd())
                columns.append(it.value());
        }
        return Field(std::move(columns));
    }

private:
    QHash<QString, int> m_columns;
};

// A blank, unreadable, zero or negative count becomes 1 for an owned coin and 0 for any other. A
// count of 1 or more is kept whatever the status says, so the status must be normalised first.
qint64 quantityFor(const QString &text, const QString &status)
{
    const qint64 quantity = CoinImportService::intValue(text);
    if (quantity < 1)
        return status == u"Owned"_s ? 1 : 0;
    return quantity;
}

// The header rows are looked for in the first 25 rows of a sheet.
constexpr int kHeaderSearchRows = 25;

// The order of the headings is free and further columns are allowed; a single required heading
// missing rejects the row.
bool isHeaderRow(const XlsxStreamRow &row, const QStringList &requiredHeaders)
{
    QSet<QString> headings;
    for (const XlsxCell &cell : row.cells)
        headings.insert(CoinImportService::normalizeHeader(cell.text));
    for (const QString &required : requiredHeaders) {
        if (!headings.contains(CoinImportService::normalizeHeader(required)))
            return false;
    }
    return true;
}

// Streams a sheet: the first of its rows 1 to 25 that holds every required heading is the
// header row, given to onHeader; every row after it goes to onRow, one at a time, and is
// not kept. Returns whether a header row was found; when none was, *anyText (if given) says
// whether some row of the sheet holds text.
bool streamSheet(const XlsxWorkbook &workbook, const QString &name, const QStringList &requiredHeaders,
                 const std::function<void(const HeaderMap &)> &onHeader,
                 const std::function<void(const XlsxStreamRow &)> &onRow, bool *anyText = nullptr)
{
    bool found = false;
    bool text = false;
    workbook.readRows(name, [&](const XlsxStreamRow &row) {
        // The header is looked for only until it is found, so a later row that repeats the
        // headings arrives as data.
        if (found) {
            onRow(row);
            return true;
        }
        if (row.number <= kHeaderSearchRows && isHeaderRow(row, requiredHeaders)) {
            found = true;
            // The map lives only for this call. A receiver must take its Field objects from it
            // now, as they hold their own copies of the column numbers.
            onHeader(HeaderMap(row));
            return true;
        }
        // Title lines above the header count as text too, which is why the flag means something
        // only when no header was found. Without anyText, reading ends at row 25. With it, a sheet
        // that is blank so far is read on until the first text.
        text = text || !row.isBlank();
        // Past the search rows, read on only to learn whether the sheet holds any text.
        return row.number < kHeaderSearchRows || (anyText && !text);
    });
    if (anyText)
        *anyText = text;
    return found;
}

} // namespace

int CoinImportResult::ownedCount() const
{
    return countStatus(coins, u"Owned"_s);
}

int CoinImportResult::neededCount() const
{
    return countStatus(coins, u"Need"_s);
}

int CoinImportResult::untrackedCount() const
{
    return countStatus(coins, u"Untracked"_s);
}

// Reduces a heading to capitals, digits and "#", with one space for each run of anything else
// between them: " Description/Notes: " becomes "DESCRIPTION NOTES". The "#" is kept because it is
// a heading of its own on the storage sheet.
QString CoinImportService::normalizeHeader(const QString &text)
{
    const QString upper = text.trimmed().toUpper();
    QString out;
    out.reserve(upper.size());
    bool gap = false;
    for (const QChar c : upper) {
        if ((c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'#') {
            // The space is written only when another kept character follows, so none ends up at
            // the start or the end.
            if (gap && !out.isEmpty())
                out += u' ';
            gap = false;
            out += c;
        } else {
            gap = true;
        }
    }
    return out;
}

// Reads a whole number leniently: "1,250" gives 1250, "2.0" gives 2 and "-3.7" gives -3. Blank or
// unreadable text gives 0, so a caller cannot tell it from a real zero.
qint64 CoinImportService::intValue(const QString &text)
{
    if (text.trimmed().isEmpty())
        return 0;
    QString plain = text;
    plain.remove(u',');
    plain = plain.trimmed();
    bool ok = false;
    // Whole numbers are tried first because a double cannot hold every 64-bit value exactly.
    const qint64 whole = plain.toLongLong(&ok);
    if (ok)
        return whole;
    const double number = plain.toDouble(&ok);
    // The bound lies just under the largest 64-bit integer, about 9.22e18; converting a double
    // beyond that range would be undefined.
    if (!ok || !std::isfinite(number) || std::fabs(number) >= 9.2e18)
        return 0;
    return qint64(std::trunc(number));
}

// "$1,250.50" gives 1250.5. Blank or unreadable text gives no value, which keeps an unknown price
// apart from a price of 0.
std::optional<double> CoinImportService::moneyValue(const QString &text)
{
    QString plain = text;
    plain.remove(u'$');
    plain.remove(u',');
    plain = plain.trimmed();
    if (plain.isEmpty())
        return std::nullopt;
    bool ok = false;
    const double number = plain.toDouble(&ok);
    if (!ok || !std::isfinite(number))
        return std::nullopt;
    return number;
}

// The whole trimmed text must match, in any case: "x" is owned, but "owned 2" is not recognised.
// Blank and unknown texts count as untracked.
QString CoinImportService::normalizeStatus(const QString &text)
{
    const QString word = text.trimmed().toUpper();
    if (word == u"OWN"_s || word == u"OWNED"_s || word == u"YES"_s || word == u"X"_s)
        return u"Owned"_s;
    if (word == u"NEED"_s || word == u"WANT"_s || word == u"WANTED"_s)
        return u"Need"_s;
    return u"Untracked"_s;
}

// Rewords a denomination for the second library lookup in canonicalSeries: "Five-Cent" normalises
// to "FIVE CENT" and gives "5 Cent Nickel". An unlisted denomination comes back unchanged.
QString CoinImportService::denominationContext(const QString &denomination)
{
    const QString key = normalizeHeader(denomination);
    if (key == u"FIVE CENT"_s)
        return u"5 Cent Nickel"_s;
    if (key == u"TEN CENT"_s)
        return u"10 Cent Dime"_s;
    if (key == u"QUARTER"_s)
        return u"25 Cent Quarter"_s;
    if (key == u"HALF DOLLAR"_s)
        return u"50 Cent Half Dollar"_s;
    if (key == u"ONE DOLLAR"_s)
        return u"Dollar"_s;
    if (key == u"ONE CENT"_s)
        return u"Cent"_s;
    return denomination;
}

// Tries the series text alone, then the text with its denomination, then the alias table, and
// takes the first hit. An unknown series is kept as typed, merely trimmed, so no coin is lost for
// its name. Blank text and "none" give an empty series.
QString CoinImportService::canonicalSeries(const QString &series, const QString &denomination)
{
    const QString trimmed = series.trimmed();
    if (trimmed.isEmpty() || trimmed.toUpper() == u"NONE"_s)
        return QString();
    if (const CoinSeriesReference *found = CoinSeriesLibrary::find(trimmed))
        return found->name;
    // The denomination narrows down a text that names no series by itself: "Barber" with "Quarter"
    // is looked up as "Barber 25 Cent Quarter".
    if (const CoinSeriesReference *found = CoinSeriesLibrary::find(trimmed + u' ' + denominationContext(denomination)))
        return found->name;
    // The keys must be written as normalizeHeader would return them, or the lookup cannot hit:
    // "Susan B. Anthony Dollar" is found under "SUSAN B ANTHONY DOLLAR".
    static const QHash<QString, QString> aliases = {
        {u"LIBERTY FIVE CENT"_s, u"Liberty Head Nickels"_s},
        // The workbook's own spellings, FRIVE and SEATER included.
        {u"SHIELD FRIVE CENT"_s, u"Shield Nickels"_s},
        {u"BUFFALO NICKEL"_s, u"Buffalo Nickels"_s},
        {u"JEFFERSON NICKEL"_s, u"Jefferson Nickels"_s},
        {u"WALKING LIBERTY"_s, u"Walking Liberty Half Dollars"_s},
        {u"LIBERTY SEATER QUARTER"_s, u"Liberty Seated Quarters"_s},
        {u"NATIONAL PARK QUARTER"_s, u"America the Beautiful Quarters"_s},
        {u"NATIONAL PARKS QUARTER"_s, u"America the Beautiful Quarters"_s},
        {u"DC US TERRITORY QUARTER"_s, u"State & Territory Quarters"_s},
        {u"US WOMEN QUARTER"_s, u"American Women Quarters"_s},
        {u"INNOVATION DOLLAR"_s, u"American Innovation Dollars"_s},
        {u"SUSAN B ANTHONY DOLLAR"_s, u"Susan B. Anthony Dollars"_s},
        {u"3 CENT SILVER"_s, u"Three Cent Silver"_s},
        {u"3 CENT NICKEL"_s, u"Three Cent Nickel"_s},
    };
    if (const auto it = aliases.constFind(normalizeHeader(trimmed)); it != aliases.constEnd())
        return it.value();
    return trimmed;
}

// The tests run from the narrowest to the widest, since "Silver Proof Set" also contains "PROOF".
// Proof is tested before mint, so a text with both words is a proof set. A silver set without
// "PROOF" goes on to the mint test, and a text that matches nothing is kept trimmed.
QString CoinImportService::canonicalSetSeries(const QString &setSeries)
{
    const QString key = normalizeHeader(setSeries);
    if (key.contains(u"SILVER"_s) && key.contains(u"PROOF"_s))
        return u"Silver Proof Sets"_s;
    if (key.contains(u"PROOF"_s))
        return u"Proof Sets"_s;
    if (key.contains(u"MINT"_s) || key.contains(u"UNCIRCULATED"_s))
        return u"Mint Sets (Uncirculated)"_s;
    return setSeries.trimmed();
}

QList<ImportedCoin> CoinImportService::readMainList(const XlsxWorkbook &workbook)
{
    struct Fields {
        explicit Fields(const HeaderMap &h)
            : denomination(h.field({"DENOMINATION"})), series(h.field({"SERIES"})), year(h.field({"YEAR"})),
              mint(h.field({"MINT", "MINT MARK"})), variety(h.field({"VARIETY"})),
              status(h.field({"STATUS", "OWNED / NEED / UNTRACKED", "OWNED NEED UNTRACKED", "OWN / NEED / UNTRACKED",
                              "OWN NEED UNTRACKED", "OWN NEED"})),
              quantity(h.field({"QUANTITY OWNED", "QTY OWNED", "QUANTITY", "QTY"})),
              storage(h.field({"STORAGE LOCATION", "STORAGE", "LOCATION"})), grade(h.field({"GRADE"})),
              value(h.field({"VALUE", "ESTIMATED VALUE", "CURRENT VALUE"})),
              notes(h.field({"DESCRIPTION/NOTES", "NOTES", "NOTE"}))
        {}
        Field denomination, series, year, mint, variety, status, quantity, storage, grade, value, notes;
    };
    // Empty until the header row is met. streamSheet calls onHeader before the first onRow, so the
    // row handler may use it without a check.
    std::optional<Fields> fields;
    QList<ImportedCoin> coins;
    // A workbook repeats a few series texts over thousands of rows: each pair is looked up once.
    QHash<QPair<QString, QString>, QString> seriesNames;
    bool anyText = false;
    const bool found = streamSheet(
        workbook, u"Main List"_s, {u"DENOMINATION"_s, u"SERIES"_s, u"YEAR"_s},
        [&](const HeaderMap &headers) { fields.emplace(headers); },
        [&](const XlsxStreamRow &row) {
            const QString denomination = fields->denomination.value(row);
            const QString series = fields->series.value(row);
            const QString year = fields->year.value(row);
            // A row with nothing but, say, a status or a quantity is no coin and is skipped.
            if (denomination.isEmpty() && series.isEmpty() && year.isEmpty())
                return;
            ImportedCoin coin;
            coin.category = denomination;
            // The denomination is part of the key because it can change which series the same text
            // resolves to.
            const QPair<QString, QString> seriesKey(series, denomination);
            auto known = seriesNames.constFind(seriesKey);
            if (known == seriesNames.constEnd())
                known = seriesNames.insert(seriesKey, canonicalSeries(series, denomination));
            coin.series = known.value();
            coin.year = year;
            coin.mint = fields->mint.value(row);
            coin.variety = fields->variety.value(row);
            coin.status = normalizeStatus(fields->status.value(row));
            // Needs the status set just before: a blank quantity is 1 for "Owned" and 0 otherwise.
            coin.quantityOwned = quantityFor(fields->quantity.value(row), coin.status);
            coin.storageLocation = fields->storage.value(row);
            coin.grade = fields->grade.value(row);
            coin.value = moneyValue(fields->value.value(row));
            coin.notes = fields->notes.value(row);
            coins.append(std::move(coin));
        },
        &anyText);
    // A sheet without any text is an empty list, not a sheet without headings.
    if (!found && anyText)
        throw CoinImportError(u"Could not find the Main List column headers."_s);
    return coins;
}

// Reads the type binder as coins of one "Type Collection" series. The denomination and series of a
// row go into the variety, which tells the entries apart. A sheet without the headings gives an
// empty list, not an error as on the Main List.
QList<ImportedCoin> CoinImportService::readTypeBinder(const XlsxWorkbook &workbook)
{
    struct Fields {
        explicit Fields(const HeaderMap &h)
            : denomination(h.field({"DENOMINATION"})), series(h.field({"SERIES"})),
              yearInBook(h.field({"YEAR IN BOOK"})),
              // "STOAGE LOCTION" is the heading as the workbook spells it.
              storage(h.field({"STOAGE LOCTION", "STORAGE LOCATION", "STORAGE"})), grade(h.field({"GRADE"})),
              value(h.field({"VALUE"}))
        {}
        Field denomination, series, yearInBook, storage, grade, value;
    };
    std::optional<Fields> fields;
    QList<ImportedCoin> coins;
    streamSheet(
        workbook, u"Type Binder"_s, {u"DENOMINATION"_s, u"SERIES"_s, u"YEAR IN BOOK"_s},
        [&](const HeaderMap &headers) { fields.emplace(headers); },
        [&](const XlsxStreamRow &row) {
            const QString denomination = fields->denomination.value(row);
            const QString series = fields->series.value(row);
            const QString yearInBook = fields->yearInBook.value(row);
            if (denomination.isEmpty() && series.isEmpty() && yearInBook.isEmpty())
                return;
            // The word "empty" in the year column marks an open slot: it becomes a needed coin
            // with quantity 0 and no year. Any other text there, even a blank one, counts as one
            // owned coin.
            const bool empty = yearInBook.toUpper() == u"EMPTY"_s;
            ImportedCoin coin;
            coin.category = u"Type Collection"_s;
            coin.series = u"Type Collection"_s;
            coin.year = empty ? QString() : yearInBook;
            QStringList variety;
            if (!denomination.isEmpty())
                variety.append(denomination);
            if (!series.isEmpty())
                variety.append(series);
            // "Dime" and "Barber" give "Dime - Barber"; when one of them is blank, the other
            // stands alone without the dash.
            coin.variety = variety.join(u" - "_s);
            coin.status = empty ? u"Need"_s : u"Owned"_s;
            coin.quantityOwned = empty ? 0 : 1;
            coin.storageLocation = fields->storage.value(row);
            if (coin.storageLocation.isEmpty())
                coin.storageLocation = u"Type Binder"_s;
            coin.grade = fields->grade.value(row);
            coin.value = moneyValue(fields->value.value(row));
            coins.append(std::move(coin));
        });
    return coins;
}

// Reads the sets as coins of category "Sets". The packaging text becomes the notes; the grade and
// the value are not filled in from this sheet. Missing headings give an empty list.
QList<ImportedCoin> CoinImportService::readSets(const XlsxWorkbook &workbook)
{
    struct Fields {
        explicit Fields(const HeaderMap &h)
            : year(h.field({"YEAR"})), setSeries(h.field({"SET SERIES"})), mint(h.field({"MINT", "MINT MARK"})),
              variety(h.field({"VARIETY"})),
              status(h.field({"OWN / NEED / UNTRACKED", "OWN NEED UNTRACKED", "STATUS"})),
              quantity(h.field({"QUANTITY OWNED", "QTY OWNED", "QUANTITY", "QTY"})),
              storage(h.field({"STORAGE LOCATION", "STORAGE", "LOCATION"})),
              packaging(h.field({"OGP"})) // the original packaging column
        {}
        Field year, setSeries, mint, variety, status, quantity, storage, packaging;
    };
    std::optional<Fields> fields;
    QList<ImportedCoin> coins;
    streamSheet(
        workbook, u"Sets"_s, {u"SET SERIES"_s, u"YEAR"_s}, [&](const HeaderMap &headers) { fields.emplace(headers); },
        [&](const XlsxStreamRow &row) {
            const QString year = fields->year.value(row);
            const QString setSeries = fields->setSeries.value(row);
            if (year.isEmpty() && setSeries.isEmpty())
                return;
            ImportedCoin coin;
            coin.category = u"Sets"_s;
            coin.series = canonicalSetSeries(setSeries);
            coin.year = year;
            coin.mint = fields->mint.value(row);
            coin.variety = fields->variety.value(row);
            coin.status = normalizeStatus(fields->status.value(row));
            coin.quantityOwned = quantityFor(fields->quantity.value(row), coin.status);
            coin.storageLocation = fields->storage.value(row);
            coin.notes = fields->packaging.value(row);
            coins.append(std::move(coin));
        });
    return coins;
}

// Reads the albums and bins. The number stays text, so an entry such as "A-12" survives, and
// missing headings give an empty list.
QList<StorageLocationImport> CoinImportService::readStorage(const XlsxWorkbook &workbook)
{
    struct Fields {
        explicit Fields(const HeaderMap &h)
            : number(h.field({"NUMBER", "NO", "#"})),
              title(h.field({"TITLE/SERIES", "TITLE SERIES", "TITLE", "SERIES"})), brand(h.field({"BRAND"})),
              color(h.field({"COLOR"})), year(h.field({"YEAR", "YEARS"})), notes(h.field({"NOTES", "NOTE"}))
        {}
        Field number, title, brand, color, year, notes;
    };
    std::optional<Fields> fields;
    QList<StorageLocationImport> locations;
    streamSheet(
        workbook, u"Albums-Bins"_s, {u"NUMBER"_s}, [&](const HeaderMap &headers) { fields.emplace(headers); },
        [&](const XlsxStreamRow &row) {
            StorageLocationImport location;
            location.number = fields->number.value(row);
            location.title = fields->title.value(row);
            // A number or a title is enough to keep a row; one that has only a brand, color, year
            // or notes is dropped.
            if (location.number.isEmpty() && location.title.isEmpty())
                return;
            location.brand = fields->brand.value(row);
            location.color = fields->color.value(row);
            location.year = fields->year.value(row);
            location.notes = fields->notes.value(row);
            locations.append(std::move(location));
        });
    return locations;
}

// Refuses a workbook without a "Main List" and reads the other sheets only where they exist. The
// coins are joined in the order main list, type binder, sets. That order matters to a later merge,
// where the last of several entries with the same key wins.
CoinImportResult CoinImportService::readWorkbookBytes(const QString &fileName, const QByteArray &bytes)
{
    const XlsxWorkbook workbook = XlsxWorkbook::fromBytes(bytes);
    const QString mainList = u"Main List"_s;
    if (!workbook.hasSheet(mainList))
        throw CoinImportError(u"The workbook does not contain a \"Main List\" sheet."_s);
    CoinImportResult result;
    result.fileName = fileName;
    result.coins = readMainList(workbook);
    if (workbook.hasSheet(u"Type Binder"_s))
        result.coins += readTypeBinder(workbook);
    if (workbook.hasSheet(u"Sets"_s))
        result.coins += readSets(workbook);
    if (workbook.hasSheet(u"Albums-Bins"_s))
        result.storageLocations = readStorage(workbook);
    return result;
}

// An empty path and a file that cannot be opened throw different error types. The file is read
// into memory whole, and the result carries only its name, without the folder.
CoinImportResult CoinImportService::readWorkbook(const QString &path)
{
    if (path.isEmpty())
        throw CoinImportError(u"Could not access the selected workbook."_s);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw StateError(u"The workbook %1 cannot be read: %2"_s.arg(path, file.errorString()));
    return readWorkbookBytes(QFileInfo(path).fileName(), file.readAll());
}
