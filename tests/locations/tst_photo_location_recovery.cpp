/*
 * Checks the recovery that replaces a place name shared by many photos with the position stored in
 * each image file, or with nothing if the file has none, and the undo that brings the names back.
 * The database tests build a Fixture, whose scripted prompts stand in for the dialogs, call
 * recover() and then compare the screen state in memory with the catalog, location records,
 * settings and history in the database. A recovery takes up to ten photos, runs as one transaction
 * and adds a snapshot to a stack; an undo takes the newest snapshot off. The answers in the
 * prompts must be set before the recover() they are meant for.
 */
#include "catalog_edits/location_recovery_edits.h"
#include "core/json.h"
#include "database/database_helper.h"
#include "database/photo_metadata_store.h"
#include "locations/photo_location_data.h"
#include "locations/photo_location_recovery.h"
#include "screens/photos/photos_screen_state.h"
#include "services/photo_library_model.h"
#include "services/photo_metadata/photo_fixtures.h"
#include "support/fake_photo_scheduler.h"
#include "support/photo_test_photos.h"
#include "support/test_home.h"

#include <QEventLoop>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <cmath>
#include <limits>

namespace {

using photo_location_recovery::PlaceName;
using Action = PhotoLocationRecoveryPrompts::Action;

// Answers the dialogs as told and records what they were shown.
struct RecordingPrompts final : PhotoLocationRecoveryPrompts {
    // The fixture fills this in with a preview of its own place name; tests that undo or cancel
    // change just the action.
    Choice answer;
    bool apply = true;
    bool undo = true;
    // Counts the calls to choose(), so zero proves that the first dialog was never opened.
    int chosen = 0;
    ChoiceModel lastModel;
    QStringList reviews;
    QStringList undoQuestions;
    QList<QPair<int, int>> progress;

    Choice choose(const ChoiceModel &model) override
    {
        ++chosen;
        lastModel = model;
        return answer;
    }
    void previewProgress(int done, int total) override { progress.append({done, total}); }
    bool reviewPreview(const QString &text) override
    {
        reviews.append(text);
        return apply;
    }
    bool confirmUndo(const QString &text) override
    {
        undoQuestions.append(text);
        return undo;
    }
};

// A missing row reads as "<absent>", which keeps it apart from a row holding an empty value. The
// tests rely on the difference: a finished recovery leaves the older batch key empty, while a
// failed one leaves the stack key absent.
QString setting(const QString &key)
{
    const SqlRows rows = DatabaseHelper::instance().rawQuery(
        QStringLiteral("SELECT setting_value FROM app_settings WHERE setting_key = ?"), {key});
    return rows.isEmpty() ? QStringLiteral("<absent>") : rows.first().text(u"setting_value");
}

// Recovery clears a location to an empty string, so a missing record needs a text of its own to be
// told from it.
QString catalogLocation(const QString &path)
{
    const SqlRows rows = DatabaseHelper::instance().rawQuery(
        QStringLiteral("SELECT location FROM photo_catalog_metadata WHERE file_path = ?"), {path});
    return rows.isEmpty() ? QStringLiteral("<no record>") : rows.first().text(u"location");
}

// Gives an empty row when the photo has no record. Whole rows can be compared, which is how a test
// shows that a record was left alone.
SqlRow locationRecord(const QString &path)
{
    const SqlRows rows = DatabaseHelper::instance().rawQuery(
        QStringLiteral("SELECT * FROM photo_location_records WHERE file_path = ?"), {path});
    return rows.isEmpty() ? SqlRow() : rows.first();
}

qint64 historyRows(const QString &action)
{
    return DatabaseHelper::instance()
        .scalar(QStringLiteral("SELECT COUNT(*) FROM photo_evidence_history WHERE action = ?"), {action})
        .integer();
}

struct Fixture {
    // Declared first, so the home exists before the state is built and is destroyed after it.
    TestHome home;
    // Shared with the recovery object, so a test can change the answers between two recover()
    // calls.
    std::shared_ptr<RecordingPrompts> prompts = std::make_shared<RecordingPrompts>();
    std::unique_ptr<PhotosScreenState> state;
    QStringList paths;

