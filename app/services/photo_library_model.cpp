#include "services/photo_library_model.h"

#include "core/async.h"
#include "core/diagnostics.h"
#include "core/heap_release.h"
#include "core/splice_in_place.h"
#include "database/database_helper.h"
#include "database/photo_metadata_store.h"

#include <algorithm>
#include <mutex>

std::shared_ptr<PhotoLibraryModel> PhotoLibraryModel::shared()
{
    static std::mutex mutex;
    static std::weak_ptr<PhotoLibraryModel> current;
    const std::lock_guard lock(mutex);
    std::shared_ptr<PhotoLibraryModel> model = current.lock();
    if (!model) {
        model = std::make_shared<PhotoLibraryModel>();
        current = model;
    }
    return model;
}

namespace {

// Maps of this many entries or more that the model replaces are destroyed on a worker:
// letting go of 100,000 texts takes the UI thread tens of milliseconds.
constexpr qsizetype kLetGoOnWorkerFrom = 4096;

template <typename Map>
void replaceMap(Map &field, Map next)
{
    Map old = std::exchange(field, std::move(next));
    if (old.size() >= kLetGoOnWorkerFrom)
        async::workerPool().start([old = std::move(old)] {});
}

} // namespace

PhotoLibraryModel::PhotoLibraryModel(QObject *parent) : QObject(parent)
{
    connect(&DatabaseHelper::instance().changes(), &CatalogChangeNotifier::changed, this, &PhotoLibraryModel::follow);
}

PhotoLibraryModel::~PhotoLibraryModel() = default;

const PhotoCatalogMetadata *PhotoLibraryModel::record(const QString &path) const
{
    const auto found = fields.catalogByPath.constFind(path);
    return found == fields.catalogByPath.constEnd() ? nullptr : &*found;
}

void PhotoLibraryModel::noteChanged(const QString &path)
{
    // The entry takes the text of its latest note, which is the text of what holds the path
    // now (the catalog map or the index put in place): a path first noted from a change
    // notice keeps no copy of its own once the field that named it has been replaced.
    const auto found = m_changedAt.find(path);
    if (found == m_changedAt.end()) {
        m_changedAt.insert(path, m_revision);
    } else if (found.key().constData() == path.constData()) {
        *found = m_revision;
    } else {
        m_changedAt.erase(found);
        m_changedAt.insert(path, m_revision);
    }
}

void PhotoLibraryModel::foldNamesChange()
{
    if (!m_namesChange)
        return;
    const NamesChange change = std::move(*m_namesChange);
    m_namesChange.reset();
    for (auto it = change.paths.constBegin(); it != change.paths.constEnd(); ++it) {
        quint64 &at = m_changedAt[it.key()];
        at = std::max(at, change.revision);
    }
}

template <typename Visit>
void PhotoLibraryModel::forBulkChangesSince(quint64 since, Visit visit) const
{
    const bool catalog = m_firstCatalogRevision > since;
    const auto notedAlready = [&](const QString &path) {
        const auto at = m_changedAt.constFind(path);
        return at != m_changedAt.constEnd() && *at > since;
    };
    if (catalog)
        for (auto it = fields.catalogByPath.constBegin(); it != fields.catalogByPath.constEnd(); ++it)
            if (!notedAlready(it.key()))
                visit(it.key());
    if (m_namesChange && m_namesChange->revision > since)
        for (auto it = m_namesChange->paths.constBegin(); it != m_namesChange->paths.constEnd(); ++it)
            if (!notedAlready(it.key()) && !(catalog && fields.catalogByPath.contains(it.key())))
                visit(it.key());
}

template <typename Map>
void PhotoLibraryModel::dropChangedSince(Map &map, quint64 builtAt) const
{
    for (auto it = m_changedAt.constBegin(); it != m_changedAt.constEnd(); ++it)
        if (it.value() > builtAt)
            map.remove(it.key());
    forBulkChangesSince(builtAt, [&map](const QString &path) { map.remove(path); });
}

void PhotoLibraryModel::dropDerived(const QString &path, bool everything)
{
    fields.searchTextByPath.remove(path);
    fields.sortDateByPath.remove(path);
    if (everything) {
        fields.sortNameByPath.remove(path);
        fields.normalizedPathByPath.remove(path);
    }
    noteChanged(path);
}

