/*
 * Builds the dialogs of a metadata write batch: a preview with counts, a yes/no question, a
 * progress window and a closing report. PhotoMetadataWriteDialogs raises them over one page, which
 * it holds weakly; preview, confirm, showProgress and showReport test that page first, because it
 * may be gone by then. The two questions run a nested event loop and return the answer, while the
 * progress window and the report are opened without blocking the caller. The progress window is
 * made by the first showProgress call, reused by later ones and given up in closeProgress; the
 * report hands control back through a callback.
 */
#include "screens/locations/photo_metadata_write_dialogs.h"

#include "screens/common/page_icons.h"
#include "screens/common/page_style.h"

#include <QCloseEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// fromRgba keeps the alpha byte of the palette value, which the plain QColor constructor from a
// QRgb would ignore.
const QColor kIvory = QColor::fromRgba(page_style::kIvory);
const QColor kGrey = QColor::fromRgba(page_style::kGreyBlue);
const QColor kGoldColour = QColor::fromRgba(page_style::kGold);

// Forces plain text, because Qt's automatic format detection would read a file name or error
// message that contains something like "<b>" as markup. Labels wrap unless the caller passes
// false, as titles and table rows do to stay on one line.
QLabel *text(const QString &value, int size, int weight, const QColor &colour, QWidget *parent, bool wrap = true)
{
    QLabel *label = page_style::label(value, size, weight, colour, wrap, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// One label/value row of the preview and the report.
QWidget *metadataPreviewRow(const QString &label, const QString &value, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 2, 0, 2);
    layout->addWidget(text(label, 13, QFont::Normal, kGrey, row, false));
    // The stretch takes up the spare width, which pushes the value to the right edge, so the
    // values of all rows line up there.
    layout->addStretch(1);
    QLabel *shown = text(value, 13, QFont::DemiBold, kIvory, row, false);
    shown->setObjectName(QStringLiteral("metadataRowValue"));
    // Each row's value has the same object name, so the accessible name taken from the row's label
    // is what tells one value from another.
    shown->setAccessibleName(label);
    layout->addWidget(shown);
    return row;
}

} // namespace

