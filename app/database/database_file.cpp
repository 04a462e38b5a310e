/*
 * Checks, settles and copies database files through short-lived connections that OwnConnection
 * closes at the end of their scope. Checking turns damage into a FormatError carrying the caller's
 * label, settling lets SQLite work off a leftover log, and copying goes through VACUUM INTO.
 */
#include "database/database_file.h"

#include "core/diagnostics.h"
#include "core/errors.h"
#include "core/sql/sql_error.h"
#include "core/sql/sql_factory.h"

#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

namespace database_file {

namespace {

std::shared_ptr<SqlDatabaseFactory> factory()
{
    std::shared_ptr<SqlDatabaseFactory> installed = SqlDatabaseFactory::installed();
    if (!installed)
        throw StateError(QStringLiteral("No database factory has been installed."));
    return installed;
}

// A connection of its own to path, closed when the scope ends.
class OwnConnection {
public:
    OwnConnection(const QString &path, bool readOnly)
    {
        SqlOpenOptions options;
        options.readOnly = readOnly;
        options.singleInstance = false;
        // If opening throws, the destructor does not run, so m_db is never null when it closes.
        m_db = factory()->openDatabase(path, options);
    }
    ~OwnConnection() { m_db->close(); }
    OwnConnection(const OwnConnection &) = delete;
    OwnConnection &operator=(const OwnConnection &) = delete;
    SqlDatabase &operator*() const { return *m_db; }
    SqlDatabase *operator->() const { return m_db.get(); }

private:
    std::shared_ptr<SqlDatabase> m_db;
};

} // namespace

void checkDatabaseFile(const QString &path, const QString &label)
{
    // SQLite accepts a zero-length file as a valid empty database, so the quick check alone would
    // pass it. QFileInfo also reports size 0 for a missing file, which therefore gets the same
    // message.
    if (QFileInfo(path).size() == 0)
        throw FormatError(QStringLiteral("%1 in this backup is empty.").arg(label));
    try {
        QString verdict;
        {
            // Read-write so that SQLite may use the companion files it needs; the check
            // itself writes nothing.
            OwnConnection db(path, false);
            const SqlRows rows = db->rawQuery(QStringLiteral("PRAGMA quick_check"));
            // A sound database yields the single row "ok"; otherwise the rows describe problems,
            // and the first one goes into the message.
            verdict = rows.isEmpty() ? QString() : rows.first().values().first().toText();
        }
        if (verdict != QLatin1String("ok")) {
            if (verdict.isEmpty())
                verdict = QStringLiteral("no result");
            throw FormatError(QStringLiteral("%1 in this backup is damaged: %2").arg(label, verdict));
        }
    } catch (const SqlError &error) {
        // Only errors that speak about the file's content are reworded; others, such as a locked
        // file, pass on unchanged.
        if (error.isNotADatabaseError() || error.code() == SQLITE_CORRUPT) {
            throw FormatError(
                QStringLiteral("%1 in this backup is not a usable database: %2").arg(label, errorText(error)));
        }
        throw;
    }
}

QStringList sidecarFiles(const QString &databasePath)
{
    return {databasePath + QLatin1String("-journal"), databasePath + QLatin1String("-wal"),
            databasePath + QLatin1String("-shm")};
}

void settleSidecars(const QString &databasePath)
{
    const QStringList sidecars = sidecarFiles(databasePath);
    // The "-shm" file is left out because it only indexes the write-ahead log and holds no content
    // of its own.
    const bool anyLog = QFileInfo::exists(sidecars.at(0)) || QFileInfo::exists(sidecars.at(1));
    if (!QFileInfo(databasePath).isFile()) {
        // No database to settle into: SQLite would read the log as the database's content
        // once a file appears at this path.
        for (const QString &sidecar : sidecars) {
            if (QFileInfo::exists(sidecar) && !QFile::remove(sidecar))
                throw StateError(QStringLiteral("Could not remove %1.").arg(sidecar));
        }
        return;
    }
    if (!anyLog)
        return;
    try {
        OwnConnection db(databasePath, false);
        // SQLite opens files lazily, so it takes a real read to make it roll back a journal or
        // recover the log.
        db->rawQuery(QStringLiteral("SELECT COUNT(*) FROM sqlite_master"));
    } catch (const std::exception &error) {
        // A failure here is only reported, so returning normally does not prove that the log is
        // gone.
        diagnostics::print(QStringLiteral("BACKUP RESTORE"), QStringLiteral("Could not settle the journal of %1: %2")
                                                                 .arg(databasePath, errorText(error)));
    }
}

void vacuumInto(SqlExecutor &db, const QString &target)
{
    db.execute(QStringLiteral("VACUUM INTO ?"), {QFileInfo(target).absoluteFilePath()});
}

void vacuumFileInto(const QString &source, const QString &target)
{
    OwnConnection db(source, true);
    vacuumInto(*db, target);
}

} // namespace database_file
