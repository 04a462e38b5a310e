#pragma once

#include "core/sql/sql_value.h"
#include "models/cofra_photo.h"
#include "models/photo_catalog_metadata.h"
#include "photo_library/photo_folders.h"
#include "photo_library/photo_library_types.h"
#include "photo_library/photo_list.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class PhotoLibraryState;
struct PhotoIndexSplice;
namespace photo_filtering_detail {
struct SearchPass;
}

// The visual half of the gallery search: the photos that look like a text query. The
// default asks the visual search index (which answers that its model is not installed
// where the model files are missing); tests hand in their own. Runs on a worker, one call
// per query; failures are thrown.
class PhotoVisualSearch {
public:
    virtual ~PhotoVisualSearch() = default;
    // The paths of the matches scoring at least minScore, best first.
    virtual QStringList searchPhotos(const QString &query, double minScore);
};

// The keys and texts of the gallery's sort, thumbnail-filter and folder-filter menus, and
// the location helpers the filters share with the catalog review.
namespace photo_filtering {

struct MenuEntry {
    QString key;
    QString menuText;
    QString buttonLabel;
};

// The six sorts in menu order ("Date: Newest First" ... "Location: Z–A").
const QList<MenuEntry> &sortEntries();
// The label of a sort key; any unknown key reads "Date: Newest First".
QString sortLabel(const QString &key);
// The nine thumbnail filters in menu order.
const QList<MenuEntry> &thumbnailFilterEntries();
// The button label of a thumbnail filter; an unknown key reads "Filter".
QString thumbnailFilterLabel(const QString &key);
// The five folder filters in menu order.
const QList<MenuEntry> &folderFilterEntries();
QString folderFilterLabel(const QString &key);

// The six dashboard filter names.
inline const QString kNeedsOrganization = QStringLiteral("Needs Organization");
inline const QString kNoPeople = QStringLiteral("No People");
inline const QString kNoDate = QStringLiteral("No Date");
inline const QString kNoLocation = QStringLiteral("No Location");
inline const QString kRecentlyAdded = QStringLiteral("Recently Added");
inline const QString kNoDescription = QStringLiteral("No Description");

// Both values with three decimals, joined by a comma: the key of the place-label cache.
QString friendlyGpsCoordinateKey(double latitude, double longitude);

} // namespace photo_filtering

// Which indexed photos the gallery shows and in which order: the source filter, the text
// and visual search, the dashboard filters, the folder scope, the folder and thumbnail
// filters and the six sorts, over the fields of the page state.
//
// The filtered list (search, source and dashboard filters, one photo per normalised path)
// is cached under a view key made of object identities and counts; whoever edits the
// catalog map, the hidden set or the index in place clears the cache
// (PhotoLibraryState::clearFilteredPhotos). The list in view is made anew after each
// rebuild; the cached list is never reordered. A search keystroke is the exception: its
// text narrows the last lists, or takes back those of a text typed before, and a long list
// is taken in order from the last sort of every photo.
//
// Search: each keystroke filters by text at once; 450 ms after the last keystroke the
// visual search runs on a worker. Every change of the text raises the visual generation,
// and an answer whose generation is no longer current (or that arrives after the page
// closed) is dropped.
//
// All methods run on the UI thread. A missing catalog record counts as empty metadata,
// and a path missing from a derived map is computed on the spot.
class PhotoFiltering {
public:
    explicit PhotoFiltering(PhotoLibraryState &state) : m_state(state) {}

    static constexpr qint64 kVisualSearchPauseMs = 450;
    static constexpr double kVisualMinScore = 0.24;

    // The catalog tests (record may be null).
    static bool hasConfirmedCatalogDate(const PhotoCatalogMetadata *record);
    bool hasConfirmedCatalogLocation(const PhotoCatalogMetadata *record, const QString &path) const;
    bool hasNoLocationInformation(const QString &path, const PhotoCatalogMetadata *record) const;
    static bool hasAnyCatalogData(const PhotoCatalogMetadata *record);

    // The most specific source holding the photo (the longest root), or null.
    const SqlRow *sourceForPhoto(const CofraPhoto &photo) const;
    bool matchesSelectedSource(const CofraPhoto &photo) const;
    // Source filter, search and dashboard filters.
    bool matchesSearch(const CofraPhoto &photo) const;
    bool matchesThumbnailFilter(const CofraPhoto &photo) const;

