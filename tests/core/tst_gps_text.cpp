/*
 * Checks the gps_text functions, which read coordinates out of free text, against tables of sample
 * strings. One table puts the same text to six functions at once, so it shows where their answers
 * differ. The others check the numbers that come back: signed decimal degrees, with south and west
 * negative. Qt Test fills each table from the slot ending in _data, then runs the slot of the same
 * name once per row. The slots share no state beyond the constants above the class, so their order
 * doesn't matter.
 */
#include "core/gps_text.h"

#include <QTest>

#include <cmath>
#include <optional>

// Lets QVariant carry the optional, which addColumn and QFETCH need for the tables that expect "no
// value". It has to stand before their first use with this type.
Q_DECLARE_METATYPE(std::optional<double>)

namespace {

// Works out as 33 + 52/60 + 10.5/3600 = 33.8695833 north, and 112 + 4/60 + 30/3600 = 112.075 west,
// which becomes -112.075.
const QString kPhoenixGps = QStringLiteral("[33, 52, 10.5] N, [112, 4, 30] W");

// The tables hold rounded decimals such as 33.869583333, so an exact or very tight comparison
// would fail on correct results. The tolerance is absolute and in degrees; 1e-6 of latitude is
// roughly a tenth of a metre.
bool near(double a, double b)
{
    return std::abs(a - b) < 1e-6;
}

} // namespace

class TestGpsText : public QObject {
    Q_OBJECT

private slots:
    // What each question answers for one text: the three parsers, the raw EXIF look, whether
    // the location is only coordinates, and the wider label test of the Locations workspace.
    void questions_data()
    {
        // The values streamed into a row must follow this column order and these types. Plain
        // literals are fine for the text column, since Qt Test turns them into QString as UTF-8,
        // which the degree and prime marks further down depend on.
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("decimal");
        QTest::addColumn<bool>("rawExif");
        QTest::addColumn<bool>("exif");
        QTest::addColumn<bool>("degrees");
        QTest::addColumn<bool>("coordinatesOnly");
        QTest::addColumn<bool>("gpsLabel");
        // Decimal pairs: an optional sign, 1 to 3 digits, an optional fraction, within range.
        QTest::newRow("pair") << "33.5, -112.25" << true << false << false << false << true << true;
        QTest::newRow("spaces") << " -33 ,151.2 " << true << false << false << false << true << true;
        // The limits themselves count as valid: latitude up to 90 and longitude up to 180, either
        // sign.
        QTest::newRow("bounds included") << "-90, 180" << true << false << false << false << true << true;
        QTest::newRow("plus sign") << "+33.86, 151.21" << true << false << false << false << true << true;
        QTest::newRow("plus sign, short") << "+33.5, 10" << true << false << false << false << true << true;
        QTest::newRow("minus sign") << "-33.8688, 151.2093" << true << false << false << false << true << true;
        QTest::newRow("semicolon") << "+33.5 ; -112.1" << true << false << false << false << true << true;
        QTest::newRow("latitude too far") << "90.0001, 0" << false << false << false << false << false << false;
        QTest::newRow("longitude too far") << "12, 181" << false << false << false << false << false << false;
        // Three digits satisfy the digit rule, so it is the range that refuses this text.
        QTest::newRow("both far") << "999, 999" << false << false << false << false << false << false;
        QTest::newRow("bare point") << "33., 10" << false << false << false << false << false << false;
        QTest::newRow("four digits") << "1234, 5" << false << false << false << false << false << false;
        // Refused as a decimal pair, although elementToDouble and exifPair do accept exponents.
        QTest::newRow("exponent") << "1e-7, 5" << false << false << false << false << false << false;
        QTest::newRow("two signs") << "+-33, 5" << false << false << false << false << false << false;
        QTest::newRow("three numbers") << "33, 5, 7" << false << false << false << false << false << false;
        // Place names, some with numbers.
        QTest::newRow("place name") << "Springfield, Illinois" << false << false << false << false << false << false;
        QTest::newRow("road and number") << "Route 66, 12" << false << false << false << false << false << false;
        // A number followed by a hemisphere letter isn't enough for a label: without brackets or a
        // degree mark, a road name must stay a place name.
        QTest::newRow("road and hemisphere") << "Route 66 N" << false << false << false << false << false << false;
        QTest::newRow("street") << "38th Street, Chicago" << false << false << false << false << false << false;
        QTest::newRow("empty") << "  " << false << false << false << false << false << false;
        // The bracketed EXIF form.
        QTest::newRow("exif") << kPhoenixGps << false << true << true << false << true << true;
        QTest::newRow("exif rationals") << "[41, 52, 2103/100] N, [87, 37, 4021/100] W" << false << true << true
                                        << false << true << true;
        QTest::newRow("exif lower case") << "[41, 52, 21] n , [87, 37, 40] w" << false << true << true << false << true
                                         << true;
        // Words around the coordinates don't stop the match, and the text still counts as
        // coordinates only.
        QTest::newRow("exif within text")
            << "Home [1, 2, 3] N, [4, 5, 6] E today" << false << true << true << false << true << true;
        // The raw look is looser than the parser. This text yields no pair, yet it counts as
        // coordinates only, so a true answer there doesn't promise that a parser will return a
        // value.
        QTest::newRow("raw without numbers") << "[1] n e" << false << true << false << false << true << true;
        // A lone half satisfies the label test and nothing else, which makes that test the widest
        // of the six.
        QTest::newRow("one rational half") << "[33/1, 52/1] N" << false << false << false << false << false << true;
        // Degrees, minutes and seconds with marks.
        QTest::newRow("degrees and minutes")
            << "33° 52' N, 112° 4' W" << false << false << false << true << true << true;
        QTest::newRow("seconds, primes, no comma")
            << "33°52′10.5″S 151°12′E" << false << false << false << true << true << true;
        QTest::newRow("degrees, quotes") << "33° 52' 10.5\" S, 151° 12' 0\" E" << false << false << false << true
                                         << true << true;
        // Minutes of 60 or more make degreesPair refuse the text, but it still looks like a GPS
        // label.
        QTest::newRow("minutes past 59") << "33° 75' N, 112° 4' W" << false << false << false << false << false << true;
        QTest::newRow("degrees too far") << "95° N, 10° E" << false << false << false << false << false << true;
        QTest::newRow("one half with marks") << "33° 52' N" << false << false << false << false << false << true;
    }
    void questions()
    {
        QFETCH(QString, text);
        QFETCH(bool, decimal);
        QFETCH(bool, rawExif);
        QFETCH(bool, exif);
        QFETCH(bool, degrees);
        QFETCH(bool, coordinatesOnly);
        QFETCH(bool, gpsLabel);
        // Only success or failure is compared here; the parsed numbers are checked by the slots
        // below.
        QCOMPARE(gps_text::decimalPair(text).has_value(), decimal);
        QCOMPARE(gps_text::looksLikeRawExif(text), rawExif);
        QCOMPARE(gps_text::exifPair(text).has_value(), exif);
        QCOMPARE(gps_text::degreesPair(text).has_value(), degrees);
        QCOMPARE(gps_text::isCoordinatesOnly(text), coordinatesOnly);
        QCOMPARE(gps_text::looksLikeGpsLabel(text), gpsLabel);
    }

