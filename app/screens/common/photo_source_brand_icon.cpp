/*
 * Draws a small brand mark for a photo source, or a folder icon when the source has no mark of its
 * own. The widget keeps the raw source type and display name and resolves them to a brand at each
 * paint. paintMark then picks the drawing function, and its false result sends paintEvent to the
 * folder icon. The marks share one 24 by 24 grid and give the painter back as they got it, so they
 * can also be drawn inside another widget's painting.
 */
#include "screens/common/photo_source_brand_icon.h"

#include "screens/common/page_style.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace photo_source_marks {

namespace {

// Maps the 24 by 24 grid onto the box.
void useGrid(QPainter &painter, const QRectF &box)
{
    // The shorter side decides, so the mark keeps its proportions. A box of 48 by 36 gives 36 / 24
    // = 1.5, and the grid point (12, 2) lands 18 right of and 3 below the box's corner.
    const double scale = std::min(box.width(), box.height()) / 24.0;
    // The move comes before the scale, so the corner's offset is not itself scaled.
    painter.translate(box.topLeft());
    painter.scale(scale, scale);
}

QPolygonF polygon(std::initializer_list<QPointF> points)
{
    return QPolygonF(QList<QPointF>(points));
}

} // namespace

void paintGoogleDrive(QPainter &painter, const QRectF &box)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Changes the painter's transform, which is why each mark sits between save and restore.
    useGrid(painter, box);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x0F, 0x9D, 0x58));
    painter.drawPolygon(polygon({{8.1, 2.0}, {12.0, 2.0}, {19.2, 14.4}, {15.2, 14.4}}));
    painter.setBrush(QColor(0xF4, 0xB4, 0x00));
    painter.drawPolygon(polygon({{8.1, 2.0}, {2.2, 12.2}, {4.2, 15.6}, {10.1, 5.4}}));
    painter.setBrush(QColor(0x42, 0x85, 0xF4));
    painter.drawPolygon(polygon({{4.2, 15.6}, {15.2, 15.6}, {19.2, 14.4}, {21.8, 18.8}, {6.1, 18.8}}));
    painter.restore();
}

void paintOneDrive(QPainter &painter, const QRectF &box)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    useGrid(painter, box);
    painter.setPen(Qt::NoPen);
    const auto circle = [&painter](double x, double y, double r, QColor colour) {
        painter.setBrush(colour);
        painter.drawEllipse(QPointF(x, y), r, r);
    };
    // Later shapes cover earlier ones where they overlap, so the order of the circles is part of
    // the picture.
    circle(9.0, 12.1, 4.7, QColor(0x03, 0x64, 0xB8));
    circle(13.2, 9.2, 5.6, QColor(0x00, 0x78, 0xD4));
    circle(17.0, 13.0, 4.8, QColor(0x28, 0xA8, 0xEA));
    painter.setBrush(QColor(0x28, 0xA8, 0xEA));
    // Has the colour of the last circle, so the two merge into one shape. The corner radius of 3.6
    // is half the height (18.7 - 11.5 = 7.2), which makes both ends half circles.
    painter.drawRoundedRect(QRectF(QPointF(4.2, 11.5), QPointF(19.8, 18.7)), 3.6, 3.6);
    painter.restore();
}

void paintICloud(QPainter &painter, const QRectF &box)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    useGrid(painter, box);
    QPainterPath cloud(QPointF(6.2, 17.7));
    cloud.cubicTo(QPointF(4.3, 17.7), QPointF(2.8, 16.2), QPointF(2.8, 14.3));
    cloud.cubicTo(QPointF(2.8, 12.5), QPointF(4.1, 11.0), QPointF(5.8, 10.7));
    cloud.cubicTo(QPointF(6.5, 7.7), QPointF(9.0, 5.6), QPointF(12.0, 5.6));
    cloud.cubicTo(QPointF(14.6, 5.6), QPointF(16.8, 7.1), QPointF(17.8, 9.4));
    cloud.cubicTo(QPointF(20.0, 9.7), QPointF(21.7, 11.5), QPointF(21.7, 13.8));
    cloud.cubicTo(QPointF(21.7, 16.0), QPointF(19.9, 17.7), QPointF(17.7, 17.7));
    // Both ends of the curve lie at y = 17.7, so closing it draws the flat base.
    cloud.closeSubpath();
    painter.fillPath(cloud, QColor(0xF4, 0xF7, 0xFB));
    // The pen width is in grid units and grows with the mark: 0.9 becomes 1.8 in a box of 48.
    painter.strokePath(cloud, QPen(QColor(0xB9, 0xC8, 0xD8), 0.9));
    painter.restore();
}

// A type other than empty or "folder" wins over the name: " OneDrive " gives "onedrive" whatever
// the source is called. Otherwise the first match in the name decides, so "Google copy on
// OneDrive" gives "onedrive".
QString resolvedBrandType(const QString &sourceType, const std::optional<QString> &displayName)
{
    const QString type = sourceType.trimmed().toLower();
    if (!type.isEmpty() && type != QLatin1String("folder"))
        return type;
    const QString name = displayName.value_or(QString()).toLower();
    if (name.contains(u"onedrive"))
        return QStringLiteral("onedrive");
    if (name.contains(u"google"))
        return QStringLiteral("google_drive");
    if (name.contains(u"icloud"))
        return QStringLiteral("icloud");
    return type;
}

bool paintMark(QPainter &painter, const QRectF &box, const QString &resolvedType)
{
    if (resolvedType == QLatin1String("google_drive"))
        paintGoogleDrive(painter, box);
    else if (resolvedType == QLatin1String("onedrive"))
        paintOneDrive(painter, box);
    else if (resolvedType == QLatin1String("icloud"))
        paintICloud(painter, box);
    else
        return false;
    return true;
}

} // namespace photo_source_marks

PhotoSourceBrandIcon::PhotoSourceBrandIcon(const QString &sourceType, const std::optional<QString> &displayName,
                                           double size, QWidget *parent)
    : QWidget(parent), m_sourceType(sourceType), m_displayName(displayName), m_size(size)
{
    // Rounded up so that a fractional size is not cut off: 22.5 gets a widget of 23, while the
    // mark itself is painted 22.5 wide.
    const int side = int(std::ceil(size));
    setFixedSize(side, side);
    setAttribute(Qt::WA_TranslucentBackground);
}

QString PhotoSourceBrandIcon::resolvedType() const
{
    return photo_source_marks::resolvedBrandType(m_sourceType, m_displayName);
}

QSize PhotoSourceBrandIcon::sizeHint() const
{
    const int side = int(std::ceil(m_size));
    return {side, side};
}

void PhotoSourceBrandIcon::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRectF box(0, 0, m_size, m_size);
    if (photo_source_marks::paintMark(painter, box, resolvedType()))
        return;
    const int side = int(std::round(m_size));
    painter.drawPixmap(0, 0,
                       pageIconPixmap(PageIcon::Folder, side, page_style::role(page_style::kGold),
                                      devicePixelRatioF()));
}
