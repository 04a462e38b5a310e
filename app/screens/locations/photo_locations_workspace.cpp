/*
 * Shows photos grouped by location, with the groups on the left and the open group's photos as
 * tiles on the right. refresh() fetches a new view from the review object and pushes it into the
 * widgets; clicks and typing go the other way, to the review object or the gallery's actions. The
 * tile grid is painted by hand, and painting and hit testing share one layout function so that
 * marks and click areas agree. A busy flag in the shared state holds back group clicks and tile
 * actions, and m_refreshing keeps the widgets' own updates from being taken for user input.
 */
#include "screens/locations/photo_locations_workspace.h"

#include "locations/photo_quick_edits.h"
#include "screens/common/image_cover.h"
#include "screens/common/page_icons.h"
#include "screens/common/page_style.h"
#include "screens/common/photo_thumbnail_cache.h"
#include "screens/photos/photo_gallery.h"
#include "screens/photos/photos_screen_state.h"
#include "theme/quenmoor_theme.h"

#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

namespace plr = photo_location_review;

namespace {

const QColor kIvory = QColor::fromRgba(page_style::kIvory);
const QColor kGrey = QColor::fromRgba(page_style::kGreyBlue);
const QColor kGold = QColor::fromRgba(page_style::kGold);
const QColor kCardFill(0x10, 0x2B, 0x44);
const QColor kCardSelected(0x1C, 0x3A, 0x55);
const QColor kConfirmedGreen(0x5C, 0xC2, 0x7A);
const QColor kUnconfirmedGrey(0x8A, 0x96, 0xA0);

// refresh() fills these for each group entry. The delegate draws from the subtitle, open and GPS
// values, while the click handler needs the key, since the shown title is not the key.
constexpr int kRoleSubtitle = Qt::UserRole + 1;
constexpr int kRoleKey = Qt::UserRole + 2;
constexpr int kRoleOpen = Qt::UserRole + 3;
constexpr int kRoleGps = Qt::UserRole + 4;

// Keys that are still raw GPS labels share one waiting title instead of showing their raw form.
// Two entries can therefore look alike, so entries must be told apart by key.
QString groupTitle(const QString &key)
{
    if (key == plr::kGpsGroup || plr::isRawGpsLabel(key))
        return QStringLiteral("Resolving GPS locations…");
    return plr::groupDisplayLabel(key);
}

QString photoCount(qsizetype n)
{
    return QStringLiteral("%1 photos").arg(n);
}

// The entries of the group list: a card with a place or sync mark, the title on at most
// two lines, the count, and a chevron on the open group.
class GroupDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const override
    {
        // The same height for each entry, as setUniformItemSizes(true) on the list requires. Of
        // the 64 pixels, the card margins take 6 and the inner margins 16, which leaves 42 for the
        // text.
        return QSize(option.rect.width(), 64);
    }
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // The view passes the same painter on to the next entry, so the changed pen, brush, font
        // and render hint are undone by restore() at the end.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const bool open = index.data(kRoleOpen).toBool();
        const QRectF card = QRectF(option.rect).adjusted(2, 3, -2, -3);
        painter->setPen(QPen(open ? kGold : page_style::gold(0.22), open ? 1.6 : 0.8));
        painter->setBrush(open ? kCardSelected : kCardFill);
        painter->drawRoundedRect(card, 6, 6);
        const QRect inner = card.toRect().adjusted(12, 8, -12, -8);
        const bool gps = index.data(kRoleGps).toBool();
        // The pixmap is made for the device's pixel ratio, so the icon stays sharp on scaled
        // displays.
        painter->drawPixmap(QPoint(inner.left(), inner.top() + 2),
                            pageIconPixmap(gps ? PageIcon::Reset : PageIcon::Flag, 18, gps ? kGrey : kGold,
                                           painter->device()->devicePixelRatioF()));
        // The icon is 18 wide and the text starts at 28, a gap of 10. On the open group the text
        // gives up another 22 at the right for the chevron.
        const int textLeft = inner.left() + 28;
        const int textRight = inner.right() - (open ? 22 : 0);
        QFont title = option.font;
        title.setPixelSize(13);
        title.setBold(true);
        painter->setFont(title);
        painter->setPen(kIvory);
        const QRect titleRect(textLeft, inner.top(), textRight - textLeft, 32);
        const QFontMetrics metrics(title);
        QString text = index.data(Qt::DisplayRole).toString();
        // At most two lines: the second elided.
        const int width = titleRect.width();
        QString first = text;
        QString second;
        // Drops one character at a time until the start of the text fits, then goes back to the
        // last space so that no word is split. If "New Harbour To" is what fits of "New Harbour
        // Town", the lines become "New Harbour" and "Town". A single long word has no space and is
        // cut inside; the limit of 1 keeps the first line from becoming empty in a very narrow
        // list.
        if (metrics.horizontalAdvance(text) > width) {
            int cut = text.size();
            while (cut > 1 && metrics.horizontalAdvance(text.left(cut)) > width)
                --cut;
            const int space = text.left(cut).lastIndexOf(u' ');
            if (space > 0)
                cut = space;
            first = text.left(cut);
            second = metrics.elidedText(text.mid(cut).trimmed(), Qt::ElideRight, width);
        }
        painter->drawText(QRect(textLeft, inner.top(), width, 16), Qt::AlignLeft | Qt::AlignVCenter, first);
        int subtitleTop = inner.top() + 18;
        if (!second.isEmpty()) {
            painter->drawText(QRect(textLeft, inner.top() + 16, width, 16), Qt::AlignLeft | Qt::AlignVCenter, second);
            subtitleTop += 14;
        }
        QFont sub = option.font;
        sub.setPixelSize(11);
        painter->setFont(sub);
        painter->setPen(kGrey);
        // After one title line the subtitle starts 18 below the inner top. After two it would
        // start at 32, but it is held at 27, so that its 14 pixels end within the 42 available.
        painter->drawText(QRect(textLeft, std::min(subtitleTop, inner.bottom() - 14), width, 14),
                          Qt::AlignLeft | Qt::AlignVCenter, index.data(kRoleSubtitle).toString());
        if (open)
            painter->drawPixmap(QPoint(inner.right() - 18, inner.center().y() - 9),
                                pageIconPixmap(PageIcon::ChevronRight, 18, kGold,
                                               painter->device()->devicePixelRatioF()));
        painter->restore();
    }
};