// Reads the counts once, while building; nothing is refreshed afterwards, so a changed library
// needs a new dialog. The answer is the dialog's result code: accepted only through the write
// button.
PhotoMetadataWritePreviewDialog::PhotoMetadataWritePreviewDialog(const photo_write_back::PreviewCounts &counts,
                                                                 QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("metadataWritePreview"));
    setWindowTitle(QStringLiteral("Metadata Write Preview"));
    setFixedSize(760, 660);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 18, 24, 18);
    layout->setSpacing(8);

    auto *header = new QHBoxLayout;
    header->addWidget(page_style::iconLabel(PageIcon::Review, 24, kGoldColour, this));
    header->addWidget(text(QStringLiteral("Metadata Write Preview"), 20, QFont::Bold, kIvory, this, false), 1);
    auto *close = new QToolButton(this);
    close->setObjectName(QStringLiteral("metadataWritePreviewClose"));
    close->setIcon(pageIcon(PageIcon::Clear, kGrey));
    close->setToolTip(QStringLiteral("Close"));
    close->setAutoRaise(true);
    // The close button goes through reject like Cancel does, so the caller sees one kind of
    // refusal.
    connect(close, &QToolButton::clicked, this, &QDialog::reject);
    header->addWidget(close);
    layout->addLayout(header);

    // The rows from here to the stretch go into a scroll area. The header and the buttons are laid
    // out outside it and so stay in view however tall the text becomes within the fixed window
    // size.
    auto *content = new QWidget(this);
    auto *body = new QVBoxLayout(content);
    body->setContentsMargins(0, 0, 8, 0);
    body->setSpacing(6);
    body->addWidget(text(QStringLiteral("Review before writing"), 15, QFont::DemiBold, kIvory, content));
    body->addWidget(text(QStringLiteral("Nothing has been changed yet. If you continue, Keldmark Veyra will process "
                                        "each eligible photo individually, create a backup before modifying it, and "
                                        "verify the metadata after the write."),
                         13, QFont::Normal, kGrey, content));
    body->addSpacing(6);
    body->addWidget(
        metadataPreviewRow(QStringLiteral("Photos in library"), QString::number(counts.photosInLibrary), content));
    body->addWidget(metadataPreviewRow(QStringLiteral("Photos with Keldmark Veyra metadata"),
                                       QString::number(counts.withMetadata), content));
    body->addWidget(metadataPreviewRow(QStringLiteral("Supported files"), QString::number(counts.supported), content));
    body->addWidget(metadataPreviewRow(QStringLiteral("Photos eligible for this batch"),
                                       QString::number(counts.eligible.size()), content));
    body->addSpacing(8);
    body->addWidget(page_style::heading(QStringLiteral("Fields that would be written"), content));
    const auto photos = [](int n) { return QStringLiteral("%1 photos").arg(n); };
    body->addWidget(metadataPreviewRow(QStringLiteral("Description"), photos(counts.description), content));
    body->addWidget(metadataPreviewRow(QStringLiteral("Tags / keywords"), photos(counts.tags), content));
    body->addWidget(metadataPreviewRow(QStringLiteral("People as keywords"), photos(counts.people), content));
    body->addWidget(metadataPreviewRow(QStringLiteral("Location"), photos(counts.location), content));
    body->addSpacing(8);

    QFrame *notice = page_style::card(content);
    notice->setObjectName(QStringLiteral("metadataWriteSafety"));
    auto *noticeLayout = new QHBoxLayout(notice);
    noticeLayout->setContentsMargins(12, 10, 12, 10);
    // Top alignment keeps the icon beside the first line when the notice wraps over several lines.
    noticeLayout->addWidget(page_style::iconLabel(PageIcon::Shield, 22, kGoldColour, notice), 0, Qt::AlignTop);
    noticeLayout->addWidget(text(QStringLiteral("Safety: every photo is backed up before it is modified. Description, "
                                                "Tags, People, and Location are verified after writing. Archival Date "
                                                "and Notes stay in Keldmark Veyra only, and the original capture date "
                                                "is not changed."),
                                 13, QFont::Normal, kIvory, notice),
                            1);
    body->addWidget(notice);
    body->addWidget(text(QStringLiteral("Supported file types: JPG, JPEG, PNG, TIF, TIFF, WEBP."), 12, QFont::Normal,
                         kGrey, content));
    body->addStretch(1);
    layout->addWidget(page_style::scrollArea(content, this), 1);

    auto *cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("metadataWritePreviewCancel"));
    // One number decides both the button's text and whether it is enabled, so the two cannot
    // disagree. With 0 eligible photos the dialog can only be dismissed.
    const int eligible = int(counts.eligible.size());
    m_write = new QPushButton(photo_write_back::writeButtonText(eligible), this);
    m_write->setObjectName(QStringLiteral("metadataWritePreviewWrite"));
    m_write->setIcon(pageIcon(PageIcon::EditNote, kIvory));
    m_write->setProperty("filled", true);
    m_write->setEnabled(eligible > 0);
    // Push buttons in a QDialog are auto-default unless told otherwise, which lets Enter press one
    // of them. Both are switched off here so that Enter is not taken as consent to write.
    cancel->setAutoDefault(false);
    m_write->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_write, &QPushButton::clicked, this, &QDialog::accept);
    layout->addLayout(page_style::dialogButtons(cancel, m_write));
}

