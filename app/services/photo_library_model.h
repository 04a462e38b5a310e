#pragma once

#include "core/path_column.h"
#include "core/utf8_text_map.h"
#include "database/catalog_changes.h"
#include "models/cofra_photo.h"
#include "models/photo_catalog_map.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class DatabaseHelper;

using PhotoCatalogByPath = PhotoCatalogMap;
using PhotoPathSet = QSet<QString>;

// The per-photo values the gallery filters, searches and sorts by. A path without an entry
// is computed by the gallery itself, so any writer may empty these maps.
struct PhotoDerivedMaps {
    Utf8TextMap searchText;             // lower-case search text
    PathColumn<QString> sortName;       // lower-case file name
    PathColumn<QString> normalizedPath; // absolute, resolved, letter case by pathKey()
    PathColumn<QDate> sortDate;         // an invalid date: the photo has no sort date
};

// How one per-path update that added or took out photos changed the index: the positions
// (in the index before it) of the photos that left and those (in the index after it) of
// the rows that joined, each ascending. A row that replaced a photo of another name or
// folder counts as a photo that left and a row that joined.
struct PhotoIndexSplice {
    int identityBefore = 0; // the index's identity before the update
    int identityAfter = 0;  // and after it
    std::vector<qsizetype> removed;
    std::vector<qsizetype> inserted;
};

// The photo index, the catalog records by path and the maps derived from them, as the
// photo library model keeps them. Screens read these fields directly; they write them
// through the model's setters, which drop what is derived from the field they set.
struct PhotoCatalogFields {
    QList<CofraPhoto> indexedPhotos; // the photo index, in the catalog's order
    PhotoCatalogByPath catalogByPath;
    PathColumn<QString> faceNamesByPath; // identity names, space-separated
    Utf8TextMap searchTextByPath;        // lower-case search texts (with the identity names)
    PathColumn<QDate> sortDateByPath;
    PathColumn<QString> sortNameByPath;
    PathColumn<QString> normalizedPathByPath;
    PhotoPathSet recentlyAddedPaths; // "photo_recently_added_paths"
    // Object identities of the fields the photo-data key sees: raised whenever the field
    // gets a new object, kept when its contents change in place or per path.
    int indexedPhotosIdentity = 0;
    int catalogByPathIdentity = 0;
    int faceNamesIdentity = 0;
    int confirmedLocationsIdentity = 0;
    int recentlyAddedIdentity = 0;
    int hiddenMissingIdentity = 0; // of the photo page's hidden-missing paths
};

// The photo library as every screen of the process sees it: one model, shared by the
// photos page, the People screens and whoever else reads the index and the catalog
// records, so that an edit made on one screen is what the others show.
//
// Setters: each drops what is derived from the field it sets, and only for the paths
// whose value changed (a rescan that reads the same records back keeps every derived
// value). Whole replacements raise the field's identity; per-path updates keep it and
// announce the paths (recordsChanged), so that caches patch those paths only.
//
// Following the catalog: every committed change of catalog records (PhotoMetadata) is read
// back per path when the notice names its paths, or as a whole catalog map when it does
// not (or names very many), on a worker; the result is applied on the UI thread. The
// index is put in place by the photos page, which follows the changes of photos and
// sources (the rows a notice names through updatePhotos(), the whole index otherwise).
// Until a screen has put an index or a catalog map in place (loaded()), notices are
// ignored: there is nothing to keep true yet.
class PhotoLibraryModel : public QObject {
    Q_OBJECT
public:
    // The process's model: the same object for as long as anyone holds it (the shell holds
    // it for the life of the application; a test that lets go of it gets a fresh one).
    static std::shared_ptr<PhotoLibraryModel> shared();

    explicit PhotoLibraryModel(QObject *parent = nullptr);
    ~PhotoLibraryModel() override;

    // The fields. Writing them directly is for tests and for writers that keep the derived
    // maps true themselves, who name each path they wrote (noteWritten) so that caches of
    // per-photo values work it out again; everyone else uses the setters below.
    PhotoCatalogFields fields;
    void noteWritten(const QString &path)
    {
        ++m_revision;
        noteChanged(path);
    }

    const QList<CofraPhoto> &photos() const { return fields.indexedPhotos; }
    const PhotoCatalogByPath &catalog() const { return fields.catalogByPath; }
    const PhotoCatalogMetadata *record(const QString &path) const;
    bool hasPhotos() const { return m_hasPhotos; }
    bool hasCatalog() const { return m_hasCatalog; }

    // A new index: raises its identity; the search text and sort name of every photo whose
    // name or folder changed and every derived value of a photo that left go.
    void setPhotos(QList<CofraPhoto> photos);
    // A new catalog map: raises its identity; the search text and sort date of every path
    // whose record changed, appeared or went are dropped.
    void setCatalog(PhotoCatalogByPath catalog);
    // New identity names: raises their identity; the search text of each path whose names
    // changed is dropped.
    void setFaceNames(PathColumn<QString> names);
    // New identity names with the search texts that hold them already, the texts worked
    // out from the values of revision builtAt: as setFaceNames and then setSearchText,
    // without first dropping the texts that are replaced at once.
    void setFaceNames(PathColumn<QString> names, Utf8TextMap searchText, quint64 builtAt);
    // The derived maps worked out on a worker from the values of revision builtAt: put in
    // place, less the paths changed since then (those are worked out again on demand).
    void setDerivedMaps(PhotoDerivedMaps derived, quint64 builtAt);
    void setSearchText(Utf8TextMap searchText, quint64 builtAt);

