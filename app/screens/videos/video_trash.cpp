/*
 * Moves videos into a trash folder under the user's documents, and restores or deletes them from
 * there. A JSON manifest in the same folder records where each moved file came from, where it lies
 * now and when it was moved. The operations read the manifest afresh, change the files and write
 * the list back whole; trashPath is what ties an entry to its file. No state is kept in memory
 * between calls, and nothing here locks the manifest, so calls must not overlap.
 */
#include "screens/videos/video_trash.h"

#include "core/standard_folders.h"
#include "screens/videos/video_paths.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>

#include <chrono>

namespace video_trash {

namespace {

// Stem and extension as the document trash splits them: the extension runs from the
// last "." on; a name whose only dot is its first character has none.
std::pair<QString, QString> splitName(const QString &name)
{
    // "clip.tar.gz" splits into "clip.tar" and ".gz"; ".hidden" has its dot at 0 and stays whole.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0)
        return {name, QString()};
    return {name.left(dot), name.mid(dot)};
}

bool occupied(const QString &path)
{
    // exists() follows links and is false for one whose target is gone, so the link test is needed
    // to see that the name is taken.
    return QFileInfo::exists(path) || QFileInfo(path).isSymLink();
}

QString normalised(const QString &path)
{
    return QDir::toNativeSeparators(QDir::cleanPath(QDir::fromNativeSeparators(path)));
}

// Local date and time without a zone, with microseconds.
QString nowText()
{
    // Seconds and fraction come from one clock reading, so they cannot disagree. The fraction is
    // padded to six digits: 42 microseconds become "000042".
    const auto now = std::chrono::system_clock::now();
    const qint64 micros = std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count();
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(micros / 1000, Qt::LocalTime);
    return local.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss."))
           + QStringLiteral("%1").arg(micros % 1000000, 6, 10, QLatin1Char('0'));
}

void removeEntriesOf(std::vector<Entry> &entries, const QString &trashPath)
{
    // Compares the path text exactly, so it must be spelled as moveVideosToTrash stored it.
    std::erase_if(entries, [&](const Entry &entry) { return member(entry, "trashPath") == trashPath; });
}

} // namespace

// A missing or null member, or an entry that is no object, gives an empty string, which callers
// treat as unusable. Other types come back as their JSON text, so the number 5 gives "5".
QString member(const Entry &entry, const char *name)
{
    if (!entry.is_object())
        return {};
    const auto it = entry.find(name);
    if (it == entry.end() || it->is_null())
        return {};
    return it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString::fromStdString(it->dump());
}

QString trashDirectory()
{
    const QString folder = QDir(StandardFolders::documents()).filePath(QStringLiteral("Keldmark Veyra/Video Trash"));
    // Made on each call, so reading the manifest also creates the folder.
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
        // The last argument turns parse exceptions off: broken JSON yields a discarded value,
        // which fails the array test and gives an empty list.
        const OrderedJson parsed = OrderedJson::parse(text.constData(), text.constData() + text.size(), nullptr, false);
        if (!parsed.is_array())
            return entries;
        for (const OrderedJson &element : parsed) {
            if (element.is_object())
                entries.push_back(element);
        }
    } catch (...) {
        entries.clear();
    }
    return entries;
}

// Replaces the file only at commit, so a failed write leaves the previous manifest in place.
// Throws on failure: restoreEntry and deleteEntryPermanently catch it, while moveVideosToTrash and
// entriesStillThere pass it on.
void writeManifest(const std::vector<Entry> &entries)
{
    OrderedJson array = OrderedJson::array();
    for (const Entry &entry : entries)
        array.push_back(entry);
    QSaveFile file(manifestFile());
    if (!file.open(QIODevice::WriteOnly))
        throw std::runtime_error(("Could not write the Video Trash manifest: " + file.errorString()).toStdString());
    file.write(QByteArray::fromStdString(array.dump(2)));
    if (!file.commit())
        throw std::runtime_error(("Could not write the Video Trash manifest: " + file.errorString()).toStdString());
}