// CustomizeWindowHint drops the default title bar buttons and WindowTitleHint brings back only the
// title, so no close button is asked for. The labels start empty; setProgress has to run before
// they say anything.
PhotoMetadataWriteProgressDialog::PhotoMetadataWriteProgressDialog(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("metadataWriteProgress"));
    setWindowTitle(QStringLiteral("Writing Photo Metadata"));
    setFixedWidth(560);
    // This alone would block the whole application; showProgress narrows it to the page's window
    // before the dialog opens.
    setModal(true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 20);
    layout->setSpacing(10);
    layout->addWidget(text(QStringLiteral("Writing Photo Metadata"), 18, QFont::Bold, kIvory, this, false));
    m_bar = new QProgressBar(this);
    m_bar->setObjectName(QStringLiteral("metadataWriteProgressBar"));
    // The bar counts in thousandths, not photos, so its range stays the same for every batch size
    // and setProgress only scales into it.
    m_bar->setRange(0, 1000);
    m_bar->setTextVisible(false);
    m_bar->setFixedHeight(8);
    layout->addWidget(m_bar);
    m_processed = text(QString(), 13, QFont::DemiBold, kIvory, this, false);
    m_processed->setObjectName(QStringLiteral("metadataWriteProcessed"));
    layout->addWidget(m_processed);
    m_file = text(QString(), 12, QFont::Normal, kGrey, this);
    m_file->setObjectName(QStringLiteral("metadataWriteCurrentFile"));
    // Caps the file name at two lines plus 2 pixels: with a line spacing of 16 that is 34 pixels.
    // A very long name is cut off there rather than making the dialog jump in height.
    m_file->setMaximumHeight(QFontMetrics(m_file->font()).lineSpacing() * 2 + 2);
    layout->addWidget(m_file);
    m_counts = text(QString(), 13, QFont::Normal, kIvory, this, false);
    m_counts->setObjectName(QStringLiteral("metadataWriteCounts"));
    layout->addWidget(m_counts);
    layout->addWidget(
        text(QStringLiteral("Please leave Keldmark Veyra open until this finishes."), 12, QFont::Normal, kGrey, this));
}

// Each call replaces the whole display with the given snapshot; nothing is added up here, so the
// caller must pass running totals and not differences.
void PhotoMetadataWriteProgressDialog::setProgress(const photo_write_back::BatchProgress &progress)
{
    // A total of 0 shows an empty bar and avoids the division. The floating-point factor keeps the
    // fraction: 37 of 120 gives 308.3, cut to 308. Because of the cut, the bar is not full before
    // the last photo is processed.
    m_bar->setValue(progress.total > 0 ? int(1000.0 * progress.processed / progress.total) : 0);
    m_processed->setText(QStringLiteral("%1 of %2 processed").arg(progress.processed).arg(progress.total));
    m_file->setText(progress.currentFileName);
    // An empty name hides the label, so the layout closes the gap instead of leaving a blank line.
    m_file->setVisible(!progress.currentFileName.isEmpty());
    m_counts->setText(QStringLiteral("%1 verified • %2 failed • %3 skipped")
                          .arg(progress.verified)
                          .arg(progress.failed)
                          .arg(progress.skipped));
}

// Ends the dialog from the program's side. The flag is set before done(), because reject() and
// closeEvent() turn down requests for as long as it is false.
void PhotoMetadataWriteProgressDialog::finish()
{
    m_finished = true;
    done(QDialog::Accepted);
}

// While the flag is false the call is dropped entirely: the dialog stays visible, gets no result
// code and sends no finished signal.
void PhotoMetadataWriteProgressDialog::reject()
{
    // Escape and the back action: the batch cannot be stopped, so the dialog stays.
    if (m_finished)
        QDialog::reject();
}

// Requests from the window system, such as a close shortcut, arrive as an event and need their own
// guard. Ignoring the event is what tells Qt to keep the window open.
void PhotoMetadataWriteProgressDialog::closeEvent(QCloseEvent *event)
{
    if (m_finished)
        QDialog::closeEvent(event);
    else
        event->ignore();
}

