/*
 * Paints the designed page inside a scroll area and turns mouse input into calls on
 * PageDesignerState. A change of the state leads to relayout(), which works out the geometry and
 * requests a repaint; painting reuses a cached picture of the whole page or, during a drag, two
 * pictures of what lies below and above the moving object. Photos are decoded in the background,
 * and their arrival discards those pictures. A press chooses one gesture, moves feed it and the
 * release ends it, while a plain click is held back long enough for a double click to replace it.
 */
#include "screens/page_designer/designer_canvas.h"

#include "core/async.h"
#include "page_designs/designed_page_renderer.h"
#include "page_designs/page_decoration_painters.h"
#include "page_designs/page_design_document.h"
#include "screens/page_designer/designer_gestures.h"
#include "screens/page_designer/page_designer_state.h"
#include "vision/refused_photo.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace page_designer {

using page_designs::boolValue;
using page_designs::numberValue;
using page_designs::textValue;

// Fits the page into the available area and then applies the zoom. For 1000 x 600, aspect 1.25 and
// zoom 1, the width is min(1000, 750) = 750, so the frame is 750 x 600 at x = 125 and the page box
// 748 x 598 at (126, 1). At zoom 2 the frame is 1500 x 1200 and starts at 0.
CanvasGeometry canvasGeometry(const QSizeF &available, double aspect, double zoom)
{
    CanvasGeometry geometry;
    const double a = std::max(0.0, available.width());
    const double b = std::max(0.0, available.height());
    // An aspect of zero or less would break the division below, so it is replaced by a fixed one.
    const double r = aspect > 0 ? aspect : 1.25;
    const double base = std::min(a, b * r);
    const QSizeF frame(base * zoom, base / r * zoom);
    // Never smaller than the available area, which leaves room for centring a small page; a zoomed
    // page makes it larger and so gives the scroll area something to scroll.
    geometry.scrollable = QSizeF(std::max(a, frame.width()), std::max(b, frame.height()));
    // Centred on whole pixels, so that the page's pictures are drawn unscaled.
    geometry.frame = QRectF(QPointF(std::floor((geometry.scrollable.width() - frame.width()) / 2),
                                    std::floor((geometry.scrollable.height() - frame.height()) / 2)),
                            frame);
    // One pixel is given up on each side for the border that paintEvent draws, so the page never
    // covers it.
    geometry.pageBox = geometry.frame.adjusted(1, 1, -1, -1);
    return geometry;
}

DesignerCanvas::DesignerCanvas(PageDesignerState *state, QScrollArea *area, QWidget *parent)
    : QWidget(parent), m_state(state), m_area(area)
{
    setObjectName(QStringLiteral("designerCanvas"));
    setMouseTracking(false);
    m_tapTimer.setSingleShot(true);
    // A single click is delivered only after the double-click time has passed, when no second
    // click can turn it into a double click any more.
    m_tapTimer.setInterval(QApplication::doubleClickInterval());
    connect(&m_tapTimer, &QTimer::timeout, this, [this] {
        if (m_pendingTap >= 0)
            m_state->tapObject(m_pendingTap);
        m_pendingTap = -1;
    });
    connect(state, &PageDesignerState::changed, this, &DesignerCanvas::stateChanged);
}

// Must run whenever the viewport, the zoom or the page's aspect changes; without a scroll area
// there is nothing to measure and it does nothing.
void DesignerCanvas::relayout()
{
    if (!m_area)
        return;
    const QSizeF available = m_area->viewport()->size();
    const CanvasGeometry next = canvasGeometry(available, page_designs::designedPageAspect(m_state->design()),
                                               m_state->zoom());
    // The cached pictures depend on the page's size but not on its position, so a page that only
    // moved keeps them.
    if (next.pageBox.size() != m_geometry.pageBox.size())
        dropPictures();
    m_geometry = next;
    // The small deduction absorbs rounding noise: 1500.0000001 stays 1500 instead of becoming
    // 1501, which could make scroll bars appear for no reason.
    const QSize size(int(std::ceil(next.scrollable.width() - 0.001)), int(std::ceil(next.scrollable.height() - 0.001)));
    if (this->size() != size)
        resize(size);
    update();
}

