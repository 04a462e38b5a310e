/*
 * Checks how photo locations and dates are captured, looked up, edited, confirmed and stored, by
 * driving a real photos screen state against a test database. Each test that needs the page builds
 * its own Fixture, which joins the state to a local HTTP server, a hand-moved clock and scheduler,
 * and scripted answers to the prompts. A test adds photos, calls one of the state's helpers, then
 * compares memory, database rows, settings, messages and the requests the server received. Lookups
 * need a fixed order: the display call queues a photo, the scheduler starts the queue, and the
 * client sends when the clock allows it. Pure helpers for dates, labels and coordinates are
 * checked from data tables without a Fixture.
 */
#include "core/clock.h"
#include "core/preferences.h"
#include "database/database_helper.h"
#include "database/photo_metadata_store.h"
#include "locations/photo_location_data.h"
#include "locations/photo_place_names.h"
#include "locations/photo_quick_edits.h"
#include "photo_library/photo_startup_enrichment.h"
#include "screens/photos/photos_screen_state.h"
#include "services/geocoding_client.h"
#include "support/fake_http_server.h"
#include "support/fake_photo_scheduler.h"
#include "support/photo_test_photos.h"
#include "support/test_home.h"

#include <QSignalSpy>
#include <QTest>

#include <cmath>

namespace {

// The answer body for a reverse lookup. City and state end up in the label "Phoenix, Arizona"; the
// county is there to show that it stays out of it.
QByteArray phoenix()
{
    return R"({"address":{"city":"Phoenix","county":"Maricopa County","state":"Arizona"}})";
}

// Degrees, minutes and seconds: 33 + 52/60 + 10.5/3600 = 33.8695833 and, for W, -(112 + 4/60 +
// 30/3600) = -112.075. Rounded to three decimals this gives the cache key "33.870,-112.075" that
// the lookup tests rely on.
const QString kPhoenixGps = QStringLiteral("[33, 52, 10.5] N, [112, 4, 30] W");

// Answers every prompt as told and records what was asked.
struct ScriptedPrompts final : PhotoQuickEditPrompts {
    // Returned as it stands from the matching prompt. Left without a value, the prompt gives no
    // answer and the edit must leave the record as it was.
    std::optional<QString> date;
    std::optional<QString> location;
    bool remove = true;
    bool largeBatch = true;
    QStringList asked;
    // What the edit offered as the starting value, kept apart from the answer so that a test can
    // check the prefill even when the answer differs.
    photo_quick_dates::KindAndValue dateStart;
    QString locationStart;
    std::optional<QString> askDate(const photo_quick_dates::KindAndValue &start) override
    {
        dateStart = start;
        asked.append(QStringLiteral("date"));
        return date;
    }
    std::optional<QString> askLocation(const QString &start, const QStringList &) override
    {
        locationStart = start;
        asked.append(QStringLiteral("location"));
        return location;
    }
    bool confirmRemoval(bool isDate) override
    {
        asked.append(isDate ? QStringLiteral("remove date") : QStringLiteral("remove location"));
        return remove;
    }
    // Count and action go into one entry, such as "large 150 confirm dates", so a test can check
    // both with a single string.
    bool confirmLargeBatch(int count, const QString &action) override
    {
        asked.append(QStringLiteral("large %1 %2").arg(count).arg(action));
        return largeBatch;
    }
};

// Holds what outlives a page visit (server, scheduler, prompts, client, clock) next to the state
// that open() replaces. The state receives a plain pointer to the client, so the client is
// declared before it and is destroyed after it.
struct Fixture {
    TestHome home;
    FakeHttpServer server;
    std::shared_ptr<FakePhotoScheduler> scheduler = std::make_shared<FakePhotoScheduler>();
    std::shared_ptr<ScriptedPrompts> prompts = std::make_shared<ScriptedPrompts>();
    std::unique_ptr<GeocodingClient> client = std::make_unique<GeocodingClient>();
    std::unique_ptr<PhotosScreenState> state;
    // Milliseconds since 1970, here 2027-01-15T08:00:00Z. Tests move it by hand; nothing advances
    // it on its own, so stored timestamps can be compared exactly.
    qint64 now = 1'800'000'000'000;
    QStringList messages;

