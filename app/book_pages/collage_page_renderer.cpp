/*
 * Draws a collage page and tells where its photos lie, working the geometry out anew from the page
 * data and the page rectangle. drawnLayout settles which layout the photo count allows, geometry
 * sets the heading aside, and tiles turns the remaining area into grid cells or corkboard prints;
 * paint and tileAt both build on tiles, so a hit test agrees with the drawing. Images and aspect
 * ratios come from outside: photosToDecode and aspectsToRead name what is still lacking, and
 * painting leaves it out until it arrives. Corkboard prints without drag marks are kept as images
 * in a store that all renderers share.
 */
#include "book_pages/collage_page_renderer.h"

#include "book_pages/focal_image.h"
#include "book_pages/image_header_ratio.h"
#include "book_pages/safe_clamp.h"

#include <QFontMetricsF>
#include <QHash>
#include <QMutex>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QTransform>

#include <cmath>

namespace collage_page {

// A fixed layout with too few photos steps down, because gridCells makes its full number of cells
// and tiles looks up a photo for each of them: "four" with 3 photos becomes balanced, "two" with 1
// becomes single. Surplus photos do not change the layout; photosDrawn cuts them off. An unknown
// key gives balanced.
Layout drawnLayout(const QString &layoutKey, int photoCount)
{
    if (layoutKey == QLatin1String("single"))
        return Layout::Single;
    if (layoutKey == QLatin1String("two"))
        return photoCount < 2 ? Layout::Single : Layout::Two;
    if (layoutKey == QLatin1String("three"))
        return photoCount < 3 ? Layout::Balanced : Layout::Three;
    if (layoutKey == QLatin1String("four"))
        return photoCount < 4 ? Layout::Balanced : Layout::Four;
    if (layoutKey == QLatin1String("featured"))
        return Layout::Featured;
    if (layoutKey == QLatin1String("filmstrip"))
        return Layout::Filmstrip;
    if (layoutKey == QLatin1String("corkboard"))
        return Layout::Corkboard;
    return Layout::Balanced;
}

QString layoutName(Layout layout)
{
    switch (layout) {
    case Layout::Single:
        return QStringLiteral("single");
    case Layout::Two:
        return QStringLiteral("two");
    case Layout::Three:
        return QStringLiteral("three");
    case Layout::Four:
        return QStringLiteral("four");
    case Layout::Balanced:
        return QStringLiteral("balanced");
    case Layout::Featured:
        return QStringLiteral("featured");
    case Layout::Filmstrip:
        return QStringLiteral("filmstrip");
    case Layout::Corkboard:
        return QStringLiteral("corkboard");
    }
    return {};
}

// The caps of the fixed grids must match the number of cells gridCells makes for them. Balanced,
// featured and filmstrip divide their area by the count, so they take it unchanged.
int photosDrawn(Layout layout, int photoCount)
{
    switch (layout) {
    case Layout::Single:
        return std::min(photoCount, 1);
    case Layout::Two:
        return std::min(photoCount, 2);
    case Layout::Three:
        return std::min(photoCount, 3);
    case Layout::Four:
        return std::min(photoCount, 4);
    case Layout::Corkboard:
        return std::min(photoCount, kCorkboardPhotos);
    default:
        return photoCount;
    }
}

// Cell numbers are positions in the list of drawn photos. The two, three and four layouts make all
// their cells whatever photoCount says, so the layout must come from drawnLayout for the same
// photos. The corkboard gives an empty list, since tiles places its prints.
QList<Cell> gridCells(Layout layout, int photoCount, const QRectF &area, double gap)
{
    const double x = area.x();
    const double y = area.y();
    const double W = area.width();
    const double H = area.height();
    const double g = gap;
    QList<Cell> cells;
    if (photoCount <= 0)
        return cells;
    // Wide gaps in a small area make a size negative: three columns with gaps of 24 in a width of
    // 20 leave (20 - 48) / 3. Such a size becomes 0, so no cell is turned inside out.
    auto add = [&](int photo, double left, double top, double width, double height) {
        cells.append({photo, QRectF(left, top, std::max(width, 0.0), std::max(height, 0.0)), {}});
    };
    switch (layout) {
    case Layout::Single:
        add(0, x, y, W, H);
        break;
    case Layout::Two: {
        const double w = (W - g) / 2;
        add(0, x, y, w, H);
        add(1, x + w + g, y, w, H);
        break;
    }
    case Layout::Three: {
        // The gap comes off before the split into three and two fifths, so columns and gap add up
        // to the full width: 510 with a gap of 10 gives 300 and 200.
        const double left = (W - g) * 3 / 5;
        const double right = (W - g) * 2 / 5;
        const double h = (H - g) / 2;
        add(0, x, y, left, H);
        add(1, x + left + g, y, right, h);
        add(2, x + left + g, y + h + g, right, h);
        break;
    }
    case Layout::Four: {
        const double w = (W - g) / 2;
        const double h = (H - g) / 2;
        // The remainder picks the column and the quotient the row, so photo 2 opens the second
        // row.
        for (int i = 0; i < 4; ++i)
            add(i, x + (i % 2) * (w + g), y + (i / 2) * (h + g), w, h);
        break;
    }
    case Layout::Balanced: {
        // The row count is rounded up: 7 photos take 3 columns and (7 + 2) / 3 = 3 rows. An
        // unfinished last row keeps the common cell width and starts at the left, so the seventh
        // photo stands alone there.
        const int columns = photoCount >= 5 ? 3 : 2;
        const int rows = (photoCount + columns - 1) / columns;
        const double w = (W - (columns - 1) * g) / columns;
        const double h = (H - (rows - 1) * g) / rows;
        for (int i = 0; i < photoCount; ++i)
            add(i, x + (i % columns) * (w + g), y + (i / columns) * (h + g), w, h);
        break;
    }
    case Layout::Featured: {
        // A single photo takes the whole area; the row of others below would have no members and
        // its width would be divided by zero.
        if (photoCount == 1) {
            add(0, x, y, W, H);
            break;
        }
        const double top = (H - g) * 3 / 5;
        const double bottom = (H - g) * 2 / 5;
        add(0, x, y, W, top);
        const int others = photoCount - 1;
        // The remaining photos share one row under the large one: with 4 photos, a width of 320
        // and a gap of 10, each of the three is (320 - 20) / 3 = 100 wide.
        const double w = (W - (others - 1) * g) / others;
        for (int i = 0; i < others; ++i)
            add(i + 1, x + i * (w + g), y + top + g, w, bottom);
        break;
    }
    case Layout::Filmstrip: {
        constexpr double kNumberColumn = 34;
        const double h = (H - (photoCount - 1) * g) / photoCount;
        for (int i = 0; i < photoCount; ++i) {
            const double top = y + i * (h + g);
            add(i, x + kNumberColumn, top, W - kNumberColumn, h);
            // add leaves the number's rectangle empty, so it is filled in afterwards on the cell
            // just appended. Its height is limited like the cell's, which keeps the number centred
            // on its row.
            cells.last().numberRect = QRectF(x, top, kNumberColumn, std::max(h, 0.0));
        }
        break;
    }
    case Layout::Corkboard:
        break;
    }
    return cells;
}

// A tile 150 high gets a strip of 33. The limits hold the strip at 22 for tiles up to 100 high and
// at 42 from about 191.
double captionStripHeight(double tileHeight)
{
    return book_pages::safeClamp(0.22 * tileHeight, 22, 42);
}

// Repeats the division made by paintTileWith: the strip comes off the height, then border and
// inner space off each side. The two must change together, or this ratio no longer describes the
// frame the photo is painted into. The floor of 1 keeps a tiny tile from giving a negative ratio
// or a division by zero.
double frameAspect(const QSizeF &tile, bool hasCaption)
{
    const double inset = 2 * (kTileInnerSpace + kTileBorder);
    const double caption = hasCaption ? captionStripHeight(tile.height()) : 0;
    return std::max(tile.width() - inset, 1.0) / std::max(tile.height() - caption - inset, 1.0);
}

namespace {

QStringList serif()
{
    return {QStringLiteral("Georgia"), QStringLiteral("Times New Roman"), QStringLiteral("Liberation Serif"),
            QStringLiteral("serif")};
}

QFont serifFont(int pixelSize, int weight, bool italic, double spacing)
{
    QFont font;
    font.setFamilies(serif());
    font.setPixelSize(pixelSize);
    font.setWeight(QFont::Weight(weight));
    font.setItalic(italic);
    font.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
    return font;
}

void paintPlainDivider(QPainter &painter, const QRectF &rect)
{
    constexpr double kGap = 12;
    constexpr double kFlower = 18;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const double y = rect.center().y();
    // The two lines share what the middle ornament and its gaps leave: a width of 242 gives (242 -
    // 18 - 24) / 2 = 100 each. Below 42 their length stops at 0, so they do not cross.
    const double line = std::max(0.0, (rect.width() - kFlower - 2 * kGap) / 2);
    painter.setPen(QPen(QColor::fromRgba(kRule), 1));
    painter.drawLine(QPointF(rect.left(), y), QPointF(rect.left() + line, y));
    painter.drawLine(QPointF(rect.right() - line, y), QPointF(rect.right(), y));
    QColor accent = QColor::fromRgba(kAccent);
    accent.setAlphaF(0.5f);
    painter.setPen(QPen(accent, 1.3));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(QPointF(rect.center().x(), y), kFlower / 3, kFlower / 3);
    painter.restore();
}

// Measures with the word wrap and centring that paint uses for the heading, so the drawn text fits
// the rectangle reserved for it. The great height leaves the wrapped text room for its lines, and
// the width is kept at 1 or more for a page with no room.
double textHeight(const QFont &font, double width, const QString &text)
{
    const QFontMetricsF metrics(font);
    return metrics.boundingRect(QRectF(0, 0, std::max(width, 1.0), 1e6), Qt::AlignHCenter | Qt::TextWordWrap, text)
        .height();
}

// Up to two centred lines of text in rect, the second cut with an ellipsis when more is left.
void paintCaptionText(QPainter &painter, const QRectF &rect, const QString &text, const QFont &font, double lineHeight)
{
    const double width = std::max(rect.width(), 1.0);
    const QFontMetricsF metrics(font);
    QStringList lines;
    QTextLayout layout(text, font);
    layout.beginLayout();
    for (int i = 0; i < 2; ++i) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // The line's extent follows from its width, so textLength may be read only after this
        // call.
        line.setLineWidth(width);
        const int end = line.textStart() + line.textLength();
        // When the second line does not reach the end, the whole rest from its start is shortened
        // as one string, so the ellipsis stands for all that is left. simplified turns line breaks
        // into spaces first, because the result has to stay on one line.
        if (i == 1 && end < text.size())
            lines.append(metrics.elidedText(text.mid(line.textStart()).simplified(), Qt::ElideRight, width));
        else
            lines.append(text.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    // The font's own height wins when lineHeight would set the lines closer, so they do not
    // overlap.
    const double step = std::max(metrics.height(), font.pixelSize() * lineHeight);
    // Centres the block, not the single line: two lines with a step of 14 start 14 above the
    // middle, one line starts 7 above it.
    double top = rect.center().y() - step * lines.size() / 2;
    for (const QString &line : lines) {
        painter.drawText(QRectF(rect.left(), top, rect.width(), step), Qt::AlignCenter, line);
        top += step;
    }
}

// Gives the size in device pixels, rounded up and at least 1 by 1: 100 by 50 at a pixel ratio of 2
// is 200 by 100. Under a quarter turn m11 is 0 and m12 carries the scale, which is why the larger
// of the two counts.
QSize deviceSize(const QPainter &painter, const QSizeF &size)
{
    const double ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const double scale = ratio * std::max(std::abs(painter.transform().m11()), std::abs(painter.transform().m12()));
    return QSize(std::max(1, int(std::ceil(size.width() * scale))), std::max(1, int(std::ceil(size.height() * scale))));
}

} // namespace

// The fonts are starting points: bookFontStyle puts in the families of the page style, and the
// page sets its own pixel size for the subtitle and the captions.
Look Look::standard()
{
    Look look;
    look.displayTitle = {serifFont(28, 400, true, 0.2), QColor::fromRgba(0xFFA2874E), 1.15};
    look.subtitle = {serifFont(16, 500, false, 0.5), QColor::fromRgba(0xFF6A5138), 1.0};
    look.body = {serifFont(16, 400, false, 0.5), QColor::fromRgba(0xFF493A2D), 1.45};
    look.divider = paintPlainDivider;
    return look;
}

// All points are fractions of the icon, so the drawing shrinks as a whole with a small frame. The
// pen follows at a fourteenth of the side, 2 for the full 28, but does not go below 1. With less
// than 4 to draw in, nothing is painted.
void paintBrokenImage(QPainter &painter, const QRectF &rect)
{
    const double side = std::min({28.0, rect.width(), rect.height()});
    if (side < 4)
        return;
    const QRectF icon(rect.center().x() - side / 2, rect.center().y() - side / 2, side, side);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(
        QPen(QColor::fromRgba(0xFF6A5138), std::max(1.0, side / 14), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    const QRectF frame = icon.adjusted(side * 0.1, side * 0.15, -side * 0.1, -side * 0.15);
    // A picture frame with a hill, split by a jagged tear.
    QPainterPath left;
    left.moveTo(frame.left() + frame.width() * 0.55, frame.top());
    left.lineTo(frame.topLeft());
    left.lineTo(frame.bottomLeft());
    left.lineTo(frame.left() + frame.width() * 0.4, frame.bottom());
    QPainterPath right;
    right.moveTo(frame.left() + frame.width() * 0.7, frame.top());
    right.lineTo(frame.topRight());
    right.lineTo(frame.bottomRight());
    right.lineTo(frame.left() + frame.width() * 0.55, frame.bottom());
    QPainterPath tear;
    tear.moveTo(frame.left() + frame.width() * 0.55, frame.top());
    tear.lineTo(frame.left() + frame.width() * 0.45, frame.top() + frame.height() * 0.4);
    tear.lineTo(frame.left() + frame.width() * 0.58, frame.top() + frame.height() * 0.6);
    tear.lineTo(frame.left() + frame.width() * 0.4, frame.bottom());
    QPainterPath hill;
    hill.moveTo(frame.left(), frame.bottom() - frame.height() * 0.25);
    hill.lineTo(frame.left() + frame.width() * 0.25, frame.top() + frame.height() * 0.45);
    hill.lineTo(frame.left() + frame.width() * 0.45, frame.bottom() - frame.height() * 0.3);
    painter.drawPath(left);
    painter.drawPath(right);
    painter.drawPath(tear);
    painter.drawPath(hill);
    painter.restore();
}

// photos is kept as a plain pointer and is not owned, so it must outlive the renderer. It may be
// null: geometry and hit tests still work, and painting leaves the frames empty.
CollagePageRenderer::CollagePageRenderer(CollagePageData page, Look look, const CollagePhotos *photos,
                                         AspectLookup aspects)
    : m_page(std::move(page)), m_look(std::move(look)), m_photos(photos), m_aspects(std::move(aspects))
{
    // With this fallback m_aspects can be called in the other methods without a test. The default
    // lookup reads the cache that is shared across the program.
    if (!m_aspects)
        m_aspects = [](const QString &path) { return image_header_ratio::Cache::shared().cached(path); };
}

Layout CollagePageRenderer::layout() const
{
    return drawnLayout(m_page.layoutKey, int(m_page.photoPaths.size()));
}

// The photo numbers in cells, corkboard specs and stacking order count in this list. It is the
// head of photoPaths, so the same numbers are valid there too.
QStringList CollagePageRenderer::drawnPhotos() const
{
    return m_page.photoPaths.mid(0, photosDrawn(layout(), int(m_page.photoPaths.size())));
}

// Asks about the drawn photos only, so a photo beyond the layout's limit is not decoded for this
// page.
QStringList CollagePageRenderer::photosToDecode() const
{
    return m_photos ? m_photos->missing(drawnPhotos()) : QStringList();
}

// Only the corkboard needs ratios before it can be laid out, so other layouts ask for none. A path
// used twice is listed once. While the list is not empty, corkboardSpecs gives nothing and tiles
// has no prints.
QStringList CollagePageRenderer::aspectsToRead() const
{
    QStringList out;
    if (layout() != Layout::Corkboard)
        return out;
    for (const QString &path : drawnPhotos())
        if (!m_aspects(path) && !out.contains(path))
            out.append(path);
    return out;
}

// Stacks title, subtitle and divider from the top and leaves the rest to the photos. With a title
// 32 high, no subtitle and a gap of 10, the photos start 32 + 10 + 18 + 20 = 80 below the inner
// top. The rectangle of an absent part stays empty, and paint skips it by that.
PageGeometry CollagePageRenderer::geometry(const QRectF &pageRect) const
{
    const OrderedJson style = collage_layout::pageStyle(m_page.layoutJson);
    const double margin = collage_layout::styleMargin(style);
    const double gap = collage_layout::styleGap(style);
    PageGeometry out;
    out.page = pageRect;
    out.inner = pageRect.adjusted(margin, margin, -margin, -margin);
    // Margins wider than the page would give a negative size, which the text and photo rectangles
    // below would inherit.
    if (out.inner.width() < 0)
        out.inner.setWidth(0);
    if (out.inner.height() < 0)
        out.inner.setHeight(0);
    double top = out.inner.top();
    const QString title = m_page.title.trimmed();
    const QString subtitle = m_page.subtitle.trimmed();
    if (!title.isEmpty()) {
        const QFont font = collage_layout::bookFontStyle(style, m_look.displayTitle.font);
        const double h = textHeight(font, out.inner.width(), title);
        out.title = QRectF(out.inner.left(), top, out.inner.width(), h);
        top += h;
    }
    if (!subtitle.isEmpty()) {
        QFont font = collage_layout::bookFontStyle(style, m_look.subtitle.font);
        // paint sets the same 13 pixels; if the two differ, the subtitle no longer fits the
        // rectangle measured here.
        font.setPixelSize(13);
        top += 5;
        const double h = textHeight(font, out.inner.width(), subtitle);
        out.subtitle = QRectF(out.inner.left(), top, out.inner.width(), h);
        top += h;
    }
    if (!title.isEmpty() || !subtitle.isEmpty()) {
        top += gap;
        // The divider is set in by 80 on each side. An inner width of 160 or less leaves its
        // rectangle empty, so paint draws no divider, but its height stays reserved and the photos
        // do not move up.
        out.divider = QRectF(out.inner.left() + 80, top, std::max(0.0, out.inner.width() - 160), 18);
        top += 18 + 20;
    }
    out.photoArea = QRectF(out.inner.left(), top, out.inner.width(), std::max(0.0, out.inner.bottom() - top));
    return out;
}

// The ratios have to line up with drawnPhotos position by position, so one unknown ratio withholds
// the whole layout instead of leaving a gap in the list.
std::optional<QList<corkboard::CorkboardPhotoSpec>> CollagePageRenderer::corkboardSpecs(const QSizeF &board) const
{
    QList<double> ratios;
    for (const QString &path : drawnPhotos()) {
        const std::optional<double> ratio = m_aspects(path);
        if (!ratio)
            return std::nullopt;
        ratios.append(*ratio);
    }
    return corkboard::corkboardSpecs(board, ratios, m_page.layoutSeed);
}

// The list is in painting order, which for the corkboard runs from the bottom print to the top
// one. tileAt relies on this, so a change of order here changes what a click hits.
QList<Tile> CollagePageRenderer::tiles(const QRectF &pageRect) const
{
    const PageGeometry g = geometry(pageRect);
    const QStringList photos = drawnPhotos();
    QList<Tile> out;
    if (photos.isEmpty())
        return out;
    const Layout drawn = layout();
    if (drawn != Layout::Corkboard) {
        const double gap = collage_layout::styleGap(collage_layout::pageStyle(m_page.layoutJson));
        for (const Cell &cell : gridCells(drawn, int(photos.size()), g.photoArea, gap))
            out.append({cell.photo, photos[cell.photo], cell.rect, {}, 0, false});
        return out;
    }
    const QRectF board = g.photoArea;
    const std::optional<QList<corkboard::CorkboardPhotoSpec>> specs = corkboardSpecs(board.size());
    // Until the ratios are known the list stays empty, and paint shows the bare board.
    if (!specs)
        return out;
    const OrderedMap<collage_layout::ManualCollageTransform> placements = collage_layout::decodeManualTransforms(
        m_page.layoutJson);
    const double W = board.width();
    const double H = board.height();
    // i is a photo number that comes in stacking order, not a running count, so path, spec and
    // placement must all be looked up by it.
    for (const int i : corkboard::stackingOrder(int(photos.size()), m_page.layoutSeed)) {
        QRectF print;
        double rotation = 0;
        // A stored placement is drawn while its numbers make a print within ten boards of
        // the board; anything further (1e308, a negative size) is no place the editor puts
        // a print, and the print takes its computed place instead of an infinite rectangle.
        const auto drawable = [](const collage_layout::ManualCollageTransform &p) {
            // A NaN fails both comparisons and so counts as outside.
            const auto within = [](double value, double low, double high) { return value >= low && value <= high; };
            return within(p.centerX, -10, 10) && within(p.centerY, -10, 10) && within(p.width, 0, 10)
                   && within(p.height, 0, 10) && within(p.rotation, -1e6, 1e6);
        };
        if (placements.contains(photos[i]) && drawable(placements.value(photos[i]))) {
            const collage_layout::ManualCollageTransform p = placements.value(photos[i]);
            // Centre and size are fractions of the board: on a board 400 wide, centerX 0.5 and
            // width 0.3 give a print 120 wide that starts at 200 - 60 = 140.
            print = QRectF(p.centerX * W - p.width * W / 2, p.centerY * H - p.height * H / 2, p.width * W,
                           p.height * H);
            rotation = p.rotation;
        } else {
            print = (*specs)[i].rect();
            rotation = (*specs)[i].rotation;
        }
        // Up to here a print is measured from the board's corner. It moves to page coordinates
        // before the photo's rectangle is taken from it, so both lie in the same system.
        print.translate(board.topLeft());
        out.append({i, photos[i], corkboard::printInnerRect(print), print, rotation, true});
    }
    return out;
}

// Walks from the last painted tile back to the first, so the topmost photo under the point wins.
// The test uses the photo's rectangle and not the whole print, so a point on the mount beside the
// photo passes on to a tile beneath, if there is one.
std::optional<Tile> CollagePageRenderer::tileAt(const QRectF &pageRect, const QPointF &point) const
{
    const QList<Tile> all = tiles(pageRect);
    for (auto it = all.crbegin(); it != all.crend(); ++it) {
        QPointF local = point;
        if (it->onPrint && it->rotation != 0) {
            // Builds the same turn about the print's centre that paintPlacedTile paints with.
            // Taking the point back through its inverse lets the test use the unturned rectangle.
            QTransform turn;
            turn.translate(it->print.center().x(), it->print.center().y());
            turn.rotateRadians(it->rotation);
            turn.translate(-it->print.center().x(), -it->print.center().y());
            local = turn.inverted().map(point);
        }
        if (it->rect.contains(local))
            return *it;
    }
    return std::nullopt;
}

std::optional<QPointF> CollagePageRenderer::faceOf(const QString &path) const
{
    const auto face = m_page.faceFocus.constFind(path);
    return face != m_page.faceFocus.constEnd() ? std::optional<QPointF>(*face) : std::nullopt;
}

// A photo still loading leaves its frame empty and a broken one gets the icon, so the page has to
// be painted again when a photo arrives. crops and fitModes are passed in already decoded, which
// spares a parse of the record for each photo.
void CollagePageRenderer::paintPhotoContent(QPainter &painter, const QRectF &inner, const QString &path,
                                            const OrderedMap<collage_layout::VeyraPhotoCrop> &crops,
                                            const OrderedMap<QString> &fitModes) const
{
    if (!m_photos || inner.width() <= 0 || inner.height() <= 0)
        return;
    // This first request gives the state and the pixel size, which the box is worked out from.
    // Only then is the size on the device known, and the second request below asks for an image
    // with it.
    const CollagePhoto known = m_photos->photo(path);
    if (known.state == CollagePhoto::State::Loading)
        return;
    if (known.state == CollagePhoto::State::Broken || known.image.isNull()) {
        paintBrokenImage(painter, inner);
        return;
    }
    const bool fit = fitModes.value(path) == QLatin1String(collage_layout::kFit);
    // A photo set to "fit" is treated as having no crop, even when the record still holds one.
    const bool cropped = crops.contains(path) && !fit;
    // A crop the user set wins; else a confirmed face is the focal point of the fill.
    const collage_layout::VeyraPhotoCrop crop = focal_image::fillCrop(
        cropped ? std::optional<collage_layout::VeyraPhotoCrop>(crops.value(path)) : std::nullopt, faceOf(path));
    std::optional<QRectF> box = fit ? focal_image::fitBox(inner.size(), known.pixelSize)
                                    : focal_image::focalBox(inner.size(), known.pixelSize, crop);
    if (!box)
        return;
    // An odd number of quarter turns swaps the sides. The box has the size after the turn, so it
    // is swapped back for the request: a box of 300 by 200 with one turn asks for an image 200 by
    // 300.
    const bool turned = (crop.turns & 1) != 0;
    const QSizeF unturned = turned ? box->size().transposed() : box->size();
    const CollagePhoto scaled = m_photos->photo(path, deviceSize(painter, unturned));
    const QRectF placed = box->translated(inner.topLeft());
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // A filling photo may reach past its frame, and the clip cuts it off there. Intersecting keeps
    // a clip the caller has already set.
    painter.setClipRect(inner, Qt::IntersectClip);
    focal_image::drawTurned(painter, placed, scaled.image, crop);
    painter.restore();
}

void CollagePageRenderer::paintTileWith(QPainter &painter, const QRectF &rect, const QString &path,
                                        const OrderedJson &style,
                                        const OrderedMap<collage_layout::VeyraPhotoCrop> &crops,
                                        const OrderedMap<QString> &fitModes) const
{
    const QString caption = collage_layout::styleCaption(style, path);
    QRectF frame = rect;
    QRectF strip;
    if (!caption.isEmpty()) {
        const double c = captionStripHeight(rect.height());
        // The strip is at least 22 high and can exceed a low tile. The frame then stops at height
        // 0 and the strip takes what the tile has: in a tile 10 high, all 10.
        frame.setHeight(std::max(0.0, rect.height() - c));
        strip = QRectF(rect.left(), frame.bottom(), rect.width(), rect.bottom() - frame.bottom());
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(frame, QColor::fromRgba(kFrameFill));
    painter.setPen(QPen(QColor::fromRgba(kRule), kTileBorder));
    painter.setBrush(Qt::NoBrush);
    // The pen is centred on its path, so the path moves in by half the border to keep the border
    // inside the frame.
    const double half = kTileBorder / 2;
    painter.drawRect(frame.adjusted(half, half, -half, -half));
    painter.restore();
    const double inset = kTileBorder + kTileInnerSpace;
    paintPhotoContent(painter, frame.adjusted(inset, inset, -inset, -inset), path, crops, fitModes);
    if (!caption.isEmpty()) {
        QFont font = collage_layout::bookFontStyle(style, m_look.body.font);
        // The pixel size is a whole number, so a stored 11.4 is drawn as 11 and 11.5 as 12. Weight
        // and letter spacing of the body font are replaced as well, which leaves mainly its family
        // and slant.
        font.setPixelSize(int(std::lround(collage_layout::styleCaptionFontSize(style))));
        font.setWeight(QFont::DemiBold);
        font.setLetterSpacing(QFont::AbsoluteSpacing, 0);
        painter.save();
        painter.setFont(font);
        painter.setPen(QColor::fromRgba(kCaptionColor));
        paintCaptionText(painter, strip.adjusted(3, 0, -3, 0), caption, font, 1.1);
        painter.restore();
    }
}

// Parses the layout text three times for this one tile. paint reads the three parts once and hands
// them to each tile instead, which is the way to go for a whole page.
void CollagePageRenderer::paintTile(QPainter &painter, const QRectF &rect, const QString &path) const
{
    paintTileWith(painter, rect, path, collage_layout::pageStyle(m_page.layoutJson),
                  collage_layout::decodeCrops(m_page.layoutJson),
                  collage_layout::decodePhotoFitModes(m_page.layoutJson));
}

// Works without the page's crops and fit modes; only a known face steers which part of the photo
// shows. False means that nothing was drawn and the painter is unchanged, so the caller can put
// something else in its place.
bool CollagePageRenderer::paintCover(QPainter &painter, const QRectF &rect, const QString &path) const
{
    if (!m_photos)
        return false;
    const CollagePhoto known = m_photos->photo(path);
    if (known.state != CollagePhoto::State::Ready)
        return false;
    const std::optional<QRectF> box = focal_image::coverBox(rect.size(), known.pixelSize, faceOf(path));
    if (!box)
        return false;
    const CollagePhoto scaled = m_photos->photo(path, deviceSize(painter, box->size()));
    painter.save();
    painter.setClipRect(rect, Qt::IntersectClip);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(box->translated(rect.topLeft()), scaled.image);
    painter.restore();
    return true;
}

// The rectangles of a tile are stored unturned. Turning the painter about the print's centre
// instead makes mount, photo, drop mark and pin turn together.
void CollagePageRenderer::paintPlacedTile(QPainter &painter, const Tile &tile, const OrderedJson &style,
                                          const OrderedMap<collage_layout::VeyraPhotoCrop> &crops,
                                          const OrderedMap<QString> &fitModes, const Interaction &interaction) const
{
    painter.save();
    if (tile.onPrint) {
        painter.translate(tile.print.center());
        // QPainter turns by degrees while the tile holds radians: 0.1 becomes about 5.7.
        painter.rotate(tile.rotation * 180 / M_PI);
        painter.translate(-tile.print.center());
        corkboard::paintPrintMount(painter, tile.print);
    }
    // Only the tile itself fades during a drag. The mount is already painted, and the drop mark
    // and the pin follow after the opacity is set back.
    if (tile.path == interaction.draggedPath)
        painter.setOpacity(0.3);
    paintTileWith(painter, tile.rect, tile.path, style, crops, fitModes);
    painter.setOpacity(1);
    if (tile.path == interaction.dropTargetPath) {
        painter.setPen(QPen(QColor::fromRgba(kAccent), 3));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(tile.rect.adjusted(1.5, 1.5, -1.5, -1.5));
    }
    // The pin comes last because it lies over the photo and the mount.
    if (tile.onPrint)
        corkboard::paintPin(painter, tile.print);
    painter.restore();
}

namespace {

// Turned prints drawn once into images, kept by everything that changes their pixels, so
// that a repaint of the corkboard copies them instead of drawing turned photos anew.
class PrintImages {
public:
    static PrintImages &shared()
    {
        static PrintImages images;
        return images;
    }
    QImage find(const QString &key)
    {
        // The image is returned by value and shares its pixels, so it stays usable when another
        // thread empties the store right after. A null image means that the key is not stored.
        QMutexLocker lock(&m_mutex);
        return m_images.value(key);
    }
    void insert(const QString &key, const QImage &image)
    {
        QMutexLocker lock(&m_mutex);
        // The store is emptied as a whole when it is full, and prints still on show are drawn
        // again at their next repaint. Nothing else removes entries, so this limit also disposes
        // of images whose key no longer occurs.
        if (m_images.size() >= kMaximumImages)
            m_images.clear();
        m_images.insert(key, image);
    }

private:
    static constexpr int kMaximumImages = 48;
    QMutex m_mutex;
    QHash<QString, QImage> m_images;
};

} // namespace

// False sends the caller to direct drawing. True means the print is on the page, copied from the
// store, after being drawn into it first if it was lacking.
bool CollagePageRenderer::paintCachedPrint(QPainter &painter, const Tile &tile, const OrderedJson &style,
                                           const OrderedMap<collage_layout::VeyraPhotoCrop> &crops,
                                           const OrderedMap<QString> &fitModes) const
{
    // A stored image matches the device pixel for pixel only under a plain shift; a scaled or
    // turned painter would have to resample it.
    if (!m_photos || painter.transform().type() > QTransform::TxTranslate || painter.opacity() < 1)
        return false;
    const CollagePhoto known = m_photos->photo(tile.path);
    // A loading photo is drawn directly, so that no picture of an empty frame takes up a place in
    // the store.
    if (known.state == CollagePhoto::State::Loading)
        return false;
    const double ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QPointF shift(painter.transform().dx(), painter.transform().dy());
    // The print, its shadow and its pin after the turn, on whole device pixels.
    QTransform turn;
    turn.translate(tile.print.center().x(), tile.print.center().y());
    turn.rotateRadians(tile.rotation);
    turn.translate(-tile.print.center().x(), -tile.print.center().y());
    const QRectF bounds = turn.mapRect(tile.print.united(corkboard::pinRect(tile.print))).adjusted(-8, -8, 10, 10);
    // Moves the corner down to a whole device pixel as the painter sees it: with a ratio of 2, no
    // shift and a left edge of 10.3, floor(20.6) / 2 gives 10. Between pixels the copied image
    // would be blended and look soft.
    const QPointF origin(std::floor((bounds.left() + shift.x()) * ratio) / ratio - shift.x(),
                         std::floor((bounds.top() + shift.y()) * ratio) / ratio - shift.y());
    // Rounding the origin down moves the image by up to one pixel, and the extra pixel keeps the
    // right and bottom edges covered.
    const QSize pixels(int(std::ceil(bounds.width() * ratio)) + 1, int(std::ceil(bounds.height() * ratio)) + 1);
    // The key holds the position inside the image, not the one on the page, so a print moved by
    // whole device pixels finds its image again.
    const QRectF local = tile.print.translated(-origin);
    const collage_layout::VeyraPhotoCrop crop = crops.value(tile.path);
    // The face a print without a crop of its own centres on is part of its pixels: a print
    // drawn before the faces were read must not stay centred once they are.
    const std::optional<QPointF> face = faceOf(tile.path);
    // cacheKey tells images apart, so a photo decoded anew under the same path gets a new entry.
    // Whether a crop exists is noted beside its values, because a default crop and no crop differ
    // once a face is known. Anything further that changes the look of a print has to be added
    // here, or the old image goes on being shown.
    const QString key = QStringLiteral("%1|%2,%3,%4,%5|%6|%7|%8|%9|%10")
                            .arg(tile.path)
                            .arg(local.x(), 0, 'f', 3)
                            .arg(local.y(), 0, 'f', 3)
                            .arg(local.width(), 0, 'f', 3)
                            .arg(local.height(), 0, 'f', 3)
                            .arg(tile.rotation, 0, 'g', 17)
                            .arg(ratio)
                            .arg(known.image.cacheKey())
                            .arg(QStringLiteral("%1|%2|%3|%4|%5,%6,%7,%8,%9")
                                     .arg(collage_layout::styleCaption(style, tile.path),
                                          collage_layout::styleFontKey(style))
                                     .arg(collage_layout::styleCaptionFontSize(style))
                                     .arg(fitModes.value(tile.path))
                                     .arg(crops.contains(tile.path))
                                     .arg(crop.zoom)
                                     .arg(crop.x)
                                     .arg(crop.y)
                                     .arg(crop.turns * 2 + (crop.flip ? 1 : 0)))
                            .arg(face ? QStringLiteral("%1,%2").arg(face->x(), 0, 'g', 17).arg(face->y(), 0, 'g', 17)
                                      : QString());
    QImage image = PrintImages::shared().find(key);
    if (image.isNull()) {
        image = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        // Set before the painter opens, so that it draws in the page's logical units and the image
        // is copied at its right size.
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::transparent);
        QPainter print(&image);
        // A new painter starts with its own defaults; taking over hints and font makes the stored
        // print look like one drawn directly.
        print.setRenderHints(painter.renderHints());
        print.setFont(painter.font());
        print.translate(-origin);
        // The empty interaction keeps drag and drop marks out of the stored image.
        paintPlacedTile(print, tile, style, crops, fitModes, {});
        // The painter has to let go of the image before it is stored and copied.
        print.end();
        PrintImages::shared().insert(key, image);
    }
    painter.drawImage(origin, image);
    return true;
}

// Style, crops and fit modes are read once here and passed down. The steps run from back to front:
// ground and border, heading, then the board or the row numbers, and the tiles on top.
void CollagePageRenderer::paint(QPainter &painter, const QRectF &pageRect, const Interaction &interaction) const
{
    const OrderedJson style = collage_layout::pageStyle(m_page.layoutJson);
    const PageGeometry g = geometry(pageRect);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(pageRect, collage_layout::styleBackground(style));
    painter.setPen(QPen(QColor::fromRgba(kRule), 1.3));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(pageRect.adjusted(0.65, 0.65, -0.65, -0.65));

    if (!g.title.isEmpty()) {
        painter.setFont(collage_layout::bookFontStyle(style, m_look.displayTitle.font));
        painter.setPen(m_look.displayTitle.color);
        painter.drawText(g.title, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, m_page.title.trimmed());
    }
    if (!g.subtitle.isEmpty()) {
        QFont font = collage_layout::bookFontStyle(style, m_look.subtitle.font);
        font.setPixelSize(13);
        painter.setFont(font);
        painter.setPen(m_look.subtitle.color);
        painter.drawText(g.subtitle, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, m_page.subtitle.trimmed());
    }
    if (!g.divider.isEmpty() && m_look.divider)
        m_look.divider(painter, g.divider);

    const QStringList photos = drawnPhotos();
    // This way out leaves early and therefore needs its own restore to match the save above.
    if (m_page.photoPaths.isEmpty()) {
        painter.setFont(m_look.body.font);
        painter.setPen(m_look.body.color);
        painter.drawText(g.photoArea, Qt::AlignCenter, QStringLiteral("No photos selected."));
        painter.restore();
        return;
    }

    const OrderedMap<collage_layout::VeyraPhotoCrop> crops = collage_layout::decodeCrops(m_page.layoutJson);
    const OrderedMap<QString> fitModes = collage_layout::decodePhotoFitModes(m_page.layoutJson);
    const Layout drawn = layout();
    if (drawn == Layout::Corkboard)
        corkboard::paintBoard(painter, g.photoArea, m_page.layoutSeed);
    if (drawn == Layout::Filmstrip) {
        QFont number;
        number.setFamilies(serif());
        number.setPixelSize(14);
        number.setWeight(QFont::Bold);
        painter.setFont(number);
        painter.setPen(QColor::fromRgba(kAccent));
        // The cells are made with the same arguments as in tiles, so each number stands beside its
        // photo. Photos count from 0 and the printed numbers from 1.
        for (const Cell &cell : gridCells(drawn, int(photos.size()), g.photoArea, collage_layout::styleGap(style)))
            painter.drawText(cell.numberRect, Qt::AlignCenter, QString::number(cell.photo + 1));
    }
    for (const Tile &tile : tiles(pageRect)) {
        // A dragged print or a drop target carries marks that stored images lack, so it is drawn
        // directly. The same drawing serves grid tiles and prints that paintCachedPrint turns
        // down.
        const bool plain = tile.path != interaction.draggedPath && tile.path != interaction.dropTargetPath;
        if (tile.onPrint && plain && paintCachedPrint(painter, tile, style, crops, fitModes))
            continue;
        paintPlacedTile(painter, tile, style, crops, fitModes, interaction);
    }
    painter.restore();
}

} // namespace collage_page
