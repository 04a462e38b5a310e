/*
 * Paints a scrolling grid of photo tiles and turns mouse input on them into gallery actions.
 * Nothing is a child widget: columnCount and cellSize derive the geometry from the viewport,
 * tileRect and layoutTile place a tile's parts, and both paintTile and partAt read that same
 * layout, so what is drawn and what is hit must change together. setPhotos replaces the list and
 * drops the texts and decode requests kept by index. Painting asks the thumbnail cache for
 * pictures, and a finished one triggers a repaint. Single clicks wait on a timer so that a double
 * click can open the photo instead.
 */
#include "screens/photos/photo_grid_view.h"
#include "locations/photo_place_names.h"

#include "photo_library/photo_tile_texts.h"
#include "screens/common/page_icons.h"
#include "screens/common/photo_thumbnail_cache.h"
#include "screens/photos/photo_gallery.h"
#include "screens/photos/photos_screen_state.h"
#include "theme/quenmoor_theme.h"

#include <QApplication>
#include <QCache>
#include <QHelpEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStyleHints>
#include <QToolTip>

namespace {

constexpr int kGap = 12;
constexpr int kMaxTileWidth = 285;
// The lower limit applies in columnCount when the grid is not in MaxWidth mode and no column rule
// is set.
constexpr int kMinWorkspaceTileWidth = 150;
// cellSize divides the width by this, so a tile 230 wide is 294 high.
constexpr double kAspect = 0.78; // width to height
constexpr int kPillHeight = 22;
// Also the side of the square corner pieces that paintCard copies.
constexpr int kCardRadius = 10;
// Tile texts kept at most (those of tiles seen lately); past it they start afresh.
constexpr int kMaxKeptTexts = 2048;

const QColor kSurfaceHighest(0x1C, 0x3A, 0x55);
const QColor kSurfaceLow(0x10, 0x2B, 0x44);
const QColor kOnSurfaceVariant(0xA9, 0xB6, 0xC0);
const QColor kConfirmedGreen(0x5C, 0xC2, 0x7A);
const QColor kUnconfirmedGrey(0x8A, 0x96, 0xA0);

// Sizes are in pixels because layoutTile gives the text lines fixed pixel heights, 18 for the name
// and 16 for the description.
QFont fontOf(int pixelSize, int weight)
{
    QFont font = QApplication::font();
    font.setPixelSize(pixelSize);
    font.setWeight(QFont::Weight(weight));
    return font;
}

// Icons of the tiles, drawn once per icon, size, colour and pixel ratio: a screenful of
// tiles paints dozens of them on every scroll step.
QPixmap tileIcon(PageIcon icon, int size, const QColor &colour, qreal ratio)
{
    static QHash<QString, QPixmap> cache;
    // Everything that changes the drawn icon has to be in the key, or one tile would get another's
    // colour or resolution.
    const QString key = QStringLiteral("%1/%2/%3/%4").arg(int(icon)).arg(size).arg(colour.rgba()).arg(ratio);
    auto found = cache.constFind(key);
    if (found != cache.constEnd())
        return *found;
    return *cache.insert(key, pageIconPixmap(icon, size, colour, ratio));
}

// A picture of a part of the tiles, drawn once per key, size and pixel ratio.
template <typename Draw>
QPixmap cachedPicture(const QString &key, const QSize &size, qreal ratio, Draw draw)
{
    // Entries are inserted at the default cost of 1, so the cache holds up to 256 pictures and
    // drops the least recently used beyond that. It owns the pixmaps put into it.
    static QCache<QString, QPixmap> cache(256);
    const QString full = QStringLiteral("%1/%2x%3@%4").arg(key).arg(size.width()).arg(size.height()).arg(ratio);
    QPixmap *pixmap = cache.object(full);
    if (!pixmap) {
        // The pixmap is allocated in device pixels and then told its ratio, so draw works in
        // logical units: a 32 by 32 button at ratio 2 is stored as 64 by 64.
        pixmap = new QPixmap(size * ratio);
        pixmap->setDevicePixelRatio(ratio);
        // A new pixmap has undefined content, and the parts outside a rounded shape have to stay
        // see-through.
        pixmap->fill(Qt::transparent);
        QPainter sprite(pixmap);
        sprite.setRenderHint(QPainter::Antialiasing);
        draw(sprite, QRect(QPoint(0, 0), size));
        // Painting has to end before the pixmap is handed to the cache and copied.
        sprite.end();
        cache.insert(full, pixmap);
    }
    // Returned by value: the copy shares the pixels and stays valid even if the cache later drops
    // its entry.
    return *pixmap;
}

// Paints a part that looks the same on many tiles (the card, a pill's body, the buttons)
// by copying it from a picture drawn once per key, size and pixel ratio: drawing rounded,
// anti-aliased shapes afresh for every tile of a screenful is what made scrolling slow.
// At a fractional pixel ratio a copy would not line up with the pixel grid, so the part
// is drawn in place as before.
template <typename Draw>
void paintCached(QPainter &painter, const QString &key, const QRect &rect, Draw draw)
{
    const qreal ratio = painter.device()->devicePixelRatioF();
    // Whole ratios such as 1 or 2 take the cached copy; 1.25 or 1.5 take the direct drawing.
    // Either way draw gets a rectangle starting at 0,0, so it must not depend on the tile's
    // position.
    if (ratio != std::round(ratio)) {
        painter.save();
        painter.translate(rect.topLeft());
        draw(painter, QRect(QPoint(0, 0), rect.size()));
        painter.restore();
        return;
    }
    painter.drawPixmap(rect.topLeft(), cachedPicture(key, rect.size(), ratio, draw));
}

// The card's panel with the image area over its top part, within rounded corners. Only
// the corners come from a picture; the rest is plain fills, much cheaper than blending
// the whole card.
void paintCard(QPainter &painter, const QRect &card, int imageHeight)
{
    // The panel colour is read on each call and is part of the key below, so a changed colour role
    // gets a new picture rather than the old one.
    const QColor panel = quenmoor::role(quenmoor::kPanel);
    const auto draw = [&](QPainter &p, const QRect &r) {
        QPainterPath outline;
        outline.addRoundedRect(QRectF(r), kCardRadius, kCardRadius);
        p.setClipPath(outline);
        p.fillRect(r, panel);
        p.fillRect(QRect(r.left(), r.top(), r.width(), imageHeight), kSurfaceHighest);
    };
    // The image height is in the key because tiles with a description have a shorter image area at
    // the same card size.
    const QString key = QStringLiteral("card/%1/%2").arg(panel.rgba()).arg(imageHeight);
    const qreal ratio = painter.device()->devicePixelRatioF();
    const int r = kCardRadius, w = card.width(), h = card.height();
    // The corner method needs the upper corners to lie wholly in the image area, the lower ones
    // wholly in the panel, and left and right corners not to overlap. Smaller cards, and
    // fractional ratios, are painted whole.
    if (ratio != std::round(ratio) || imageHeight < r || h - imageHeight < r || w < 2 * r) {
        paintCached(painter, key, card, draw);
        return;
    }
    const QPixmap picture = cachedPicture(key, card.size(), ratio, draw);
    // The source rectangle is in the picture's device pixels, hence the multiplication: at ratio 2
    // a corner of 10 by 10 is read from 20 by 20 pixels.
    for (const QPoint corner : {QPoint(0, 0), QPoint(w - r, 0), QPoint(0, h - r), QPoint(w - r, h - r)})
        painter.drawPixmap(QRect(card.topLeft() + corner, QSize(r, r)), picture,
                           QRect(corner * ratio, QSize(r, r) * ratio));
    // Four fills cover what the corners leave, without overlap. For a card of 230 by 294 with an
    // image height of 208 they are 210 by 10, 230 by 198, 230 by 76 and 210 by 10, and the heights
    // add up to 294.
    painter.fillRect(QRect(card.left() + r, card.top(), w - 2 * r, r), kSurfaceHighest);
    painter.fillRect(QRect(card.left(), card.top() + r, w, imageHeight - r), kSurfaceHighest);
    painter.fillRect(QRect(card.left(), card.top() + imageHeight, w, h - imageHeight - r), panel);
    painter.fillRect(QRect(card.left() + r, card.top() + h - r, w - 2 * r, r), panel);
}

// A text elided to a width, kept per font, width and text: eliding lays the text out, and
// the pills of most tiles repeat the same few labels.
QString elided(const QFontMetrics &metrics, const QString &fontKey, const QString &text, int width)
{
    static QCache<QString, QString> cache(1024);
    // The metrics are not part of the key, so fontKey must belong to the same font as metrics; a
    // wrong pair would keep a text cut for another font's widths.
    const QString key = fontKey + QLatin1Char('/') + QString::number(width) + QLatin1Char('/') + text;
    if (const QString *found = cache.object(key))
        return *found;
    const QString shown = metrics.elidedText(text, Qt::ElideRight, width);
    // The cache takes ownership of the new string, while the caller gets its own copy.
    cache.insert(key, new QString(shown));
    return shown;
}

// A pill: icon, gap, label; muted marks a missing value.
void paintPill(QPainter &painter, const QFont &font, const QString &fontKey, const QFontMetrics &metrics,
               const QRect &rect, PageIcon icon, const QString &label, bool muted)
{
    const QColor body = muted ? kSurfaceHighest : kSurfaceLow;
    // The key holds just the body colour, since cachedPicture adds the size. Pills of equal size
    // and colour therefore share one body whatever their icon and label.
    paintCached(painter, QStringLiteral("pill/%1").arg(body.rgba()), rect, [&](QPainter &p, const QRect &r) {
        p.setPen(Qt::NoPen);
        p.setBrush(body);
        p.drawRoundedRect(r, r.height() / 2.0, r.height() / 2.0);
    });
    const QColor iconColour = muted ? kOnSurfaceVariant : quenmoor::role(quenmoor::kGold);
    const QColor textColour = muted ? kOnSurfaceVariant : quenmoor::role(quenmoor::kIvory);
    painter.drawPixmap(rect.left() + 8, rect.center().y() - 6,
                       tileIcon(icon, 13, iconColour, painter.device()->devicePixelRatioF()));
    painter.setFont(font);
    painter.setPen(textColour);
    // The label starts after 8 of padding, the 13 wide icon and a gap of 4, and ends 8 before the
    // edge. A pill 161 wide leaves 128 for the text.
    const QRect textRect = rect.adjusted(8 + 13 + 4, 0, -8, 0);
    painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft, elided(metrics, fontKey, label, textRect.width()));
}

