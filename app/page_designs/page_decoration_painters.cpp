/*
 * Turns the name of a paper texture or visual theme, plus a size, into a list of DecorationShape
 * values, which paintShapes then strokes or fills. Building and painting are separate steps, so
 * the shape functions need no painter and their lists run from the bottom shape to the top one.
 * Offsets are plain logical units for the textures and fractions of the width and height for the
 * themes. The densely speckled textures take a longer path through paintPaperTexture: their shapes
 * are painted once into an image, which a mutex-guarded cache shared by the whole process hands
 * back at later paints. Chamfered outlines are computed apart from the shape lists.
 */
#include "page_designs/page_decoration_painters.h"

#include "page_designs/page_design_document.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QTextOption>

#include <algorithm>
#include <cmath>
#include <list>
#include <mutex>
#include <numbers>
#include <random>

namespace page_designs {

namespace {

QColor argb(QRgb value)
{
    // fromRgba keeps the alpha in the top byte, which the faint colours below depend on; the
    // QColor constructor taking a QRgb would ignore it and make them opaque.
    return QColor::fromRgba(value);
}

DecorationShape line(const QLineF &l, const QColor &color, double width, const char *part)
{
    DecorationShape shape;
    shape.kind = DecorationShape::Kind::Line;
    shape.line = l;
    shape.color = color;
    shape.width = width;
    // Only the pointer is stored, so the text must outlive the shape; the callers here pass string
    // literals.
    shape.part = part;
    return shape;
}

DecorationShape rect(const QRectF &r, const QColor &color, double width, const char *part)
{
    DecorationShape shape;
    shape.kind = DecorationShape::Kind::Rect;
    shape.rect = r;
    shape.color = color;
    shape.width = width;
    shape.part = part;
    return shape;
}

DecorationShape ellipse(const QPointF &centre, double width, double height, const QColor &color, double stroke,
                        bool filled, const char *part)
{
    DecorationShape shape;
    shape.kind = DecorationShape::Kind::Ellipse;
    // Callers think in centres and full diameters, while the shape stores the bounding box: centre
    // (10, 10) with 2 × 2 becomes the box from (9, 9) to (11, 11).
    shape.rect = QRectF(centre.x() - width / 2, centre.y() - height / 2, width, height);
    shape.color = color;
    shape.width = stroke;
    shape.filled = filled;
    shape.part = part;
    return shape;
}

DecorationShape path(const QPainterPath &p, const QColor &color, double width, const char *part)
{
    DecorationShape shape;
    shape.kind = DecorationShape::Kind::Path;
    shape.path = p;
    shape.color = color;
    shape.width = width;
    shape.part = part;
    return shape;
}

// A rectangle inset by d from every edge, never of negative size.
QRectF inset(const QSizeF &size, double d)
{
    // A side shorter than 2 * d collapses to zero instead of turning inside out: a 100 × 30 size
    // inset by 20 gives a 60 × 0 rectangle at (20, 20).
    return QRectF(d, d, std::max(0.0, size.width() - 2 * d), std::max(0.0, size.height() - 2 * d));
}

// Uniform reals in [0, 1) from a generator seeded with 24, the same on every compiler
// (53 bits from two draws of the Mersenne Twister, not a library distribution).
class SpeckleGenerator {
public:
    double next()
    {
        // The two draws stand in separate statements because their order matters: inside one
        // expression the compiler could evaluate them either way round and give different numbers.
        const double high = static_cast<double>(m_engine() >> 5);
        const double low = static_cast<double>(m_engine() >> 6);
        // high holds 27 bits and low 26. Multiplying by 2^26 puts high above low, and dividing by
        // 2^53 brings the result below 1 without rounding.
        return (high * 67108864.0 + low) / 9007199254740992.0;
    }

private:
    // The seed is fixed, so each new generator replays the same sequence; that is what lets a
    // texture look the same at every paint.
    std::mt19937 m_engine{24u};
};

void addSpeckles(DecorationShapes &shapes, const QString &texture, const QSizeF &size)
{
    // These starting values serve aged paper as they are, and leather with only the colour
    // changed. A radius is a random number times f plus g, so it lies from 1 to just under 20
    // here, from 20 to 105 for watercolor and from 2 to 12 for marble.
    int count = 190;
    double f = 19;
    double g = 1;
    QRgb color = 0x13785A31;
    if (texture == QLatin1String("watercolor")) {
        f = 85;
        g = 20;
        color = 0x0F799DA2;
    } else if (texture == QLatin1String("marble")) {
        count = 32;
        f = 10;
        g = 2;
        color = 0x137A8690;
    } else if (texture == QLatin1String("leather")) {
        color = 0x1B59351C;
    }
    // A fresh generator per call makes the result depend on the texture and size alone. Speckle
    // number i therefore has the same centre in each speckled texture of one size; only radius,
    // colour and count differ.
    SpeckleGenerator generator;
    shapes.reserve(shapes.size() + count);
    for (int i = 0; i < count; ++i) {
        // The draws must stay in the order x, y, radius, each in its own statement. Adding,
        // dropping or swapping one shifts the sequence and moves the later speckles.
        const double x = generator.next() * size.width();
        const double y = generator.next() * size.height();
        const double radius = generator.next() * f + g;
        shapes.push_back(ellipse(QPointF(x, y), 2 * radius, 2 * radius, argb(color), 0, true, "speckle"));
    }
}

void addSprigs(DecorationShapes &shapes, const QSizeF &size)
{
    const QColor color = argb(0x776C8156);
    const double W = size.width();
    const double H = size.height();
    // x0 is the column's starting edge and e its direction: the left sprigs grow rightwards from
    // 14, the right ones are their mirror image from W - 14.
    for (const auto &[x0, e] : {std::pair{14.0, 1.0}, std::pair{W - 14.0, -1.0}}) {
        for (int j = 0; j <= 7; ++j) {
            const double y = 20 + 30.0 * j;
            // At most eight rows are drawn, starting at y = 20 to 230, and a row must start at
            // least 20 above the bottom. With H = 100 the rows at 20, 50 and 80 are drawn and the
            // one at 110 ends the loop.
            if (y > H - 20)
                break;
            shapes.push_back(line(QLineF(x0, y, x0 + 26 * e, y + 17), color, 1.5, "sprig"));
            shapes.push_back(ellipse(QPointF(x0 + 13 * e, y + 4), 16, 8, color, 1.5, false, "sprig"));
            shapes.push_back(ellipse(QPointF(x0 + 24 * e, y + 15), 16, 8, color, 1.5, false, "sprig"));
        }
    }
}

bool isNewspaperTheme(const QString &theme)
{
    // These themes get horizontal rules in editorialShapes in place of the border and corner
    // ornaments.
    return theme == QLatin1String("gazette") || theme == QLatin1String("victorian")
           || theme == QLatin1String("wartime");
}

bool isKeepsakeTheme(const QString &theme)
{
    // Members of this list get ovals in their corner ornaments as well as the flourish at the foot
    // of the page.
    static const QStringList themes = {QStringLiteral("quenmoor"), QStringLiteral("portrait"),
                                       QStringLiteral("wedding"), QStringLiteral("familytree"),
                                       QStringLiteral("memorial")};
    return themes.contains(theme);
}

bool isAlbumTheme(const QString &theme)
{
    // Members of this list get the flourish at the foot but no corner ovals.
    static const QStringList themes = {QStringLiteral("places"), QStringLiteral("timeline"),
                                       QStringLiteral("scrapbook"), QStringLiteral("childhood")};
    return themes.contains(theme);
}

// The corner ornament at a corner point, its axes pointing into the page (sx, sy = ±1).
void addCorner(DecorationShapes &shapes, QPointF corner, double sx, double sy, double W, const QColor &color,
               double width, bool ovals)
{
    // Both axes are scaled by the page width, so the ornament keeps its proportions whatever the
    // page's height. The signs mirror it, letting one set of coordinates serve all four corners.
    const auto at = [&](double px, double py) { return QPointF(corner.x() + sx * px * W, corner.y() + sy * py * W); };
    const auto quad = [&](QPointF from, QPointF control, QPointF to) {
        QPainterPath p(from);
        p.quadTo(control, to);
        shapes.push_back(path(p, color, width, "corner"));
    };
    // The control point is the corner itself, so the curve runs from one edge to the other and
    // bends towards the corner. The second curve repeats this a little further in, and the third
    // bows the other way, into the page.
    quad(at(0, 0.083), at(0, 0), at(0.083, 0));
    quad(at(0.015, 0.06225), at(0.015, 0.015), at(0.06225, 0.015));
    quad(at(0.024, 0.065), at(0.057, 0.062), at(0.055, 0.029));
    shapes.push_back(ellipse(at(0.028, 0.028), 0.01 * W, 0.01 * W, color, width, false, "corner"));
    if (!ovals)
        return;
    // The centres step along a falling diagonal: (0.045, 0.072), (0.059, 0.058), (0.073, 0.044),
    // each pair adding up to 0.117 of W. The ovals themselves are not turned.
    for (int i = 0; i < 3; ++i)
        shapes.push_back(ellipse(at(0.045 + 0.014 * i, 0.072 - 0.014 * i), 0.023 * W, 0.009 * W, color, width, false,
                                 "corner_oval"));
}

struct TextureCacheKey {
    QString texture;
    int width = 0;
    int height = 0;
    // The logical size is part of the key because speckle radii are in logical units. A 100 × 100
    // page at scale 2 and a 200 × 200 page at scale 1 both fill 200 × 200 pixels, yet their spots
    // differ in size.
    double logicalWidth = 0;
    double logicalHeight = 0;
    bool operator==(const TextureCacheKey &) const = default;
};

// A few recent texture pictures (a page and its thumbnails), most recent first.
class TextureCache {
public:
    QImage find(const TextureCacheKey &key)
    {
        std::lock_guard lock(m_mutex);
        for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
            if (it->first == key) {
                // splice relinks the list node without copying the picture, so a hit costs little
                // and the entry moves away from the end where insert drops old ones.
                m_entries.splice(m_entries.begin(), m_entries, it);
                // The image is returned by value; QImage shares its pixels by reference count, so
                // the caller can go on drawing after the lock is released, even if the entry is
                // dropped meanwhile.
                return m_entries.front().second;
            }
        }
        // A null image means a miss; the caller tests for it with isNull.
        return {};
    }
    void insert(const TextureCacheKey &key, const QImage &image)
    {
        std::lock_guard lock(m_mutex);
        // No check is made for an equal key, so two threads that miss together both insert. find
        // then stops at the newer entry, and the older one drifts to the end.
        m_entries.emplace_front(key, image);
        while (m_entries.size() > kCapacity)
            m_entries.pop_back();
    }
    void clear()
    {
        std::lock_guard lock(m_mutex);
        m_entries.clear();
    }

private:
    // The limit counts pictures, not bytes, so the memory held grows with the device size of the
    // pages painted.
    static constexpr std::size_t kCapacity = 12;
    std::mutex m_mutex;
    std::list<std::pair<TextureCacheKey, QImage>> m_entries;
};

TextureCache &textureCache()
{
    // Built at the first call, which the language makes safe to do from several threads at once,
    // and shared by all painters from then on.
    static TextureCache cache;
    return cache;
}

} // namespace

