/*
 * Shows the landing page of the photo dashboard as either folder cards or a grid of photos. The
 * widgets are built once in the constructor; refresh() then reads PhotosScreenState and the
 * gallery's PhotoFolderCovers and fills them in again. Clicks go to those objects or to the
 * gallery's actions rather than changing the page directly. Cards paint themselves from the shared
 * thumbnail cache and repaint when it reports their picture. refresh() sizes the stacked content
 * from the fixed heights used here, so those numbers must stay in step.
 */
#include "screens/photos/photo_folders_landing.h"

#include "screens/common/flow_grid.h"
#include "screens/common/image_cover.h"
#include "screens/common/page_style.h"
#include "screens/common/photo_thumbnail_cache.h"
#include "screens/photos/photo_folder_cover_chooser.h"
#include "screens/photos/photo_folder_covers.h"
#include "screens/photos/photo_gallery.h"
#include "screens/photos/photo_grid_view.h"
#include "screens/photos/photos_screen_state.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QColor kIvory = QColor::fromRgba(page_style::kIvory);
const QColor kGrey = QColor::fromRgba(page_style::kGreyBlue);
const QColor kGold = QColor::fromRgba(page_style::kGold);
// Used twice: as the gap handed to FlowGrid and as the gap between rows in the height refresh()
// works out. The two must agree or the last row is cut off or left with spare room.
constexpr int kSpacing = 10;
// refresh() multiplies this by the number of rows, so a card has to keep exactly this height.
constexpr int kCardHeight = 190;
// Room below the picture for the accent rule, the name and the count line drawn in
// PhotoFolderCard::paintEvent.
constexpr int kCaptionHeight = 58;

// The height of 180 is also what refresh() gives the stack when there are no photos, and it is the
// larger part of the 180 + 64 of the no-folders page.
QLabel *emptyBox(const QString &text, QWidget *parent)
{
    auto *box = page_style::label(text, 14, QFont::Normal, kGrey, true, parent);
    box->setAlignment(Qt::AlignCenter);
    box->setFixedHeight(180);
    return box;
}

} // namespace

// The slot must already have a layout, as the new widget is added to it without a check. The
// factory may return null, which leaves the slot empty.
void replaceSlotWidget(QWidget *slot, QPointer<QWidget> &current, const std::function<QWidget *(QWidget *)> &factory)
{
    if (current) {
        // Deletion waits for the event loop, so the old widget is hidden first: a hidden widget
        // takes no room in a layout, and the old and new controls do not show side by side.
        current->hide();
        current->deleteLater();
    }
    // With no factory the old widget is still removed. current then points at it until the
    // deferred deletion turns the QPointer null.
    if (!factory)
        return;
    current = factory(slot);
    if (current)
        slot->layout()->addWidget(current);
}

