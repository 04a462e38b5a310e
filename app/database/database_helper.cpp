#include "database/database_helper.h"

#include "core/errors.h"
#include "core/paths.h"
#include "core/sql/sql_factory.h"
#include "core/standard_folders.h"
#include "database/catalog_schema.h"
#include "database/catalog_upgrade.h"

DatabaseHelper &DatabaseHelper::instance()
{
    static DatabaseHelper helper;
    return helper;
}

QString DatabaseHelper::defaultDatabaseFolder()
{
    return paths::join(StandardFolders::documents(), QString::fromLatin1(kFolderName));
}

QString DatabaseHelper::defaultDatabasePath()
{
    return paths::join(defaultDatabaseFolder(), QString::fromLatin1(kFileName));
}

std::optional<QString> DatabaseHelper::databasePath() const
{
    std::lock_guard lock(m_mutex);
    return m_databasePath;
}

SqlDatabase &DatabaseHelper::database()
{
    return *sharedDatabase();
}

std::shared_ptr<SqlDatabase> DatabaseHelper::currentDatabase() const
{
    std::lock_guard lock(m_mutex);
    return m_database;
}

std::shared_ptr<SqlDatabase> DatabaseHelper::sharedDatabase()
{
    // The connection's own lock is never taken while m_mutex is held: a transaction keeps
    // that lock while its body calls back into the helper, which needs m_mutex.
    if (std::shared_ptr<SqlDatabase> current = currentDatabase(); current && current->isOpen())
        return current;
    // One open at a time: later callers wait here and then find the connection, or try
    // again themselves when the first open failed.
    std::lock_guard openLock(m_openMutex);
    if (std::shared_ptr<SqlDatabase> current = currentDatabase(); current && current->isOpen())
        return current;
    std::shared_ptr<SqlDatabase> database;
    try {
        database = openDatabase();
    } catch (const std::exception &error) {
        OpenFailureObserver observer;
        QString path;
        const QString reason = errorText(error);
        {
            std::lock_guard lock(m_mutex);
            path = m_databasePath.value_or(QString());
            if (m_lastOpenFailure != path + reason) {
                m_lastOpenFailure = path + reason;
                observer = m_openFailureObserver;
            }
        }
        if (observer)
            observer(path, reason);
        throw;
    }
    std::lock_guard lock(m_mutex);
    m_lastOpenFailure.clear();
    retireLocked();
    m_database = database;
    return database;
}

void DatabaseHelper::retireLocked()
{
    // A closed connection stays a valid object: a caller that still holds the reference
    // database() gave it gets a state error from it, never freed memory.
    if (m_database)
        m_retired.push_back(std::exchange(m_database, nullptr));
}

std::shared_ptr<SqlDatabase> DatabaseHelper::openDatabase()
{
    const QString folder = defaultDatabaseFolder();
    paths::ensureFolder(folder);
    const QString path = paths::join(folder, QString::fromLatin1(kFileName));
    {
        std::lock_guard lock(m_mutex);
        m_databasePath = path;
    }
    const std::shared_ptr<SqlDatabaseFactory> factory = SqlDatabaseFactory::installed();
    if (!factory)
        throw StateError(QStringLiteral("No database factory has been installed."));

    SqlOpenOptions options;
    options.version = kSchemaVersion;
    options.onCreate = &CatalogSchema::onCreate;
    options.onUpgrade = &CatalogUpgrade::onUpgrade;
    // A scan or an import commits thousands of times: with the log each commit is one
    // append, and the file is synced at checkpoints only.
    options.writeAheadLog = true;
    std::shared_ptr<SqlDatabase> database = factory->openDatabase(path, options);
    database->setCommitListener([this](const QVariantList &notes) { m_changes.committed(notes); });
    // Every committed write of a declared table is announced with its keys.
    database->setRowWatch(catalogRowWatch());
    return database;
}

void DatabaseHelper::setOpenFailureObserver(OpenFailureObserver observer)
{
    std::lock_guard lock(m_mutex);
    m_openFailureObserver = std::move(observer);
    m_lastOpenFailure.clear();
}

void DatabaseHelper::resetForTesting()
{
    std::lock_guard openLock(m_openMutex);
    std::shared_ptr<SqlDatabase> database;
    {
        std::lock_guard lock(m_mutex);
        database = m_database;
        retireLocked();
        m_databasePath.reset();
    }
    if (database)
        database->close();
}

std::optional<QString> DatabaseHelper::getSetting(const QString &key)
{
    return getSetting(*this, key);
}

void DatabaseHelper::setSetting(const QString &key, const QString &value)
{
    setSetting(*this, key, value);
}

std::optional<QString> DatabaseHelper::getSetting(SqlExecutor &db, const QString &key)
{
    const SqlRows rows = db.rawQuery(QStringLiteral(
                                         "SELECT setting_value FROM app_settings WHERE setting_key = ? LIMIT 1"),
                                     {key});
    if (rows.isEmpty())
        return std::nullopt;
    QString value = rows.first().text(u"setting_value");
    if (value.isEmpty())
        return std::nullopt;
    return value;
}

void DatabaseHelper::setSetting(SqlExecutor &db, const QString &key, const QString &value)
{
    db.rawInsert(QStringLiteral("INSERT OR REPLACE INTO app_settings (setting_key, setting_value) "
                                "VALUES (?, ?)"),
                 {key, value});
}

void DatabaseHelper::execute(const QString &sql, const SqlArgs &args)
{
    sharedDatabase()->execute(sql, args);
}

SqlRows DatabaseHelper::rawQuery(const QString &sql, const SqlArgs &args)
{
    return sharedDatabase()->rawQuery(sql, args);
}

void DatabaseHelper::readRows(const QString &sql, const SqlArgs &args, const SqlRowReader &reader)
{
    sharedDatabase()->readRows(sql, args, reader);
}

qint64 DatabaseHelper::rawInsert(const QString &sql, const SqlArgs &args)
{
    return sharedDatabase()->rawInsert(sql, args);
}

int DatabaseHelper::rawUpdate(const QString &sql, const SqlArgs &args)
{
    return sharedDatabase()->rawUpdate(sql, args);
}

void DatabaseHelper::noteChange(const QVariant &note)
{
    sharedDatabase()->noteChange(note);
}

std::optional<SqlTableStamp> DatabaseHelper::tableStamp(const QList<QByteArray> &tables)
{
    return sharedDatabase()->tableStamp(tables);
}

void DatabaseHelper::runUnwatched(const QList<QByteArray> &tables, const std::function<void()> &fn)
{
    sharedDatabase()->runUnwatched(tables, fn);
}

void DatabaseHelper::runTransaction(const std::function<void(SqlExecutor &)> &fn, TransactionMode mode)
{
    // The shared pointer keeps the connection alive until the transaction has ended; the
    // mode reaches the connection unchanged.
    const std::shared_ptr<SqlDatabase> database = sharedDatabase();
    runTransactionOn(*database, fn, mode);
}
