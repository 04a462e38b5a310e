/*
 * Places the library's photos on a map as markers and answers taps on them. The free functions
 * work on plain points: they group them on a grid, make one marker for each group and judge how
 * close positions lie. rebuild() chains them and stores points, grouping and markers together,
 * because a group holds indexes into the points of the same build; taps find markers only after it
 * has run. What is selected lives in the shared screen state, not here, and the panel's texts are
 * worked out from that state's placements and catalog when asked for.
 */
#include "screens/locations/photo_map.h"

#include "core/gps_text.h"
#include "core/parallel_blocks.h"

#include "locations/photo_location_data.h"
#include "locations/photo_place_names.h"
#include "photo_library/photo_filtering.h"
#include "screens/photos/photo_gallery.h"
#include "screens/photos/photos_screen_state.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace photo_map {

namespace {

// Both ends count as inside, so the poles and longitudes of exactly 180 or -180 pass, while NaN
// and infinities fail.
bool inRange(double latitude, double longitude)
{
    return std::isfinite(latitude) && std::isfinite(longitude) && latitude >= -90 && latitude <= 90 && longitude >= -180
           && longitude <= 180;
}

// Six decimals decide which placements share a group: 48.8566 and 2.3522 give
// "assigned:48.856600:2.352200". The prefix keeps these keys apart from the "column:row" keys of
// grid cells.
QString assignedKey(const PhotoMapPoint &point)
{
    return QStringLiteral("assigned:") + QString::number(point.latitude, 'f', 6) + u':'
           + QString::number(point.longitude, 'f', 6);
}

} // namespace

// A placement whose label is blank counts as absent even with good coordinates; callers then fall
// back to the photo's GPS text.
bool usablePlacement(const PhotoMapPlacement &placement)
{
    return inRange(placement.latitude, placement.longitude) && !placement.label.trimmed().isEmpty();
}

// Assigned points group by their coordinates whatever the grid, GPS points by the cell they fall
// in. The grid starts fine and is made coarser until the number of groups fits kMaxGroups. The
// groups hold indexes into the given list, so they are meaningful only together with it.
PhotoMapGrouping groupPoints(const QList<PhotoMapPoint> &points)
{
    PhotoMapGrouping result;
    if (points.isEmpty())
        return result;
    // Starting from the infinities lets the first point replace all four bounds. Assigned points
    // widen the box as well, though they never use its cells.
    double minLatitude = std::numeric_limits<double>::infinity();
    double maxLatitude = -minLatitude;
    double minLongitude = minLatitude;
    double maxLongitude = -minLatitude;
    for (const PhotoMapPoint &point : points) {
        minLatitude = std::min(minLatitude, point.latitude);
        maxLatitude = std::max(maxLatitude, point.latitude);
        minLongitude = std::min(minLongitude, point.longitude);
        maxLongitude = std::max(maxLongitude, point.longitude);
    }
    // The assigned keys do not depend on the grid: worked out once, as group numbers.
    QHash<QString, int> assignedGroupOf;
    QList<QString> assignedKeys;
    // One entry for each point; -1 marks a GPS point, whose entry is never read.
    QList<int> assignedIndexOf(points.size(), -1);
    for (qsizetype i = 0; i < points.size(); ++i) {
        if (!points[i].assigned)
            continue;
        const QString key = assignedKey(points[i]);
        auto it = assignedGroupOf.constFind(key);
        if (it == assignedGroupOf.constEnd()) {
            it = assignedGroupOf.insert(key, int(assignedKeys.size()));
            assignedKeys.append(key);
        }
        assignedIndexOf[i] = it.value();
    }

    int divisions = kStartDivisions;
    for (;;) {
        // The lower bound matters when all points share a latitude: the span is then 0, and
        // dividing by it further down would give NaN. The same holds for the width and a shared
        // longitude.
        const double cellHeight = std::max((maxLatitude - minLatitude) / divisions, kMinCellDegrees);
        const double cellWidth = std::max((maxLongitude - minLongitude) / divisions, kMinCellDegrees);
        // Group numbers in first-use order; a cell is keyed by its column and row.
        QHash<qint64, int> cellGroup;
        // Starts again at -1 in each pass, since a group's number depends on the order in which
        // that pass first meets it.
        QList<int> assignedGroup(assignedKeys.size(), -1);
        QList<PhotoMapGroup> groups;
        QList<std::pair<qint64, qint64>> cells; // column and row of GPS groups
        for (qsizetype i = 0; i < points.size(); ++i) {
            const PhotoMapPoint &point = points[i];
            int group;
            if (point.assigned) {
                // A reference, so the number given to a new group is kept for later points with
                // the same key.
                int &slot = assignedGroup[assignedIndexOf[i]];
                if (slot < 0) {
                    slot = int(groups.size());
                    groups.append(PhotoMapGroup{assignedKeys[assignedIndexOf[i]], {}});
                }
                group = slot;
            } else {
                // Measured from the box's minimum, so columns and rows are never negative. A point
                // on the far edge opens one more column: with a span of 10 degrees and cells of 2,
                // the offset 10 gives column 5, the sixth.
                const auto column = qint64(std::floor((point.longitude - minLongitude) / cellWidth));
                const auto row = qint64(std::floor((point.latitude - minLatitude) / cellHeight));
                // Packs the column into the upper 32 bits and the row into the lower: column 3,
                // row 5 becomes 3 * 2^32 + 5 = 12884901893.
                const qint64 cell = (column << 32) ^ (row & 0xffffffff);
                auto it = cellGroup.constFind(cell);
                if (it == cellGroup.constEnd()) {
                    it = cellGroup.insert(cell, int(groups.size()));
                    // The key counts cells from the corner of the box, so after the points or the
                    // grid change the same key can stand for another area.
                    groups.append(PhotoMapGroup{QString::number(column) + u':' + QString::number(row), {}});
                }
                group = it.value();
            }
            // Indexes are added in ascending order; the first one in a group later gives the
            // marker its position.
            groups[group].points.append(int(i));
        }
        // With one division left the result is taken even if it is over the limit: a coarser grid
        // cannot merge assigned groups, so without this the loop might never end.
        if (groups.size() <= kMaxGroups || divisions < 2) {
            result.divisions = divisions;
            result.groups = std::move(groups);
            return result;
        }
        // Whole-number halving, so 5 divisions go to 2 and then to 1.
        divisions = std::max(divisions / 2, 1);
    }
}