    Fixture()
    {
        // Lookups must reach the local server, so the base address is set before a state exists
        // that could ask for one.
        PreferencesStore::instance().setString(QString::fromLatin1(GeocodingClient::kBaseUrlKey), server.baseUrl());
        // The pause belongs to the class and not to one client, so a rate limit met in an earlier
        // test would otherwise still hold here. The destructor clears it again for the next test.
        GeocodingClient::clearPauseForTesting();
        // The clock hook takes microseconds, hence the factor of 1000. It reads the member at each
        // call, so a change to now takes effect at once, and it must be removed before the Fixture
        // goes away.
        Clock::setForTesting([this] { return now * 1000; });
        server.setHandler([](const FakeHttpServer::Request &) { return FakeHttpServer::Answer{200, phoenix()}; });
        open();
    }
    ~Fixture()
    {
        // The state goes first: messages is declared after it and would otherwise be destroyed
        // before it, while the connected lambda still appends to that list.
        state.reset();
        GeocodingClient::clearPauseForTesting();
        Clock::setForTesting({});
    }
    // A new visit of the page (the caches as the start-up would load them).
    void open()
    {
        // Scheduler, prompts and client are handed over again, but the state is new, so its
        // catalog, selection and caches start without what earlier addPhoto calls put in memory.
        // References taken from the previous state are dead after this call.
        PhotosScreenServices services;
        services.scheduler = scheduler;
        // Work runs inline, so a test can compare the results of a save right after the call that
        // asked for it.
        services.runner = std::make_shared<InlineWorkRunner>();
        state = std::make_unique<PhotosScreenState>(services);
        state->placeNames().setClient(client.get());
        state->quickEdits().setPrompts(prompts);
        QObject::connect(state.get(), &PhotosScreenState::message, state.get(),
                         [this](const QString &text) { messages.append(text); });
    }
    // Puts the same record into the database, the in-memory catalog and the photo index, so that a
    // later difference between mem() and stored() comes from the code under test. Without a
    // location or date the record keeps empty strings.
    CofraPhoto addPhoto(const QString &name, const QString &location = {}, const QString &date = {})
    {
        const CofraPhoto photo = photoAt(QStringLiteral("/library/") + name);
        PhotoCatalogMetadata record(photo.filePath);
        record.location = location;
        record.approximateDate = date;
        DatabaseHelper::instance().photoMetadata().savePhotoCatalogMetadata(record);
        state->catalog.catalogByPath.insert(photo.filePath, record);
        state->library.indexedPhotos.append(photo);
        return photo;
    }
    // The live record in the catalog, by reference, so tests can also change it. The photo must be
    // in the current state's catalog, since the result of find is used unchecked.
    PhotoCatalogMetadata &mem(const CofraPhoto &photo) { return *state->catalog.catalogByPath.find(photo.filePath); }
    // Reads the row from the database again, independent of what the state holds in memory.
    PhotoCatalogMetadata stored(const CofraPhoto &photo)
    {
        return DatabaseHelper::instance().photoMetadata().getPhotoCatalogMetadata(photo.filePath);
    }
    // Lets the client send what is due once the clock has moved, and waits for its answer.
    void sendDue() { client->sendDue(); }
    // A timeout makes the macro return, but only from the inner lambda: the failure is recorded
    // and the calling test goes on.
    void waitIdle()
    {
        [&] { QTRY_VERIFY_WITH_TIMEOUT(!client->busy(), 10000); }();
    }
    // Selects one row for each journal entry under the photo's path and returns how many there
    // are, so 0 means that no change was noted for syncing.
    int pendingJournal(const CofraPhoto &photo)
    {
        return int(DatabaseHelper::instance()
                       .rawQuery(QStringLiteral("SELECT 1 FROM sync_change_log WHERE local_key = ?"), {photo.filePath})
                       .size());
    }
};

} // namespace

// Qt Test runs each private slot as a test; a slot ending in _data fills the table for the slot of
// the same name, which then runs once for each row.
class TestPhotoLocations : public QObject {
    Q_OBJECT

private slots:
    // A callback without an error text counts as "ok". Four writes go through the same queue, and
    // the order of the results shows that each caller hears about its own write.
    void confirmationSavesKeepTheirOrderAndFailOnlyTheirCaller()
    {
        Fixture f;
        PhotoLocationData &data = f.state->locationData();
        QStringList results;
        data.setLocationConfirmation(QStringLiteral("/a.jpg"), true,
                                     [&](const std::optional<QString> &e) { results.append(e.value_or("ok")); });
        data.setLocationConfirmation(QStringLiteral("/b.jpg"), true,
                                     [&](const std::optional<QString> &e) { results.append(e.value_or("ok")); });
        // The failing write sits in the middle on purpose: the two saves before it must stand and
        // the one after it must still run.
        data.enqueueConfirmationWrite([](SqlExecutor &) { throw std::runtime_error("disk full"); },
                                      [&](const std::optional<QString> &e) { results.append(e.value_or("ok")); });
        data.setLocationConfirmation(QStringLiteral("/a.jpg"), false,
                                     [&](const std::optional<QString> &e) { results.append(e.value_or("ok")); });
        QCOMPARE(results, (QStringList{"ok", "ok", "disk full", "ok"}));
        // Confirm a, confirm b, unconfirm a leaves only b in the stored list; a lost or reordered
        // write would give a different list.
        QCOMPARE(DatabaseHelper::instance().getSetting(QString::fromLatin1(PhotoLocationData::kConfirmedKey)),
                 std::optional<QString>(QStringLiteral("[\"/b.jpg\"]")));
    }

    // The capture takes the position from the catalog text, as the stored source shows. A second
    // call for the same path must leave the first row alone, even though the catalog now holds
    // other coordinates.
    void firstGpsIsCapturedOnce()
    {
        Fixture f;
        const CofraPhoto photo = f.addPhoto(QStringLiteral("a.jpg"), kPhoenixGps);
        f.state->locationData().captureOriginalGpsOnce(photo.filePath);
        // A later location never replaces the first capture.
        f.mem(photo).location = QStringLiteral("[10, 0, 0] N, [20, 0, 0] E");
        f.state->locationData().captureOriginalGpsOnce(photo.filePath);
        const SqlRows rows = DatabaseHelper::instance().rawQuery(
            QStringLiteral("SELECT latitude, longitude, source, captured_at FROM photo_original_gps_v235"));
        QCOMPARE(rows.size(), 1);
        // Compared with a tolerance, because the value comes from dividing minutes and seconds and
        // need not match the decimal literal bit for bit.
        QVERIFY(std::abs(*rows[0].real(QStringLiteral("latitude")) - 33.8695833) < 1e-6);
        QCOMPARE(rows[0].text(QStringLiteral("source")), QStringLiteral("catalog_raw_gps"));
        // The Fixture's fixed time of 1,800,000,000,000 ms, written as UTC with milliseconds.
        QCOMPARE(rows[0].text(QStringLiteral("captured_at")), QStringLiteral("2027-01-15T08:00:00.000Z"));
    }

