/*
 * Builds the modal dialogs in which a user picks a place name and a batch size, watches a preview
 * being read, and approves or undoes a batch. The choice dialog copies its model, notes the
 * pressed button in m_action and yields name key, size and action after exec() has returned. The
 * two yes/no questions share one helper, which takes its title row and margins from the same
 * function as the choice dialog. The progress window is state kept between calls: the first report
 * creates it, later ones update it, and the end of the preview or the owner's destructor removes
 * it.
 */
#include "screens/locations/photo_location_recovery_dialogs.h"

#include "screens/common/page_style.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QProgressDialog>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const QColor kIvory = QColor::fromRgba(page_style::kIvory);
const QColor kGrey = QColor::fromRgba(page_style::kGreyBlue);
constexpr int kDialogWidth = 520;

QString fieldStyle()
{
    return QStringLiteral("QComboBox { border: 1px solid %1; border-radius: 4px; padding: 6px 8px; }")
        .arg(page_style::css(page_style::gold(0.55)));
}

// Installs the layout on the dialog, which then owns it, so callers just add rows below the title.
// A positive width is fixed; 0 leaves the dialog free to follow its content.
QVBoxLayout *frame(QDialog *dialog, const QString &name, const QString &title, int width)
{
    dialog->setObjectName(name);
    dialog->setWindowTitle(title);
    if (width > 0)
        dialog->setFixedWidth(width);
    auto *layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(22, 18, 22, 18);
    layout->setSpacing(10);
    layout->addWidget(page_style::label(title, 18, QFont::Bold, kIvory, false, dialog));
    return layout;
}

// A question with plain text and "Cancel" and the action; true only for the action.
bool ask(QWidget *parent, const QString &name, const QString &title, const QString &text, const QString &actionText,
         const QString &actionName)
{
    if (!parent)
        return false;
    QDialog dialog(parent);
    // No fixed width: the dialog takes the height its wrapped text needs at this width.
    QVBoxLayout *layout = frame(&dialog, name, title, 0);
    QLabel *body = page_style::label(text, 13, QFont::Normal, kGrey, true, &dialog);
    // Pins the format, so characters in the text that look like markup are shown as written
    // instead of being rendered.
    body->setTextFormat(Qt::PlainText);
    body->setMinimumWidth(460);
    layout->addWidget(body);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), &dialog);
    auto *action = new QPushButton(actionText, &dialog);
    action->setObjectName(actionName);
    action->setProperty("filled", true);
    // Without auto-default, Enter pressed elsewhere in the dialog triggers neither button, so the
    // action needs a deliberate press.
    cancel->setAutoDefault(false);
    action->setAutoDefault(false);
    QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    QObject::connect(action, &QPushButton::clicked, &dialog, &QDialog::accept);
    layout->addSpacing(6);
    layout->addLayout(page_style::dialogButtons(cancel, action));
    // Escape and closing the window end in Rejected as well, so they count as Cancel.
    return dialog.exec() == QDialog::Accepted;
}

} // namespace

