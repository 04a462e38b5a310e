/*
 * Checks how free text is matched to a coin series and where the series images are looked for. A
 * text is first brought to a normal form and then to a simplified one without denomination words,
 * and the lookup is tried with full names, partial names and texts that must match nothing. In the
 * data tables an empty expected string stands for a null pointer or a missing value. The image
 * pack tests set up a TestHome first and compare paths only after making their separators alike.
 */
#include "core/standard_folders.h"
#include "services/coins/coin_image_pack_service.h"
#include "services/coins/coin_series_library.h"
#include "support/test_home.h"

#include <QDir>
#include <QFile>
#include <QTest>

class TestCoinSeriesLibrary : public QObject {
    Q_OBJECT

private slots:
    void tableShape()
    {
        const auto rows = CoinSeriesLibrary::all();
        // The checks below address rows by index, so a row added before the end shifts them; with
        // 65 rows the last index is 64.
        QCOMPARE(rows.size(), std::size_t(65));
        QSet<QString> names;
        for (const CoinSeriesReference &row : rows) {
            // Names have to be unique: byName() looks a row up by its name, and
            // everyNameFindsItself() expects that very row back.
            QVERIFY2(!names.contains(row.name), qPrintable(row.name));
            names.insert(row.name);
            QVERIFY2(!row.designer.isEmpty() && !row.description.isEmpty(), qPrintable(row.name));
            QVERIFY(row.thumbnailAsset.startsWith(QLatin1String("assets/images/series/")));
        }
        QCOMPARE(rows[54].name, QStringLiteral("Morgan Dollars"));
        QCOMPARE(rows[54].mints, (QStringList{"P", "CC", "O", "S", "D"}));
        QCOMPARE(rows[54].heroAsset, QStringLiteral("assets/images/series/morgan_dollar.png"));
        // The year range is written with an en dash (U+2013), so a plain hyphen in the table fails
        // here.
        QCOMPARE(rows[57].years, QStringLiteral("1979\u20131981, 1999"));
        QCOMPARE(rows[11].description,
                 QStringLiteral("The two-cent piece was the first U.S. coin to carry the motto IN GOD WE TRUST."));
        for (int row : {0, 59, 60, 61, 62, 63, 64})
            QCOMPARE(rows[row].designer, QStringLiteral("Various"));
    }