    void unusablePositionsStoreNothing_data()
    {
        QTest::addColumn<std::optional<double>>("fileLatitude");
        QTest::addColumn<std::optional<double>>("fileLongitude");
        QTest::addColumn<QString>("location");
        QTest::addColumn<bool>("stored");
        // A file position of 0, 0 counts as none, and the fallback text "Phoenix" holds no
        // coordinates, so nothing is left to store.
        QTest::newRow("file 0, 0 and a place name")
            << std::optional<double>(0) << std::optional<double>(0) << QStringLiteral("Phoenix") << false;
        QTest::newRow("file position") << std::optional<double>(1) << std::optional<double>(2) << QString() << true;
        QTest::newRow("out of range") << std::optional<double>(91) << std::optional<double>(2) << QString() << false;
        // Half a file position is not used: with the latitude missing, the longitude 2 is dropped
        // as well and the GPS text of the catalog supplies the pair.
        QTest::newRow("catalog fallback") << std::optional<double>() << std::optional<double>(2) << kPhoenixGps << true;
        QTest::newRow("not a number") << std::optional<double>(std::nan("")) << std::optional<double>(2) << QString()
                                      << false;
    }
    void unusablePositionsStoreNothing()
    {
        QFETCH(std::optional<double>, fileLatitude);
        QFETCH(std::optional<double>, fileLongitude);
        QFETCH(QString, location);
        QFETCH(bool, stored);
        // Compares only whether a position was chosen, not which source it came from or its
        // values.
        QCOMPARE(PhotoLocationData::chooseOriginalGps(fileLatitude, fileLongitude, location).position.has_value(),
                 stored);
    }