    // photos files named 00.jpg ... in the home, each catalogued under location; with a
    // placement labelled location for every third and a confirmation for every fourth.
    explicit Fixture(int photos, const QString &location = QStringLiteral("Rend Lake"), bool threaded = false)
    {
        // The inline runner lets a test check results as soon as recover() returns. With the
        // threaded one the caller has to run an event loop until the completion callback arrives.
        PhotosScreenServices services;
        services.scheduler = std::make_shared<FakePhotoScheduler>();
        if (threaded)
            services.runner = std::make_shared<ThreadedWorkRunner>();
        else
            services.runner = std::make_shared<InlineWorkRunner>();
        services.model = std::make_shared<PhotoLibraryModel>();
        state = std::make_unique<PhotosScreenState>(services);
        state->locationRecovery().setPrompts(prompts);
        PhotoCatalogByPath catalog;
        QList<CofraPhoto> index;
        for (int i = 0; i < photos; ++i) {
            // The number is padded to two digits, so 09.jpg sorts before 10.jpg and path order
            // agrees with index order. The tests count on photos 0 to 9 forming the first batch.
            const QString path = photo_fixtures::makeImage(
                home.path(QStringLiteral("photos/%1.jpg").arg(i, 2, 10, QLatin1Char('0'))));
            paths.append(path);
            index.append(photoAt(path));
            PhotoCatalogMetadata record(path);
            record.location = location;
            record.description = QStringLiteral("Photo %1").arg(i);
            // The same record goes to the database and to the in-memory catalog, so both sides
            // start out equal.
            DatabaseHelper::instance().photoMetadata().savePhotoCatalogMetadata(record);
            catalog.insert(path, record);
            // The latitude is 38 plus the index, which makes each placement recognisable: photo 12
            // is at 50.0. Photos 0 and 12 have both a placement and a confirmation, photo 9 just a
            // placement, photo 8 just a confirmation.
            if (i % 3 == 0)
                state->locations.assignedMapLocations.insert(path, {location, 38.0 + i, -88.9});
            if (i % 4 == 0)
                state->locations.confirmedLocationPaths.insert(path);
        }
        state->model().setPhotos(index);
        state->model().setCatalog(catalog);
        // The placements are stored as a setting too, but the confirmed paths are put in memory
        // alone. A test that finds them in the settings later is seeing what recovery wrote.
        DatabaseHelper::setSetting(DatabaseHelper::instance(), QStringLiteral("photo_assigned_map_locations"),
                                   PhotoLocationData::encodePlacements(state->locations.assignedMapLocations));
        // The target is the normalised name, "rend lake" by default, and 10 is the largest number
        // of photos a batch may take.
        prompts->answer = {Action::Preview, photo_location_recovery::normalize(location), 10};
    }
    // Takes a magnitude and a hemisphere letter, because EXIF keeps the sign apart from the
    // number. "89.25 W" is split at the space into GPSLongitude=89.25 and GPSLongitudeRef=W, and
    // is read back as -89.25.
    void gps(int index, const QString &latitude, const QString &longitude)
    {
        photo_fixtures::tag(paths[index], {QStringLiteral("-GPSLatitude=") + latitude.section(u' ', 0, 0),
                                           QStringLiteral("-GPSLatitudeRef=") + latitude.section(u' ', 1, 1),
                                           QStringLiteral("-GPSLongitude=") + longitude.section(u' ', 0, 0),
                                           QStringLiteral("-GPSLongitudeRef=") + longitude.section(u' ', 1, 1)});
    }
    void recover() { state->locationRecovery().recoverLocationAssignments(); }
    // A path without an entry falls back to a blank record, so it reads as an empty location.
    QString memoryLocation(const QString &path) const
    {
        return state->catalog.catalogByPath.value(path, PhotoCatalogMetadata(path)).location;
    }
};

} // namespace