// Changes the painter's pen and brush and does not put them back; a caller has to set its pen
// again before drawing text.
void paintCalendar(QPainter &p, const QRect &r, const QColor &colour)
{
    const QRectF box = QRectF(r).adjusted(2, 3, -2, -1);
    p.setPen(QPen(colour, 1.4));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(box, 2, 2);
    p.drawLine(QPointF(box.left(), box.top() + 4), QPointF(box.right(), box.top() + 4));
    p.drawLine(QPointF(box.left() + 3, box.top() - 2), QPointF(box.left() + 3, box.top() + 1));
    p.drawLine(QPointF(box.right() - 3, box.top() - 2), QPointF(box.right() - 3, box.top() + 1));
}

// Starts at the tip. arcTo() first draws a line to the lower right of the circle, at -60 degrees,
// then sweeps 300 degrees counter-clockwise over the top to the lower left, and closing the path
// adds the second side. The open 60 degrees at the bottom are where the tip hangs. Like
// paintCalendar(), it leaves its own pen set.
void paintPin(QPainter &p, const QRect &r, const QColor &colour)
{
    const QPointF c(r.center().x() + 0.5, r.top() + 6.5);
    QPainterPath pin;
    pin.moveTo(c.x(), r.bottom() - 1);
    pin.arcTo(QRectF(c.x() - 5, c.y() - 5, 10, 10), -60, 300);
    pin.closeSubpath();
    p.setPen(QPen(colour, 1.4));
    p.setBrush(Qt::NoBrush);
    p.drawPath(pin);
    p.drawEllipse(c, 1.6, 1.6);
}

// The same marks as the gallery's tiles: the check icon, green when confirmed, and a grey
// ring with a bar for removing.
void paintCheck(QPainter &p, const QRect &r, bool on)
{
    // A 24 wide box gives a 20 wide icon, so the area that takes clicks is slightly larger than
    // the visible mark.
    const QRect icon = r.adjusted(2, 2, -2, -2);
    p.drawPixmap(icon.topLeft(), pageIconPixmap(PageIcon::Check, icon.width(), on ? kConfirmedGreen : kUnconfirmedGrey,
                                                p.device()->devicePixelRatioF()));
}

void paintRemove(QPainter &p, const QRect &r)
{
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(kUnconfirmedGrey, 1.4));
    // In a 24 wide box the ring is 17 across, and the bar reaches 17 * 0.28 = 4.76 to each side of
    // the centre.
    const QRectF circle = QRectF(r).adjusted(3.5, 3.5, -3.5, -3.5);
    p.drawEllipse(circle);
    const QPointF c = circle.center();
    p.drawLine(QPointF(c.x() - circle.width() * 0.28, c.y()), QPointF(c.x() + circle.width() * 0.28, c.y()));
}

