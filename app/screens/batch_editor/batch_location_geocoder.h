#pragma once

#include "database/photo_location_assignment_store.h"

#include <QByteArray>
#include <QString>

#include <optional>

// The forward lookup of the batch editor: one GET of the geocoding service's /search for a
// place text, asking for the first match only, at the address the geocoding client uses
// (GeocodingClient::baseUrl()). Unlike the client's reverse lookups it is neither paced
// nor kept: each apply with a location asks at most once.
namespace batch_location_geocoder {

// The coordinates of the first match, or none: a status other than 200, an answer that is
// not a non-empty JSON list starting with an object whose "lat" and "lon" read as numbers
// within -90..90 and -180..180, a network failure, or 8 seconds without a connection.
// Failures print "Batch location geocoding unavailable: <error>". Blocks: call it off the
// UI thread.
std::optional<MapCoordinates> search(const QString &place);

// The answer's coordinates by the rules above.
std::optional<MapCoordinates> parseAnswer(int status, const QByteArray &body);

} // namespace batch_location_geocoder
