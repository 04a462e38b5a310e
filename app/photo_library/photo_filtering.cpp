/*
 * Decides which indexed photos the gallery shows and in what order, and keeps the answer up to
 * date without starting over at each change. Photos are handled as positions in the library's
 * list: the photo index holds prepared values for each, the filter pass keeps the positions that
 * pass in index order, and a sort makes the list in view from them. Text keys tell whether each of
 * these layers still holds. Small edits are patched into the layers, and the lists of recent
 * search texts are kept for further typing or a backspace. Passes over several threads read the
 * shared fields and write their own slots, so what they need is made ready first.
 */
#include "photo_library/photo_filtering.h"

#include "core/async.h"
#include "core/gps_text.h"
#include "core/parallel_blocks.h"
#include "core/paths.h"
#include "core/splice_in_place.h"
#include "core/utf8_text_map.h"
#include "database/database_helper.h"
#include "photo_library/photo_library_state.h"
#include "photo_library/photo_startup_enrichment.h"
#include "services/clip_visual_search_service.h"

#include <QRegularExpression>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <numeric>
#include <vector>

QStringList PhotoVisualSearch::searchPhotos(const QString &query, double minScore)
{
    return visualSearchPhotoPaths(query, minScore);
}

namespace photo_filtering {

const QList<MenuEntry> &sortEntries()
{
    // The keys are what the view stores as its sort and what sortKindOf reads back. A key added
    // here without a case there would sort by name from A to Z.
    static const QList<MenuEntry> entries = {
        {QStringLiteral("date_newest"), QStringLiteral("Date: Newest First"), {}},
        {QStringLiteral("date_oldest"), QStringLiteral("Date: Oldest First"), {}},
        {QStringLiteral("name_a_z"), QStringLiteral("Name: A–Z"), {}},
        {QStringLiteral("name_z_a"), QStringLiteral("Name: Z–A"), {}},
        {QStringLiteral("location_a_z"), QStringLiteral("Location: A–Z"), {}},
        {QStringLiteral("location_z_a"), QStringLiteral("Location: Z–A"), {}},
    };
    return entries;
}

QString sortLabel(const QString &key)
{
    for (const MenuEntry &entry : sortEntries())
        if (entry.key == key)
            return entry.menuText;
    // A key that is not in the table gets the text of the first entry, so the order of the entries
    // matters here.
    return sortEntries().first().menuText;
}

const QList<MenuEntry> &thumbnailFilterEntries()
{
    // The keys are tested one by one in matchesThumbnailFilter, which lets every photo through for
    // a key it does not know. Two entries, "unconfirmed_date" and "date_clues", share one test and
    // differ in their texts alone.
    static const QList<MenuEntry> entries = {
        {QStringLiteral("all"), QStringLiteral("All photos"), QStringLiteral("Filter")},
        {QStringLiteral("unconfirmed_date"), QStringLiteral("Unconfirmed Date"), QStringLiteral("Unconfirmed Date")},
        {QStringLiteral("unconfirmed_location"), QStringLiteral("Unconfirmed Location"),
         QStringLiteral("Unconfirmed Location")},
        {QStringLiteral("no_date"), QStringLiteral("No Date"), QStringLiteral("No Date")},
        {QStringLiteral("no_location"), QStringLiteral("No Location"), QStringLiteral("No Location")},
        {QStringLiteral("no_people"), QStringLiteral("No People"), QStringLiteral("No People")},
        {QStringLiteral("no_description"), QStringLiteral("No Description"), QStringLiteral("No Description")},
        {QStringLiteral("no_tags"), QStringLiteral("No Tags"), QStringLiteral("No Tags")},
        {QStringLiteral("date_clues"), QStringLiteral("Unconfirmed Date Clues"), QStringLiteral("Date Clues")},
    };
    return entries;
}

QString thumbnailFilterLabel(const QString &key)
{
    for (const MenuEntry &entry : thumbnailFilterEntries())
        if (entry.key == key)
            return entry.buttonLabel;
    return QStringLiteral("Filter");
}

const QList<MenuEntry> &folderFilterEntries()
{
    // The tests behind these keys are in passesFolderFilter and are not the same as those of the
    // thumbnail filter: "no_location" in particular is judged differently in the two.
    static const QList<MenuEntry> entries = {
        {QStringLiteral("all"), QStringLiteral("All photos"), QStringLiteral("Filter")},
        {QStringLiteral("no_people"), QStringLiteral("No people"), QStringLiteral("No People")},
        {QStringLiteral("no_date"), QStringLiteral("No date"), QStringLiteral("No Date")},
        {QStringLiteral("no_location"), QStringLiteral("No location"), QStringLiteral("No Location")},
        {QStringLiteral("no_description"), QStringLiteral("No description"), QStringLiteral("No Description")},
    };
    return entries;
}

QString folderFilterLabel(const QString &key)
{
    for (const MenuEntry &entry : folderFilterEntries())
        if (entry.key == key)
            return entry.buttonLabel;
    return QStringLiteral("Filter");
}

QString friendlyGpsCoordinateKey(double latitude, double longitude)
{
    // Three decimals make nearby photos share one label: 48.85837 and 2.29448 give "48.858,2.294".
    // Whatever fills the map of labels by coordinate must build its keys this way, or the look-ups
    // miss.
    return QString::number(latitude, 'f', 3) + QLatin1Char(',') + QString::number(longitude, 'f', 3);
}

} // namespace photo_filtering

namespace {

using photo_enrichment::isBlank;

// The root of a source as photo paths are normalised, and whether a path lies below it.
struct SourceRoot {
    // Points into the rows handed to sourceRoots, so those rows must stay unchanged for as long as
    // the roots are used.
    const SqlRow *row = nullptr;
    QString key;          // normalised root
    // The closing separator keeps a root from claiming a sibling whose name merely starts the
    // same: "/photos/a/" is no prefix of "/photos/ab/x.jpg".
    QString prefix;       // the root with one trailing separator
    qsizetype length = 0; // the trimmed root text's length: the longest is the most specific
};

std::vector<SourceRoot> sourceRoots(const SqlRows &sources)
{
    std::vector<SourceRoot> roots;
    for (const SqlRow &row : sources) {
        const QString root = row.text(u"root_path").trimmed();
        // A source with a blank root has no folder to compare with and takes no photos.
        if (root.isEmpty())
            continue;
        SourceRoot entry;
        entry.row = &row;
        entry.key = photo_enrichment::normalizedPhotoPath(root);
        // A root that already ends in a separator, such as "/", must not get a second one, or no
        // path would start with it.
        entry.prefix = entry.key.endsWith(u'/') ? entry.key : entry.key + QLatin1Char('/');
        entry.length = root.size();
        roots.push_back(std::move(entry));
    }
    return roots;
}

const SqlRow *sourceIn(const std::vector<SourceRoot> &roots, const QString &photoKey)
{
    const SourceRoot *best = nullptr;
    for (const SourceRoot &root : roots) {
        // Below the root at any depth, which includes a photo whose folder is the root.
        if (!photoKey.startsWith(root.prefix) && photoKey != root.key)
            continue;
        // With nested sources the deepest root wins: "/photos/2020/a.jpg" belongs to
        // "/photos/2020" rather than to "/photos". Of two roots equally long the earlier row
        // stays, as the comparison is strict.
        if (!best || root.length > best->length)
            best = &root;
    }
    return best ? best->row : nullptr;
}

// What one filter pass needs, worked out once.
} // namespace

namespace photo_filtering_detail {

struct SearchPass {
    std::vector<SourceRoot> roots;
    std::optional<qint64> selectedSource;
    QString query;
    QByteArray queryUtf8;     // the query as the search texts hold it
    quint64 queryMask = 0;    // the kinds of bytes the query holds (textMaskOf)
    // The mask then answers alone and the text need not be searched. A query of "7" is such a
    // case, a query of "-" is not, as its kind is shared with other bytes.
    bool maskAnswers = false; // the query is one byte whose kind is that byte alone
    bool needsOrganization = false, noPeople = false, noDate = false, noLocation = false, recentlyAdded = false,
         noDescription = false;
    bool anyDashboardFilter = false;
};

} // namespace photo_filtering_detail

using photo_filtering_detail::SearchPass;

namespace {

// The kind of a byte of a lower-case search text: each letter, digit and the space a kind of
// its own (0-36), the other ASCII bytes and the bytes of other characters share the rest.
int byteKind(unsigned char b)
{
    if (b >= 'a' && b <= 'z')
        return b - 'a';
    if (b >= '0' && b <= '9')
        return 26 + (b - '0');
    if (b == ' ')
        return 36;
    // Sharing a kind can only let a text through to the real search, never reject it wrongly. '-'
    // (45) and '@' (64) both leave 7 when divided by 19 and so share kind 44.
    if (b < 0x80)
        return 37 + b % 19; // 37-55
    // Eight kinds for the bytes of other characters bring the total to 64, which is as many as the
    // bits of the mask.
    return 56 + b % 8;      // 56-63
}

bool kindOfItsOwn(unsigned char b)
{
    return byteKind(b) <= 36;
}

// One bit for each kind of byte the text holds.
quint64 textMaskOf(QByteArrayView text)
{
    // Order and number of the bytes are lost: "cab 1" sets the bits 0, 1, 2, 27 and 36. A query
    // can be in a text only if its bits are all among the text's, which passesList tests before it
    // searches.
    quint64 mask = 0;
    for (const char c : text)
        mask |= quint64(1) << byteKind(static_cast<unsigned char>(c));
    return mask;
}

// Rows a block when a pass over the photos is spread over several threads.
constexpr qsizetype kBlock = 4096;

// count photos, photo k read from at(k), copied on several threads: a copy only raises the
// reference counts of the texts it shares, which are atomic.
template <typename At>
QList<CofraPhoto> copiedInOrder(qsizetype count, const At &at)
{
    // The list gets its full size and its data pointer before the blocks start, so that no thread
    // makes it grow or detach. Each block then writes its own range.
    QList<CofraPhoto> photos(count);
    CofraPhoto *out = photos.data();
    parallel::forEachBlock(count, kBlock, [&](qsizetype begin, qsizetype end) {
        for (qsizetype k = begin; k < end; ++k)
            out[k] = at(k);
    });
    return photos;
}

// Empties value; what it held is destroyed on a worker (a large index of shared texts takes
// a while to let go of).
template <typename T>
void letGoOnWorker(std::optional<T> &value)
{
    if (!value)
        return;
    // The task has an empty body: the value is destroyed together with the lambda that holds it,
    // on the worker.
    auto old = std::make_shared<T>(std::move(*value));
    // An optional that was moved from still counts as filled, so it is emptied here for the
    // callers that test it.
    value.reset();
    async::workerPool().start([old = std::move(old)] {});
}

// std::sort over blocks on several threads, then the sorted blocks merged pairwise (the
// merges of one round at once).
template <typename T, typename Less>
void parallelSort(std::vector<T> &items, const Less &less)
{
    const qsizetype count = qsizetype(items.size());
    const int threads = std::max(1, parallel::maxThreads());
    // For 10,000 items on 4 threads the block is 4,096 and there are three sorted runs. The first
    // round merges the first two and leaves the third, the second round has width 8,192 and merges
    // that pair with the rest, and width 16,384 ends the loop.
    const qsizetype block = std::max<qsizetype>(kBlock, (count + threads - 1) / threads);
    parallel::forEachBlock(count, block, [&](qsizetype begin, qsizetype end) {
        std::sort(items.begin() + begin, items.begin() + end, less);
    });
    for (qsizetype width = block; width < count; width *= 2) {
        const qsizetype merges = (count + 2 * width - 1) / (2 * width);
        parallel::forEachBlock(merges, 1, [&](qsizetype begin, qsizetype end) {
            for (qsizetype m = begin; m < end; ++m) {
                const qsizetype low = m * 2 * width;
                // A run without a right-hand neighbour is in order already and waits for a later
                // round.
                if (low + width < count)
                    std::inplace_merge(items.begin() + low, items.begin() + low + width,
                                       items.begin() + std::min(low + 2 * width, count), less);
            }
        });
    }
}

SearchPass searchPass(const PhotoLibraryState &state)
{
    SearchPass pass;
    pass.selectedSource = state.view.selectedSourceId;
    // The roots are normalised once here instead of once for each photo, and not at all while no
    // source is chosen.
    if (pass.selectedSource)
        pass.roots = sourceRoots(state.library.photoSources);
    pass.query = state.selection.searchQuery;
    pass.queryUtf8 = utf8_text::compact(pass.query);
    pass.queryMask = textMaskOf(pass.queryUtf8);
    pass.maskAnswers = pass.queryUtf8.size() == 1 && kindOfItsOwn(static_cast<unsigned char>(pass.queryUtf8[0]));
    const QSet<QString> &filters = state.view.dashboardFilters;
    pass.needsOrganization = filters.contains(photo_filtering::kNeedsOrganization);
    pass.noPeople = filters.contains(photo_filtering::kNoPeople);
    pass.noDate = filters.contains(photo_filtering::kNoDate);
    pass.noLocation = filters.contains(photo_filtering::kNoLocation);
    pass.recentlyAdded = filters.contains(photo_filtering::kRecentlyAdded);
    pass.noDescription = filters.contains(photo_filtering::kNoDescription);
    // Worked out from the known names rather than from the size of the set, so that a set holding
    // just unknown names costs nothing and hides nothing.
    pass.anyDashboardFilter = pass.needsOrganization || pass.noPeople || pass.noDate || pass.noLocation
                              || pass.recentlyAdded || pass.noDescription;
    return pass;
}

} // namespace

// ---- catalog tests --------------------------------------------------------------------

bool PhotoFiltering::hasConfirmedCatalogDate(const PhotoCatalogMetadata *record)
{
    // The status alone is not enough: a record marked confirmed but with a blank date counts as
    // unconfirmed. Case and outer spaces of the status do not matter, so " Confirmed " passes.
    return record && !isBlank(record->approximateDate)
           && QStringView(record->dateStatus).trimmed().compare(u"confirmed", Qt::CaseInsensitive) == 0;
}

bool PhotoFiltering::hasConfirmedCatalogLocation(const PhotoCatalogMetadata *record, const QString &path) const
{
    // Any one of the three is enough, and a location text in the record counts without being
    // listed as confirmed. The thumbnail filter "unconfirmed_location" is stricter and picks out
    // just such photos.
    return m_state.locations.assignedMapLocations.contains(path) || (record && !isBlank(record->location))
           || m_state.locations.confirmedLocationPaths.contains(path);
}

bool PhotoFiltering::hasNoLocationInformation(const QString &path, const PhotoCatalogMetadata *record) const
{
    // Also looks at the friendly label noted for the path. A photo that has nothing but such a
    // label is therefore neither confirmed by the test above nor without location information by
    // this one.
    if (record && !isBlank(record->location))
        return false;
    const PhotoLocationFields &locations = m_state.locations;
    return !locations.assignedMapLocations.contains(path) && !locations.confirmedLocationPaths.contains(path)
           && !locations.friendlyLocationByPath.contains(path);
}

bool PhotoFiltering::hasAnyCatalogData(const PhotoCatalogMetadata *record)
{
    return record
           && (!record->people.isEmpty() || !record->tags.isEmpty() || !isBlank(record->approximateDate)
               || !isBlank(record->location) || !isBlank(record->description) || !isBlank(record->notes.text()));
}

