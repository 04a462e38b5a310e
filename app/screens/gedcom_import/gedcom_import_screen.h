#pragma once

#include "screens/gedcom_import/gedcom_import_state.h"

#include <QDialog>
#include <QPointer>
#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;

// The GEDCOM import page: the file button, the progress card while a preview or an import
// runs, the error card, and the preview card with its two import buttons. Opened as a
// route; after a completed import and its result dialog it closes its route with true.
class GedcomImportScreen : public QWidget {
    Q_OBJECT
public:
    // Over the platform's file picker (".ged" files).
    explicit GedcomImportScreen(QWidget *parent = nullptr);
    // With a picker and a service of the caller's (tests).
    GedcomImportScreen(GedcomImportState::FilePicker picker, std::shared_ptr<const GedcomImportService> service,
                       QWidget *parent = nullptr);

    GedcomImportState &state() { return *m_state; }
    // The result dialog while it is open (tests and screenshots).
    QDialog *resultDialog() const { return m_resultDialog; }

signals:
    // The import finished and its result dialog was closed, outside a route stack.
    void finished(bool imported);

private:
    void build();
    void refresh();
    void showResult(GedcomImportMode mode, const GedcomImportResult &result);
    QWidget *row(const QString &label, QLabel *&number, QWidget *parent);

    GedcomImportState *m_state;
    QPushButton *m_chooseButton = nullptr;
    QWidget *m_progressCard = nullptr;
    QLabel *m_stageLabel = nullptr;
    QLabel *m_percentLabel = nullptr;
    QProgressBar *m_progressBar = nullptr;
    QLabel *m_messageLabel = nullptr;
    QWidget *m_errorCard = nullptr;
    QLabel *m_errorLabel = nullptr;
    QWidget *m_previewCard = nullptr;
    QLabel *m_individuals = nullptr;
    QLabel *m_families = nullptr;
    QLabel *m_parentChild = nullptr;
    QLabel *m_spouses = nullptr;
    QLabel *m_fileWarnings = nullptr;
    QPushButton *m_repairButton = nullptr;
    QPushButton *m_fullButton = nullptr;
    QPointer<QDialog> m_resultDialog;
};