    // Per-path updates: the records given replace those of their paths, the paths removed
    // lose theirs; the derived values of each path go; recordsChanged() names the paths
    // that really changed (nothing is announced when none did).
    void updateRecords(const QList<PhotoCatalogMetadata> &records, const QStringList &removed = {});

    // Per-path updates of the index: each row replaces the photo of its path, or joins the
    // index at its place in the index order (file name, then path, ASCII case-insensitive);
    // the paths removed leave it. When every row only replaces a photo of the same name,
    // extension and folder, the rows are replaced in place: their derived values go and
    // recordsChanged() names the photos that really changed (the index keeps its identity).
    // Otherwise (a photo added or removed, a name or folder changed) the index is made
    // anew from the current one with the rows applied, as setPhotos() makes it. Answers
    // whether the index was kept (true also when nothing changed).
    bool updatePhotos(const QList<CofraPhoto> &rows, const QStringList &removed = {});
    // What the last updatePhotos() that made the index anew added and took out; nothing
    // once the index was replaced in any other way (its identity is then another).
    const std::optional<PhotoIndexSplice> &lastIndexSplice() const { return m_lastSplice; }

    // A notice naming more records than this is followed by reading the whole map again.
    static constexpr qsizetype kMostRecordsReadOneByOne = 2000;
    // A whole reload of at least this many records gives the freed memory back afterwards.
    static constexpr qsizetype kLargeReload = 10000;

    // Counts every change; a worker that builds derived values notes it before it starts.
    quint64 revision() const { return m_revision; }
    // The paths whose derived values were dropped (or whose name, folder or identity names
    // changed) after revision `since`: what a cache of per-photo values prepared from the
    // derived maps at that revision works out again, and nothing else.
    QStringList pathsChangedSince(quint64 since) const;
    // Raised whenever the derived maps are put in place as a whole (setDerivedMaps,
    // setSearchText): per-photo values prepared from the earlier maps are all stale.
    quint64 derivedGeneration() const { return m_derivedGeneration; }

    // Reads the whole catalog map again (worker) and puts it in place.
    void reloadCatalog();
    // Reads the records of paths again (worker) and applies them per path.
    void reloadRecords(const QStringList &paths);
    // Test seam: runs on the worker of each later reloadRecords() once its records are read,
    // before they are handed back, so that a test can hold a read while others overtake it.
    void setRecordReadHoldForTesting(std::function<void()> hold) { m_recordReadHold = std::move(hold); }
    // Test seam: how many paths read one by one are kept to be read again after a whole
    // reload (none while no whole reload is under way).
    qsizetype pathsKeptForWholeReloadForTesting() const { return m_keysSinceWholeReload.size(); }

signals:
    // Records or index rows of these paths changed in place (identities kept).
    void recordsChanged(const PhotoPathSet &paths);
    // A field was replaced as a whole (its identity was raised).
    void replaced();

private:
    void follow(const CatalogChanges &changes);
    void dropDerived(const QString &path, bool everything);
    void noteChanged(const QString &path);

    bool m_hasPhotos = false;
    bool m_hasCatalog = false;
    quint64 m_revision = 0;
    quint64 m_derivedGeneration = 0;
    QHash<QString, quint64> m_changedAt; // path -> the revision of its last change
    // The first identity names of a visit change every path they name: those paths are
    // noted as one change (the names map, shared with the field) rather than path by path.
    struct NamesChange {
        quint64 revision = 0;
        PathColumn<QString> paths;
    };
    std::optional<NamesChange> m_namesChange;
    // The first catalog of a visit (put in place over an empty one) changes every path it
    // holds: noted as one change at this revision (0: none) rather than path by path. Each
    // path of the map in place was in that catalog or was noted on its own since (a record
    // added later), and each path that left it was noted when it left, so the paths of
    // that change are the map's own paths.
    quint64 m_firstCatalogRevision = 0;
    // Calls each path a change of the first catalog or the first names after `since` adds
    // to the paths noted one by one, once each.
    template <typename Visit>
    void forBulkChangesSince(quint64 since, Visit visit) const;
    void foldNamesChange();
    template <typename Map>
    void dropChangedSince(Map &map, quint64 builtAt) const;
    int m_catalogGeneration = 0;         // of the latest whole reload
    bool m_wholeReloadUnderWay = false;  // its read has not come back yet
    PhotoPathSet m_keysSinceWholeReload; // paths read on their own since it started (only while it is under way)
    std::function<void()> m_recordReadHold;
    std::optional<PhotoIndexSplice> m_lastSplice;
};
