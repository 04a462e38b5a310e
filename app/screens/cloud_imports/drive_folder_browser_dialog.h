#pragma once

#include "screens/cloud_imports/drive_folder_browser_state.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QListView;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QToolButton;
class DriveFolderRowsModel;

// The dialog "Google Drive • Folder Browser" (830 by 570): My Drive or Computers /
// Backups, breadcrumbs, the filter, one row per item with the photo count of folders and a
// check box to select them, the import of the selected folders and saving the selection.
// Opened over a window, it stands centred inside that window with a margin on every side;
// on a window too short for it, its list grows shorter (down to a few rows) instead.
class DriveFolderBrowserDialog final : public QDialog {
    Q_OBJECT

public:
    DriveFolderBrowserDialog(GoogleDriveBrowseResult listing, QWidget *parent = nullptr);
    ~DriveFolderBrowserDialog() override;

    DriveFolderBrowserState &state() { return *m_state; }
    QListView *rowsView() const { return m_rows; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void fitInsideWindow();
    void refresh();
    void saveSelection();
    void showImportResult(const DriveImportResult &result);
    void showImportFailure(const QString &message);

    DriveFolderBrowserState *m_state;
    DriveFolderRowsModel *m_model = nullptr;
    QWidget *m_content = nullptr;
    QPushButton *m_myDrive = nullptr;
    QPushButton *m_computers = nullptr;
    QLabel *m_cloudItems = nullptr;
    QToolButton *m_back = nullptr;
    QLabel *m_location = nullptr;
    QLabel *m_visibleItems = nullptr;
    QLineEdit *m_filter = nullptr;
    QStackedWidget *m_listStack = nullptr;
    QListView *m_rows = nullptr;
    QWidget *m_importRow = nullptr;
    QLabel *m_importStatus = nullptr;
    QLabel *m_selection = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_import = nullptr;
    QPushButton *m_save = nullptr;
};
