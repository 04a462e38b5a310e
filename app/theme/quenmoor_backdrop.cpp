#include "theme/quenmoor_backdrop.h"

#include "theme/theme_resources.h"

#include <QLinearGradient>
#include <QPainter>
#include <QResizeEvent>

#include <cmath>

QString QuenmoorBackdrop::defaultAtmosphereImage()
{
    return QStringLiteral(":/branding/keldmark_veyra_atmosphere.png");
}

QuenmoorBackdrop::QuenmoorBackdrop(QWidget *content, QWidget *parent) : QWidget(parent)
{
    themeResources::ensureLoaded();
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_dropSource.setSingleShot(true);
    m_dropSource.setInterval(kKeepSourceMs);
    connect(&m_dropSource, &QTimer::timeout, this, [this] { m_image = QImage(); });
    setAtmosphereImagePath(defaultAtmosphereImage());
    setContent(content);
}

void QuenmoorBackdrop::setContent(QWidget *content)
{
    if (m_content == content)
        return;
    if (m_content)
        m_content->deleteLater();
    m_content = content;
    if (m_content) {
        m_content->setParent(this);
        m_content->setGeometry(rect());
        m_content->show();
    }
}

void QuenmoorBackdrop::setAtmosphereImagePath(const QString &path)
{
    m_path = path;
    m_image = path.isEmpty() ? QImage() : QImage(path);
    m_hasImage = !m_image.isNull();
    m_dropSource.start();
    m_scaled = QImage();
    m_scaledFor = QSize();
    m_composed = QImage();
    update();
}

void QuenmoorBackdrop::resizeEvent(QResizeEvent *event)
{
    if (m_content)
        m_content->setGeometry(QRect(QPoint(0, 0), event->size()));
    QWidget::resizeEvent(event);
}

void QuenmoorBackdrop::paintEvent(QPaintEvent *)
{
    const qreal ratio = devicePixelRatioF();
    const QSize target(int(std::ceil(width() * ratio)), int(std::ceil(height() * ratio)));
    if (m_composed.size() != target || !qFuzzyCompare(m_composed.devicePixelRatio(), ratio)) {
        m_composed = QImage(target, QImage::Format_RGB32);
        m_composed.setDevicePixelRatio(ratio);
        QPainter layers(&m_composed);
        paintLayers(layers, rect());
        // The scaled image lives on in the composed picture.
        m_scaled = QImage();
        m_scaledFor = QSize();
    }
    // The painter is clipped to the part to repaint: only its pixels are copied.
    QPainter painter(this);
    painter.drawImage(QPoint(0, 0), m_composed);
}

void QuenmoorBackdrop::hideEvent(QHideEvent *event)
{
    // A route under another keeps no picture of its own background.
    m_composed = QImage();
    QWidget::hideEvent(event);
}

void QuenmoorBackdrop::paintLayers(QPainter &painter, const QRect &area)
{
    // 1. The solid fill under everything.
    painter.fillRect(area, QColor::fromRgba(0xFF061421));

    // 2. The diagonal gradient, top left to bottom right.
    QLinearGradient diagonal(area.topLeft(), area.bottomRight());
    diagonal.setColorAt(0.0, QColor::fromRgba(0xFF0A2A47));
    diagonal.setColorAt(0.5, QColor::fromRgba(0xFF071A2B));
    diagonal.setColorAt(1.0, QColor::fromRgba(0xFF05131F));
    painter.fillRect(area, diagonal);

    // 3. The atmosphere image: covers the area (cropped, never letterboxed), anchored at the
    // top right corner, high filter quality, opacity 0.34.
    if (m_hasImage && !area.isEmpty()) {
        const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
        const QSize target(int(std::ceil(area.width() * ratio)), int(std::ceil(area.height() * ratio)));
        if (m_scaledFor != target && m_image.isNull())
            m_image = QImage(m_path);
        if (m_scaledFor != target && !m_image.isNull()) {
            m_dropSource.start();
            const double scale = std::max(double(target.width()) / m_image.width(),
                                          double(target.height()) / m_image.height());
            const QSize covered(int(std::ceil(m_image.width() * scale)), int(std::ceil(m_image.height() * scale)));
            const QImage scaled = m_image.scaled(covered, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            // Anchored at the top right: the crop keeps the right edge and the top edge.
            m_scaled = scaled.copy(scaled.width() - target.width(), 0, target.width(), target.height());
            m_scaled.setDevicePixelRatio(ratio);
            m_scaledFor = target;
        }
        painter.save();
        painter.setOpacity(0.34);
        painter.drawImage(area.topLeft(), m_scaled);
        painter.restore();
    }

    // 4. The horizontal shade, darkest on the left.
    QLinearGradient shade(area.topLeft(), area.topRight());
    shade.setColorAt(0.0, QColor::fromRgba(0xC7071A2B));
    shade.setColorAt(0.5, QColor::fromRgba(0x8F071A2B));
    shade.setColorAt(1.0, QColor::fromRgba(0x4A071A2B));
    painter.fillRect(area, shade);
}
