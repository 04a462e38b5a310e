/*
 * Draws a page design held as JSON through QPainter. paintDesignedPage builds the page in layers:
 * paper, artwork or texture, the caller's own content, theme details, then the objects in list
 * order, later ones on top. Each object goes through adjustedObject, which may alter a copy or
 * drop it, then objectBox, then paintDesignObject, which draws the frame and the photo or text.
 * Pictures are sized by the painter's current scale, so they suit screen and print alike. Scaled
 * artwork is shared behind a mutex; photos come from the caller's provider or the shared
 * DesignPhotoCache.
 */
#include "page_designs/designed_page_renderer.h"

#include "page_designs/design_photo_cache.h"
#include "page_designs/page_decoration_painters.h"
#include "page_designs/page_design_document.h"
#include "page_designs/starter_designs.h"

#include <QFileInfo>
#include <QFontMetricsF>
#include <QHash>
#include <QImageReader>
#include <QMutex>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <list>
#include <memory>

namespace page_designs {

namespace {

// Text is laid out once at this pixel size and drawn scaled to the object's size, so a
// design breaks its lines at the same words at every page size.
constexpr double kLayoutPixelSize = 96.0;
// In layout units one line takes 1.22 * 96 = 117.12, whatever font is used.
constexpr double kLineHeight = 1.22;

QColor argb(QRgb value)
{
    return QColor::fromRgba(value);
}

bool isExactly(const OrderedJson &object, const char *key, const char *value)
{
    return textValue(object, key) == QLatin1String(value);
}

bool isTextObject(const OrderedJson &object)
{
    return object.is_object() && isExactly(object, "type", "text");
}

bool isPhotoKind(const OrderedJson &object)
{
    return textValue(object, "type", defaults::kType) == QLatin1String("photo");
}

// These roles change the treatment of a text: paintText wraps and clips it where other texts
// shrink to fit, and itemHeight leaves its stored height alone.
bool hasBodyRole(const OrderedJson &object)
{
    const QString role = textValue(object, "role");
    return role == QLatin1String(roles::kServiceStoryBody) || role == QLatin1String(roles::kServiceOverviewBody)
           || role == QLatin1String(roles::kContinuationStoryBody);
}

bool isMilitaryContinuation(const OrderedJson &design)
{
    return isExactly(design, "continuationStyle", kMilitaryContinuation);
}

double clamped(double value, double low, double high)
{
    // std::clamp passes NaN straight through, because every comparison with it is false. Here NaN
    // becomes the lower limit.
    if (std::isnan(value))
        return low;
    return std::clamp(value, low, high);
}

// The drawn font size of a text object on a page W wide.
double fontPixelSize(const OrderedJson &object, double pageWidth)
{
    // Stored sizes are meant for a page 500 wide: size 12 on a page 1000 wide gives 24 pixels. On
    // a page 250 wide it would give 6 and is raised to 8.
    return clamped(numberValue(object, "fontSize", defaults::kFontSize) * pageWidth / 500.0, 8.0, 42.0);
}

Qt::Alignment horizontalFlag(int alignment)
{
    return alignment < 0 ? Qt::AlignLeft : alignment > 0 ? Qt::AlignRight : Qt::AlignHCenter;
}

// A text block laid out at the layout size: its lines and its size in layout units.
struct TextBlock {
    // QTextLayout cannot be copied; the pointer lets a finished block be moved out of layOut.
    std::unique_ptr<QTextLayout> layout;
    QSizeF size;
    double scale = 1; // drawn pixels per layout unit
};

struct TextStyle {
    QStringList families;
    int weight = QFont::Normal;
    bool italic = false;
    // -1 is left, 0 centred and 1 right, as textAlignment returns it.
    int alignment = 0;
};

// Bold needs the exact word "bold" in the object, while italic follows from the chosen font and
// has no field of its own.
TextStyle ordinaryStyle(const OrderedJson &object)
{
    const QString font = textValue(object, "font", defaults::kFont);
    TextStyle style;
    style.families = fontFamilies(font);
    style.weight = isExactly(object, "weight", "bold") ? QFont::Bold : QFont::Normal;
    style.italic = fontIsItalic(font);
    style.alignment = textAlignment(object);
    return style;
}

// Body text knows two fonts: "modern", and "classic" for any other name. The object's weight and
// any italic are ignored, so it is drawn upright at normal weight.
TextStyle bodyStyle(const OrderedJson &object)
{
    TextStyle style;
    const bool modern = isExactly(object, "font", "modern");
    style.families = fontFamilies(modern ? QStringLiteral("modern") : QStringLiteral("classic"));
    style.alignment = textAlignment(object);
    return style;
}

QFont layoutFont(const TextStyle &style)
{
    QFont font;
    font.setFamilies(style.families);
    font.setPixelSize(static_cast<int>(kLayoutPixelSize));
    font.setWeight(static_cast<QFont::Weight>(style.weight));
    font.setItalic(style.italic);
    font.setKerning(true);
    // Hinting would round glyph widths at the layout size, and the scaled drawing would no longer
    // match the measured widths.
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

// Lays the text out at size s (pixels); wrapWidth in pixels, or <= 0 for no width limit
// (lines break only at the text's own line breaks). Lines are 1.22·s apart.
TextBlock layOut(const QString &text, const TextStyle &style, double pixelSize, double wrapWidth)
{
    TextBlock block;
    // At 24 pixels the scale is 0.25, so a wrap width of 200 pixels becomes 800 layout units
    // below.
    block.scale = pixelSize / kLayoutPixelSize;
    QString shown = text;
    // QTextLayout does not break at '\n' but does at the line separator character, so the text's
    // own breaks would be lost without this.
    shown.replace(QLatin1Char('\n'), QChar::LineSeparator);
    block.layout = std::make_unique<QTextLayout>(shown, layoutFont(style));
    QTextOption option(horizontalFlag(style.alignment));
    // With a width, a word too long for the line is split and does not stick out. Without one,
    // lines end at the separators alone.
    option.setWrapMode(wrapWidth > 0 ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::ManualWrap);
    option.setTextDirection(Qt::LeftToRight);
    block.layout->setTextOption(option);
    const double lineHeight = kLineHeight * kLayoutPixelSize;
    int count = 0;
    double widest = 0;
    const auto run = [&](double width) {
        count = 0;
        widest = 0;
        block.layout->beginLayout();
        for (QTextLine line = block.layout->createLine(); line.isValid(); line = block.layout->createLine()) {
            line.setLineWidth(width);
            // Each line is centred in its fixed step, so lines stay evenly spaced even where a
            // fallback font makes one taller than the others.
            line.setPosition(QPointF(0, count * lineHeight + (lineHeight - line.height()) / 2));
            widest = std::max(widest, line.naturalTextWidth());
            ++count;
        }
        block.layout->endLayout();
    };
    if (wrapWidth > 0) {
        run(wrapWidth / block.scale);
        // Counting at least one line gives a block a height even when nothing was laid out, so
        // later sizes are not zero.
        block.size = QSizeF(wrapWidth / block.scale, std::max(count, 1) * lineHeight);
    } else {
        // Measured without a limit, then laid out again at the widest line so that the
        // lines align within the block.
        run(1e7);
        // Kept in its own variable because the second run resets widest and measures it again.
        const double width = widest;
        run(width);
        block.size = QSizeF(width, std::max(count, 1) * lineHeight);
    }
    return block;
}

void drawBlock(QPainter &painter, const TextBlock &block, const QPointF &topLeft, double scale, const QColor &color)
{
    painter.save();
    // Moved before scaled: topLeft is in the painter's units and must not be multiplied by the
    // text's scale.
    painter.translate(topLeft);
    painter.scale(scale, scale);
    painter.setPen(color);
    block.layout->draw(&painter, QPointF(0, 0));
    painter.restore();
}

// Where a block of that size goes in an area at the alignments (-1, 0, 1); a block larger
// than the area starts at its top-left edge.
QPointF placed(const QSizeF &block, const QSizeF &area, int horizontal, int vertical)
{
    // The free space is split by alignment: a block 60 wide in an area 100 wide leaves 40 and
    // starts at 0, 20 or 40. For a block larger than the area the free space is 0, never negative.
    const double freeX = std::max(0.0, area.width() - block.width());
    const double freeY = std::max(0.0, area.height() - block.height());
    return QPointF(freeX * (horizontal + 1) / 2.0, freeY * (vertical + 1) / 2.0);
}

// Draws a text in one of two ways. Body roles wrap at the area's width and keep their font size.
// Any other text keeps its own line breaks and is shrunk as a whole until it fits. The painter's
// origin must already be the area's top-left corner.
void paintText(QPainter &painter, const OrderedJson &object, const QSizeF &area, double pageWidth)
{
    const QString text = textValue(object, "text");
    const double s = fontPixelSize(object, pageWidth);
    const QColor color = inkColor(textValue(object, "ink", defaults::kInk));
    const int horizontal = textAlignment(object);
    const int vertical = verticalBoxAlignment(object);
    if (hasBodyRole(object)) {
        // A width of 0 would mean "no limit" to layOut, so a very narrow area still passes at
        // least 1.
        const TextBlock block = layOut(text, bodyStyle(object), s, std::max(1.0, area.width()));
        const QSizeF drawn = block.size * block.scale;
        painter.save();
        // Body text is not shrunk, so what runs past the area is cut off here and does not spill
        // over other objects.
        painter.setClipRect(QRectF(QPointF(0, 0), area), Qt::IntersectClip);
        // The block spans the area's width; its lines carry the alignment.
        drawBlock(painter, block, placed(QSizeF(area.width(), drawn.height()), area, horizontal, vertical), block.scale,
                  color);
        painter.restore();
        return;
    }
    if (text.isEmpty())
        return;
    const TextBlock block = layOut(text, ordinaryStyle(object), s, 0);
    QSizeF drawn = block.size * block.scale;
    // Starts at 1, so text is never enlarged. A text of 300 by 40 in an area of 200 by 30 needs
    // 0.67 for its width and 0.75 for its height; the smaller one makes both fit.
    double fit = 1;
    if (drawn.width() > area.width() && drawn.width() > 0)
        fit = std::min(fit, area.width() / drawn.width());
    if (drawn.height() > area.height() && drawn.height() > 0)
        fit = std::min(fit, area.height() / drawn.height());
    fit = std::max(0.0, fit);
    drawn *= fit;
    drawBlock(painter, block, placed(drawn, area, horizontal, vertical), block.scale * fit, color);
}

// The frame styles.
struct FrameStyle {
    // The defaults describe an object without a special border: no line, corners of radius 1 and a
    // margin of 3 between border and content. borderWidth and margin add up to the inset in
    // objectContentArea.
    QColor border;
    double borderWidth = 0;
    double radius = 1;
    bool shadow = false;
    bool whiteBackground = false;
    double margin = 3;
};

// A border name that is not listed here, "none" among them, changes nothing and leaves the
// defaults.
FrameStyle frameStyle(const OrderedJson &object, bool photo)
{
    const QString border = textValue(object, "border", defaults::kBorder);
    FrameStyle style;
    if (border == QLatin1String("gold")) {
        style.border = argb(0xFFC29A47);
        style.borderWidth = 5;
    } else if (border == QLatin1String("wood")) {
        style.border = argb(0xFF765039);
        style.borderWidth = 5;
    } else if (border == QLatin1String("black")) {
        style.border = argb(0xFF303030);
        style.borderWidth = 2;
    }
    if (border == QLatin1String("rounded"))
        style.radius = 14;
    style.shadow = border == QLatin1String("shadow") || border == QLatin1String("polaroid");
    style.whiteBackground = border == QLatin1String("polaroid");
    // A photo in a template region must fill its opening to the edge. This is tested before the
    // polaroid case, so the region wins and the margin is 0 and not 8.
    if (photo && boolValue(object, "templateRegion", defaults::kTemplateRegion))
        style.margin = 0;
    else if (border == QLatin1String("polaroid"))
        style.margin = 8;
    return style;
}

QPainterPath roundedOutline(const QSizeF &size, double radius)
{
    QPainterPath path;
    // Held to half the shorter side, as corners larger than that would overlap in a small box.
    const double r = std::min({radius, size.width() / 2, size.height() / 2});
    path.addRoundedRect(QRectF(QPointF(0, 0), size), std::max(0.0, r), std::max(0.0, r));
    return path;
}

// The coverage of a box blurred by a Gaussian of sigma along one axis: the difference of
// two error functions, sampled at pixel centres from -pad.
std::vector<float> blurredProfile(int length, int pad, double sigma)
{
    // The box covers 0 to length, with pad samples on either side for the fading edge. For a box
    // much longer than sigma the value is near 1 inside, 0.5 at the edge and close to 0 at the far
    // end of the pad.
    std::vector<float> profile(static_cast<size_t>(length + 2 * pad));
    const double scale = 1.0 / (std::sqrt(2.0) * sigma);
    for (size_t i = 0; i < profile.size(); ++i) {
        const double x = static_cast<double>(i) - pad + 0.5;
        profile[i] = static_cast<float>(0.5 * (std::erf(x * scale) - std::erf((x - length) * scale)));
    }
    return profile;
}

// A drop shadow of colour 55000000 under a box, offset 3 right and 4 down, blur radius 8.
void paintShadow(QPainter &painter, const QSizeF &box)
{
    constexpr double kBlurRadius = 8;
    // 8 * 0.57735 + 0.5 is about 5.12. Three times that, the pad below, is 16 pixels at scale 1,
    // beyond which the blur is too faint to see.
    const double sigma = kBlurRadius * 0.57735 + 0.5;
    const QTransform &transform = painter.worldTransform();
    // The root of the determinant is the painter's scale whatever its rotation: twice the size
    // gives a determinant of 4 and a scale of 2. The floor of 0.05 keeps the divisions further
    // down away from zero.
    const double deviceScale = std::max(0.05, std::sqrt(std::abs(transform.determinant())));
    // Sizes are checked as reals before they become pixel counts: a shadow larger than the
    // cap (or a scale that is not finite) is left out.
    constexpr double kMaxSide = 16 * 1024 * 1024;
    const double padReal = std::ceil(3 * sigma * deviceScale);
    const double wReal = std::max(1.0, std::ceil(box.width() * deviceScale));
    const double hReal = std::max(1.0, std::ceil(box.height() * deviceScale));
    // Written as a negated "<=" because NaN fails every comparison and is caught too. Converting
    // such a value, or one too large, to int would be undefined.
    if (!(padReal <= kMaxSide && wReal <= kMaxSide && hReal <= kMaxSide))
        return;
    const int pad = static_cast<int>(padReal);
    const int w = static_cast<int>(wReal);
    const int h = static_cast<int>(hReal);
    // The first factor is widened so that the product cannot overflow int. At 4 bytes a pixel the
    // cap of 16 * 1024 * 1024 pixels means at most 64 MiB for one shadow.
    if (static_cast<qint64>(w + 2 * pad) * (h + 2 * pad) > qint64(16) * 1024 * 1024)
        return;
    // A Gaussian blur of a box splits into its two axes, so two short profiles multiplied per
    // pixel replace a blur over the whole image.
    const std::vector<float> px = blurredProfile(w, pad, sigma * deviceScale);
    const std::vector<float> py = blurredProfile(h, pad, sigma * deviceScale);
    QImage shadow(w + 2 * pad, h + 2 * pad, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < shadow.height(); ++y) {
        auto *row = reinterpret_cast<QRgb *>(shadow.scanLine(y));
        // 0x55 is the full alpha of 85. At a corner both profiles are near 0.5, which gives 0.5 *
        // 0.5 * 85, about 21. The colour is black, so the premultiplied pixels need nothing but
        // this alpha.
        const float fy = py[static_cast<size_t>(y)] * 0x55;
        for (int x = 0; x < shadow.width(); ++x)
            row[x] = qRgba(0, 0, 0, static_cast<int>(fy * px[static_cast<size_t>(x)] + 0.5f));
    }
    // The image is larger than the box by the pad on each side. Stepping back by the pad, turned
    // from device pixels into page units, puts the box's own shadow at the offset (3, 4).
    const QRectF target(3 - pad / deviceScale, 4 - pad / deviceScale, shadow.width() / deviceScale,
                        shadow.height() / deviceScale);
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, shadow);
    painter.restore();
}

// The outlined add-photo icon, 30 wide, centred on the point.
void paintPlaceholder(QPainter &painter, const QPointF &centre)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(argb(0xFF9B7737), 2);
    pen.setJoinStyle(Qt::RoundJoin);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // The shapes below are given on a 30 by 30 grid, whose middle lands on the wanted point.
    painter.translate(centre - QPointF(15, 15));
    // A picture frame with a mountain and a sun, and the plus at its top-right corner.
    QPainterPath frame;
    frame.moveTo(17, 5);
    frame.lineTo(6, 5);
    frame.quadTo(4, 5, 4, 7);
    frame.lineTo(4, 24);
    frame.quadTo(4, 26, 6, 26);
    frame.lineTo(23, 26);
    frame.quadTo(25, 26, 25, 24);
    frame.lineTo(25, 13);
    painter.drawPath(frame);
    QPainterPath hills;
    hills.moveTo(7, 22);
    hills.lineTo(12, 16);
    hills.lineTo(15.5, 19.5);
    hills.lineTo(18, 17);
    hills.lineTo(22, 22);
    painter.drawPath(hills);
    painter.drawEllipse(QPointF(10.5, 10.5), 1.5, 1.5);
    painter.drawLine(QPointF(24, 2), QPointF(24, 10));
    painter.drawLine(QPointF(20, 6), QPointF(28, 6));
    painter.restore();
}

// The picture a photo object shows, scaled to cover its magnified area.
QImage photoPicture(const QString &path, const QSize &wanted, const DesignPhotoProvider &photos)
{
    // A provider from the caller decides whether to wait for a decode. Without one the shared
    // cache is used, which decodes on the spot and blocks this thread.
    if (photos)
        return photos(path, wanted);
    return DesignPhotoCache::shared().picture(path, wanted);
}

// Draws the photo so that it covers the area, shifted and magnified by the stored crop. The crop
// values are limited first, so damaged numbers in a design still give a usable picture.
void paintPhoto(QPainter &painter, const OrderedJson &object, const QRectF &area, const DesignPhotoProvider &photos,
                const DesignFaceFocus &faceFocus)
{
    const QString path = textValue(object, "path");
    const double z = clamped(numberValue(object, "cropZoom", defaults::kCropZoom), 1.0, 3.0);
    const double cx = clamped(numberValue(object, "cropX", defaults::kCropX), -1.0, 1.0);
    const double cy = clamped(numberValue(object, "cropY", defaults::kCropY), -1.0, 1.0);
    QImage picture;
    if (!path.isEmpty() && QFileInfo::exists(path) && area.width() > 0 && area.height() > 0) {
        const QTransform &transform = painter.worldTransform();
        const double deviceScale = std::max(0.05, std::sqrt(std::abs(transform.determinant())));
        // The zoom and the painter's scale both count, or a magnified photo would look blurred: an
        // area of 200 by 150 at zoom 2 and scale 1.5 asks for 600 by 450 pixels.
        const QSize wanted(std::max(1, static_cast<int>(std::ceil(area.width() * z * deviceScale))),
                           std::max(1, static_cast<int>(std::ceil(area.height() * z * deviceScale))));
        picture = photoPicture(path, wanted, photos);
    }
    // The icon stands for an empty path and a missing file, and equally for a photo whose decode
    // is still running and has no earlier picture to show.
    if (picture.isNull() || picture.width() <= 0 || picture.height() <= 0) {
        paintPlaceholder(painter, area.center());
        return;
    }
    // Looked up by the path exactly as the object stores it. A photo without an entry is cropped
    // about its middle.
    const auto focus = faceFocus.constFind(path);
    const QRectF drawn = coverCropRect(picture.size(), area.size(), z, cx, cy,
                                       focus == faceFocus.constEnd() ? std::nullopt : std::optional<QPointF>(*focus))
                             .translated(area.topLeft());
    painter.save();
    // The cropped picture is usually larger than the area, and the clip hides what sticks out.
    painter.setClipRect(area, Qt::IntersectClip);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(drawn, picture);
    painter.restore();
}

void paintFrameOverlay(QPainter &painter, const OrderedJson &object, const QRectF &area)
{
    const QColor overlay = isExactly(object, "frameOverlayColor", "dark") ? argb(0xFF4B3527) : argb(0xFFB68A3C);
    const auto stroke = [&](double inset, double width, const QColor &color) {
        // A pen draws half its width on each side of the path, so the path goes half a width
        // further in. Inset 2.5 with width 2.5 gives 3.75, and the line covers 2.5 to 5.
        const double d = inset + width / 2;
        const QRectF r = area.adjusted(d, d, -d, -d);
        if (r.width() <= 0 || r.height() <= 0)
            return;
        painter.setPen(QPen(color, width, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(r);
    };
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    stroke(0, 1.5, argb(0xAA2D2116));
    stroke(2.5, 2.5, overlay);
    QColor faint = overlay;
    faint.setAlphaF(faint.alphaF() * 0.65);
    stroke(6, 0.8, faint);
    painter.restore();
}

// The artwork pictures: the scaled, brightened copies of the last few sizes drawn (a page
// repaints at one size while it is shown), and each asset's own size, read from its header.
class ArtworkPictures {
public:
    static ArtworkPictures &shared()
    {
        static ArtworkPictures pictures;
        return pictures;
    }

    QImage scaled(const QString &artworkPath, const QSize &size, double brightness)
    {
        {
            QMutexLocker lock(&m_mutex);
            // The list is kept in order of use, newest first. Brightness is compared exactly,
            // which works because a repaint passes the same stored number again.
            for (auto it = m_scaled.begin(); it != m_scaled.end(); ++it) {
                if (it->path == artworkPath && it->size == size && it->brightness == brightness) {
                    // splice relinks the entry at the front without copying it, so the entries at
                    // the back are the ones used longest ago.
                    m_scaled.splice(m_scaled.begin(), m_scaled, it);
                    return m_scaled.front().image;
                }
            }
        }
        // Read and scaled with the lock released, since this is the slow part and other threads
        // may want sizes that are already kept.
        const QImage source(artworkResourcePath(artworkPath));
        if (source.isNull() || size.isEmpty())
            return {};
        // The proportions may be ignored here because paintArtworkContent has already derived the
        // size from the asset's own.
        QImage image = source.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                           .convertToFormat(QImage::Format_ARGB32_Premultiplied);
        if (brightness != 1.0)
            brighten(image, brightness);
        QMutexLocker lock(&m_mutex);
        m_scaled.push_front({artworkPath, size, brightness, image});
        while (m_scaled.size() > kKept)
            m_scaled.pop_back();
        return image;
    }

    // An empty size for an asset that cannot be read.
    QSize assetSize(const QString &artworkPath)
    {
        // The lock stays held while the header is read. An asset that cannot be read is remembered
        // as an empty size, so it is not opened again at each repaint.
        QMutexLocker lock(&m_mutex);
        const auto found = m_sizes.constFind(artworkPath);
        if (found != m_sizes.constEnd())
            return *found;
        QImageReader reader(artworkResourcePath(artworkPath));
        const QSize size = reader.canRead() ? reader.size() : QSize();
        m_sizes.insert(artworkPath, size);
        return size;
    }

private:
    static constexpr size_t kKept = 6;

    // The colour matrix that multiplies red, green and blue by b and keeps alpha.
    static void brighten(QImage &image, double b)
    {
        for (int y = 0; y < image.height(); ++y) {
            auto *row = reinterpret_cast<QRgb *>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                const QRgb p = row[x];
                const int a = qAlpha(p);
                // In premultiplied pixels no colour may exceed alpha, so alpha is the limit and
                // not 255: colour 100 at alpha 128 and brightness 1.5 would be 150 and is held at
                // 128.
                const auto channel = [&](int c) { return std::min(a, static_cast<int>(c * b + 0.5)); };
                row[x] = qRgba(channel(qRed(p)), channel(qGreen(p)), channel(qBlue(p)), a);
            }
        }
    }

    struct Scaled {
        QString path;
        QSize size;
        double brightness = 1;
        QImage image;
    };
    QMutex m_mutex;
    QHash<QString, QSize> m_sizes;
    std::list<Scaled> m_scaled;
};

void paintArtworkContent(QPainter &painter, const QString &artworkPath, double brightness, double soften,
                         const QSizeF &page)
{
    const QSize assetSize = ArtworkPictures::shared().assetSize(artworkPath);
    if (!assetSize.isEmpty()) {
        // The smaller ratio shows the whole artwork without distortion: a 1000 by 1000 asset on a
        // 600 by 800 page is scaled by 0.6 to 600 by 600 and starts 100 below the top.
        const double scale = std::min(page.width() / assetSize.width(), page.height() / assetSize.height());
        const QSizeF fitted(assetSize.width() * scale, assetSize.height() * scale);
        const QRectF target(QPointF((page.width() - fitted.width()) / 2, (page.height() - fitted.height()) / 2),
                            fitted);
        const QTransform &transform = painter.worldTransform();
        const double deviceScale = std::max(0.05, std::sqrt(std::abs(transform.determinant())));
        // Asks for the copy in device pixels, so that it is drawn at close to one image pixel for
        // each screen pixel.
        const QSize pixels(std::max(1, qRound(fitted.width() * deviceScale)),
                           std::max(1, qRound(fitted.height() * deviceScale)));
        const QImage image = ArtworkPictures::shared().scaled(artworkPath, pixels, brightness);
        if (!image.isNull()) {
            painter.save();
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(target, image);
            painter.restore();
        }
    }
    // The veil covers the whole page, including strips the artwork leaves free. Even at full
    // softening its alpha is 0.75, so the artwork still shows through.
    if (soften > 0) {
        QColor veil(Qt::white);
        veil.setAlphaF(soften * 0.75);
        painter.fillRect(QRectF(QPointF(0, 0), page), veil);
    }
}

// Paints into a transparent layer of the page's size and draws it at that opacity, so that
// overlapping shapes take the opacity once, as one picture.
template <typename Paint>
void paintAtOpacity(QPainter &painter, const QSizeF &page, double opacity, Paint paint)
{
    // Nothing is painted at 0, and at 1 the shapes go straight to the page; the cost of a layer is
    // paid for the values between.
    if (opacity <= 0)
        return;
    if (opacity >= 1) {
        paint(painter);
        return;
    }
    const QTransform &transform = painter.worldTransform();
    const double deviceScale = std::max(0.05, std::sqrt(std::abs(transform.determinant())));
    // The layer is made in device pixels and painted through the same scale, so its contents are
    // as sharp as when drawn directly.
    QImage layer(std::max(1, static_cast<int>(std::ceil(page.width() * deviceScale))),
                 std::max(1, static_cast<int>(std::ceil(page.height() * deviceScale))),
                 QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    {
        // The inner block ends this painter before the layer is drawn, as an image should not be
        // read while a painter is still active on it.
        QPainter layerPainter(&layer);
        // A new painter starts with default hints; without the copy, shapes in the layer would
        // lose the page's smoothing.
        layerPainter.setRenderHints(painter.renderHints());
        layerPainter.scale(deviceScale, deviceScale);
        paint(layerPainter);
    }
    painter.save();
    // Multiplied with the opacity already set, so a caller that draws the page faded keeps its own
    // setting.
    painter.setOpacity(painter.opacity() * opacity);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(QPointF(0, 0), page), layer);
    painter.restore();
}

// The heading a portrait-signature page shows when none of its objects is the heading: one
// line, centred at the top of its box, cut with an ellipsis when too long.
void paintFallbackHeading(QPainter &painter, const QSizeF &page)
{
    const double W = page.width();
    const double H = page.height();
    const QRectF box(0.3 * W, 0.666 * H, 0.57 * W, 0.045 * H);
    // The font is set at 96 pixels and scaled: on a page 500 wide the heading is 16 pixels high, a
    // scale of 0.167. It stays between 10 and 25 on other pages.
    const double scale = std::clamp(W * 16.0 / 500.0, 10.0, 25.0) / kLayoutPixelSize;
    QFont font;
    font.setFamilies(fontFamilies(QStringLiteral("classic")));
    font.setPixelSize(static_cast<int>(kLayoutPixelSize));
    font.setWeight(QFont::DemiBold);
    font.setHintingPreference(QFont::PreferNoHinting);
    const QFontMetricsF metrics(font);
    // The metrics measure at 96 pixels, so the box has to be turned into the same units: 285 /
    // 0.167 is about 1710 for a page 500 wide. Eliding by the unscaled width would cut the text
    // far too early.
    const double width = box.width() / scale;
    const QString text = metrics.elidedText(QStringLiteral("Service Overview"), Qt::ElideRight, width);
    painter.save();
    painter.translate(box.topLeft());
    painter.scale(scale, scale);
    painter.setFont(font);
    painter.setPen(argb(0xFF332B24));
    painter.drawText(QRectF(0, 0, width, box.height() / scale), Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine,
                     text);
    painter.restore();
}

bool hasHeadingObject(const OrderedJson &items)
{
    for (const OrderedJson &item : items) {
        if (isTextObject(item) && isExactly(item, "role", roles::kServiceStoryHeading))
            return true;
    }
    return false;
}

const OrderedJson &itemsOf(const OrderedJson &design)
{
    // Static, because the function returns a reference that must stay valid after the return.
    static const OrderedJson empty = OrderedJson::array();
    if (!design.is_object())
        return empty;
    const auto found = design.find("items");
    return found != design.end() && found->is_array() ? *found : empty;
}

} // namespace

// Gives the rectangle in which to draw the whole picture so that it covers the area, relative to
// the area's top-left corner. The rectangle may reach past the area, and the caller has to clip.
// An empty picture or area gives the area itself.
QRectF coverCropRect(const QSize &picture, const QSizeF &area, double zoom, double cropX, double cropY,
                     std::optional<QPointF> focus)
{
    if (picture.isEmpty() || area.isEmpty())
        return QRectF(QPointF(0, 0), area);
    const double z = clamped(zoom, 1.0, 3.0);
    // The share of the area by which the zoomed picture overhangs on each side of its tighter
    // direction: 0 at zoom 1, 0.5 at zoom 2. Limiting the shift to it keeps an empty strip from
    // appearing, and means the crop shift has no effect at zoom 1.
    const double m = (z - 1) / 2;
    const double dx = clamped(cropX, -m, m) * area.width();
    const double dy = clamped(cropY, -m, m) * area.height();
    // The larger ratio covers both directions. A 400 by 200 picture in a 100 by 100 area at zoom 2
    // gives max(0.25, 0.5) * 2 = 1, so it is drawn 400 by 200 and, centred, starts at (-150, -50).
    // A cropX of 0.5 moves that to -100.
    const double cover = std::max(area.width() / picture.width(), area.height() / picture.height()) * z;
    const QSizeF drawn(picture.width() * cover, picture.height() * cover);
    if (!focus)
        return QRectF(QPointF((area.width() - drawn.width()) / 2 + dx, (area.height() - drawn.height()) / 2 + dy),
                      drawn);
    // The focal point on the centre, then the shift, the picture always covering the area.
    const auto along = [](double frame, double length, double point, double shift) {
        // The focus is a fraction of the picture's side. A value that is not finite counts as the
        // middle.
        const double fraction = std::isfinite(point) ? std::clamp(point, 0.0, 1.0) : 0.5;
        // With a frame of 100 and a length of 400, a focus at 0.25 starts the picture at 50 - 100
        // = -50. A focus at 0.05 would start it at 30 and leave a gap, so it is held at 0. The
        // inner min keeps the limits in order should rounding make the length fall just short of
        // the frame.
        return std::clamp(frame / 2 - fraction * length + shift, std::min(frame - length, 0.0), 0.0);
    };
    return QRectF(QPointF(along(area.width(), drawn.width(), focus->x(), dx),
                          along(area.height(), drawn.height(), focus->y(), dy)),
                  drawn);
}

void paintDesignedPage(QPainter &painter, const QRectF &box, const OrderedJson &design,
                       const DesignedPageOptions &options)
{
    const QSizeF page = box.size();
    const double W = page.width();
    const double H = page.height();
    // Later steps divide by the scale that comes from this width, so an empty or non-finite page
    // is turned away at once.
    if (W <= 0 || H <= 0 || !std::isfinite(W) || !std::isfinite(H))
        return;
    const bool artwork = hasArtwork(design);
    const QString texture = textValue(design, "texture", defaults::kTexture);
    const bool textured = texture != QLatin1String("plain");
    painter.save();
    // The clip comes before the move because box is given in the caller's coordinates.
    painter.setClipRect(box, Qt::IntersectClip);
    painter.translate(box.topLeft());
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);