// The grouping must come from these same points. A marker stands at its group's first photo, not
// at the middle of the group; groupPoints() adds a point to each group it creates, so there is a
// first one.
QList<PhotoMapMarker> markers(const QList<PhotoMapPoint> &points, const PhotoMapGrouping &grouping)
{
    QList<PhotoMapMarker> result;
    result.reserve(grouping.groups.size());
    for (const PhotoMapGroup &group : grouping.groups) {
        PhotoMapMarker marker;
        marker.key = QStringLiteral("map-group:") + group.key;
        const PhotoMapPoint &first = points[group.points.first()];
        marker.latitude = first.latitude;
        marker.longitude = first.longitude;
        marker.points = group.points;
        if (group.points.size() == 1)
            marker.toolTip = first.label.isEmpty() ? QStringLiteral("Photo location") : first.label;
        else
            marker.toolTip = QString::number(group.points.size()) + QStringLiteral(" photos in this area");
        result.append(std::move(marker));
    }
    return result;
}

// Only a count of 1 takes the singular: "1 mapped photo", but "0 mapped photos".
QString countChipText(qsizetype count)
{
    return QString::number(count) + QStringLiteral(" mapped photo") + (count == 1 ? QString() : QStringLiteral("s"));
}

// Centres on the plain mean of the coordinates, so a place with many photos pulls the centre
// towards it. Without points the camera keeps its default values, which also avoids a division by
// zero.
PhotoMapCamera initialCamera(const QList<PhotoMapPoint> &points)
{
    PhotoMapCamera camera;
    if (points.isEmpty())
        return camera;
    double latitudes = 0;
    double longitudes = 0;
    for (const PhotoMapPoint &point : points) {
        latitudes += point.latitude;
        longitudes += point.longitude;
    }
    camera.latitude = latitudes / double(points.size());
    camera.longitude = longitudes / double(points.size());
    camera.zoom = points.size() == 1 ? kSingleZoom : kManyZoom;
    return camera;
}

