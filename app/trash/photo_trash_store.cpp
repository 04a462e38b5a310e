/*
 * Keeps the files of one trash folder, a JSON manifest of where they came from and a journal of
 * moves in progress. Moves in either direction are handed to trash::runMoves with the journal, and
 * confirmLocked then updates the manifest and, for photos arriving in the Photo Trash, the index
 * rows. Operations that work on the entries take the lock of the manifest, and those that move
 * files or edit entries first call settleLocked to finish what an earlier run left. Methods ending
 * in Locked expect that lock to be held. The Photo Trash trusts its folder for what exists, the
 * Duplicate Trash its manifest.
 */
#include "trash/photo_trash_store.h"

#include "core/durable_file.h"
#include "core/errors.h"
#include "core/file_moves.h"
#include "core/json.h"
#include "core/paths.h"
#include "core/standard_folders.h"
#include "database/database_helper.h"
#include "database/photo_index_store.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QSet>

#include <algorithm>
#include <memory>
#include <mutex>

namespace {

// One lock per manifest file, for the whole process.
QMutex &manifestLock(const QString &manifest)
{
    // The guard protects only the table of locks. Locks are never removed and each sits behind a
    // shared pointer, so the returned reference stays valid when the table grows. The key comes
    // from the cleaned path, so two spellings such as "a/./b" and "a/b" share one lock.
    static QMutex guard;
    static QHash<QString, std::shared_ptr<QMutex>> locks;
    QMutexLocker locker(&guard);
    std::shared_ptr<QMutex> &lock = locks[paths::pathKey(QDir::cleanPath(manifest))];
    if (!lock)
        lock = std::make_shared<QMutex>();
    return *lock;
}

qint64 nowMilliseconds()
{
    return QDateTime::currentMSecsSinceEpoch();
}

// An integer as stored: integers as they are, other numbers truncated, text parsed. A number
// that no qint64 holds (1e300) is a FormatError.
qint64 jsonInteger(const OrderedJson &value)
{
    if (value.is_number()) {
        if (const std::optional<qint64> number = json::integer(value))
            return *number;
        // Thrown rather than replaced by 0, so that readManifest treats the manifest as damaged
        // and its content is kept aside before anything overwrites it.
        throw FormatError(QStringLiteral("The trash manifest holds a time that is not a whole number in range (%1).")
                              .arg(QString::fromStdString(value.dump())));
    }
    if (value.is_string()) {
        bool ok = false;
        const qint64 parsed = QString::fromStdString(value.get<std::string>()).trimmed().toLongLong(&ok);
        // Text that is no number, or one too large for a qint64, counts as 0, as do null and
        // booleans: " 1700 " gives 1700 and "abc" gives 0.
        return ok ? parsed : 0;
    }
    return 0;
}

OrderedJson entryJson(const PhotoTrashEntry &entry)
{
    // The same object serves as a manifest element and as the record carried by a journalled move.
    // The keys must match those looked up in entriesOf and entryOf, or original paths are lost on
    // reading.
    OrderedJson element = OrderedJson::object();
    element["trash_path"] = entry.trashPath;
    element["original_path"] = entry.originalPath;
    element["trashed_at_milliseconds"] = entry.trashedAtMilliseconds;
    return element;
}

// The manifest entry a journalled move stands for.
PhotoTrashEntry entryOf(const trash::PendingMove &move)
{
    PhotoTrashEntry entry;
    entry.trashPath = move.trashPath();
    const auto original = move.entry.find("original_path");
    // The recorded path wins; the library side of the move stands in when the record lacks one, so
    // a file in the trash still knows its way back.
    entry.originalPath = original != move.entry.end() && original->is_string()
                             ? QString::fromStdString(original->get<std::string>())
                             : move.libraryPath();
    const auto at = move.entry.find("trashed_at_milliseconds");
    // Set before the lookup so that it stands when the time is missing or out of range. A bad time
    // must not cost the entry its original path.
    entry.trashedAtMilliseconds = nowMilliseconds();
    if (at != move.entry.end()) {
        try {
            entry.trashedAtMilliseconds = jsonInteger(*at);
        } catch (const FormatError &error) {
            qWarning().noquote() << "PHOTO TRASH: an interrupted move's time is unusable:" << errorText(error);
        }
    }
    return entry;
}

void sortNewestFirst(PhotoTrashEntries &entries)
{
    // The stable sort keeps the given order among equal times, which matters because all photos of
    // one batch share one time. Times 5, 9, 5 become 9, then the two fives as they stood.
    std::stable_sort(entries.begin(), entries.end(), [](const PhotoTrashEntry &a, const PhotoTrashEntry &b) {
        return a.trashedAtMilliseconds > b.trashedAtMilliseconds;
    });
}

} // namespace