// With InstantPopup a press opens the menu directly, and the button has no action of its own. The
// menu starts empty, is filled by the caller and belongs to the button.
QToolButton *menuButton(const QString &name, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(name);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setPopupMode(QToolButton::InstantPopup);
    button->setMenu(new QMenu(button));
    button->setMinimumHeight(36);
    return button;
}

} // namespace

// State, gallery and thumbnail cache are kept as references, so all three must outlive the grid.
PhotoLocationTileGrid::PhotoLocationTileGrid(PhotosScreenState &state, PhotoGallery &gallery,
                                             PhotoThumbnailCache &thumbnails, QWidget *parent)
    : QAbstractScrollArea(parent), m_state(state), m_gallery(gallery), m_thumbnails(thumbnails)
{
    setObjectName(QStringLiteral("locationTileGrid"));
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    verticalScrollBar()->setSingleStep(40);
    // A finished thumbnail only requests a repaint; paintEvent() then asks the cache for the image
    // again. Qt merges such requests, so a burst of thumbnails does not cause one paint for each.
    // The viewport as context ends the connection when it is destroyed.
    connect(&m_thumbnails, &PhotoThumbnailCache::thumbnailReady, viewport(), [this] { viewport()->update(); });
}

// Called on every refresh, not just when a group is opened. The same key keeps the scroll
// position, so selecting a tile does not make the view jump, while a new key starts at the top. If
// the list got shorter, the new scroll range pulls the position back.
void PhotoLocationTileGrid::setPhotos(const QString &groupKey, const QList<CofraPhoto> &photos)
{
    if (groupKey != m_groupKey)
        verticalScrollBar()->setValue(0);
    m_groupKey = groupKey;
    m_photos = photos;
    updateScrollBars();
    viewport()->update();
}

// kColumns tiles have kColumns - 1 gaps between them; what remains of the viewport is shared out
// evenly, rounded down. The width does not go below 120.
int PhotoLocationTileGrid::tileWidth() const
{
    return std::max(120, (viewport()->width() - kGap * (kColumns - 1)) / kColumns);
}

// Picture, date row and location row plus 12 pixels, which layoutTile() uses as 4 between picture
// and date row and 8 below the location row. A change to either function has to be matched in the
// other.
int PhotoLocationTileGrid::tileHeight() const
{
    return kPictureHeight + 2 * kRowHeight + 12;
}

// Adding kColumns - 1 before dividing rounds up, so a partly filled last row counts. Gaps lie only
// between rows, hence rows - 1. The range covers just what does not fit the viewport and is 0 for
// short content. Has to run again whenever the photos or the viewport height change.
void PhotoLocationTileGrid::updateScrollBars()
{
    const int rows = int((m_photos.size() + kColumns - 1) / kColumns);
    const int content = rows == 0 ? 0 : rows * tileHeight() + (rows - 1) * kGap;
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setRange(0, std::max(0, content - viewport()->height()));
}

// The result is in viewport coordinates: the scroll position is subtracted, so a tile scrolled out
// at the top has a negative y. Mouse positions can be compared with it directly.
QRect PhotoLocationTileGrid::tileRect(int index) const
{
    const int column = index % kColumns;
    const int row = index / kColumns;
    return QRect(column * (tileWidth() + kGap), row * (tileHeight() + kGap) - verticalScrollBar()->value(), tileWidth(),
                 tileHeight());
}

// The single source for where the parts of a tile are. paintEvent() draws by it and partAt() tests
// clicks against it, so moving a part here moves both together.
PhotoLocationTileGrid::Layout PhotoLocationTileGrid::layoutTile(int index) const
{
    Layout l;
    l.card = tileRect(index);
    l.picture = QRect(l.card.left(), l.card.top(), l.card.width(), kPictureHeight);
    const int dateTop = l.picture.bottom() + 5;
    // Worked out from the right edge inwards, with the text taking what is left. For a card at x 0
    // that is 200 wide, the remove mark starts at 193 - 24 = 169, the check mark at 143, and the
    // text runs from 6 for 135 pixels, ending just before the check mark.
    const int right = l.card.right() - 6;
    l.dateRemove = QRect(right - 24, dateTop + 3, 24, 24);
    l.dateCheck = QRect(l.dateRemove.left() - 26, dateTop + 3, 24, 24);
    l.dateText = QRect(l.card.left() + 6, dateTop, l.dateCheck.left() - l.card.left() - 8, kRowHeight);
    const int locationTop = dateTop + kRowHeight;
    l.locationRemove = QRect(right - 24, locationTop + 3, 24, 24);
    l.locationCheck = QRect(l.locationRemove.left() - 26, locationTop + 3, 24, 24);
    l.locationText = QRect(l.card.left() + 6, locationTop, l.locationCheck.left() - l.card.left() - 8, kRowHeight);
    return l;
}

