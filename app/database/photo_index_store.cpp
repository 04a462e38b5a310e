#include "database/photo_index_store.h"

#include "core/clock.h"
#include "core/diagnostics.h"
#include "core/errors.h"
#include "core/paths.h"
#include "core/sql/sql_index_rebuild.h"
#include "core/sql/sql_many_rows.h"
#include "core/sql/sql_row_block.h"
#include "core/text_pool.h"
#include "database/catalog_changes.h"
#include "database/catalog_schema_photos.h"
#include "database/database_helper.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <future>
#include <iterator>

PhotoIndexStore DatabaseHelper::photoIndex()
{
    return PhotoIndexStore(*this);
}

namespace {

// The compared columns of one stored index row.
struct StoredPhoto {
    QString fileName;
    QString extension;
    qint64 fileSize = 0;
    qint64 modifiedMilliseconds = 0;
    QString relativeFolder;
};

bool sameAsStored(const CofraPhoto &photo, const StoredPhoto &stored)
{
    return photo.fileSize == stored.fileSize && photo.modifiedMilliseconds == stored.modifiedMilliseconds
           && photo.fileName == stored.fileName && photo.extension == stored.extension
           && photo.relativeFolder == stored.relativeFolder;
}

const QList<QByteArray> &indexTables()
{
    static const QList<QByteArray> tables{QByteArrayLiteral("indexed_photos"), QByteArrayLiteral("photo_source_files")};
    return tables;
}

QSet<QString> linkedPaths(SqlExecutor &db, qint64 sourceId)
{
    QSet<QString> paths;
    db.readRows(QStringLiteral("SELECT file_path FROM photo_source_files WHERE source_id = ?"), {sourceId},
                [&](const SqlCursor &row) {
                    QString path = row.text(0);
                    if (!path.isEmpty())
                        paths.insert(std::move(path));
                });
    return paths;
}

// The folder of path below root, with "/" between folders; nullopt when path is not below
// root.
std::optional<QString> relativeFolderBelow(const QString &root, const QString &path)
{
    QString base = root;
    while (base.size() > 1 && base.endsWith(u'/'))
        base.chop(1);
    const qsizetype slash = path.lastIndexOf(u'/');
    if (slash < 0)
        return std::nullopt;
    const QString folder = path.left(slash);
    if (paths::pathKey(folder) == paths::pathKey(base))
        return QString();
    const QString prefix = base + u'/';
    if (!paths::pathKey(folder).startsWith(paths::pathKey(prefix)))
        return std::nullopt;
    return folder.mid(prefix.size());
}

// A text whose plain order (UTF-16 units) is SQLite's NOCASE order of the original: its
// UTF-8 bytes with ASCII letters folded to lower case. UTF-16 units compare in the order of
// UTF-8 bytes once the surrogates are moved above the rest of the basic plane.
void appendNoCaseKey(QString &key, const QString &text)
{
    const qsizetype at = key.size();
    key.append(text);
    for (QChar *unit = key.data() + at, *end = key.data() + key.size(); unit != end; ++unit) {
        const char16_t u = unit->unicode();
        if (u >= u'A' && u <= u'Z')
            *unit = QChar(char16_t(u + (u'a' - u'A')));
        else if (u >= 0xD800)
            *unit = QChar(char16_t(u >= 0xE000 ? u - 0x800 : u + 0x2000));
    }
}

// A text unit as it orders in appendNoCaseKey's keys.
char16_t noCaseUnit(char16_t u)
{
    if (u >= u'A' && u <= u'Z')
        return char16_t(u + (u'a' - u'A'));
    if (u >= 0xD800)
        return char16_t(u >= 0xE000 ? u - 0x800 : u + 0x2000);
    return u;
}

// The order of two texts' appendNoCaseKey keys, without making them.
int compareNoCase(QStringView a, QStringView b)
{
    const qsizetype common = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < common; ++i) {
        const char16_t x = noCaseUnit(a[i].unicode()), y = noCaseUnit(b[i].unicode());
        if (x != y)
            return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// Whether a comes before b in the index's order (see getIndexedPhotos()). The keys join the
// name and the path with a NUL, which is below every unit a name holds, so a name that is the
// start of the other's comes first.
bool beforeInIndexOrder(const CofraPhoto &a, const CofraPhoto &b)
{
    if (const int order = compareNoCase(a.fileName, b.fileName))
        return order < 0;
    if (const int order = compareNoCase(a.filePath, b.filePath))
        return order < 0;
    return a.filePath < b.filePath; // equal but for ASCII case
}

// The photos by file name, then path (ASCII case-insensitive), as getIndexedPhotos() orders
// them.
QList<CofraPhoto> inIndexOrder(QList<CofraPhoto> photos)
{
    QList<CofraPhoto> sorted;
    sorted.reserve(photos.size());
    for (const qsizetype at : PhotoIndexStore::indexOrder(photos))
        sorted.append(std::move(photos[at]));
    return sorted;
}

// Whether a photo's texts read back from the catalog exactly as they are (text that is not
// well-formed UTF-16 is changed on its way into UTF-8).
bool readsBackUnchanged(const CofraPhoto &photo)
{
    return QStringView(photo.filePath).isValidUtf16() && QStringView(photo.fileName).isValidUtf16()
           && QStringView(photo.extension).isValidUtf16() && QStringView(photo.relativeFolder).isValidUtf16();
}

} // namespace

std::vector<qsizetype> PhotoIndexStore::indexOrder(const QList<CofraPhoto> &photos)
{
    // One key per photo, file name and path joined by a NUL (below every other unit), so
    // that each comparison is one plain comparison of two texts.
    std::vector<std::pair<QString, qsizetype>> keys(size_t(photos.size()));
    for (qsizetype i = 0; i < photos.size(); ++i) {
        QString &key = keys[size_t(i)].first;
        key.reserve(photos[i].fileName.size() + photos[i].filePath.size() + 1);
        appendNoCaseKey(key, photos[i].fileName);
        key.append(QChar(u'\0'));
        appendNoCaseKey(key, photos[i].filePath);
        keys[size_t(i)].second = i;
    }
    std::sort(keys.begin(), keys.end(), [&photos](const auto &a, const auto &b) {
        if (const int order = QStringView(a.first).compare(QStringView(b.first)))
            return order < 0;
        return photos[a.second].filePath < photos[b.second].filePath; // equal but for ASCII case
    });
    std::vector<qsizetype> order;
    order.reserve(keys.size());
    for (const auto &[key, at] : keys)
        order.push_back(at);
    return order;
}

QList<CofraPhoto> PhotoIndexStore::getIndexedPhotos()
{
    // Read in table order and sorted here: SQLite's sorter copies every row into records of
    // its own first, which costs more than the read at a hundred thousand photos.
    return inIndexOrder(readDecodedRows<CofraPhoto>(m_db, QStringLiteral("SELECT * FROM indexed_photos"), {},
                                                    [](const SqlCursor &row, TextPool &pool) {
                                                        return CofraPhoto::fromMap(row, pool);
                                                    }));
}

PhotoIndexSnapshot PhotoIndexStore::readIndexSnapshot()
{
    PhotoIndexSnapshot snapshot;
    // Taken first: a write between the reads moves the stamp the merge compares with.
    snapshot.stamp = m_db.tableStamp(indexTables());
    snapshot.photos = getIndexedPhotos();
    m_db.readRows(QStringLiteral("SELECT file_path, source_id FROM photo_source_files"), {},
                  [&](const SqlCursor &row) { snapshot.links.emplaceBack(row.text(0), row.integer(1)); });
    return snapshot;
}

QList<CofraPhoto> PhotoIndexStore::getIndexedPhotosByPaths(const QStringList &paths)
{
    constexpr qsizetype kChunk = 500; // bound values per statement
    QList<CofraPhoto> photos;
    for (qsizetype start = 0; start < paths.size(); start += kChunk) {
        const QStringList chunk = paths.mid(start, kChunk);
        SqlArgs args;
        for (const QString &path : chunk)
            args.append(path);
        photos += readDecodedRows<CofraPhoto>(
            m_db,
            QStringLiteral("SELECT * FROM indexed_photos WHERE file_path IN (%1)").arg(sqlPlaceholders(chunk.size())),
            args, [](const SqlCursor &row) { return CofraPhoto::fromMap(row); });
    }
    return photos;
}

SqlRows PhotoIndexStore::getPhotoSources()
{
    return m_db.rawQuery(QStringLiteral("SELECT * FROM photo_sources ORDER BY created_at_milliseconds ASC, id ASC"));
}

qint64 PhotoIndexStore::addPhotoSource(const QString &displayName, const QString &rootPath, const QString &sourceType)
{
    const QString root = rootPath.trimmed();
    const SqlRows existing = m_db.rawQuery(QStringLiteral("SELECT id FROM photo_sources WHERE root_path = ? LIMIT 1"),
                                           {root});
    if (!existing.isEmpty())
        return existing.first().integer(u"id");
    const qint64 id = m_db.insert(QStringLiteral("photo_sources"),
                                  {{QStringLiteral("source_type"), sourceType.trimmed()},
                                   {QStringLiteral("display_name"), displayName.trimmed()},
                                   {QStringLiteral("root_path"), root},
                                   {QStringLiteral("last_scan_milliseconds"), 0},
                                   {QStringLiteral("photo_count"), 0},
                                   {QStringLiteral("created_at_milliseconds"), Clock::milliseconds()}});
    return id;
}

PhotoIndexMergeResult PhotoIndexStore::replaceIndexedPhotosForSource(const QList<CofraPhoto> &photos, qint64 sourceId,
                                                                     const PhotoIndexSnapshot *start,
                                                                     const std::vector<qsizetype> *scanOrder,
                                                                     bool withPathSets)
{
    // Decide everything from one read of the links and one of the whole index, inside the
    // transaction that writes, so no other writer changes the rows between the read and
    // the write; an unchanged scan then writes nothing but the source's count and time.
    PhotoIndexMergeResult result;
    m_db.transaction([&](SqlExecutor &txn) {
        QHash<qint64, QString> roots;
        for (const SqlRow &row : txn.rawQuery(QStringLiteral("SELECT id, root_path FROM photo_sources")))
            roots.insert(row.integer(u"id"), row.text(u"root_path").trimmed());
        if (!roots.contains(sourceId)) {
            result.sourceMissing = true;
            return;
        }
        // The start's read holds while the index and the links are as it saw them: the stamp
        // is taken here, inside the writing transaction, before anything of it is written.
        const bool trusted = start && start->stamp && txn.tableStamp(indexTables()) == start->stamp;
        // Nested sources: a photo linked to another source keeps its folder relative to that
        // source, whichever of them was scanned last.
        QHash<QString, qint64> owners;
        if (trusted) {
            for (const auto &[path, owner] : start->links)
                if (owner != sourceId)
                    owners.insert(path, owner);
        } else {
            txn.readRows(QStringLiteral("SELECT file_path, source_id FROM photo_source_files WHERE source_id <> ?"),
                         {sourceId}, [&](const SqlCursor &row) { owners.insert(row.text(0), row.integer(1)); });
        }
        QList<CofraPhoto> owned;
        owned.reserve(photos.size());
        // The photos to merge, as they are written (with the owner's folder where another
        // source holds the link).
        QList<const CofraPhoto *> merged;
        merged.reserve(photos.size());
        for (const CofraPhoto &scannedPhoto : photos) {
            const CofraPhoto *photo = &scannedPhoto;
            if (!owners.isEmpty()) {
                if (const auto owner = owners.constFind(scannedPhoto.filePath); owner != owners.constEnd()) {
                    const std::optional<QString> folder = relativeFolderBelow(roots.value(*owner),
                                                                              scannedPhoto.filePath);
                    if (folder && *folder != scannedPhoto.relativeFolder) {
                        owned.append(scannedPhoto);
                        owned.last().relativeFolder = *folder;
                        photo = &owned.last();
                    }
                }
            }
            merged.append(photo);
        }

        // One entry per path, for the scan, the links and the stored rows alike: each path is
        // hashed and compared once per read instead of once per set it is looked up in, and a
        // stored row is compared with its scanned photo as it is read, without texts of its own.
        struct Entry {
            const CofraPhoto *photo = nullptr; // the first scanned photo of the path
            bool scanned = false;
            bool repeated = false; // the scan named the path more than once
            bool linked = false;
            bool indexed = false;
            bool unchanged = false; // the stored row equals the scanned photo
            bool written = false;
            qsizetype lastWritten = -1; // the scan position of its last write, for a repeated path
            bool linkWritten = false;   // its new link is among the rows to insert
        };
        QHash<QString, Entry> entries;
        QHash<QString, StoredPhoto> repeatedStored; // the stored rows of repeated paths
        entries.reserve(photos.size());
        qsizetype scannedCount = 0;
        for (const CofraPhoto *photo : std::as_const(merged)) {
            Entry &entry = entries[photo->filePath];
            if (entry.scanned) {
                entry.repeated = true;
                continue;
            }
            entry.scanned = true;
            entry.photo = photo;
            ++scannedCount;
        }
        if (trusted) {
            if (withPathSets)
                result.linkedPaths.reserve(start->links.size());
            for (const auto &[path, owner] : start->links) {
                if (owner == sourceId && !path.isEmpty()) {
                    if (withPathSets)
                        result.linkedPaths.insert(path);
                    entries[path].linked = true;
                }
            }
        } else {
            txn.readRows(QStringLiteral("SELECT file_path FROM photo_source_files WHERE source_id = ?"), {sourceId},
                         [&](const SqlCursor &row) {
                             QString path = row.text(0);
                             if (path.isEmpty())
                                 return;
                             Entry &entry = entries[path];
                             entry.linked = true;
                             if (withPathSets)
                                 result.linkedPaths.insert(std::move(path));
                         });
        }
        const auto storedRow = [&](const CofraPhoto &row) {
            if (row.filePath.isEmpty())
                return;
            Entry &entry = entries[row.filePath];
            entry.indexed = true;
            if (const CofraPhoto *photo = entry.photo)
                entry.unchanged = photo->fileSize == row.fileSize
                                  && photo->modifiedMilliseconds == row.modifiedMilliseconds
                                  && photo->fileName == row.fileName && photo->extension == row.extension
                                  && photo->relativeFolder == row.relativeFolder;
            if (entry.repeated)
                repeatedStored.insert(entry.photo->filePath, StoredPhoto{row.fileName, row.extension, row.fileSize,
                                                                         row.modifiedMilliseconds, row.relativeFolder});
        };
        if (trusted) {
            for (const CofraPhoto &row : start->photos)
                storedRow(row);
        } else {
            txn.readRows(QStringLiteral("SELECT file_path, file_name, extension, file_size, modified_milliseconds, "
                                        "relative_folder FROM indexed_photos"),
                         {}, [&](const SqlCursor &row) {
                             QString path = row.text(0);
                             if (path.isEmpty())
                                 return;
                             Entry &entry = entries[std::move(path)];
                             entry.indexed = true;
                             if (const CofraPhoto *photo = entry.photo) {
                                 entry.unchanged = photo->fileSize == row.integer(3)
                                                   && photo->modifiedMilliseconds == row.integer(4)
                                                   && row.textEquals(1, photo->fileName)
                                                   && row.textEquals(2, photo->extension)
                                                   && row.textEquals(5, photo->relativeFolder);
                             }
                             if (entry.repeated)
                                 repeatedStored.insert(entry.photo->filePath,
                                                       StoredPhoto{row.text(1), row.text(2), row.integer(3),
                                                                   row.integer(4), row.text(5)});
                         });
        }

        // Written in the scan's order: a source scan lists its photos in the order of their
        // paths, so the path index takes each new row at its end. The paths new to the index
        // go first (a fresh row replaces none), then the changed photos; a path the scan named
        // twice keeps the scan's order.
        QList<const CofraPhoto *> toWrite;
        QList<const CofraPhoto *> changed;
        QList<const CofraPhoto *> toLink;
        QList<const QString *> linkRows; // the paths of the new links, each once
        // Each scan position's place in toWrite (-1: not written), for the index after the merge.
        std::vector<qsizetype> writeOf(size_t(merged.size()), -1);
        std::vector<qsizetype> changedAt;
        for (qsizetype at = 0; at < merged.size(); ++at) {
            const CofraPhoto *photo = merged[at];
            Entry &entry = entries.find(photo->filePath).value();
            bool same = entry.unchanged;
            if (photo != entry.photo) {
                const auto stored = repeatedStored.constFind(photo->filePath);
                same = stored != repeatedStored.constEnd() && sameAsStored(*photo, *stored);
            }
            if (!entry.indexed && !entry.repeated) {
                writeOf[size_t(at)] = toWrite.size();
                toWrite.append(photo);
                entry.written = true;
            } else if (!entry.indexed || !same) {
                changedAt.push_back(at);
                changed.append(photo);
                entry.written = true;
                entry.lastWritten = at;
            }
            if (!entry.linked && !owners.contains(photo->filePath)) {
                toLink.append(photo);
                if (!entry.linkWritten) {
                    entry.linkWritten = true;
                    linkRows.append(&photo->filePath);
                }
            }
        }
        const qsizetype fresh = toWrite.size();
        toWrite.append(changed);
        for (size_t i = 0; i < changedAt.size(); ++i)
            writeOf[size_t(changedAt[i])] = fresh + qsizetype(i);
        // Every indexed photo below this source's root, whichever source holds its link: a
        // whole scan that did not see one finds it missing.
        const QString root = roots.value(sourceId);
        if (withPathSets)
            result.indexedBelowRoot.reserve(entries.size());
        qsizetype absent = 0;
        for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
            const Entry &entry = it.value();
            if (entry.linked && !entry.scanned)
                ++absent;
            if (entry.indexed && (entry.linked || relativeFolderBelow(root, it.key()))) {
                if (withPathSets)
                    result.indexedBelowRoot.insert(it.key());
                if (!entry.scanned)
                    result.missingBelowRoot.insert(it.key());
            }
        }
        const qsizetype photoCount = scannedCount + absent;

        if (absent > 0) {
            diagnostics::print(QStringLiteral("PHOTO SCAN"), QStringLiteral("retained %1 absent paths pending verified "
                                                                            "relocation or explicit review")
                                                                 .arg(absent));
        }
        // One statement text each, bound row by row in the transaction (the new photos and
        // links many rows to a statement): no row maps or statement lists are built for a
        // hundred thousand new photos.
        static const QStringList writeColumns{QStringLiteral("file_path"),
                                              QStringLiteral("file_name"),
                                              QStringLiteral("extension"),
                                              QStringLiteral("file_size"),
                                              QStringLiteral("modified_milliseconds"),
                                              QStringLiteral("relative_folder")};
        static const QString writeSql = SqlExecutor::insertSql(QStringLiteral("indexed_photos"), writeColumns,
                                                               ConflictAlgorithm::Replace);
        static const SqlManyRows writeRows(QStringLiteral("indexed_photos"), writeColumns, ConflictAlgorithm::Replace);
        static const SqlManyRows linkRowsInsert(QStringLiteral("photo_source_files"),
                                                {QStringLiteral("file_path"), QStringLiteral("source_id")},
                                                ConflictAlgorithm::Ignore);
        const auto write = [&](const CofraPhoto *photo) {
            return txn.rawInsert(writeSql, {photo->filePath, photo->fileName, photo->extension, photo->fileSize,
                                            photo->modifiedMilliseconds, photo->relativeFolder});
        };
        // The index after the merge, from the trusted start, is put together while the rows are
        // written: the start's rows less those rewritten, and the written rows in the index's
        // order (by the scan's order when the caller worked it out ahead), their ids set once
        // the writes gave them. Of a path written twice the last write stands.
        struct AfterParts {
            QList<CofraPhoto> kept;
            QList<CofraPhoto> added;
            std::vector<qsizetype> addedWrites; // each added row's place in toWrite
        };
        std::future<AfterParts> afterParts;
        if (trusted && !toWrite.isEmpty()) {
            afterParts = std::async(std::launch::async, [&] {
                AfterParts parts;
                parts.kept.reserve(start->photos.size());
                for (const CofraPhoto &row : start->photos) {
                    const auto entry = entries.constFind(row.filePath);
                    if (entry == entries.constEnd() || !entry->written)
                        parts.kept.append(row);
                }
                // Whether the photo at this scan position is its path's last write.
                const auto lastWriteAt = [&](qsizetype at) {
                    if (writeOf[size_t(at)] < 0)
                        return false;
                    if (writeOf[size_t(at)] < fresh)
                        return true; // a path the scan named once
                    return entries.constFind(merged.at(at)->filePath)->lastWritten == at;
                };
                TextPool pool;
                const auto add = [&](qsizetype at) {
                    const qsizetype i = writeOf[size_t(at)];
                    parts.added.append(*toWrite.at(i));
                    parts.added.last().shareTexts(pool);
                    parts.addedWrites.push_back(i);
                };
                parts.added.reserve(toWrite.size());
                parts.addedWrites.reserve(size_t(toWrite.size()));
                if (scanOrder && qsizetype(scanOrder->size()) == photos.size()) {
                    for (const qsizetype at : *scanOrder)
                        if (lastWriteAt(at))
                            add(at);
                } else {
                    for (qsizetype at = 0; at < merged.size(); ++at)
                        if (lastWriteAt(at))
                            add(at);
                    std::vector<qsizetype> sorted = PhotoIndexStore::indexOrder(parts.added);
                    QList<CofraPhoto> added;
                    std::vector<qsizetype> addedWrites;
                    added.reserve(parts.added.size());
                    addedWrites.reserve(sorted.size());
                    for (const qsizetype k : sorted) {
                        added.append(std::move(parts.added[k]));
                        addedWrites.push_back(parts.addedWrites[size_t(k)]);
                    }
                    parts.added = std::move(added);
                    parts.addedWrites = std::move(addedWrites);
                }
                return parts;
            });
        }
        // The new photos and the new links are announced in one notice, with the ids and paths
        // the row watch would have named row by row (a path new to the index replaces no row).
        QList<qint64> addedIds;
        QStringList addedPaths;
        std::vector<qint64> writtenIds(size_t(toWrite.size()), 0);
        txn.runUnwatched(indexTables(), [&] {
            addedIds.reserve(fresh);
            addedPaths.reserve(fresh + toLink.size());
            // A first scan's rows: the indexes by name and by folder are built again after them.
            const bool rebuildIndexes = sql_index_rebuild::pays(txn, QStringLiteral("indexed_photos"), fresh);
            if (rebuildIndexes)
                CatalogSchemaPhotos::dropIndexedPhotosIndexes(txn);
            const std::vector<qint64> freshIds = writeRows.insertWithIds(txn, fresh, [&](qsizetype i, SqlArgs &args) {
                const CofraPhoto &photo = *toWrite[i];
                args << photo.filePath << photo.fileName << photo.extension << photo.fileSize
                     << photo.modifiedMilliseconds << photo.relativeFolder;
            });
            for (qsizetype i = 0; i < fresh; ++i) {
                if (const qint64 id = freshIds[size_t(i)]; id > 0) {
                    writtenIds[size_t(i)] = id;
                    addedIds.append(id);
                    addedPaths.append(toWrite[i]->filePath);
                }
            }
            if (rebuildIndexes)
                CatalogSchemaPhotos::createIndexedPhotosIndexes(txn);
            // The new links. None of the paths is linked yet: their links were read in this
            // transaction, or the stamp shows that nothing wrote them since the start's read.
            linkRowsInsert.insert(txn, linkRows.size(),
                                  [&](qsizetype i, SqlArgs &args) { args << *linkRows[i] << sourceId; });
            for (const QString *path : std::as_const(linkRows))
                addedPaths.append(*path);
        });
        if (!addedPaths.isEmpty())
            recordCatalogChange(txn, CatalogEntity::Photo, CatalogChange::Kind::Added, std::move(addedIds),
                                std::move(addedPaths));
        // The row watch announces each changed photo (a replaced row, with its new id, as
        // changed).
        for (qsizetype i = fresh; i < toWrite.size(); ++i)
            writtenIds[size_t(i)] = write(toWrite[i]);
        txn.update(QStringLiteral("photo_sources"),
                   {{QStringLiteral("photo_count"), qint64(photoCount)},
                    {QStringLiteral("last_scan_milliseconds"), Clock::milliseconds()}},
                   QStringLiteral("id = ?"), {sourceId});
        result.written = toWrite.size();
        result.linked = toLink.size();
        if (withPathSets)
            for (const CofraPhoto *photo : std::as_const(toLink))
                result.linkedPaths.insert(photo->filePath);

        if (!trusted)
            return;
        if (toWrite.isEmpty()) {
            result.indexAfter = start->photos; // nothing was written to the index
            return;
        }
        AfterParts parts = afterParts.get();
        for (qsizetype i = 0; i < toWrite.size(); ++i)
            if (writtenIds[size_t(i)] <= 0 || !readsBackUnchanged(*toWrite[i]))
                return; // read again instead
        for (qsizetype k = 0; k < parts.added.size(); ++k)
            parts.added[k].id = writtenIds[parts.addedWrites[size_t(k)]];
        QList<CofraPhoto> after;
        after.reserve(parts.kept.size() + parts.added.size());
        std::merge(std::make_move_iterator(parts.kept.begin()), std::make_move_iterator(parts.kept.end()),
                   std::make_move_iterator(parts.added.begin()), std::make_move_iterator(parts.added.end()),
                   std::back_inserter(after), beforeInIndexOrder);
        result.indexAfter = std::move(after);
    });
    return result;
}

