#pragma once

#include "core/sql/sql_value.h"
#include "services/local_network_sync_service.h"
#include "services/microsoft_account_link.h"
#include "services/onedrive_source_mapping.h"
#include "services/sync_plan.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

// What the Sync & Storage page asks of the user, without widgets, so that its state runs
// headless: the page answers with real dialogs, tests with a script. Answers come later.
class SyncStorageDialogs {
public:
    virtual ~SyncStorageDialogs() = default;
    // nullopt when the picker was cancelled; a picker that fails raises.
    virtual void chooseFolder(const QString &title, std::function<void(const std::optional<QString> &)> answer) = 0;
    // The "Add File Location" dialog: the chosen provider key, or nullopt.
    virtual void chooseFileLocationKind(std::function<void(const std::optional<QString> &providerKey)> answer) = 0;
    // "Remove Source?" and "Remove Sync Folder?": true only for the confirming button.
    virtual void confirmRemoveSource(const QString &displayName, const QString &rootPath,
                                     std::function<void(bool)> answer) = 0;
    virtual void confirmRemoveSyncFolder(const QString &rootPath, std::function<void(bool)> answer) = 0;
    // A dialog with one selectable text and an "OK" button; closed runs once it is closed.
    virtual void showText(const QString &objectName, const QString &title, const QString &text,
                          std::function<void()> closed) = 0;
    virtual void showMessage(const QString &text, int milliseconds) = 0;
};

// The Sync & Storage page's state ("FILES & BACKUP"): what every panel shows, the busy flags
// and the actions. The page load, the catalog edits, the backup, the exports and the
// Microsoft sign-in run on worker threads; their results come back on the UI thread and are
// dropped once the state is gone. Nothing of it is stored: a page opened again starts anew.
//
// The local network receiver lives with the state:
//
//   Stopped --startLocalReceiver--> Starting --bound--> Running --stopLocalReceiver--> Stopped
//                                     |  a failed bind: Stopped with a message
//                                     `- stopLocalReceiver or the state's end: the start is
//                                        cancelled, and a bind that completes anyway is
//                                        stopped at once
//
// so a receiver never listens once the page is gone.
class SyncStorageState : public QObject {
    Q_OBJECT
public:
    using ReceiverFactory = std::function<std::shared_ptr<LocalNetworkSyncService>()>;
    using OneDriveRoots = std::function<QStringList()>;
    using MicrosoftSignIn = std::function<MicrosoftAccountSession(const std::atomic_bool &cancelled)>;

    // dialogs outlives the state (the page owns both).
    explicit SyncStorageState(SyncStorageDialogs *dialogs, QObject *parent = nullptr);
    // Stops the receiver and cancels a start under way.
    ~SyncStorageState() override;

    // What the state works with; each has a default for the running program.
    void setReceiverFactory(ReceiverFactory factory) { m_receiverFactory = std::move(factory); }
    void setOneDriveRoots(OneDriveRoots roots) { m_oneDriveRoots = std::move(roots); }
    void setMicrosoftSignIn(MicrosoftSignIn signIn) { m_microsoftSignIn = std::move(signIn); }
    void setMicrosoftConfigured(std::function<bool()> configured) { m_microsoftConfigured = std::move(configured); }

    // The page load: the device, the registrations and the OneDrive mapping, then the
    // summary, sources, pending changes, plan and conflicts, set together at its end. done,
    // when given, runs after it ended either way.
    void load(std::function<void()> done = {});

    // The actions of the page's controls.
    void addFileLocation();
    void addMediaSourceFolder(const QString &providerKey);
    void removeConnectedSource(const SqlRow &source);
    void backupNow();
    void toggleAdvanced();
    void chooseSyncFolder();
    void removeSyncFolder(const SqlRow &source);
    void exportPendingMobileCaptures(const SqlRow &source);
    void startLocalReceiver();
    void stopLocalReceiver();
    void connectMicrosoftAccount();
    void disconnectMicrosoftSession();
    void matchPendingOneDriveItems();

