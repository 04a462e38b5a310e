/*
 * Turns the GPS coordinates of photos into readable place names, and place names assigned by the
 * user into map positions. A tile asking for its location text gets the best label known at that
 * moment, and a missing one is queued; the queue is then worked one lookup at a time, answering
 * from the per-coordinate cache where it can and from the geocoding client otherwise. New labels
 * go into two shared maps, by coordinate and by path, and the coordinate map is saved to the
 * settings in buckets. Draining waits while the stored labels are loading or the geocoding service
 * is paused, and resumes through a callback or a retry timer.
 */
#include "locations/photo_place_names.h"

#include "core/clock.h"
#include "core/gps_text.h"
#include "core/json.h"
#include "database/database_helper.h"
#include "photo_library/photo_filtering.h"
#include "photo_library/photo_library_state.h"
#include "photo_library/photo_startup_enrichment.h"
#include "services/geocoding_client.h"
#include "services/photo_metadata/photo_metadata_reader.h"

#include <QRegularExpression>

namespace {

void log(const QString &message)
{
    PhotoLibraryState::debugLine(QStringLiteral("LOCATION MAP"), message);
}

// Shown for a photo that has coordinates but no label yet.
const QString kGpsAvailable = QStringLiteral("GPS location available");

} // namespace

PhotoPlaceNames::PhotoPlaceNames(PhotoLibraryState &state) : m_state(state)
{
    // A drain asked for while the stored labels load returns at once and leaves its queue
    // standing, so this callback is what starts it again.
    m_state.locations.friendlyCacheLoaded = [this] {
        if (!m_queue.isEmpty() && m_state.isOpen())
            drainFriendlyGpsQueue();
    };
}

PhotoPlaceNames::~PhotoPlaceNames()
{
    // The callback captures this object, so it must not stay in the state after the object is
    // gone.
    m_state.locations.friendlyCacheLoaded = {};
}

GeocodingClient &PhotoPlaceNames::client()
{
    // An injected client takes precedence over the shared instance. Only reverse lookups go
    // through here; the forward search calls the static GeocodingClient function directly.
    return m_client ? *m_client : GeocodingClient::instance();
}

QString PhotoPlaceNames::coordinateKey(double latitude, double longitude)
{
    return photo_filtering::friendlyGpsCoordinateKey(latitude, longitude);
}

// Adds up the UTF-16 units of the key and keeps the low five bits, giving a bucket from 0 to 31.
// For "12" that is 49 + 50 = 99, and 99 & 31 = 3. The bucket number is part of the settings key,
// so a different formula would look for saved labels under the wrong key.
int PhotoPlaceNames::cacheBucket(const QString &key)
{
    quint32 sum = 0;
    // The mask keeps the sum within 31 bits, so adding another unit cannot overflow the unsigned
    // value.
    for (const QChar unit : key)
        sum = (sum + unit.unicode()) & 0x7fffffffu;
    return int(sum & 31u);
}

QString PhotoPlaceNames::cleanLabel(const QString &label)
{
    return photo_enrichment::cleanFriendlyLocationLabel(label);
}

// Joins the two parts, leaving out a region that is empty or repeats the place in any letter case:
// "Cocoa Beach" and "Florida" give "Cocoa Beach, Florida", while "Singapore" and "singapore" give
// just "Singapore".
QString PhotoPlaceNames::labelFromAddress(const QString &place, const QString &region)
{
    const QString cleanPlace = cleanLabel(place.trimmed());
    const QString cleanRegion = cleanLabel(region.trimmed());
    QString label = cleanPlace;
    if (!cleanRegion.isEmpty() && cleanRegion.compare(cleanPlace, Qt::CaseInsensitive) != 0)
        label += QStringLiteral(", ") + cleanRegion;
    return cleanLabel(label);
}

// Text that is more than bare coordinates is returned cleaned and starts no lookup.
QString PhotoPlaceNames::displayLocationForPhoto(const CofraPhoto &photo, const QString &location)
{
    const QString text = location.trimmed();
    if (text.isEmpty())
        return {};
    if (!gps_text::isCoordinatesOnly(text))
        return cleanLabel(text);
    // Must come before the map is read: when the coordinate is already cached, this call fills in
    // the path's label, so it shows on this very draw.
    prioritizeFriendlyGpsLocationForCard(photo, text);
    const QString label = cleanLabel(m_state.locations.friendlyLocationByPath.value(photo.filePath).trimmed());
    return label.isEmpty() ? kGpsAvailable : label;
}