void DesignerCanvas::stateChanged()
{
    relayout();
}

// Forgets the composed pictures but keeps the decoded photos, so the next paint composes again
// without decoding. The revision is set to the largest value, which no ordinary count reaches.
void DesignerCanvas::dropPictures()
{
    m_page = QImage();
    m_pageRevision = ~quint64(0);
    m_below = QImage();
    m_above = QImage();
    m_gestureIndex = -1;
}

// The result is relative to the page's top left corner; callers that paint on the canvas must
// shift it by the page box's position.
QRectF DesignerCanvas::objectRectOnPage(const OrderedJson &object) const
{
    const QSizeF page = pageSize();
    return page_designs::objectBox(object, page.width(), page.height());
}

// Searches from the last object to the first, because later objects are painted over earlier ones
// and the topmost should take the click. Returns -1 if none is hit.
int DesignerCanvas::objectAt(const QPointF &at) const
{
    const QPointF onPage = toPage(at);
    for (int i = m_state->itemCount() - 1; i >= 0; --i) {
        const auto object = m_state->objectAt(i);
        if (object && objectRectOnPage(*object).contains(onPage))
            return i;
    }
    return -1;
}

// Gives the handle's square in canvas coordinates, or nothing when resizing is not on offer.
// Painting and the press test both use it, so the visible square and the one that reacts are the
// same.
std::optional<QRectF> DesignerCanvas::handleRect() const
{
    if (m_state->previewMode() || m_state->adjustingPhoto())
        return std::nullopt;
    const auto selected = m_state->item();
    if (!selected || boolValue(*selected, "locked", false))
        return std::nullopt;
    const QRectF box = objectRectOnPage(*selected).translated(m_geometry.pageBox.topLeft());
    return QRectF(box.right() - kHandleSize, box.bottom() - kHandleSize, kHandleSize, kHandleSize);
}

// Returns at once with what is at hand, which may be a null image or one that is too small, and
// starts a decode if that does not suffice. The arrival of the better picture triggers the
// repaint.
QImage DesignerCanvas::photo(const QString &path, const QSize &wanted)
{
    const auto found = m_photos.constFind(path);
    // One side reaching 90 percent is enough: for a wanted 400 x 300, a cached picture 360 wide is
    // reused. The set of running decodes keeps repeated paints from starting a second job for the
    // same path.
    const bool covers = found != m_photos.cend() && !found->isNull()
                        && (found->width() >= wanted.width() * 0.9 || found->height() >= wanted.height() * 0.9);
    if (!covers && !m_decoding.contains(path) && !path.isEmpty()) {
        m_decoding.insert(path);
        // Decoded a little larger than asked, so that a small resize or zoom step reuses it.
        const QSize bound(std::max(64, int(wanted.width() * 1.25)), std::max(64, int(wanted.height() * 1.25)));
        async::run(
            this, [path, bound] { return refused_photo::decode(path, bound, Qt::KeepAspectRatioByExpanding); },
            [this, path](QImage image) {
                m_decoding.remove(path);
                // A failed decode does not overwrite an entry that exists. The first failure
                // stores a null image and repaints, which causes one more attempt; if that fails
                // too, it ends here without a repaint, so the cycle stops.
                if (image.isNull() && m_photos.contains(path))
                    return;
                m_photos.insert(path, image);
                // The design's revision has not changed, so without this the old page picture,
                // still lacking the photo, would be drawn again.
                dropPictures();
                update();
            },
            [this, path](std::exception_ptr) { m_decoding.remove(path); });
    }
    return found != m_photos.cend() ? *found : QImage();
}

