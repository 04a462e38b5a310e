/*
 * Holds everything the sync page draws and carries out its actions. Long work goes through
 * async::run: the job gets copies of its inputs and works on the catalog or the account, and its
 * callback writes the members and emits changed, which is the page's cue to redraw. The actions
 * that edit sources or export captures end in load(), which reads the whole page again and
 * replaces it in one step, so they don't patch rows by hand. The busy flags reject a second click
 * while an action is under way, so each path out of an action has to clear its flag. Questions to
 * the user go through m_dialogs, whose answers may come after the state is gone, hence the
 * QPointer checks.
 */
#include "screens/sync_storage/sync_storage_state.h"

#include "catalog_edits/receiver_imports.h"
#include "catalog_edits/sync_edits.h"
#include "core/async.h"
#include "core/errors.h"
#include "database/database_copy_store.h"
#include "database/database_helper.h"
#include "screens/sync_storage/sync_storage_labels.h"
#include "services/sync_service.h"
#include "services/synced_cloud_folders.h"

#include <QCoreApplication>
#include <QPointer>

// The result of one page load, gathered on the worker and handed over as a single value. Nothing
// reaches the members until every read has succeeded, so a load that raises halfway leaves the
// earlier rows as they were.
struct SyncStorageState::Loaded {
    SqlRow device;
    QMap<QString, qint64> summary;
    SqlRows connectedSources;
    SqlRows pendingChanges;
    OutboundSyncPlan syncPlan;
    OneDriveMappingResult oneDriveMapping;
    SqlRows openConflicts;
};

// A start of the receiver that has been asked for and not yet answered.
struct SyncStorageState::ReceiverStart {
    // A plain bool is enough: the state and the queued start step both run on the application's
    // thread.
    bool cancelled = false;
};

// Installs the defaults that the setters may replace. m_microsoftConfigured stays empty here, and
// microsoftConfigured() then falls back to the account link's own check.
SyncStorageState::SyncStorageState(SyncStorageDialogs *dialogs, QObject *parent)
    : QObject(parent), m_dialogs(dialogs), m_receiverFactory([] {
          // Runs at the first start, not here. The service it returns is kept for later starts, so
          // a factory set after that first start has no effect.
          return std::make_shared<LocalNetworkSyncService>(std::make_shared<catalog_edits::ReceiverImports>());
      }),
      m_oneDriveRoots(&SyncStorageState::thisComputersOneDriveRoots),
      m_microsoftSignIn(
          [](const std::atomic_bool &cancelled) { return MicrosoftAccountLink().authorizeReadOnly(cancelled); })
{}

// Raises the cancel signals before the members go. Both m_leaving and the receiver attempt are
// shared objects, so a sign-in on a worker or a start still in the queue can read its flag after
// this state has been destroyed.
SyncStorageState::~SyncStorageState()
{
    *m_leaving = true;
    // Covers a start that is still queued: its step sees the flag and returns without binding. The
    // stop below covers a receiver that already runs.
    if (m_receiverStart)
        m_receiverStart->cancelled = true;
    if (m_receiver)
        m_receiver->stop();
}

// Static and free of members because load() calls it on its worker thread through m_oneDriveRoots.
QStringList SyncStorageState::thisComputersOneDriveRoots()
{
#ifdef Q_OS_WIN
    return onedrive_mapping::environmentRoots();
#else
    QStringList roots;
    const auto detected = synced_cloud_folders::detectOnThisComputer();
    for (const auto &folder :
         synced_cloud_folders::detectedFor(detected, QString::fromLatin1(synced_cloud_folders::kOneDriveKey)))
        roots << folder.path;
    return roots;
#endif
}

// Emits only on a real change, so setting a flag to the value it already has causes no rebuild of
// the page. Code that changes several fields at once assigns them directly and emits once at the
// end instead.
void SyncStorageState::setFlag(bool *flag, bool value)
{
    if (*flag == value)
        return;
    *flag = value;
    emit changed();
}

// Without dialogs the text is dropped, so callers can report a result without checking m_dialogs
// themselves.
void SyncStorageState::message(const QString &text, int milliseconds)
{
    if (m_dialogs)
        m_dialogs->showMessage(text, milliseconds);
}

bool SyncStorageState::microsoftConfigured() const
{
    return m_microsoftConfigured ? m_microsoftConfigured() : MicrosoftAccountLink::isConfigured();
}

// ---------------------------------------------------------------- the page load