const PhotoCatalogMetadata *PhotoFiltering::recordFor(const QString &path) const
{
    // The pointer leads into the catalog's own map, so it must not be kept across a change of the
    // catalog. Nothing found gives null, which the tests in this class accept as a photo without a
    // record.
    const auto it = m_state.catalog.catalogByPath.constFind(path);
    return it == m_state.catalog.catalogByPath.constEnd() ? nullptr : &*it;
}

QString PhotoFiltering::normalizedPathFor(const CofraPhoto &photo) const
{
    // Photos that the map does not hold yet are normalised on the spot, so the answer is the same,
    // just slower.
    const auto it = m_state.catalog.normalizedPathByPath.constFind(photo.filePath);
    return it != m_state.catalog.normalizedPathByPath.constEnd()
               ? *it
               : photo_enrichment::normalizedPhotoPath(photo.filePath);
}

// ---- sources --------------------------------------------------------------------------

const SqlRow *PhotoFiltering::sourceForPhoto(const CofraPhoto &photo) const
{
    // Normalises the roots again on each call, which is fine for one photo. A pass over the list
    // uses the roots of its SearchPass instead.
    return sourceIn(sourceRoots(m_state.library.photoSources), normalizedPathFor(photo));
}

bool PhotoFiltering::matchesSelectedSource(const CofraPhoto &photo) const
{
    const std::optional<qint64> &selected = m_state.view.selectedSourceId;
    if (!selected)
        return true;
    const SqlRow *source = sourceForPhoto(photo);
    // A photo below none of the roots belongs to no source and is left out as soon as any source
    // is chosen.
    return source && source->integer(u"id") == *selected;
}

// ---- search and dashboard filters -----------------------------------------------------

QByteArray PhotoFiltering::searchTextFor(const CofraPhoto &photo, const PhotoCatalogMetadata *record) const
{
    // A stored text is taken as it is, even when the record passed in says something else; the map
    // has to be refreshed for an edit to be found.
    if (const QByteArray *known = m_state.catalog.searchTextByPath.bytes(photo.filePath))
        return *known;
    QStringList parts{photo.fileName, photo.relativeFolder};
    if (record) {
        parts << record->people.join(u' ') << record->tags.join(u' ') << record->approximateDate << record->location
              << record->description << record->backWriting << record->notes;
    } else {
        // Seven empty parts stand in for the seven fields of a record, so that the texts have the
        // same build with and without one.
        for (int i = 0; i < 7; ++i)
            parts << QString();
    }
    parts << m_state.catalog.faceNamesByPath.value(photo.filePath);
    return utf8_text::lowered(parts.join(u' '));
}

QString PhotoFiltering::locationLabelsFor(const CofraPhoto &photo, const PhotoCatalogMetadata *record) const
{
    // Collects the place names a photo can be found by besides its search text: the friendly label
    // of the path or, failing that, of its coordinates, and the label assigned on the map. "Paris,
    // France" and "Eiffel" give "paris, france eiffel".
    const PhotoLocationFields &locations = m_state.locations;
    QString friendly = locations.friendlyLocationByPath.value(photo.filePath);
    // The label of the coordinates is asked for when the photo has none of its own. The record's
    // location must then hold a coordinate pair, else the label is emptied.
    if (isBlank(friendly) && record && !locations.friendlyLocationByCoordinate.isEmpty()) {
        if (const auto gps = gps_text::exifPair(record->location))
            friendly = locations.friendlyLocationByCoordinate.value(
                photo_filtering::friendlyGpsCoordinateKey(gps->latitude, gps->longitude));
        else
            friendly.clear();
    } else if (isBlank(friendly)) {
        friendly.clear();
    }
    const auto assigned = locations.assignedMapLocations.constFind(photo.filePath);
    const QString label = assigned == locations.assignedMapLocations.constEnd() ? QString() : assigned->label;
    if (friendly.isEmpty() && label.isEmpty())
        return {}; // " " could only match a query of spaces, and queries are trimmed
    return (friendly + QLatin1Char(' ') + label).toLower();
}

bool PhotoFiltering::passesDashboardFilters(const CofraPhoto &photo, const PhotoCatalogMetadata *record) const
{
    // The chosen filters add up: a photo must pass each of them. passesList repeats these tests
    // for the whole list with the filters read once, so a change here has to be made there as
    // well.
    const QSet<QString> &filters = m_state.view.dashboardFilters;
    const QString &path = photo.filePath;
    const bool noPeople = !record || record->people.isEmpty();
    const bool noDescription = !record || isBlank(record->description);
    // "Needs Organization" keeps a photo that lacks at least one of four things: people, a
    // confirmed date, a confirmed location or a description. A photo with all four is complete and
    // left out.
    if (filters.contains(photo_filtering::kNeedsOrganization)
        && !(noPeople || !hasConfirmedCatalogDate(record) || !hasConfirmedCatalogLocation(record, path)
             || noDescription))
        return false;
    if (filters.contains(photo_filtering::kNoPeople) && !noPeople)
        return false;
    if (filters.contains(photo_filtering::kNoDate) && hasConfirmedCatalogDate(record))
        return false;
    if (filters.contains(photo_filtering::kNoLocation) && !hasNoLocationInformation(path, record))
        return false;
    if (filters.contains(photo_filtering::kRecentlyAdded) && !m_state.catalog.recentlyAddedPaths.contains(path))
        return false;
    if (filters.contains(photo_filtering::kNoDescription) && !noDescription)
        return false;
    return true;
}

bool PhotoFiltering::matchesSearch(const CofraPhoto &photo) const
{
    if (!matchesSelectedSource(photo))
        return false;
    const PhotoCatalogMetadata *record = recordFor(photo.filePath);
    const QString &query = m_state.selection.searchQuery;
    // A photo matches by its own text, by its place labels or by a visual match, and one of them
    // is enough. The cheaper tests stand first. Unlike passesList, this reads the maps instead of
    // the index and does not look at hidden photos.
    if (!query.isEmpty() && !searchTextFor(photo, record).contains(utf8_text::compact(query))
        && !locationLabelsFor(photo, record).contains(query)
        && !m_state.selection.visualSearchPaths.contains(photo.filePath))
        return false;
    return m_state.view.dashboardFilters.isEmpty() || passesDashboardFilters(photo, record);
}

bool PhotoFiltering::matchesThumbnailFilter(const CofraPhoto &photo) const
{
    const QString &filter = m_state.view.thumbnailFilter;
    if (filter == QLatin1String("all"))
        return true;
    const QString &path = photo.filePath;
    const PhotoCatalogMetadata *record = recordFor(path);
    const bool dated = record && !isBlank(record->approximateDate);
    if (filter == QLatin1String("no_date"))
        return !dated;
    // Both keys mean a date text that is there without being confirmed. Photos without any date
    // belong to "no_date" and are not shown here.
    if (filter == QLatin1String("unconfirmed_date") || filter == QLatin1String("date_clues"))
        return dated && !hasConfirmedCatalogDate(record);
    if (filter == QLatin1String("no_location"))
        return hasNoLocationInformation(path, record);
    // The photo has a location text, but nobody confirmed it or placed it on the map. A photo
    // without a record or location text is not among them.
    if (filter == QLatin1String("unconfirmed_location"))
        return record && !isBlank(record->location) && !m_state.locations.confirmedLocationPaths.contains(path)
               && !m_state.locations.assignedMapLocations.contains(path);
    if (filter == QLatin1String("no_people"))
        return !record || record->people.isEmpty();
    if (filter == QLatin1String("no_description"))
        return !record || isBlank(record->description);
    if (filter == QLatin1String("no_tags"))
        return !record || record->tags.isEmpty();
    return true;
}

bool PhotoFiltering::passesFolderFilter(const CofraPhoto &photo, const PhotoCatalogMetadata *record) const
{
    const QString &filter = m_state.view.folderFilter;
    if (filter == QLatin1String("no_people"))
        return !record || record->people.isEmpty();
    if (filter == QLatin1String("no_date"))
        return !record || isBlank(record->approximateDate);
    // Asks for a confirmed location, not for any information: a photo with just a friendly label
    // passes this filter but not the thumbnail filter of the same name.
    if (filter == QLatin1String("no_location"))
        return !hasConfirmedCatalogLocation(record, photo.filePath);
    if (filter == QLatin1String("no_description"))
        return !record || isBlank(record->description);
    return true;
}

// ---- the cached list ------------------------------------------------------------------

QString PhotoFiltering::currentPhotoViewCacheKey() const
{
    // The matched paths are too many for a key, so a version number stands for them. It has to be
    // raised whenever the set of visual matches changes.
    return viewCacheKey(QString::number(m_state.selection.visualSearchResultVersion));
}

QString PhotoFiltering::viewCacheKey(const QString &visualVersion) const
{
    QStringList filters(m_state.view.dashboardFilters.cbegin(), m_state.view.dashboardFilters.cend());
    // A set gives its members in no fixed order. Without the sort, the same filters could yield
    // two keys and the list would be made again for nothing.
    filters.sort();
    const std::optional<qint64> &source = m_state.view.selectedSourceId;
    // Names everything the filtered list depends on, for example "...|lake|3|[No Date]|2|..." for
    // a query, a visual version, one filter and source 2. Folder, sort and thumbnail filter are
    // left out, as they act on the list in view alone. Search steps pass an empty version to get a
    // key for the text itself.
    return QStringList{m_state.photoDataCacheKey(),
                       m_state.selection.searchQuery,
                       visualVersion,
                       QLatin1Char('[') + filters.join(QLatin1Char(',')) + QLatin1Char(']'),
                       source ? QString::number(*source) : QString(),
                       QStringLiteral("%1:%2")
                           .arg(m_state.catalog.hiddenMissingIdentity)
                           .arg(m_state.library.hiddenMissingPaths.size())}
        .join(QLatin1Char('|'));
}

QString PhotoFiltering::photoIndexKey() const
{
    // Holds neither query nor filters nor source, since the prepared values do not depend on them.
    // Typing in the search box thus leaves the index as it is.
    return m_state.photoDataCacheKey()
           + QStringLiteral("|%1:%2")
                 .arg(m_state.catalog.hiddenMissingIdentity)
                 .arg(m_state.library.hiddenMissingPaths.size());
}

const PhotoFiltering::PhotoIndex &PhotoFiltering::photoIndex()
{
    // There are three ways to a current index, from cheap to dear: it holds already, it is
    // refreshed in place, or it is made anew while taking over what it can from the one before.
    const QString key = photoIndexKey();
    if (m_index && m_index->current && m_index->key == key)
        return *m_index;
    // The steps hold positions and orders of the index as it was, so they go before anything in it
    // changes.
    forgetSearchSteps();
    if (m_index && refreshPhotoIndex(key))
        return *m_index;
    const QList<CofraPhoto> &indexed = m_state.library.indexedPhotos;
    const PhotoPathSet &hidden = m_state.library.hiddenMissingPaths;
    const size_t count = size_t(indexed.size());
    // An index that could not be brought up to date serves as the previous one.
    if (m_index) {
        letGoOnWorker(m_previousIndex);
        m_previousIndex = std::move(m_index);
        m_index.reset();
    }
    // Taken out of the member, so that it can be freed on a worker once the new index has what it
    // needs.
    std::optional<PhotoIndex> previous = std::move(m_previousIndex);
    m_previousIndex.reset();
    const PhotoLibraryModel &model = m_state.model();
    // The previous values can be used if each path stood there once, as a path must lead to one
    // position, and if the derived maps are still of the same generation. Otherwise each photo is
    // prepared from the maps.
    const PhotoIndex *old = previous && previous->duplicatesChecked && !previous->duplicates
                                    && previous->derivedGeneration == model.derivedGeneration()
                                ? &*previous
                                : nullptr;
    PhotoPathSet changed; // what the model dropped since the previous values were read
    if (old) {
        const QStringList paths = model.pathsChangedSince(old->builtAt);
        changed = PhotoPathSet(paths.cbegin(), paths.cend());
        hashPaths(*previous); // before the blocks read them
    }
    PhotoIndex index;
    index.key = key;
    index.current = true;
    // The address of the list's storage stands for the list itself: later checks compare it to see
    // whether the index was made from the list the library holds now.
    index.photosData = indexed.constData();
    index.hiddenPaths = hidden;
    index.filePaths.resize(count);
    index.nameLengths.resize(count);
    // Has to come before the blocks: setFileName would otherwise enlarge the shared vector from
    // several threads at once.
    keepNamesAside(index, indexed);
    if (old && foldersNumbered(*old))
        index.folderTexts.resize(count); // the folder numbers may be taken over
    index.builtAt = m_state.model().revision();
    index.derivedGeneration = m_state.model().derivedGeneration();
    index.searchTexts.resize(count);
    index.textMasks.resize(count);
    index.otherPathKey.resize(count);
    index.hidden.resize(count);
    index.sortDays.resize(count);
    index.workedOut.resize(count);
    // Each photo's values are read from the maps (or worked out) into its own slots: the
    // blocks run on several threads, reading the fields only.
    // samePlaces: every photo taken from the previous index at its own position, so that
    // what was made from all of them (ranks, hashes, folder numbers) holds as it is.
    std::atomic<bool> samePlaces = old && old->filePaths.size() == count;
    parallel::forEachBlock(indexed.size(), kBlock, [&](qsizetype begin, qsizetype end) {
        bool same = true;
        // The place where the next photo is expected in the previous index. Each block starts at
        // its own position and follows from there, so the blocks need nothing from each other.
        qsizetype hint = begin;
        for (qsizetype i = begin; i < end; ++i) {
            // Read afresh for reused photos too, as the set of hidden paths can change without the
            // photo doing so.
            index.hidden[size_t(i)] = !hidden.isEmpty() && hidden.contains(indexed[i].filePath);
            qsizetype at = -1;
            const bool reused = old && reusePhoto(index, i, *old, changed, hint, at);
            if (at >= 0)
                hint = at + 1;
            if (reused) {
                same = same && at == i;
                continue;
            }
            preparePhoto(index, i);
            same = false;
        }
        // The flag only ever goes from true to false and is read after the blocks are done, so no
        // stronger ordering is needed.
        if (!same)
            samePlaces.store(false, std::memory_order_relaxed);
    });
    if (samePlaces.load()) {
        // Ranks, hashes and numbers refer to positions, and here each photo kept its position,
        // name, folder and path. One photo moved or prepared anew makes this false, and these
        // tables are then made when they are next needed.
        index.nameRanks = std::move(previous->nameRanks);
        index.nameOrder = std::move(previous->nameOrder);
        index.nameRanksCurrent = previous->nameRanksCurrent;
        index.pathHashes = std::move(previous->pathHashes);
        index.pathKeyHashes = std::move(previous->pathKeyHashes);
        index.duplicatesChecked = true; // the same normalised paths, none twice
        index.folderLeaves = std::move(previous->folderLeaves);
        index.folderTree = std::move(previous->folderTree);
        index.leafOfFolder = std::move(previous->leafOfFolder);
        index.leafFolders = std::move(previous->leafFolders);
        index.foldersCurrent = previous->foldersCurrent;
        index.places = std::move(previous->places);
        index.placesCurrent = previous->placesCurrent;
    } else {
        index.folderTexts = {}; // noted again when the folders are numbered
        checkDuplicates(index);
    }
    letGoOnWorker(previous);
    m_index = std::move(index);
    return *m_index;
}

