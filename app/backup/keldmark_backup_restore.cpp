// The restore applied at start-up: see the state notes on KeldmarkBackupService.

#include "backup/keldmark_backup_service.h"

#include "backup/backup_files.h"
#include "core/diagnostics.h"
#include "core/errors.h"
#include "core/paths.h"
#include "core/preferences.h"
#include "core/sql/sql_factory.h"
#include "database/database_file.h"
#include "database/database_helper.h"

#include <QDir>
#include <QFileInfo>
#include <QLockFile>

#include <chrono>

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
    QString safetyPath() const { return livePath + QString::fromLatin1(KeldmarkBackupService::kSafetyCopySuffix); }

    // Copies the backup's file beside the live one and checks that it is a database.
    void stage() const
    {
        backup_files::removeIfExists(stagedPath());
        backup_files::copyFile(backupFile, stagedPath());
        database_file::checkDatabaseFile(stagedPath(), label);
        for (const QString &sidecar : database_file::sidecarFiles(stagedPath()))
            backup_files::removeIfExists(sidecar);
    }

    // Writes the safety copy of the live file. When the live file already holds the
    // backup's bytes (an earlier attempt was interrupted after its swap), the safety copy
    // made then is the only copy of the state before the restore, and it stays.
    void makeSafetyCopy()
    {
        liveExisted = QFileInfo(livePath).isFile();
        // A journal or log beside the live path is settled into the live file, or removed
        // when there is no live file: SQLite would apply it to the restored one.
        database_file::settleSidecars(livePath);
        if (!liveExisted)
            return;
        if (QFileInfo::exists(safetyPath()) && backup_files::sameBytes(livePath, backupFile)) {
            diagnostics::print(kDiagnostics, QStringLiteral("%1 already holds the backup's copy; the safety copy "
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
        for (const QString &sidecar : database_file::sidecarFiles(livePath))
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

// The preferences to write back, read before anything changes, so that a file that is not
// JSON stops the restore while the live files are untouched. Read leniently: see
// PreferencesStore::Reading.
PreferencesStore::Entries readBackupPreferences(const QString &folder)
{
    const QString path = paths::join(folder, key(KeldmarkBackupService::kPreferencesFileName));
    if (!QFileInfo::exists(path))
        return {};
    const QByteArray text = backup_files::readFile(path);
    PreferencesStore::Entries entries;
    try {
        entries = PreferencesStore::readEntries(text, PreferencesStore::Reading::Lenient);
    } catch (const FormatError &error) {
        // Not JSON at all stops the restore; JSON that is not an object brings back nothing.
        OrderedJson root = OrderedJson::parse(text.constData(), text.constData() + text.size(), nullptr, false);
        if (root.is_discarded()) {
            throw FormatError(
                QStringLiteral("The preferences of this backup are not valid JSON: %1").arg(errorText(error)));
        }
        return {};
    }
    const QString pendingKey = key(KeldmarkBackupService::kPendingRestorePathKey);
    entries.values.erase(pendingKey);
    entries.kept.erase(pendingKey);
    // A null in the backup means nothing to bring back; the live value stays.
    for (auto it = entries.kept.begin(); it != entries.kept.end();) {
        if (it->second.is_null() || it->second.is_object())
            it = entries.kept.erase(it);
        else
            ++it;
    }
    return entries;
}

// The backup's face thumbnails, from staging to their swap (or its rollback). They are
// copied into a folder beside the live one first; the swap moves each live file that the
// backup replaces into a folder aside, then the staged copy into its place; a rollback
// moves them back. Names go by their bytes.
struct ThumbnailSwap {
    using NativePath = backup_files::NativePath;
    NativePath source;  // the backup's folder
    NativePath live;    // the live folder
    NativePath staging; // beside it: the backup's copies
    NativePath aside;   // beside it: the live files the restore replaced

    struct Entry {
        NativePath name;
        bool movedAside = false;    // the live file was moved aside by this attempt
        bool originalAside = false; // the folder aside holds the file the restore replaced
        bool swapped = false;
    };
    std::vector<Entry> entries;

    explicit ThumbnailSwap(const QString &backupFolder)
        : source(backup_files::nativePath(paths::join(backupFolder, key(KeldmarkBackupService::kThumbnailFolderName)))),
          live(backup_files::nativePath(KeldmarkBackupService::faceThumbnailFolder()))
    {
        NativePath stagingName = live.filename();
        stagingName += ".restoring";
        NativePath asideName = live.filename();
        asideName += ".before_restore";
        staging = live.parent_path() / stagingName;
        aside = live.parent_path() / asideName;
    }

    void stage()
    {
        backup_files::removeTree(staging);
        const std::vector<NativePath> files = backup_files::filesIn(source);
        if (files.empty())
            return;
        backup_files::ensureFolder(staging);
        for (const NativePath &file : files) {
            backup_files::copySmallFile(file, staging / file.filename());
            entries.push_back({file.filename()});
        }
    }

    void swap()
    {
        if (entries.empty())
            return;
        backup_files::ensureFolder(live);
        backup_files::ensureFolder(aside);
        for (Entry &entry : entries) {
            const NativePath liveFile = live / entry.name;
            const NativePath asideFile = aside / entry.name;
            backup_files::faultPoint(QStringLiteral("copy:") + backup_files::displayPath(liveFile));
            std::error_code error;
            // A file already aside is the one an interrupted attempt replaced: it stays.
            if (std::filesystem::exists(asideFile, error)) {
                entry.originalAside = true;
            } else if (std::filesystem::exists(std::filesystem::symlink_status(liveFile, error))) {
                backup_files::renameOver(liveFile, asideFile);
                entry.movedAside = entry.originalAside = true;
            }
            backup_files::renameOver(staging / entry.name, liveFile);
            entry.swapped = true;
        }
    }

    // Puts every live thumbnail back as it was; throws when one could not be.
    void rollBack()
    {
        QStringList failures;
        for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
            const NativePath liveFile = live / it->name;
            try {
                if (it->originalAside && (it->swapped || it->movedAside))
                    backup_files::renameOver(aside / it->name, liveFile);
                else if (it->swapped)
                    backup_files::removeTree(liveFile);
                it->swapped = it->movedAside = false;
            } catch (const std::exception &error) {
                diagnostics::print(kDiagnostics, errorText(error));
                failures.append(backup_files::displayPath(liveFile));
            }
        }
        if (!failures.isEmpty()) {
            throw StateError(QStringLiteral("%1 face thumbnail(s) could not be put back; the "
                                            "previous ones are in %2.")
                                 .arg(failures.size())
                                 .arg(backup_files::displayPath(aside)));
        }
    }

    // The staged copies and the replaced files are no longer needed (after the restore, or
    // after a complete rollback).
    void discard(bool keepAside) const
    {
        try {
            backup_files::removeTree(staging);
            std::error_code error;
            if (keepAside)
                std::filesystem::remove(aside, error); // only when empty
            else
                backup_files::removeTree(aside);
        } catch (const std::exception &error) {
            diagnostics::print(kDiagnostics, errorText(error));
        }
    }
};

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

QString KeldmarkBackupService::restoreLockPath()
{
    return DatabaseHelper::defaultDatabasePath() + QStringLiteral(".restore-lock");
}

bool KeldmarkBackupService::applyPendingRestoreIfNeeded()
{
    PreferencesStore &preferences = PreferencesStore::instance();
    std::optional<QString> pending = preferences.getString(key(kPendingRestorePathKey));
    if (!pending || pending->trimmed().isEmpty())
        return false;

    // One restore at a time over these files: a second instance starting now waits for the
    // first, then sees what it left.
    paths::ensureFolder(DatabaseHelper::defaultDatabaseFolder());
    QLockFile lock(restoreLockPath());
    lock.setStaleLockTime(0); // only a lock of a process that is gone is stale
    if (!lock.tryLock(0)) {
        if (!lock.tryLock(int(std::chrono::milliseconds(std::chrono::minutes(10)).count()))) {
            throw StateError(QStringLiteral("Another Keldmark Veyra is still applying a restore "
                                            "(%1 is held).")
                                 .arg(restoreLockPath()));
        }
        preferences.reload();
        pending = preferences.getString(key(kPendingRestorePathKey));
        if (!pending || pending->trimmed().isEmpty()) {
            // The other instance finished; whether it applied the backup is in the store.
            return preferences.getBool(key(kRestoreCompletedKey)).value_or(false);
        }
    }

    const QString folder = *pending;
    inspectBackup(folder);
    if (DatabaseHelper::instance().databasePath()) {
        throw StateError(QStringLiteral("The catalog database is already in use; a restore can "
                                        "only be applied before it is opened."));
    }

    PreferencesStore::Entries restoredPreferences = readBackupPreferences(folder);
    restoredPreferences.values.insert_or_assign(key(kRestoreCompletedKey), PreferencesStore::Value(true));
    restoredPreferences.kept.erase(key(kRestoreCompletedKey));

    std::vector<DatabaseSwap> swaps;
    swaps.push_back({QStringLiteral("The main Keldmark Veyra database"), DatabaseHelper::defaultDatabasePath(),
                     paths::join(folder, key(kCatalogFileName))});
    const QString backupBooks = paths::join(folder, key(kBookDatabaseFileName));
    if (QFileInfo::exists(backupBooks)) {
        const QString liveBooks = bookDatabasePath();
        paths::ensureFolder(QFileInfo(liveBooks).absolutePath());
        swaps.push_back({QStringLiteral("The Veyra Book database"), liveBooks, backupBooks});
    }
    ThumbnailSwap thumbnails(folder);

    try {
        for (const DatabaseSwap &swap : swaps)
            swap.stage();
        for (DatabaseSwap &swap : swaps)
            swap.makeSafetyCopy();
        thumbnails.stage();
        for (std::size_t i = 0; i < swaps.size(); ++i) {
            if (i > 0)
                backup_files::faultPoint(QStringLiteral("restore:swap-book"));
            swaps[i].swap();
        }
        thumbnails.swap();
        backup_files::faultPoint(QStringLiteral("restore:preferences"));
        // One write: the backup's preferences, the completed mark and the cleared pending
        // path go in together or not at all. From here on the restore counts as applied.
        preferences.apply(restoredPreferences, {key(kPendingRestorePathKey)});
    } catch (...) {
        QStringList unrestored;
        try {
            thumbnails.rollBack();
            thumbnails.discard(true);
        } catch (const std::exception &rollbackError) {
            unrestored.append(asSentence(errorText(rollbackError)));
        }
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
            throw RestoreRollbackError(asSentence(errorText(std::current_exception())) + QLatin1Char(' ')
                                       + unrestored.join(QLatin1Char(' ')));
        }
        throw;
    }
    thumbnails.discard(false);
    diagnostics::print(kDiagnostics, QStringLiteral("Restored the backup %1.").arg(folder));
    return true;
}

KeldmarkRestoreOutcome KeldmarkBackupService::applyPendingRestoreAtStartup()
{
    KeldmarkRestoreOutcome outcome;
    QString folder;
    try {
        folder = PreferencesStore::instance().getString(key(kPendingRestorePathKey)).value_or(QString());
    } catch (const std::exception &error) {
        // Without the preferences there is no telling whether a restore was scheduled.
        outcome.message = QStringLiteral("The preferences could not be read, so no scheduled "
                                         "restore was looked for: %1 Your catalog was not changed.")
                              .arg(asSentence(errorText(error)));
        diagnostics::print(kDiagnostics, outcome.message);
        return outcome;
    }
    try {
        if (applyPendingRestoreIfNeeded())
            outcome.kind = KeldmarkRestoreOutcome::Kind::Restored;
        return outcome;
    } catch (const BackupFolderNotFoundError &) {
        // Most often a drive that is not connected yet: the restore waits for it.
        outcome.kind = KeldmarkRestoreOutcome::Kind::Failed;
        outcome.stillPending = true;
        outcome.message = QStringLiteral("Restore failed: the backup folder %1 was not found. "
                                         "If it is on a drive that is not connected, connect it; "
                                         "the restore stays scheduled and will be tried again at "
                                         "the next start. Your current catalog was kept.")
                              .arg(folder);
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