std::pair<QString, QString> photoTrashSplitName(const QString &fileName)
{
    return file_moves::splitName(fileName, true);
}

// The states differ in what may happen to the file on disk. A missing or readable manifest can be
// written at once, an undecodable one is first copied aside, and an unreadable one is never
// replaced, because its content may be intact.
struct PhotoTrashStore::Read {
    enum class State { Missing, Readable, Undecodable, Unreadable };
    State state = State::Missing;
    PhotoTrashEntries elements; // in manifest order, bad elements skipped
};

PhotoTrashStore::PhotoTrashStore(Kind kind, QString dataRoot, SqlExecutor *catalog)
    : m_kind(kind), m_ownRoot(!dataRoot.isEmpty()), m_catalog(catalog)
{
    // The root is moved only here, after the initialisers have tested it for emptiness. m_ownRoot
    // remembers that the caller chose the folder, which decides in indexCatalog whether the
    // application's database may be used.
    m_dataRoot = dataRoot.isEmpty() ? defaultDataRoot() : std::move(dataRoot);
}

QString PhotoTrashStore::defaultDataRoot()
{
    return paths::join(StandardFolders::documents(), QStringLiteral("KeldmarkVeyra_CodeTest_Data"));
}

QString PhotoTrashStore::manifestName() const
{
    return m_kind == Kind::Photo ? QStringLiteral("photo_trash_manifest.json")
                                 : QStringLiteral("duplicate_trash_manifest.json");
}

bool PhotoTrashStore::isManifestFile(const QString &fileName) const
{
    // The manifest, the unreadable manifests kept beside it, the journal and temporary files.
    return trash::isBookkeepingName(fileName, manifestName());
}

trash::MoveJournal PhotoTrashStore::journal() const
{
    return trash::MoveJournal(manifestFile());
}

SqlExecutor *PhotoTrashStore::indexCatalog() const
{
    // Duplicate Trash moves never touch the index. For the Photo Trash a given catalog comes
    // first; a store on a folder of its own without one gets none, so it cannot delete rows from
    // the application's index.
    if (m_kind != Kind::Photo)
        return nullptr;
    if (m_catalog)
        return m_catalog;
    return m_ownRoot ? nullptr : &DatabaseHelper::instance();
}

QString PhotoTrashStore::directory() const
{
    const QString folder = paths::join(m_dataRoot, m_kind == Kind::Photo ? QStringLiteral("Photo Trash")
                                                                         : QStringLiteral("Duplicate Trash"));
    // The folder is created on each request, so even listing or reading the manifest makes it
    // exist.
    paths::ensureFolder(folder);
    return folder;
}

QString PhotoTrashStore::manifestFile() const
{
    return paths::join(directory(), manifestName());
}