bool PhotoFiltering::reusePhoto(PhotoIndex &index, qsizetype i, const PhotoIndex &previous, const PhotoPathSet &changed,
                                qsizetype hint, qsizetype &at) const
{
    const CofraPhoto &photo = std::as_const(m_state.library.indexedPhotos)[i];
    const auto holds = [&](qsizetype k) {
        return k >= 0 && size_t(k) < previous.filePaths.size() && previous.filePaths[size_t(k)] == photo.filePath;
    };
    // A photo added or taken out shifts the ones after it: most are found one step from
    // where the photo before them was.
    at = holds(hint) ? hint : (holds(i) ? i : findPosition(previous, photo.filePath));
    if (at < 0)
        return false;
    const size_t from = size_t(at);
    // Values are taken over if they came from the derived maps, the name and folder read the same
    // and the model noted no change of the path. Texts are compared here, as the photos come from
    // another list.
    if (previous.workedOut[from] != kFromMaps || fileNameAt(previous, from) != photo.fileName
        || !holdsFolder(previous, from, photo.relativeFolder, false)
        || (!changed.isEmpty() && changed.contains(photo.filePath)))
        return false;
    const size_t to = size_t(i);
    index.filePaths[to] = photo.filePath;
    setFileName(index, to, photo.fileName);
    setFolder(index, to, photo.relativeFolder);
    setPathKey(index, to, pathKeyAt(previous, from));
    // The mask is copied with its text where the previous index kept masks, which saves reading
    // the text again.
    if (previous.textMasks.size() == previous.searchTexts.size()) {
        index.searchTexts[to] = previous.searchTexts[from];
        index.textMasks[to] = previous.textMasks[from];
    } else
        setSearchText(index, to, previous.searchTexts[from]);
    index.sortDays[to] = previous.sortDays[from];
    index.workedOut[to] = kFromMaps;
    return true;
}

void PhotoFiltering::setSearchText(PhotoIndex &index, size_t i, QByteArray text)
{
    // The mask is made before the text is moved away. An index whose masks are not in step with
    // its texts gets none, and passesList then searches each text directly.
    if (index.textMasks.size() == index.searchTexts.size())
        index.textMasks[i] = textMaskOf(text);
    index.searchTexts[i] = std::move(text);
}

void PhotoFiltering::preparePhoto(PhotoIndex &index, qsizetype i) const
{
    const CofraPhoto &photo = std::as_const(m_state.library.indexedPhotos)[i];
    const PhotoCatalogFields &catalog = m_state.catalog;
    const size_t at = size_t(i);
    index.filePaths[at] = photo.filePath;
    setFileName(index, at, photo.fileName);
    // Asked before the new folder is noted, since the question is whether the old number still
    // fits. Folder numbers that do not fit are made again later as a whole.
    if (index.foldersCurrent && !holdsFolder(index, at, photo.relativeFolder, true))
        index.foldersCurrent = false;
    setFolder(index, at, photo.relativeFolder);
    const auto pathKey = catalog.normalizedPathByPath.constFind(photo.filePath);
    const auto text = catalog.searchTextByPath.constFind(photo.filePath);
    const auto name = catalog.sortNameByPath.constFind(photo.filePath);
    const auto date = catalog.sortDateByPath.constFind(photo.filePath);
    // A value missing from its map is worked out on the spot. The photo counts as read from the
    // maps if all four were there; otherwise it is marked, and a later index does not take its
    // values over.
    const bool pathKnown = pathKey != catalog.normalizedPathByPath.constEnd();
    const bool textKnown = text != catalog.searchTextByPath.constEnd();
    const bool nameKnown = name != catalog.sortNameByPath.constEnd();
    const bool dateKnown = date != catalog.sortDateByPath.constEnd();
    setPathKey(index, at, pathKnown ? *pathKey : photo_enrichment::normalizedPhotoPath(photo.filePath));
    setSearchText(index, at, textKnown ? *text : searchTextFor(photo, recordFor(photo.filePath)));
    // While the index is made (on several threads) the ranks are not current: no write here.
    if (index.nameRanksCurrent && !rankHolds(index, at, nameKnown ? *name : photo.fileName.toLower()))
        index.nameRanksCurrent = false;
    const QDate day = dateKnown ? *date : catalogDateForSort(photo);
    index.sortDays[at] = sortDayOf(day);
    index.workedOut[at] = pathKnown && textKnown && nameKnown && dateKnown ? kFromMaps : kWorkedOut;
    // As for the ranks: the places are current only on the UI thread.
    if (index.placesCurrent) {
        if (index.places.ofPhoto.size() == index.filePaths.size()) {
            const PhotoCatalogMetadata *record = recordFor(photo.filePath);
            // The one place number is brought up to date here, so that an edited location does not
            // make the whole index be numbered again.
            index.places.ofPhoto[at] = placeOfLocation(index.places, record ? record->location.text() : QString());
        } else
            index.placesCurrent = false;
    }
}

PhotoFiltering::IndexInputs PhotoFiltering::indexInputs() const
{
    const PhotoCatalogFields &catalog = m_state.catalog;
    IndexInputs inputs;
    inputs.searchText = catalog.searchTextByPath;
    inputs.sortName = catalog.sortNameByPath;
    inputs.normalizedPath = catalog.normalizedPathByPath;
    inputs.sortDate = catalog.sortDateByPath;
    // The revision is taken together with the maps. The index made from them is later brought up
    // to date with what the model changed after this revision.
    inputs.builtAt = m_state.model().revision();
    inputs.derivedGeneration = m_state.model().derivedGeneration();
    return inputs;
}

std::shared_ptr<PhotoFiltering::PhotoIndex> PhotoFiltering::prepareIndex(const QList<CofraPhoto> &photos,
                                                                         const PhotoPathSet &hidden,
                                                                         const IndexInputs &inputs)
{
    const qsizetype count = photos.size();
    // Before the start-up has worked out the derived maps they hold few photos or none:
    // the photos left would be worked out one by one on the UI thread.
    if (count == 0 || inputs.searchText.size() < count / 2)
        return nullptr;
    auto prepared = std::make_shared<PhotoIndex>();
    PhotoIndex &index = *prepared;
    index.current = false; // the key and the changes since builtAt are taken in when first used
    index.photosData = photos.constData();
    index.hiddenPaths = hidden;
    index.builtAt = inputs.builtAt;
    index.derivedGeneration = inputs.derivedGeneration;
    const size_t size = size_t(count);
    index.filePaths.resize(size);
    index.nameLengths.resize(size);
    keepNamesAside(index, photos);
    index.searchTexts.resize(size);
    index.textMasks.resize(size);
    index.otherPathKey.resize(size);
    index.hidden.resize(size);
    index.sortDays.resize(size);
    index.workedOut.resize(size);
    std::atomic<qsizetype> missing = 0;
    // Reads the photos and the maps passed in, not the page's fields, and so the names are
    // gathered here too instead of through sortNameAt.
    std::vector<QString> names(size); // for the ranks only
    parallel::forEachBlock(count, kBlock, [&](qsizetype begin, qsizetype end) {
        qsizetype missed = 0;
        for (qsizetype i = begin; i < end; ++i) {
            const CofraPhoto &photo = photos[i];
            const size_t at = size_t(i);
            index.filePaths[at] = photo.filePath;
            setFileName(index, at, photo.fileName);
            index.hidden[at] = !hidden.isEmpty() && hidden.contains(photo.filePath);
            const auto pathKey = inputs.normalizedPath.constFind(photo.filePath);
            const auto text = inputs.searchText.constFind(photo.filePath);
            const auto name = inputs.sortName.constFind(photo.filePath);
            const auto date = inputs.sortDate.constFind(photo.filePath);
            const bool pathKnown = pathKey != inputs.normalizedPath.constEnd();
            const bool textKnown = text != inputs.searchText.constEnd();
            const bool nameKnown = name != inputs.sortName.constEnd();
            const bool dateKnown = date != inputs.sortDate.constEnd();
            // What needs only the photo is worked out here; the search text and the sort
            // day of a photo the maps miss need the page's records (UI thread).
            setPathKey(index, at, pathKnown ? *pathKey : photo_enrichment::normalizedPhotoPath(photo.filePath));
            if (textKnown)
                setSearchText(index, at, *text);
            names[at] = nameKnown ? *name : photo.fileName.toLower();
            // A photo without a known date is stored as undated for now. Its mark says that it
            // still awaits its values, and the first refresh fills them in.
            const QDate day = dateKnown ? *date : QDate();
            index.sortDays[at] = sortDayOf(day);
            const bool known = pathKnown && textKnown && nameKnown && dateKnown;
            index.workedOut[at] = known ? kFromMaps : kAwaiting;
            missed += !known;
        }
        missing.fetch_add(missed, std::memory_order_relaxed);
    });
    // More than one eighth of the photos incomplete, over 1,250 of 10,000, and the result is
    // thrown away, as the refresh would have to finish them one by one.
    if (missing.load() > count / 8)
        return nullptr;
    // The duplicate check comes first because it makes the hashes of the normalised paths, which
    // hashPaths can then let serve for the file paths too.
    checkDuplicates(index);
    hashPaths(index);
    nameRanks(index, [&names](size_t i) { return names[i]; });
    folderTree(index, photos);
    return prepared;
}

void PhotoFiltering::adoptPreparedIndex(std::shared_ptr<PhotoIndex> prepared)
{
    const QList<CofraPhoto> &indexed = m_state.library.indexedPhotos;
    // The library may have moved on while the index was prepared. It is taken if it was made from
    // the very list held now and from the same generation of derived maps; otherwise it is
    // destroyed on a worker and the old index stays.
    if (!prepared || prepared->photosData != indexed.constData() || prepared->filePaths.size() != size_t(indexed.size())
        || prepared->derivedGeneration != m_state.model().derivedGeneration()) {
        async::workerPool().start([prepared = std::move(prepared)] {});
        return;
    }
    // These lists hold positions that were found through the index being replaced.
    m_viewList.reset();
    forgetSearchSteps();
    letGoOnWorker(m_previousIndex);
    letGoOnWorker(m_index);
    m_index = std::move(*prepared); // current: false, refreshed when first used
}

bool PhotoFiltering::refreshPhotoIndex(const QString &key)
{
    PhotoIndex &index = *m_index;
    const QList<CofraPhoto> &indexed = m_state.library.indexedPhotos;
    const PhotoLibraryModel &model = m_state.model();
    // Another index (or the same one edited in place), new derived maps, or paths listed
    // twice (whose positions are not one each): made anew.
    if (index.duplicates || !index.duplicatesChecked || size_t(indexed.size()) != index.filePaths.size()
        || indexed.constData() != index.photosData || index.derivedGeneration != model.derivedGeneration())
        return false;
    // Comparing addresses is enough and much cheaper than comparing texts: the index shares each
    // path's string, so a path edited in place gets a new address while the old text lives on
    // here. An equal text at another address just leads to a new index.
    const auto same = [](const QString &a, const QString &b) { return a.constData() == b.constData(); };
    for (qsizetype i = 0; i < indexed.size(); ++i) {
        const CofraPhoto &photo = indexed[i];
        const size_t at = size_t(i);
        if (!same(photo.filePath, index.filePaths[at]) || !holdsFileName(index, at, photo.fileName)
            || !holdsFolder(index, at, photo.relativeFolder, true))
            return false;
        setFolder(index, at, photo.relativeFolder); // the same text: compared by address next time
    }
    const PhotoPathSet &hidden = m_state.library.hiddenMissingPaths;
    // The hidden photos may change without any photo doing so. The marks are then all read again,
    // while the other values stay.
    if (!(index.hiddenPaths == hidden)) {
        for (qsizetype i = 0; i < indexed.size(); ++i)
            index.hidden[size_t(i)] = !hidden.isEmpty() && hidden.contains(indexed[i].filePath);
        index.hiddenPaths = hidden;
    }
    // A photo worked out at an earlier refresh is worked out again only when the model names
    // its path: its values come from its record and its identity names, whose changes the
    // model notes per path (a whole new set of derived maps makes the index anew).
    std::vector<char> again(index.workedOut.size());
    // Starts with the photos that a prepared index left open, then adds the ones the model names
    // as changed.
    std::transform(index.workedOut.cbegin(), index.workedOut.cend(), again.begin(),
                   [](char mark) { return char(mark == kAwaiting); });
    for (const QString &path : model.pathsChangedSince(index.builtAt)) {
        if (const qsizetype at = indexPosition(path); at >= 0)
            again[size_t(at)] = true;
    }
    // Many photos worked out again (every one, before the derived maps are in place): the
    // names are ranked anew once rather than checked against their neighbours one by one.
    const auto workedOutAgain = std::count_if(again.cbegin(), again.cend(), [](char mark) { return mark != 0; });
    // Each rank check costs a search and up to two name comparisons. With 160,000 photos, up to
    // 10,000 changes are checked singly, or more if kMostCheckedRanks is larger; beyond that one
    // new ranking is cheaper.
    if (workedOutAgain > std::max<qsizetype>(kMostCheckedRanks, indexed.size() / 16))
        index.nameRanksCurrent = false;
    bool pathKeysChanged = false;
    for (qsizetype i = 0; i < indexed.size(); ++i) {
        if (!again[size_t(i)])
            continue;
        // A copy of the key, taken before preparePhoto overwrites it, so that the two can be
        // compared.
        const QString pathKey = pathKeyAt(index, size_t(i));
        preparePhoto(index, i);
        pathKeysChanged = pathKeysChanged || pathKeyAt(index, size_t(i)) != pathKey;
    }
    index.key = key;
    index.current = true;
    index.builtAt = model.revision();
    // The sorted hashes belong to the old normalised paths. A changed one makes them wrong for
    // look-ups as well as for finding two photos of one file.
    if (pathKeysChanged)
        checkDuplicates(index); // notes paths that now share a normalised path
    return true;
}

void PhotoFiltering::forgetPhotoIndex()
{
    m_viewList.reset();
    forgetSearchSteps();
    if (!m_index)
        return;
    if (m_index->photosData != m_state.library.indexedPhotos.constData()) {
        // Another index: the old one is kept as the previous one until the next is made
        // (one that was kept before goes, on a worker).
        letGoOnWorker(m_previousIndex);
        m_previousIndex = std::move(m_index);
        m_index.reset();
    } else
        m_index->current = false;
}

void PhotoFiltering::dropCachedList()
{
    // The positions themselves stay in memory; without their keys they are no longer trusted to
    // match, and the next updateFilteredPositions replaces them.
    m_state.selection.filteredPhotosKey.reset();
    m_state.selection.filteredPhotosCache.reset();
    m_listPositionsKey.reset();
}