    QString currentPhotoViewCacheKey() const;
    // The photos passing search, source and dashboard filters, one per normalised path, in
    // index order; cached. The gallery keeps the list as index positions: the copy of the
    // photos is made for whoever asks for it here, and kept until the list changes.
    const QList<CofraPhoto> &filteredPhotos();
    // The filtered list made current; its stamp, raised whenever the list is made anew or a
    // photo joins or leaves it.
    quint64 filteredListStamp();
    // Each photo of the filtered list in order, without a copy of the list.
    void forEachFilteredPhoto(const std::function<void(const CofraPhoto &)> &visit);
    // The folder map of the filtered list, counted by the folder numbers of the index.
    photo_folders::FolderMap filteredFolderMap();
    // The filtered photos of the current folder scope, through the folder and thumbnail
    // filters, in the current sort. dedicatedGrid: the full photo grid is shown, so the top
    // level lists every folder.
    QList<CofraPhoto> filteredPhotosInCurrentFolder(bool dedicatedGrid);

    QList<CofraPhoto> sortedPhotos(const QList<CofraPhoto> &photos) const;
    int comparePhotosForCurrentSort(const CofraPhoto &a, const CofraPhoto &b) const;
    QDate catalogDateForSort(const CofraPhoto &photo) const;
    // The place shown for a catalog location: empty for blank text, the photo's place label
    // (or "GPS location available") for GPS values, else the cleaned label.
    QString displayLocationForPhoto(const CofraPhoto &photo, const QString &location) const;
    // The normalised path of a photo (from the derived map when it has one).
    QString normalizedPathFor(const CofraPhoto &photo) const;

    QString photoSortLabel() const { return photo_filtering::sortLabel(sortKey()); }
    QString thumbnailFilterLabel() const;
    // A choice of a sort menu: a different key is stored, the cache cleared and the page
    // rebuilt; the current key does nothing.
    void choosePhotoSort(const QString &key);
    // A choice of the thumbnail-filter menu (applied after the cache, which stays).
    void chooseThumbnailFilter(const QString &key);
    // A choice of the folder-filter menu.
    void chooseFolderFilter(const QString &key);

    // The search field's change handler: live text match, visual search after the pause.
    void onPhotoSearchChanged(const QString &text);
    // Enter in the search field: the text match only; a waiting visual search is cancelled.
    void submitPhotoSearch(const QString &text);
    // The clear button: no query, no visual results, any running visual search dropped.
    void clearPhotoSearch();

    // The page state calls it whenever the filtered list is cleared from outside: what was
    // edited in place may be in the per-photo index. The values taken from the model's
    // derived maps stay (the model names every path whose derived values it drops); those
    // worked out on the spot, and those of the paths the model names, are worked out again
    // when next asked for. A new index (or new derived maps) makes the whole index anew.
    void forgetPhotoIndex();

    // The per-photo index made away from the UI thread, for an index read on a worker.
    struct PhotoIndex;
    // What the making of a per-photo index reads besides the photos: the model's derived
    // maps as copied on the UI thread (the copies share them, and any later write to the
    // model's maps detaches them from the copies), and the change record's marks of when.
    struct IndexInputs {
        Utf8TextMap searchText;
        PathColumn<QString> sortName, normalizedPath;
        PathColumn<QDate> sortDate;
        quint64 builtAt = 0;           // the model's revision when the maps were copied
        quint64 derivedGeneration = 0; // and the generation of its derived maps
    };
    // The copies of the model's derived maps (UI thread), to hand to prepareIndex.
    IndexInputs indexInputs() const;
    // The per-photo index of photos with their hidden set, from the copied maps; safe on
    // any thread (it reads only its arguments). The photos the maps do not hold are worked
    // out on the UI thread when the index is first used; null when the maps hold too few
    // photos for that to pay (the index is then made on several threads at the first filter).
    static std::shared_ptr<PhotoIndex> prepareIndex(const QList<CofraPhoto> &photos, const PhotoPathSet &hidden,
                                                    const IndexInputs &inputs);
    // Puts a prepared index in place once its photos are the model's index (UI thread):
    // dropped when it was made for another list or from derived maps replaced since; the
    // paths the model changed since the maps were copied are worked out again when the
    // index is first used, as are those the maps did not hold.
    void adoptPreparedIndex(std::shared_ptr<PhotoIndex> prepared);

