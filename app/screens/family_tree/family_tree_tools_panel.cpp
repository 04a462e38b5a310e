/*
 * Lays out a fixed list of genealogy tools as clickable rows in a scrolling column and paints the
 * rounded frame behind them. The constructor passes one callback from Actions to toolButton for
 * each row, and the row's click handler keeps its own copy. The panel therefore stores no state
 * and learns nothing about what an action does. After construction the code here runs only for
 * clicks and repaints.
 */
#include "screens/family_tree/family_tree_tools_panel.h"

#include "screens/common/clickable_frame.h"
#include "screens/common/page_style.h"
#include "screens/family_tree/family_tree_look.h"
#include "theme/quenmoor_widgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace family_tree_look;

FamilyTreeToolsPanel::FamilyTreeToolsPanel(Actions actions, QWidget *parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("genealogyToolsPanel"));
    auto *outer = new QVBoxLayout(this);
    // Keeps the scroll area one pixel inside the panel, so that the border drawn in paintEvent is
    // not covered by a child widget.
    outer->setContentsMargins(1, 1, 1, 1);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(18, 18, 18, 18);
    column->setSpacing(8);
    auto *heading = new QHBoxLayout;
    heading->setSpacing(10);
    heading->addWidget(icon(QStringLiteral("hub"), 24, gold(), content));
    heading->addWidget(page_style::label(QStringLiteral("GENEALOGY TOOLS"), 16, 800, cream(), false, content), 1);
    column->addLayout(heading);
    column->addWidget(
        page_style::label(QStringLiteral("Explore your family across people, relationships, and generations."), 13, 400,
                          QColor(quenmoor::kGreyBlue), true, content));
    column->addSpacing(6);
    column->addWidget(page_style::heading(QStringLiteral("EXPLORE"), content));
    // The description comes before the title in toolButton's arguments; both are strings, so
    // swapping them still compiles but changes the row's text and its object name.
    column->addWidget(toolButton(QStringLiteral("tree"), actions.treeView,
                                 QStringLiteral("Browse connected ancestors and descendants."),
                                 QStringLiteral("Tree View")));
    column->addWidget(toolButton(QStringLiteral("people"), actions.relationships,
                                 QStringLiteral("Choose a person and review their family connections."),
                                 QStringLiteral("Relationships")));
    column->addWidget(toolButton(QStringLiteral("hub"), actions.fanChart,
                                 QStringLiteral("Choose a person and explore their ancestry."),
                                 QStringLiteral("Fan Chart")));
    column->addSpacing(4);
    column->addWidget(new QuenmoorDivider(Qt::Horizontal, content));
    column->addSpacing(4);
    column->addWidget(page_style::heading(QStringLiteral("MANAGE"), content));
    column->addWidget(toolButton(QStringLiteral("file_upload"), actions.importGedcom,
                                 QStringLiteral("Bring an existing genealogy file into Keldmark Veyra."),
                                 QStringLiteral("Import GEDCOM")));
    column->addWidget(toolButton(QStringLiteral("file_download"), actions.exportGedcom,
                                 QStringLiteral("Save your Family Tree as a portable GEDCOM file."),
                                 QStringLiteral("Export GEDCOM")));
    column->addWidget(toolButton(QStringLiteral("health_shield"), actions.treeHealth,
                                 QStringLiteral("Review diagnostics and safeguard your family tree."),
                                 QStringLiteral("Tree Health & Backups")));
    // Takes up the spare height, so the rows stay together at the top of a tall panel.
    column->addStretch(1);
    outer->addWidget(page_style::scrollArea(content, this));
}

// Builds one row: icon, title over description, chevron. The row is created without a parent and
// gets one when the caller adds it to the column layout, so a returned row must be put in a
// layout.
QWidget *FamilyTreeToolsPanel::toolButton(const QString &iconName, std::function<void()> action,
                                          const QString &description, const QString &title)
{
    auto *row = new ClickableFrame;
    // The name follows the visible title, for example "tool_Fan Chart", so rewording a title also
    // changes the name the row is found by.
    row->setObjectName(QStringLiteral("tool_") + title);
    row->setCursor(Qt::PointingHandCursor);
    // The type selector keeps the border and background on the row itself; the labels inside don't
    // match it.
    row->setStyleSheet(QStringLiteral("ClickableFrame { background: %1; border: 1px solid %2; border-radius: 8px; }"
                                      "ClickableFrame:hover { background: %3; }")
                           .arg(page_style::css(gold(0.05)), page_style::css(gold(0.22)), page_style::css(gold(0.12))));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(12, 10, 10, 10);
    layout->setSpacing(12);
    layout->addWidget(icon(iconName, 22, gold(), row));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(page_style::label(title, 14, 700, cream(), false, row));
    texts->addWidget(page_style::label(description, 12, 400, QColor(quenmoor::kGreyBlue), true, row));
    layout->addLayout(texts, 1);
    layout->addWidget(icon(QStringLiteral("chevron"), 18, gold(0.8), row));
    // The callback is captured by value because the parameter is gone once this method returns. An
    // empty one is skipped, since calling an empty std::function throws.
    connect(row, &ClickableFrame::clicked, this, [action] {
        if (action)
            action();
    });
    return row;
}

void FamilyTreeToolsPanel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(gold(0.45), 1));
    painter.setBrush(navy());
    // A one pixel pen is centred on its path, so the half pixel inset puts the line on whole
    // pixels: at a width of 300 the path runs from 0.5 to 299.5 and the stroke fills 0 to 1 and
    // 299 to 300.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
}