void SyncStorageState::load(std::function<void()> done)
{
    // The flag goes up and the old error goes away before the signal, so the page shows progress
    // at once rather than the error of the previous attempt.
    m_loading = true;
    m_loadError.reset();
    emit changed();
    // The root finder is captured by value, so the worker doesn't reach into the state, which
    // belongs to the UI thread. An empty finder counts as no OneDrive roots.
    async::run(
        this,
        [roots = m_oneDriveRoots] {
            DatabaseHelper &db = DatabaseHelper::instance();
            // The refresh comes before the reads below because it updates the device, the
            // registrations and the mapping. Reading first would show the sources as they stood
            // before it.
            const catalog_edits::SyncFoundationRefresh refresh = catalog_edits::refreshSyncFoundation(
                db, roots ? roots() : QStringList());
            SyncService sync(db);
            Loaded loaded;
            loaded.device = refresh.device;
            loaded.oneDriveMapping = refresh.mapping;
            loaded.summary = sync.statusSummary();
            loaded.connectedSources = sync.connectedSources();
            loaded.pendingChanges = sync.pendingChanges();
            loaded.syncPlan = sync.buildOutboundSyncPlan();
            loaded.openConflicts = sync.openConflicts();
            return loaded;
        },
        [this, done](Loaded loaded) {
            // The new fields are in place and m_loading is false before done runs, so a caller's
            // follow-up message or flag change acts on the fresh page.
            apply(std::move(loaded));
            if (done)
                done();
        },
        [this, done](std::exception_ptr error) {
            // Only the error and the loading flag change; the rows of the last good load stay.
            // done still runs, which lets callers that hold a busy flag across the reload release
            // it after a failure too.
            m_loadError = errorText(error);
            m_loading = false;
            emit changed();
            if (done)
                done();
        });
}

// Replaces all loaded fields before the single changed signal, so no listener sees, say, new
// sources beside an old plan.
void SyncStorageState::apply(Loaded loaded)
{
    m_device = std::move(loaded.device);
    m_summary = std::move(loaded.summary);
    m_connectedSources = std::move(loaded.connectedSources);
    m_pendingChanges = std::move(loaded.pendingChanges);
    m_syncPlan = std::move(loaded.syncPlan);
    m_oneDriveMapping = loaded.oneDriveMapping;
    m_openConflicts = std::move(loaded.openConflicts);
    m_loading = false;
    emit changed();
}

SqlRows SyncStorageState::fileLocations() const
{
    SqlRows rows;
    for (const SqlRow &source : m_connectedSources)
        if (!sync_storage::isSyncFolderSource(source))
            rows.append(source);
    return rows;
}

std::optional<SqlRow> SyncStorageState::firstSyncFolder() const
{
    for (const SqlRow &source : m_connectedSources)
        if (sync_storage::isSyncFolderSource(source))
            return source;
    return std::nullopt;
}

// Tests two columns itself instead of using isSyncFolderSource(). The capabilities are searched as
// text, not parsed as JSON: a "local_folder" row whose capabilities_json contains "sync_folder"
// anywhere is listed, while a row of another provider type with the same capability is not.
SqlRows SyncStorageState::syncFolderRows() const
{
    SqlRows rows;
    for (const SqlRow &source : m_connectedSources)
        if (source.text(u"provider_type").trimmed() == QLatin1String("local_folder")
            && source.text(u"capabilities_json").contains(QLatin1String("sync_folder")))
            rows.append(source);
    return rows;
}

// ---------------------------------------------------------------- file locations

void SyncStorageState::addFileLocation()
{
    // Without dialogs there is no way to ask, so the action ends quietly. Otherwise the kind is
    // asked first, and the chosen key leads on to the folder picker; a cancelled choice ends here
    // with nothing changed.
    if (!m_dialogs)
        return;
    QPointer<SyncStorageState> self(this);
    m_dialogs->chooseFileLocationKind([self](const std::optional<QString> &key) {
        if (self && key)
            self->addMediaSourceFolder(*key);
    });
}

void SyncStorageState::addMediaSourceFolder(const QString &providerKey)
{
    if (!m_dialogs)
        return;
    QPointer<SyncStorageState> self(this);
    // The try covers a picker that raises while it is being opened. An error of the catalog edit
    // arises on the worker and arrives in the error callback below instead.
    try {
        m_dialogs->chooseFolder(
            QStringLiteral("Choose a photo or video source folder"),
            [self, providerKey](const std::optional<QString> &picked) {
                // A cancelled picker and a path of blanks are treated alike: no edit and no
                // message.
                if (!self || !picked || picked->trimmed().isEmpty())
                    return;
                const QString path = picked->trimmed();
                async::run(
                    self.data(),
                    [providerKey, path] {
                        catalog_edits::addFileLocation(DatabaseHelper::instance(), providerKey, path);
                    },
                    [self] {
                        // The message waits for the reload, so the new source is already listed
                        // when the text appears. self is checked again inside because the load
                        // ends later than this callback.
                        self->load([self] {
                            if (self)
                                self->message(QStringLiteral(
                                    "Media source connected. Original files were not moved or changed."));
                        });
                    },
                    [self](std::exception_ptr error) {
                        self->message(QStringLiteral("Could not add media source: ") + errorText(error));
                    },
                    async::kCatalogWritePriority);
            });
    } catch (const std::exception &error) {
        message(QStringLiteral("Could not add media source: ") + errorText(error));
    }
}

