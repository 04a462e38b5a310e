/*
 * Lays out and draws a page of one picture and its text under a heading. paint loads the picture
 * first, because whether there is one decides the arrangement; layout then turns the page and area
 * into rectangles, and paint fills them from the shadow upwards. Both use the same style
 * functions, so the heights measured for the title and subtitle belong to the fonts they are drawn
 * with. Both also read the page's JSON through metadata, and the layout is worked out afresh on
 * each paint.
 */
#include "book_pages/material_page.h"

#include "core/json.h"

#include <QFileInfo>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace material_page {

namespace {

constexpr qreal kInset = 42;
constexpr qreal kIconSize = 22;
constexpr QRgb kKindColor = 0xFF8B6B2E;
constexpr QRgb kBorder = 0xFFC9A65A;
constexpr QRgb kTitleColor = 0xFF2D2A24;
constexpr QRgb kSubtitleColor = 0xFF675B49;
constexpr QRgb kTextColor = 0xFF3D382F;

// layout takes the height of the label row from this font and paint draws with it, so a change
// here moves everything below the row.
VeyraBookTheme::TextStyle labelStyle()
{
    VeyraBookTheme::TextStyle style = VeyraBookTheme::applicationText(13, 800);
    style.font.setLetterSpacing(QFont::AbsoluteSpacing, 2);
    style.color = QColor::fromRgba(kKindColor);
    return style;
}

VeyraBookTheme::TextStyle titleStyle()
{
    VeyraBookTheme::TextStyle style = VeyraBookTheme::applicationText(34, 900);
    style.color = QColor::fromRgba(kTitleColor);
    return style;
}

VeyraBookTheme::TextStyle subtitleStyle()
{
    VeyraBookTheme::TextStyle style = VeyraBookTheme::applicationText(17);
    style.font.setItalic(true);
    style.color = QColor::fromRgba(kSubtitleColor);
    return style;
}

VeyraBookTheme::TextStyle textStyle()
{
    VeyraBookTheme::TextStyle style = VeyraBookTheme::applicationText(17);
    style.color = QColor::fromRgba(kTextColor);
    // paint multiplies this by the font's pixel size to count the lines that fit, so the two must
    // stay in step.
    style.lineHeight = 1.6;
    return style;
}

// Strings come back without quotes and null as empty text. Other values come back as their JSON
// text, so a stored number 12 reads as "12" rather than being lost.
QString textOf(const OrderedJson &value)
{
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    if (value.is_null())
        return {};
    return QString::fromStdString(value.dump());
}

// Outline icons of the three kinds in a square of side size at its top left.
void drawKindIcon(QPainter &painter, const QRectF &square, Kind kind)
{
    painter.save();
    // A twelfth of the side, about 1.8 at the usual 22, and never thinner than 1 so that small
    // icons stay visible.
    QPen pen(QColor::fromRgba(kKindColor), std::max<qreal>(1.0, square.width() / 12.0));
    pen.setJoinStyle(Qt::RoundJoin);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    const qreal s = square.width();
    // Maps fractions of the square to painter coordinates, with 0, 0 at the top left. The width
    // scales both axes, so the rectangle has to be square.
    const auto at = [&](qreal x, qreal y) { return QPointF(square.left() + x * s, square.top() + y * s); };
    QPainterPath path;
    switch (kind) {
    case Kind::story: // an open book
        path.moveTo(at(0.5, 0.28));
        path.cubicTo(at(0.38, 0.2), at(0.2, 0.18), at(0.08, 0.22));
        path.lineTo(at(0.08, 0.8));
        path.cubicTo(at(0.2, 0.76), at(0.38, 0.78), at(0.5, 0.86));
        path.cubicTo(at(0.62, 0.78), at(0.8, 0.76), at(0.92, 0.8));
        path.lineTo(at(0.92, 0.22));
        path.cubicTo(at(0.8, 0.18), at(0.62, 0.2), at(0.5, 0.28));
        // The outline has come back to the top of the spine; this last stroke draws the spine
        // itself.
        path.lineTo(at(0.5, 0.86));
        break;
    case Kind::document: // a page of text with a folded corner
        path.moveTo(at(0.2, 0.08));
        path.lineTo(at(0.62, 0.08));
        path.lineTo(at(0.8, 0.26));
        path.lineTo(at(0.8, 0.92));
        path.lineTo(at(0.2, 0.92));
        path.closeSubpath();
        // A new subpath, so the fold is drawn inside the closed outline without a stroke joining
        // the two.
        path.moveTo(at(0.62, 0.08));
        path.lineTo(at(0.62, 0.26));
        path.lineTo(at(0.8, 0.26));
        for (const qreal y : {0.44, 0.58, 0.72}) {
            path.moveTo(at(0.32, y));
            path.lineTo(at(0.68, y));
        }
        break;
    case Kind::feature: // a museum: pediment, columns, base
        path.moveTo(at(0.08, 0.36));
        path.lineTo(at(0.5, 0.1));
        path.lineTo(at(0.92, 0.36));
        path.closeSubpath();
        for (const qreal x : {0.22, 0.4, 0.6, 0.78}) {
            path.moveTo(at(x, 0.44));
            path.lineTo(at(x, 0.76));
        }
        path.moveTo(at(0.1, 0.84));
        path.lineTo(at(0.9, 0.84));
        path.moveTo(at(0.06, 0.92));
        path.lineTo(at(0.94, 0.92));
        break;
    }
    painter.drawPath(path);
    painter.restore();
}

// The box's shadow: 0x22000000, 5 units down, blurred over 12 units, approximated by
// rings of falling opacity.
void drawShadow(QPainter &painter, const QRectF &box)
{
    painter.save();
    painter.setPen(Qt::NoPen);
    constexpr int kRings = 6;
    for (int i = kRings; i >= 1; --i) {
        // The rings reach 6, 5, 4, 3, 2 and 1 units beyond the box, largest first. Each has alpha
        // 34 / 6 = 5 in whole numbers, and they add up where they overlap: about 29 of 255 under
        // the box, fading to 5 at the rim.
        const qreal spread = 12.0 * i / kRings;
        QColor color(0, 0, 0, std::max(1, 0x22 / kRings));
        painter.setBrush(color);
        painter.drawRoundedRect(box.translated(0, 5).adjusted(-spread / 2, -spread / 2, spread / 2, spread / 2),
                                spread / 2, spread / 2);
    }
    painter.restore();
}

void drawRoundedImage(QPainter &painter, const QRectF &frame, const QImage &image, qreal radius)
{
    if (image.isNull() || frame.isEmpty())
        return;
    const QRectF target = book_painting::fittedRect(image.size(), frame);
    painter.save();
    QPainterPath clip;
    // The clip follows the fitted picture and not the frame, so the rounded corners fall on the
    // picture itself.
    clip.addRoundedRect(target, radius, radius);
    painter.setClipPath(clip);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, image);
    painter.restore();
}

} // namespace

