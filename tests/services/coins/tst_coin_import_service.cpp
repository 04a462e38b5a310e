/*
 * Checks how an .xlsx coin workbook becomes coins and storage locations, by building small
 * workbooks in memory and reading them back through CoinImportService. A test fills XlsxTestSheet
 * rows, writeXlsx turns the sheets into bytes, and readWorkbookBytes parses them;
 * emptyMainListAndFile goes through a real file and readWorkbook instead. Coins are checked by
 * index in the order the sheets and rows were written, so adding or moving a row shifts the
 * indexes below it. The helpers for numbers, money, status and series names are also called
 * directly, from tables of cases.
 */
#include "core/errors.h"
#include "services/coins/coin_import_service.h"
#include "support/xlsx_writer.h"

#include <QTemporaryDir>
#include <QTest>

namespace {

using Cells = QVariantList;

// Starts with no rows. Tests then add them with row(), which continues after the last row written,
// or with rowAt(), which jumps to a given 1-based row and leaves a gap.
XlsxTestSheet sheet(const QString &name)
{
    XlsxTestSheet made;
    made.name = name;
    return made;
}

// Does not catch import errors, so it suits only workbooks that must be accepted; use readError
// for the ones that must be refused. The fixed name passed in is what mainListRows expects back as
// result.fileName.
CoinImportResult read(const QList<XlsxTestSheet> &sheets)
{
    return CoinImportService::readWorkbookBytes(QStringLiteral("coins.xlsx"), writeXlsx(sheets));
}

// The text of the error a read raises, or "" when it succeeds.
QString readError(const QByteArray &bytes)
{
    try {
        CoinImportService::readWorkbookBytes(QStringLiteral("coins.xlsx"), bytes);
    } catch (const std::exception &error) {
        return errorText(error);
    }
    return QString();
}

// Gives failures_data a workbook with proper headings, so that cutting its bytes short is the only
// thing wrong with it.
XlsxTestSheet mainListHeader()
{
    XlsxTestSheet main = sheet(QStringLiteral("Main List"));
    main.row({"Denomination", "Series", "Year:", "Mint", "Variety", "Status", "Qty. Owned:", "Storage Location",
              "Grade", "Value", "Notes", "Notes"});
    return main;
}

} // namespace

