/*
 * Lets a user choose how one collage photo is cropped, with a live preview above buttons and
 * sliders. The dialog owns the CropEditing object and the frame works on that same object through
 * a pointer, so there is one crop to keep. Input on the frame changes the crop first and then
 * emits cropChanged, which makes the dialog refresh its sliders. Buttons and sliders go the other
 * way, through setCrop, which stores the crop, repaints the frame and refreshes the sliders with
 * their signals blocked. The crop reaches the caller when Apply copies it into the result.
 */
#include "screens/books/photo_crop_dialog.h"

#include "book_pages/collage_page_renderer.h"
#include "book_pages/collage_photos.h"
#include "book_pages/focal_image.h"
#include "core/async.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QVBoxLayout>

using collage_layout::VeyraPhotoCrop;

namespace {

// The sliders are whole-numbered; these many steps make them continuous to the eye.
constexpr int kSliderSteps = 1000;
// One wheel notch (120 eighths of a degree) scrolls 60 logical pixels.
constexpr double kPixelsPerAngleUnit = 0.5;
// Width of the content without a scroll bar; the scroll area adds the bar's width, so a bar takes
// no room from the content.
constexpr int kContentWidth = 540;

// Maps a value in low..high to the nearest slider position. Zoom 1.5 in 1..3 gives 0.25 * 1000 =
// 250. The range must not be empty, as its length is the divisor.
int sliderValue(double value, double low, double high)
{
    return int(std::lround((value - low) / (high - low) * kSliderSteps));
}

// The inverse of sliderValue up to rounding: 250 in 1..3 gives 1 + 2 * 250 / 1000 = 1.5. The
// product is a double before the division, so no fraction is cut off.
double sliderReal(int value, double low, double high)
{
    return low + (high - low) * value / kSliderSteps;
}

QSlider *slider(const QString &name, QWidget *parent)
{
    auto *out = new QSlider(Qt::Horizontal, parent);
    out->setObjectName(name);
    out->setRange(0, kSliderSteps);
    return out;
}

} // namespace

PhotoCropFrame::PhotoCropFrame(const QString &imagePath, photo_crop::CropEditing *editing, QWidget *parent)
    : QWidget(parent), m_path(imagePath), m_editing(editing)
{
    setObjectName(QStringLiteral("cropFrame"));
    setCursor(Qt::OpenHandCursor);
    loadPhoto();
}

// Starts one decode at a time, and none when CollagePhotos reports nothing missing for this path.
// The worker gets its own copy of the path, so it touches no widget member; m_loading and update()
// are left to the callbacks. A failed decode clears the flag without a repaint.
void PhotoCropFrame::loadPhoto()
{
    if (m_loading || CollagePhotos::shared().missing({m_path}).isEmpty())
        return;
    m_loading = true;
    const QString path = m_path;
    async::run(
        this, [path] { CollagePhotos::shared().decode({path}); },
        [this] {
            m_loading = false;
            update();
        },
        [this](std::exception_ptr) { m_loading = false; });
}

void PhotoCropFrame::resizeEvent(QResizeEvent *event)
{
    // The editing object must know the size the frame really has, in the same pixels as the mouse
    // positions passed to press and move.
    m_editing->setFrame(QSizeF(size()));
    QWidget::resizeEvent(event);
}