// The icon is square and takes its size from the rectangle's width. Callers decide whether a check
// is shown at all; this only picks green for confirmed and grey otherwise.
void paintCheck(QPainter &painter, const QRect &rect, bool confirmed)
{
    painter.drawPixmap(rect.topLeft(),
                       tileIcon(PageIcon::Check, rect.width(), confirmed ? kConfirmedGreen : kUnconfirmedGrey,
                                painter.device()->devicePixelRatioF()));
}

void paintRemove(QPainter &painter, const QRect &rect)
{
    paintCached(painter, QStringLiteral("remove"), rect, [](QPainter &p, const QRect &r) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(kUnconfirmedGrey, 1.4));
        // The inset leaves room for the 1.4 wide outline, which would otherwise be cut off at the
        // edge of the cached picture.
        const QRectF circle = QRectF(r).adjusted(1.5, 1.5, -1.5, -1.5);
        p.drawEllipse(circle);
        const QPointF c = circle.center();
        p.drawLine(QPointF(c.x() - circle.width() * 0.28, c.y()), QPointF(c.x() + circle.width() * 0.28, c.y()));
    });
}

// Ten points, 36 degrees apart, alternate between the outer radius and 45 percent of it. In the 32
// wide button the star gets 20, so the radii are 10 and 4.5.
void paintStar(QPainter &painter, const QRectF &rect, bool filled)
{
    QPainterPath star;
    const QPointF c = rect.center();
    const double outer = rect.width() / 2.0, inner = outer * 0.45;
    for (int i = 0; i < 10; ++i) {
        // Starting at minus 90 degrees puts the first tip at the top, because y grows downwards.
        const double angle = -M_PI / 2 + i * M_PI / 5;
        const double r = i % 2 == 0 ? outer : inner;
        const QPointF p(c.x() + r * std::cos(angle), c.y() + r * std::sin(angle));
        i == 0 ? star.moveTo(p) : star.lineTo(p);
    }
    star.closeSubpath();
    const QColor gold(0xF2, 0xC1, 0x4E);
    painter.setPen(QPen(filled ? gold : QColor(Qt::white), 1.5));
    painter.setBrush(filled ? gold : QColor(Qt::transparent));
    painter.drawPath(star);
}