void PhotoLibraryModel::setPhotos(QList<CofraPhoto> photos)
{
    ++m_revision;
    const auto noteMoved = [this](const CofraPhoto &old, const CofraPhoto &photo) {
        if (old.fileName != photo.fileName || old.relativeFolder != photo.relativeFolder) {
            fields.searchTextByPath.remove(photo.filePath);
            fields.sortNameByPath.remove(photo.filePath);
            noteChanged(photo.filePath);
        }
    };
    // Both lists come in the index's order: the run of photos at the same places (all of
    // them after an unchanged rescan) is compared in step; only the rest is matched by path.
    const QList<CofraPhoto> &current = fields.indexedPhotos;
    const QList<CofraPhoto> &next = photos; // read only: the list may be shared with the caller's
    qsizetype same = 0;
    for (const qsizetype n = std::min(current.size(), next.size());
         same < n && current[same].filePath == next[same].filePath; ++same)
        noteMoved(current[same], next[same]);
    QHash<QString, const CofraPhoto *> before;
    before.reserve(current.size() - same);
    for (qsizetype i = same; i < current.size(); ++i)
        before.insert(current[i].filePath, &current[i]);
    for (qsizetype i = same; i < next.size(); ++i) {
        const CofraPhoto &photo = next[i];
        const auto old = before.constFind(photo.filePath);
        if (old == before.constEnd())
            continue;
        noteMoved(**old, photo);
        before.erase(old);
    }
    for (auto it = before.constBegin(); it != before.constEnd(); ++it)
        dropDerived(it.key(), true); // left the index
    fields.indexedPhotos = std::move(photos);
    ++fields.indexedPhotosIdentity;
    m_lastSplice.reset();
    m_hasPhotos = true;
    emit replaced();
}

void PhotoLibraryModel::setCatalog(PhotoCatalogByPath catalog)
{
    ++m_revision;
    PhotoCatalogByPath &current = fields.catalogByPath;
    // The map in place handed back (a copy that shares it): no record changed.
    const bool same = m_hasCatalog && current.isSharedWith(catalog);
    if (!same && current.isEmpty() && !catalog.isEmpty()) {
        // Every path is new: one change of them all (see m_firstCatalogRevision).
        m_firstCatalogRevision = m_revision;
        const auto dropFrom = [&catalog](auto &derived) {
            for (auto it = catalog.constBegin(); !derived.isEmpty() && it != catalog.constEnd(); ++it)
                derived.remove(it.key());
        };
        dropFrom(fields.searchTextByPath);
        dropFrom(fields.sortDateByPath);
        replaceMap(current, std::move(catalog));
        ++fields.catalogByPathIdentity;
        m_hasCatalog = true;
        emit replaced();
        return;
    }
    for (auto it = catalog.constBegin(); !same && it != catalog.constEnd(); ++it) {
        const auto old = current.constFind(it.key());
        if (old == current.constEnd() || !(*old == *it))
            dropDerived(it.key(), false);
    }
    for (auto it = current.constBegin(); !same && it != current.constEnd(); ++it)
        if (!catalog.contains(it.key()))
            dropDerived(it.key(), false);
    replaceMap(current, std::move(catalog));
    ++fields.catalogByPathIdentity;
    m_hasCatalog = true;
    emit replaced();
}

void PhotoLibraryModel::setFaceNames(PathColumn<QString> names)
{
    foldNamesChange();
    ++m_revision;
    PathColumn<QString> &current = fields.faceNamesByPath;
    for (auto it = names.constBegin(); it != names.constEnd(); ++it)
        if (current.value(it.key()) != *it) {
            fields.searchTextByPath.remove(it.key());
            noteChanged(it.key());
        }
    for (auto it = current.constBegin(); it != current.constEnd(); ++it)
        if (!names.contains(it.key())) {
            fields.searchTextByPath.remove(it.key());
            noteChanged(it.key());
        }
    current = std::move(names);
    ++fields.faceNamesIdentity;
    emit replaced();
}

