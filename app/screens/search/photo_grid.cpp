/*
 * Draws photo tiles and places them in a grid whose height follows from its width. A tile paints
 * itself from its title and an image that may arrive later through setImage(). The grid takes
 * tiles in the order of addTile(), reports its height to the parent layout by heightForWidth(),
 * and positions them in resizeEvent() with the same cell formula.
 */
#include "screens/search/photo_grid.h"

#include "screens/common/elided_text.h"
#include "screens/common/image_cover.h"
#include "screens/common/page_icons.h"
#include "screens/common/page_style.h"
#include "screens/search/veyra_search_workspace_state.h"
#include "vision/image_decoding.h"
#include "vision/refused_photo.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int kSpacing = 10;
constexpr double kAspect = 0.85; // width over height
constexpr int kTextInset = 8;

QFont titleFont(const QFont &base)
{
    QFont font = base;
    font.setPixelSize(12);
    return font;
}

} // namespace

QImage decodeImageAtWidth(const QString &path, int width)
{
    return refused_photo::decode(path, vision::widthBound(width));
}

PhotoTile::PhotoTile(const QString &title, QWidget *parent) : QWidget(parent), m_title(title)
{
    setCursor(Qt::PointingHandCursor);
    setToolTip(title);
}

void PhotoTile::setImage(const QImage &image)
{
    // Even a null image is stored, since paintEvent() tells three states apart: no image yet
    // (empty area), null (broken icon) and a real photo.
    m_image = image;
    update();
}

void PhotoTile::mouseReleaseEvent(QMouseEvent *event)
{
    // A release outside the tile does not count, so the user can drag away to cancel a click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
}

void PhotoTile::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // The half-pixel inset puts the 1-pixel border on pixel centres, which keeps it sharp under
    // antialiasing.
    const QRectF outer = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(page_style::gold(0.25), 1));
    p.setBrush(QColor(page_style::kPanel));
    p.drawRoundedRect(outer, 8, 8);

    const QFont font = titleFont(this->font());
    // Measured on a fixed two-line sample, not on the title, so photos in a row end at the same
    // height whether their titles take one line or two.
    const int textHeight = elidedTextHeight(QStringLiteral("Ag\nAg"), font, 1000, 2) + 2 * kTextInset;
    const QRectF imageRect(outer.left(), outer.top(), outer.width(), std::max(0.0, outer.height() - textHeight));

    if (m_image && !m_image->isNull()) {
        // Crop to fill, with the top corners rounded.
        QPainterPath clip;
        // The two shapes overlap. The default odd-even rule would cut the overlap out of the clip;
        // winding fill joins them.
        clip.setFillRule(Qt::WindingFill);
        clip.addRoundedRect(imageRect, 8, 8);
        clip.addRect(imageRect.adjusted(0, 8, 0, 0));
        p.save();
        p.setClipPath(clip);
        drawImageCover(p, imageRect, *m_image);
        // Lifts the clip again, or the title below the photo would be cut off.
        p.restore();
    } else if (m_image) {
        const QPixmap broken = pageIconPixmap(PageIcon::BrokenImage, 35, page_style::gold(), devicePixelRatioF());
        p.drawPixmap(QPointF(imageRect.center().x() - 17.5, imageRect.center().y() - 17.5), broken);
    }

    p.setPen(QColor(page_style::kIvory));
    drawElidedText(p,
                   QRectF(outer.left() + kTextInset, imageRect.bottom() + kTextInset, outer.width() - 2 * kTextInset,
                          textHeight - 2 * kTextInset),
                   m_title, font, 2);
}

PhotoGrid::PhotoGrid(QWidget *parent) : QWidget(parent)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void PhotoGrid::addTile(PhotoTile *tile)
{
    // The grid owns the tile from here. Changing the parent hides a widget, hence the show()
    // below.
    tile->setParent(this);
    m_tiles.append(tile);
    tile->show();
    updateGeometry();
}

int PhotoGrid::columnCount() const
{
    return VeyraSearchWorkspaceState::photoGridColumns(width());
}

int PhotoGrid::heightForWidth(int width) const
{
    if (m_tiles.isEmpty())
        return 0;
    const int columns = VeyraSearchWorkspaceState::photoGridColumns(width);
    // Rounds up to whole rows. For 7 tiles at width 800 with 4 columns: (7 + 3) / 4 = 2 rows,
    // cells 192.5 wide and about 226.5 high, so the height is 463.
    const int rows = int((m_tiles.size() + columns - 1) / columns);
    const double cellWidth = (width - kSpacing * (columns - 1)) / double(columns);
    const double cellHeight = cellWidth / kAspect;
    return int(std::ceil(rows * cellHeight + (rows - 1) * kSpacing));
}

QSize PhotoGrid::sizeHint() const
{
    return QSize(800, heightForWidth(800));
}

QSize PhotoGrid::minimumSizeHint() const
{
    return QSize(2 * 60 + kSpacing, 0);
}

void PhotoGrid::resizeEvent(QResizeEvent *)
{
    const int columns = columnCount();
    const double cellWidth = (width() - kSpacing * (columns - 1)) / double(columns);
    const double cellHeight = cellWidth / kAspect;
    for (int i = 0; i < m_tiles.size(); ++i) {
        const int row = i / columns, column = i % columns;
        // Positions are rounded from the exact cell size, so errors do not add up across columns,
        // while sizes are cut down so that neighbours keep their gap.
        m_tiles[i]->setGeometry(QRect(int(std::lround(column * (cellWidth + kSpacing))),
                                      int(std::lround(row * (cellHeight + kSpacing))), int(cellWidth),
                                      int(cellHeight)));
    }
}
