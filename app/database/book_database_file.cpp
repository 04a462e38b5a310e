/*
 * Locates the book database in the installed SQL layer's folder and moves a file left in an older
 * folder there. Adoption checks the folders, the old file and the target in turn, then settles the
 * journals, and moves the file last, so a refusal at an earlier step leaves the old database in
 * its place.
 */
#include "database/book_database_file.h"

#include "core/diagnostics.h"
#include "core/errors.h"
#include "core/file_moves.h"
#include "core/paths.h"
#include "core/sql/sql_factory.h"
#include "database/database_file.h"

#include <QFileInfo>

namespace book_database_file {

namespace {

std::shared_ptr<SqlDatabaseFactory> factory()
{
    std::shared_ptr<SqlDatabaseFactory> installed = SqlDatabaseFactory::installed();
    if (!installed)
        throw StateError(QStringLiteral("No database factory has been installed."));
    return installed;
}

void report(const QString &line)
{
    diagnostics::print(QStringLiteral("VEYRA BOOK DATABASE"), line);
}

} // namespace

QString path()
{
    return paths::join(factory()->databasesPath(), QString::fromLatin1(kFileName));
}

bool adoptLegacyFile(const QString &legacyFolder, const QString &folder)
{
    // Made absolute first, so that a relative and an absolute spelling of one folder count as the
    // same and the file is not taken for its own rival.
    if (legacyFolder.isEmpty() || folder.isEmpty()
        || paths::samePath(QFileInfo(legacyFolder).absoluteFilePath(), QFileInfo(folder).absoluteFilePath()))
        return false;
    const QString name = QString::fromLatin1(kFileName);
    const QString legacy = paths::join(legacyFolder, name);
    if (!QFileInfo(legacy).isFile())
        return false;
    const QString target = paths::join(folder, name);
    if (file_moves::occupied(target)) {
        report(QStringLiteral("%1 is kept where it is: %2 already exists.").arg(legacy, target));
        return false;
    }
    try {
        // A journal beside the old file belongs to it: let SQLite settle it first, and move
        // nothing while one is left.
        database_file::settleSidecars(legacy);
        // SQLite finds a journal by its database's name and folder, so moving the file alone would
        // part them. The throw lands in the catch below and becomes a diagnostic line.
        for (const QString &sidecar : database_file::sidecarFiles(legacy)) {
            if (file_moves::occupied(sidecar))
                throw StateError(QStringLiteral("%1 is still there").arg(sidecar));
        }
        // Created only once the move is due, so a refusal over a journal makes no empty folder.
        paths::ensureFolder(folder);
        file_moves::moveFile(legacy, target);
    } catch (const std::exception &error) {
        report(QStringLiteral("%1 could not be moved to %2 and stays where it is: %3")
                   .arg(legacy, target, errorText(error)));
        return false;
    }
    report(QStringLiteral("Moved %1 to %2.").arg(legacy, target));
    return true;
}

bool adoptLegacyFile()
{
    // factory() is called outside the other overload's try, so without an installed factory its
    // StateError reaches the caller.
    return adoptLegacyFile(SqlDatabaseFactory::legacyDatabasesPath(), factory()->databasesPath());
}

} // namespace book_database_file
