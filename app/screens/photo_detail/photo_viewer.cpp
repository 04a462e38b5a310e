/*
 * Draws one photo fitted into the widget, with the wheel and the left mouse button changing zoom
 * and pan. The wanted image is named by path and revision; showPhoto takes it from a cache shared
 * by the whole process or hands a decode to async::run, whose callback fills it in. Scale and
 * offset live in the PhotoDetailState: the mouse handlers write them there with setTransform, and
 * the state's transformChanged signal brings the repaint.
 */
#include "screens/photo_detail/photo_viewer.h"

#include "core/async.h"
#include "screens/photo_detail/photo_detail_state.h"
#include "theme/quenmoor_theme.h"
#include "vision/refused_photo.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QWheelEvent>

#include <cmath>

namespace {

// Decoded photos by identity; small, since only the shown photo and its neighbours matter.
QHash<QString, QImage> &decoded()
{
    static QHash<QString, QImage> cache;
    return cache;
}

// Decoded to the screen's size: a larger photo shows no more detail there.
QImage decode(const QString &path, const QSize &screen)
{
    return refused_photo::decode(path, screen);
}

// Bounds the decode in device pixels: a 1920x1080 screen at ratio 1.5 gives 2880x1620, and a small
// 800x600 one is raised to 1024x1024.
QSize screenBound()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return QSize(4096, 4096);
    const QSize size = screen->size() * screen->devicePixelRatio();
    return size.expandedTo(QSize(1024, 1024));
}

// Keeps a decoded photo; the shown photo and its neighbours are all that is worth keeping.
void remember(const QString &identity, const QImage &image)
{
    if (image.isNull())
        return;
    // The check comes before the insert, so four images can be held; with four present, the next
    // insert empties the cache first and leaves one.
    if (decoded().size() > 3)
        decoded().clear();
    decoded().insert(identity, image);
}

// Revision 2 of /a/b.jpg becomes "/a/b.jpg:2". evictCachedImage relies on the path coming first,
// followed by the colon.
QString identityOf(const QString &path, int revision)
{
    return path + QLatin1Char(':') + QString::number(revision);
}

} // namespace

PhotoViewer::PhotoViewer(PhotoDetailState *state, QWidget *parent) : QWidget(parent), m_state(state)
{
    setMouseTracking(false);
    setMinimumSize(120, 120);
    connect(state, &PhotoDetailState::transformChanged, this, qOverload<>(&QWidget::update));
}

void PhotoViewer::showPhoto(const QString &path, int revision)
{
    const QString identity = identityOf(path, revision);
    m_missing = !QFileInfo::exists(path);
    // This also catches a repeated call while the decode is still running, so no second one
    // starts.
    if (identity == m_identity && !m_missing) {
        update();
        return;
    }
    m_identity = identity;
    m_image = QImage();
    m_decoding = false;
    if (!m_missing) {
        if (const auto found = decoded().constFind(identity); found != decoded().constEnd()) {
            m_image = *found;
        } else {
            // Large photos take a moment to decode; the screen stays responsive meanwhile.
            m_decoding = true;
            async::run(
                this, [path, screen = screenBound()] { return decode(path, screen); },
                [this, identity](QImage image) {
                    // The result is kept even if another photo is shown by now; the comparison
                    // below stops it from replacing that one.
                    remember(identity, image);
                    if (identity != m_identity)
                        return;
                    m_image = image;
                    m_decoding = false;
                    update();
                },
                [this, identity](std::exception_ptr) {
                    if (identity == m_identity)
                        m_decoding = false;
                    update();
                });
        }
    }
    update();
}

void PhotoViewer::prefetch(const QStringList &paths)
{
    const int revision = m_state ? m_state->imageRevision() : 0;
    const QSize screen = screenBound();
    for (const QString &path : paths) {
        const QString identity = identityOf(path, revision);
        if (decoded().contains(identity))
            continue;
        async::run(
            this, [path, screen] { return decode(path, screen); },
            [identity](QImage image) { remember(identity, image); }, [](std::exception_ptr) {});
    }
}

void PhotoViewer::evictCachedImage(const QString &path)
{
    const QString prefix = path + QLatin1Char(':');
    for (auto it = decoded().begin(); it != decoded().end();) {
        if (it.key().startsWith(prefix))
            it = decoded().erase(it);
        else
            ++it;
    }
}

// Scales up as well as down. A 4000x2000 image in an 800x600 widget becomes 800x400, placed at y =
// (600 - 400) / 2 = 100.
QRectF PhotoViewer::fittedRect() const
{
    if (m_image.isNull())
        return {};
    QSizeF fitted = QSizeF(m_image.size()).scaled(QSizeF(size()), Qt::KeepAspectRatio);
    return QRectF(QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
}

void PhotoViewer::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setClipRect(rect());
    if (m_decoding)
        return;
    if (m_missing || m_image.isNull()) {
        painter.setPen(quenmoor::role(quenmoor::kSecondaryText));
        QFont font = painter.font();
        font.setPixelSize(15);
        painter.setFont(font);
        painter.drawText(rect(), Qt::AlignCenter,
                         m_missing ? QStringLiteral("Original file not found.")
                                   : QStringLiteral("Preview not available."));
        return;
    }
    const double scale = m_state ? m_state->transformScale() : 1.0;
    const QPointF offset = m_state ? m_state->transformOffset() : QPointF();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Translating before scaling maps a point p to p * scale + offset, so the offset is in
    // unscaled widget pixels; wheelEvent's formula depends on this order.
    painter.translate(offset);
    painter.scale(scale, scale);
    painter.drawImage(fittedRect(), m_image);
}

void PhotoViewer::wheelEvent(QWheelEvent *event)
{
    if (!m_state || m_image.isNull())
        return;
    // One notch of a common wheel is 120, a factor of 1.1; 240 gives 1.21, and finer devices give
    // fractions of a step.
    const double steps = event->angleDelta().y() / 120.0;
    if (steps == 0)
        return;
    const double oldScale = m_state->transformScale();
    const double newScale = std::clamp(oldScale * std::pow(1.1, steps), PhotoDetailState::kMinZoom,
                                       PhotoDetailState::kMaxZoom);
    // The point under the pointer stays where it is.
    const QPointF focal = event->position();
    // From scale 1 to 1.1 with no offset and the pointer at x = 200, the new offset is 200 - 200 *
    // 1.1 = -20, and the point drawn at 200 * 1.1 - 20 is still at 200.
    const QPointF offset = focal - (focal - m_state->transformOffset()) * (newScale / oldScale);
    m_state->setTransform(newScale, newScale <= 1.0 ? QPointF() : offset);
    event->accept();
}

void PhotoViewer::mousePressEvent(QMouseEvent *event)
{
    if (m_state && m_state->canPan() && event->button() == Qt::LeftButton) {
        m_dragStart = event->position();
        m_offsetAtDragStart = m_state->transformOffset();
        setCursor(Qt::ClosedHandCursor);
    }
}

void PhotoViewer::mouseMoveEvent(QMouseEvent *event)
{
    // The move is measured from the press position and the offset saved then, so nothing
    // accumulates. canPan is asked again because the wheel can zoom out during a drag.
    if (m_state && m_dragStart && m_state->canPan())
        m_state->setTransform(m_state->transformScale(), m_offsetAtDragStart + event->position() - *m_dragStart);
}

void PhotoViewer::mouseReleaseEvent(QMouseEvent *)
{
    m_dragStart.reset();
    unsetCursor();
}
