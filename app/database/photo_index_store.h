#pragma once

#include "core/sql/sql_executor.h"
#include "models/cofra_photo.h"

#include <QSet>

#include <vector>

// The photo index (indexed_photos) and the photo sources (photo_sources with their file
// links in photo_source_files).
//
// The scan merge never deletes the row of a photo whose file a scan did not find: the row
// stays so that a moved photo can be relinked later with all its catalog data. Removing
// a source removes its index rows and links, never a file on disk. A path is linked to
// at most one source; the source that linked it first keeps it.
//
// What one scan merge did: rows written (new or changed photos), paths newly linked to
// the source, and every path linked to the source afterwards (linkedPaths and
// indexedBelowRoot only when the merge was asked for them).
struct PhotoIndexMergeResult {
    qsizetype written = 0;
    qsizetype linked = 0;
    QSet<QString> linkedPaths;
    // The indexed photos below the source's root or linked to it, whichever source holds
    // their link (nested sources).
    QSet<QString> indexedBelowRoot;
    // Those of them that this scan did not see.
    QSet<QString> missingBelowRoot;
    // The source was removed while it was scanned: nothing was written.
    bool sourceMissing = false;
    // When the merge trusted the start's read: the index as getIndexedPhotos() reads it right
    // after the merge (the start's rows less those rewritten, and every written row with its
    // new id), so that the caller need not read it again.
    std::optional<QList<CofraPhoto>> indexAfter;

    bool changedIndex() const { return written > 0 || linked > 0; }
};

// The index and the sources' links as a scan reads them at its start. The merge trusts them
// instead of reading again when the stamp shows that nothing wrote either table since.
struct PhotoIndexSnapshot {
    QList<CofraPhoto> photos;                // as getIndexedPhotos() orders them
    QList<std::pair<QString, qint64>> links; // path and source id of every link
    std::optional<SqlTableStamp> stamp;      // taken before the reads
};

// Holds only the executor it was made over; synchronous and thread-safe like it.
class PhotoIndexStore {
public:
    explicit PhotoIndexStore(SqlExecutor &db) : m_db(db) {}

    // Every indexed photo by file name, then path (ASCII case-insensitive).
    QList<CofraPhoto> getIndexedPhotos();
    // The index and every link, with the stamp of their tables.
    PhotoIndexSnapshot readIndexSnapshot();
    // The indexed photos of these paths (exact text), in no set order; a path without a
    // row is left out. Read 500 paths per statement.
    QList<CofraPhoto> getIndexedPhotosByPaths(const QStringList &paths);
    // Every source row (id, source_type, display_name, root_path, last_scan_milliseconds,
    // photo_count, created_at_milliseconds), oldest first.
    SqlRows getPhotoSources();
    // The id of the source with exactly this root path (after trimming; letter case
    // counts), or of a new source made from the trimmed arguments.
    qint64 addPhotoSource(const QString &displayName, const QString &rootPath, const QString &sourceType);
    // Merges one scan of one source into the index: writes new and changed photos only,
    // links new paths to the source and updates its count and scan time, in one
    // transaction. Paths of the source that the scan missed are kept. A source that no
    // longer exists (removed during its scan) gets nothing: sourceMissing is set.
    // With a snapshot from the scan's start, its rows stand in for a second read of the index
    // and the links when no one wrote those tables since it was taken.
    // scanOrder, when given, holds the positions of photos in the index's order (indexOrder()),
    // worked out ahead so that the index after the merge is put in order without a sort.
    // withPathSets fills the result's linkedPaths and indexedBelowRoot (a scan needs neither).
    PhotoIndexMergeResult replaceIndexedPhotosForSource(const QList<CofraPhoto> &photos, qint64 sourceId,
                                                        const PhotoIndexSnapshot *start = nullptr,
                                                        const std::vector<qsizetype> *scanOrder = nullptr,
                                                        bool withPathSets = true);
    // The positions of the photos in the order of getIndexedPhotos(): by file name, then path
    // (ASCII case-insensitive, as SQLite's NOCASE).
    static std::vector<qsizetype> indexOrder(const QList<CofraPhoto> &photos);
    // Removes the source, its links and the index rows no other source holds, in one
    // transaction; a photo that lies below another source's root is linked to that source
    // (the most specific) and stays indexed. Catalog records, faces and files stay. An id
    // of 0 or less raises an ArgumentError.
    void removePhotoSource(qint64 sourceId);
    // Removes the first source whose root path matches ignoring case and surrounding
    // spaces; false when none matches or the argument is blank.
    bool removePhotoSourceByRootPath(const QString &rootPath);
    // Keeps photos whose files vanished for relocation or review: changes nothing.
    int pruneMissingIndexedPhotos();
    // Takes the paths (exact text) out of the index in one transaction: their indexed_photos
    // rows and their photo_source_files links, the photo counts of the sources that held
    // them following; nothing else of the photos is touched. The indexed rows deleted.
    int deleteIndexedPhotosByPath(const QStringList &paths);

private:
    SqlExecutor &m_db;
};