void paintDots(QPainter &painter, const QRectF &rect)
{
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    const QPointF c = rect.center();
    for (int i = -1; i <= 1; ++i)
        painter.drawEllipse(QPointF(c.x(), c.y() + i * 5.0), 1.8, 1.8);
}

} // namespace

// The fonts of the tiles and their metrics, made once per paint.
struct PhotoGridView::TileFonts {
    QFont name = fontOf(13, QFont::Bold);
    QFont description = fontOf(11, QFont::Normal);
    QFont pill = fontOf(11, 700);
    QFont mutedPill = fontOf(11, 500);
    // The metrics and keys are initialised from the fonts above, and members are initialised in
    // declaration order, so they have to stay below them.
    QFontMetrics nameMetrics{name}, descriptionMetrics{description}, pillMetrics{pill}, mutedPillMetrics{mutedPill};
    QString descriptionKey = description.key(), pillKey = pill.key(), mutedPillKey = mutedPill.key();
};

// The state, gallery and thumbnail cache are kept by reference and must outlive the view.
PhotoGridView::PhotoGridView(PhotosScreenState &state, PhotoGallery &gallery, PhotoThumbnailCache &thumbnails,
                             Columns columns, QWidget *parent)
    : QAbstractScrollArea(parent), m_state(state), m_gallery(gallery), m_thumbnails(thumbnails), m_columns(columns)
{
    setObjectName(QStringLiteral("photoGrid"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    viewport()->setMouseTracking(true);
    verticalScrollBar()->setSingleStep(40);
    m_clickTimer.setSingleShot(true);
    // The delay is the system's double click interval, so a selection click runs only once a
    // second click can no longer turn it into opening the photo.
    m_clickTimer.setInterval(QApplication::styleHints()->mouseDoubleClickInterval());
    connect(&m_clickTimer, &QTimer::timeout, this, [this] {
        // The pending index is cleared before the gallery is called, so that a click is handled
        // once. The list may have become shorter while the timer ran, hence the range check.
        const int index = m_pendingClick;
        m_pendingClick = -1;
        if (index >= 0 && index < m_photos.size())
            m_gallery.handlePhotoSelectionClick(m_photos.at(index), m_photos, m_searchSelectionMode,
                                                m_pendingModifiers);
    });
    // A ready thumbnail repaints the whole viewport, and Qt merges several such updates into one
    // paint. With the viewport as receiver the connection ends when it is destroyed.
    connect(&thumbnails, &PhotoThumbnailCache::thumbnailReady, viewport(), qOverload<>(&QWidget::update));
}

void PhotoGridView::setPhotos(const PhotoList &photos, bool searchSelectionMode)
{
    // The exchange comes first so that the flag is reset even when the lists are equal; a set flag
    // makes any list count as the same one.
    const bool same = std::exchange(m_released, false) || photos == m_photos;
    m_photos = photos;
    m_searchSelectionMode = searchSelectionMode;
    // Texts and requests are kept by index and would describe the wrong photos after a change. The
    // texts are dropped for an equal list too, since dates, locations or favourites in the state
    // may have changed; this is how a tile picks up new values.
    m_texts.clear();
    m_requested.clear();
    // With the same list the waiting decodes are still wanted, and the next paint records those
    // that are pending again.
    if (!same)
        m_thumbnails.cancelPending();
    updateScrollBars();
    viewport()->update();
}

void PhotoGridView::scrollToTop()
{
    verticalScrollBar()->setValue(0);
}

int PhotoGridView::columnCount() const
{
    // A column rule replaces the whole calculation below, but its result is raised to at least 1
    // because other methods divide by the count.
    if (m_columnRule)
        return std::max(1, m_columnRule(viewport()->width()));
    const int width = viewport()->width();
    // This rounds the width divided by 297 up: at 1200 it gives 1496 / 297, so 5 columns.
    const int fitting = std::max(1, (width + kGap + kMaxTileWidth - 1) / (kMaxTileWidth + kGap));
    if (m_columns == Columns::MaxWidth)
        return fitting;
    // Five columns at the usual widths; a wide window adds columns rather than growing the
    // tiles past their largest width, a narrow one drops columns before tiles get too small.
    int columns = std::max(5, fitting);
    // At a width of 600 five columns would be 110 wide and four 141, both under 150, so the loop
    // stops at three with 192. It never goes below one column.
    while (columns > 1 && (width - (columns - 1) * kGap) / columns < kMinWorkspaceTileWidth)
        --columns;
    return columns;
}

QSize PhotoGridView::cellSize() const
{
    const int columns = columnCount();
    // The gaps lie between columns only, so five columns in 1200 share 1152 and get 230 each. The
    // floor of 60 keeps the size positive while the viewport has hardly any width.
    const int width = std::max(60, (viewport()->width() - (columns - 1) * kGap) / columns);
    return QSize(width, int(width / kAspect));
}

int PhotoGridView::rowCount() const
{
    const int columns = columnCount();
    // Rounds up so that a part-filled last row counts: 11 photos in 5 columns make 3 rows. An
    // empty list gives 0.
    return int((m_photos.size() + columns - 1) / columns);
}

void PhotoGridView::updateScrollBars()
{
    const int rows = rowCount();
    // Gaps count only between rows, and no rows means no height. Three rows of 294 make 906, which
    // in a viewport 700 high leaves a scroll range of 206.
    const int height = rows == 0 ? 0 : rows * cellSize().height() + (rows - 1) * kGap;
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setRange(0, std::max(0, height - viewport()->height()));
}

// The result is in viewport coordinates, with the scroll position already subtracted, so it holds
// only until the next scroll or resize.
QRect PhotoGridView::tileRect(int index) const
{
    const int columns = columnCount();
    const QSize cell = cellSize();
    const int row = index / columns, column = index % columns;
    return QRect(column * (cell.width() + kGap), row * (cell.height() + kGap) - verticalScrollBar()->value(),
                 cell.width(), cell.height());
}

// The inverse of tileRect: it adds the scroll position back and divides by the step of tile plus
// gap. Points in a gap, right of the last column or past the last photo give -1.
int PhotoGridView::indexAt(const QPoint &point) const
{
    const QSize cell = cellSize();
    const int y = point.y() + verticalScrollBar()->value();
    const int row = y / (cell.height() + kGap), column = point.x() / (cell.width() + kGap);
    if (y < 0 || column >= columnCount() || y % (cell.height() + kGap) >= cell.height()
        || point.x() % (cell.width() + kGap) >= cell.width())
        return -1;
    const int index = row * columnCount() + column;
    return index < m_photos.size() ? index : -1;
}

// Builds a tile's texts on first use and keeps them until setPhotos or forgetTilesOutside clears
// them. The result refers into m_texts, so callers should hold it only while asking for the same
// index, as layoutTile does during painting and hit testing.
const PhotoGridView::TileTexts &PhotoGridView::texts(int index) const
{
    auto found = m_texts.find(index);
    if (found != m_texts.end())
        return *found;
    const CofraPhoto &photo = m_photos.at(index);
    TileTexts texts;
    texts.favourite = m_state.albums.favoritePaths.contains(photo.filePath);
    const auto entry = m_state.catalog.catalogByPath.constFind(photo.filePath);
    // A photo without a catalog entry leaves the record empty, and the date then comes from what
    // the photo itself offers.
    std::optional<PhotoCatalogMetadata> record;
    if (entry != m_state.catalog.catalogByPath.constEnd())
        record = *entry;
    texts.dateText = photo_tile_texts::friendlyPhotoCardDate(photo_tile_texts::photoTileDateEvidence(photo, record));
    if (record) {
        // Spaces and letter case are ignored, so " Confirmed " counts as confirmed.
        texts.dateConfirmed = record->dateStatus.trimmed().toLower() == QLatin1String("confirmed");
        texts.catalogLocation = record->location.trimmed();
        texts.description = record->description.trimmed();
    }
    // GPS text shows its place name once looked up ("GPS location available" until then).
    texts.shownLocation = m_state.placeNames().displayLocationForPhoto(photo, texts.catalogLocation);
    return *m_texts.insert(index, texts);
}

// Places the parts from the top down. The result depends on the texts because a description adds a
// line and takes its height from the image; every rectangle is in viewport coordinates.
PhotoGridView::TileLayout PhotoGridView::layoutTile(int index) const
{
    TileLayout l;
    l.card = tileRect(index);
    const bool hasDescription = !texts(index).description.isEmpty();
    // The sum mirrors the steps below, so a changed gap or line height has to change in both
    // places. It is 86 without a description and 102 with one, leaving 208 or 192 of a 294 high
    // card for the image.
    const int textHeight = 8 + 18 + (hasDescription ? 16 : 0) + 4 + kPillHeight + 4 + kPillHeight + 8;
    l.image = QRect(l.card.left(), l.card.top(), l.card.width(), std::max(20, l.card.height() - textHeight));
    // QRect's bottom() is the last row inside the rectangle, so 1 is added to get to the first row
    // below it.
    int y = l.image.bottom() + 1 + 8;
    const int left = l.card.left() + 10, right = l.card.right() - 10;
    l.name = QRect(left, y, right - left, 18);
    y += 18;
    if (hasDescription) {
        l.description = QRect(left, y, right - left, 16);
        y += 16;
    }
    y += 4;
    // Lays out one row from the right: remove button, check, then the pill in what is left. On a
    // card 230 wide starting at 0 they begin at 202, 177 and 10, and the pill is 161 wide. Room
    // for the buttons is kept even when they are not shown, so pills line up across tiles.
    const auto row = [&](QRect &pill, QRect &check, QRect &remove) {
        remove = QRect(right - 17, y + (kPillHeight - 17) / 2, 17, 17);
        check = QRect(remove.left() - 4 - 21, y + (kPillHeight - 21) / 2, 21, 21);
        pill = QRect(left, y, check.left() - 6 - left, kPillHeight);
        y += kPillHeight + 4;
    };
    row(l.datePill, l.dateCheck, l.dateRemove);
    row(l.locationPill, l.locationCheck, l.locationRemove);
    l.star = QRect(l.card.left() + 8, l.card.top() + 8, 32, 32);
    // The added 1 makes up for right() being the last column inside, so the button keeps the same
    // margin of 8 as the star on the left.
    l.menu = QRect(l.card.right() - 8 - 32 + 1, l.card.top() + 8, 32, 32);
    return l;
}

// While this is true the star and menu are neither drawn nor hit, and a click on a pill selects
// instead of editing.
bool PhotoGridView::selectionActive() const
{
    return !m_state.selection.selectedPhotoPaths.isEmpty() || m_searchSelectionMode;
}

// The conditions have to match those in paintTile, or an undrawn button would react. A point on a
// button that is not shown falls through to Card, so it counts as a click on the tile.
PhotoGridView::Part PhotoGridView::partAt(int index, const QPoint &point) const
{
    if (index < 0)
        return Part::None;
    const TileTexts &t = texts(index);
    const TileLayout l = layoutTile(index);
    const QString &path = m_photos.at(index).filePath;
    const bool active = selectionActive();
    if (!active && l.star.contains(point))
        return Part::Star;
    if (!active && l.menu.contains(point))
        return Part::Menu;
    if (!t.dateText.isEmpty() && l.dateCheck.contains(point))
        return Part::DateCheck;
    // A confirmed but unknown date has no check, yet it can be removed, which takes the
    // confirmation back.
    if ((!t.dateText.isEmpty() || t.dateConfirmed) && l.dateRemove.contains(point))
        return Part::DateRemove;
    if (l.datePill.contains(point))
        return Part::DatePill;
    // Saved and shown differ: a location derived from the photo can be shown without being saved.
    // The check needs a shown location, the remove button a saved one.
    const bool locationSaved = !t.catalogLocation.isEmpty() || m_state.locations.confirmedLocationPaths.contains(path)
                               || m_state.locations.assignedMapLocations.contains(path);
    if (!t.shownLocation.isEmpty() && l.locationCheck.contains(point))
        return Part::LocationCheck;
    if (locationSaved && l.locationRemove.contains(point))
        return Part::LocationRemove;
    if (l.locationPill.contains(point))
        return Part::LocationPill;
    return Part::Card;
}

void PhotoGridView::paintEvent(QPaintEvent *)
{
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing);
    const int columns = columnCount();
    const QSize cell = cellSize();
    const int top = verticalScrollBar()->value();
    // Only rows touching the view are painted. With a row step of 306, a scroll position of 306
    // and a view 700 high, these are rows 1 to 3, so in five columns the indexes 5 to 19, or fewer
    // when the list ends earlier.
    const int firstRow = top / (cell.height() + kGap);
    const int lastRow = (top + viewport()->height()) / (cell.height() + kGap);
    const int first = firstRow * columns;
    const int end = std::min<int>(int(m_photos.size()), (lastRow + 1) * columns);
    const int ahead = std::min<int>(int(m_photos.size()), end + columns);
    m_lastPaintedTiles = std::max(0, end - first);
    // Runs before the tiles are painted, so that stale requests are gone when new ones are made
    // and no reference from texts() is held if the texts are cleared. Passing ahead rather than
    // end spares the row about to be requested below.
    forgetTilesOutside(first, ahead);
    const TileFonts fonts;
    for (int index = first; index < end; ++index)
        paintTile(painter, fonts, index);
    // The row below the view is decoded ahead so that a scroll step finds it ready.
    for (int index = end; index < ahead; ++index)
        requestThumbnail(index);
}

void PhotoGridView::forgetTilesOutside(int first, int end)
{
    // Decodes asked for tiles that have left the view give way to those in view.
    for (auto it = m_requested.begin(); it != m_requested.end();) {
        if (*it < first || *it >= end) {
            // A list that reads as empty (its index changed) has no paths left to cancel.
            if (*it < m_photos.size())
                m_thumbnails.cancelQueued(m_photos.at(*it).filePath);
            it = m_requested.erase(it);
        } else {
            ++it;
        }
    }
    // Clearing them costs little: the visible tiles build their texts again as they are painted.
    if (m_texts.size() > kMaxKeptTexts)
        m_texts.clear();
}

// Returns the thumbnail, or a null image if there is none yet. Only pending tiles are remembered,
// so that forgetTilesOutside can withdraw them after they leave the view; broken ones have nothing
// to withdraw.
QImage PhotoGridView::requestThumbnail(int index)
{
    const QString &path = m_photos.at(index).filePath;
    const QImage image = m_thumbnails.thumbnail(path);
    if (image.isNull() && m_thumbnails.state(path) == PhotoThumbnailCache::State::Pending)
        m_requested.insert(index);
    return image;
}

void PhotoGridView::paintTile(QPainter &painter, const TileFonts &fonts, int index)
{
    const CofraPhoto &photo = m_photos.at(index);
    const TileTexts &t = texts(index);
    const TileLayout l = layoutTile(index);
    const bool active = selectionActive();
    const bool selected = m_state.selection.selectedPhotoPaths.contains(photo.filePath);

    // The card goes first because its image area serves as the background of the picture and as
    // the placeholder while a decode is pending.
    paintCard(painter, l.card, l.image.height());
    const QImage image = requestThumbnail(index);
    if (!image.isNull()) {
        // The picture is fitted whole, not cropped, and centred: 4000 by 3000 in an area of 230 by
        // 208 becomes 230 by 172, with 18 free above and below.
        const QSize fitted = image.size().scaled(l.image.size(), Qt::KeepAspectRatio);
        const QRect target(l.image.left() + (l.image.width() - fitted.width()) / 2,
                           l.image.top() + (l.image.height() - fitted.height()) / 2, fitted.width(), fitted.height());
        // Clip and render hint apply to the picture only, and restoring the painter keeps them
        // from the texts and buttons that follow.
        painter.save();
        // Only a picture that reaches into a rounded corner needs the card's outline as clip.
        if (!l.card.adjusted(kCardRadius, 0, -kCardRadius, 0).contains(target)
            && !l.card.adjusted(0, kCardRadius, 0, -kCardRadius).contains(target)) {
            QPainterPath outline;
            outline.addRoundedRect(QRectF(l.card), kCardRadius, kCardRadius);
            painter.setClipPath(outline);
        }
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, image);
        // A null image that is not broken draws nothing here; the tile is repainted when its
        // thumbnail arrives.
        painter.restore();
    } else if (m_thumbnails.state(photo.filePath) == PhotoThumbnailCache::State::Broken) {
        painter.drawPixmap(l.image.center() - QPoint(22, 22), tileIcon(PageIcon::BrokenImage, 44, kOnSurfaceVariant,
                                                                       painter.device()->devicePixelRatioF()));
    }

    painter.setFont(fonts.name);
    painter.setPen(quenmoor::role(quenmoor::kIvory));
    painter.drawText(l.name, Qt::AlignVCenter | Qt::AlignLeft,
                     fonts.nameMetrics.elidedText(photo.fileName, Qt::ElideRight, l.name.width()));
    if (!t.description.isEmpty()) {
        painter.setFont(fonts.description);
        painter.setPen(quenmoor::role(quenmoor::kGreyBlue));
        painter.drawText(l.description, Qt::AlignVCenter | Qt::AlignLeft,
                         elided(fonts.descriptionMetrics, fonts.descriptionKey, t.description, l.description.width()));
    }

    // Muted means there is no date to show, even if that absence was confirmed; the label then
    // says so, since no check is drawn for it.
    const bool dateMuted = t.dateText.isEmpty();
    const QString dateLabel = !dateMuted        ? t.dateText
                              : t.dateConfirmed ? QStringLiteral("Unknown date — Confirmed")
                                                : QStringLiteral("Unknown date");
    paintPill(painter, dateMuted ? fonts.mutedPill : fonts.pill, dateMuted ? fonts.mutedPillKey : fonts.pillKey,
              dateMuted ? fonts.mutedPillMetrics : fonts.pillMetrics, l.datePill, PageIcon::CameraRoll, dateLabel,
              dateMuted);
    if (!t.dateText.isEmpty())
        paintCheck(painter, l.dateCheck, t.dateConfirmed);
    if (!t.dateText.isEmpty() || t.dateConfirmed)
        paintRemove(painter, l.dateRemove);

    // Read from the state at each paint, unlike the date's confirmation, which is kept with the
    // tile's texts.
    const bool locationConfirmed = m_state.locations.confirmedLocationPaths.contains(photo.filePath);
    const bool locationSaved = !t.catalogLocation.isEmpty() || locationConfirmed
                               || m_state.locations.assignedMapLocations.contains(photo.filePath);
    const bool locationMuted = t.shownLocation.isEmpty();
    paintPill(painter, locationMuted ? fonts.mutedPill : fonts.pill, locationMuted ? fonts.mutedPillKey : fonts.pillKey,
              locationMuted ? fonts.mutedPillMetrics : fonts.pillMetrics, l.locationPill, PageIcon::Compass,
              locationMuted ? QStringLiteral("No location") : t.shownLocation, locationMuted);
    if (!t.shownLocation.isEmpty())
        paintCheck(painter, l.locationCheck, locationConfirmed);
    if (locationSaved)
        paintRemove(painter, l.locationRemove);

    if (!active) {
        // The key includes the favourite flag because the picture contains the star itself, filled
        // or outlined.
        paintCached(painter, QStringLiteral("star/%1").arg(t.favourite), l.star, [&](QPainter &p, const QRect &r) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0, 0, 0, 140));
            p.drawEllipse(r);
            paintStar(p, QRectF(r).adjusted(6, 6, -6, -6), t.favourite);
        });
        paintCached(painter, QStringLiteral("menu"), l.menu, [](QPainter &p, const QRect &r) {
            p.setBrush(QColor(0, 0, 0, 140));
            p.setPen(Qt::NoPen);
            p.drawRoundedRect(r, 8, 8);
            paintDots(p, r);
        });
    }
    if (selected) {
        // The outline is painted last so that the picture cannot cover it. A pen 4 wide on a line
        // inset by 2 stays just within the card's edge.
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(quenmoor::role(quenmoor::kGold), 4));
        painter.drawRoundedRect(QRectF(l.card).adjusted(2, 2, -2, -2), 9, 9);
    }
}

