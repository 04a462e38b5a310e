#pragma once

#include "models/cofra_photo.h"
#include "models/photo_catalog_metadata.h"
#include "photo_library/photo_library_types.h"
#include "services/photo_library_model.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class PhotoLibraryState;

// The rules of the Locations workspace that need no page: sequences of file names, group
// keys and their labels, the raw-GPS label test and the catalog's place suggestions.
namespace photo_location_review {

inline const QString kNeeds = QStringLiteral("needs");
inline const QString kSuggested = QStringLiteral("suggested");
inline const QString kConfirmed = QStringLiteral("confirmed");
inline const QString kSortAz = QStringLiteral("az");
inline const QString kSortCount = QStringLiteral("count");

inline const QString kNeedsLocationGroup = QStringLiteral("Needs a location");
inline const QString kGpsGroup = QStringLiteral("GPS location available");
inline const QString kUngroupedGroup = QStringLiteral("Ungrouped · Needs a location");
inline const QString kSequencePrefix = QStringLiteral("Suggested sequence · ");

// True when a label is one of the GPS placeholders ("GPS location available", "Resolving GPS
// locations…") or looks like a GPS position (gps_text::looksLikeGpsLabel) rather than a place name.
bool isRawGpsLabel(const QString &text);

// The sequence key of a photo without a location: "<folder>|<base>" in lower case, for
// names such as "Beach_001.jpg" or "Trip 2019.jpg"; none for generic camera names
// ("IMG_0001"), bases shorter than 3 characters and names without a trailing number.
std::optional<QString> needsFilenameGroupKey(const CofraPhoto &photo);
// The shown name of a photo's sequence: "Beach", "Summer trip", or "Related photo sequence".
QString needsFilenameGroupLabel(const CofraPhoto &photo);

struct PhotoGroup {
    QString key;
    QList<CofraPhoto> photos;
};
// The sequences of at least two photos, in order of first appearance.
QList<PhotoGroup> needsSmartGroups(const QList<CofraPhoto> &photos);

// The label a group key is shown with: the sequence's name, "Ungrouped photos", or the key.
QString groupDisplayLabel(const QString &key);

struct LocationSuggestion {
    int count = 0;
    QString label;
    bool operator==(const LocationSuggestion &) const = default;
};

// The place names already used in the catalog (GPS texts left out), counted once per
// record by their lower-case, single-spaced form, each shown in its longest spelling.
// Built once per dialog; each keystroke only filters.
class LocationSuggestionIndex {
public:
    explicit LocationSuggestionIndex(const PhotoCatalogByPath &catalog);
    // At most 8: an exact match first, then labels that start with the query, then the
    // most used, then by label.
    QList<LocationSuggestion> suggestions(const QString &query) const;

private:
    struct Entry {
        int count = 0;
        QString label;
        QString lower;
    };
    QList<Entry> m_entries;
};

} // namespace photo_location_review

// The dialogs of the Locations workspace. Without the page's widgets every dialog closes
// without a result.
class PhotoLocationReviewPrompts {
public:
    virtual ~PhotoLocationReviewPrompts() = default;
    using Suggest = std::function<QList<photo_location_review::LocationSuggestion>(const QString &text)>;
    // "Change Photo Location" / "Change Location for <n> Photos": the trimmed text, or nothing.
    virtual std::optional<QString> askLocation(int count, const QString &initialText, const Suggest &suggest)
    {
        Q_UNUSED(count)
        Q_UNUSED(initialText)
        Q_UNUSED(suggest)
        return std::nullopt;
    }
    // "Remove assigned location?": true only for "Remove location".
    virtual bool confirmRemoval(const QString &fileName)
    {
        Q_UNUSED(fileName)
        return false;
    }
};

// What the workspace shows at one redraw.
struct PhotoLocationReviewView {
    int needsCount = 0;
    int suggestedCount = 0;
    int confirmedCount = 0;
    QList<photo_location_review::PhotoGroup> groups; // after the search, in display order
    int openIndex = -1;                              // the open group, -1 when there is none
    const photo_location_review::PhotoGroup *openGroup() const { return openIndex >= 0 ? &groups[openIndex] : nullptr; }
};

