#pragma once

#include <QStringList>

class QWidget;

// What of a page the user cannot reach at its current size, one line per fault naming the
// widget (its path of object or class names) and what is wrong:
// - a shown widget that reaches past its parent, where no scroll area scrolls to it;
// - a scroll area's content wider or taller than its view in a direction it does not
//   scroll;
// - two shown widgets of one layout that overlap (a layout given less than its minimum);
// - a tab bar whose tabs run past its edge without its scroll buttons.
// Widgets inside a scroll area's view count as reachable in the directions it scrolls.
QStringList unreachableWidgets(QWidget *page);
