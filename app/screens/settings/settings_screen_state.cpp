/*
 * Keeps the values shown on the settings cards, turns them into display text, and carries out the
 * onboarding, backup and restore commands. Slow work such as database, preference and backup
 * service calls goes through async::run: one lambda does the work, and later ones store the result
 * or report the error. Field changes are announced with changed(), while questions, pickers and
 * short messages go through the SettingsPageDialogs given at construction. The flag m_backupBusy
 * ties the backup commands together: starting a backup, changing its location and beginning a
 * restore all return at once while it is set.
 */
#include "screens/settings/settings_screen_state.h"

#include "backup/keldmark_backup_service.h"
#include "core/async.h"
#include "core/errors.h"
#include "core/preferences.h"
#include "core/standard_folders.h"
#include "database/database_helper.h"
#include "database/photo_index_store.h"
#include "database/sync_store.h"
#include "services/coins/coin_image_pack_service.h"

#include <QDateTime>

using synced_cloud_folders::CloudConnection;
using synced_cloud_folders::DetectedCloudFolder;

// A snapshot filled by the work lambda in load and handed over whole to apply. Collecting into
// this struct rather than into the members keeps the background work away from fields the page may
// be reading.
struct SettingsScreenState::Loaded {
    std::optional<QString> applicationDataPath;
    QString experienceLabel;
    QString changePolicyLabel;
    KeldmarkBackupStatus backup;
    bool coinPackInstalled = false;
    SqlRows connectedSources;
    SqlRows photoSources;
    QList<DetectedCloudFolder> detected;
};

// The detector is held as a replaceable function, with detection on this computer as the default;
// load copies it into its work lambda, so a change made during a load affects the next one.
SettingsScreenState::SettingsScreenState(SettingsPageDialogs *dialogs, QObject *parent)
    : QObject(parent), m_dialogs(dialogs), m_detector(&synced_cloud_folders::detectOnThisComputer)
{}

SettingsScreenState::~SettingsScreenState()
{
    *m_leaving = true;
}

// ---------------------------------------------------------------- load

void SettingsScreenState::load(std::function<void()> done)
{
    // Numbers the loads so that only the newest may store its result. If two overlap as numbers 4
    // and 5, number 4 finds m_loadGeneration at 5 when it finishes and its values are dropped,
    // even if it ends last.
    const quint64 generation = ++m_loadGeneration;
    async::run(
        this,
        [detector = m_detector] {
            Loaded loaded;
            PreferencesStore &preferences = PreferencesStore::instance();
            loaded.applicationDataPath = StandardFolders::applicationSupport();
            loaded.backup = KeldmarkBackupService::getBackupStatus();
            DatabaseHelper &db = DatabaseHelper::instance();
            loaded.connectedSources = db.sync().getConnectedSources();
            loaded.photoSources = db.photoIndex().getPhotoSources();
            // An empty detector counts as nothing detected; calling an empty std::function would
            // throw and fail the whole load.
            loaded.detected = detector ? detector() : QList<DetectedCloudFolder>();
            // An unset preference becomes an empty string, which, like any value other than
            // "simple" or "advanced", ends up as "Guided".
            const QString level = preferences.getString(QStringLiteral("onboarding_help_level")).value_or(QString());
            loaded.experienceLabel = level == QLatin1String("simple")     ? QStringLiteral("Simple")
                                     : level == QLatin1String("advanced") ? QStringLiteral("Advanced")
                                                                          : QStringLiteral("Guided");
            // The label names what the program does: under the protecting policy, moves and
            // deletions of originals ask first, while portable metadata saved on a photo (a date
            // saved on its own screen, say) is written into its file.
            loaded.changePolicyLabel = preferences.getString(QStringLiteral("onboarding_change_policy"))
                                               == QStringLiteral("approved_automation")
                                           ? QStringLiteral("Approved automation allowed")
                                           : QStringLiteral(
                                               "Protect originals; portable metadata may be written when saved");
            loaded.coinPackInstalled = CoinImagePackService::isInstalled();
            return loaded;
        },
        [this, generation, done](Loaded loaded) {
            if (generation == m_loadGeneration)
                apply(loaded);
            // Runs for an outdated load too, and the error branch calls it as well, so a caller
            // may take it as "this load has ended" but not as proof that new values were applied.
            if (done)
                done();
        },
        [this, done](std::exception_ptr error) {
            // A failed load leaves the fields and m_loaded as they were, so values from an earlier
            // load stay on the page.
            message(QStringLiteral("Could not load the settings: %1").arg(errorText(error)));
            if (done)
                done();
        });
}

