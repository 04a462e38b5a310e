/*
 * Lists trashed videos and lets the user restore them or delete them for good, while the file work
 * itself is left to the two callbacks. Both operations follow the same path: the dialog goes busy,
 * the callback gets a copy of the entry, and its answer removes that entry on success, ends the
 * busy state and emits a message. The row widgets hold no state of their own: rebuild() makes them
 * anew from m_entries and m_busy after each change, so a button's index fits the list it was built
 * from.
 */
#include "screens/videos/video_trash_dialog.h"

#include "screens/common/page_style.h"
#include "screens/videos/video_thumbnail_view.h"
#include "theme/quenmoor_icons.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>

namespace {

const QColor kIvory = QColor::fromRgba(page_style::kIvory);
const QColor kGrey = QColor::fromRgba(page_style::kGreyBlue);

QString fileNameOf(const video_trash::Entry &entry)
{
    return QFileInfo(video_trash::member(entry, "trashPath")).fileName();
}

} // namespace

// Builds the frame that stays for the dialog's life and keeps pointers to the three parts that
// change: the count, the list layout and the Close button.
VideoTrashDialog::VideoTrashDialog(std::vector<video_trash::Entry> entries, Operation onRestore, Operation onDelete,
                                   QWidget *parent)
    : QDialog(parent), m_entries(std::move(entries)), m_onRestore(std::move(onRestore)), m_onDelete(std::move(onDelete))
{
    setObjectName(QStringLiteral("videoTrashDialog"));
    setWindowTitle(QStringLiteral("Video Trash"));
    resize(900, 600);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 20, 24, 20);
    outer->setSpacing(12);
    auto *title = new QHBoxLayout;
    title->addWidget(page_style::label(QStringLiteral("Video Trash"), 20, QFont::Bold, kIvory, false, this));
    title->addStretch(1);
    m_count = page_style::label(QString(), 13, QFont::DemiBold, QColor::fromRgba(page_style::kGold), false, this);
    m_count->setObjectName(QStringLiteral("videoTrashCount"));
    title->addWidget(m_count);
    outer->addLayout(title);
    auto *content = new QWidget(this);
    m_list = new QVBoxLayout(content);
    m_list->setContentsMargins(0, 0, 0, 0);
    m_list->setSpacing(0);
    QScrollArea *scroll = page_style::scrollArea(content, this);
    scroll->setWidgetResizable(true);
    outer->addWidget(scroll, 1);
    m_close = new QPushButton(QStringLiteral("Close"), this);
    m_close->setObjectName(QStringLiteral("videoTrashClose"));
    // Push buttons in a QDialog are auto-default unless told otherwise; this keeps Enter from
    // pressing Close.
    m_close->setAutoDefault(false);
    connect(m_close, &QPushButton::clicked, this, &QDialog::accept);
    outer->addLayout(page_style::dialogButtons(nullptr, m_close));
    // Has to come last, because it writes to m_count, m_list and m_close, which have no value
    // before the lines above.
    rebuild();
}

// Singular for exactly one entry: 0 gives "0 videos", 1 gives "1 video".
QString VideoTrashDialog::countText() const
{
    const int n = entryCount();
    return QStringLiteral("%1 %2").arg(n).arg(n == 1 ? QStringLiteral("video") : QStringLiteral("videos"));
}

// The buttons read m_busy only while they are being built, so a changed flag takes effect through
// a rebuild.
void VideoTrashDialog::setBusy(bool busy)
{
    m_busy = busy;
    rebuild();
}

