/*
 * Draws the trash dialog for removed photos or for duplicates, and puts the trash's questions and
 * dialogs on screen. The dialog holds no selection of its own: clicks go to the shared state
 * object, whose changed signal makes the dialog refresh its toolbar and build its rows again. Only
 * the thumbnails are kept between rebuilds. The prompts class opens the dialog without blocking
 * and reports back through callbacks when it has finished or a question is answered.
 */
#include "screens/trash/photo_trash_dialog.h"

#include "core/paths.h"
#include "screens/common/clickable_frame.h"
#include "screens/common/elided_text.h"
#include "screens/common/page_icons.h"
#include "screens/common/page_messages.h"
#include "screens/common/page_style.h"
#include "trash/photo_trash_dialog_state.h"
#include "vision/refused_photo.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// fromRgba keeps the alpha of the packed value, which the plain QColor constructor for a QRgb
// would drop.
const QColor kIvory = QColor::fromRgba(page_style::kIvory);
const QColor kGrey = QColor::fromRgba(page_style::kGreyBlue);
const QColor kGold = QColor::fromRgba(page_style::kGold);

// The trash file at 58 x 58, decoded small and cropped to fill; a null pixmap when it
// cannot be shown.
QPixmap thumbnailOf(const QString &path)
{
    // The decode size is about twice the final 58, which leaves the smooth scaling below some
    // detail to work with.
    const QImage image = refused_photo::decode(path, QSize(120, 120), Qt::KeepAspectRatioByExpanding);
    if (image.isNull())
        return {};
    QPixmap pixmap(58, 58);
    // A new pixmap has undefined content, so it is cleared before anything is painted on it.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The shorter side becomes 58 and the longer one is cut equally at both ends: a 180 x 120
    // image scales to 87 x 58, and the crop starts at x = (87 - 58) / 2 = 14.
    const QImage fill = image.scaled(58, 58, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    painter.drawImage(QPoint(0, 0), fill, QRect((fill.width() - 58) / 2, (fill.height() - 58) / 2, 58, 58));
    // Painting has to end before the pixmap is returned, as the painter would otherwise still be
    // active on it.
    painter.end();
    return pixmap;
}

// A null pixmap turns into a broken-image icon on a faint square of the same 58 x 58, so the texts
// of all rows stay aligned.
QLabel *thumbnailLabel(const QPixmap &pixmap, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setFixedSize(58, 58);
    label->setAlignment(Qt::AlignCenter);
    if (pixmap.isNull()) {
        label->setPixmap(pageIcon(PageIcon::BrokenImage, kGrey).pixmap(28, 28));
        label->setStyleSheet(QStringLiteral("background: rgba(255,255,255,0.05); border-radius: 4px;"));
    } else {
        label->setPixmap(pixmap);
    }
    return label;
}

QPushButton *button(const QString &text, QWidget *parent, std::optional<PageIcon> icon = std::nullopt)
{
    auto *b = new QPushButton(text, parent);
    if (icon)
        b->setIcon(pageIcon(*icon, kIvory));
    return b;
}

} // namespace

