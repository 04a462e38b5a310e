/*
 * Moves photo files in and out of a trash folder and keeps a JSON manifest of where they came
 * from. Files move on disk first, and the manifest follows. Recording or removing an entry takes
 * the manifest's lock, lists the current entries through listingLocked, edits that list and writes
 * it whole through writeLocked. Both read the manifest afresh through readManifest, whose state
 * decides whether the folder stands in for it and whether it may be overwritten. The locks and the
 * two test hooks belong to the process, not to one store.
 */
#include "screens/photos/photo_trash_store.h"

#include "core/errors.h"
#include "core/json.h"
#include "core/paths.h"
#include "core/standard_folders.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QSaveFile>

#include <algorithm>
#include <memory>
#include <mutex>

namespace {

std::function<bool(const QString &, const QString &)> &renameHook()
{
    static std::function<bool(const QString &, const QString &)> hook;
    return hook;
}

std::function<void(const QString &)> &copyHook()
{
    static std::function<void(const QString &)> hook;
    return hook;
}

// One lock per manifest file, for the whole process.
QMutex &manifestLock(const QString &manifest)
{
    static QMutex guard;
    static QHash<QString, std::shared_ptr<QMutex>> locks;
    QMutexLocker locker(&guard);
    // The key is the cleaned path, so stores opened on the same folder share one mutex. guard
    // covers just this lookup and is released before the caller locks the result, which stays
    // valid because the mutex lives on the heap and its entry is not removed.
    std::shared_ptr<QMutex> &lock = locks[paths::pathKey(QDir::cleanPath(manifest))];
    if (!lock)
        lock = std::make_shared<QMutex>();
    return *lock;
}

qint64 nowMilliseconds()
{
    return QDateTime::currentMSecsSinceEpoch();
}

// An integer as stored: integers as they are, other numbers truncated, text parsed.
qint64 jsonInteger(const OrderedJson &value)
{
    if (value.is_number_integer())
        return value.get<qint64>();
    // 12.9 becomes 12, and the text " 42 " becomes 42. Text that is no integer, such as "4.5",
    // gives 0, which the listing treats as a recorded time, unlike -1.
    if (value.is_number())
        return qint64(value.get<double>());
    if (value.is_string()) {
        bool ok = false;
        const qint64 parsed = QString::fromStdString(value.get<std::string>()).trimmed().toLongLong(&ok);
        return ok ? parsed : 0;
    }
    return 0;
}

// A file that cannot be opened counts as different, so moveFile keeps the original when in doubt.
// Sizes are compared first; then both files are read in step, 1 MiB at a time, which keeps memory
// use flat for large files.
bool sameFiles(const QString &a, const QString &b)
{
    QFile first(a);
    QFile second(b);
    if (!first.open(QIODevice::ReadOnly) || !second.open(QIODevice::ReadOnly) || first.size() != second.size())
        return false;
    constexpr qint64 chunk = 1 << 20;
    while (!first.atEnd()) {
        if (first.read(chunk) != second.read(chunk))
            return false;
    }
    return second.atEnd();
}

void sortNewestFirst(PhotoTrashEntries &entries)
{
    // Stable, so entries with the same time keep the order they had in the manifest or the folder.
    std::stable_sort(entries.begin(), entries.end(), [](const PhotoTrashEntry &a, const PhotoTrashEntry &b) {
        return a.trashedAtMilliseconds > b.trashedAtMilliseconds;
    });
}

} // namespace

std::pair<QString, QString> photoTrashSplitName(const QString &fileName)
{
    // The extension keeps its dot, so the two parts joined give back the name: "a.tar.gz" splits
    // into "a.tar" and ".gz", and ".hidden" into "" and ".hidden".
    const qsizetype dot = fileName.lastIndexOf(u'.');
    if (dot < 0)
        return {fileName, QString()};
    return {fileName.left(dot), fileName.mid(dot)};
}