// Draws the frame first, then the dark ground, then the picture or icon clipped to rounded
// corners. The clip is undone before returning, but the pen, brush, and render hints set at the
// start stay on the painter, so the caller must set its own pen before drawing text.
QRectF paintPictureCard(QPainter &painter, const QRectF &card, double radius, int captionHeight,
                        PhotoThumbnailCache &thumbnails, const QString &path, PageIcon icon,
                        std::optional<PageIcon> brokenIcon, const QColor &iconColor, qreal devicePixelRatio)
{
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setPen(QPen(page_style::gold(0.28), 1));
    painter.setBrush(page_style::role(quenmoor::kCardFill));
    painter.drawRoundedRect(card, radius, radius);
    // One pixel is left free on the left, top and right for the frame. A folder card 189 high with
    // a caption of 58 gives a picture 131 high, and the caller places its text from the returned
    // bottom edge.
    const QRectF picture(card.left() + 1, card.top() + 1, card.width() - 2, card.height() - captionHeight);
    // The state is looked up before the image, so a file known to be broken is not requested from
    // the cache again on each repaint.
    const bool broken = !path.isEmpty() && thumbnails.state(path) == PhotoThumbnailCache::State::Broken;
    const QImage image = path.isEmpty() || broken ? QImage() : thumbnails.thumbnail(path);
    painter.save();
    QPainterPath clip;
    // The radius is one less than the card's because the picture lies one pixel further in, which
    // keeps both curves running side by side.
    clip.addRoundedRect(picture, radius - 1, radius - 1);
    painter.setClipPath(clip);
    painter.fillRect(picture, QColor(0x0B, 0x17, 0x22));
    // A null image with a path that is not broken matches neither branch: the dark ground stays
    // bare until a repaint finds the thumbnail.
    if (!image.isNull()) {
        drawImageCover(painter, picture, image);
    } else if (path.isEmpty() || broken) {
        // The icon is at most 52 pixels and at most half the picture's height: 131 high gives
        // min(52, 65.5) = 52, while 80 high gives 40.
        const int size = int(std::min(52.0, picture.height() / 2));
        painter.drawPixmap(picture.center() - QPointF(size / 2.0, size / 2.0),
                           pageIconPixmap(broken && brokenIcon ? *brokenIcon : icon, size, iconColor,
                                          devicePixelRatio));
    }
    painter.restore();
    return picture;
}

// The folder and path are copied into the card, but the cache is held by reference and must
// outlive it.
PhotoFolderCard::PhotoFolderCard(const PhotoFolder &folder, const QString &picturePath, PhotoThumbnailCache &thumbnails,
                                 QWidget *parent)
    : QWidget(parent), m_folder(folder), m_picturePath(picturePath), m_thumbnails(thumbnails)
{
    setObjectName(QStringLiteral("folderCard"));
    setFixedHeight(kCardHeight);
    setCursor(Qt::PointingHandCursor);
    setToolTip(folder.name);
    // The cache is shared by the cards, so its signal also arrives for other pictures; comparing
    // the path keeps one finished thumbnail from repainting the whole page. As the card is the
    // context object, the connection ends with it.
    connect(&thumbnails, &PhotoThumbnailCache::thumbnailReady, this, [this](const QString &path) {
        if (path == m_picturePath)
            update();
    });
}

// Takes the segment before the last as the parent. Segments Trips and Rome with a count of 12 give
// "Trips  •  12 images"; a single segment has no parent and gives "12 images". The folder's own
// name is left out because paintEvent draws it on the line above.
QString PhotoFolderCard::countLine(const PhotoFolder &folder)
{
    const QStringList segments = photo_folders::folderSegments(folder.path);
    const QString images = QStringLiteral("%1 images").arg(folder.count);
    if (segments.size() < 2)
        return images;
    return QStringLiteral("%1  •  %2").arg(segments.at(segments.size() - 2), images);
}

void PhotoFolderCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The half-pixel inset centres the one-pixel frame on whole pixels, so it stays sharp and is
    // not cut at the widget's edge.
    const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const QRectF picture = paintPictureCard(painter, card, 4, kCaptionHeight, m_thumbnails, m_picturePath,
                                            PageIcon::Folder, std::nullopt, kGold, devicePixelRatioF());

    const qreal left = card.left() + 12;
    const qreal top = picture.bottom() + 8;
    painter.fillRect(QRectF(left, top, 26, 2), kGold);
    QFont name = font();
    name.setPixelSize(14);
    name.setBold(true);
    painter.setFont(name);
    painter.setPen(kIvory);
    // Twelve pixels of margin on both sides; the same width limits the ellipsis and the text
    // rectangle.
    const int width = int(card.width() - 24);
    painter.drawText(QRectF(left, top + 6, width, 20), Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetrics(name).elidedText(m_folder.name, Qt::ElideRight, width));
    QFont small = font();
    small.setPixelSize(12);
    painter.setFont(small);
    painter.setPen(kGrey);
    painter.drawText(QRectF(left, top + 26, width, 18), Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetrics(small).elidedText(countLine(m_folder), Qt::ElideRight, width));
}

