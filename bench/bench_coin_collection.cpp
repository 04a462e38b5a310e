// The coin collection's hot paths, each against a plain baseline doing the same work:
//  - reading a workbook of 20,000 coin rows, against a plain unzip and XML pass over the
//    same file (QuaZip and QXmlStreamReader, no interpretation); both count the rows;
//  - reading a small workbook whose sheet inflates to about 53 MB of one-cell rows, against
//    the same plain pass, with the peak memory the read takes per row;
//  - planning the merge of 20,000 workbook coins into 20,000 stored ones, against a plain
//    std::unordered_map merge; both give the same list;
//  - the whole merge into the catalog (copy, read, write), reported on its own;
//  - grouping 20,000 coins into the reference series, against a loop over exact names;
//  - the coin list's search over 20,000 coins, against the same statement on raw sqlite3;
//  - the explorer page's first paint over 20,000 coins;
//  - the catalog copy taken before a status change or save, on a catalog of about 200 MB,
//    against a plain file copy of the catalog.
// Each measured row carries its time over the baseline's as "ratio".

#include "bench_report.h"
#include "core/async.h"
#include "core/sql/sql_factory.h"
#include "core/standard_folders.h"
#include "database/coin_store.h"
#include "database/database_copy_store.h"
#include "database/database_helper.h"
#include "screens/coins/coin_series_explorer_screen.h"
#include "screens/coins/coin_series_explorer_state.h"
#include "services/coins/coin_collection_import.h"
#include "services/coins/coin_import_service.h"
#include "services/coins/coin_series_library.h"
#include "services/coins/xlsx_workbook.h"

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <string>
#include <unordered_map>

