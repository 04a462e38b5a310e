/*
 * Numbers a person's ancestors into slots, turns them into plain radii, lines and texts, and
 * paints those on a book page. readAncestors loads the relations and persons and hands them to
 * walkAncestors, whose nodes then feed both pageTitle and chartDrawing. paint puts down the
 * decoration and headings and gives the height left over to paintChart, which gets its layout from
 * chartDrawing and strokes it. Nothing is kept between calls, so the node list and the generation
 * count travel together as arguments.
 */
#include "book_pages/ancestry_fan_page.h"

#include "book_pages/book_page_painting.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <functional>

VeyraBookPage FanChartPageResult::appliedTo(VeyraBookPage page) const
{
    page.personId = personId;
    page.generationCount = generations;
    return page;
}

namespace ancestry_fan {

QList<FanAncestorNode> walkAncestors(const BookFamilySnapshot &tree, qint64 startPersonId, int generations)
{
    QList<FanAncestorNode> nodes;
    QSet<qint64> visited;
    std::function<void(qint64, int, int)> walk = [&](qint64 id, int g, int p) {
        // Holds back only the first call when generations is below 1; the deeper calls are stopped
        // by the check after the append.
        if (g >= generations)
            return;
        // Ends the walk on a repeated ancestor, and also on a loop in the parent relations, which
        // would otherwise recurse until the generation limit.
        if (visited.contains(id))
            return;
        visited.insert(id);
        const FamilyPerson *person = tree.person(id);
        if (!person)
            return;
        nodes.append({*person, g, p});
        // The outermost generation is placed without asking for its parents: with 4 generations, a
        // node at g = 3 ends its branch here.
        if (g + 1 >= generations)
            return;
        for (const BookFamilySnapshot::Parent &parent : tree.parentsOf(id)) {
            const bool mother = parent.role.toLower().contains(QLatin1String("mother"));
            // For the starting person's mother (p = 1), her father gets slot 2 and her mother slot
            // 3 of generation 2.
            walk(parent.id, g + 1, mother ? 2 * p + 1 : 2 * p);
        }
    };
    walk(startPersonId, 0, 0);
    return nodes;
}

QList<FanAncestorNode> readAncestors(SqlExecutor &db, qint64 startPersonId, int generations)
{
    // Returns before any database read, and keeps generations - 1 below from going negative.
    if (generations < 1)
        return {};
    BookFamilySnapshot tree = BookFamilySnapshot::readRelations(db);
    // The starting person counts as generation 0, so 4 generations reach 3 steps up.
    tree.readPeople(db, tree.ancestorIds(startPersonId, generations - 1));
    return walkAncestors(tree, startPersonId, generations);
}

QString pageTitle(const QList<FanAncestorNode> &ancestors)
{
    for (const FanAncestorNode &node : ancestors)
        if (node.generation == 0)
            return node.person.displayName() + QStringLiteral(" — Ancestry");
    return QStringLiteral("Ancestry Fan Chart");
}

QString generationsLine(int generations)
{
    return QStringLiteral("%1 generations").arg(generations);
}

QString knownPeopleLine(int count)
{
    return QStringLiteral("%1 known people will appear on this chart.").arg(count);
}

FanChartDrawing chartDrawing(const QSizeF &area, const QList<FanAncestorNode> &ancestors, int generations)
{
    namespace g = fan_chart_geometry;
    FanChartDrawing drawing;
    drawing.fan = g::bookFan(area, generations);
    // An empty fan leaves every list empty; paintChart sees this through isEmpty() and draws
    // nothing.
    if (drawing.fan.empty)
        return drawing;
    const g::BookFan &fan = drawing.fan;
    const qreal w = fan.ringWidth;
    for (int i = 1; i <= generations; ++i)
        drawing.ringRadii.append(i * w);
    for (int i = 1; i < generations; ++i) {
        // Generation i has 2^i sectors and so 2^i + 1 edges, which is why j runs up to and
        // including count: generation 2 gives 5 spokes.
        const int count = 1 << i;
        for (int j = 0; j <= count; ++j) {
            const qreal theta = g::segmentEdgeAngle(j, i);
            const QPointF direction(std::cos(theta), std::sin(theta));
            // A spoke starts at the inner radius of its generation and runs to the outermost ring,
            // so the centre stays free of lines.
            drawing.spokes.append(QLineF(fan.centre + direction * (i * w), fan.centre + direction * (generations * w)));
        }
    }
    const qreal limit = g::bookFanTextLimit(fan);
    for (const FanAncestorNode &node : ancestors) {
        if (node.generation == 0) {
            const QRectF box = g::bookFanRootBox(fan);
            drawing.rootBox = box;
            // The starting person gets a width of their own, taken from the ring width: w = 60
            // gives 1.6 * 60 - 12 = 84.
            const qreal rootLimit = 1.6 * w - 12;
            drawing.texts.append({node.person.displayName(), box.center(), rootLimit, 12.5, 800, 2});
            const QString span = node.person.lifeSpan();
            if (!span.isEmpty())
                drawing.texts.append({span, box.center() + QPointF(0, 18), rootLimit, 9, 400, 1});
            continue;
        }
        // Drops nodes that have no sector in this chart, such as those from a walk with more
        // generations. Generation 2 accepts positions 0 to 3. The generation is tested first, so
        // the shift uses a value already limited by generations.
        if (node.generation >= generations || node.position < 0 || node.position >= (1 << node.generation))
            continue;
        const QPointF at = g::bookFanLabelPoint(fan, node.generation, node.position);
        drawing.texts.append({node.person.displayName(), at, limit, node.generation < 4 ? 9.2 : 7.5, 700, 2});
        const QString span = node.person.lifeSpan();
        // Life spans stop after generation 3, the same point at which names shrink from 9.2 to
        // 7.5.
        if (node.generation <= 3 && !span.isEmpty())
            drawing.texts.append({span, at + QPointF(0, 15), limit, 7.2, 400, 1});
    }
    return drawing;
}

namespace {

// The default font at a fractional pixel size: the painter is scaled around the text's
// point, so 9.2 and 7.5 keep their proportions.
void paintText(QPainter &painter, const FanText &text, const QColor &ink)
{
    constexpr qreal kBase = 40; // laid out at this pixel size, drawn scaled down
    const qreal scale = text.size / kBase;
    VeyraBookTheme::TextStyle style = VeyraBookTheme::applicationText(kBase, text.weight);
    style.color = ink;
    painter.save();
    painter.translate(text.point);
    painter.scale(scale, scale);
    // The painter's scale also shrinks the width limit, so it is divided by the scale first: at
    // size 9.2 the scale is 0.23, and a limit of 69 becomes 300 layout units, drawn 69 wide again.
    book_painting::drawTextCentredAt(painter, QPointF(0, 0), text.widthLimit / scale, text.text, style, text.maxLines);
    painter.restore();
}

} // namespace

void paintChart(QPainter &painter, const QRectF &area, const QList<FanAncestorNode> &ancestors, int generations,
                const FanColors &colors)
{
    const FanChartDrawing drawing = chartDrawing(area.size(), ancestors, generations);
    if (drawing.isEmpty())
        return;
    painter.save();
    // chartDrawing works from an origin at the area's top left, so the painter is moved there
    // before its points are used.
    painter.translate(area.topLeft());
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(colors.line, 1.2));
    painter.setBrush(Qt::NoBrush);
    const QPointF c = drawing.fan.centre;
    for (qreal r : drawing.ringRadii) {
        QPainterPath arc;
        const QRectF box(c.x() - r, c.y() - r, 2 * r, 2 * r);
        // arcTo joins the current point to the start of the arc with a line; moving to the left
        // end first avoids a stray line from the origin. The sweep of -180 runs clockwise from
        // there over the top to the right end.
        arc.arcMoveTo(box, 180);
        arc.arcTo(box, 180, -180);
        painter.drawPath(arc);
    }
    for (const QLineF &spoke : drawing.spokes)
        painter.drawLine(spoke);
    // The box exists only when the list held a node of generation 0. It is painted after the rings
    // and spokes and before the texts, so its tint covers lines but not names.
    if (drawing.rootBox) {
        QColor fill = colors.accent;
        fill.setAlphaF(0.12f);
        painter.setBrush(fill);
        painter.setPen(QPen(colors.accent, 1.5));
        painter.drawRoundedRect(*drawing.rootBox, 12, 12);
    }
    for (const FanText &text : drawing.texts)
        paintText(painter, text, colors.ink);
    painter.restore();
}

