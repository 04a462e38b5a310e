/*
 * Shows photo albums as a list of cards or as one open album, and the favourite photos on a page
 * of similar shape. The constructors build the widgets, which stay blank until refresh() reads the
 * photo state and the gallery; nothing here listens for state changes, so refresh() has to follow
 * them. Clicks travel the other way, into the gallery or its albums object. Stacked widgets choose
 * between list and open album, and between photo grid and empty notice. Album cards are not kept:
 * refreshList() makes new ones on each pass, which is why their clicks and menu actions are
 * queued.
 */
#include "screens/photos/photo_albums_view.h"

#include "screens/common/flow_grid.h"
#include "screens/common/page_style.h"
#include "screens/common/photo_thumbnail_cache.h"
#include "screens/photos/photo_folders_landing.h"
#include "screens/photos/photo_gallery.h"
#include "screens/photos/photo_grid_view.h"
#include "screens/photos/photos_screen_state.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QColor kIvory = QColor::fromRgba(page_style::kIvory);
const QColor kGrey = QColor::fromRgba(page_style::kGreyBlue);
const QColor kGold = QColor::fromRgba(page_style::kGold);
// The column count in buildList() is worked out from this same limit, so cards fill their columns
// at any width.
constexpr int kCardMaxWidth = 330;
constexpr int kCardSpacing = 16;
// Height of the text strip below the cover. It is handed to paintPictureCard() and also places the
// menu button, so the strip and the button move together when it changes.
constexpr int kCaption = 64;

// Exactly one takes the singular: 0 gives "0 photos", 1 gives "1 photo", 2 gives "2 photos".
QString photoCount(qsizetype count)
{
    return QStringLiteral("%1 %2").arg(count).arg(count == 1 ? QStringLiteral("photo") : QStringLiteral("photos"));
}

QPushButton *button(const QString &text, PageIcon icon, QWidget *parent, bool filled = false)
{
    auto *result = new QPushButton(pageIcon(icon, kIvory), text, parent);
    // Set before the button is first shown, because a Qt style sheet does not re-evaluate its
    // property selectors by itself when a property changes later.
    if (filled)
        result->setProperty("filled", true);
    return result;
}

// A margin-free holder for the sort control in a header. refresh() passes it to
// replaceSlotWidget(), so the control can be exchanged while the widgets around it keep their
// places.
QWidget *slot(QWidget *parent)
{
    auto *widget = new QWidget(parent);
    widget->setLayout(new QHBoxLayout);
    widget->layout()->setContentsMargins(0, 0, 0, 0);
    return widget;
}

// An icon and one or two lines, centred (the empty states).
QWidget *emptyState(PageIcon icon, const QString &title, const QString &text, QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *layout = new QVBoxLayout(box);
    // The item order is relied on elsewhere: stretch 0, icon 1, heading 2, then the text line if
    // there is one, then the closing stretch. buildOpenAlbum() inserts a button into this layout
    // by index.
    layout->addStretch(1);
    layout->addWidget(page_style::iconLabel(icon, 56, kGrey, box), 0, Qt::AlignHCenter);
    auto *heading = page_style::label(title, 17, QFont::Bold, kIvory, false, box);
    heading->setAlignment(Qt::AlignCenter);
    layout->addWidget(heading);
    if (!text.isEmpty()) {
        auto *line = page_style::label(text, 13, QFont::Normal, kGrey, true, box);
        line->setAlignment(Qt::AlignCenter);
        layout->addWidget(line);
    }
    layout->addStretch(1);
    return box;
}

} // namespace