    // On a design page the opaque paper and its artwork go in first, below everything else. Any
    // other page lays them over the underlying content further down.
    if (options.isDesignPage) {
        painter.fillRect(QRectF(QPointF(0, 0), page), paperColor(textValue(design, "paper", defaults::kPaper)));
        if (artwork)
            paintArtworkLayer(painter, design, page);
        else if (textured)
            paintPaperTexture(painter, texture, page);
    }
    if (isMilitaryContinuation(design))
        paintMilitaryContinuation(painter, page);
    if (options.underlying) {
        // The caller's function may change the pen, clip or transform; save and restore keep that
        // from reaching the objects.
        painter.save();
        options.underlying(painter, page);
        painter.restore();
    }
    // Here the underlying content is already drawn, so the texture is laid on top at 0.18 to leave
    // it readable. Artwork uses the design's own opacity.
    if (!options.isDesignPage) {
        if (artwork)
            paintArtworkLayer(painter, design, page);
        else if (textured)
            paintAtOpacity(painter, page, 0.18, [&](QPainter &p) { paintPaperTexture(p, texture, page); });
    }
    // Theme details are left out on pages with artwork. hasValue is asked before at(), which
    // throws for a missing key.
    if (!artwork && hasValue(design, "visualTheme") && design.at("visualTheme").is_string())
        paintEditorialDetails(painter, textValue(design, "visualTheme"), page);

