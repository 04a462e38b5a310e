/*
 * Draws the pieces of the Videos page and turns raw mouse events into clicks, double clicks and
 * long presses. The banner and the gauge paint themselves from values fixed at construction.
 * VideoPreview paints nothing of its own: it stacks a thumbnail view and, when asked, a
 * transparent badge overlay, and keeps both at its full size. VideoPressFrame holds a small press
 * state that its three mouse handlers and one timer share.
 */
#include "screens/videos/video_tiles.h"

#include "screens/common/image_cover.h"
#include "screens/videos/video_browsing.h"
#include "screens/videos/video_thumbnail_view.h"
#include "theme/quenmoor_theme.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

// Outside any namespace, as the resource's init function is declared there.
static void registerVideosResources()
{
    Q_INIT_RESOURCE(videos_assets);
}

VideosBanner::VideosBanner(QWidget *parent) : QWidget(parent)
{
    // The static makes the registration run once, at the first banner. It has to come before the
    // load below, which reads from that resource.
    static const bool registered = (registerVideosResources(), true);
    Q_UNUSED(registered)
    m_image.load(QStringLiteral(":/assets/videos_decor/videos_banner.png"));
    setObjectName(QStringLiteral("videosBanner"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void VideosBanner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The half-pixel inset centres the 1-pixel border on pixel rows and keeps its full width
    // inside the widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath frame;
    frame.addRoundedRect(box, 8, 8);
    painter.save();
    painter.setClipPath(frame);
    if (m_image.isNull()) {
        painter.fillRect(box, quenmoor::role(quenmoor::kPanel));
        painter.setPen(quenmoor::role(quenmoor::kSecondaryText));
        painter.drawText(box, Qt::AlignCenter, QStringLiteral("Videos banner image not found"));
    } else {
        drawImageCover(painter, box, m_image);
    }
    // The clip must be lifted before the border is drawn, or the outer half of its line would be
    // cut off.
    painter.restore();
    painter.setPen(QPen(quenmoor::gold(0.6), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(frame);
}

VideoGauge::VideoGauge(const QString &label, int percent, int size, bool overall, QWidget *parent)
    : QWidget(parent), m_label(label), m_percent(percent), m_size(size), m_overall(overall)
{
    setObjectName(QStringLiteral("videoGauge"));
    // sizeHint() reads m_size, which the initialiser list has already set. The widget never
    // changes size after this.
    setFixedSize(sizeHint());
}

QColor VideoGauge::color() const
{
    return video_browsing::gaugeColor(m_percent);
}

QSize VideoGauge::sizeHint() const
{
    // The extra 22 pixels give the label more width than the ring; the extra 26 hold the label,
    // which starts 4 below the ring and is 20 high. A size of 60 gives 82 by 86.
    return {m_size + 22, m_size + 26};
}

void VideoGauge::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor tone = color();
    const double stroke = m_overall ? 5 : 4;
    // A pen straddles its path, so the ring is inset by half the stroke: with size 60 and stroke 4
    // it is 56 wide, and its outer edge is exactly 60.
    const QRectF ring((width() - m_size) / 2.0 + stroke / 2, stroke / 2, m_size - stroke, m_size - stroke);
    painter.setPen(QPen(quenmoor::withOpacity(quenmoor::kGreyBlue, 0.18), stroke));
    painter.drawEllipse(ring);
    QPen arc(tone, stroke);
    arc.setCapStyle(Qt::RoundCap);
    painter.setPen(arc);
    // Qt counts arcs in sixteenths of a degree from three o'clock, so 90 * 16 starts at the top
    // and a negative span runs clockwise: 25 percent gives -1440, a quarter turn. The arc is
    // clamped to 0 to 100, but the text below shows the value as given. At 0 it is skipped, as the
    // round cap would leave a dot.
    if (m_percent > 0)
        painter.drawArc(ring, 90 * 16, -int(std::lround(360.0 * 16 * qBound(0, m_percent, 100) / 100.0)));
    const double inset = (m_overall ? 15 : 14) / 2.0;
    const QRectF disc = QRectF((width() - m_size) / 2.0, 0, m_size, m_size).adjusted(inset, inset, -inset, -inset);
    QColor fill = tone;
    fill.setAlphaF(0.14);
    QColor edge = tone;
    edge.setAlphaF(0.5);
    painter.setPen(QPen(edge, 1));
    painter.setBrush(fill);
    painter.drawEllipse(disc);
    QFont font = painter.font();
    font.setPixelSize(m_overall ? 13 : 11);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(tone);
    painter.drawText(disc, Qt::AlignCenter, QStringLiteral("%1%").arg(m_percent));
    QFont labelFont = font;
    labelFont.setPixelSize(m_overall ? 12 : 11);
    // The font copied from the percentage is bold, so weight is set either way: bold for the
    // overall gauge, normal for the others.
    labelFont.setBold(m_overall);
    painter.setFont(labelFont);
    painter.setPen(m_overall ? quenmoor::gold() : quenmoor::role(quenmoor::kSecondaryText));
    const QRectF under(0, m_size + 4, width(), 20);
    painter.drawText(under, Qt::AlignHCenter | Qt::AlignTop,
                     painter.fontMetrics().elidedText(m_label, Qt::ElideRight, width()));
}

class VideoPreview::Badges : public QWidget {
public:
    Badges(QString badge, QWidget *parent) : QWidget(parent), m_badge(std::move(badge))
    {
        // Without this the overlay, which covers the whole preview, would take the clicks meant
        // for the widgets beneath it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QPointF centre = QRectF(rect()).center();
        painter.setPen(QPen(quenmoor::gold(0.8), 1.2));
        painter.setBrush(QColor(6, 20, 33, 170));
        painter.drawEllipse(centre, 20, 20);
        QPainterPath play;
        // The triangle reaches 6 to the left and 10 to the right, which puts its centre of gravity
        // within a pixel of the circle's centre.
        play.moveTo(centre + QPointF(-6, -9));
        play.lineTo(centre + QPointF(10, 0));
        play.lineTo(centre + QPointF(-6, 9));
        play.closeSubpath();
        painter.fillPath(play, quenmoor::role(quenmoor::kCream));
        if (m_badge.isEmpty())
            return;
        QFont font = painter.font();
        font.setPixelSize(10);
        font.setBold(true);
        painter.setFont(font);
        // The tag grows with its text, 6 pixels of padding on each side, and stays 6 pixels from
        // the right edge.
        const int w = painter.fontMetrics().horizontalAdvance(m_badge) + 12;
        const QRectF tag(width() - w - 6, 6, w, 18);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(6, 20, 33, 200));
        painter.drawRoundedRect(tag, 4, 4);
        painter.setPen(quenmoor::gold());
        painter.drawText(tag, Qt::AlignCenter, m_badge);
    }

private:
    QString m_badge;
};

VideoPreview::VideoPreview(const VideoFile &video, bool badges, QWidget *parent) : QWidget(parent), m_badges(badges)
{
    m_thumbnail = new VideoThumbnailView(video.path, this);
    // Drops one leading dot, so ".mp4" and "mp4" both give "MP4".
    m_badge = video.extension.startsWith(QLatin1Char('.')) ? video.extension.mid(1).toUpper()
                                                           : video.extension.toUpper();
    // Created after the thumbnail because later siblings are stacked on top. Stays null without
    // badges, which resizeEvent checks for.
    m_overlay = badges ? new Badges(m_badge, this) : nullptr;
}

void VideoPreview::resizeEvent(QResizeEvent *)
{
    m_thumbnail->setGeometry(rect());
    if (m_overlay)
        m_overlay->setGeometry(rect());
}

void VideoPreview::paintEvent(QPaintEvent *) {}

VideoPressFrame::VideoPressFrame(QWidget *parent) : QFrame(parent)
{
    m_longPress.setSingleShot(true);
    m_longPress.setInterval(550);
    // Fires while the button is still down. The flag tells the coming release that this press has
    // been reported, so that it does not count as a click too.
    connect(&m_longPress, &QTimer::timeout, this, [this] {
        m_longPressed = true;
        emit longPressed();
    });
}

void VideoPressFrame::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QFrame::mousePressEvent(event);
    m_pressed = true;
    m_longPressed = false;
    m_longPress.start();
    event->accept();
}

// A click needs a left press that began here, ended within 550 milliseconds and was released
// inside the frame. Dragging out before letting go cancels it.
void VideoPressFrame::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_pressed)
        return QFrame::mouseReleaseEvent(event);
    m_pressed = false;
    m_longPress.stop();
    if (!m_longPressed && rect().contains(event->position().toPoint()))
        emit clicked(event->modifiers());
    event->accept();
}

// Qt sends press, release, double click, release, so clicked has already been emitted once when
// this runs. Clearing m_pressed keeps the last release from emitting a second click.
void VideoPressFrame::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QFrame::mouseDoubleClickEvent(event);
    m_longPress.stop();
    m_pressed = false;
    emit doubleClicked();
    event->accept();
}