void PhotoLibraryModel::setFaceNames(PathColumn<QString> names, Utf8TextMap searchText, quint64 builtAt)
{
    // The texts lose what changed after builtAt, before the new names count as changes:
    // the texts hold those names already.
    dropChangedSince(searchText, builtAt);
    foldNamesChange();
    ++m_revision;
    PathColumn<QString> &current = fields.faceNamesByPath;
    if (current.isEmpty()) {
        m_namesChange = NamesChange{m_revision, names};
    } else {
        for (auto it = names.constBegin(); it != names.constEnd(); ++it)
            if (current.value(it.key()) != *it)
                noteChanged(it.key());
        for (auto it = current.constBegin(); it != current.constEnd(); ++it)
            if (!names.contains(it.key()))
                noteChanged(it.key());
    }
    current = std::move(names);
    ++fields.faceNamesIdentity;
    ++m_derivedGeneration;
    replaceMap(fields.searchTextByPath, std::move(searchText));
    emit replaced();
}

QStringList PhotoLibraryModel::pathsChangedSince(quint64 since) const
{
    QStringList paths;
    for (auto it = m_changedAt.constBegin(); it != m_changedAt.constEnd(); ++it)
        if (it.value() > since)
            paths.append(it.key());
    forBulkChangesSince(since, [&paths](const QString &path) { paths.append(path); });
    return paths;
}

void PhotoLibraryModel::setDerivedMaps(PhotoDerivedMaps derived, quint64 builtAt)
{
    ++m_derivedGeneration;
    const auto drop = [&derived](const QString &path) {
        derived.searchText.remove(path);
        derived.sortDate.remove(path);
        derived.sortName.remove(path);
        derived.normalizedPath.remove(path);
    };
    for (auto it = m_changedAt.constBegin(); it != m_changedAt.constEnd(); ++it)
        if (it.value() > builtAt)
            drop(it.key());
    forBulkChangesSince(builtAt, drop);
    replaceMap(fields.searchTextByPath, std::move(derived.searchText));
    replaceMap(fields.sortDateByPath, std::move(derived.sortDate));
    replaceMap(fields.sortNameByPath, std::move(derived.sortName));
    replaceMap(fields.normalizedPathByPath, std::move(derived.normalizedPath));
}

void PhotoLibraryModel::setSearchText(Utf8TextMap searchText, quint64 builtAt)
{
    ++m_derivedGeneration;
    dropChangedSince(searchText, builtAt);
    replaceMap(fields.searchTextByPath, std::move(searchText));
}

void PhotoLibraryModel::updateRecords(const QList<PhotoCatalogMetadata> &records, const QStringList &removed)
{
    ++m_revision;
    PhotoPathSet changed;
    for (const PhotoCatalogMetadata &record : records) {
        // Read without writing first: while a pass shares the map, a write copies all of it
        // (22 MB at 100,000 photos), and most records a backlog pass brings are unchanged.
        const auto stored = fields.catalogByPath.constFind(record.filePath);
        if (stored != fields.catalogByPath.constEnd() && *stored == record)
            continue;
        auto old = fields.catalogByPath.find(record.filePath);
        if (old != fields.catalogByPath.end()) {
            *old = record;
        } else {
            fields.catalogByPath.insert(record.filePath, record);
        }
        dropDerived(record.filePath, false);
        changed.insert(record.filePath);
    }
    for (const QString &path : removed)
        if (fields.catalogByPath.contains(path) && fields.catalogByPath.remove(path)) {
            dropDerived(path, false);
            changed.insert(path);
        }
    if (!changed.isEmpty())
        emit recordsChanged(changed);
}

namespace {

uchar asciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? uchar(c - 'A' + 'a') : uchar(c);
}

// SQLite's NOCASE order: UTF-8 bytes compared with ASCII letters folded to lower case.
int compareNoCase(const QByteArray &a, const QByteArray &b)
{
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const uchar x = asciiLower(a[i]);
        const uchar y = asciiLower(b[i]);
        if (x != y)
            return int(x) - int(y);
    }
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

// The order of the index as the catalog reads it: file name, then path.
bool indexOrderLess(const CofraPhoto &a, const CofraPhoto &b)
{
    const int byName = compareNoCase(a.fileName.toUtf8(), b.fileName.toUtf8());
    return byName != 0 ? byName < 0 : compareNoCase(a.filePath.toUtf8(), b.filePath.toUtf8()) < 0;
}

} // namespace