// The tests share no members: each one that touches the database builds its own Fixture, and the
// pure name and text checks need none.
class TestPhotoLocationRecovery : public QObject {
    Q_OBJECT

private slots:
    void placeNamesGroupByNormalisedName()
    {
        PhotoCatalogByPath catalog;
        QHash<QString, PhotoMapPlacement> placements;
        QList<CofraPhoto> photos;
        // The default label is a null string and adds no placement, while "" is empty but not null
        // and adds a placement with an empty label. The Carbondale case depends on that
        // difference.
        auto add = [&](const QString &path, const QString &location, const QString &label = {}) {
            photos.append(photoAt(path));
            PhotoCatalogMetadata record(path);
            record.location = location;
            catalog.insert(path, record);
            if (!label.isNull())
                placements.insert(path, {label, 1, 2});
        };
        add("/p/1.jpg", "Rend Lake");
        // Differs from the first photo in case, outer spaces and inner spacing. All three are
        // normalised away, so both count under "rend lake".
        add("/p/2.jpg", "  rend   lake ");
        add("/p/3.jpg", "[41, 52, 21] N, [87, 37, 40] W"); // GPS text never names a place
        add("/p/4.jpg", "41.5, -89.25");
        add("/p/4a.jpg", "+33.86, 151.21");
        add("/p/5.jpg", "Benton", "Aurora"); // counted under its placement only
        add("/p/6.jpg", "Benton");
        add("/p/7.jpg", "Carbondale", ""); // an empty label falls back to the location
        add("/p/8.jpg", "");

        const QList<PlaceName> names = photo_location_recovery::collectPlaceNames(photos, catalog, placements);
        // Nine photos give a total count of five: the three with coordinates and the one with an
        // empty location name no place. The list is in order of the normalised name.
        const QList<PlaceName> expected{{"aurora", "Aurora", 1},
                                        {"benton", "Benton", 1},
                                        {"carbondale", "Carbondale", 1},
                                        {"rend lake", "Rend Lake", 2}};
        QCOMPARE(names, expected);
        // The photo placed at Aurora still matches Benton through its catalog location.
        QVERIFY(photo_location_recovery::matchesTarget("/p/5.jpg", "benton", catalog, placements));
        QVERIFY(photo_location_recovery::matchesTarget("/p/5.jpg", "aurora", catalog, placements));
        // An empty target must match nothing, or photos without a location could be swept into a
        // batch.
        QVERIFY(!photo_location_recovery::matchesTarget("/p/5.jpg", "", catalog, placements));
        // This path has neither a catalog record nor a placement, and is simply not a match.
        QVERIFY(!photo_location_recovery::matchesTarget("/p/9.jpg", "rend lake", catalog, placements));
    }

    void exifStyleText_data()
    {
        QTest::addColumn<double>("latitude");
        QTest::addColumn<double>("longitude");
        QTest::addColumn<QString>("text");
        const double nan = std::numeric_limits<double>::quiet_NaN();
        // The sign moves into the hemisphere letter. The degrees stay a decimal fraction, so
        // minutes and seconds are written as 0.
        QTest::newRow("north west") << 41.5 << -89.25 << "[41.5, 0, 0] N, [89.25, 0, 0] W";
        QTest::newRow("whole degrees keep a decimal") << 38.0 << 0.5 << "[38.0, 0, 0] N, [0.5, 0, 0] E";
        QTest::newRow("zero latitude") << 0.0 << -12.125 << "[0.0, 0, 0] N, [12.125, 0, 0] W";
        // The value is neither rounded to zero nor turned north: a tiny negative latitude keeps
        // its S.
        QTest::newRow("tiny south") << -1e-7 << 10.0 << "[1e-7, 0, 0] S, [10.0, 0, 0] E";
        // In binary floating point 0.1 + 0.2 is not 0.3, and the text needs all these digits to
        // read back as the same double.
        QTest::newRow("shortest round trip") << 0.1 + 0.2 << 151.2093
                                             << "[0.30000000000000004, 0, 0] N, "
                                                "[151.2093, 0, 0] E";
        // Both coordinates at zero count as no position, while a single zero, as in the row "zero
        // latitude", is accepted.
        QTest::newRow("zero zero") << 0.0 << 0.0 << "";
        QTest::newRow("out of range") << 90.5 << 10.0 << "";
        QTest::newRow("not a number") << nan << 10.0 << "";
    }
    void exifStyleText()
    {
        QFETCH(double, latitude);
        QFETCH(double, longitude);
        QFETCH(QString, text);
        // value_or turns a missing result into the empty text that the refused rows expect.
        QCOMPARE(photo_location_recovery::exifStyleLocation(latitude, longitude).value_or(QString()), text);
        QVERIFY(!photo_location_recovery::exifStyleLocation(std::nullopt, longitude));
    }

