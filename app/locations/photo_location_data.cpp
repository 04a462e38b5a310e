/*
 * Keeps the photo location data in memory and in the catalog database in step. The writes copy
 * what they need from the shared state first, then hand a job to the state's runner, and report
 * through Done with an error text or with nothing on success. Confirmation saves pass through a
 * queue that runs one at a time, while the other jobs go to the runner directly. Reading back goes
 * the other way: the stored text is decoded, replaces the placements in memory, and the views
 * built on them are refreshed. Encoding, decoding and the choice of the first GPS position are
 * static functions that use no object state.
 */
#include "locations/photo_location_data.h"

#include "catalog_edits/photo_location_edits.h"
#include "core/clock.h"
#include "core/json.h"
#include "database/database_helper.h"
#include "database/photo_location_provenance_store.h"
#include "photo_library/photo_library_state.h"
#include "services/photo_metadata/photo_metadata_reader.h"

#include <QFileInfo>

#include <cmath>

namespace {

// The copy separates a queued write from the live set, which may change again before the write
// runs.
QStringList confirmedSnapshot(const PhotoPathSet &paths)
{
    return QStringList(paths.cbegin(), paths.cend());
}

void log(const QString &message)
{
    PhotoLibraryState::debugLine(QStringLiteral("LOCATION"), message);
}

} // namespace

PhotoLocationData::PhotoLocationData(PhotoLibraryState &state) : m_state(state) {}

PhotoLocationData::~PhotoLocationData() = default;

// The set in memory changes at once, before the save is queued, and a failed save does not undo
// it; the caller learns of the failure through done.
void PhotoLocationData::setLocationConfirmation(const QString &path, bool confirmed, Done done)
{
    if (confirmed)
        m_state.locations.confirmedLocationPaths.insert(path);
    else
        m_state.locations.confirmedLocationPaths.remove(path);
    m_state.clearFilteredPhotos();
    m_state.health.healthCountsKey.reset();
    persistLocationConfirmations(std::move(done));
}

void PhotoLocationData::persistLocationConfirmations(Done done)
{
    // An empty edit means that the write carries the set alone.
    enqueueConfirmationWrite({}, std::move(done));
}

void PhotoLocationData::enqueueConfirmationWrite(std::function<void(SqlExecutor &)> edit, Done done)
{
    // The snapshot is taken here and not when the write runs. Confirming A and then B at once
    // queues {A} and then {A, B}, so the last write leaves the full set stored.
    m_writes.push_back(
        Write{confirmedSnapshot(m_state.locations.confirmedLocationPaths), std::move(edit), std::move(done)});
    // While a write is running the new one just waits in the queue; the running one calls
    // writeNext when it ends.
    if (!m_writing)
        writeNext();
}

// Starts the oldest waiting write, and its completion calls back here, so the queue drains one
// write at a time in the order of the requests. The flag is cleared only when nothing is left.
void PhotoLocationData::writeNext()
{
    if (m_writes.empty()) {
        m_writing = false;
        return;
    }
    m_writing = true;
    // The job needs the snapshot and the edit, and the completion needs done, so both lambdas
    // share one Write that outlives its place in the queue.
    auto write = std::make_shared<Write>(std::move(m_writes.front()));
    m_writes.pop_front();
    DatabaseHelper *db = &m_state.db();
    m_state.runner().run(
        &m_state, [db, write] { catalog_edits::saveConfirmedLocations(*db, write->snapshot, write->edit); },
        [this, write](std::exception_ptr error) {
            // An earlier failure never blocks the later writes.
            if (write->done)
                write->done(error ? std::optional<QString>(WorkRunner::errorText(error)) : std::nullopt);
            // This comes after done, with m_writing still true. A write that done itself asks for
            // is therefore queued and picked up here, rather than started beside another.
            writeNext();
        });
}

QString PhotoLocationData::encodePlacements(const QHash<QString, PhotoMapPlacement> &placements)
{
    // Starting from an explicit object makes an empty map encode as an empty object and not as
    // null. With one photo the text looks like
    // {"a.jpg":{"label":"Rome","latitude":41.9,"longitude":12.5}}.
    Json object = Json::object();
    for (auto it = placements.constBegin(); it != placements.constEnd(); ++it)
        object[it.key().toStdString()] = Json{{"label", it->label.toStdString()},
                                              {"latitude", it->latitude},
                                              {"longitude", it->longitude}};
    return json::compact(object);
}