bool PhotoFiltering::passesList(qsizetype i, const SearchPass &pass, bool anyPlaceLabel) const
{
    const PhotoIndex &index = *m_index;
    // The tests run from cheap to dear, and the first that fails ends the work for this photo. The
    // method runs on several threads, so it must not change the index or the page's fields.
    if (index.hidden[size_t(i)])
        return false;
    const CofraPhoto &photo = std::as_const(m_state.library.indexedPhotos)[i];
    if (pass.selectedSource) {
        const SqlRow *source = sourceIn(pass.roots, pathKeyAt(index, size_t(i)));
        if (!source || source->integer(u"id") != *pass.selectedSource)
            return false;
    }
    const PhotoCatalogMetadata *record = nullptr;
    bool recordRead = false;
    // The record is looked up when a test first needs it and at most once. Many photos are decided
    // by the index alone.
    const auto readRecord = [&] {
        if (!recordRead) {
            record = recordFor(photo.filePath);
            recordRead = true;
        }
        return record;
    };
    if (!pass.query.isEmpty()) {
        const PhotoPathSet &visual = m_state.selection.visualSearchPaths;
        bool match;
        if (index.textMasks.size() == index.searchTexts.size()) {
            // The mask rejects most texts without reading them: a query of "zoo" needs the bits of
            // z and o, so a text without a z is out at once. A match of the masks says nothing
            // about order, so the search itself follows unless the mask is the whole answer.
            match = (pass.queryMask & ~index.textMasks[size_t(i)]) == 0
                    && (pass.maskAnswers || utf8_text::contains(index.searchTexts[size_t(i)], pass.queryUtf8));
        } else
            match = utf8_text::contains(index.searchTexts[size_t(i)], pass.queryUtf8);
        // Labels are put together from several maps for each photo, which is why they are asked
        // for last among the texts and not at all when no label exists.
        if (!match && anyPlaceLabel)
            match = locationLabelsFor(photo, readRecord()).contains(pass.query);
        if (!match && !visual.isEmpty())
            match = visual.contains(photo.filePath);
        if (!match)
            return false;
    }
    if (!pass.anyDashboardFilter)
        return true;
    // passesDashboardFilters with the filters read once per pass; the set of recent paths
    // first, since it needs no record.
    const QString &path = photo.filePath;
    if (pass.recentlyAdded && !m_state.catalog.recentlyAddedPaths.contains(path))
        return false;
    // With "recently added" as the one filter chosen, the photo has passed already and its record
    // need not be read.
    if (!(pass.needsOrganization || pass.noPeople || pass.noDate || pass.noLocation || pass.noDescription))
        return true;
    const PhotoCatalogMetadata *rec = readRecord();
    const bool noPeople = !rec || rec->people.isEmpty();
    const bool noDescription = !rec || isBlank(rec->description);
    if (pass.noPeople && !noPeople)
        return false;
    if (pass.noDescription && !noDescription)
        return false;
    if (pass.noDate && hasConfirmedCatalogDate(rec))
        return false;
    if (pass.needsOrganization
        && !(noPeople || !hasConfirmedCatalogDate(rec) || !hasConfirmedCatalogLocation(rec, path) || noDescription))
        return false;
    return !pass.noLocation || hasNoLocationInformation(path, rec);
}

bool PhotoFiltering::anyPlaceLabel() const
{
    const PhotoLocationFields &locations = m_state.locations;
    // With all three sources of labels empty, no photo can match by a place, and passesList is
    // spared the look-ups.
    return !locations.friendlyLocationByPath.isEmpty() || !locations.friendlyLocationByCoordinate.isEmpty()
           || !locations.assignedMapLocations.isEmpty();
}

void PhotoFiltering::updateFilteredPositions()
{
    PhotoSelectionFields &selection = m_state.selection;
    const QString key = currentPhotoViewCacheKey();
    // Two keys must agree with the present one. The first lies in the shared state, where other
    // code can reset it to force a new list; the second tells which list the positions here belong
    // to.
    if (selection.filteredPhotosKey == key && m_listPositionsKey == key)
        return;

    const SearchPass pass = searchPass(m_state);
    const bool placeLabels = anyPlaceLabel();
    const QList<CofraPhoto> &indexed = m_state.library.indexedPhotos;
    // Brings m_index up to date on this thread before the blocks start, since passesList reads it
    // and must not make it.
    const PhotoIndex &index = photoIndex();

    // The filters read the page's fields and the index only: the photos are tested on
    // several threads, each writing its own marks.
    const qsizetype count = indexed.size();
    // One char for each photo and not a vector of bool, whose bits share bytes that several
    // threads would then write at once.
    std::vector<char> passes(static_cast<size_t>(count));
    parallel::forEachBlock(count, kBlock, [&](qsizetype begin, qsizetype end) {
        for (qsizetype i = begin; i < end; ++i)
            passes[size_t(i)] = passesList(i, pass, placeLabels);
    });
    std::vector<quint32> positions;
    positions.reserve(size_t(count));
    // Without a path listed twice in the index, no photo can be a second record of another.
    QSet<QString> seen;
    if (index.duplicates)
        seen.reserve(count);
    for (qsizetype i = 0; i < count; ++i) {
        if (!passes[size_t(i)])
            continue;
        if (index.duplicates) {
            const qsizetype before = seen.size();
            // Of several photos with one normalised path the first in index order is listed. An
            // insert that leaves the size unchanged shows that the path was there before.
            seen.insert(pathKeyAt(index, size_t(i)));
            if (seen.size() == before)
                continue; // a second record of a path already listed
        }
        positions.push_back(quint32(i));
    }
    positions.shrink_to_fit();
    selection.filteredPhotosKey = key;
    selection.filteredPhotosCache.reset(); // the photos themselves are copied when asked for
    m_listPositions = std::move(positions);
    m_listPositionsKey = key;
    // The stamp goes up each time the positions change, so a caller can compare two stamps instead
    // of two lists.
    ++m_listStamp;
}

const QList<CofraPhoto> &PhotoFiltering::filteredPhotos()
{
    updateFilteredPositions();
    PhotoSelectionFields &selection = m_state.selection;
    // Many callers need just the positions, so the photos are copied at the first request and
    // kept. The reference returned holds until the list is dropped or made again.
    if (!selection.filteredPhotosCache) {
        const QList<CofraPhoto> &indexed = m_state.library.indexedPhotos;
        selection.filteredPhotosCache = copiedInOrder(qsizetype(m_listPositions.size()),
                                                      [&](qsizetype k) -> const CofraPhoto & {
                                                          return std::as_const(
                                                              indexed)[qsizetype(m_listPositions[size_t(k)])];
                                                      });
    }
    return *selection.filteredPhotosCache;
}

quint64 PhotoFiltering::filteredListStamp()
{
    updateFilteredPositions();
    return m_listStamp;
}

void PhotoFiltering::forEachFilteredPhoto(const std::function<void(const CofraPhoto &)> &visit)
{
    updateFilteredPositions();
    const QList<CofraPhoto> &indexed = m_state.library.indexedPhotos;
    // Runs in index order and copies no photo. The visitor must leave the library and the filters
    // alone, as the loop walks the stored positions directly.
    for (const quint32 i : m_listPositions)
        visit(std::as_const(indexed)[qsizetype(i)]);
}

photo_folders::FolderMap PhotoFiltering::filteredFolderMap()
{
    updateFilteredPositions();
    // The filtered list may be current while the index is only marked as not current. The folder
    // map reads the index, so it is asked for once more here.
    photoIndex();
    return folderMapOfPositions();
}

bool PhotoFiltering::inFolderScope(const CofraPhoto &photo, const FolderScope &scope) const
{
    if (!scope.everyFolder) {
        // At the top level without a search, the photos listed are those that lie directly in a
        // root. Inside a folder its subfolders count too.
        if (scope.folder.isEmpty()) {
            if (!photo.relativeFolder.isEmpty())
                return false;
        } else {
            const QString own = paths::pathKey(photo.relativeFolder);
            // The prefix ends in a separator, so the folder "trips" takes in "trips/2020" but not
            // "trips2".
            if (own != scope.folder && !own.startsWith(scope.prefix))
                return false;
        }
    }
    if (scope.folderFilter && !passesFolderFilter(photo, recordFor(photo.filePath)))
        return false;
    return !scope.thumbnailFilter || matchesThumbnailFilter(photo);
}

PhotoFiltering::FolderScope PhotoFiltering::folderScope(bool dedicatedGrid) const
{
    FolderScope scope;
    scope.folder = m_state.view.currentFolder.isEmpty() ? QString() : paths::pathKey(m_state.view.currentFolder);
    scope.prefix = scope.folder + QLatin1Char('/');
    // A search or the photo grid spans all folders, but just from the top level: inside an open
    // folder both stay within it.
    scope.everyFolder = scope.folder.isEmpty() && (!m_state.selection.searchQuery.isEmpty() || dedicatedGrid);
    // The folder filter belongs to an open folder and is ignored at the top level, even when the
    // view still holds one.
    scope.folderFilter = !scope.folder.isEmpty() && m_state.view.folderFilter != QLatin1String("all");
    scope.thumbnailFilter = m_state.view.thumbnailFilter != QLatin1String("all");
    return scope;
}

QList<CofraPhoto> PhotoFiltering::filteredPhotosInCurrentFolder(bool dedicatedGrid)
{
    const std::vector<quint32> positions = inCurrentFolder(dedicatedGrid);
    const QList<CofraPhoto> &indexed = m_state.library.indexedPhotos;
    return copiedInOrder(qsizetype(positions.size()), [&](qsizetype n) -> const CofraPhoto & {
        return std::as_const(indexed)[qsizetype(positions[size_t(n)])];
    });
}

std::vector<quint32> PhotoFiltering::inCurrentFolder(bool dedicatedGrid)
{
    // The sort reads the stored positions, so the filtered list must be up to date first.
    updateFilteredPositions();
    return sortedInScope(folderScope(dedicatedGrid));
}

QString PhotoFiltering::viewListKey(bool dedicatedGrid) const
{
    return currentPhotoViewCacheKey() + QLatin1Char('|') + viewFieldsKey(dedicatedGrid);
}

QString PhotoFiltering::viewFieldsKey(bool dedicatedGrid) const
{
    // These fields shape the list in view and not the filtered one. A change of sort or folder
    // therefore makes the view again, while the filter pass is spared.
    return QStringList{m_state.view.currentFolder, dedicatedGrid ? QStringLiteral("grid") : QStringLiteral("folders"),
                       m_state.view.folderFilter, m_state.view.thumbnailFilter, m_state.view.photoSort}
        .join(QLatin1Char('|'));
}

PhotoList PhotoFiltering::photosInView(bool dedicatedGrid)
{
    const QString key = viewListKey(dedicatedGrid);
    // A search step may have made the right list already. It is taken over once, and only if its
    // key fits exactly what is asked for; otherwise the list is made below.
    if ((!m_viewList || m_viewList->key != key) && m_searchView && m_searchView->key == key
        && m_searchView->dedicatedGrid == dedicatedGrid)
        m_viewList = std::exchange(m_searchView, std::nullopt);
    if (!m_viewList || m_viewList->key != key) {
        ViewList list;
        list.positions = std::make_shared<PhotoList::Positions>(inCurrentFolder(dedicatedGrid));
        list.key = viewListKey(dedicatedGrid); // the filtered list may have been made just now
        list.dedicatedGrid = dedicatedGrid;
        m_viewList = std::move(list);
    }
    // The positions are shared with the list handed out. A later patch goes through own(), which
    // keeps that list as it was.
    return PhotoList(m_state.catalog, m_viewList->positions);
}

PhotoList::Positions &PhotoFiltering::ViewList::own()
{
    if (!positions)
        positions = std::make_shared<PhotoList::Positions>();
    else if (positions.use_count() > 1)
        positions = std::make_shared<PhotoList::Positions>(*positions);
    return *positions;
}

namespace {
// The blocks of one index all write into the same map of differing paths, unlike the other values,
// which have a slot for each photo.
std::mutex g_otherPathKeysMutex; // the few normalised paths that differ from their file paths
} // namespace

void PhotoFiltering::setPathKey(PhotoIndex &index, size_t i, const QString &key)
{
    const QString &path = index.filePaths[i];
    // A clean path is its own normalised path, mostly the very same string.
    const bool same = (key.constData() == path.constData() && key.size() == path.size()) || key == path;
    // Nothing to store and no older entry to take out: this way needs no lock, which keeps the
    // threads from waiting for each other.
    if (same && !index.otherPathKey[i])
        return;
    const std::lock_guard lock(g_otherPathKeysMutex);
    if (same)
        index.otherPathKeys.remove(path);
    else
        index.otherPathKeys.insert(path, key);
    index.otherPathKey[i] = !same;
}

namespace {
// Whether name's text is the tail of path's own string (the file name the index read
// shares its path's string).
bool isTailOf(const QString &name, const QString &path)
{
    // The addresses of the two ends are compared, not the letters. In "/a/b.jpg" a name of 5 units
    // that starts at unit 3 ends where the path does, at unit 8. An equal name stored elsewhere
    // gives false.
    return !name.isEmpty() && name.size() <= path.size()
           && name.constData() + name.size() == path.constData() + path.size();
}
} // namespace

void PhotoFiltering::setFileName(PhotoIndex &index, size_t i, const QString &name)
{
    // The path of this position must be set before its name. A name that is the end of the path is
    // kept as its length alone, since the path already holds the text.
    if (name.size() < kNameKeptAside && isTailOf(name, index.filePaths[i])) {
        index.nameLengths[i] = quint16(name.size());
        if (!index.otherNames.empty())
            index.otherNames[i] = QString();
        return;
    }
    // Room for separate names is made when the first one turns up. This may not happen inside the
    // parallel blocks, so keepNamesAside has made the room there beforehand.
    if (index.otherNames.empty())
        index.otherNames.resize(index.filePaths.size());
    index.otherNames[i] = name;
    // This length is no length but a mark that the name is to be read from otherNames. Names as
    // long as the mark or longer are kept there as well.
    index.nameLengths[i] = kNameKeptAside;
}

void PhotoFiltering::keepNamesAside(PhotoIndex &index, const QList<CofraPhoto> &photos)
{
    if (!index.otherNames.empty())
        return;
    // The exact opposite of the test in setFileName. If the two ever differ, a block could meet a
    // name without room for it and enlarge the vector while other threads use it.
    const bool anyOther = std::any_of(photos.cbegin(), photos.cend(), [](const CofraPhoto &photo) {
        return photo.fileName.size() >= kNameKeptAside || !isTailOf(photo.fileName, photo.filePath);
    });
    if (anyOther)
        index.otherNames.resize(size_t(photos.size()));
}

QStringView PhotoFiltering::fileNameAt(const PhotoIndex &index, size_t i)
{
    if (index.nameLengths[i] != kNameKeptAside)
        return QStringView(index.filePaths[i]).right(index.nameLengths[i]);
    return index.otherNames[i];
}

bool PhotoFiltering::holdsFileName(const PhotoIndex &index, size_t i, const QString &name)
{
    if (index.nameLengths[i] != kNameKeptAside)
        return name.size() == index.nameLengths[i] && isTailOf(name, index.filePaths[i]);
    // Compares the address and the length, so an equal copy counts as changed. That is the
    // cautious side: it costs a new index and no wrong name.
    const QString &other = index.otherNames[i];
    return other.constData() == name.constData() && other.size() == name.size();
}

qint32 PhotoFiltering::sortDayOf(const QDate &day)
{
    if (!day.isValid())
        return kNoSortDay;
    // The lowest value stands for "no date", so real days are held above it. Usual dates are far
    // from both limits: 1 January 2000 is day 2,451,545.
    return qint32(std::clamp<qint64>(day.toJulianDay(), qint64(kNoSortDay) + 1, std::numeric_limits<qint32>::max()));
}