void SyncStorageState::removeConnectedSource(const SqlRow &source)
{
    // The values are copied out now because the answer may come after the row is gone: a reload
    // replaces the rows the page passes in.
    const QString id = source.text(u"source_id").trimmed();
    const QString name = source.text(u"display_name").trimmed();
    const QString root = source.text(u"root_path").trimmed();
    if (id.isEmpty()) {
        message(QStringLiteral("This source could not be removed because its ID is missing."));
        return;
    }
    if (!m_dialogs)
        return;
    QPointer<SyncStorageState> self(this);
    m_dialogs->confirmRemoveSource(
        name.isEmpty() ? QStringLiteral("Connected source") : name, root, [self, id, root](bool yes) {
            if (!self || !yes)
                return;
            async::run(
                self.data(), [id, root] { catalog_edits::removeFileLocation(DatabaseHelper::instance(), id, root); },
                [self] {
                    self->load([self] {
                        if (self)
                            self->message(
                                QStringLiteral("Source removed from Keldmark Veyra. No original files were deleted."));
                    });
                },
                [self](std::exception_ptr error) {
                    self->message(QStringLiteral("Could not remove source: ") + errorText(error));
                },
                async::kCatalogWritePriority);
        });
}

// ---------------------------------------------------------------- backup and the toggle

void SyncStorageState::backupNow()
{
    if (m_backingUp)
        return;
    // Stays set until the success dialog is closed, not just until the backup is written, so a
    // second backup can't start while the first result is still on screen.
    setFlag(&m_backingUp, true);
    QPointer<SyncStorageState> self(this);
    async::run(
        this, [] { return DatabaseHelper::instance().copies().createDatabaseBackup(QStringLiteral("manual")); },
        [self](std::optional<QString> path) {
            // A backup can fail without raising: no path, or a blank one, counts as a failure and
            // gets a message instead of the dialog.
            if (!path || path->trimmed().isEmpty()) {
                self->message(QStringLiteral("Backup could not be created."));
                self->setFlag(&self->m_backingUp, false);
                return;
            }
            const QString text = QStringLiteral("A fresh backup of your Keldmark Veyra catalog database was created "
                                                "successfully. Your original photos and files were not copied.\n\n"
                                                "Backup location:\n")
                                 + *path;
            // With no dialog there is no closed callback to clear the flag, so it has to be
            // cleared here.
            if (!self->m_dialogs) {
                self->setFlag(&self->m_backingUp, false);
                return;
            }
            self->m_dialogs->showText(QStringLiteral("backupCreatedDialog"), QStringLiteral("Backup Created"), text,
                                      [self] {
                                          if (self)
                                              self->setFlag(&self->m_backingUp, false);
                                      });
        },
        [self](std::exception_ptr error) {
            self->message(QStringLiteral("Backup failed: ") + errorText(error));
            self->setFlag(&self->m_backingUp, false);
        });
}

void SyncStorageState::toggleAdvanced()
{
    m_showAdvanced = !m_showAdvanced;
    emit changed();
}

// ---------------------------------------------------------------- the sync folder

void SyncStorageState::chooseSyncFolder()
{
    if (m_choosingSyncFolder || !m_dialogs)
        return;
    // The flag spans the picker, the catalog edit and the reload, and is released at whichever of
    // these ends the action: cancel, edit error, picker error or the finished load.
    setFlag(&m_choosingSyncFolder, true);
    QPointer<SyncStorageState> self(this);
    try {
        m_dialogs->chooseFolder(
            QStringLiteral("Choose Keldmark Veyra Sync Folder"), [self](const std::optional<QString> &picked) {
                if (!self)
                    return;
                if (!picked || picked->trimmed().isEmpty()) {
                    self->setFlag(&self->m_choosingSyncFolder, false);
                    return;
                }
                const QString path = picked->trimmed();
                async::run(
                    self.data(), [path] { catalog_edits::connectSyncFolder(DatabaseHelper::instance(), path); },
                    [self, path] {
                        // Runs after a failed reload too. The folder was connected before the load
                        // began, so the message still holds and the flag is released.
                        self->load([self, path] {
                            if (!self)
                                return;
                            self->message(QStringLiteral("Sync folder connected: ") + path);
                            self->setFlag(&self->m_choosingSyncFolder, false);
                        });
                    },
                    [self](std::exception_ptr error) {
                        self->message(QStringLiteral("Could not choose sync folder: ") + errorText(error));
                        self->setFlag(&self->m_choosingSyncFolder, false);
                    },
                    async::kCatalogWritePriority);
            });
    } catch (const std::exception &error) {
        message(QStringLiteral("Could not choose sync folder: ") + errorText(error));
        setFlag(&m_choosingSyncFolder, false);
    }
}