// The outcome of one manifest read. Missing and Undecodable let the Duplicate listing rebuild from
// the folder and write; Unreadable blocks writing, because the contents may still be good.
struct PhotoTrashStore::Read {
    enum class State { Missing, Readable, Undecodable, Unreadable };
    State state = State::Missing;
    PhotoTrashEntries elements; // in manifest order, bad elements skipped
};

PhotoTrashStore::PhotoTrashStore(Kind kind, QString dataRoot)
    : m_kind(kind), m_dataRoot(dataRoot.isEmpty() ? defaultDataRoot() : std::move(dataRoot))
{}

QString PhotoTrashStore::defaultDataRoot()
{
    return paths::join(StandardFolders::documents(), QStringLiteral("KeldmarkVeyra_CodeTest_Data"));
}

QString PhotoTrashStore::manifestName() const
{
    return m_kind == Kind::Photo ? QStringLiteral("photo_trash_manifest.json")
                                 : QStringLiteral("duplicate_trash_manifest.json");
}

// Both kinds of file lie among the trashed photos, so listings skip them and deleteTrashFile
// refuses them.
bool PhotoTrashStore::isManifestFile(const QString &fileName) const
{
    // The manifest and the unreadable manifests kept beside it.
    return fileName == manifestName() || fileName.startsWith(manifestName() + QStringLiteral(".unreadable-"));
}

QString PhotoTrashStore::directory() const
{
    const QString folder = paths::join(m_dataRoot, m_kind == Kind::Photo ? QStringLiteral("Photo Trash")
                                                                         : QStringLiteral("Duplicate Trash"));
    paths::ensureFolder(folder);
    return folder;
}

QString PhotoTrashStore::manifestFile() const
{
    return paths::join(directory(), manifestName());
}

// Takes no lock itself; listingLocked and writeLocked call it with the manifest's lock already
// held.
PhotoTrashStore::Read PhotoTrashStore::readManifest() const
{
    Read read;
    QFile file(manifestFile());
    if (!file.exists())
        return read;
    if (!file.open(QIODevice::ReadOnly)) {
        read.state = Read::State::Unreadable;
        return read;
    }
    const QByteArray bytes = file.readAll();
    // A read that breaks off midway would leave cut-off JSON that looks undecodable; checking the
    // error first keeps such a manifest from being replaced.
    if (file.error() != QFileDevice::NoError) {
        read.state = Read::State::Unreadable;
        return read;
    }
    // The last argument turns parse exceptions off, so bad input, an empty file included, comes
    // back as a discarded value.
    const OrderedJson decoded = OrderedJson::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    if (decoded.is_discarded() || !decoded.is_array()) {
        read.state = Read::State::Undecodable;
        return read;
    }
    read.state = Read::State::Readable;
    for (const OrderedJson &element : decoded) {
        if (!element.is_object())
            continue;
        // Only trash_path is required. An element without a usable original_path is kept with an
        // empty one.
        const auto path = element.find("trash_path");
        if (path == element.end() || !path->is_string())
            continue;
        PhotoTrashEntry entry;
        entry.trashPath = QString::fromStdString(path->get<std::string>());
        if (entry.trashPath.isEmpty())
            continue;
        if (const auto original = element.find("original_path"); original != element.end() && original->is_string())
            entry.originalPath = QString::fromStdString(original->get<std::string>());
        entry.trashedAtMilliseconds = -1; // "not recorded" until a value is found
        if (const auto at = element.find("trashed_at_milliseconds"); at != element.end() && !at->is_null())
            entry.trashedAtMilliseconds = jsonInteger(*at);
        read.elements.append(entry);
    }
    return read;
}

PhotoTrashEntries PhotoTrashStore::entries() const
{
    QMutexLocker locker(&manifestLock(manifestFile()));
    return listingLocked();
}