namespace {

// Rows for the merge, grouping, search and explorer benchmarks and for the ordinary workbook. Each
// baseline and the benchmark compared with it are built from this same count, so their times can
// be divided by one another.
constexpr int kCoins = 20000;

// The folder is made on first use, which is in main before the benchmarks run, and QTemporaryDir
// deletes it with its contents when statics are destroyed at exit. The catalog, its copies and the
// plain file copy are meant to live under it.
QTemporaryDir &workDir()
{
    static QTemporaryDir dir;
    return dir;
}

// The grouping benchmarks dereference what CoinSeriesLibrary::find returns for each of these names
// without checking it, so a name added here must be one the library can find.
const char *const kSeries[] = {"Morgan",
                               "Peace",
                               "Mercury Dime",
                               "Buffalo",
                               "Walking Liberty",
                               "Lincoln Wheat",
                               "Indian Head",
                               "Barber Quarter",
                               "Kennedy",
                               "Jefferson Nickel",
                               "Roosevelt Dime",
                               "Franklin Half",
                               "Standing Liberty Quarter",
                               "Eisenhower Dollar"};
constexpr int kSeriesCount = int(std::size(kSeries));

// Builds coin i from i alone, so two runs or two lists with the same salt are identical. Year
// comes from i % 225 and variety from i / 225, which together give i back, so no two coins of one
// list share both. With salt 0, coin 500 has year 1800 + 50 = 1850 and variety V2, mint "" and
// status Untracked (500 % 3 is 2). The salt only shifts the variety number: salt 50 makes that
// coin V52.
ImportedCoin makeCoin(int i, int salt)
{
    ImportedCoin coin;
    coin.category = QStringLiteral("Dollar");
    coin.series = QString::fromLatin1(kSeries[i % kSeriesCount]);
    coin.year = QString::number(1800 + i % 225);
    coin.mint = QString::fromLatin1(i % 3 == 0 ? "S" : i % 3 == 1 ? "D" : "");
    coin.variety = QStringLiteral("V%1").arg(i / 225 + salt);
    coin.status = QString::fromLatin1(i % 3 == 0 ? "Owned" : i % 3 == 1 ? "Need" : "Untracked");
    coin.storageLocation = QStringLiteral("Album %1").arg(i % 40);
    coin.notes = QStringLiteral("note %1").arg(i);
    return coin;
}

QList<ImportedCoin> coins(int count, int salt)
{
    QList<ImportedCoin> list;
    for (int i = 0; i < count; ++i)
        list.append(makeCoin(i, salt));
    return list;
}

// ---------------------------------------------------------------- the workbook

void addEntry(QuaZip &zip, const QString &name, const QByteArray &bytes)
{
    QuaZipFile file(&zip);
    file.open(QIODevice::WriteOnly, QuaZipNewInfo(name));
    file.write(bytes);
    file.close();
}

// The workbook part and its relations of a workbook whose one sheet is "Main List".
void addMainListWorkbook(QuaZip &zip)
{
    // The three names have to agree: the sheet's r:id is looked up in the relations part, and its
    // Target, relative to xl/, leads to xl/worksheets/sheet1.xml. Both workbook builders write
    // their sheet under exactly that entry name.
    addEntry(zip, QStringLiteral("xl/workbook.xml"),
             "<?xml version=\"1.0\"?><workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
             "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets>"
             "<sheet name=\"Main List\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>");
    addEntry(zip, QStringLiteral("xl/_rels/workbook.xml.rels"),
             "<?xml version=\"1.0\"?><Relationships "
             "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship Id=\"rId1\" "
             "Target=\"worksheets/sheet1.xml\"/></Relationships>");
}

// Built once, on the first call, and kept for the whole run, so the plain pass and the reader get
// the very same bytes and neither pays for making them inside its timed span.
const QByteArray &workbookBytes()
{
    static const QByteArray bytes = [] {
        QStringList shared;
        QHash<QString, int> index;
        // Returns the place of a text in the shared string table, adding it on first sight. Cells
        // store this number in place of the text, and since the list only grows, a number handed
        // out earlier stays right. "Dollar" is stored once and referred to by all 20,000 coin
        // rows.
        const auto s = [&](const QString &text) {
            auto it = index.constFind(text);
            if (it != index.constEnd())
                return it.value();
            shared.append(text);
            index.insert(text, int(shared.size() - 1));
            return int(shared.size() - 1);
        };
        QString sheet = QStringLiteral(
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><worksheet "
            "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>");
        const QStringList header = {"Denomination", "Series",           "Year",  "Mint",  "Variety", "Status",
                                    "Qty",          "Storage Location", "Grade", "Value", "Notes"};
        // Writes one row whose cells all refer to shared strings (t="s"). The column letter is 'A'
        // plus the cell's position, so this works for up to 26 cells; the 11 headers take A to K.
        const auto row = [&](int number, const QStringList &cells) {
            sheet += QStringLiteral("<row r=\"%1\">").arg(number);
            for (int c = 0; c < cells.size(); ++c)
                sheet += QStringLiteral("<c r=\"%1%2\" t=\"s\"><v>%3</v></c>")
                             .arg(QChar(u'A' + c))
                             .arg(number)
                             .arg(s(cells[c]));
            sheet += QStringLiteral("</row>");
        };
        row(1, header);
        for (int i = 0; i < kCoins; ++i) {
            const ImportedCoin c = makeCoin(i, 0);
            // The header holds row 1, so coin i goes to row i + 2 and the last coin to row 20,001.
            // The cells must keep the order of the header list above, since only the column letter
            // ties a value to its heading.
            row(i + 2, {c.category, c.series, c.year, c.mint, c.variety, c.status, QString::number(1 + i % 3),
                        c.storageLocation, QStringLiteral("MS6%1").arg(i % 10), QStringLiteral("$%1.50").arg(i % 500),
                        c.notes});
        }
        sheet += QStringLiteral("</sheetData></worksheet>");
        QString strings = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><sst "
                                         "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">");
        // The strings part can be written only after all the rows, because building the rows is
        // what fills the table. The texts are escaped here, as a bare & or < would break the XML;
        // the sheet itself holds only numbers for them.
        for (const QString &text : shared)
            strings += QStringLiteral("<si><t>%1</t></si>").arg(text.toHtmlEscaped());
        strings += QStringLiteral("</sst>");
        QByteArray out;
        QBuffer buffer(&out);
        QuaZip zip(&buffer);
        zip.open(QuaZip::mdCreate);
        addMainListWorkbook(zip);
        addEntry(zip, QStringLiteral("xl/sharedStrings.xml"), strings.toUtf8());
        addEntry(zip, QStringLiteral("xl/worksheets/sheet1.xml"), sheet.toUtf8());
        // Closing writes the zip's central directory, without which the archive can't be opened,
        // so it has to happen before the bytes are returned.
        zip.close();
        return out;
    }();
    return bytes;
}

// Unzips every part and reads each one through to its end; counts the sheet's rows.
int plainPass(const QByteArray &bytes)
{
    // QBuffer wants a pointer to a non-const array. This copy shares its data with the original,
    // so it costs next to nothing.
    QByteArray data = bytes;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QuaZip zip(&buffer);
    zip.open(QuaZip::mdUnzip);
    int rows = 0;
    for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile()) {
        const QString name = zip.getCurrentFileName();
        QuaZipFile file(&zip);
        file.open(QIODevice::ReadOnly);
        const QByteArray content = file.readAll();
        file.close();
        QXmlStreamReader xml(content);
        // atEnd() also turns true on a parse error, so a malformed part ends the loop early and
        // shows up as a lower row count. Every part is parsed to its end, but rows are counted
        // only in entries under a worksheets folder. The header row is counted too.
        while (!xml.atEnd()) {
            if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == u"row"
                && name.contains(QLatin1String("worksheets")))
                ++rows;
        }
    }
    return rows;
}

