/*
 * Draws the folder tree and the breadcrumb bar as plain widgets built from the gallery's folder
 * model. Both empty their layout and build it anew; the tree first compares the new nodes with
 * those it last drew and may skip the work. Clicks do not alter the widgets directly: they call
 * the navigation object, which changes the page state and asks for a rebuild, and the hosts then
 * hand the new state back through setRoots() or refresh(). The gallery must outlive both widgets,
 * since their click handlers keep a pointer to its navigation object.
 */
#include "screens/photos/photo_folder_tree_view.h"

#include "screens/common/clickable_frame.h"
#include "screens/common/elided_text.h"
#include "screens/common/page_style.h"
#include "screens/photos/photo_gallery.h"
#include "screens/photos/photos_screen_state.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QColor kIvory = QColor::fromRgba(page_style::kIvory);
const QColor kGrey = QColor::fromRgba(page_style::kGreyBlue);
const QColor kGold = QColor::fromRgba(page_style::kGold);

// Empties a layout whose widgets may be running the click that caused the refresh: they
// go once control is back in the event loop.
void clearLayout(QLayout *layout)
{
    // takeAt() hands the item over to the caller, so the item is deleted here separately from its
    // widget. Stretch items have no widget and are just deleted.
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            // Hidden at once because deleteLater() leaves the widget alive for a while, and it
            // would otherwise show beside its replacements.
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
}

} // namespace

PhotoFolderTreeView::PhotoFolderTreeView(PhotosScreenState &state, PhotoGallery &gallery, QWidget *parent)
    : QWidget(parent), m_state(state), m_gallery(gallery)
{
    setObjectName(QStringLiteral("photoFolderTree"));
    m_list = new QVBoxLayout(this);
    m_list->setContentsMargins(0, 0, 0, 0);
    m_list->setSpacing(6);
}

void PhotoFolderTreeView::setRoots(const QList<PhotoFolder> &roots)
{
    QList<PhotoFolderNavigation::TreeNode> nodes = m_gallery.folders().treeNodes(roots);
    const bool selecting = m_state.view.selectionMode;
    // The selection mode is compared along with the nodes because the cards take their cursor and
    // enabled state from it; the nodes alone would not reveal that change.
    if (m_shown && *m_shown == nodes && m_shownSelecting == selecting)
        return;
    clearLayout(m_list);
    for (const PhotoFolderNavigation::TreeNode &node : std::as_const(nodes))
        m_list->addWidget(nodeCard(node));
    // The stretch takes up the spare height so the cards stay packed at the top. It is an item of
    // the layout like the cards, so clearLayout() removes it before the next drawing.
    m_list->addStretch(1);
    // Stored after the loop because the move empties nodes, which the loop still reads.
    m_shown = std::move(nodes);
    m_shownSelecting = selecting;
}

