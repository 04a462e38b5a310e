/*
 * Shows a busy dialog while duplicates are being checked, and a second dialog in which the user
 * picks the copy to keep in each set of identical videos. The choices are pairs of set index and
 * copy index into m_sets; a set without a pair is unreviewed and loses nothing. A click on a copy
 * goes through chooseCopy, which changes the pairs and has rebuild draw the cards anew from them.
 * Moving asks first, then hands the copies not kept to the callback, and m_moving holds off new
 * choices until the callback reports how many were moved.
 */
#include "screens/videos/video_duplicate_dialogs.h"

#include "screens/common/clickable_frame.h"
#include "screens/common/flow_grid.h"
#include "screens/common/page_style.h"
#include "screens/videos/video_duplicates.h"
#include "screens/videos/video_thumbnail_view.h"
#include "theme/quenmoor_icons.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

const QColor kIvory = QColor::fromRgba(page_style::kIvory);
const QColor kGrey = QColor::fromRgba(page_style::kGreyBlue);
// These two colour the border, icon and status text of a copy alike, so the three cannot disagree.
const QColor kKeep(0x8F, 0xCB, 0x78);
const QColor kRemove(0xE2, 0x8A, 0x7A);

} // namespace

VideoDuplicateScanningDialog::VideoDuplicateScanningDialog(std::function<void()> onCancel, QWidget *parent)
    : QDialog(parent), m_onCancel(std::move(onCancel))
{
    setObjectName(QStringLiteral("videoDuplicateScanningDialog"));
    setWindowTitle(QStringLiteral("Checking Video Duplicates"));
    setModal(true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(22, 18, 22, 18);
    layout->setSpacing(12);
    layout->addWidget(
        page_style::label(QStringLiteral("Checking Video Duplicates"), 18, QFont::Bold, kIvory, false, this));
    auto *bar = new QProgressBar(this);
    // A range of 0 to 0 makes the bar a moving busy indicator, as no share of the work is known
    // here.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedWidth(440);
    layout->addWidget(bar);
    QLabel *text = page_style::label(QStringLiteral("Sampling same-size videos first. Only likely matches receive a "
                                                    "full byte-for-byte verification."),
                                     13, QFont::Normal, kGrey, true, this);
    text->setFixedWidth(440);
    layout->addWidget(text);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("videoDuplicateCancel"));
    m_cancel->setAutoDefault(false);
    // The button itself does not close the dialog; it asks for the stop and then stays disabled,
    // so the request is sent once. The callback must not destroy the dialog on the spot, because
    // the button is still changed after it returns.
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        if (m_onCancel)
            m_onCancel();
        m_cancel->setText(QStringLiteral("Cancelling…"));
        m_cancel->setEnabled(false);
    });
    layout->addLayout(page_style::dialogButtons(nullptr, m_cancel));
}

ExactVideoDuplicatesDialog::ExactVideoDuplicatesDialog(QList<QList<VideoFile>> sets, MoveToTrash onMoveToTrash,
                                                       QWidget *parent)
    : QDialog(parent), m_sets(std::move(sets)), m_onMoveToTrash(std::move(onMoveToTrash))
{
    setObjectName(QStringLiteral("exactVideoDuplicatesDialog"));
    setWindowTitle(QStringLiteral("Exact Video Duplicates"));
    resize(1400, 760);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(16, 16, 16, 16);
    outer->setSpacing(10);
    auto *title = new QHBoxLayout;
    title->addWidget(page_style::label(QStringLiteral("Exact Video Duplicates"), 20, QFont::Bold, kIvory, false, this));
    title->addStretch(1);
    m_reviewed = page_style::label(QString(), 13, QFont::DemiBold, QColor::fromRgba(page_style::kGold), false, this);
    m_reviewed->setObjectName(QStringLiteral("duplicatesReviewed"));
    title->addWidget(m_reviewed);
    outer->addLayout(title);
    outer->addWidget(page_style::label(
        QStringLiteral("All sets passed full byte-for-byte verification. Click the copy to KEEP; its identical copy is "
                       "marked REMOVE. Click KEEP again or use Clear choice to reset a set. Nothing is deleted yet."),
        13, QFont::Normal, kGrey, true, this));
    auto *holder = new QWidget(this);
    m_holder = new QVBoxLayout(holder);
    m_holder->setContentsMargins(0, 0, 0, 0);
    // The stretch stays last in the layout and rebuild inserts the grid at position 0, so a few
    // sets sit at the top instead of spreading out.
    m_holder->addStretch(1);
    QScrollArea *scroll = page_style::scrollArea(holder, this);
    scroll->setWidgetResizable(true);
    outer->addWidget(scroll, 1);
    m_close = new QPushButton(QStringLiteral("Close"), this);
    m_close->setAutoDefault(false);
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);
    m_move = new QPushButton(this);
    m_move->setObjectName(QStringLiteral("duplicatesMove"));
    m_move->setProperty("buttonStyle", "filled");
    m_move->setAutoDefault(false);
    connect(m_move, &QPushButton::clicked, this, [this] { moveReviewedRemovals(false); });
    outer->addLayout(page_style::dialogButtons(m_close, m_move));
    // Must come last: rebuild writes to the label, both buttons and the holder layout made above,
    // and gives the move button its first text.
    rebuild();
}

