#pragma once

#include <QString>
#include <QStringList>

struct DatabaseBackupEntry;
struct FamilyDiagnostics;
struct VerifiedFamilyBackup;

// The texts of the tree health tools: the verified backup's result, the backup
// inspector's rows and the diagnostics report.
namespace family_tree_health {

inline constexpr int kListedBackupPaths = 10;

QString verifiedBackupTitle(const VerifiedFamilyBackup &backup);
QString verifiedBackupText(const VerifiedFamilyBackup &backup);

// "Backup Inspector — <n> backups".
QString inspectorTitle(int count);
enum class InspectorIcon { Error, Empty, Check };
struct InspectorRow {
    InspectorIcon icon = InspectorIcon::Check;
    QString title;
    bool heavyTitle = false;
    QString subtitle; // one line with an error, else two
};
InspectorRow inspectorRow(const DatabaseBackupEntry &entry);

QString diagnosticsText(const FamilyDiagnostics &diagnostics);

} // namespace family_tree_health