void PhotoFiltering::checkDuplicates(PhotoIndex &index)
{
    // The normalised paths are hashed on several threads and the hashes sorted: two photos
    // of one normalised path show as equal neighbours.
    const auto key = [&index](size_t i) -> const QString & { return pathKeyAt(index, i); };
    std::vector<HashedPosition> hashes(index.filePaths.size());
    parallel::forEachBlock(qsizetype(hashes.size()), kBlock, [&](qsizetype begin, qsizetype end) {
        for (qsizetype i = begin; i < end; ++i)
            hashes[size_t(i)] = {quint32(qHash(key(size_t(i)))), quint32(i)};
    });
    parallelSort(hashes, std::less<>());
    for (size_t from = 0; from < hashes.size() && !index.duplicates;) {
        size_t to = from + 1;
        // Different paths can have the same 32-bit hash, so a run of equal hashes is only a
        // suspicion. The texts within the run are compared before the index counts as holding
        // duplicates.
        while (to < hashes.size() && hashes[to].first == hashes[from].first)
            ++to;
        for (size_t a = from; a < to && !index.duplicates; ++a)
            for (size_t b = a + 1; b < to; ++b)
                if (key(hashes[a].second) == key(hashes[b].second)) {
                    index.duplicates = true;
                    break;
                }
        from = to;
    }
    // The sorted hashes are kept after the check: look-ups by path may use them, and
    // patchIndexSplice cannot patch an index without them.
    index.pathKeyHashes = std::move(hashes);
    index.duplicatesChecked = true;
}

void PhotoFiltering::hashPaths(PhotoIndex &index)
{
    std::vector<HashedPosition> &hashes = index.pathHashes;
    if (sharesKeyHashes(index)) {
        hashes = {}; // the normalised paths' look-ups serve
        return;
    }
    // A full table is taken as current, so whatever changes paths or positions has to change this
    // table or clear it.
    if (hashes.size() == index.filePaths.size())
        return;
    hashes.resize(index.filePaths.size());
    parallel::forEachBlock(qsizetype(hashes.size()), kBlock, [&](qsizetype begin, qsizetype end) {
        for (qsizetype i = begin; i < end; ++i)
            hashes[size_t(i)] = {quint32(qHash(index.filePaths[size_t(i)])), quint32(i)};
    });
    parallelSort(hashes, std::less<>());
}

qsizetype PhotoFiltering::indexPosition(const QString &path)
{
    // Makes the look-up table if it is missing and so may write to the index; code on several
    // threads calls findPosition instead, with the table made before.
    hashPaths(*m_index);
    return findPosition(*m_index, path);
}

qsizetype PhotoFiltering::findPosition(const PhotoIndex &index, const QString &path)
{
    const std::vector<HashedPosition> &hashes = sharesKeyHashes(index) ? index.pathKeyHashes : index.pathHashes;
    const quint32 hash = quint32(qHash(path));
    // Position 0 is the smallest partner of a hash, so the search lands on the first entry of its
    // run. The texts are then compared, as different paths may share a hash.
    auto it = std::lower_bound(hashes.cbegin(), hashes.cend(), HashedPosition(hash, 0));
    for (; it != hashes.cend() && it->first == hash; ++it)
        if (index.filePaths[size_t(it->second)] == path)
            return it->second;
    return -1;
}

// ---- sorting --------------------------------------------------------------------------

namespace {

enum class SortKind { DateNewest, DateOldest, NameAZ, NameZA, LocationAZ, LocationZA };

SortKind sortKindOf(const QString &key)
{
    if (key == QLatin1String("date_newest"))
        return SortKind::DateNewest;
    if (key == QLatin1String("date_oldest"))
        return SortKind::DateOldest;
    if (key == QLatin1String("name_z_a"))
        return SortKind::NameZA;
    if (key == QLatin1String("location_a_z"))
        return SortKind::LocationAZ;
    if (key == QLatin1String("location_z_a"))
        return SortKind::LocationZA;
    // Reached by "name_a_z" and by any key that is not known.
    return SortKind::NameAZ;
}

// The keys one photo sorts by: its sort name and, by the sort, its date or location.
struct SortKeys {
    QString name;
    qint64 day = 0; // Julian day
    bool hasDay = false;
    QString location;
};

int compareText(const QString &a, const QString &b)
{
    // Plain code-unit order, no locale collation.
    const int order = QString::compare(a, b, Qt::CaseSensitive);
    // Brought down to -1, 0 or 1, so that compareKeys can turn it round with a minus sign.
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

int compareKeys(SortKind kind, const SortKeys &a, const SortKeys &b)
{
    switch (kind) {
    case SortKind::DateNewest:
    case SortKind::DateOldest: {
        if (!a.hasDay && !b.hasDay)
            return compareText(a.name, b.name);
        // Settled before the direction comes into play, so that turning the order round cannot
        // bring undated photos to the front.
        if (!a.hasDay)
            return 1; // undated photos last in both directions
        if (!b.hasDay)
            return -1;
        if (a.day != b.day) {
            const int order = a.day < b.day ? -1 : 1;
            // For the newest first, a photo of 2001 against one of 2010 gives -1, turned into 1:
            // it comes later. Equal days fall to the names, from A to Z in both directions.
            return kind == SortKind::DateNewest ? -order : order;
        }
        return compareText(a.name, b.name);
    }
    case SortKind::LocationAZ:
    case SortKind::LocationZA: {
        if (a.location.isEmpty() && b.location.isEmpty())
            return compareText(a.name, b.name);
        if (a.location.isEmpty())
            return 1; // photos without a location last in both directions
        if (b.location.isEmpty())
            return -1;
        if (const int order = compareText(a.location, b.location); order != 0)
            return kind == SortKind::LocationZA ? -order : order;
        return compareText(a.name, b.name);
    }
    case SortKind::NameZA:
        // The two photos are swapped instead of the result being turned round. Equal names still
        // give 0 and are left for the caller to order.
        return compareText(b.name, a.name);
    case SortKind::NameAZ:
        break;
    }
    return compareText(a.name, b.name);
}

} // namespace

const QString &PhotoFiltering::sortKey() const
{
    return m_state.view.photoSort;
}

QDate PhotoFiltering::catalogDateForSort(const CofraPhoto &photo) const
{
    const auto known = m_state.catalog.sortDateByPath.constFind(photo.filePath);
    // An entry in the map decides even when its date is invalid: it then means that the photo has
    // no date to sort by, and the record is not read again.
    if (known != m_state.catalog.sortDateByPath.constEnd())
        return *known;
    const PhotoCatalogMetadata *record = recordFor(photo.filePath);
    if (!record)
        return {};
    const QDate date = photo_enrichment::parsePhotoSortDate(record->approximateDate);
    // The date given in the catalog comes first. The evidence of when the photo was taken serves
    // if that text gives no valid date.
    return date.isValid() ? date : photo_enrichment::parsePhotoSortDate(record->dateTakenEvidence);
}

QString PhotoFiltering::displayLocationForPhoto(const CofraPhoto &photo, const QString &location) const
{
    if (isBlank(location))
        return {};
    // A place name is tidied and shown as it is. Bare coordinates are replaced by a label, the
    // photo's own first and then the one shared by nearby coordinates.
    if (!gps_text::isCoordinatesOnly(location))
        return photo_enrichment::cleanFriendlyLocationLabel(location);
    QString label = m_state.locations.friendlyLocationByPath.value(photo.filePath);
    const auto gps = gps_text::exifPair(location);
    if (isBlank(label) && gps)
        label = m_state.locations.friendlyLocationByCoordinate.value(
            photo_filtering::friendlyGpsCoordinateKey(gps->latitude, gps->longitude));
    label = photo_enrichment::cleanFriendlyLocationLabel(label);
    // Coordinates without a label all get this one text, so in a sort by location such photos
    // stand together under it.
    return label.isEmpty() ? QStringLiteral("GPS location available") : label;
}

namespace {

SortKeys sortKeysFor(const PhotoFiltering &filtering, const PhotoLibraryState &state, SortKind kind,
                     const CofraPhoto &photo)
{
    SortKeys keys;
    const auto name = state.catalog.sortNameByPath.constFind(photo.filePath);
    keys.name = name != state.catalog.sortNameByPath.constEnd() ? *name : photo.fileName.toLower();
    // Just the keys that the sort reads are worked out, since labels and dates cost look-ups. The
    // name is needed by each sort, if only to settle ties.
    if (kind == SortKind::DateNewest || kind == SortKind::DateOldest) {
        const QDate date = filtering.catalogDateForSort(photo);
        keys.hasDay = date.isValid();
        keys.day = keys.hasDay ? date.toJulianDay() : 0;
    } else if (kind == SortKind::LocationAZ || kind == SortKind::LocationZA) {
        const auto record = state.catalog.catalogByPath.constFind(photo.filePath);
        const QString location = record == state.catalog.catalogByPath.constEnd() ? QString() : record->location.text();
        keys.location = filtering.displayLocationForPhoto(photo, location).trimmed().toLower();
    }
    return keys;
}

} // namespace

int PhotoFiltering::comparePhotosForCurrentSort(const CofraPhoto &a, const CofraPhoto &b) const
{
    const SortKind kind = sortKindOf(sortKey());
    // Answers 0 for photos with equal keys. Callers that need one fixed order have to settle ties
    // themselves, as the sorts here do by index order.
    return compareKeys(kind, sortKeysFor(*this, m_state, kind, a), sortKeysFor(*this, m_state, kind, b));
}

QList<CofraPhoto> PhotoFiltering::sortedPhotos(const QList<CofraPhoto> &photos) const
{
    ++m_sortsMade;
    // Each photo's keys are worked out once, then the indices are sorted by them.
    const SortKind kind = sortKindOf(sortKey());
    std::vector<SortKeys> keys;
    keys.reserve(photos.size());
    for (const CofraPhoto &photo : photos)
        keys.push_back(sortKeysFor(*this, m_state, kind, photo));
    // Sorts numbers instead of photos, so each photo is copied once, at the end. The stable sort
    // leaves photos with equal keys in the order they were given.
    std::vector<qsizetype> order(photos.size());
    for (qsizetype i = 0; i < photos.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](qsizetype a, qsizetype b) { return compareKeys(kind, keys[a], keys[b]) < 0; });
    QList<CofraPhoto> sorted;
    sorted.reserve(photos.size());
    for (qsizetype index : order)
        sorted.append(photos[index]);
    return sorted;
}

QString PhotoFiltering::sortNameAt(size_t i) const
{
    const CofraPhoto &photo = std::as_const(m_state.library.indexedPhotos)[qsizetype(i)];
    const auto &names = m_state.catalog.sortNameByPath;
    const auto name = names.constFind(photo.filePath);
    // The ranks were made from names read in this same way. rankHolds compares against them, so
    // both must fall back alike for a photo the map does not hold.
    return name != names.constEnd() ? *name : photo.fileName.toLower();
}

bool PhotoFiltering::rankHolds(const PhotoIndex &index, size_t i, const QString &name) const
{
    const std::vector<quint32> &ranks = index.nameRanks;
    const std::vector<quint32> &order = index.nameOrder;
    // Without a complete ranking no rank can be vouched for, and the answer is no.
    if (ranks.size() != index.filePaths.size() || order.size() != ranks.size())
        return false;
    // The name order is the order of (rank, position).
    const auto place = std::lower_bound(order.cbegin(), order.cend(), quint32(i), [&ranks](quint32 a, quint32 b) {
        return ranks[a] != ranks[b] ? ranks[a] < ranks[b] : a < b;
    });
    // The photo must be found at its own slot; anything else means that ranks and order no longer
    // belong together.
    if (place == order.cend() || *place != i)
        return false;
    const quint32 rank = ranks[i];
    // Comparing with the two neighbours is enough, as the rest is in order on either side of them.
    // Between "a" and "d", a photo renamed from "b" to "c" keeps its rank, while one renamed to
    // "e" does not. Equal ranks must mean equal names.
    const auto agrees = [&](quint32 other) {
        const int byName = QString::compare(sortNameAt(other), name, Qt::CaseSensitive);
        return ranks[other] == rank ? byName == 0 : (ranks[other] < rank ? byName < 0 : byName > 0);
    };
    return (place == order.cbegin() || agrees(*(place - 1))) && (place + 1 == order.cend() || agrees(*(place + 1)));
}

const std::vector<quint32> &PhotoFiltering::nameRanks(PhotoIndex &index, const std::function<QString(size_t)> &nameAt)
{
    if (index.nameRanksCurrent && index.nameRanks.size() == index.filePaths.size())
        return index.nameRanks;
    const qsizetype count = qsizetype(index.filePaths.size());
    // The names are read once for the ranking and let go with it.
    std::vector<QString> names(static_cast<size_t>(count));
    parallel::forEachBlock(count, kBlock, [&](qsizetype begin, qsizetype end) {
        for (qsizetype i = begin; i < end; ++i)
            names[size_t(i)] = nameAt(size_t(i));
    });
    // Each name's first twelve code units packed into three integers (a shorter name padded
    // with zeros, which keeps the plain code-unit order of compareText): most comparisons
    // are decided by them without reading the texts; equal prefixes compare the texts.
    struct NameKey {
        quint64 prefix[3] = {0, 0, 0};
        quint32 at = 0;
    };
    std::vector<NameKey> keys(names.size());
    parallel::forEachBlock(count, kBlock, [&](qsizetype begin, qsizetype end) {
        for (qsizetype i = begin; i < end; ++i) {
            const QString &name = names[size_t(i)];
            NameKey &key = keys[size_t(i)];
            key.at = quint32(i);
            const qsizetype units = std::min<qsizetype>(name.size(), 12);
            // Four code units go into each integer, the first into the top 16 bits. Of "img_1",
            // the 'i' leads the first integer and the '1' the second, so comparing the integers
            // compares the names from the left.
            for (qsizetype k = 0; k < units; ++k)
                key.prefix[k / 4] |= quint64(name.at(k).unicode()) << (16 * (3 - k % 4));
        }
    });
    const auto samePrefix = [](const NameKey &a, const NameKey &b) {
        return a.prefix[0] == b.prefix[0] && a.prefix[1] == b.prefix[1] && a.prefix[2] == b.prefix[2];
    };
    parallelSort(keys, [&names](const NameKey &a, const NameKey &b) {
        for (int p = 0; p < 3; ++p)
            if (a.prefix[p] != b.prefix[p])
                return a.prefix[p] < b.prefix[p];
        if (const int order = QString::compare(names[a.at], names[b.at], Qt::CaseSensitive); order != 0)
            return order < 0;
        // The position settles equal names. No two entries are then equal, and the result does not
        // depend on how many threads did the sorting.
        return a.at < b.at;
    });
    index.nameRanks.assign(names.size(), 0);
    index.nameOrder.resize(names.size());
    quint32 rank = 0;
    for (size_t i = 0; i < keys.size(); ++i) {
        // The rank goes up when the name changes, so equal names share one: "a", "a", "b" get 0,
        // 0, 1. A date sort needs this to see a tie between names. The packed prefixes mostly show
        // a difference without reading the texts.
        if (i > 0 && (!samePrefix(keys[i], keys[i - 1]) || names[keys[i].at] != names[keys[i - 1].at]))
            ++rank;
        index.nameRanks[keys[i].at] = rank;
        index.nameOrder[i] = keys[i].at;
    }
    index.nameRanksCurrent = true;
    return index.nameRanks;
}

qint32 PhotoFiltering::placeNumber(PhotoIndex::Places &places, const QString &key)
{
    if (key.isEmpty())
        return kNoPlace;
    const auto known = places.numberOf.constFind(key);
    if (known != places.numberOf.constEnd())
        return *known;
    // A number is the place's slot in the list of keys and stays the same as more places come in.
    // The alphabetical order is kept apart in the ranks, which a new place makes out of date.
    const qint32 number = qint32(places.keys.size());
    places.keys.append(key);
    places.numberOf.insert(key, number);
    places.ranked = false;
    return number;
}

