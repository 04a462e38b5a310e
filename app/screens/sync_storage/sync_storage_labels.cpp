/*
 * Turns the provider keys, enum values, database rows and service results behind the Sync &
 * Storage page into display text, and answers a few yes-or-no questions about connected sources.
 * No function keeps anything between calls, so they can be called in any order. The results follow
 * from the arguments alone, except that isSourceAvailable also asks the file system. Provider
 * names come from providerLabel, which syncPlanProviderLabel builds on, and photo names come from
 * fileNameFromPath by way of entryName.
 */
#include "screens/sync_storage/sync_storage_labels.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace sync_storage {

namespace {

const QString kBullet = QStringLiteral(" \u2022 ");

} // namespace

bool isKnownProvider(const QString &providerKey)
{
    return providerKey == QLatin1String("local_folder") || providerKey == QLatin1String("onedrive")
           || providerKey == QLatin1String("google_drive") || providerKey == QLatin1String("icloud");
}

// A provider added here also has to be added to isKnownProvider; otherwise isSourceAvailable
// returns true for its folders without looking at the disk.
QString providerLabel(const QString &providerKey)
{
    if (providerKey == QLatin1String("local_folder"))
        return QStringLiteral("Local Folder / This Computer");
    if (providerKey == QLatin1String("onedrive"))
        return QStringLiteral("OneDrive");
    if (providerKey == QLatin1String("google_drive"))
        return QStringLiteral("Google Drive");
    if (providerKey == QLatin1String("icloud"))
        return QStringLiteral("iCloud");
    return providerKey.isEmpty() ? QStringLiteral("Unknown Source") : providerKey;
}

QString simpleSourceTypeLabel(const QString &providerKey, const QString &rootPath)
{
    const QString key = providerKey.trimmed().toLower();
    if (key == QLatin1String("onedrive") || key == QLatin1String("google_drive") || key == QLatin1String("icloud"))
        return QStringLiteral("Cloud storage");
    if (key == QLatin1String("local_folder")) {
        // After C++ escaping the pattern ends in one literal backslash: "E:\Photos" and "e:\"
        // match, while "C:\Photos" and "E:/Photos" do not. Being static, it is compiled once, on
        // first use.
        static const QRegularExpression externalDrive(QStringLiteral("^[d-z]:\\\\"),
                                                      QRegularExpression::CaseInsensitiveOption);
        if (rootPath.startsWith(QLatin1String("\\\\")) || externalDrive.match(rootPath).hasMatch())
            return QStringLiteral("External or network storage");
        return QStringLiteral("This computer");
    }
    return QStringLiteral("File location");
}

// The tests run from the explicit marks, capabilities and id, to the guesses by name and path, and
// the first hit decides. Everything is lower-cased first because the literals are in lower case.
bool isSyncFolderSource(const SqlRow &source)
{
    if (source.text(u"capabilities_json").toLower().contains(QLatin1String("sync_folder")))
        return true;
    if (source.text(u"source_id").toLower().startsWith(QLatin1String("sync_folder_")))
        return true;
    if (source.text(u"display_name").trimmed().toLower() == QLatin1String("keldmark veyra sync folder"))
        return true;
    // A root that ends in the folder name counts for any provider, as "D:\Keldmark Veyra Sync"
    // does. A path below it, such as "D:\Keldmark Veyra Sync\Inbox", counts only for
    // "local_folder".
    const QString root = source.text(u"root_path").trimmed().toLower();
    if (root.endsWith(QLatin1String("\\keldmark veyra sync")))
        return true;
    return source.text(u"provider_type").trimmed().toLower() == QLatin1String("local_folder")
           && root.contains(QLatin1String("\\keldmark veyra sync\\"));
}

bool isSourceAvailable(const QString &providerKey, const QString &rootPath)
{
    // With no root or an unknown key there is nothing to check, so no problem is reported. This
    // test has to come first, since QFileInfo says an empty path is no directory.
    if (rootPath.isEmpty() || !isKnownProvider(providerKey))
        return true;
    return QFileInfo(rootPath).isDir();
}

QString syncPlanProviderLabel(const SyncPlanItem &item)
{
    const QString name = item.sourceDisplayName.trimmed();
    if (!name.isEmpty()) {
        const QString label = providerLabel(item.providerType);
        // A source named "OneDrive" of type "onedrive" gives just "OneDrive"; one named "Family"
        // gives "Family • OneDrive".
        return label == item.sourceDisplayName ? label : item.sourceDisplayName + kBullet + label;
    }
    if (!item.providerType.trimmed().isEmpty())
        return providerLabel(item.providerType);
    return QStringLiteral("Source not mapped");
}