void SyncStorageState::removeSyncFolder(const SqlRow &source)
{
    const QString id = source.text(u"source_id").trimmed();
    const QString root = source.text(u"root_path").trimmed();
    // A row without an ID is ignored without a message, unlike in removeConnectedSource().
    if (id.isEmpty() || !m_dialogs)
        return;
    QPointer<SyncStorageState> self(this);
    m_dialogs->confirmRemoveSyncFolder(root, [self, id](bool yes) {
        if (!self || !yes)
            return;
        async::run(
            self.data(), [id] { catalog_edits::removeConnectedSource(DatabaseHelper::instance(), id); },
            [self] {
                self->load([self] {
                    if (self)
                        self->message(QStringLiteral("Sync folder removed. No files were deleted."));
                });
            },
            [self](std::exception_ptr error) {
                self->message(QStringLiteral("Could not remove sync folder: ") + errorText(error));
            },
            async::kCatalogWritePriority);
    });
}

void SyncStorageState::exportPendingMobileCaptures(const SqlRow &source)
{
    // Checked before the path, so a second click during an export does nothing at all. The flag is
    // raised only after the path check, which keeps the early return for a missing path from
    // leaving it set.
    if (m_exportingMobileCaptures)
        return;
    const QString root = source.text(u"root_path").trimmed();
    if (root.isEmpty()) {
        message(QStringLiteral("The connected sync folder path is missing."));
        return;
    }
    setFlag(&m_exportingMobileCaptures, true);
    QPointer<SyncStorageState> self(this);
    async::run(
        this, [root] { return catalog_edits::exportPendingAntiquePackages(DatabaseHelper::instance(), root); },
        [self](LocalFolderExportResult result) {
            // An export with failed items still arrives here, since its errors are counted in the
            // result rather than raised. The reload comes first, then the message.
            self->load([self, result] {
                if (!self)
                    return;
                const QString text = sync_storage::exportMessage(result);
                self->message(text);
                // The dialog needs both a count and a text: with errorCount 2 and an empty
                // lastError only the short message is shown. The flag is cleared below without
                // waiting for the dialog to close.
                if (result.errorCount > 0 && !result.lastError.isEmpty() && self->m_dialogs)
                    self->m_dialogs->showText(QStringLiteral("mobileCaptureExportDialog"),
                                              QStringLiteral("Mobile Capture Export"),
                                              text + QStringLiteral("\n\nLast error:\n") + result.lastError, {});
                self->setFlag(&self->m_exportingMobileCaptures, false);
            });
        },
        [self](std::exception_ptr error) {
            self->message(QStringLiteral("Could not export mobile captures: ") + errorText(error));
            self->setFlag(&self->m_exportingMobileCaptures, false);
        },
        async::kCatalogWritePriority);
}

// ---------------------------------------------------------------- the receiver

void SyncStorageState::startLocalReceiver()
{
    // Refuses both a start under way and a receiver already running, since m_receiverStatus holds
    // a value exactly while one is shown as running.
    if (m_startingReceiver || m_receiverStatus)
        return;
    if (!m_receiver)
        m_receiver = m_receiverFactory();
    if (!m_receiver)
        return;
    setFlag(&m_startingReceiver, true);
    // Each start gets its own attempt. After stop and a quick new start, the first step finds its
    // own flag cancelled and returns, while the second goes ahead with a fresh one.
    auto attempt = std::make_shared<ReceiverStart>();
    m_receiverStart = attempt;
    QPointer<SyncStorageState> self(this);
    // The bind is a step of its own, answered later; the service goes with the step, so a
    // start that completes after the state is gone finds the cancel and stops at once.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [self, service = m_receiver, attempt] {
            // Stopped before the step had its turn: nothing was bound, so there is nothing to
            // undo.
            if (attempt->cancelled)
                return;
            // Stays empty when start() raises, which is how receiverStarted() tells failure from
            // success.
            std::optional<LocalNetworkReceiverStatus> status;
            QString failure;
            try {
                status = service->start();
            } catch (const std::exception &error) {
                failure = errorText(error);
            }
            // Checked a second time because the state may end or the start be cancelled while
            // start() runs. The captured service is stopped directly, as m_receiver may no longer
            // exist.
            if (!self || attempt->cancelled) {
                service->stop();
                return;
            }
            self->receiverStarted(status, failure);
        },
        Qt::QueuedConnection);
}

