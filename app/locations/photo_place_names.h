#pragma once

#include "core/scheduler.h"
#include "locations/photo_location_data.h"
#include "models/cofra_photo.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class GeocodingClient;
class PhotoLibraryState;

// Place names for GPS positions (the friendly location) and positions for typed places.
//
// The labels are kept by coordinate key (three decimals, about 100 m) in the cache that
// survives restarts: 32 settings chunks "photo_friendly_gps_cache_<bucket>", of which a
// change rewrites only its own. A photo shown with EXIF-style GPS text is queued for a
// reverse lookup unless its key is cached; the queue is drained one photo at a time over
// the program's geocoding client, which paces the requests and pauses every kind for
// five minutes after a rate-limit answer. The queue then waits, with the photo that met
// the limit first, and resumes 250 ms after the pause by its own timer.
//
// The display text never waits for the network: a missing label only queues a lookup, and
// the tile reads "GPS location available" meanwhile. While the start-up reads the stored
// labels the queue waits, and each request is checked against the cache again when its turn
// comes to be sent, so that a place already known is never asked twice.
class PhotoPlaceNames {
public:
    using LabelDone = std::function<void(const QString &label)>;
    using CoordinatesDone = std::function<void(const std::optional<gps_text::Coordinates> &coordinates)>;

    static constexpr const char *kChunkKeyPrefix = "photo_friendly_gps_cache_";
    static constexpr int kBucketCount = 32;

    explicit PhotoPlaceNames(PhotoLibraryState &state);
    ~PhotoPlaceNames();
    PhotoPlaceNames(const PhotoPlaceNames &) = delete;
    PhotoPlaceNames &operator=(const PhotoPlaceNames &) = delete;

    // The program's client unless a test gives its own.
    void setClient(GeocodingClient *client) { m_client = client; }

    static QString coordinateKey(double latitude, double longitude);
    static int cacheBucket(const QString &key);
    static QString cleanLabel(const QString &label);
    // The label of a reverse answer's address: place (city ... county), then the region.
    static QString labelFromAddress(const QString &place, const QString &region);

    // The location text a tile shows for the photo's catalog location.
    QString displayLocationForPhoto(const CofraPhoto &photo, const QString &location);
    // Makes sure the label of a photo with EXIF-style GPS text is known or queued.
    void prioritizeFriendlyGpsLocationForCard(const CofraPhoto &photo, const QString &location);
    void drainFriendlyGpsQueue();
    // One lookup, the cache first; "" when none (also while paused).
    void reverseGeocodeFriendlyLocation(const QString &path, double latitude, double longitude, LabelDone done);
    // The label of the file's embedded GPS position; "" when it has none.
    void friendlyLocationForPhoto(const QString &path, LabelDone done);
    // The coordinates of a typed place (worker request); none while paused.
    void forwardGeocodeAssignedLocation(const QString &place, CoordinatesDone done);
    // Gives every path the placement of the label (no request for Cocoa Beach).
    void assignMapCoordinatesForCatalogLocation(const QSet<QString> &paths, const QString &label,
                                                std::function<void()> done = {});
    // Rewrites the chunk of the key's bucket (worker).
    void persistFriendlyGpsCacheBucket(const QString &key, std::function<void(bool saved)> done = {});

    // The chunk's JSON object of the cached labels in the key's bucket.
    static QString chunkText(const QMap<QString, QString> &cache, int bucket);

    // The photos waiting for a reverse lookup, first first, and whether the queue drains.
    const QStringList &queuedLookups() const { return m_queue; }
    bool draining() const { return m_draining; }
    void clearQueuedLookups() { m_queue.clear(); }

private:
    GeocodingClient &client();
    void drainStep();
    void finishDrain();

    PhotoLibraryState &m_state;
    GeocodingClient *m_client = nullptr;
    // The reverse lookups of this visit of the page: under way, waiting, and the pause.
    PhotoPathSet m_inFlight;
    QStringList m_queue;
    bool m_draining = false;
    std::optional<qint64> m_pausedUntilMilliseconds;
    ScheduledTimer m_retryTimer;
};
