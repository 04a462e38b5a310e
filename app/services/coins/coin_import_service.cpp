#include "services/coins/coin_import_service.h"

#include "core/errors.h"
#include "services/coins/coin_series_library.h"
#include "services/coins/xlsx_workbook.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <cmath>
#include <initializer_list>

using namespace Qt::StringLiterals;

namespace {

int countStatus(const QList<ImportedCoin> &coins, const QString &status)
{
    int count = 0;
    for (const ImportedCoin &coin : coins)
        count += coin.status == status ? 1 : 0;
    return count;
}

// The columns of a sheet's header row, by normalised heading; the rightmost wins.
class HeaderMap {
public:
    explicit HeaderMap(const QStringList &headerRow)
    {
        for (int column = 0; column < headerRow.size(); ++column) {
            const QString key = CoinImportService::normalizeHeader(headerRow.at(column));
            if (!key.isEmpty())
                m_columns.insert(key, column);
        }
    }

    // The cell of the first alias whose heading exists and whose column the row reaches,
    // even when that cell is empty; the empty text when no alias applies.
    QString value(const QStringList &row, std::initializer_list<const char *> aliases) const
    {
        for (const char *alias : aliases) {
            const auto it = m_columns.constFind(normalizedAlias(alias));
            if (it == m_columns.constEnd() || it.value() >= row.size())
                continue;
            return row.at(it.value()).trimmed();
        }
        return QString();
    }

private:
    // The aliases are literals: each is normalised once per thread, not once per row.
    static const QString &normalizedAlias(const char *alias)
    {
        thread_local QHash<const char *, QString> cache;
        auto it = cache.find(alias);
        if (it == cache.end())
            it = cache.insert(alias, CoinImportService::normalizeHeader(QString::fromLatin1(alias)));
        return it.value();
    }

