/*
 * Works out what the videos screen shows and how clicks change it, as free functions over one
 * state object with no widgets involved. The read side filters and sorts the library into a flat
 * list, groups such a list by top folder, and derives titles, breadcrumbs, dates and completeness
 * figures. The write side changes the source, folder, view flags and selection in that state,
 * after which the read functions give the new picture. Selection and embedded dates are looked up
 * by normalised path key, while metadata is looked up by the plain path.
 */
#include "screens/videos/video_browsing.h"

#include "models/video_paths.h"
#include "screens/videos/videos_screen_state.h"

#include <QDir>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace video_browsing {

namespace {

// The folder tests and breadcrumb joins below rely on relativeFolder being written with this
// native separator.
const QChar kSeparator = QDir::separator();

// Empty parts are dropped, so leading, trailing or doubled separators do no harm: "Trips//2019/"
// gives "Trips" and "2019".
QStringList segments(const QString &relative)
{
    return QDir::fromNativeSeparators(relative).split(QLatin1Char('/'), Qt::SkipEmptyParts);
}

// Rounds to the nearest whole percent, with an empty library counting as 0: 1 of 3 gives 33, and 1
// of 8 is 12.5 and gives 13.
int percentOf(int count, int total)
{
    return total == 0 ? 0 : int(std::lround(double(count) * 100.0 / double(total)));
}

constexpr qint64 kDayMilliseconds = 86400000;

// The sort date as local wall-clock milliseconds (days since the Julian epoch), so that
// approximate dates and embedded dates order together without a time-zone lookup.
std::optional<qint64> wallClockSortKey(const VideosScreenState &state, const VideoFile &video,
                                       const VideoMetadata *metadata)
{
    // A typed date wins over the embedded one. Text that yields no date falls through to the
    // embedded date instead of leaving the video undated.
    if (metadata && !metadata->approximateDate.isEmpty()) {
        if (const std::optional<QDate> date = approximateSortDate(metadata->approximateDate))
            return date->toJulianDay() * kDayMilliseconds;
    }
    const auto embedded = state.embeddedDateByPath.constFind(state.pathKeyOf(video.path));
    // Date and time are taken as the stored value reads them. A typed "1999" counts as midnight on
    // 1 January, so a video recorded at 10:00 that day sorts 36,000,000 ms after it.
    if (embedded != state.embeddedDateByPath.cend())
        return embedded->date().toJulianDay() * kDayMilliseconds + embedded->time().msecsSinceStartOfDay();
    return std::nullopt;
}

} // namespace

// The key form in which selectedVideoKeys and the anchor are stored. Other functions look up the
// same sets with state.pathKeyOf, so the two must give equal keys for a path.
QString selectionKey(const VideoFile &video)
{
    return video_paths::pathKey(video.path);
}

bool isSelected(const VideosScreenState &state, const VideoFile &video)
{
    return state.selectedVideoKeys.contains(state.pathKeyOf(video.path));
}