void PhotoLocationData::persistAssignedMapLocations(Done done)
{
    // The map is encoded before the job is handed over, so the job works on finished text and does
    // not read the live map.
    const QString text = encodePlacements(m_state.locations.assignedMapLocations);
    DatabaseHelper *db = &m_state.db();
    m_state.runner().run(
        &m_state, [db, text] { catalog_edits::saveMapPlacements(*db, text); },
        [done = std::move(done)](std::exception_ptr error) {
            // The failure is logged even without a callback, since
            // updateAssignedMapLocationForPhoto saves without passing one.
            if (error)
                log(QStringLiteral("Unable to save map locations: %1").arg(WorkRunner::errorText(error)));
            if (done)
                done(error ? std::optional<QString>(WorkRunner::errorText(error)) : std::nullopt);
        });
}

bool PhotoLocationData::updateAssignedMapLocationForPhoto(const QString &path, const QString &)
{
    // A path that had no placement changes nothing, so no write is made for it.
    if (m_state.locations.assignedMapLocations.remove(path) > 0)
        persistAssignedMapLocations();
    return true;
}

// Picks one source and then tests it. A lone latitude or longitude from the file counts as no file
// position, and the catalog text is tried. A complete file pair that fails the test ends the
// search: 0, 0 in the file gives no position even when the catalog text holds a good one. The
// source is set in that case too, so callers must look at position first.
PhotoLocationData::Capture PhotoLocationData::chooseOriginalGps(std::optional<double> fileLatitude,
                                                                std::optional<double> fileLongitude,
                                                                const QString &catalogLocation)
{
    Capture capture{std::nullopt, QStringLiteral("source_exif")};
    if (fileLatitude && fileLongitude) {
        capture.position = gps_text::Coordinates{*fileLatitude, *fileLongitude};
    } else if (const auto parsed = gps_text::exifPair(catalogLocation)) {
        capture.position = parsed;
        capture.source = QStringLiteral("catalog_raw_gps");
    }
    if (capture.position) {
        const double latitude = capture.position->latitude;
        const double longitude = capture.position->longitude;
        // The limits themselves are accepted, as is a point on the equator such as 0, 9.5. Only 0
        // and 0 together are refused, along with values that are not finite or are out of range.
        const bool usable = std::isfinite(latitude) && std::isfinite(longitude) && std::abs(latitude) <= 90
                            && std::abs(longitude) <= 180 && !(latitude == 0 && longitude == 0);
        if (!usable)
            capture.position.reset();
    }
    return capture;
}

void PhotoLocationData::captureOriginalGpsOnce(const QString &path, Done done)
{
    const auto record = m_state.catalog.catalogByPath.constFind(path);
    // The catalog text is looked up before the job starts, so the job needs no access to the
    // catalog map. A path without a record gives an empty text.
    const QString catalogLocation = record == m_state.catalog.catalogByPath.constEnd() ? QString()
                                                                                       : record->location.text();
    DatabaseHelper *db = &m_state.db();
    m_state.runner().run(
        &m_state,
        [db, path, catalogLocation] {
            // Checking first also spares reading the file again for a photo that already has its
            // capture.
            if (PhotoLocationProvenanceStore(*db).hasOriginalGps(path))
                return; // the first capture stays for ever
            std::optional<double> latitude;
            std::optional<double> longitude;
            // A missing file or a failed metadata read leaves both values empty, and the catalog
            // text can still supply the position. A read failure is logged and does not reach
            // done.
            if (QFileInfo(path).isFile()) {
                try {
                    const PhotoMetadata metadata = PhotoMetadataReader::read(path);
                    latitude = metadata.latitude;
                    longitude = metadata.longitude;
                } catch (const std::exception &error) {
                    log(QStringLiteral("Original GPS snapshot skipped for %1: %2")
                            .arg(path, QString::fromUtf8(error.what())));
                }
            }
            const Capture capture = chooseOriginalGps(latitude, longitude, catalogLocation);
            // Without a usable position nothing is stored, so a later call tries again. Done
            // without an error therefore does not prove that a position was saved.
            if (capture.position)
                catalog_edits::captureOriginalGps(*db, path, {capture.position->latitude, capture.position->longitude},
                                                  capture.source, Clock::microseconds());
        },
        [done = std::move(done)](std::exception_ptr error) {
            if (done)
                done(error ? std::optional<QString>(WorkRunner::errorText(error)) : std::nullopt);
        });
}

