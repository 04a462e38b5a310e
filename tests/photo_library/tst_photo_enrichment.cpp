/*
 * Tests the work that fills in the photo page after it opens: the health counts and their stored
 * form, sort dates, search texts, settings read from JSON, and the names found for each photo.
 * Most tests call the computing functions directly, in the order the page needs them:
 * buildDerivedMaps turns photos and catalog into maps, and computeDetails adds names, albums and
 * places on top. The last two tests run the whole page on a fake clock, with the catalog database
 * behind it. There the stages advance only as the test moves the clock or runs queued work, which
 * makes the moment of closing the page exact.
 */
#include "database/database_helper.h"
#include "database/face_scan_store.h"
#include "database/face_store.h"
#include "database/family_tree_store.h"
#include "database/photo_index_store.h"
#include "database/photo_metadata_store.h"
#include "database/photo_person_name_store.h"
#include "photo_library/photo_startup_enrichment.h"
#include "photo_library/photo_startup_enrichment_run.h"
#include "screens/photos/photos_screen_state.h"
#include "support/fake_photo_scheduler.h"
#include "support/test_home.h"

#include <QTest>

#include <deque>

using namespace photo_enrichment;

namespace {

// The extension is fixed and does not follow the path, so a file called Portrait.JPG still carries
// ".jpg" here.
CofraPhoto photo(const QString &path)
{
    CofraPhoto p;
    p.filePath = path;
    p.fileName = path.section(u'/', -1);
    p.extension = QStringLiteral(".jpg");
    return p;
}

// Without a date or status the record exists but says nothing, which is not the same as a photo
// that has no record at all.
PhotoCatalogMetadata record(const QString &path, const QString &date = {}, const QString &status = {})
{
    PhotoCatalogMetadata m(path);
    m.approximateDate = date;
    m.dateStatus = status;
    return m;
}

// Holds every piece of background work until the test runs it, the way a busy thread pool
// would: the page can close while its work is still queued.
class QueuedPhotoWorkRunner final : public WorkRunner {
public:
    // Only stores the work, so nothing runs during the call. The QPointer turns null when the
    // receiver is destroyed, which runNext uses to tell whether the page is still there.
    void run(QObject *receiver, std::function<void()> work, std::function<void(std::exception_ptr)> done) override
    {
        m_queue.push_back({QPointer<QObject>(receiver), std::move(work), std::move(done)});
    }
    // Runs the oldest queued work, delivering its result only to a receiver that still exists.
    void runNext()
    {
        if (!m_queue.empty()) {
            Item item = std::move(m_queue.front());
            // Taken off the queue before it runs, because the work or its callback may queue more
            // through run, and the next call has to find the following item in front.
            m_queue.pop_front();
            std::exception_ptr error;
            try {
                // An exception must not escape into the test: it is caught and handed to the
                // callback, as it would have to be from another thread. After a normal end the
                // pointer stays null.
                item.work();
            } catch (...) {
                error = std::current_exception();
            }
            // The work above has run either way; only the delivery is skipped once the receiver is
            // gone, since the callback may refer to the destroyed page. A null receiver given to
            // run has the same effect.
            if (item.receiver)
                item.done(error);
        }
    }
    // Goes on until the queue is empty, including items added by the ones it runs, so it would not
    // return if each item queued another.
    void drain()
    {
        while (!m_queue.empty())
            runNext();
    }
    bool empty() const { return m_queue.empty(); }

private:
    struct Item {
        QPointer<QObject> receiver;
        std::function<void()> work;
        std::function<void(std::exception_ptr)> done;
    };
    std::deque<Item> m_queue;
};

} // namespace

