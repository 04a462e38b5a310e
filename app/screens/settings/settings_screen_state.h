#pragma once

#include "core/sql/sql_value.h"
#include "screens/settings/settings_page_dialogs.h"
#include "services/coins/coin_reference_pack.h"
#include "services/synced_cloud_folders.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

// The state of the settings page ("Settings & Safekeeping"): what the page shows, its busy
// flags and every action its controls start. Catalog reads and writes, the backup, the
// coin pack's ZIP and download and the preferences all run on worker threads; their
// results come back to this object on the UI thread and are dropped once it is gone.
// Questions to the user go through SettingsPageDialogs.
//
// The methods live in three files by concern: this page's load, backup and onboarding
// (settings_screen_state.cpp), the cloud folders (settings_cloud_folders.cpp) and the coin
// image pack (settings_coin_pack.cpp).
class SettingsScreenState : public QObject {
    Q_OBJECT
public:
    static constexpr const char *kVersion = "0.1.12";

    using Detector = std::function<QList<synced_cloud_folders::DetectedCloudFolder>()>;

    // dialogs outlives the state (the page owns both).
    explicit SettingsScreenState(SettingsPageDialogs *dialogs, QObject *parent = nullptr);
    // Ends a download still under way (the page was left).
    ~SettingsScreenState() override;

    // Where detection looks (default: this computer).
    void setDetector(Detector detector) { m_detector = std::move(detector); }
    // The limits of the coin pack's install and download (tests make them small).
    void setCoinPackLimits(const coin_reference_pack::Limits &limits) { m_coinLimits = limits; }

    // Reloads every field; done, when given, runs after the fields are set (or after a
    // failed read left them as they were).
    void load(std::function<void()> done = {});
    bool isLoaded() const { return m_loaded; }

    // The actions of the page's controls.
    void runSetupAgain();
    void createBackup();
    void chooseBackupLocation();
    void restoreBackup();
    void resetOnboarding();
    void connectCloudFolder(const QString &provider, const QString &title);
    void manageCloudFolder(const QString &provider, const QString &title);
    void installCoinImagePack();
    void downloadCoinImagePack();
    void removeCoinImagePack();

    // The loaded values.
    const std::optional<QString> &applicationDataPath() const { return m_applicationDataPath; }
    const QString &experienceLabel() const { return m_experienceLabel; }
    const QString &changePolicyLabel() const { return m_changePolicyLabel; }
    const std::optional<QString> &lastBackupPath() const { return m_lastBackupPath; }
    const std::optional<QString> &preferredBackupParent() const { return m_preferredBackupParent; }
    const std::optional<QString> &lastBackupCreatedAt() const { return m_lastBackupCreatedAt; }
    bool coinPackInstalled() const { return m_coinPackInstalled; }
    const SqlRows &connectedSources() const { return m_connectedSources; }
    const SqlRows &photoSources() const { return m_photoSources; }
    const QList<synced_cloud_folders::DetectedCloudFolder> &detectedCloudFolders() const { return m_detected; }

    bool backupBusy() const { return m_backupBusy; }
    // The step a running backup has reached ("Copying the catalog (step 1 of 4)…"), empty
    // when none runs.
    const QString &backupProgress() const { return m_backupProgress; }
    bool coinPackBusy() const { return m_coinPackBusy; }
    bool cloudBusy() const { return m_cloudBusy; }
    // A cloud import of the page (Google Drive, Google Photos) running or done.
    void setCloudBusy(bool busy) { setBusy(&m_cloudBusy, busy); }

    // The connection a provider tile shows.
    std::optional<synced_cloud_folders::CloudConnection> connectedCloud(const QString &provider) const;
    QList<synced_cloud_folders::DetectedCloudFolder> detectedFor(const QString &provider) const;

    // The page's changing texts.
    QString backupStatusText() const;
    static QString backupStatusText(const std::optional<QString> &createdAt);
    QString backUpNowLine() const;
    QString backupLocationLine() const;
    QString coinPackLine() const;
    // The line of a Windows-synced provider tile before it is connected.
    QString detectedLine(const QString &provider) const;
    static QString detectedLine(const QString &provider, int count);
    // The line of a connected tile: "Existing photo source" or "Connected photo source",
    // then " • " and the root path when there is one.
    static QString connectionLine(const synced_cloud_folders::CloudConnection &connection);

signals:
    // Any field changed.
    void changed();

private:
    struct Loaded;
    void apply(const Loaded &loaded);
    void setBusy(bool *flag, bool value);
    void message(const QString &text, int milliseconds = 4000);

    void backupToParent(const QString &parent, bool storeParent);
    void confirmRestore(const QString &folder, const QString &createdAt);

    void chooseCloudFolder(const QString &provider, const QString &title, const QString &path, const QString &label);
    void confirmCloudFolder(const QString &provider, const QString &title, const QString &path, const QString &label);
    void removeCloudConnection(const QString &provider, const synced_cloud_folders::CloudConnection &connection);
    void runCoinPackWork(std::function<int()> work, bool download);

    SettingsPageDialogs *m_dialogs;
    Detector m_detector;
    coin_reference_pack::Limits m_coinLimits;
    std::shared_ptr<std::atomic_bool> m_leaving = std::make_shared<std::atomic_bool>(false);
    quint64 m_loadGeneration = 0;
    bool m_loaded = false;

    std::optional<QString> m_applicationDataPath;
    QString m_experienceLabel = QStringLiteral("Guided");
    QString m_changePolicyLabel = QStringLiteral("Protect originals; portable metadata may be written when saved");
    bool m_backupBusy = false;
    QString m_backupProgress;
    bool m_coinPackBusy = false;
    bool m_coinPackInstalled = false;
    std::optional<QString> m_lastBackupPath;
    std::optional<QString> m_preferredBackupParent;
    std::optional<QString> m_lastBackupCreatedAt;
    bool m_cloudBusy = false;
    SqlRows m_connectedSources;
    SqlRows m_photoSources;
    QList<synced_cloud_folders::DetectedCloudFolder> m_detected;
};