// Shows a finished result; the title is derived from the same progress numbers as the three rows,
// and the list of failures appears only if there is at least one.
PhotoMetadataWriteReportDialog::PhotoMetadataWriteReportDialog(const photo_write_back::BatchResult &result,
                                                               QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("metadataWriteReport"));
    const QString title = photo_write_back::reportTitle(result.progress);
    setWindowTitle(title);
    setFixedWidth(650);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 18, 24, 18);
    layout->setSpacing(8);
    QLabel *heading = text(title, 18, QFont::Bold, kIvory, this, false);
    heading->setObjectName(QStringLiteral("metadataWriteReportTitle"));
    layout->addWidget(heading);

    auto *content = new QWidget(this);
    auto *body = new QVBoxLayout(content);
    body->setContentsMargins(0, 0, 8, 0);
    body->setSpacing(4);
    body->addWidget(metadataPreviewRow(QStringLiteral("Verified"), QString::number(result.progress.verified), content));
    body->addWidget(metadataPreviewRow(QStringLiteral("Failed"), QString::number(result.progress.failed), content));
    body->addWidget(metadataPreviewRow(QStringLiteral("Skipped"), QString::number(result.progress.skipped), content));
    if (!result.failures.isEmpty()) {
        body->addSpacing(8);
        body->addWidget(page_style::heading(QStringLiteral("Needs review"), content));
        // The explicit type gives both arguments of std::min the same type. With 23 failures and a
        // limit of 20, the loop runs from 0 to 19 and the line after it accounts for the rest.
        const qsizetype shown = std::min<qsizetype>(result.failures.size(), photo_write_back::kReportLines);
        for (qsizetype i = 0; i < shown; ++i) {
            const photo_write_back::BatchFailure &failure = result.failures[i];
            // Name and message share one label so that a single mouse selection can copy both. The
            // line break survives because text() sets plain text; rich text would fold it into a
            // space.
            QLabel *line = text(failure.fileName + u'\n' + failure.message, 12, QFont::Normal, kIvory, content);
            line->setObjectName(QStringLiteral("metadataWriteReportLine"));
            line->setTextInteractionFlags(Qt::TextSelectableByMouse);
            body->addWidget(line);
        }
        // Takes the full number of failures, not the number left over. An empty optional means
        // that there is nothing to add, and no line is made.
        if (const auto more = photo_write_back::additionalItemsText(result.failures.size())) {
            QLabel *line = text(*more, 12, QFont::DemiBold, kGrey, content);
            line->setObjectName(QStringLiteral("metadataWriteReportMore"));
            body->addWidget(line);
        }
    }
    body->addStretch(1);
    QScrollArea *scroll = page_style::scrollArea(content, this);
    // Measured only now, since the size hint must include all rows added above. A content height
    // of 90 gives 94, so a short report shows without scrolling; a height of 900 is held at 460
    // and scrolls.
    scroll->setMinimumHeight(std::min(content->sizeHint().height() + 4, 460));
    layout->addWidget(scroll, 1);
    auto *doneButton = new QPushButton(QStringLiteral("Done"), this);
    doneButton->setObjectName(QStringLiteral("metadataWriteReportDone"));
    doneButton->setProperty("filled", true);
    connect(doneButton, &QPushButton::clicked, this, &QDialog::accept);
    // The null first argument stands for the absent cancel button: a report can only be
    // acknowledged.
    layout->addLayout(page_style::dialogButtons(nullptr, doneButton));
}

// The progress dialog is a child of the page, not of this object, and would otherwise stay open
// with nobody left to finish it. Deleting is harmless after closeProgress or after the page has
// gone, because the QPointer is null then.
PhotoMetadataWriteDialogs::~PhotoMetadataWriteDialogs()
{
    delete m_progress.data();
}

