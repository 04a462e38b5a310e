/*
 * Paints a round profile picture from an image decoded once in setPhotoPath(), so repaints do not
 * read the file again. Whether that image is null decides between photo and person outline. The
 * circle, the icons, the badge and the click area are all scaled from the size given at
 * construction.
 */
#include "screens/home/profile_avatar.h"

#include "screens/common/image_cover.h"
#include "screens/common/page_icons.h"
#include "screens/common/page_style.h"
#include "vision/image_decoding.h"
#include "vision/refused_photo.h"

#include <QFileInfo>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

using namespace page_style;

namespace {

constexpr double kBadgeOutside = 2;

} // namespace

ProfileAvatar::ProfileAvatar(double size, bool clickable, QWidget *parent)
    : QWidget(parent), m_size(size), m_clickable(clickable)
{
    // The extra room lies to the right and below, since the circle starts at the top left.
    // Rounding up keeps fractions inside: a clickable 40.5 needs 42.5 and gets 43.
    const int extent = int(std::ceil(size + (clickable ? kBadgeOutside : 0)));
    setFixedSize(extent, extent);
    if (clickable)
        setCursor(Qt::PointingHandCursor);
}

void ProfileAvatar::setPhotoPath(const QString &path)
{
    // Dropped first, so an empty path or a missing file brings back the outline instead of the
    // previous photo.
    m_image = QImage();
    if (!path.isEmpty() && QFileInfo(path).isFile()) {
        m_image = refused_photo::decode(path, vision::widthBound(int(std::lround(m_size * 4))));
    }
    update();
}

void ProfileAvatar::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_clickable || event->button() != Qt::LeftButton)
        return;
    // Only the circle takes clicks; the corners of the square widget do not.
    QPainterPath circle;
    circle.addEllipse(QRectF(0, 0, m_size, m_size));
    if (circle.contains(event->position()))
        emit clicked();
}

void ProfileAvatar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // Inset by 1 because the 2 wide ring is centred on this outline and would otherwise be cut at
    // the widget's edge.
    const QRectF circle(1, 1, m_size - 2, m_size - 2);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xFF0A1B2C));
    p.drawEllipse(circle);
    if (!m_image.isNull()) {
        QPainterPath clip;
        clip.addEllipse(circle);
        // The restore below lifts the clip again, which would otherwise cut into the ring and the
        // badge.
        p.save();
        p.setClipPath(clip);
        drawImageCover(p, circle, m_image);
        p.restore();
    } else {
        const int iconSize = int(std::lround(m_size * 0.55));
        const QPixmap person = pageIconPixmap(PageIcon::Person, iconSize, QColor::fromRgba(0xD9F3E9D1),
                                              devicePixelRatioF());
        p.drawPixmap(QPointF(circle.center().x() - iconSize / 2.0, circle.center().y() - iconSize / 2.0), person);
    }
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(gold(), 2));
    p.drawEllipse(circle);

    if (m_clickable) {
        const double badge = m_size * 0.3;
        // For a size of 96 the badge is 28.8 wide and runs from 69.2 to 98, the widget's far edge.
        const QRectF badgeRect(m_size + kBadgeOutside - badge, m_size + kBadgeOutside - badge, badge, badge);
        p.setBrush(QColor(0xFF0A2238));
        p.setPen(QPen(gold(), 1.5));
        p.drawEllipse(badgeRect.adjusted(0.75, 0.75, -0.75, -0.75));
        // Small avatars keep a visible camera: a size of 40 gives 6, raised to 8.
        const int iconSize = std::max(8, int(std::lround(m_size * 0.15)));
        p.drawPixmap(QPointF(badgeRect.center().x() - iconSize / 2.0, badgeRect.center().y() - iconSize / 2.0),
                     pageIconPixmap(PageIcon::Camera, iconSize, gold(), devicePixelRatioF()));
    }
}