bool isSpeckledTexture(const QString &texture)
{
    return texture == QLatin1String("aged_paper") || texture == QLatin1String("watercolor")
           || texture == QLatin1String("leather") || texture == QLatin1String("marble");
}

DecorationShapes paperTextureShapes(const QString &texture, const QSizeF &size)
{
    DecorationShapes shapes;
    const double W = size.width();
    const double H = size.height();
    if (texture == QLatin1String("linen")) {
        const QColor color = argb(0x337E715B);
        // Threads start on the edge itself and stop before the far one: a width of 20 gives x = 0,
        // 7 and 14. An empty size yields no thread at all.
        for (double x = 0; x < W; x += 7)
            shapes.push_back(line(QLineF(x, 0, x, H), color, 0.5, "thread"));
        for (double y = 0; y < H; y += 7)
            shapes.push_back(line(QLineF(0, y, W, y), color, 0.5, "thread"));
    } else if (texture == QLatin1String("vintage")) {
        const QColor color = argb(0x886E502A);
        shapes.push_back(rect(inset(size, 20), color, 2, "border"));
        shapes.push_back(rect(inset(size, 26), color, 0.8, "border"));
    } else if (texture == QLatin1String("dots")) {
        const QColor color = argb(0x226D614D);
        for (double y = 10; y < H; y += 18) {
            for (double x = 10; x < W; x += 18)
                shapes.push_back(ellipse(QPointF(x, y), 2, 2, color, 0, true, "dot"));
        }
    } else if (texture == QLatin1String("ruled")) {
        const QColor color = argb(0x337B8CA2);
        // Width 0 asks Qt for a cosmetic pen, which stays one device pixel wide at any zoom.
        for (double y = 25; y < H; y += 26)
            shapes.push_back(line(QLineF(0, y, W, y), color, 0, "rule"));
    } else if (texture == QLatin1String("botanical")) {
        addSprigs(shapes, size);
    } else if (texture == QLatin1String("gilded")) {
        const QColor color = argb(0x99B08B44);
        // Built as a plain rectangle and then changed to a rounded one, since kind and radius are
        // all that differ.
        DecorationShape outer = rect(inset(size, 14), color, 3, "border");
        outer.kind = DecorationShape::Kind::RoundedRect;
        outer.radius = 5;
        shapes.push_back(outer);
        shapes.push_back(rect(inset(size, 21), color, 1, "border"));
        for (const QPointF &centre :
             {QPointF(23, 23), QPointF(23, H - 23), QPointF(W - 23, 23), QPointF(W - 23, H - 23)})
            shapes.push_back(ellipse(centre, 14, 14, color, 1, false, "corner"));
    } else if (isSpeckledTexture(texture)) {
        addSpeckles(shapes, texture, size);
        // The 17 wide stroke is centred 7 inside the edge, so it reaches from 1.5 outside the page
        // to 15.5 inside. Coming last, it tints the speckles beneath it.
        if (texture == QLatin1String("aged_paper"))
            shapes.push_back(rect(inset(size, 7), argb(0x197D5629), 17, "border"));
    }
    // An unrecognised name has matched no branch by now and returns an empty list, which paints
    // nothing.
    return shapes;
}