// The caller must hold the manifest's lock, which is not recursive, so calling entries() from here
// would deadlock. A Duplicate rebuild also writes the manifest under that same lock.
PhotoTrashEntries PhotoTrashStore::listingLocked() const
{
    const QString folder = directory();
    const Read read = readManifest();
    PhotoTrashEntries result;
    if (m_kind == Kind::Photo) {
        // Keyed by the exact path text. If the manifest names a path twice, the later element
        // wins.
        QHash<QString, PhotoTrashEntry> remembered;
        for (const PhotoTrashEntry &element : read.elements)
            remembered.insert(element.trashPath, element);
        // QDir::Time sorts by modification time, newest first. That order stands even where a
        // recorded trash time replaces the file time below.
        const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Time);
        for (const QFileInfo &info : files) {
            if (isManifestFile(info.fileName()))
                continue;
            PhotoTrashEntry entry;
            entry.trashPath = paths::join(folder, info.fileName());
            entry.trashedAtMilliseconds = info.lastModified().toMSecsSinceEpoch();
            if (const auto found = remembered.constFind(entry.trashPath); found != remembered.cend()) {
                entry.originalPath = found->originalPath;
                if (found->trashedAtMilliseconds >= 0)
                    entry.trashedAtMilliseconds = found->trashedAtMilliseconds;
            }
            result.append(entry);
        }
        return result; // already newest-modified first
    }

    // An empty array is readable too: it means an empty trash and does not trigger a rebuild.
    if (read.state == Read::State::Readable) {
        for (PhotoTrashEntry entry : read.elements) {
            // An unrecorded time (-1) becomes 0 and so sorts to the end.
            entry.trashedAtMilliseconds = std::max<qint64>(entry.trashedAtMilliseconds, 0);
            result.append(entry);
        }
        sortNewestFirst(result);
        return result;
    }
    // Rebuilt from the folder: every file with an empty original path and its file time.
    const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System
                                                           | QDir::NoSymLinks);
    for (const QFileInfo &info : files) {
        if (isManifestFile(info.fileName()))
            continue;
        const QDateTime modified = info.lastModified();
        result.append(
            {paths::join(folder, info.fileName()), QString(), modified.isValid() ? modified.toMSecsSinceEpoch() : 0});
    }
    sortNewestFirst(result);
    // After an Unreadable result writeLocked would throw, so the rebuilt list is returned without
    // being saved.
    if (read.state != Read::State::Unreadable)
        writeLocked(result);
    return result;
}

void PhotoTrashStore::writeEntries(const PhotoTrashEntries &entries) const
{
    QMutexLocker locker(&manifestLock(manifestFile()));
    writeLocked(entries);
}

// The caller must hold the lock. The manifest is read again just for its state, which decides
// whether it may be replaced and whether a copy must be kept first.
void PhotoTrashStore::writeLocked(const PhotoTrashEntries &entries) const
{
    const QString manifest = manifestFile();
    const Read read = readManifest();
    if (read.state == Read::State::Unreadable)
        throw StateError(QStringLiteral("The trash manifest %1 cannot be read; it was left as it is.").arg(manifest));
    if (read.state == Read::State::Undecodable) {
        const QString aside = manifest + QStringLiteral(".unreadable-")
                              + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
        // QFile::copy does not overwrite, so a name already taken fails as well, and the throw
        // comes before the manifest is touched.
        if (!QFile::copy(manifest, aside))
            throw StateError(QStringLiteral("Could not keep the unreadable trash manifest %1 aside.").arg(manifest));
    }
    OrderedJson list = OrderedJson::array();
    for (const PhotoTrashEntry &entry : entries) {
        OrderedJson element = OrderedJson::object();
        element["trash_path"] = entry.trashPath;
        element["original_path"] = entry.originalPath;
        element["trashed_at_milliseconds"] = entry.trashedAtMilliseconds;
        list.push_back(std::move(element));
    }
    // QSaveFile writes to a temporary file and replaces the manifest on commit, so a failed write
    // leaves the old one whole. Errors from write() surface at commit().
    QSaveFile file(manifest);
    if (!file.open(QIODevice::WriteOnly))
        throw StateError(QStringLiteral("Could not write %1: %2").arg(manifest, file.errorString()));
    file.write(json::indented(list).toUtf8());
    if (!file.commit())
        throw StateError(QStringLiteral("Could not write %1: %2").arg(manifest, file.errorString()));
}