// Copies the whole snapshot before the single changed() at the end, so a listener never sees new
// backup data beside old cloud sources.
void SettingsScreenState::apply(const Loaded &loaded)
{
    m_applicationDataPath = loaded.applicationDataPath;
    m_experienceLabel = loaded.experienceLabel;
    m_changePolicyLabel = loaded.changePolicyLabel;
    m_preferredBackupParent = loaded.backup.preferredParent;
    m_lastBackupPath = loaded.backup.lastBackupPath;
    m_lastBackupCreatedAt = loaded.backup.lastBackupCreatedAt;
    m_coinPackInstalled = loaded.coinPackInstalled;
    m_connectedSources = loaded.connectedSources;
    m_photoSources = loaded.photoSources;
    m_detected = loaded.detected;
    // Set before the signal, so that a slot reacting to changed() already finds the state loaded.
    m_loaded = true;
    emit changed();
}

// Takes the flag by pointer so that one function can serve different busy flags. It emits only on
// a real change: setting true twice gives one changed(), and clearing a flag that is already false
// gives none.
void SettingsScreenState::setBusy(bool *flag, bool value)
{
    if (*flag == value)
        return;
    *flag = value;
    emit changed();
}

// Without dialogs the text is dropped silently, so error branches can call this without checking
// first.
void SettingsScreenState::message(const QString &text, int milliseconds)
{
    if (m_dialogs)
        m_dialogs->showMessage(text, milliseconds);
}

// ---------------------------------------------------------------- texts

namespace {

// Treats a missing value, an empty string and one of spaces only alike, so a stored "  " is not
// taken for a folder or a date.
bool blank(const std::optional<QString> &text)
{
    return !text || text->trimmed().isEmpty();
}

} // namespace

// Formats a stored ISO time in the computer's local time. "2024-03-05T09:07:00" has no zone, is
// read as local and gives "Last backup: 2024-03-05 09:07"; with a trailing "Z" it is read as UTC
// and shifted to local time first.
QString SettingsScreenState::backupStatusText(const std::optional<QString> &createdAt)
{
    if (blank(createdAt))
        return QStringLiteral("No successful backup recorded yet.");
    const QString text = createdAt->trimmed();
    QDateTime time = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!time.isValid())
        time = QDateTime::fromString(text, Qt::ISODate);
    // Text that neither format can parse is shown as stored, so the user still sees that a backup
    // was recorded.
    if (!time.isValid())
        return QStringLiteral("Last backup: ") + *createdAt;
    const QDateTime local = time.timeSpec() == Qt::LocalTime ? time : time.toLocalTime();
    // Month, day, hour and minute are padded to two digits in base 10, so March becomes "03"; the
    // year is written without padding.
    return QStringLiteral("Last backup: %1-%2-%3 %4:%5")
        .arg(local.date().year())
        .arg(local.date().month(), 2, 10, QLatin1Char('0'))
        .arg(local.date().day(), 2, 10, QLatin1Char('0'))
        .arg(local.time().hour(), 2, 10, QLatin1Char('0'))
        .arg(local.time().minute(), 2, 10, QLatin1Char('0'));
}

QString SettingsScreenState::backupStatusText() const
{
    return backupStatusText(m_lastBackupCreatedAt);
}

QString SettingsScreenState::backUpNowLine() const
{
    // Both conditions matter. Before the first step arrives the progress text is empty, and after
    // success it is cleared while the busy flag stays set; in both cases the line falls through to
    // the last backup path or the general description.
    if (m_backupBusy && !m_backupProgress.isEmpty())
        return m_backupProgress;
    if (blank(m_lastBackupPath))
        return QStringLiteral("Back up catalog data, settings, Veyra Book data, and face thumbnails.");
    return QStringLiteral("Most recent backup: ") + *m_lastBackupPath;
}

QString SettingsScreenState::backupLocationLine() const
{
    // Uses the same test as createBackup, so this hint appears just when Back Up Now would ask for
    // a folder.
    if (blank(m_preferredBackupParent))
        return QStringLiteral("Choose a folder. A OneDrive-synced folder is a good option for an off-device copy.");
    return *m_preferredBackupParent;
}

QString SettingsScreenState::coinPackLine() const
{
    return m_coinPackInstalled ? QStringLiteral("Installed • Optional reference artwork for U.S. coin series.")
                               : QStringLiteral("Not installed • 67 reference images • approximately 211 MB.");
}