// The card copies its album data but holds the thumbnail cache by reference, so the cache must
// outlive it. The copy is not updated afterwards; a renamed album or a new cover shows up through
// a new card.
PhotoAlbumCard::PhotoAlbumCard(const PhotoAlbums::Card &card, PhotoThumbnailCache &thumbnails, QWidget *parent)
    : QWidget(parent), m_card(card), m_thumbnails(thumbnails)
{
    setObjectName(QStringLiteral("albumCard"));
    setCursor(Qt::PointingHandCursor);
    setMaximumWidth(kCardMaxWidth);
    m_menu = new QToolButton(this);
    m_menu->setObjectName(QStringLiteral("albumCardMenu"));
    m_menu->setIcon(pageIcon(PageIcon::Inventory, kIvory));
    m_menu->setAutoRaise(true);
    m_menu->setToolTip(QStringLiteral("Album actions"));
    m_menu->setPopupMode(QToolButton::InstantPopup);
    auto *menu = new QMenu(m_menu);
    QAction *rename = menu->addAction(pageIcon(PageIcon::Pencil, kIvory), QStringLiteral("Rename"));
    rename->setData(QStringLiteral("rename"));
    QAction *remove = menu->addAction(pageIcon(PageIcon::Delete, kIvory), QStringLiteral("Delete Album"));
    remove->setData(QStringLiteral("delete"));
    // Queued, so the signal goes out after the menu has finished handling its action. A handler
    // may rebuild the card list, and doing that from inside the menu's own event would pull the
    // card from under running code. If the card is destroyed first, Qt drops the pending call.
    connect(rename, &QAction::triggered, this, &PhotoAlbumCard::renameRequested, Qt::QueuedConnection);
    connect(remove, &QAction::triggered, this, &PhotoAlbumCard::deleteRequested, Qt::QueuedConnection);
    m_menu->setMenu(menu);
    // Without a cover there is no thumbnail to wait for. With one, the check also makes the
    // dereference in the lambda valid, since m_card keeps its cover for the card's whole life. The
    // path comparison limits the repaint to cards whose own cover arrived.
    if (card.cover)
        connect(&thumbnails, &PhotoThumbnailCache::thumbnailReady, this, [this](const QString &path) {
            if (path == m_card.cover->filePath)
                update();
        });
}

void PhotoAlbumCard::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Height follows width: 330 wide gives int(314.28) = 314. This resizes the card from within
    // its resize event, but the nested pass sees the same width, computes the same height and so
    // ends there.
    setFixedHeight(int(width() / 1.05));
    // Done after the height is fixed, because the button is measured from the bottom edge: at
    // height 314 it sits at y = 314 - 64 + 14 = 264.
    m_menu->move(width() - m_menu->sizeHint().width() - 6, height() - kCaption + 14);
}

void PhotoAlbumCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // An empty path stands for "no cover". The returned rectangle is where the picture ends, and
    // both text lines below are placed from its bottom edge.
    const QRectF picture = paintPictureCard(painter, card, 6, kCaption, m_thumbnails,
                                            m_card.cover ? m_card.cover->filePath : QString(), PageIcon::OpenBook,
                                            PageIcon::BrokenImage, kGrey, devicePixelRatioF());
    QFont name = font();
    name.setPixelSize(15);
    name.setBold(true);
    painter.setFont(name);
    painter.setPen(kIvory);
    // The text starts 14 in from the left, so taking off 60 leaves 46 free on the right for the
    // menu button. A card 330 wide has a 329 wide rectangle here and 269 for text; longer names
    // are cut with an ellipsis.
    const int width = int(card.width() - 60);
    painter.drawText(QRectF(card.left() + 14, picture.bottom() + 10, width, 22), Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetrics(name).elidedText(m_card.name, Qt::ElideRight, width));
    QFont small = font();
    small.setPixelSize(12);
    painter.setFont(small);
    painter.setPen(kGrey);
    // The offset of 32 is the name's offset of 10 plus its height of 22, so the count starts right
    // where the name's box ends.
    painter.drawText(QRectF(card.left() + 14, picture.bottom() + 32, width, 18), Qt::AlignLeft | Qt::AlignVCenter,
                     photoCount(m_card.count));
}

