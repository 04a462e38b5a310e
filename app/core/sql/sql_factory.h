#pragma once

#include "core/sql/sql_database.h"

#include <QHash>

#include <memory>
#include <mutex>
#include <optional>

// How to open a database file.
struct SqlOpenOptions {
    // The schema version kept in PRAGMA user_version. When the stored version differs,
    // one exclusive transaction runs onCreate (stored 0), onUpgrade (stored below) or
    // onDowngrade (stored above; when unset the tables stay as they are), then stores the
    // version. Any failure rolls the transaction back, closes the file and propagates.
    std::optional<int> version;
    // A file whose stored version is above version (written by a newer build) keeps it:
    // it opens without any step and its version is not set back.
    bool keepNewerVersion = false;
    std::function<void(SqlExecutor &, int version)> onCreate;
    std::function<void(SqlExecutor &, int oldVersion, int newVersion)> onUpgrade;
    std::function<void(SqlExecutor &, int oldVersion, int newVersion)> onDowngrade;
    // Open an existing file read-only; it is never created.
    bool readOnly = false;
    // Share one connection per path with every other single-instance open of it.
    bool singleInstance = true;
    // Keep the file in write-ahead-log mode (journal_mode=WAL, a mode the file remembers)
    // with synchronous=NORMAL on this connection: a commit appends to the "-wal" file beside
    // the database and syncs only when the log is checkpointed into the file, instead of
    // syncing a rollback journal and the file on every commit. A commit survives a crash of
    // the process; a power loss can take back the last commits but never damages the file.
    // Whoever copies, moves or replaces such a file settles its log first (closing the last
    // connection does that) or takes the "-wal" along. Ignored for read-only opens.
    bool writeAheadLog = false;
};

// The process-wide way to open databases. Start-up installs one before anything opens a
// database; tests install their own over temporary folders.
class SqlDatabaseFactory {
public:
    // databasesPath: the default folder for databases opened by plain file name; when empty,
    // the standard databases folder (StandardFolders::databases()).
    explicit SqlDatabaseFactory(QString databasesPath = {});
    virtual ~SqlDatabaseFactory();

    static void install(std::shared_ptr<SqlDatabaseFactory> factory);
    static std::shared_ptr<SqlDatabaseFactory> installed();

    // Checks once that the SQLite library works (an in-memory database opened and closed).
    static void verifyLibrary();

    // Opens (and creates, unless read-only) the file. A relative path is taken inside
    // databasesPath(). A concurrent open of a path that is being opened waits for it and
    // shares its connection; a failed open is not shared, the next one starts again.
    std::shared_ptr<SqlDatabase> openDatabase(const QString &path, const SqlOpenOptions &options = {});

    QString databasesPath() const;
    // Where earlier builds kept the databases folder: "databases" below the process's
    // working directory. Read only to move files found there to databasesPath().
    static QString legacyDatabasesPath();
    void setDatabasesPath(const QString &path);
    QString resolvePath(const QString &path) const;

    // Closes every shared connection (tests, shutdown).
    void closeAll();

private:
    std::shared_ptr<SqlDatabase> openNew(const QString &path, const SqlOpenOptions &options);
    std::mutex *pathLock(const QString &key);

    mutable std::mutex m_mutex;
    QString m_databasesPath;
    QHash<QString, std::shared_ptr<SqlDatabase>> m_open;
    QHash<QString, std::shared_ptr<std::mutex>> m_pathLocks;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