void paint(QPainter &painter, const QRectF &rect, const QList<FanAncestorNode> &ancestors, int generations)
{
    VeyraBookTheme::pageDecoration().paint(painter, rect);
    const QRectF inner = rect.adjusted(20, 26, -20, -18);
    // Leaves before save(), so the save and restore calls stay paired. The decoration is already
    // painted over the full rect.
    if (inner.width() <= 0 || inner.height() <= 0)
        return;
    painter.save();
    painter.setClipRect(inner);
    qreal y = inner.top();
    // The rectangle has no height of its own; y moves on by what drawText returns, so a taller
    // title pushes down everything below it.
    y += book_painting::drawText(painter, QRectF(inner.left(), y, inner.width(), 0), pageTitle(ancestors),
                                 VeyraBookTheme::displayTitle());
    y += 4;
    y += book_painting::drawText(painter, QRectF(inner.left(), y, inner.width(), 0), generationsLine(generations),
                                 VeyraBookTheme::applicationText(VeyraBookTheme::kBodyMediumSize));
    y += 4;
    // The divider is inset by 70 on both sides; a page with less than 140 of inner width gets a
    // width of 0 instead of a negative one.
    VeyraBookTheme::paintDivider(painter, QRectF(inner.left() + 70, y, std::max<qreal>(0, inner.width() - 140),
                                                 VeyraBookTheme::kDividerHeight));
    y += VeyraBookTheme::kDividerHeight;
    paintChart(painter, QRectF(inner.left(), y, inner.width(), std::max<qreal>(0, inner.bottom() - y)), ancestors,
               generations);
    painter.restore();
}

} // namespace ancestry_fan