// Any provider key other than the OneDrive one gets the Google Drive wording. A count of 1 gives
// "1 OneDrive synced folder detected on this computer.", 3 gives "folders", and 0 or less switches
// to the advice to choose by hand.
QString SettingsScreenState::detectedLine(const QString &provider, int count)
{
    const QString s = count == 1 ? QString() : QStringLiteral("s");
    if (provider == QLatin1String(synced_cloud_folders::kOneDriveKey))
        return count > 0 ? QStringLiteral("%1 OneDrive synced folder%2 detected on this computer.").arg(count).arg(s)
                         : QStringLiteral(
                             "No OneDrive Windows folder was detected automatically. You can choose it manually.");
    return count > 0 ? QStringLiteral("%1 Google Drive synced location%2 detected on this computer.").arg(count).arg(s)
                     : QStringLiteral("No Google Drive for desktop folder was detected automatically. You can choose "
                                      "My Drive manually.");
}

QString SettingsScreenState::detectedLine(const QString &provider) const
{
    return detectedLine(provider, int(detectedFor(provider).size()));
}

QString SettingsScreenState::connectionLine(const CloudConnection &connection)
{
    QString line = connection.existingPhotoSource ? QStringLiteral("Existing photo source")
                                                  : QStringLiteral("Connected photo source");
    // With no root path the bullet is left out too, so the line does not end in a dangling
    // separator.
    if (!connection.rootPath.isEmpty())
        line += QStringLiteral(" • ") + connection.rootPath;
    return line;
}

// ---------------------------------------------------------------- onboarding

void SettingsScreenState::runSetupAgain()
{
    if (!m_dialogs)
        return;
    QPointer<SettingsScreenState> self(this);
    // The wizard can close long after this call, so the callback holds a QPointer and does nothing
    // if the state is gone. Loading again lets the experience and policy labels pick up
    // preferences changed while it was open.
    m_dialogs->openSetupWizard([self] {
        if (self)
            self->load();
    });
}

// Asks first, then writes only onboarding_completed as false. The help level and change policy
// preferences are not touched here, so the labels made from them stay the same.
void SettingsScreenState::resetOnboarding()
{
    SettingsDialogSpec dialog;
    dialog.objectName = QStringLiteral("resetOnboardingDialog");
    dialog.title = QStringLiteral("Reset onboarding?");
    dialog.lines = {{SettingsDialogLine::Style::Plain,
                     QStringLiteral("This resets only the first-run setup choices. It does not delete your photos, "
                                    "collections, family tree, or other Keldmark Veyra data. The setup wizard will "
                                    "appear the next time the app starts.")}};
    // The button texts are also the answers: the callback compares what it gets with "Reset
    // onboarding" literally, so a label must be changed in both places. Any other answer leaves
    // everything as it is.
    dialog.buttons = {QStringLiteral("Cancel"), QStringLiteral("Reset onboarding")};
    QPointer<SettingsScreenState> self(this);
    m_dialogs->ask(dialog, [self](const QString &answer) {
        if (!self || answer != QLatin1String("Reset onboarding"))
            return;
        async::run(
            self.data(), [] { PreferencesStore::instance().setBool(QStringLiteral("onboarding_completed"), false); },
            [self] {
                self->message(QStringLiteral(
                                  "Onboarding reset. The setup wizard will appear after you restart Keldmark Veyra."),
                              4000);
            },
            [self](std::exception_ptr error) {
                self->message(QStringLiteral("Could not reset onboarding: %1").arg(errorText(error)));
            });
    });
}

// ---------------------------------------------------------------- backup and restore

void SettingsScreenState::createBackup()
{
    if (m_backupBusy)
        return;
    // A known location is used at once and passed with false, since it needs no saving. Otherwise
    // the user picks a folder, passed with true so that it becomes the preferred one for later
    // backups.
    if (!blank(m_preferredBackupParent)) {
        backupToParent(*m_preferredBackupParent, false);
        return;
    }
    QPointer<SettingsScreenState> self(this);
    m_dialogs->chooseFolder(QStringLiteral("Choose where to save Keldmark Veyra backups"), QString(),
                            [self](const std::optional<QString> &folder) {
                                if (self && folder && !folder->trimmed().isEmpty())
                                    self->backupToParent(*folder, true);
                            });
}