// Seconds per pass of the latest plain pass, left here for the reader benchmark that runs after
// it. Both the ordinary and the long workbook use this one variable, so each plain pass must run
// directly before its own reader. It stays 0 if no plain pass ran, for example under a benchmark
// filter, and the readers then print no ratio.
double g_plainSeconds = 0;

void BM_WorkbookPlainPass(benchmark::State &state)
{
    const QByteArray &bytes = workbookBytes();
    double total = 0;
    for (auto _ : state) {
        // The time is also kept by hand, next to the library's own timing, because the next
        // benchmark needs the figure as a plain number to form its ratio.
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(plainPass(bytes));
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    g_plainSeconds = total / double(state.iterations());
}

void BM_WorkbookRead(benchmark::State &state)
{
    const QByteArray &bytes = workbookBytes();
    double total = 0;
    int read = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        // The result is a temporary, so freeing it falls inside the timed span, as the plain
        // pass's own buffers do.
        read = int(CoinImportService::readWorkbookBytes(QStringLiteral("bench.xlsx"), bytes).coins.size());
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    // The plain pass counts the header row and the reader returns only coins, hence the + 1:
    // 20,000 coins against 20,001 rows. This runs after the loop, so it adds nothing to the
    // hand-kept time.
    if (read + 1 != plainPass(bytes)) {
        state.SkipWithError("the reader and the plain pass counted different rows");
        return;
    }
    if (g_plainSeconds > 0) {
        state.counters["ratio"] = (total / double(state.iterations())) / g_plainSeconds;
        bench::printBaseline("BM_WorkbookRead", "a plain unzip and XML pass over the same workbook");
        bench::printRatio("BM_WorkbookRead", (total / double(state.iterations())) / g_plainSeconds, 1.5);
        bench::printTime("BM_WorkbookRead", total / double(state.iterations()), 1.0);
    }
}

// ---------------------------------------------------------------- the long sheet

// A small file whose "Main List" inflates to about 53 MB: the header row, then a row for
// every row number the format allows, each with one cell. With a stray mark in a column the
// import does not read (kind 0) no row gives an entry; with a year alone (kind 1) each row
// gives one, so what stays is the entries themselves.
constexpr int kLongRows = XlsxWorkbook::kMaxRows - 1;

// The kind is used directly as an index, so it must be 0 or 1. Each workbook is built on its first
// request, an empty array meaning it is still to be made, and the reference returned stays good
// for the rest of the run.
const QByteArray &longSheetBytes(int kind)
{
    static QByteArray made[2];
    QByteArray &bytes = made[kind];
    if (!bytes.isEmpty())
        return bytes;
    QBuffer buffer(&bytes);
    QuaZip zip(&buffer);
    zip.open(QuaZip::mdCreate);
    addMainListWorkbook(zip);
    QuaZipFile file(&zip);
    file.open(QIODevice::WriteOnly, QuaZipNewInfo(QStringLiteral("xl/worksheets/sheet1.xml")));
    // The header texts are inline strings, so this workbook needs no shared strings part. Only
    // columns A to C get a heading.
    file.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?><worksheet "
               "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>"
               "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>Denomination</t></is></c>"
               "<c r=\"B1\" t=\"inlineStr\"><is><t>Series</t></is></c>"
               "<c r=\"C1\" t=\"inlineStr\"><is><t>Year</t></is></c></row>");
    QByteArray chunk;
    for (int number = 2; number <= kLongRows + 1; ++number) {
        const QByteArray at = QByteArray::number(number);
        // Kind 0 puts its cell in column Z, which has no heading. Kind 1 uses column C, under
        // "Year", with years from 1800 to 2024: row 2 holds 1802 and row 225 holds 1800.
        if (kind == 0) {
            chunk.append("<row r=\"").append(at).append("\"><c r=\"Z").append(at);
            chunk.append("\"><v>1</v></c></row>");
        } else {
            chunk.append("<row r=\"").append(at).append("\"><c r=\"C").append(at);
            chunk.append("\"><v>").append(QByteArray::number(1800 + number % 225)).append("</v></c></row>");
        }
        // Rows are handed to the compressor about a mebibyte at a time, so the inflated sheet is
        // never held whole while the workbook is being made. What is left below that size is
        // written after the loop.
        if (chunk.size() > (1 << 20)) {
            file.write(chunk);
            chunk.clear();
        }
    }
    file.write(chunk);
    file.write("</sheetData></worksheet>");
    file.close();
    zip.close();
    return bytes;
}