// Blocks until the user answers. Cancel, the close button and Escape all return false, and so does
// a page that no longer exists, so a batch never starts without a visible question.
bool PhotoMetadataWriteDialogs::preview(const photo_write_back::PreviewCounts &counts)
{
    if (!m_page)
        return false;
    PhotoMetadataWritePreviewDialog dialog(counts, m_page);
    return dialog.exec() == QDialog::Accepted;
}

// The second question before files are touched, with the same blocking behaviour and the same
// refusal without a page as preview(). The count only goes into the text; it is not checked here.
bool PhotoMetadataWriteDialogs::confirm(int eligible)
{
    if (!m_page)
        return false;
    QDialog dialog(m_page);
    dialog.setObjectName(QStringLiteral("metadataWriteConfirm"));
    dialog.setWindowTitle(QStringLiteral("Write metadata to original photos?"));
    auto *layout = new QVBoxLayout(&dialog);
    layout->setContentsMargins(22, 18, 22, 18);
    layout->setSpacing(12);
    layout->addWidget(
        text(QStringLiteral("Write metadata to original photos?"), 18, QFont::Bold, kIvory, &dialog, false));
    QLabel *body = text(photo_write_back::confirmationText(eligible), 14, QFont::Normal, kGrey, &dialog);
    // A wrapping label has no natural width, so without a minimum the text could settle into a
    // narrow, tall column.
    body->setMinimumWidth(420);
    layout->addWidget(body);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), &dialog);
    auto *write = new QPushButton(QStringLiteral("Write Metadata"), &dialog);
    write->setObjectName(QStringLiteral("metadataWriteConfirmWrite"));
    write->setProperty("filled", true);
    cancel->setAutoDefault(false);
    write->setAutoDefault(false);
    QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    QObject::connect(write, &QPushButton::clicked, &dialog, &QDialog::accept);
    layout->addLayout(page_style::dialogButtons(cancel, write));
    return dialog.exec() == QDialog::Accepted;
}

// May be called for every photo: the first call creates and opens the dialog, later ones only
// update it.
void PhotoMetadataWriteDialogs::showProgress(const photo_write_back::BatchProgress &progress)
{
    if (!m_page)
        return;
    if (!m_progress) {
        m_progress = new PhotoMetadataWriteProgressDialog(m_page);
        // Has to come before open(), as Qt does not apply a changed modality to a window that is
        // already visible. open() returns at once, so the batch goes on.
        m_progress->setWindowModality(Qt::WindowModal);
        m_progress->open();
    }
    // Outside the condition on purpose, so that the first call also fills the labels that were
    // created empty.
    m_progress->setProgress(progress);
}

// Does nothing if no progress was ever shown. Otherwise finish() must come first to lift the
// dialog's refusal to close, and the deletion is left to the event loop so that handlers still
// running on the dialog keep a valid object.
void PhotoMetadataWriteDialogs::closeProgress()
{
    if (m_progress) {
        m_progress->finish();
        m_progress->deleteLater();
    }
    // The dialog still exists until the event loop deletes it, so the pointer is cleared by hand.
    // Otherwise a showProgress call made before then would write into the finished dialog instead
    // of opening a new one.
    m_progress.clear();
}

// Returns before the user has read the report; whatever must follow belongs in the callback, which
// may be empty. Without a page the callback runs immediately, so the caller's sequence is not left
// hanging.
void PhotoMetadataWriteDialogs::showReport(const photo_write_back::BatchResult &result, std::function<void()> closed)
{
    if (!m_page) {
        if (closed)
            closed();
        return;
    }
    auto *dialog = new PhotoMetadataWriteReportDialog(result, m_page);
    // Nobody keeps a pointer to this dialog after the function returns, so it deletes itself when
    // closed.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    // finished is sent for Done and for Escape alike, so the callback does not depend on how the
    // report was dismissed.
    QObject::connect(dialog, &QDialog::finished, dialog, [closed = std::move(closed)](int) {
        if (closed)
            closed();
    });
    dialog->open();
}