// Runs one backup from start to closing dialog: sets the busy flag, works in the background while
// progress is queued back, then stores the outcome. The flag is cleared on failure, or on success
// once the result dialog is answered.
void SettingsScreenState::backupToParent(const QString &parent, bool storeParent)
{
    // Checked again although createBackup has checked, because another backup may have started
    // while the folder picker was open.
    if (m_backupBusy)
        return;
    // Carries both answers out of the work lambda: the new path and the counts come from the
    // result, the preferred folder and the creation time from the status.
    struct Done {
        KeldmarkBackupResult result;
        KeldmarkBackupStatus status;
    };
    setBusy(&m_backupBusy, true);
    QPointer<SettingsScreenState> self(this);
    // Each step reaches the page on the UI thread while the backup goes on.
    const auto progress = [self](int step, int steps, const QString &what) {
        // The backup calls this from its own work, so the update is queued to the state's thread
        // instead of changing fields directly. Step 2 of 5 named "Copying" reads "Copying (step 2
        // of 5)…".
        QMetaObject::invokeMethod(
            self.data(),
            [self, text = QStringLiteral("%1 (step %2 of %3)…").arg(what).arg(step).arg(steps)] {
                // A queued step can be delivered after the busy flag was cleared. It is dropped
                // then, or its text would linger and show at the start of the next backup.
                if (!self || !self->m_backupBusy)
                    return;
                self->m_backupProgress = text;
                emit self->changed();
            },
            Qt::QueuedConnection);
    };
    async::run(
        this,
        [parent, storeParent, progress] {
            // Saved before the backup starts, so the choice is kept even if the backup then
            // throws, and the status read afterwards already reports this folder.
            if (storeParent)
                KeldmarkBackupService::setPreferredBackupParent(parent);
            Done done;
            done.result = KeldmarkBackupService::createBackup(parent, progress);
            // Must follow createBackup, because the creation time shown on the page is taken from
            // this status.
            done.status = KeldmarkBackupService::getBackupStatus();
            return done;
        },
        [self](Done done) {
            // Cleared while the busy flag is still set, so the changed() below makes the Back Up
            // Now line show the new path instead of the last step.
            self->m_backupProgress.clear();
            self->m_preferredBackupParent = done.status.preferredParent;
            self->m_lastBackupCreatedAt = done.status.lastBackupCreatedAt;
            self->m_lastBackupPath = done.result.backupPath;
            emit self->changed();
            const int thumbnails = done.result.faceThumbnailCount;
            SettingsDialogSpec dialog;
            dialog.objectName = QStringLiteral("backupCreatedDialog");
            dialog.title = QStringLiteral("Backup created");
            dialog.width = 620;
            dialog.lines = {
                {SettingsDialogLine::Style::Plain,
                 QStringLiteral("Keldmark Veyra catalog and organization data has been backed up.")},
                {SettingsDialogLine::Style::Selectable, done.result.backupPath},
                {SettingsDialogLine::Style::Plain,
                 done.result.bookDatabaseIncluded ? QStringLiteral("Veyra Book data included.")
                                                  : QStringLiteral("No Veyra Book database was found to include.")},
                {SettingsDialogLine::Style::Plain,
                 QStringLiteral("%1 face %2 included.")
                     .arg(thumbnails)
                     .arg(thumbnails == 1 ? QStringLiteral("thumbnail") : QStringLiteral("thumbnails"))},
                {SettingsDialogLine::Style::Plain,
                 QStringLiteral("Original photos, documents, and other source files are not copied into this backup. "
                                "They remain in their existing locations.")},
            };
            dialog.buttons = {QStringLiteral("Done")};
            // Back Up Now keeps its spinner while the dialog is open.
            self->m_dialogs->ask(dialog, [self](const QString &) {
                // On success this is the only place that clears the flag, so the page relies on
                // ask calling back however the dialog is closed. Until then new backups, location
                // changes and restores stay blocked.
                if (self)
                    self->setBusy(&self->m_backupBusy, false);
            });
        },
        [self](std::exception_ptr error) {
            // No separate changed() is needed here: clearing the busy flag below emits it after
            // the progress text is already empty.
            self->m_backupProgress.clear();
            self->message(QStringLiteral("Backup failed: ") + errorText(error));
            self->setBusy(&self->m_backupBusy, false);
        });
}

void SettingsScreenState::chooseBackupLocation()
{
    // A finishing backup overwrites m_preferredBackupParent from its status, so the location is
    // not offered for change while one runs.
    if (m_backupBusy)
        return;
    QPointer<SettingsScreenState> self(this);
    m_dialogs->chooseFolder(QStringLiteral("Choose the Keldmark Veyra backup location"),
                            m_preferredBackupParent.value_or(QString()), [self](const std::optional<QString> &folder) {
                                if (!self || !folder || folder->trimmed().isEmpty())
                                    return;
                                // Copied because the picker's argument is only a reference, while
                                // the saving work runs after this callback may have returned.
                                const QString chosen = *folder;
                                async::run(
                                    self.data(), [chosen] { KeldmarkBackupService::setPreferredBackupParent(chosen); },
                                    [self, chosen] {
                                        // Updated only after the preference was written, so if
                                        // saving fails the page goes on showing the old location.
                                        self->m_preferredBackupParent = chosen;
                                        emit self->changed();
                                        self->message(QStringLiteral("Backup location saved: ") + chosen);
                                    },
                                    [self](std::exception_ptr error) {
                                        self->message(QStringLiteral("Could not save the backup location: ")
                                                      + errorText(error));
                                    });
                            });
}

