#pragma once

#include <functional>

class QBoxLayout;
class QWidget;

// Long lists of row widgets (a hub with a thousand children) built a little at a time: the
// first rows at once, so the page shows its top without waiting, the rest on later turns
// of the event loop, each turn stopping after a few milliseconds of work so that input and
// painting go on in between. The work ends with the layout's widget.
namespace stepped_rows {

// Rows built at once before the first pause.
inline constexpr int kFirstRows = 12;
// Milliseconds of row building per later turn (at least one row a turn).
inline constexpr int kTurnMilliseconds = 6;

// Appends count rows to the layout, row i made by make(i).
void add(QBoxLayout *layout, int count, std::function<QWidget *(int)> make);
// Whether rows are still waiting to be built anywhere under root.
bool building(const QWidget *root);

} // namespace stepped_rows
