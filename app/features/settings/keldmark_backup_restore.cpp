// The restore applied at start-up: see the state notes on KeldmarkBackupService.

#include "features/settings/keldmark_backup_service.h"

#include "core/diagnostics.h"
#include "core/errors.h"
#include "core/paths.h"
#include "core/preferences.h"
#include "core/sql/sql_factory.h"
#include "database/database_helper.h"
#include "features/settings/backup_files.h"

#include <QDir>
#include <QFileInfo>

#include <limits>

namespace {

const QString kDiagnostics = QStringLiteral("BACKUP RESTORE");

QString key(const char *name)
{
    return QString::fromLatin1(name);
}

// A failed restore whose databases could not all be put back: the message says where the
// previous file is, and start-up does not claim that the catalog is unchanged.
class RestoreRollbackError : public StateError {
public:
    using StateError::StateError;
};

// One database of the restore, from staging to its swap (or its rollback).
struct DatabaseSwap {
    QString label;      // for messages: "The main Keldmark Veyra database"
    QString livePath;   // the file the application opens
    QString backupFile; // its copy in the backup folder
    bool liveExisted = false;
    bool safetyRefreshed = false; // the safety copy now holds the live file's bytes
    bool swapped = false;

    QString stagedPath() const { return livePath + QLatin1String(".restoring"); }
    QString safetyPath() const
    {
        return livePath + QString::fromLatin1(KeldmarkBackupService::kSafetyCopySuffix);
    }

    // Copies the backup's file beside the live one and checks that it is a database.
    void stage() const
    {
        backup_files::removeIfExists(stagedPath());
        backup_files::copyFile(backupFile, stagedPath());
        backup_files::checkDatabaseFile(stagedPath(), label);
        for (const QString &sidecar : backup_files::sidecarFiles(stagedPath()))
            backup_files::removeIfExists(sidecar);
    }

    // Writes the safety copy of the live file. When the live file already holds the
    // backup's bytes (an earlier attempt was interrupted after its swap), the safety copy
    // made then is the only copy of the state before the restore, and it stays.
    void makeSafetyCopy()
    {
        liveExisted = QFileInfo(livePath).isFile();
        if (!liveExisted)
            return;
        backup_files::settleSidecars(livePath);
        if (QFileInfo::exists(safetyPath()) && backup_files::sameBytes(livePath, backupFile)) {
            diagnostics::print(kDiagnostics,
                               QStringLiteral("%1 already holds the backup's copy; the safety copy "
                                              "%2 is kept.")
                                   .arg(livePath, safetyPath()));
            return;
        }
        backup_files::copyFile(livePath, safetyPath());
        safetyRefreshed = true;
    }

    void swap()
    {
        backup_files::renameOver(stagedPath(), livePath);
        swapped = true;
        // Companion files left beside the live path belong to the file it held before; SQLite
        // would apply them to the restored one.
        for (const QString &sidecar : backup_files::sidecarFiles(livePath))
            backup_files::removeIfExists(sidecar);
    }

    // Puts the live file back as it was before swap().
    void rollBack()
    {
        if (!swapped)
            return;
        if (!liveExisted) {
            backup_files::removeIfExists(livePath);
        } else if (safetyRefreshed) {
            backup_files::copyFile(safetyPath(), stagedPath());
            backup_files::renameOver(stagedPath(), livePath);
        }
        // Otherwise the live file already held the backup's bytes, and still does.
        swapped = false;
    }