void PhotoIndexStore::removePhotoSource(qint64 sourceId)
{
    if (sourceId <= 0)
        throw ArgumentError(QStringLiteral("A valid photo source ID is required."));
    m_db.transaction([&](SqlExecutor &txn) {
        const QSet<QString> paths = linkedPaths(txn, sourceId);
        txn.rawDelete(QStringLiteral("DELETE FROM photo_source_files WHERE source_id = ?"), {sourceId});
        // A path is linked to one source only, so a photo that also lies below another
        // source's root is handed to that source (the most specific) instead of leaving
        // the index with this one.
        struct Root {
            qint64 id;
            QString prefix;
        };
        QList<Root> others;
        for (const SqlRow &row :
             txn.rawQuery(QStringLiteral("SELECT id, root_path FROM photo_sources WHERE id <> ?"), {sourceId})) {
            const QString root = row.text(u"root_path").trimmed();
            if (!root.isEmpty())
                others.append({row.integer(u"id"), paths::pathKey(root) + QLatin1Char('/')});
        }
        std::sort(others.begin(), others.end(),
                  [](const Root &a, const Root &b) { return a.prefix.size() > b.prefix.size(); });
        QSet<qint64> receivers;
        for (const QString &path : paths) {
            const QString key = paths::pathKey(path);
            const auto holder = std::find_if(others.cbegin(), others.cend(),
                                             [&key](const Root &root) { return key.startsWith(root.prefix); });
            if (holder != others.cend()) {
                txn.insert(QStringLiteral("photo_source_files"),
                           {{QStringLiteral("file_path"), path}, {QStringLiteral("source_id"), holder->id}},
                           ConflictAlgorithm::Ignore);
                receivers.insert(holder->id);
                continue;
            }
            const SqlRows stillLinked = txn.rawQuery(
                QStringLiteral("SELECT 1 FROM photo_source_files WHERE file_path = ? LIMIT 1"), {path});
            if (stillLinked.isEmpty())
                txn.rawDelete(QStringLiteral("DELETE FROM indexed_photos WHERE file_path = ?"), {path});
        }
        for (qint64 receiver : std::as_const(receivers))
            txn.rawUpdate(QStringLiteral("UPDATE photo_sources SET photo_count = (SELECT COUNT(*) FROM "
                                         "photo_source_files WHERE source_id = ?) WHERE id = ?"),
                          {receiver, receiver});
        txn.rawDelete(QStringLiteral("DELETE FROM photo_sources WHERE id = ?"), {sourceId});
    });
}