// The left button only arms the click, which mouseReleaseEvent completes, while the right button
// asks for the menu at once on press. The position is sent in global coordinates because the menu
// opens as its own window.
void PhotoFolderCard::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        m_pressed = true;
    else if (event->button() == Qt::RightButton)
        emit coverMenuRequested(event->globalPosition().toPoint());
}

void PhotoFolderCard::mouseReleaseEvent(QMouseEvent *event)
{
    // Qt sends the release to the widget that was pressed even when the pointer has left it, so
    // the position is tested: dragging off the card before letting go cancels the click.
    if (event->button() == Qt::LeftButton && m_pressed && rect().contains(event->position().toPoint()))
        emit clicked();
    m_pressed = false;
}

// Builds the widgets with empty texts and leaves their content to refresh(), which is called last
// because it touches nearly everything made here. The state, gallery and cache are kept as
// references and must outlive the page.
PhotoFoldersLanding::PhotoFoldersLanding(PhotosScreenState &state, PhotoGallery &gallery,
                                         PhotoThumbnailCache &thumbnails, Controls controls, QWidget *parent)
    : QWidget(parent), m_state(state), m_gallery(gallery), m_thumbnails(thumbnails), m_controls(std::move(controls))
{
    setObjectName(QStringLiteral("picturesFoldersLanding"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 14, 16, 14);
    layout->setSpacing(10);

    auto *header = new QHBoxLayout;
    header->setSpacing(10);
    m_title = page_style::label(QString(), 15, QFont::Bold, kIvory, false, this);
    m_title->setObjectName(QStringLiteral("landingTitle"));
    m_count = page_style::label(QString(), 13, QFont::Normal, kGrey, false, this);
    m_count->setObjectName(QStringLiteral("landingCount"));
    header->addWidget(m_title);
    header->addWidget(m_count);
    header->addStretch(1);
    m_filter = new QToolButton(this);
    m_filter->setObjectName(QStringLiteral("landingFolderFilter"));
    m_filter->setToolTip(QStringLiteral("Filter this folder"));
    m_filter->setPopupMode(QToolButton::InstantPopup);
    // The menu stays for the life of the button; refresh() empties and refills it.
    m_filter->setMenu(new QMenu(m_filter));
    header->addWidget(m_filter);
    m_sortSlot = new QWidget(this);
    // replaceSlotWidget() adds to the slot's layout, so the layout has to exist before the first
    // refresh. The same holds for m_bulkSlot below.
    m_sortSlot->setLayout(new QHBoxLayout);
    m_sortSlot->layout()->setContentsMargins(0, 0, 0, 0);
    header->addWidget(m_sortSlot);
    m_mode = new QPushButton(this);
    m_mode->setObjectName(QStringLiteral("landingMode"));
    connect(m_mode, &QPushButton::clicked, this, [this] { m_gallery.covers().pressModeButton(); });
    header->addWidget(m_mode);
    layout->addLayout(header);

    auto *divider = new QFrame(this);
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: %1;").arg(page_style::css(page_style::gold(0.28))));
    layout->addWidget(divider);

    m_selectionBar = new QWidget(this);
    m_selectionBar->setObjectName(QStringLiteral("landingSelectionBar"));
    auto *bar = new QHBoxLayout(m_selectionBar);
    bar->setContentsMargins(0, 0, 0, 0);
    m_selected = page_style::label(QString(), 13, QFont::Bold, kGold, false, m_selectionBar);
    auto *selectAll = new QPushButton(QStringLiteral("Select All"), m_selectionBar);
    connect(selectAll, &QPushButton::clicked, this, [this] { m_gallery.covers().selectAll(); });
    auto *clear = new QPushButton(QStringLiteral("Clear Selected"), m_selectionBar);
    connect(clear, &QPushButton::clicked, this, [this] { m_gallery.covers().clearSelected(); });
    m_bulkSlot = new QWidget(m_selectionBar);
    m_bulkSlot->setLayout(new QHBoxLayout);
    m_bulkSlot->layout()->setContentsMargins(0, 0, 0, 0);
    auto *edit = new QPushButton(pageIcon(PageIcon::Pencil, kIvory), QStringLiteral("Edit Selected"), m_selectionBar);
    connect(edit, &QPushButton::clicked, this, [this] { m_gallery.actions().openBatchEditor(); });
    auto *trash = new QToolButton(m_selectionBar);
    trash->setIcon(pageIcon(PageIcon::Delete, kIvory));
    trash->setAutoRaise(true);
    trash->setToolTip(QStringLiteral("Move selected photos to Photo Trash"));
    // The photos are fetched when the button is clicked instead of taken from m_photos, which is
    // as old as the last refresh.
    connect(trash, &QToolButton::clicked, this,
            [this] { m_gallery.actions().moveSelectedSearchPhotosToTrash(m_gallery.covers().landingPhotos()); });
    bar->addWidget(m_selected);
    bar->addWidget(selectAll);
    bar->addWidget(clear);
    bar->addStretch(1);
    bar->addWidget(m_bulkSlot);
    bar->addWidget(edit);
    bar->addWidget(trash);
    layout->addWidget(m_selectionBar);

    m_information = page_style::label(QString(), 13, QFont::Normal, kGrey, false, this);
    m_information->setObjectName(QStringLiteral("landingInformation"));
    layout->addWidget(m_information);

    m_content = new QStackedWidget(this);
    m_grid = new PhotoGridView(m_state, m_gallery, m_thumbnails, PhotoGridView::Columns::MaxWidth, m_content);
    m_grid->setObjectName(QStringLiteral("photosLandingGrid"));
    // The same 620 is given to the stack in refresh() when the grid is the current page.
    m_grid->setFixedHeight(620);
    // The rule reads the search text whenever it is called, so the column count follows a search
    // without being set again. Text made of spaces counts as no search.
    m_grid->setColumnRule([this](int width) {
        return PhotoFolderCovers::photoColumns(width, !m_state.selection.searchText.trimmed().isEmpty());
    });
    m_noPhotos = emptyBox(QString(), m_content);
    m_noPhotos->setObjectName(QStringLiteral("landingNoPhotos"));
    m_cards = new FlowGrid(
        kSpacing, [](int width) { return PhotoFolderCovers::folderColumns(width); }, m_content);
    m_cards->setObjectName(QStringLiteral("landingFolderCards"));
    m_noFolders = new QWidget(m_content);
    auto *noFolders = new QVBoxLayout(m_noFolders);
    noFolders->addStretch(1);
    noFolders->addWidget(page_style::iconLabel(PageIcon::Folder, 56, kGrey, m_noFolders), 0, Qt::AlignHCenter);
    noFolders->addWidget(emptyBox(QStringLiteral("No folders to display"), m_noFolders));
    noFolders->addStretch(1);
    // refresh() copies this height to the stack through m_noFolders->height(), so it must be fixed
    // here.
    m_noFolders->setFixedHeight(180 + 64);
    m_content->addWidget(m_grid);
    m_content->addWidget(m_noPhotos);
    m_content->addWidget(m_cards);
    m_content->addWidget(m_noFolders);
    layout->addWidget(m_content);
    layout->addStretch(1);
    refresh();
}

void PhotoFoldersLanding::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_cards->relayout(m_content->width());
}