bool PhotoLibraryModel::updatePhotos(const QList<CofraPhoto> &rows, const QStringList &removed)
{
    QList<CofraPhoto> &photos = fields.indexedPhotos;
    // Where each path asked about stands in the index (-1: not in it).
    QHash<QString, qsizetype> at;
    for (const CofraPhoto &row : rows)
        at.insert(row.filePath, -1);
    for (const QString &path : removed)
        at.insert(path, -1);
    if (at.isEmpty())
        return true;
    const QStringList asked = at.keys();
    qsizetype found = 0;
    for (qsizetype i = 0; i < photos.size() && found < at.size(); ++i) {
        const QString &path = std::as_const(photos)[i].filePath;
        // A few paths are compared one by one, lengths first: cheaper than hashing every path
        // of the index.
        const bool wanted = asked.size() <= 16 ? std::any_of(asked.cbegin(), asked.cend(),
                                                             [&path](const QString &one) { return one == path; })
                                               : at.contains(path);
        if (wanted && at.value(path) < 0) {
            at.insert(path, i);
            ++found;
        }
    }

    bool inPlace = true;
    for (const QString &path : removed)
        inPlace = inPlace && at.value(path) < 0; // nothing to remove
    for (const CofraPhoto &row : rows) {
        const qsizetype i = at.value(row.filePath);
        const CofraPhoto *old = i < 0 ? nullptr : &std::as_const(photos)[i];
        inPlace = inPlace && old && old->fileName == row.fileName && old->extension == row.extension
                  && old->relativeFolder == row.relativeFolder;
    }

    if (inPlace) {
        ++m_revision;
        PhotoPathSet changed;
        for (const CofraPhoto &row : rows) {
            const qsizetype i = at.value(row.filePath);
            if (std::as_const(photos)[i] == row)
                continue;
            photos[i] = row;
            dropDerived(row.filePath, true);
            changed.insert(row.filePath);
        }
        if (!changed.isEmpty())
            emit recordsChanged(changed);
        return true;
    }

    // The rows in index order, each placed where a binary search of the current index (which
    // is in that order) puts it: a few comparisons per row, none per photo of the index.
    std::vector<std::pair<qsizetype, const CofraPhoto *>> placed; // before which photo, the row
    placed.reserve(size_t(rows.size()));
    for (const CofraPhoto &row : rows) {
        const QByteArray name = row.fileName.toUtf8();
        const QByteArray path = row.filePath.toUtf8();
        qsizetype low = 0, high = photos.size();
        while (low < high) {
            const qsizetype middle = (low + high) / 2;
            const CofraPhoto &photo = std::as_const(photos)[middle];
            const int byName = compareNoCase(name, photo.fileName.toUtf8());
            const bool rowFirst = byName != 0 ? byName < 0 : compareNoCase(path, photo.filePath.toUtf8()) < 0;
            if (rowFirst)
                high = middle;
            else
                low = middle + 1;
        }
        placed.emplace_back(low, &row);
    }
    std::stable_sort(placed.begin(), placed.end(), [](const auto &a, const auto &b) {
        return a.first != b.first ? a.first < b.first : indexOrderLess(*a.second, *b.second);
    });
    std::vector<char> taken(size_t(photos.size()), 0); // the photos the rows replace or that leave
    for (auto it = at.cbegin(); it != at.cend(); ++it)
        if (*it >= 0)
            taken[size_t(*it)] = 1;
    PhotoIndexSplice splice;
    splice.identityBefore = fields.indexedPhotosIdentity;
    for (qsizetype i = 0; i < photos.size(); ++i)
        if (taken[size_t(i)])
            splice.removed.push_back(i);
    // Each row's place in the new index: the photos kept before the photo it goes before,
    // and the rows before it.
    {
        size_t gone = 0;
        for (size_t k = 0; k < placed.size(); ++k) {
            while (gone < splice.removed.size() && splice.removed[gone] < placed[k].first)
                ++gone;
            splice.inserted.push_back(placed[k].first - qsizetype(gone) + qsizetype(k));
        }
    }
    // The index is changed in place (a list shared with someone else is copied first): the
    // photos after the first change move once, none is copied.
    splice_in_place::apply(photos, splice.removed, splice.inserted);
    for (size_t k = 0; k < placed.size(); ++k)
        photos[splice.inserted[k]] = *placed[k].second;

    // Put in place as setPhotos() would, with the photos that changed known already.
    ++m_revision;
    for (auto it = at.cbegin(); it != at.cend(); ++it)
        dropDerived(it.key(), true);
    ++fields.indexedPhotosIdentity;
    splice.identityAfter = fields.indexedPhotosIdentity;
    m_lastSplice = std::move(splice);
    m_hasPhotos = true;
    emit replaced();
    return false;
}

