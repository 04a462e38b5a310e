#pragma once

#include <QColor>
#include <QRectF>
#include <QSizeF>
#include <QWidget>

#include <optional>

class QPainter;

namespace photo_detail {

// Draws the free-form crop rectangle over the image editor's preview: outside it the area
// is dimmed, the rectangle gets a frame, rule-of-thirds lines and round corner handles;
// before there is a rectangle with an area, an inset guide frame. Draws only.
struct FreeformCropPainter {
    static constexpr double kDimOpacity = 0.48;
    static constexpr double kFrameWidth = 2.0;
    static constexpr double kThirdsOpacity = 0.58;
    static constexpr double kThirdsWidth = 0.8;
    static constexpr double kHandleRadius = 3.5;
    static constexpr double kGuideInset = 0.12;
    static constexpr double kGuideOpacity = 0.72;
    static constexpr double kGuideWidth = 1.2;

    std::optional<QRectF> rect; // left, top, right, bottom in fractions of the area
    QColor color = QColor(185, 154, 94);

    void paint(QPainter &painter, const QSizeF &size) const;
    bool shouldRepaint(const FreeformCropPainter &previous) const;
};

// The painter as a widget laid over the preview; pointer input passes through it to the
// preview below. Repaints only when the rectangle or the colour changed.
class FreeformCropOverlay : public QWidget {
    Q_OBJECT

public:
    explicit FreeformCropOverlay(QWidget *parent = nullptr);
    void setPainter(const FreeformCropPainter &painter);
    const FreeformCropPainter &cropPainter() const { return m_painter; }
    int repaintRequests() const { return m_repaintRequests; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    FreeformCropPainter m_painter;
    int m_repaintRequests = 0;
};

} // namespace photo_detail