// Qt Test runs each private slot as a test. A slot whose name ends in _data fills the table for
// the slot it is named after, which then runs once per row and fetches the columns by name.
class TestCoinImportService : public QObject {
    Q_OBJECT

private slots:
    // Follows five data rows through the import, of which four become coins. The cells mix
    // numbers, text, a formula and blanks, so that each conversion is seen in a whole row as well
    // as alone in values().
    void mainListRows()
    {
        XlsxTestSheet main = sheet(QStringLiteral("Main List"));
        main.row({"Keldmark coin workbook"}); // a title above the headings
        // The headings stand in row 3, under a title and a gap, so the reader has to search for
        // them. "Notes" appears twice on purpose, with different text below each.
        main.rowAt(3, {"Denomination", "Series", "Year:", "Mint", "Variety", "Status",
                       "Qty. Owned:", "Storage Location", "Grade", "Value", "Notes", "Notes"});
        // The year is a numeric cell and must come out as "1921", without a decimal part. The
        // status "x" means owned, and the spaces around "Album 3" are trimmed.
        main.row({"One Dollar", "Morgan", 1921.0, "S", "VAM 1", "x", "1,000", " Album 3 ", "MS63", "$1,234.50",
                  "left note", "right note"});
        // Row 5 is missing from the file (blank rows may be left out).
        main.rowAt(6, {"Dime", "Mercury", xlsxFormula("1900+16", 1916.0), "D", "", "Wanted", "2.9", "", "", "N/A"});
        // A mint and an owned status are not enough to make a coin.
        main.row({"", "", "", "P", "", "yes"}); // no denomination, series or year: skipped
        // The series "None" is read as no series, yet the row stays because it has a denomination
        // and a year.
        main.row({"Cent", "None", "1909", "", "VDB", "Sold", "abc", "", "", "0", "", ""});
        main.row({"Cent", "Lincoln Wheat", "1910", "", "", "own"}); // the row ends before the quantity
        const CoinImportResult result = read({main});

        QCOMPARE(result.fileName, QStringLiteral("coins.xlsx"));
        QCOMPARE(result.coins.size(), 4);
        const ImportedCoin &morgan = result.coins[0];
        QCOMPARE(morgan.category, QStringLiteral("One Dollar"));
        QCOMPARE(morgan.series, QStringLiteral("Morgan Dollars"));
        QCOMPARE(morgan.year, QStringLiteral("1921"));
        QCOMPARE(morgan.mint, QStringLiteral("S"));
        QCOMPARE(morgan.status, QStringLiteral("Owned"));
        QCOMPARE(morgan.quantityOwned, 1000);
        QCOMPARE(morgan.storageLocation, QStringLiteral("Album 3"));
        QCOMPARE(morgan.grade, QStringLiteral("MS63"));
        // Comparing with an optional keeps "no value" apart from a value of zero: "N/A" in the
        // Mercury row gives nullopt, while "0" in the "None" row gives 0.0.
        QCOMPARE(morgan.value, std::optional<double>(1234.5));
        QCOMPARE(morgan.notes, QStringLiteral("right note")); // two "Notes" columns: the rightmost
        QVERIFY(morgan.imagePath.isEmpty());

        const ImportedCoin &mercury = result.coins[1];
        QCOMPARE(mercury.series, QStringLiteral("Mercury Dimes"));
        QCOMPARE(mercury.year, QStringLiteral("1916")); // the formula's cached value
        QCOMPARE(mercury.status, QStringLiteral("Need"));
        // The fraction is cut off, not rounded, so "2.9" gives 2. The quantity is kept although
        // the status is Need.
        QCOMPARE(mercury.quantityOwned, 2);
        QCOMPARE(mercury.value, std::nullopt);

        const ImportedCoin &none = result.coins[2];
        QCOMPARE(none.series, QString());
        QCOMPARE(none.status, QStringLiteral("Untracked"));
        QCOMPARE(none.quantityOwned, 0);
        QCOMPARE(none.value, std::optional<double>(0.0));

        const ImportedCoin &wheat = result.coins[3];
        QCOMPARE(wheat.series, QStringLiteral("Lincoln Wheat Cents"));
        QCOMPARE(wheat.status, QStringLiteral("Owned"));
        QCOMPARE(wheat.quantityOwned, 1); // owned with no quantity stores 1
        // The counts are of coin rows, not of pieces: Morgan with 1000 and Wheat with 1 make two
        // owned.
        QCOMPARE(result.ownedCount(), 2);
        QCOMPARE(result.neededCount(), 1);
        QCOMPARE(result.untrackedCount(), 1);
    }

    // Covers columns that can go by several headings. The order of the aliases decides, not the
    // contents of the cells and not the position of the columns.
    void firstPresentAliasWins()
    {
        // STATUS is present but empty; OWN NEED says Own: the first alias present decides.
        XlsxTestSheet main = sheet(QStringLiteral("Main List"));
        // These headings differ from the ones in mainListRows in case and punctuation and must
        // still be recognised.
        main.row({"DENOMINATION", "SERIES", "YEAR", "STATUS", "Own / Need", "Mint Mark"});
        main.row({"Cent", "Indian Head", "1877", "", "Own", "S"});
        const CoinImportResult result = read({main});
        QCOMPARE(result.coins.size(), 1);
        QCOMPARE(result.coins[0].status, QStringLiteral("Untracked"));
        QCOMPARE(result.coins[0].series, QStringLiteral("Indian Head Cents"));
        QCOMPARE(result.coins[0].mint, QStringLiteral("S")); // "Mint Mark" when no "MINT" column

        // "Mint Mark" stands to the left of "Mint" here, so a reader that took the first matching
        // column would return "from mark".
        XlsxTestSheet both = sheet(QStringLiteral("Main List"));
        both.row({"DENOMINATION", "SERIES", "YEAR", "Mint Mark", "Mint"});
        both.row({"Cent", "Indian Head", "1877", "from mark", "from mint"});
        QCOMPARE(read({both}).coins[0].mint, QStringLiteral("from mint"));
    }

    // The two rows sit on either side of the limit: headings in row 25 are still found, headings
    // in row 26 are not.
    void headerRowLimit_data()
    {
        QTest::addColumn<int>("headerRow");
        QTest::addColumn<bool>("found");
        QTest::newRow("row 25") << 25 << true;
        QTest::newRow("row 26") << 26 << false;
    }

