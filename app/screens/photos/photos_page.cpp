#include "screens/photos/photos_page.h"

#include "screens/common/page_style.h"
#include "screens/photos/photo_library_scanning.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

QString photoCount(qsizetype count)
{
    return QStringLiteral("%1 %2").arg(count).arg(count == 1 ? QStringLiteral("photo") : QStringLiteral("photos"));
}

// The "Photo Scan Diagnostic" dialog over the page.
class DiagnosticDialogPresenter final : public PhotoScanDiagnosticPresenter {
public:
    void setPage(QWidget *page) { m_page = page; }

    void showScanDiagnostic(const QString &report, std::function<void()> closed) override
    {
        if (!m_page) {
            closed();
            return;
        }
        auto *dialog = new QDialog(m_page);
        dialog->setObjectName(QStringLiteral("photoScanDiagnostic"));
        dialog->setWindowTitle(QStringLiteral("Photo Scan Diagnostic"));
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        auto *layout = new QVBoxLayout(dialog);
        auto *title = page_style::label(QStringLiteral("Photo Scan Diagnostic"), 18, QFont::Bold,
                                        QColor::fromRgba(page_style::kIvory), false, dialog);
        auto *text = new QPlainTextEdit(report, dialog);
        text->setReadOnly(true);
        text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        text->setMinimumWidth(520);
        auto *buttons = new QDialogButtonBox(dialog);
        QPushButton *ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
        QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
        layout->addWidget(title);
        layout->addWidget(text, 1);
        layout->addWidget(buttons);
        QObject::connect(dialog, &QDialog::finished, dialog, [closed = std::move(closed)](int) { closed(); });
        dialog->open();
    }

private:
    QPointer<QWidget> m_page;
};

} // namespace

PhotosPage::PhotosPage(PhotosScreenServices services, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("PhotosPage"));
    std::shared_ptr<DiagnosticDialogPresenter> presenter;
    if (!services.diagnostics) {
        presenter = std::make_shared<DiagnosticDialogPresenter>();
        services.diagnostics = presenter;
    }
    m_state = new PhotosScreenState(std::move(services), this);
    if (presenter)
        presenter->setPage(this);

    const QColor ivory = QColor::fromRgba(page_style::kIvory);
    const QColor grey = QColor::fromRgba(page_style::kGreyBlue);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(32, 28, 32, 28);
    layout->setSpacing(12);
    layout->addWidget(page_style::heading(QStringLiteral("PHOTO LIBRARY"), this));
    layout->addWidget(page_style::label(QStringLiteral("Photos"), 30, QFont::Bold, ivory, false, this));

    QFrame *card = page_style::card(this);
    auto *cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(20, 18, 20, 18);
    cardLayout->setSpacing(10);
    m_summary = page_style::label(QString(), 15, QFont::DemiBold, ivory, true, card);
    m_summary->setObjectName(QStringLiteral("photosSummary"));
    m_status = page_style::label(QString(), 14, QFont::Normal, grey, true, card);
    m_status->setObjectName(QStringLiteral("photosScanStatus"));
    m_progress = new QProgressBar(card);
    m_progress->setObjectName(QStringLiteral("photosScanProgress"));
    m_progress->setTextVisible(false);
    m_progress->setFixedHeight(6);
    m_error = page_style::label(QString(), 14, QFont::Normal, QColor(0xF2, 0x8B, 0x82), true, card);
    m_error->setObjectName(QStringLiteral("photosLibraryError"));
    auto *buttons = new QHBoxLayout;
    m_rescan = new QPushButton(QStringLiteral("Rescan Photo Library"), card);
    m_rescan->setObjectName(QStringLiteral("photosRescan"));
    m_cancel = new QPushButton(QStringLiteral("Cancel"), card);
    m_cancel->setObjectName(QStringLiteral("photosCancelScan"));
    buttons->addWidget(m_rescan);
    buttons->addWidget(m_cancel);
    buttons->addStretch(1);
    cardLayout->addWidget(m_summary);
    cardLayout->addWidget(m_status);
    cardLayout->addWidget(m_progress);
    cardLayout->addWidget(m_error);
    cardLayout->addLayout(buttons);
    layout->addWidget(card);
    layout->addStretch(1);

    connect(m_rescan, &QPushButton::clicked, this, [this] { m_state->scanning().scanLibrary(); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { m_state->scanning().requestCancel(); });
    connect(m_state, &PhotosScreenState::changed, this, &PhotosPage::refresh);
    refresh();
    m_state->load();
}

PhotosPage::~PhotosPage()
{
    m_state->dispose();
}

void PhotosPage::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
    if (!m_firstFrameReported && m_state->awaitingFirstFrame()) {
        m_firstFrameReported = true;
        QPointer<PhotosScreenState> state(m_state);
        QTimer::singleShot(0, this, [state] {
            if (state)
                state->frameShown();
        });
    }
}

void PhotosPage::refresh()
{
    const PhotosScreenState &s = *m_state;
    if (s.library.loading) {
        m_summary->setText(QStringLiteral("Loading your photo library…"));
    } else {
        const qsizetype sources = s.library.photoSources.size();
        const qsizetype hidden = s.library.hiddenMissingPaths.size();
        QString summary = QStringLiteral("%1 in %2 %3")
                              .arg(photoCount(s.library.indexedPhotos.size()))
                              .arg(sources)
                              .arg(sources == 1 ? QStringLiteral("source") : QStringLiteral("sources"));
        if (hidden > 0)
            summary += QStringLiteral(" · %1 missing from their folders").arg(hidden);
        if (!s.catalog.recentlyAddedPaths.isEmpty())
            summary += QStringLiteral(" · %1 recently added").arg(s.catalog.recentlyAddedPaths.size());
        m_summary->setText(summary);
    }
    m_status->setText(s.scan.scanStatus);
    m_status->setVisible(!s.scan.scanStatus.isEmpty());
    m_progress->setVisible(s.scan.scanning || s.library.loading);
    if (s.scan.scanProgress) {
        m_progress->setRange(0, 1000);
        m_progress->setValue(int(*s.scan.scanProgress * 1000));
    } else {
        m_progress->setRange(0, 0); // indeterminate
    }
    m_error->setText(s.library.libraryError.value_or(QString()));
    m_error->setVisible(s.library.libraryError.has_value());
    m_rescan->setEnabled(!s.scan.scanning && !s.view.selectionMode && !s.library.loading);
    m_cancel->setVisible(s.scan.scanning);
}