namespace {

// The entries of a decoded manifest; elements that are not entries are skipped.
PhotoTrashEntries entriesOf(const OrderedJson &decoded)
{
    PhotoTrashEntries elements;
    for (const OrderedJson &element : decoded) {
        if (!element.is_object())
            continue;
        const auto path = element.find("trash_path");
        if (path == element.end() || !path->is_string())
            continue;
        PhotoTrashEntry entry;
        entry.trashPath = QString::fromStdString(path->get<std::string>());
        // An entry without a trash path names no file and is skipped, while a missing original
        // path is accepted and stays empty. Only a time out of range throws, and that rejects the
        // whole manifest instead of one element.
        if (entry.trashPath.isEmpty())
            continue;
        if (const auto original = element.find("original_path"); original != element.end() && original->is_string())
            entry.originalPath = QString::fromStdString(original->get<std::string>());
        entry.trashedAtMilliseconds = -1; // "not recorded" until a value is found
        if (const auto at = element.find("trashed_at_milliseconds"); at != element.end() && !at->is_null())
            entry.trashedAtMilliseconds = jsonInteger(*at);
        elements.append(entry);
    }
    return elements;
}

} // namespace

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
    // A read that breaks off returns the bytes it got, which could look like damaged JSON. The
    // error is tested first so that a failing disk counts as unreadable and the manifest is left
    // alone.
    if (file.error() != QFileDevice::NoError) {
        read.state = Read::State::Unreadable;
        return read;
    }
    // The last argument turns parse exceptions off, so broken text comes back as a discarded
    // value. Valid JSON that is not an array is treated the same way.
    const OrderedJson decoded = OrderedJson::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    if (decoded.is_discarded() || !decoded.is_array()) {
        read.state = Read::State::Undecodable;
        return read;
    }
    read.state = Read::State::Readable;
    try {
        read.elements = entriesOf(decoded);
    } catch (const FormatError &error) {
        // Kept aside as a manifest that does not decode, like any other damage.
        qWarning().noquote() << "PHOTO TRASH:" << manifestFile() << "cannot be read:" << errorText(error);
        read.state = Read::State::Undecodable;
        read.elements.clear();
    }
    return read;
}

PhotoTrashEntries PhotoTrashStore::entries() const
{
    // The mutex is not recursive, so code that already holds it must call the Locked methods;
    // calling entries() or removeEntries() from there would block for good.
    QMutexLocker locker(&manifestLock(manifestFile()));
    try {
        settleLocked();
    } catch (const std::exception &error) {
        // The journal stays for the next try; the listing shows its moves meanwhile.
        qWarning().noquote() << "PHOTO TRASH: could not settle interrupted moves:" << errorText(error);
    }
    return listingLocked();
}

void PhotoTrashStore::settlePendingMoves() const
{
    QMutexLocker locker(&manifestLock(manifestFile()));
    settleLocked();
}

void PhotoTrashStore::settleLocked() const
{
    const trash::MoveJournal pending = journal();
    // The files on disk decide which journalled moves really happened. Those are split by
    // direction, because arrivals add an entry and restores remove one.
    const trash::Settled settled = pending.settleAgainstDisk();
    trash::PendingMoves arrived;
    trash::PendingMoves restored;
    for (const trash::PendingMove &move : settled.done)
        (move.intoTrash ? arrived : restored).append(move);
    if (!arrived.isEmpty() || !restored.isEmpty())
        confirmLocked(arrived, restored);
    // Cleared only after the confirmation. If that throws, the journal remains and the next call
    // repeats the work, which does no harm because confirmLocked replaces entries instead of
    // adding them twice.
    pending.clear();
}

void PhotoTrashStore::confirmLocked(const trash::PendingMoves &arrived, const trash::PendingMoves &restored) const
{
    // The listing may already contain the arrived files, since it reads the folder or the journal.
    // Their trash paths are therefore removed first and then appended anew from the move, so each
    // file ends up with one entry holding its recorded origin.
    PhotoTrashEntries entries = listingLocked();
    QSet<QString> gone;
    for (const trash::PendingMove &move : arrived)
        gone.insert(move.target);
    // For a restore the trash path is the source, as the file moved the other way.
    for (const trash::PendingMove &move : restored)
        gone.insert(move.source);
    entries.removeIf([&gone](const PhotoTrashEntry &entry) { return gone.contains(entry.trashPath); });
    for (const trash::PendingMove &move : arrived)
        entries.append(entryOf(move));
    // The manifest is written before the index rows are deleted. If the deletion fails, the
    // original path is already on disk; in the reverse order a photo could lose its row with no
    // entry to restore it from.
    writeLocked(entries);
    if (arrived.isEmpty())
        return;
    if (SqlExecutor *catalog = indexCatalog()) {
        QStringList moved;
        for (const trash::PendingMove &move : arrived)
            moved.append(move.source);
        PhotoIndexStore(*catalog).deleteIndexedPhotosByPath(moved);
    }
}

