/*
 * Checks the text rules behind the photo detail fields, each as a plain function from input to
 * output with no database or files. Dates are covered in both directions, from stored text to a
 * certainty with editable text and back, and also as guesses from file names. The remaining tests
 * cover raw coordinates, media type texts, file times and the list of fields an edit has changed.
 * Most rows of the data tables sit at the edge of a rule, so a changed rule should show up as one
 * named row.
 */
#include "screens/photo_detail/photo_detail_fields.h"

#include <QTest>
#include <QTimeZone>

using namespace photo_detail;

class TestPhotoDetailFields : public QObject {
    Q_OBJECT

private slots:
    // Each row gives the stored text, then the certainty and the text expected from it. The text
    // is what the user edits, so markers that the certainty already expresses are taken off.
    void parseStoredDate_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("certainty");
        QTest::addColumn<QString>("text");
        // Blank text counts as approximate with nothing known, not as "Unknown", which has to be
        // stored as a word.
        QTest::newRow("empty") << "  "
                               << "Approximate"
                               << "";
        QTest::newRow("unknown, any case") << "UNKNOWN"
                                           << "Unknown"
                                           << "";
        // The "c. " moves into the certainty and only the rest is left to edit.
        QTest::newRow("circa") << "c. Summer 1948"
                               << "Approximate"
                               << "Summer 1948";
        // The marker is case-sensitive, so this text is kept whole and counts as exact.
        QTest::newRow("capital C is not circa") << "C. 1948"
                                                << "Exact"
                                                << "C. 1948";
        QTest::newRow("decade") << "1950s"
                                << "Decade"
                                << "1950s";
        QTest::newRow("year") << " 1956 "
                              << "Year only"
                              << "1956";
        // The colons of the EXIF date become dots and the time is dropped.
        QTest::newRow("EXIF with time") << "2019:07:04 10:11:12"
                                        << "Exact"
                                        << "2019.07.04";
        QTest::newRow("EXIF date only") << "2019:07:04"
                                        << "Exact"
                                        << "2019.07.04";
        // A certainty "Year + Month" exists for storing, but it is not recovered here: 1956.07
        // comes back as "Exact".
        QTest::newRow("year and month stays exact") << "1956.07"
                                                    << "Exact"
                                                    << "1956.07";
        // Only the EXIF form with colons is rewritten; dashes stay as they were stored.
        QTest::newRow("dashed") << "1956-07-04"
                                << "Exact"
                                << "1956-07-04";
    }
    void parseStoredDate()
    {
        QFETCH(QString, stored);
        QFETCH(QString, certainty);
        QFETCH(QString, text);
        QCOMPARE(photo_detail::parseStoredDate(stored), (ParsedDate{certainty, text}));
    }

    // The other direction: certainty and edited text are joined into the one string that is
    // stored. The trimmed text gets its marker only if something is left of it.
    void storedDate_data()
    {
        QTest::addColumn<QString>("certainty");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("stored");
        // The s is added only when it is missing, so saving the same decade twice does not give
        // "1950ss".
        QTest::newRow("decade gains s") << "Decade"
                                        << "1950"
                                        << "1950s";
        QTest::newRow("decade keeps s") << "Decade"
                                        << "1950s"
                                        << "1950s";
        // Without the check for blank text this would store a lone "s".
        QTest::newRow("empty decade") << "Decade"
                                      << " "
                                      << "";
        // Parsing the stored "c. 1956" gives back "Approximate" and "1956", so this pair survives
        // a round trip.
        QTest::newRow("approximate") << "Approximate"
                                     << " 1956 "
                                     << "c. 1956";
        QTest::newRow("empty approximate") << "Approximate"
                                           << ""
                                           << "";
        // The certainty alone decides, and the typed year is not stored.
        QTest::newRow("unknown ignores the text") << "Unknown"
                                                  << "1956"
                                                  << "Unknown";
        QTest::newRow("exact as typed") << "Exact"
                                        << " 1956.07.04 "
                                        << "1956.07.04";
        QTest::newRow("year + month as typed") << "Year + Month"
                                               << "1956.07"
                                               << "1956.07";
        QTest::newRow("year only") << "Year only"
                                   << "1956"
                                   << "1956";
    }
    void storedDate()
    {
        QFETCH(QString, certainty);
        QFETCH(QString, text);
        QFETCH(QString, stored);
        QCOMPARE(photo_detail::storedDate(certainty, text), stored);
    }

    // Tells coordinates from place names. The whole text must have the form of a position; numbers
    // inside a name are not enough.
    void rawGpsLocations_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("raw");
        // A blank location counts as raw, just like coordinates: neither holds a place name.
        QTest::newRow("empty") << "  " << true;
        QTest::newRow("EXIF style") << "[41, 52, 2103/100] N, [87, 37, 4021/100] W" << true;
        // Hemisphere letters may be lower case, seconds may be whole numbers, and a blank may
        // stand before the comma.
        QTest::newRow("EXIF style lower case") << "[41, 52, 21] n , [87, 37, 40] w" << true;
        QTest::newRow("decimal pair") << "41.8725, -87.6278" << true;
        QTest::newRow("plus sign") << "+33.86, 151.21" << true;
        // It has a number on each side of the comma, but the word in front makes it a place.
        QTest::newRow("place with numbers") << "Route 66, 12" << false;
        QTest::newRow("place") << "Chicago, Illinois" << false;
        // Four digits before the point are too many for a latitude or longitude in degrees.
        QTest::newRow("too many digits") << "4100.1, 2.0" << false;
    }
    void rawGpsLocations()
    {
        QFETCH(QString, text);
        QFETCH(bool, raw);
        QCOMPARE(locationLooksLikeRawGps(text), raw);
    }

    // Some descriptions only repeat the media type and the role of the image. Case and outer
    // blanks are ignored, but one further word, as in "Primary school", makes it a real
    // description.
    void mediaTypeDescriptions()
    {
        QVERIFY(isMediaTypeDescription(QStringLiteral(" image/jpeg Primary ")));
        QVERIFY(isMediaTypeDescription(QStringLiteral("IMAGE/HEIC thumbnail")));
        QVERIFY(!isMediaTypeDescription(QStringLiteral("image/jpeg Primary school")));
        QVERIFY(!isMediaTypeDescription(QStringLiteral("Picnic at the lake")));
    }

    void changedFields()
    {
        PhotoCatalogMetadata loaded(QStringLiteral("/p/a.jpg"));
        loaded.people = {QStringLiteral("Ann"), QStringLiteral("Bob")};
        loaded.location = QStringLiteral("Chicago ");
        // With no earlier record there is nothing to compare, so a single general name stands for
        // the whole record.
        QCOMPARE(changedMetadataFields(std::nullopt, loaded), QStringList{QStringLiteral("Photo details")});
        PhotoCatalogMetadata same = loaded;
        // The two locations differ only in outer blanks, which does not count as a change.
        same.location = QStringLiteral(" Chicago");
        QVERIFY(changedMetadataFields(loaded, same).isEmpty());
        PhotoCatalogMetadata edited = loaded;
        edited.people = {QStringLiteral("Bob"), QStringLiteral("Ann")}; // order counts
        edited.tags = {QStringLiteral("picnic")};
        edited.approximateDate = QStringLiteral("c. 1956");
        edited.location = QStringLiteral("Evanston");
        edited.description = QStringLiteral("x");
        edited.backWriting = QStringLiteral("y");
        edited.notes = QStringLiteral("z");
        // All seven fields were changed, and each is reported once under its display name, in this
        // fixed order.
        QCOMPARE(changedMetadataFields(loaded, edited),
                 (QStringList{"People", "Tags", "Date", "Location", "Description", "Back writing", "Notes"}));
        // The portable check goes by the display names that changedMetadataFields() returns, so
        // renaming a field there affects it too.
        QVERIFY(isPortableMetadataField(QStringLiteral("Date")));
        QVERIFY(!isPortableMetadataField(QStringLiteral("Location")));
    }

    void gpsFallback()
    {
        QCOMPARE(embeddedGpsFallback(std::nullopt), QString());
        PhotoMetadata metadata;
        // When both numbers are present they win over the texts and are written with five
        // decimals: 41.872512 becomes 41.87251 and -87.6 becomes -87.60000.
        metadata.latitude = 41.872512;
        metadata.longitude = -87.6;
        metadata.latitudeText = QStringLiteral("[41, 52, 21] N");
        QCOMPARE(embeddedGpsFallback(metadata), QStringLiteral("41.87251, -87.60000"));
        // One number alone is not a position, so the texts are used instead. The blank longitude
        // text is left out along with its separator.
        metadata.longitude.reset();
        metadata.longitudeText = QStringLiteral("  ");
        QCOMPARE(embeddedGpsFallback(metadata), QStringLiteral("[41, 52, 21] N"));
        // Only the blank longitude text remains now, so the result is empty.
        metadata.latitudeText.clear();
        QCOMPARE(embeddedGpsFallback(metadata), QString());
    }

    void fileTimestamp()
    {
        // One-digit month, day, hour, minute and second show that each part is padded to two
        // digits.
        const QDateTime local(QDate(2004, 3, 5), QTime(9, 7, 2), Qt::LocalTime);
        QCOMPARE(formatFileTimestamp(local), QStringLiteral("2004.03.05 09:07:02"));
        // The same moment given in UTC must be shown in local time. Both values come from one
        // local time, so the check holds in any time zone.
        QCOMPARE(formatFileTimestamp(local.toUTC()), QStringLiteral("2004.03.05 09:07:02"));
    }

    // The suggestion keeps as much of the date as is valid, from year to month to day, and drops
    // the rest. The year must open the file name.
    void filenameDates_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("suggestion");
        // The day does not exist, so only year and month remain.
        QTest::newRow("no 30 February") << "1999-02-30 party.jpg"
                                        << "1999.02";
        QTest::newRow("year and words") << "1952 summer at the lake.jpg"
                                        << "1952";
        QTest::newRow("year not at the start") << "IMG_1952.jpg"
                                               << "";
        // Single digits are accepted and padded to two.
        QTest::newRow("single digits") << "2004.3.5 scan.jpg"
                                       << "2004.03.05";
        // A bad month also takes the day with it, and the year alone is left.
        QTest::newRow("no month 13") << "2005-13-01.jpg"
                                     << "2005";
        // The extension is cut off before the date is read. Here that is ".5", which leaves
        // "2004.3" and so no day.
        QTest::newRow("no extension loses its last part") << "2004.3.5"
                                                          << "2004.03";
        // The year must stand apart from further digits; eight digits in a row are not split into
        // a date.
        QTest::newRow("digits only") << "20040305_1200.jpg"
                                     << "";
        QTest::newRow("31 April") << "1980_04_31.png"
                                  << "1980.04";
        // 2000 is divisible by 400 and therefore a leap year, so 29 February is kept. Blanks work
        // as separators too.
        QTest::newRow("leap day") << "2000 2 29.jpg"
                                  << "2000.02.29";
        // The two separators need not be the same.
        QTest::newRow("mixed separators") << "1931_12-25.jpg"
                                          << "1931.12.25";
        // A year outside the accepted range rejects the whole name, since nothing is left to fall
        // back on.
        QTest::newRow("year out of range") << "1799-01-01.jpg"
                                           << "";
    }
    void filenameDates()
    {
        QFETCH(QString, name);
        QFETCH(QString, suggestion);
        QCOMPARE(filenameDateSuggestion(name), suggestion);
    }
};

QTEST_GUILESS_MAIN(TestPhotoDetailFields)
#include "tst_photo_detail_fields.moc"