PhotoLocationRecoveryChoiceDialog::PhotoLocationRecoveryChoiceDialog(
    const PhotoLocationRecoveryPrompts::ChoiceModel &model, QWidget *parent)
    : QDialog(parent), m_model(model)
{
    QVBoxLayout *layout = frame(this, QStringLiteral("locationRecoveryDialog"),
                                QStringLiteral("Build 235 — Location recovery"), kDialogWidth);
    // Without names the combo box is not created. The null m_names then makes refresh() and
    // choice() work with an empty key, which keeps Preview disabled, while Undo can still be used.
    if (m_model.names.isEmpty()) {
        layout->addWidget(page_style::label(QStringLiteral("No assigned place names found in this photo library."), 13,
                                            QFont::Normal, kGrey, true, this));
    } else {
        m_names = new QComboBox(this);
        m_names->setObjectName(QStringLiteral("locationRecoveryNames"));
        m_names->setStyleSheet(fieldStyle());
        const QFontMetrics metrics(m_names->font());
        for (const photo_location_recovery::PlaceName &name : m_model.names) {
            const QString entry = QStringLiteral("%1 (%2 photos)").arg(name.label).arg(name.photos);
            // The entry is cut to 520 - 90 = 430 pixels. The margins of 22 on both sides leave
            // 476, so 46 remain for the box's padding and arrow. The full text goes into the tool
            // tip, and the key travels as item data because the shown text may be cut.
            m_names->addItem(metrics.elidedText(entry, Qt::ElideRight, kDialogWidth - 90), name.key);
            m_names->setItemData(m_names->count() - 1, page_style::plainToolTip(entry), Qt::ToolTipRole);
        }
        layout->addWidget(m_names);
    }
    m_matching = page_style::label(QString(), 13, QFont::Normal, kIvory, true, this);
    m_matching->setObjectName(QStringLiteral("locationRecoveryMatching"));
    layout->addWidget(m_matching);
    QLabel *undoable = page_style::label(
        QStringLiteral("%1 recovery batches available to undo.").arg(m_model.undoBatches), 13, QFont::Normal, kGrey,
        true, this);
    undoable->setObjectName(QStringLiteral("locationRecoveryUndoCount"));
    layout->addWidget(undoable);
    m_sizes = new QComboBox(this);
    m_sizes->setObjectName(QStringLiteral("locationRecoverySizes"));
    m_sizes->setStyleSheet(fieldStyle());
    // The number is stored beside the text, so choice() reads it back without parsing the label.
    for (const int size : photo_location_recovery::kBatchSizes)
        m_sizes->addItem(QStringLiteral("Next %1 photos").arg(size), size);
    layout->addWidget(m_sizes);
    layout->addWidget(page_style::label(QStringLiteral("Preview reads original files. Apply is atomic: catalog, map "
                                                       "assignments, history and Undo are committed together. "
                                                       "Original image files are never edited."),
                                        12, QFont::Normal, kGrey, true, this));

    auto *cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_undo = new QPushButton(QStringLiteral("Undo last batch"), this);
    m_undo->setObjectName(QStringLiteral("locationRecoveryUndo"));
    // Undo depends on the number of batches alone, not on the chosen name, so refresh() leaves
    // this button as it is.
    m_undo->setEnabled(m_model.undoBatches > 0);
    m_preview = new QPushButton(QStringLiteral("Preview batch"), this);
    m_preview->setObjectName(QStringLiteral("locationRecoveryPreview"));
    m_preview->setProperty("filled", true);
    for (QPushButton *button : {cancel, m_undo, m_preview})
        button->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // The action is noted before accept() ends exec(), so choice() finds it afterwards.
    connect(m_undo, &QPushButton::clicked, this, [this] {
        m_action = PhotoLocationRecoveryPrompts::Action::Undo;
        accept();
    });
    connect(m_preview, &QPushButton::clicked, this, [this] {
        m_action = PhotoLocationRecoveryPrompts::Action::Preview;
        accept();
    });
    layout->addSpacing(6);
    layout->addLayout(page_style::dialogButtons(cancel, m_preview, m_undo));
    // Connected after the box was filled: the first added item changes the current index, and
    // refresh() would then use m_matching and m_preview before they exist.
    if (m_names)
        connect(m_names, &QComboBox::currentIndexChanged, this, &PhotoLocationRecoveryChoiceDialog::refresh);
    // No signal has reached refresh() so far, so the first count and the state of Preview are set
    // by this call.
    refresh();
}

// Looks up the count for the selected key and enables Preview only when it is above 0. An empty
// key, or a model without a matchingCount function, gives 0 instead of a call.
void PhotoLocationRecoveryChoiceDialog::refresh()
{
    const QString key = m_names ? m_names->currentData().toString() : QString();
    const int matching = key.isEmpty() || !m_model.matchingCount ? 0 : m_model.matchingCount(key);
    m_matching->setText(QStringLiteral("%1 matching photos (including confirmed).").arg(matching));
    m_preview->setEnabled(matching > 0);
}

