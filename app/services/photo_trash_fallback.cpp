/*
 * Moves a photo into a trash folder under Documents and keeps a JSON manifest of where each one
 * came from. A move checks the source, asks for confirmation, picks an unused name, renames the
 * file and then records it. The folder's contents decide what is listed, while the manifest adds
 * the original path and the time of the move. The two are joined on the full trash path, so a
 * manifest record counts while its file is still in the folder.
 */
#include "services/photo_trash_fallback.h"

#include "core/clock.h"
#include "core/errors.h"
#include "core/paths.h"
#include "core/standard_folders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>

namespace detail_photo_trash {

namespace {

const QString kManifestName = QStringLiteral("photo_trash_manifest.json");

OrderedJson entry(const QString &trashPath, const QString &originalPath, qint64 milliseconds)
{
    OrderedJson item = OrderedJson::object();
    item["trash_path"] = trashPath;
    item["original_path"] = originalPath;
    item["trashed_at_milliseconds"] = milliseconds;
    return item;
}

// A missing member and one that is not a string both give an empty string, so a damaged manifest
// record does not throw here.
QString textMember(const OrderedJson &object, const char *key)
{
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

} // namespace

QString directory()
{
    const QString folder = paths::join(StandardFolders::documents(), QStringLiteral("Keldmark Veyra"),
                                       QStringLiteral("Photo Trash"));
    paths::ensureFolder(folder);
    return folder;
}

QString manifestFile()
{
    return paths::join(directory(), kManifestName);
}

// A missing or unparsable manifest still gives a list, built from the files alone. Records whose
// file has gone drop out, and if two records name the same trash path the later one wins.
OrderedJson entries()
{
    const QString folder = directory();
    QHash<QString, OrderedJson> indexed;
    QFile manifest(paths::join(folder, kManifestName));
    if (manifest.open(QIODevice::ReadOnly)) {
        const auto decoded = json::parseOrdered(QString::fromUtf8(manifest.readAll()));
        if (decoded && decoded->is_array()) {
            for (const OrderedJson &element : *decoded) {
                if (!element.is_object())
                    continue;
                const QString trashPath = textMember(element, "trash_path");
                if (!trashPath.isEmpty())
                    indexed.insert(trashPath, element);
            }
        }
    }

    OrderedJson list = OrderedJson::array();
    const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QFileInfo &file : files) {
        if (file.fileName() == kManifestName)
            continue;
        const QString trashPath = paths::join(folder, file.fileName());
        const OrderedJson known = indexed.value(trashPath, OrderedJson::object());
        const auto time = known.find("trashed_at_milliseconds");
        // Without a whole-number time in the manifest, the file's own modification time stands in.
        const qint64 milliseconds = time != known.end() && time->is_number_integer()
                                        ? time->get<qint64>()
                                        : file.lastModified().toMSecsSinceEpoch();
        list.push_back(entry(trashPath, textMember(known, "original_path"), milliseconds));
    }
    return list;
}

void recordMove(const QString &originalPath, const QString &trashPath)
{
    OrderedJson list = OrderedJson::array();
    for (const OrderedJson &item : entries()) {
        // The photo is already in the folder by now, so entries() lists it without its original
        // path. That entry is left out here and the full one is appended below.
        if (textMember(item, "trash_path") != trashPath)
            list.push_back(item);
    }
    list.push_back(entry(trashPath, originalPath, Clock::milliseconds()));
    // QSaveFile replaces the manifest at commit(), so a failed write leaves the previous one in
    // place.
    QSaveFile file(manifestFile());
    const QByteArray bytes = json::indented(list).toUtf8();
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw StateError(file.errorString());
}

QString freeTrashPath(const QString &folder, const QString &fileName)
{
    QString candidate = paths::join(folder, fileName);
    const QFileInfo info(fileName);
    const QString stem = info.completeBaseName();
    const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    // Numbering starts at 2 and goes before the last suffix: if "a.b.jpg" is taken, "a.b (2).jpg"
    // is tried, then "a.b (3).jpg".
    for (int n = 2; QFileInfo::exists(candidate); ++n)
        candidate = paths::join(folder, stem + QStringLiteral(" (") + QString::number(n) + QLatin1Char(')') + suffix);
    return candidate;
}

Confirmation confirmation(const QString &fileName)
{
    return {QStringLiteral("Move photo to trash?"),
            QLatin1Char('"') + fileName
                + QStringLiteral("\" will be removed from its source folder and moved to Keldmark Veyra Photo Trash."
                                 "\n\nYou can restore it later. It will not be permanently deleted."),
            QStringLiteral("Cancel"), QStringLiteral("Move to Photo Trash")};
}

Outcome movePhoto(const QString &photoPath, const QString &fileName,
                  const std::function<bool(const QString &fileName)> &confirm)
{
    if (!QFileInfo(photoPath).isFile())
        return {false, QStringLiteral("The source photo could not be found."), 4};
    // An empty callback counts as a refusal, so nothing moves without a yes.
    if (!confirm || !confirm(fileName))
        return {};
    try {
        const QString trashPath = freeTrashPath(directory(), fileName);
        // Renames within a drive; across drives Qt copies and then removes the original.
        QFile file(photoPath);
        // QFile::rename does not overwrite, so if the chosen name gets taken in the meantime the
        // move fails and the other file stays.
        if (!file.rename(trashPath))
            throw StateError(file.errorString());
        recordMove(photoPath, trashPath);
        return {true, fileName + QStringLiteral(" moved to Photo Trash."), 0};
    } catch (const std::exception &error) {
        return {false, QStringLiteral("Could not move photo to trash: ") + errorText(error), 0};
    }
}

} // namespace detail_photo_trash