qint32 PhotoFiltering::placeOfLocation(PhotoIndex::Places &places, const QString &location)
{
    if (isBlank(location))
        return kNoPlace;
    // Coordinates get a mark instead of a number, since their label may arrive later without the
    // record changing. sortedInScope looks them up at each sort.
    if (gps_text::isCoordinatesOnly(location))
        return kPlaceOfCoordinates;
    // What displayLocationForPhoto shows for a place name, trimmed and in lower case.
    return placeNumber(places, photo_enrichment::cleanFriendlyLocationLabel(location).trimmed().toLower());
}

void PhotoFiltering::numberPlaces(PhotoIndex &index) const
{
    if (index.placesCurrent && index.places.ofPhoto.size() == index.filePaths.size())
        return;
    const qsizetype count = qsizetype(index.filePaths.size());
    // Each block numbers the locations it meets on its own (the text of each once); the
    // blocks' numbers are then made the index's, and the photos' numbers with them.
    const qsizetype blocks = (count + kBlock - 1) / kBlock;
    std::vector<PhotoIndex::Places> ofBlock(static_cast<size_t>(blocks));
    PhotoIndex::Places places;
    places.ofPhoto.assign(size_t(count), kNoPlace);
    parallel::forEachBlock(
        count, kBlock,
        [&](qsizetype begin, qsizetype end) {
            // Each block has its own numbering and needs no lock. This relies on both passes over
            // the photos being cut into the same blocks, as the block's number leads to its table.
            PhotoIndex::Places &own = ofBlock[size_t(begin / kBlock)];
            QHash<QString, qint32> byText;
            for (qsizetype i = begin; i < end; ++i) {
                const PhotoCatalogMetadata *record = recordFor(index.filePaths[size_t(i)]);
                const QString location = record ? record->location.text() : QString();
                // A location text shared by many photos is tidied once in each block, and after
                // that just looked up.
                auto it = byText.constFind(location);
                if (it == byText.constEnd())
                    it = byText.insert(location, placeOfLocation(own, location));
                places.ofPhoto[size_t(i)] = *it;
            }
        },
        parallel::Width::Compute);
    // The blocks' numbers are joined on one thread. If block 0 has "paris" 0 and "rome" 1 and
    // block 1 has "rome" 0, the photos of block 1 with number 0 get number 1. The marks below zero
    // are no places and stay.
    std::vector<std::vector<qint32>> numberOfBlock(ofBlock.size());
    for (size_t b = 0; b < ofBlock.size(); ++b)
        for (const QString &key : std::as_const(ofBlock[b].keys))
            numberOfBlock[b].push_back(placeNumber(places, key));
    parallel::forEachBlock(count, kBlock, [&](qsizetype begin, qsizetype end) {
        const std::vector<qint32> &numbers = numberOfBlock[size_t(begin / kBlock)];
        for (qsizetype i = begin; i < end; ++i)
            if (qint32 &number = places.ofPhoto[size_t(i)]; number >= 0)
                number = numbers[size_t(number)];
    });
    rankPlaces(places);
    index.places = std::move(places);
    index.placesCurrent = true;
}

void PhotoFiltering::rankPlaces(PhotoIndex::Places &places)
{
    std::vector<qint32> order(size_t(places.keys.size()));
    std::iota(order.begin(), order.end(), 0);
    // The keys are distinct, so each place gets a rank of its own: with "rome" as 0 and "paris" as
    // 1, the order is 1, 0 and the ranks are 1 for "rome" and 0 for "paris".
    std::sort(order.begin(), order.end(), [&places](qint32 a, qint32 b) {
        return QString::compare(places.keys[a], places.keys[b], Qt::CaseSensitive) < 0;
    });
    places.ranks.assign(order.size(), 0);
    for (size_t r = 0; r < order.size(); ++r)
        places.ranks[size_t(order[r])] = quint32(r);
    places.ranked = true;
}

const photo_folders::FolderTree &PhotoFiltering::folderTree(PhotoIndex &index, const QList<CofraPhoto> &photos)
{
    // The numbers are made when a folder map is first asked for and kept until a folder changes.
    if (foldersNumbered(index))
        return *index.folderTree;
    index.folderLeaves.assign(size_t(photos.size()), 0);
    index.folderTexts.resize(size_t(photos.size()));
    QHash<QString, int> leafOf;
    QStringList distinct;
    for (qsizetype i = 0; i < photos.size(); ++i) {
        const QString &folder = photos[i].relativeFolder;
        setFolder(index, size_t(i), folder);
        // The index lists a folder's photos one after another: a run needs no look-up.
        if (i > 0 && folder == photos[i - 1].relativeFolder) {
            index.folderLeaves[size_t(i)] = index.folderLeaves[size_t(i - 1)];
            continue;
        }
        // A folder gets the next number when it first turns up. The tree is built from the same
        // list in the same order, so these numbers are its leaf numbers.
        auto it = leafOf.constFind(folder);
        if (it == leafOf.constEnd()) {
            it = leafOf.insert(folder, int(distinct.size()));
            distinct.append(folder);
        }
        index.folderLeaves[size_t(i)] = *it;
    }
    index.folderTree.emplace(distinct);
    index.leafOfFolder = std::move(leafOf);
    index.leafFolders = std::move(distinct);
    index.foldersCurrent = true;
    return *index.folderTree;
}

bool PhotoFiltering::holdsFolder(const PhotoIndex &index, size_t i, const QString &folder, bool sameList)
{
    // Without folder numbers there is nothing that could have become wrong, so the photo passes.
    if (!foldersNumbered(index))
        return true;
    const int leaf = index.folderLeaves[i];
    if (leaf < 0 || leaf >= index.leafFolders.size())
        return false;
    const QString &numbered = index.leafFolders[leaf];
    // The very text it was worked out with (or the one string the rows read from the
    // catalog share per folder, which the index holds) needs no comparison of the texts.
    // Only the index's own list still holds the texts whose addresses it noted: another
    // list's may lie where texts of the one before were freed.
    if (folder.size() == numbered.size()
        && ((sameList && i < index.folderTexts.size() && folder.constData() == index.folderTexts[i])
            || folder.constData() == numbered.constData()))
        return true;
    return numbered == folder;
}

std::optional<photo_folders::FolderMap> PhotoFiltering::folderMapOf(const QList<CofraPhoto> &photos)
{
    const PhotoSelectionFields &selection = m_state.selection;
    const QList<CofraPhoto> &indexed = m_state.library.indexedPhotos;
    // The answer comes from the stored positions and not from the photos passed in. That is right
    // only if they are the very list filteredPhotos() gave out and nothing has changed since; in
    // any other case nothing is returned.
    if (!selection.filteredPhotosCache || !m_listPositionsKey || selection.filteredPhotosKey != m_listPositionsKey
        || photos.constData() != selection.filteredPhotosCache->constData()
        || photos.size() != selection.filteredPhotosCache->size() || m_listPositions.size() != size_t(photos.size())
        || !m_index || !m_index->current || m_index->photosData != indexed.constData()
        || m_index->filePaths.size() != size_t(indexed.size()) || *m_listPositionsKey != currentPhotoViewCacheKey())
        return std::nullopt;
    return folderMapOfPositions();
}

photo_folders::FolderMap PhotoFiltering::folderMapOfPositions()
{
    const photo_folders::FolderTree &tree = folderTree(*m_index, m_state.library.indexedPhotos);
    std::vector<int> perLeaf(size_t(tree.leafCount()), 0);
    std::vector<qsizetype> firstPerLeaf(size_t(tree.leafCount()), 0);
    for (size_t k = 0; k < m_listPositions.size(); ++k) {
        const int leaf = m_index->folderLeaves[size_t(m_listPositions[k])];
        // Photos with the leaves 2, 0, 2 give leaf 2 a count of 2 and first place 0, and leaf 0 a
        // count of 1 and first place 1. The places refer to the filtered list, not to the index.
        if (perLeaf[size_t(leaf)]++ == 0)
            firstPerLeaf[size_t(leaf)] = qsizetype(k);
    }
    return tree.mapOf(perLeaf, firstPerLeaf, int(m_listPositions.size()));
}

std::vector<quint32> PhotoFiltering::sortedInScope(const FolderScope &scope)
{
    ++m_sortsMade;
    // The same order as sortedPhotos, sorted by integers: the names by their ranks in the
    // index, the days from the index, the places by their ranks among the places listed.
    photoIndex();
    PhotoIndex &index = *m_index;
    const std::vector<quint32> &ranks = nameRanks(index, [this](size_t i) { return sortNameAt(i); });
    const SortKind kind = sortKindOf(sortKey());
    const QList<CofraPhoto> &indexed = m_state.library.indexedPhotos;
    // Photo k of the filtered list.
    const auto filtered = [&](qsizetype k) -> const CofraPhoto & {
        return std::as_const(indexed)[qsizetype(m_listPositions[size_t(k)])];
    };
    const qsizetype count = qsizetype(m_listPositions.size());
    const bool wholeScope = scope.everyFolder && !scope.folderFilter && !scope.thumbnailFilter;
    std::vector<char> inScope(size_t(count), 1);
    // With the whole scope asked for, the marks keep their starting value of 1 and no photo needs
    // testing.
    if (!wholeScope)
        parallel::forEachBlock(count, kBlock, [&](qsizetype begin, qsizetype end) {
            for (qsizetype k = begin; k < end; ++k)
                inScope[size_t(k)] = inFolderScope(filtered(k), scope);
        });
    // A long list in the sort of every photo made before: that order less the photos not
    // listed (ties fall to the index order both ways, so the order is the same).
    if (m_fullOrder && m_fullOrder->sort == sortKey() && m_fullOrder->indexSize == indexed.size()
        && !m_state.modelFollowUpPending() && count > indexed.size() / 8) {
        // The marks are by index position, while inScope goes by place in the filtered list, so
        // the positions translate between them here.
        std::vector<char> shown(size_t(indexed.size()), 0);
        for (qsizetype k = 0; k < count; ++k)
            shown[m_listPositions[size_t(k)]] = inScope[size_t(k)];
        std::vector<quint32> positions;
        positions.reserve(size_t(count));
        for (const quint32 at : m_fullOrder->order) {
            if (shown[at])
                positions.push_back(at);
        }
        return positions;
    }
    // One photo's place in the order: primary (day or place rank), then its name's rank,
    // then its place in the filtered list (which keeps ties in index order).
    struct Key {
        // Stays 0 in a sort by name, which leaves the decision to the name's rank.
        qint64 primary = 0;
        quint32 name = 0;
        quint32 at = 0;
        bool operator<(const Key &other) const
        {
            if (primary != other.primary)
                return primary < other.primary;
            if (name != other.name)
                return name < other.name;
            return at < other.at;
        }
    };
    constexpr qint64 kLast = std::numeric_limits<qint64>::max(); // undated, or no place
    std::vector<Key> keys;
    keys.reserve(size_t(count));
    for (qsizetype k = 0; k < count; ++k) {
        if (!inScope[size_t(k)])
            continue;
        const size_t at = size_t(m_listPositions[size_t(k)]);
        Key key;
        key.at = quint32(k);
        // Flipping the bits turns the order round within the unsigned range: rank 0 becomes
        // 4,294,967,295 and rank 1 one less. Equal names stay equal, so their order in the index
        // is kept, which a reversed list would not do.
        key.name = kind == SortKind::NameZA ? ~ranks[at] : ranks[at];
        if (kind == SortKind::DateNewest || kind == SortKind::DateOldest) {
            const qint64 day = index.sortDays[at];
            // The mark for undated photos is tested before the sign is changed, so they end up
            // last whether the days run up or down.
            key.primary = day == kNoSortDay ? kLast : (kind == SortKind::DateNewest ? -day : day);
        }
        keys.push_back(key);
    }
    if (kind == SortKind::LocationAZ || kind == SortKind::LocationZA) {
        // The places are numbered in the index; only coordinates are looked up here, as
        // their place names may have come in since (one look-up per coordinate text).
        numberPlaces(index);
        PhotoIndex::Places &places = index.places;
        QHash<QString, qint32> ofCoordinates;
        std::vector<qint32> numbers(keys.size());
        for (size_t n = 0; n < keys.size(); ++n) {
            const size_t at = size_t(m_listPositions[keys[n].at]);
            qint32 number = places.ofPhoto[at];
            if (number == kPlaceOfCoordinates) {
                const CofraPhoto &photo = filtered(keys[n].at);
                const PhotoCatalogMetadata *record = recordFor(photo.filePath);
                const QString location = record ? record->location.text() : QString();
                // A label noted for the photo itself is its own: only the others share a text's.
                const bool ownLabel = m_state.locations.friendlyLocationByPath.contains(photo.filePath);
                // Photos with the same coordinate text share the label found for the first of
                // them. One with a label of its own neither uses nor fills this table, or its
                // label would spread to the others.
                auto known = ownLabel ? ofCoordinates.constEnd() : ofCoordinates.constFind(location);
                if (known == ofCoordinates.constEnd()) {
                    number = placeNumber(places, displayLocationForPhoto(photo, location).trimmed().toLower());
                    if (!ownLabel)
                        ofCoordinates.insert(location, number);
                } else
                    number = *known;
            }
            numbers[n] = number;
        }
        // The look-ups above may have added places that had no rank yet. The ranks are made again
        // before any is read, or the new numbers would lie past their end.
        if (!places.ranked)
            rankPlaces(places);
        for (size_t n = 0; n < keys.size(); ++n) {
            const qint32 number = numbers[n];
            const qint64 rank = number < 0 ? kLast : qint64(places.ranks[size_t(number)]);
            // Ranks are turned round with a minus sign for Z to A, while photos without a place
            // keep the highest value and stay last.
            keys[n].primary = number < 0 ? kLast : (kind == SortKind::LocationZA ? -rank : rank);
        }
    }
    // No two keys are equal (their places in the list differ): sorted on several threads,
    // the order is the one a single sort gives.
    parallelSort(keys, std::less<>());
    std::vector<quint32> positions(keys.size());
    for (size_t n = 0; n < keys.size(); ++n)
        positions[n] = quint32(m_listPositions[keys[n].at]);
    // Every photo shown (all but the hidden ones): kept as the order later lists are
    // taken from while the index and the sort stay.
    if (wholeScope && count == qsizetype(std::count(index.hidden.cbegin(), index.hidden.cend(), char(0))))
        m_fullOrder = FullOrder{sortKey(), indexed.size(), positions};
    return positions;
}

