#pragma once

#include "services/google_drive_browser_service.h"
#include "services/google_drive_import.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

// The state of the Drive folder browser: the listing indexed once (items by id, children
// by parent), where the user is (My Drive or Computers / Backups, the opened folders), the
// filter, the selected folders and a running import. The rows and the photo counts are
// worked out once per change of location and once per listing, never per redraw.
class DriveFolderBrowserState : public QObject {
    Q_OBJECT

public:
    static constexpr const char *kSelectionKey = "google_drive_selected_folder_ids";

    // The import the browser runs; the real one unless a test gives its own.
    using Importer = std::function<DriveImportResult(const DriveImportOptions &, job::Observer &)>;

    explicit DriveFolderBrowserState(GoogleDriveBrowseResult listing, QObject *parent = nullptr);
    ~DriveFolderBrowserState() override;

    const GoogleDriveBrowseResult &listing() const { return m_listing; }

    // Reads the saved selection off the UI thread; loading() holds until it arrives.
    void loadSelection();
    bool loading() const { return m_loading; }

    bool computersView() const { return m_computersView; }
    void setComputersView(bool computers);
    const QStringList &path() const { return m_path; }
    const QStringList &pathNames() const { return m_pathNames; }
    void openFolder(const QString &folderId);
    void back();
    QString filter() const { return m_filter; }
    void setFilter(const QString &filter);

    // The items of the current location, before the filter.
    QList<const GoogleDriveItem *> currentItems() const;
    // The current items that pass the filter: folders first, then by lower-case name.
    const QList<const GoogleDriveItem *> &visibleRows() const { return m_rows; }
    // The photos under a folder, each subfolder counted once (kept for the listing).
    int photoCount(const QString &folderId) const;

    const QSet<QString> &selected() const { return m_selected; }
    bool isSelected(const QString &folderId) const { return m_selected.contains(folderId); }
    void setSelected(const QString &folderId, bool selected);
    // Writes the selection, sorted, to the preferences; returns what was written.
    QStringList saveSelection();

    bool importing() const { return m_importing; }
    QString importStatus() const { return m_importStatus; }
    bool canImport() const { return !m_loading && !m_importing && !m_selected.isEmpty(); }
    bool canSave() const { return !m_loading; }
    // Imports the photos under the selected folders off the UI thread, then registers the
    // import folder as a photo source (also when the browser has gone meanwhile).
    void startImport();
    void cancelImport();
    void setImporterForTesting(Importer importer) { m_importer = std::move(importer); }
    // How many folder walks the photo counts took so far (tests: once per folder per listing).
    int photoCountWalksForTesting() const { return m_photoCountWalks; }

    // Texts of the dialog.
    QString locationText() const;
    QString cloudItemsText() const;
    QString visibleItemsText() const;
    QString selectionText() const;
    static QString rowSubtitle(const DriveFolderBrowserState &state, const GoogleDriveItem &item);

signals:
    void changed();
    void importFinished(const DriveImportResult &result);
    void importFailed(const QString &message);

private:
    void rebuildRows();

    GoogleDriveBrowseResult m_listing;
    QHash<QString, const GoogleDriveItem *> m_byId;
    QHash<QString, QList<const GoogleDriveItem *>> m_children;
    mutable QHash<QString, int> m_photoCounts;
    mutable int m_photoCountWalks = 0;
    QList<const GoogleDriveItem *> m_rows;
    QStringList m_path;
    QStringList m_pathNames;
    QSet<QString> m_selected;
    QStringList m_selectionOrder; // the order folders entered the selection
    bool m_computersView = false;
    bool m_loading = true;
    bool m_importing = false;
    QString m_importStatus;
    QString m_filter;
    Importer m_importer;
    std::shared_ptr<job::CancelFlag> m_cancel = std::make_shared<job::CancelFlag>();
};
