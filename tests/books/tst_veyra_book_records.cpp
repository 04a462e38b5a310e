/*
 * Checks how book and page records are read from database rows and written back, together with the
 * time texts they store. Data rows feed most of the tests: a base row is built, one column is
 * overwritten, and the result goes through fromMap, sometimes on through toMap. The expectations
 * separate three outcomes for a column: a missing value replaced by a default, a number converted
 * to an integer, and a wrong type refused with FormatError. The time tests come first because
 * created_at and updated_at rely on the same parsing. No database is opened and the tests share no
 * changing state.
 */
#include "core/errors.h"
#include "core/iso_time.h"
#include "models/veyra_book_page.h"
#include "models/veyra_book_project.h"

#include <QRegularExpression>
#include <QTest>

#include <chrono>

using namespace std::chrono;

// QTest can carry a type in a data column only if the meta-type system knows it. The macro has to
// stand at global scope, outside the unnamed namespace below.
Q_DECLARE_METATYPE(SqlValue)

namespace {

// Neither text carries an offset, so both are read as local time. Comparing them with localText
// output therefore holds in whatever time zone the tests run.
const QString kCreated = QStringLiteral("2024-03-05T14:07:09.123456");
const QString kUpdated = QStringLiteral("2024-03-06T08:00:00.000001");

// Holds only what a page needs in order to be read, plus a page_type. The columns left out, such
// as generation_count and sort_order, are what lets pageDefaultsOnRead see the defaults; adding
// them here would hollow out that test.
SqlRow pageRow()
{
    return SqlRow{{QStringLiteral("id"), 7},
                  {QStringLiteral("book_id"), 3},
                  {QStringLiteral("page_type"), QStringLiteral("collage")},
                  {QStringLiteral("created_at"), kCreated},
                  {QStringLiteral("updated_at"), kUpdated}};
}

// A complete row that reads without error, so when a test overwrites one column, any failure comes
// from that column alone.
SqlRow bookRow()
{
    return SqlRow{{QStringLiteral("id"), 1},
                  {QStringLiteral("title"), QStringLiteral("Our family")},
                  {QStringLiteral("subtitle"), QStringLiteral("1900 onwards")},
                  {QStringLiteral("scope"), QStringLiteral("branch")},
                  {QStringLiteral("status"), QStringLiteral("Drafting")},
                  {QStringLiteral("created_at"), kCreated}};
}

} // namespace

class TestVeyraBookRecords : public QObject {
    Q_OBJECT

private slots:
    // Each row is a count of microseconds since 1970. The whole second shows that zero fractions
    // are still written out, and 1709647629000001 needs its leading zeros, as .000001. The
    // negative row is 1.234567 seconds before the epoch, so its fraction has to be counted up from
    // the second below: 58.765433, not 59.234567.
    void isoTimesRoundTripToTheMicrosecond_data()
    {
        QTest::addColumn<qint64>("micros");
        QTest::newRow("with microseconds") << qint64(1709647629123456);
        QTest::newRow("a whole second") << qint64(1709647629000000);
        QTest::newRow("one microsecond") << qint64(1709647629000001);
        QTest::newRow("before the epoch") << qint64(-1234567);
    }

    // The pattern demands exactly six fraction digits and no zone suffix. The text must then parse
    // back to the same instant, which works only if parse reads text without an offset as local
    // time, the way localText wrote it. A failed parse gives an empty optional and fails the
    // comparison too.
    void isoTimesRoundTripToTheMicrosecond()
    {
        QFETCH(qint64, micros);
        const iso_time::Moment moment{microseconds(micros)};
        const QString text = iso_time::localText(moment);
        QVERIFY2(QRegularExpression(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}\\.\\d{6}$"))
                     .match(text)
                     .hasMatch(),
                 qPrintable(text));
        QVERIFY(iso_time::parse(text) == std::optional<iso_time::Moment>(moment));
    }