    // Puts the headings of two sheets in the same row, to show that passing the limit is an error
    // on the Main List but not on the Type Binder.
    void headerRowLimit()
    {
        QFETCH(int, headerRow);
        QFETCH(bool, found);
        XlsxTestSheet main = sheet(QStringLiteral("Main List"));
        // Something has to stand in row 1, so that the search passes a row that is not a heading
        // before it reaches the real one.
        main.row({"notes above the table"});
        main.rowAt(headerRow, {"Denomination", "Series", "Year"});
        main.row({"Cent", "Wheat", "1909"});
        XlsxTestSheet binder = sheet(QStringLiteral("Type Binder"));
        binder.row({"note"});
        binder.rowAt(headerRow, {"Denomination", "Series", "Year in Book"});
        binder.row({"Cent", "Indian Head", "1880"});
        const QByteArray bytes = writeXlsx({main, binder});
        if (found) {
            // One coin from each sheet, which shows that the limit reaches row 25 on both.
            QCOMPARE(CoinImportService::readWorkbookBytes(QStringLiteral("c.xlsx"), bytes).coins.size(), 2);
            return;
        }
        QCOMPARE(readError(bytes), QStringLiteral("Could not find the Main List column headers."));
        // Elsewhere a header past row 25 just leaves the sheet out.
        XlsxTestSheet fine = sheet(QStringLiteral("Main List"));
        // This Main List has headings but no data, so a count of zero proves that the binder's
        // coin was left out and no error was raised.
        fine.row({"Denomination", "Series", "Year"});
        QCOMPARE(read({fine, binder}).coins.size(), 0);
    }

    // Reads the three other sheets in one workbook. The coins come out as two from the binder
    // followed by three from the sets, and the albums fill storageLocations instead.
    void typeBinderSetsAndStorage()
    {
        XlsxTestSheet main = sheet(QStringLiteral("Main List"));
        // A Main List is required, as failures_data shows, but with headings alone it adds no
        // coins and the binder's first coin is at index 0.
        main.row({"Denomination", "Series", "Year"});
        XlsxTestSheet binder = sheet(QStringLiteral("Type Binder"));
        // The misspelt storage heading is deliberate: "Binder B" must still be found under it, and
        // correcting the spelling here would drop that case.
        binder.row({"Denomination", "Series", "Year in Book", "Stoage Loction", "Grade", "Value"});
        // "Empty" in the year column marks a slot with no coin, which gives a blank year, the
        // status Need and a quantity of 0. With no location of its own, the coin takes the sheet's
        // name.
        binder.row({"Cent", "Indian Head", "Empty", "", "", ""});
        // A blank year, unlike "Empty", counts as owned with a quantity of 1. With no
        // denomination, the variety is the series alone, without the " - " joiner.
        binder.row({"", "Liberty Seated", "", "Binder B", "VF20", "$45"});
        binder.row({"", "", "", "Binder C"}); // nothing in the three key columns: skipped
        XlsxTestSheet sets = sheet(QStringLiteral("Sets"));
        sets.row({"Set Series", "Year", "Mint", "Status", "Own / Need / Untracked", "Qty", "OGP"});
        // The two status columns disagree on purpose. "Own" must win over "Need", and the blank
        // quantity then becomes 1. The "OGP" text ends up in the notes.
        sets.row({"Silver Proof Set", 1999.0, "S", "Need", "Own", "", "Box and COA"});
        sets.row({"Uncirculated Mint Set", 2001.0, "", "", "", "3", ""});
        // The row stops after the year. "Souvenir Set" is also kept as written, whereas "Silver
        // Proof Set" changes to its plural form.
        sets.row({"Souvenir Set", 1982.0});
        XlsxTestSheet albums = sheet(QStringLiteral("Albums-Bins"));
        albums.row({"Brand", "Color", "Number", "Title/Series", "Years", "Notes"});
        albums.row({"Dansco", "Blue", 7.0, "Morgan Dollars", "1878-1921", "second album"});
        // A brand and a note do not make a storage location. The next row has only a title and is
        // kept, so two of the three rows remain.
        albums.row({"Whitman", "", "", "", "", "no number or title"});
        albums.row({"", "", "", "Loose bin"});
        const CoinImportResult result = read({main, binder, sets, albums});

        QCOMPARE(result.coins.size(), 5);
        const ImportedCoin &empty = result.coins[0];
        QCOMPARE(empty.category, QStringLiteral("Type Collection"));
        QCOMPARE(empty.series, QStringLiteral("Type Collection"));
        QCOMPARE(empty.year, QString());
        QCOMPARE(empty.variety, QStringLiteral("Cent - Indian Head"));
        QCOMPARE(empty.status, QStringLiteral("Need"));
        QCOMPARE(empty.quantityOwned, 0);
        QCOMPARE(empty.storageLocation, QStringLiteral("Type Binder"));
        const ImportedCoin &blank = result.coins[1];
        QCOMPARE(blank.variety, QStringLiteral("Liberty Seated"));
        QCOMPARE(blank.status, QStringLiteral("Owned"));
        QCOMPARE(blank.quantityOwned, 1);
        QCOMPARE(blank.storageLocation, QStringLiteral("Binder B"));
        QCOMPARE(blank.value, std::optional<double>(45));

        const ImportedCoin &silver = result.coins[2];
        QCOMPARE(silver.category, QStringLiteral("Sets"));
        QCOMPARE(silver.series, QStringLiteral("Silver Proof Sets"));
        QCOMPARE(silver.year, QStringLiteral("1999"));
        QCOMPARE(silver.status, QStringLiteral("Owned")); // on Sets "STATUS" is the last alias
        QCOMPARE(silver.quantityOwned, 1);
        QCOMPARE(silver.notes, QStringLiteral("Box and COA"));
        QCOMPARE(result.coins[3].series, QStringLiteral("Mint Sets (Uncirculated)"));
        QCOMPARE(result.coins[3].quantityOwned, 3);
        QCOMPARE(result.coins[4].series, QStringLiteral("Souvenir Set"));

        QCOMPARE(result.storageLocations.size(), 2);
        QCOMPARE(result.storageLocations[0].brand, QStringLiteral("Dansco"));
        QCOMPARE(result.storageLocations[0].number, QStringLiteral("7"));
        QCOMPARE(result.storageLocations[0].title, QStringLiteral("Morgan Dollars"));
        QCOMPARE(result.storageLocations[0].year, QStringLiteral("1878-1921"));
        QCOMPARE(result.storageLocations[1].title, QStringLiteral("Loose bin"));
    }