// Takes pairs of latitude and longitude and says whether both spans stay within
// kTightClusterDegrees. No positions count as not tight, a single one has spans of 0.
bool tightSpread(const QList<std::pair<double, double>> &positions)
{
    if (positions.isEmpty())
        return false;
    double minLatitude = positions.first().first;
    double maxLatitude = minLatitude;
    QList<double> longitudes;
    for (const auto &[latitude, longitude] : positions) {
        minLatitude = std::min(minLatitude, latitude);
        maxLatitude = std::max(maxLatitude, latitude);
        // Brings each longitude into -180 to 180, so 190 and -170 count as the same meridian.
        longitudes.append(std::remainder(longitude, 360.0));
    }
    // The longitudes' span is the shortest arc that holds them all, so two positions either
    // side of the antimeridian lie close together.
    std::sort(longitudes.begin(), longitudes.end());
    // The gap from the last longitude round to the first, across the antimeridian. For -179.9 and
    // 179.9 it is 0.2; the loop then finds the gap of 359.8 between them, leaving a span of 0.2.
    double widestGap = 360 - (longitudes.last() - longitudes.first());
    for (qsizetype i = 1; i < longitudes.size(); ++i)
        widestGap = std::max(widestGap, longitudes[i] - longitudes[i - 1]);
    const double longitudeSpan = 360 - widestGap;
    // The longitude span comes from subtractions from 360, so a tiny tolerance keeps rounding from
    // rejecting a span right at the limit.
    return maxLatitude - minLatitude <= kTightClusterDegrees && longitudeSpan <= kTightClusterDegrees + 1e-9;
}

} // namespace photo_map

PhotoMap::PhotoMap(PhotosScreenState &state, PhotoGallery &gallery, QObject *parent)
    : QObject(parent), m_state(state), m_gallery(gallery)
{}

// Returns null when the photo is not in the catalog, its text has no bracket or the text does not
// parse. The pointer leads into m_gpsByText, which a later call may clear or grow, so use it at
// once and do not keep it.
const PhotoMap::ParsedGps *PhotoMap::parsedGps(const QString &path) const
{
    const auto record = m_state.catalog.catalogByPath.constFind(path);
    if (record == m_state.catalog.catalogByPath.constEnd())
        return nullptr;
    const QString &text = record->location;
    if (!text.contains(u'['))
        return nullptr;
    auto it = m_gpsByText.find(text);
    if (it == m_gpsByText.end()) {
        // Texts of photos edited or gone stay behind: start over once the table has
        // grown well past the library.
        if (m_gpsByText.size() > 2 * m_state.library.indexedPhotos.size() + 1000)
            m_gpsByText.clear();
        // A failed parse is stored too, as an empty optional, so a bad text is tried only once
        // while it stays in the table.
        std::optional<ParsedGps> parsed;
        if (const auto gps = gps_text::exifPair(text))
            parsed = ParsedGps{gps->latitude, gps->longitude,
                               PhotoPlaceNames::coordinateKey(gps->latitude, gps->longitude)};
        it = m_gpsByText.insert(text, std::move(parsed));
    }
    return it->has_value() ? &**it : nullptr;
}

// Hands out a copy of the pair, which stays valid when the table of parsed texts changes.
std::optional<std::pair<double, double>> PhotoMap::catalogGps(const QString &path) const
{
    const ParsedGps *gps = parsedGps(path);
    return gps ? std::optional(std::pair{gps->latitude, gps->longitude}) : std::nullopt;
}

// A label stored for the photo itself wins over one stored for its coordinates. This form uses the
// coordinate key already worked out when the text was parsed.
QString PhotoMap::friendlyLabel(const QString &path, const ParsedGps &gps) const
{
    const PhotoLocationFields &locations = m_state.locations;
    QString label = locations.friendlyLocationByPath.value(path);
    if (label.isEmpty())
        label = locations.friendlyLocationByCoordinate.value(gps.coordinateKey);
    return label.isEmpty() ? label : PhotoPlaceNames::cleanLabel(label);
}

// The same order of lookup for callers that hold only the coordinates; the key is built only when
// the photo has no label of its own.
QString PhotoMap::friendlyLabel(const QString &path, double latitude, double longitude) const
{
    const PhotoLocationFields &locations = m_state.locations;
    QString label = locations.friendlyLocationByPath.value(path);
    if (label.isEmpty())
        label = locations.friendlyLocationByCoordinate.value(PhotoPlaceNames::coordinateKey(latitude, longitude));
    return PhotoPlaceNames::cleanLabel(label);
}