    // The objects of a page narrower than the width font sizes are measured against are laid
    // out at that width and scaled down: the lower limit of 8 pixels would otherwise draw a
    // preview's texts (a gallery tile, a thumbnail) far larger than the page's, piled over the
    // photos and each other, where the page should look the same at every size.
    const double factor = std::min(1.0, W / kReferencePageWidth);
    // For a page at half the reference width the factor is 0.5: the objects are laid out on the
    // full reference width and drawn at half size. A wider page has factor 1 and is laid out at
    // its own size.
    const QSizeF laidOut = page / factor;
    painter.scale(factor, factor);
    const OrderedJson &items = itemsOf(design);
    for (const OrderedJson &item : items) {
        if (!item.is_object())
            continue;
        // No value means that the object is not to be drawn on this kind of page.
        const std::optional<OrderedJson> shown = adjustedObject(design, item);
        if (!shown)
            continue;
        const QRectF objectRect = objectBox(*shown, laidOut.width(), laidOut.height());
        // Each object starts from the page's origin and clip, so one object's rotation or outline
        // does not carry over to the next.
        painter.save();
        painter.translate(objectRect.topLeft());
        paintDesignObject(painter, *shown, objectRect.size(), laidOut.width(), options.photos, options.faceFocus);
        painter.restore();
    }
    // The painter still carries the factor, so the heading is measured on laidOut and not on page.
    if (isPortraitSignature(design) && !hasHeadingObject(items))
        paintFallbackHeading(painter, laidOut);
    painter.restore();
}