// Finds the cell by division, with the gap counted as part of it, then tests the real tile so that
// points in a gap give -1. The same test rejects a slightly negative x, which integer division
// would round to column 0. Cells after the last photo give -1 too.
int PhotoLocationTileGrid::indexAt(const QPoint &point) const
{
    const int column = point.x() / (tileWidth() + kGap);
    const int y = point.y() + verticalScrollBar()->value();
    const int row = y / (tileHeight() + kGap);
    if (column < 0 || column >= kColumns || y < 0)
        return -1;
    const int index = row * kColumns + column;
    if (index >= m_photos.size() || !tileRect(index).contains(point))
        return -1;
    return index;
}

// Accepts the -1 of indexAt() and answers None. The marks count only when the tile has a date or a
// location label, the same condition under which paintEvent() draws them, so a mark that is not
// visible cannot be clicked.
PhotoLocationTileGrid::Part PhotoLocationTileGrid::partAt(int index, const QPoint &point) const
{
    if (index < 0 || index >= m_photos.size())
        return Part::None;
    const Layout l = layoutTile(index);
    const CofraPhoto &photo = m_photos[index];
    const PhotoCatalogMetadata *record = m_state.model().record(photo.filePath);
    const bool hasDate = !photo_quick_dates::tileDateEvidence(photo, record).isEmpty();
    const bool hasLabel = !m_gallery.locationReview().locationReviewLabel(photo).isEmpty();
    if (l.picture.contains(point))
        return Part::Picture;
    if (hasDate && l.dateCheck.contains(point))
        return Part::DateCheck;
    if (hasDate && l.dateRemove.contains(point))
        return Part::DateRemove;
    if (l.dateText.contains(point))
        return Part::DateText;
    if (hasLabel && l.locationCheck.contains(point))
        return Part::LocationCheck;
    if (hasLabel && l.locationRemove.contains(point))
        return Part::LocationRemove;
    if (l.locationText.contains(point))
        return Part::LocationText;
    return Part::None;
}

// Starts at the first row in view and stops at the first tile below the viewport, so the work and
// the thumbnail requests follow what is visible rather than the size of the group.
void PhotoLocationTileGrid::paintEvent(QPaintEvent *)
{
    QPainter p(viewport());
    p.setRenderHint(QPainter::Antialiasing);
    if (m_photos.isEmpty())
        return;
    // The division gives the number of rows scrolled out completely: with a row step of 200 and a
    // position of 450 that is 2, so painting starts at index 2 * kColumns.
    const int first = std::max(0, verticalScrollBar()->value() / (tileHeight() + kGap)) * kColumns;
    const PhotoPathSet &selection = m_state.locations.locationReviewSelection;
    QFont font = this->font();
    font.setPixelSize(12);
    const QFontMetrics metrics(font);
    for (int index = first; index < m_photos.size(); ++index) {
        const Layout l = layoutTile(index);
        if (l.card.top() > viewport()->height())
            break;
        const CofraPhoto &photo = m_photos[index];
        const bool selected = selection.contains(photo.filePath);
        QPainterPath outline;
        outline.addRoundedRect(QRectF(l.card).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        p.fillPath(outline, selected ? kCardSelected : kCardFill);
        // The image can be null. A broken file then gets an icon; otherwise the card's fill stays
        // visible until the cache reports the thumbnail.
        const QImage image = m_thumbnails.thumbnail(photo.filePath);
        // The clip that rounds the picture's corners must end at restore(), or it would cut off
        // the text rows painted below the picture.
        p.save();
        QPainterPath top;
        top.addRoundedRect(QRectF(l.picture), 8, 8);
        p.setClipPath(top);
        if (!image.isNull())
            drawImageCover(p, QRectF(l.picture), image);
        else if (m_thumbnails.state(photo.filePath) == PhotoThumbnailCache::State::Broken)
            p.drawPixmap(l.picture.center() - QPoint(22, 22),
                         pageIconPixmap(PageIcon::BrokenImage, 44, kGrey, p.device()->devicePixelRatioF()));
        p.restore();
        // Drawn after the picture, which would otherwise cover the upper part of the border.
        p.setPen(QPen(selected ? kGold : page_style::gold(0.22), selected ? 2.5 : 0.8));
        p.setBrush(Qt::NoBrush);
        p.drawPath(outline);

        const PhotoCatalogMetadata *record = m_state.model().record(photo.filePath);
        const QString tileDate = photo_quick_dates::tileDateEvidence(photo, record);
        // A photo without a catalog record counts as unconfirmed. Case and surrounding spaces in
        // the status are ignored, so " Confirmed " is accepted.
        const bool dateConfirmed = record
                                   && record->dateStatus.trimmed().compare(u"confirmed", Qt::CaseInsensitive) == 0;
        p.setFont(font);
        paintCalendar(p, QRect(l.dateText.left(), l.dateText.center().y() - 8, 16, 16), kGrey);
        p.setPen(tileDate.isEmpty() ? kGrey : kIvory);
        // The calendar takes 16 pixels and 6 stay free before the text. The location row uses the
        // same offset, so both texts line up.
        const QRect dateLabel = l.dateText.adjusted(22, 0, 0, 0);
        p.drawText(dateLabel, Qt::AlignVCenter | Qt::AlignLeft,
                   metrics.elidedText(tileDate.isEmpty() ? QStringLiteral("Add date")
                                                         : photo_quick_dates::cardDisplayDate(tileDate),
                                      Qt::ElideRight, dateLabel.width()));
        if (!tileDate.isEmpty()) {
            paintCheck(p, l.dateCheck, dateConfirmed);
            paintRemove(p, l.dateRemove);
        }

        const QString label = m_gallery.locationReview().locationReviewLabel(photo);
        paintPin(p, QRect(l.locationText.left(), l.locationText.center().y() - 8, 16, 16), kGold);
        p.setPen(label.isEmpty() ? kGrey : kIvory);
        const QRect locationLabel = l.locationText.adjusted(22, 0, 0, 0);
        p.drawText(locationLabel, Qt::AlignVCenter | Qt::AlignLeft,
                   metrics.elidedText(label.isEmpty() ? QStringLiteral("Add location") : label, Qt::ElideRight,
                                      locationLabel.width()));
        if (!label.isEmpty()) {
            // For locations the confirmed state comes from a set of paths in the shared state, not
            // from the catalog record as it does for dates.
            paintCheck(p, l.locationCheck, m_state.locations.confirmedLocationPaths.contains(photo.filePath));
            paintRemove(p, l.locationRemove);
        }
    }
}

// The tile height does not depend on the width, so what changes here is the page step and the
// scroll range, both of which follow the viewport height.
void PhotoLocationTileGrid::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateScrollBars();
}

