#pragma once

#include "core/sql/sql_database.h"
#include "database/catalog_changes.h"
#include "database/catalog_schema.h"

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class CatalogSearchStore;
class CatalogSummaryStore;
class CoinStore;
class CollectionStore;
class DatabaseCopyStore;
class DocumentStore;
class FaceScanStore;
class FaceStore;
class FamilyMergeStore;
class FamilyTreeStore;
class FingerprintStore;
class KeepsakeStore;
class MetadataRecoveryStore;
class PersonLinkStore;
class PhotoIndexStore;
class PhotoMetadataStore;
class PhotoPersonNameStore;
class PhotoRelocationStore;
class SportsCardStore;
class SyncStore;
class VideoCatalogStore;

// The one access object of the catalog database.
//
// It places the file (Documents/"Quenmoor Cofra"/"quenmoor_cofra.db"), opens it on the
// first access and keeps the connection for the life of the process, creating the schema
// on a new file and upgrading an older one. It is itself an executor over that connection,
// so stores made over it open the catalog on their first statement, and it hands out the
// stores of every query family. Thread-safe; the first access from several threads runs
// one open and shares its connection; a failed open is not cached.
class DatabaseHelper final : public SqlExecutor {
public:
    static constexpr int kSchemaVersion = CatalogSchema::kVersion;
    static constexpr const char *kFolderName = "Quenmoor Cofra";
    static constexpr const char *kFileName = "quenmoor_cofra.db";

    static DatabaseHelper &instance();

    // The open connection; opens, creates or upgrades the file on the first call. The
    // object stays valid for the life of the process; after a close (resetForTesting) its
    // calls fail with a state error. Code that runs on other threads takes sharedDatabase().
    SqlDatabase &database();
    std::shared_ptr<SqlDatabase> sharedDatabase();

    // The full path of the catalog file; set by the first open attempt, even a failed one.
    std::optional<QString> databasePath() const;
    // Where the catalog file lives, resolved now from the Documents folder.
    static QString defaultDatabaseFolder();
    static QString defaultDatabasePath();

    // Announces, on the UI thread, what each committed transaction of the catalog changed.
    CatalogChangeNotifier &changes() { return m_changes; }

    // Settings of the table app_settings. An absent key or an empty value reads as nullopt.
    std::optional<QString> getSetting(const QString &key);
    void setSetting(const QString &key, const QString &value);
    static std::optional<QString> getSetting(SqlExecutor &db, const QString &key);
    static void setSetting(SqlExecutor &db, const QString &key, const QString &value);

    // Rows are read with SqlRow::integer and SqlRow::real, lone values with sqlMapInt and
    // sqlMapDouble (the same tolerant rules).

    // The stores, each over the shared connection. To run one inside a transaction, make
    // it over the transaction's executor instead: FamilyTreeStore(txn).
    PhotoIndexStore photoIndex();
    PhotoRelocationStore relocation();
    MetadataRecoveryStore metadataRecovery();
    PhotoMetadataStore photoMetadata();
    FingerprintStore fingerprints();
    FaceStore faces();
    FaceScanStore faceScans();
    PhotoPersonNameStore photoPersonNames();
    FamilyTreeStore familyTree();
    PersonLinkStore personLinks();
    FamilyMergeStore familyMerge();
    DatabaseCopyStore copies();
    CoinStore coins();
    KeepsakeStore keepsakes();
    CollectionStore collections();
    SportsCardStore sportsCards();
    DocumentStore documents();
    SyncStore sync();
    CatalogSearchStore catalogSearch();
    CatalogSummaryStore summary();
    VideoCatalogStore videoCatalog();

    // SqlExecutor over the shared connection.
    void execute(const QString &sql, const SqlArgs &args = {}) override;
    SqlRows rawQuery(const QString &sql, const SqlArgs &args = {}) override;
    void readRows(const QString &sql, const SqlArgs &args, const SqlRowReader &reader) override;
    qint64 rawInsert(const QString &sql, const SqlArgs &args = {}) override;
    int rawUpdate(const QString &sql, const SqlArgs &args = {}) override;
    void noteChange(const QVariant &note) override;
    std::optional<SqlTableStamp> tableStamp(const QList<QByteArray> &tables) override;
    void runUnwatched(const QList<QByteArray> &tables, const std::function<void()> &fn) override;

    // Called (on the thread that tried) when opening the catalog fails, with its path and
    // the reason; the same failure is told once. Start-up shows it to the user.
    using OpenFailureObserver = std::function<void(const QString &path, const QString &reason)>;
    void setOpenFailureObserver(OpenFailureObserver observer);

    // Closes the connection and forgets the path, so that the next access opens again
    // (tests that move the Documents folder between cases).
    void resetForTesting();

protected:
    void runTransaction(const std::function<void(SqlExecutor &)> &fn, TransactionMode mode) override;

private:
    DatabaseHelper() = default;
    std::shared_ptr<SqlDatabase> openDatabase();
    std::shared_ptr<SqlDatabase> currentDatabase() const;
    void retireLocked();

    mutable std::mutex m_mutex;
    std::mutex m_openMutex;
    std::shared_ptr<SqlDatabase> m_database;
    std::vector<std::shared_ptr<SqlDatabase>> m_retired; // closed, kept for old references
    std::optional<QString> m_databasePath;
    OpenFailureObserver m_openFailureObserver;
    QString m_lastOpenFailure;
    CatalogChangeNotifier m_changes;
};