void PhotoPlaceNames::prioritizeFriendlyGpsLocationForCard(const CofraPhoto &photo, const QString &location)
{
    const QString text = location.trimmed();
    if (text.isEmpty() || !gps_text::isCoordinatesOnly(text))
        return;
    PhotoLocationFields &fields = m_state.locations;
    // Nothing to do for a path that already has a label or whose request is still out; without the
    // second check each redraw would queue it again.
    if (fields.friendlyLocationByPath.contains(photo.filePath) || m_inFlight.contains(photo.filePath))
        return;
    const auto coordinates = gps_text::exifPair(text);
    if (!coordinates)
        return; // a decimal pair is never queued
    const QString cached = fields.friendlyLocationByCoordinate.value(
        coordinateKey(coordinates->latitude, coordinates->longitude));
    // Another photo at the same coordinate key has already been named, so its label is shared and
    // no request is needed.
    if (!cached.trimmed().isEmpty()) {
        fields.friendlyLocationByPath.insert(photo.filePath, cached);
        return;
    }
    if (!m_queue.contains(photo.filePath))
        m_queue.append(photo.filePath);
    // Started at the next turn: the tiles ask while they are drawn.
    QPointer<PhotoLibraryState> alive(&m_state);
    m_state.scheduler().start(0, [this, alive] {
        if (alive && alive->isOpen())
            drainFriendlyGpsQueue();
    });
}

// Gate in front of drainStep: at most one drain runs at a time, and none while the labels load or
// the service is paused.
void PhotoPlaceNames::drainFriendlyGpsQueue()
{
    if (m_draining || !m_state.isOpen())
        return;
    if (m_state.locations.friendlyCacheLoading)
        return; // the stored labels are being read: the queue goes once they are in
    const qint64 now = Clock::milliseconds();
    if (const auto until = GeocodingClient::pausedUntilMilliseconds(); until && *until > now) {
        m_pausedUntilMilliseconds = until;
        // Waits for what is left of the pause plus a fixed margin, then comes back through this
        // gate. m_draining is still false here, so the retry is not turned away.
        m_retryTimer.start(m_state.scheduler(), *until - now + GeocodingClient::kResumeAfterPauseMilliseconds,
                           [this] { drainFriendlyGpsQueue(); });
        return;
    }
    m_pausedUntilMilliseconds.reset();
    m_draining = true;
    drainStep();
}

// Settles cached paths in a loop and returns as soon as one needs a lookup; the callback of that
// lookup calls drainStep again, so lookups follow one another instead of running side by side.
void PhotoPlaceNames::drainStep()
{
    PhotoLocationFields &fields = m_state.locations;
    while (!m_queue.isEmpty()) {
        if (!m_state.isOpen())
            break;
        const QString path = m_queue.takeFirst();
        // The location is read afresh from the catalog, as it may have changed since the path was
        // queued. A path without a record or without a readable pair is dropped.
        const auto record = m_state.catalog.catalogByPath.constFind(path);
        if (record == m_state.catalog.catalogByPath.constEnd())
            continue;
        const auto coordinates = gps_text::exifPair(record->location);
        if (!coordinates)
            continue;
        const QString cached = fields.friendlyLocationByCoordinate.value(
            coordinateKey(coordinates->latitude, coordinates->longitude));
        if (!cached.trimmed().isEmpty()) {
            // Rebuilds only when the label really changes.
            if (fields.friendlyLocationByPath.value(path) != cached) {
                fields.friendlyLocationByPath.insert(path, cached);
                m_state.rebuild();
            }
            continue;
        }
        // Set before the call because the callback, which removes it, can run before
        // reverseGeocodeFriendlyLocation returns.
        m_inFlight.insert(path);
        reverseGeocodeFriendlyLocation(path, coordinates->latitude, coordinates->longitude,
                                       [this, path](const QString &label) {
                                           m_inFlight.remove(path);
                                           // An empty label during a pause means the lookup has to
                                           // wait, so the path returns to the front of the queue
                                           // and the drain ends. An empty label at any other time
                                           // just moves on to the next path.
                                           if (label.isEmpty() && GeocodingClient::paused()) {
                                               if (!m_queue.contains(path))
                                                   m_queue.prepend(path);
                                               finishDrain();
                                               return;
                                           }
                                           // The client keeps the requests 2.5 s apart.
                                           drainStep();
                                       });
        return;
    }
    finishDrain();
}