    void exifPairs_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("parses");
        QTest::addColumn<double>("latitude");
        QTest::addColumn<double>("longitude");
        QTest::newRow("decimals") << kPhoenixGps << true << 33.869583333 << -112.075;
        // 38 + 42/60 + 36/3600 = 38.71, and 9 + 8/60 + 24/3600 = 9.14, negated for west.
        QTest::newRow("degrees minutes seconds, spaces around")
            << QStringLiteral(" [38, 42, 36] N, [9, 8, 24] W ") << true << 38.71 << -9.14;
        QTest::newRow("rationals, lower case")
            << QStringLiteral("[33/1, 30/1, 0/1] s, [151, 12, 0] e") << true << -33.5 << 151.2;
        QTest::newRow("rationals everywhere")
            << QStringLiteral("[33/1, 52/1, 0/1] s, [151/1, 12/1, 36/1] e") << true << -33.8666667 << 151.21;
        QTest::newRow("unparsable minutes count 0")
            << QStringLiteral("[33, 1/0, 0] N, [1, 0, 0] E") << true << 33.0 << 1.0;
        // The gallery's filters once refused this one; one parser now reads it as the rest do.
        QTest::newRow("unconvertible minutes count 0")
            << QStringLiteral("[38, x, 0] N, [9, 0, 0] W") << true << 38.0 << -9.0;
        // The second half also shows that missing minutes and seconds count as 0: [2] gives 2.0.
        QTest::newRow("elements past the seconds are ignored")
            << QStringLiteral("[1, 30, 0, 9] N, [2] E") << true << 1.5 << 2.0;
        // Degrees are stricter than minutes: if they can't be read, the whole pair fails instead
        // of counting as 0.
        QTest::newRow("no degrees") << QStringLiteral("[1/0] N, [1] E") << false << 0.0 << 0.0;
        QTest::newRow("degrees not finite") << QStringLiteral("[inf] N, [1] E") << false << 0.0 << 0.0;
        QTest::newRow("text around") << QStringLiteral("Home [1, 2, 3] N, [4, 5, 6] E today") << true << 1.034166667
                                     << 4.085;
        QTest::newRow("recovery's exponent") << QStringLiteral("[1e-7, 0, 0] N, [2, 0, 0] W") << true << 1e-7 << -2.0;
        // Unlike decimalPair, exifPair passes on values beyond 90 and 180, so a caller that needs
        // valid coordinates must check the range itself.
        QTest::newRow("no range check") << QStringLiteral("[95, 0, 0] N, [200, 0, 0] E") << true << 95.0 << 200.0;
        QTest::newRow("raw only") << QStringLiteral("[1] n e") << false << 0.0 << 0.0;
        QTest::newRow("not bracketed") << QStringLiteral("38.71, -9.14") << false << 0.0 << 0.0;
        // The latitude half has to come first; the letters aren't used to reorder the halves.
        QTest::newRow("halves swapped") << QStringLiteral("[1] E, [2] N") << false << 0.0 << 0.0;
    }
    void exifPairs()
    {
        QFETCH(QString, text);
        QFETCH(bool, parses);
        QFETCH(double, latitude);
        QFETCH(double, longitude);
        const auto parsed = gps_text::exifPair(text);
        QCOMPARE(parsed.has_value(), parses);
        // Rows that must not parse carry 0.0 as filler, which is never compared.
        if (parsed) {
            QVERIFY2(near(parsed->latitude, latitude), qPrintable(QString::number(parsed->latitude)));
            QVERIFY2(near(parsed->longitude, longitude), qPrintable(QString::number(parsed->longitude)));
        }
    }

    void decimalAndDegreesPairs_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("latitude");
        QTest::addColumn<double>("longitude");
        QTest::newRow("plus sign") << QStringLiteral("+33.86, 151.21") << 33.86 << 151.21;
        QTest::newRow("minus sign") << QStringLiteral("-33.8688, 151.2093") << -33.8688 << 151.2093;
        QTest::newRow("bounds") << QStringLiteral("-90 ; +180") << -90.0 << 180.0;
        QTest::newRow("degrees, minutes, seconds")
            << QStringLiteral("33° 52' 10.5\" S, 151° 12' E") << -33.8695833 << 151.2;
        // 30/60 gives 33.5 and 15/60 gives 112.25, with the lower-case w still turning the
        // longitude negative.
        QTest::newRow("lower-case letters") << QStringLiteral("33°30′n 112°15′w") << 33.5 << -112.25;
    }
    void decimalAndDegreesPairs()
    {
        QFETCH(QString, text);
        QFETCH(double, latitude);
        QFETCH(double, longitude);
        // The degree sign picks the parser, so a new row for degreesPair must contain one.
        const auto parsed = text.contains(u'°') ? gps_text::degreesPair(text) : gps_text::decimalPair(text);
        // A failed QVERIFY returns from the slot, so the lines below never dereference an empty
        // result.
        QVERIFY(parsed);
        QVERIFY2(near(parsed->latitude, latitude), qPrintable(QString::number(parsed->latitude)));
        QVERIFY2(near(parsed->longitude, longitude), qPrintable(QString::number(parsed->longitude)));
    }

    void elements_data()
    {
        QTest::addColumn<QString>("element");
        QTest::addColumn<std::optional<double>>("value");
        QTest::newRow("decimal") << " 10.5 " << std::optional<double>(10.5);
        QTest::newRow("exponent") << "1e-7" << std::optional<double>(1e-7);
        QTest::newRow("rational") << "2103 / 100" << std::optional<double>(21.03);
        // An empty optional means the element must be refused, not read as 0. Counting bad minutes
        // as 0 happens in the pair parser, above this level.
        QTest::newRow("zero denominator") << "1/0" << std::optional<double>();
        QTest::newRow("three pieces") << "1/2/3" << std::optional<double>();
        QTest::newRow("not a number") << "x" << std::optional<double>();
        // Qt's own number conversion accepts "inf", so a successful conversion alone isn't enough
        // to pass this row.
        QTest::newRow("not finite") << "inf" << std::optional<double>();
        QTest::newRow("empty") << "" << std::optional<double>();
    }
    void elements()
    {
        QFETCH(QString, element);
        QFETCH(std::optional<double>, value);
        const std::optional<double> got = gps_text::elementToDouble(element);
        // Comparing presence first means that when got holds a number, the expected value does
        // too, and both can be dereferenced.
        QCOMPARE(got.has_value(), value.has_value());
        if (got)
            QVERIFY(near(*got, *value));
    }

    void exifHalves_data()
    {
        QTest::addColumn<QString>("half");
        QTest::addColumn<std::optional<double>>("value");
        // 2103/100 is 21.03 seconds, so 41 + 52/60 + 21.03/3600 = 41.87250833.
        QTest::newRow("north") << "[41, 52, 2103/100] N" << std::optional<double>(41.87250833);
        QTest::newRow("west, lower case") << "[87, 37, 4021/100] w " << std::optional<double>(-87.62783611);
        // Without a hemisphere letter the half still converts and stays positive, whereas the
        // brackets are required, as the next row shows.
        QTest::newRow("no letter") << "[41]" << std::optional<double>(41.0);
        QTest::newRow("no brackets") << "41, 52 N" << std::optional<double>();
        QTest::newRow("empty") << "  " << std::optional<double>();
    }
    void exifHalves()
    {
        QFETCH(QString, half);
        QFETCH(std::optional<double>, value);
        const std::optional<double> got = gps_text::exifHalfToDegrees(half);
        QCOMPARE(got.has_value(), value.has_value());
        if (got)
            QVERIFY2(near(*got, *value), qPrintable(QString::number(*got)));
    }
};

// The guiless main creates a QCoreApplication, so the test runs without a display. The moc include
// after it is needed because the Q_OBJECT class is defined in a source file, not a header.
QTEST_GUILESS_MAIN(TestGpsText)
#include "tst_gps_text.moc"
