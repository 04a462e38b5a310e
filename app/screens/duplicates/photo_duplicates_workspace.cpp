/*
 * Builds a scrollable page with one card of tappable rows that hand each tap to the gallery's
 * actions object. The constructor lays out the fixed parts once, keeps the card's layout in m_rows
 * and then calls refresh(). Rows come from refresh() alone, which empties the card and builds it
 * again from the counts in the shared state, using row() and divider(). Nothing here watches those
 * counts, so refresh() has to be called again after they change.
 */
#include "screens/duplicates/photo_duplicates_workspace.h"

#include "duplicates/photo_exact_review_state.h"
#include "screens/common/clickable_frame.h"
#include "screens/common/page_icons.h"
#include "screens/common/page_style.h"
#include "screens/photos/photo_gallery.h"
#include "screens/photos/photos_screen_state.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include <functional>

namespace {

const QColor kIvory = QColor::fromRgba(page_style::kIvory);
const QColor kGrey = QColor::fromRgba(page_style::kGreyBlue);
const QColor kGold = QColor::fromRgba(page_style::kGold);

// Builds one row whose name also prefixes its children's object names: "duplicatesTrash" yields
// "duplicatesTrashSubtitle" and "duplicatesTrashBadge". The right edge holds either the badge or,
// when badge is empty, a chevron. A badge holding 0 would still be drawn, so the caller has to
// pass nullopt to get the chevron.
QWidget *row(const QString &name, PageIcon icon, const QString &title, const QString &subtitle,
             std::optional<qint64> badge, std::function<void()> tapped, QWidget *parent)
{
    auto *frame = new ClickableFrame(parent);
    frame->setObjectName(name);
    frame->setCursor(Qt::PointingHandCursor);
    // The single arg() fills both %1 markers. Selecting by object name keeps the background and
    // hover tint on the frame itself instead of spreading them to the labels inside it.
    frame->setStyleSheet(
        QStringLiteral("#%1 { background: transparent; } #%1:hover { background: rgba(201,162,74,0.08); }").arg(name));
    auto *layout = new QHBoxLayout(frame);
    layout->setContentsMargins(16, 12, 16, 12);
    layout->setSpacing(14);
    layout->addWidget(page_style::iconLabel(icon, 24, kGold, frame));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(page_style::label(title, 15, QFont::Bold, kIvory, false, frame));
    QLabel *sub = page_style::label(subtitle, 13, QFont::Normal, kGrey, true, frame);
    sub->setObjectName(name + QStringLiteral("Subtitle"));
    texts->addWidget(sub);
    layout->addLayout(texts, 1);
    if (badge) {
        QLabel *count = page_style::label(QString::number(*badge), 13, QFont::Black, QColor(0x1B, 0x1B, 0x1B), false,
                                          frame);
        count->setObjectName(name + QStringLiteral("Badge"));
        count->setAlignment(Qt::AlignCenter);
        // The minimum keeps a one-digit count as wide as a pill; longer numbers can still widen
        // it.
        count->setMinimumWidth(28);
        count->setStyleSheet(
            QStringLiteral("background: %1; border-radius: 11px; padding: 2px 8px;").arg(kGold.name()));
        layout->addWidget(count);
    } else {
        QLabel *chevron = page_style::iconLabel(PageIcon::ChevronRight, 20, kGrey, frame);
        chevron->setObjectName(name + QStringLiteral("Chevron"));
        layout->addWidget(chevron);
    }
    // With the frame as context object, the connection and the stored callback go away when
    // refresh() deletes the row.
    QObject::connect(frame, &ClickableFrame::clicked, frame, std::move(tapped));
    return frame;
}

QFrame *divider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setStyleSheet(QStringLiteral("color: rgba(201,162,74,0.22);"));
    return line;
}

} // namespace

// Both references are kept for the widget's whole life, so the state and the gallery must outlive
// it.
PhotoDuplicatesWorkspace::PhotoDuplicatesWorkspace(PhotosScreenState &state, PhotoGallery &gallery, QWidget *parent)
    : QWidget(parent), m_state(state), m_gallery(gallery)
{
    setObjectName(QStringLiteral("photosDuplicatesWorkspace"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(14);
    auto *heading = new QHBoxLayout;
    heading->setSpacing(10);
    heading->addWidget(page_style::iconLabel(PageIcon::Review, 26, kGold, content));
    heading->addWidget(page_style::label(QStringLiteral("Duplicates"), 22, QFont::Bold, kIvory, false, content), 1);
    column->addLayout(heading);
    QFrame *card = page_style::card(content, 8);
    card->setObjectName(QStringLiteral("duplicatesCard"));
    // Has to be set before refresh() runs below, because refresh() uses it both to clear the card
    // and to find the card widget.
    m_rows = new QVBoxLayout(card);
    m_rows->setContentsMargins(0, 4, 0, 4);
    m_rows->setSpacing(0);
    column->addWidget(card);
    column->addStretch(1);
    outer->addWidget(page_style::scrollArea(content, this));
    refresh();
}

void PhotoDuplicatesWorkspace::refresh()
{
    // takeAt() returns null once the layout is empty, which ends the loop; on the first call it
    // ends at once. Taking an item only detaches it, so the widget and the layout item are each
    // disposed of separately.
    while (QLayoutItem *item = m_rows->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            // Deletion waits for the event loop, so a row may be replaced while its own click is
            // still being handled. Hiding it first keeps the old row from showing beside the new
            // ones until then.
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    QWidget *card = m_rows->parentWidget();
    PhotoGalleryActions &actions = m_gallery.actions();
    // Read once so that the subtitle and the badge below show the same number.
    const qint64 trash = m_state.counts.duplicateTrashCount;
    m_rows->addWidget(row(
        QStringLiteral("duplicatesPossible"), PageIcon::Review, QStringLiteral("Review Possible Duplicates"),
        duplicates_workspace::possibleSubtitle(m_state.counts.possibleDuplicateCount), std::nullopt,
        [&actions] { actions.findPossibleDuplicates(false); }, card));
    m_rows->addWidget(divider(card));
    // Calls the same action as the row above; only the true argument sets this scan apart.
    m_rows->addWidget(row(
        QStringLiteral("duplicatesVisual"), PageIcon::Layers, QStringLiteral("Visually Identical"),
        QStringLiteral("Review highest-confidence visual matches (not byte-identical)."), std::nullopt,
        [&actions] { actions.findPossibleDuplicates(true); }, card));
    m_rows->addWidget(divider(card));
    m_rows->addWidget(row(
        QStringLiteral("duplicatesExact"), PageIcon::Check, QStringLiteral("Exact Duplicates"),
        QStringLiteral("Find files that are exact duplicate copies."), std::nullopt,
        [&actions] { actions.findExactDuplicates(); }, card));
    m_rows->addWidget(divider(card));
    // A count of 3 gives a badge reading "3"; a count of 0 passes nullopt, so the row shows a
    // chevron.
    m_rows->addWidget(row(
        QStringLiteral("duplicatesTrash"), PageIcon::SweepDelete, QStringLiteral("Duplicate Trash"),
        duplicates_workspace::trashSubtitle(trash), trash >= 1 ? std::optional<qint64>(trash) : std::nullopt,
        [&actions] { actions.openDuplicateTrash(); }, card));
}
