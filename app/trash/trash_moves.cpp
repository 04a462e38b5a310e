/*
 * Keeps a batch of file moves recoverable by writing the intended moves to a journal beside the
 * manifest before the first file moves. The path is write, move, confirm through the caller's
 * callback, then clear; a journal still present later means the batch was cut short. Settling then
 * decides each recorded move purely by which of its two paths holds a file. The journal must be
 * settled before a new batch starts, because a new batch writes its own plan to the same path. The
 * path checks at the end tell whether a path belongs to a folder and which names there are not
 * photos.
 */
#include "trash/trash_moves.h"

#include "core/durable_file.h"
#include "core/errors.h"
#include "core/file_moves.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace trash {

namespace {

// A missing key and a value of another type both give an empty string, so a damaged element cannot
// raise an exception here.
QString text(const OrderedJson &object, const char *key)
{
    const auto found = object.find(key);
    return found != object.end() && found->is_string() ? QString::fromStdString(found->get<std::string>()) : QString();
}

QString canonicalFolder(const QString &folder)
{
    return QFileInfo(folder).canonicalFilePath();
}

} // namespace

MoveJournal::MoveJournal(const QString &manifestPath)
{
    const QFileInfo info(manifestPath);
    m_manifestName = info.fileName();
    m_path = QDir::toNativeSeparators(QDir(info.absolutePath()).filePath(nameFor(info.fileName())));
}

// The journal of "a.json" is ".a.json.pending", in the same folder as the manifest.
QString MoveJournal::nameFor(const QString &manifestName)
{
    return QStringLiteral(".%1.pending").arg(manifestName);
}

PendingMoves MoveJournal::read() const
{
    PendingMoves moves;
    QFile file(m_path);
    if (!file.exists())
        return moves;
    QByteArray bytes;
    if (file.open(QIODevice::ReadOnly))
        bytes = file.readAll();
    // With exceptions turned off, bad JSON comes back as a discarded value, which the next check
    // handles together with a top level that is not an array.
    const OrderedJson decoded = OrderedJson::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    if (decoded.is_discarded() || !decoded.is_array()) {
        // Never written over: kept for whoever looks into it, and read as no moves.
        const QString aside = m_path + QStringLiteral(".unreadable-")
                              + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
        QFile::rename(m_path, aside);
        return moves;
    }
    for (const OrderedJson &element : decoded) {
        if (!element.is_object())
            continue;
        PendingMove move;
        move.source = text(element, "source");
        move.target = text(element, "target");
        const auto direction = element.find("into_trash");
        // A missing or non-boolean direction counts as a move into the trash; only an explicit
        // false marks a restore.
        move.intoTrash = direction == element.end() || !direction->is_boolean() || direction->get<bool>();
        if (const auto entry = element.find("entry"); entry != element.end() && entry->is_object())
            move.entry = *entry;
        // Without both paths a move cannot be checked against the disk, so it is dropped.
        if (!move.source.isEmpty() && !move.target.isEmpty())
            moves.append(std::move(move));
    }
    return moves;
}

void MoveJournal::write(const PendingMoves &moves) const
{
    OrderedJson list = OrderedJson::array();
    for (const PendingMove &move : moves) {
        OrderedJson element = OrderedJson::object();
        element["source"] = move.source;
        element["target"] = move.target;
        element["into_trash"] = move.intoTrash;
        element["entry"] = move.entry;
        list.push_back(std::move(element));
    }
    durable_file::write(m_path, QByteArray::fromStdString(list.dump(2)));
}

void MoveJournal::clear() const
{
    if (QFile::exists(m_path) && QFile::remove(m_path))
        durable_file::syncFolder(QFileInfo(m_path).absolutePath());
}

void MoveJournal::removeLeftovers() const
{
    const QDir folder = QFileInfo(m_path).absoluteDir();
    // The journal's name already starts with a dot, so its temporary files start with two:
    // "..a.json.pending.kv-write-*". The Hidden filter is needed for such names to be listed.
    const QStringList patterns = {QStringLiteral(".%1.kv-write-*").arg(m_manifestName),
                                  QStringLiteral(".%1.kv-write-*").arg(nameFor(m_manifestName))};
    for (const QString &name : folder.entryList(patterns, QDir::Files | QDir::Hidden | QDir::System))
        QFile::remove(folder.filePath(name));
}

// Does not clear a journal that held moves: the caller has to act on the result first, or an
// interruption in between would lose the record.
Settled MoveJournal::settleAgainstDisk() const
{
    removeLeftovers();
    const PendingMoves moves = read();
    if (moves.isEmpty()) {
        clear();
        return {};
    }
    return settle(moves);
}

