// The page designer's canvas: the working design at the designer's zoom, drawn through the
// designed-page renderer, with the selection outline and resize handle, the object gestures
// (tap, double tap, drag to move or to pan a photo inside its frame, the resize handle),
// the photo-slot rubber band and "Hand / Pan" scrolling. It owns no design state: it draws
// the designer's state and calls it.
//
// A drag frame stays cheap: the page under the dragged object and the objects above it are
// kept as two pictures for the length of the gesture, so a frame draws those two pictures
// and the one object that moves.
#pragma once

#include "core/json.h"

#include <QHash>
#include <QImage>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>

class QScrollArea;

namespace page_designer {

class PageDesignerState;

inline constexpr QRgb kAdjustOutline = 0xFFFF5722;
inline constexpr QRgb kSelectOutline = 0xFF448AFF;
inline constexpr QRgb kSlotBand = 0xFF40C4FF;
inline constexpr int kHandleSize = 22;

// The canvas's geometry for an available area A x B, a page aspect r and a zoom.
struct CanvasGeometry {
    QSizeF scrollable; // max(A, F) x max(B, G)
    QRectF frame;      // F x G, centred in the scrollable area
    QRectF pageBox;    // the frame less its 1-pixel border
};
CanvasGeometry canvasGeometry(const QSizeF &available, double aspect, double zoom);

class DesignerCanvas : public QWidget {
    Q_OBJECT
public:
    DesignerCanvas(PageDesignerState *state, QScrollArea *area, QWidget *parent = nullptr);

    // The rubber band of a slot released at a size worth keeping (both ends in page-box pixels).
    std::function<void(QPointF start, QPointF end)> onSlotDrawn;

    // Lays the canvas out again for the area's current viewport.
    void relayout();
    const CanvasGeometry &geometryNow() const { return m_geometry; }
    QSizeF pageSize() const { return m_geometry.pageBox.size(); }
    // The topmost object under a point of the widget, or -1.
    int objectAt(const QPointF &at) const;
    // The resize handle's square of the selected object, when it shows one.
    std::optional<QRectF> handleRect() const;

    // Pictures drawn for the current gesture and all paints (for tests and benchmarks).
    int cachedPictureBuilds() const { return m_pictureBuilds; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    enum class Gesture { None, Object, Resize, Slot, Pan };

    void stateChanged();
    QPointF toPage(const QPointF &at) const { return at - m_geometry.pageBox.topLeft(); }
    QRectF objectRectOnPage(const OrderedJson &object) const;
    // The page layers and the objects of [from, to) into one picture of the page box.
    QImage pagePicture(int from, int to, bool withBackground);
    void paintObject(QPainter &painter, int index);
    void paintSelection(QPainter &painter);
    QImage photo(const QString &path, const QSize &wanted);
    void dropPictures();

    PageDesignerState *m_state;
    QPointer<QScrollArea> m_area;
    CanvasGeometry m_geometry;

    // The picture of the whole page when nothing moves, or of the page below and the
    // objects above the object a gesture acts on.
    QImage m_page;
    quint64 m_pageRevision = ~quint64(0);
    QImage m_below;
    QImage m_above;
    int m_gestureIndex = -1;
    int m_pictureBuilds = 0;

    Gesture m_gesture = Gesture::None;
    QPointF m_pressAt;
    QPointF m_lastAt;
    bool m_dragged = false;
    int m_pressedIndex = -1;
    QTimer m_tapTimer; // a tap waits for a possible double tap
    int m_pendingTap = -1;

    QHash<QString, QImage> m_photos;
    QSet<QString> m_decoding;
};

} // namespace page_designer