// The process's resident memory in kB: "VmRSS" now, or "VmHWM", its peak since the last reset.
qint64 residentKilobytes(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field)) + 1).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

// Writing 5 to clear_refs makes Linux set the peak (VmHWM) back to the current resident size.
// Without it the peak would still include earlier work, such as building the workbooks, and say
// nothing about the read.
void resetPeakResident()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

void BM_LongSheetPlainPass(benchmark::State &state)
{
    const QByteArray &bytes = longSheetBytes(int(state.range(0)));
    double total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(plainPass(bytes));
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["file_kB"] = double(bytes.size()) / 1024.0;
    g_plainSeconds = total / double(state.iterations());
}

void BM_LongSheetRead(benchmark::State &state)
{
    const int kind = int(state.range(0));
    const QByteArray &bytes = longSheetBytes(kind);
    double total = 0;
    qint64 entries = -1;
    qint64 peakKilobytes = 0;
    for (auto _ : state) {
        // The starting size is taken before the peak is reset and the read begins, so the
        // difference below is what the read added at its highest point, including the result it
        // returns.
        const qint64 before = residentKilobytes("VmRSS:");
        resetPeakResident();
        const auto start = std::chrono::steady_clock::now();
        {
            // The result lives in a block of its own so that the clock is stopped before it is
            // destroyed: freeing up to a million or so entries is left out of the hand-kept time.
            // It is gone before the next pass takes its starting size.
            const CoinImportResult result = CoinImportService::readWorkbookBytes(QStringLiteral("long.xlsx"), bytes);
            entries = result.coins.size();
            total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            // The largest pass counts. Memory the allocator keeps from an earlier pass is already
            // in the next pass's starting size, which can make later differences smaller.
            peakKilobytes = std::max(peakKilobytes, residentKilobytes("VmHWM:") - before);
        }
    }
    const double seconds = total / double(state.iterations());
    // Stray cells must give no entries at all, and years must give one for each data row, so a
    // reader that skips or invents rows fails here and prints no figures.
    const qint64 expected = kind == 0 ? 0 : kLongRows;
    if (entries != expected) {
        state.SkipWithError("the reader gave a wrong number of entries");
        return;
    }
    const double bytesPerRow = double(peakKilobytes) * 1024.0 / double(kLongRows);
    state.counters["peak_MB"] = double(peakKilobytes) / 1024.0;
    state.counters["bytes_per_row"] = bytesPerRow;
    const std::string name = kind == 0 ? "BM_LongSheetRead/stray cells" : "BM_LongSheetRead/years";
    bench::printBaseline(name, "a plain unzip and XML pass over the same workbook (the sheet held whole)");
    if (g_plainSeconds > 0)
        bench::printRatio(name, seconds / g_plainSeconds, 1.5);
    bench::printTime(name, seconds, 1.5);
    // Rows that give no entry leave nothing behind; with an entry a row costs what the entry
    // holds (the result itself: no target on that).
    if (kind == 0) {
        std::printf("%s: peak %.1f MB above the start, %.0f bytes a row (target: under 16) %s; load %.2f\n",
                    name.c_str(), double(peakKilobytes) / 1024.0, bytesPerRow,
                    bytesPerRow < 16 ? "meets the target" : "MISSES the target", bench::loadAverage());
    } else {
        // sizeof covers only the fields themselves; text that the strings hold on the heap comes
        // on top, so the measured bytes a row can be higher.
        std::printf("%s: peak %.1f MB above the start, %.0f bytes a row, an entry's own fields being %zu (no "
                    "target: the entries are the result); load %.2f\n",
                    name.c_str(), double(peakKilobytes) / 1024.0, bytesPerRow, sizeof(ImportedCoin),
                    bench::loadAverage());
    }
    // Pushes the line out at once, so that it keeps its place among the benchmark's output when
    // stdout is redirected to a file and buffered.
    std::fflush(stdout);
}