// The Locations workspace over the page state: it sorts every indexed photo into "needs",
// "suggested" and "confirmed", groups the chosen category by place label (photos without
// any location by file-name sequence), and gives a selection of photos one location,
// confirmed, in one save.
//
// A group edit puts the new records and confirmations in memory, saves the records and
// the confirmed set in one transaction, and then, in the background, places the photos on
// the map (one forward lookup for the whole edit), records each photo's first GPS position
// and a history row, and journals the change, pausing 1 ms after every 20 photos. A failed
// save puts the records and confirmations in memory back as they were.
//
// Moving the selection to the Photo Trash lends its paths to the gallery's selection for
// the trash's question only: whatever the answer, the gallery's selection is given back
// and the workspace's selection is emptied, so no later action works on photos that were
// only picked for the trash.
class PhotoLocationReview {
public:
    explicit PhotoLocationReview(PhotoLibraryState &state);
    ~PhotoLocationReview();

    void setPrompts(std::shared_ptr<PhotoLocationReviewPrompts> prompts);

    using Done = std::function<void()>;

    // Categorises and groups (at every redraw); sets the open group's photos as the
    // visible ones and queues at most 120 place-name lookups in "suggested".
    PhotoLocationReviewView buildWorkspace();

    QString locationReviewLabel(const CofraPhoto &photo) const;
    // "confirmed", "suggested" or "needs".
    QString category(const CofraPhoto &photo) const;

    // The top row.
    void setSearch(const QString &text);
    void setSort(const QString &sort);
    void setCategory(const QString &category);
    void openGroup(const QString &key);

    // The group's buttons.
    void toggleGroupSelection(const photo_location_review::PhotoGroup &group);
    // The paths "Edit Location (<k>)" edits, in group order.
    QStringList selectedPathsOf(const photo_location_review::PhotoGroup &group) const;
    // The dialog's starting text for a group's edit: its key unless it is no place name.
    QString groupEditInitialText(const QString &key) const;
    void editOpenGroupSelection(Done done = {});

    // Tile clicks: Shift extends from the anchor, Ctrl or Meta toggles, a plain click
    // selects the photo alone (or empties a selection of just that photo).
    void clickTile(const CofraPhoto &photo, Qt::KeyboardModifiers modifiers);
    // Keys of the grid: Ctrl+A / Meta+A and Escape; answers whether the key was used.
    bool handleGridKey(int key, Qt::KeyboardModifiers modifiers);
    // Tile location text: this photo alone, starting from its label.
    void editTileLocation(const CofraPhoto &photo, Done done = {});

    void editLocationReviewSelection(const QStringList &paths, const QString &initialText, Done done = {});
    void clearSingleLocationReviewPhoto(const CofraPhoto &photo, Done done = {});
    // "Move to Trash (<m>)" and the Delete key: the selected photos of every group.
    void moveSelectionToTrash(Done done = {});

    struct FollowUp {
        QStringList paths;
        QString label;
        QHash<QString, QString> previousLocations;
        QHash<QString, std::optional<PhotoMapPlacement>> previousPlacements;
    };
    void finishLocationBatchBackground(FollowUp followUp, Done done = {});

    // What the top row and the grid show: the search text, the sort, the category, the
    // tile a Shift click extends from, and the photos of the open group.
    const QString &searchText() const { return m_search; }
    const QString &sortOrder() const { return m_sort; }
    const QString &shownCategory() const { return m_category; }
    std::optional<int> anchorIndex() const { return m_anchorIndex; }
    const QList<CofraPhoto> &visiblePhotos() const { return m_visiblePhotos; }

    // The catalog's place names for a query (at most 8).
    QList<photo_location_review::LocationSuggestion> catalogLocationSuggestions(const QString &query) const;

    static constexpr int kFollowUpYieldEvery = 20;
    static constexpr int kLookupsPerRedraw = 120;
    static constexpr int kMessageMilliseconds = 4000;

private:
    struct FollowUpRun;
    void followUpStep(std::shared_ptr<FollowUpRun> run);
    void finishFollowUp(std::shared_ptr<FollowUpRun> run);
    PhotoCatalogMetadata newRecord(const QString &path, const QString &location) const;

    PhotoLibraryState &m_state;
    std::shared_ptr<PhotoLocationReviewPrompts> m_prompts;
    QString m_category = QStringLiteral("confirmed");
    QString m_sort = QStringLiteral("count");
    QString m_search;
    std::optional<int> m_anchorIndex;
    QList<CofraPhoto> m_visiblePhotos;
    std::optional<QString> m_openGroup;
    std::shared_ptr<int> m_life = std::make_shared<int>(0); // answers whether the review is still there
};