void PhotoAlbumCard::mouseReleaseEvent(QMouseEvent *event)
{
    // A release outside the card does not count, so a press can be cancelled by dragging away. The
    // signal is queued for the same reason as the menu's: opening an album can lead to a refresh,
    // which must not run inside this mouse event.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        QMetaObject::invokeMethod(this, &PhotoAlbumCard::clicked, Qt::QueuedConnection);
}

// State, gallery and thumbnails are held by reference and must outlive the workspace. The sort
// control is a factory supplied by the caller, not a finished widget.
PhotoAlbumsWorkspace::PhotoAlbumsWorkspace(PhotosScreenState &state, PhotoGallery &gallery,
                                           PhotoThumbnailCache &thumbnails, SortControl sortControl, QWidget *parent)
    : QWidget(parent), m_state(state), m_gallery(gallery), m_thumbnails(thumbnails),
      m_sortControl(std::move(sortControl))
{
    setObjectName(QStringLiteral("photoAlbumsWorkspace"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 8, 0, 0);
    // The stack has to exist before the two build methods run, because each parents its page to
    // it.
    m_stack = new QStackedWidget(this);
    m_list = buildList();
    m_open = buildOpenAlbum();
    m_stack->addWidget(m_list);
    m_stack->addWidget(m_open);
    layout->addWidget(m_stack);
}

// The scroll area with the cards and the "No albums yet" notice share one layout with equal
// stretch. refreshList() shows one and hides the other, so the visible one takes all the space
// below the header.
QWidget *PhotoAlbumsWorkspace::buildList()
{
    auto *page = new QWidget(m_stack);
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    auto *header = new QHBoxLayout;
    auto *titles = new QVBoxLayout;
    titles->addWidget(page_style::label(QStringLiteral("Albums"), 22, QFont::Bold, kIvory, false, page));
    titles->addWidget(
        page_style::label(QStringLiteral("Virtual collections — original photo files stay exactly where they are."), 13,
                          QFont::Normal, kGrey, false, page));
    header->addLayout(titles, 1);
    auto *create = button(QStringLiteral("Create Album"), PageIcon::Add, page, true);
    create->setObjectName(QStringLiteral("createAlbum"));
    connect(create, &QPushButton::clicked, this, [this] { m_gallery.albums().createAlbum(); });
    header->addWidget(create, 0, Qt::AlignTop);
    layout->addLayout(header);
    m_cards = new FlowGrid(
        kCardSpacing,
        [](int width) {
            // Rounds (width + 16) / 346 up, so that a card never needs to be wider than 330. A
            // width of 330 gives 691 / 346 = 1 column, 331 gives 692 / 346 = 2, and 1000 gives
            // 1361 / 346 = 3, each about 322 wide.
            return std::max(1,
                            (width + kCardSpacing + kCardMaxWidth + kCardSpacing - 1) / (kCardMaxWidth + kCardSpacing));
        },
        page);
    auto *column = new QWidget(page);
    auto *columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(0, 0, 0, 0);
    columnLayout->addWidget(m_cards);
    // Takes up the spare height, so a few cards stay at the top instead of being spread down the
    // area.
    columnLayout->addStretch(1);
    m_cardsArea = page_style::scrollArea(column, page);
    m_cards->setObjectName(QStringLiteral("albumCards"));
    layout->addWidget(m_cardsArea, 1);
    m_noAlbums = emptyState(PageIcon::OpenBook, QStringLiteral("No albums yet"),
                            QStringLiteral("Create an album, then add photos from the Photos workspace."), page);
    layout->addWidget(m_noAlbums, 1);
    return page;
}

// One page serves whichever album is open. Its handlers therefore ask for the open album at the
// moment of the click rather than capturing an id, and the name, count and select button stay
// blank until refreshOpenAlbum().
QWidget *PhotoAlbumsWorkspace::buildOpenAlbum()
{
    auto *page = new QWidget(m_stack);
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    auto *header = new QHBoxLayout;
    header->setSpacing(10);
    auto *back = new QToolButton(page);
    back->setObjectName(QStringLiteral("albumBack"));
    back->setIcon(pageIcon(PageIcon::ArrowBack, kIvory));
    back->setIconSize(QSize(22, 22));
    back->setAutoRaise(true);
    back->setToolTip(QStringLiteral("Back to Albums"));
    connect(back, &QToolButton::clicked, this, [this] { m_gallery.albums().backToAlbums(); });
    header->addWidget(back);
    m_albumName = page_style::label(QString(), 20, QFont::Bold, kIvory, false, page);
    m_albumName->setObjectName(QStringLiteral("albumName"));
    m_albumCount = page_style::label(QString(), 13, QFont::Normal, kGrey, false, page);
    header->addWidget(m_albumName);
    header->addWidget(m_albumCount);
    header->addStretch(1);
    m_sortSlot = slot(page);
    header->addWidget(m_sortSlot);
    auto *add = button(QStringLiteral("Add Photos"), PageIcon::Add, page, true);
    add->setObjectName(QStringLiteral("albumAddPhotos"));
    connect(add, &QPushButton::clicked, this, [this] { m_gallery.albums().addPhotosFromOpenAlbum(); });
    header->addWidget(add);
    m_select = new QPushButton(page);
    m_select->setObjectName(QStringLiteral("albumSelect"));
    connect(m_select, &QPushButton::clicked, this, [this] { m_gallery.toggleSelectionMode(); });
    header->addWidget(m_select);
    m_albumMenu = new QToolButton(page);
    m_albumMenu->setObjectName(QStringLiteral("albumMenu"));
    m_albumMenu->setIcon(pageIcon(PageIcon::Inventory, kIvory));
    m_albumMenu->setAutoRaise(true);
    m_albumMenu->setPopupMode(QToolButton::InstantPopup);
    auto *menu = new QMenu(m_albumMenu);
    QAction *rename = menu->addAction(pageIcon(PageIcon::Pencil, kIvory), QStringLiteral("Rename Album"));
    QAction *remove = menu->addAction(pageIcon(PageIcon::Delete, kIvory), QStringLiteral("Delete Album"));
    connect(rename, &QAction::triggered, this, [this] {
        // The id is optional: with no album open, the action does nothing.
        if (const auto id = m_gallery.albums().openAlbum())
            m_gallery.albums().renameAlbum(*id);
    });
    connect(remove, &QAction::triggered, this, [this] {
        if (const auto id = m_gallery.albums().openAlbum())
            m_gallery.albums().deleteAlbum(*id);
    });
    m_albumMenu->setMenu(menu);
    header->addWidget(m_albumMenu);
    layout->addLayout(header);

    m_selectionBar = new QWidget(page);
    m_selectionBar->setObjectName(QStringLiteral("albumSelectionBar"));
    auto *bar = new QHBoxLayout(m_selectionBar);
    bar->setContentsMargins(0, 0, 0, 0);
    m_selected = page_style::label(QString(), 13, QFont::Bold, kGold, false, m_selectionBar);
    auto *selectAll = button(QStringLiteral("Select All"), PageIcon::Check, m_selectionBar);
    connect(selectAll, &QPushButton::clicked, this, [this] { m_gallery.albums().selectAllInOpenAlbum(); });
    m_setCover = button(QStringLiteral("Set Cover"), PageIcon::Image, m_selectionBar);
    m_setCover->setObjectName(QStringLiteral("albumSetCover"));
    connect(m_setCover, &QPushButton::clicked, this, [this] {
        // Checked again here although the button is disabled for other counts: the enabled state
        // dates from the last refresh, and cbegin() of an empty selection must not be
        // dereferenced.
        if (m_state.selection.selectedPhotoPaths.size() == 1)
            m_gallery.albums().setOpenAlbumCover(*m_state.selection.selectedPhotoPaths.cbegin());
    });
    auto *removePhotos = button(QStringLiteral("Remove from Album"), PageIcon::Clear, m_selectionBar, true);
    removePhotos->setObjectName(QStringLiteral("albumRemovePhotos"));
    connect(removePhotos, &QPushButton::clicked, this, [this] { m_gallery.albums().removeSelectedFromOpenAlbum(); });
    bar->addWidget(m_selected);
    bar->addWidget(selectAll);
    bar->addWidget(m_setCover);
    bar->addStretch(1);
    bar->addWidget(removePhotos);
    layout->addWidget(m_selectionBar);

    m_albumContent = new QStackedWidget(page);
    m_grid = new PhotoGridView(m_state, m_gallery, m_thumbnails, PhotoGridView::Columns::MaxWidth, m_albumContent);
    m_grid->setObjectName(QStringLiteral("albumPhotoGrid"));
    m_albumContent->addWidget(m_grid);
    m_emptyAlbum = emptyState(PageIcon::OpenBook, QStringLiteral("This album is empty."), QString(), m_albumContent);
    auto *addHere = button(QStringLiteral("Add Photos"), PageIcon::Add, m_emptyAlbum, true);
    connect(addHere, &QPushButton::clicked, this, [this] { m_gallery.albums().addPhotosFromOpenAlbum(); });
    // With no text line, emptyState() leaves stretch, icon, heading, stretch, so index 3 puts the
    // button under the heading and before the closing stretch. Giving this notice a text would
    // make 3 land above that text. The cast holds because emptyState() creates a QVBoxLayout.
    static_cast<QVBoxLayout *>(m_emptyAlbum->layout())->insertWidget(3, addHere, 0, Qt::AlignHCenter);
    m_albumContent->addWidget(m_emptyAlbum);
    layout->addWidget(m_albumContent, 1);
    return page;
}

// The optional id of the open album alone decides the page. The page is filled before it is
// brought to the front, so the previous album's contents do not flash up.
void PhotoAlbumsWorkspace::refresh()
{
    if (const std::optional<QString> id = m_gallery.albums().openAlbum()) {
        refreshOpenAlbum(*id);
        m_stack->setCurrentWidget(m_open);
    } else {
        refreshList();
        m_stack->setCurrentWidget(m_list);
    }
}

void PhotoAlbumsWorkspace::refreshList()
{
    const QList<PhotoAlbums::Card> cards = m_gallery.albums().cards();
    m_cards->clear();
    // The handlers hold the albums object and a copy of the id, not the card or the list entry, as
    // the list is local to this method.
    PhotoAlbums *albums = &m_gallery.albums();
    for (const PhotoAlbums::Card &card : cards) {
        auto *widget = new PhotoAlbumCard(card, m_thumbnails, m_cards);
        const QString id = card.id;
        connect(widget, &PhotoAlbumCard::clicked, this, [albums, id] { albums->openAlbumView(id); });
        connect(widget, &PhotoAlbumCard::renameRequested, this, [albums, id] { albums->renameAlbum(id); });
        connect(widget, &PhotoAlbumCard::deleteRequested, this, [albums, id] { albums->deleteAlbum(id); });
        m_cards->addWidget(widget);
    }
    // New cards do not change the grid's width, so no resize can be counted on to arrange them;
    // the layout is asked for directly.
    m_cards->relayout(m_cards->width());
    m_cardsArea->setVisible(!cards.isEmpty());
    m_noAlbums->setVisible(cards.isEmpty());
}

void PhotoAlbumsWorkspace::refreshOpenAlbum(const QString &id)
{
    const PhotoAlbum album = m_state.albums.albums.value(id);
    const QList<CofraPhoto> photos = m_gallery.albums().openAlbumPhotos();
    // Trimming is only for the test: a name of blanks shows as "Album", while other names appear
    // exactly as stored, outer spaces included.
    m_albumName->setText(album.name.trimmed().isEmpty() ? QStringLiteral("Album") : album.name);
    m_albumCount->setText(photoCount(photos.size()));
    // m_sort is a QPointer, so it reads null if the control it tracked has been destroyed in the
    // meantime.
    replaceSlotWidget(m_sortSlot, m_sort, m_sortControl);
    const bool selecting = m_state.view.selectionMode;
    m_select->setText(selecting ? QStringLiteral("Cancel") : QStringLiteral("Select"));
    m_select->setIcon(pageIcon(selecting ? PageIcon::Clear : PageIcon::Check, kIvory));
    const qsizetype selected = m_state.selection.selectedPhotoPaths.size();
    // The bar follows the number selected, not the mode: in selection mode with nothing chosen,
    // the button says "Cancel" while the bar stays hidden.
    m_selectionBar->setVisible(selected > 0);
    m_selected->setText(QStringLiteral("%1 selected").arg(selected));
    m_setCover->setEnabled(selected == 1);
    // An empty album only switches to the notice. The hidden grid keeps its earlier photos until
    // the next album with photos replaces them.
    if (photos.isEmpty()) {
        m_albumContent->setCurrentWidget(m_emptyAlbum);
    } else {
        m_grid->setPhotos(photos);
        m_albumContent->setCurrentWidget(m_grid);
    }
}

// Unlike the albums workspace, this one does not store the thumbnail cache; it only passes it on
// to the grid.
PhotoFavoritesWorkspace::PhotoFavoritesWorkspace(PhotosScreenState &state, PhotoGallery &gallery,
                                                 PhotoThumbnailCache &thumbnails,
                                                 PhotoAlbumsWorkspace::SortControl sortControl, QWidget *parent)
    : QWidget(parent), m_state(state), m_gallery(gallery), m_sortControl(std::move(sortControl))
{
    setObjectName(QStringLiteral("photoFavoritesWorkspace"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 8, 0, 0);
    layout->setSpacing(10);
    auto *header = new QHBoxLayout;
    header->setSpacing(10);
    header->addWidget(page_style::iconLabel(PageIcon::StarFilled, 24, kGold, this));
    header->addWidget(page_style::label(QStringLiteral("Favorites"), 20, QFont::Bold, kIvory, false, this));
    m_count = page_style::label(QString(), 13, QFont::Normal, kGrey, false, this);
    m_count->setObjectName(QStringLiteral("favoritesCount"));
    header->addWidget(m_count);
    header->addStretch(1);
    m_sortSlot = slot(this);
    header->addWidget(m_sortSlot);
    layout->addLayout(header);
    m_content = new QStackedWidget(this);
    m_grid = new PhotoGridView(m_state, m_gallery, thumbnails, PhotoGridView::Columns::MaxWidth, m_content);
    m_grid->setObjectName(QStringLiteral("favoritesGrid"));
    m_empty = emptyState(PageIcon::Star, QStringLiteral("No favorite photos yet"),
                         QStringLiteral("Star a photo and it will appear here."), m_content);
    m_content->addWidget(m_grid);
    m_content->addWidget(m_empty);
    layout->addWidget(m_content, 1);
}

// Follows the same steps as refreshOpenAlbum(), without name or selection bar: count, sort
// control, then either the notice or the refilled grid.
void PhotoFavoritesWorkspace::refresh()
{
    const QList<CofraPhoto> photos = m_gallery.albums().favoritePhotos();
    m_count->setText(photoCount(photos.size()));
    replaceSlotWidget(m_sortSlot, m_sort, m_sortControl);
    if (photos.isEmpty()) {
        m_content->setCurrentWidget(m_empty);
    } else {
        m_grid->setPhotos(photos);
        m_content->setCurrentWidget(m_grid);
    }
}
