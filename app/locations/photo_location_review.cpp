/*
 * Groups the library's photos by what is known of their place, and carries out the edits, removals
 * and trash moves asked for on that page. buildWorkspace puts photos into the needs, suggested and
 * confirmed categories, groups the chosen one and keeps the open group's photos, which the click
 * and key handlers then work on. Selection, confirmations, placements and the busy flag live in
 * the shared PhotoLibraryState, whose rebuild follows a change. A batch edit changes memory first,
 * saves through a queued write, rolls back on error and otherwise goes on to map and history work
 * photo by photo.
 */
#include "locations/photo_location_review.h"

#include "catalog_edits/photo_edits.h"
#include "catalog_edits/photo_location_edits.h"
#include "core/gps_text.h"
#include "core/parallel_blocks.h"
#include "database/database_helper.h"
#include "locations/photo_location_data.h"
#include "locations/photo_place_names.h"
#include "locations/photo_quick_edits.h"
#include "photo_library/photo_dashboard.h"
#include "photo_library/photo_library_state.h"
#include "services/photo_library_model.h"
#include "services/sync_service.h"
#include "trash/photo_trash_moves.h"

#include <QPointer>

#include <algorithm>
#include <cstring>
#include <vector>

namespace photo_location_review {

namespace {

// The same four characters as the class in the pattern described for sequencePrefix; the two have
// to stay in step.
bool isSeparator(QChar c)
{
    return c == u' ' || c == u'_' || c == u'.' || c == u'-';
}

// Returns a view into the given text, so the file name must outlive the result. A dot at index 0
// does not count as the start of an extension: ".hidden" stays whole, while "a.b.jpg" gives "a.b".
QStringView stemOf(QStringView fileName)
{
    const qsizetype dot = fileName.lastIndexOf(u'.');
    return (dot > 0 ? fileName.left(dot) : fileName).trimmed();
}

// "^(.*?)[ _.-]+(\d{2,6})$" on the stem: the prefix before the separators that precede
// the trailing number, or none.
std::optional<QStringView> sequencePrefix(QStringView stem)
{
    const qsizetype end = stem.size();
    qsizetype digits = end;
    // Scans back from the end instead of running a regular expression. For "Beach trip_012" end is
    // 14 and digits stops at 11, so run is 3; the character at 10 is a separator and the prefix is
    // "Beach trip".
    while (digits > 0 && stem.at(digits - 1).isDigit())
        --digits;
    const qsizetype run = end - digits;
    // One digit or more than six is not taken as a sequence number. The digits == 0 test covers a
    // stem made of digits alone and must come before the look at digits - 1.
    if (run < 2 || run > 6 || digits == 0 || !isSeparator(stem.at(digits - 1)))
        return std::nullopt;
    qsizetype start = digits - 1;
    // Takes off the whole run of separators, so "Trip - 01" and "Trip_02" both give "Trip". The
    // result may be empty, as for "_12".
    while (start > 0 && isSeparator(stem.at(start - 1)))
        --start;
    return stem.left(start);
}

QStringView folderOf(QStringView path)
{
    // Takes whichever slash comes last, so paths written with either kind work. A path without a
    // slash has an empty folder.
    const qsizetype slash = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    return slash < 0 ? QStringView() : path.left(slash);
}

// The generic camera stems, compared on the letters and digits of a base.
bool isGenericStem(QStringView base)
{
    // Must hold more characters than the longest entry of the list below, "screenshot" with 10,
    // because a base that overflows it is turned down without a comparison.
    char compact[12];
    int size = 0;
    for (const QChar c : base) {
        char16_t u = c.toLower().unicode();
        // Characters other than a-z and 0-9 are skipped, so "Screen Shot" compares as
        // "screenshot". Digits are kept: "IMG_2024" becomes "img2024" and is not generic, so
        // "IMG_2024_001" can still form a sequence.
        if (!((u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9')))
            continue;
        if (size == int(sizeof compact))
            return false; // longer than every generic stem
        compact[size++] = char(u);
    }
    static const char *const generic[] = {"img", "dsc", "dscn", "image",      "photo",
                                          "pic", "pxl", "scan", "screenshot", "mvimg"};
    // The buffer has no terminating zero, so the lengths are compared first and then just that
    // many bytes.
    for (const char *stem : generic)
        if (int(std::strlen(stem)) == size && std::memcmp(stem, compact, size_t(size)) == 0)
            return true;
    return false;
}

} // namespace

// Tells a text that merely stands for coordinates from a real place name. The status phrases are
// matched without regard to case or outer spaces; other texts are left to gps_text. A blank text
// is not a GPS label.
bool isRawGpsLabel(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return false;
    const QString lower = trimmed.toLower();
    if (lower == u"gps location available" || lower.startsWith(u"resolving gps"))
        return true;
    return gps_text::looksLikeGpsLabel(text);
}

// Photos with the same key belong to one file-name sequence. A key exists when the stem ends in a
// separator and 2 to 6 digits, and what comes before is at least 3 characters long and not a
// generic camera stem.
std::optional<QString> needsFilenameGroupKey(const CofraPhoto &photo)
{
    const QStringView stem = stemOf(photo.fileName);
    if (stem.isEmpty())
        return std::nullopt;
    const std::optional<QStringView> prefix = sequencePrefix(stem);
    if (!prefix)
        return std::nullopt;
    const QStringView base = prefix->trimmed();
    if (base.size() < 3 || isGenericStem(base))
        return std::nullopt;
    // The folder is part of the key, so equal names in different folders stay apart.
    // "/p/Trip/Beach trip_012.jpg" gives "/p/trip|beach trip"; lowering the whole text makes the
    // grouping ignore case.
    const QStringView folder = folderOf(photo.filePath);
    QString key;
    key.reserve(folder.size() + 1 + base.size());
    key.append(folder).append(u'|').append(base);
    return std::move(key).toLower();
}

// Builds the readable name of a sequence from one of its photos, keeping the letter case that the
// key has lost. A name without a usable number falls back to its whole stem.
QString needsFilenameGroupLabel(const CofraPhoto &photo)
{
    const QStringView stem = stemOf(photo.fileName);
    const QStringView prefix = sequencePrefix(stem).value_or(stem).trimmed();
    // Runs of "_" and "-" and runs of white space each become one space.
    QString label;
    label.reserve(prefix.size());
    // A gap is only noted here and written when the next visible character arrives, so none
    // appears at the start or the end. "Beach__trip - day_012" has the prefix "Beach__trip - day"
    // and becomes "Beach trip day".
    bool gap = false;
    for (const QChar c : prefix) {
        if (c == u'_' || c == u'-' || c.isSpace()) {
            gap = true;
            continue;
        }
        if (gap && !label.isEmpty())
            label.append(u' ');
        gap = false;
        label.append(c);
    }
    // Reached with an empty label when nothing but separators stood before the number, as in
    // "_12".
    return label.isEmpty() ? QStringLiteral("Related photo sequence") : label;
}

// Collects photos by key in order of first appearance. The hash holds each key's index in the list
// rather than a pointer, because appending may move the groups in memory.
QList<PhotoGroup> needsSmartGroups(const QList<CofraPhoto> &photos)
{
    QList<PhotoGroup> groups;
    QHash<QString, qsizetype> at;
    for (const CofraPhoto &photo : photos) {
        const std::optional<QString> key = needsFilenameGroupKey(photo);
        if (!key)
            continue;
        auto found = at.constFind(*key);
        if (found == at.constEnd()) {
            found = at.insert(*key, groups.size());
            groups.append(PhotoGroup{*key, {}});
        }
        groups[*found].photos.append(photo);
    }
    // Has to wait until all photos are placed: a group's size is not known earlier, and removing
    // one shifts the indexes kept in the hash.
    groups.removeIf([](const PhotoGroup &group) { return group.photos.size() < 2; });
    return groups;
}

// Takes apart the keys that buildWorkspace makes for sequences, prefix + label + " · " + sequence
// key, and returns the label. Keys of place groups are already readable and come back unchanged.
QString groupDisplayLabel(const QString &key)
{
    if (key.startsWith(kSequencePrefix)) {
        const QString rest = key.mid(kSequencePrefix.size());
        const qsizetype separator = rest.indexOf(QStringLiteral(" · "));
        return separator <= 0 ? rest : rest.left(separator);
    }
    if (key == kUngroupedGroup)
        return QStringLiteral("Ungrouped photos");
    return key;
}

// Counts how many records use each place and keeps one label per place. Spellings that differ only
// in case or white space share an entry; blank texts and bare coordinates are left out, as they
// are of no use as suggestions.
LocationSuggestionIndex::LocationSuggestionIndex(const PhotoCatalogByPath &catalog)
{
    QHash<QString, qsizetype> at;
    for (const PhotoCatalogMetadata &record : catalog) {
        const QString location = record.location.trimmed();
        if (location.isEmpty() || gps_text::isCoordinatesOnly(location))
            continue;
        const QString key = location.toLower().simplified();
        if (key.isEmpty())
            continue;
        auto found = at.constFind(key);
        if (found == at.constEnd()) {
            found = at.insert(key, m_entries.size());
            // The count starts at 0 because the lines below add the current record for new and
            // known entries alike.
            m_entries.append(Entry{0, location, location.toLower()});
        }
        Entry &entry = m_entries[*found];
        ++entry.count;
        // The longest spelling met becomes the label, and on equal length the earlier one stays.
        // The lowered text has to change along with it, since suggestions searches and ranks by
        // that text.
        if (entry.label.size() < location.size()) {
            entry.label = location;
            entry.lower = location.toLower();
        }
    }
}

// Returns at most 8 places that contain the query, best match first.
QList<LocationSuggestion> LocationSuggestionIndex::suggestions(const QString &query) const
{
    const QString q = query.trimmed().toLower();
    // Pointers into m_entries avoid copying the texts; they hold because nothing here changes the
    // list.
    QList<const Entry *> candidates;
    for (const Entry &entry : m_entries)
        if (q.isEmpty() || entry.lower.contains(q))
            candidates.append(&entry);
    // A lower rank is better: for the query "par", a place "Par" ranks 0, "Paris" 1 and "Central
    // Park" 2. With an empty query all rank the same, so the most used places come first.
    const auto rank = [&q](const Entry *entry) {
        if (q.isEmpty())
            return 2;
        if (entry->lower == q)
            return 0;
        return entry->lower.startsWith(q) ? 1 : 2;
    };
    const qsizetype wanted = std::min<qsizetype>(8, candidates.size());
    // Puts just the first 8 in order and leaves the rest unsorted, which is cheaper on a large
    // catalog. The final comparison by text makes the result independent of the order in which the
    // entries were collected.
    std::partial_sort(candidates.begin(), candidates.begin() + wanted, candidates.end(),
                      [&rank](const Entry *a, const Entry *b) {
                          const int ra = rank(a);
                          const int rb = rank(b);
                          if (ra != rb)
                              return ra < rb;
                          if (a->count != b->count)
                              return a->count > b->count;
                          return a->lower < b->lower;
                      });
    QList<LocationSuggestion> result;
    for (qsizetype i = 0; i < wanted; ++i)
        result.append(LocationSuggestion{candidates[i]->count, candidates[i]->label});
    return result;
}

} // namespace photo_location_review

namespace plr = photo_location_review;

namespace {

void log(const QString &message)
{
    PhotoLibraryState::debugLine(QStringLiteral("LOCATION"), message);
}

// True for an empty text as well. It tests the characters in place, so buildWorkspace can run it
// on each photo without making a trimmed copy.
bool isBlank(const QString &text)
{
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.isSpace(); });
}

// The completion callbacks may be empty, and calling an empty std::function throws, so they are
// called through here.
void call(const std::function<void()> &done)
{
    if (done)
        done();
}

// The label of a place text or GPS text as the workspace groups it, and the raw-GPS test,
// each worked out once per distinct text during one build.
struct LabelCache {
    QHash<QString, bool> raw;
    QHash<QString, QString> cleaned;
    QHash<QString, QString> labels; // a place text: its label, or the GPS group
    bool isRaw(const QString &text)
    {
        auto it = raw.constFind(text);
        if (it == raw.constEnd())
            it = raw.insert(text, plr::isRawGpsLabel(text));
        return *it;
    }
    QString clean(const QString &text)
    {
        auto it = cleaned.constFind(text);
        if (it == cleaned.constEnd())
            it = cleaned.insert(text, PhotoPlaceNames::cleanLabel(text));
        return *it;
    }
    QString label(const QString &text)
    {
        auto it = labels.constFind(text);
        if (it == labels.constEnd())
            it = labels.insert(text, plr::isRawGpsLabel(text) ? plr::kGpsGroup : PhotoPlaceNames::cleanLabel(text));
        return *it;
    }
};

// Picks the name under which a photo is grouped. A usable label of its map placement wins; then
// comes the catalog text, where coordinates are replaced by a friendly name if one is known. An
// empty result means that there is no place text at all.
QString reviewLabel(const PhotoLibraryState &state, const CofraPhoto &photo, const PhotoCatalogMetadata *record,
                    LabelCache &cache)
{
    const PhotoLocationFields &fields = state.locations;
    if (const auto placement = fields.assignedMapLocations.constFind(photo.filePath);
        placement != fields.assignedMapLocations.constEnd()) {
        const QString label = placement->label.trimmed();
        // A placement label that is blank or only stands for coordinates is passed over, so the
        // catalog text still gets its chance.
        if (!label.isEmpty() && !cache.isRaw(label))
            return cache.clean(label);
    }
    QString location = record ? record->location.trimmed() : QString();
    if (location.isEmpty())
        return {};
    // The cheap test for a bracket spares ordinary place names the coordinate parsing. A text with
    // a bracket that does not parse as a pair goes on as a plain place text.
    if (location.contains(u'[')) {
        if (const auto coordinates = gps_text::exifPair(location)) {
            QString name = fields.friendlyLocationByPath.value(photo.filePath);
            // An entry for the path wins even if it is blank; the name shared by the coordinate is
            // used only when the path has no entry at all.
            if (!fields.friendlyLocationByPath.contains(photo.filePath))
                name = fields.friendlyLocationByCoordinate.value(
                    PhotoPlaceNames::coordinateKey(coordinates->latitude, coordinates->longitude));
            name = name.trimmed();
            if (name.isEmpty())
                return plr::kGpsGroup;
            location = name;
        }
    }
    // A friendly name also passes through here, so one that itself reads like a GPS label still
    // ends up in the GPS group.
    return cache.label(location);
}

} // namespace

PhotoLocationReview::PhotoLocationReview(PhotoLibraryState &state)
    : m_state(state), m_prompts(std::make_shared<PhotoLocationReviewPrompts>())
{}

PhotoLocationReview::~PhotoLocationReview() = default;

// A null argument is replaced by a default object, so the code below can use m_prompts without a
// test.
void PhotoLocationReview::setPrompts(std::shared_ptr<PhotoLocationReviewPrompts> prompts)
{
    m_prompts = prompts ? std::move(prompts) : std::make_shared<PhotoLocationReviewPrompts>();
}

QString PhotoLocationReview::locationReviewLabel(const CofraPhoto &photo) const
{
    LabelCache cache;
    return reviewLabel(m_state, photo, m_state.model().record(photo.filePath), cache);
}

// A confirmation outweighs everything else, even a missing location. buildWorkspace applies the
// same rule in its threaded loop, so a change here has to be made there too, or the counts and
// this answer would differ.
QString PhotoLocationReview::category(const CofraPhoto &photo) const
{
    const PhotoLocationFields &fields = m_state.locations;
    if (fields.confirmedLocationPaths.contains(photo.filePath))
        return plr::kConfirmed;
    const PhotoCatalogMetadata *record = m_state.model().record(photo.filePath);
    if (fields.assignedMapLocations.contains(photo.filePath) || (record && !record->location.trimmed().isEmpty()))
        return plr::kSuggested;
    return plr::kNeeds;
}

// Works out the whole page from the current state. It also refreshes m_visiblePhotos and may hand
// photos to the place-name lookup, so it is more than a read.
PhotoLocationReviewView PhotoLocationReview::buildWorkspace()
{
    PhotoLocationFields &fields = m_state.locations;
    const PhotoCatalogByPath &catalog = m_state.catalog.catalogByPath;
    const QString &chosen = m_category;
    PhotoLocationReviewView view;

    // 1-3: the categories (sizes with paper documents), the working list without them.
    struct Item {
        const CofraPhoto *photo;
        const PhotoCatalogMetadata *record;
    };
    QList<Item> working;
    // The low two bits hold the category and 0x80 marks a paper document. A suggested document is
    // 0x81: masked with 0x3 it still counts as 1, but it differs from the wanted value 1 and so
    // stays out of the working list.
    enum : quint8 { Needs, Suggested, Confirmed, Hidden = 0x80 };
    const int wanted = chosen == plr::kNeeds ? Needs : chosen == plr::kSuggested ? Suggested : Confirmed;
    // The per-photo tests only read the page's maps: they run in blocks on a few threads,
    // each photo's category (and, in the chosen one, whether it is a paper document) kept
    // by its index; the lists are then put together here in index order.
    const QList<CofraPhoto> &photos = m_state.library.indexedPhotos;
    // Taken once before the threads start, so they all read through one plain const pointer.
    const CofraPhoto *photoData = photos.constData();
    std::vector<quint8> categories(size_t(photos.size()));
    std::vector<const PhotoCatalogMetadata *> records(size_t(photos.size()));
    const PhotoPathSet &confirmed = fields.confirmedLocationPaths;
    const QHash<QString, PhotoMapPlacement> &placed = fields.assignedMapLocations;
    // Each index is written by a single block, so the two arrays need no lock. They are read right
    // after this call, which therefore must not return before all blocks are done.
    parallel::forEachBlock(photos.size(), 4096, [&](qsizetype begin, qsizetype end) {
        for (qsizetype i = begin; i < end; ++i) {
            const CofraPhoto &photo = photoData[i];
            const auto found = catalog.constFind(photo.filePath);
            const PhotoCatalogMetadata *record = found == catalog.constEnd() ? nullptr : &*found;
            quint8 category = Needs;
            if (confirmed.contains(photo.filePath))
                category = Confirmed;
            else if ((record && !isBlank(record->location)) || placed.contains(photo.filePath))
                category = Suggested;
            // The paper document test runs only for the chosen category, because the other
            // categories need nothing but their counts.
            if (category == wanted && photo_dashboard::looksLikePaperDocument(photo, record))
                category |= Hidden;
            categories[size_t(i)] = category;
            records[size_t(i)] = record;
        }
    });
    int sizes[3] = {0, 0, 0};
    for (qsizetype i = 0; i < photos.size(); ++i) {
        const quint8 category = categories[size_t(i)];
        ++sizes[category & 0x3];
        if (category == wanted)
            working.append(Item{&photoData[i], records[size_t(i)]});
    }
    view.needsCount = sizes[Needs];
    view.suggestedCount = sizes[Suggested];
    view.confirmedCount = sizes[Confirmed];

    QList<plr::PhotoGroup> groups;
    if (chosen == plr::kNeeds) {
        // 5: the file-name sequences, then one group of the rest.
        std::vector<qsizetype> sequenceOf(size_t(working.size()), -1);
        QList<plr::PhotoGroup> sequences;
        QHash<QString, qsizetype> at;
        // Groups like needsSmartGroups but also notes each photo's sequence, so that photos left
        // alone in theirs can go to the rest group in list order. With "Beach_01", "Beach_02" and
        // "Dog_07" in one folder, sequenceOf is 0, 0, 1; sequence 1 has one photo, so "Dog_07"
        // goes to the rest.
        for (qsizetype i = 0; i < working.size(); ++i) {
            const std::optional<QString> key = plr::needsFilenameGroupKey(*working[i].photo);
            if (!key)
                continue;
            auto found = at.constFind(*key);
            if (found == at.constEnd()) {
                found = at.insert(*key, sequences.size());
                sequences.append(plr::PhotoGroup{*key, {}});
            }
            sequences[*found].photos.append(*working[i].photo);
            sequenceOf[size_t(i)] = *found;
        }
        plr::PhotoGroup rest{plr::kUngroupedGroup, {}};
        for (qsizetype i = 0; i < working.size(); ++i) {
            const qsizetype sequence = sequenceOf[size_t(i)];
            if (sequence < 0 || sequences[sequence].photos.size() < 2)
                rest.photos.append(*working[i].photo);
        }
        // Must follow the loop above, which still uses the old positions through sequenceOf.
        sequences.removeIf([](const plr::PhotoGroup &group) { return group.photos.size() < 2; });
        std::stable_sort(sequences.begin(), sequences.end(), [](const plr::PhotoGroup &a, const plr::PhotoGroup &b) {
            if (a.photos.size() != b.photos.size())
                return a.photos.size() > b.photos.size();
            return a.key < b.key;
        });
        for (plr::PhotoGroup &sequence : sequences) {
            // The lowered sequence key at the end keeps two folders with the same label apart.
            // Since it holds the folder, the search further down finds sequences by folder name as
            // well; groupDisplayLabel cuts it off again for display.
            const QString key = plr::kSequencePrefix + plr::needsFilenameGroupLabel(sequence.photos.first())
                                + QStringLiteral(" · ") + sequence.key;
            groups.append(plr::PhotoGroup{key, std::move(sequence.photos)});
        }
        if (!rest.photos.isEmpty())
            groups.append(std::move(rest));
    } else {
        // 4 and 6: by review label, in order of first appearance; GPS photos of "suggested"
        // are handed to the place-name lookup, at most 120 per build.
        LabelCache cache;
        QHash<QString, qsizetype> at;
        int handedOver = 0;
        const bool lookUp = chosen == plr::kSuggested;
        // A place text without a placement or GPS always lands in the same group: its group
        // is remembered by the text, so most photos cost one lookup.
        QHash<QString, qsizetype> groupOfText;
        const auto &placements = fields.assignedMapLocations;
        for (const Item &item : working) {
            // Only for such a photo does the label depend on the text alone. A placement may bring
            // its own label, and a text with a bracket may have a friendly name stored for that
            // one path.
            const bool plainText = item.record && !item.record->location.contains(u'[')
                                   && !placements.contains(item.photo->filePath);
            if (plainText) {
                if (const auto known = groupOfText.constFind(item.record->location); known != groupOfText.constEnd()) {
                    groups[*known].photos.append(*item.photo);
                    continue;
                }
            }
            QString label = reviewLabel(m_state, *item.photo, item.record, cache);
            // Needs a text in the record, because that text is what gets looked up. A photo in the
            // GPS group merely through friendly names or coordinates qualifies as long as its
            // record is not blank.
            if (lookUp && handedOver < kLookupsPerRedraw && label == plr::kGpsGroup && item.record
                && !item.record->location.trimmed().isEmpty()) {
                m_state.placeNames().prioritizeFriendlyGpsLocationForCard(*item.photo, item.record->location.trimmed());
                ++handedOver;
            }
            // Happens when a photo is confirmed without a place text, or when its placement has no
            // usable label and the catalog has nothing either.
            if (label.isEmpty())
                label = plr::kNeedsLocationGroup;
            auto found = at.constFind(label);
            if (found == at.constEnd()) {
                found = at.insert(label, groups.size());
                groups.append(plr::PhotoGroup{label, {}});
            }
            groups[*found].photos.append(*item.photo);
            if (plainText && label != plr::kGpsGroup) // GPS photos each count for the lookups
                groupOfText.insert(item.record->location, *found);
        }
    }

    // 7: the search looks into the whole key.
    const QString search = m_search.trimmed().toLower();
    if (!search.isEmpty())
        groups.removeIf([&search](const plr::PhotoGroup &group) { return !group.key.toLower().contains(search); });

    // 8: "GPS location available" last; the others by name or by size.
    const bool byName = m_sort == plr::kSortAz;
    // Sorts small entries by index and moves each group once afterwards. The lowered key is made
    // once per group rather than in each comparison.
    struct Order {
        qsizetype index;
        qsizetype size;
        bool gps;
        QString lower;
    };
    std::vector<Order> order;
    order.reserve(size_t(groups.size()));
    for (qsizetype i = 0; i < groups.size(); ++i)
        order.push_back(Order{i, groups[i].photos.size(), groups[i].key == plr::kGpsGroup, groups[i].key.toLower()});
    std::stable_sort(order.begin(), order.end(), [byName](const Order &a, const Order &b) {
        // When just one of the two is the GPS group, a comes first exactly if b is that group.
        // This is tested before name and size, so it holds for both sort orders.
        if (a.gps != b.gps)
            return b.gps;
        if (!byName && a.size != b.size)
            return a.size > b.size;
        return a.lower < b.lower;
    });
    QList<plr::PhotoGroup> sorted;
    sorted.reserve(groups.size());
    for (const Order &o : order)
        sorted.append(std::move(groups[o.index]));
    groups = std::move(sorted);

    // 9: the open group.
    view.groups = std::move(groups);
    if (!view.groups.isEmpty()) {
        view.openIndex = 0;
        // The first group is open unless the remembered key is still in the list. A key that has
        // dropped out, for example through an edit, thus falls back to the first group.
        if (m_openGroup) {
            for (qsizetype i = 0; i < view.groups.size(); ++i)
                if (view.groups[i].key == *m_openGroup)
                    view.openIndex = int(i);
        }
    }
    // clickTile and handleGridKey work on this copy, so their indexes refer to the list that was
    // last built. It is emptied when no group is open.
    m_visiblePhotos = view.openGroup() ? view.openGroup()->photos : QList<CofraPhoto>();
    return view;
}

// Forgets the open group, so the first group of the new result opens. The selection stays as it
// is.
void PhotoLocationReview::setSearch(const QString &text)
{
    m_search = text;
    m_openGroup.reset();
    m_state.rebuild();
}

void PhotoLocationReview::setSort(const QString &sort)
{
    m_sort = sort;
    m_openGroup.reset();
    m_state.rebuild();
}

// Unlike search and sort, this also drops the selection and the anchor, so photos picked in one
// category are not carried into an edit made in another.
void PhotoLocationReview::setCategory(const QString &category)
{
    PhotoLocationFields &fields = m_state.locations;
    m_category = category;
    fields.locationReviewSelection.clear();
    m_anchorIndex.reset();
    m_openGroup.reset();
    m_state.rebuild();
}

void PhotoLocationReview::openGroup(const QString &key)
{
    m_openGroup = key;
    m_state.rebuild();
}

// A partly selected group is filled up first: with 3 of 5 photos selected the first call selects
// all 5, and the next one clears them. Photos of other groups keep their state.
void PhotoLocationReview::toggleGroupSelection(const plr::PhotoGroup &group)
{
    PhotoPathSet &selection = m_state.locations.locationReviewSelection;
    const bool all = std::all_of(group.photos.cbegin(), group.photos.cend(),
                                 [&selection](const CofraPhoto &photo) { return selection.contains(photo.filePath); });
    for (const CofraPhoto &photo : group.photos) {
        if (all)
            selection.remove(photo.filePath);
        else
            selection.insert(photo.filePath);
    }
    m_state.rebuild();
}

QStringList PhotoLocationReview::selectedPathsOf(const plr::PhotoGroup &group) const
{
    QStringList paths;
    for (const CofraPhoto &photo : group.photos)
        if (m_state.locations.locationReviewSelection.contains(photo.filePath))
            paths.append(photo.filePath);
    return paths;
}

// Offers the group's key as the starting text only where it is a place name. In the needs category
// the keys are file-name sequences, and the two special groups are no places either.
QString PhotoLocationReview::groupEditInitialText(const QString &key) const
{
    if (m_category == plr::kNeeds || key == plr::kNeedsLocationGroup || key == plr::kGpsGroup
        || plr::isRawGpsLabel(key))
        return {};
    return key;
}

void PhotoLocationReview::editOpenGroupSelection(Done done)
{
    // Builds the view afresh so that the edit uses the groups as they are now. The view has to
    // stay in scope, because group points into it.
    const PhotoLocationReviewView view = buildWorkspace();
    const plr::PhotoGroup *group = view.openGroup();
    if (!group) {
        call(done);
        return;
    }
    editLocationReviewSelection(selectedPathsOf(*group), groupEditInitialText(group->key), std::move(done));
}

// Follows the usual grid rules: Shift adds a range, Ctrl or Meta toggles one photo, and a plain
// click selects just that photo or clears it if it was the only one. Clicks are ignored while a
// batch is being saved.
void PhotoLocationReview::clickTile(const CofraPhoto &photo, Qt::KeyboardModifiers modifiers)
{
    PhotoLocationFields &fields = m_state.locations;
    if (fields.locationBatchBusy)
        return;
    const QList<CofraPhoto> &visible = m_visiblePhotos;
    int index = -1;
    for (qsizetype i = 0; i < visible.size(); ++i) {
        if (visible[i].filePath == photo.filePath) {
            index = int(i);
            break;
        }
    }
    PhotoPathSet &selection = fields.locationReviewSelection;
    if (modifiers.testFlag(Qt::ShiftModifier) && m_anchorIndex && index >= 0) {
        // The anchor may come from a longer list than the one now shown, so it is brought into
        // range. With anchor 9, four photos and a click on index 1, it becomes 3 and photos 1 to 3
        // are added. The list cannot be empty here because index was found in it.
        const int anchor = std::clamp(*m_anchorIndex, 0, int(visible.size()) - 1);
        for (int i = std::min(anchor, index); i <= std::max(anchor, index); ++i)
            selection.insert(visible[i].filePath);
    } else if (modifiers & (Qt::ControlModifier | Qt::MetaModifier)) {
        // remove returns false when the path was not selected, and in that case it is added; one
        // lookup decides both.
        if (!selection.remove(photo.filePath))
            selection.insert(photo.filePath);
        m_anchorIndex = index;
    } else if (selection.size() == 1 && selection.contains(photo.filePath)) {
        selection.clear();
        m_anchorIndex.reset();
    } else {
        selection = PhotoPathSet{photo.filePath};
        m_anchorIndex = index;
    }
    m_state.rebuild();
}

// Returns true only for keys it has used. Escape with nothing selected returns false and is left
// to the caller.
bool PhotoLocationReview::handleGridKey(int key, Qt::KeyboardModifiers modifiers)
{
    PhotoLocationFields &fields = m_state.locations;
    if ((modifiers & (Qt::ControlModifier | Qt::MetaModifier)) && key == Qt::Key_A) {
        for (const CofraPhoto &photo : m_visiblePhotos)
            fields.locationReviewSelection.insert(photo.filePath);
        m_state.rebuild();
        return true;
    }
    if (key == Qt::Key_Escape && !fields.locationReviewSelection.isEmpty()) {
        fields.locationReviewSelection.clear();
        m_anchorIndex.reset();
        m_state.rebuild();
        return true;
    }
    return false;
}

void PhotoLocationReview::editTileLocation(const CofraPhoto &photo, Done done)
{
    const QString label = locationReviewLabel(photo);
    // An empty path label and the GPS group both start the prompt with an empty text, as neither
    // is a place name to correct.
    editLocationReviewSelection({photo.filePath}, label == plr::kGpsGroup ? QString() : label, std::move(done));
}

QList<plr::LocationSuggestion> PhotoLocationReview::catalogLocationSuggestions(const QString &query) const
{
    return plr::LocationSuggestionIndex(m_state.catalog.catalogByPath).suggestions(query);
}

// Copies the record now in memory, or starts a new one for the path, and replaces the location, so
// the other fields of a known record are carried along into the save.
PhotoCatalogMetadata PhotoLocationReview::newRecord(const QString &path, const QString &location) const
{
    const PhotoCatalogMetadata *current = m_state.model().record(path);
    PhotoCatalogMetadata record = current ? *current : PhotoCatalogMetadata(path);
    record.location = location;
    return record.withInferredLeftEmpty();
}

// Gives all the paths one location. done is called at once when nothing is to be changed, and
// otherwise after the save has ended. A blank answer counts as no change; removing a location is
// the task of clearSingleLocationReviewPhoto.
void PhotoLocationReview::editLocationReviewSelection(const QStringList &givenPaths, const QString &initialText,
                                                      Done done)
{
    PhotoLocationFields &fields = m_state.locations;
    // Drops repeated paths but keeps their order, so the number shown and the follow-up count each
    // photo once.
    QStringList paths;
    QSet<QString> seen;
    for (const QString &path : givenPaths)
        if (!seen.contains(path)) {
            seen.insert(path);
            paths.append(path);
        }
    if (paths.isEmpty() || fields.locationBatchBusy) {
        call(done);
        return;
    }
    // The page may be closed while a question is on screen, hence the isOpen test after this one
    // and after the prompt below.
    if (!m_state.quickEdits().confirmLargeLocationChange(int(paths.size()), QStringLiteral("update locations"))
        || !m_state.isOpen()) {
        call(done);
        return;
    }
    // Built once and shared with the callback, so the catalog is not gone through again for each
    // text the prompt asks about.
    auto index = std::make_shared<plr::LocationSuggestionIndex>(m_state.catalog.catalogByPath);
    const std::optional<QString> answer = m_prompts->askLocation(int(paths.size()), initialText,
                                                                 [index](const QString &text) {
                                                                     return index->suggestions(text);
                                                                 });
    const QString location = answer.value_or(QString()).trimmed();
    if (location.isEmpty() || !m_state.isOpen()) {
        call(done);
        return;
    }
    fields.locationBatchBusy = true;
    m_state.rebuild();

    // What the edit replaces, kept to give back if the save fails.
    FollowUp followUp{paths, location, {}, {}};
    QList<PhotoCatalogMetadata> previousRecords;
    QStringList hadNoRecord;
    QStringList newlyConfirmed;
    QList<PhotoCatalogMetadata> records;
    // Must run before updateRecords, while the model still holds the old values. Previous records
    // are copied, and paths without a record are listed apart because there is nothing to put back
    // for them.
    for (const QString &path : paths) {
        const PhotoCatalogMetadata *current = m_state.model().record(path);
        followUp.previousLocations.insert(path, current ? current->location.text() : QString());
        const auto placement = fields.assignedMapLocations.constFind(path);
        followUp.previousPlacements.insert(path, placement == fields.assignedMapLocations.constEnd()
                                                     ? std::nullopt
                                                     : std::optional<PhotoMapPlacement>(*placement));
        if (current)
            previousRecords.append(*current);
        else
            hadNoRecord.append(path);
        records.append(newRecord(path, location));
        // Only confirmations added by this edit are noted, so a rollback does not take away those
        // that were there before.
        if (!fields.confirmedLocationPaths.contains(path)) {
            fields.confirmedLocationPaths.insert(path);
            newlyConfirmed.append(path);
        }
    }
    m_state.model().updateRecords(records);
    // Raised on every change of the confirmed paths in this code, the rollback included, so the
    // number tells a reader that the set is no longer the one it saw.
    ++m_state.catalog.confirmedLocationsIdentity;

    // The records are captured by value: what is written is this edit as it stood here, whatever
    // happens in memory before the queued write runs.
    m_state.locationData().enqueueConfirmationWrite(
        [records](SqlExecutor &txn) { catalog_edits::savePhotoLocations(txn, records); },
        [this, followUp, previousRecords, hadNoRecord, newlyConfirmed, done](const std::optional<QString> &error) {
            PhotoLocationFields &f = m_state.locations;
            m_state.clearFilteredPhotos();
            m_state.health.healthCountsKey.reset();
            if (error) {
                // Nothing was saved: memory goes back to what the catalog holds, so that
                // no later save writes this edit after all.
                log(QStringLiteral("Location changes could not be saved: %1").arg(*error));
                m_state.model().updateRecords(previousRecords, hadNoRecord);
                for (const QString &path : newlyConfirmed)
                    f.confirmedLocationPaths.remove(path);
                ++m_state.catalog.confirmedLocationsIdentity;
                // A confirmation save queued meanwhile took its snapshot with this edit in it.
                if (m_state.locationData().confirmationSavePending())
                    m_state.locationData().persistLocationConfirmations();
                f.locationBatchBusy = false;
                if (m_state.isOpen()) {
                    m_state.rebuild();
                    emit m_state.timedMessage(QStringLiteral("Location changes could not be saved."),
                                              kMessageMilliseconds);
                }
                call(done);
                return;
            }
            if (!m_state.isOpen()) {
                call(done);
                return;
            }
            // Only the edited photos leave the selection; others that were selected stay so.
            for (const QString &path : followUp.paths)
                f.locationReviewSelection.remove(path);
            f.locationBatchBusy = false;
            m_state.rebuild();
            const qsizetype n = followUp.paths.size();
            emit m_state.message(
                QStringLiteral("%1 photo%2 updated to %3. Map and history processing continues in the background.")
                    .arg(n)
                    .arg(n == 1 ? QString() : QStringLiteral("s"), followUp.label));
            // No callback is passed on, so done tells that the save has ended and says nothing
            // about the map and history work.
            finishLocationBatchBackground(followUp);
            call(done);
        });
}

// The progress of one follow-up. The callbacks share it through a shared_ptr, so it lives until
// the last of them is gone, long after the starting call has returned.
struct PhotoLocationReview::FollowUpRun {
    FollowUp work;
    qsizetype next = 0;
    int failures = 0;
    Done done;
};

void PhotoLocationReview::finishLocationBatchBackground(FollowUp followUp, Done done)
{
    auto run = std::make_shared<FollowUpRun>();
    run->work = std::move(followUp);
    run->done = std::move(done);
    const QSet<QString> paths(run->work.paths.cbegin(), run->work.paths.cend());
    try {
        // One forward lookup for the whole edit; the placements are in place before the
        // history rows are written.
        m_state.placeNames().assignMapCoordinatesForCatalogLocation(paths, run->work.label,
                                                                    [this, run] { followUpStep(run); });
    } catch (const std::exception &error) {
        // A failed lookup counts as one failure, and the steps still run, so the history is
        // written even without new coordinates.
        log(QStringLiteral("Batch location geocoding deferred: %1").arg(QString::fromUtf8(error.what())));
        run->failures = 1;
        followUpStep(run);
    }
}

// Handles one photo and starts the next from its callback, so the photos go strictly one after
// another. When the page closes, the remaining ones are left out and the run ends through
// finishFollowUp.
void PhotoLocationReview::followUpStep(std::shared_ptr<FollowUpRun> run)
{
    if (run->next >= run->work.paths.size() || !m_state.isOpen()) {
        finishFollowUp(run);
        return;
    }
    const QString path = run->work.paths.at(run->next);
    const auto advance = [this, run, path](const std::optional<QString> &error) {
        if (error) {
            log(QStringLiteral("Batch location follow-up failed for %1: %2").arg(path, *error));
            ++run->failures;
        }
        // Moves on after a failure too, so a bad photo is counted once and not tried again.
        ++run->next;
        if (run->next % kFollowUpYieldEvery == 0) {
            // A breath for the screen after every 20 photos.
            QPointer<PhotoLibraryState> alive(&m_state);
            m_state.scheduler().start(1, [this, alive, run] {
                if (alive)
                    followUpStep(run);
            });
            return;
        }
        followUpStep(run);
    };
    // The original GPS is captured before the history row. If that fails, the row for this photo
    // is skipped, so a photo adds at most one failure.
    m_state.locationData().captureOriginalGpsOnce(path, [this, run, path,
                                                         advance](const std::optional<QString> &error) {
        if (error) {
            advance(error);
            return;
        }
        // Read only now, after the coordinates were assigned, so the row pairs the placement from
        // before the edit with the one that holds after it.
        const PhotoLocationFields &fields = m_state.locations;
        const auto placement = fields.assignedMapLocations.constFind(path);
        const std::optional<PhotoMapPlacement> now = placement == fields.assignedMapLocations.constEnd()
                                                         ? std::nullopt
                                                         : std::optional<PhotoMapPlacement>(*placement);
        m_state.locationData().recordLocationHistory(path, run->work.previousLocations.value(path),
                                                     run->work.previousPlacements.value(path), run->work.label, now,
                                                     advance);
    });
}

// Stays silent when everything worked or the page is closed, but calls done in either case.
void PhotoLocationReview::finishFollowUp(std::shared_ptr<FollowUpRun> run)
{
    if (run->failures > 0 && m_state.isOpen())
        emit m_state.message(QStringLiteral("Locations saved. %1 map/history/sync follow-up operation(s) need "
                                            "attention; see debug log.")
                                 .arg(run->failures));
    call(run->done);
}

// Removes the location of one photo after a question. In memory the confirmation and the placement
// go before the save, while the record changes only after it has succeeded.
void PhotoLocationReview::clearSingleLocationReviewPhoto(const CofraPhoto &photo, Done done)
{
    PhotoLocationFields &fields = m_state.locations;
    if (fields.locationBatchBusy) {
        call(done);
        return;
    }
    const QString path = photo.filePath;
    const PhotoCatalogMetadata *current = m_state.model().record(path);
    // Copies of the old values are taken before the question, so neither the record pointer nor
    // the iterator is needed once it returns. They serve the rollback and the history row.
    const QString previousLocation = current ? current->location.text() : QString();
    const auto found = fields.assignedMapLocations.constFind(path);
    const std::optional<PhotoMapPlacement> previousPlacement = found == fields.assignedMapLocations.constEnd()
                                                                   ? std::nullopt
                                                                   : std::optional<PhotoMapPlacement>(*found);
    if (!m_prompts->confirmRemoval(photo.fileName) || !m_state.isOpen()) {
        call(done);
        return;
    }
    fields.locationBatchBusy = true;
    m_state.rebuild();

    // The record, the placement and the confirmation go in one transaction.
    const PhotoCatalogMetadata record = newRecord(path, QString());
    // remove reports whether the path was there, which is what the rollback needs to know.
    const bool wasConfirmed = fields.confirmedLocationPaths.remove(path);
    fields.assignedMapLocations.remove(path);
    ++m_state.catalog.confirmedLocationsIdentity;
    // Encoded after the removal above; in the other order the saved text would still contain this
    // placement.
    const QString placements = PhotoLocationData::encodePlacements(fields.assignedMapLocations);
    const bool placementChanged = previousPlacement.has_value();
    // The common end of the success and error ways. failed also ends in it, so the busy flag is
    // cleared and done is called once on each way.
    const auto finish = [this, done] {
        m_state.locations.locationBatchBusy = false;
        if (m_state.isOpen())
            m_state.rebuild();
        call(done);
    };
    const auto failed = [this, finish](const QString &error) {
        if (m_state.isOpen())
            emit m_state.message(QStringLiteral("Could not remove location: ") + error);
        finish();
    };
    m_state.locationData().enqueueConfirmationWrite(
        [record, placements, placementChanged](SqlExecutor &txn) {
            catalog_edits::savePhotoLocationsAndPlacements(txn, {record},
                                                           placementChanged ? std::optional<QString>(placements)
                                                                            : std::nullopt);
        },
        [this, path, record, wasConfirmed, previousLocation, previousPlacement, finish,
         failed](const std::optional<QString> &error) {
            if (error) {
                // Puts back just what was there before. The model needs no rollback, because its
                // record has not been touched yet at this point.
                if (wasConfirmed)
                    m_state.locations.confirmedLocationPaths.insert(path);
                if (previousPlacement)
                    m_state.locations.assignedMapLocations.insert(path, *previousPlacement);
                ++m_state.catalog.confirmedLocationsIdentity;
                failed(*error);
                return;
            }
            m_state.model().updateRecords({record});
            m_state.locationData().recordLocationHistory(
                path, previousLocation, previousPlacement, QString(), std::nullopt,
                [this, path, finish, failed](const std::optional<QString> &historyError) {
                    // Dropped before the history result is looked at: the location is already gone
                    // from the catalog by now, so lists and counts made earlier are out of date
                    // either way.
                    m_state.clearFilteredPhotos();
                    m_state.health.healthCountsKey.reset();
                    if (historyError) {
                        failed(*historyError);
                        return;
                    }
                    if (m_state.isOpen()) {
                        m_state.locations.locationReviewSelection.remove(path);
                        emit m_state.timedMessage(QStringLiteral("Assigned location removed from one photo."),
                                                  kMessageMilliseconds);
                    }
                    finish();
                });
        });
}

void PhotoLocationReview::moveSelectionToTrash(Done done)
{
    PhotoLocationFields &fields = m_state.locations;
    QList<CofraPhoto> photos;
    // Walks the library rather than the selection, which gives library order and leaves out
    // selected paths that are no longer indexed.
    for (const CofraPhoto &photo : m_state.library.indexedPhotos)
        if (fields.locationReviewSelection.contains(photo.filePath))
            photos.append(photo);
    if (photos.isEmpty() || fields.locationBatchBusy) {
        call(done);
        return;
    }
    // The trash moves the gallery's selection: lend it these paths for the question.
    PhotoSelectionOrder &gallerySelection = m_state.selection.selectedPhotoPaths;
    QStringList lent;
    for (const CofraPhoto &photo : photos) {
        // Only paths the gallery had not selected itself are lent, so giving them back does not
        // undo the user's own selection there.
        if (!gallerySelection.contains(photo.filePath)) {
            gallerySelection.insert(photo.filePath);
            lent.append(photo.filePath);
        }
    }
    QPointer<PhotoLibraryState> alive(&m_state);
    // A weak pointer to m_life shows in the callback whether this object still exists, apart from
    // whether the state does.
    std::weak_ptr<int> review = m_life;
    m_state.trash().moveSelectedSearchPhotosToTrash(photos, [this, alive, review, lent, done] {
        if (alive) {
            // Moved or not, the paths lent go back, and the workspace starts again with
            // nothing selected.
            for (const QString &path : lent)
                alive->selection.selectedPhotoPaths.remove(path);
            if (alive->isOpen()) {
                alive->locations.locationReviewSelection.clear();
                // The selection belongs to the state, but the anchor is a member of this object,
                // so it may be touched only while the object lives.
                if (!review.expired())
                    m_anchorIndex.reset();
                alive->rebuild();
            }
        }
        call(done);
    });
}
