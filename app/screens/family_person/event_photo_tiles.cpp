/*
 * Shows one photo as a clickable tile that paints itself. The constructor starts the decode, whose
 * callbacks store the outcome and ask for a repaint; paintEvent() then chooses what to draw from
 * m_image, m_decoded and the two look flags. Until the decode ends the tile is a bare panel with
 * its outline.
 */
#include "screens/family_person/event_photo_tiles.h"

#include "core/async.h"
#include "screens/common/image_cover.h"
#include "screens/family_person/family_person_look.h"
#include "screens/family_tree/family_tree_look.h"
#include "vision/image_decoding.h"
#include "vision/refused_photo.h"

#include "theme/quenmoor_theme.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

EventPhotoTile::EventPhotoTile(const QString &path, int decodeWidth, QSize size, QWidget *parent)
    : QLabel(parent), m_path(path)
{
    setObjectName(QStringLiteral("eventPhotoTile"));
    setFixedSize(size);
    setCursor(Qt::PointingHandCursor);
    async::run(
        this, [path, decodeWidth] { return refused_photo::decode(path, vision::widthBound(decodeWidth)); },
        [this](QImage image) {
            m_image = std::move(image);
            m_decoded = true;
            update();
        },
        [this](std::exception_ptr) {
            // m_image stays null after a failure. Together with m_decoded that makes paintEvent()
            // draw the broken image icon, as it also does when the decode returns a null image.
            m_decoded = true;
            update();
        });
}

void EventPhotoTile::setSelectedLook(bool selected, bool showMark)
{
    m_selected = selected;
    m_showMark = showMark;
    update();
}

void EventPhotoTile::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF area = QRectF(rect()).adjusted(1, 1, -1, -1);
    QPainterPath shape;
    shape.addRoundedRect(area, 6, 6);
    painter.fillPath(shape, QColor(quenmoor::kPanel));
    if (!m_image.isNull()) {
        // The clip is undone before the outline is drawn, as it would otherwise cut off the
        // outline's outer half.
        painter.save();
        painter.setClipPath(shape);
        drawImageCover(painter, area, m_image);
        painter.restore();
    } else if (m_decoded) {
        painter.drawPixmap(QRect(width() / 2 - 16, height() / 2 - 16, 32, 32),
                           family_person_look::pixmap(QStringLiteral("broken_image"), 32, family_tree_look::gold(0.7)));
    }
    painter.setPen(QPen(m_selected ? family_tree_look::gold() : family_tree_look::gold(0.25), m_selected ? 3 : 1));
    painter.drawPath(shape);
    if (m_showMark) {
        // The circle of 24 pixels sits 6 from the top and right edges; the inset of 4 on each side
        // leaves 16 for the check icon.
        const QRectF mark(width() - 30, 6, 24, 24);
        painter.setPen(QPen(family_tree_look::gold(), 1.5));
        painter.setBrush(m_selected ? family_tree_look::gold() : QColor(0, 0, 0, 110));
        painter.drawEllipse(mark);
        if (m_selected)
            painter.drawPixmap(mark.adjusted(4, 4, -4, -4).toRect(),
                               family_tree_look::iconPixmap(QStringLiteral("check"), 16, QColor(quenmoor::kOnGold)));
    }
}

void EventPhotoTile::mousePressEvent(QMouseEvent *event)
{
    // Fires on the press, not the release. The base class call below still uses the tile, so a
    // slot must not delete it directly.
    if (event->button() == Qt::LeftButton)
        emit clicked();
    QLabel::mousePressEvent(event);
}