void PhotoGridView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    // A new width can change the number of columns and the tile height, and with them the scroll
    // range.
    updateScrollBars();
}

// Repaints instead of shifting the viewport's pixels, since tileRect works the new scroll position
// into every tile.
void PhotoGridView::scrollContentsBy(int, int)
{
    viewport()->update();
}

// Remembers which part was pressed; the action waits for the release. Off the tiles the index is
// -1 and the release does nothing.
void PhotoGridView::mousePressEvent(QMouseEvent *event)
{
    const int index = indexAt(event->position().toPoint());
    m_pressIndex = index;
    m_pressPart = partAt(index, event->position().toPoint());
    if (event->button() == Qt::RightButton) {
        // The selection menu opens only over a tile that is itself selected, not over an
        // unselected one beside the selection.
        if (index >= 0 && !m_state.selection.selectedPhotoPaths.isEmpty()
            && m_state.selection.selectedPhotoPaths.contains(m_photos.at(index).filePath))
            emit selectionMenuRequested(event->globalPosition().toPoint());
        // A right press must not leave an index behind that a later left release could act on.
        m_pressIndex = -1;
    }
}

void PhotoGridView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || m_pressIndex < 0)
        return;
    const int index = indexAt(event->position().toPoint());
    const Part part = partAt(index, event->position().toPoint());
    // Press and release must hit the same part of the same tile, so dragging off a button before
    // letting go cancels it.
    if (index != m_pressIndex || part != m_pressPart)
        return;
    m_pressIndex = -1;
    runPart(index, part, event->globalPosition().toPoint());
    // Clicks on the card, or on a pill during selection, are selection clicks and go to the timer.
    // The other parts have already acted in runPart, without delay.
    if (part == Part::Card || ((part == Part::DatePill || part == Part::LocationPill) && selectionActive())) {
        m_pendingClick = index;
        // The modifiers are stored now because Ctrl or Shift may be up again by the time the timer
        // fires.
        m_pendingModifiers = event->modifiers();
        m_clickTimer.start();
    }
}

