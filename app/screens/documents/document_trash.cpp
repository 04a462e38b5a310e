/*
 * Moves document files into a trash folder and back, with a JSON manifest in that folder
 * describing what each file was. The file on disk, the manifest and the catalog have to agree, so
 * the order of steps in each operation matters: the file moves first, the records follow, and a
 * failure in the records sends the file back. Entries are matched by their trash path. The
 * manifest is read afresh and rewritten whole for each change, and person links stay in the
 * catalog under the original path until a restore or a permanent deletion deals with them.
 */
#include "screens/documents/document_trash.h"

#include "core/clock.h"
#include "core/sql/sql_executor.h"
#include "database/document_store.h"
#include "database/person_link_store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>

namespace documents {

namespace {

// The order in which manifestJson() writes the known keys; a key missing here is still written,
// but after these.
const QStringList &entryKeys()
{
    static const QStringList keys = {QStringLiteral("originalPath"),
                                     QStringLiteral("trashPath"),
                                     QStringLiteral("movedAt"),
                                     QStringLiteral("title"),
                                     QStringLiteral("documentDate"),
                                     QStringLiteral("documentType"),
                                     QStringLiteral("people"),
                                     QStringLiteral("description"),
                                     QStringLiteral("source"),
                                     QStringLiteral("createdAtMilliseconds"),
                                     QStringLiteral("updatedAtMilliseconds")};
    return keys;
}

// QJsonDocument serialises just arrays and objects, so the value is wrapped in a one-element array
// and the two brackets are cut off again: the text a becomes ["a"] and then "a", with quotes and
// escapes done by Qt.
QByteArray scalarJson(const QJsonValue &value)
{
    const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return wrapped.mid(1, wrapped.size() - 2);
}

QString folderOf(const QString &path)
{
    return QFileInfo(path).absolutePath();
}

bool fileExists(const QString &path)
{
    return !path.isEmpty() && QFileInfo(path).isFile();
}

// Whether any catalogued document still lives at path (its links then stay with it).
bool documentAtPath(SqlExecutor &db, const QString &path)
{
    return DocumentStore(db).hasDocumentAtPath(path);
}

} // namespace

// Reads a manifest value as text whatever its JSON type, so a hand-edited or older entry still
// yields something usable; a missing key and a null both give an empty string.
QString entryText(const TrashEntry &entry, const QString &key)
{
    const QJsonValue value = entry.value(key);
    if (value.isNull() || value.isUndefined())
        return {};
    if (value.isString())
        return value.toString();
    // Going through qint64 keeps the digits of a timestamp: 1700000000000 stays as it is, where
    // formatting the double directly would give "1.7e+12", which toLongLong() in restore() cannot
    // read. A fraction is dropped.
    if (value.isDouble())
        return QString::number(qint64(value.toDouble()));
    if (value.isBool())
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return QString::fromUtf8(scalarJson(value));
}

std::pair<QString, QString> splitName(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // A dot in first place starts a hidden name, not an extension, so ".notes" is all stem.
    // Otherwise the last dot decides: "scan.old.pdf" splits into "scan.old" and ".pdf".
    if (dot <= 0)
        return {name, QString()};
    return {name.left(dot), name.mid(dot)};
}

QString uniqueTrashPath(const QString &folder, const QString &name)
{
    const QString first = QDir(folder).filePath(name);
    if (!QFileInfo::exists(first))
        return first;
    const auto [stem, extension] = splitName(name);
    // Counting starts at 2 because the plain name is the first: with "will.pdf" taken the next
    // file becomes "will (2).pdf", then "will (3).pdf".
    for (int n = 2;; ++n) {
        const QString candidate = QDir(folder).filePath(QStringLiteral("%1 (%2)%3").arg(stem).arg(n).arg(extension));
        if (!QFileInfo::exists(candidate))
            return candidate;
    }
}

QString uniqueRestorePath(const QString &path)
{
    if (!QFileInfo::exists(path))
        return path;
    const QFileInfo info(path);
    const auto [stem, extension] = splitName(info.fileName());
    // The same search beside the original file, with a visible mark: if "deed.pdf" exists again,
    // the restored file becomes "deed (Restored 2).pdf".
    for (int n = 2;; ++n) {
        const QString candidate = QDir(info.absolutePath())
                                      .filePath(QStringLiteral("%1 (Restored %2)%3").arg(stem).arg(n).arg(extension));
        if (!QFileInfo::exists(candidate))
            return candidate;
    }
}

// Tries a rename and falls back to copy and delete. Returning normally means the file is at the
// destination; a failure throws FileSystemError. A caller may pass its own rename function, and an
// empty one selects QFile::rename.
void moveFileSafely(const QString &source, const QString &destination, const RenameFile &rename)
{
    const bool renamed = rename ? rename(source, destination) : QFile::rename(source, destination);
    if (renamed)
        return;
    if (!QFileInfo(source).isFile())
        throw FileSystemError(QStringLiteral("The file could not be found: %1").arg(source));
    // An existing destination is refused, never overwritten, which is why callers first look for a
    // free name.
    if (QFileInfo::exists(destination))
        throw FileSystemError(QStringLiteral("A file already exists at %1").arg(destination));
    if (!QFile::copy(source, destination))
        throw FileSystemError(QStringLiteral("Could not copy %1 to %2").arg(source, destination));
    // The sizes are compared before the source is deleted, so a short copy is thrown away while
    // the original still exists.
    if (QFileInfo(source).size() != QFileInfo(destination).size()) {
        QFile::remove(destination);
        throw FileSystemError(QStringLiteral("Copied file size did not match source."));
    }
    if (!QFile::remove(source))
        throw FileSystemError(QStringLiteral("Could not delete %1").arg(source));
}

DocumentTrash::DocumentTrash(QString documentsFolder, SqlExecutor &db)
    : m_documentsFolder(std::move(documentsFolder)), m_db(db)
{}

// Creates the folder on each call, so callers can open or move files in it at once. cleanPath()
// gives one spelling with forward slashes, which matters because trash paths are later compared as
// plain text.
QString DocumentTrash::directory() const
{
    const QString folder = QDir(m_documentsFolder)
                               .filePath(QStringLiteral("Keldmark Veyra") + QDir::separator()
                                         + QStringLiteral("Document Trash"));
    QDir().mkpath(folder);
    return QDir::cleanPath(folder);
}

QString DocumentTrash::manifestPath() const
{
    return QDir(directory()).filePath(QStringLiteral("document_trash_manifest.json"));
}

QList<TrashEntry> DocumentTrash::readManifest() const
{
    QFile file(manifestPath());
    // Before the first move there is no manifest, and that reads as an empty trash.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    if (!document.isArray())
        return {};
    QList<TrashEntry> entries;
    for (const QJsonValue &value : document.array())
        if (value.isObject())
            entries.append(value.toObject());
    return entries;
}

// Written by hand because QJsonObject orders its keys itself, while this file keeps the order of
// entryKeys(). Each entry is an indented block with one key per line.
QByteArray DocumentTrash::manifestJson(const QList<TrashEntry> &entries)
{
    if (entries.isEmpty())
        return QByteArrayLiteral("[]\n");
    QByteArray out = "[\n";
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const TrashEntry &entry = entries[i];
        QStringList keys;
        for (const QString &key : entryKeys())
            if (entry.contains(key))
                keys.append(key);
        // Keys this code does not know follow the known ones, so rewriting the manifest does not
        // lose them.
        for (const QString &key : entry.keys())
            if (!entryKeys().contains(key))
                keys.append(key);
        out += "  {\n";
        for (qsizetype k = 0; k < keys.size(); ++k) {
            out += "    " + scalarJson(keys[k]) + ": " + scalarJson(entry.value(keys[k]));
            // JSON allows no trailing comma, so the last key, and below it the last entry, ends
            // without one.
            out += k + 1 < keys.size() ? ",\n" : "\n";
        }
        out += i + 1 < entries.size() ? "  },\n" : "  }\n";
    }
    out += "]\n";
    return out;
}