    // The folder map of photos when they are the filtered list as filteredPhotos() keeps
    // it: counted by the folder numbers of the index, without reading the photos' texts.
    // Nothing for any other list.
    std::optional<photo_folders::FolderMap> folderMapOf(const QList<CofraPhoto> &photos);

    // What the page's gallery shows: filteredPhotosInCurrentFolder as positions into the
    // index (no copy of the photos), kept until the view or the data changes
    // (forgetViewList) or patched per path (patchPaths).
    PhotoList photosInView(bool dedicatedGrid);
    void forgetViewList();
    // How many times a list of photos has been sorted (for tests of an idle page).
    quint64 sortsMade() const { return m_sortsMade; }
    // Records of these paths changed in place: their search texts, their place in the
    // filtered list and in the list in view are worked out again, nothing else. False
    // when the lists could not be patched and are made anew when next asked for.
    bool patchPaths(const PhotoPathSet &paths);

    // A few photos added to or taken out of the index are patched into the per-photo index,
    // the filtered list and the list in view in place; more than this and they are made anew.
    static constexpr qsizetype kMostSplicedPhotos = 64;
    // Called just before the model adds photos to or takes photos out of its index: notes
    // whether the per-photo index and the lists are the ones the current fields give (what
    // patchIndexSplice needs).
    void prepareIndexSplice();
    // The model added and took out the photos the splice names since prepareIndexSplice():
    // the per-photo index, the filtered list and the list in view are patched in place (the
    // photos added are placed where the filters and the sort put them). False when they
    // could not be: they are made anew when next asked for.
    bool patchIndexSplice(const PhotoIndexSplice &splice);

private:
    const PhotoCatalogMetadata *recordFor(const QString &path) const;
    const QString &sortKey() const;
    // The photo's lower-case search text as UTF-8.
    QByteArray searchTextFor(const CofraPhoto &photo, const PhotoCatalogMetadata *record) const;
    QString locationLabelsFor(const CofraPhoto &photo, const PhotoCatalogMetadata *record) const;
    bool passesDashboardFilters(const CofraPhoto &photo, const PhotoCatalogMetadata *record) const;
    bool passesFolderFilter(const CofraPhoto &photo, const PhotoCatalogMetadata *record) const;
    void searchVisualPhotos(const QString &query, int generation);
    bool anyPlaceLabel() const;
    // Whether the photo at index position i passes the hidden set, the source filter, the
    // search and the dashboard filters (the photo index must be current).
    bool passesList(qsizetype i, const photo_filtering_detail::SearchPass &pass, bool anyPlaceLabel) const;
    struct FolderScope {
        QString folder, prefix;
        bool everyFolder = false, folderFilter = false, thumbnailFilter = false;
    };
    FolderScope folderScope(bool dedicatedGrid) const;
    bool inFolderScope(const CofraPhoto &photo, const FolderScope &scope) const;
    // The index positions of the photos of the filtered list (whose index positions are
    // m_listPositions) in the folder scope, in the current sort.
    std::vector<quint32> sortedInScope(const FolderScope &scope);
    // The index positions of filteredPhotosInCurrentFolder.
    std::vector<quint32> inCurrentFolder(bool dedicatedGrid);
    QString viewListKey(bool dedicatedGrid) const;
    // The fields of the list in view besides the filtered list's key.
    QString viewFieldsKey(bool dedicatedGrid) const;
    // currentPhotoViewCacheKey with the given version of the visual results.
    QString viewCacheKey(const QString &visualVersion) const;
    QString photoIndexKey() const;
    // The index positions of the filtered list made current for the view key.
    void updateFilteredPositions();
    // The folder map of the filtered list (the index and the positions current).
    photo_folders::FolderMap folderMapOfPositions();
    // The index position of a path (-1: not indexed); notes paths listed twice.
    qsizetype indexPosition(const QString &path);
    // A change of the query or the visual results: the list is worked out anew,
    // the per-photo index stays.
    void dropCachedList();

public:
    // The search text, normalised path, hidden mark, sort-name rank and sort day of every indexed
    // photo, in index order, worked out once per index so that a keystroke reads arrays,
    // not maps, and a sort reuses the keys.
    using HashedPosition = std::pair<quint32, quint32>;
    struct PhotoIndex {
        QString key;                            // the photo-data key and the hidden set it was made for
        bool current = true;                    // false: forgotten, refreshed when next asked for
        const CofraPhoto *photosData = nullptr; // the index it was made for
        // The paths of the photos its values were worked out from: a photo edited in place
        // holds other strings. Their folders are read from the photos themselves, and kept
        // as the folder numbers below and, with the numbers, the address of each photo's
        // folder text then (a folder found elsewhere is compared with its number's text).
        std::vector<QString> filePaths;
        std::vector<const QChar *> folderTexts;
        // The file names: most are the tail of their path's own string, and only their
        // lengths are kept; the others (kNameKeptAside, as are names of that length or
        // longer) are kept in otherNames, which is empty while every name is such a tail.
        std::vector<quint16> nameLengths;
        std::vector<QString> otherNames;
        PhotoPathSet hiddenPaths; // the hidden set it was made for
        quint64 builtAt = 0;      // the model's revision when the values were last refreshed
        quint64 derivedGeneration = 0;
        std::vector<QByteArray> searchTexts; // lower case, UTF-8
        // The kinds of bytes each search text holds, one bit a kind (textMaskOf): a text
        // lacking a kind the query holds cannot contain it, and a query of one letter, digit
        // or space is answered by its bit alone.
        std::vector<quint64> textMasks;
        // The normalised paths: most equal the file path and are read from filePaths; the
        // others (otherPathKey set) are kept by file path in otherPathKeys.
        std::vector<char> otherPathKey;
        QHash<QString, QString> otherPathKeys;
        std::vector<char> hidden;
        // The place of each sort name among all of them (equal names share one), so that a
        // sort compares integers; worked out when a sort first needs them. The names
        // themselves are read from the derived map (or worked out) when ranked, not kept.
        std::vector<quint32> nameRanks;
        // The index positions in the order of their names (ties in index order), made with
        // the ranks: where a new name goes is found by a binary search.
        std::vector<quint32> nameOrder;
        bool nameRanksCurrent = false;
        // The folders of the index numbered once (folderLeaves: each photo's relative folder
        // as a leaf of folderTree, whose text is leafFolders' entry); made when a folder map
        // first needs them.
        std::vector<int> folderLeaves;
        std::optional<photo_folders::FolderTree> folderTree;
        QHash<QString, int> leafOfFolder; // relative folder -> its leaf
        QStringList leafFolders;          // leaf -> its relative folder
        bool foldersCurrent = false;
        std::vector<qint32> sortDays; // Julian days; kNoSortDay: no sort date
        // The place each photo sorts by in the location sorts, as a number into the place
        // keys (kNoPlace: no location; kPlaceOfCoordinates: coordinates, whose place name a
        // look-up may bring at any time, so it is read when sorted). Numbered when a location
        // sort first needs them and kept true per photo with its record, as the sort names are.
        struct Places {
            std::vector<qint32> ofPhoto;
            QStringList keys;                // number -> place key (trimmed, lower case)
            QHash<QString, qint32> numberOf; // place key -> number
            std::vector<quint32> ranks;      // number -> its place among the keys
            bool ranked = false;             // ranks holds every number
        };
        Places places;
        bool placesCurrent = false;
        // How each photo's values were had: kFromMaps (the derived maps), kWorkedOut (worked
        // out from its record on the UI thread, current until the model names its path as
        // changed) or kAwaiting (the maps missed it when the index was made on a worker:
        // worked out at the next refresh).
        std::vector<char> workedOut;
        // (hash of the file path, index position), sorted: a path's position is found by
        // its hash, then compared as text. Made on the first look-up; left empty while the
        // normalised paths' look-ups serve (sharesKeyHashes). Both halves are 32
        // bits: the texts are compared anyway, and the pairs take half the room.
        std::vector<HashedPosition> pathHashes;
        // (hash of the normalised path, index position), sorted: made with the duplicate check.
        std::vector<HashedPosition> pathKeyHashes;
        bool duplicatesChecked = false; // duplicates below is known
        bool duplicates = false;        // a path or a normalised path listed twice
    };

private:
    static constexpr char kFromMaps = 0;
    static constexpr char kWorkedOut = 1;
    static constexpr char kAwaiting = 2;
    const PhotoIndex &photoIndex();
    static constexpr qint32 kNoSortDay = std::numeric_limits<qint32>::min();
    // A sort date as a Julian day of the index (dates beyond what 32 bits hold are kept at
    // its ends).
    static qint32 sortDayOf(const QDate &day);
    // Sets the search text of position i and its mask; safe on several threads at once for
    // distinct positions.
    static void setSearchText(PhotoIndex &index, size_t i, QByteArray text);
    // The values of index position i, from the derived maps where they hold the path.
    void preparePhoto(PhotoIndex &index, qsizetype i) const;
    // The normalised path of index position i.
    static const QString &pathKeyAt(const PhotoIndex &index, size_t i)
    {
        if (!index.otherPathKey[i])
            return index.filePaths[i];
        const auto other = index.otherPathKeys.constFind(index.filePaths[i]);
        return other != index.otherPathKeys.constEnd() ? *other : index.filePaths[i];
    }
    // Sets the normalised path of position i (whose file path is set); safe on several
    // threads at once for distinct positions.
    static void setPathKey(PhotoIndex &index, size_t i, const QString &key);
    static constexpr quint16 kNameKeptAside = std::numeric_limits<quint16>::max();
    // Sets the file name of position i (whose file path is set); safe on several threads at
    // once for distinct positions once keepNamesAside has made room for the names of photos.
    static void setFileName(PhotoIndex &index, size_t i, const QString &name);
    // Makes room for names that are not the tails of their paths when photos have any.
    static void keepNamesAside(PhotoIndex &index, const QList<CofraPhoto> &photos);
    // The file name of position i.
    static QStringView fileNameAt(const PhotoIndex &index, size_t i);
    // Whether name is the very string position i's file name was set from (its file path
    // being the very string the index holds).
    static bool holdsFileName(const PhotoIndex &index, size_t i, const QString &name);
    // The position of a path in an index whose path hashes are made, or -1.
    static qsizetype findPosition(const PhotoIndex &index, const QString &path);
    // Makes the path hashes of an index if it has none (and needs them).
    static void hashPaths(PhotoIndex &index);
    // Whether every normalised path of the index is its file path and their look-ups are
    // made: they are then the look-ups of the file paths too.
    static bool sharesKeyHashes(const PhotoIndex &index)
    {
        return index.otherPathKeys.isEmpty() && index.pathKeyHashes.size() == index.filePaths.size();
    }
    // Takes photo i's values from the previous index if it holds the same photo unchanged;
    // true when it did. at: the previous position it was taken from, looked for first at
    // the hint (where the photo before it was found, one further), then at i, then by hash.
    bool reusePhoto(PhotoIndex &index, qsizetype i, const PhotoIndex &previous, const PhotoPathSet &changed,
                    qsizetype hint, qsizetype &at) const;
    // Notes whether two photos of the index share a normalised path (one path listed twice
    // is such a pair too).
    static void checkDuplicates(PhotoIndex &index);
    // The sort-name ranks of the index, worked out again when a name changed; nameAt gives
    // the sort name of a position (called on several threads at once).
    static const std::vector<quint32> &nameRanks(PhotoIndex &index, const std::function<QString(size_t)> &nameAt);
    // The sort name of index position i: the derived map's, else worked out from the photo.
    QString sortNameAt(size_t i) const;
    // Whether the name ranks of the index still hold with name as position i's sort name:
    // its neighbours in the name order compare with it as their ranks say. A refresh that
    // works out more photos again than this (and than a sixteenth of the index) ranks the
    // names anew instead.
    static constexpr qsizetype kMostCheckedRanks = 256;
    bool rankHolds(const PhotoIndex &index, size_t i, const QString &name) const;
    static constexpr qint32 kNoPlace = -1;
    static constexpr qint32 kPlaceOfCoordinates = -2;
    // The number of a place key (an empty key: kNoPlace), numbered when new.
    static qint32 placeNumber(PhotoIndex::Places &places, const QString &key);
    // The place number of a catalog location that names no coordinates, else
    // kPlaceOfCoordinates.
    static qint32 placeOfLocation(PhotoIndex::Places &places, const QString &location);
    // The places of the photos of the index, numbered anew when they are not current.
    void numberPlaces(PhotoIndex &index) const;
    static void rankPlaces(PhotoIndex::Places &places);
    // The folder numbers of the index (made for photos), made again when a photo's folder
    // changed.
    static const photo_folders::FolderTree &folderTree(PhotoIndex &index, const QList<CofraPhoto> &photos);
    // Whether the folder numbers of the index are made and hold for its photos as they are.
    static bool foldersNumbered(const PhotoIndex &index)
    {
        return index.foldersCurrent && index.folderTree && index.folderLeaves.size() == index.filePaths.size();
    }
    // Whether folder is the one position i was numbered with (true while the index has no
    // folder numbers: nothing of it was made from the folders then). sameList: folder is
    // the folder of photo i of the list the index was made for (its noted address serves).
    static bool holdsFolder(const PhotoIndex &index, size_t i, const QString &folder, bool sameList);
    // Notes the folder of position i as the one its values were worked out with (while
    // the index keeps the addresses).
    static void setFolder(PhotoIndex &index, size_t i, const QString &folder)
    {
        if (i < index.folderTexts.size())
            index.folderTexts[i] = folder.constData();
    }
    // The index brought up to date in place; false when it must be made anew.
    bool refreshPhotoIndex(const QString &key);