// Builds one row: an outer widget that carries the indent and a clickable card inside it. The
// card's click goes to tapNode(), which opens or closes a folder with children and navigates into
// one without.
QWidget *PhotoFolderTreeView::nodeCard(const PhotoFolderNavigation::TreeNode &node)
{
    const bool selecting = m_state.view.selectionMode;
    auto *row = new QWidget(this);
    row->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto *indent = new QHBoxLayout(row);
    // The root level has depth 0 and no indent; a node at depth 2 starts 44 pixels in.
    indent->setContentsMargins(node.depth * 22, 0, 0, 0);
    auto *card = new ClickableFrame(row);
    // The style sheet below selects the card by this object name, so the two must change together.
    card->setObjectName(QStringLiteral("folderNode"));
    card->setProperty("folderPath", node.folder.path);
    card->setCursor(selecting ? Qt::ArrowCursor : Qt::PointingHandCursor);
    card->setEnabled(!selecting);
    card->setStyleSheet(
        QStringLiteral("#folderNode { background: %1; border: 0.8px solid %2; border-radius: 4px; }")
            .arg(page_style::css(page_style::role(quenmoor::kCardFill)), page_style::css(page_style::gold(0.28))));
    indent->addWidget(card);
    auto *layout = new QHBoxLayout(card);
    layout->setContentsMargins(12, 8, 10, 8);
    layout->setSpacing(12);
    layout->addWidget(page_style::iconLabel(node.hasChildren && node.expanded ? PageIcon::FolderOpen : PageIcon::Folder,
                                            24, kGold, card));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *title = new ElidedLabel(node.folder.name, 14, QFont::Bold, kIvory, 1, card);
    title->setObjectName(QStringLiteral("folderNodeTitle"));
    texts->addWidget(title);
    auto *subtitle = page_style::label(QStringLiteral("%1 photos including subfolders").arg(node.recursiveCount), 12,
                                       QFont::Normal, kGrey, false, card);
    subtitle->setObjectName(QStringLiteral("folderNodeSubtitle"));
    texts->addWidget(subtitle);
    layout->addLayout(texts, 1);

    // Copied because the click handlers run long after this call, when the node reference may no
    // longer be valid.
    const PhotoFolder folder = node.folder;
    PhotoFolderNavigation *navigation = &m_gallery.folders();
    // Tapping the card of a folder with children only toggles it, so such a folder needs a button
    // of its own to reach its photos. A leaf needs none, as its card navigates.
    if (node.hasChildren) {
        auto *view = new QToolButton(card);
        view->setObjectName(QStringLiteral("folderNodeView"));
        view->setIcon(pageIcon(PageIcon::PhotoLibrary, kIvory));
        view->setIconSize(QSize(20, 20));
        view->setAutoRaise(true);
        view->setToolTip(QStringLiteral("View photos in %1").arg(folder.name));
        view->setEnabled(!selecting);
        connect(view, &QToolButton::clicked, this, [navigation, folder] { navigation->navigateTo(folder.path); });
        layout->addWidget(view);
        layout->addWidget(
            page_style::iconLabel(node.expanded ? PageIcon::ExpandLess : PageIcon::ExpandMore, 22, kIvory, card));
    } else {
        layout->addWidget(page_style::iconLabel(PageIcon::ChevronRight, 20, kGrey, card));
    }
    const bool hasChildren = node.hasChildren;
    connect(card, &ClickableFrame::clicked, this,
            [navigation, folder, hasChildren] { navigation->tapNode(folder, hasChildren); });
    return row;
}

PhotoBreadcrumbBar::PhotoBreadcrumbBar(PhotosScreenState &state, PhotoGallery &gallery, QWidget *parent)
    : QScrollArea(parent), m_state(state), m_gallery(gallery)
{
    setObjectName(QStringLiteral("photoBreadcrumbs"));
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFixedHeight(40);
    setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    m_row = new QWidget(this);
    m_layout = new QHBoxLayout(m_row);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(2);
    // The row gets its layout before it is handed to the scroll area, as Qt asks; the scroll area
    // owns the row from here on.
    setWidget(m_row);
    refresh();
}

// Rebuilds the whole bar from the current folder. For "Trips/Rome/Day 1" the entries carry the
// indexes -1, 0, 1 and 2, and the last is drawn as current.
void PhotoBreadcrumbBar::refresh()
{
    clearLayout(m_layout);
    const bool selecting = m_state.view.selectionMode;
    PhotoFolderNavigation *navigation = &m_gallery.folders();
    const QStringList segments = navigation->breadcrumbSegments();
    // The click handler takes navigation and index by value, since the locals this lambda refers
    // to are gone by the time a button is pressed.
    auto crumb = [&](const QString &text, int index, bool current) {
        auto *button = new QPushButton(page_style::buttonText(text), m_row);
        button->setObjectName(QStringLiteral("breadcrumb"));
        button->setProperty("crumbIndex", index);
        button->setFlat(true);
        button->setEnabled(!selecting);
        button->setCursor(Qt::PointingHandCursor);
        button->setStyleSheet(
            QStringLiteral("QPushButton { color: %1; font-weight: %2; border: none; padding: 4px 8px; "
                           "background: transparent; } QPushButton:disabled { color: %3; }")
                .arg(page_style::css(current ? kGold : kIvory))
                .arg(current ? 700 : 500)
                .arg(page_style::css(kGrey)));
        if (index < 0)
            button->setIcon(pageIcon(PageIcon::Home, kIvory));
        connect(button, &QPushButton::clicked, this, [navigation, index] { navigation->pressBreadcrumb(index); });
        m_layout->addWidget(button);
    };
    // Index -1 stands for the root, which pressBreadcrumb() turns into an empty folder path. It is
    // the current entry when there are no components.
    crumb(QStringLiteral("Pictures"), -1, segments.isEmpty());
    for (int i = 0; i < segments.size(); ++i) {
        m_layout->addWidget(page_style::iconLabel(PageIcon::ChevronRight, 16, kGrey, m_row));
        crumb(segments[i], i, i == segments.size() - 1);
    }
    m_layout->addStretch(1);
}