void PhotoPlaceNames::finishDrain()
{
    // Cleared first, otherwise the call below would return at its first check and no timer would
    // be armed.
    m_draining = false;
    if (!m_queue.isEmpty() && m_state.isOpen() && GeocodingClient::paused())
        drainFriendlyGpsQueue(); // arms the retry timer
}

// Hands done the label, or an empty string when there is none. A cache hit or a pause calls done
// before this returns; otherwise it is called later, so callers must cope with both.
void PhotoPlaceNames::reverseGeocodeFriendlyLocation(const QString &path, double latitude, double longitude,
                                                     LabelDone done)
{
    PhotoLocationFields &fields = m_state.locations;
    const QString key = coordinateKey(latitude, longitude);
    if (const QString cached = fields.friendlyLocationByCoordinate.value(key); !cached.trimmed().isEmpty()) {
        const QString cleaned = cleanLabel(cached);
        // The cleaned form replaces the cached one, so later readers of either map see the same
        // text.
        fields.friendlyLocationByCoordinate.insert(key, cleaned);
        fields.friendlyLocationByPath.insert(path, cleaned);
        done(cleaned);
        return;
    }
    if (GeocodingClient::paused()) {
        done({});
        return;
    }
    QPointer<PhotoLibraryState> alive(&m_state);
    // Checked when the request's turn comes: a label that reached the cache while it waited
    // (the stored labels read at start, another photo of the same place) answers instead.
    const auto stillWanted = [this, alive, path, key, latitude, longitude, done] {
        if (!alive || !alive->isOpen())
            return false;
        if (m_state.locations.friendlyLocationByCoordinate.value(key).trimmed().isEmpty())
            return true;
        // Running the lookup again ends in the cached branch above, which calls done with the
        // label. It is queued so that this happens from the event loop of the state's thread and
        // not inside this check.
        QMetaObject::invokeMethod(
            &m_state,
            [this, path, latitude, longitude, done] {
                if (m_state.isOpen())
                    reverseGeocodeFriendlyLocation(path, latitude, longitude, done);
            },
            Qt::QueuedConnection);
        return false;
    };
    client().reverse(
        latitude, longitude, &m_state, stillWanted,
        [this, path, key, done](const std::optional<QString> &answer) {
            // No answer is a failure and is logged; an answer that is empty after cleaning is
            // passed on quietly. Neither is cached.
            if (!answer) {
                log(QStringLiteral("GPS reverse geocoding failed for %1: no usable answer").arg(path));
                done({});
                return;
            }
            const QString label = cleanLabel(*answer);
            if (label.isEmpty()) {
                done({});
                return;
            }
            // Must precede the save, which builds its text from this map.
            m_state.locations.friendlyLocationByCoordinate.insert(key, label);
            m_state.locations.friendlyLocationByPath.insert(path, label);
            persistFriendlyGpsCacheBucket(key, [this, path, label, done](bool saved) {
                // done waits for the save and receives the label only if it succeeded; after a
                // failed save it gets an empty string, although both maps keep the label.
                if (!saved) {
                    done({});
                    return;
                }
                if (m_state.isOpen())
                    m_state.rebuild();
                done(label);
            });
        },
        GeocodingClient::kPhotoGpsUserAgent);
}

// Reads the position from the photo file itself, not from the catalog, then follows the normal
// reverse lookup. A missing half or a failed read gives an empty label.
void PhotoPlaceNames::friendlyLocationForPhoto(const QString &path, LabelDone done)
{
    m_state.runner().call<std::optional<gps_text::Coordinates>>(
        &m_state,
        [path]() -> std::optional<gps_text::Coordinates> {
            const PhotoMetadata metadata = PhotoMetadataReader::read(path);
            // Each half falls back to its text form on its own. The test is for presence, not
            // value, so a latitude of 0 counts.
            const std::optional<double> latitude = metadata.latitude
                                                       ? metadata.latitude
                                                       : gps_text::exifHalfToDegrees(metadata.latitudeText);
            const std::optional<double> longitude = metadata.longitude
                                                        ? metadata.longitude
                                                        : gps_text::exifHalfToDegrees(metadata.longitudeText);
            if (!latitude || !longitude)
                return std::nullopt;
            return gps_text::Coordinates{*latitude, *longitude};
        },
        [this, path, done](std::optional<gps_text::Coordinates> position) {
            if (!position) {
                done({});
                return;
            }
            reverseGeocodeFriendlyLocation(path, position->latitude, position->longitude, done);
        },
        [done](const QString &) { done({}); });
}