    void discardStaged() const
    {
        try {
            backup_files::removeIfExists(stagedPath());
        } catch (const std::exception &error) {
            diagnostics::print(kDiagnostics, errorText(error));
        }
    }
};

// A preference value from the backup's JSON, by its JSON type; nullopt for null and objects.
std::optional<PreferencesStore::Value> preferenceFromJson(const OrderedJson &value)
{
    if (value.is_string())
        return PreferencesStore::Value(QString::fromStdString(value.get<std::string>()));
    if (value.is_boolean())
        return PreferencesStore::Value(value.get<bool>());
    if (value.is_number_unsigned()
        && value.get<std::uint64_t>() > std::uint64_t(std::numeric_limits<qint64>::max()))
        return PreferencesStore::Value(value.get<double>());
    if (value.is_number_integer())
        return PreferencesStore::Value(qint64(value.get<std::int64_t>()));
    if (value.is_number_float())
        return PreferencesStore::Value(value.get<double>());
    if (value.is_array()) {
        QStringList list;
        for (const OrderedJson &item : value) {
            list.append(item.is_string() ? QString::fromStdString(item.get<std::string>())
                                         : QString::fromStdString(item.dump()));
        }
        return PreferencesStore::Value(list);
    }
    return std::nullopt;
}

// The preferences to write back, read before anything changes, so that a file that is not
// JSON stops the restore while the live files are untouched.
std::map<QString, PreferencesStore::Value> readBackupPreferences(const QString &folder)
{
    std::map<QString, PreferencesStore::Value> values;
    const QString path = paths::join(folder, key(KeldmarkBackupService::kPreferencesFileName));
    if (!QFileInfo::exists(path))
        return values;
    const QByteArray text = backup_files::readFile(path);
    OrderedJson root;
    try {
        root = OrderedJson::parse(text.constData(), text.constData() + text.size());
    } catch (const OrderedJson::exception &error) {
        throw FormatError(QStringLiteral("The preferences of this backup are not valid JSON: %1")
                              .arg(QString::fromUtf8(error.what())));
    }
    if (!root.is_object())
        return values;
    for (auto it = root.begin(); it != root.end(); ++it) {
        const QString name = QString::fromStdString(it.key());
        if (name.isEmpty() || name == key(KeldmarkBackupService::kPendingRestorePathKey))
            continue;
        if (auto value = preferenceFromJson(it.value()))
            values.insert_or_assign(name, std::move(*value));
    }
    return values;
}

// Copies the backup's thumbnails by name into the live folder; other live files stay.
void restoreFaceThumbnails(const QString &folder)
{
    const QString source = paths::join(folder, key(KeldmarkBackupService::kThumbnailFolderName));
    if (!QFileInfo(source).isDir())
        return;
    const QString target = KeldmarkBackupService::faceThumbnailFolder();
    paths::ensureFolder(target);
    const QFileInfoList files = QDir(source).entryInfoList(QDir::Files | QDir::Hidden, QDir::Name);
    for (const QFileInfo &file : files)
        backup_files::copyFile(file.filePath(), paths::join(target, file.fileName()),
                                backup_files::Flush::Cached);
}

// The text ending as a sentence, so that more sentences can follow it.
QString asSentence(QString text)
{
    text = text.trimmed();
    if (!text.isEmpty() && !text.endsWith(QLatin1Char('.')) && !text.endsWith(QLatin1Char('!'))
        && !text.endsWith(QLatin1Char('?')))
        text += QLatin1Char('.');
    return text;
}

QString failureText(const QString &error)
{
    return QStringLiteral("Restore failed: ") + asSentence(error);
}

} // namespace

