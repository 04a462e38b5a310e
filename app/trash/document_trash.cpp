/*
 * Moves document files into and out of a trash folder while keeping three things in step: the file
 * on disk, the JSON manifest that describes it and the catalog record. Moves both ways go through
 * runOne, which journals the move and runs a confirm step that changes the manifest and the
 * catalog. settleLocked later finishes whatever an interrupted move left in that journal, so the
 * public operations call it before their own work. They all share one process-wide lock, and an
 * entry is identified by its trashPath throughout.
 */
#include "trash/document_trash.h"

#include "core/clock.h"
#include "core/durable_file.h"
#include "core/errors.h"
#include "core/file_moves.h"
#include "core/json.h"
#include "core/sql/sql_executor.h"
#include "database/document_store.h"
#include "database/person_link_store.h"
#include "trash/trash_moves.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMutex>

namespace documents {

namespace {

// The order here is the order of the keys in the written manifest. A key missing from this list is
// still written, but after these.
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

QByteArray scalarJson(const QJsonValue &value)
{
    // QJsonDocument holds only an array or an object at its top level, so the value is wrapped in
    // an array and the two brackets are cut off again: ["a"] becomes "a", quotes and escapes
    // included.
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

// Every change of the manifest, and every move in or out, holds this lock.
QMutex &manifestLock()
{
    // One lock serves every DocumentTrash object in the process. QMutex is not recursive, so code
    // that already holds it must call settleLocked, since settlePendingMoves would wait for
    // itself.
    static QMutex lock;
    return lock;
}

OrderedJson toJournal(const TrashEntry &entry)
{
    // The two JSON types are bridged through compact text. Parsing is told not to throw, so text
    // that fails to parse ends up as an empty object.
    const QByteArray text = QJsonDocument(entry).toJson(QJsonDocument::Compact);
    const OrderedJson value = OrderedJson::parse(text.constBegin(), text.constEnd(), nullptr, false);
    return value.is_object() ? value : OrderedJson::object();
}

TrashEntry fromJournal(const OrderedJson &value)
{
    // Anything but a JSON object comes back as an empty entry, whose keys all read as absent.
    return QJsonDocument::fromJson(QByteArray::fromStdString(value.dump())).object();
}

// The name handed to the bookkeeping checks. manifestPath spells the same name out itself, so the
// two must change together.
const char *const kManifestName = "document_trash_manifest.json";

} // namespace

QString entryText(const TrashEntry &entry, const QString &key)
{
    const QJsonValue value = entry.value(key);
    // Null and absent look alike to callers of this method; restoreRecord tests the raw value
    // first where it wants a default.
    if (value.isNull() || value.isUndefined())
        return {};
    if (value.isString())
        return value.toString();
    if (value.isDouble()) {
        // A number no qint64 holds keeps its JSON form.
        if (const std::optional<qint64> number = json::integer(value.toDouble()))
            return QString::number(*number);
        return QString::fromUtf8(scalarJson(value));
    }
    if (value.isBool())
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    // Only arrays and objects get this far, and they come out as compact JSON.
    return QString::fromUtf8(scalarJson(value));
}

std::pair<QString, QString> splitName(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // This covers both no dot (-1) and a leading dot (0): ".env" stays whole with an empty
    // extension, while "a.tar.gz" splits into "a.tar" and ".gz".
    if (dot <= 0)
        return {name, QString()};
    return {name.left(dot), name.mid(dot)};
}

QString uniqueTrashPath(const QString &folder, const QString &name)
{
    return QDir::cleanPath(file_moves::freePath(folder, name, file_moves::trashNames(false)));
}

QString uniqueRestorePath(const QString &path)
{
    return file_moves::freePathAt(path, file_moves::restoredCapitalNames());
}

void moveFileSafely(const QString &source, const QString &destination, const RenameFile &rename)
{
    try {
        if (!rename) {
            file_moves::moveFile(source, destination);
            return;
        }
        // The tests' rename stands in for the file system's; a refusal takes the copy path.
        if (!QFileInfo(source).isFile())
            throw FileSystemError(QStringLiteral("The file could not be found: %1").arg(source));
        // An occupied destination is refused up front, so the injected rename is not asked to
        // overwrite a file.
        if (file_moves::occupied(destination))
            throw FileSystemError(QStringLiteral("A file already exists at %1").arg(destination));
        if (!rename(source, destination))
            file_moves::moveByCopy(source, destination);
    } catch (const FileSystemError &) {
        // FileSystemError is itself a std::exception, so it needs its own handler first to pass
        // through unchanged. Other exceptions are turned into it below, which leaves callers one
        // type to handle.
        throw;
    } catch (const std::exception &error) {
        throw FileSystemError(errorText(error));
    }
}

DocumentTrash::DocumentTrash(QString documentsFolder, SqlExecutor &db)
    : m_documentsFolder(std::move(documentsFolder)), m_db(db)
{}

QString DocumentTrash::directory() const
{
    const QString folder = QDir(m_documentsFolder)
                               .filePath(QStringLiteral("Keldmark Veyra") + QDir::separator()
                                         + QStringLiteral("Document Trash"));
    // Asking for the path creates the folder, and manifestPath goes through here, so even reading
    // the manifest makes sure that the folder is there.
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
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    if (!document.isArray())
        return {};
    QList<TrashEntry> entries;
    // Elements that are not objects are skipped, so they also disappear the next time the manifest
    // is rewritten from this list.
    for (const QJsonValue &value : document.array())
        if (value.isObject())
            entries.append(value.toObject());
    return entries;
}

QByteArray DocumentTrash::manifestJson(const QList<TrashEntry> &entries)
{
    if (entries.isEmpty())
        return QByteArrayLiteral("[]\n");
    QByteArray out = "[\n";
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const TrashEntry &entry = entries[i];
        // QJsonObject returns its keys sorted by name, not in the order they were inserted. The
        // known keys are therefore taken in the order of entryKeys, and any unknown ones follow by
        // name, so nothing an entry carries is lost when it is rewritten.
        QStringList keys;
        for (const QString &key : entryKeys())
            if (entry.contains(key))
                keys.append(key);
        for (const QString &key : entry.keys())
            if (!entryKeys().contains(key))
                keys.append(key);
        out += "  {\n";
        for (qsizetype k = 0; k < keys.size(); ++k) {
            out += "    " + scalarJson(keys[k]) + ": " + scalarJson(entry.value(keys[k]));
            out += k + 1 < keys.size() ? ",\n" : "\n";
        }
        out += i + 1 < entries.size() ? "  },\n" : "  }\n";
    }
    out += "]\n";
    return out;
}

void DocumentTrash::writeManifest(const QList<TrashEntry> &entries) const
{
    try {
        durable_file::write(manifestPath(), manifestJson(entries));
    } catch (const std::exception &error) {
        // A failure becomes an exception rather than a return value because the confirm steps
        // depend on it: throwing there is what stops the catalog change that follows.
        throw FileSystemError(errorText(error));
    }
}

// The entry holds what restoreRecord needs to build the record again. The row id is not kept, so a
// restored document is inserted as a new row and an interrupted move has to find its record by
// path.
TrashEntry DocumentTrash::entryFor(const DocumentRecord &document, const QString &trashPath)
{
    TrashEntry entry;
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

QString DocumentTrash::moveToTrash(const DocumentRecord &document)
{
    QMutexLocker locker(&manifestLock());
    // Leftovers of an earlier move are dealt with before this one uses the same journal, because
    // settling ends by clearing it. If settling throws, nothing has been moved yet.
    settleLocked();
    // The file step uses the trimmed path, and settleLocked trims the catalog's paths to match it.
    // The entry itself keeps filePath as the record has it.
    const QString path = document.filePath.trimmed();
    if (!fileExists(path))
        throw FileSystemError(QStringLiteral("The file could not be found: %1").arg(path));
    // A free name is only free at this moment. The lock keeps another trash operation from
    // choosing the same one before the file arrives.
    const QString trashPath = uniqueTrashPath(directory(), QFileInfo(path).fileName());
    const TrashEntry entry = entryFor(document, trashPath);
    // The record goes in the step that confirms the move, after the manifest holds it.
    const trash::BatchResult result = runOne({path, trashPath, true, toJournal(entry)},
                                             [&](const trash::PendingMoves &) {
                                                 // The manifest is written before the row is deleted,
                                                 // so a failed write throws while the record is still
                                                 // in the catalog. A document without an id has no
                                                 // row to delete.
                                                 QList<TrashEntry> entries = readManifest();
                                                 entries.append(entry);
                                                 writeManifest(entries);
                                                 if (document.id)
                                                     DocumentStore(m_db).deleteDocument(*document.id);
                                             });
    // A move that did not happen can be reported in the result instead of thrown. It is turned
    // into an exception here, so a returned path means that the file was moved.
    if (result.moved.isEmpty())
        throw FileSystemError(result.failures.isEmpty() ? QStringLiteral("%1 was not moved.").arg(path)
                                                        : result.failures.first().reason);
    return trashPath;
}

trash::BatchResult DocumentTrash::runOne(const trash::PendingMove &move, const trash::Confirm &confirm)
{
    // The journal is tied to manifestPath, the same one that settleLocked reads, so moves in both
    // directions can be settled there. Callers must hold manifestLock. The mover goes through
    // m_rename, which lets a test replace the rename for both directions.
    return trash::runMoves(trash::MoveJournal(manifestPath()), {move}, file_moves::Copying::Allowed,
                           trash::OnFailure::Stop, confirm,
                           [this](const QString &from, const QString &to) { moveFileSafely(from, to, m_rename); });
}

// The caller must hold manifestLock. Every step has to stand being repeated, since an exception
// leaves before the journal is cleared and the same moves are then settled again on the next call.
void DocumentTrash::settleLocked()
{
    const trash::MoveJournal pending(manifestPath());
    const trash::Settled settled = pending.settleAgainstDisk();
    for (const trash::PendingMove &move : settled.done) {
        const TrashEntry entry = fromJournal(move.entry);
        if (move.intoTrash) {
            // Reached the trash: its entry joins the manifest and its record leaves the catalog.
            m_db.transaction([&](SqlExecutor &txn) {
                QList<TrashEntry> entries = readManifest();
                // The interrupted move may already have written its entry. Removing any entry with
                // this trash path before appending keeps the file from being listed twice.
                entries.removeIf(
                    [&](const TrashEntry &e) { return entryText(e, QStringLiteral("trashPath")) == move.target; });
                entries.append(entry);
                writeManifest(entries);
                // The journalled entry has no row id, so the record is looked up by path. If the
                // row was deleted before the interruption, nothing matches and the loop does
                // nothing.
                for (const DocumentRecord &document : DocumentStore(txn).getDocuments())
                    if (document.id && document.filePath.trimmed() == move.source)
                        DocumentStore(txn).deleteDocument(*document.id);
            });
        } else {
            // Came back out: its record is made again, as the restore would have.
            m_db.transaction([&](SqlExecutor &txn) {
                // The catalog step may have finished before the interruption. A document already
                // at the target means that the record exists, and inserting another would
                // duplicate it.
                if (!documentAtPath(txn, move.target))
                    restoreRecord(txn, entry, move.target);
                QList<TrashEntry> entries = readManifest();
                entries.removeIf(
                    [&](const TrashEntry &e) { return entryText(e, QStringLiteral("trashPath")) == move.source; });
                writeManifest(entries);
            });
        }
    }
    // Reached only when every move above was settled. Clearing any earlier would lose the moves
    // still waiting if one of them threw.
    pending.clear();
}

void DocumentTrash::settlePendingMoves()
{
    QMutexLocker locker(&manifestLock());
    settleLocked();
}

// Runs inside the caller's transaction, so the new row and the changed links take effect or roll
// back together.
void DocumentTrash::restoreRecord(SqlExecutor &txn, const TrashEntry &entry, const QString &restorePath)
{
    const QString originalPath = entryText(entry, QStringLiteral("originalPath"));
    const qint64 now = Clock::milliseconds();
    DocumentRecord record;
    const QJsonValue title = entry.value(QStringLiteral("title"));
    // Only a null or absent title falls back to the file name; an empty one stays empty. For a
    // file restored as "Deed (Restored 2).pdf" the fallback is "Deed (Restored 2)".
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
    // The creation time survives the trip through the trash when the entry has one, while the
    // update time is set to the moment of the restore.
    record.createdAtMilliseconds = created.isNull() || created.isUndefined()
                                       ? now
                                       : entryText(entry, QStringLiteral("createdAtMilliseconds")).toLongLong();
    record.updatedAtMilliseconds = now;
    DocumentStore(txn).insertDocument(record);
    // People are linked to a path, not to a row. A file that comes back under another name needs
    // its links copied to the new path before they are cleared from the old one.
    if (restorePath != originalPath) {
        PersonLinkStore links(txn);
        QList<qint64> ids;
        for (const FamilyPerson &person : links.getFamilyPeopleForItem(QStringLiteral("document"), originalPath))
            if (person.id)
                ids.append(*person.id);
        links.replaceFamilyPeopleForItem(QStringLiteral("document"), restorePath, ids);
        // Another catalogued document now at the old path keeps the links it shares.
        if (!documentAtPath(txn, originalPath))
            links.replaceFamilyPeopleForItem(QStringLiteral("document"), originalPath, {});
    }
}

QList<TrashEntry> DocumentTrash::pruneAndRead()
{
    QMutexLocker locker(&manifestLock());
    try {
        settleLocked();
    } catch (const std::exception &error) {
        // A failed settlement does not stop the listing. The journal has not been cleared in that
        // case, so the next operation tries again.
        qWarning().noquote() << "DOCUMENT TRASH: could not settle interrupted moves:" << errorText(error);
    }
    QList<TrashEntry> kept;
    // An entry whose file is gone is left out of the returned list and, through the write below,
    // of the manifest as well. That write can still throw to the caller.
    for (const TrashEntry &entry : readManifest())
        if (fileExists(entryText(entry, QStringLiteral("trashPath"))))
            kept.append(entry);
    writeManifest(kept);
    return kept;
}

bool DocumentTrash::restore(const TrashEntry &entry, QString *restoredPath)
{
    const QString trashPath = entryText(entry, QStringLiteral("trashPath"));
    const QString originalPath = entryText(entry, QStringLiteral("originalPath"));
    // An entry without both paths cannot be restored: one says where the file is, the other where
    // it belongs.
    if (trashPath.isEmpty() || originalPath.isEmpty() || !fileExists(trashPath))
        return false;
    QString restorePath;
    try {
        QMutexLocker locker(&manifestLock());
        settleLocked();
        // Only files inside the trash folder may be moved out, and the names of its own
        // bookkeeping are refused although they lie there too. The entry comes from the caller, so
        // its path is checked here again.
        if (!trash::liesInFolder(trashPath, directory())
            || trash::isBookkeepingName(QFileInfo(trashPath).fileName(), QString::fromLatin1(kManifestName)))
            return false;
        // The original folder may have been removed since the move, so it is made again before a
        // free name is looked for in it.
        if (!QDir().mkpath(folderOf(originalPath)))
            throw FileSystemError(QStringLiteral("Could not create the folder of %1").arg(originalPath));
        restorePath = uniqueRestorePath(originalPath);
        // The record, its links and the manifest change together in the step that confirms
        // the move: a failure there rolls the catalog back and puts the file back.
        const trash::BatchResult result = runOne({trashPath, restorePath, false, toJournal(entry)},
                                                 [&](const trash::PendingMoves &) {
                                                     m_db.transaction([&](SqlExecutor &txn) {
                                                         restoreRecord(txn, entry, restorePath);
                                                         // The manifest comes last because it is a file,
                                                         // which a catalog rollback cannot undo. If writing
                                                         // it throws, the new record and its links are rolled
                                                         // back with the transaction.
                                                         QList<TrashEntry> entries = readManifest();
                                                         entries.removeIf([&](const TrashEntry &e) {
                                                             return entryText(e, QStringLiteral("trashPath"))
                                                                    == trashPath;
                                                         });
                                                         writeManifest(entries);
                                                     });
                                                 });
        if (result.moved.isEmpty())
            return false;
    } catch (...) {
        // Callers get only false, whatever the cause, and restoredPath is left untouched.
        return false;
    }
    if (restoredPath)
        *restoredPath = restorePath;
    return true;
}

bool DocumentTrash::deletePermanently(const TrashEntry &entry)
{
    const QString trashPath = entryText(entry, QStringLiteral("trashPath"));
    const QString originalPath = entryText(entry, QStringLiteral("originalPath"));
    if (trashPath.isEmpty())
        return false;
    try {
        QMutexLocker locker(&manifestLock());
        settleLocked();
        if (fileExists(trashPath)) {
            if (!trash::liesInFolder(trashPath, directory())
                || trash::isBookkeepingName(QFileInfo(trashPath).fileName(), QString::fromLatin1(kManifestName)))
                return false;
            // The file goes before its links and its entry. If it cannot be removed, the exception
            // skips both, and the document stays listed and can be tried again.
            if (!QFile::remove(trashPath))
                throw FileSystemError(QStringLiteral("Could not delete %1").arg(trashPath));
        } else if (!trash::namedInFolder(trashPath, directory())
                   || trash::isBookkeepingName(QFileInfo(trashPath).fileName(), QString::fromLatin1(kManifestName))) {
            return false; // a missing file's entry is dropped only when it names a trash file
        }
        // Links belong to the path: a live document at that path keeps them.
        if (!originalPath.isEmpty() && !documentAtPath(m_db, originalPath)) {
            PersonLinkStore(m_db).replaceFamilyPeopleForItem(QStringLiteral("document"), originalPath, {});
        }
        // This also runs when the file was already missing, which is how a stale entry is taken
        // off the list.
        QList<TrashEntry> entries = readManifest();
        entries.removeIf([&](const TrashEntry &e) { return entryText(e, QStringLiteral("trashPath")) == trashPath; });
        writeManifest(entries);
    } catch (...) {
        return false;
    }
    return true;
}

} // namespace documents