    void batchesMoveOnThroughTheLibrary()
    {
        Fixture f(25);
        f.gps(0, "41.5 N", "89.25 W");
        f.gps(1, "38 N", "0.5 E");
        QSignalSpy messages(f.state.get(), &PhotosScreenState::message);

        f.recover();
        // The names are gathered before the batch, so the count is still the full 25.
        QCOMPARE(f.prompts->lastModel.names, (QList<PlaceName>{{"rend lake", "Rend Lake", 25}}));
        QCOMPARE(f.prompts->lastModel.matchingCount("rend lake"), 15); // counted now, after the batch
        QCOMPARE(f.prompts->lastModel.undoBatches, 0);
        // The three outcomes add up to the matches: 2 with a position, 8 to be cleared and 0
        // skipped make 10.
        QCOMPARE(f.prompts->reviews.last(), QStringLiteral("Matched: 10\nOriginal GPS: 2\nClear location (no GPS): 8\n"
                                                           "Skipped inaccessible: 0\n\nApply saves an atomic Undo "
                                                           "snapshot. Earlier batches remain undoable."));
        QCOMPARE(f.prompts->progress.last(), qMakePair(10, 10));
        QCOMPARE(messages.last()[0].toString(), QStringLiteral("Recovered 10 photos. Undo available."));
        QVERIFY(!f.state->locations.locationBatchBusy);

        // The files' positions became the catalog locations, in memory and in the catalog.
        const QString first = QStringLiteral("[41.5, 0, 0] N, [89.25, 0, 0] W");
        QCOMPARE(catalogLocation(f.paths[0]), first);
        QCOMPARE(f.memoryLocation(f.paths[0]), first);
        QCOMPARE(catalogLocation(f.paths[1]), QStringLiteral("[38.0, 0, 0] N, [0.5, 0, 0] E"));
        // Photo 2 has no position in its file, so its place name is removed and nothing takes its
        // place.
        QCOMPARE(catalogLocation(f.paths[2]), QString());
        QCOMPARE(f.memoryLocation(f.paths[2]), QString());
        const SqlRow record = locationRecord(f.paths[0]);
        QCOMPARE(record.real(u"original_latitude").value_or(0), 41.5);
        QCOMPARE(record.real(u"original_longitude").value_or(0), -89.25);
        QCOMPARE(record.text(u"original_source"), QStringLiteral("source_exif"));
        QCOMPARE(record.text(u"assignment_source"), QStringLiteral("recovery"));
        // Photo 0 had a placement at 38.0, which recovery takes away, so the assigned side of its
        // record is null.
        QVERIFY(record.value(u"assigned_latitude").isNull());
        // A file without a position is recorded as null, not as 0, which would be a real latitude.
        QVERIFY(locationRecord(f.paths[2]).value(u"original_latitude").isNull());
        // Photos 0, 8 and 9 are in the first batch and lose what they had. Photo 12 is outside it
        // and keeps both its placement and its confirmation, in memory and in the settings.
        QVERIFY(!f.state->locations.assignedMapLocations.contains(f.paths[0]));
        QVERIFY(!f.state->locations.confirmedLocationPaths.contains(f.paths[8]));
        QVERIFY(f.state->locations.assignedMapLocations.contains(f.paths[12]));
        QVERIFY(!setting(QStringLiteral("photo_assigned_map_locations")).contains(f.paths[9]));
        QVERIFY(setting(QStringLiteral("photo_assigned_map_locations")).contains(f.paths[12]));
        QVERIFY(setting(QStringLiteral("photo_confirmed_location_paths")).contains(f.paths[12]));
        QVERIFY(!setting(QStringLiteral("photo_confirmed_location_paths")).contains(f.paths[8]));
        // The older single-batch key is written as empty, not left out; a missing row would read
        // "<absent>".
        QCOMPARE(setting(QStringLiteral("rend_lake_build235_last_batch")), QString());

        // The history row says what the photo had.
        const SqlRows history = DatabaseHelper::instance().rawQuery(
            QStringLiteral("SELECT * FROM photo_evidence_history WHERE file_path = ? AND action = 'recover'"),
            {f.paths[0]});
        QCOMPARE(history.size(), 1);
        // Photo 0 is the useful case here because it had all three parts: a name, a placement at
        // 38 + 0 and a confirmation.
        QCOMPARE(history[0].text(u"before_json"),
                 QStringLiteral("{\"label\":\"Rend Lake\",\"assigned\":{\"label\":\"Rend Lake\",\"latitude\":38.0,"
                                "\"longitude\":-88.9},\"confirmed\":true}"));
        QCOMPARE(history[0].text(u"after_json"), QStringLiteral("{\"label\":\"%1\",\"assigned\":null}").arg(first));
        QVERIFY(history[0].text(u"batch_id").startsWith(QStringLiteral("recovery_")));

        // Recovered photos no longer match the name, so a repeated call moves on by itself: 10 of
        // the 15 left, then the last 5.
        f.recover();
        QVERIFY(f.prompts->reviews.last().startsWith(QStringLiteral("Matched: 10\n")));
        f.recover();
        QVERIFY(f.prompts->reviews.last().startsWith(QStringLiteral("Matched: 5\n")));
        QCOMPARE(messages.last()[0].toString(), QStringLiteral("Recovered 5 photos. Undo available."));
        QCOMPARE(historyRows(QStringLiteral("recover")), 25);
        const std::vector<OrderedJson> stack = PhotoLocationRecovery::loadRecoveryUndoStack(DatabaseHelper::instance());
        // New batches go to the end of the stack, so index 2 is the newest and holds the 5 photos
        // of the short batch.
        QCOMPARE(stack.size(), size_t(3));
        QCOMPARE(stack[2]["paths"].size(), size_t(5));

        // Nothing carries the name any more.
        f.recover();
        // With no names left the dialog is still opened, which keeps undo within reach. The count
        // of 3 shows that this is a new model, as the run before it was shown 2.
        QVERIFY(f.prompts->lastModel.names.isEmpty());
        QCOMPARE(f.prompts->lastModel.undoBatches, 3);
    }