bool KeldmarkBackupService::applyPendingRestoreIfNeeded()
{
    PreferencesStore &preferences = PreferencesStore::instance();
    const std::optional<QString> pending = preferences.getString(key(kPendingRestorePathKey));
    if (!pending || pending->trimmed().isEmpty())
        return false;
    const QString folder = *pending;
    inspectBackup(folder);
    if (DatabaseHelper::instance().databasePath()) {
        throw StateError(QStringLiteral("The catalog database is already in use; a restore can "
                                        "only be applied before it is opened."));
    }

    paths::ensureFolder(DatabaseHelper::defaultDatabaseFolder());
    const std::map<QString, PreferencesStore::Value> restoredPreferences =
        readBackupPreferences(folder);

    std::vector<DatabaseSwap> swaps;
    swaps.push_back({QStringLiteral("The main Keldmark Veyra database"),
                     DatabaseHelper::defaultDatabasePath(),
                     paths::join(folder, key(kCatalogFileName))});
    const QString backupBooks = paths::join(folder, key(kBookDatabaseFileName));
    if (QFileInfo::exists(backupBooks)) {
        const QString liveBooks = bookDatabasePath();
        paths::ensureFolder(QFileInfo(liveBooks).absolutePath());
        swaps.push_back({QStringLiteral("The Veyra Book database"), liveBooks, backupBooks});
    }

    try {
        for (const DatabaseSwap &swap : swaps)
            swap.stage();
        for (DatabaseSwap &swap : swaps)
            swap.makeSafetyCopy();
        restoreFaceThumbnails(folder);
        for (std::size_t i = 0; i < swaps.size(); ++i) {
            if (i > 0)
                backup_files::faultPoint(QStringLiteral("restore:swap-book"));
            swaps[i].swap();
        }
        backup_files::faultPoint(QStringLiteral("restore:preferences"));
        preferences.setMany(restoredPreferences);
        // From here on the restore counts as applied.
        preferences.remove(key(kPendingRestorePathKey));
    } catch (...) {
        QStringList unrestored;
        for (auto it = swaps.rbegin(); it != swaps.rend(); ++it) {
            try {
                it->rollBack();
            } catch (const std::exception &rollbackError) {
                diagnostics::print(kDiagnostics, errorText(rollbackError));
                if (it->liveExisted) {
                    unrestored.append(QStringLiteral("%1 could not be put back; its previous "
                                                     "content is in %2.")
                                          .arg(it->livePath, it->safetyPath()));
                } else {
                    unrestored.append(QStringLiteral("%1 did not exist before the restore and "
                                                     "could not be removed again.")
                                          .arg(it->livePath));
                }
            }
            it->discardStaged();
        }
        if (!unrestored.isEmpty()) {
            throw RestoreRollbackError(asSentence(errorText(std::current_exception()))
                                       + QLatin1Char(' ') + unrestored.join(QLatin1Char(' ')));
        }
        throw;
    }
    preferences.setBool(key(kRestoreCompletedKey), true);
    diagnostics::print(kDiagnostics, QStringLiteral("Restored the backup %1.").arg(folder));
    return true;
}

KeldmarkRestoreOutcome KeldmarkBackupService::applyPendingRestoreAtStartup()
{
    KeldmarkRestoreOutcome outcome;
    QString folder;
    try {
        folder = PreferencesStore::instance()
                     .getString(key(kPendingRestorePathKey))
                     .value_or(QString());
        if (applyPendingRestoreIfNeeded())
            outcome.kind = KeldmarkRestoreOutcome::Kind::Restored;
        return outcome;
    } catch (const FormatError &error) {
        // The folder is no usable backup: trying again at every start would not change that.
        outcome.kind = KeldmarkRestoreOutcome::Kind::Failed;
        outcome.message = failureText(errorText(error));
        try {
            PreferencesStore::instance().remove(key(kPendingRestorePathKey));
            outcome.message += QStringLiteral(" The scheduled restore of %1 was cleared because "
                                              "that folder is not a usable Keldmark Veyra "
                                              "backup. Your current catalog was kept.")
                                   .arg(folder);
        } catch (const std::exception &clearError) {
            outcome.stillPending = true;
            outcome.message += QStringLiteral(" Your current catalog was kept, but the scheduled "
                                              "restore could not be cleared: %1")
                                   .arg(errorText(clearError));
        }
    } catch (const RestoreRollbackError &error) {
        outcome.kind = KeldmarkRestoreOutcome::Kind::Failed;
        outcome.stillPending = true;
        outcome.message = failureText(errorText(error))
                          + QStringLiteral(" The restore will be tried again at the next start.");
    } catch (const std::exception &error) {
        outcome.kind = KeldmarkRestoreOutcome::Kind::Failed;
        outcome.stillPending = true;
        outcome.message = failureText(errorText(error))
                          + QStringLiteral(" Your current catalog was kept; the restore will be "
                                           "tried again at the next start.");
    } catch (...) {
        outcome.kind = KeldmarkRestoreOutcome::Kind::Failed;
        outcome.stillPending = true;
        outcome.message = QStringLiteral("Restore failed. Your current catalog was kept; the "
                                         "restore will be tried again at the next start.");
    }
    diagnostics::print(kDiagnostics, outcome.message);
    return outcome;
}