// With a file only at the target, the move is done. Every other case is not done: only at the
// source, at both, or at neither. If both hold files with different bytes, neither is touched.
Settled settle(const PendingMoves &moves)
{
    Settled settled;
    for (const PendingMove &move : moves) {
        QFile::remove(file_moves::partialPath(move.target));
        const bool atSource = QFileInfo(move.source).isFile();
        const bool atTarget = QFileInfo(move.target).isFile();
        if (atTarget && !atSource) {
            settled.done.append(move);
            continue;
        }
        // A copy that reached its target while the source is still whole: the move stopped
        // before it took the source away, so the copy goes and the file stays where it was.
        if (atTarget && atSource && file_moves::sameBytes(move.source, move.target))
            QFile::remove(move.target);
        settled.notDone.append(move);
    }
    return settled;
}

// Files not reached after an early end appear in neither the moved nor the failed list. A mover
// passed in also has to work backwards, since the rollback calls it with target and source
// swapped.
BatchResult runMoves(const MoveJournal &journal, const PendingMoves &planned, file_moves::Copying copying,
                     OnFailure onFailure, const Confirm &confirm, const Mover &mover)
{
    const auto move = [&](const QString &from, const QString &to) {
        if (mover)
            mover(from, to);
        else
            file_moves::moveFile(from, to, copying);
    };
    BatchResult result;
    if (planned.isEmpty())
        return result;
    try {
        journal.write(planned);
    } catch (const std::exception &error) {
        // Nothing moved: without its record no file leaves its place.
        result.stopped = errorText(error);
        for (const PendingMove &step : planned)
            result.failures.append({step.source, result.stopped});
        return result;
    }

    PendingMoves moved;
    for (const PendingMove &step : planned) {
        try {
            move(step.source, step.target);
            moved.append(step);
        } catch (const StateError &error) {
            // The file system refused this file: it stays where it is.
            result.failures.append({step.source, errorText(error)});
            if (onFailure == OnFailure::Stop)
                break;
        } catch (const std::exception &error) {
            // Anything else ends the batch; what moved before it is still confirmed.
            result.stopped = errorText(error);
            result.failures.append({step.source, result.stopped});
            break;
        }
    }

    if (!moved.isEmpty()) {
        try {
            // The moved list is filled only after this returns, so a failed confirmation reports
            // no file as moved, even one that could not be put back.
            confirm(moved);
            result.moved = moved;
        } catch (const std::exception &error) {
            result.stopped = errorText(error);
            // Unconfirmed moves are taken back; one that cannot be stays journalled and is
            // confirmed by the next settling.
            bool allBack = true;
            for (const PendingMove &back : moved) {
                try {
                    move(back.target, back.source);
                } catch (const std::exception &) {
                    allBack = false;
                }
                result.failures.append({back.source, result.stopped});
            }
            if (!allBack)
                return result;
        }
    }
    try {
        journal.clear();
    } catch (const std::exception &) {
        // The next settling finds every move confirmed or undone already.
    }
    return result;
}

// Follows links on both sides, so a link inside the folder that points to a file elsewhere is
// refused. A missing file has no canonical path and gives false too.
bool liesInFolder(const QString &path, const QString &folder)
{
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    const QString resolved = info.canonicalFilePath();
    const QString home = canonicalFolder(folder);
    if (resolved.isEmpty() || home.isEmpty() || !QFileInfo(resolved).isFile())
        return false;
    return QFileInfo(resolved).absolutePath() == home;
}

// Compares the written paths only, without following links, so it also answers for a file that is
// gone. Cleaning comes first: "/t/trash/../x.jpg" becomes "/t/x.jpg" and is not in "/t/trash".
bool namedInFolder(const QString &path, const QString &folder)
{
    if (path.isEmpty())
        return false;
    const QString cleaned = QDir::cleanPath(QDir::fromNativeSeparators(QFileInfo(path).absoluteFilePath()));
    const QString home = QDir::cleanPath(QDir::fromNativeSeparators(QFileInfo(folder).absoluteFilePath()));
    return QFileInfo(cleaned).absolutePath() == home && !QFileInfo(cleaned).fileName().isEmpty();
}

bool isBookkeepingName(const QString &fileName, const QString &manifestName)
{
    const QString journal = MoveJournal::nameFor(manifestName);
    return fileName == manifestName || fileName.startsWith(manifestName + QStringLiteral(".unreadable-"))
           || fileName == journal || fileName.startsWith(journal + QStringLiteral(".unreadable-"))
           || fileName.startsWith(QStringLiteral(".%1.kv-write-").arg(manifestName))
           || fileName.startsWith(QStringLiteral(".%1.kv-write-").arg(journal)) || file_moves::isPartialName(fileName);
}

} // namespace trash