void PhotoLibraryModel::reloadCatalog()
{
    const int generation = ++m_catalogGeneration;
    m_wholeReloadUnderWay = true;
    m_keysSinceWholeReload.clear();
    async::run(
        this,
        [photos = fields.indexedPhotos] {
            return PhotoMetadataStore(DatabaseHelper::instance()).getAllPhotoCatalogMetadataByPath(photos);
        },
        [this, generation](PhotoCatalogByPath catalog) {
            if (generation != m_catalogGeneration)
                return;
            m_wholeReloadUnderWay = false;
            const bool large = catalog.size() >= kLargeReload;
            setCatalog(std::move(catalog));
            // The read's transient blocks and the replaced map are freed by now or soon.
            if (large)
                heap::releaseFreedMemorySoon();
            // Paths read on their own while this map was being read may be newer in the
            // catalog than in the map: they are read once more.
            const PhotoPathSet again = std::exchange(m_keysSinceWholeReload, {});
            reloadRecords(QStringList(again.cbegin(), again.cend()));
        },
        [this, generation](std::exception_ptr error) {
            if (generation == m_catalogGeneration) {
                m_wholeReloadUnderWay = false;
                m_keysSinceWholeReload.clear();
            }
            try {
                std::rethrow_exception(error);
            } catch (const std::exception &e) {
                diagnostics::print(QStringLiteral("PHOTO LIBRARY"),
                                   QStringLiteral("catalog reload failed: %1").arg(QString::fromUtf8(e.what())));
            } catch (...) {
            }
        });
}

void PhotoLibraryModel::reloadRecords(const QStringList &paths)
{
    if (paths.isEmpty())
        return;
    struct Read {
        QList<PhotoCatalogMetadata> records;
        QStringList removed;
    };
    const int generation = m_catalogGeneration;
    // Only a whole reload under way needs them again: kept otherwise, the paths of every
    // record read one by one (a metadata import of a whole library) would stay for good.
    if (m_wholeReloadUnderWay)
        for (const QString &path : paths)
            m_keysSinceWholeReload.insert(path);
    async::run(
        this,
        [paths, hold = m_recordReadHold] {
            Read read;
            PhotoMetadataStore store(DatabaseHelper::instance());
            for (const QString &path : paths) {
                PhotoCatalogMetadata record = store.getPhotoCatalogMetadata(path);
                if (record == PhotoCatalogMetadata(path))
                    read.removed.append(path); // no stored record (or an empty one)
                else
                    read.records.append(std::move(record));
            }
            if (hold)
                hold();
            return read;
        },
        [this, generation](Read read) {
            // A whole reload that started later has these records already, or newer ones.
            if (generation == m_catalogGeneration)
                updateRecords(read.records, read.removed);
        },
        [](std::exception_ptr error) {
            try {
                std::rethrow_exception(error);
            } catch (const std::exception &e) {
                diagnostics::print(QStringLiteral("PHOTO LIBRARY"),
                                   QStringLiteral("record reload failed: %1").arg(QString::fromUtf8(e.what())));
            } catch (...) {
            }
        });
}

void PhotoLibraryModel::follow(const CatalogChanges &changes)
{
    if (!m_hasCatalog)
        return;
    bool whole = false;
    for (const CatalogChange &change : changes)
        if (change.entity == CatalogEntity::PhotoMetadata && change.bulk)
            whole = true;
    const QSet<QString> keys = touchedKeys(changes, CatalogEntity::PhotoMetadata);
    if (whole || keys.size() > kMostRecordsReadOneByOne)
        reloadCatalog();
    else if (!keys.isEmpty())
        reloadRecords(QStringList(keys.cbegin(), keys.cend()));
}