void PhotoGridView::mouseDoubleClickEvent(QMouseEvent *event)
{
    const int index = indexAt(event->position().toPoint());
    if (event->button() != Qt::LeftButton || index < 0)
        return;
    // The first click's release started the timer; stopping it keeps the double click from also
    // changing the selection.
    m_clickTimer.stop();
    m_pendingClick = -1;
    m_pressIndex = -1; // the release of the second click does nothing
    // The whole list goes along with the photo.
    m_gallery.actions().openPhoto(m_photos.at(index), m_photos.toList());
}

void PhotoGridView::runPart(int index, Part part, const QPoint &globalPos)
{
    // A copy, because an action may lead to setPhotos, which replaces the list.
    const CofraPhoto photo = m_photos.at(index);
    PhotoGalleryActions &actions = m_gallery.actions();
    switch (part) {
    case Part::DatePill:
        // During a selection the pill does nothing here, and mouseReleaseEvent passes the click on
        // as a selection click instead. In the calls below, true stands for the date and false for
        // the location.
        if (!selectionActive())
            actions.editPhotoTileMetadata(photo, true);
        break;
    case Part::LocationPill:
        if (!selectionActive())
            actions.editPhotoTileMetadata(photo, false);
        break;
    case Part::DateCheck:
        actions.togglePhotoTileConfirmation(photo, true);
        break;
    case Part::LocationCheck:
        actions.togglePhotoTileConfirmation(photo, false);
        break;
    case Part::DateRemove:
        actions.clearPhotoTileMetadata(photo, true);
        break;
    case Part::LocationRemove:
        actions.clearPhotoTileMetadata(photo, false);
        break;
    case Part::Star:
        actions.toggleVeyraBookFavorite(photo);
        break;
    case Part::Menu:
        showActionsMenu(index, globalPos);
        break;
    case Part::Card:
    case Part::None:
        break;
    }
}