class TestPhotoEnrichment : public QObject {
    Q_OBJECT

private slots:
    void healthCache_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("restored");
        QTest::addColumn<QList<qint64>>("counts");
        // Nine in every field tells a rejected text, which leaves the counts alone, from an
        // accepted one, which sets the fields it does not mention to 0.
        const QList<qint64> before{9, 9, 9, 9, 9, 9, 9};
        // Text holding a whole number is taken, while a real number such as 3.5 becomes 0 rather
        // than being cut to 3.
        QTest::newRow("number as text and a real") << QStringLiteral("{\"missingPeople\":\"12\",\"missingDate\":3.5}")
                                                   << true << QList<qint64>{0, 12, 0, 0, 0, 0, 0};
        QTest::newRow("all seven") << QStringLiteral(
            "{\"uncataloged\":1,\"missingPeople\":2,\"missingDate\":3,\"dateEvidence\":4,"
            "\"missingLocation\":5,\"missingDescription\":6,\"recentlyAdded\":7}")
                                   << true << QList<qint64>{1, 2, 3, 4, 5, 6, 7};
        // Blanks around a number are ignored. Text that is no number zeroes its own field without
        // rejecting the others.
        QTest::newRow("text that is no number")
            << QStringLiteral("{\"missingPeople\":\"twelve\",\"recentlyAdded\":\" 4 \"}") << true
            << QList<qint64>{0, 0, 0, 0, 0, 0, 4};
        // The value is the largest unsigned 64-bit number, too big for qint64. It must become 0
        // and not wrap round to -1, and the count after it must still be read.
        QTest::newRow("a count past a 64-bit integer")
            << QStringLiteral("{\"uncataloged\":18446744073709551615,\"missingPeople\":2}") << true
            << QList<qint64>{0, 2, 0, 0, 0, 0, 0};
        // Valid JSON of the wrong shape is refused just like broken JSON: the result is false and
        // the counts stay as they were.
        QTest::newRow("a list") << QStringLiteral("[1,2,3]") << false << before;
        QTest::newRow("blank") << QStringLiteral("   ") << false << before;
        QTest::newRow("garbage") << QStringLiteral("{missing") << false << before;
    }
    void healthCache()
    {
        QFETCH(QString, stored);
        QFETCH(bool, restored);
        QFETCH(QList<qint64>, counts);
        PhotoHealthCounts health{9, 9, 9, 9, 9, 9, 9};
        QCOMPARE(health.restoreFrom(stored), restored);
        QCOMPARE((QList<qint64>{health.uncataloged, health.missingPeople, health.missingDate, health.dateEvidence,
                                health.missingLocation, health.missingDescription, health.recentlyAdded}),
                 counts);
        // Writing and reading back has to give equal counts whichever row came before, also where
        // the text was refused and the nines stayed.
        PhotoHealthCounts again;
        QVERIFY(again.restoreFrom(health.toJson()));
        QCOMPARE(again, health);
    }

    void healthCounts()
    {
        // The blanks and the capital in the status are on purpose: it still has to count as
        // confirmed.
        PhotoCatalogMetadata full = record(QStringLiteral("/p/full.jpg"), QStringLiteral("1950"),
                                           QStringLiteral(" Confirmed "));
        full.people = {QStringLiteral("Ada")};
        full.location = QStringLiteral("Leeds");
        full.description = QStringLiteral("Picnic");
        // The second record has a date without a confirmed status, the third a confirmed status
        // with a blank date. Neither counts as dated, but only the first of the two offers
        // evidence for a date.
        const PhotoCatalogByPath catalog = catalogByPath(
            {full, record(QStringLiteral("/p/evidence.jpg"), QStringLiteral("c. 1950")),
             record(QStringLiteral("/p/blank.jpg"), QStringLiteral("  "), QStringLiteral("confirmed"))});
        // The first and last counts are not worked out by countHealth, so 5 and 6 must come
        // through unchanged; the five between them start at zero.
        PhotoHealthCounts counts{5, 0, 0, 0, 0, 0, 6};
        countHealth({photo(QStringLiteral("/p/full.jpg")), photo(QStringLiteral("/p/evidence.jpg")),
                     photo(QStringLiteral("/p/blank.jpg")), photo(QStringLiteral("/p/none.jpg"))},
                    catalog, counts);
        // full.jpg lacks nothing. The other three lack people, a confirmed date, a place and a
        // description, among them none.jpg, which has no record at all; evidence.jpg is the one
        // with a date to confirm.
        QCOMPARE(counts, (PhotoHealthCounts{5, 3, 3, 1, 3, 3, 6}));
    }

    void sortDate_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDate>("date");
        QTest::newRow("dashed") << QStringLiteral("1987-06-05 10:00") << QDate(1987, 6, 5);
        QTest::newRow("year") << QStringLiteral("1950") << QDate(1950, 1, 1);
        // February 2001 has 28 days, so day 30 runs two days over and lands on 2 March instead of
        // being refused.
        QTest::newRow("carries over") << QStringLiteral("2001-02-30") << QDate(2001, 3, 2);
        // A year further inside the text has to stand as a word of its own, and the trailing "s"
        // prevents that. At the very start of the text four digits are enough, which is why
        // "1950s" below does give 1950.
        QTest::newRow("word year") << QStringLiteral("c. 1920s") << QDate();
        QTest::newRow("year in text") << QStringLiteral("summer of 1962") << QDate(1962, 1, 1);
        // A month of 13 does not carry over as a day does; the date falls back to the year alone,
        // on 1 January.
        QTest::newRow("bad month") << QStringLiteral("1999-13-01") << QDate(1999, 1, 1);
        QTest::newRow("empty") << QStringLiteral(" ") << QDate();
        QTest::newRow("slashes") << QStringLiteral("1956/7/4") << QDate(1956, 7, 4);
        QTest::newRow("dots") << QStringLiteral("1956.07.04") << QDate(1956, 7, 4);
        QTest::newRow("colons") << QStringLiteral("1956:07:04") << QDate(1956, 7, 4);
        // Digits without separators are not split into month and day; the first four count as the
        // year and the rest is ignored.
        QTest::newRow("eight digits") << QStringLiteral("19560704") << QDate(1956, 1, 1);
        QTest::newRow("decade") << QStringLiteral("1950s") << QDate(1950, 1, 1);
        QTest::newRow("the decade") << QStringLiteral("the 1950s") << QDate();
        // The text does not start with a year, so month and day are not read; the year found later
        // in the text gives 1 January 1980.
        QTest::newRow("month first") << QStringLiteral("12/25/1980") << QDate(1980, 1, 1);
        QTest::newRow("circa") << QStringLiteral("c. 1950") << QDate(1950, 1, 1);
        // A year inside a text must lie in an accepted range, which 1499 misses. The same digits
        // at the start of the text, in the next row, are taken without that check.
        QTest::newRow("word year out of range") << QStringLiteral("July 1499") << QDate();
        QTest::newRow("leading year has no range") << QStringLiteral("1499") << QDate(1499, 1, 1);
        QTest::newRow("february 30") << QStringLiteral("2021-02-30") << QDate(2021, 3, 2);
    }
    void sortDate()
    {
        QFETCH(QString, text);
        QFETCH(QDate, date);
        QCOMPARE(parsePhotoSortDate(text), date);
    }

    // Stored settings of every shape: only well-formed values survive, each parse alone.
    void boundedSettings_data()
    {
        QTest::addColumn<QString>("placements");
        QTest::addColumn<QStringList>("placedPaths");
        QTest::addColumn<QString>("albums");
        QTest::addColumn<QString>("albumSummary");
        // In the placements, b.jpg has a latitude beyond 90, c.jpg has no label and gone.jpg is
        // not indexed, so a.jpg alone survives, its label trimmed. In album a1 the cover is not
        // indexed and is replaced by the first remaining photo, b.jpg. The blank name drops a2; a3
        // stays, with neither cover nor photos, because its photo list is text.
        QTest::newRow("well formed")
            << QStringLiteral("{\"/p/a.jpg\":{\"label\":\" Leeds \",\"latitude\":53.8,\"longitude\":-1.5},"
                              "\"/p/b.jpg\":{\"label\":\"Pole\",\"latitude\":91,\"longitude\":0},"
                              "\"/p/c.jpg\":{\"latitude\":1,\"longitude\":1},"
                              "\"/p/gone.jpg\":{\"label\":\"X\",\"latitude\":1,\"longitude\":1}}")
            << QStringList{QStringLiteral("/p/a.jpg")}
            << QStringLiteral("{\"a1\":{\"name\":\" Trip \",\"coverPath\":\"/p/gone.jpg\","
                              "\"photoPaths\":[\"/p/gone.jpg\",\"/p/b.jpg\",\" \"]},"
                              "\"a2\":{\"name\":\"  \",\"photoPaths\":[]},"
                              "\"a3\":{\"name\":\"Empty\",\"coverPath\":\"/p/gone.jpg\",\"photoPaths\":\"x\"}}")
            << QStringLiteral("a1=Trip:/p/b.jpg:/p/b.jpg;a3=Empty::");
        // A latitude given as text stops the reading at b.jpg: a.jpg, read before it, is kept,
        // while c.jpg after it is lost although it is well formed. That differs from an
        // out-of-range value, which costs just its own entry.
        QTest::newRow("number stored as text ends the parse")
            << QStringLiteral("{\"/p/a.jpg\":{\"label\":\"A\",\"latitude\":1,\"longitude\":2},"
                              "\"/p/b.jpg\":{\"label\":\"B\",\"latitude\":\"3\",\"longitude\":4},"
                              "\"/p/c.jpg\":{\"label\":\"C\",\"latitude\":5,\"longitude\":6}}")
            << QStringList{QStringLiteral("/p/a.jpg")} << QStringLiteral("[\"a list\"]") << QString();
        // A number is accepted as an album name and written as text. This album names no cover,
        // and none is filled in for it, unlike a cover that is named but no longer indexed.
        QTest::newRow("real numbers as names") << QStringLiteral("[1,2]") << QStringList{}
                                               << QStringLiteral("{\"a\":{\"name\":2.5,\"photoPaths\":[\"/p/a.jpg\"]}}")
                                               << QStringLiteral("a=2.5::/p/a.jpg");
        QTest::newRow("garbage") << QStringLiteral("{not json") << QStringList{} << QStringLiteral("nope") << QString();
    }
    void boundedSettings()
    {
        QFETCH(QString, placements);
        QFETCH(QStringList, placedPaths);
        QFETCH(QString, albums);
        QFETCH(QString, albumSummary);
        const QList<CofraPhoto> photos{photo(QStringLiteral("/p/a.jpg")), photo(QStringLiteral("/p/b.jpg")),
                                       photo(QStringLiteral("/p/c.jpg"))};
        DetailSettings settings;
        settings.assignedMapLocations = placements;
        settings.virtualAlbums = albums;
        // The cover for 1999 points to a photo outside the index and the third entry has a blank
        // key, so the one for 2001 is left.
        settings.folderCovers = QStringLiteral("{\"2001\":\"/p/a.jpg\",\"1999\":\"/p/gone.jpg\",\" \":\"/p/b.jpg\"}");
        // Blanks around a path are trimmed before it is looked up in the index; the number and the
        // empty text are skipped without spoiling the rest of the list.
        settings.confirmedLocations = QStringLiteral("[\" /p/a.jpg \",\"/p/gone.jpg\",3,\"\"]");
        settings.recentlyAdded = QStringLiteral("[\"/p/gone.jpg\",4]");
        // The label loses its "City of" and its empty middle part, giving "Leeds, UK"; the entry
        // with a blank key is dropped.
        settings.olderFriendlyLabels = QStringLiteral("{\"1.000,2.000\":\"City of Leeds, , UK\",\" \":\"x\"}");
        // The last argument is the set of favourite paths, which comes back unchanged among the
        // details.
        const EnrichmentDetails details = computeDetails(photos, {}, buildDerivedMaps(photos, {}), {}, settings,
                                                         {QStringLiteral("/p/c.jpg")});

        QStringList placed = details.assignedMapLocations.keys();
        // Sorted first, so the comparison does not depend on the order in which the map returns
        // its keys.
        placed.sort();
        QCOMPARE(placed, placedPaths);
        // The other rows do not place a.jpg at Leeds, so the trimmed label and the coordinates are
        // compared for the first row alone.
        if (details.assignedMapLocations.contains(QStringLiteral("/p/a.jpg")) && placements.contains(u"Leeds"))
            QCOMPARE(details.assignedMapLocations.value(QStringLiteral("/p/a.jpg")),
                     (PhotoMapPlacement{QStringLiteral("Leeds"), 53.8, -1.5}));
        QStringList summary;
        // Lists the albums in the order the container gives them, so the expected text fixes their
        // order as well as their content.
        for (auto it = details.albums.constBegin(); it != details.albums.constEnd(); ++it)
            summary.append(
                QStringLiteral("%1=%2:%3:%4").arg(it.key(), it->name, it->coverPath, it->photoPaths.join(u',')));
        QCOMPARE(summary.join(u';'), albumSummary);
        QCOMPARE(details.folderCovers, (OrderedMap<QString>{{QStringLiteral("2001"), QStringLiteral("/p/a.jpg")}}));
        QCOMPARE(details.confirmedLocationPaths, PhotoPathSet{QStringLiteral("/p/a.jpg")});
        QCOMPARE(details.recentlyAddedPaths, PhotoPathSet{QStringLiteral("/p/gone.jpg")}); // not cleaned
        QCOMPARE(details.favoritePaths, PhotoPathSet{QStringLiteral("/p/c.jpg")});
        QCOMPARE(details.olderFriendlyLabels,
                 (QMap<QString, QString>{{QStringLiteral("1.000,2.000"), QStringLiteral("Leeds, UK")}}));
    }

    // The search texts stay for the whole visit: each holds no more room than its text,
    // also when it was in lower case already (worked out in a reused buffer).
    void searchTextsAreSizedToTheirText()
    {
        const QList<CofraPhoto> photos{photo(QStringLiteral("/p/lower.jpg")), photo(QStringLiteral("/p/Upper.jpg"))};
        const PhotoDerivedMaps derived = buildDerivedMaps(photos, {});
        for (const CofraPhoto &p : photos) {
            const QString text = derived.searchText.value(p.filePath);
            // Nine fields joined by spaces make eight separators. Apart from the name they are all
            // empty here, so the text is the file name followed by eight spaces.
            QCOMPARE(text, (p.fileName + QStringLiteral("        ")).toLower());
            // The text itself is 17 characters long. One that had kept the room of a larger
            // working buffer would pass the comparison above and fail here.
            QVERIFY2(text.capacity() < 64, qPrintable(QString::number(text.capacity())));
        }
    }

    // The derived maps over many photos (several blocks of work) with names in lower case,
    // in upper case, outside ASCII and empty, and a path listed again later in another
    // spelling of its name: each path holds the values of its last photo, every map holds
    // each distinct path once.
    void derivedMapsHoldEachPathsLastValues_data()
    {
        QTest::addColumn<int>("count");
        QTest::newRow("a few photos") << 12;
        QTest::newRow("several blocks") << 9000;
    }
    void derivedMapsHoldEachPathsLastValues()
    {
        QFETCH(int, count);
        const QStringList names{QStringLiteral("img_%1.jpg"), QStringLiteral("IMG_%1.JPG"),
                                QStringLiteral("\u00c5se %1.jpg"), QStringLiteral("\u00e5se %1.jpg"), QString()};
        QList<CofraPhoto> photos;
        QHash<QString, CofraPhoto> last;
        PhotoCatalogByPath catalog;
        for (int i = 0; i < count; ++i) {
            // At i = 4 the path of photo 1 is listed again, now with the empty name, as names[4]
            // is the empty one. The folder follows the number, so the repeated photo differs from
            // the earlier one in its name.
            const bool again = i % 5 == 4; // the path of an earlier photo, another name
            const int number = again ? i - 3 : i;
            CofraPhoto p = photo(QStringLiteral("/p/%1/%2.jpg").arg(number % 3).arg(number));
            p.fileName = names[i % names.size()].arg(i);
            p.relativeFolder = QStringLiteral("F%1").arg(number % 3);
            photos.append(p);
            // Inserting under a path already present replaces the photo, so this hash ends up with
            // what the maps are expected to hold. For 12 photos two paths repeat and ten remain.
            last.insert(p.filePath, p);
            if (number % 2 == 0) {
                // The remainder plus one runs from 1 to 9, so the day keeps two digits and the
                // date is valid.
                PhotoCatalogMetadata r = record(p.filePath, QStringLiteral("1950-03-0%1").arg(number % 9 + 1));
                r.tags = {QStringLiteral("Tag%1").arg(number)};
                catalog.insert(p.filePath, r);
            }
        }
        const PhotoDerivedMaps derived = buildDerivedMaps(photos, catalog);
        // Equal sizes show that repeated paths are merged, and that photos without a record or a
        // name still get an entry.
        for (const auto *map : {&derived.sortName, &derived.normalizedPath})
            QCOMPARE(map->size(), last.size());
        QCOMPARE(derived.searchText.size(), last.size());
        QCOMPARE(derived.sortDate.size(), last.size());
        for (const CofraPhoto &p : std::as_const(last)) {
            // The "-" default separates a missing entry from an empty name, which is the right
            // value for a path listed again.
            QCOMPARE(derived.sortName.value(p.filePath, QStringLiteral("-")), p.fileName.toLower());
            QCOMPARE(derived.normalizedPath.value(p.filePath), normalizedPhotoPath(p.filePath));
            const auto record = catalog.constFind(p.filePath);
            const bool recorded = record != catalog.constEnd();
            // The name, the folder, then people, tags, date, place, description and the
            // two texts, joined by spaces.
            const QString text = p.fileName + u' ' + p.relativeFolder
                                 + (recorded ? QStringLiteral("  ") + record->tags.join(u' ') + u' '
                                                   + record->approximateDate + QStringLiteral("    ")
                                             : QStringLiteral("       "));
            QCOMPARE(derived.searchText.value(p.filePath), text.toLower());
            QCOMPARE(derived.sortDate.value(p.filePath),
                     recorded ? parsePhotoSortDate(record->approximateDate) : QDate());
        }
    }

    // The identity names stay for the whole visit: photos of the same people share one text
    // of their names; the search texts (UTF-8) hold the names in lower case after the text.
    void equalNamesShareOneText()
    {
        const QList<CofraPhoto> photos{photo(QStringLiteral("/p/a.jpg")), photo(QStringLiteral("/p/b.jpg")),
                                       photo(QStringLiteral("/p/c.jpg"))};
        PhotoCatalogByPath catalog;
        for (const CofraPhoto &p : photos) {
            PhotoCatalogMetadata record(p.filePath);
            // a.jpg and b.jpg get the same people, c.jpg another one. The letter outside ASCII
            // makes the byte comparison below depend on proper UTF-8 and lower case.
            record.people = {p.fileName == u"c.jpg" ? QStringLiteral("Bo") : QStringLiteral("Ann \u00c5s")};
            catalog.insert(p.filePath, record);
        }
        const PhotoDerivedMaps derived = buildDerivedMaps(photos, catalog);
        const EnrichmentDetails details = computeDetails(photos, catalog, derived, {}, {}, {});
        const QString a = details.identityNames.value(QStringLiteral("/p/a.jpg"));
        const QString b = details.identityNames.value(QStringLiteral("/p/b.jpg"));
        QCOMPARE(a, QStringLiteral("Ann \u00c5s"));
        // Comparing the addresses shows one shared buffer; two equal copies would pass an ordinary
        // string comparison.
        QCOMPARE(a.constData(), b.constData());
        QCOMPARE(details.identityNames.value(QStringLiteral("/p/c.jpg")), QStringLiteral("Bo"));
        const QByteArray *text = details.searchText.bytes(QStringLiteral("/p/b.jpg"));
        QVERIFY(text);
        // The names come after the text even though the people are already part of it.
        QCOMPARE(*text,
                 (derived.searchText.value(QStringLiteral("/p/b.jpg")) + QStringLiteral(" ann \u00e5s")).toUtf8());
        // Side by side with the text before it in one buffer: no room between them.
        const QByteArray *before = details.searchText.bytes(QStringLiteral("/p/a.jpg"));
        QVERIFY(before);
        // One byte lies between the two texts, the end mark of the first. Both therefore point
        // into the same buffer, which has to stay in place for as long as they are used.
        QCOMPARE(text->constData(), before->constData() + before->size() + 1);
        // Code that takes the bytes as a C string relies on this end mark, which the size does not
        // include.
        QCOMPARE(text->constData()[text->size()], '\0');
    }

    // The identity pass over the index: a record outside the index is named too (its search
    // text is the names alone), a path listed twice gets the same names at both places, a
    // face goes to the first photo of its normalised path only, a photo without names keeps
    // its search text, and names outside ASCII are lowered as QString::toLower lowers them.
    void identityNamesOverTheIndex_data()
    {
        QTest::addColumn<QStringList>("indexed");
        QTest::addColumn<QStringList>("facePaths"); // one face named "Gran" on each
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("names");      // expected identity names ("-": none)
        QTest::addColumn<QString>("searchText"); // expected search text ("-": none)

        // The face name "Gran" leads by its alias to Mary Smith, and the names are then repeated
        // in lower case.
        const QString mary = QStringLiteral("Gran Mary Smith gran mary smith");
        QTest::newRow("record outside the index")
            << QStringList{QStringLiteral("/p/a.jpg")} << QStringList{} << QStringLiteral("/p/gone.jpg")
            << QStringLiteral("Ørjan") << QStringLiteral("ørjan");
        // The search text holds the person twice: first from the record with its blanks, then as
        // the trimmed identity name. The names are added once although the path is listed twice.
        QTest::newRow("path listed twice, face on it")
            << QStringList{QStringLiteral("/p/a.jpg"), QStringLiteral("/p/b.jpg"), QStringLiteral("/p/a.jpg")}
            << QStringList{QStringLiteral("/p/a.jpg")} << QStringLiteral("/p/a.jpg") << QStringLiteral("Ørjan ") + mary
            << QStringLiteral("a.jpg   ørjan        ørjan gran mary smith gran mary smith"); // people kept untrimmed
        // Both paths normalise to the same one, so the face goes to the photo listed first, even
        // though the other one spells the path exactly as the face does.
        QTest::newRow("face under another spelling, first photo")
            << QStringList{QStringLiteral("/p/./b.jpg"), QStringLiteral("/p/b.jpg")}
            << QStringList{QStringLiteral("/p/b.jpg")} << QStringLiteral("/p/./b.jpg") << mary
            << QStringLiteral("b.jpg         gran mary smith gran mary smith");
        // The same input seen from the later photo: it gets no names, and its search text ends
        // after the eight separators with nothing added.
        QTest::newRow("face under another spelling, later photo")
            << QStringList{QStringLiteral("/p/./b.jpg"), QStringLiteral("/p/b.jpg")}
            << QStringList{QStringLiteral("/p/b.jpg")} << QStringLiteral("/p/b.jpg") << QStringLiteral("-")
            << QStringLiteral("b.jpg        ");
        // The lower case of "İ" is more than one character in Unicode, so lowering it letter for
        // letter would give another text. The expectation is therefore worked out with toLower and
        // not written by hand.
        QTest::newRow("special lower case")
            << QStringList{QStringLiteral("/p/c.jpg")} << QStringList{} << QStringLiteral("/p/c.jpg")
            << QStringLiteral("İDA Ünal")
            << QStringLiteral("c.jpg  İDA Ünal İda Ünal     ").toLower() + u' ' + QStringLiteral("İDA Ünal").toLower();
    }
    void identityNamesOverTheIndex()
    {
        QFETCH(QStringList, indexed);
        QFETCH(QStringList, facePaths);
        QFETCH(QString, path);
        QFETCH(QString, names);
        QFETCH(QString, searchText);
        QList<CofraPhoto> photos;
        for (const QString &p : indexed)
            photos.append(photo(p));
        PhotoCatalogByPath catalog;
        PhotoCatalogMetadata a = record(QStringLiteral("/p/a.jpg")), gone = record(QStringLiteral("/p/gone.jpg"));
        // The blanks around the name are kept in the search text but trimmed in the identity
        // names.
        a.people = gone.people = {QStringLiteral(" Ørjan ")};
        PhotoCatalogMetadata c = record(QStringLiteral("/p/c.jpg"));
        c.people = {QStringLiteral("İDA Ünal")};
        c.tags = {QStringLiteral("İda Ünal")};
        // All three records are in the catalog in every row, so records outside the index go
        // through the pass each time, not just in the first row.
        for (const PhotoCatalogMetadata &m : {a, gone, c})
            catalog.insert(m.filePath, m);
        IdentitySources sources;
        FamilyPerson person;
        person.id = 7;
        person.firstName = QStringLiteral("Mary");
        person.lastName = QStringLiteral("Smith");
        sources.familyPeople = {person};
        sources.aliases = {{QStringLiteral("Gran"), 7}};
        for (const QString &facePath : facePaths) {
            DetectedFaceRecord face;
            face.photoFilePath = facePath;
            face.personName = QStringLiteral("Gran");
            sources.confirmedFaces.append(face);
        }
        const EnrichmentDetails details = computeDetails(photos, catalog, buildDerivedMaps(photos, catalog), sources,
                                                         {}, {});

        QCOMPARE(details.identityNames.value(path, QStringLiteral("-")), names);
        QCOMPARE(details.searchText.value(path, QStringLiteral("-")), searchText);
        // A photo without names must be missing from the map, not present with an empty text; the
        // "-" expected above depends on that.
        for (auto it = details.identityNames.constBegin(); it != details.identityNames.constEnd(); ++it)
            QVERIFY2(!it->isEmpty(), qPrintable(it.key()));
    }

    // Through the page state and the catalog: a nickname on a photo reaches the full name
    // of its tree person, and a confirmed face recorded under another spelling of the path
    // (a "." part; letter case counts only where the platform's file names ignore it) names
    // the indexed photo.
    void identityNamesFromTheCatalog()
    {
        TestHome home;
        DatabaseHelper &db = DatabaseHelper::instance();
        const QString root = home.path(QStringLiteral("Pictures"));
        const QString picnic = home.writeFile(QStringLiteral("Pictures/Picnic.jpg"), "x");
        const QString portrait = home.writeFile(QStringLiteral("Pictures/Portrait.JPG"), "x");
        const qint64 source = db.photoIndex().addPhotoSource(QStringLiteral("Pictures"), root,
                                                             QStringLiteral("local_folder"));
        CofraPhoto a = photo(picnic), b = photo(portrait);
        a.relativeFolder = b.relativeFolder = QString();
        db.photoIndex().replaceIndexedPhotosForSource({a, b}, source);

        FamilyPerson mary;
        mary.firstName = QStringLiteral("Mary");
        mary.middleName = QStringLiteral("Ann");
        mary.lastName = QStringLiteral("Smith");
        // The person has to be stored first, because the alias and the linked name below both
        // refer to the id returned here.
        const qint64 maryId = db.familyTree().insertFamilyPerson(mary);
        db.photoPersonNames().setPhotoPersonAlias(QStringLiteral("Gran"), maryId);
        db.photoPersonNames().setFamilyTreeLinkForPhotoPerson(maryId, QStringLiteral("Mum"));
        PhotoCatalogMetadata picnicRecord(picnic);
        picnicRecord.people = {QStringLiteral("Gran")};
        db.photoMetadata().savePhotoCatalogMetadata(picnicRecord);

        DetectedFaceRecord face;
        face.photoFilePath = root + QStringLiteral("/./Portrait.JPG"); // recorded under another spelling
        CofraPhoto facePhoto = b;
        // The scan is saved for a photo under the same spelling as its face, while the index holds
        // the plain path. The two meet later only if paths are normalised.
        facePhoto.filePath = face.photoFilePath;
        QVERIFY(db.faceScans().saveNewFaceScanIfSafe({face}, facePhoto));
        const QList<DetectedFaceRecord> waiting = db.faces().getUnconfirmedFaces();
        QCOMPARE(waiting.size(), 1);
        db.faces().confirmFaceGroup({*waiting.first().id}, QStringLiteral("Mum"));

        PhotosScreenServices services;
        auto clock = std::make_shared<FakePhotoScheduler>();
        services.scheduler = clock;
        services.runner = std::make_shared<InlineWorkRunner>();
        PhotosScreenState state(services);
        state.load();
        // The stages are checked after the first frame is reported and the clock has moved on. At
        // 120 two stages are done and the names are still empty; the third, which brings them, is
        // seen after another 250.
        state.frameShown();
        clock->advance(120);
        QCOMPARE(state.enrichment().stagesDone(), 2);
        // The picnic's record names Gran, while the portrait has a face but no people in a record,
        // so one photo counts as missing people.
        QCOMPARE(state.health.counts.missingPeople, 1);
        QCOMPARE(db.getSetting(QString::fromLatin1(PhotoHealthCounts::kSettingKey)),
                 std::optional<QString>(state.health.counts.toJson()));
        QVERIFY(state.catalog.faceNamesByPath.isEmpty());
        clock->advance(250);
        QCOMPARE(state.enrichment().stagesDone(), 3);

        const QString picnicNames = state.catalog.faceNamesByPath.value(picnic);
        // The nickname comes first and the full name of the tree person follows, middle name
        // included. Only the start is compared, as other forms of the names come after it.
        QVERIFY2(picnicNames.startsWith(u"Gran Mary Ann Smith"), qPrintable(picnicNames));
        QVERIFY(state.catalog.searchTextByPath.value(picnic).contains(u"mary ann smith"));
        QVERIFY(state.catalog.searchTextByPath.value(picnic).contains(u"mum")); // the person's other name
        const QString portraitNames = state.catalog.faceNamesByPath.value(portrait);
        QVERIFY2(portraitNames.startsWith(u"Mum Mary Ann Smith"), qPrintable(portraitNames));
        // The names are filed under the indexed path; an entry under the face's own spelling would
        // not be found by a lookup with the indexed one.
        QVERIFY(!state.catalog.faceNamesByPath.contains(face.photoFilePath));
        QCOMPARE(state.catalog.sortNameByPath.value(portrait), QStringLiteral("portrait.jpg"));
        QVERIFY(!state.health.healthCountsKey);
    }
    // The page closes while the work of its first enrichment step is still queued: that work
    // must neither reach the closed page nor be lost (the counts still reach the catalog).
    void closedPageLeavesQueuedWorkHarmless()
    {
        TestHome home;
        DatabaseHelper &db = DatabaseHelper::instance();
        const QString root = home.path(QStringLiteral("Pictures"));
        const QString picnic = home.writeFile(QStringLiteral("Pictures/Picnic.jpg"), "x");
        const qint64 source = db.photoIndex().addPhotoSource(QStringLiteral("Pictures"), root,
                                                             QStringLiteral("local_folder"));
        db.photoIndex().replaceIndexedPhotosForSource({photo(picnic)}, source);

        PhotosScreenServices services;
        auto clock = std::make_shared<FakePhotoScheduler>();
        auto runner = std::make_shared<QueuedPhotoWorkRunner>();
        services.scheduler = clock;
        services.runner = runner;
        auto state = std::make_unique<PhotosScreenState>(services);
        state->load();
        // Runs the work queued by load before the first frame is reported; with an empty queue the
        // call would do nothing.
        runner->runNext();
        state->frameShown();
        // Step until the first enrichment result has arrived and queued the counts' write.
        for (int guard = 0; state->enrichment().stagesDone() < 1 && guard < 500; ++guard) {
            // Queued work goes first and the clock moves by small steps only when there is none,
            // so the loop stops right after the first stage, before the write it queued has run.
            // The guard ends a run that makes no progress, and the next check then fails instead
            // of hanging.
            if (runner->empty())
                clock->advance(10);
            else
                runner->runNext();
        }
        QCOMPARE(state->enrichment().stagesDone(), 1);
        // Kept as text now, since the state holding the counts is destroyed on the next line.
        const QString counts = state->health.counts.toJson();
        // Destroys the page with the write still queued. The clock and the runner survive because
        // the test holds its own shared pointers to them.
        state.reset();
        // Runs the write without its callback. The clock is then moved on so that timers left by
        // the page come due, and the second drain runs whatever those may have queued.
        runner->drain();
        clock->advance(1000);
        runner->drain();
        QCOMPARE(db.getSetting(QString::fromLatin1(PhotoHealthCounts::kSettingKey)), std::optional<QString>(counts));
    }
};

QTEST_GUILESS_MAIN(TestPhotoEnrichment)
#include "tst_photo_enrichment.moc"
