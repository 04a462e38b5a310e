#pragma once

#include "book_pages/book_family_reads.h"
#include "book_pages/fan_chart_geometry.h"
#include "core/sql/sql_executor.h"
#include "models/family_person.h"
#include "models/veyra_book_page.h"

#include <QColor>
#include <QLineF>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>

class QPainter;

// The ancestry fan chart page (page type "ancestry_fan_chart"): a starting person at the
// centre of a half circle's base line and their ancestors in the rings around it.

// One placed ancestor: generation 0 is the starting person; the parents of the person at
// slot p of a generation take slots 2p (the father) and 2p + 1 (the mother) of the next.
struct FanAncestorNode {
    FamilyPerson person;
    int generation = 0;
    int position = 0;
};

struct FanChartPageResult {
    qint64 personId = 0;
    int generations = 4;

    // The page with its starting person and generation count set.
    VeyraBookPage appliedTo(VeyraBookPage page) const;
};

namespace ancestry_fan {

// The generation counts the setup dialog offers.
inline constexpr int kGenerationChoices[] = {3, 4, 5};

// The numbering walk, depth first from the starting person: a person is placed once, at the
// first slot the walk reaches (the father's side is walked first); a person missing from the
// tree leaves its sector and those beyond it empty. A parent whose role contains "mother" in
// any letter case takes slot 2p + 1, every other parent slot 2p.
QList<FanAncestorNode> walkAncestors(const BookFamilySnapshot &tree, qint64 startPersonId, int generations);
// The walk over the catalog: the tree's relations in one read, the persons within reach in
// one more, then the walk in memory.
QList<FanAncestorNode> readAncestors(SqlExecutor &db, qint64 startPersonId, int generations);

// "<name> — Ancestry" for the node of generation 0, "Ancestry Fan Chart" without one.
QString pageTitle(const QList<FanAncestorNode> &ancestors);
// "4 generations".
QString generationsLine(int generations);
// "7 known people will appear on this chart."
QString knownPeopleLine(int count);

// The chart's drawing as plain values, for an area of a given size (origin at its top left).
struct FanText {
    QString text;
    QPointF point; // the middle of the laid-out text
    qreal widthLimit = 0;
    qreal size = 0;
    int weight = 400;
    int maxLines = 2;
};
struct FanChartDrawing {
    fan_chart_geometry::BookFan fan;
    QList<qreal> ringRadii; // upper half circles about the centre
    QList<QLineF> spokes;
    std::optional<QRectF> rootBox;
    QList<FanText> texts;
    bool isEmpty() const { return fan.empty; }
};
FanChartDrawing chartDrawing(const QSizeF &area, const QList<FanAncestorNode> &ancestors, int generations);

struct FanColors {
    QColor ink = QColor::fromRgba(0xFF493A2D);
    QColor line = QColor::fromRgba(0xFFC9B98F);
    QColor accent = QColor::fromRgba(0xFFA2874E);
};
// Paints the chart over area; a zero-size area draws nothing.
void paintChart(QPainter &painter, const QRectF &area, const QList<FanAncestorNode> &ancestors, int generations,
                const FanColors &colors = {});
// The whole page: decoration, title, generations line, divider and the chart below them.
void paint(QPainter &painter, const QRectF &rect, const QList<FanAncestorNode> &ancestors, int generations);

} // namespace ancestry_fan