QString uniqueTrashPath(const QString &folder, const QString &name)
{
    const QDir dir(folder);
    QString candidate = dir.filePath(name);
    if (!occupied(candidate))
        return QDir::toNativeSeparators(candidate);
    const auto [stem, extension] = splitName(name);
    // Numbering starts at 2, the first file being the one without a number: if "clip.mp4" is
    // taken, "clip (2).mp4" is tried next, then "clip (3).mp4".
    for (int n = 2;; ++n) {
        candidate = dir.filePath(QStringLiteral("%1 (%2)%3").arg(stem).arg(n).arg(extension));
        if (!occupied(candidate))
            return QDir::toNativeSeparators(candidate);
    }
}

// Returns the original path unchanged while it is free. Otherwise "clip.mp4" becomes "clip
// (Restored 2).mp4" in the same folder, so a newer file there is not overwritten.
QString uniqueRestorePath(const QString &original)
{
    if (!occupied(original))
        return original;
    const QFileInfo info(original);
    const auto [stem, extension] = splitName(info.fileName());
    for (int n = 2;; ++n) {
        const QString candidate = info.dir().filePath(
            QStringLiteral("%1 (Restored %2)%3").arg(stem).arg(n).arg(extension));
        if (!occupied(candidate))
            return QDir::toNativeSeparators(candidate);
    }
}

int moveVideosToTrash(const QList<VideoFile> &videos)
{
    const QString folder = trashDirectory();
    std::vector<Entry> entries = readManifest();
    QSet<QString> handled;
    int moved = 0;
    for (const VideoFile &video : videos) {
        const QString path = normalised(video.path);
        const QString key = path.toLower();
        if (handled.contains(key) || !QFileInfo(path).isFile())
            continue;
        // Marked before the rename, so a video listed twice is not tried again after a failure.
        // The key is lower case: spellings that differ only in case count as one.
        handled.insert(key);
        // Looked up after the previous move is done, so two files named "clip.mp4" from different
        // folders end up as "clip.mp4" and "clip (2).mp4".
        const QString target = uniqueTrashPath(folder, QFileInfo(path).fileName());
        if (!QFile::rename(path, target))
            continue; // another drive, locked: stays where it is
        Entry entry = Entry::object();
        entry["originalPath"] = path.toStdString();
        entry["trashPath"] = target.toStdString();
        entry["movedAt"] = nowText().toStdString();
        entries.push_back(std::move(entry));
        ++moved;
    }
    writeManifest(entries);
    return moved;
}

// Drops entries whose file has gone from the trash and rewrites the manifest even if nothing
// changed.
std::vector<Entry> entriesStillThere()
{
    std::vector<Entry> kept;
    for (const Entry &entry : readManifest()) {
        const QString trashPath = member(entry, "trashPath");
        if (!trashPath.isEmpty() && QFileInfo(trashPath).isFile())
            kept.push_back(entry);
    }
    writeManifest(kept);
    return kept;
}

bool restoreEntry(const Entry &entry)
{
    try {
        const QString trashPath = member(entry, "trashPath");
        const QString originalPath = member(entry, "originalPath");
        if (trashPath.isEmpty() || originalPath.isEmpty() || !QFileInfo(trashPath).isFile())
            return false;
        // The original folder may have been removed since the move, so it is made again before a
        // name is chosen in it.
        if (!QDir().mkpath(QFileInfo(originalPath).absolutePath()))
            return false;
        const QString target = uniqueRestorePath(originalPath);
        std::vector<Entry> entries = readManifest();
        if (!QFile::rename(trashPath, target))
            return false;
        removeEntriesOf(entries, trashPath);
        try {
            writeManifest(entries);
        } catch (...) {
            QFile::rename(target, trashPath); // the manifest still lists it: put it back
            return false;
        }
        return true;
    } catch (...) {
        return false;
    }
}

bool deleteEntryPermanently(const Entry &entry)
{
    try {
        const QString trashPath = member(entry, "trashPath");
        if (trashPath.isEmpty())
            return false;
        // A file that is already gone counts as deleted and its entry is still removed. If the
        // removal fails, the entry stays so that it can be tried again.
        if (QFileInfo::exists(trashPath) && !QFile::remove(trashPath))
            return false;
        std::vector<Entry> entries = readManifest();
        removeEntriesOf(entries, trashPath);
        // If this write fails the result is false although the file is gone; the next
        // entriesStillThere drops the leftover entry.
        writeManifest(entries);
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace video_trash