    QHash<QString, int> m_columns;
};

qint64 quantityFor(const QString &text, const QString &status)
{
    const qint64 quantity = CoinImportService::intValue(text);
    if (quantity < 1)
        return status == u"Owned"_s ? 1 : 0;
    return quantity;
}

bool isBlankRow(const QStringList &row)
{
    for (const QString &cell : row) {
        if (!cell.trimmed().isEmpty())
            return false;
    }
    return true;
}

bool isBlankSheet(const XlsxSheet &sheet)
{
    for (const XlsxRow &row : sheet.rows) {
        if (!isBlankRow(row.cells))
            return false;
    }
    return true;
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

QString CoinImportService::normalizeHeader(const QString &text)
{
    const QString upper = text.trimmed().toUpper();
    QString out;
    out.reserve(upper.size());
    bool gap = false;
    for (const QChar c : upper) {
        if ((c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'#') {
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

qint64 CoinImportService::intValue(const QString &text)
{
    if (text.trimmed().isEmpty())
        return 0;
    QString plain = text;
    plain.remove(u',');
    plain = plain.trimmed();
    bool ok = false;
    const qint64 whole = plain.toLongLong(&ok);
    if (ok)
        return whole;
    const double number = plain.toDouble(&ok);
    if (!ok || !std::isfinite(number) || std::fabs(number) >= 9.2e18)
        return 0;
    return qint64(std::trunc(number));
}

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

QString CoinImportService::normalizeStatus(const QString &text)
{
    const QString word = text.trimmed().toUpper();
    if (word == u"OWN"_s || word == u"OWNED"_s || word == u"YES"_s || word == u"X"_s)
        return u"Owned"_s;
    if (word == u"NEED"_s || word == u"WANT"_s || word == u"WANTED"_s)
        return u"Need"_s;
    return u"Untracked"_s;
}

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

QString CoinImportService::canonicalSeries(const QString &series, const QString &denomination)
{
    const QString trimmed = series.trimmed();
    if (trimmed.isEmpty() || trimmed.toUpper() == u"NONE"_s)
        return QString();
    if (const CoinSeriesReference *found = CoinSeriesLibrary::find(trimmed))
        return found->name;
    if (const CoinSeriesReference *found = CoinSeriesLibrary::find(trimmed + u' ' + denominationContext(denomination)))
        return found->name;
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

int CoinImportService::findHeaderRow(const XlsxSheet &sheet, const QStringList &requiredHeaders)
{
    // The headings are looked for in the first 25 rows of the sheet.
    for (int index = 0; index < sheet.rows.size() && sheet.rows.at(index).number <= 25; ++index) {
        QSet<QString> headings;
        for (const QString &cell : sheet.rows.at(index).cells)
            headings.insert(normalizeHeader(cell));
        bool all = true;
        for (const QString &required : requiredHeaders)
            all = all && headings.contains(normalizeHeader(required));
        if (all)
            return index;
    }
    return -1;
}

QList<ImportedCoin> CoinImportService::readMainList(const XlsxSheet &sheet)
{
    if (isBlankSheet(sheet))
        return {};
    const int headerRow = findHeaderRow(sheet, {u"DENOMINATION"_s, u"SERIES"_s, u"YEAR"_s});
    if (headerRow < 0)
        throw CoinImportError(u"Could not find the Main List column headers."_s);
    const HeaderMap headers(sheet.rows.at(headerRow).cells);
    QList<ImportedCoin> coins;
    // A workbook repeats a few series texts over thousands of rows: each pair is looked up once.
    QHash<QPair<QString, QString>, QString> seriesNames;
    for (int index = headerRow + 1; index < sheet.rows.size(); ++index) {
        const QStringList &row = sheet.rows.at(index).cells;
        const QString denomination = headers.value(row, {"DENOMINATION"});
        const QString series = headers.value(row, {"SERIES"});
        const QString year = headers.value(row, {"YEAR"});
        if (denomination.isEmpty() && series.isEmpty() && year.isEmpty())
            continue;
        ImportedCoin coin;
        coin.category = denomination;
        const QPair<QString, QString> seriesKey(series, denomination);
        auto known = seriesNames.constFind(seriesKey);
        if (known == seriesNames.constEnd())
            known = seriesNames.insert(seriesKey, canonicalSeries(series, denomination));
        coin.series = known.value();
        coin.year = year;
        coin.mint = headers.value(row, {"MINT", "MINT MARK"});
        coin.variety = headers.value(row, {"VARIETY"});
        coin.status = normalizeStatus(headers.value(row, {"STATUS", "OWNED / NEED / UNTRACKED", "OWNED NEED UNTRACKED",
                                                          "OWN / NEED / UNTRACKED", "OWN NEED UNTRACKED", "OWN NEED"}));
        coin.quantityOwned = quantityFor(headers.value(row, {"QUANTITY OWNED", "QTY OWNED", "QUANTITY", "QTY"}),
                                         coin.status);
        coin.storageLocation = headers.value(row, {"STORAGE LOCATION", "STORAGE", "LOCATION"});
        coin.grade = headers.value(row, {"GRADE"});
        coin.value = moneyValue(headers.value(row, {"VALUE", "ESTIMATED VALUE", "CURRENT VALUE"}));
        coin.notes = headers.value(row, {"DESCRIPTION/NOTES", "NOTES", "NOTE"});
        coins.append(std::move(coin));
    }
    return coins;
}

QList<ImportedCoin> CoinImportService::readTypeBinder(const XlsxSheet &sheet)
{
    const int headerRow = findHeaderRow(sheet, {u"DENOMINATION"_s, u"SERIES"_s, u"YEAR IN BOOK"_s});
    if (headerRow < 0)
        return {};
    const HeaderMap headers(sheet.rows.at(headerRow).cells);
    QList<ImportedCoin> coins;
    // A workbook repeats a few series texts over thousands of rows: each pair is looked up once.
    QHash<QPair<QString, QString>, QString> seriesNames;
    for (int index = headerRow + 1; index < sheet.rows.size(); ++index) {
        const QStringList &row = sheet.rows.at(index).cells;
        const QString denomination = headers.value(row, {"DENOMINATION"});
        const QString series = headers.value(row, {"SERIES"});
        const QString yearInBook = headers.value(row, {"YEAR IN BOOK"});
        if (denomination.isEmpty() && series.isEmpty() && yearInBook.isEmpty())
            continue;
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
        coin.variety = variety.join(u" - "_s);
        coin.status = empty ? u"Need"_s : u"Owned"_s;
        coin.quantityOwned = empty ? 0 : 1;
        // "STOAGE LOCTION" is the heading as the workbook spells it.
        coin.storageLocation = headers.value(row, {"STOAGE LOCTION", "STORAGE LOCATION", "STORAGE"});
        if (coin.storageLocation.isEmpty())
            coin.storageLocation = u"Type Binder"_s;
        coin.grade = headers.value(row, {"GRADE"});
        coin.value = moneyValue(headers.value(row, {"VALUE"}));
        coins.append(std::move(coin));
    }
    return coins;
}

QList<ImportedCoin> CoinImportService::readSets(const XlsxSheet &sheet)
{
    const int headerRow = findHeaderRow(sheet, {u"SET SERIES"_s, u"YEAR"_s});
    if (headerRow < 0)
        return {};
    const HeaderMap headers(sheet.rows.at(headerRow).cells);
    QList<ImportedCoin> coins;
    for (int index = headerRow + 1; index < sheet.rows.size(); ++index) {
        const QStringList &row = sheet.rows.at(index).cells;
        const QString year = headers.value(row, {"YEAR"});
        const QString setSeries = headers.value(row, {"SET SERIES"});
        if (year.isEmpty() && setSeries.isEmpty())
            continue;
        ImportedCoin coin;
        coin.category = u"Sets"_s;
        coin.series = canonicalSetSeries(setSeries);
        coin.year = year;
        coin.mint = headers.value(row, {"MINT", "MINT MARK"});
        coin.variety = headers.value(row, {"VARIETY"});
        coin.status = normalizeStatus(headers.value(row, {"OWN / NEED / UNTRACKED", "OWN NEED UNTRACKED", "STATUS"}));
        coin.quantityOwned = quantityFor(headers.value(row, {"QUANTITY OWNED", "QTY OWNED", "QUANTITY", "QTY"}),
                                         coin.status);
        coin.storageLocation = headers.value(row, {"STORAGE LOCATION", "STORAGE", "LOCATION"});
        coin.notes = headers.value(row, {"OGP"}); // the original packaging column
        coins.append(std::move(coin));
    }
    return coins;
}

QList<StorageLocationImport> CoinImportService::readStorage(const XlsxSheet &sheet)
{
    const int headerRow = findHeaderRow(sheet, {u"NUMBER"_s});
    if (headerRow < 0)
        return {};
    const HeaderMap headers(sheet.rows.at(headerRow).cells);
    QList<StorageLocationImport> locations;
    for (int index = headerRow + 1; index < sheet.rows.size(); ++index) {
        const QStringList &row = sheet.rows.at(index).cells;
        StorageLocationImport location;
        location.number = headers.value(row, {"NUMBER", "NO", "#"});
        location.title = headers.value(row, {"TITLE/SERIES", "TITLE SERIES", "TITLE", "SERIES"});
        if (location.number.isEmpty() && location.title.isEmpty())
            continue;
        location.brand = headers.value(row, {"BRAND"});
        location.color = headers.value(row, {"COLOR"});
        location.year = headers.value(row, {"YEAR", "YEARS"});
        location.notes = headers.value(row, {"NOTES", "NOTE"});
        locations.append(std::move(location));
    }
    return locations;
}

CoinImportResult CoinImportService::readWorkbookBytes(const QString &fileName, const QByteArray &bytes)
{
    const XlsxWorkbook workbook = XlsxWorkbook::fromBytes(bytes);
    const QString mainList = u"Main List"_s;
    if (!workbook.hasSheet(mainList))
        throw CoinImportError(u"The workbook does not contain a \"Main List\" sheet."_s);
    CoinImportResult result;
    result.fileName = fileName;
    result.coins = readMainList(workbook.sheet(mainList));
    if (workbook.hasSheet(u"Type Binder"_s))
        result.coins += readTypeBinder(workbook.sheet(u"Type Binder"_s));
    if (workbook.hasSheet(u"Sets"_s))
        result.coins += readSets(workbook.sheet(u"Sets"_s));
    if (workbook.hasSheet(u"Albums-Bins"_s))
        result.storageLocations = readStorage(workbook.sheet(u"Albums-Bins"_s));
    return result;
}

CoinImportResult CoinImportService::readWorkbook(const QString &path)
{
    if (path.isEmpty())
        throw CoinImportError(u"Could not access the selected workbook."_s);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw StateError(u"The workbook %1 cannot be read: %2"_s.arg(path, file.errorString()));
    return readWorkbookBytes(QFileInfo(path).fileName(), file.readAll());
}
