#pragma once

#include "screens/sync_storage/sync_storage_state.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

class PhotoThumbnailCache;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

// The Sync & Storage page ("FILES & BACKUP"): the header with CHECK FOR CHANGES, then the
// body drawn from SyncStorageState: a progress indicator while a load runs, the error view
// after a failed one, else the panels of the simple view and, behind ADVANCED, the sync
// folder, receiver, device, Microsoft account, OneDrive mapping, foundation, plan, pending
// changes and conflicts. The body is rebuilt from the state at every change, keeping its
// scroll position. Leaving the page (its destruction) stops the local network receiver.
class SyncStorageScreen : public QWidget, public SyncStorageDialogs {
    Q_OBJECT
public:
    explicit SyncStorageScreen(QWidget *parent = nullptr);
    ~SyncStorageScreen() override;

    SyncStorageState &state() { return *m_state; }

    // SyncStorageDialogs.
    void chooseFolder(const QString &title, std::function<void(const std::optional<QString> &)> answer) override;
    void chooseFileLocationKind(std::function<void(const std::optional<QString> &providerKey)> answer) override;
    void confirmRemoveSource(const QString &displayName, const QString &rootPath,
                             std::function<void(bool)> answer) override;
    void confirmRemoveSyncFolder(const QString &rootPath, std::function<void(bool)> answer) override;
    void showText(const QString &objectName, const QString &title, const QString &text,
                  std::function<void()> closed) override;
    void showMessage(const QString &text, int milliseconds) override;

private:
    void refresh();
    QWidget *buildHeader();
    QWidget *buildBody();
    QWidget *buildError();

    // The panels (sync_storage_panels.cpp).
    QWidget *buildFilesIntroPanel();
    QWidget *buildSimpleSourcesPanel();
    QWidget *buildBackupPanel();
    QWidget *buildOtherDevicesPanel();
    QWidget *buildAdvancedToggle();
    QWidget *buildSyncFolderPanel();
    QWidget *buildLocalReceiverPanel();
    QWidget *buildDevicePanel();
    QWidget *buildMicrosoftAuthorizationPanel();
    QWidget *buildOneDriveMappingPanel();
    QWidget *buildFoundationPanel();
    QWidget *buildSyncPlanPanel();
    QWidget *buildPendingChangesPanel();
    QWidget *buildConflictPanel();
    QWidget *pendingThumbnail(const SqlRow &change);
    void thumbnailReady(const QString &path);

    SyncStorageState *m_state;
    PhotoThumbnailCache *m_thumbnails;
    QPushButton *m_checkForChanges = nullptr;
    QVBoxLayout *m_bodyHolder = nullptr;
    QPointer<QWidget> m_body;
    QPointer<QScrollArea> m_scroll;
    int m_scrollValue = 0;
    QHash<QString, QPointer<QLabel>> m_thumbnailLabels;
};