bool PhotoFiltering::patchPaths(const PhotoPathSet &paths)
{
    forgetSearchSteps();
    const QString indexKey = photoIndexKey();
    // There is no index that the edited records could be patched into. The lists are dropped, and
    // false tells the caller that nothing was patched.
    if (!m_index || !m_index->current || m_index->key != indexKey) {
        dropCachedList();
        m_viewList.reset();
        return false;
    }
    std::vector<qsizetype> changed;
    for (const QString &path : paths) {
        const qsizetype i = indexPosition(path);
        if (m_index->duplicates) {
            // A path listed twice (or two paths of one file): the lists are made anew.
            m_index.reset();
            dropCachedList();
            m_viewList.reset();
            return false;
        }
        if (i < 0)
            continue; // a record of a photo the index does not hold
        // The old key is copied before preparePhoto writes the new one. Path hashes and duplicate
        // marks rest on it, so a different key cannot be patched in here.
        const QString pathKey = pathKeyAt(*m_index, size_t(i));
        preparePhoto(*m_index, i);
        if (pathKeyAt(*m_index, size_t(i)) != pathKey) {
            // Its normalised path changed: the positions and the lists are made anew.
            m_index.reset();
            dropCachedList();
            m_viewList.reset();
            return false;
        }
        changed.push_back(i);
    }
    if (changed.empty())
        return true;

    PhotoSelectionFields &selection = m_state.selection;
    const QString listKey = currentPhotoViewCacheKey();
    // The index is up to date now but the list was not current before, so there is no list worth
    // patching.
    if (!(selection.filteredPhotosKey == listKey && m_listPositionsKey == listKey)) {
        m_viewList.reset();
        return true; // made anew when next asked for
    }
    selection.filteredPhotosCache.reset(); // a copy of the photos is made again when asked for
    const SearchPass pass = searchPass(m_state);
    const bool placeLabels = anyPlaceLabel();
    // Settled before the loop, while the stored key still tells whether the list in view belongs
    // to the present filters.
    const bool viewValid = m_viewList && m_viewList->key == viewListKey(m_viewList->dedicatedGrid);
    const FolderScope scope = folderScope(viewValid && m_viewList->dedicatedGrid);
    for (const qsizetype i : changed) {
        const CofraPhoto &photo = std::as_const(m_state.library.indexedPhotos)[i];
        // The filtered positions are in ascending order whatever the sort, so the photo is found
        // by halving. If it is not listed, this is the place where it would go in.
        const auto at = std::lower_bound(m_listPositions.begin(), m_listPositions.end(), i);
        const bool listed = at != m_listPositions.end() && *at == i;
        const bool passes = passesList(i, pass, placeLabels);
        // Kept as a number, since the splice below may move the vector's memory and make the
        // iterator useless.
        const qsizetype offset = at - m_listPositions.begin();
        if (listed && !passes) {
            splice_in_place::apply(m_listPositions, {offset}, {});
            ++m_listStamp;
        } else if (!listed && passes) {
            // Opens one slot at the offset, which the next line fills. Positions 2, 5, 9 with
            // photo 7 joining at offset 2 become 2, 5, 7, 9.
            splice_in_place::apply(m_listPositions, {}, {offset});
            m_listPositions[size_t(offset)] = quint32(i);
            ++m_listStamp;
        }
        // Done for photos that stay listed too: the edit may have changed the date, name or place
        // they are sorted by.
        if (viewValid)
            placeInView(*m_viewList, photo, i, viewPlaceOf(*m_viewList, i), passes, scope);
    }
    // The lists now match the present state, so they are given its keys and the next request finds
    // them current.
    selection.filteredPhotosKey = currentPhotoViewCacheKey();
    m_listPositionsKey = *selection.filteredPhotosKey;
    if (viewValid)
        m_viewList->key = viewListKey(m_viewList->dedicatedGrid);
    return true;
}

qsizetype PhotoFiltering::viewPlaceOf(const ViewList &view, qsizetype i)
{
    if (!view.positions)
        return -1;
    const PhotoList::Positions &positions = *view.positions;
    // The view is ordered by the chosen sort and not by position, so halving is not possible here.
    const auto at = std::find(positions.begin(), positions.end(), quint32(i));
    return at == positions.end() ? -1 : at - positions.begin();
}

void PhotoFiltering::placeInView(ViewList &list, const CofraPhoto &photo, qsizetype i, qsizetype from, bool shown,
                                 const FolderScope &scope)
{
    // Taken through own() first, so that lists already handed out do not change under their
    // holders.
    PhotoList::Positions &view = list.own();
    const QList<CofraPhoto> &indexed = m_state.library.indexedPhotos;
    if (!shown || !inFolderScope(photo, scope)) {
        if (from >= 0)
            view.erase(view.begin() + from);
        return;
    }
    // The sorted place: after every photo that sorts before it, ties in index order.
    const SortKind kind = sortKindOf(sortKey());
    const SortKeys keys = sortKeysFor(*this, m_state, kind, photo);
    // Searched among the others: the photo's own place, if it has one, is skipped.
    const qsizetype size = qsizetype(view.size());
    const qsizetype others = from >= 0 ? size - 1 : size;
    // Counts the other photos as if this one were missing. With the photo at slot 2, the others 0,
    // 1, 2, 3 stand at the slots 0, 1, 3, 4.
    const auto otherAt = [&](qsizetype k) { return from >= 0 && k >= from ? k + 1 : k; };
    qsizetype low = 0, high = others;
    while (low < high) {
        const qsizetype middle = (low + high) / 2;
        const qsizetype k = otherAt(middle);
        const CofraPhoto &other = std::as_const(indexed)[qsizetype(view[size_t(k)])];
        // Keys are made just for the photos met while halving, about 17 for a view of 100,000, so
        // one edit does not need the keys of the whole list.
        int order = compareKeys(kind, sortKeysFor(*this, m_state, kind, other), keys);
        // Equal keys are settled by index position, as in the full sort. Without this a patched
        // list could differ from one made anew.
        if (order == 0)
            order = qsizetype(view[size_t(k)]) < i ? -1 : 1;
        if (order < 0)
            low = middle + 1;
        else
            high = middle;
    }
    if (from < 0) {
        splice_in_place::apply(view, {}, {low}); // room for a few more, not twice the list
        view[size_t(low)] = quint32(i);
        return;
    }
    // Only the photos between its old and its new place move.
    quint32 *values = view.data();
    // The photo is turned into its new slot and those in between shift by one. In a b c d, moving
    // d from 3 to 1 gives a d b c, and moving a from 0 to 2 gives b c a d.
    if (low < from)
        std::rotate(values + low, values + from, values + from + 1);
    else if (low > from)
        std::rotate(values + from, values + from + 1, values + low + 1);
    values[low] = quint32(i);
}

void PhotoFiltering::prepareIndexSplice()
{
    // Has to run before photos are added to or taken out of the library's list, and
    // patchIndexSplice after it. What is noted here is which layers were current beforehand, since
    // the keys no longer show that afterwards.
    m_spliceBase.reset();
    forgetSearchSteps();
    const QList<CofraPhoto> &indexed = m_state.library.indexedPhotos;
    if (!m_index || !m_index->current || m_index->key != photoIndexKey() || !m_index->duplicatesChecked
        || m_index->duplicates || m_index->photosData != indexed.constData()
        || m_index->filePaths.size() != size_t(indexed.size()))
        return;
    const PhotoSelectionFields &selection = m_state.selection;
    const QString listKey = currentPhotoViewCacheKey();
    SpliceBase base;
    // patchIndexSplice compares this with the identity the edit started from, so that a note
    // cannot be used for some other edit.
    base.identity = m_state.catalog.indexedPhotosIdentity;
    base.list = selection.filteredPhotosKey == listKey && m_listPositionsKey == listKey;
    base.view = base.list && m_viewList && m_viewList->key == viewListKey(m_viewList->dedicatedGrid);
    m_spliceBase = base;
}

bool PhotoFiltering::patchIndexSplice(const PhotoIndexSplice &splice)
{
    forgetSearchSteps();
    // Taken out at once, so one preparation serves one patch, whatever becomes of it.
    const std::optional<SpliceBase> base = std::exchange(m_spliceBase, std::nullopt);
    const QList<CofraPhoto> &indexed = m_state.library.indexedPhotos;
    // For a failure after the index has been partly changed. It then fits neither the old list nor
    // the new one and cannot serve as the previous index either, so it goes along with the lists.
    const auto giveUp = [this] {
        letGoOnWorker(m_index);
        dropCachedList();
        m_viewList.reset();
        return false;
    };
    // Not patched: the caller clears the lists, and the index serves as the previous one.
    if (!base || !m_index || base->identity != splice.identityBefore
        || splice.identityAfter != m_state.catalog.indexedPhotosIdentity
        || qsizetype(splice.removed.size() + splice.inserted.size()) > kMostSplicedPhotos)
        return false;
    PhotoIndex &index = *m_index;
    const size_t oldCount = index.filePaths.size();
    const size_t newCount = size_t(indexed.size());
    // The counts must add up: 100 photos less 2 plus 1 must give 99. Until the values are spliced
    // below, a refusal leaves the index untouched.
    if (oldCount - splice.removed.size() + splice.inserted.size() != newCount)
        return false;

    // The places of the photos added, and the paths of those that left.
    std::vector<char> added(newCount, 0);
    for (const qsizetype p : splice.inserted) {
        if (p < 0 || size_t(p) >= newCount)
            return false;
        added[size_t(p)] = 1;
    }
    QStringList removedPaths;
    for (const qsizetype i : splice.removed) {
        if (i < 0 || size_t(i) >= oldCount)
            return false;
        // The paths are read now, while the index still has its old positions.
        removedPaths.append(index.filePaths[size_t(i)]);
    }
    const splice_in_place::Positions places(splice.removed, splice.inserted);

    // The per-photo index: every value moved to its new place, the photos added prepared.
    const auto spliced = [&splice](auto &values) { splice_in_place::apply(values, splice.removed, splice.inserted); };
    spliced(index.filePaths);
    spliced(index.nameLengths);
    // Tables that are made on demand may be empty or short. Those with a value for each old photo
    // are spliced, the others are cleared or marked as not current.
    if (index.folderTexts.size() == oldCount)
        spliced(index.folderTexts);
    else
        index.folderTexts.clear();
    spliced(index.searchTexts);
    if (index.textMasks.size() == oldCount)
        spliced(index.textMasks);
    else
        index.textMasks.clear();
    spliced(index.otherPathKey);
    // This map goes by path and not by position, so the photos that left are taken out by name.
    if (!index.otherPathKeys.isEmpty())
        for (const QString &path : std::as_const(removedPaths))
            index.otherPathKeys.remove(path);
    if (!index.otherNames.empty())
        spliced(index.otherNames);
    spliced(index.hidden);
    spliced(index.sortDays);
    spliced(index.workedOut);
    // Noted before the photos added are prepared, as that could mark ranks and folders as out of
    // date although they are completed further down.
    const bool ranks = index.nameRanksCurrent && index.nameRanks.size() == oldCount;
    const bool folders = index.foldersCurrent && index.folderTree && index.folderLeaves.size() == oldCount;
    if (index.placesCurrent && index.places.ofPhoto.size() == oldCount)
        spliced(index.places.ofPhoto); // the photos added are numbered as they are prepared
    else
        index.placesCurrent = false;
    if (ranks)
        spliced(index.nameRanks);
    if (folders)
        spliced(index.folderLeaves);
    // The sorted look-ups keep their order: only their positions move, and those that left go.
    // The positions of those that left become kGone and go.
    constexpr quint32 kGone = std::numeric_limits<quint32>::max();
    // Of the old positions 0 to 4 with 1 taken out and a photo added at the new position 3, 0
    // stays, 2 becomes 1, 3 becomes 2 and 4 stays 4. Position 1 has no new place and becomes
    // kGone.
    const auto newPlace = [&places](quint32 position) {
        const qsizetype place = places.newPlace(qsizetype(position));
        return place < 0 ? kGone : quint32(place);
    };
    const auto remapped = [&newPlace](std::vector<HashedPosition> &hashes) {
        // The photos that remain keep their order among each other, so the entries stay sorted by
        // hash and position and need no new sort.
        for (HashedPosition &entry : hashes)
            entry.second = newPlace(entry.second);
        std::erase_if(hashes, [](const HashedPosition &entry) { return entry.second == kGone; });
    };
    if (index.pathHashes.size() == oldCount)
        remapped(index.pathHashes);
    else
        index.pathHashes.clear();
    if (index.pathKeyHashes.size() != oldCount)
        return giveUp(); // the duplicate check had not kept them: made anew
    remapped(index.pathKeyHashes);
    if (ranks) {
        if (index.nameOrder.size() != oldCount)
            return giveUp();
        for (quint32 &position : index.nameOrder)
            position = newPlace(position);
        std::erase_if(index.nameOrder, [](quint32 position) { return position == kGone; });
    }

    const PhotoPathSet &hidden = m_state.library.hiddenMissingPaths;
    const auto insertSorted = [](std::vector<HashedPosition> &hashes, HashedPosition entry) {
        const qsizetype place = std::lower_bound(hashes.begin(), hashes.end(), entry) - hashes.begin();
        splice_in_place::apply(hashes, {}, {place});
        hashes[size_t(place)] = entry;
    };
    for (const qsizetype p : splice.inserted) {
        const size_t at = size_t(p);
        // Reads the photo from the new list at its new position, so the values must have been
        // moved before.
        preparePhoto(index, p);
        index.hidden[at] = !hidden.isEmpty() && hidden.contains(indexed[p].filePath);
        // A normalised path listed twice: the lists keep one photo of each, made anew.
        const QString &pathKey = pathKeyAt(index, at);
        const HashedPosition keyEntry(quint32(qHash(pathKey)), quint32(p));
        // Looks for the same normalised path among the entries with the same hash, including the
        // photos added before this one.
        for (auto it = std::lower_bound(index.pathKeyHashes.cbegin(), index.pathKeyHashes.cend(),
                                        HashedPosition(keyEntry.first, 0));
             it != index.pathKeyHashes.cend() && it->first == keyEntry.first; ++it)
            if (pathKeyAt(index, it->second) == pathKey)
                return giveUp();
        insertSorted(index.pathKeyHashes, keyEntry);
        if (!index.pathHashes.empty())
            insertSorted(index.pathHashes, {quint32(qHash(index.filePaths[at])), quint32(p)});
    }
    // preparePhoto notes a changed name or folder as not current: the ranks and folder
    // numbers of the photos added are worked out here instead.
    index.nameRanksCurrent = ranks;
    index.foldersCurrent = folders;
    for (const qsizetype p : splice.inserted) {
        const size_t at = size_t(p);
        if (index.foldersCurrent) {
            // A folder already numbered gives the photo its leaf at once. A new folder changes the
            // tree, which is then built again when next asked for.
            const auto leaf = index.leafOfFolder.constFind(indexed[p].relativeFolder);
            if (leaf != index.leafOfFolder.constEnd())
                index.folderLeaves[at] = *leaf;
            else
                index.foldersCurrent = false; // a folder the index did not hold: numbered anew
        }
        if (!index.nameRanksCurrent)
            continue;
        // The rank of an equal name, else one between the ranks of the names either side
        // (ranks need not be dense, only in order); without room, the ranks above move up.
        const QString name = sortNameAt(at);
        std::vector<quint32> &order = index.nameOrder;
        // The name order runs by name and, for equal names, by position. The same rule finds the
        // slot for the new photo, with the photos before it on the left.
        const auto before = [this, &name, p](qsizetype other) {
            const int byName = QString::compare(sortNameAt(size_t(other)), name, Qt::CaseSensitive);
            return byName != 0 ? byName < 0 : other < p;
        };
        const auto place = std::partition_point(order.begin(), order.end(), before);
        const bool hasBelow = place != order.begin();
        const bool hasAbove = place != order.end();
        const qsizetype below = hasBelow ? *(place - 1) : -1;
        const qsizetype above = hasAbove ? *place : -1;
        quint32 rank = 0;
        if (hasBelow && sortNameAt(size_t(below)) == name) {
            rank = index.nameRanks[size_t(below)];
        } else if (hasAbove && sortNameAt(size_t(above)) == name) {
            rank = index.nameRanks[size_t(above)];
        } else {
            const qint64 low = hasBelow ? qint64(index.nameRanks[size_t(below)]) : -1;
            const qint64 high = hasAbove ? qint64(index.nameRanks[size_t(above)])
                                         : qint64(std::numeric_limits<quint32>::max());
            // Between ranks 4 and 9 the photo gets 5. Between 4 and 5 there is no room: it takes
            // 5, and the ranks from 5 up rise by one, which keeps their order.
            if (high - low > 1) {
                rank = quint32(low + 1);
            } else {
                rank = quint32(high);
                for (quint32 &other : index.nameRanks)
                    if (other >= rank)
                        ++other;
            }
        }
        const qsizetype slot = place - order.begin();
        splice_in_place::apply(order, {}, {slot});
        order[size_t(slot)] = quint32(p);
        index.nameRanks[at] = rank;
        if (std::any_of(index.nameRanks.begin(), index.nameRanks.end(),
                        [](quint32 r) { return r == std::numeric_limits<quint32>::max(); }))
            index.nameRanksCurrent = false; // no room left: ranked anew
    }
    // The index now describes the edited list, so it takes that list's address, key and revision,
    // and later checks accept it.
    index.photosData = indexed.constData();
    index.key = photoIndexKey();
    index.builtAt = m_state.model().revision();

    // The index is patched in any case. Lists that were out of date before the edit are not worth
    // patching and are made when next asked for.
    if (!base->list) {
        dropCachedList();
        m_viewList.reset();
        return true;
    }
    // The filtered list: the photos that left go, each added one that passes the filters
    // joins at its place in index order.
    PhotoSelectionFields &selection = m_state.selection;
    selection.filteredPhotosCache.reset(); // a copy of the photos is made again when asked for
    ++m_listStamp;
    {
        std::vector<qsizetype> gone; // places in the list of the photos that left
        for (size_t k = 0; k < m_listPositions.size(); ++k) {
            const qsizetype to = places.newPlace(qsizetype(m_listPositions[k]));
            if (to < 0)
                gone.push_back(qsizetype(k));
            else
                m_listPositions[k] = quint32(to);
        }
        splice_in_place::apply(m_listPositions, gone, {});
    }
    const SearchPass pass = searchPass(m_state);
    const bool placeLabels = anyPlaceLabel();
    std::vector<std::pair<qsizetype, bool>> shown; // each photo added, and whether it passes
    for (const qsizetype p : splice.inserted) {
        const bool passes = passesList(p, pass, placeLabels);
        shown.emplace_back(p, passes);
        if (!passes)
            continue;
        // Finding the slot by halving works because the list already holds new positions.
        const qsizetype at = std::lower_bound(m_listPositions.begin(), m_listPositions.end(), p)
                             - m_listPositions.begin();
        splice_in_place::apply(m_listPositions, {}, {at});
        m_listPositions[size_t(at)] = quint32(p);
    }
    selection.filteredPhotosKey = currentPhotoViewCacheKey();
    m_listPositionsKey = *selection.filteredPhotosKey;

    if (!base->view) {
        m_viewList.reset();
        return true;
    }
    // The list in view: the photos that left go, each added one is placed by the sort.
    ViewList &view = *m_viewList;
    const FolderScope scope = folderScope(view.dedicatedGrid);
    {
        // The view has its own order, so it is renumbered place by place like the filtered list,
        // on a copy if someone else still holds it.
        PhotoList::Positions &positions = view.own();
        std::vector<qsizetype> gone; // places in the view of the photos that left
        for (size_t k = 0; k < positions.size(); ++k) {
            const qsizetype to = places.newPlace(qsizetype(positions[k]));
            if (to < 0)
                gone.push_back(qsizetype(k));
            else
                positions[k] = quint32(to);
        }
        splice_in_place::apply(positions, gone, {});
    }
    // Placed after all the others have their new positions, as the search for the slot reads the
    // photos through them. The -1 says that the photo is not in the view yet.
    for (const auto &[p, passes] : shown)
        placeInView(view, std::as_const(indexed)[p], p, -1, passes, scope);
    m_viewList->key = viewListKey(m_viewList->dedicatedGrid);
    return true;
}