// Expects the painter's origin at the page's top left corner. The box comes from the adjusted
// object, not the stored one, and an object without an adjusted form is not drawn.
void DesignerCanvas::paintObject(QPainter &painter, int index)
{
    const auto object = m_state->objectAt(index);
    if (!object)
        return;
    const auto drawn = page_designs::adjustedObject(m_state->design(), *object);
    if (!drawn)
        return;
    const QSizeF page = pageSize();
    const QRectF box = page_designs::objectBox(*drawn, page.width(), page.height());
    painter.save();
    painter.translate(box.topLeft());
    page_designs::paintDesignObject(
        painter, *drawn, box.size(), page.width(),
        [this](const QString &path, const QSize &wanted) { return photo(path, wanted); }, m_state->faceFocus());
    painter.restore();
}

// Composes the objects from "from" up to but not including "to". Without the background the rest
// stays transparent, so the picture can be laid over another.
QImage DesignerCanvas::pagePicture(int from, int to, bool withBackground)
{
    ++m_pictureBuilds;
    const qreal ratio = devicePixelRatioF();
    const QSizeF page = pageSize();
    // Sized in device pixels: a page of 748 x 598 at ratio 1.5 gives 1122 x 897. The ratio set on
    // the image lets the painter go on working in page units. At least one pixel is kept, since a
    // null image cannot be painted on.
    QImage picture(QSize(std::max(1, int(std::ceil(page.width() * ratio))),
                         std::max(1, int(std::ceil(page.height() * ratio)))),
                   QImage::Format_ARGB32_Premultiplied);
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setClipRect(QRectF(QPointF(0, 0), page));
    const OrderedJson &design = m_state->design();
    if (withBackground) {
        painter.fillRect(QRectF(QPointF(0, 0), page),
                         page_designs::paperColor(textValue(design, "paper", page_designs::defaults::kPaper)));
        // Artwork takes the place of both the paper texture and the theme's details; the paper
        // colour is filled beneath either.
        if (page_designs::hasArtwork(design)) {
            page_designs::paintArtworkLayer(painter, design, page);
        } else {
            page_designs::paintPaperTexture(painter, textValue(design, "texture", page_designs::defaults::kTexture),
                                            page);
            const auto theme = design.find("visualTheme");
            if (theme != design.end() && theme->is_string())
                page_designs::paintEditorialDetails(painter, textValue(design, "visualTheme"), page);
        }
    }
    for (int i = from; i < to; ++i)
        paintObject(painter, i);
    return picture;
}

