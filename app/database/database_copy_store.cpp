/*
 * Writes timestamped copies of the open catalog and counts the family rows in such copies. Both
 * ways of making a copy first open the catalog to learn its folder, clean the reason into a file
 * name and hand over to writeCopy, which claims a free name before SQLite fills it. The verified
 * variant then reopens the finished file and compares it with the live counts. Inspection uses a
 * separate read-only connection per file, so it does not depend on the store's executor.
 */
#include "database/database_copy_store.h"

#include "core/clock.h"
#include "core/errors.h"
#include "core/paths.h"
#include "core/sql/sql_factory.h"
#include "database/database_helper.h"
#include "database/family_merge_store.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

DatabaseCopyStore DatabaseHelper::copies()
{
    return DatabaseCopyStore(*this);
}

namespace {

bool isNameCharacter(char32_t c)
{
    return (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z') || (c >= U'0' && c <= U'9') || c == U'_' || c == U'-';
}

// Every other character becomes "_", one per character.
QString cleanReason(const QString &reason)
{
    // Going through UCS-4 makes a character outside the basic plane count once, so an emoji
    // becomes one "_" and not two. "a b/c" gives "a_b_c".
    QString cleaned;
    for (char32_t c : reason.toUcs4())
        cleaned += isNameCharacter(c) ? QString::fromUcs4(&c, 1) : QStringLiteral("_");
    return cleaned;
}

// Trimmed; each run of other characters, and then each run of "_", becomes one "_".
QString cleanVerifiedReason(const QString &reason)
{
    QString cleaned;
    for (char32_t c : reason.trimmed().toUcs4()) {
        const QString next = isNameCharacter(c) ? QString::fromUcs4(&c, 1) : QStringLiteral("_");
        // The test looks at the replacement, not at the source character, so typed underscores and
        // replaced characters collapse together: "a _/b" gives "a_b".
        if (next == QLatin1String("_") && cleaned.endsWith(QLatin1Char('_')))
            continue;
        cleaned += next;
    }
    return cleaned.isEmpty() ? QStringLiteral("family_tree_verified") : cleaned;
}

struct CatalogLocation {
    QString databasePath;
    QString backupsFolder;
};

// Opens the catalog (which fixes its path) and tells where its copies go.
std::optional<CatalogLocation> catalogLocation()
{
    // The path is set while the catalog is being opened, so asking for it before this call could
    // find none. A failed open propagates from here.
    DatabaseHelper::instance().database();
    const std::optional<QString> path = DatabaseHelper::instance().databasePath();
    if (!path || path->isEmpty())
        return std::nullopt;
    return CatalogLocation{*path, FamilyMergeStore::backupsFolder()};
}

// The order must match the count fields of DatabaseInspection, which inspectDatabaseFile fills by
// position.
const char *const kCountedTables[] = {"family_people", "family_parent_child", "family_spouses", "gedcom_imports",
                                      "gedcom_person_links"};

// Looking in sqlite_master first lets a copy with an older or partial schema count as 0 where a
// direct SELECT would fail. A table name cannot be a bound argument in FROM, so it is
// concatenated; the names come from kCountedTables.
qint64 countTable(SqlExecutor &db, const char *table)
{
    const QString name = QLatin1String(table);
    if (db.rawQuery(QStringLiteral("SELECT name FROM sqlite_master WHERE type='table' AND name=? LIMIT 1"), {name})
            .isEmpty()) {
        return 0;
    }
    return sqlMapInt(db.rawQuery(QStringLiteral("SELECT COUNT(*) AS total FROM ") + name).value(0).value(u"total"));
}

} // namespace

QString DatabaseCopyStore::writeCopy(const QString &folder, const QString &cleanedReason)
{
    const QString stem = QStringLiteral("quenmoor_cofra_")
                         + Clock::localDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss")) + QLatin1Char('_')
                         + cleanedReason;
    // The name is claimed by creating the empty file exclusively (VACUUM INTO accepts an
    // empty target), so two copies in the same second never aim at one file.
    QString target;
    // For one stem the names tried are stem.db, stem_2.db, stem_3.db and so on, until one can be
    // created.
    for (int counter = 1;; ++counter) {
        target = paths::join(folder, counter == 1 ? stem + QStringLiteral(".db")
                                                  : stem + QStringLiteral("_%1.db").arg(counter));
        QFile claim(target);
        if (claim.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            break;
        // A failed claim on an existing file means the name is taken, and the next number is
        // tried. If no file is there, the cause is something else, such as a folder that cannot be
        // written, and counting on would never end.
        if (!QFileInfo::exists(target)) {
            throw StateError(
                QStringLiteral("The backup file %1 cannot be created: %2").arg(target, claim.errorString()));
        }
    }
    try {
        m_db.execute(QStringLiteral("VACUUM INTO ?"), {target});
    } catch (...) {
        // The file is ours: a copy that failed is not left behind as if it were a backup.
        QFile::remove(target);
        throw;
    }
    return target;
}

std::optional<QString> DatabaseCopyStore::createDatabaseBackup(const QString &reason)
{
    const std::optional<CatalogLocation> location = catalogLocation();
    if (!location)
        return std::nullopt;
    paths::ensureFolder(location->backupsFolder);
    return writeCopy(location->backupsFolder, cleanReason(reason));
}

VerifiedFamilyBackup DatabaseCopyStore::createVerifiedFamilyBackup()
{
    const std::optional<CatalogLocation> location = catalogLocation();
    if (!location)
        throw StateError(QStringLiteral("Database path is not available."));
    m_db.execute(QStringLiteral("PRAGMA wal_checkpoint(FULL)"));
    paths::ensureFolder(location->backupsFolder);
    VerifiedFamilyBackup result;
    result.path = writeCopy(location->backupsFolder, cleanVerifiedReason(QStringLiteral("after_gedcom_import")));
    // The counts come from the file as written, through a new connection, so a copy that cannot be
    // opened or read ends in an exception and not in verified = false.
    result.backup = inspectDatabaseFile(result.path);
    const FamilyDiagnostics live = FamilyMergeStore(m_db).getFamilyDiagnostics();
    // Four counts decide: 120 people live against 119 in the copy gives false, and the copy still
    // stays on disk. The number of imports is reported in result.backup but not compared.
    result.verified = result.backup.familyPeople == live.familyPeople
                      && result.backup.parentChildLinks == live.parentChildLinks
                      && result.backup.spouseLinks == live.spouseLinks
                      && result.backup.gedcomPersonLinks == live.gedcomPersonLinks;
    return result;
}

DatabaseInspection DatabaseCopyStore::inspectDatabaseFile(const QString &path)
{
    const std::shared_ptr<SqlDatabaseFactory> factory = SqlDatabaseFactory::installed();
    if (!factory)
        throw StateError(QStringLiteral("No database factory has been installed."));
    SqlOpenOptions options;
    options.readOnly = true;
    options.singleInstance = false;
    const std::shared_ptr<SqlDatabase> db = factory->openDatabase(path, options);
    // Closes the connection on every way out, including when a count throws on a damaged file.
    struct Closer {
        SqlDatabase &db;
        ~Closer() { db.close(); }
    } closer{*db};

    qint64 counts[std::size(kCountedTables)] = {};
    for (std::size_t i = 0; i < std::size(kCountedTables); ++i)
        counts[i] = countTable(*db, kCountedTables[i]);
    return DatabaseInspection{path, counts[0], counts[1], counts[2], counts[3], counts[4]};
}

QList<DatabaseBackupEntry> DatabaseCopyStore::inspectDatabaseBackups()
{
    QList<DatabaseBackupEntry> entries;
    for (const QFileInfo &copy : FamilyMergeStore::listDatabaseCopies()) {
        DatabaseBackupEntry entry;
        entry.name = copy.fileName();
        entry.path = copy.absoluteFilePath();
        const QDateTime modified = copy.lastModified();
        // This check stands outside the try below, so an unreadable time ends the whole listing,
        // while a failed inspection only marks its own entry.
        if (!modified.isValid())
            throw StateError(QStringLiteral("The time of the backup %1 cannot be read.").arg(entry.path));
        entry.modified = modified.toMSecsSinceEpoch();
        try {
            // The entry is filled only after all counts have succeeded, so a failure midway leaves
            // its numbers at 0.
            const DatabaseInspection counts = inspectDatabaseFile(entry.path);
            entry.people = counts.familyPeople;
            entry.parentChild = counts.parentChildLinks;
            entry.spouses = counts.spouseLinks;
            entry.gedcomImports = counts.gedcomImports;
            entry.gedcomLinks = counts.gedcomPersonLinks;
        } catch (const std::exception &error) {
            entry.error = errorText(error);
        }
        entries.append(std::move(entry));
    }
    return entries;
}