    void forms_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("normal");
        QTest::addColumn<QString>("simplified");
        // The ampersand becomes a gap and the blanks around it shrink to one; simplifying then
        // drops the denomination word "quarters".
        QTest::newRow("ampersand") << "State & Territory Quarters"
                                   << "state territory quarters"
                                   << "state territory";
        QTest::newRow("punctuation") << "  Susan B. Anthony  Dollars "
                                     << "susan b anthony dollars"
                                     << "susan b anthony";
        // The hyphen and the dollar sign act as word breaks. Simplifying drops the numbers 1921
        // and 1 but keeps the single letter s.
        QTest::newRow("years and numbers") << "1921-S Morgan $1"
                                           << "1921 s morgan 1"
                                           << "s morgan";
        // Simplifying leaves nothing of this text, the case in which find() must not fall back on
        // a series.
        QTest::newRow("twenty five") << "Twenty Five Cent"
                                     << "twenty five cent"
                                     << "";
        // Words are dropped whole: "centennial" begins with "cent" and "halfpenny" with "half",
        // yet both stay. So does 1699, although 1921 goes in the row above.
        QTest::newRow("not whole words") << "Centennial Halfpenny 1699"
                                         << "centennial halfpenny 1699"
                                         << "centennial halfpenny 1699";
    }

    void forms()
    {
        QFETCH(QString, text);
        QFETCH(QString, normal);
        QFETCH(QString, simplified);
        QCOMPARE(CoinSeriesLibrary::normalize(text), normal);
        // simplify() expects text that is already normal, so it gets the normal form and not the
        // raw text.
        QCOMPARE(CoinSeriesLibrary::simplify(normal), simplified);
    }

    void find_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected"); // empty: nothing found
        QTest::newRow("morgan alone") << "Morgan"
                                      << "Morgan Dollars";
        QTest::newRow("morgan dollar") << "Morgan Dollar"
                                       << "Morgan Dollars";
        QTest::newRow("morgan lower plural") << "morgan dollars"
                                             << "Morgan Dollars";
        QTest::newRow("3 cent nickel") << "3 Cent Nickel"
                                       << "Three Cent Nickel";
        QTest::newRow("three cent silver") << "Three Cent Silver"
                                           << "Three Cent Silver";
        // The reeded edge must win over the plain capped bust series, whose words this text also
        // contains; the next row gives the plain one.
        QTest::newRow("reeded") << "Capped Bust Half Dollar Reeded Edge"
                                << "Capped Bust Half Dollars - Reeded Edge";
        QTest::newRow("capped bust half") << "Capped Bust Half Dollar"
                                          << "Capped Bust Half Dollars";
        // A design shared by several denominations resolves to one fixed series when it is named
        // alone, here the cents. Adding "Dime" in the next row moves the result to the dimes.
        QTest::newRow("draped bust alone") << "Draped Bust"
                                           << "Draped Bust Cents";
        QTest::newRow("draped bust dime") << "Draped Bust Dime"
                                          << "Draped Bust Dimes";
        QTest::newRow("liberty seated alone") << "Liberty Seated"
                                              << "Liberty Seated Half Dimes";
        // Without the word "cent" the classic head goes to the half cents, whose row is named
        // Liberty Head; the next row shows that "cent" changes the result.
        QTest::newRow("classic head 1809") << "Classic Head 1809"
                                           << "Liberty Head Half Cents";
        QTest::newRow("classic head cent") << "Classic Head Cent"
                                           << "Classic Head Cents";
        QTest::newRow("mercury") << "Mercury Dime"
                                 << "Mercury Dimes";
        QTest::newRow("winged liberty") << "Winged Liberty Dime"
                                        << "Mercury Dimes";
        QTest::newRow("uncirculated set") << "Uncirculated Set 1999"
                                          << "Mint Sets (Uncirculated)";
        QTest::newRow("silver proof set") << "Silver Proof Set"
                                          << "Silver Proof Sets";
        // The characters "5 cent" also occur inside "25 cent", and that is enough to reach the
        // nickel.
        QTest::newRow("substring 25 cent holds 5 cent") << "Shield 25 cent"
                                                        << "Shield Nickels";
        QTest::newRow("v nickel") << "V Nickel"
                                  << "Liberty Head Nickels";
        // "Half Dime" selects a group of rules, but none of them fits "Trade", so the search has
        // to continue with the later rules.
        QTest::newRow("group without sub-rule goes on") << "Half Dime Trade"
                                                        << "Trade Dollars";
        QTest::newRow("liberty cap half by simplified name") << "Liberty Cap Half"
                                                             << "Liberty Cap Cents";
        QTest::newRow("no such series") << "Confederate Pattern"
                                        << "";
        // An empty simplified form names no series (it used to give "Two Cent Pieces").
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("cents") << "Cents"
                               << "";
        QTest::newRow("dollar") << "Dollar"
                                << "";
        QTest::newRow("year") << "1909"
                              << "";
        QTest::newRow("punctuation only") << " - / "
                                          << "";
    }

    void find()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        const CoinSeriesReference *found = CoinSeriesLibrary::find(text);
        // A null and an empty QString compare equal, so a null result matches the empty expected
        // text.
        QCOMPARE(found ? found->name : QString(), expected);
    }

    void everyNameFindsItself()
    {
        for (const CoinSeriesReference &row : CoinSeriesLibrary::all()) {
            const CoinSeriesReference *found = CoinSeriesLibrary::find(row.name);
            QVERIFY2(found, qPrintable(row.name));
            // The half-dime rules need "small eagle", so the dime rules take this one.
            const QString expected = row.name == QLatin1String("Draped Bust Half Dimes")
                                         ? QStringLiteral("Draped Bust Dimes")
                                         : row.name;
            QCOMPARE(found->name, expected);
            // This compares addresses, so all() and byName() must both refer to the same stored
            // table; a copy made by either would fail.
            QCOMPARE(CoinSeriesLibrary::byName(row.name), &row);
        }
    }

    void packFolder()
    {
        // The test writes files into the pack folder, so the TestHome exists before the folder's
        // path is asked for.
        TestHome home;
        const QString folder = CoinImagePackService::coinPackDirectory();
        QCOMPARE(QDir::fromNativeSeparators(folder), QDir::fromNativeSeparators(StandardFolders::localAppData())
                                                         + QStringLiteral("/Keldmark Veyra/Packages/Coins/series"));
        QVERIFY(!CoinImagePackService::isInstalled()); // not there at all
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(!CoinImagePackService::isInstalled()); // there and empty
        // The nested image has a valid name, so the two checks below fail if the search ever
        // descends into sub-folders.
        QVERIFY(QDir().mkpath(folder + QStringLiteral("/nested")));
        QFile nested(folder + QStringLiteral("/nested/morgan_dollar_thumb.png"));
        QVERIFY(nested.open(QIODevice::WriteOnly));
        nested.close();
        QFile text(folder + QStringLiteral("/readme.txt"));
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.close();
        QVERIFY(!CoinImagePackService::isInstalled()); // a sub-folder of images and a text file only
        QVERIFY(!CoinImagePackService::installedFileForAsset("assets/images/series/morgan_dollar_thumb.png"));
        // The file is empty and its extension is in capitals: the pack counts as installed by the
        // names of its files, compared without regard to case, not by their content.
        QFile image(folder + QStringLiteral("/morgan_dollar_thumb.PNG"));
        QVERIFY(image.open(QIODevice::WriteOnly));
        image.close();
        QVERIFY(CoinImagePackService::isInstalled());
    }

    void fileForAsset_data()
    {
        QTest::addColumn<QString>("asset");
        QTest::addColumn<QString>("file"); // empty: none
        QTest::newRow("forward slashes") << "assets/images/series/morgan_dollar_thumb.png"
                                         << "morgan_dollar_thumb.png";
        // Back-slashes separate folders on every platform, also where the file system would allow
        // them in a name.
        QTest::newRow("back-slashes") << "assets\\images\\series\\x.png"
                                      << "x.png";
        QTest::newRow("bare name, spaces") << "  peace_dollar_thumb.png "
                                           << "peace_dollar_thumb.png";
        QTest::newRow("blank") << "   "
                               << "";
        // Nothing follows the last slash, so there is no file name and the result must not be the
        // folder itself.
        QTest::newRow("ends with a slash") << "assets/images/"
                                           << "";
    }

    void fileForAsset()
    {
        QFETCH(QString, asset);
        QFETCH(QString, file);
        TestHome home;
        const std::optional<QString> path = CoinImagePackService::fileForAsset(asset);
        if (file.isEmpty()) {
            QVERIFY(!path);
            return;
        }
        QVERIFY(path);
        // No such file was created: fileForAsset() only works out the path, while
        // installedFileForAsset() also needs the file to be there.
        QCOMPARE(QDir::fromNativeSeparators(*path),
                 QDir::fromNativeSeparators(CoinImagePackService::coinPackDirectory()) + QLatin1Char('/') + file);
    }
};

QTEST_GUILESS_MAIN(TestCoinSeriesLibrary)
#include "tst_coin_series_library.moc"