    void isoTextForms_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("sameAs"); // empty: does not parse
        QTest::newRow("utc") << QStringLiteral("2024-03-05T14:07:09.5Z") << QString();
        QTest::newRow("date only") << QStringLiteral("2024-03-05") << QStringLiteral("2024-03-05T00:00:00.000000");
        QTest::newRow("minutes") << QStringLiteral("2024-03-05T14:07") << QStringLiteral("2024-03-05T14:07:00.000000");
        QTest::newRow("blank separator") << QStringLiteral("2024-03-05 14:07:09.1")
                                         << QStringLiteral("2024-03-05T14:07:09.100000");
        // Digits past the sixth are cut off, not rounded: .123456789 becomes .123456, where
        // rounding would give .123457.
        QTest::newRow("nanoseconds kept to micro")
            << QStringLiteral("2024-03-05T14:07:09.123456789") << QStringLiteral("2024-03-05T14:07:09.123456");
        QTest::newRow("not a date") << QStringLiteral("yesterday") << QString();
        QTest::newRow("month 13") << QStringLiteral("2024-13-05T14:07:09") << QString();
        QTest::newRow("hour 25") << QStringLiteral("2024-03-05T25:07:09") << QString();
        QTest::newRow("empty") << QString() << QString();
    }

    void isoTextForms()
    {
        QFETCH(QString, text);
        QFETCH(QString, sameAs);
        const std::optional<iso_time::Moment> parsed = iso_time::parse(text);
        // The utc row has to be picked out first, since its empty sameAs would otherwise mean that
        // parsing must fail. Its local text depends on the machine's time zone, so the instant is
        // compared instead: 1709647629.5 seconds is 1709647629500000 microseconds. Wrapping the
        // tag in a QByteArray compares the characters, not two pointers.
        if (QTest::currentDataTag() == QByteArray("utc")) {
            QVERIFY(parsed);
            QCOMPARE(parsed->time_since_epoch().count(), qint64(1709647629500000));
        } else if (sameAs.isEmpty()) {
            QVERIFY(!parsed);
        } else {
            QVERIFY(parsed);
            QCOMPARE(iso_time::localText(*parsed), sameAs);
        }
    }

    void offsetsAreHonoured()
    {
        const auto utc = iso_time::parse(QStringLiteral("2024-03-05T12:00:00Z"));
        // Two empty optionals also compare equal, so this line alone would pass if nothing parsed;
        // the check of utc on the next line rules that out. The sums are 14:00 minus 2:00 and
        // 07:30 plus 4:30, both 12:00 UTC. The second offset is written without a colon.
        QVERIFY(iso_time::parse(QStringLiteral("2024-03-05T14:00:00+02:00")) == utc);
        QVERIFY(utc && iso_time::parse(QStringLiteral("2024-03-05T07:30:00-0430")) == utc);
    }

    // Stored names match by exact case, and text that matches no name falls back to People instead
    // of failing. That covers the display label too: "Family Branch" is what scopeLabels expects
    // on screen, not what a row holds. A missing scope is another matter and is refused, see
    // bookStrictTypes_data.
    void scopeNames_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("scope");
        QTest::newRow("people") << QStringLiteral("people") << int(VeyraBookScope::People);
        QTest::newRow("branch") << QStringLiteral("branch") << int(VeyraBookScope::Branch);
        QTest::newRow("generations") << QStringLiteral("generations") << int(VeyraBookScope::Generations);
        QTest::newRow("capital B") << QStringLiteral("Branch") << int(VeyraBookScope::People);
        QTest::newRow("label, not a name") << QStringLiteral("Family Branch") << int(VeyraBookScope::People);
        QTest::newRow("empty") << QString() << int(VeyraBookScope::People);
    }

    void scopeNames()
    {
        QFETCH(QString, stored);
        QFETCH(int, scope);
        SqlRow row = bookRow();
        row.insert(QStringLiteral("scope"), stored);
        QCOMPARE(int(VeyraBookProject::fromMap(row).scope), scope);
    }

    void scopeLabels()
    {
        QCOMPARE(veyra_book_scope::label(VeyraBookScope::People), QStringLiteral("People"));
        QCOMPARE(veyra_book_scope::label(VeyraBookScope::Branch), QStringLiteral("Family Branch"));
        QCOMPARE(veyra_book_scope::label(VeyraBookScope::Generations), QStringLiteral("Generations"));
    }

    // Status and subtitle are the two book columns shown to tolerate a missing value. Only the
    // missing value gets the default; a status of the wrong type is an error.
    void bookDefaultsOnRead()
    {
        SqlRow row = bookRow();
        row.insert(QStringLiteral("status"), SqlValue());
        row.insert(QStringLiteral("subtitle"), SqlValue());
        const VeyraBookProject book = VeyraBookProject::fromMap(row);
        QCOMPARE(book.status, QStringLiteral("Planning"));
        QCOMPARE(book.subtitle, QString());
        QCOMPARE(book.id, std::optional<qint64>(1));
    }

    // A book that was never stored keeps its id key in the map with a null value, so the columns
    // and their order are the same before and after saving. The scope is written as its stored
    // name, not as its label or number.
    void bookMapKeysAndRoundTrip()
    {
        VeyraBookProject book;
        book.title = QStringLiteral("The Harlows");
        book.subtitle = QStringLiteral("A branch");
        book.scope = VeyraBookScope::Generations;
        book.status = QStringLiteral("Drafting");
        book.createdAt = iso_time::Moment(microseconds(1709647629123457));
        const SqlRow map = book.toMap();
        QCOMPARE(map.columns(), QStringList({"id", "title", "subtitle", "scope", "status", "created_at"}));
        QVERIFY(map.value(u"id").isNull());
        QCOMPARE(map.text(u"scope"), QStringLiteral("generations"));

        // Plays the part of the database by putting an id into the written row before it is read
        // back. The creation time is also compared on its own, so a lost microsecond shows up as
        // two differing numbers.
        SqlRow stored = map;
        stored.insert(QStringLiteral("id"), 12);
        const VeyraBookProject back = VeyraBookProject::fromMap(stored);
        QVERIFY(back == book.withId(12));
        QCOMPARE(back.createdAt.time_since_epoch().count(), book.createdAt.time_since_epoch().count());
    }

    // Nothing is converted on the way in: digits in a text are no id, and neither is the real 1.0,
    // although it is a whole number. Title, scope and created_at have no default, so leaving them
    // empty is an error as well.
    void bookStrictTypes_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<SqlValue>("value");
        QTest::newRow("id as text") << QStringLiteral("id") << SqlValue("1");
        QTest::newRow("id as real") << QStringLiteral("id") << SqlValue(1.0);
        QTest::newRow("title missing") << QStringLiteral("title") << SqlValue();
        QTest::newRow("title a number") << QStringLiteral("title") << SqlValue(5);
        QTest::newRow("scope missing") << QStringLiteral("scope") << SqlValue();
        QTest::newRow("status a number") << QStringLiteral("status") << SqlValue(1);
        QTest::newRow("created_at missing") << QStringLiteral("created_at") << SqlValue();
        QTest::newRow("created_at not a time") << QStringLiteral("created_at") << SqlValue("last spring");
    }

    void bookStrictTypes()
    {
        QFETCH(QString, key);
        QFETCH(SqlValue, value);
        SqlRow row = bookRow();
        row.insert(key, value);
        QVERIFY_THROWS_EXCEPTION(FormatError, VeyraBookProject::fromMap(row));
    }

    // A default applies both to a column absent from the row, like generation_count, and to one
    // present but null, like page_type. These are the defaults for reading and need not equal
    // those of the table: a null collage_title reads as empty text, while the schema default for
    // that column is 'Family Memories'. The person ids stay unset and do not turn into 0.
    void pageDefaultsOnRead()
    {
        SqlRow row = pageRow();
        row.insert(QStringLiteral("page_type"), SqlValue());
        row.insert(QStringLiteral("collage_title"), SqlValue());
        const VeyraBookPage page = VeyraBookPage::fromMap(row);
        QCOMPARE(page.pageType, QStringLiteral("person_profile"));
        QCOMPARE(page.collageTitle, QString());
        QCOMPARE(page.generationCount, qint64(4));
        QCOMPARE(page.collagePhotoPathsJson, QStringLiteral("[]"));
        QCOMPARE(page.collagePhotoLayoutJson, QStringLiteral("{}"));
        QCOMPARE(page.collageLayoutKey, QStringLiteral("balanced"));
        QCOMPARE(page.collageLayoutSeed, qint64(0));
        QCOMPARE(page.sortOrder, qint64(0));
        QVERIFY(!page.personId);
        QVERIFY(!page.relatedPersonId);
        QCOMPARE(page.heroPhotoPath, QString());
        QCOMPARE(iso_time::localText(page.createdAt), kCreated);
        QCOMPARE(iso_time::localText(page.updatedAt), kUpdated);
    }

    // These integer columns also accept reals and drop the fraction toward zero: 5.9 gives 5, and
    // -2.5 gives -2 where rounding down would give -3. The page's own id is excluded from this,
    // see the 7.0 row in pageStrictTypes_data.
    void pageNumbers_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<SqlValue>("value");
        QTest::addColumn<qint64>("read");
        QTest::newRow("generation_count 3.0") << QStringLiteral("generation_count") << SqlValue(3.0) << qint64(3);
        QTest::newRow("generation_count 5.9 truncated")
            << QStringLiteral("generation_count") << SqlValue(5.9) << qint64(5);
        QTest::newRow("sort_order -2.5 toward zero") << QStringLiteral("sort_order") << SqlValue(-2.5) << qint64(-2);
        QTest::newRow("book_id 9.0") << QStringLiteral("book_id") << SqlValue(9.0) << qint64(9);
        QTest::newRow("collage_layout_seed") << QStringLiteral("collage_layout_seed") << SqlValue(77) << qint64(77);
        QTest::newRow("person_id 4.0") << QStringLiteral("person_id") << SqlValue(4.0) << qint64(4);
    }

    void pageNumbers()
    {
        QFETCH(QString, key);
        QFETCH(SqlValue, value);
        QFETCH(qint64, read);
        SqlRow row = pageRow();
        row.insert(key, value);
        // Going on through toMap lets one test body check any column by its key, without a
        // separate branch for each field of the page.
        const SqlRow back = VeyraBookPage::fromMap(row).toMap();
        QCOMPARE(back.value(key), SqlValue(read));
    }

    // Text is refused even when it consists of digits, in contrast to the reals accepted in
    // pageNumbers_data. A page must have a book_id and an updated_at; neither has a default.
    void pageStrictTypes_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<SqlValue>("value");
        QTest::newRow("generation_count \"3\"") << QStringLiteral("generation_count") << SqlValue("3");
        QTest::newRow("sort_order as text") << QStringLiteral("sort_order") << SqlValue("1");
        QTest::newRow("person_id as text") << QStringLiteral("person_id") << SqlValue("12");
        QTest::newRow("book_id missing") << QStringLiteral("book_id") << SqlValue();
        QTest::newRow("book_id as text") << QStringLiteral("book_id") << SqlValue("3");
        QTest::newRow("id as real") << QStringLiteral("id") << SqlValue(7.0);
        QTest::newRow("page_type a number") << QStringLiteral("page_type") << SqlValue(1);
        QTest::newRow("collage_title a blob") << QStringLiteral("collage_title") << SqlValue(QByteArray("x"));
        QTest::newRow("updated_at missing") << QStringLiteral("updated_at") << SqlValue();
        QTest::newRow("created_at not a time") << QStringLiteral("created_at") << SqlValue("soon");
        // 1e30 lies far beyond the 64-bit limit of about 9.2e18. Converting it in C++ would be
        // undefined behaviour, so the range has to be checked before the cast.
        QTest::newRow("a real too large") << QStringLiteral("sort_order") << SqlValue(1e30);
    }

    void pageStrictTypes()
    {
        QFETCH(QString, key);
        QFETCH(SqlValue, value);
        SqlRow row = pageRow();
        row.insert(key, value);
        QVERIFY_THROWS_EXCEPTION(FormatError, VeyraBookPage::fromMap(row));
    }

    // The fields get values that differ from the read defaults, for example 6 generations instead
    // of 4, so a field lost in either direction comes back changed. The two times differ from each
    // other for the same reason: swapping them would be noticed.
    void pageMapKeysAndRoundTrip()
    {
        VeyraBookPage page;
        page.bookId = 4;
        page.pageType = QStringLiteral("family_group_sheet");
        page.personId = 10;
        page.relatedPersonId = 11;
        page.heroPhotoPath = QStringLiteral("/photos/a.jpg");
        page.generationCount = 6;
        page.collagePhotoPathsJson = QStringLiteral("[\"/photos/a.jpg\"]");
        page.collageTitle = QStringLiteral("Summers");
        page.collageSubtitle = QStringLiteral("At the lake");
        // The keys are out of alphabetical order and one number is written as 2.0. Parsing and
        // rewriting the JSON could alter either, so this text survives only if it is passed
        // through as it stands.
        page.collagePhotoLayoutJson = QStringLiteral("{\"b\":1,\"a\":2.0}");
        page.collageLayoutKey = QStringLiteral("corkboard");
        page.collageLayoutSeed = 42;
        page.sortOrder = 3;
        page.createdAt = iso_time::Moment(microseconds(1709647629000001));
        page.updatedAt = iso_time::Moment(microseconds(1709647630999999));
        const SqlRow map = page.toMap();
        QCOMPARE(map.columns(),
                 QStringList({"id", "book_id", "page_type", "person_id", "related_person_id", "hero_photo_path",
                              "generation_count", "collage_photo_paths_json", "collage_title", "collage_subtitle",
                              "collage_photo_layout_json", "collage_layout_key", "collage_layout_seed", "sort_order",
                              "created_at", "updated_at"}));
        QVERIFY(map.value(u"id").isNull());
        QVERIFY(VeyraBookPage::fromMap(map) == page);
    }
};

// Supplies a main with a QCoreApplication and no GUI. The moc include after it is needed because
// the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestVeyraBookRecords)
#include "tst_veyra_book_records.moc"