// Gives the points in library order and leaves out photos without a usable position. A usable
// placement wins over the GPS text.
QList<PhotoMapPoint> PhotoMap::mapPhotoPoints() const
{
    const QList<CofraPhoto> &photos = m_state.library.indexedPhotos;
    const QHash<QString, PhotoMapPlacement> &placements = m_state.locations.assignedMapLocations;
    const PhotoCatalogByPath &catalog = m_state.catalog.catalogByPath;
    const PhotoLocationFields &locations = m_state.locations;

    // First the lookups, in blocks on a few threads: they only read the page's maps and
    // the table of parsed texts. A text not parsed yet is left for the serial pass.
    enum Kind : quint8 { None, Assigned, Gps, Unparsed };
    struct Found {
        Kind kind = None;
        double latitude = 0;
        double longitude = 0;
        QString label; // the placement's label, or the friendly label before cleaning
    };
    // One slot for each photo, sized beforehand: a block writes only to the slots of its own
    // range, so the threads need no lock.
    std::vector<Found> found(size_t(photos.size()));
    const auto gpsLabel = [&](const QString &path, const QString &coordinateKey) {
        QString label = locations.friendlyLocationByPath.value(path);
        return label.isEmpty() ? locations.friendlyLocationByCoordinate.value(coordinateKey) : label;
    };
    parallel::forEachBlock(photos.size(), 2048, [&](qsizetype begin, qsizetype end) {
        for (qsizetype i = begin; i < end; ++i) {
            const QString &path = photos[i].filePath;
            Found &slot = found[size_t(i)];
            const auto placement = placements.constFind(path);
            if (placement != placements.constEnd() && photo_map::usablePlacement(*placement)) {
                slot = Found{Assigned, placement->latitude, placement->longitude, placement->label.trimmed()};
                continue;
            }
            const auto record = catalog.constFind(path);
            if (record == catalog.constEnd() || !record->location.contains(u'['))
                continue;
            // Looks the text up directly instead of through parsedGps(), which may insert into or
            // clear the table while other threads read it.
            const auto parsed = m_gpsByText.constFind(record->location);
            if (parsed == m_gpsByText.constEnd())
                slot.kind = Unparsed;
            else if (parsed->has_value())
                slot = Found{Gps, (*parsed)->latitude, (*parsed)->longitude, gpsLabel(path, (*parsed)->coordinateKey)};
        }
    });

    QList<PhotoMapPoint> points;
    points.reserve(photos.size());
    for (qsizetype i = 0; i < photos.size(); ++i) {
        Found &slot = found[size_t(i)];
        if (slot.kind == Unparsed) {
            // Runs on one thread, so parsedGps() may fill the table here. If the text does not
            // parse, the slot stays Unparsed and the photo gets no point.
            if (const ParsedGps *gps = parsedGps(photos[i].filePath))
                slot = Found{Gps, gps->latitude, gps->longitude, gpsLabel(photos[i].filePath, gps->coordinateKey)};
        }
        // Assigned positions passed the range check in usablePlacement(); GPS positions are
        // checked only here, and those out of range are dropped.
        if (slot.kind == Assigned) {
            points.append(PhotoMapPoint{true, slot.label, photos[i], slot.latitude, slot.longitude});
        } else if (slot.kind == Gps && slot.latitude >= -90 && slot.latitude <= 90 && slot.longitude >= -180
                   && slot.longitude <= 180) {
            const QString label = slot.label.isEmpty() ? slot.label : PhotoPlaceNames::cleanLabel(slot.label);
            points.append(PhotoMapPoint{false, label, photos[i], slot.latitude, slot.longitude});
        }
    }
    return points;
}

// The order matters: groups index into m_points, markers copy those indexes, and the key table
// indexes into m_markers. A marker key kept from an earlier build may find nothing or another
// group. The selection in the screen state is left as it is.
void PhotoMap::rebuild()
{
    m_points = mapPhotoPoints();
    m_grouping = photo_map::groupPoints(m_points);
    m_markers = photo_map::markers(m_points, m_grouping);
    m_markerByKey.clear();
    for (qsizetype i = 0; i < m_markers.size(); ++i)
        m_markerByKey.insert(m_markers[i].key, int(i));
}

// An unknown key gives an empty list, which makes a tap on an outdated marker do nothing.
QList<CofraPhoto> PhotoMap::markerPhotos(const QString &markerKey) const
{
    const auto it = m_markerByKey.constFind(markerKey);
    QList<CofraPhoto> photos;
    if (it == m_markerByKey.constEnd())
        return photos;
    const QList<int> &indexes = m_markers[it.value()].points;
    photos.reserve(indexes.size());
    for (int index : indexes)
        photos.append(m_points[index].photo);
    return photos;
}