// Acts on the press, not on the release. A press beside the tiles yields index -1 and part None,
// which run() ignores.
void PhotoLocationTileGrid::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint point = event->position().toPoint();
    const int index = indexAt(point);
    run(index, partAt(index, point), event->modifiers());
}

// Qt sends the second press of a quick pair as this event instead of a press. Outside the picture
// it is handed on as a press; otherwise every second quick click on a check mark would be lost. On
// the picture the first press has already gone through run() as a tile click.
void PhotoLocationTileGrid::mouseDoubleClickEvent(QMouseEvent *event)
{
    const QPoint point = event->position().toPoint();
    const int index = indexAt(point);
    if (event->button() == Qt::LeftButton && partAt(index, point) == Part::Picture) {
        // Part Picture is returned only for an existing photo, so the index needs no further
        // check. The visible photos are passed along with the one to open.
        m_gallery.actions().openPhoto(m_photos[index], m_gallery.locationReview().visiblePhotos());
        return;
    }
    mousePressEvent(event);
}

// Turns a part of a tile into its action. Nothing happens while a batch is busy, so photos are not
// changed from here in the middle of one.
void PhotoLocationTileGrid::run(int index, Part part, Qt::KeyboardModifiers modifiers)
{
    if (index < 0 || part == Part::None || m_state.locations.locationBatchBusy)
        return;
    // A copy, not a reference: if the action leads to a refresh, setPhotos() replaces m_photos,
    // and a reference into the old list would dangle while the action still uses it.
    const CofraPhoto photo = m_photos[index];
    PhotoLocationReview &review = m_gallery.locationReview();
    switch (part) {
    case Part::Picture:
        setFocus(Qt::MouseFocusReason);
        review.clickTile(photo, modifiers);
        break;
    case Part::DateText:
        // In these gallery calls the second argument is true for the date and false for the
        // location.
        m_gallery.actions().editPhotoTileMetadata(photo, true);
        break;
    case Part::DateCheck:
        m_gallery.actions().togglePhotoTileConfirmation(photo, true);
        break;
    case Part::DateRemove:
        m_gallery.actions().clearPhotoTileMetadata(photo, true);
        break;
    case Part::LocationText:
        review.editTileLocation(photo);
        break;
    case Part::LocationCheck:
        m_gallery.actions().togglePhotoTileConfirmation(photo, false);
        break;
    case Part::LocationRemove:
        review.clearSingleLocationReviewPhoto(photo);
        break;
    case Part::None:
        break;
    }
}