// First of three stages: read the manifest of the chosen folder, ask in confirmRestore, then
// schedule. No database is replaced in this function, and an exception from reading the manifest
// ends in the message below without reaching the question.
void SettingsScreenState::restoreBackup()
{
    if (m_backupBusy)
        return;
    QPointer<SettingsScreenState> self(this);
    m_dialogs->chooseFolder(QStringLiteral("Choose a Keldmark Veyra backup folder"), QString(),
                            [self](const std::optional<QString> &folder) {
                                if (!self || !folder || folder->trimmed().isEmpty())
                                    return;
                                const QString chosen = *folder;
                                async::run(
                                    self.data(),
                                    [chosen] {
                                        const OrderedJson manifest = KeldmarkBackupService::inspectBackup(chosen);
                                        const auto created = manifest.find("created_at");
                                        // A missing created_at, or one that is not a string, such
                                        // as a number, gives an empty text instead of an error;
                                        // confirmRestore then shows "Unknown date" and the restore
                                        // can still go ahead.
                                        return created != manifest.end() && created->is_string()
                                                   ? QString::fromStdString(created->get<std::string>())
                                                   : QString();
                                    },
                                    [self, chosen](QString createdAt) { self->confirmRestore(chosen, createdAt); },
                                    [self](std::exception_ptr error) {
                                        self->message(QStringLiteral("Could not use this backup: ") + errorText(error));
                                    });
                            });
}

// Called once the manifest has been read. It explains what will be replaced and schedules the
// restore only on the exact answer "Restore on Restart", so that button text and the comparison
// below must stay equal.
void SettingsScreenState::confirmRestore(const QString &folder, const QString &createdAt)
{
    SettingsDialogSpec dialog;
    dialog.objectName = QStringLiteral("restoreBackupDialog");
    dialog.title = QStringLiteral("Restore Keldmark Veyra backup?");
    dialog.width = 620;
    dialog.lines = {
        {SettingsDialogLine::Style::Plain,
         QStringLiteral("Backup created: ") + (createdAt.isEmpty() ? QStringLiteral("Unknown date") : createdAt)},
        {SettingsDialogLine::Style::Plain,
         QStringLiteral("The restore will replace the Keldmark Veyra catalog database and Veyra Book database (when "
                        "included). A safety copy of the current databases will be kept before replacement.")},
        {SettingsDialogLine::Style::Bold,
         QStringLiteral("Your original photos and source files will not be deleted, moved, or overwritten.")},
        {SettingsDialogLine::Style::Plain,
         QStringLiteral("The restore will be applied the next time Keldmark Veyra starts.")},
    };
    dialog.buttons = {QStringLiteral("Cancel"), QStringLiteral("Restore on Restart")};
    QPointer<SettingsScreenState> self(this);
    // The folder is captured by value because the answer arrives later, when the reference passed
    // to this function may no longer be valid.
    m_dialogs->ask(dialog, [self, folder](const QString &answer) {
        if (!self || answer != QLatin1String("Restore on Restart"))
            return;
        async::run(
            self.data(), [folder] { KeldmarkBackupService::scheduleRestore(folder); },
            [self] {
                // Shown only after scheduling succeeded. It is a dialog rather than a brief
                // message because the user still has to close and reopen the program for the
                // restore to happen.
                SettingsDialogSpec scheduled;
                scheduled.objectName = QStringLiteral("restoreScheduledDialog");
                scheduled.title = QStringLiteral("Restore scheduled");
                scheduled.lines = {{SettingsDialogLine::Style::Plain,
                                    QStringLiteral("Close Keldmark Veyra completely and open it again. The backup "
                                                   "will be restored before the app opens its databases.")}};
                scheduled.buttons = {QStringLiteral("OK")};
                // The answer is ignored, since the restore is already scheduled and OK is the only
                // button.
                self->m_dialogs->ask(scheduled, [](const QString &) {});
            },
            [self](std::exception_ptr error) {
                self->message(QStringLiteral("Could not use this backup: ") + errorText(error));
            });
    });
}