// Themes build up in layers: border or newspaper rules, then details belonging to one theme, then
// corners, then the flourish. A name that no test recognises still gets the border and the plain
// corners in the default colour.
DecorationShapes editorialShapes(const QString &theme, const QSizeF &size)
{
    DecorationShapes shapes;
    const double W = size.width();
    const double H = size.height();
    // Written as a negated comparison so that a NaN side is turned away too.
    if (!(W > 0) || !(H > 0))
        return shapes;
    const bool newspaper = isNewspaperTheme(theme);
    const bool keepsake = isKeepsakeTheme(theme);
    const QColor mainColor = argb(newspaper                            ? 0x99504432
                                  : theme == QLatin1String("military") ? 0x997A6841
                                                                       : 0x998E6D36);
    // The lower bound keeps thin lines visible on thumbnails: 0.0014 of the width passes 0.65 only
    // from about 465 units on, and a width of 1000 gives 1.4.
    const double mainWidth = std::max(0.65, 0.0014 * W);
    QColor faintColor = mainColor;
    faintColor.setAlphaF(0.68f); // the main colour at opacity 0.68, in place of its own alpha
    const double faintWidth = std::max(1.0, 0.003 * W);
    const auto mainLine = [&](double x1, double y1, double x2, double y2, const char *part) {
        shapes.push_back(line(QLineF(x1, y1, x2, y2), mainColor, mainWidth, part));
    };
    // The border's margin is a fraction of the width on all four sides, so it is equally wide
    // everywhere. The corner ornaments reuse u and so sit exactly on the border's corners.
    const double u = 0.035 * W;

    // Quenmoor draws its own two frames further down, so it skips this border but still receives
    // the corner ornaments.
    if (!newspaper && theme != QLatin1String("quenmoor"))
        shapes.push_back(rect(QRectF(QPointF(u, u), QPointF(W - u, H - u)), mainColor, mainWidth, "border"));
    if (newspaper) {
        shapes.push_back(line(QLineF(0.065 * W, 0.225 * H, 0.935 * W, 0.225 * H), faintColor, faintWidth, "rule"));
        mainLine(0.065 * W, 0.238 * H, 0.935 * W, 0.238 * H, "rule");
        mainLine(0.065 * W, 0.9 * H, 0.935 * W, 0.9 * H, "rule");
    }
    if (theme == QLatin1String("quenmoor")) {
        const QColor gold = argb(0xFFBDA16B);
        const double goldWidth = std::max(1.2, 0.003 * W);
        shapes.push_back(rect(QRectF(0.075 * W, 0.072 * H, 0.85 * W, 0.855 * H), gold, goldWidth, "theme"));
        shapes.push_back(rect(QRectF(0.09 * W, 0.09 * H, 0.82 * W, 0.82 * H), mainColor, mainWidth, "theme"));
        shapes.push_back(line(QLineF(0.17 * W, 0.285 * H, 0.83 * W, 0.285 * H), gold, goldWidth, "theme"));
        shapes.push_back(line(QLineF(0.17 * W, 0.78 * H, 0.83 * W, 0.78 * H), gold, goldWidth, "theme"));
    } else if (theme == QLatin1String("gazette")) {
        mainLine(0.6 * W, 0.4 * H, 0.6 * W, 0.77 * H, "theme");
        mainLine(0.795 * W, 0.4 * H, 0.795 * W, 0.77 * H, "theme");
        shapes.push_back(line(QLineF(0.1 * W, 0.255 * H, 0.9 * W, 0.255 * H), faintColor, faintWidth, "theme"));
        mainLine(0.1 * W, 0.385 * H, 0.9 * W, 0.385 * H, "theme");
        mainLine(0.1 * W, 0.795 * H, 0.9 * W, 0.795 * H, "theme");
    } else if (theme == QLatin1String("military")) {
        const QColor color = argb(0x997B7952);
        const double width = std::max(1.0, 0.003 * W);
        const QPointF centre(0.5 * W, 0.275 * H);
        const double R = 0.036 * W;
        // Angles are in degrees and y grows downwards, so -90 points straight up.
        const auto polar = [&](double degrees, double distance) {
            const double radians = degrees * std::numbers::pi / 180.0;
            return centre + QPointF(std::cos(radians) * distance, std::sin(radians) * distance);
        };
        // Each of the five separate strokes runs from distance R to 0.42 R, 72 degrees further on.
        // The first goes from -90 to -18, the second from 54 to 126; steps of 144 degrees visit
        // all five directions before repeating.
        for (int i = 0; i < 5; ++i)
            shapes.push_back(
                line(QLineF(polar(144.0 * i - 90, R), polar(144.0 * i - 18, 0.42 * R)), color, width, "theme"));
        shapes.push_back(line(QLineF(0.12 * W, 0.79 * H, 0.88 * W, 0.79 * H), color, width, "theme"));
    } else if (theme == QLatin1String("places")) {
        const QColor color = argb(0x997A6548);
        const double width = std::max(1.0, 0.003 * W);
        QPainterPath route(QPointF(0.12 * W, 0.28 * H));
        route.cubicTo(QPointF(0.34 * W, 0.21 * H), QPointF(0.64 * W, 0.31 * H), QPointF(0.87 * W, 0.27 * H));
        shapes.push_back(path(route, color, width, "theme"));
        // The stops have fixed positions that are not computed from the route, so a change to the
        // curve above needs these x values and the shared height checked against it.
        for (const double x : {0.15, 0.49, 0.84})
            shapes.push_back(ellipse(QPointF(x * W, 0.27 * H), 0.022 * W, 0.022 * W, color, width, false, "theme"));
        shapes.push_back(rect(QRectF(0.68 * W, 0.33 * H, 0.23 * W, 0.29 * H), color, width, "theme"));
    }
    if (!newspaper) {
        // The signs must match the corner: +1 points right or down, -1 left or up. A wrong one
        // would send the ornament off the page.
        addCorner(shapes, QPointF(u, u), 1, 1, W, mainColor, mainWidth, keepsake);
        addCorner(shapes, QPointF(W - u, u), -1, 1, W, mainColor, mainWidth, keepsake);
        addCorner(shapes, QPointF(u, H - u), 1, -1, W, mainColor, mainWidth, keepsake);
        addCorner(shapes, QPointF(W - u, H - u), -1, -1, W, mainColor, mainWidth, keepsake);
    }
    if (keepsake || isAlbumTheme(theme)) {
        const double y = 0.954 * H;
        // The two lines leave a gap from 0.478 to 0.522 of the width. The diamond fills 0.488 to
        // 0.512 of it, so 0.01 stays free on either side.
        mainLine(0.4 * W, y, 0.478 * W, y, "flourish");
        mainLine(0.522 * W, y, 0.6 * W, y, "flourish");
        // The half-height is taken from W like the half-width, which keeps the diamond's diagonals
        // equal on any page shape.
        QPainterPath diamond(QPointF(0.5 * W, y - 0.012 * W));
        diamond.lineTo(0.512 * W, y);
        diamond.lineTo(0.5 * W, y + 0.012 * W);
        diamond.lineTo(0.488 * W, y);
        diamond.closeSubpath();
        shapes.push_back(path(diamond, mainColor, mainWidth, "flourish"));
    }
    return shapes;
}