// The widgets are first made without their changing texts; the rebuild at the end fills them from
// the state. Everything rebuild touches must therefore exist before that call. The two kinds of
// trash share this constructor and differ by the photo flag.
PhotoTrashDialog::PhotoTrashDialog(std::shared_ptr<PhotoTrashDialogState> state, QWidget *parent)
    : QDialog(parent), m_state(std::move(state))
{
    const bool photo = m_state->isPhotoTrash();
    setObjectName(photo ? QStringLiteral("photoTrashDialog") : QStringLiteral("duplicateTrashDialog"));
    setWindowTitle(m_state->title());
    setFixedSize(860, 680);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(22, 18, 22, 18);
    column->setSpacing(12);

    // Header.
    auto *header = new QHBoxLayout;
    header->setSpacing(12);
    header->addWidget(page_style::iconLabel(photo ? PageIcon::Delete : PageIcon::SweepDelete, 28, kGold, this));
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(page_style::label(m_state->title(), 20, QFont::Bold, kIvory, false, this));
    // Left empty here because rebuild sets the text, as it does for the toolbar buttons below.
    m_subtitle = page_style::label(QString(), 13, QFont::Normal, kGrey, false, this);
    m_subtitle->setObjectName(QStringLiteral("trashSubtitle"));
    titles->addWidget(m_subtitle);
    header->addLayout(titles, 1);
    auto *close = new QToolButton(this);
    close->setObjectName(QStringLiteral("trashClose"));
    close->setIcon(pageIcon(PageIcon::Clear, kIvory));
    close->setIconSize(QSize(20, 20));
    close->setAutoRaise(true);
    close->setToolTip(QStringLiteral("Close"));
    connect(close, &QToolButton::clicked, this, &QDialog::reject);
    header->addWidget(close, 0, Qt::AlignTop);
    column->addLayout(header);

    // Toolbar.
    auto *toolbar = new QHBoxLayout;
    toolbar->setSpacing(10);
    m_all = new QCheckBox(this);
    m_all->setObjectName(QStringLiteral("trashSelectAllBox"));
    // Connected to clicked, not toggled: rebuild calls setChecked, which emits toggled but not
    // clicked, so a refresh cannot trigger another toggleAll.
    connect(m_all, &QCheckBox::clicked, this, [this] { m_state->toggleAll(); });
    toolbar->addWidget(m_all);
    m_selectAll = button(QString(), this);
    m_selectAll->setObjectName(QStringLiteral("trashSelectAll"));
    m_selectAll->setFlat(true);
    connect(m_selectAll, &QPushButton::clicked, this, [this] { m_state->toggleAll(); });
    toolbar->addWidget(m_selectAll);
    toolbar->addStretch(1);
    m_restore = button(QString(), this, PageIcon::Reset);
    m_restore->setObjectName(QStringLiteral("trashRestoreSelected"));
    connect(m_restore, &QPushButton::clicked, this, [this] { m_state->restoreSelected(); });
    toolbar->addWidget(m_restore);
    m_delete = button(QString(), this, PageIcon::Delete);
    m_delete->setObjectName(QStringLiteral("trashDeleteSelected"));
    connect(m_delete, &QPushButton::clicked, this, [this] { m_state->deleteSelected(); });
    toolbar->addWidget(m_delete);
    column->addLayout(toolbar);

    if (photo) {
        QLabel *note = page_style::label(
            QStringLiteral("Photos here were removed from their source folders. Restore returns them to the saved "
                           "original location. Permanent deletion cannot be undone."),
            13, QFont::Normal, kGrey, true, this);
        column->addWidget(note);
    }

    m_list = new QWidget;
    m_listLayout = new QVBoxLayout(m_list);
    m_listLayout->setContentsMargins(0, 0, 6, 0);
    // Photo rows touch and are parted by their bottom border, while duplicate rows are separate
    // bordered cards that need a gap.
    m_listLayout->setSpacing(photo ? 0 : 8);
    column->addWidget(page_style::scrollArea(m_list, this), 1);

    if (!photo) {
        auto *footer = new QHBoxLayout;
        footer->setSpacing(10);
        footer->addWidget(page_style::iconLabel(PageIcon::Shield, 18, kGold, this));
        footer->addWidget(
            page_style::label(QStringLiteral("Duplicate cleanup is recoverable until you choose Delete Permanently."),
                              13, QFont::Normal, kGrey, true, this),
            1);
        auto *done = button(QStringLiteral("Done"), this);
        done->setObjectName(QStringLiteral("trashDone"));
        done->setProperty("filled", true);
        // Done accepts and the close button rejects, but both end in the finished signal, which is
        // what showTrashDialog listens to.
        connect(done, &QPushButton::clicked, this, &QDialog::accept);
        footer->addWidget(done);
        column->addLayout(footer);
    }

    // The state is shared and may outlive the dialog. With this as the context object, Qt drops
    // both connections when the dialog is destroyed.
    connect(m_state.get(), &PhotoTrashDialogState::changed, this, &PhotoTrashDialog::rebuild);
    connect(m_state.get(), &PhotoTrashDialogState::message, this,
            [this](const QString &text) { page_messages::show(this, text, 4000); });
    rebuild();
}