QString fileNameFromPath(const QString &path)
{
    // lastIndexOf gives -1 for a missing separator, so the larger index is the last separator of
    // either kind, and -1 means a bare name. "C:\a/b.jpg" gives "b.jpg"; a path ending in a
    // separator gives "".
    const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('\\')), path.lastIndexOf(QLatin1Char('/')));
    return cut < 0 ? path : path.mid(cut + 1);
}

QString actionLabel(SyncPlanAction action)
{
    switch (action) {
    case SyncPlanAction::create:
        return QStringLiteral("Create");
    case SyncPlanAction::update:
        return QStringLiteral("Update");
    case SyncPlanAction::remove:
        return QStringLiteral("Delete");
    }
    // Reached only by a value outside the enumerators. Leaving out a default case lets compilers
    // warn when a new enumerator has no label.
    return QStringLiteral("Update");
}

QString readinessLabel(SyncPlanReadiness readiness)
{
    switch (readiness) {
    case SyncPlanReadiness::readyForProvider:
        return QStringLiteral("Provider ready");
    case SyncPlanReadiness::needsSourceMapping:
        return QStringLiteral("Needs mapping");
    case SyncPlanReadiness::needsProviderConnection:
        return QStringLiteral("Needs connection");
    case SyncPlanReadiness::blockedBySafety:
        return QStringLiteral("Safety blocked");
    case SyncPlanReadiness::unsupported:
        return QStringLiteral("Unsupported");
    }
    return QStringLiteral("Unsupported");
}

QString entryName(const QString &entityType, const QString &localKey)
{
    return entityType == QLatin1String("photo") ? fileNameFromPath(localKey) : localKey;
}

QString morePlannedLine(int itemCount)
{
    // Exactly 12 items need no line; 15 give "3 more planned item(s)...". The 12 in the sentence
    // is plain text and has to change together with kPlanRows.
    if (itemCount <= kPlanRows)
        return {};
    return QString::number(itemCount - kPlanRows)
           + QStringLiteral(" more planned item(s) are waiting. This preview intentionally shows the first 12.");
}

QString exportMessage(const LocalFolderExportResult &result)
{
    // Both counts must be zero here. Errors without any export fall through to the last message,
    // as "Exported 0 Antique capture(s). 2 error(s).".
    if (result.errorCount == 0 && result.exportedCount == 0)
        return QStringLiteral("No pending Antique captures were available to export.");
    if (result.errorCount == 0)
        return QStringLiteral("Exported %1 Antique capture(s) to the Sync Folder.").arg(result.exportedCount);
    return QStringLiteral("Exported %1 Antique capture(s). %2 error(s).")
        .arg(result.exportedCount)
        .arg(result.errorCount);
}

QString deviceName(const SqlRow &device)
{
    const QString name = device.text(u"display_name").trimmed();
    return name.isEmpty() ? QStringLiteral("This Computer") : name;
}

QString deviceDetail(const SqlRow &device)
{
    QStringList parts;
    // Empty parts are dropped before joining, so the bullet never stands at an end or next to
    // another bullet.
    for (const QString &part : {device.text(u"platform").trimmed(), device.text(u"device_id").trimmed()})
        if (!part.isEmpty())
            parts << part;
    return parts.join(kBullet);
}

QString oneDriveLine(const MicrosoftAccountSession &session)
{
    QString line = QStringLiteral("OneDrive: ")
                   + (session.driveName.isEmpty() ? QStringLiteral("Detected") : session.driveName);
    if (!session.driveType.isEmpty())
        line += kBullet + session.driveType;
    return line;
}

QString remoteMatchLine(const OneDriveRemoteMatchResult &result)
{
    return QStringLiteral("Remote matching: %1 matched \u2022 %2 already linked \u2022 %3 not found \u2022 %4 errors")
        .arg(result.matched)
        .arg(result.alreadyLinked)
        .arg(result.notFound)
        .arg(result.errors);
}

QString oneDriveMappingLine(const OneDriveMappingResult &result)
{
    if (!result.oneDriveDetected)
        return QStringLiteral(
            "No Windows OneDrive root was found in the current environment. Existing sources remain unchanged.");
    return QString::number(result.mappedSourceCount)
           + QStringLiteral(
               " indexed source(s) mapped to OneDrive. The next provider step will authorize the Microsoft "
               "account and resolve remote item IDs.");
}

} // namespace sync_storage