QImage renderDesignedPage(const OrderedJson &design, const QSize &size, const DesignedPageOptions &options)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined memory. Without the fill, parts of the page that are not
    // painted would show noise.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paintDesignedPage(painter, QRectF(QPointF(0, 0), QSizeF(size)), design, options);
    return image;
}

double designedPageAspect(const OrderedJson &design)
{
    return formatAspect(design);
}

// Returns the object as it is to be drawn: itself, an altered copy, or nothing. The design is
// never written to, so these changes exist on the drawn page and not in the stored data. Objects
// that are no text pass unchanged, and position rules apply to two kinds of design alone.
std::optional<OrderedJson> adjustedObject(const OrderedJson &design, const OrderedJson &object)
{
    if (!object.is_object())
        return std::nullopt;
    if (!isTextObject(object))
        return object;
    const bool portrait = isPortraitSignature(design);
    const bool continuation = isMilitaryContinuation(design);
    if (portrait && !isExactly(object, "role", roles::kServiceStoryHeading)) {
        // A missing y reads as -1 and falls outside the band. A plain "Service Story" text at 0.68
        // is dropped, as it lies where the page's heading goes; the same text at 0.5 stays.
        const double y = numberValue(object, "y", -1);
        if (textValue(object, "text").trimmed() == QLatin1String("Service Story") && y >= 0.64 && y < 0.73)
            return std::nullopt;
    }
    OrderedJson copy = object;
    if (continuation) {
        // Matches when the whole text is "StoryService" five or more times in a row, with or
        // without spaces. Four times, or any other word among them, leaves the text alone.
        static const QRegularExpression filler(QStringLiteral("^(?:\\s*StoryService\\s*){5,}$"));
        if (filler.match(textValue(copy, "text")).hasMatch())
            copy["text"] = "Continue the service story here.";
    }
    if (portrait) {
        const double y = numberValue(copy, "y", -1);
        const bool storyBody = isExactly(copy, "role", roles::kServiceStoryBody);
        // A text without a role is taken for the overview by its place and size: y from 0.715 to
        // below 0.82 and a font size of at most 13. A missing font size reads as 0 and qualifies.
        const bool shortOverview = !hasValue(copy, "role") && y >= 0.715 && y < 0.82
                                   && numberValue(copy, "fontSize", 0) <= 13;
        if (storyBody || shortOverview) {
            // The role is what makes hasBodyRole true, so from here on the text is wrapped and
            // clipped in its box and not shrunk to fit.
            copy["role"] = roles::kServiceOverviewBody;
            if (!hasValue(copy, "align"))
                copy["align"] = "left";
        }
    }
    // A text other than the heading takes the body's fixed place, size and alignment, whatever the
    // design stores. The box reaches from 0.11 to 0.89 across and from 0.265 to 0.905 down. This
    // runs last, so it overrides a role set above.
    if (continuation && !isExactly(copy, "role", roles::kContinuationStoryHeading)) {
        copy["role"] = roles::kContinuationStoryBody;
        copy["align"] = "left";
        copy["fontSize"] = 12;
        copy["x"] = 0.11;
        copy["y"] = 0.265;
        copy["w"] = 0.78;
        copy["h"] = 0.64;
    }
    return copy;
}