// The counter goes up before the signal, so whoever handles the signal already sees the new value.
void PhotoMap::bumpPanel()
{
    ++m_state.locations.mapPanelRefresh;
    emit panelRefresh();
}

// One photo and a group exclude each other here, so the group goes along with its sorted copy. An
// empty optional clears the whole selection.
void PhotoMap::selectMapPhoto(const std::optional<CofraPhoto> &photo)
{
    PhotoLocationFields &locations = m_state.locations;
    locations.mapSelectedPhoto = photo;
    locations.mapSelectedGroup.clear();
    locations.mapSortedGroupSource.reset();
    locations.mapSortedGroupCache.reset();
    bumpPanel();
}

void PhotoMap::selectMapPhotos(const QList<CofraPhoto> &photos)
{
    PhotoLocationFields &locations = m_state.locations;
    locations.mapSelectedPhoto.reset();
    locations.mapSelectedGroup = photos;
    // Shares its data with mapSelectedGroup instead of copying the elements; sortedGroup() relies
    // on that to recognise the list by its address.
    locations.mapSortedGroupSource = photos;
    locations.mapSortedGroupCache = m_gallery.sortedPhotos(photos);
    bumpPanel();
}

// A marker with one photo selects that photo, one with several selects them as a group.
void PhotoMap::tapMarker(const QString &markerKey)
{
    const QList<CofraPhoto> photos = markerPhotos(markerKey);
    if (photos.size() == 1)
        selectMapPhoto(photos.first());
    else if (photos.size() > 1)
        selectMapPhotos(photos);
}

// Differs from a single tap only for a marker with one photo, which it opens; a group is selected
// just the same.
void PhotoMap::doubleTapMarker(const QString &markerKey)
{
    const QList<CofraPhoto> photos = markerPhotos(markerKey);
    if (photos.size() == 1)
        openMapPhoto(photos.first());
    else if (photos.size() > 1)
        selectMapPhotos(photos);
}

// Joins the photos in the order of the keys and takes a repeated key once, so its photos are not
// listed twice.
QList<CofraPhoto> PhotoMap::photosOfMarkers(const QStringList &markerKeys) const
{
    QList<CofraPhoto> photos;
    QSet<QString> seen;
    for (const QString &key : markerKeys) {
        if (seen.contains(key))
            continue;
        seen.insert(key);
        photos.append(markerPhotos(key));
    }
    return photos;
}

// Selects the cluster's photos only when its markers lie close together; for a wider one the
// selection stays unchanged. Unknown keys are skipped, and if none is known the empty list of
// positions counts as not tight.
void PhotoMap::tapCluster(const QStringList &markerKeys)
{
    if (markerKeys.size() <= 1)
        return;
    QList<std::pair<double, double>> positions;
    for (const QString &key : markerKeys) {
        const auto it = m_markerByKey.constFind(key);
        if (it != m_markerByKey.constEnd())
            positions.append({m_markers[it.value()].latitude, m_markers[it.value()].longitude});
    }
    if (!photo_map::tightSpread(positions))
        return;
    const QList<CofraPhoto> photos = photosOfMarkers(markerKeys);
    if (photos.size() > 1)
        selectMapPhotos(photos);
}

// Selects without looking at the spread, and even a single photo becomes a group here.
void PhotoMap::doubleTapCluster(const QStringList &markerKeys)
{
    const QList<CofraPhoto> photos = photosOfMarkers(markerKeys);
    if (!photos.isEmpty())
        selectMapPhotos(photos);
}

// Comparing address and size avoids comparing photo by photo. The stored source keeps its data
// alive, so another list cannot turn up at the same address. If the group was cleared without
// resetting the copy, as browseAll() does, the sizes differ and the group is sorted afresh.
QList<CofraPhoto> PhotoMap::sortedGroup() const
{
    const PhotoLocationFields &locations = m_state.locations;
    const QList<CofraPhoto> &group = locations.mapSelectedGroup;
    // The copy sorted at selection serves while the selected group is that very list.
    if (locations.mapSortedGroupCache && locations.mapSortedGroupSource
        && locations.mapSortedGroupSource->constData() == group.constData()
        && locations.mapSortedGroupSource->size() == group.size())
        return *locations.mapSortedGroupCache;
    return m_gallery.sortedPhotos(group);
}