// Turns free text into a date in two attempts: a date at the very start, then a lone year
// anywhere. "1987-6" gives 1 June 1987, "about 1950" gives 1 January 1950, and "the 1950s" gives
// nothing because the s makes the year part of a longer word.
std::optional<QDate> approximateSortDate(const QString &approximateDate)
{
    const QString a = approximateDate.trimmed();
    if (a.isEmpty())
        return std::nullopt;
    // Tests the upper bound itself, so the parser can look ahead past the end of the text. Only
    // ASCII digits count.
    const auto digit = [&a](qsizetype i) { return i < a.size() && a.at(i) >= u'0' && a.at(i) <= u'9'; };
    const auto number = [&a](qsizetype from, qsizetype count) { return a.mid(from, count).toInt(); };
    // A leading year, then optionally "-" or "/" and a month of one or two digits, then
    // again a day.
    if (digit(0) && digit(1) && digit(2) && digit(3)) {
        const int year = number(0, 4);
        // Month and day start at 1, which is what a missing part means.
        int parts[2] = {1, 1};
        qsizetype at = 4;
        // For "1987-6-15" the first pass reads one digit, 6, and moves from 4 to 6; the second
        // reads 15 and moves to 9. The loop stops at the first part that does not fit, leaving the
        // rest at 1.
        for (int &part : parts) {
            if (at < a.size() && (a.at(at) == u'-' || a.at(at) == u'/') && digit(at + 1)) {
                const qsizetype length = digit(at + 2) ? 2 : 1;
                part = number(at + 1, length);
                at += 1 + length;
            } else {
                break;
            }
        }
        // Days are added to the first of the month, so a day the month lacks rolls over instead of
        // making an invalid date: "2001-02-31" becomes 3 March 2001. A month of 13 fails the test,
        // and the search below still finds the year.
        if (parts[0] >= 1 && parts[0] <= 12 && parts[1] >= 1 && parts[1] <= 31)
            return QDate(year, parts[0], 1).addDays(parts[1] - 1);
    }
    // Else the first whole-word year from 1500 to 2199.
    const auto wordChar = [&a](qsizetype i) {
        const QChar c = a.at(i);
        return c.isLetterOrNumber() || c.isMark() || c == u'_';
    };
    for (qsizetype i = 0; i + 4 <= a.size(); ++i) {
        if (!(digit(i) && digit(i + 1) && digit(i + 2) && digit(i + 3)))
            continue;
        // Digits, letters or an underscore on either side rule the year out: "IMG_1999" does not
        // count, while "12/5/1987" gives 1987.
        if ((i > 0 && wordChar(i - 1)) || (i + 4 < a.size() && wordChar(i + 4)))
            continue;
        const int year = number(i, 4);
        // A number outside the range does not end the search, so "lot 1234, 1960" gives 1960.
        if (year >= 1500 && year <= 2199)
            return QDate(year, 1, 1);
    }
    return std::nullopt;
}

// Follows the same preference as wallClockSortKey, a readable typed date before the embedded one,
// but returns a real date-time. A typed date stands for local midnight.
std::optional<QDateTime> videoDateForSort(const VideosScreenState &state, const VideoFile &video)
{
    const auto metadata = state.metadataByPath.constFind(video.path);
    if (metadata != state.metadataByPath.cend()) {
        if (const std::optional<QDate> date = approximateSortDate(metadata->approximateDate))
            return QDateTime(*date, QTime(0, 0), Qt::LocalTime);
    }
    const auto embedded = state.embeddedDateByPath.constFind(selectionKey(video));
    if (embedded != state.embeddedDateByPath.cend())
        return *embedded;
    return std::nullopt;
}

// Shows typed text as it is, even when no date can be read from it, so "summer at the lake" is
// displayed although sorting cannot use it. Embedded dates appear as month/day/year without
// leading zeros, such as 7/9/2004.
QString videoDisplayDate(const VideosScreenState &state, const VideoFile &video)
{
    const auto metadata = state.metadataByPath.constFind(video.path);
    if (metadata != state.metadataByPath.cend() && !metadata->approximateDate.trimmed().isEmpty())
        return metadata->approximateDate.trimmed();
    const auto embedded = state.embeddedDateByPath.constFind(selectionKey(video));
    if (embedded != state.embeddedDateByPath.cend()) {
        const QDate date = embedded->date();
        return QStringLiteral("%1/%2/%3").arg(date.month()).arg(date.day()).arg(date.year());
    }
    return QStringLiteral("Unknown date");
}

