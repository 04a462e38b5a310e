/*
 * Opens SQLite files, brings their schema to the requested version and shares one connection per
 * path. openDatabase resolves the path and looks for an open connection under a lock for that
 * path; openNew does the actual open, the version step and the switch to the write-ahead log.
 * m_mutex guards the folder and the two maps and is not recursive, so it must not be held when
 * calling databasesPath, resolvePath or pathLock. The path lock is taken before m_mutex. A
 * separate global mutex guards the installed factory.
 */
#include "core/sql/sql_factory.h"

#include "core/diagnostics.h"
#include "core/errors.h"
#include "core/sql/sql_error.h"
#include "core/standard_folders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

namespace {

std::mutex g_installMutex;
std::shared_ptr<SqlDatabaseFactory> g_installed;

// Two spellings of one path must give one key: /data/x/../a.db and /data/a.db share a connection.
QString pathKeyFor(const QString &absolutePath)
{
    return QDir::cleanPath(absolutePath);
}

// Removes the database with the side files SQLite may have left next to it. A file that is not
// there is simply passed over, as the result of remove is ignored.
void removeDatabaseFiles(const QString &path)
{
    for (const char *suffix : {"", "-journal", "-wal", "-shm"})
        QFile::remove(path + QLatin1String(suffix));
}

// Switches the file to write-ahead-log mode and this connection to synchronous=NORMAL.
// SQLite answers with the mode now in force; a file system without the shared memory the
// log needs keeps the rollback journal, and so does a file that another program holds in a
// transaction of its own past the busy time: the file still works in that mode.
void useWriteAheadLog(SqlDatabase &database)
{
    QString mode;
    try {
        mode = database.scalar(QStringLiteral("PRAGMA journal_mode=WAL")).toText();
    } catch (const SqlError &error) {
        // The error text takes the place of the mode, so a failed switch ends in the same message
        // below as a refused one and does not fail the open.
        mode = QString::fromUtf8(error.what());
    }
    if (mode.compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0) {
        diagnostics::print(QStringLiteral("DATABASE"),
                           QStringLiteral(
                               "%1 keeps its rollback journal (%2): the write-ahead log is not available there.")
                               .arg(database.path(), mode));
        return;
    }
    // Set only once the log is in force; with a rollback journal the connection keeps its
    // synchronous setting.
    database.execute(QStringLiteral("PRAGMA synchronous=NORMAL"));
}

} // namespace

SqlDatabaseFactory::SqlDatabaseFactory(QString databasesPath)
    : m_databasesPath(databasesPath.isEmpty() ? StandardFolders::databases() : std::move(databasesPath))
{}

QString SqlDatabaseFactory::legacyDatabasesPath()
{
    // Worked out from the working directory at each call, so the answer changes when the process
    // changes directory.
    return QDir::toNativeSeparators(QDir::current().absoluteFilePath(QStringLiteral("databases")));
}

SqlDatabaseFactory::~SqlDatabaseFactory()
{
    *m_alive = false;
}

void SqlDatabaseFactory::install(std::shared_ptr<SqlDatabaseFactory> factory)
{
    std::lock_guard lock(g_installMutex);
    g_installed = std::move(factory);
}

std::shared_ptr<SqlDatabaseFactory> SqlDatabaseFactory::installed()
{
    std::lock_guard lock(g_installMutex);
    // The caller gets its own reference, so the factory stays alive for it even when another one
    // is installed meanwhile. Null until the first install.
    return g_installed;
}

void SqlDatabaseFactory::verifyLibrary()
{
    sqlite3 *handle = nullptr;
    const int rc = sqlite3_open_v2(":memory:", &handle, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        // SQLite can fail without giving a handle, and then only the code has a text. The message
        // is copied before the close because it belongs to the handle.
        const QString message = handle ? QString::fromUtf8(sqlite3_errmsg(handle))
                                       : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_close_v2(handle);
        throw SqlError(QStringLiteral("SQLite is not usable: ") + message, rc, rc);
    }
    sqlite3_close_v2(handle);
}

QString SqlDatabaseFactory::databasesPath() const
{
    std::lock_guard lock(m_mutex);
    return m_databasesPath;
}

void SqlDatabaseFactory::setDatabasesPath(const QString &path)
{
    std::lock_guard lock(m_mutex);
    m_databasesPath = path;
}

QString SqlDatabaseFactory::resolvePath(const QString &path) const
{
    // The special name must stay as it is; joined to the folder it would become an ordinary file.
    if (path == QLatin1String(":memory:"))
        return path;
    if (QDir::isAbsolutePath(path))
        return QDir::cleanPath(path);
    return QDir::cleanPath(QDir(databasesPath()).absoluteFilePath(path));
}

std::mutex *SqlDatabaseFactory::pathLock(const QString &key)
{
    std::lock_guard lock(m_mutex);
    // The lock is made on first use and its entry is not removed, so the returned pointer stays
    // valid as long as the factory. The shared_ptr keeps the mutex at one address when the hash
    // grows.
    auto &slot = m_pathLocks[key];
    if (!slot)
        slot = std::make_shared<std::mutex>();
    return slot.get();
}