PhotoTrashEntries PhotoTrashStore::listingLocked() const
{
    const QString folder = directory();
    const Read read = readManifest();
    // Moves still in the journal (a settling that could not finish): their files are listed
    // with the original paths recorded before they moved.
    QHash<QString, PhotoTrashEntry> journalled;
    // Only moves into the trash whose file has arrived are taken; an intent whose file never moved
    // must not appear as an entry.
    for (const trash::PendingMove &move : journal().read())
        if (move.intoTrash && QFileInfo(move.target).isFile())
            journalled.insert(move.target, entryOf(move));
    PhotoTrashEntries result;
    if (m_kind == Kind::Photo) {
        QHash<QString, PhotoTrashEntry> remembered;
        for (const PhotoTrashEntry &element : read.elements)
            remembered.insert(element.trashPath, element);
        // Inserted after the manifest elements so that the journal wins for the same trash path.
        for (const PhotoTrashEntry &element : journalled)
            remembered.insert(element.trashPath, element);
        const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Time);
        for (const QFileInfo &info : files) {
            if (isManifestFile(info.fileName()))
                continue;
            // Each file in the folder gets an entry, known to the manifest or not. An unknown one
            // keeps an empty original path and its file time; a known one takes the recorded time
            // unless that is -1. Manifest elements whose file is gone drop out here.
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

    if (read.state == Read::State::Readable) {
        QSet<QString> listed;
        // Here the manifest decides, so an entry stays listed even when its file is gone. A time
        // of -1 becomes 0 and therefore sorts to the end.
        for (PhotoTrashEntry entry : read.elements) {
            entry.trashedAtMilliseconds = std::max<qint64>(entry.trashedAtMilliseconds, 0);
            listed.insert(entry.trashPath);
            result.append(entry);
        }
        for (const PhotoTrashEntry &entry : journalled)
            if (!listed.contains(entry.trashPath))
                result.append(entry);
        sortNewestFirst(result);
        return result;
    }
    // Rebuilt from the folder: every file with an empty original path and its file time
    // (or, for a file of a journalled move, the place it came from).
    const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System
                                                           | QDir::NoSymLinks);
    for (const QFileInfo &info : files) {
        if (isManifestFile(info.fileName()))
            continue;
        const QString path = paths::join(folder, info.fileName());
        if (const auto found = journalled.constFind(path); found != journalled.cend()) {
            result.append(*found);
            continue;
        }
        const QDateTime modified = info.lastModified();
        result.append({path, QString(), modified.isValid() ? modified.toMSecsSinceEpoch() : 0});
    }
    sortNewestFirst(result);
    // A missing or undecodable manifest is replaced by the rebuilt list, and writeLocked copies
    // the undecodable one aside first. An unreadable one is left alone, so the rebuilt list is
    // only returned.
    if (read.state != Read::State::Unreadable)
        writeLocked(result);
    return result;
}

void PhotoTrashStore::writeEntries(const PhotoTrashEntries &entries) const
{
    QMutexLocker locker(&manifestLock(manifestFile()));
    writeLocked(entries);
}

void PhotoTrashStore::writeLocked(const PhotoTrashEntries &entries) const
{
    const QString manifest = manifestFile();
    // The state is read afresh just before writing, because it decides whether the present content
    // may be replaced.
    const Read read = readManifest();
    if (read.state == Read::State::Unreadable)
        throw StateError(QStringLiteral("The trash manifest %1 cannot be read; it was left as it is.").arg(manifest));
    if (read.state == Read::State::Undecodable) {
        const QString aside = manifest + QStringLiteral(".unreadable-")
                              + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
        QFile original(manifest);
        QByteArray bytes;
        if (original.open(QIODevice::ReadOnly))
            bytes = original.readAll();
        try {
            // The copy must be on disk before the manifest is replaced, so a failure here throws
            // and leaves the damaged file in place. The time in its name, down to milliseconds,
            // keeps copies of separate occasions apart.
            durable_file::write(aside, bytes);
        } catch (const std::exception &error) {
            throw StateError(QStringLiteral("Could not keep the unreadable trash manifest %1 aside: %2")
                                 .arg(manifest, errorText(error)));
        }
    }
    OrderedJson list = OrderedJson::array();
    for (const PhotoTrashEntry &entry : entries)
        list.push_back(entryJson(entry));
    durable_file::write(manifest, json::indented(list).toUtf8());
}

void PhotoTrashStore::recordMove(const QString &originalPath, const QString &trashPath) const
{
    recordMoves({{trashPath, originalPath, nowMilliseconds()}});
}

