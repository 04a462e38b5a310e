#pragma once

#include "locations/photo_location_recovery.h"

#include <QDialog>
#include <QPointer>

class QComboBox;
class QLabel;
class QProgressDialog;
class QPushButton;

// "Build 235 — Location recovery": the assigned place name, the batch size, the counts of
// matching photos and of batches to undo, and "Cancel", "Undo last batch", "Preview batch".
class PhotoLocationRecoveryChoiceDialog : public QDialog {
    Q_OBJECT
public:
    explicit PhotoLocationRecoveryChoiceDialog(const PhotoLocationRecoveryPrompts::ChoiceModel &model,
                                               QWidget *parent = nullptr);
    PhotoLocationRecoveryPrompts::Choice choice() const;

    QComboBox *names() const { return m_names; }
    QComboBox *sizes() const { return m_sizes; }
    QPushButton *undoButton() const { return m_undo; }
    QPushButton *previewButton() const { return m_preview; }
    QLabel *matchingLabel() const { return m_matching; }

private:
    void refresh();
    PhotoLocationRecoveryPrompts::ChoiceModel m_model;
    PhotoLocationRecoveryPrompts::Action m_action = PhotoLocationRecoveryPrompts::Action::Cancel;
    QComboBox *m_names = nullptr;
    QComboBox *m_sizes = nullptr;
    QLabel *m_matching = nullptr;
    QPushButton *m_undo = nullptr;
    QPushButton *m_preview = nullptr;
};

// The recovery's dialogs, modal over the page, and the progress of a preview.
class PhotoLocationRecoveryDialogs final : public PhotoLocationRecoveryPrompts {
public:
    explicit PhotoLocationRecoveryDialogs(QWidget *page) : m_page(page) {}
    ~PhotoLocationRecoveryDialogs() override;
    Choice choose(const ChoiceModel &model) override;
    void previewProgress(int done, int total) override;
    void previewFinished() override;
    bool reviewPreview(const QString &text) override;
    bool confirmUndo(const QString &text) override;

private:
    QPointer<QWidget> m_page;
    QPointer<QProgressDialog> m_progress;
};
