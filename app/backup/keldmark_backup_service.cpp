/*
 * Creates backup folders, checks them and schedules their restore. createBackup takes one time
 * stamp, then writes the catalog, the book database, the preferences, the thumbnails and finally
 * the manifest into a new folder, and records the backup in the preferences after all of that.
 * inspectBackup is the gate for the way back: scheduleRestore calls it before storing the path,
 * and the start-up code calls it again before applying. Progress between runs lives in
 * PreferencesStore, whose pending path is the only link between scheduling and restoring. The path
 * functions here serve both directions, so backup and restore agree on the live files.
 */
#include "backup/keldmark_backup_service.h"

#include "backup/backup_files.h"
#include "core/clock.h"
#include "core/errors.h"
#include "core/paths.h"
#include "core/preferences.h"
#include "core/sql/sql_factory.h"
#include "core/standard_folders.h"
#include "database/database_file.h"
#include "database/database_helper.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

namespace {

// The class keeps its file names and preference keys as plain char constants; this makes the
// QString that paths and the store take.
QString key(const char *name)
{
    return QString::fromLatin1(name);
}

// The backup's start: local time, with the microseconds the manifest may carry.
struct BackupStamp {
    // Holds whole milliseconds; the remainder is kept apart because QDateTime is no finer than
    // that.
    QDateTime local;
    int microseconds = 0; // below the millisecond

    static BackupStamp now()
    {
        // A count ending in 123456 splits into a time ending in .123 and a remainder of 456.
        const qint64 us = Clock::microseconds();
        return {QDateTime::fromMSecsSinceEpoch(us / 1000), int(us % 1000)};
    }

    // "KeldmarkVeyra_Backup_20250307_140509": the year as it is, the rest two digits each.
    QString folderName() const
    {
        const QDate date = local.date();
        return QStringLiteral("KeldmarkVeyra_Backup_%1%2%3_%4")
            .arg(date.year())
            .arg(date.month(), 2, 10, QLatin1Char('0'))
            .arg(date.day(), 2, 10, QLatin1Char('0'))
            .arg(local.time().toString(QStringLiteral("HHmmss")));
    }

    // Local ISO 8601 without a zone: milliseconds, and microseconds when there are any.
    QString isoText() const
    {
        QString text = local.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz"));
        // Padding to three digits keeps the value right: .123 with 5 microseconds becomes .123005,
        // where an unpadded 5 would read as .1235.
        if (microseconds != 0)
            text += QStringLiteral("%1").arg(microseconds, 3, 10, QLatin1Char('0'));
        return text;
    }
};

OrderedJson preferenceToJson(const PreferencesStore::Value &value)
{
    return std::visit(
        [](const auto &v) -> OrderedJson {
            using T = std::decay_t<decltype(v)>;
            // qint64 and std::int64_t can be different types of the same width, so integers are
            // converted explicitly. The branch is chosen at compile time for each alternative of
            // the variant.
            if constexpr (std::is_same_v<T, qint64>)
                return std::int64_t(v);
            else
                return OrderedJson(v);
        },
        value);
}

// Copies the book database through a connection of its own, closed again in every case.
bool copyBookDatabase(const QString &target)
{
    // Having no book database is normal and gives false, which createBackup writes as null in the
    // manifest. The result is true only when the copy is really there afterwards.
    const QString source = KeldmarkBackupService::bookDatabasePath();
    if (!QFileInfo(source).isFile())
        return false;
    database_file::vacuumFileInto(source, target);
    return QFileInfo::exists(target);
}

// Copies the files directly inside the live thumbnail folder by the bytes of their names
// (links to files count as their files, folders are skipped); -1 when that folder does
// not exist.
int copyFaceThumbnails(const QString &targetFolder)
{
    const backup_files::NativePath source = backup_files::nativePath(KeldmarkBackupService::faceThumbnailFolder());
    std::error_code error;
    if (!std::filesystem::is_directory(source, error))
        return -1;
    const backup_files::NativePath target = backup_files::nativePath(targetFolder);
    // Created even when the live folder holds no files, so a backup can have an empty thumbnail
    // folder while its manifest counts 0.
    backup_files::ensureFolder(target);
    int count = 0;
    for (const backup_files::NativePath &file : backup_files::filesIn(source)) {
        // A failed copy throws and ends the whole backup; a returned count therefore covers every
        // file listed.
        backup_files::copySmallFile(file, target / file.filename());
        ++count;
    }
    return count;
}

} // namespace