DecorationShapes militaryContinuationShapes(const QSizeF &size)
{
    DecorationShapes shapes;
    const double W = size.width();
    const double H = size.height();
    // Stroke widths and the gap between the frames follow the shorter side, so they match on all
    // sides although the frame's position follows each side separately.
    const double S = std::min(W, H);
    const QRectF frame(0.027 * W, 0.035 * H, 0.946 * W, 0.93 * H);
    shapes.push_back(rect(frame, argb(0xFF20384D), 0.004 * S, "frame"));
    const QColor gold = argb(0xFFAD8746);
    // With S = 1000 the blue stroke is 4 wide and reaches 2 inwards. The gold one, 2 wide and 9
    // further in, covers 8 to 10, leaving 6 of paper between them.
    const double shrink = 0.009 * S;
    shapes.push_back(rect(frame.adjusted(shrink, shrink, -shrink, -shrink), gold, 0.002 * S, "frame"));
    shapes.push_back(line(QLineF(0.11 * W, 0.2 * H, 0.89 * W, 0.2 * H), gold, 0.002 * S, "rule"));
    return shapes;
}

ContinuationHeading militaryContinuationHeading(const QSizeF &size)
{
    ContinuationHeading heading;
    const double W = size.width();
    const double H = size.height();
    heading.text = QStringLiteral("SERVICE MEMORIES  •  CONTINUED");
    heading.font.setFamilies(fontFamilies(QStringLiteral("classic")));
    heading.font.setWeight(QFont::Bold);
    // Qt does not accept a pixel size of zero or less, hence the minimum of 1; a width of 1000
    // gives 25 pixels.
    heading.font.setPixelSize(std::max(1, qRound(0.025 * W)));
    heading.font.setLetterSpacing(QFont::AbsoluteSpacing, 1.4);
    heading.color = argb(0xFF20384D);
    // The metrics take the font as it is at this moment, so size, weight and letter spacing have
    // to be set before this line.
    const QFontMetricsF metrics(heading.font);
    const double maxWidth = 0.8 * W;
    const double natural = metrics.horizontalAdvance(heading.text);
    const double width = std::min(natural, maxWidth);
    // The very tall rectangle leaves the height practically unlimited, so the result tells how
    // high the text becomes once it wraps at this width. The flags must agree with those in
    // paintMilitaryContinuation, or the measured and the drawn lines may break differently.
    const QRectF bounds = metrics.boundingRect(QRectF(0, 0, width, 1e6), Qt::AlignHCenter | Qt::TextWordWrap,
                                               heading.text);
    heading.box = QRectF((W - width) / 2, 0.105 * H, width, bounds.height());
    return heading;
}