// The height in pixels that the text needs when wrapped at its box's width less 12. paintText does
// not wrap ordinary texts, so this can be more than the drawn lines take.
double textHeight(const OrderedJson &object, double pageWidth)
{
    const double w = numberValue(object, "w", defaults::kW);
    // The wrap width is kept at 1 or more, because layOut reads 0 or less as "no limit".
    const TextBlock block = layOut(textValue(object, "text"), ordinaryStyle(object), fontPixelSize(object, pageWidth),
                                   std::max(1.0, w * pageWidth - 12));
    return block.size.height() * block.scale;
}

// Photos and body texts keep their stored height. An ordinary text gets a taller box when its
// wrapped text needs one, and the box grows downwards.
double itemHeight(const OrderedJson &object, double pageWidth, double pageHeight)
{
    const double base = numberValue(object, "h", defaults::kH) * pageHeight;
    if (!isTextObject(object) || hasBodyRole(object))
        return base;
    const double t = textHeight(object, pageWidth);
    const double y = numberValue(object, "y", defaults::kY);
    // The box stops at the page's bottom edge. On a page 800 high, a stored 40 with text of 60
    // grows to 74; at y 0.95 just 40 are left below, so it stays at 40.
    return std::min(std::max(base, t + 14), std::max(1.0, pageHeight - y * pageHeight));
}

