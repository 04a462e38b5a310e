#pragma once

#include "services/gedcom_import_service.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// The state of the GEDCOM import page: the previewed file and its counts, the busy flag
// with the progress card's stage, message and fraction, and the last failure. Qt Core
// only; the page draws it, runs the file picker it is given and shows the result dialog.
//
// The preview and the import run off the UI thread (core/async.h); progress and outcome
// come back on the UI thread and are dropped once the state is gone. One operation runs
// at a time: while busy, chooseFile() and run() do nothing.
class GedcomImportState : public QObject {
    Q_OBJECT
public:
    // Asks the user for one ".ged" file; nullopt or an empty path when nothing was picked.
    // May throw: its failure is shown as the error.
    using FilePicker = std::function<std::optional<QString>()>;

    explicit GedcomImportState(FilePicker picker, QObject *parent = nullptr);
    // With a service of the caller's (tests).
    GedcomImportState(FilePicker picker, std::shared_ptr<const GedcomImportService> service, QObject *parent = nullptr);

    const std::optional<QString> &filePath() const { return m_filePath; }
    const std::optional<GedcomPreview> &preview() const { return m_preview; }
    bool isBusy() const { return m_busy; }
    const QString &stage() const { return m_stage; }
    const QString &message() const { return m_message; }
    // The fraction done, 0 to 1; nullopt while not measured.
    std::optional<double> progress() const { return m_progress; }
    const std::optional<QString> &error() const { return m_error; }

    // Picks a file and reads its preview; a cancelled pick or a failure keeps the file and
    // preview shown before.
    void chooseFile();
    // Imports the previewed file; nothing without one.
    void run(GedcomImportMode mode);

    // The result dialog's title and its six lines, followed by the lines of what the file
    // lacked and the relations passed over, when there were any.
    static QString resultTitle(GedcomImportMode mode);
    static QString resultText(const GedcomImportResult &result);
    // What the preview card says of a file that was cut off or names people it does not
    // hold; empty for a whole file.
    static QStringList fileWarnings(bool endsBeforeLastRecord, qint64 missingPersonReferences);

signals:
    void changed();
    // A completed import: the page shows the result and then closes with true. Busy stays
    // set until the page is gone.
    void imported(GedcomImportMode mode, const GedcomImportResult &result);

private:
    void startBusy(const QString &stage, const QString &message);
    void fail(const std::exception_ptr &error);
    void applyProgress(const job::Progress &progress);

    FilePicker m_picker;
    std::shared_ptr<const GedcomImportService> m_service;
    std::optional<QString> m_filePath;
    std::optional<GedcomPreview> m_preview;
    bool m_busy = false;
    QString m_stage;
    QString m_message;
    std::optional<double> m_progress;
    std::optional<QString> m_error;
    int m_generation = 0;
};