// One viewport shows many tiles, so a single widget tool tip would not do; the text is chosen by
// the part under the cursor. Text areas and gaps have no tip, and an empty one hides a tip still
// showing from elsewhere. Other events go to the base class, which needs them for painting and
// scrolling.
bool PhotoLocationTileGrid::viewportEvent(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const int index = indexAt(help->pos());
        QString tip;
        switch (partAt(index, help->pos())) {
        case Part::Picture:
            tip = page_style::plainToolTip(m_photos[index].fileName);
            break;
        case Part::DateCheck:
            tip = QStringLiteral("Confirm / unconfirm date");
            break;
        case Part::DateRemove:
            tip = QStringLiteral("Remove assigned date (not the photo)");
            break;
        case Part::LocationCheck:
            tip = QStringLiteral("Confirm / unconfirm location");
            break;
        case Part::LocationRemove:
            tip = QStringLiteral("Remove assigned location (not the photo)");
            break;
        default:
            break;
        }
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), tip, viewport());
        return true;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

// Creates the widgets and connections once. Counts, groups and photos are not filled in here, so
// refresh() has to run before the page shows anything useful.
PhotoLocationsWorkspace::PhotoLocationsWorkspace(PhotosScreenState &state, PhotoGallery &gallery,
                                                 PhotoThumbnailCache &thumbnails, QWidget *parent)
    : QWidget(parent), m_state(state), m_gallery(gallery)
{
    setObjectName(QStringLiteral("photosLocationsWorkspace"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(8, 8, 8, 8);
    outer->setSpacing(10);

    // The top row: search, sort and the category.
    auto *top = new QHBoxLayout;
    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("locationSearch"));
    m_search->setPlaceholderText(QStringLiteral("Search locations..."));
    m_search->addAction(pageIcon(PageIcon::Search, kGrey), QLineEdit::LeadingPosition);
    m_search->setMinimumHeight(36);
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString &text) {
        // refresh() may set this text itself. The flag keeps that change from coming back as a new
        // search in the middle of the refresh.
        if (!m_refreshing)
            m_gallery.locationReview().setSearch(text);
    });
    m_sort = menuButton(QStringLiteral("locationSort"), this);
    m_sort->setText(QStringLiteral("Sort"));
    m_sort->setIcon(pageIcon(PageIcon::SearchList, kIvory));
    // The second value of each pair is what setSort() receives and what refresh() compares with
    // sortOrder() to place the check mark, so the strings must match those the review object uses.
    for (const auto &[text, value] : {std::pair{"Locations (A–Z)", "az"}, std::pair{"Most Photos", "count"}}) {
        QAction *action = m_sort->menu()->addAction(QString::fromUtf8(text));
        action->setCheckable(true);
        action->setData(QString::fromLatin1(value));
        connect(action, &QAction::triggered, this,
                [this, value = QString::fromLatin1(value)] { m_gallery.locationReview().setSort(value); });
    }
    // Its menu and text hold the category counts, so refresh() fills them in.
    m_category = menuButton(QStringLiteral("locationCategory"), this);
    m_category->setIcon(pageIcon(PageIcon::Filter, kIvory));
    top->addWidget(m_search, 1);
    top->addWidget(m_sort);
    top->addWidget(m_category);
    outer->addLayout(top);
    m_busy = new QProgressBar(this);
    m_busy->setObjectName(QStringLiteral("locationBusy"));
    // A range of 0 to 0 makes the bar run as a busy indicator without a percentage.
    m_busy->setRange(0, 0);
    m_busy->setTextVisible(false);
    m_busy->setFixedHeight(6);
    m_busy->setVisible(false);
    outer->addWidget(m_busy);

    auto *columns = new QHBoxLayout;
    columns->setSpacing(16);
    // Left: the groups.
    auto *left = new QVBoxLayout;
    left->setSpacing(8);
    left->addWidget(page_style::label(QStringLiteral("Locations"), 18, QFont::Bold, kIvory, false, this));
    m_groups = new QListWidget(this);
    m_groups->setObjectName(QStringLiteral("locationGroups"));
    // A view does not take ownership of its delegate; the list as parent makes sure the delegate
    // is deleted with it.
    m_groups->setItemDelegate(new GroupDelegate(m_groups));
    m_groups->setFrameShape(QFrame::NoFrame);
    m_groups->setStyleSheet(QStringLiteral("QListWidget { background: transparent; }"));
    m_groups->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_groups->setUniformItemSizes(true);
    // Listens for clicks rather than for changes of the current item, so the updates refresh()
    // makes to the entries do not open a group.
    connect(m_groups, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) {
        if (!m_state.locations.locationBatchBusy)
            m_gallery.locationReview().openGroup(item->data(kRoleKey).toString());
    });
    left->addWidget(m_groups, 1);
    m_noGroups = page_style::label(QStringLiteral("No location groups in this category."), 13, QFont::Normal, kGrey,
                                   true, this);
    m_noGroups->setObjectName(QStringLiteral("locationNoGroups"));
    left->addWidget(m_noGroups);
    left->addStretch(0);
    auto *leftBox = new QWidget(this);
    leftBox->setLayout(left);
    leftBox->setFixedWidth(300);
    columns->addWidget(leftBox);

    // Right: the open group.
    auto *right = new QStackedWidget(this);
    m_noPreview = page_style::label(QStringLiteral("Choose a location group to preview photos."), 14, QFont::Normal,
                                    kGrey, true, right);
    m_noPreview->setObjectName(QStringLiteral("locationNoPreview"));
    m_noPreview->setAlignment(Qt::AlignCenter);
    right->addWidget(m_noPreview);
    m_preview = new QWidget(right);
    auto *preview = new QVBoxLayout(m_preview);
    preview->setContentsMargins(0, 0, 0, 0);
    preview->setSpacing(10);
    auto *header = new QHBoxLayout;
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    m_groupTitle = page_style::label(QString(), 18, QFont::Bold, kIvory, true, m_preview);
    m_groupTitle->setObjectName(QStringLiteral("locationGroupTitle"));
    // Limits a wrapped title to two lines: with a line spacing of 22 that is 48 pixels. A long
    // place name then cannot push the tiles down.
    m_groupTitle->setMaximumHeight(QFontMetrics(m_groupTitle->font()).lineSpacing() * 2 + 4);
    m_groupCount = page_style::label(QString(), 13, QFont::Normal, kGrey, false, m_preview);
    m_groupCount->setObjectName(QStringLiteral("locationGroupCount"));
    titles->addWidget(m_groupTitle);
    titles->addWidget(m_groupCount);
    header->addLayout(titles, 1);
    m_selectGroup = new QPushButton(QStringLiteral("Select / Clear Group"), m_preview);
    m_selectGroup->setObjectName(QStringLiteral("locationSelectGroup"));
    m_edit = new QPushButton(m_preview);
    m_edit->setObjectName(QStringLiteral("locationEdit"));
    m_edit->setIcon(pageIcon(PageIcon::Pencil, kIvory));
    m_edit->setProperty("filled", true);
    m_trash = new QPushButton(m_preview);
    m_trash->setObjectName(QStringLiteral("locationTrash"));
    m_trash->setIcon(pageIcon(PageIcon::Delete, kIvory));
    for (QPushButton *button : {m_selectGroup, m_edit, m_trash}) {
        button->setMinimumHeight(36);
        header->addWidget(button, 0, Qt::AlignTop);
    }
    connect(m_selectGroup, &QPushButton::clicked, this, [this] {
        // The open group is looked up at the time of the click. refresh() replaces m_view, so a
        // pointer stored when connecting would go stale.
        if (const plr::PhotoGroup *group = m_view.openGroup())
            m_gallery.locationReview().toggleGroupSelection(*group);
    });
    connect(m_edit, &QPushButton::clicked, this, [this] { m_gallery.locationReview().editOpenGroupSelection(); });
    connect(m_trash, &QPushButton::clicked, this, [this] { m_gallery.locationReview().moveSelectionToTrash(); });
    preview->addLayout(header);
    m_grid = new PhotoLocationTileGrid(state, gallery, thumbnails, m_preview);
    preview->addWidget(m_grid, 1);
    right->addWidget(m_preview);
    columns->addWidget(right, 1);
    outer->addLayout(columns, 1);
}