// Turns the stored fractions into page units. The height may be more than the stored h, since it
// comes from itemHeight, so code that needs the drawn box should ask here.
QRectF objectBox(const OrderedJson &object, double pageWidth, double pageHeight)
{
    return QRectF(numberValue(object, "x", defaults::kX) * pageWidth,
                  numberValue(object, "y", defaults::kY) * pageHeight,
                  numberValue(object, "w", defaults::kW) * pageWidth, itemHeight(object, pageWidth, pageHeight));
}

// The space left for photo or text inside the frame. A gold border takes 5 and the margin 3, so 8
// go on each side. In a box smaller than its frame the area is empty and not negative.
QRectF objectContentArea(const OrderedJson &object, const QSizeF &box)
{
    const FrameStyle style = frameStyle(object, isPhotoKind(object));
    const double inset = style.borderWidth + style.margin;
    return QRectF(inset, inset, std::max(0.0, box.width() - 2 * inset), std::max(0.0, box.height() - 2 * inset));
}

// Draws one object in a box whose top-left corner is the painter's origin. The order matters:
// rotation first so that all parts turn together, then shadow, clip, background and content, with
// the border line last, over the content's edge.
void paintDesignObject(QPainter &painter, const OrderedJson &object, const QSizeF &box, double pageWidth,
                       const DesignPhotoProvider &photos, const DesignFaceFocus &faceFocus)
{
    if (!object.is_object() || box.width() <= 0 || box.height() <= 0)
        return;
    const bool photo = isPhotoKind(object);
    const FrameStyle style = frameStyle(object, photo);
    const QRectF area = objectContentArea(object, box);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const double rotation = numberValue(object, "rotation", defaults::kRotation);
    // QPainter turns about its origin, so the origin is moved to the box's centre and back again.
    // The angle is in degrees, clockwise.
    if (rotation != 0 && std::isfinite(rotation)) {
        const QPointF centre(box.width() / 2, box.height() / 2);
        painter.translate(centre);
        painter.rotate(rotation);
        painter.translate(-centre);
    }
    // Drawn before the clip is set, because the shadow lies mostly outside the outline and would
    // be cut away.
    if (style.shadow)
        paintShadow(painter, box);
    const QPainterPath outline = roundedOutline(box, style.radius);
    painter.setClipPath(outline, Qt::IntersectClip);
    if (style.whiteBackground)
        painter.fillPath(outline, Qt::white);
    if (photo) {
        const bool chamfer = isExactly(object, "photoOpeningShape", "chamfer");
        painter.save();
        // The cut-corner shape is added to the rounded clip, and the photo shows where both allow
        // it. The inner save and restore drop the cut again before the border is drawn.
        if (chamfer) {
            const QPainterPath cut = chamferOutline(area.size(), numberValue(object, "cornerCut", defaults::kCornerCut))
                                         .translated(area.topLeft());
            painter.setClipPath(cut, Qt::IntersectClip);
        }
        paintPhoto(painter, object, area, photos, faceFocus);
        painter.restore();
        // The overlay is made of plain rectangles that would not follow cut corners, so it is left
        // out for a chamfered photo.
        if (!chamfer && boolValue(object, "frameOverlay", defaults::kFrameOverlay))
            paintFrameOverlay(painter, object, area);
    } else {
        painter.save();
        painter.translate(area.topLeft());
        paintText(painter, object, area.size(), pageWidth);
        painter.restore();
    }
    if (style.borderWidth > 0) {
        // The border line lies inside the box, along its rounded outline.
        const double half = style.borderWidth / 2;
        const QRectF line(half, half, box.width() - style.borderWidth, box.height() - style.borderWidth);
        if (line.width() > 0 && line.height() > 0) {
            // The middle of the line runs half its width inside the box, so its corner radius is
            // smaller by the same amount. Radius 1 with a width of 5 would be negative and becomes
            // 0, a square corner.
            const double r = std::max(0.0, std::min(style.radius, std::min(box.width(), box.height()) / 2) - half);
            painter.setPen(QPen(style.border, style.borderWidth));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(line, r, r);
        }
    }
    painter.restore();
}