QString KeldmarkBackupService::bookDatabasePath()
{
    // A factory must be installed before any backup or restore that reaches the book database,
    // since its folder comes from there.
    std::shared_ptr<SqlDatabaseFactory> factory = SqlDatabaseFactory::installed();
    if (!factory)
        throw StateError(QStringLiteral("No database factory has been installed."));
    return paths::join(factory->databasesPath(), key(kBookDatabaseFileName));
}

QString KeldmarkBackupService::faceThumbnailFolder()
{
    // Only builds the path and creates nothing. The restore derives its staging and aside folders
    // from this name, so they end up beside it.
    return paths::join({StandardFolders::documents(), QStringLiteral("Quenmoor Cofra"), QStringLiteral("Faces"),
                        QStringLiteral("Thumbnails")});
}

void KeldmarkBackupService::setFaultHookForTesting(std::function<void(const QString &point)> hook)
{
    // The hook is shared by the whole process and also sees the points of the restore, such as
    // restore:preferences. An empty function switches it off.
    backup_files::setFaultHook(std::move(hook));
}

KeldmarkBackupResult KeldmarkBackupService::createBackup(const QString &parentFolder)
{
    // The empty function means no progress reports; step() tests for it.
    return createBackup(parentFolder, {});
}

KeldmarkBackupResult KeldmarkBackupService::createBackup(const QString &parentFolder, const BackupProgress &progress)
{
    const auto step = [&](int number, const char *what) {
        // Each call comes before the work it names, so the last report tells which step was
        // running when an exception ended the backup.
        if (progress)
            progress(number, kBackupStepCount, QString::fromUtf8(what));
    };
    if (parentFolder.trimmed().isEmpty())
        throw ArgumentError(QStringLiteral("parentFolder: a folder for the backup is required"));
    // Taken once, so that the folder name, the manifest and the stored creation time all describe
    // the same moment.
    const BackupStamp stamp = BackupStamp::now();
    const QString folder = paths::join(parentFolder, stamp.folderName());
    paths::ensureFolder(folder);

    step(1, "Copying the catalog");
    // From here on a failure leaves the folder without a manifest, and inspectBackup refuses such
    // a folder.
    database_file::vacuumInto(DatabaseHelper::instance(), paths::join(folder, key(kCatalogFileName)));
    step(2, "Copying the Veyra Book data");
    const bool bookIncluded = copyBookDatabase(paths::join(folder, key(kBookDatabaseFileName)));

    step(3, "Copying the settings and face thumbnails");
    // The snapshot comes before this backup records itself: it holds the previous backup's keys.
    OrderedJson preferences = OrderedJson::object();
    // Nothing is filtered out, not even a pending restore path; readBackupPreferences drops that
    // key when the backup is read back.
    for (const auto &[name, value] : PreferencesStore::instance().entries())
        preferences[name.toStdString()] = preferenceToJson(value);
    backup_files::writeJsonFile(paths::join(folder, key(kPreferencesFileName)), preferences);

    const int thumbnails = copyFaceThumbnails(paths::join(folder, key(kThumbnailFolderName)));
    // -1 for a missing live folder becomes 0, so the manifest shows no difference between a
    // missing and an empty one.
    const int thumbnailCount = std::max(thumbnails, 0);

    step(4, "Writing the manifest");
    // The manifest comes last: a folder that lacks it is never taken for a backup.
    OrderedJson manifest = OrderedJson::object();
    // inspectBackup compares this text exactly, so the two must change together.
    manifest["format"] = "keldmark_veyra_backup";
    manifest["format_version"] = 1;
    manifest["created_at"] = stamp.isoText();
    manifest["main_database"] = kCatalogFileName;
    // A default OrderedJson is null, which marks a part that was not saved. The restore does not
    // read these entries: it looks for the files under their fixed names.
    manifest["veyra_book_database"] = bookIncluded ? OrderedJson(kBookDatabaseFileName) : OrderedJson();
    manifest["preferences"] = kPreferencesFileName;
    manifest["face_thumbnail_folder"] = thumbnailCount > 0 ? OrderedJson(kThumbnailFolderName) : OrderedJson();
    manifest["face_thumbnail_count"] = thumbnailCount;
    manifest["original_media_included"] = false;
    manifest["duplicate_trash_included"] = false;
    backup_files::writeJsonFile(paths::join(folder, key(kManifestFileName)), manifest);

    // Stored last, so the recorded path and time keep naming the previous complete backup when
    // anything above throws.
    PreferencesStore::instance().setMany({
        {key(kPreferredParentKey), parentFolder},
        {key(kLastBackupPathKey), folder},
        {key(kLastBackupCreatedAtKey), stamp.isoText()},
    });
    return {folder, bookIncluded, thumbnailCount};
}