void PhotoCropFrame::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF space(rect());
    painter.fillRect(space, QColor::fromRgba(0xFFE9E0CB));
    // While the photo is neither broken nor ready, the plain ground stays visible; the callback in
    // loadPhoto asks for a new paint once the decode is done.
    const CollagePhoto photo = CollagePhotos::shared().photo(m_path);
    if (photo.state == CollagePhoto::State::Broken)
        collage_page::paintBrokenImage(painter, space);
    else if (photo.state == CollagePhoto::State::Ready)
        focal_image::paint(painter, space, photo.image, photo.pixelSize, m_editing->crop());

    // The centre mark, over a soft shadow.
    const QPointF centre = space.center();
    const auto mark = [&painter, centre](const QColor &color, double width, const QPointF &shift) {
        painter.setPen(QPen(color, width, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(centre + shift + QPointF(-11, 0), centre + shift + QPointF(11, 0));
        painter.drawLine(centre + shift + QPointF(0, -11), centre + shift + QPointF(0, 11));
    };
    mark(QColor(0, 0, 0, 70), 5, QPointF(0, 1));
    QColor white(Qt::white);
    white.setAlphaF(0.8f);
    mark(white, 2.5, {});
}

void PhotoCropFrame::mousePressEvent(QMouseEvent *event)
{
    if (m_editing->press(0, event->button() == Qt::LeftButton, event->position()))
        setCursor(Qt::ClosedHandCursor);
}

void PhotoCropFrame::mouseMoveEvent(QMouseEvent *event)
{
    const bool held = event->buttons() & Qt::LeftButton;
    if (m_editing->move(0, held, event->position())) {
        update();
        emit cropChanged();
    }
    if (!m_editing->dragging())
        setCursor(Qt::OpenHandCursor);
}

void PhotoCropFrame::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        m_editing->release(0);
        setCursor(Qt::OpenHandCursor);
    }
}

void PhotoCropFrame::wheelEvent(QWheelEvent *event)
{
    // Scrolling down zooms out, up zooms in; the frame keeps the wheel to itself.
    const double pixels = !event->pixelDelta().isNull() ? -event->pixelDelta().y()
                                                        : -event->angleDelta().y() * kPixelsPerAngleUnit;
    // A wheel notch up has an angle delta of 120 and gives -60 pixels here, a notch down +60.
    // Accepting the event stops it from travelling on to the scroll area, which would move the
    // content under the pointer.
    event->accept();
    if (!isVisible())
        return;
    m_editing->setCrop(photo_crop::wheeled(m_editing->crop(), pixels));
    update();
    emit cropChanged();
}

