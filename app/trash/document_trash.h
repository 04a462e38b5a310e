#pragma once

#include "models/document_record.h"
#include "trash/trash_moves.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <functional>
#include <stdexcept>

class SqlExecutor;

// The Document Trash: files moved out of their folders into "Keldmark Veyra/Document Trash"
// of the Documents folder, each with its catalog record kept as an entry of
// "document_trash_manifest.json" (a JSON array, oldest move first). Runs its file and
// catalog steps in the calling thread; the page calls it off the UI thread.
namespace documents {

// A file step of the trash that failed (a rename, copy or delete).
class FileSystemError : public std::runtime_error {
public:
    explicit FileSystemError(const QString &message) : std::runtime_error(message.toStdString()) {}
};

using TrashEntry = QJsonObject;

// An entry's text value: its text form, '' when absent or null.
QString entryText(const TrashEntry &entry, const QString &key);

// The free path for name in folder: the name itself, else "stem (n)ext" from n = 2.
QString uniqueTrashPath(const QString &folder, const QString &name);
// The free restore path: path itself, else "stem (Restored n)ext" beside it from n = 2.
QString uniqueRestorePath(const QString &path);
// stem and extension as the trash names split them: the extension from the last dot, none
// when the only dot is the first character.
std::pair<QString, QString> splitName(const QString &name);

// Moves a file (file_moves::moveFile): a rename, else (another drive) a verified copy before
// the source goes. Throws FileSystemError with the cause. The rename is a parameter so tests
// can stand in for the file system's.
using RenameFile = std::function<bool(const QString &from, const QString &to)>;
void moveFileSafely(const QString &source, const QString &destination, const RenameFile &rename = {});

class DocumentTrash {
public:
    // The trash folder below documentsFolder (created when needed) and the catalog to write.
    DocumentTrash(QString documentsFolder, SqlExecutor &db);

    QString directory() const; // created if missing
    QString manifestPath() const;
    QList<TrashEntry> readManifest() const;                     // empty when missing or unreadable
    void writeManifest(const QList<TrashEntry> &entries) const; // throws FileSystemError
    static TrashEntry entryFor(const DocumentRecord &document, const QString &trashPath);
    // Two-space indented JSON of the entries (keys in the order they were set).
    static QByteArray manifestJson(const QList<TrashEntry> &entries);

    // Moves the document's file into the trash (its intent journalled first), appends its
    // entry and deletes its row. Throws on failure with the cause; a failed manifest write
    // puts the file back. Returns the trash path.
    QString moveToTrash(const DocumentRecord &document);
    // The entries whose trash file still exists, written back as the manifest.
    QList<TrashEntry> pruneAndRead();
    // Restores the entry; false on any failure, leaving the file in the trash, its entry and
    // the catalog as they were.
    bool restore(const TrashEntry &entry, QString *restoredPath = nullptr);
    bool deletePermanently(const TrashEntry &entry);

    // Settles what an interrupted move in or out left in the trash's journal: a file that
    // reached the trash gets its entry and loses its record, one that came back gets its
    // record again. The listing, the moves and the restores do this first.
    void settlePendingMoves();

    void setRenameForTesting(RenameFile rename) { m_rename = std::move(rename); }

private:
    void settleLocked();
    trash::BatchResult runOne(const trash::PendingMove &move, const trash::Confirm &confirm);
    static void restoreRecord(SqlExecutor &txn, const TrashEntry &entry, const QString &restorePath);

    QString m_documentsFolder;
    SqlExecutor &m_db;
    RenameFile m_rename;
};

} // namespace documents