void paintShapes(QPainter &painter, const DecorationShapes &shapes)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    for (const DecorationShape &shape : shapes) {
        // Pen and brush are both set for each shape, so nothing carries over from the one before.
        // A filled shape has no outline, and its width is ignored.
        if (shape.filled) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(shape.color);
        } else {
            painter.setPen(QPen(shape.color, shape.width));
            painter.setBrush(Qt::NoBrush);
        }
        // There is no default case, which lets compilers warn here when a new Kind is added
        // without drawing code.
        switch (shape.kind) {
        case DecorationShape::Kind::Line:
            painter.drawLine(shape.line);
            break;
        case DecorationShape::Kind::Rect:
            painter.drawRect(shape.rect);
            break;
        case DecorationShape::Kind::RoundedRect:
            painter.drawRoundedRect(shape.rect, shape.radius, shape.radius);
            break;
        case DecorationShape::Kind::Ellipse:
            painter.drawEllipse(shape.rect);
            break;
        case DecorationShape::Kind::Path:
            painter.drawPath(shape.path);
            break;
        }
    }
    painter.restore();
}

void paintPaperTexture(QPainter &painter, const QString &texture, const QSizeF &size)
{
    // The 190 speckles of aged paper, watercolor and leather are the same at every paint of a
    // size, so their picture is kept per texture and device size (painted at 16 bits a
    // channel, so that the faint overlapping spots add up without rounding). Marble's 32 spots
    // paint faster than a kept picture draws. Under a turn or a shear the shapes are painted
    // directly.
    if (!isSpeckledTexture(texture) || texture == QLatin1String("marble")) {
        paintShapes(painter, paperTextureShapes(texture, size));
        return;
    }
    const QTransform transform = painter.worldTransform();
    // Qt numbers its transform types by rising complexity, so this comparison lets through
    // identity, translation and scaling only. An empty size has to leave here as well, because the
    // scale below divides by both sides.
    if (transform.type() > QTransform::TxScale || size.isEmpty()) {
        paintShapes(painter, paperTextureShapes(texture, size));
        return;
    }
    const double ratio = (painter.device() ? painter.device()->devicePixelRatioF() : 1.0);
    // A mirrored painter has a negative factor, but a pixel count needs its magnitude; the
    // mirroring itself still happens when the picture is drawn.
    const double scaleX = std::abs(transform.m11()) * ratio;
    const double scaleY = std::abs(transform.m22()) * ratio;
    // Rounded up so that no device pixel is short-changed: 800 units at scale 1.5 on a screen of
    // ratio 2 give 2400 pixels, and 100.5 units at scale 1 give 101.
    const int width = std::max(1, static_cast<int>(std::ceil(size.width() * scaleX)));
    const int height = std::max(1, static_cast<int>(std::ceil(size.height() * scaleY)));
    const TextureCacheKey key{texture, width, height, size.width(), size.height()};
    QImage image = textureCache().find(key);
    if (image.isNull()) {
        image = QImage(width, height, QImage::Format_RGBA64_Premultiplied);
        // A new QImage has undefined pixels, so it must be cleared before translucent spots are
        // blended into it.
        image.fill(Qt::transparent);
        {
            // The inner block ends this painter before the image is converted and stored; an image
            // must not be changed while a painter is active on it.
            QPainter imagePainter(&image);
            // Derived from the rounded pixel counts, not from scaleX and scaleY, so that the
            // shapes fill the picture exactly to its last row and column.
            imagePainter.scale(width / size.width(), height / size.height());
            paintShapes(imagePainter, paperTextureShapes(texture, size));
        }
        // Kept at 8 bits a channel once the spots have added up: it draws several times faster.
        image.convertTo(QImage::Format_ARGB32_Premultiplied);
        textureCache().insert(key, image);
    }
    painter.save();
    // The picture can be a fraction of a pixel larger than its target or land between pixels, so
    // it is resampled smoothly.
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(QPointF(0, 0), size), image);
    painter.restore();
}