void PhotoGridView::showActionsMenu(int index, const QPoint &globalPos)
{
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("photoActionsMenu"));
    QAction *cover = menu.addAction(pageIcon(PageIcon::PhotoLibrary, quenmoor::role(quenmoor::kIvory)),
                                    QStringLiteral("Set as Folder Cover"));
    cover->setData(QStringLiteral("folder_cover"));
    QAction *trash = menu.addAction(pageIcon(PageIcon::Delete, quenmoor::role(quenmoor::kIvory)),
                                    QStringLiteral("Move to Trash"));
    trash->setData(QStringLiteral("move_to_trash"));
    // exec runs its own event loop, in which the view may be destroyed, the page closed or the
    // list replaced. The guarded pointer and the copied photo are therefore taken before it.
    QPointer<PhotoGridView> self(this);
    const CofraPhoto photo = m_photos.at(index);
    QAction *chosen = menu.exec(globalPos);
    // self has to be tested first, because m_state is reached through the view. A menu dismissed
    // without a choice returns null.
    if (!self || !chosen || !m_state.isOpen())
        return;
    if (chosen == cover)
        m_gallery.actions().setFolderCover(photo);
    else
        m_gallery.actions().movePhotoToTrash(photo);
}

// Uses the same hit test as clicks, so buttons that are not drawn give no tip. Gaps and the plain
// card return an empty string.
QString PhotoGridView::tooltipAt(const QPoint &point) const
{
    const int index = indexAt(point);
    if (index < 0)
        return QString();
    const TileTexts &t = texts(index);
    const bool locationConfirmed = m_state.locations.confirmedLocationPaths.contains(m_photos.at(index).filePath);
    switch (partAt(index, point)) {
    case Part::DatePill:
        return QStringLiteral("Click to change date");
    case Part::LocationPill:
        return QStringLiteral("Click to change location");
    case Part::DateCheck:
        // The text names what a click would do, so it is the opposite of the current state.
        return t.dateConfirmed ? QStringLiteral("Mark date unconfirmed") : QStringLiteral("Confirm date");
    case Part::LocationCheck:
        return locationConfirmed ? QStringLiteral("Mark location unconfirmed") : QStringLiteral("Confirm location");
    case Part::DateRemove:
        return QStringLiteral("Remove saved date and confirmation");
    case Part::LocationRemove:
        return QStringLiteral("Remove saved location and confirmation");
    case Part::Star:
        return t.favourite ? QStringLiteral("Remove from Veyra Book favorites")
                           : QStringLiteral("Favorite for Veyra Book");
    case Part::Menu:
        return QStringLiteral("Photo actions");
    case Part::Card:
    case Part::None:
        break;
    }
    return QString();
}

bool PhotoGridView::viewportEvent(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const QString tip = tooltipAt(help->pos());
        // An empty tip has to hide the current one, or the text of the part just left would stay
        // on screen.
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), tip, viewport());
        // Returning true marks the event as handled, so the base class does not process it as
        // well.
        return true;
    }
    return QAbstractScrollArea::viewportEvent(event);
}