std::shared_ptr<SqlDatabase> SqlDatabaseFactory::openDatabase(const QString &path, const SqlOpenOptions &options)
{
    if (path.trimmed().isEmpty())
        throw ArgumentError(QStringLiteral("path: a database path is required"));
    const QString resolved = resolvePath(path);
    // Each in-memory open is a database of its own, so there is nothing to share.
    if (!options.singleInstance || resolved == QLatin1String(":memory:"))
        return openNew(resolved, options);

    const QString key = pathKeyFor(resolved);
    // Opens of one path are serialised: a second one waits here and then finds the first's
    // connection; when the first failed, it tries on its own.
    std::lock_guard pathGuard(*pathLock(key));
    {
        std::lock_guard lock(m_mutex);
        if (auto it = m_open.constFind(key); it != m_open.constEnd()) {
            // The later caller gets the connection as it was first opened; its own options,
            // callbacks included, are not applied.
            if (it.value()->isOpen())
                return it.value();
            m_open.erase(it);
        }
    }
    // Runs without m_mutex, so a long upgrade holds up only opens of the same path.
    std::shared_ptr<SqlDatabase> database = openNew(resolved, options);
    // The connection may outlive the factory. The weak pointer lets the close hook see that and
    // return before it touches this.
    std::weak_ptr<bool> alive = m_alive;
    database->m_onClose = [this, alive, key] {
        if (alive.expired())
            return;
        std::lock_guard lock(m_mutex);
        m_open.remove(key);
    };
    std::lock_guard lock(m_mutex);
    // The map holds a strong reference, so a shared connection stays open after its callers let
    // go, until it is closed itself or by closeAll.
    m_open.insert(key, database);
    return database;
}

std::shared_ptr<SqlDatabase> SqlDatabaseFactory::openNew(const QString &path, const SqlOpenOptions &options)
{
    const bool memory = path == QLatin1String(":memory:");
    // Noted before SQLite can create the file: a failed open deletes only what it made itself,
    // never a file that was there. An in-memory database counts as existing, so no deletion is
    // tried for it.
    const bool existed = memory || QFileInfo::exists(path);
    if (options.readOnly && !existed) {
        throw SqlError(QStringLiteral("Database file not found: %1").arg(path), SQLITE_CANTOPEN, SQLITE_CANTOPEN);
    }
    if (!memory && QFileInfo(path).isDir()) {
        throw SqlError(QStringLiteral("Not a database file but a folder: %1").arg(path), SQLITE_CANTOPEN,
                       SQLITE_CANTOPEN);
    }

    // NOMUTEX turns off SQLite's own locking of the connection, so SqlDatabase has to let only one
    // thread use the handle at a time.
    const int flags = (options.readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE)
                      | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_URI;
    sqlite3 *handle = nullptr;
    const QByteArray nativePath = QFile::encodeName(path);
    const int rc = sqlite3_open_v2(nativePath.constData(), &handle, flags, nullptr);
    if (rc != SQLITE_OK) {
        const QString message = handle ? QString::fromUtf8(sqlite3_errmsg(handle))
                                       : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_close_v2(handle);
        if (!existed)
            removeDatabaseFiles(path);
        // The low byte of an extended code is the primary one: 526 & 0xff is 14, SQLITE_CANTOPEN.
        throw SqlError(QStringLiteral("Could not open the database %1: %2").arg(path, message), rc & 0xff, rc);
    }
    sqlite3_extended_result_codes(handle, 1);
    // A statement that meets another connection's lock retries for up to five seconds before it
    // fails as busy.
    sqlite3_busy_timeout(handle, 5000);

    std::shared_ptr<SqlDatabase> database(new SqlDatabase(handle, path, options.readOnly));
    try {
        // Reading the stored version is also the check that the file is a database.
        const int stored = database->userVersion();
        // With version 5, a stored 7 is left alone when keepNewerVersion is set; otherwise it goes
        // to onDowngrade. A stored 3 runs onUpgrade(txn, 3, 5).
        const bool keptNewer = options.keepNewerVersion && options.version && stored > *options.version;
        if (options.version && stored != *options.version && !keptNewer) {
            const int target = *options.version;
            database->runTransaction(
                [&](SqlExecutor &txn) {
                    if (stored == 0) {
                        if (options.onCreate)
                            options.onCreate(txn, target);
                    } else if (stored < target) {
                        if (options.onUpgrade)
                            options.onUpgrade(txn, stored, target);
                    } else if (options.onDowngrade) {
                        options.onDowngrade(txn, stored, target);
                    }
                    // Written inside the transaction, so the version and the tables change
                    // together or not at all.
                    database->setUserVersion(target);
                },
                SqlDatabase::TransactionMode::Exclusive);
        }
        // Only after the create or upgrade step has committed: a file whose step failed is
        // left byte for byte as it was, its journal mode included.
        if (options.writeAheadLog && !options.readOnly && !memory)
            useWriteAheadLog(*database);
    } catch (...) {
        // Closed before the removal, since Windows does not delete a file that is still open.
        database->close();
        if (!existed)
            removeDatabaseFiles(path);
        throw;
    }
    return database;
}

void SqlDatabaseFactory::closeAll()
{
    QList<std::shared_ptr<SqlDatabase>> open;
    {
        std::lock_guard lock(m_mutex);
        open = m_open.values();
        m_open.clear();
    }
    // Closed outside m_mutex from a copy of the map. The hook is dropped first: it removes by path
    // and could otherwise take out a connection that another thread has opened there in the
    // meantime.
    for (const auto &database : open) {
        database->m_onClose = nullptr;
        database->close();
    }
}
