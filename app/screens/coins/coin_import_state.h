#pragma once

#include "services/coins/coin_import_service.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

// Asks the user for a workbook (the file dialog, on the UI thread): the chosen path, which
// may be empty, or nothing when the dialog was closed without a choice.
using WorkbookChooser = std::function<std::optional<QString>()>;

// The coin import page: a workbook read into a preview, then merged into or replacing the
// imported coin list after a copy of the catalog. Reads and writes run off the UI thread;
// results reach the state only while it lives. UI thread; emits changed() after each change.
class CoinImportState : public QObject {
    Q_OBJECT
public:
    static constexpr int kPreviewRows = 100;

    explicit CoinImportState(WorkbookChooser chooser, QObject *parent = nullptr);

    const std::optional<CoinImportResult> &preview() const { return m_preview; }
    const QString &error() const { return m_error; }
    bool isBusy() const { return m_busy; }

    // "{entries} coin entries ready to import • Owned: ... • Untracked: ..."
    QString summaryLine() const;
    // The preview's first 100 entries as title and subtitle.
    struct PreviewRow {
        QString title;
        QString subtitle;
    };
    QList<PreviewRow> previewRows() const;
    // A preview with entries and nothing running.
    bool canImport() const;

    struct Confirmation {
        QString title;
        QString text;
        QString action;
    };
    Confirmation confirmation(bool replace) const;

    // Shows the dialog, then reads the chosen workbook into the preview.
    void chooseWorkbook();
    // Copies the catalog, then merges or replaces; onResult gets the result dialog's title
    // and text. Does nothing unless canImport().
    void runImport(bool replace, std::function<void(const QString &title, const QString &text)> onResult);

signals:
    void changed();

private:
    WorkbookChooser m_chooser;
    std::optional<CoinImportResult> m_preview;
    QString m_error;
    bool m_busy = false;
};