// ---------------------------------------------------------------- the merge

QList<ImportedCoin> baselineMerge(const QList<ImportedCoin> &workbook, const QList<ImportedCoin> &existing)
{
    std::unordered_map<std::string, std::size_t> places;
    QList<ImportedCoin> out;
    // Two coins are the same when these five fields match after trimming and lowercasing. The bar
    // between fields keeps "ab" + "c" apart from "a" + "bc".
    const auto key = [](const ImportedCoin &c) {
        return (c.category.trimmed().toLower() + u'|' + c.series.trimmed().toLower() + u'|' + c.year.trimmed().toLower()
                + u'|' + c.mint.trimmed().toLower() + u'|' + c.variety.trimmed().toLower())
            .toStdString();
    };
    for (const QList<ImportedCoin> *list : {&workbook, &existing}) {
        for (const ImportedCoin &c : *list) {
            // The size of the list before appending is the index the new coin will get. An index
            // is stored and not a pointer, because appending may move the list's elements.
            auto [it, inserted] = places.emplace(key(c), std::size_t(out.size()));
            if (inserted)
                out.append(c);
            else
                out[qsizetype(it->second)] = c;
        }
    }
    return out;
}

// Seconds per baseline merge, read by BM_MergePlan, which must therefore run later and on lists
// made with the same counts and salts. At 0 the ratio is left out.
double g_mergeBaseline = 0;

void BM_MergePlanBaseline(benchmark::State &state)
{
    const QList<ImportedCoin> workbook = coins(kCoins, 0);
    const QList<ImportedCoin> existing = coins(kCoins, 50); // half the keys are shared
    double total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(baselineMerge(workbook, existing));
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    g_mergeBaseline = total / double(state.iterations());
}

void BM_MergePlan(benchmark::State &state)
{
    const QList<ImportedCoin> workbook = coins(kCoins, 0);
    const QList<ImportedCoin> existing = coins(kCoins, 50);
    double total = 0;
    // Declared outside the loop so that the last plan is still there for the comparison below.
    coin_collection_import::MergePlan plan;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        plan = coin_collection_import::planMerge(workbook, existing);
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    // Compares coin by coin and in order, so a plan with the right coins in another order counts
    // as different too.
    if (plan.coins != baselineMerge(workbook, existing)) {
        state.SkipWithError("the merge and the baseline differ");
        return;
    }
    if (g_mergeBaseline > 0) {
        state.counters["ratio"] = (total / double(state.iterations())) / g_mergeBaseline;
        bench::printBaseline("BM_MergePlan", "a plain map merge of the same rows");
        bench::printRatio("BM_MergePlan", (total / double(state.iterations())) / g_mergeBaseline, 0);
        bench::printTime("BM_MergePlan", total / double(state.iterations()), 0.5);
    }
}