// Returns -1 for a set without a choice, which cannot clash with a copy index as those start at 0.
// The first match is enough, since chooseCopy adds a pair only when the set has none.
int ExactVideoDuplicatesDialog::keptCopy(int set) const
{
    for (const auto &[index, copy] : m_keptCopyBySet) {
        if (index == set)
            return copy;
    }
    return -1;
}

// Clicking the kept copy again takes the choice back, and clicking another copy replaces it. With
// copy 0 kept, a click on copy 2 turns the pair (set, 0) into (set, 2), and a second click on copy
// 2 removes it. Clicks during a move are ignored.
void ExactVideoDuplicatesDialog::chooseCopy(int set, int copy)
{
    if (m_moving)
        return;
    const int kept = keptCopy(set);
    if (kept == copy) {
        clearChoice(set);
        return;
    }
    if (kept >= 0) {
        for (auto &entry : m_keptCopyBySet) {
            if (entry.first == set)
                entry.second = copy;
        }
    } else {
        m_keptCopyBySet.append({set, copy});
    }
    rebuild();
}

void ExactVideoDuplicatesDialog::clearChoice(int set)
{
    m_keptCopyBySet.removeIf([set](const std::pair<int, int> &entry) { return entry.first == set; });
    rebuild();
}

// Skips the kept index of each reviewed set, so one copy per set stays out of the list: in a set
// of three with copy 1 kept, copies 0 and 2 are returned. Sets come in the order they were first
// chosen, not in display order.
QList<VideoFile> ExactVideoDuplicatesDialog::removalCopies() const
{
    QList<VideoFile> copies;
    for (const auto &[set, kept] : m_keptCopyBySet) {
        for (int i = 0; i < m_sets.at(set).size(); ++i) {
            if (i != kept)
                copies << m_sets.at(set).at(i);
        }
    }
    return copies;
}

QString ExactVideoDuplicatesDialog::moveButtonText() const
{
    if (m_keptCopyBySet.isEmpty())
        return QStringLiteral("Review Copies First");
    // Counts files, not sets: one reviewed set of two and one of three give 1 + 2, so the button
    // shows 3.
    return QStringLiteral("Move REMOVE Copies (%1)").arg(removalCopies().size());
}

// Reads the date from disk at each call and gives it in local time, with month and day padded to
// two digits, such as 2024-03-07. A file that is gone or has no valid time gives "Unknown".
QString ExactVideoDuplicatesDialog::modifiedText(const VideoFile &video)
{
    const QFileInfo info(video.path);
    const QDateTime modified = info.exists() ? info.lastModified() : QDateTime();
    if (!modified.isValid())
        return QStringLiteral("Unknown");
    const QDate date = modified.toLocalTime().date();
    return QStringLiteral("%1-%2-%3")
        .arg(date.year())
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.day(), 2, 10, QLatin1Char('0'));
}

