/*
 * Turns the results of backup verification, backup inspection and database diagnostics into the
 * titles, texts and row data that a screen shows. Each function maps one result struct, or a
 * count, to strings; nothing is kept between calls and no database is read here. The numbers are
 * therefore as current as the struct the caller passes in.
 */
#include "screens/family_tree/family_tree_health.h"

#include "database/database_copy_store.h"
#include "database/family_merge_store.h"

#include <QDateTime>

namespace family_tree_health {

QString verifiedBackupTitle(const VerifiedFamilyBackup &backup)
{
    return backup.verified ? QStringLiteral("Backup Verified") : QStringLiteral("Backup Verification Failed");
}

// The counts come from the inspected copy in backup.backup. The path is a list entry of its own
// instead of an arg() value, so a percent sign in it stays as it is.
QString verifiedBackupText(const VerifiedFamilyBackup &backup)
{
    const DatabaseInspection &copy = backup.backup;
    return QStringList{
        QStringLiteral("Backup:"),
        backup.path,
        QString(),
        QStringLiteral("People: %1").arg(copy.familyPeople),
        QStringLiteral("Parent/child links: %1").arg(copy.parentChildLinks),
        QStringLiteral("Spouse links: %1").arg(copy.spouseLinks),
        QStringLiteral("GEDCOM person links: %1").arg(copy.gedcomPersonLinks),
        QString(),
        backup.verified ? QStringLiteral("VERIFIED — this backup matches the live Family Tree.")
                        : QStringLiteral("FAILED — do not rely on this backup."),
    }
        .join(QLatin1Char('\n'));
}

QString inspectorTitle(int count)
{
    return QStringLiteral("Backup Inspector — %1 backups").arg(count);
}

InspectorRow inspectorRow(const DatabaseBackupEntry &entry)
{
    InspectorRow row;
    row.title = entry.name;
    // Set before the error check, so a row with an error also gets a heavy title when people is at
    // least 1.
    row.heavyTitle = entry.people >= 1;
    if (!entry.error.isEmpty()) {
        row.icon = InspectorIcon::Error;
        row.subtitle = QStringLiteral("Inspection error: %1").arg(entry.error);
        return row;
    }
    row.icon = entry.people < 1 ? InspectorIcon::Empty : InspectorIcon::Check;
    const QDateTime modified = QDateTime::fromMSecsSinceEpoch(entry.modified);
    // The year is put in front of the formatted rest: 2024 and "03-05 14:07" give "2024-03-05
    // 14:07".
    const QString when =
        QStringLiteral("%1-%2").arg(modified.date().year()).arg(modified.toString(QStringLiteral("MM-dd HH:mm")));
    row.subtitle = when + QLatin1Char('\n')
                   + QStringLiteral("People: %1  •  Parent/child: %2  •  Spouses: %3  •  GEDCOM links: %4")
                         .arg(entry.people)
                         .arg(entry.parentChild)
                         .arg(entry.spouses)
                         .arg(entry.gedcomLinks);
    return row;
}

QString diagnosticsText(const FamilyDiagnostics &diagnostics)
{
    QStringList lines{
        QStringLiteral("Database:"),
        diagnostics.databasePath,
        QString(),
        QStringLiteral("People: %1").arg(diagnostics.familyPeople),
        QStringLiteral("Parent/child links: %1").arg(diagnostics.parentChildLinks),
        QStringLiteral("Spouse links: %1").arg(diagnostics.spouseLinks),
        QStringLiteral("GEDCOM import records: %1").arg(diagnostics.gedcomImports),
        QStringLiteral("GEDCOM person links: %1").arg(diagnostics.gedcomPersonLinks),
        QString(),
        QStringLiteral("Database backups found: %1").arg(diagnostics.backupPaths.size()),
    };
    if (!diagnostics.backupPaths.isEmpty()) {
        lines.append(QString());
        // The count line above states the full number while the list stops at kListedBackupPaths:
        // with 14 backups it says 14 and 10 paths follow. With fewer, mid() returns what there is.
        lines.append(diagnostics.backupPaths.mid(0, kListedBackupPaths));
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace family_tree_health