bool PhotoIndexStore::removePhotoSourceByRootPath(const QString &rootPath)
{
    const QString wanted = rootPath.trimmed().toLower();
    if (wanted.isEmpty())
        return false;
    const SqlRows sources = getPhotoSources();
    for (const SqlRow &source : sources) {
        if (source.text(u"root_path").trimmed().toLower() != wanted)
            continue;
        const qint64 id = source.integer(u"id");
        if (id <= 0)
            continue;
        removePhotoSource(id);
        return true;
    }
    return false;
}

int PhotoIndexStore::pruneMissingIndexedPhotos()
{
    return 0;
}

int PhotoIndexStore::deleteIndexedPhotosByPath(const QStringList &paths)
{
    if (paths.isEmpty())
        return 0;
    return m_db.transaction([&](SqlExecutor &txn) {
        QStringList deleted;
        QSet<qint64> sources; // whose links went with the rows
        for (const QString &path : paths) {
            if (txn.rawDelete(QStringLiteral("DELETE FROM indexed_photos WHERE file_path = ?"), {path}) > 0)
                deleted.append(path);
            for (const SqlRow &link :
                 txn.rawQuery(QStringLiteral("SELECT source_id FROM photo_source_files WHERE file_path = ?"), {path}))
                sources.insert(link.integer(u"source_id"));
            txn.rawDelete(QStringLiteral("DELETE FROM photo_source_files WHERE file_path = ?"), {path});
        }
        for (qint64 source : std::as_const(sources))
            txn.rawUpdate(QStringLiteral("UPDATE photo_sources SET photo_count = (SELECT COUNT(*) FROM "
                                         "photo_source_files WHERE source_id = ?) WHERE id = ?"),
                          {source, source});
        if (!deleted.isEmpty())
            recordCatalogChange(txn, CatalogEntity::Photo, CatalogChange::Kind::Removed, {}, deleted);
        return int(deleted.size());
    });
}
