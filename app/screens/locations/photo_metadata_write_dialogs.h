#pragma once

#include "locations/photo_metadata_write_back.h"

#include <QDialog>
#include <QPointer>

class QLabel;
class QProgressBar;
class QPushButton;

// "Metadata Write Preview": what the batch would write, the safety notice and the button
// "Write <n> Photos" ("Nothing to Write", disabled, when no photo is eligible).
class PhotoMetadataWritePreviewDialog : public QDialog {
    Q_OBJECT
public:
    explicit PhotoMetadataWritePreviewDialog(const photo_write_back::PreviewCounts &counts, QWidget *parent = nullptr);
    QPushButton *writeButton() const { return m_write; }

private:
    QPushButton *m_write = nullptr;
};

// "Writing Photo Metadata": how far the batch is. The user cannot close it (neither the
// window's close, Escape nor a click beside it); the batch closes it when it ends.
class PhotoMetadataWriteProgressDialog : public QDialog {
    Q_OBJECT
public:
    explicit PhotoMetadataWriteProgressDialog(QWidget *parent = nullptr);
    void setProgress(const photo_write_back::BatchProgress &progress);
    void finish();
    void reject() override;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    bool m_finished = false;
    QProgressBar *m_bar = nullptr;
    QLabel *m_processed = nullptr;
    QLabel *m_file = nullptr;
    QLabel *m_counts = nullptr;
};

// The batch's report: "Batch metadata write verified" or "… finished", the three counts and
// the first 20 photos that need review, each selectable, then how many more there are.
class PhotoMetadataWriteReportDialog : public QDialog {
    Q_OBJECT
public:
    explicit PhotoMetadataWriteReportDialog(const photo_write_back::BatchResult &result, QWidget *parent = nullptr);
};

// The write-back's dialogs over the page: the preview and the confirmation ask modally, the
// progress dialog blocks the window while the batch runs, the report opens window-modal.
class PhotoMetadataWriteDialogs final : public PhotoMetadataWritePrompts {
public:
    explicit PhotoMetadataWriteDialogs(QWidget *page) : m_page(page) {}
    ~PhotoMetadataWriteDialogs() override;
    bool preview(const photo_write_back::PreviewCounts &counts) override;
    bool confirm(int eligible) override;
    void showProgress(const photo_write_back::BatchProgress &progress) override;
    void closeProgress() override;
    void showReport(const photo_write_back::BatchResult &result, std::function<void()> closed) override;

private:
    QPointer<QWidget> m_page;
    QPointer<PhotoMetadataWriteProgressDialog> m_progress;
};