void PhotoTrashStore::recordMove(const QString &originalPath, const QString &trashPath) const
{
    // The fields follow PhotoTrashEntry's order, trash path first, the reverse of this method's
    // parameters.
    recordMoves({{trashPath, originalPath, nowMilliseconds()}});
}

void PhotoTrashStore::recordMoves(const PhotoTrashEntries &moves) const
{
    if (moves.isEmpty())
        return;
    QMutexLocker locker(&manifestLock(manifestFile()));
    // Listing and writing happen under one lock, so no other thread's change falls between them.
    // In the Photo Trash a file just moved in is already listed, with no original path; the loop
    // replaces that entry.
    PhotoTrashEntries entries = listingLocked();
    for (const PhotoTrashEntry &move : moves) {
        entries.removeIf([&move](const PhotoTrashEntry &entry) { return entry.trashPath == move.trashPath; });
        entries.append(move);
    }
    writeLocked(entries);
}

void PhotoTrashStore::removeEntry(const QString &trashPath) const
{
    removeEntries({trashPath});
}

void PhotoTrashStore::removeEntries(const QStringList &trashPaths) const
{
    QMutexLocker locker(&manifestLock(manifestFile()));
    PhotoTrashEntries entries = listingLocked();
    // Paths not in the list are ignored. In the Photo Trash a file still in the folder stays
    // listed afterwards, but without its original path.
    entries.removeIf([&trashPaths](const PhotoTrashEntry &entry) { return trashPaths.contains(entry.trashPath); });
    writeLocked(entries);
}

QString PhotoTrashStore::uniqueTrashPath(const QString &fileName) const
{
    const QString folder = directory();
    const auto [base, extension] = photoTrashSplitName(fileName);
    QString candidate = paths::join(folder, fileName);
    // Numbering starts at 2, the plain name counting as the first: with "a.jpg" and "a (2).jpg"
    // taken, the result is "a (3).jpg".
    for (int number = 2; QFileInfo::exists(candidate); ++number)
        candidate = paths::join(folder, QStringLiteral("%1 (%2)%3").arg(base).arg(number).arg(extension));
    return candidate;
}

QString PhotoTrashStore::uniqueRestorePath(const QString &path)
{
    if (!QFileInfo::exists(path))
        return path;
    const QString folder = paths::parentFolder(path);
    const auto [base, extension] = photoTrashSplitName(paths::fileName(path));
    // With "a.jpg" taken, the first try is "a restored (2).jpg", then "a restored (3).jpg".
    for (int number = 2;; ++number) {
        const QString candidate = paths::join(
            folder, QStringLiteral("%1 restored (%2)%3").arg(base).arg(number).arg(extension));
        if (!QFileInfo::exists(candidate))
            return candidate;
    }
}

void PhotoTrashStore::moveFile(const QString &from, const QString &to)
{
    if (!QFileInfo(from).isFile())
        throw StateError(QStringLiteral("%1 does not exist.").arg(from));
    // A taken target is an error and is not overwritten, so moveIntoTrash and restore pick a free
    // name first.
    if (QFileInfo::exists(to))
        throw StateError(QStringLiteral("%1 already exists.").arg(to));
    // With no hook set this is true; a hook answering false sends the move down the copy path.
    const bool allowRename = !renameHook() || renameHook()(from, to);
    if (allowRename && QFile::rename(from, to))
        return;
    // Refused (another volume, for one): copy, check the copy, then delete the original.
    QFile source(from);
    if (!source.copy(to))
        throw StateError(QStringLiteral("Could not copy %1 to %2: %3").arg(from, to, source.errorString()));
    if (copyHook())
        copyHook()(to);
    if (!sameFiles(from, to)) {
        QFile::remove(to);
        throw StateError(
            QStringLiteral("The copy of %1 at %2 did not match the original; the original was kept.").arg(from, to));
    }
    // If the original cannot be deleted, the checked copy is removed again, so that the photo does
    // not end up in both places.
    if (!QFile::remove(from)) {
        const QString reason = source.errorString();
        QFile::remove(to);
        throw StateError(QStringLiteral("Could not remove %1 after copying it: %2").arg(from, reason));
    }
}