void PhotoTrashStore::recordMoves(const PhotoTrashEntries &moves) const
{
    if (moves.isEmpty())
        return;
    QMutexLocker locker(&manifestLock(manifestFile()));
    settleLocked();
    PhotoTrashEntries entries = listingLocked();
    for (const PhotoTrashEntry &move : moves) {
        // An older entry for the same trash path gives way, so a path occurs once and the last
        // record given wins.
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
    settleLocked();
    PhotoTrashEntries entries = listingLocked();
    // Paths without an entry are ignored. In the Photo Trash a file that is still in the folder is
    // listed again next time, so removing its entry loses only the recorded origin and time.
    entries.removeIf([&trashPaths](const PhotoTrashEntry &entry) { return trashPaths.contains(entry.trashPath); });
    writeLocked(entries);
}

QString PhotoTrashStore::uniqueTrashPath(const QString &fileName) const
{
    // The name is free only at this moment; nothing reserves it. A batch therefore plans its names
    // itself in moveIntoTrash.
    return file_moves::freePath(directory(), fileName, file_moves::trashNames());
}

QString PhotoTrashStore::uniqueRestorePath(const QString &path)
{
    return file_moves::freePathAt(path, file_moves::restoredNames());
}

void PhotoTrashStore::moveFile(const QString &from, const QString &to)
{
    file_moves::moveFile(from, to);
}

trash::BatchResult PhotoTrashStore::moveIntoTrash(const QList<PhotoTrashRequest> &photos,
                                                  trash::OnFailure onFailure) const
{
    QMutexLocker locker(&manifestLock(manifestFile()));
    settleLocked();
    const QString folder = directory();
    const qint64 now = nowMilliseconds();
    trash::PendingMoves planned;
    QList<trash::MoveFailure> missing;
    // No file moves while the batch is planned, so the disk cannot show the names already
    // promised. Without this set, two photos called a.jpg from different folders would be given
    // the same target.
    QSet<QString> reserved;
    QSet<QString> seen;
    for (const PhotoTrashRequest &photo : photos) {
        // A path given twice is planned once, and the repeat is neither moved nor reported as a
        // failure.
        if (seen.contains(photo.path))
            continue;
        seen.insert(photo.path);
        if (!QFileInfo(photo.path).isFile()) {
            missing.append({photo.path, QStringLiteral("The source photo could not be found.")});
            if (onFailure == trash::OnFailure::Stop)
                break;
            continue;
        }
        const QString name = photo.fileName.isEmpty() ? paths::fileName(photo.path) : photo.fileName;
        const QString target = file_moves::freePath(folder, name, file_moves::trashNames(), reserved);
        reserved.insert(target);
        planned.append({photo.path, target, true, entryJson({target, photo.path, now})});
    }
    // With Stop, one missing photo cancels the whole batch: if the third of four is missing, the
    // two already planned do not move either.
    if (onFailure == trash::OnFailure::Stop && !missing.isEmpty())
        planned.clear();
    trash::BatchResult result = trash::runMoves(journal(), planned, file_moves::Copying::Allowed, onFailure,
                                                [this](const trash::PendingMoves &moved) { confirmLocked(moved, {}); });
    // Missing photos come before failed moves. The single-photo overload reports the first
    // failure, so it names a missing source when there is one.
    result.failures = missing + result.failures;
    return result;
}

QString PhotoTrashStore::moveIntoTrash(const QString &photoPath, const QString &fileName) const
{
    const trash::BatchResult result = moveIntoTrash({{photoPath, fileName}}, trash::OnFailure::Stop);
    if (result.moved.isEmpty())
        throw StateError(result.failures.isEmpty() ? QStringLiteral("%1 was not moved.").arg(photoPath)
                                                   : result.failures.first().reason);
    return result.moved.first().target;
}

void PhotoTrashStore::checkTrashPath(const QString &trashPath, const char *action) const
{
    // Entry paths come from a manifest that may hold anything, so a path outside the folder is
    // refused here before a file is moved or deleted. The manifest, the journal and their
    // companions are refused too, although they lie in the folder.
    if (trash::liesInFolder(trashPath, directory()) && !isManifestFile(QFileInfo(trashPath).fileName()))
        return;
    throw StateError(QStringLiteral("%1 is not a file of the %2 folder; it was not %3.")
                         .arg(QDir::toNativeSeparators(trashPath),
                              m_kind == Kind::Photo ? QStringLiteral("Photo Trash") : QStringLiteral("Duplicate Trash"),
                              QString::fromLatin1(action)));
}

QString PhotoTrashStore::restore(const PhotoTrashEntry &entry, const QString &fallbackFolder) const
{
    if (entry.trashPath.isEmpty())
        return {};
    QMutexLocker locker(&manifestLock(manifestFile()));
    settleLocked();
    if (!QFileInfo(entry.trashPath).isFile()) {
        // Gone from the trash: only its entry is dropped, nothing moves.
        PhotoTrashEntries entries = listingLocked();
        entries.removeIf([&entry](const PhotoTrashEntry &e) { return e.trashPath == entry.trashPath; });
        writeLocked(entries);
        return {};
    }
    checkTrashPath(entry.trashPath, "restored");
    QString original = entry.originalPath;
    if (original.isEmpty()) {
        // Without a recorded origin a Photo Trash file stays in the trash and the result is empty.
        // The Duplicate Trash can use the fallback folder: a.jpg with the fallback "Pictures" goes
        // to "Pictures/a.jpg".
        if (m_kind == Kind::Photo || fallbackFolder.isEmpty())
            return {};
        original = paths::join(fallbackFolder, paths::fileName(entry.trashPath));
    }
    // The original folder may have been deleted since, so it is made again. If another file now
    // has the old name, the next step picks a free one, and the returned path can differ from the
    // recorded origin.
    paths::ensureFolder(paths::parentFolder(original));
    const QString target = uniqueRestorePath(original);
    const trash::BatchResult result = trash::runMoves(journal(), {{entry.trashPath, target, false, entryJson(entry)}},
                                                      file_moves::Copying::Allowed, trash::OnFailure::Stop,
                                                      [this](const trash::PendingMoves &moved) {
                                                          // The move goes out of the trash, so it is passed as
                                                          // a restore: its entry is dropped and the index is
                                                          // left untouched.
                                                          confirmLocked({}, moved);
                                                      });
    if (result.moved.isEmpty())
        throw StateError(result.failures.isEmpty() ? QStringLiteral("%1 was not restored.").arg(entry.trashPath)
                                                   : result.failures.first().reason);
    return QFileInfo(target).isFile() ? target : QString();
}

void PhotoTrashStore::deleteTrashFile(const QString &trashPath) const
{
    const QFileInfo info(trashPath);
    // The test follows links, so a link whose target is gone counts as absent and only the link
    // itself is removed. An absent file is no error, which lets deletePermanently go on and drop
    // its entry.
    if (!info.exists()) {
        // Already gone (or a dangling link): there is nothing to delete but a name of the folder.
        if (!trash::namedInFolder(trashPath, directory()) || isManifestFile(info.fileName()))
            checkTrashPath(trashPath, "deleted");
        if (info.isSymLink() && !QFile::remove(trashPath))
            throw StateError(QStringLiteral("Could not delete %1.").arg(trashPath));
        return;
    }
    checkTrashPath(trashPath, "deleted");
    QFile file(trashPath);
    if (!file.remove())
        throw StateError(QStringLiteral("Could not delete %1: %2").arg(trashPath, file.errorString()));
    durable_file::syncFolder(directory());
}

bool PhotoTrashStore::deletePermanently(const PhotoTrashEntry &entry) const
{
    if (entry.trashPath.isEmpty())
        return false;
    // The file goes first. If that throws, the entry stays and the deletion can be tried again; if
    // only the entry's removal fails, a second call finds no file and removes the entry.
    deleteTrashFile(entry.trashPath);
    removeEntry(entry.trashPath);
    return true;
}

void PhotoTrashStore::setRenameHook(std::function<bool(const QString &, const QString &)> hook)
{
    // The hook is handed to file_moves and not kept here, so it is not tied to this store or its
    // kind. The copy hook below works the same way.
    file_moves::setRenameHook(std::move(hook));
}

void PhotoTrashStore::setCopyHook(std::function<void(const QString &)> hook)
{
    file_moves::setCopyHook(std::move(hook));
}
