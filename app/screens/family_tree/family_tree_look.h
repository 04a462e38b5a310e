#pragma once

#include "models/family_person.h"
#include "screens/common/page_icons.h"

#include <QColor>
#include <QString>

class QLabel;
class QPushButton;
class QWidget;

// The family tree page's look: deep navy panels, gold accents and cream text, on top of
// the application theme; and the small pieces its panels and dialogs share.
namespace family_tree_look {

QColor navy(); // #081E33, the panels
QColor gold(double opacity = 1.0);
QColor cream(double opacity = 1.0);

// A push button in the theme's "filled" (emphasised), outlined or "text" style.
enum class ButtonKind { Filled, Outlined, Text };
QPushButton *button(const QString &text, ButtonKind kind, QWidget *parent = nullptr);

// A pixmap of a bundled icon (":/icons/<name>.svg") or, for the names the theme lacks,
// of the pages' painted icons.
QPixmap iconPixmap(const QString &name, int size, const QColor &color);
QLabel *icon(const QString &name, int size, const QColor &color, QWidget *parent = nullptr);

// A circular thumbnail of an image file, or of the person icon when the file is missing.
QPixmap avatar(const QString &imagePath, int size);

// A row of a person list: an avatar, the title and a subtitle.
QWidget *personRow(const QString &avatarPath, const QString &iconName, const QString &title, const QString &subtitle,
                   QWidget *parent = nullptr);

} // namespace family_tree_look