QString PhotoTrashStore::moveIntoTrash(const QString &photoPath, const QString &fileName) const
{
    const QString target = uniqueTrashPath(fileName.isEmpty() ? paths::fileName(photoPath) : fileName);
    // The move comes before the record, so a move that throws leaves no entry for a file that
    // never arrived.
    moveFile(photoPath, target);
    recordMove(photoPath, target);
    return target;
}

QString PhotoTrashStore::restore(const PhotoTrashEntry &entry, const QString &fallbackFolder) const
{
    if (entry.trashPath.isEmpty())
        return {};
    if (!QFileInfo(entry.trashPath).isFile()) {
        removeEntry(entry.trashPath);
        return {};
    }
    QString original = entry.originalPath;
    if (original.isEmpty()) {
        // Without a recorded origin, only the Duplicate Trash can use the fallback folder. The
        // file and its entry then stay as they are.
        if (m_kind == Kind::Photo || fallbackFolder.isEmpty())
            return {};
        original = paths::join(fallbackFolder, paths::fileName(entry.trashPath));
    }
    // The original folder may have been deleted since the photo was trashed.
    paths::ensureFolder(paths::parentFolder(original));
    const QString target = uniqueRestorePath(original);
    moveFile(entry.trashPath, target);
    if (!QFileInfo(target).isFile())
        return {};
    // Dropped only once the file is back; if the move throws, the entry still points to the file
    // in the trash.
    removeEntry(entry.trashPath);
    return target;
}

void PhotoTrashStore::deleteTrashFile(const QString &trashPath) const
{
    const QFileInfo info(trashPath);
    const QString folder = QFileInfo(directory()).canonicalFilePath();
    // Resolving the parent, not the file, judges a symbolic link by where it lies and not by its
    // target. A path such as "Photo Trash/../a.jpg" resolves to the folder above and is refused,
    // as is one in a subfolder. The parent is empty when it does not exist.
    const QString parent = QFileInfo(info.absolutePath()).canonicalFilePath();
    if (info.fileName().isEmpty() || isManifestFile(info.fileName()) || parent.isEmpty()
        || paths::pathKey(parent) != paths::pathKey(folder))
        throw StateError(QStringLiteral("%1 is not in the %2 folder; it was not deleted.")
                             .arg(trashPath, m_kind == Kind::Photo ? QStringLiteral("Photo Trash")
                                                                   : QStringLiteral("Duplicate Trash")));
    // exists() follows links and is false for a broken one, so isSymLink() is needed for that link
    // to be deleted too.
    if (!info.exists() && !info.isSymLink())
        return;
    if (!QFile::remove(trashPath))
        throw StateError(QStringLiteral("Could not delete %1.").arg(trashPath));
}

bool PhotoTrashStore::deletePermanently(const PhotoTrashEntry &entry) const
{
    if (entry.trashPath.isEmpty())
        return false;
    // File first, entry second: a refused or failed deletion throws and leaves the entry in place.
    deleteTrashFile(entry.trashPath);
    removeEntry(entry.trashPath);
    return true;
}

void PhotoTrashStore::setRenameHook(std::function<bool(const QString &, const QString &)> hook)
{
    renameHook() = std::move(hook);
}

// The hook stays set for later moves by any store in the process; passing an empty function turns
// it off.
void PhotoTrashStore::setCopyHook(std::function<void(const QString &)> hook)
{
    copyHook() = std::move(hook);
}