// Builds one row for the current selection. A row is not updated afterwards; the next rebuild
// replaces it. The handlers pass the click on to the state and leave the redrawing to its changed
// signal.
QWidget *PhotoTrashDialog::entryRow(const PhotoTrashEntry &entry, QWidget *parent)
{
    const bool photo = m_state->isPhotoTrash();
    const bool selected = m_state->isSelected(entry.trashPath);
    auto *row = new ClickableFrame(parent);
    // The style sheets below select by this name, which keeps their background and border off the
    // row's child widgets.
    row->setObjectName(QStringLiteral("trashEntry"));
    const QString fill = selected ? QStringLiteral("rgba(201, 162, 74, 0.16)") : QStringLiteral("transparent");
    if (photo)
        row->setStyleSheet(
            QStringLiteral("#trashEntry { background: %1; border-bottom: 1px solid rgba(201,162,74,0.18); }")
                .arg(fill));
    else
        row->setStyleSheet(QStringLiteral("#trashEntry { background: %1; border: 1px solid rgba(201,162,74,%2); "
                                          "border-radius: 6px; }")
                               .arg(selected ? fill : QStringLiteral("rgba(255,255,255,0.03)"),
                                    selected ? QStringLiteral("0.6") : QStringLiteral("0.22")));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(10, 8, 10, 8);
    layout->setSpacing(12);
    auto *check = new QCheckBox(row);
    check->setChecked(selected);
    // A copy for the lambdas, which run long after this call, when the entry reference may no
    // longer be valid. The restore and delete handlers copy the whole entry for the same reason.
    const QString path = entry.trashPath;
    // A click on the box and a click elsewhere on the row do the same thing. The checkbox accepts
    // the mouse events it handles, so one click does not reach the row as well and toggle twice.
    connect(check, &QCheckBox::clicked, this, [this, path] { m_state->toggle(path); });
    connect(row, &ClickableFrame::clicked, this, [this, path] { m_state->toggle(path); });
    layout->addWidget(check);
    // Decoded once per dialog: a selection change rebuilds the rows, not the pictures.
    auto cached = m_thumbnails.find(entry.trashPath);
    // A failed decode is stored as a null pixmap too, so an unreadable file is not tried again at
    // each rebuild.
    if (cached == m_thumbnails.end())
        cached = m_thumbnails.insert(entry.trashPath, thumbnailOf(entry.trashPath));
    layout->addWidget(thumbnailLabel(*cached, row));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(3);
    texts->addWidget(new ElidedLabel(paths::fileName(entry.trashPath), 14, QFont::DemiBold, kIvory, 1, row));
    // Duplicates show the full original path when there is one; photos, and duplicates without a
    // path, use the state's own wording.
    const QString original = photo ? PhotoTrashDialogState::originalText(entry)
                                   : (entry.originalPath.isEmpty()
                                          ? PhotoTrashDialogState::originalText(entry)
                                          : QStringLiteral("Original: %1").arg(entry.originalPath));
    // The label is limited to two lines, so the tooltip carries the whole text.
    auto *where = new ElidedLabel(original, 12, QFont::Normal, kGrey, 2, row);
    where->setToolTip(original);
    texts->addWidget(where);
    layout->addLayout(texts, 1);
    auto *restore = button(QStringLiteral("Restore"), row);
    restore->setObjectName(QStringLiteral("trashRestore"));
    connect(restore, &QPushButton::clicked, this, [this, entry] { m_state->restoreOne(entry); });
    layout->addWidget(restore);
    if (photo) {
        auto *remove = button(QStringLiteral("Delete Permanently"), row);
        remove->setObjectName(QStringLiteral("trashDelete"));
        connect(remove, &QPushButton::clicked, this, [this, entry] { m_state->deleteOne(entry); });
        layout->addWidget(remove);
    } else {
        auto *remove = new QToolButton(row);
        remove->setObjectName(QStringLiteral("trashDelete"));
        remove->setIcon(pageIcon(PageIcon::Delete, kIvory));
        remove->setIconSize(QSize(20, 20));
        remove->setAutoRaise(true);
        remove->setToolTip(QStringLiteral("Delete permanently"));
        connect(remove, &QToolButton::clicked, this, [this, entry] { m_state->deleteOne(entry); });
        layout->addWidget(remove);
    }
    return row;
}