Kind kindOf(const QString &pageType)
{
    if (pageType == QLatin1String(VeyraBookPage::kStoryPage))
        return Kind::story;
    if (pageType == QLatin1String(VeyraBookPage::kDocumentPage))
        return Kind::document;
    return Kind::feature;
}

QString kindLabel(const QString &pageType)
{
    switch (kindOf(pageType)) {
    case Kind::story:
        return QStringLiteral("FAMILY STORY");
    case Kind::document:
        return QStringLiteral("ARCHIVE DOCUMENT");
    case Kind::feature:
        // The feature label is returned after the switch, so the function ends in a return
        // whatever the value.
        break;
    }
    return QStringLiteral("KELDMARK FEATURE");
}

// The keys are stored in pages and compared as literals in arrangement(), so renaming one here
// needs the same change there. "classic" is not compared: it is what remains when the other two do
// not match.
const std::array<Choice, 3> &designs()
{
    static const std::array<Choice, 3> table{
        {{"classic", "Classic"}, {"feature", "Photo Feature"}, {"narrative", "Narrative"}}};
    return table;
}

// paperColor() compares "parchment" and "clean" by the same spelling; "ivory" is reached as its
// fallback. The table is built once and the reference stays valid.
const std::array<Choice, 3> &papers()
{
    static const std::array<Choice, 3> table{{{"ivory", "Warm Ivory"}, {"parchment", "Parchment"}, {"clean", "Clean"}}};
    return table;
}

Metadata metadata(const QString &layoutJson)
{
    Metadata result;
    // Nested past what any page writes, the body's text would recurse once per level.
    if (json::nestsDeeperThan(layoutJson.toStdString(), json::kMaxOutsideNesting))
        return result;
    const std::optional<OrderedJson> parsed = json::parseOrdered(layoutJson);
    if (!parsed || !parsed->is_object())
        return result;
    if (const auto it = parsed->find("body"); it != parsed->end())
        result.body = textOf(*it).trimmed();
    // A null key is passed over so that the default stays; textOf would turn it into empty text.
    // Keys are not trimmed, so one with a stray space matches no design.
    if (const auto it = parsed->find("designKey"); it != parsed->end() && !it->is_null())
        result.designKey = textOf(*it);
    if (const auto it = parsed->find("paperKey"); it != parsed->end() && !it->is_null())
        result.paperKey = textOf(*it);
    return result;
}

QColor paperColor(const QString &paperKey)
{
    if (paperKey == QLatin1String("parchment"))
        return QColor::fromRgba(kParchmentPaper);
    if (paperKey == QLatin1String("clean"))
        return QColor::fromRgba(kCleanPaper);
    return QColor::fromRgba(kIvoryPaper);
}