void VideoTrashDialog::rebuild()
{
    m_count->setText(countText());
    m_close->setEnabled(!m_busy);
    // takeAt gives up ownership, so the item is deleted here. Its widget goes through deleteLater
    // because a rebuild can run inside the click of a button in that very row, by way of
    // restore(). The closing stretch has no widget, just an item.
    while (QLayoutItem *item = m_list->takeAt(0)) {
        if (QWidget *widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    QWidget *content = m_list->parentWidget();
    if (m_entries.empty()) {
        auto *empty = new QWidget(content);
        auto *column = new QVBoxLayout(empty);
        column->addStretch(1);
        auto *icon = new QLabel(empty);
        icon->setPixmap(pageIconPixmap(PageIcon::Delete, 48, kGrey, devicePixelRatioF()));
        icon->setAlignment(Qt::AlignCenter);
        column->addWidget(icon);
        QLabel *text = page_style::label(QStringLiteral("Video Trash is empty."), 15, QFont::Normal, kGrey, false,
                                         empty);
        text->setAlignment(Qt::AlignCenter);
        column->addWidget(text);
        column->addStretch(1);
        // The stretch of 1 gives this widget the full height, and its two inner stretches then
        // centre the icon and text in it.
        m_list->addWidget(empty, 1);
        return;
    }
    for (int i = 0; i < int(m_entries.size()); ++i) {
        const video_trash::Entry &entry = m_entries[size_t(i)];
        if (i > 0) {
            auto *divider = new QFrame(content);
            divider->setFixedHeight(1);
            divider->setStyleSheet(QStringLiteral("background: %1;").arg(page_style::css(page_style::gold(0.2))));
            m_list->addWidget(divider);
        }
        auto *row = new QFrame(content);
        row->setObjectName(QStringLiteral("videoTrashRow"));
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(4, 8, 4, 8);
        line->setSpacing(12);
        auto *picture = new VideoThumbnailView(video_trash::member(entry, "trashPath"), row);
        picture->setFixedSize(120, 68);
        line->addWidget(picture);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        // Created empty so that the text can be measured with the label's own font and cut to 460
        // pixels; the tool tip keeps the full name.
        QLabel *name = page_style::label(QString(), 14, QFont::DemiBold, kIvory, false, row);
        name->setText(name->fontMetrics().elidedText(fileNameOf(entry), Qt::ElideRight, 460));
        name->setToolTip(fileNameOf(entry));
        texts->addWidget(name);
        const QString original = video_trash::member(entry, "originalPath");
        QLabel *from = page_style::label(QStringLiteral("Original: ") + original, 12, QFont::Normal, kGrey, true, row);
        from->setToolTip(original);
        // Holds a long path to two lines: a line spacing of 15 gives a limit of 32 pixels.
        from->setMaximumHeight(from->fontMetrics().lineSpacing() * 2 + 2);
        texts->addWidget(from);
        line->addLayout(texts, 1);
        auto *restoreButton = new QPushButton(QStringLiteral("Restore"), row);
        restoreButton->setObjectName(QStringLiteral("videoTrashRestore"));
        restoreButton->setIcon(quenmoorIcons::icon(QStringLiteral("history"), kIvory, 16));
        restoreButton->setEnabled(!m_busy);
        // The index is captured by value and stays right because each change to m_entries is
        // followed by a rebuild.
        connect(restoreButton, &QPushButton::clicked, this, [this, i] { restore(i); });
        line->addWidget(restoreButton);
        auto *remove = new QPushButton(QStringLiteral("Delete Permanently"), row);
        remove->setObjectName(QStringLiteral("videoTrashDelete"));
        remove->setIcon(pageIcon(PageIcon::Delete, QColor(0xE2, 0x8A, 0x7A)));
        remove->setEnabled(!m_busy);
        connect(remove, &QPushButton::clicked, this, [this, i] { deletePermanently(i, false); });
        line->addWidget(remove);
        m_list->addWidget(row);
    }
    m_list->addStretch(1);
}

void VideoTrashDialog::restore(int index)
{
    if (m_busy || index < 0 || index >= entryCount())
        return;
    // A copy, not a reference: the answer may come later, and std::erase must not compare against
    // an element it is moving or removing.
    const video_trash::Entry entry = m_entries[size_t(index)];
    setBusy(true);
    // The dialog may be gone when the operation answers; the callback then does nothing.
    QPointer<VideoTrashDialog> self(this);
    m_onRestore(entry, [self, entry](bool ok) {
        if (!self)
            return;
        if (ok)
            std::erase(self->m_entries, entry);
        // Comes after the erase, since it rebuilds the rows from m_entries and enables the buttons
        // again. After a failure the row comes back unchanged.
        self->setBusy(false);
        emit self->message(ok ? QStringLiteral("Video restored to its original folder.")
                              : QStringLiteral("Could not restore video."));
    });
}

// The row buttons pass false and get a question first; true starts the deletion at once.
void VideoTrashDialog::deletePermanently(int index, bool confirmed)
{
    if (m_busy || index < 0 || index >= entryCount())
        return;
    const video_trash::Entry entry = m_entries[size_t(index)];
    QPointer<VideoTrashDialog> self(this);
    // Shared by the confirmed and the asked path. The busy state begins in here, so answering no
    // leaves the list and its buttons as they were.
    const auto run = [self, entry] {
        if (!self)
            return;
        self->setBusy(true);
        self->m_onDelete(entry, [self, entry](bool ok) {
            if (!self)
                return;
            if (ok)
                std::erase(self->m_entries, entry);
            self->setBusy(false);
            emit self->message(ok ? QStringLiteral("Video permanently deleted.")
                                  : QStringLiteral("Could not delete video."));
        });
    };
    if (confirmed) {
        run();
        return;
    }
    // An entry without a usable trash path has an empty file name; the question then speaks of
    // "video".
    const QString name = fileNameOf(entry).isEmpty() ? QStringLiteral("video") : fileNameOf(entry);
    page_style::askConfirmation(
        this,
        {QStringLiteral("videoTrashDeleteConfirm"), QStringLiteral("Delete Video Permanently?"),
         name + QStringLiteral(" will be permanently deleted from this computer. This cannot be undone."),
         QStringLiteral("Delete Permanently"), QStringLiteral("videoTrashDeleteConfirmButton")},
        [run](bool yes) {
            if (yes)
                run();
        });
}