// ---- the menus ------------------------------------------------------------------------

QString PhotoFiltering::thumbnailFilterLabel() const
{
    return photo_filtering::thumbnailFilterLabel(m_state.view.thumbnailFilter);
}

void PhotoFiltering::choosePhotoSort(const QString &key)
{
    if (key == m_state.view.photoSort)
        return;
    m_state.view.photoSort = key;
    // The filtered list is kept in index order whatever the sort: only the list in view
    // (which the rebuild lets go of) is sorted again.
    m_state.rebuild();
}

void PhotoFiltering::chooseThumbnailFilter(const QString &key)
{
    // The filtered list need not be dropped: this filter is not part of its key and acts in
    // folderScope and inFolderScope, when the list in view is made.
    m_state.view.thumbnailFilter = key;
    m_state.rebuild();
}

void PhotoFiltering::chooseFolderFilter(const QString &key)
{
    // As with the thumbnail filter, just the list in view depends on this. It has an effect inside
    // an open folder alone.
    m_state.view.folderFilter = key;
    m_state.rebuild();
}

// ---- the lists of the last search texts -----------------------------------------------

void PhotoFiltering::forgetViewList()
{
    m_viewList.reset();
    // The rebuild that follows typing comes through here as well. The flag keeps it from throwing
    // away the steps that typing has just stored; any other rebuild lets them go.
    if (!m_searchRebuild)
        forgetSearchSteps();
}

void PhotoFiltering::forgetSearchSteps()
{
    m_searchSteps.clear();
    m_searchView.reset();
    m_fullOrder.reset();
}

std::optional<PhotoFiltering::SearchStep> PhotoFiltering::currentSearchStep()
{
    // Whatever the model changed on its own and not yet drawn may be in the lists.
    if (m_state.modelFollowUpPending() || !m_index || !m_index->current || m_index->key != photoIndexKey()
        || !m_index->duplicatesChecked || m_index->duplicates)
        return std::nullopt;
    const QString listKey = currentPhotoViewCacheKey();
    if (m_state.selection.filteredPhotosKey != listKey || m_listPositionsKey != listKey)
        return std::nullopt;
    SearchStep step;
    step.query = m_state.selection.searchQuery;
    // Left without the version of the visual matches, which goes up with each new text. With it, a
    // text typed a second time would never be recognised.
    step.listKey = viewCacheKey(QString());
    // Visual matches belong to one answer of the search service, so lists that include them are
    // not kept for a return to this text.
    step.textOnly = m_state.selection.visualSearchPaths.isEmpty();
    step.listPositions = m_listPositions;
    if (m_viewList && m_viewList->key == viewListKey(m_viewList->dedicatedGrid)) {
        // Copies the view's entry, which shares its positions; a later patch of the view goes
        // through own() and leaves these alone.
        step.view = m_viewList;
        step.scope = folderScope(m_viewList->dedicatedGrid);
        step.viewFields = viewFieldsKey(m_viewList->dedicatedGrid);
    }
    return step;
}

void PhotoFiltering::followSearchStep(std::optional<SearchStep> before)
{
    // The lists before the change were not reliable, so the older steps are dropped too, and the
    // list is made in the usual way.
    if (!before) {
        forgetSearchSteps();
        return;
    }
    const QString query = m_state.selection.searchQuery;
    const QString listKey = currentPhotoViewCacheKey();
    const QString stepKey = viewCacheKey(QString());
    // The step being left is kept for a later backspace (once per text), when its lists
    // are those of its text alone (no visual matches).
    std::erase_if(m_searchSteps, [&](const SearchStep &step) { return step.listKey == before->listKey; });
    // The scope can change with the text: at the top level the first letter typed widens the view
    // from one folder to all. The old view then lacks photos and cannot be narrowed.
    const auto sameScopeAs = [this](const SearchStep &step) {
        const FolderScope now = folderScope(step.view->dedicatedGrid);
        return now.folder == step.scope.folder && now.everyFolder == step.scope.everyFolder
               && now.folderFilter == step.scope.folderFilter && now.thumbnailFilter == step.scope.thumbnailFilter;
    };
    const auto putInPlace = [&](std::vector<quint32> positions, std::optional<ViewList> view) {
        // Positions and both keys are set together, so that updateFilteredPositions finds the list
        // current and makes no pass of its own.
        m_listPositions = std::move(positions);
        m_listPositionsKey = listKey;
        m_state.selection.filteredPhotosKey = listKey;
        m_state.selection.filteredPhotosCache.reset();
        ++m_listStamp;
        m_searchView = std::move(view);
    };
    const auto known = std::find_if(m_searchSteps.begin(), m_searchSteps.end(),
                                    [&](const SearchStep &step) { return step.listKey == stepKey; });
    if (known != m_searchSteps.end()) {
        // A text typed before: its lists come back as they were.
        SearchStep step = std::move(*known);
        m_searchSteps.erase(known);
        std::optional<ViewList> view;
        if (step.view && sameScopeAs(step) && step.viewFields == viewFieldsKey(step.view->dedicatedGrid)) {
            view = std::move(step.view);
            // The view is current again, but its old key carries an earlier visual version and has
            // to be replaced.
            view->key = viewListKey(view->dedicatedGrid);
        }
        putInPlace(std::move(step.listPositions), std::move(view));
    } else if (query.contains(before->query)) {
        // A longer text: every photo it matches matches the shorter one too, so the
        // lists are the last ones less the photos that no longer match, in their order.
        const SearchPass pass = searchPass(m_state);
        const bool placeLabels = anyPlaceLabel();
        const std::vector<quint32> &from = before->listPositions;
        const qsizetype count = qsizetype(from.size());
        std::vector<char> passes(static_cast<size_t>(count));
        // Tests the photos of the last list instead of the whole index, which makes each further
        // letter cheaper than the one before.
        parallel::forEachBlock(count, kBlock, [&](qsizetype begin, qsizetype end) {
            for (qsizetype k = begin; k < end; ++k)
                passes[size_t(k)] = passesList(qsizetype(from[size_t(k)]), pass, placeLabels);
        });
        std::vector<quint32> positions;
        std::vector<char> listed;
        const bool withView = before->view && sameScopeAs(*before);
        if (withView)
            listed.assign(m_index->filePaths.size(), 0);
        for (qsizetype k = 0; k < count; ++k) {
            if (!passes[size_t(k)])
                continue;
            positions.push_back(from[size_t(k)]);
            if (withView)
                listed[from[size_t(k)]] = 1;
        }
        std::optional<ViewList> view;
        if (withView) {
            ViewList list;
            list.dedicatedGrid = before->view->dedicatedGrid;
            auto shown = std::make_shared<PhotoList::Positions>();
            // Taken from the old view in its own order, so the narrowed view is sorted without a
            // sort.
            for (const auto at : *before->view->positions) {
                if (listed[size_t(at)])
                    shown->push_back(at);
            }
            list.positions = std::move(shown);
            list.key = viewListKey(list.dedicatedGrid);
            view = std::move(list);
        }
        putInPlace(std::move(positions), std::move(view));
    }
    // Added after the known step has been moved out, so the search above cannot return the step
    // that was just left.
    if (before->textOnly)
        m_searchSteps.push_back(std::move(*before));
    // The oldest step stands first and goes first, which keeps the memory for the lists bounded.
    if (m_searchSteps.size() > kSearchSteps)
        m_searchSteps.erase(m_searchSteps.begin());
}

// ---- the search box -------------------------------------------------------------------

void PhotoFiltering::onPhotoSearchChanged(const QString &text)
{
    PhotoSelectionFields &selection = m_state.selection;
    selection.searchDebounceTimer.cancel(m_state.scheduler());
    selection.searchText = text;
    const QString query = text.trimmed().toLower();
    // Raised at each call, even if the trimmed query is the same. An answer still under way for an
    // earlier text then fails the comparison and is thrown away.
    const int generation = ++selection.visualSearchGeneration;
    if (query != selection.searchQuery) {
        // The order matters: the old lists are saved before the query changes, since their keys
        // are built from it.
        std::optional<SearchStep> before = currentSearchStep();
        selection.searchQuery = query;
        selection.visualSearchPaths.clear();
        ++selection.visualSearchResultVersion;
        // Comes before followSearchStep, which may put a ready list and its keys in place. Dropped
        // after it, that list would be lost.
        dropCachedList();
        followSearchStep(std::move(before));
        m_searchRebuild = true;
        m_state.rebuild();
        m_searchRebuild = false;
        // A view that the rebuild did not ask for must not stay and be taken up at some later
        // time.
        m_searchView.reset();
    }
    // The text matches are on screen at once, while the dearer visual search waits for a pause in
    // typing. An empty query has nothing to look for.
    if (!query.isEmpty())
        selection.searchDebounceTimer.start(m_state.scheduler(), kVisualSearchPauseMs,
                                            [this, query, generation] { searchVisualPhotos(query, generation); });
}

void PhotoFiltering::searchVisualPhotos(const QString &query, int generation)
{
    if (!m_state.isOpen())
        return;
    // The worker holds only the query and the shared search service.
    std::shared_ptr<PhotoVisualSearch> visual = m_state.services().visualSearch;
    m_state.runner().call<QStringList>(
        &m_state, [visual, query] { return visual->searchPhotos(query, kVisualMinScore); },
        [this, generation](QStringList matches) {
            PhotoSelectionFields &selection = m_state.selection;
            if (!m_state.isOpen() || generation != selection.visualSearchGeneration)
                return; // closed, or an answer to an older query
            // The new version changes the key of the filtered list, so the redraw filters again
            // with these paths added to the text matches.
            selection.visualSearchPaths = PhotoPathSet(matches.cbegin(), matches.cend());
            ++selection.visualSearchResultVersion;
            dropCachedList();
            m_state.rebuild();
        },
        [this, generation](const QString &error) {
            if (!m_state.isOpen() || generation != m_state.selection.visualSearchGeneration)
                return;
            // The text matches stay as they are on screen: nothing to draw again.
            PhotoLibraryState::debugLine(QStringLiteral("PHOTO GALLERY"),
                                         QStringLiteral("Photos visual search unavailable: ") + error);
        });
}

void PhotoFiltering::submitPhotoSearch(const QString &text)
{
    PhotoSelectionFields &selection = m_state.selection;
    // The pause that typing started is ended and no new one begins here. The rebuild runs even
    // when the query has not changed.
    selection.searchDebounceTimer.cancel(m_state.scheduler());
    selection.searchText = text;
    const QString query = text.trimmed().toLower();
    if (query != selection.searchQuery) {
        selection.searchQuery = query;
        dropCachedList();
    }
    m_state.rebuild();
}

void PhotoFiltering::clearPhotoSearch()
{
    PhotoSelectionFields &selection = m_state.selection;
    selection.searchDebounceTimer.cancel(m_state.scheduler());
    // Makes an answer that is still under way count as old, so it cannot bring visual matches back
    // into the cleared search.
    ++selection.visualSearchGeneration;
    selection.searchText.clear();
    selection.searchQuery.clear();
    selection.visualSearchPaths.clear();
    ++selection.visualSearchResultVersion;
    // Version and paths are changed first and the list is dropped after that, so that the rebuild
    // filters with the empty query.
    dropCachedList();
    m_state.rebuild();
}