    // The fields the panels draw.
    bool loading() const { return m_loading; }
    const std::optional<QString> &loadError() const { return m_loadError; }
    bool backingUp() const { return m_backingUp; }
    bool showAdvanced() const { return m_showAdvanced; }
    bool choosingSyncFolder() const { return m_choosingSyncFolder; }
    bool exportingMobileCaptures() const { return m_exportingMobileCaptures; }
    bool startingReceiver() const { return m_startingReceiver; }
    const std::optional<LocalNetworkReceiverStatus> &receiverStatus() const { return m_receiverStatus; }
    const std::optional<SqlRow> &device() const { return m_device; }
    const QMap<QString, qint64> &summary() const { return m_summary; }
    const SqlRows &connectedSources() const { return m_connectedSources; }
    const SqlRows &pendingChanges() const { return m_pendingChanges; }
    const std::optional<OutboundSyncPlan> &syncPlan() const { return m_syncPlan; }
    const std::optional<OneDriveMappingResult> &oneDriveMapping() const { return m_oneDriveMapping; }
    const SqlRows &openConflicts() const { return m_openConflicts; }
    const std::optional<MicrosoftAccountSession> &microsoftAccount() const { return m_microsoftAccount; }
    bool connectingMicrosoft() const { return m_connectingMicrosoft; }
    bool matchingOneDrive() const { return m_matchingOneDrive; }
    const std::optional<OneDriveRemoteMatchResult> &remoteMatch() const { return m_remoteMatch; }
    const std::optional<QString> &microsoftMessage() const { return m_microsoftMessage; }
    bool microsoftConfigured() const;

    // The file locations: the connected sources without the sync folders, in their order.
    SqlRows fileLocations() const;
    // The first connected sync folder, and every sync folder row of the SYNC FOLDER panel.
    std::optional<SqlRow> firstSyncFolder() const;
    SqlRows syncFolderRows() const;

    // This computer's OneDrive folders: on Windows those the OneDrive client publishes in
    // the environment, elsewhere those the synced cloud folders detection finds.
    static QStringList thisComputersOneDriveRoots();

signals:
    // Any field changed.
    void changed();

private:
    struct Loaded;
    struct ReceiverStart;
    void apply(Loaded loaded);
    void setFlag(bool *flag, bool value);
    void message(const QString &text, int milliseconds = 4000);
    void receiverStarted(std::optional<LocalNetworkReceiverStatus> status, const QString &failure);

    SyncStorageDialogs *m_dialogs;
    ReceiverFactory m_receiverFactory;
    OneDriveRoots m_oneDriveRoots;
    MicrosoftSignIn m_microsoftSignIn;
    std::function<bool()> m_microsoftConfigured;
    std::shared_ptr<LocalNetworkSyncService> m_receiver;
    std::shared_ptr<ReceiverStart> m_receiverStart;
    std::shared_ptr<std::atomic_bool> m_leaving = std::make_shared<std::atomic_bool>(false);

    bool m_loading = true;
    bool m_backingUp = false;
    bool m_choosingSyncFolder = false;
    bool m_exportingMobileCaptures = false;
    bool m_startingReceiver = false;
    std::optional<LocalNetworkReceiverStatus> m_receiverStatus;
    std::optional<QString> m_loadError;
    std::optional<SqlRow> m_device;
    QMap<QString, qint64> m_summary;
    SqlRows m_connectedSources;
    SqlRows m_pendingChanges;
    std::optional<OutboundSyncPlan> m_syncPlan;
    std::optional<OneDriveMappingResult> m_oneDriveMapping;
    std::optional<MicrosoftAccountSession> m_microsoftAccount;
    bool m_connectingMicrosoft = false;
    bool m_matchingOneDrive = false;
    bool m_showAdvanced = false;
    std::optional<OneDriveRemoteMatchResult> m_remoteMatch;
    std::optional<QString> m_microsoftMessage;
    SqlRows m_openConflicts;
};