// Without confirmation this only asks, and the move runs on a yes. The list is taken before the
// question, so the number shown and the files moved agree. Both the answer and the end of the move
// may come after the dialog is gone, hence the guarded pointer checked in each callback.
void ExactVideoDuplicatesDialog::moveReviewedRemovals(bool confirmed)
{
    if (m_moving || m_keptCopyBySet.isEmpty())
        return;
    const QList<VideoFile> copies = removalCopies();
    QPointer<ExactVideoDuplicatesDialog> self(this);
    const auto run = [self, copies] {
        if (!self)
            return;
        // Set and drawn before the work is handed over, so the buttons are already disabled when
        // it starts. The callback has to be called in the end, as nothing else here resets the
        // flag.
        self->m_moving = true;
        self->rebuild();
        self->m_onMoveToTrash(copies, [self](int moved) {
            if (!self)
                return;
            self->m_moving = false;
            self->rebuild();
            emit self->message(QStringLiteral("Moved %1 %2 to Video Trash.")
                                   .arg(moved)
                                   .arg(moved == 1 ? QStringLiteral("video") : QStringLiteral("videos")));
            // With nothing moved the dialog stays open and the choices remain, so the user can try
            // again.
            if (moved > 0)
                self->accept();
        });
    };
    if (confirmed) {
        run();
        return;
    }
    const int n = int(copies.size());
    page_style::askConfirmation(
        this,
        {QStringLiteral("duplicatesMoveConfirm"), QStringLiteral("Move Selected Copies to Video Trash?"),
         QStringLiteral("%1 exact duplicate %2 will be physically moved to Keldmark Veyra Video Trash.\n\nThey can be "
                        "restored later. Permanent deletion is only available from Video Trash.")
             .arg(n)
             .arg(n == 1 ? QStringLiteral("copy") : QStringLiteral("copies")),
         QStringLiteral("Move to Video Trash"), QStringLiteral("duplicatesMoveConfirmButton"), 420},
        [run](bool yes) {
            if (yes)
                run();
        });
}

void ExactVideoDuplicatesDialog::rebuild()
{
    m_reviewed->setText(QStringLiteral("%1 of %2 reviewed").arg(reviewedCount()).arg(m_sets.size()));
    m_close->setEnabled(!m_moving);
    m_move->setText(moveButtonText());
    m_move->setEnabled(!m_moving && !m_keptCopyBySet.isEmpty());
    m_move->setIcon(m_moving ? QIcon() : pageIcon(PageIcon::Delete, QColor::fromRgba(quenmoor::kOnGold)));
    // A new grid in place of the old one, which goes once the click that changed the
    // choice has been handled (its card is still on the stack).
    QWidget *holder = m_holder->parentWidget();
    auto *grid = new FlowGrid(
        10, [](int width) { return width >= 1100 ? 2 : 1; }, holder);
    for (int set = 0; set < m_sets.size(); ++set)
        grid->addWidget(setCard(set, grid));
    if (m_grid) {
        // Deletion waits for the event loop, so the old grid is taken out of the layout and hidden
        // at once; otherwise it would show together with the new one until then.
        m_holder->removeWidget(m_grid);
        m_grid->hide();
        m_grid->deleteLater();
    }
    m_holder->insertWidget(0, grid);
    m_grid = grid;
}

QWidget *ExactVideoDuplicatesDialog::setCard(int set, QWidget *parent)
{
    QFrame *card = page_style::card(parent, 6);
    auto *layout = new QVBoxLayout(card);
    layout->setContentsMargins(12, 10, 12, 12);
    layout->setSpacing(8);
    auto *header = new QHBoxLayout;
    header->addWidget(
        page_style::label(QStringLiteral("Duplicate set %1").arg(set + 1), 15, QFont::Bold, kIvory, false, card));
    header->addStretch(1);
    // The button is disabled during a move because clearChoice does not test m_moving itself.
    if (keptCopy(set) >= 0) {
        auto *clear = new QPushButton(QStringLiteral("Clear choice"), card);
        clear->setObjectName(QStringLiteral("duplicatesClear"));
        clear->setEnabled(!m_moving);
        clear->setAutoDefault(false);
        connect(clear, &QPushButton::clicked, this, [this, set] { clearChoice(set); });
        header->addWidget(clear);
    }
    layout->addLayout(header);
    // The set must not be empty, as its first copy supplies the size shown for all of them.
    const QList<VideoFile> &copies = m_sets.at(set);
    layout->addWidget(page_style::label(
        QStringLiteral("%1 copies • %2").arg(copies.size()).arg(video_duplicates::sizeText(copies.first().size)), 12,
        QFont::Normal, kGrey, false, card));
    // A pair always stands side by side. Larger sets get one column per 215 pixels, the fixed card
    // width of 205 plus 10: a width of 900 gives 4 columns, and one below 215 still gives 1.
    auto *copiesGrid = new FlowGrid(
        10, [n = copies.size()](int width) { return n == 2 ? 2 : qMax(1, width / 215); }, card);
    for (int i = 0; i < copies.size(); ++i)
        copiesGrid->addWidget(copyCard(copies.at(i), set, i, copiesGrid));
    layout->addWidget(copiesGrid);
    return card;
}

