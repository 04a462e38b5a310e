#pragma once

#include "screens/common/page_icons.h"
#include "theme/quenmoor_theme.h"

#include <QColor>
#include <QIcon>
#include <QString>

#include <functional>

class QFrame;
class QLabel;
class QScrollArea;
class QVBoxLayout;
class QWidget;

// Colours and small building blocks shared by the shell's own pages (home, help, quick
// capture, search), on top of the application theme.
class QHBoxLayout;
class QPushButton;

namespace page_style {

using quenmoor::css;
using quenmoor::gold;
using quenmoor::kCream;
using quenmoor::kGold;
using quenmoor::kGreyBlue;
using quenmoor::kIvory;
using quenmoor::kPanel;
using quenmoor::role;

// A label with a pixel size, a weight and a colour; wraps when wrap is set.
QLabel *label(const QString &text, int pixelSize, int weight, const QColor &color, bool wrap = true,
              QWidget *parent = nullptr);
// Small gold capitals with letter spacing.
QLabel *heading(const QString &text, QWidget *parent = nullptr);

// A tool tip that shows the text as it stands: names and keywords come from photo files,
// and Qt would take "<img src=...>" in a plain tool tip for markup.
QString plainToolTip(const QString &text);
// User text on a button or an action: an "&" stays an "&" instead of marking a shortcut
// ("Scans & misc").
QString buttonText(const QString &text);
// An icon at a size, as a label.
QLabel *iconLabel(PageIcon icon, int size, const QColor &color, QWidget *parent = nullptr);
// A card of the theme: dark translucent fill, a thin gold border (0.8), rounded corners.
QFrame *card(QWidget *parent = nullptr, double radius = 3, const QColor &fill = role(quenmoor::kCardFill),
             const QColor &border = gold(0.28), double borderWidth = 0.8);
// The button row at the foot of a dialog: an optional extra action at the left, then, at
// the right, Cancel first and the primary action last. Either of the two may be null.
QHBoxLayout *dialogButtons(QPushButton *cancel, QPushButton *primary, QWidget *leading = nullptr);
// A question over parent, opened window-modal: the title (also the window's title), the
// text as plain text, then "Cancel" and the action button. done(true) only when the action
// was pressed; any other way of closing it answers false, and so does a missing parent.
// The names are the object names of the dialog and its action button.
struct Confirmation {
    QString dialogName;
    QString title;
    QString text;
    QString actionText;
    QString actionName;
    int textWidth = 380;
    QIcon actionIcon; // beside the action's text, when set
};
void askConfirmation(QWidget *parent, const Confirmation &confirmation, std::function<void(bool)> done);
// A label is as tall as its font's line, and the accents of capitals ("Ü", "Å") may rise
// above the font's ascent: the label clips what it paints, so it gets room for its text's
// ink above and below the line.
void keepInkInside(QLabel *label);
// A scroll area without a frame or background of its own, holding content.
QScrollArea *scrollArea(QWidget *content, QWidget *parent = nullptr);
// A column of at most maxWidth, centred in a scroll area that fills the rest of outer; the
// column's layout is returned for the page's sections.
QVBoxLayout *centredScrollColumn(QVBoxLayout *outer, int maxWidth, int spacing = 14);

} // namespace page_style