// The whole merge of 20,000 workbook coins into 20,000 stored ones: copy, read, write.
void BM_MergeIntoCatalog(benchmark::State &state)
{
    const QList<ImportedCoin> workbook = coins(kCoins, 0);
    const QList<ImportedCoin> existing = coins(kCoins, 50);
    for (auto _ : state) {
        state.PauseTiming();
        // The merge changes the stored coins, so each pass first puts the same starting list back;
        // otherwise the second pass would merge into the first one's result. The timer is paused
        // meanwhile.
        DatabaseHelper::instance().coins().replaceImportedCoins(existing);
        state.ResumeTiming();
        benchmark::DoNotOptimize(coin_collection_import::merge(workbook));
    }
}

// ---------------------------------------------------------------- grouping and search

QList<int> baselineGrouping(const QList<ImportedCoin> &list, const QHash<QString, int> &exact)
{
    QList<int> counts(65, 0);
    for (const ImportedCoin &coin : list) {
        const auto it = exact.constFind(coin.series);
        if (it != exact.constEnd() && coin.status == QLatin1String("Owned"))
            ++counts[it.value()];
    }
    return counts;
}

double g_groupingBaseline = 0;

// The same coins with their series already written as reference names, looked up exactly.
void BM_GroupingBaseline(benchmark::State &state)
{
    QList<ImportedCoin> list = coins(kCoins, 0);
    QHash<QString, int> exact;
    const auto rows = CoinSeriesLibrary::all();
    for (int i = 0; i < int(rows.size()); ++i)
        exact.insert(rows[i].name, i);
    // The names are resolved before the clock starts, so the baseline is charged only for exact
    // hash lookups and counting, while the measured benchmark has to resolve names as they come.
    for (ImportedCoin &coin : list)
        coin.series = CoinSeriesLibrary::find(coin.series)->name;
    double total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(baselineGrouping(list, exact));
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    g_groupingBaseline = total / double(state.iterations());
}

void BM_GroupingBySeriesLookup(benchmark::State &state)
{
    const QList<ImportedCoin> list = coins(kCoins, 0);
    double total = 0;
    QList<SeriesProgress> progress;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        progress = CoinSeriesExplorerState::progressOf(list);
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    // The expected counts are worked out again here, from a renamed copy of the same coins, so the
    // check holds even when the baseline benchmark was not run.
    QList<ImportedCoin> named = list;
    QHash<QString, int> exact;
    const auto rows = CoinSeriesLibrary::all();
    for (int i = 0; i < int(rows.size()); ++i)
        exact.insert(rows[i].name, i);
    for (ImportedCoin &coin : named)
        coin.series = CoinSeriesLibrary::find(coin.series)->name;
    const QList<int> expected = baselineGrouping(named, exact);
    for (int i = 0; i < 65; ++i) {
        // This relies on the progress list having an entry for each of the 65 series in the same
        // order as CoinSeriesLibrary::all(), since both sides are matched by index alone.
        if (progress[i].owned != expected[i]) {
            state.SkipWithError("the grouping and the baseline differ");
            return;
        }
    }
    if (g_groupingBaseline > 0) {
        state.counters["ratio"] = (total / double(state.iterations())) / g_groupingBaseline;
        bench::printBaseline("BM_GroupingBySeriesLookup", "the same grouping in a plain loop");
        bench::printRatio("BM_GroupingBySeriesLookup", (total / double(state.iterations())) / g_groupingBaseline, 0);
    }
}

// A second, read-only connection to the catalog file, opened on first use and then reused, so that
// the raw search does not go through the store's code. The pointer is not cleared when main closes
// the connection, so no raw search may follow that.
sqlite3 *rawConnection()
{
    static sqlite3 *db = [] {
        sqlite3 *handle = nullptr;
        sqlite3_open_v2(DatabaseHelper::instance().database().path().toUtf8().constData(), &handle,
                        SQLITE_OPEN_READONLY, nullptr);
        return handle;
    }();
    return db;
}