void clearPaperTextureCache()
{
    textureCache().clear();
}

void paintEditorialDetails(QPainter &painter, const QString &theme, const QSizeF &size)
{
    paintShapes(painter, editorialShapes(theme, size));
}

void paintMilitaryContinuation(QPainter &painter, const QSizeF &size)
{
    // The frame goes first so that the heading lies on top; paintShapes restores the painter,
    // which is why the hints are set again for the text.
    paintShapes(painter, militaryContinuationShapes(size));
    const ContinuationHeading heading = militaryContinuationHeading(size);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(heading.font);
    painter.setPen(heading.color);
    painter.drawText(heading.box, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, heading.text);
    painter.restore();
}

double chamferCut(const QSizeF &size, double cornerCut)
{
    const double shorter = std::min(size.width(), size.height());
    // The cut is a share of the shorter side: 400 × 300 with a cut of 0.2 gives 60, and a cut of
    // 0.5 is held at 0.3 and gives 90.
    const double k = shorter * std::clamp(cornerCut, 0.0, 0.3);
    // For a positive side the limit above is already the tighter one. For a negative side the
    // inner max keeps the upper bound at 0, since std::clamp requires low not to exceed high, and
    // the result is 0.
    return std::clamp(k, 0.0, std::max(0.0, 0.45 * shorter));
}

QPainterPath chamferOutline(const QSizeF &size, double cornerCut)
{
    const double W = size.width();
    const double H = size.height();
    const double k = chamferCut(size, cornerCut);
    // Runs clockwise from the top edge. With k = 0 neighbouring points coincide and a plain
    // rectangle remains; k is at most 0.3 of the shorter side, so the straight edges never cross
    // over.
    QPainterPath outline(QPointF(k, 0));
    outline.lineTo(W - k, 0);
    outline.lineTo(W, k);
    outline.lineTo(W, H - k);
    outline.lineTo(W - k, H);
    outline.lineTo(k, H);
    outline.lineTo(0, H - k);
    outline.lineTo(0, k);
    outline.closeSubpath();
    return outline;
}

void paintSelectionOutline(QPainter &painter, const QSizeF &size, double cornerCut, const QColor &color)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The stroke is centred on the outline, so 1.25 of it lies outside the given size and would be
    // lost under a clip to that size.
    QPen pen(color, 2.5);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(chamferOutline(size, cornerCut));
    painter.restore();
}

} // namespace page_designs