Arrangement arrangement(const QString &pageType, const QString &designKey, bool imagePresent)
{
    const bool document = kindOf(pageType) == Kind::document;
    // The order of the tests matters. A feature design without an image falls through to textAlone
    // at the end, while a narrative stays textThenImage even without one, and layout then gives
    // its text the whole content.
    if (designKey == QLatin1String("feature") && imagePresent)
        return document ? Arrangement::imageAlone : Arrangement::imageAboveText;
    if (designKey == QLatin1String("narrative"))
        return Arrangement::textThenImage;
    return imagePresent ? Arrangement::imageBesideText : Arrangement::textAlone;
}

QString shownTitle(const QString &title)
{
    // Only a title of no characters is replaced; one made of spaces is shown as stored.
    return title.isEmpty() ? QStringLiteral("Untitled Page") : title;
}

QString textBlock(const QString &pageType, const QString &body)
{
    if (!body.isEmpty())
        return body;
    if (kindOf(pageType) == Kind::document)
        return QStringLiteral("This archival document is preserved as part of the family record.");
    return QStringLiteral("Add text to tell the story behind this material.");
}

// Runs a cursor y down the page: each part of the heading is placed at y and pushes it on, and
// what is left becomes the content, which the arrangement divides. Nothing is drawn here, so the
// result can be used without a painter.
Layout layout(const VeyraBookPage &page, const QRectF &area, bool imagePresent)
{
    Layout l;
    const Metadata meta = metadata(page.collagePhotoLayoutJson);
    l.arrangement = arrangement(page.pageType, meta.designKey, imagePresent);
    l.box = area;
    l.inner = area.adjusted(kInset, kInset, -kInset, -kInset);
    // An area under 84 units wide leaves a negative inner width; zero keeps the measuring and the
    // parts below from receiving it.
    const qreal width = std::max<qreal>(0, l.inner.width());
    qreal y = l.inner.top();

    const VeyraBookTheme::TextStyle label = labelStyle();
    const qreal labelHeight = QFontMetricsF(label.font).height();
    // The row is as high as the taller of icon and label, and the other is centred in it: a label
    // 16 high beside the 22 icon starts 3 units lower.
    const qreal rowHeight = std::max(kIconSize, labelHeight);
    l.icon = QRectF(l.inner.left(), y + (rowHeight - kIconSize) / 2, kIconSize, kIconSize);
    l.label = QRectF(l.inner.left() + kIconSize + 10, y + (rowHeight - labelHeight) / 2,
                     std::max<qreal>(0, width - kIconSize - 10), labelHeight);
    y += rowHeight + 16;

    // Measured at the full width, so a long title that wraps makes its rectangle taller and moves
    // all that follows down.
    const book_painting::TextBlock title = book_painting::measureText(shownTitle(page.collageTitle), titleStyle(),
                                                                      width);
    l.title = QRectF(l.inner.left(), y, width, title.size.height());
    y = l.title.bottom();
    // Trimming only decides whether there is a subtitle; the stored text is what is measured and
    // drawn. Without one the rectangle stays empty, which paint tests, and the gap of 8 is not
    // added.
    if (!page.collageSubtitle.trimmed().isEmpty()) {
        y += 8;
        const book_painting::TextBlock subtitle = book_painting::measureText(page.collageSubtitle, subtitleStyle(),
                                                                             width);
        l.subtitle = QRectF(l.inner.left(), y, width, subtitle.size.height());
        y = l.subtitle.bottom();
    }
    y += 24;
    l.rule = QRectF(l.inner.left(), y, width, 1);
    // The rule's own thickness, then the gap above the content.
    y += 1 + 28;
    // A heading taller than the page leaves a content height of zero, not a negative one.
    l.content = QRectF(l.inner.left(), y, width, std::max<qreal>(0, l.inner.bottom() - y));

    const QRectF &c = l.content;
    switch (l.arrangement) {
    case Arrangement::imageAlone:
        l.image = c;
        break;
    case Arrangement::imageAboveText: {
        // The gap of 22 is taken off before dividing: a height of 472 gives parts of 50, so the
        // image is 300 high and the text 150.
        const qreal part = std::max<qreal>(0, c.height() - 22) / 9;
        l.image = QRectF(c.left(), c.top(), c.width(), part * 6);
        l.text = QRectF(c.left(), l.image.bottom() + 22, c.width(), part * 3);
        break;
    }
    case Arrangement::textThenImage:
        if (imagePresent) {
            // A width of 728 less the gap of 28 gives parts of 70: 420 for the text, 280 for the
            // image.
            const qreal part = std::max<qreal>(0, c.width() - 28) / 10;
            l.text = QRectF(c.left(), c.top(), part * 6, c.height());
            l.image = QRectF(l.text.right() + 28, c.top(), part * 4, c.height());
        } else {
            l.text = c;
        }
        break;
    case Arrangement::imageBesideText: {
        // A width of 480 less the gap of 30 gives parts of 50: 250 for the image, 200 for the
        // text.
        const qreal part = std::max<qreal>(0, c.width() - 30) / 9;
        l.image = QRectF(c.left(), c.top(), part * 5, c.height());
        l.text = QRectF(l.image.right() + 30, c.top(), part * 4, c.height());
        break;
    }
    case Arrangement::textAlone:
        l.text = c;
        break;
    }
    return l;
}