// Photos are matched by path. Index 0 also stands for no selected photo and for one that is not in
// the list.
int PhotoMap::groupIndex(const QList<CofraPhoto> &sorted) const
{
    const std::optional<CofraPhoto> &selected = m_state.locations.mapSelectedPhoto;
    if (!selected)
        return 0;
    for (qsizetype i = 0; i < sorted.size(); ++i) {
        if (sorted[i].filePath == selected->filePath)
            return int(i);
    }
    return 0;
}

// The index counts in the order of sortedGroup(). The group itself stays selected, so the panel
// can step on from photo to photo; an index outside it changes nothing.
void PhotoMap::showIndex(int index)
{
    const QList<CofraPhoto> sorted = sortedGroup();
    if (index < 0 || index >= sorted.size())
        return;
    m_state.locations.mapSelectedPhoto = sorted[index];
    bumpPanel();
}

// Prefers placements over GPS like mapPhotoPoints(), but reads the current state, so the panel can
// be ahead of the markers until the next rebuild().
std::optional<PhotoMap::Position> PhotoMap::panelPosition(const CofraPhoto &photo) const
{
    const auto &placements = m_state.locations.assignedMapLocations;
    const auto placement = placements.constFind(photo.filePath);
    if (placement != placements.constEnd() && photo_map::usablePlacement(*placement))
        return Position{true, placement->latitude, placement->longitude};
    if (const auto gps = catalogGps(photo.filePath))
        return Position{false, gps->first, gps->second};
    return std::nullopt;
}

// Either no lines at all or two: the kind of position, then the coordinates with five decimals,
// such as "48.85660, 2.35220".
QStringList PhotoMap::coordinateLines(const CofraPhoto &photo) const
{
    const std::optional<Position> position = panelPosition(photo);
    if (!position)
        return {};
    return {position->assigned ? QStringLiteral("Assigned location · approximate map placement")
                               : QStringLiteral("GPS location · embedded/original coordinates"),
            QString::number(position->latitude, 'f', 5) + QStringLiteral(", ")
                + QString::number(position->longitude, 'f', 5)};
}

// The heading follows the position shown: the placement's own label for an assigned one, the
// friendly label for GPS, and a general title when there is neither.
QString PhotoMap::photoPanelHeading(const CofraPhoto &photo) const
{
    const std::optional<Position> position = panelPosition(photo);
    QString heading;
    if (position && position->assigned)
        heading = m_state.locations.assignedMapLocations.value(photo.filePath).label.trimmed();
    else if (position)
        heading = friendlyLabel(photo.filePath, position->latitude, position->longitude);
    return heading.isEmpty() ? QStringLiteral("Photo Location") : heading;
}

// The first photo in the sorted order that has both GPS coordinates and a friendly label names the
// group, so another sort order can change the heading. Labels of placements are not used.
QString PhotoMap::groupPanelHeading(const QList<CofraPhoto> &sorted) const
{
    for (const CofraPhoto &photo : sorted) {
        const auto gps = catalogGps(photo.filePath);
        if (!gps)
            continue;
        const QString label = friendlyLabel(photo.filePath, gps->first, gps->second);
        if (!label.isEmpty())
            return label;
    }
    return QStringLiteral("Photos at this location");
}

// The selection may hold a photo that has since left the library; it is looked up by path, and
// nothing opens if it is gone.
void PhotoMap::openMapPhoto(const CofraPhoto &photo)
{
    const QList<CofraPhoto> &indexed = m_state.library.indexedPhotos;
    const bool indexedNow = std::any_of(indexed.cbegin(), indexed.cend(),
                                        [&](const CofraPhoto &each) { return each.filePath == photo.filePath; });
    if (!indexedNow)
        return;
    // The gallery's hand-off opens the detail screen over the list at the photo's place
    // and reads the catalog again once it has closed.
    m_gallery.actions().openPhoto(photo, indexed);
}

void PhotoMap::showInPhotos(const CofraPhoto &photo)
{
    m_state.view.workspace = QStringLiteral("photos");
    m_state.locations.mapSelectedGroup.clear();
    m_state.locations.mapSelectedPhoto.reset();
    m_state.filtering().submitPhotoSearch(photo.fileName);
}

// Clears the map's selection before the screen state is rebuilt. That rebuild() belongs to the
// screen state; the markers here are not worked out again, and panelRefresh is not emitted.
void PhotoMap::browseAll()
{
    m_state.view.workspace = QStringLiteral("photos");
    m_state.locations.mapSelectedGroup.clear();
    m_state.locations.mapSelectedPhoto.reset();
    m_state.rebuild();
}
