#pragma once

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <cstdint>

class QPainter;

// The corkboard collage: paper prints pinned at slight angles on a cork board, placed from
// the page's layout seed, an anchor table per photo count and the photos' proportions. The
// same seed and photos always give the same arrangement, stacking and texture.
namespace corkboard {

// The deterministic generator behind every random choice of the board (SplitMix64): the
// same seed gives the same draws on every platform and compiler.
class SeededRandom {
public:
    explicit SeededRandom(std::uint64_t seed) : m_state(seed) {}
    std::uint64_t next();
    // A uniform real in [0, 1).
    double uniform();
    // A uniform integer in [0, bound); bound must be above 0.
    int below(int bound);

private:
    std::uint64_t m_state;
};

// The generators: the arrangement from the seed, the stacking from seed XOR 0x2F31 and the
// texture from seed XOR 0x5A17.
SeededRandom arrangementRandom(qint64 seed);
SeededRandom stackingRandom(qint64 seed);
SeededRandom textureRandom(qint64 seed);

// Fisher-Yates from the end: for k from the length down to 2, swap entries k - 1 and a
// uniform j in [0, k).
template <typename T>
void shuffle(QList<T> &list, SeededRandom &random)
{
    for (qsizetype k = list.size(); k >= 2; --k)
        list.swapItemsAt(k - 1, random.below(int(k)));
}

// The anchor points (fractions of the board) for a photo count: the rows for 2 to 8
// photos; every other count uses the row for 8.
QList<QPointF> anchorRow(int photoCount);

// The print size of a board of n photos: the base width (a fraction of the board width)
// and the height limit (a fraction of its height).
struct PrintSize {
    double baseWidth;
    double heightLimit;
};
PrintSize printSize(int photoCount);

// One print's place on the board, in the board's pixels; rotation in radians, clockwise,
// about the print's centre.
struct CorkboardPhotoSpec {
    double left = 0;
    double top = 0;
    double width = 0;
    double height = 0;
    double rotation = 0;

    QRectF rect() const { return {left, top, width, height}; }
    bool operator==(const CorkboardPhotoSpec &) const = default;
};

// The four draws that place one print, in the order they are taken.
struct PrintDraws {
    double width = 0.5;    // u1
    double centerX = 0.5;  // u2
    double centerY = 0.5;  // u3
    double rotation = 0.5; // u4
};

// One print on a board of size board for a board of photoCount photos: anchor (fractions),
// the photo's ratio (clamped to 0.55..1.9 here) and its draws. The centre is kept 10 pixels
// inside the board; on a board too small for that it takes the middle of the crossed bounds.
CorkboardPhotoSpec printSpec(const QSizeF &board, int photoCount, const QPointF &anchor, double ratio,
                             const PrintDraws &draws);

// The computed arrangement, one spec per ratio in photo order: the anchor row shuffled
// with the arrangement generator, then four draws per photo. With more photos than anchors
// the shuffled row is used again from its start.
QList<CorkboardPhotoSpec> corkboardSpecs(const QSizeF &board, const QList<double> &ratios, qint64 seed);

// The order the prints are drawn in, bottom first: 0 … n - 1 shuffled with the stacking
// generator.
QList<int> stackingOrder(int photoCount, qint64 seed);

// The print's parts, relative to its unturned rectangle.
QRectF printInnerRect(const QRectF &print); // 8 pixels left, top and right, 12 at the bottom
QRectF pinRect(const QRectF &print);        // 12 across, its centre on the print's top edge

// The look of the board.
inline constexpr unsigned kBoardColor = 0xFFB9895A;
inline constexpr unsigned kBoardBorderColor = 0xFF6A5138;
inline constexpr unsigned kPrintColor = 0xFFFFFBF1;
inline constexpr unsigned kPinColor = 0xFF8B5A3C;
inline constexpr unsigned kPinBorderColor = 0xFFE2C3A6;
inline constexpr unsigned kCorkDark = 0xFF6F472C;
inline constexpr unsigned kCorkLight = 0xFFE0B47D;

// The board: fill, cork texture and border, corners of radius 4.
void paintBoard(QPainter &painter, const QRectF &board, qint64 seed);
// The cork texture: 320 specks from the texture generator over rect.
void paintCorkTexture(QPainter &painter, const QRectF &rect, qint64 seed);
// The print's mount and shadow (in the painter's current, already turned, coordinates).
void paintPrintMount(QPainter &painter, const QRectF &print);
void paintPin(QPainter &painter, const QRectF &print);

} // namespace corkboard