// Brings the whole page in line with the state and may be called repeatedly. The header and
// selection bar come first, then one of the two modes fills the stack, and last comes a pending
// jump to the top. Modes differ in what they rebuild: photo mode reuses the one grid, while folder
// mode makes new cards.
void PhotoFoldersLanding::refresh()
{
    PhotoFolderCovers &covers = m_gallery.covers();
    const bool photoMode = covers.photoMode();
    m_title->setText(covers.title());
    m_count->setText(covers.countText());

    const QString &filter = m_state.view.folderFilter;
    m_filter->setVisible(covers.showsFolderFilter());
    m_filter->setText(PhotoFolderCovers::folderFilterLabel(filter));
    QMenu *menu = m_filter->menu();
    // Clearing deletes the actions of the previous refresh along with their connections, so
    // entries and handlers do not pile up.
    menu->clear();
    static const QList<QPair<QString, QString>> filters = {
        {QStringLiteral("all"), QStringLiteral("All photos")},
        {QStringLiteral("no_people"), QStringLiteral("No people")},
        {QStringLiteral("no_date"), QStringLiteral("No date")},
        {QStringLiteral("no_location"), QStringLiteral("No location")},
        {QStringLiteral("no_description"), QStringLiteral("No description")},
    };
    for (int i = 0; i < filters.size(); ++i) {
        // Sets "All photos" apart from the entries that narrow the list.
        if (i == 1)
            menu->addSeparator();
        QAction *action = menu->addAction(filters[i].second);
        action->setData(filters[i].first);
        action->setCheckable(true);
        action->setChecked(filter == filters[i].first);
        PhotosScreenState *state = &m_state;
        // The handler captures the state pointer and its own copy of the key, and the state is its
        // context object, so it uses nothing of this page. The filtered photos are cleared after
        // the key changes and before the rebuild, so that the rebuild does not start from the list
        // of the former filter.
        connect(action, &QAction::triggered, state, [state, key = filters[i].first] {
            state->view.folderFilter = key;
            state->clearFilteredPhotos();
            state->rebuild();
        });
    }
    // In folder mode the slot is merely hidden: the last sort control stays in it until photo mode
    // returns and replaces it.
    m_sortSlot->setVisible(photoMode);
    if (photoMode)
        replaceSlotWidget(m_sortSlot, m_sort, m_controls.sortControl);
    m_mode->setText(photoMode ? QStringLiteral("Show Folders") : QStringLiteral("View Photos"));
    m_mode->setIcon(pageIcon(photoMode ? PageIcon::Folder : PageIcon::PhotoLibrary, kIvory));

    const qsizetype selected = m_state.selection.selectedPhotoPaths.size();
    m_selectionBar->setVisible(photoMode && selected > 0);
    // The bulk menu is made again just when the bar is shown. With an empty selection the old one
    // remains in the hidden bar.
    if (photoMode && selected > 0) {
        m_selected->setText(QStringLiteral("%1 selected").arg(selected));
        replaceSlotWidget(m_bulkSlot, m_bulk, m_controls.bulkConfirmationMenu);
    }
    const QString information = covers.informationLine();
    m_information->setText(information);
    m_information->setVisible(!information.isEmpty());

    if (photoMode) {
        m_photos = covers.landingPhotos();
        const bool searching = !m_state.selection.searchText.trimmed().isEmpty();
        if (m_photos.isEmpty()) {
            m_noPhotos->setText(searching ? QStringLiteral("No matching photos found")
                                          : QStringLiteral("No photos to display"));
            m_content->setCurrentWidget(m_noPhotos);
        } else {
            m_grid->setPhotos(m_photos, searching);
            m_content->setCurrentWidget(m_grid);
        }
        // A stacked widget asks for room for its largest page, so its height is set to fit the
        // page on show: 180 for the message, 620 for the grid.
        m_content->setFixedHeight(m_photos.isEmpty() ? 180 : 620);
    } else {
        m_photos.clear();
        const PhotoFolderCovers::Folders folders = covers.folders();
        // The former cards are removed before new ones are made, so a second refresh does not show
        // folders twice.
        m_cards->clear();
        for (const PhotoFolder &folder : folders.folders) {
            // A folder with no entry in the map gets the path of a default-made photo; when that
            // path is empty the card draws the folder icon.
            auto *card = new PhotoFolderCard(folder, folders.representative.value(folder.name).filePath, m_thumbnails,
                                             m_cards);
            // Queued: what they start rebuilds the cards, the sender among them.
            connect(
                card, &PhotoFolderCard::clicked, this, [this, folder] { m_gallery.covers().openFolder(folder); },
                Qt::QueuedConnection);
            connect(
                card, &PhotoFolderCard::coverMenuRequested, this,
                [this, folder](const QPoint &pos) { showFolderCoverMenu(folder, pos); }, Qt::QueuedConnection);
            m_cards->addWidget(card);
        }
        // Before the first layout the stack may have no width yet; then the page's width less its
        // two side margins of 16 is used. This has to run before columnCount() is read for the
        // height.
        m_cards->relayout(m_content->width() > 0 ? m_content->width() : width() - 32);
        m_content->setCurrentWidget(folders.folders.isEmpty() ? m_noFolders : m_cards);
        // Rounds up to whole rows: 7 folders in 3 columns give (7 + 3 - 1) / 3 = 3 rows, and a
        // height of 3 * 190 + 2 * 10 = 590. The max() avoids a division by zero when there are no
        // columns.
        const int rows = folders.folders.isEmpty() ? 0
                                                   : int((folders.folders.size() + m_cards->columnCount() - 1)
                                                         / std::max(1, m_cards->columnCount()));
        m_content->setFixedHeight(folders.folders.isEmpty() ? m_noFolders->height()
                                                            : rows * kCardHeight + (rows - 1) * kSpacing);
    }

    // The jump to the top after a folder change: now, and again once the new view is laid out.
    if (m_scrollRequests != m_state.view.galleryScrollToTopRequests) {
        // The request is a counter, not a flag: the page remembers the last number it served, so
        // ordinary refreshes leave the user's scroll position alone.
        m_scrollRequests = m_state.view.galleryScrollToTopRequests;
        m_grid->scrollToTop();
        QPointer<PhotoGridView> grid(m_grid);
        QTimer::singleShot(0, this, [grid] {
            if (grid)
                grid->scrollToTop();
        });
    }
}