// Filters first and sorts the survivors after that. Until the result is copied out it works with
// pointers into the state, which hold because the state is not modified during the call.
QList<VideoFile> visibleVideos(const VideosScreenState &state)
{
    const QString q = state.searchQuery.trimmed().toLower();
    const QString folder = state.currentFolder;
    // The separator at the end keeps folder "Trip" from also matching "Trips", while its
    // subfolders still match.
    const QString folderPrefix = folder + kSeparator;
    struct Kept {
        const VideoFile *video;
        const VideoMetadata *metadata;
    };
    std::vector<Kept> kept;
    kept.reserve(size_t(state.videos.size()));
    for (const VideoFile &video : state.videos) {
        if (state.selectedSourceRoot && !video_paths::samePath(video.sourceRoot, *state.selectedSourceRoot))
            continue;
        // This is the Unfiled view: just the videos that lie directly in a source's root.
        if (state.rootFolderOnly && !video.relativeFolder.trimmed().isEmpty())
            continue;
        if (!folder.isEmpty() && video.relativeFolder != folder && !video.relativeFolder.startsWith(folderPrefix))
            continue;
        const auto found = state.metadataByPath.constFind(video.path);
        const VideoMetadata *metadata = found == state.metadataByPath.cend() ? nullptr : &*found;
        // The missing-detail filters apply only inside a folder; without a current folder the
        // chosen filter has no effect.
        if (!folder.isEmpty()) {
            const QString &filter = state.videoFilter;
            // A video without a metadata record lacks the detail by definition, so it passes these
            // filters.
            if (filter == QLatin1String("no_people") && metadata && !metadata->people.isEmpty())
                continue;
            // An embedded date counts as a date here, and so does any typed text, readable as a
            // date or not.
            if (filter == QLatin1String("no_date")
                && ((metadata && !metadata->approximateDate.trimmed().isEmpty())
                    || state.embeddedDateByPath.contains(state.pathKeyOf(video.path))))
                continue;
            if (filter == QLatin1String("no_location") && metadata && !metadata->location.trimmed().isEmpty())
                continue;
            if (filter == QLatin1String("no_description") && metadata && !metadata->description.trimmed().isEmpty())
                continue;
        }
        // The query is matched as one piece of text, not word by word. Since the fields are joined
        // by blanks, it can also match across the end of one field and the start of the next.
        if (!q.isEmpty()) {
            // name, folder, source, the four texts, then people and tags, joined by blanks.
            QString text;
            text.reserve(160);
            const auto add = [&text](const QString &part) {
                text += part;
                text += QLatin1Char(' ');
            };
            add(video.name);
            add(video.relativeFolder);
            add(video.sourceName);
            if (metadata) {
                add(metadata->approximateDate);
                add(metadata->location);
                add(metadata->description);
                add(metadata->notes);
                for (const QString &person : metadata->people)
                    add(person);
                for (const QString &tag : metadata->tags)
                    add(tag);
            } else {
                // Four blanks are what four empty texts would have added, so a missing record
                // searches exactly like an empty one.
                text += QLatin1String("    ");
            }
            text.chop(1);
            // Moving the text lets toLower reuse its buffer instead of allocating another for each
            // video.
            if (!std::move(text).toLower().contains(q))
                continue;
        }
        kept.push_back({&video, metadata});
    }

    const QString &sort = state.videoSort;
    // Names are lower-cased once per video, not once per comparison; each key carries the index of
    // its video in kept.
    if (sort == QLatin1String("name_az") || sort == QLatin1String("name_za")) {
        std::vector<std::pair<QString, qsizetype>> keyed;
        keyed.reserve(kept.size());
        for (size_t i = 0; i < kept.size(); ++i)
            keyed.push_back({kept[i].video->name.toLower(), qsizetype(i)});
        const bool ascending = sort == QLatin1String("name_az");
        // Descending order swaps the operands instead of reversing the result, so videos with
        // equal names keep their library order in both directions.
        std::stable_sort(keyed.begin(), keyed.end(), [ascending](const auto &a, const auto &b) {
            return ascending ? a.first < b.first : b.first < a.first;
        });
        QList<VideoFile> sorted;
        sorted.reserve(qsizetype(kept.size()));
        for (const auto &entry : keyed)
            sorted << *kept[size_t(entry.second)].video;
        return sorted;
    }
    if (sort == QLatin1String("size_largest")) {
        std::stable_sort(kept.begin(), kept.end(),
                         [](const Kept &a, const Kept &b) { return a.video->size > b.video->size; });
        QList<VideoFile> sorted;
        sorted.reserve(qsizetype(kept.size()));
        for (const Kept &entry : kept)
            sorted << *entry.video;
        return sorted;
    }
    // The sort date of each video, found once for this sort, as local wall-clock
    // milliseconds: the order of local times without a time-zone lookup per video.
    // Undated videos order by their lower-cased names.
    struct Keyed {
        std::optional<qint64> date;
        const VideoFile *video;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(kept.size());
    for (const Kept &entry : kept)
        keyed.push_back({wallClockSortKey(state, *entry.video, entry.metadata), entry.video});
    // Any sort value not handled above, other than "date_oldest", means newest first.
    const bool oldest = sort == QLatin1String("date_oldest");
    // Dated videos come before undated ones in both directions. The comparison must stay
    // consistent across the three cases, both dated, one dated and none dated, or the sort has no
    // defined result.
    std::stable_sort(keyed.begin(), keyed.end(), [oldest](const Keyed &a, const Keyed &b) {
        if (a.date && b.date)
            return oldest ? *a.date < *b.date : *a.date > *b.date;
        if (a.date.has_value() != b.date.has_value())
            return a.date.has_value();
        return a.video->name.toLower() < b.video->name.toLower();
    });
    QList<VideoFile> sorted;
    sorted.reserve(qsizetype(keyed.size()));
    for (const Keyed &entry : keyed)
        sorted << *entry.video;
    return sorted;
}

// Groups by source and first folder level, so "Trips/2019/May" falls under "Trips". Videos keep
// the order of the list passed in, and empty groups do not arise.
QList<FolderGroup> folderGroups(const QList<VideoFile> &visible)
{
    QList<FolderGroup> groups;
    QHash<QString, qsizetype> byKey;
    for (const VideoFile &video : visible) {
        const QString first = video.relativeFolder.trimmed().isEmpty() ? QString()
                                                                       : segments(video.relativeFolder).value(0);
        // The root in the key keeps equally named folders of two sources apart. Case is ignored,
        // and the spelling of the first video met becomes the group's name.
        const QString key = video_paths::pathKey(video.sourceRoot) + QLatin1Char('|') + first.toLower();
        auto it = byKey.constFind(key);
        if (it == byKey.cend()) {
            FolderGroup group;
            group.folderName = first.isEmpty() ? QStringLiteral("Unfiled") : first;
            group.sourceRoot = video.sourceRoot;
            group.relativeFolder = first;
            group.folderPath = first.isEmpty() ? video.sourceRoot
                                               : QDir::toNativeSeparators(QDir(video.sourceRoot).filePath(first));
            // The size before appending is the index the new group is about to get. An index is
            // stored because a pointer would go stale when the list grows.
            it = byKey.insert(key, groups.size());
            groups << group;
        }
        groups[*it].videos << video;
    }
    // Groups of the same name from different sources are ordered by full path, which keeps their
    // order independent of how the videos were sorted.
    std::stable_sort(groups.begin(), groups.end(), [](const FolderGroup &a, const FolderGroup &b) {
        const QString an = a.folderName.toLower();
        const QString bn = b.folderName.toLower();
        if (an != bn)
            return an < bn;
        return a.folderPath.toLower() < b.folderPath.toLower();
    });
    return groups;
}

// Searching or being in a folder forces the grid, whatever the flag says; otherwise the folder
// groups are shown.
bool showsGrid(const VideosScreenState &state)
{
    return state.showVideoGrid || !state.searchQuery.trimmed().isEmpty() || !state.currentFolder.isEmpty();
}

QString gridTitle(const VideosScreenState &state)
{
    if (state.showVideoGrid && state.currentFolder.isEmpty() && state.selectedSourceRoot && state.rootFolderOnly)
        return QStringLiteral("VIDEOS — Unfiled Videos");
    // Just the last folder of the path goes into the title: "Trips/2019" ends in "2019".
    if (!state.currentFolder.isEmpty())
        return QStringLiteral("VIDEOS — ")
               + segments(state.currentFolder).value(segments(state.currentFolder).size() - 1);
    return QStringLiteral("VIDEOS");
}

bool showsBreadcrumbs(const VideosScreenState &state)
{
    return !state.currentFolder.isEmpty() || (state.showVideoGrid && state.selectedSourceRoot && state.rootFolderOnly);
}

// One crumb per folder level, or the single "Unfiled Videos" crumb. The position of a crumb is the
// index that breadcrumbAt takes.
QStringList breadcrumbs(const VideosScreenState &state)
{
    if (!showsBreadcrumbs(state))
        return {};
    if (!state.currentFolder.isEmpty())
        return segments(state.currentFolder);
    return {QStringLiteral("Unfiled Videos")};
}

// The limits belong to the wider count: 1050 gives 4 columns, 1049 gives 3 and 759 gives 2.
int gridColumns(double width)
{
    return width >= 1050 ? 4 : width >= 760 ? 3 : 2;
}

int folderColumns(double width)
{
    return width >= 700 ? 4 : width >= 520 ? 3 : 2;
}

// A plain click selects one video, toggle flips one, and range takes everything between the anchor
// and the click. A range leaves the anchor where it is, so it can be redrawn: with the anchor at
// 2, a range click at 5 selects 2 to 5, and one at 1 then selects 1 to 2.
void handleSelectionClick(VideosScreenState &state, const VideoFile &video, const QList<VideoFile> &list, bool toggle,
                          bool range)
{
    const QString k = selectionKey(video);
    if (range && state.selectionAnchorKey) {
        qsizetype a = -1;
        qsizetype b = -1;
        for (qsizetype i = 0; i < list.size() && (a < 0 || b < 0); ++i) {
            const QString key = selectionKey(list.at(i));
            if (a < 0 && key == *state.selectionAnchorKey)
                a = i;
            if (b < 0 && key == k)
                b = i;
        }
        // Both ends have to be in the list on show. If the anchor has been filtered out, the click
        // is handled below as a plain or toggle click and sets a new anchor.
        if (a >= 0 && b >= 0) {
            // With toggle held as well, the range is added to the existing selection instead of
            // replacing it.
            if (!toggle)
                state.selectedVideoKeys.clear();
            for (qsizetype i = std::min(a, b); i <= std::max(a, b); ++i)
                state.selectedVideoKeys.insert(selectionKey(list.at(i)));
            return;
        }
    }
    if (toggle) {
        // remove reports whether the key was there, so one call both tests and clears it.
        if (!state.selectedVideoKeys.remove(k))
            state.selectedVideoKeys.insert(k);
    } else {
        state.selectedVideoKeys = {k};
    }
    state.selectionAnchorKey = k;
}

void toggleSelection(VideosScreenState &state, const VideoFile &video)
{
    const QString k = selectionKey(video);
    if (!state.selectedVideoKeys.remove(k))
        state.selectedVideoKeys.insert(k);
    state.selectionAnchorKey = k;
}

// Adds to the selection, so videos selected earlier but not in this list stay selected. An empty
// list changes nothing, the anchor included.
void selectAllVisible(VideosScreenState &state, const QList<VideoFile> &list)
{
    for (const VideoFile &video : list)
        state.selectedVideoKeys.insert(selectionKey(video));
    if (!list.isEmpty())
        state.selectionAnchorKey = selectionKey(list.first());
}

void clearSelection(VideosScreenState &state)
{
    state.selectedVideoKeys.clear();
    state.selectionAnchorKey.reset();
}

// An empty root means the same as none, all sources. Folder and view flags are reset because they
// belonged to the previous source; search, filter, sort and selection stay.
void chooseSource(VideosScreenState &state, const std::optional<QString> &root)
{
    state.selectedSourceRoot = root && !root->isEmpty() ? root : std::nullopt;
    state.currentFolder.clear();
    state.rootFolderOnly = false;
    state.showVideoGrid = false;
}

// Tapping the source that is already selected takes the choice back and shows all sources again.
void tapSourceRow(VideosScreenState &state, const QString &root)
{
    if (root.isEmpty())
        return;
    const bool selected = state.selectedSourceRoot && video_paths::samePath(root, *state.selectedSourceRoot);
    chooseSource(state, selected ? std::nullopt : std::optional<QString>(root));
}

void openFolderGroup(VideosScreenState &state, const FolderGroup &group)
{
    state.selectedSourceRoot = group.sourceRoot;
    state.currentFolder = group.relativeFolder;
    // The Unfiled group has an empty relative folder, which alone would match every folder, so
    // this flag narrows the view to the root.
    state.rootFolderOnly = group.relativeFolder.isEmpty();
    state.showVideoGrid = true;
}

void viewAllVideos(VideosScreenState &state)
{
    state.showVideoGrid = true;
}

// Goes back to the folder groups of the same source: selectedSourceRoot is left as it is.
void breadcrumbHome(VideosScreenState &state)
{
    state.currentFolder.clear();
    state.rootFolderOnly = false;
    state.showVideoGrid = false;
    state.videoFilter = QStringLiteral("all");
    state.selectedVideoKeys.clear();
}

void breadcrumbAt(VideosScreenState &state, int index)
{
    const QStringList crumbs = breadcrumbs(state);
    // The last crumb is the folder already open, so it does nothing. The Unfiled crumb has no
    // folder behind it and is ignored too.
    if (state.currentFolder.isEmpty() || index < 0 || index >= crumbs.size() - 1)
        return;
    // For "Trips/2019/May", index 1 keeps the first two parts and opens "Trips/2019".
    state.currentFolder = crumbs.mid(0, index + 1).join(kSeparator);
    state.rootFolderOnly = false;
    state.showVideoGrid = true;
    state.videoFilter = QStringLiteral("all");
    state.selectedVideoKeys.clear();
}

// Measures the whole library, regardless of source, folder, search or filter. Only metadata
// records count, so an embedded date does not raise the dates figure.
Health health(const VideosScreenState &state)
{
    Health h;
    h.videos = int(state.videos.size());
    for (const VideoFile &video : state.videos) {
        const auto it = state.metadataByPath.constFind(video.path);
        if (it == state.metadataByPath.cend())
            continue;
        h.people += it->people.isEmpty() ? 0 : 1;
        h.dates += it->approximateDate.isEmpty() ? 0 : 1;
        h.locations += it->location.isEmpty() ? 0 : 1;
        h.descriptions += it->description.isEmpty() ? 0 : 1;
    }
    h.peoplePercent = percentOf(h.people, h.videos);
    h.datesPercent = percentOf(h.dates, h.videos);
    h.locationsPercent = percentOf(h.locations, h.videos);
    h.descriptionsPercent = percentOf(h.descriptions, h.videos);
    // The mean of the four rounded percentages, each with equal weight: 50, 25, 0 and 100 give
    // 43.75 and so 44. Dividing by 4.0 avoids cutting off the fraction before rounding.
    h.overallPercent = int(
        std::lround((h.peoplePercent + h.datesPercent + h.locationsPercent + h.descriptionsPercent) / 4.0));
    return h;
}

// Each limit belongs to the better colour: green from 75, yellow from 45 and red below that.
QColor gaugeColor(int percent)
{
    if (percent >= 75)
        return QColor(0x8F, 0xCB, 0x78);
    if (percent >= 45)
        return QColor(0xE6, 0xC7, 0x66);
    return QColor(0xE2, 0x8A, 0x7A);
}

QHash<QString, int> sourceCounts(const VideosScreenState &state)
{
    QHash<QString, int> counts;
    for (const SqlRow &source : state.mediaSources) {
        const QString root = source.text(u"root_path").trimmed();
        // Sources are entered with 0 first, so one without videos still appears in the result.
        if (!root.isEmpty())
            counts.insert(root, 0);
    }
    for (const VideoFile &video : state.videos)
        ++counts[video.sourceRoot];
    return counts;
}

QString filterButtonText(const QString &filter)
{
    if (filter == QLatin1String("all"))
        return QStringLiteral("Filter");
    if (filter == QLatin1String("no_people"))
        return QStringLiteral("No People");
    if (filter == QLatin1String("no_date"))
        return QStringLiteral("No Date");
    if (filter == QLatin1String("no_location"))
        return QStringLiteral("No Location");
    // The fallback covers "no_description" along with any value not listed above.
    return QStringLiteral("No Description");
}

QString sortButtonText(const QString &sort)
{
    if (sort == QLatin1String("date_newest"))
        return QStringLiteral("Newest");
    if (sort == QLatin1String("date_oldest"))
        return QStringLiteral("Oldest");
    if (sort == QLatin1String("name_az"))
        return QStringLiteral("Name A–Z");
    if (sort == QLatin1String("name_za"))
        return QStringLiteral("Name Z–A");
    // Reached by "size_largest" and by any value not listed above.
    return QStringLiteral("Largest");
}

} // namespace video_browsing