void DocumentTrash::writeManifest(const QList<TrashEntry> &entries) const
{
    // QSaveFile writes to a temporary file and replaces the manifest on commit, so a failed write
    // leaves the old one whole. commit() also reports errors of the write before it.
    QSaveFile file(manifestPath());
    if (!file.open(QIODevice::WriteOnly))
        throw FileSystemError(QStringLiteral("Could not write %1: %2").arg(manifestPath(), file.errorString()));
    file.write(manifestJson(entries));
    if (!file.commit())
        throw FileSystemError(QStringLiteral("Could not write %1: %2").arg(manifestPath(), file.errorString()));
}

TrashEntry DocumentTrash::entryFor(const DocumentRecord &document, const QString &trashPath)
{
    TrashEntry entry;
    // The path goes in exactly as catalogued, not trimmed, since restore() looks up the person
    // links by this text.
    entry.insert(QStringLiteral("originalPath"), document.filePath);
    entry.insert(QStringLiteral("trashPath"), trashPath);
    entry.insert(QStringLiteral("movedAt"), Clock::localDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")));
    entry.insert(QStringLiteral("title"), document.title);
    entry.insert(QStringLiteral("documentDate"), document.documentDate);
    entry.insert(QStringLiteral("documentType"), document.documentType);
    entry.insert(QStringLiteral("people"), document.people);
    entry.insert(QStringLiteral("description"), document.description);
    entry.insert(QStringLiteral("source"), document.source);
    entry.insert(QStringLiteral("createdAtMilliseconds"), document.createdAtMilliseconds);
    entry.insert(QStringLiteral("updatedAtMilliseconds"), document.updatedAtMilliseconds);
    return entry;
}

// Moves the file, records it in the manifest and then deletes the catalog row. The row goes last,
// when the manifest already holds everything needed to build it again. A record without an id has
// no row to delete. Returns the new path in the trash.
QString DocumentTrash::moveToTrash(const DocumentRecord &document)
{
    const QString path = document.filePath.trimmed();
    const QString trashPath = uniqueTrashPath(directory(), QFileInfo(path).fileName());
    moveFileSafely(path, trashPath, m_rename);
    try {
        QList<TrashEntry> entries = readManifest();
        entries.append(entryFor(document, trashPath));
        writeManifest(entries);
    } catch (...) {
        // Without a manifest entry nothing would lead back to the file, so it returns to its old
        // place before the error goes on to the caller.
        moveFileSafely(trashPath, path, m_rename);
        throw;
    }
    if (document.id) {
        DocumentStore(m_db).deleteDocument(*document.id);
    }
    return trashPath;
}

// Drops entries whose file has vanished from the trash folder, for instance deleted by hand, and
// saves the shortened list, so the caller is offered entries that had a file at that moment.
QList<TrashEntry> DocumentTrash::pruneAndRead()
{
    QList<TrashEntry> kept;
    for (const TrashEntry &entry : readManifest())
        if (fileExists(entryText(entry, QStringLiteral("trashPath"))))
            kept.append(entry);
    writeManifest(kept);
    return kept;
}

// Puts the file back, inserts a new catalog row from the entry and removes the entry. Failures end
// as false, not as an exception; restoredPath is set on success alone and may differ from the
// original path.
bool DocumentTrash::restore(const TrashEntry &entry, QString *restoredPath)
{
    const QString trashPath = entryText(entry, QStringLiteral("trashPath"));
    const QString originalPath = entryText(entry, QStringLiteral("originalPath"));
    if (trashPath.isEmpty() || originalPath.isEmpty() || !fileExists(trashPath))
        return false;
    QString restorePath;
    bool moved = false;
    try {
        // The original folder may have been removed since the file was trashed.
        if (!QDir().mkpath(folderOf(originalPath)))
            throw FileSystemError(QStringLiteral("Could not create the folder of %1").arg(originalPath));
        restorePath = uniqueRestorePath(originalPath);
        moveFileSafely(trashPath, restorePath, m_rename);
        // Tells the handler below whether there is a file to carry back to the trash.
        moved = true;

        const qint64 now = Clock::milliseconds();
        DocumentRecord record;
        const QJsonValue title = entry.value(QStringLiteral("title"));
        // An absent or null title falls back to the file name's stem, such as "deed" for
        // "deed.pdf"; an empty title was saved that way and stays empty.
        record.title = title.isNull() || title.isUndefined() ? splitName(QFileInfo(restorePath).fileName()).first
                                                             : entryText(entry, QStringLiteral("title"));
        record.documentDate = entryText(entry, QStringLiteral("documentDate"));
        const QJsonValue type = entry.value(QStringLiteral("documentType"));
        record.documentType = type.isNull() || type.isUndefined() ? QStringLiteral("Other")
                                                                  : entryText(entry, QStringLiteral("documentType"));
        record.people = entryText(entry, QStringLiteral("people"));
        record.description = entryText(entry, QStringLiteral("description"));
        record.source = entryText(entry, QStringLiteral("source"));
        record.filePath = restorePath;
        const QJsonValue created = entry.value(QStringLiteral("createdAtMilliseconds"));
        // The creation time survives the trip through the trash, while the update time becomes the
        // moment of the restore.
        record.createdAtMilliseconds = created.isNull() || created.isUndefined()
                                           ? now
                                           : entryText(entry, QStringLiteral("createdAtMilliseconds")).toLongLong();
        record.updatedAtMilliseconds = now;

        // The record, its links and the manifest change together: a failure anywhere rolls
        // the catalog back, so no record is left pointing at a file still in the trash.
        m_db.transaction([&](SqlExecutor &txn) {
            DocumentStore(txn).insertDocument(record);
            // Links are keyed by path, so a file back at its old path finds them unchanged. Under
            // a new name such as "deed (Restored 2).pdf" they have to be copied to the new key.
            if (restorePath != originalPath) {
                PersonLinkStore links(txn);
                QList<qint64> ids;
                for (const FamilyPerson &person :
                     links.getFamilyPeopleForItem(QStringLiteral("document"), originalPath))
                    if (person.id)
                        ids.append(*person.id);
                links.replaceFamilyPeopleForItem(QStringLiteral("document"), restorePath, ids);
                // Another catalogued document now at the old path keeps the links it shares.
                if (!documentAtPath(txn, originalPath))
                    links.replaceFamilyPeopleForItem(QStringLiteral("document"), originalPath, {});
            }
            // The manifest is written last inside the transaction, because a file write is not
            // undone by a rollback: if an earlier step throws, the entry is still there.
            QList<TrashEntry> entries = readManifest();
            entries.removeIf(
                [&](const TrashEntry &e) { return entryText(e, QStringLiteral("trashPath")) == trashPath; });
            writeManifest(entries);
        });
    } catch (...) {
        if (moved && fileExists(restorePath)) {
            try {
                moveFileSafely(restorePath, trashPath, m_rename);
            } catch (...) {
            }
        }
        return false;
    }
    if (restoredPath)
        *restoredPath = restorePath;
    return true;
}

// Deletes the file, then its links, then its entry. A file already gone counts as deleted, so a
// stale entry can still be cleared; an entry without a trash path is refused.
bool DocumentTrash::deletePermanently(const TrashEntry &entry)
{
    const QString trashPath = entryText(entry, QStringLiteral("trashPath"));
    const QString originalPath = entryText(entry, QStringLiteral("originalPath"));
    if (trashPath.isEmpty())
        return false;
    try {
        if (fileExists(trashPath) && !QFile::remove(trashPath))
            throw FileSystemError(QStringLiteral("Could not delete %1").arg(trashPath));
        // Links belong to the path: a live document at that path keeps them.
        if (!originalPath.isEmpty() && !documentAtPath(m_db, originalPath)) {
            PersonLinkStore(m_db).replaceFamilyPeopleForItem(QStringLiteral("document"), originalPath, {});
        }
        QList<TrashEntry> entries = readManifest();
        entries.removeIf([&](const TrashEntry &e) { return entryText(e, QStringLiteral("trashPath")) == trashPath; });
        writeManifest(entries);
    } catch (...) {
        return false;
    }
    return true;
}

} // namespace documents