    // Moves a photo from a placed label to nothing. The missing new placement must be stored as
    // NULL and not as 0, which would read as a real latitude.
    void historyRowsCarryBothPlacements()
    {
        Fixture f;
        f.state->locationData().recordLocationHistory(QStringLiteral("/a.jpg"), QStringLiteral("Mesa"),
                                                      PhotoMapPlacement{QStringLiteral("Mesa"), 33.4, -111.8},
                                                      QString(), std::nullopt);
        const SqlRows rows = DatabaseHelper::instance().rawQuery(
            QStringLiteral("SELECT action, previous_label, previous_latitude, new_label, new_latitude FROM "
                           "photo_location_history_v235"));
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0].text(QStringLiteral("action")), QStringLiteral("manual_assignment"));
        QCOMPARE(rows[0].real(QStringLiteral("previous_latitude")), std::optional<double>(33.4));
        QVERIFY(rows[0].value(QStringLiteral("new_latitude")).isNull());
    }

    // A count of 0 or more is the expected size after the reload; -1 means that the reload is
    // given up and the placements in memory stay.
    void batchReloadOfPlacements_data()
    {
        QTest::addColumn<std::optional<QString>>("setting");
        QTest::addColumn<int>("placements");
        QTest::newRow("absent empties") << std::optional<QString>() << 0;
        // Only /a survives: /b has a blank label and /c has no longitude. One bad entry is dropped
        // without losing its neighbours.
        QTest::newRow("entries without label or coordinate dropped")
            << std::optional<QString>(R"({"/a":{"label":"Mesa","latitude":1,"longitude":2},"/b":{"label":" ",)"
                                      R"("latitude":1,"longitude":2},"/c":{"label":"X","latitude":1}})")
            << 1;
        // A value of the wrong type is treated more strictly than a missing one: the whole reload
        // is abandoned, not just this entry.
        QTest::newRow("a latitude as text abandons")
            << std::optional<QString>(R"({"/a":{"label":"Mesa","latitude":"1","longitude":2}})") << -1;
        QTest::newRow("not JSON abandons") << std::optional<QString>(QStringLiteral("{")) << -1;
    }
    void batchReloadOfPlacements()
    {
        QFETCH(std::optional<QString>, setting);
        QFETCH(int, placements);
        Fixture f;
        // An entry that the setting does not hold. It tells a replacement from a merge: after a
        // successful reload it must be gone, after an abandoned one it must still be there.
        f.state->locations.assignedMapLocations.insert(QStringLiteral("/old"), {QStringLiteral("Old"), 1, 1});
        if (setting)
            DatabaseHelper::instance().setSetting(QString::fromLatin1(PhotoLocationData::kPlacementsKey), *setting);
        f.state->locationData().reloadBatchAssignedMapLocations();
        if (placements < 0)
            QVERIFY(f.state->locations.assignedMapLocations.contains(QStringLiteral("/old")));
        else
            QCOMPARE(f.state->locations.assignedMapLocations.size(), placements);
    }

    void coordinateKeysAndBuckets()
    {
        // Keys round to three decimals, so 33.8695833 becomes 33.870 and the trailing zero stays.
        // Close positions share a key and with it one lookup.
        QCOMPARE(PhotoPlaceNames::coordinateKey(33.8695833, -112.075), QStringLiteral("33.870,-112.075"));
        // The bucket picks the setting that holds the label: bucket 10 is stored under
        // photo_friendly_gps_cache_10. A change in this calculation would leave labels already
        // stored in buckets where they are no longer found.
        QCOMPARE(PhotoPlaceNames::cacheBucket(QStringLiteral("33.870,-112.075")), 10);
        QCOMPARE(PhotoPlaceNames::cleanLabel(QStringLiteral("City of Springfield, Illinois")),
                 QStringLiteral("Springfield, Illinois"));
        // The leading "town of" goes whatever its case and however many spaces follow it.
        QCOMPARE(PhotoPlaceNames::cleanLabel(QStringLiteral("town OF  Cary")), QStringLiteral("Cary"));
        QCOMPARE(PhotoPlaceNames::cleanLabel(QStringLiteral(" , ,, ")), QString());
        // City and state that differ only in case give one name, not "New York, new york".
        QCOMPARE(PhotoPlaceNames::labelFromAddress(QStringLiteral("New York"), QStringLiteral("new york")),
                 QStringLiteral("New York"));
        QCOMPARE(PhotoPlaceNames::labelFromAddress(QString(), QString()), QString());
    }

    // Follows one place through the whole path: placeholder, queue, one request, label in memory,
    // label in the settings, and reuse on a new visit.
    void exifGpsIsLookedUpOnceAndKeptAcrossVisits()
    {
        Fixture f;
        const CofraPhoto a = f.addPhoto(QStringLiteral("a.jpg"), kPhoenixGps);
        // Rounds to the same key as a: asked once for both.
        const CofraPhoto b = f.addPhoto(QStringLiteral("b.jpg"), QStringLiteral("[33, 52, 10.6] N, [112, 4, 30] W"));
        // 33.8696 also rounds to 33.870, so this photo shares the key of the other two.
        const CofraPhoto decimal = f.addPhoto(QStringLiteral("c.jpg"), QStringLiteral("33.8696, -112.075"));
        PhotoPlaceNames &names = f.state->placeNames();
        // With no label known yet, the display call returns the placeholder at once and only
        // queues the photo for later.
        QCOMPARE(names.displayLocationForPhoto(a, kPhoenixGps), QStringLiteral("GPS location available"));
        QCOMPARE(names.displayLocationForPhoto(b, f.mem(b).location), QStringLiteral("GPS location available"));
        QCOMPARE(names.displayLocationForPhoto(decimal, QStringLiteral("33.8696, -112.075")),
                 QStringLiteral("GPS location available"));
        QCOMPARE(f.server.requests().size(), 0); // the display never waits for the network
        // Fires the timer that starts the queue; no time has to pass for it.
        f.scheduler->advance(0);
        f.waitIdle();
        // The client being idle is not enough: the queue has its own state and must have worked
        // through the remaining photo, which takes its label from the first answer.
        QTRY_VERIFY_WITH_TIMEOUT(!f.state->placeNames().draining(), 10000);
        QCOMPARE(f.server.requests().size(), 1);
        QCOMPARE(f.server.requests()[0].headers.value("user-agent"), QByteArray(GeocodingClient::kPhotoGpsUserAgent));
        QCOMPARE(names.displayLocationForPhoto(a, kPhoenixGps), QStringLiteral("Phoenix, Arizona"));
        QCOMPARE(names.displayLocationForPhoto(b, f.mem(b).location), QStringLiteral("Phoenix, Arizona"));
        QCOMPARE(DatabaseHelper::instance().getSetting(QStringLiteral("photo_friendly_gps_cache_10")),
                 std::optional<QString>(QStringLiteral("{\"33.870,-112.075\":\"Phoenix, Arizona\"}")));
        // A later visit loads the chunks and asks nothing.
        f.open();
        f.state->locations.friendlyLocationByCoordinate = photo_enrichment::loadFriendlyGpsCacheChunks(
            DatabaseHelper::instance());
        // The new state's catalog is empty, so the row is put back from the database. From here on
        // the test asks f.state again, because names refers to the state that open() destroyed.
        f.state->catalog.catalogByPath.insert(a.filePath, f.stored(a));
        QCOMPARE(f.state->placeNames().displayLocationForPhoto(a, kPhoenixGps), QStringLiteral("Phoenix, Arizona"));
        QCOMPARE(f.server.requests().size(), 1);
    }

    // A place already in the cache is never asked of the service again: lookups wait while
    // the start-up reads the stored labels, and a request that waited its turn in the client
    // is checked against the cache when it is sent.
    void aCachedPlaceIsNotAskedAgain_data()
    {
        QTest::addColumn<bool>("whileTheCacheIsRead");
        QTest::newRow("queued while the stored labels are read") << true;
        QTest::newRow("waiting in the client when the label arrives") << false;
    }
    void aCachedPlaceIsNotAskedAgain()
    {
        QFETCH(bool, whileTheCacheIsRead);
        Fixture f;
        // 33.869583 rounds to 33.870, the same key that the GPS text of photo a gives.
        const QString phoenixKey = PhotoPlaceNames::coordinateKey(33.869583, -112.075);
        // Lies at 40, -75, so it has another key and needs a request of its own.
        const CofraPhoto other = f.addPhoto(QStringLiteral("other.jpg"), QStringLiteral("[40, 0, 0] N, [75, 0, 0] W"));
        const CofraPhoto a = f.addPhoto(QStringLiteral("a.jpg"), kPhoenixGps);
        PhotoPlaceNames &names = f.state->placeNames();
        if (whileTheCacheIsRead) {
            // Stands for a start-up that is still reading the labels. The timer fires below, but
            // the photo must stay in the queue and nothing may be sent.
            f.state->locations.friendlyCacheLoading = true;
            names.displayLocationForPhoto(a, kPhoenixGps);
            f.scheduler->advance(0);
            QCOMPARE(names.queuedLookups(), QStringList{a.filePath});
            QCOMPARE(f.server.requests().size(), 0);
            // Adopting the labels has to set the queue going again by itself: the test does not
            // advance the scheduler after this.
            photo_enrichment::adoptFriendlyGpsCache(f.state->locations,
                                                    {{phoenixKey, QStringLiteral("Phoenix, Arizona")}});
        } else {
            // The other photo's request goes first; a's waits its 2.5 s in the client, and
            // meanwhile the label of its place comes in.
            names.displayLocationForPhoto(other, f.mem(other).location);
            // The order of these two calls matters: the first photo is sent at once and so makes
            // this one wait out the minimum interval.
            names.displayLocationForPhoto(a, kPhoenixGps);
            f.scheduler->advance(0);
            QTRY_VERIFY_WITH_TIMEOUT(f.state->locations.friendlyLocationByPath.contains(other.filePath), 10000);
            // Proves that the second request is still waiting in the client; otherwise the label
            // inserted next would come too late to test anything.
            QVERIFY(f.client->busy());
            f.state->locations.friendlyLocationByCoordinate.insert(phoenixKey, QStringLiteral("Phoenix, Arizona"));
            f.now += GeocodingClient::kMinimumIntervalMilliseconds;
            f.sendDue();
        }
        QTRY_COMPARE_WITH_TIMEOUT(f.state->locations.friendlyLocationByPath.value(a.filePath),
                                  QStringLiteral("Phoenix, Arizona"), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!names.draining(), 10000);
        // Nothing is sent when the labels arrive from storage. In the other case the single
        // request is the one for the other photo.
        QCOMPARE(f.server.requests().size(), whileTheCacheIsRead ? 0 : 1);
        QVERIFY(names.queuedLookups().isEmpty());
    }

    void rateLimitPausesEveryLookupForFiveMinutes()
    {
        Fixture f;
        // Captured by reference in the handler, so setting it to 200 later changes the server's
        // answers without a new handler.
        int status = 429;
        f.server.setHandler([&](const FakeHttpServer::Request &) {
            return FakeHttpServer::Answer{status, status == 200 ? phoenix() : QByteArray("{}")};
        });
        const CofraPhoto a = f.addPhoto(QStringLiteral("a.jpg"), kPhoenixGps);
        const CofraPhoto b = f.addPhoto(QStringLiteral("b.jpg"), QStringLiteral("[40, 0, 0] N, [75, 0, 0] W"));
        f.state->placeNames().displayLocationForPhoto(a, kPhoenixGps);
        f.state->placeNames().displayLocationForPhoto(b, f.mem(b).location);
        f.scheduler->advance(0);
        f.waitIdle();
        // The first 429 stops the queue before photo b is sent. Both photos stay queued, with a
        // still in front although its request had already gone out.
        QCOMPARE(f.server.requests().size(), 1);
        QVERIFY(GeocodingClient::paused());
        QCOMPARE(f.state->placeNames().queuedLookups(), (QStringList{a.filePath, b.filePath}));
        QVERIFY(!f.state->placeNames().draining());

        // Forward lookups obey the pause too.
        bool answered = false;
        // Turns true only if the callback has run and brought no result, and it is checked without
        // waiting: during a pause the answer is immediate.
        f.state->placeNames().forwardGeocodeAssignedLocation(QStringLiteral("Mesa"),
                                                             [&](const auto &found) { answered = !found; });
        QVERIFY(answered);

        status = 200;
        // Clock and scheduler are separate and must be moved together: the clock decides whether
        // the pause is over, the scheduler fires the timer that resumes the queue. One millisecond
        // short of the pause, nothing may be sent.
        f.now += GeocodingClient::kRateLimitPauseMilliseconds - 1;
        f.scheduler->advance(GeocodingClient::kRateLimitPauseMilliseconds - 1);
        f.sendDue();
        QCOMPARE(f.server.requests().size(), 1);
        // 250 ms after the pause the queue resumes by its own timer, the photo that met the
        // limit first, and the next request waits its 2.5 s.
        f.now += 251;
        // The last millisecond of the pause plus the 250 ms of delay make 251.
        f.scheduler->advance(251);
        QTRY_VERIFY_WITH_TIMEOUT(f.state->locations.friendlyLocationByPath.contains(a.filePath), 10000);
        QCOMPARE(f.server.requests().size(), 2);
        // Photo b lies at latitude 40, so 33.869 identifies photo a. The query carries the
        // position itself and not the rounded key, which would read 33.870.
        QVERIFY(f.server.requests()[1].url.query().contains(QStringLiteral("lat=33.869")));
        // One millisecond below the minimum interval holds the request back, and the single
        // millisecond added next releases it. The three requests in all are the refused one, then
        // a, then b.
        f.now += GeocodingClient::kMinimumIntervalMilliseconds - 1;
        f.sendDue();
        QCOMPARE(f.server.requests().size(), 2);
        f.now += 1;
        f.sendDue();
        QTRY_VERIFY_WITH_TIMEOUT(f.state->locations.friendlyLocationByPath.contains(b.filePath), 10000);
        QCOMPARE(f.server.requests().size(), 3);
    }

    // This place has fixed coordinates in the code, so no lookup is needed. The name is matched
    // and stored without its outer spaces, for each path in the set, and the placements are saved
    // to the settings as well.
    void cocoaBeachIsPlacedWithoutARequest()
    {
        Fixture f;
        QSet<QString> paths{QStringLiteral("/a.jpg"), QStringLiteral("/b.jpg")};
        f.state->placeNames().assignMapCoordinatesForCatalogLocation(paths, QStringLiteral(" Cocoa Beach, FL "));
        QCOMPARE(f.server.requests().size(), 0);
        QCOMPARE(f.state->locations.assignedMapLocations.value(QStringLiteral("/a.jpg")),
                 (PhotoMapPlacement{QStringLiteral("Cocoa Beach, FL"), 28.32, -80.6076}));
        QVERIFY(DatabaseHelper::instance()
                    .getSetting(QString::fromLatin1(PhotoLocationData::kPlacementsKey))
                    ->contains(QStringLiteral("Cocoa Beach, FL")));
    }

    // Each row gives the stored text, the kind and value that the quick edit opens with, and the
    // text on the card. The last two can differ: the edit keeps what was stored, the card shows a
    // readable form.
    void dateHelpers_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("card");
        QTest::newRow("circa") << "c. 1950"
                               << "Approximate"
                               << "1950"
                               << "c. 1950";
        QTest::newRow("exif") << "2001:02:03 10:11:12"
                              << "Exact"
                              << "2001.02.03"
                              << "Feb 3, 2001";
        QTest::newRow("dashed") << "1956-07-04"
                                << "Exact"
                                << "1956.07.04"
                                << "Jul 4, 1956";
        // The edit keeps the whole text so that saving does not lose the word, while the card
        // shortens it to the year.
        QTest::newRow("year and word") << "1956 summer"
                                       << "Approximate"
                                       << "1956 summer"
                                       << "1956";
        // The kind follows the shape of the text and not the calendar: a month 13 still counts as
        // year and month, and the card shows it unchanged.
        QTest::newRow("month 13") << "1956.13"
                                  << "Year + Month"
                                  << "1956.13"
                                  << "1956.13";
        QTest::newRow("decade") << "1950s"
                                << "Decade"
                                << "1950s"
                                << "1950s";
        QTest::newRow("year") << "1987"
                              << "Year only"
                              << "1987"
                              << "1987";
        QTest::newRow("unknown") << "UNKNOWN"
                                 << "Unknown"
                                 << ""
                                 << "UNKNOWN";
        // Still an exact date by its shape, but there is no such day to format, so the card falls
        // back to the stored text.
        QTest::newRow("30 February") << "1987.02.30"
                                     << "Exact"
                                     << "1987.02.30"
                                     << "1987.02.30";
        // An empty date opens the edit as approximate with nothing filled in, and the card shows
        // an invitation instead of a blank.
        QTest::newRow("empty") << ""
                               << "Approximate"
                               << ""
                               << "Add date";
    }
    void dateHelpers()
    {
        QFETCH(QString, stored);
        QFETCH(QString, kind);
        QFETCH(QString, value);
        QFETCH(QString, card);
        QCOMPARE(photo_quick_dates::quickDateTypeAndValue(stored), (photo_quick_dates::KindAndValue{kind, value}));
        QCOMPARE(photo_quick_dates::cardDisplayDate(stored), card);
    }

    // The way back from the edit: kind and typed text give the text to store.
    void storedDates_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");
        QTest::newRow("approximate") << "Approximate"
                                     << "1950"
                                     << "c. 1950";
        // A "c." that is already there is kept in its own case and not doubled to "c. C. 1950".
        QTest::newRow("approximate kept") << "Approximate"
                                          << "C. 1950"
                                          << "C. 1950";
        QTest::newRow("decade") << "Decade"
                                << "1950"
                                << "1950s";
        // Only the outer spaces go. The dashes stay, since the date helpers above read dashed
        // dates as well.
        QTest::newRow("exact as typed") << "Exact"
                                        << " 1956-07-04 "
                                        << "1956-07-04";
        QTest::newRow("unknown whatever typed") << "Unknown"
                                                << "1956"
                                                << "Unknown";
        // An empty result means that there is nothing to save. It comes from blank input; the kind
        // Unknown gives a text of its own instead.
        QTest::newRow("empty saves nothing") << "Exact"
                                             << "  "
                                             << "";
    }
    void storedDates()
    {
        QFETCH(QString, kind);
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        QCOMPARE(photo_quick_dates::quickStoredDate(kind, typed), stored);
    }

    // The suggestion keeps as much as is valid from the left: 1987-02-30 gives 1987.02, and
    // 1987-13-01 gives only 1987.
    void fileNameDates_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("date");
        QTest::newRow("day") << "1987-06-15 beach.jpg"
                             << "1987.06.15";
        QTest::newRow("one-digit parts") << "1956_7_4.jpg"
                                         << "1956.07.04";
        QTest::newRow("impossible day") << "1987-02-30 x.jpg"
                                        << "1987.02";
        QTest::newRow("month 13") << "1987-13-01.jpg"
                                  << "1987";
        // Digits without separators are not read as a date, even where they could be one.
        QTest::newRow("eight digits") << "19870615.jpg"
                                      << "";
        QTest::newRow("prefix") << "IMG_19870615.jpg"
                                << "";
        QTest::newRow("year 2100") << "2100-01-01.jpg"
                                   << "";
    }
    void fileNameDates()
    {
        QFETCH(QString, name);
        QFETCH(QString, date);
        QCOMPARE(photo_quick_dates::filenameDateSuggestion(name), date);
    }

    // Covers all effects of one saved date: the row, the copy in memory, the journal entry, the
    // health counts and the message.
    void quickDateEditSavesConfirmsAndJournals()
    {
        Fixture f;
        const CofraPhoto photo = f.addPhoto(QStringLiteral("1987-06-15 beach.jpg"));
        // Any value will do: the key is set so that the test can see the save clear it, which
        // marks the counts as out of date.
        f.state->health.healthCountsKey = QStringLiteral("k");
        f.prompts->date = QStringLiteral("c. 1950");
        f.state->quickEdits().editPhotoTileMetadata(photo, true);
        // The photo has no stored date, so the edit starts from the one in its file name.
        QCOMPARE(f.prompts->dateStart, (photo_quick_dates::KindAndValue{"Exact", "1987.06.15"}));
        const PhotoCatalogMetadata record = f.stored(photo);
        QCOMPARE(record.approximateDate, QStringLiteral("c. 1950"));
        QCOMPARE(record.dateStatus, QStringLiteral("confirmed"));
        QCOMPARE(record.dateSource, QStringLiteral("thumbnail_quick_edit"));
        QCOMPARE(record.dateConfirmedAtMilliseconds, f.now);
        QCOMPARE(f.mem(photo).approximateDate, QStringLiteral("c. 1950"));
        QVERIFY(!f.state->health.healthCountsKey);
        QCOMPARE(f.pendingJournal(photo), 1);
        QCOMPARE(f.messages.last(), QStringLiteral("Photo date updated and confirmed"));

        // With photos selected the quick edit does nothing.
        f.state->selection.selectedPhotoPaths.insert(photo.filePath);
        // Clears the record of the first edit, so that an empty list proves that no prompt was
        // opened this time.
        f.prompts->asked.clear();
        f.state->quickEdits().editPhotoTileMetadata(photo, true);
        QVERIFY(f.prompts->asked.isEmpty());
    }

    // Without a stored date the card shows the one from the file name. Confirming must write that
    // date into the record, as a confirmed status without a date would say nothing.
    void confirmingAFileNameDateAdoptsIt()
    {
        Fixture f;
        const CofraPhoto photo = f.addPhoto(QStringLiteral("1987-06-15 beach.jpg"));
        QCOMPARE(photo_quick_dates::cardDisplayDate(photo_quick_dates::tileDateEvidence(photo, &f.mem(photo))),
                 QStringLiteral("Jun 15, 1987"));
        f.state->quickEdits().togglePhotoTileConfirmation(photo, true);
        QCOMPARE(f.stored(photo).approximateDate, QStringLiteral("1987.06.15"));
        QCOMPARE(f.stored(photo).dateStatus, QStringLiteral("confirmed"));
        // The second toggle takes back the confirmation and resets its time to 0, while this test
        // leaves the adopted date out of its checks.
        f.state->quickEdits().togglePhotoTileConfirmation(photo, true);
        QCOMPARE(f.stored(photo).dateStatus, QStringLiteral("unconfirmed"));
        QCOMPARE(f.stored(photo).dateConfirmedAtMilliseconds, 0);
    }

    // The edit first looks up the name of the GPS position, so it finishes later and reports
    // through its callback. The typed name is trimmed before it is stored.
    void quickLocationEditOpensWithThePlaceNameAndConfirms()
    {
        Fixture f;
        const CofraPhoto photo = f.addPhoto(QStringLiteral("a.jpg"), kPhoenixGps);
        f.prompts->location = QStringLiteral("  Tempe, Arizona ");
        bool finished = false;
        f.state->quickEdits().editPhotoTileMetadata(photo, false, [&] { finished = true; });
        // The lookup goes over the network, so the prompt may not have been opened when the call
        // returns. The checks below are valid only after the callback.
        QTRY_VERIFY_WITH_TIMEOUT(finished, 10000);
        QCOMPARE(f.prompts->locationStart, QStringLiteral("Phoenix, Arizona"));
        QCOMPARE(f.stored(photo).location, QStringLiteral("Tempe, Arizona"));
        QVERIFY(f.state->locations.confirmedLocationPaths.contains(photo.filePath));
        QCOMPARE(DatabaseHelper::instance().getSetting(QString::fromLatin1(PhotoLocationData::kConfirmedKey)),
                 std::optional<QString>(QStringLiteral("[\"%1\"]").arg(photo.filePath)));
        QCOMPARE(f.messages.last(), QStringLiteral("Photo location updated and confirmed"));
    }

    // A location that is only coordinates shows on its tile as GPS (a decimal pair is never
    // queued for a lookup) and opens the quick edit with its place name, unknown here, rather
    // than with the coordinates.
    void coordinatesAreGpsOnTilesAndInTheQuickEdit()
    {
        Fixture f;
        const QString plus = QStringLiteral("+33.86, 151.21");
        const CofraPhoto photo = f.addPhoto(QStringLiteral("a.jpg"), plus);
        QCOMPARE(f.state->placeNames().displayLocationForPhoto(photo, plus), QStringLiteral("GPS location available"));
        QVERIFY(f.state->placeNames().queuedLookups().isEmpty());
        // The prompt has no scripted location here, so the edit ends without an answer and the
        // stored coordinates must stay. The server would answer with Phoenix, so an empty starting
        // value also shows that no looked-up name was used.
        bool finished = false;
        f.state->quickEdits().editPhotoTileMetadata(photo, false, [&] { finished = true; });
        QTRY_VERIFY_WITH_TIMEOUT(finished, 10000);
        QCOMPARE(f.prompts->asked, QStringList{QStringLiteral("location")});
        QCOMPARE(f.prompts->locationStart, QString());
        QCOMPARE(f.stored(photo).location, plus);
    }

    // The location text, the confirmation and the map placement live in different places, and one
    // removal has to clear all three.
    void removingALocationDropsPlacementAndConfirmation()
    {
        Fixture f;
        const CofraPhoto photo = f.addPhoto(QStringLiteral("a.jpg"), QStringLiteral("Mesa"));
        f.state->locations.confirmedLocationPaths.insert(photo.filePath);
        f.state->locations.assignedMapLocations.insert(photo.filePath, {QStringLiteral("Mesa"), 33.4, -111.8});
        f.state->quickEdits().clearPhotoTileMetadata(photo, false);
        QCOMPARE(f.prompts->asked, QStringList{QStringLiteral("remove location")});
        QCOMPARE(f.stored(photo).location, QString());
        QVERIFY(!f.state->locations.confirmedLocationPaths.contains(photo.filePath));
        QVERIFY(f.state->locations.assignedMapLocations.isEmpty());
        // The placements are written back as an empty object; the setting itself stays.
        QCOMPARE(DatabaseHelper::instance().getSetting(QString::fromLatin1(PhotoLocationData::kPlacementsKey)),
                 std::optional<QString>(QStringLiteral("{}")));
        QCOMPARE(f.messages.last(), QStringLiteral("Keldmark Veyra location removed"));
    }

    void removingADateKeepsItsEvidence()
    {
        Fixture f;
        CofraPhoto photo = f.addPhoto(QStringLiteral("a.jpg"), {}, QStringLiteral("1990"));
        PhotoCatalogMetadata record = f.stored(photo);
        record.dateTakenEvidence = QStringLiteral("2001:02:03 10:11:12");
        record.dateStatus = QStringLiteral("confirmed");
        // Saved to the database only, so memory still lacks the evidence. The check on mem() at
        // the end therefore also shows that the removal starts from the stored row and brings the
        // result back into memory.
        DatabaseHelper::instance().photoMetadata().savePhotoCatalogMetadata(record);
        f.state->quickEdits().clearPhotoTileMetadata(photo, true);
        const PhotoCatalogMetadata after = f.mem(photo);
        QCOMPARE(after.approximateDate, QString());
        QCOMPARE(after.dateStatus, QStringLiteral("unconfirmed"));
        // With the stored date gone, the date taken from the evidence appears on the card, no
        // longer as a confirmed one.
        QCOMPARE(photo_quick_dates::cardDisplayDate(photo_quick_dates::tileDateEvidence(photo, &after)),
                 QStringLiteral("Feb 3, 2001"));
    }

    // A save must reach the database before memory changes. The test makes the database refuse and
    // checks that nothing moved on either side, first for a removal and then for a date edit.
    void aFailedSaveReportsAndChangesNothingInMemory()
    {
        Fixture f;
        const CofraPhoto photo = f.addPhoto(QStringLiteral("a.jpg"), QStringLiteral("Mesa"));
        f.state->locations.confirmedLocationPaths.insert(photo.filePath);
        f.state->locations.assignedMapLocations.insert(photo.filePath, {QStringLiteral("Mesa"), 33.4, -111.8});
        const PhotoCatalogMetadata before = f.mem(photo);
        // Refuses updates of existing rows, so it is created after addPhoto has written the row.
        // The abort surfaces as an error in the save, whose text follows the prefix of the
        // message.
        DatabaseHelper::instance().execute(QStringLiteral(
            "CREATE TRIGGER refuse BEFORE UPDATE ON photo_catalog_metadata BEGIN SELECT RAISE(ABORT, 'refused'); END"));
        f.state->quickEdits().clearPhotoTileMetadata(photo, false);
        QVERIFY(f.messages.last().startsWith(QStringLiteral("Could not remove location: ")));
        QVERIFY(f.state->locations.confirmedLocationPaths.contains(photo.filePath));
        QVERIFY(f.state->locations.assignedMapLocations.contains(photo.filePath));
        QCOMPARE(f.mem(photo).location, before.location);
        QCOMPARE(f.stored(photo).location, QStringLiteral("Mesa"));
        // The journal must not note a change that was not saved; otherwise the sync would pass on
        // a removal that did not happen.
        QCOMPARE(f.pendingJournal(photo), 0);

        f.prompts->date = QStringLiteral("1999");
        f.state->quickEdits().editPhotoTileMetadata(photo, true);
        QVERIFY(f.messages.last().startsWith(QStringLiteral("Could not save: ")));
        QCOMPARE(f.mem(photo).approximateDate, before.approximateDate);
    }

    // Six photos in three groups: two that can be confirmed, one by its map placement and one by
    // its text, one that is confirmed already, and three without a location.
    void bulkLocationsReportSkippedPhotos()
    {
        Fixture f;
        const CofraPhoto placed = f.addPhoto(QStringLiteral("p.jpg"));
        f.state->locations.assignedMapLocations.insert(placed.filePath, {QStringLiteral("Mesa"), 1, 2});
        const CofraPhoto named = f.addPhoto(QStringLiteral("n.jpg"), QStringLiteral("Mesa"));
        const CofraPhoto already = f.addPhoto(QStringLiteral("c.jpg"), QStringLiteral("Mesa"));
        f.state->locations.confirmedLocationPaths.insert(already.filePath);
        for (const QString name : {"x.jpg", "y.jpg", "z.jpg"})
            f.state->selection.selectedPhotoPaths.insert(f.addPhoto(name).filePath);
        for (const CofraPhoto &photo : {placed, named, already})
            f.state->selection.selectedPhotoPaths.insert(photo.filePath);
        f.state->quickEdits().bulkMenuChosen(QStringLiteral("location_confirm"));
        // The photo that was already confirmed appears in neither number: 2 + 3 out of 6 selected.
        // It gets no journal entry either, as nothing about it changed.
        QCOMPARE(f.messages.last(), QStringLiteral("2 locations confirmed · 3 missing values skipped"));
        QVERIFY(f.state->locations.confirmedLocationPaths.contains(placed.filePath));
        QCOMPARE(f.pendingJournal(named), 1);
        QCOMPARE(f.pendingJournal(already), 0);
        // The busy mark must be released at the end, or the page would still count as working on
        // the batch.
        QVERIFY(!f.state->quickEdits().bulkConfirmationBusy());
    }

    // The question comes above one hundred photos, so exactly 100 go through without it. A
    // dismissed question must leave the whole batch unconfirmed, not just the part above the
    // limit.
    void bulkDatesAskAboveOneHundred_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("answer");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<int>("confirmed");
        QTest::newRow("100 do not ask") << 100 << false << false << 100;
        QTest::newRow("150 ask, yes") << 150 << true << true << 150;
        QTest::newRow("150 ask, dismissed") << 150 << false << true << 0;
    }
    void bulkDatesAskAboveOneHundred()
    {
        QFETCH(int, count);
        QFETCH(bool, answer);
        QFETCH(bool, asked);
        QFETCH(int, confirmed);
        Fixture f;
        f.prompts->largeBatch = answer;
        // The day runs from 01 to 28, so each file name holds a real January date for the
        // confirmation to adopt. The number after n keeps the paths apart: 0 and 28 both give day
        // 01, but n0 and n28.
        for (int i = 0; i < count; ++i)
            f.state->selection.selectedPhotoPaths.insert(
                f.addPhoto(QStringLiteral("2001-01-%1 n%2.jpg").arg(i % 28 + 1, 2, 10, QLatin1Char('0')).arg(i))
                    .filePath);
        f.state->quickEdits().bulkSetPhotoConfirmation(true, true);
        QCOMPARE(f.prompts->asked.contains(QStringLiteral("large %1 confirm dates").arg(count)), asked);
        const SqlRows rows = DatabaseHelper::instance().rawQuery(
            QStringLiteral("SELECT 1 FROM photo_catalog_metadata WHERE date_status = 'confirmed'"));
        // Counts rows in the database, so it proves that the confirmations were saved and not only
        // shown.
        QCOMPARE(int(rows.size()), confirmed);
    }
};

// Runs the tests with a core application and no GUI, which is enough for the sockets and timers
// used here. The moc include below is needed because the Q_OBJECT class is defined in a source
// file and not in a header.
QTEST_GUILESS_MAIN(TestPhotoLocations)
#include "tst_photo_locations.moc"
