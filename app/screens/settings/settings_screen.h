#pragma once

#include "screens/settings/settings_page_dialogs.h"

#include <QWidget>

#include <functional>

class CircularProgressIndicator;
class QLabel;
class QPushButton;
class QToolButton;
class SettingsScreenState;

namespace settings_page {
class SettingTile;
}

// The Settings page of the shell, "Settings & Safekeeping": one scrolling column of cards
// (getting started, cloud and storage, backup, downloads, testing tools, about) drawn from
// SettingsScreenState, which it loads when first shown. It answers the state's questions
// with window-modal dialogs and the platform's pickers.
//
// The direct Google connections are not part of this page: their tiles emit
// googleDriveDirectRequested and googlePhotosRequested for whoever builds those imports;
// with nothing connected the page says they are not available.
class SettingsScreen : public QWidget, private SettingsPageDialogs {
    Q_OBJECT
public:
    // Makes the first-run wizard as a page that calls finished when the user finishes it
    // (installed by the application at start; without it "Run Setup Again" says so).
    using SetupWizardFactory = std::function<QWidget *(std::function<void()> finished)>;
    static void setSetupWizardFactory(SetupWizardFactory factory);

    explicit SettingsScreen(QWidget *parent = nullptr);
    ~SettingsScreen() override;

    SettingsScreenState &state() { return *m_state; }

signals:
    void googleDriveDirectRequested();
    void googlePhotosRequested();

protected:
    void showEvent(QShowEvent *event) override;

private:
    // SettingsPageDialogs
    void ask(const SettingsDialogSpec &dialog, std::function<void(const QString &)> answer) override;
    void chooseFolder(const QString &title, const QString &startFolder,
                      std::function<void(const std::optional<QString> &)> answer) override;
    void chooseZipFile(const QString &title, std::function<void(const std::optional<QString> &)> answer) override;
    void openSetupWizard(std::function<void()> closed) override;
    void showMessage(const QString &text, int milliseconds) override;

    QWidget *buildHeader();
    QWidget *buildGettingStarted();
    QWidget *buildCloud();
    QWidget *buildBackup();
    QWidget *buildDownloads();
    QWidget *buildTesting();
    QWidget *buildAbout();
    void refresh();

    struct ProviderTile {
        QString key;
        QString line;
        QLabel *lineLabel = nullptr;
        QPushButton *action = nullptr;
        QPushButton *manage = nullptr;
        bool forceSetup = false;
    };
    ProviderTile *providerTile(QWidget **widget, const QString &kind, const QString &title, const QString &key,
                               const QString &icon, const QString &actionLabel, std::function<void()> action,
                               bool forceSetup = false);

    SettingsScreenState *m_state;
    bool m_shownOnce = false;

    QLabel *m_experience = nullptr;
    QLabel *m_policy = nullptr;
    QLabel *m_dataPath = nullptr;
    QLabel *m_backupLocation = nullptr;
    QLabel *m_backupStatus = nullptr;
    QLabel *m_backUpNowLine = nullptr;
    settings_page::SettingTile *m_backupLocationTile = nullptr;
    settings_page::SettingTile *m_backUpNowTile = nullptr;
    settings_page::SettingTile *m_restoreTile = nullptr;
    CircularProgressIndicator *m_backupSpinner = nullptr;
    QWidget *m_backUpNowChevron = nullptr;
    QLabel *m_coinLine = nullptr;
    CircularProgressIndicator *m_coinSpinner = nullptr;
    QPushButton *m_coinRemove = nullptr;
    QPushButton *m_coinDownload = nullptr;
    QPushButton *m_coinInstall = nullptr;
    QList<ProviderTile *> m_providers;
};
