#pragma once

#include "core/errors.h"
#include "core/json.h"

#include <QString>

#include <functional>
#include <optional>

// The backup folder is not there (its drive may not be connected yet). A FormatError for
// those who only ask whether a folder is a usable backup.
class BackupFolderNotFoundError : public FormatError {
public:
    using FormatError::FormatError;
};

// The backup state kept in the preferences store; a missing key leaves its field unset.
struct KeldmarkBackupStatus {
    std::optional<QString> preferredParent;
    std::optional<QString> lastBackupPath;
    std::optional<QString> lastBackupCreatedAt;
};

// What one backup wrote.
struct KeldmarkBackupResult {
    QString backupPath;
    bool bookDatabaseIncluded = false;
    int faceThumbnailCount = 0;
};

// What start-up does with a scheduled restore, and the message it shows (empty: nothing).
struct KeldmarkRestoreOutcome {
    enum class Kind {
        NothingPending, // no restore was scheduled
        Restored,       // the backup was applied
        Failed,         // the restore stopped; the live catalog is as it was before
    };
    Kind kind = Kind::NothingPending;
    // Whether the scheduled path is still recorded for another attempt at the next start.
    bool stillPending = false;
    QString message;
};

// Backs the catalog up into a dated, self-describing folder and restores such a folder at
// the next start of the application.
//
// A backup folder holds a VACUUM INTO copy of the catalog and of the book database (when
// that exists), the preferences, a flat copy of the face thumbnails and, written last, the
// manifest "keldmark_veyra_backup.json"; a folder without the manifest is never taken for a
// backup. The service keeps no state of its own: the five preference keys below are all it
// remembers. Every operation is static and may block (file copies, VACUUM INTO), so the UI
// runs it off the UI thread; start-up runs the restore before anything opens a database.
//
// The restore (applyPendingRestoreIfNeeded) works on files, never through an open
// connection, and never leaves the live databases worse than it found them:
//
//   inspect the folder ─ read preferences.json ─ stage each database beside its live file
//   (copy to "<live>.restoring", check that it is a database) ─ safety copies
//   "<live>.before_restore" ─ face thumbnails ─ swap each staged file over its live file
//   (one rename) ─ write the preferences (one write) ─ clear the pending path ─ completed.
//
// Invariants: a live database file is only ever replaced by a rename of a complete, checked
// copy, so it is at every moment either the old file or the new one. A safety copy is
// written under a temporary name and renamed, so the previous one stays until the new one
// is complete; it is kept as it is when the live file is already the backup's copy (a retry
// after an interrupted restore), so a retry never trades it for a worse file. A journal or
// write-ahead log beside a live file is settled into it before its safety copy and removed
// after the swap, so SQLite never applies it to the restored file. Any failure before the
// pending path is cleared puts swapped databases back byte for byte.
class KeldmarkBackupService {
public:
    static constexpr const char *kPreferredParentKey = "keldmark_veyra_preferred_backup_parent";
    static constexpr const char *kLastBackupPathKey = "keldmark_veyra_last_backup_path";
    static constexpr const char *kLastBackupCreatedAtKey = "keldmark_veyra_last_backup_created_at";
    static constexpr const char *kPendingRestorePathKey = "keldmark_veyra_pending_restore_path";
    static constexpr const char *kRestoreCompletedKey = "keldmark_veyra_restore_completed";

    static constexpr const char *kManifestFileName = "keldmark_veyra_backup.json";
    static constexpr const char *kCatalogFileName = "quenmoor_cofra.db";
    static constexpr const char *kBookDatabaseFileName = "veyra_books.db";
    static constexpr const char *kPreferencesFileName = "preferences.json";
    static constexpr const char *kThumbnailFolderName = "face_thumbnails";
    static constexpr const char *kSafetyCopySuffix = ".before_restore";

    // Writes one backup folder "KeldmarkVeyra_Backup_<stamp>" under parentFolder (created
    // when missing) and records it in the preferences. A failure ends it with that error;
    // the preferences are then left as they were.
    static KeldmarkBackupResult createBackup(const QString &parentFolder);
    // The step a backup has reached (1-based, of stepCount) and what it does, called on the
    // backup's own thread before each step.
    using BackupProgress = std::function<void(int step, int stepCount, const QString &what)>;
    static constexpr int kBackupStepCount = 4;
    static KeldmarkBackupResult createBackup(const QString &parentFolder, const BackupProgress &progress);
    static KeldmarkBackupStatus getBackupStatus();
    static void setPreferredBackupParent(const QString &folder);

    // The manifest of a usable backup folder; a FormatError names what is wrong otherwise.
    static OrderedJson inspectBackup(const QString &folder);
    // Inspects the folder, then records it to be restored at the next start.
    static void scheduleRestore(const QString &folder);

    // Applies the scheduled restore: true when one was applied, false when none was
    // scheduled. Raises the error of the step that failed; the pending path then stays
    // recorded and the live databases are as they were. Must run before the catalog and
    // the book database are opened.
    static bool applyPendingRestoreIfNeeded();
    // Start-up's policy around applyPendingRestoreIfNeeded: a failure never stops the
    // start. A scheduled folder that is not a usable backup is cleared; a restore that
    // failed for another reason (a copy, a disk, a folder that is not there now) stays
    // scheduled for the next start. The message says what is on disk afterwards.
    static KeldmarkRestoreOutcome applyPendingRestoreAtStartup();

    // The lock file held beside the catalog while a restore runs.
    static QString restoreLockPath();

    // The live locations the backup reads and the restore writes.
    static QString bookDatabasePath();
    static QString faceThumbnailFolder();

    // Test hook: called with "copy:<target>" while a file copy is under way (after each
    // chunk of a database, before the rename of a thumbnail copy, before a thumbnail is
    // swapped into the live folder) and with "restore:<step>" before the restore's late
    // steps ("swap-book", "preferences"); throwing from it simulates a failure at that
    // point. Empty: no hook.
    static void setFaultHookForTesting(std::function<void(const QString &point)> hook);
};