void paint(QPainter &painter, const QRectF &area, const VeyraBookPage &page, const book_painting::PhotoLoader &loader)
{
    if (area.width() <= 0 || area.height() <= 0)
        return;
    QImage image;
    // The loader is tested as well, because an empty one cannot be called. It is given the whole
    // area's size, since the image's frame is not known until the layout is made.
    if (book_painting::photoFileExists(page.heroPhotoPath) && loader)
        image = loader(page.heroPhotoPath.trimmed(), area.size().toSize());
    // A file that exists but gives a null image counts as no image, so the text takes its room.
    const Layout l = layout(page, area, !image.isNull());
    const Metadata meta = metadata(page.collagePhotoLayoutJson);

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Drawn first, so that the paper covers all of the shadow but its rim.
    drawShadow(painter, l.box);
    painter.setPen(QPen(QColor::fromRgba(kBorder), 1.1));
    painter.setBrush(paperColor(meta.paperKey));
    painter.drawRect(l.box);

    drawKindIcon(painter, l.icon, kindOf(page.pageType));
    // Held to one line, because the label's rectangle is one line high.
    book_painting::drawText(painter, l.label, kindLabel(page.pageType), labelStyle(), Qt::AlignLeft, 1);
    book_painting::drawText(painter, l.title, shownTitle(page.collageTitle), titleStyle(), Qt::AlignLeft);
    if (!l.subtitle.isEmpty())
        book_painting::drawText(painter, l.subtitle, page.collageSubtitle, subtitleStyle(), Qt::AlignLeft);
    painter.fillRect(l.rule, QColor::fromRgba(kBorder));

    // arrangement() gives imageAlone only when an image is present, so the image is not null here.
    // This picture is drawn with square corners; the others go through drawRoundedImage.
    if (l.arrangement == Arrangement::imageAlone) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(book_painting::fittedRect(image.size(), l.image), image);
    } else if (!l.image.isEmpty()) {
        // Top centre within the image's frame (the fitted picture at the frame's top).
        QRectF target = book_painting::fittedRect(image.size(), l.image);
        // Beside text the picture moves up to start level with the first line. Above text it stays
        // where fittedRect puts it in the frame.
        if (l.arrangement != Arrangement::imageAboveText)
            target.moveTop(l.image.top());
        drawRoundedImage(painter, target, image, 4);
    }
    if (!l.text.isEmpty()) {
        // What fits of the text; the reader's pages do not scroll.
        const VeyraBookTheme::TextStyle style = textStyle();
        // With a pixel size of 17 and line height 1.6 a line takes 27.2 units, so a height of 100
        // holds 3 lines. At least one is asked for even when the space is shorter, and the clip
        // below then cuts it off.
        const int lines = std::max(1, int(std::floor(l.text.height() / (style.font.pixelSize() * style.lineHeight))));
        painter.save();
        painter.setClipRect(l.text);
        book_painting::drawText(painter, l.text, textBlock(page.pageType, meta.body), style, Qt::AlignLeft, lines);
        painter.restore();
    }
    painter.restore();
}

// Judges by the path's text alone and does not open the file. The last dot is sought in the whole
// path, so for "a.b/c" the extension is "b/c", which is not accepted.
bool isDocumentImage(const QString &path)
{
    const QString lower = path.toLower();
    const qsizetype dot = lower.lastIndexOf(QLatin1Char('.'));
    const QString extension = dot < 0 ? lower : lower.mid(dot + 1);
    static const QStringList accepted{QStringLiteral("jpg"),  QStringLiteral("jpeg"), QStringLiteral("png"),
                                      QStringLiteral("webp"), QStringLiteral("bmp"),  QStringLiteral("gif")};
    return accepted.contains(extension);
}

QString draftTitle(const QString &path)
{
    // The platform's own separators: a Linux path gives its file name as well as a Windows one.
    const QString name = QFileInfo(path).fileName();
    // A path that ends in a separator has no file name, so the path itself becomes the title.
    return name.isEmpty() ? path : name;
}

} // namespace material_page