KeldmarkBackupStatus KeldmarkBackupService::getBackupStatus()
{
    const PreferencesStore &store = PreferencesStore::instance();
    // Each value is empty until it has been stored for the first time.
    return {store.getString(key(kPreferredParentKey)), store.getString(key(kLastBackupPathKey)),
            store.getString(key(kLastBackupCreatedAtKey))};
}

void KeldmarkBackupService::setPreferredBackupParent(const QString &folder)
{
    // createBackup writes the same key, so the next successful backup replaces this choice with
    // its own parent folder.
    PreferencesStore::instance().setString(key(kPreferredParentKey), folder);
}

OrderedJson KeldmarkBackupService::inspectBackup(const QString &folder)
{
    // The two exception types matter at start-up: a folder that is not found keeps the restore
    // scheduled, while a FormatError clears it. A link whose target is gone passes this test and
    // ends in the FormatError below.
    if (!folder.isEmpty() && !QFileInfo::exists(folder) && !QFileInfo(folder).isSymLink())
        throw BackupFolderNotFoundError(QStringLiteral("Backup folder was not found."));
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        throw FormatError(QStringLiteral("Backup folder was not found."));
    const QString manifestPath = paths::join(folder, key(kManifestFileName));
    if (!QFileInfo::exists(manifestPath))
        throw FormatError(QStringLiteral("This folder is not a Keldmark Veyra backup."));
    const QByteArray text = backup_files::readFile(manifestPath);
    OrderedJson manifest;
    try {
        // The parser's exception is turned into a FormatError, so start-up treats a broken
        // manifest as an unusable backup.
        manifest = OrderedJson::parse(text.constData(), text.constData() + text.size());
    } catch (const OrderedJson::exception &error) {
        throw FormatError(QString::fromUtf8(error.what()));
    }
    if (!manifest.is_object())
        throw FormatError(QStringLiteral("Backup manifest is invalid."));
    const auto format = manifest.find("format");
    // The type is tested before get(), which would throw the JSON library's own exception for a
    // value that is not text.
    if (format == manifest.end() || !format->is_string() || format->get<std::string>() != "keldmark_veyra_backup")
        throw FormatError(QStringLiteral("Unsupported backup format."));
    const QFileInfo catalog(paths::join(folder, key(kCatalogFileName)));
    // Only presence and size are checked here; whether the file is a database is checked on the
    // staged copy during the restore.
    if (!catalog.isFile() || catalog.size() == 0)
        throw FormatError(QStringLiteral("The main Keldmark Veyra database is missing from this backup."));
    return manifest;
}

void KeldmarkBackupService::scheduleRestore(const QString &folder)
{
    // Throws before the path is stored, so a refused folder leaves an earlier schedule untouched.
    inspectBackup(folder);
    // Nothing is restored yet; the next start applies it. There is one key, so scheduling again
    // replaces the earlier folder.
    PreferencesStore::instance().setString(key(kPendingRestorePathKey), folder);
}