// Brings the whole dialog in line with the state: first the toolbar, then the list from scratch.
// It runs once at construction and then on each changed signal.
void PhotoTrashDialog::rebuild()
{
    const PhotoTrashDialogState &state = *m_state;
    const bool empty = state.entries().isEmpty();
    const bool any = !state.selection().isEmpty();
    m_subtitle->setText(state.subtitle());
    // A click has already flipped the box by itself; this puts it back to what the state says, for
    // instance when the selection did not end up complete.
    m_all->setChecked(state.allSelected());
    m_all->setEnabled(state.isPhotoTrash() || !empty);
    m_selectAll->setText(state.selectAllLabel());
    m_selectAll->setEnabled(!empty);
    m_restore->setText(state.restoreLabel());
    // Restore and delete act on the selection, so both are off while nothing is selected.
    m_restore->setEnabled(any);
    m_delete->setText(state.deleteLabel());
    m_delete->setEnabled(any);

    // takeAt hands over the layout item but not the widget in it, so the two are disposed of
    // separately. Stretch items have no widget.
    while (QLayoutItem *item = m_listLayout->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            widget->hide(); // it may still be painted until it is deleted
            // Deletion has to wait for the event loop: this may be running inside the click signal
            // of a button in the very row being removed.
            widget->deleteLater();
        }
        delete item;
    }
    if (empty) {
        QLabel *text = page_style::label(state.emptyText(), 15, QFont::Normal, kGrey, false, m_list);
        text->setObjectName(QStringLiteral("trashEmpty"));
        text->setAlignment(Qt::AlignCenter);
        // Equal stretches above and below hold the text in the vertical middle.
        m_listLayout->addStretch(1);
        m_listLayout->addWidget(text);
        m_listLayout->addStretch(1);
        return;
    }
    for (const PhotoTrashEntry &entry : state.entries())
        m_listLayout->addWidget(entryRow(entry, m_list));
    // The stretch takes up the spare height, so a short list stays at the top instead of spreading
    // out.
    m_listLayout->addStretch(1);
}

void PhotoTrashDialogPrompts::confirm(const Question &question, std::function<void(bool)> answer)
{
    page_style::Confirmation confirmation;
    confirmation.dialogName = QStringLiteral("photoTrashQuestion");
    confirmation.title = question.title;
    confirmation.text = question.text;
    confirmation.actionText = question.confirmLabel;
    confirmation.actionName = QStringLiteral("photoTrashConfirm");
    QWidget *parent = m_page;
    // With a trash dialog open, the question must belong to that dialog: parented to the page it
    // could end up behind the modal window or be blocked by it. The page is the parent when no
    // modal widget is active.
    if (QWidget *modal = QApplication::activeModalWidget())
        parent = modal;
    page_style::askConfirmation(parent, confirmation, std::move(answer));
}

// Returns at once; closed is called later, when the dialog finishes, whatever its result.
void PhotoTrashDialogPrompts::showTrashDialog(std::shared_ptr<PhotoTrashDialogState> dialog,
                                              std::function<void()> closed)
{
    // The page is held by a QPointer that turns null when the page is destroyed. The caller still
    // gets its callback, so it is not left waiting for a dialog that cannot appear.
    if (!m_page) {
        closed();
        return;
    }
    auto *window = new PhotoTrashDialog(std::move(dialog), m_page);
    // No one keeps the pointer, so the dialog deletes itself on closing, and with it its share of
    // the state.
    window->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(window, &QDialog::finished, window, [closed = std::move(closed)](int) { closed(); });
    window->open();
}