PhotoCropDialog::PhotoCropDialog(const QString &imagePath, const VeyraPhotoCrop &initialCrop, double frameAspect,
                                 QWidget *parent)
    : QDialog(parent), m_editing(initialCrop)
{
    setObjectName(QStringLiteral("photoCropDialog"));
    setWindowTitle(QStringLiteral("Adjust photo crop"));
    setModal(true);

    auto *content = new QWidget;
    content->setFixedWidth(kContentWidth);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto *intro = new QLabel(QStringLiteral("Drag to reposition; scroll over the photo to zoom, or use the sliders. "
                                            "The original is unchanged."),
                             content);
    intro->setWordWrap(true);
    column->addWidget(intro);

    m_frame = new PhotoCropFrame(imagePath, &m_editing, content);
    m_frame->setFixedSize(photo_crop::frameSize(frameAspect).toSize());
    // The frame's resize event comes no earlier than its first show, so the editing object gets a
    // frame size here to work with before that.
    m_editing.setFrame(photo_crop::frameSize(frameAspect));
    column->addWidget(m_frame, 0, Qt::AlignHCenter);
    connect(m_frame, &PhotoCropFrame::cropChanged, this, &PhotoCropDialog::showCrop);

    auto *buttons = new QHBoxLayout;
    // The change argument is a function from crop to crop, applied at the click to the crop as it
    // then is, so turns and flips build on each other.
    const auto button = [this, content, buttons](const QString &text, const QString &name, auto change) {
        auto *out = new QPushButton(text, content);
        out->setObjectName(name);
        connect(out, &QPushButton::clicked, this, [this, change] { setCrop(change(m_editing.crop())); });
        buttons->addWidget(out);
    };
    button(QStringLiteral("Rotate 90°"), QStringLiteral("cropRotate"), photo_crop::rotated);
    button(QStringLiteral("Flip"), QStringLiteral("cropFlip"), photo_crop::flipped);
    button(QStringLiteral("Fit / reset crop"), QStringLiteral("cropFitReset"), photo_crop::fitReset);
    buttons->addStretch(1);
    column->addLayout(buttons);

    const auto row = [content, column](const QString &label, QSlider *control, QLabel *value) {
        auto *line = new QHBoxLayout;
        auto *name = new QLabel(label, content);
        name->setFixedWidth(65);
        line->addWidget(name);
        line->addWidget(control, 1);
        if (value)
            line->addWidget(value);
        column->addLayout(line);
    };
    m_zoom = slider(QStringLiteral("cropZoom"), content);
    m_zoomValue = new QLabel(content);
    m_zoomValue->setObjectName(QStringLiteral("cropZoomValue"));
    m_zoomValue->setMinimumWidth(36);
    m_x = slider(QStringLiteral("cropX"), content);
    m_y = slider(QStringLiteral("cropY"), content);
    row(QStringLiteral("Zoom"), m_zoom, m_zoomValue);
    row(QStringLiteral("Left/right"), m_x, nullptr);
    row(QStringLiteral("Up/down"), m_y, nullptr);
    // A slider starts from the current crop, read at the moment of the change, rather than from
    // the other two sliders' rounded positions.
    connect(m_zoom, &QSlider::valueChanged, this,
            [this](int v) { setCrop(photo_crop::withZoom(m_editing.crop(), sliderReal(v, 1, 3))); });
    connect(m_x, &QSlider::valueChanged, this,
            [this](int v) { setCrop(photo_crop::withX(m_editing.crop(), sliderReal(v, -1, 1))); });
    connect(m_y, &QSlider::valueChanged, this,
            [this](int v) { setCrop(photo_crop::withY(m_editing.crop(), sliderReal(v, -1, 1))); });

    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("cropScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(content);
    scroll->setFixedWidth(kContentWidth + scroll->verticalScrollBar()->sizeHint().width());
    const QScreen *screen = parent && parent->screen() ? parent->screen() : QGuiApplication::primaryScreen();
    const int most = screen ? int(screen->availableGeometry().height() * 0.68) : 600;
    scroll->setMaximumHeight(most);
    // On a screen with 1080 usable pixels most is 734. Content of 500 then shows whole, while
    // content of 900 gets 734 and scrolls.
    scroll->setMinimumHeight(std::min(most, content->sizeHint().height()));

    auto *reset = new QPushButton(QStringLiteral("Reset"), this);
    reset->setObjectName(QStringLiteral("cropReset"));
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("cropCancel"));
    auto *apply = new QPushButton(QStringLiteral("Apply"), this);
    apply->setObjectName(QStringLiteral("cropApply"));
    apply->setDefault(true);
    connect(reset, &QPushButton::clicked, this, [this] { setCrop({}); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(apply, &QPushButton::clicked, this, [this] {
        m_result = m_editing.crop();
        accept();
    });
    auto *actions = new QHBoxLayout;
    actions->addStretch(1);
    actions->addWidget(reset);
    actions->addWidget(cancel);
    actions->addWidget(apply);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(scroll);
    layout->addLayout(actions);
    // Comes last because it writes to the sliders and the zoom label, which must exist by then.
    showCrop();
}

void PhotoCropDialog::setCrop(const VeyraPhotoCrop &crop)
{
    if (crop == m_editing.crop())
        return;
    m_editing.setCrop(crop);
    m_frame->update();
    showCrop();
}

void PhotoCropDialog::showCrop()
{
    const VeyraPhotoCrop &crop = m_editing.crop();
    // Without the blockers setValue would send valueChanged back into setCrop with a value rounded
    // to slider steps. A zoom of 1.2345 sits at position 117, which reads back as 1.234, so a
    // wheel result would be altered by merely showing it. The signals are free again on return.
    const QSignalBlocker zoom(m_zoom);
    const QSignalBlocker x(m_x);
    const QSignalBlocker y(m_y);
    m_zoom->setValue(sliderValue(crop.zoom, 1, 3));
    m_x->setValue(sliderValue(crop.x, -1, 1));
    m_y->setValue(sliderValue(crop.y, -1, 1));
    m_zoomValue->setText(QStringLiteral("%1×").arg(crop.zoom, 0, 'f', 1));
}