// Reads the widgets, so it has to run while the dialog still exists. Key and batch size are filled
// in after a cancel too; a caller must look at the action first.
PhotoLocationRecoveryPrompts::Choice PhotoLocationRecoveryChoiceDialog::choice() const
{
    PhotoLocationRecoveryPrompts::Choice choice;
    choice.action = result() == QDialog::Accepted ? m_action : PhotoLocationRecoveryPrompts::Action::Cancel;
    choice.key = m_names ? m_names->currentData().toString() : QString();
    choice.batchSize = m_sizes->currentData().toInt();
    return choice;
}

// If the page has already destroyed the window as its child, the QPointer is null and the delete
// does nothing.
PhotoLocationRecoveryDialogs::~PhotoLocationRecoveryDialogs()
{
    delete m_progress.data();
}

PhotoLocationRecoveryPrompts::Choice PhotoLocationRecoveryDialogs::choose(const ChoiceModel &model)
{
    // With the page gone there is nothing to be modal over, so a default Choice is returned and no
    // dialog appears.
    if (!m_page)
        return {};
    PhotoLocationRecoveryChoiceDialog dialog(model, m_page);
    dialog.exec();
    return dialog.choice();
}

void PhotoLocationRecoveryDialogs::previewProgress(int done, int total)
{
    if (!m_page)
        return;
    if (!m_progress) {
        m_progress = new QProgressDialog(m_page);
        m_progress->setObjectName(QStringLiteral("locationRecoveryProgress"));
        m_progress->setWindowTitle(QStringLiteral("Reading original files"));
        m_progress->setCancelButton(nullptr);
        m_progress->setWindowModality(Qt::WindowModal);
        // Qt by default holds a progress window back for jobs it expects to be short; 0 removes
        // that delay.
        m_progress->setMinimumDuration(0);
        // With either setting on, reaching the maximum would reset or hide the window. It is left
        // for previewFinished() to remove.
        m_progress->setAutoClose(false);
        m_progress->setAutoReset(false);
    }
    // The maximum is at least 1, because a range of 0 to 0 would turn the bar into a busy
    // indicator. A report of 0 of 0 shows an empty bar, and 12 of 10 is capped at 10; the label
    // keeps the reported numbers.
    m_progress->setMaximum(std::max(total, 1));
    // On a modal progress dialog setValue() also processes pending events, which lets the window
    // repaint before the caller returns to the event loop.
    m_progress->setValue(std::min(done, std::max(total, 1)));
    m_progress->setLabelText(QStringLiteral("Reading GPS from original files: %1 of %2").arg(done).arg(total));
}

void PhotoLocationRecoveryDialogs::previewFinished()
{
    // deleteLater() keeps the object alive until the event loop is reached again. The pointer is
    // cleared at once, so the next progress report builds a new window instead of reusing the
    // dying one.
    if (m_progress)
        m_progress->deleteLater();
    m_progress.clear();
}

// Returns just the answer and applies nothing itself. Without a page the answer is false, so a
// batch is not approved unseen.
bool PhotoLocationRecoveryDialogs::reviewPreview(const QString &text)
{
    return ask(m_page, QStringLiteral("locationRecoveryReview"), QStringLiteral("Review recovery preview"), text,
               QStringLiteral("Apply this batch"), QStringLiteral("locationRecoveryApply"));
}

// Works as reviewPreview() does: true means the button was pressed, and the undo itself is left to
// the caller.
bool PhotoLocationRecoveryDialogs::confirmUndo(const QString &text)
{
    return ask(m_page, QStringLiteral("locationRecoveryUndoDialog"), QStringLiteral("Undo last recovery batch?"), text,
               QStringLiteral("Undo batch"), QStringLiteral("locationRecoveryUndoBatch"));
}