// Answers nullopt for blank text, during a pause, when nothing is found and when the search
// throws.
void PhotoPlaceNames::forwardGeocodeAssignedLocation(const QString &place, CoordinatesDone done)
{
    const QString text = place.trimmed();
    if (text.isEmpty() || GeocodingClient::paused()) {
        done(std::nullopt);
        return;
    }
    m_state.runner().call<std::optional<MapCoordinates>>(
        &m_state,
        [text] { return GeocodingClient::searchWithDetails(text, GeocodingClient::kAssignedSearchUserAgent); },
        [done](std::optional<MapCoordinates> found) {
            done(found ? std::optional<gps_text::Coordinates>(gps_text::Coordinates{found->latitude, found->longitude})
                       : std::nullopt);
        },
        [text, done](const QString &error) {
            log(QStringLiteral("Assigned location geocoding failed for \"%1\": %2").arg(text, error));
            done(std::nullopt);
        });
}

// Looks up one position for the label and gives it to all the paths. done may be empty; if set, it
// is also called when no position was found.
void PhotoPlaceNames::assignMapCoordinatesForCatalogLocation(const QSet<QString> &paths, const QString &label,
                                                             std::function<void()> done)
{
    const QString trimmed = label.trimmed();
    if (trimmed.isEmpty()) {
        if (done)
            done();
        return;
    }
    // Builds a form used only for the comparison below: "Cocoa Beach, FL" becomes "cocoa beach
    // fl", the comma turning into a space and runs of spaces collapsing to one. The search and the
    // stored placement keep the trimmed original.
    QString normalised = trimmed.toLower();
    for (QChar &c : normalised)
        if (!((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9')))
            c = u' ';
    normalised = normalised.simplified();
    auto place = [this, paths, trimmed, done](const std::optional<gps_text::Coordinates> &coordinates) {
        if (!coordinates) {
            log(QStringLiteral("no coordinates for assigned location \"%1\"; map marker cannot move.").arg(trimmed));
        } else if (m_state.isOpen()) {
            for (const QString &path : paths)
                m_state.locations.assignedMapLocations.insert(path, PhotoMapPlacement{trimmed, coordinates->latitude,
                                                                                      coordinates->longitude});
            if (!paths.isEmpty()) {
                m_state.locationData().persistAssignedMapLocations();
                m_state.rebuild();
            }
        }
        if (done)
            done();
    };
    // These spellings have a fixed position, so they need no request and work during a pause too.
    if (normalised == u"cocoa beach fl" || normalised == u"cocoa beach florida" || normalised == u"cocoa beach") {
        place(gps_text::Coordinates{28.32, -80.6076});
        return;
    }
    forwardGeocodeAssignedLocation(trimmed, place);
}

// Serialises all labels of one bucket, not just the new one, because the saved text replaces the
// bucket's whole setting.
QString PhotoPlaceNames::chunkText(const QMap<QString, QString> &cache, int bucket)
{
    Json object = Json::object();
    for (auto it = cache.constBegin(); it != cache.constEnd(); ++it)
        if (cacheBucket(it.key()) == bucket && !it.value().trimmed().isEmpty())
            object[it.key().toStdString()] = it.value().toStdString();
    return json::compact(object);
}

void PhotoPlaceNames::persistFriendlyGpsCacheBucket(const QString &key, std::function<void(bool)> done)
{
    const int bucket = cacheBucket(key);
    // Built before the work is handed over, so the task owns its text and does not read the map
    // while it may be changing.
    const QString text = chunkText(m_state.locations.friendlyLocationByCoordinate, bucket);
    const QString settingKey = QString::fromLatin1(kChunkKeyPrefix) + QString::number(bucket);
    DatabaseHelper *db = &m_state.db();
    m_state.runner().run(
        &m_state, [db, settingKey, text] { db->setSetting(settingKey, text); },
        [key, done](std::exception_ptr error) {
            // An exception from the database is logged and reported as false.
            if (error)
                log(QStringLiteral("GPS reverse geocoding failed for %1: %2").arg(key, WorkRunner::errorText(error)));
            if (done)
                done(!error);
        });
}
