#pragma once

#include "core/sql/sql_commit_group.h"
#include "core/sql/sql_executor.h"
#include "services/local_network_sync_service.h"

#include <QSet>

#include <mutex>

// The four import handlers of the local network receiver: each reads and checks its body,
// refuses a delivery it already has, writes the received images or pages under
// "Keldmark Veyra" in the user's Documents folder and then the catalog rows with their
// journal entry in one transaction (receiver_edits.h).
//
// A change id is taken in once: one in progress is held in a set, so a second delivery of it
// that overlaps the first gets the duplicate reply, as one that comes after the first has
// finished does (the journal holds it). Files written for a delivery whose catalog write
// does not happen are removed again, so no received file is left without its row. A
// delivery under way is marked by a hidden empty file beside its files
// (".<kind>_mobile_received_<T>.kv-receiving-<pid>"), made before its first file and removed
// once its catalog write is done or its files are gone, so that a start after a kill can
// tell its files (removeInterruptedDeliveries).
// Items that reach their catalog write at the same moment share one commit (SqlCommitGroup),
// each still its own transaction in it, and each is answered only once its commit has
// happened (its files were flushed before). import() blocks; the receiver calls it on a
// worker thread, and it is thread-safe.
namespace catalog_edits {

class ReceiverImports : public receiver::ImportHandler {
public:
    ReceiverImports(); // over DatabaseHelper::instance()
    explicit ReceiverImports(SqlExecutor &db) : m_db(db), m_commits(db) {}

    receiver::Reply import(receiver::ImportKind kind, QByteArray body) override;

    // The folder the files of a kind go to ("Antiques/Images", "Coins/Images", "Sports
    // Cards/Images", "Documents/Pages" under Documents/Keldmark Veyra).
    static QString folderFor(receiver::ImportKind kind);

    // What the start tidies away after a program that ended in the middle of deliveries
    // (killed, or the power went): in the receiver's own folders only, the files of every
    // delivery that was under way and has no row naming any of its files, our partial
    // write files (".<name>.kv-write-<pid>-<n>") of received names whose writer is gone,
    // and the marks of deliveries under way. Deliveries of a process that still runs, and
    // those that began at or after startedMicroseconds (this run's own), are left alone.
    // A received file of a delivery that finished is never touched, even when no row
    // names it any more. Failures to remove are ignored. Blocks: call it off the UI thread.
    struct Leftovers {
        int removedFiles = 0;   // whole received files of unfinished deliveries
        int removedPartial = 0; // partial write files
        int settled = 0;        // deliveries under way that had finished their catalog write
    };
    static Leftovers removeInterruptedDeliveries(SqlExecutor &db, qint64 startedMicroseconds);

private:
    bool claim(const QString &changeUuid);
    void release(const QString &changeUuid);

    SqlExecutor &m_db;
    SqlCommitGroup m_commits;
    std::mutex m_mutex;
    QSet<QString> m_inFlight;
};

} // namespace catalog_edits
