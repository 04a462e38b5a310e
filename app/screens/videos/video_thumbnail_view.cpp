/*
 * Shows a video's still picture once the shared queue has delivered it, and a drawn placeholder
 * while there is none. Construction and setVideoPath lead to request(), whose callback stores the
 * path and image, repaints and emits pictureArrived, even when no picture could be made. Decoded
 * images are shared between views through a process-wide cache.
 */
#include "screens/videos/video_thumbnail_view.h"

#include "screens/common/image_cover.h"
#include "screens/videos/video_thumbnail_queue.h"
#include "theme/quenmoor_icons.h"
#include "theme/quenmoor_theme.h"

#include <QCache>
#include <QPainter>
#include <QPainterPath>

namespace {

// Pictures decoded lately, by file, so that a rebuilt grid shows them at once.
QCache<QString, QImage> &decodedPictures()
{
    // Pictures go in at the default cost of 1, so the limit is 400 pictures, not bytes.
    static QCache<QString, QImage> cache(400);
    return cache;
}

} // namespace

VideoThumbnailView::VideoThumbnailView(const QString &videoPath, QWidget *parent)
    : QWidget(parent), m_videoPath(videoPath)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    request();
}

void VideoThumbnailView::setVideoPath(const QString &videoPath)
{
    if (videoPath == m_videoPath)
        return;
    m_videoPath = videoPath;
    // m_image is left alone, so until the answer comes thumbnailPath() can be empty while
    // showsPicture() is true.
    m_thumbnailPath.reset();
    request();
}

void VideoThumbnailView::request()
{
    const QString asked = m_videoPath;
    VideoThumbnailQueue::instance().get(asked, this, [this, asked](const VideoThumbnailResult &result) {
        if (result.videoPath != m_videoPath || asked != m_videoPath)
            return; // an answer for a video this view no longer shows
        m_thumbnailPath = result.thumbnailPath;
        if (m_thumbnailPath) {
            // Copied at once, since the cache owns the object and may delete it on a later insert.
            // An unreadable file is not cached and is tried again next time.
            if (QImage *cached = decodedPictures().object(*m_thumbnailPath)) {
                m_image = *cached;
            } else {
                const QImage image(*m_thumbnailPath);
                m_image = image;
                if (!image.isNull())
                    decodedPictures().insert(*m_thumbnailPath, new QImage(image));
            }
        } else {
            m_image = QImage();
        }
        update();
        emit pictureArrived();
    });
}

void VideoThumbnailView::paintPlaceholder(QPainter &painter, const QRectF &rect)
{
    painter.fillRect(rect, QColor(0x07, 0x16, 0x24));
    // A shorter side of 60 gives a mark of 22 pixels; one of 21 gives 7, too small to draw, and
    // leaves the plain panel.
    const int side = int(qMin(rect.width(), rect.height()) * 0.38);
    if (side < 8)
        return;
    const QPixmap film = quenmoorIcons::pixmap(QStringLiteral("video_library"), quenmoor::gold(0.55), side,
                                               painter.device()->devicePixelRatioF());
    painter.drawPixmap(QPointF(rect.center().x() - side / 2.0, rect.center().y() - side / 2.0), film);
}

void VideoThumbnailView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF area = rect();
    if (m_image.isNull()) {
        paintPlaceholder(painter, area);
        return;
    }
    painter.setClipRect(area);
    drawImageCover(painter, area, m_image);
}