// Runs the search with the plain SQLite calls and returns the number of rows. LIKE ignores case
// for ASCII letters, so "album 1" matches Album 1 and Album 10 to 19: 11 of the 40 albums with 500
// coins each, 5,500 rows in all. A % or _ in the text would act as a wildcard.
int rawSearch(const QString &text)
{
    sqlite3_stmt *stmt = nullptr;
    sqlite3_prepare_v2(
        rawConnection(),
        "SELECT id, category, series, year, mint, variety, status, quantity_owned, storage_location, grade, "
        "value, notes, image_path FROM imported_coins WHERE year LIKE ?1 OR mint LIKE ?1 OR variety LIKE ?1 OR series "
        "LIKE ?1 OR category LIKE ?1 OR storage_location LIKE ?1 OR notes LIKE ?1 ORDER BY category "
        "COLLATE NOCASE, year COLLATE NOCASE, mint COLLATE NOCASE, variety COLLATE NOCASE",
        -1, &stmt, nullptr);
    const QByteArray pattern = (QLatin1Char('%') + text + QLatin1Char('%')).toUtf8();
    // ?1 stands in seven places of the statement but is a single parameter, so one bind fills them
    // all. SQLITE_TRANSIENT makes SQLite take its own copy of the pattern.
    sqlite3_bind_text(stmt, 1, pattern.constData(), int(pattern.size()), SQLITE_TRANSIENT);
    // The same work as the store: every column of every row into a coin record.
    QList<ImportedCoin> found;
    const auto textAt = [stmt](int column) {
        return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, column)),
                                 sqlite3_column_bytes(stmt, column));
    };
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        ImportedCoin coin;
        coin.category = textAt(1);
        coin.series = textAt(2);
        coin.year = textAt(3);
        coin.mint = textAt(4);
        coin.variety = textAt(5);
        coin.status = textAt(6);
        coin.quantityOwned = sqlite3_column_int64(stmt, 7);
        coin.storageLocation = textAt(8);
        coin.grade = textAt(9);
        // sqlite3_column_double gives 0.0 for NULL, so the type is checked first to keep a coin
        // without a value apart from one worth nothing.
        if (sqlite3_column_type(stmt, 10) != SQLITE_NULL)
            coin.value = sqlite3_column_double(stmt, 10);
        coin.notes = textAt(11);
        coin.imagePath = textAt(12);
        found.append(std::move(coin));
    }
    // Besides freeing the statement, this lets main close the connection: sqlite3_close refuses
    // while a statement is still open.
    sqlite3_finalize(stmt);
    return int(found.size());
}

double g_searchBaseline = 0;

void BM_CoinSearchRaw(benchmark::State &state)
{
    // Fills the catalog for this benchmark and for BM_CoinSearch after it, which does not fill it
    // itself. Earlier benchmarks may have left other coins there.
    DatabaseHelper::instance().coins().replaceImportedCoins(coins(kCoins, 0));
    double total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(rawSearch(QStringLiteral("album 1")));
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    g_searchBaseline = total / double(state.iterations());
}

void BM_CoinSearch(benchmark::State &state)
{
    ImportedCoinFilter filter;
    filter.searchText = QStringLiteral("album 1");
    double total = 0;
    int found = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        found = int(DatabaseHelper::instance().coins().getImportedCoins(filter).size());
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    // Only the number of rows is compared. Both searches read the catalog as it stands now, so the
    // check holds whichever coins are stored.
    if (found != rawSearch(filter.searchText)) {
        state.SkipWithError("the store and the raw statement found different rows");
        return;
    }
    if (g_searchBaseline > 0) {
        state.counters["ratio"] = (total / double(state.iterations())) / g_searchBaseline;
        bench::printBaseline("BM_CoinSearch", "raw SQL running the same search");
        bench::printRatio("BM_CoinSearch", (total / double(state.iterations())) / g_searchBaseline, 0);
        bench::printTime("BM_CoinSearch", total / double(state.iterations()), 0.2);
    }
}

// ---------------------------------------------------------------- the explorer

void BM_ExplorerFirstPaint(benchmark::State &state)
{
    DatabaseHelper::instance().coins().replaceImportedCoins(coins(kCoins, 0));
    for (auto _ : state) {
        CoinSeriesExplorerScreen page([] { return std::optional<QString>(); });
        page.resize(1280, 900);
        // Waits in rounds: background work is given time to end, then the event loop runs so that
        // whatever was queued for this thread is delivered. One round may not be enough, so the
        // page's own loading flag decides.
        while (page.state().isLoading()) {
            async::waitForIdle();
            QCoreApplication::processEvents();
        }
        // grab() lays the page out and renders it into a pixmap without showing it. The reported
        // time covers building the page and loading the coins as well as this paint.
        benchmark::DoNotOptimize(page.grab());
    }
}