void SyncStorageState::receiverStarted(std::optional<LocalNetworkReceiverStatus> status, const QString &failure)
{
    // The attempt has been answered, so it is dropped; a later stop then acts on the running
    // receiver and has no start left to cancel.
    m_receiverStart.reset();
    if (status)
        m_receiverStatus = status;
    else
        message(QStringLiteral("Could not start local receiver: ") + failure);
    m_startingReceiver = false;
    emit changed();
}

void SyncStorageState::stopLocalReceiver()
{
    // Clearing the starting flag here matters because a cancelled step returns without calling
    // receiverStarted(), and the flag would otherwise block every later start.
    if (m_receiverStart) {
        m_receiverStart->cancelled = true;
        m_receiverStart.reset();
        m_startingReceiver = false;
    }
    if (m_receiver)
        m_receiver->stop();
    m_receiverStatus.reset();
    emit changed();
}

// ---------------------------------------------------------------- Microsoft

void SyncStorageState::connectMicrosoftAccount()
{
    if (m_connectingMicrosoft)
        return;
    // Reported through m_microsoftMessage, so the text stays in the state until another Microsoft
    // action clears or replaces it, instead of passing by as a timed message.
    if (!microsoftConfigured()) {
        m_microsoftMessage = QStringLiteral("Microsoft client ID is not configured yet. Set "
                                            "KELDMARK_VEYRA_MS_CLIENT_ID before launching the app.");
        emit changed();
        return;
    }
    m_connectingMicrosoft = true;
    m_microsoftMessage.reset();
    emit changed();
    QPointer<SyncStorageState> self(this);
    // A sign-in still waiting for the browser when the page is left is cancelled, so its
    // listener closes with the page.
    async::run(
        this, [signIn = m_microsoftSignIn, leaving = m_leaving] { return signIn(*leaving); },
        [self](MicrosoftAccountSession session) {
            // The session is kept in memory only and unlocks matchPendingOneDriveItems(), which
            // does nothing without it.
            self->m_microsoftAccount = std::move(session);
            self->m_microsoftMessage.reset();
            self->m_connectingMicrosoft = false;
            emit self->changed();
        },
        [self](std::exception_ptr error) {
            self->m_microsoftMessage = errorText(error);
            self->m_connectingMicrosoft = false;
            emit self->changed();
        });
}

// Forgets the session held here together with the match result and message that came from it. The
// pending changes and the plan stay, as they belong to the catalog.
void SyncStorageState::disconnectMicrosoftSession()
{
    m_microsoftAccount.reset();
    m_remoteMatch.reset();
    m_microsoftMessage.reset();
    emit changed();
}

void SyncStorageState::matchPendingOneDriveItems()
{
    // The session serves only as a gate here; it is not passed to the service below.
    if (!m_microsoftAccount || m_matchingOneDrive)
        return;
    m_matchingOneDrive = true;
    m_microsoftMessage.reset();
    emit changed();
    struct Matched {
        OneDriveRemoteMatchResult match;
        SqlRows pending;
        OutboundSyncPlan plan;
    };
    QPointer<SyncStorageState> self(this);
    async::run(
        this,
        [] {
            // The match runs first and the other two are read after it, so the rows and the plan
            // shown reflect its outcome.
            SyncService sync;
            Matched matched;
            matched.match = sync.matchPendingOneDrivePhotoItems();
            matched.pending = sync.pendingChanges();
            matched.plan = sync.buildOutboundSyncPlan();
            return matched;
        },
        [self](Matched matched) {
            // Only these three results are replaced. The summary, sources and conflicts keep the
            // values of the last load, as no reload follows.
            self->m_remoteMatch = matched.match;
            self->m_pendingChanges = std::move(matched.pending);
            self->m_syncPlan = std::move(matched.plan);
            self->m_matchingOneDrive = false;
            emit self->changed();
        },
        [self](std::exception_ptr error) {
            self->m_microsoftMessage = errorText(error);
            self->m_matchingOneDrive = false;
            emit self->changed();
        });
}
