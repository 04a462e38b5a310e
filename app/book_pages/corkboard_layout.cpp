/*
 * Turns a seed, a board size and the photos' ratios into a fixed arrangement of prints, and paints
 * the board, mounts and pins. corkboardSpecs() shuffles the anchors, then takes four draws per
 * photo and hands them to printSpec(), which does the sizing and clamping. Stacking and texture
 * use generators of their own, so neither shifts the arrangement's draws. Results depend on the
 * order in which draws are taken: adding, removing or reordering one changes the boards that
 * existing seeds give. The paint functions save and restore the painter's state.
 */
#include "book_pages/corkboard_layout.h"

#include "book_pages/safe_clamp.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace corkboard {

std::uint64_t SeededRandom::next()
{
    // The state only steps by a constant, wrapping at 64 bits; the lines below mix a copy of it
    // into the output.
    std::uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

double SeededRandom::uniform()
{
    // The top 53 bits fill a double's precision exactly, so the largest result is 1 - 2^-53 and 1
    // itself is not reached.
    return double(next() >> 11) * 0x1.0p-53;
}

int SeededRandom::below(int bound)
{
    // The high half of the 128-bit product scales the draw to the bound without a division: with
    // bound 2, draws below 2^63 give 0 and the rest give 1.
    return int((static_cast<unsigned __int128>(next()) * std::uint64_t(bound)) >> 64);
}

SeededRandom arrangementRandom(qint64 seed)
{
    return SeededRandom(std::uint64_t(seed));
}

SeededRandom stackingRandom(qint64 seed)
{
    return SeededRandom(std::uint64_t(seed ^ 0x2F31));
}

SeededRandom textureRandom(qint64 seed)
{
    return SeededRandom(std::uint64_t(seed ^ 0x5A17));
}

QList<QPointF> anchorRow(int photoCount)
{
    switch (photoCount) {
    case 2:
        return {{0.3, 0.3}, {0.7, 0.7}};
    case 3:
        return {{0.28, 0.27}, {0.72, 0.34}, {0.48, 0.73}};
    case 4:
        return {{0.27, 0.27}, {0.73, 0.28}, {0.3, 0.72}, {0.72, 0.72}};
    case 5:
        return {{0.25, 0.23}, {0.73, 0.25}, {0.49, 0.49}, {0.26, 0.76}, {0.73, 0.75}};
    case 6:
        return {{0.23, 0.22}, {0.51, 0.23}, {0.78, 0.25}, {0.24, 0.73}, {0.51, 0.7}, {0.78, 0.74}};
    case 7:
        return {{0.21, 0.21}, {0.5, 0.2}, {0.79, 0.23}, {0.34, 0.49}, {0.67, 0.49}, {0.24, 0.78}, {0.75, 0.77}};
    // Also reached for 0 and 1 photos, so the row is not empty and can be indexed by a remainder.
    default:
        return {{0.2, 0.2}, {0.5, 0.2}, {0.8, 0.21}, {0.32, 0.47}, {0.68, 0.48}, {0.2, 0.78}, {0.5, 0.76}, {0.8, 0.78}};
    }
}

PrintSize printSize(int photoCount)
{
    if (photoCount <= 2)
        return {0.43, 0.42};
    if (photoCount <= 4)
        return {0.35, 0.34};
    if (photoCount <= 6)
        return {0.29, 0.34};
    return {0.25, 0.34};
}

CorkboardPhotoSpec printSpec(const QSizeF &board, int photoCount, const QPointF &anchor, double ratio,
                             const PrintDraws &draws)
{
    const double W = board.width();
    const double H = board.height();
    const PrintSize size = printSize(photoCount);
    const double r = book_pages::safeClamp(ratio, 0.55, 1.9);
    // The draw shifts the width by up to 0.025 of the board either way. Example: 3 photos, ratio 1
    // and a draw of 0.5 on a 1000 by 600 board give w 350 and h 362. The limit is 204, so w
    // becomes 197.2 and h 209.2.
    double w = (size.baseWidth + (draws.width - 0.5) * 0.05) * W;
    double h = std::max(w - 18, 40.0) / r + 30;
    const double limit = size.heightLimit * H;
    if (h > limit) {
        // Once only: the fixed 18, 40 and 30 do not scale, so h may still pass the limit.
        w = w * limit / h;
        h = std::max(w - 18, 40.0) / r + 30;
    }
    // The draw moves the centre by up to 3.5% of the board either way before the clamp. A print
    // 350 wide on a board of 1000 keeps its centre between 185 and 815.
    const double cx = book_pages::safeClamp(anchor.x() * W + (draws.centerX - 0.5) * W * 0.07, w / 2 + 10,
                                            W - w / 2 - 10);
    const double cy = book_pages::safeClamp(anchor.y() * H + (draws.centerY - 0.5) * H * 0.07, h / 2 + 10,
                                            H - h / 2 - 10);
    // Maps the draw to -3.5 to 3.5 degrees, in radians; 0.5 leaves the print straight.
    const double rotation = (draws.rotation * 7 - 3.5) * M_PI / 180;
    return {cx - w / 2, cy - h / 2, w, h, rotation};
}

QList<CorkboardPhotoSpec> corkboardSpecs(const QSizeF &board, const QList<double> &ratios, qint64 seed)
{
    const int n = int(ratios.size());
    SeededRandom random = arrangementRandom(seed);
    QList<QPointF> anchors = anchorRow(n);
    // The shuffle takes its draws first, so the photo count also decides where in the sequence the
    // prints' draws begin.
    shuffle(anchors, random);
    QList<CorkboardPhotoSpec> specs;
    specs.reserve(n);
    for (int i = 0; i < n; ++i) {
        PrintDraws draws;
        // Separate statements fix which draw goes to which property.
        draws.width = random.uniform();
        draws.centerX = random.uniform();
        draws.centerY = random.uniform();
        draws.rotation = random.uniform();
        // With 10 photos, the ninth and tenth share the anchors of the first and second; their own
        // draws set them apart.
        specs.append(printSpec(board, n, anchors[i % anchors.size()], ratios[i], draws));
    }
    return specs;
}

QList<int> stackingOrder(int photoCount, qint64 seed)
{
    QList<int> order;
    order.reserve(photoCount);
    for (int i = 0; i < photoCount; ++i)
        order.append(i);
    SeededRandom random = stackingRandom(seed);
    shuffle(order, random);
    return order;
}

QRectF printInnerRect(const QRectF &print)
{
    return print.adjusted(8, 8, -8, -12);
}

QRectF pinRect(const QRectF &print)
{
    const QRectF inner = printInnerRect(print);
    // The inner top is 8 below the print's top, so the pin starts 6 above that edge and, being 12
    // high, is centred on it.
    return {print.center().x() - 6, inner.top() - 14, 12, 12};
}

namespace {

// A soft shadow of a box or a circle: two copies of falling opacity spread over the blur.
// The print's shadow is drawn without antialiasing: blended antialiased fills of a turned
// box cost many times an opaque one, and the shadow's edges are soft anyway.
void paintShadow(QPainter &painter, const QRectF &box, bool round, const QPointF &offset, double blur, double opacity)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, round);
    painter.setPen(Qt::NoPen);
    const QRectF shadow = box.translated(offset);
    const struct {
        double grow;
        // For blur 6 and opacity 0.2 the outer copy grows by 3 pixels at alpha 20 and the inner by
        // 1 at alpha 31; where they overlap they add up to nearly the full opacity.
        double share;
    } rings[] = {{blur / 2, 0.4}, {blur / 6, 0.6}};
    for (const auto &ring : rings) {
        painter.setBrush(QColor(0, 0, 0, int(std::lround(255 * opacity * ring.share))));
        const QRectF r = shadow.adjusted(-ring.grow, -ring.grow, ring.grow, ring.grow);
        if (round)
            painter.drawEllipse(r);
        else
            painter.drawRect(r);
    }
    painter.restore();
}

} // namespace