    PhotoLibraryState &m_state;
    std::optional<PhotoIndex> m_index;
    // The index the page had before another one was put in place, kept until the next is
    // made: the values of the photos it held whose paths, names and folders are the same
    // and that the model names as unchanged are taken from it, not read from the maps again.
    std::optional<PhotoIndex> m_previousIndex;
    // The index positions of the cached filtered list, for the key it was made under.
    std::vector<quint32> m_listPositions;
    std::optional<QString> m_listPositionsKey;
    quint64 m_listStamp = 0;
    struct ViewList {
        QString key;
        bool dedicatedGrid = false;
        // The index position of each photo in view, shared with the lists handed out (a
        // patch copies them first while a list handed out still holds them).
        std::shared_ptr<PhotoList::Positions> positions;
        // Positions that no list handed out shares, to be patched in place.
        PhotoList::Positions &own();
    };
    std::optional<ViewList> m_viewList;
    mutable quint64 m_sortsMade = 0;
    // The lists of the last few search texts, for the next keystroke: a text that holds the
    // last one filters its lists (in their order, without a sort), and a text typed before
    // (a backspace) takes its lists back. Only a keystroke's own rebuild keeps them; any
    // other rebuild, edit or new index lets them go.
    struct SearchStep {
        QString query;
        QString listKey;       // the filtered list's view key, less the visual results' version
        bool textOnly = false; // no visual matches in the lists
        std::vector<quint32> listPositions;
        std::optional<ViewList> view; // the list in view, when it was current
        FolderScope scope;            // the view's folder scope
        QString viewFields;           // and the view's fields (folder, filters, sort)
    };
    static constexpr size_t kSearchSteps = 8;
    std::vector<SearchStep> m_searchSteps; // the most recent last
    std::optional<ViewList> m_searchView;  // the list in view a keystroke made for its rebuild
    bool m_searchRebuild = false;          // a keystroke's rebuild is under way
    // The order of every photo of the index but the hidden ones in the current sort, kept
    // from the last sort of all of them; let go with the lists of the search texts.
    struct FullOrder {
        QString sort;
        qsizetype indexSize = 0;
        std::vector<quint32> order;
    };
    std::optional<FullOrder> m_fullOrder;
    // Lets go of the lists of the search texts and of the order of every photo.
    void forgetSearchSteps();
    // The lists as they are for the current query, when they can serve the next keystroke.
    std::optional<SearchStep> currentSearchStep();
    // Puts the lists for the new query in place from the steps (or from before, when the
    // new query holds its query); nothing when neither serves.
    void followSearchStep(std::optional<SearchStep> before);
    // What prepareIndexSplice() found.
    struct SpliceBase {
        int identity = 0;  // of the index the per-photo index was made for
        bool list = false; // the filtered list was current too
        bool view = false; // and the list in view
    };
    std::optional<SpliceBase> m_spliceBase;
    // Places a photo of the filtered list (index position i) in the list in view at the
    // place the current sort gives it, or takes it out when it is not shown (shown false,
    // or outside the scope); from: its place in the view now, -1 when not in it.
    void placeInView(ViewList &view, const CofraPhoto &photo, qsizetype i, qsizetype from, bool shown,
                     const FolderScope &scope);
    // The place in the view of the photo at index position i, or -1.
    static qsizetype viewPlaceOf(const ViewList &view, qsizetype i);
};
