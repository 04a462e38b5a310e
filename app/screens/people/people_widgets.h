#pragma once

#include "screens/common/page_icons.h"

#include <QColor>
#include <QDialog>
#include <QString>

#include <functional>

class QLabel;
class QLayout;
class QPushButton;
class QToolButton;
class QWidget;

// Pieces the People and Identify Faces pages share: figures, pills, face images, small
// buttons and the way their dialogs are run (tests replace it).
namespace people_widgets {

inline const QColor kLikelyGreen{0x2E, 0x7D, 0x32};
inline const QColor kPossibleAmber{0xF9, 0xA8, 0x25};
inline const QColor kSelectedFill{0x1B, 0x42, 0x6C};
inline const QColor kSelectedBorder{0x21, 0x96, 0xF3};

// Runs a modal dialog and gives its result; tests install a runner that answers at once.
using DialogRunner = std::function<int(QDialog &dialog)>;
int runDialog(QDialog &dialog);
void setDialogRunnerForTesting(DialogRunner runner);

// An icon button with a tooltip.
QToolButton *iconButton(PageIcon icon, const QString &tooltip, int size = 20);
// A small rounded pill with an icon and bold text in a colour on a light tint of it; it
// reacts to clicks only when onTap is given.
QWidget *statPill(PageIcon icon, const QString &text, const QColor &color, const std::function<void()> &onTap = {});
// A dark pill with an icon, a line of text and a verified mark, and a remove button beside
// it (tooltip "Remove saved metadata (not the photo)"), enabled only when a value is stored.
QWidget *metadataPill(PageIcon icon, const QString &text, bool stored, bool verified,
                      const std::function<void()> &onTap, const std::function<void()> &onRemove);
// A label showing an image file cropped to cover size (circular when round), or the icon
// when the file does not load.
QLabel *faceImage(const QString &path, QSize size, bool round, PageIcon fallback = PageIcon::Person);
// Empties a layout, nested layouts included; the widgets are hidden at once and deleted
// later, so a button may clear the layout that holds it.
void clearLayout(QLayout *layout);
// A confirmation: title, text, Cancel and an action; true when the action was chosen.
bool confirm(QWidget *parent, const QString &title, const QString &text, const QString &action);
// A dialog with the house frame: a title in bold, then the caller's content.
QDialog *framedDialog(QWidget *parent, const QString &title, int width = 0, int height = 0);

} // namespace people_widgets