void paintCorkTexture(QPainter &painter, const QRectF &rect, qint64 seed)
{
    SeededRandom random = textureRandom(seed);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QColor dark = QColor::fromRgba(kCorkDark);
    const QColor light = QColor::fromRgba(kCorkLight);
    for (int i = 0; i < 320; ++i) {
        // Positions scale with the rectangle, but the number of specks and their radii, 0.35 to
        // 1.55, do not.
        const double x = random.uniform() * rect.width();
        const double y = random.uniform() * rect.height();
        const double radius = 0.35 + 1.2 * random.uniform();
        QColor colour = random.below(2) == 0 ? dark : light;
        colour.setAlphaF(float(0.2 + 0.18 * random.uniform()));
        painter.setBrush(colour);
        painter.drawEllipse(QPointF(rect.left() + x, rect.top() + y), radius, radius);
    }
    painter.restore();
}

void paintBoard(QPainter &painter, const QRectF &board, qint64 seed)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(board, 4, 4);
    painter.fillPath(shape, QColor::fromRgba(kBoardColor));
    // Cuts off specks that reach past the rounded corners and edges, within whatever clip the
    // caller had set.
    painter.setClipPath(shape, Qt::IntersectClip);
    paintCorkTexture(painter, board, seed);
    // Lets the border be drawn unclipped; restore() brings the caller's clip back.
    painter.setClipping(false);
    QColor border = QColor::fromRgba(kBoardBorderColor);
    border.setAlphaF(0.55f);
    painter.setPen(QPen(border, 1));
    painter.setBrush(Qt::NoBrush);
    // Half a pixel inward, so the one pixel pen stays within the board instead of straddling its
    // edge.
    painter.drawRoundedRect(board.adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    painter.restore();
}

void paintPrintMount(QPainter &painter, const QRectF &print)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Painted before the paper, which covers all but the shadow's rim. paintShadow() restores the
    // painter, so antialiasing is on again for the fill.
    paintShadow(painter, print, false, QPointF(2, 3), 6, 0.2);
    painter.fillRect(print, QColor::fromRgba(kPrintColor));
    painter.restore();
}

void paintPin(QPainter &painter, const QRectF &print)
{
    const QRectF pin = pinRect(print);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    paintShadow(painter, pin, true, QPointF(1, 1), 2, 0.2);
    painter.setBrush(QColor::fromRgba(kPinColor));
    painter.setPen(QPen(QColor::fromRgba(kPinBorderColor), 1));
    // Inset by half the pen's width, which keeps the outline inside the 12 pixel pin.
    painter.drawEllipse(pin.adjusted(0.5, 0.5, -0.5, -0.5));
    painter.restore();
}

} // namespace corkboard
