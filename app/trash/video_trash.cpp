/*
 * Moves videos into a trash folder and back by renaming them, and keeps a JSON manifest of where
 * each one came from. Moving, listing, restoring and deleting follow one path: take the lock,
 * settle what the journal still holds, read the manifest fresh from disk, act, and write it back
 * whole. No entries stay in memory between calls. The moves go through trash::runMoves, which
 * calls back here to write the manifest. The manifest functions take no lock themselves, so a
 * caller that reads and then writes must hold it across both.
 */
#include "trash/video_trash.h"

#include "core/durable_file.h"
#include "core/errors.h"
#include "core/file_moves.h"
#include "core/iso_time.h"
#include "core/standard_folders.h"
#include "trash/trash_moves.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSet>

#include <chrono>

namespace video_trash {

namespace {

// Every read-modify-write of the manifest, and every move in or out, holds this lock.
QMutex &manifestLock()
{
    // Not recursive: code that holds the lock must call settleLocked(), because
    // settlePendingMoves() would wait for the same lock for ever.
    static QMutex lock;
    return lock;
}

QString normalised(const QString &path)
{
    // cleanPath works on forward slashes, so the separators are converted before it and turned
    // back after it. "/v/a/../b.mp4" and "/v/b.mp4" both become "/v/b.mp4" and count as one video.
    return QDir::toNativeSeparators(QDir::cleanPath(QDir::fromNativeSeparators(path)));
}

// Local date and time without a zone, with microseconds.
QString nowText()
{
    return iso_time::localText(iso_time::now());
}

void removeEntriesOf(std::vector<Entry> &entries, const QString &trashPath)
{
    // Compares the exact text and removes every match, duplicates included. An entry without a
    // trash path reads as empty and would match an empty path, so restoring and deleting turn an
    // empty path away first.
    std::erase_if(entries, [&](const Entry &entry) { return member(entry, "trashPath") == trashPath; });
}

trash::MoveJournal journal()
{
    return trash::MoveJournal(manifestFile());
}

// Confirms what an interrupted move left in the journal: a video that reached the trash
// gets its entry (with the original path recorded before it moved), one that came back out
// loses it.
void settleLocked()
{
    const trash::MoveJournal pending = journal();
    const trash::Settled settled = pending.settleAgainstDisk();
    if (!settled.done.isEmpty()) {
        std::vector<Entry> entries = readManifest();
        for (const trash::PendingMove &move : settled.done) {
            // Removing before adding makes settling repeatable: if the manifest was written but
            // the journal not yet cleared, the entry is already there and would otherwise be
            // listed twice.
            removeEntriesOf(entries, move.trashPath());
            if (move.intoTrash)
                entries.push_back(move.entry);
        }
        writeManifest(entries);
    }
    // Comes after the manifest write: if that throws, the journal stays and the next operation
    // tries again.
    pending.clear();
}

// For the listing, which can still show the manifest when settling fails. The operations that move
// or delete files call settleLocked() directly, so that a failure stops them.
void settleOrWarn()
{
    try {
        settleLocked();
    } catch (const std::exception &error) {
        qWarning().noquote() << "VIDEO TRASH: could not settle interrupted moves:" << errorText(error);
    }
}

// Whether the entry's trash file is one of the trash folder's own files.
void checkTrashPath(const QString &trashPath)
{
    // The entry comes from the caller, so its path is checked before a file is moved or deleted.
    // The name check keeps an entry that points at the manifest or the journal from taking the
    // trash's own records away.
    if (!trash::liesInFolder(trashPath, trashDirectory())
        || trash::isBookkeepingName(QFileInfo(trashPath).fileName(), QStringLiteral("video_trash_manifest.json")))
        throw StateError(QStringLiteral("%1 is not a file of the Video Trash folder.").arg(trashPath));
}

} // namespace

QString member(const Entry &entry, const char *name)
{
    if (!entry.is_object())
        return {};
    const auto it = entry.find(name);
    if (it == entry.end() || it->is_null())
        return {};
    // A member that is not a string comes back as its JSON text, so the number 5 reads as "5";
    // null counts as absent.
    return it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString::fromStdString(it->dump());
}

QString trashDirectory()
{
    const QString folder = QDir(StandardFolders::documents()).filePath(QStringLiteral("Keldmark Veyra/Video Trash"));
    // Succeeds when the folder is already there, so a folder removed while the program runs is
    // made again at the next call.
    QDir().mkpath(folder);
    return QDir::toNativeSeparators(folder);
}

QString manifestFile()
{
    return QDir(trashDirectory()).filePath(QStringLiteral("video_trash_manifest.json"));
}

std::vector<Entry> readManifest()
{
    std::vector<Entry> entries;
    try {
        QFile file(manifestFile());
        if (!file.exists() || !file.open(QIODevice::ReadOnly))
            return entries;
        const QByteArray text = file.readAll();
        // The last argument turns parse exceptions off: broken text gives a discarded value, which
        // is not an array and so reads as no entries.
        const OrderedJson parsed = OrderedJson::parse(text.constData(), text.constData() + text.size(), nullptr, false);
        if (!parsed.is_array())
            return entries;
        for (const OrderedJson &element : parsed) {
            if (element.is_object())
                entries.push_back(element);
        }
    } catch (...) {
        // Drops what was collected before the error, so a failed read gives no entries instead of
        // part of them.
        entries.clear();
    }
    return entries;
}

void writeManifest(const std::vector<Entry> &entries)
{
    // Starts as an explicit array, so that no entries are written as [] and not as null.
    OrderedJson array = OrderedJson::array();
    for (const Entry &entry : entries)
        array.push_back(entry);
    durable_file::write(manifestFile(), QByteArray::fromStdString(array.dump(2)));
}

QString uniqueTrashPath(const QString &folder, const QString &name)
{
    return file_moves::freePath(folder, name, file_moves::trashNames(false));
}

QString uniqueRestorePath(const QString &original)
{
    return file_moves::freePathAt(original, file_moves::restoredCapitalNames());
}

void settlePendingMoves()
{
    QMutexLocker locker(&manifestLock());
    settleLocked();
}

int moveVideosToTrash(const QList<VideoFile> &videos)
{
    QMutexLocker locker(&manifestLock());
    settleLocked();
    const QString folder = trashDirectory();
    std::vector<Entry> entries = readManifest();
    QSet<QString> handled;
    QSet<QString> reserved;
    trash::PendingMoves planned;
    for (const VideoFile &video : videos) {
        const QString path = normalised(video.path);
        const QString key = path.toLower();
        // The key is lower-cased, so "A.mp4" and "a.mp4" in one folder count as the same video. A
        // folder or a missing file is skipped without a failure.
        if (handled.contains(key) || !QFileInfo(path).isFile())
            continue;
        handled.insert(key);
        // No file moves while the batch is planned, so the disk alone cannot show which names are
        // taken. With reserved, two videos named clip.mp4 from different folders get "clip.mp4"
        // and "clip (2).mp4".
        const QString target = file_moves::freePath(folder, QFileInfo(path).fileName(), file_moves::trashNames(false),
                                                    reserved);
        reserved.insert(target);
        Entry entry = Entry::object();
        // Recorded before the move, because the journal must carry the original path for an
        // interrupted move to be confirmed later.
        entry["originalPath"] = path.toStdString();
        entry["trashPath"] = target.toStdString();
        entry["movedAt"] = nowText().toStdString();
        planned.append({path, target, true, std::move(entry)});
    }
    // Moved by a rename only: a video on another drive than the trash stays where it is.
    const trash::BatchResult result = trash::runMoves(journal(), planned, file_moves::Copying::RenameOnly,
                                                      trash::OnFailure::Continue,
                                                      [&entries](const trash::PendingMoves &moved) {
                                                          // Works on a copy, so entries stays as it was read
                                                          // if the write throws; runMoves then puts the files
                                                          // back.
                                                          std::vector<Entry> next = entries;
                                                          for (const trash::PendingMove &move : moved)
                                                              next.push_back(move.entry);
                                                          writeManifest(next);
                                                      });
    for (const trash::MoveFailure &failure : result.failures)
        qDebug().noquote() << "VIDEO TRASH: stays in place:" << failure.path << failure.reason;
    // Throws only when nothing moved. A batch that stopped part way still returns the number of
    // its confirmed moves.
    if (!result.stopped.isEmpty() && result.moved.isEmpty())
        throw StateError(result.stopped);
    if (result.moved.isEmpty())
        writeManifest(entries);
    return int(result.moved.size());
}

std::vector<Entry> entriesStillThere()
{
    QMutexLocker locker(&manifestLock());
    settleOrWarn();
    std::vector<Entry> kept;
    for (const Entry &entry : readManifest()) {
        const QString trashPath = member(entry, "trashPath");
        // An entry without a trash path is dropped along with those whose file is gone.
        if (!trashPath.isEmpty() && QFileInfo(trashPath).isFile())
            kept.push_back(entry);
    }
    // Written even when nothing was dropped; a failed write throws out of the listing.
    writeManifest(kept);
    return kept;
}

bool restoreEntry(const Entry &entry)
{
    try {
        QMutexLocker locker(&manifestLock());
        settleLocked();
        const QString trashPath = member(entry, "trashPath");
        const QString originalPath = member(entry, "originalPath");
        if (trashPath.isEmpty() || originalPath.isEmpty() || !QFileInfo(trashPath).isFile())
            return false;
        // A throw here ends in the catch below and returns false, before any folder is created or
        // file moved.
        checkTrashPath(trashPath);
        if (!QDir().mkpath(QFileInfo(originalPath).absolutePath()))
            return false;
        const QString target = uniqueRestorePath(originalPath);
        // Read after settling, which may just have rewritten the manifest.
        std::vector<Entry> entries = readManifest();
        const trash::BatchResult result = trash::runMoves(journal(), {{trashPath, target, false, entry}},
                                                          file_moves::Copying::RenameOnly, trash::OnFailure::Stop,
                                                          [&](const trash::PendingMoves &) {
                                                              // The batch holds a single move, so the moved list
                                                              // is not needed. The entry is found by its trash
                                                              // path, so the caller's copy may differ from the
                                                              // manifest in other members.
                                                              removeEntriesOf(entries, trashPath);
                                                              writeManifest(entries);
                                                          });
        return !result.moved.isEmpty();
    } catch (...) {
        return false;
    }
}

bool deleteEntryPermanently(const Entry &entry)
{
    try {
        QMutexLocker locker(&manifestLock());
        settleLocked();
        const QString trashPath = member(entry, "trashPath");
        if (trashPath.isEmpty())
            return false;
        // The file goes before its entry. If the manifest write then fails, the result is false,
        // and a second call finds the file missing and only drops the entry.
        if (QFileInfo::exists(trashPath)) {
            checkTrashPath(trashPath);
            if (!QFile::remove(trashPath))
                return false;
        } else if (!trash::namedInFolder(trashPath, trashDirectory())
                   || trash::isBookkeepingName(QFileInfo(trashPath).fileName(),
                                               QStringLiteral("video_trash_manifest.json"))) {
            return false; // a missing file's entry is dropped only when it names a trash file
        }
        std::vector<Entry> entries = readManifest();
        removeEntriesOf(entries, trashPath);
        writeManifest(entries);
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace video_trash