void PhotoFoldersLanding::showFolderCoverMenu(const PhotoFolder &folder, const QPoint &globalPos)
{
    // Card signals arrive queued, so the screen may have closed between the click and this call.
    if (!m_state.isOpen())
        return;
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("folderCoverMenu"));
    QAction *choose = menu.addAction(QStringLiteral("Choose Cover Photo…"));
    // Stays null unless the folder has a stored cover. The comparison below is still sound,
    // because a dismissed menu gives a null choice and returns first.
    QAction *reset = nullptr;
    if (m_state.albums.folderCovers.contains(folder.path))
        reset = menu.addAction(QStringLiteral("Reset Cover Photo"));
    QPointer<PhotoFoldersLanding> self(this);
    QAction *chosen = menu.exec(globalPos);
    // exec() keeps handling events while the menu is open, so the screen's state is tested again
    // before acting on the choice.
    if (!self || !chosen || !m_state.isOpen())
        return;
    if (chosen == choose)
        chooseFolderCover(folder);
    else if (chosen == reset)
        m_gallery.covers().resetFolderCover(folder);
}

// Opens the chooser without waiting: open() returns at once and the result comes through finished.
// With no candidates nothing is shown.
void PhotoFoldersLanding::chooseFolderCover(const PhotoFolder &folder)
{
    const QList<CofraPhoto> candidates = m_gallery.covers().coverCandidates(folder);
    if (candidates.isEmpty() || !m_state.isOpen())
        return;
    auto *chooser = new PhotoCoverChooser(folder.name, candidates, m_gallery.covers().storedCover(folder.path),
                                          m_thumbnails, this);
    chooser->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<PhotoFoldersLanding> self(this);
    // finished is emitted for a cancelled dialog as well, so the presence of a chosen photo
    // decides, not the result code. The screen may have closed in the meantime, hence the check of
    // isOpen().
    connect(chooser, &QDialog::finished, this, [self, chooser](int) {
        if (self && chooser->chosen() && self->m_state.isOpen())
            self->m_gallery.covers().setFolderCover(*chooser->chosen());
    });
    chooser->open();
}