    // Each text goes through all three converters, so a row also states what the other two make of
    // it: 0 for a whole number, an invalid QVariant for money and "Untracked" for a status.
    void values_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("whole");
        QTest::addColumn<QVariant>("money"); // invalid: none
        QTest::addColumn<QString>("status");
        QTest::newRow("thousands") << "1,000" << qint64(1000) << QVariant(1000.0) << "Untracked";
        QTest::newRow("decimal") << "2.9" << qint64(2) << QVariant(2.9) << "Untracked";
        // Tells cutting off from rounding down, which would give -3.
        QTest::newRow("negative decimal") << "-2.9" << qint64(-2) << QVariant(-2.9) << "Untracked";
        // Only the money converter accepts the dollar sign; as a whole number the same text gives
        // 0.
        QTest::newRow("dollars") << "$1,234.50" << qint64(0) << QVariant(1234.5) << "Untracked";
        QTest::newRow("words") << "abc" << qint64(0) << QVariant() << "Untracked";
        QTest::newRow("n/a") << "N/A" << qint64(0) << QVariant() << "Untracked";
        QTest::newRow("blank") << "  " << qint64(0) << QVariant() << "Untracked";
        // Many number parsers accept "inf", so the row makes sure that an infinite amount counts
        // as no amount.
        QTest::newRow("infinite") << "inf" << qint64(0) << QVariant() << "Untracked";
        QTest::newRow("x") << " x " << qint64(0) << QVariant() << "Owned";
        QTest::newRow("yes") << "Yes" << qint64(0) << QVariant() << "Owned";
        QTest::newRow("own") << "own" << qint64(0) << QVariant() << "Owned";
        QTest::newRow("want") << "WANT" << qint64(0) << QVariant() << "Need";
        QTest::newRow("wanted") << "Wanted" << qint64(0) << QVariant() << "Need";
        QTest::newRow("sold") << "Sold" << qint64(0) << QVariant() << "Untracked";
    }

    void values()
    {
        QFETCH(QString, text);
        QFETCH(qint64, whole);
        QFETCH(QVariant, money);
        QFETCH(QString, status);
        QCOMPARE(CoinImportService::intValue(text), whole);
        const std::optional<double> parsed = CoinImportService::moneyValue(text);
        // Whether there is an amount is checked first, because the optional may only be read when
        // it holds one.
        QCOMPARE(parsed.has_value(), money.isValid());
        if (parsed)
            QCOMPARE(*parsed, money.toDouble());
        QCOMPARE(CoinImportService::normalizeStatus(text), status);
    }

    // The expected name depends on the series and the denomination together, so the same series
    // text can appear twice with different results.
    void canonicalSeries_data()
    {
        QTest::addColumn<QString>("series");
        QTest::addColumn<QString>("denomination");
        QTest::addColumn<QString>("expected");
        QTest::newRow("none") << " none "
                              << "Cent"
                              << "";
        QTest::newRow("found alone") << "Peace"
                                     << "One Dollar"
                                     << "Peace Dollars";
        // The misspelt "Frive" hides the denomination within the series text, so "Five Cent" has
        // to come from the second argument.
        QTest::newRow("found with the denomination") << "Shield Frive Cent"
                                                     << "Five Cent"
                                                     << "Shield Nickels";
        // The denomination "Coin" adds nothing that changes the match, so the misspelling is
        // resolved by its alias. The next row differs from this one only in its denomination.
        QTest::newRow("alias seater") << "Liberty Seater Quarter"
                                      << "Coin"
                                      << "Liberty Seated Quarters";
        // "25 cent" holds "5 cent", so the quarter context reads as a Liberty nickel.
        QTest::newRow("substring rules win over the aliases") << "Liberty Seater Quarter"
                                                              << "Quarter"
                                                              << "Liberty Head Nickels";
        QTest::newRow("alias territory") << "DC & US Territory Quarter"
                                         << "Quarter"
                                         << "State & Territory Quarters";
        // A series that matches nothing is trimmed and otherwise kept, without the denomination
        // being added.
        QTest::newRow("as written") << "  Confederate Restrike "
                                    << "Cent"
                                    << "Confederate Restrike";
        QTest::newRow("bare denomination stays") << "Cents"
                                                 << "Cent"
                                                 << "Cents";
    }

    void canonicalSeries()
    {
        QFETCH(QString, series);
        QFETCH(QString, denomination);
        QFETCH(QString, expected);
        QCOMPARE(CoinImportService::canonicalSeries(series, denomination), expected);
    }

    // The messages are compared in full, so rewording one in the service means changing it here as
    // well.
    void failures_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("error");
        // The headings are complete, which leaves the lower-case sheet name as the only reason for
        // the refusal.
        XlsxTestSheet lower = sheet(QStringLiteral("main list"));
        lower.row({"Denomination", "Series", "Year"});
        QTest::newRow("sheet name is exact")
            << writeXlsx({lower}) << "The workbook does not contain a \"Main List\" sheet.";
        // Two of the three key headings are not enough: without a year column the row is not taken
        // as the heading row.
        XlsxTestSheet headless = sheet(QStringLiteral("Main List"));
        headless.row({"Denomination", "Series"}).row({"Cent", "Wheat"});
        QTest::newRow("no headers") << writeXlsx({headless}) << "Could not find the Main List column headers.";
        const QByteArray whole = writeXlsx({mainListHeader()});
        // A ZIP archive keeps its directory at the end, so the first half alone has entries but no
        // list of them.
        QTest::newRow("truncated zip") << whole.left(whole.size() / 2)
                                       << "The file is not a readable .xlsx workbook (its ZIP archive is damaged or "
                                          "incomplete).";
        QTest::newRow("not a zip") << QByteArray("Denomination,Series,Year\nCent,Wheat,1909\n")
                                   << "The file is not a readable .xlsx workbook (its ZIP archive is damaged or "
                                      "incomplete).";
        QTest::newRow("encrypted") << QByteArray::fromHex("D0CF11E0A1B11AE1") + QByteArray(600, '\0')
                                   << "The workbook is password-protected or encrypted. Save it without a password "
                                      "as an .xlsx workbook and choose it again.";
    }

    // readError returns an empty string when a read succeeds, so a workbook that is wrongly
    // accepted fails the comparison too.
    void failures()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, error);
        QCOMPARE(readError(bytes), error);
    }

    void emptyMainListAndFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("My Coins.xlsx"));
        // A Main List with no rows at all is accepted and gives an empty result, unlike one that
        // has rows but no headings. The space in the file name must survive into fileName, without
        // the folder.
        QVERIFY(writeXlsxFile(path, {sheet(QStringLiteral("Main List"))}));
        const CoinImportResult result = CoinImportService::readWorkbook(path);
        QCOMPARE(result.fileName, QStringLiteral("My Coins.xlsx"));
        QVERIFY(result.coins.isEmpty());
        QVERIFY(result.storageLocations.isEmpty());
        try {
            // The catch names CoinImportError, so an exception of an unrelated type would not pass
            // as the expected refusal.
            CoinImportService::readWorkbook(QString());
            QFAIL("an empty path was read");
        } catch (const CoinImportError &error) {
            QCOMPARE(errorText(error), QStringLiteral("Could not access the selected workbook."));
        }
    }
};

QTEST_GUILESS_MAIN(TestCoinImportService)
#include "tst_coin_import_service.moc"