// ---------------------------------------------------------------- the catalog copy

void fillCatalogTo200Megabytes()
{
    SqlDatabase &db = DatabaseHelper::instance().database();
    db.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS bench_ballast (data BLOB)"));
    db.transaction([](SqlExecutor &txn) {
        for (int i = 0; i < 200; ++i)
            txn.execute(QStringLiteral("INSERT INTO bench_ballast (data) VALUES (randomblob(1048576))"));
    });
}

double g_fileCopySeconds = 0;

void BM_CatalogFileCopy(benchmark::State &state)
{
    fillCatalogTo200Megabytes();
    const QString source = DatabaseHelper::instance().database().path();
    double total = 0;
    for (auto _ : state) {
        const QString target = workDir().filePath(QStringLiteral("plain_copy.db"));
        // QFile::copy does not overwrite an existing file, so the copy of the previous pass has to
        // go first. This happens before the clock starts.
        QFile::remove(target);
        const auto start = std::chrono::steady_clock::now();
        QFile::copy(source, target);
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    g_fileCopySeconds = total / double(state.iterations());
    state.counters["MB"] = double(QFileInfo(source).size()) / 1e6;
}

// Does not enlarge the catalog itself: it relies on BM_CatalogFileCopy having run before it, both
// for the 200 MB of data and for the time it is compared with.
void BM_CatalogCopyBeforeStatusChange(benchmark::State &state)
{
    double total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const std::optional<QString> path = DatabaseHelper::instance().copies().createDatabaseBackup(
            QStringLiteral("before_status_change"));
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.PauseTiming();
        // Each copy is about as large as the catalog, so it is deleted before the next pass to
        // keep them from piling up on disk. The timer is paused for that, and an empty path means
        // there is nothing to delete.
        if (path)
            QFile::remove(*path);
        state.ResumeTiming();
    }
    if (g_fileCopySeconds > 0) {
        state.counters["ratio"] = (total / double(state.iterations())) / g_fileCopySeconds;
        bench::printBaseline("BM_CatalogCopyBeforeStatusChange", "a plain copy of the catalog file");
        bench::printRatio("BM_CatalogCopyBeforeStatusChange", (total / double(state.iterations())) / g_fileCopySeconds,
                          0);
    }
}

} // namespace

// The benchmarks run in the order they are registered, and every baseline has to come before the
// one that divides by its time.
BENCHMARK(BM_WorkbookPlainPass)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WorkbookRead)->Unit(benchmark::kMillisecond);
// The two kinds are registered in turn, plain pass then read, because the reads share one baseline
// variable. Registering both plain passes first would set the stray-cell read against the time for
// the years sheet.
BENCHMARK(BM_LongSheetPlainPass)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_LongSheetRead)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_LongSheetPlainPass)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_LongSheetRead)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_MergePlanBaseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MergePlan)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MergeIntoCatalog)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_GroupingBaseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GroupingBySeriesLookup)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CoinSearchRaw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CoinSearch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExplorerFirstPaint)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_CatalogFileCopy)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CatalogCopyBeforeStatusChange)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char **argv)
{
    // Qt picks its platform plugin when the QApplication is constructed, so this must be set
    // first. It lets the explorer page be painted without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The folders and the database factory must be redirected before the catalog is first touched,
    // or the benchmarks, which replace all imported coins, could work on the user's own data.
    StandardFolders::useRoot(workDir().path());
    SqlDatabaseFactory::install(std::make_shared<SqlDatabaseFactory>(workDir().filePath("databases")));
    // Touches the catalog once here, so that whatever its first use costs is not charged to the
    // first benchmark that needs it.
    DatabaseHelper::instance().database();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // If no raw search ran, this call opens the connection only to close it again. It comes before
    // the catalog is reset and the temporary folder removed, so no handle to the file is left
    // open.
    if (sqlite3 *raw = rawConnection())
        sqlite3_close(raw);
    // Background work may still be using the catalog, so it is waited for before the helper is
    // reset.
    async::waitForIdle();
    DatabaseHelper::instance().resetForTesting();
    return 0;
}