QWidget *ExactVideoDuplicatesDialog::copyCard(const VideoFile &video, int set, int copy, QWidget *parent)
{
    const int kept = keptCopy(set);
    const bool reviewed = kept >= 0;
    // In a set without a choice kept is -1 and matches no copy, so reviewed has to be tested
    // before keep is used to tell KEEP from REMOVE.
    const bool keep = kept == copy;
    auto *card = new ClickableFrame(parent);
    card->setObjectName(QStringLiteral("duplicateCopy"));
    card->setProperty("status", reviewed ? (keep ? "keep" : "remove") : "none");
    const QColor border = reviewed ? (keep ? kKeep : kRemove) : page_style::gold(0.2);
    card->setStyleSheet(QStringLiteral("#duplicateCopy { border: %1px solid %2; border-radius: 6px; background: %3; }")
                            .arg(reviewed ? QStringLiteral("2.5") : QStringLiteral("1"), page_style::css(border),
                                 page_style::css(page_style::role(quenmoor::kPanel))));
    // Cards of a pair may grow with their column and get the taller picture below; the others keep
    // the width that the column count in setCard is based on.
    if (m_sets.at(set).size() != 2)
        card->setFixedWidth(205);
    auto *layout = new QVBoxLayout(card);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(4);
    auto *picture = new VideoThumbnailView(video.path, card);
    picture->setMinimumHeight(90);
    picture->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    picture->setFixedHeight(m_sets.at(set).size() == 2 ? 190 : 106);
    layout->addWidget(picture);
    auto *status = new QHBoxLayout;
    status->setSpacing(6);
    auto *icon = new QLabel(card);
    QString statusText;
    QColor statusColor;
    if (!reviewed) {
        icon->setPixmap(quenmoorIcons::pixmap(QStringLiteral("circle_empty"), kGrey, 16, devicePixelRatioF()));
        statusText = QStringLiteral("Choose to keep");
        statusColor = kGrey;
    } else if (keep) {
        icon->setPixmap(quenmoorIcons::pixmap(QStringLiteral("check_circle"), kKeep, 16, devicePixelRatioF()));
        statusText = QStringLiteral("KEEP");
        statusColor = kKeep;
    } else {
        icon->setPixmap(pageIconPixmap(PageIcon::Delete, 16, kRemove, devicePixelRatioF()));
        statusText = QStringLiteral("REMOVE");
        statusColor = kRemove;
    }
    status->addWidget(icon);
    status->addWidget(page_style::label(statusText, 13, QFont::Bold, statusColor, false, card));
    status->addStretch(1);
    layout->addLayout(status);
    // The label is made empty first so that its own font measures the name, which is cut at 560
    // pixels; the tooltip has it in full.
    QLabel *name = page_style::label(QString(), 13, QFont::DemiBold, kIvory, false, card);
    name->setText(name->fontMetrics().elidedText(video.name, Qt::ElideRight, 560));
    name->setToolTip(video.name);
    layout->addWidget(name);
    QLabel *folder = page_style::label(QDir::toNativeSeparators(QFileInfo(video.path).path()), 11, QFont::Normal, kGrey,
                                       true, card);
    folder->setToolTip(video.path);
    // Leaves room for two lines of a wrapped path, so long folders do not stretch the card; the
    // tooltip gives the full path.
    folder->setMaximumHeight(folder->fontMetrics().lineSpacing() * 2 + 2);
    layout->addWidget(folder);
    layout->addWidget(
        page_style::label(video_duplicates::sizeText(video.size) + QStringLiteral(" • ") + modifiedText(video), 11,
                          QFont::Normal, kGrey, false, card));
    connect(card, &ClickableFrame::clicked, this, [this, set, copy] { chooseCopy(set, copy); });
    return card;
}