void paintArtworkLayer(QPainter &painter, const OrderedJson &design, const QSizeF &page)
{
    const QString path = textValue(design, "artwork");
    if (path.isEmpty() || page.width() <= 0 || page.height() <= 0)
        return;
    // Stored values are held in range: brightness between half and one and a half, opacity and
    // softening between 0 and 1.
    const double a = clamped(numberValue(design, "artworkOpacity", defaults::kArtworkOpacity), 0.0, 1.0);
    const double b = clamped(numberValue(design, "artworkBrightness", defaults::kArtworkBrightness), 0.5, 1.5);
    const double v = clamped(numberValue(design, "artworkSoften", defaults::kArtworkSoften), 0.0, 1.0);
    if (a <= 0)
        return;
    if (a < 1 && v <= 0) {
        // The image alone: its own opacity is the layer's.
        painter.save();
        painter.setOpacity(painter.opacity() * a);
        paintArtworkContent(painter, path, b, 0, page);
        painter.restore();
        return;
    }
    // With softening, the white veil lies over the artwork. Both are joined in one layer first, as
    // fading them one by one would let the page show through in a different mix.
    paintAtOpacity(painter, page, a, [&](QPainter &p) { paintArtworkContent(p, path, b, v, page); });
}

int textAlignment(const OrderedJson &object)
{
    const QString align = textValue(object, "align");
    if (align == QLatin1String("left"))
        return -1;
    if (align == QLatin1String("right"))
        return 1;
    if (align == QLatin1String("center"))
        return 0;
    // An absent or unknown word leaves the choice to the role: body texts start at the left,
    // others are centred.
    return hasBodyRole(object) ? -1 : 0;
}

// Returns -1, 0 or 1 as placed expects them; any word other than "top" and "bottom" centres.
int verticalBoxAlignment(const OrderedJson &object)
{
    const QString align = textValue(object, "verticalAlign", defaults::kVerticalAlign);
    if (align == QLatin1String("top"))
        return -1;
    if (align == QLatin1String("bottom"))
        return 1;
    return 0;
}

} // namespace page_designs