void PhotoLocationData::recordLocationHistory(const QString &path, const QString &previousLabel,
                                              const std::optional<PhotoMapPlacement> &previous, const QString &newLabel,
                                              const std::optional<PhotoMapPlacement> &next, Done done)
{
    // Keeps an absent placement absent instead of turning it into 0, 0. The placement's own label
    // is left out because the entry takes its labels from the separate arguments.
    const auto position = [](const std::optional<PhotoMapPlacement> &placement) {
        return placement ? std::optional<PhotoLocationProvenanceStore::Position>(
                   PhotoLocationProvenanceStore::Position{placement->latitude, placement->longitude})
                         : std::nullopt;
    };
    const PhotoLocationProvenanceStore::HistoryEntry entry{path, previousLabel, position(previous), newLabel,
                                                           position(next)};
    DatabaseHelper *db = &m_state.db();
    // The entry travels by value, and its time is read when the job runs, not when the change was
    // requested.
    m_state.runner().run(
        &m_state, [db, entry] { catalog_edits::recordLocationHistory(*db, entry, Clock::microseconds()); },
        [done = std::move(done)](std::exception_ptr error) {
            if (done)
                done(error ? std::optional<QString>(WorkRunner::errorText(error)) : std::nullopt);
        });
}

// Missing or empty text, and JSON that is not an object, give an empty map. Text that does not
// parse, or a coordinate of the wrong type, gives nullopt and fills error, which must not be null.
// One wrong coordinate rejects the whole text, while an entry that is merely incomplete is left
// out and the others are kept.
std::optional<QHash<QString, PhotoMapPlacement>> PhotoLocationData::decodeBatchPlacements(
    const std::optional<QString> &text, QString *error)
{
    QHash<QString, PhotoMapPlacement> placements;
    if (!text || text->isEmpty())
        return placements;
    const std::optional<Json> value = json::parse(*text);
    if (!value) {
        *error = QStringLiteral("the stored placements are not JSON");
        return std::nullopt;
    }
    if (!value->is_object())
        return placements;
    for (auto it = value->begin(); it != value->end(); ++it) {
        if (!it->is_object())
            continue;
        std::optional<double> coordinates[2];
        const char *names[2] = {"latitude", "longitude"};
        for (int i = 0; i < 2; ++i) {
            const auto member = it->find(names[i]);
            if (member == it->end() || member->is_null())
                continue;
            // A quoted number counts as wrong too: "latitude": "41.9" ends the decoding, whereas
            // null or no latitude just leaves that slot empty.
            if (!member->is_number()) {
                *error = QStringLiteral("%1 of %2 is not a number")
                             .arg(QLatin1String(names[i]), QString::fromStdString(it.key()));
                return std::nullopt;
            }
            coordinates[i] = member->get<double>();
        }
        QString label;
        // A label that is not a string is kept as its JSON text, so 12 becomes "12".
        if (const auto member = it->find("label"); member != it->end() && !member->is_null())
            label = member->is_string() ? member->get<QString>() : QString::fromStdString(member->dump());
        label = label.trimmed();
        // An entry needs both coordinates and a label that is not blank; a label of spaces was
        // trimmed to nothing above and is dropped here.
        if (coordinates[0] && coordinates[1] && !label.isEmpty())
            placements.insert(QString::fromStdString(it.key()),
                              PhotoMapPlacement{label, *coordinates[0], *coordinates[1]});
    }
    return placements;
}

// Reads the setting through the runner and swaps the map only after the whole text has decoded.
// Text that does not decode is logged and leaves the current placements in place; done receives an
// error only when the read itself failed.
void PhotoLocationData::reloadBatchAssignedMapLocations(Done done)
{
    DatabaseHelper *db = &m_state.db();
    m_state.runner().call<std::optional<QString>>(
        &m_state, [db] { return db->getSetting(QString::fromLatin1(kPlacementsKey)); },
        [this, done](std::optional<QString> text) {
            QString error;
            const auto placements = decodeBatchPlacements(text, &error);
            if (!placements) {
                log(QStringLiteral("Unable to refresh batch map locations: %1").arg(error));
            } else if (m_state.isOpen()) {
                // This branch is skipped if the state was closed during the read. The new map must
                // be in place before the cached results are dropped and rebuild runs, or the
                // rebuild would work from the old placements.
                m_state.locations.assignedMapLocations = *placements;
                m_state.clearFilteredPhotos();
                m_state.health.healthCountsKey.reset();
                m_state.rebuild();
            }
            if (done)
                done(std::nullopt);
        },
        [done](const QString &error) {
            log(QStringLiteral("Unable to refresh batch map locations: %1").arg(error));
            if (done)
                done(error);
        });
}