    void theWorkRunsOffTheUiThread()
    {
        Fixture f(3, QStringLiteral("Rend Lake"), true);
        f.gps(2, "38 N", "0.5 E");
        QEventLoop loop;
        bool finished = false;
        // The callback sets the flag before it quits the loop, so a finished run can be told from
        // the timeout, which quits the same loop without it.
        f.state->locationRecovery().recoverLocationAssignments([&] {
            finished = true;
            loop.quit();
        });
        QTimer::singleShot(60'000, &loop, &QEventLoop::quit); // a hung ExifTool fails the test
        // Quitting a loop that has not started has no effect. If the callback has already run,
        // exec() would wait for the full timeout.
        if (!finished)
            loop.exec();
        QVERIFY(finished);
        // Progress starts with a report of zero photos done, before the first file is read, and
        // ends with the full count.
        QCOMPARE(f.prompts->progress.first(), qMakePair(0, 3));
        QCOMPARE(f.prompts->progress.last(), qMakePair(3, 3));
        QCOMPARE(catalogLocation(f.paths[2]), QStringLiteral("[38.0, 0, 0] N, [0.5, 0, 0] E"));
        QCOMPARE(f.memoryLocation(f.paths[2]), QStringLiteral("[38.0, 0, 0] N, [0.5, 0, 0] E"));
        QVERIFY(!f.state->locations.locationBatchBusy);
    }

    void missingFilesAreSkippedAndKeepTheirName()
    {
        Fixture f(4);
        // The file goes after it was catalogued, so the photo still matches by name but cannot be
        // read.
        QFile::remove(f.paths[1]);
        f.recover();
        QCOMPARE(f.prompts->reviews.last(), QStringLiteral("Matched: 4\nOriginal GPS: 0\nClear location (no GPS): 3\n"
                                                           "Skipped inaccessible: 1\n\nApply saves an atomic Undo "
                                                           "snapshot. Earlier batches remain undoable."));
        // No position could be read, and that is not the same as having none: the name is kept
        // instead of cleared.
        QCOMPARE(catalogLocation(f.paths[1]), QStringLiteral("Rend Lake"));
        QCOMPARE(catalogLocation(f.paths[2]), QString());
        f.prompts->apply = false; // the missing photo comes first again; answering no changes nothing
        f.recover();
        QVERIFY(f.prompts->reviews.last().startsWith(QStringLiteral("Matched: 1\n")));
        // The three rows come from the first run. The refused second run wrote none.
        QCOMPARE(historyRows(QStringLiteral("recover")), 3);
    }

    void undoRestoresTheNewestBatchExactly()
    {
        Fixture f(16);
        f.gps(12, "41.5 N", "89.25 W");
        // Copies taken before and after the first batch, because undoing the second must bring
        // back its own photos without touching what the first one changed.
        const auto placementsBefore = f.state->locations.assignedMapLocations;
        const auto confirmedBefore = f.state->locations.confirmedLocationPaths;
        f.recover();
        const auto placementsAfterFirst = f.state->locations.assignedMapLocations;
        const auto confirmedAfterFirst = f.state->locations.confirmedLocationPaths;
        // Photo 3 belongs to the first batch, so its record has to survive the undo of the second
        // unchanged.
        const SqlRow firstRecord = locationRecord(f.paths[3]);
        f.recover();
        const SqlRow recovered = locationRecord(f.paths[12]);
        QCOMPARE(recovered.real(u"original_latitude").value_or(0), 41.5);

        f.prompts->answer.action = Action::Undo;
        QSignalSpy messages(f.state.get(), &PhotosScreenState::message);
        f.recover();
        QCOMPARE(f.prompts->lastModel.undoBatches, 2);
        // Sixteen photos make batches of 10 and 6, and the newest, with photos 10 to 15, is the
        // one offered.
        QCOMPARE(f.prompts->undoQuestions.last(),
                 QStringLiteral("Restore previous locations for 6 photos?\n2 saved recovery batches, newest first. "
                                "This removes only the latest batch from Undo history."));
        QCOMPARE(messages.last()[0].toString(), QStringLiteral("Undid recovery for 6 photos."));

        // The second batch is back as it was; the first stays recovered.
        for (int i = 10; i < 16; ++i) {
            QCOMPARE(catalogLocation(f.paths[i]), QStringLiteral("Rend Lake"));
            QCOMPARE(f.memoryLocation(f.paths[i]), QStringLiteral("Rend Lake"));
        }
        QCOMPARE(catalogLocation(f.paths[3]), QString());
        QCOMPARE(locationRecord(f.paths[3]), firstRecord);
        for (int i = 10; i < 16; ++i) {
            // value() gives a default placement for a missing path, so this alone would not notice
            // an added blank entry. The comparison of the whole map further down does.
            QCOMPARE(f.state->locations.assignedMapLocations.value(f.paths[i]), placementsBefore.value(f.paths[i]));
            QCOMPARE(f.state->locations.confirmedLocationPaths.contains(f.paths[i]),
                     confirmedBefore.contains(f.paths[i]));
        }
        // The expected state is the one after the first batch plus what photos 10 to 15 had
        // before: placements for 12 and 15 and a confirmation for 12.
        auto expectedPlacements = placementsAfterFirst;
        auto expectedConfirmed = confirmedAfterFirst;
        for (int i = 10; i < 16; ++i) {
            if (placementsBefore.contains(f.paths[i]))
                expectedPlacements.insert(f.paths[i], placementsBefore.value(f.paths[i]));
            if (confirmedBefore.contains(f.paths[i]))
                expectedConfirmed.insert(f.paths[i]);
        }
        QCOMPARE(f.state->locations.assignedMapLocations, expectedPlacements);
        QCOMPARE(f.state->locations.confirmedLocationPaths, expectedConfirmed);
        QCOMPARE(setting(QStringLiteral("photo_assigned_map_locations")),
                 PhotoLocationData::encodePlacements(expectedPlacements));

        // The location record takes the placement back; the first-seen position stays.
        const SqlRow restored = locationRecord(f.paths[12]);
        QCOMPARE(restored.text(u"assigned_label"), QStringLiteral("Rend Lake"));
        // 38 + 12 from the fixture, so the placement came back with its own coordinates and not
        // just with its label.
        QCOMPARE(restored.real(u"assigned_latitude").value_or(0), 50.0);
        QCOMPARE(restored.text(u"assignment_source"), QStringLiteral("undo_recovery"));
        QCOMPARE(restored.text(u"assignment_status"), QStringLiteral("confirmed"));
        // The position found in the file during recovery is kept, although the catalog location is
        // the place name again.
        QCOMPARE(restored.real(u"original_latitude").value_or(0), 41.5);
        QCOMPARE(restored.value(u"original_captured_at_milliseconds"),
                 recovered.value(u"original_captured_at_milliseconds"));
        // Photo 11 had neither a placement nor a confirmation, so undo must not mark it as
        // confirmed.
        QCOMPARE(locationRecord(f.paths[11]).text(u"assignment_status"), QString());
        QCOMPARE(historyRows(QStringLiteral("undo_recovery")), 6);

        QCOMPARE(PhotoLocationRecovery::loadRecoveryUndoStack(DatabaseHelper::instance()).size(), size_t(1));
        // Cancel is chosen just to have the dialog model filled once more; the six restored photos
        // match the name again.
        f.prompts->answer.action = Action::Cancel;
        f.recover();
        QCOMPARE(f.prompts->lastModel.undoBatches, 1);
        QCOMPARE(f.prompts->lastModel.matchingCount("rend lake"), 6);
    }

    void aFailureInsideTheTransactionChangesNothing()
    {
        Fixture f(12);
        const PhotoCatalogByPath catalogBefore = f.state->catalog.catalogByPath;
        const auto placementsBefore = f.state->locations.assignedMapLocations;
        const auto confirmedBefore = f.state->locations.confirmedLocationPaths;
        const QString placementsSetting = setting(QStringLiteral("photo_assigned_map_locations"));
        DatabaseHelper &db = DatabaseHelper::instance();
        // Compared with the count after the failure, so the test does not depend on whether the
        // fixture leaves any records.
        const int recordsBefore = db.scalar(QStringLiteral("SELECT COUNT(*) FROM photo_location_records")).integer();
        // The trigger aborts the history row of photo 4, in the middle of the batch of ten, so
        // work already done in the transaction has to be rolled back. The path is pasted into the
        // SQL because SQLite allows no bound parameters inside a trigger.
        db.execute(QStringLiteral("CREATE TRIGGER fail_fifth BEFORE INSERT ON photo_evidence_history WHEN "
                                  "NEW.file_path = '%1' BEGIN SELECT RAISE(ABORT, 'the disk went away'); END")
                       .arg(f.paths[4]));
        QSignalSpy messages(f.state.get(), &PhotosScreenState::message);
        f.recover();
        // Exactly one message: the failure must not be followed by a report of success.
        QCOMPARE(messages.size(), 1);
        QVERIFY2(messages[0][0].toString().startsWith(QStringLiteral("Recovery failed; transaction rolled back: ")),
                 qPrintable(messages[0][0].toString()));
        QVERIFY(messages[0][0].toString().contains(QStringLiteral("the disk went away")));
        QVERIFY(!f.state->locations.locationBatchBusy);
        for (const QString &path : f.paths)
            QCOMPARE(catalogLocation(path), QStringLiteral("Rend Lake"));
        QCOMPARE(historyRows(QStringLiteral("recover")), 0);
        QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM photo_location_records")).integer(), recordsBefore);
        // Absent, not empty: the snapshot is part of the same transaction and went with it, so no
        // undo is offered for a batch that never happened.
        QCOMPARE(setting(QStringLiteral("build235_recovery_undo_stack_v2")), QStringLiteral("<absent>"));
        QCOMPARE(setting(QStringLiteral("photo_assigned_map_locations")), placementsSetting);
        // The state in memory must not run ahead of the database, so after a rollback it still
        // equals the copies taken at the start.
        QCOMPARE(f.state->catalog.catalogByPath, catalogBefore);
        QCOMPARE(f.state->locations.assignedMapLocations, placementsBefore);
        QCOMPARE(f.state->locations.confirmedLocationPaths, confirmedBefore);

        // The undo rolls back the same way.
        db.execute(QStringLiteral("DROP TRIGGER fail_fifth"));
        // Without the trigger the same call succeeds, which gives the undo below a batch to fail
        // on.
        f.recover();
        const PhotoCatalogByPath catalogRecovered = f.state->catalog.catalogByPath;
        const QString stack = setting(QStringLiteral("build235_recovery_undo_stack_v2"));
        // The condition on the action limits this trigger to undo rows. Photo 7 is inside the
        // recovered batch, so the undo again fails partway.
        db.execute(QStringLiteral("CREATE TRIGGER fail_undo BEFORE INSERT ON photo_evidence_history WHEN "
                                  "NEW.action = 'undo_recovery' AND NEW.file_path = '%1' "
                                  "BEGIN SELECT RAISE(ABORT, 'the disk went away'); END")
                       .arg(f.paths[7]));
        f.prompts->answer.action = Action::Undo;
        f.recover();
        QVERIFY(messages.last()[0].toString().startsWith(QStringLiteral("Undo failed; transaction rolled back: ")));
        // The snapshot is still on the stack, so the batch can be undone later.
        QCOMPARE(setting(QStringLiteral("build235_recovery_undo_stack_v2")), stack);
        QCOMPARE(catalogLocation(f.paths[0]), QString());
        QCOMPARE(f.state->catalog.catalogByPath, catalogRecovered);
        QVERIFY(!f.state->locations.locationBatchBusy);
    }

    void theOlderSnapshotKeyUndoesOnce()
    {
        Fixture f(2);
        DatabaseHelper &db = DatabaseHelper::instance();
        QSignalSpy messages(f.state.get(), &PhotosScreenState::message);
        // Neither the stack nor the older key exists yet, so a direct undo has nothing to work on
        // and says so.
        f.state->locationRecovery().undoLastRecoveryBatch();
        QCOMPARE(messages.last()[0].toString(), QStringLiteral("No completed recovery batch to undo."));

        const QString path = f.paths[1];
        // Puts the catalog record into the state a recovery leaves behind, so that the undo has a
        // cleared name to restore.
        PhotoCatalogMetadata cleared = db.photoMetadata().getPhotoCatalogMetadata(path);
        cleared.location.clear();
        db.photoMetadata().savePhotoCatalogMetadata(cleared);
        // The snapshot keeps the old values by path: "catalog" holds the place names, "assigned"
        // the placements, "confirmed" the confirmed paths and "paths" the photos of the batch.
        OrderedJson snapshot = OrderedJson::object();
        snapshot["catalog"] = {{path.toStdString(), "Rend Lake"}};
        snapshot["assigned"] = {
            {path.toStdString(), {{"label", "Rend Lake"}, {"latitude", 38.1}, {"longitude", -88.9}}}};
        // The fixture gives photo 1 neither a placement nor a confirmation, so both can come only
        // from this snapshot when they are checked below.
        snapshot["confirmed"] = OrderedJson::array({path.toStdString()});
        snapshot["paths"] = OrderedJson::array({path.toStdString()});
        DatabaseHelper::setSetting(db, QStringLiteral("rend_lake_build235_last_batch"), json::compact(snapshot));

        f.prompts->answer.action = Action::Undo;
        f.recover();
        // The older key holds a single snapshot and is counted as one batch, though the stack
        // itself has not been written.
        QCOMPARE(f.prompts->lastModel.undoBatches, 1);
        QCOMPARE(messages.last()[0].toString(), QStringLiteral("Undid recovery for 1 photos."));
        // The undo leaves an empty stack and empties the older key as well. If that key kept its
        // value, the same batch would be offered again.
        QCOMPARE(setting(QStringLiteral("build235_recovery_undo_stack_v2")), QStringLiteral("[]"));
        QCOMPARE(setting(QStringLiteral("rend_lake_build235_last_batch")), QString());
        QCOMPARE(catalogLocation(path), QStringLiteral("Rend Lake"));
        QCOMPARE(f.state->locations.assignedMapLocations.value(path),
                 (PhotoMapPlacement{QStringLiteral("Rend Lake"), 38.1, -88.9}));
        QVERIFY(f.state->locations.confirmedLocationPaths.contains(path));
        QVERIFY(PhotoLocationRecovery::loadRecoveryUndoStack(db).empty());
    }

    void unreadableHistoryStopsBeforeAnyDialog_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        // Valid JSON of the wrong kind: the stack must be an array, and the older key in the next
        // row must be an object.
        QTest::newRow("stack not an array") << "build235_recovery_undo_stack_v2"
                                            << "{\"paths\":[]}";
        QTest::newRow("older key not an object") << "rend_lake_build235_last_batch"
                                                 << "[1, 2]";
        QTest::newRow("stack not JSON") << "build235_recovery_undo_stack_v2"
                                        << "[{";
    }
    void unreadableHistoryStopsBeforeAnyDialog()
    {
        QFETCH(QString, key);
        QFETCH(QString, value);
        Fixture f(1);
        DatabaseHelper::setSetting(DatabaseHelper::instance(), key, value);
        f.recover();
        // The history is read before the dialog opens, so a damaged value ends the run without a
        // question and without a change to the photos.
        QCOMPARE(f.prompts->chosen, 0);
        // Calling undo directly skips the first dialog, and it too must stop before it asks for
        // confirmation.
        f.state->locationRecovery().undoLastRecoveryBatch();
        QVERIFY(f.prompts->undoQuestions.isEmpty());
        QCOMPARE(catalogLocation(f.paths[0]), QStringLiteral("Rend Lake"));
    }
};

// The prompts answer in place of real dialogs, so an application object without a window system is
// enough.
QTEST_GUILESS_MAIN(TestPhotoLocationRecovery)
#include "tst_photo_location_recovery.moc"