// Drawn over the finished page and never into the cached pictures, so the outline cannot remain in
// them after the selection changes.
void DesignerCanvas::paintSelection(QPainter &painter)
{
    if (m_state->previewMode())
        return;
    const auto selected = m_state->item();
    if (!selected)
        return;
    const QRectF box = objectRectOnPage(*selected).translated(m_geometry.pageBox.topLeft());
    const bool adjusting = m_state->adjustingPhoto() && isPhoto(*selected);
    const QColor color = QColor::fromRgba(adjusting ? kAdjustOutline : kSelectOutline);
    painter.save();
    painter.translate(box.topLeft());
    const double rotation = numberValue(*selected, "rotation", 0.0);
    if (rotation != 0) {
        // Rotation works around the origin, so the origin is moved to the middle of the box,
        // turned and moved back; otherwise the outline would swing around its corner.
        painter.translate(box.width() / 2, box.height() / 2);
        painter.rotate(rotation);
        painter.translate(-box.width() / 2, -box.height() / 2);
    }
    if (isPhoto(*selected) && textValue(*selected, "photoOpeningShape") == QLatin1String("chamfer")) {
        page_designs::paintSelectionOutline(painter, box.size(),
                                            numberValue(*selected, "cornerCut", page_designs::defaults::kCornerCut),
                                            color);
    } else {
        painter.setPen(QPen(color, 2));
        painter.setBrush(Qt::NoBrush);
        // The one-pixel inset keeps the two-pixel pen inside the object's box.
        painter.drawRect(QRectF(QPointF(1, 1), box.size() - QSizeF(2, 2)));
    }
    painter.restore();
    // Comes after restore(), so the handle is not rotated with the outline and stays where
    // handleRect() tests for it.
    if (const auto handle = handleRect()) {
        painter.fillRect(*handle, QColor::fromRgba(kSelectOutline));
        // The white "expand" arrow: a diagonal with a head at each end.
        const QRectF inner = handle->adjusted(5, 5, -5, -5);
        painter.setPen(QPen(Qt::white, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawLine(inner.topLeft(), inner.bottomRight());
        painter.drawPolyline(
            QPolygonF({inner.topLeft() + QPointF(0, 5), inner.topLeft(), inner.topLeft() + QPointF(5, 0)}));
        painter.drawPolyline(
            QPolygonF({inner.bottomRight() - QPointF(0, 5), inner.bottomRight(), inner.bottomRight() - QPointF(5, 0)}));
    }
}

void DesignerCanvas::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The page frame: a 1-pixel grey border around the page box.
    painter.setPen(QPen(QColor(0x9E, 0x9E, 0x9E), 1));
    painter.setBrush(Qt::NoBrush);
    // The half-pixel inset puts the centre of the one-pixel pen on whole pixels, which keeps the
    // line sharp with antialiasing on.
    painter.drawRect(m_geometry.frame.adjusted(0.5, 0.5, -0.5, -0.5));
    const QPointF origin = m_geometry.pageBox.topLeft();

    // Applies only once the pointer has really moved. The range check matters because the object
    // list may have become shorter since the press.
    const bool gesture = (m_gesture == Gesture::Object || m_gesture == Gesture::Resize) && m_dragged
                         && m_pressedIndex >= 0 && m_pressedIndex < m_state->itemCount();
    if (gesture) {
        // Only the object under the gesture changes while it lasts.
        if (m_gestureIndex != m_pressedIndex || m_below.isNull()) {
            // With 5 objects and number 2 being dragged, the lower picture holds 0 and 1 with the
            // background and the upper one 3 and 4. Each further move then paints a single object
            // between two ready images.
            m_below = pagePicture(0, m_pressedIndex, true);
            m_above = pagePicture(m_pressedIndex + 1, m_state->itemCount(), false);
            m_gestureIndex = m_pressedIndex;
        }
        painter.drawImage(origin, m_below);
        painter.save();
        painter.translate(origin);
        // The moving object is painted straight on the canvas, so it needs the same clipping at
        // the page's edge that the cached pictures have.
        painter.setClipRect(QRectF(QPointF(0, 0), pageSize()));
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        paintObject(painter, m_pressedIndex);
        painter.restore();
        painter.drawImage(origin, m_above);
    } else {
        if (m_page.isNull() || m_pageRevision != m_state->revision()) {
            m_page = pagePicture(0, m_state->itemCount(), true);
            m_pageRevision = m_state->revision();
        }
        painter.drawImage(origin, m_page);
    }
    paintSelection(painter);

    // The photo-slot layer.
    if (m_state->drawingSlot() && !m_state->previewMode() && m_state->slotDragStart() && m_state->slotDragEnd()) {
        // The drag points are in page coordinates and may run in any direction; normalizing gives
        // a proper rectangle before it is shifted onto the canvas.
        const QRectF band = QRectF(*m_state->slotDragStart(), *m_state->slotDragEnd()).normalized().translated(origin);
        QColor fill = QColor::fromRgba(kSlotBand);
        fill.setAlphaF(0.18);
        painter.fillRect(band, fill);
        painter.setPen(QPen(QColor::fromRgba(kSlotBand), 2));
        painter.drawRect(band);
    }
}

// Clears the previous gesture first, so an early return leaves none active. The order of the tests
// is the priority: panning, then drawing a slot, then the resize handle, then the object under the
// pointer.
void DesignerCanvas::mousePressEvent(QMouseEvent *event)
{
    m_gesture = Gesture::None;
    m_dragged = false;
    m_pressedIndex = -1;
    if (event->button() != Qt::LeftButton || m_state->previewMode())
        return;
    const QPointF at = event->position();
    m_pressAt = at;
    m_lastAt = event->globalPosition();
    if (!m_geometry.frame.contains(at))
        return;
    if (m_state->panMode()) {
        m_gesture = Gesture::Pan;
        return;
    }
    if (m_state->drawingSlot()) {
        m_gesture = Gesture::Slot;
        m_state->startSlotDrag(toPage(at));
        return;
    }
    // Tested before the objects, because the handle lies inside the selected object's box and
    // another object on top would otherwise take the press.
    if (const auto handle = handleRect(); handle && handle->contains(at)) {
        m_gesture = Gesture::Resize;
        m_pressedIndex = m_state->selectedIndex();
        return;
    }
    m_pressedIndex = objectAt(at);
    if (m_pressedIndex >= 0)
        m_gesture = Gesture::Object;
}

void DesignerCanvas::mouseMoveEvent(QMouseEvent *event)
{
    if (m_gesture == Gesture::None)
        return;
    const QPointF global = event->globalPosition();
    // Small jitters still count as a click. The last position is not updated until the threshold
    // is passed, so the first step covers the whole way from the press and the object does not lag
    // behind.
    if (!m_dragged && (event->position() - m_pressAt).manhattanLength() < QApplication::startDragDistance())
        return;
    if (!m_dragged) {
        m_dragged = true;
        // A click made just before this drag may still be waiting; it is cancelled so that it does
        // not act in the middle of the drag.
        m_tapTimer.stop();
        m_pendingTap = -1;
    }
    // Steps in global coordinates: panning moves the canvas under the pointer.
    const QPointF step = global - m_lastAt;
    m_lastAt = global;
    switch (m_gesture) {
    case Gesture::Object:
        m_state->dragObject(m_pressedIndex, step.x(), step.y(), pageSize());
        break;
    case Gesture::Resize:
        m_state->resizeObject(m_pressedIndex, step.x(), step.y(), pageSize());
        break;
    case Gesture::Slot:
        m_state->moveSlotDrag(toPage(event->position()));
        break;
    case Gesture::Pan:
        if (m_area) {
            // Subtracting makes the page follow the pointer: dragging 30 pixels to the right
            // lowers the scroll value by 30.
            m_area->horizontalScrollBar()->setValue(m_area->horizontalScrollBar()->value() - qRound(step.x()));
            m_area->verticalScrollBar()->setValue(m_area->verticalScrollBar()->value() - qRound(step.y()));
        }
        break;
    case Gesture::None:
        break;
    }
}

// Copies the gesture and clears it before calling the state, so that a repaint or relayout set off
// by those calls no longer sees a drag in progress.
void DesignerCanvas::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const Gesture gesture = m_gesture;
    const bool dragged = m_dragged;
    const int index = m_pressedIndex;
    m_gesture = Gesture::None;
    m_dragged = false;
    m_pressedIndex = -1;
    m_gestureIndex = -1;
    m_below = QImage();
    m_above = QImage();
    switch (gesture) {
    case Gesture::Object:
        if (dragged) {
            m_state->endDragObject(index);
        } else {
            m_pendingTap = index;
            m_tapTimer.start();
        }
        break;
    case Gesture::Slot:
        if (const auto band = m_state->takeSlotDrag()) {
            const QRectF rect = QRectF(band->first, band->second).normalized();
            // A band too short in either direction is treated as a slip and dropped. The callback
            // gets the two original points, not the normalized rectangle.
            if (rect.width() >= kMinimumSlotPixels && rect.height() >= kMinimumSlotPixels && onSlotDrawn)
                onSlotDrawn(band->first, band->second);
        }
        break;
    default:
        break;
    }
    update();
}

// The first click's release has already started the tap timer, so it is stopped here; otherwise
// the single tap would follow the double tap.
void DesignerCanvas::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || m_state->previewMode() || m_state->panMode() || m_state->drawingSlot())
        return;
    m_tapTimer.stop();
    m_pendingTap = -1;
    const int index = objectAt(event->position());
    if (index >= 0)
        m_state->doubleTapObject(index);
    // The press that opened the double click starts no gesture of its own.
    m_gesture = Gesture::None;
}

} // namespace page_designer