// Fills the page before it is brought to the front, so old content is not shown first. The
// workspace must already be one of the stack's pages.
void PhotoLocationsWorkspace::refreshInto(QStackedWidget *stack)
{
    refresh();
    stack->setCurrentWidget(this);
}

// Fetches a fresh view and brings each widget in line with it. A nested call returns at once,
// since setting widgets here can emit signals that lead back. The flag is cleared only at the very
// end, so an early return added in between would block all later refreshes.
void PhotoLocationsWorkspace::refresh()
{
    if (m_refreshing)
        return;
    m_refreshing = true;
    PhotoLocationReview &review = m_gallery.locationReview();
    m_view = review.buildWorkspace();
    const PhotoLocationFields &fields = m_state.locations;
    const bool busy = fields.locationBatchBusy;

    // Written only if it differs, because setText() moves the cursor to the end and would disturb
    // someone who is typing in the middle of the word.
    if (m_search->text() != review.searchText())
        m_search->setText(review.searchText());
    // A checkable action flips its own mark when clicked. Setting both marks from the review
    // object keeps exactly the current order checked, even after a click on the one already in
    // use.
    for (QAction *action : m_sort->menu()->actions())
        action->setChecked(action->data().toString() == review.sortOrder());
    const QList<std::pair<QString, QString>> categories{
        {plr::kNeeds, QStringLiteral("Needs Location (%1)").arg(m_view.needsCount)},
        {plr::kSuggested, QStringLiteral("Suggested (%1)").arg(m_view.suggestedCount)},
        {plr::kConfirmed, QStringLiteral("Confirmed (%1)").arg(m_view.confirmedCount)}};
    // Rebuilt each time because the texts contain counts. clear() deletes the old actions together
    // with their connections, so they do not pile up.
    QMenu *menu = m_category->menu();
    menu->clear();
    for (const auto &[value, text] : categories) {
        QAction *action = menu->addAction(text);
        action->setCheckable(true);
        action->setChecked(value == review.shownCategory());
        // The value is copied into the handler: it refers to an entry of the local category list,
        // which is gone by the time the action is triggered.
        connect(action, &QAction::triggered, this,
                [this, category = value] { m_gallery.locationReview().setCategory(category); });
        if (value == review.shownCategory())
            m_category->setText(QStringLiteral("Location status: ") + text);
    }
    m_busy->setVisible(busy);

    // The groups, with the number of their photos that are selected.
    // Updated in place: a click on an entry redraws from inside the list's own signal.
    const int count = int(m_view.groups.size());
    // takeItem() only detaches an entry, so it has to be deleted here, while an item built with
    // the list as parent is appended by itself. After the two loops there is one entry for each
    // group; going from 5 groups to 3 drops the last two, and the loop below rewrites the rest.
    while (m_groups->count() > count)
        delete m_groups->takeItem(m_groups->count() - 1);
    while (m_groups->count() < count)
        new QListWidgetItem(m_groups);
    for (int i = 0; i < count; ++i) {
        const plr::PhotoGroup &group = m_view.groups[i];
        int selected = 0;
        for (const CofraPhoto &photo : group.photos)
            selected += fields.locationReviewSelection.contains(photo.filePath) ? 1 : 0;
        QListWidgetItem *item = m_groups->item(i);
        item->setText(groupTitle(group.key));
        item->setData(kRoleKey, group.key);
        // Reads "12 photos • 3 selected", or just "12 photos" if none of the group is selected.
        item->setData(kRoleSubtitle, photoCount(group.photos.size())
                                         + (selected > 0 ? QStringLiteral(" • %1 selected").arg(selected) : QString()));
        item->setData(kRoleOpen, i == m_view.openIndex);
        item->setData(kRoleGps, group.key == plr::kGpsGroup || plr::isRawGpsLabel(group.key));
        item->setToolTip(page_style::plainToolTip(groupTitle(group.key)));
    }
    m_groups->setVisible(!m_view.groups.isEmpty());
    m_groups->setEnabled(!busy);
    m_noGroups->setVisible(m_view.groups.isEmpty());

    // The stack is not kept as a member. It is the direct parent of the preview page, and the cast
    // depends on that: putting another widget in between would break it.
    auto *right = static_cast<QStackedWidget *>(m_preview->parentWidget());
    const plr::PhotoGroup *open = m_view.openGroup();
    if (!open) {
        right->setCurrentWidget(m_noPreview);
        // The grid is emptied as well, so it does not hold on to the photos of a group that is no
        // longer open.
        m_grid->setPhotos(QString(), {});
    } else {
        right->setCurrentWidget(m_preview);
        m_groupTitle->setText(plr::groupDisplayLabel(open->key));
        m_groupCount->setText(photoCount(open->photos.size()));
        // The two buttons count differently. Edit covers the selected photos of the open group,
        // Trash the whole selection: with 3 selected here and 2 in another group they read "Edit
        // Location (3)" and "Move to Trash (5)". Each is disabled when its own count is 0.
        const qsizetype k = review.selectedPathsOf(*open).size();
        m_edit->setText(QStringLiteral("Edit Location (%1)").arg(k));
        m_trash->setText(QStringLiteral("Move to Trash (%1)").arg(fields.locationReviewSelection.size()));
        m_selectGroup->setEnabled(!busy);
        m_edit->setEnabled(!busy && k > 0);
        m_trash->setEnabled(!busy && !fields.locationReviewSelection.isEmpty());
        // The key tells the grid whether this is still the same group, so a refresh after a click
        // keeps the scroll position. The prefix keeps it different from the empty key used when no
        // group is open.
        m_grid->setPhotos(QStringLiteral("location-preview-") + open->key, open->photos);
    }
    m_refreshing = false;
}
