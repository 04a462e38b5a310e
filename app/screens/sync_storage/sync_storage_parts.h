#pragma once

#include <QColor>
#include <QFrame>
#include <QString>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;
class QWidget;

// The building blocks of the Sync & Storage page: the panel frame and its heading, texts,
// icons and buttons in the page's colours.
namespace sync_storage_parts {

QColor gold();
QColor cream();
QColor dim();
QColor rose();

// The frame of every panel: a dark blue, slightly translucent ground, a thin gold border,
// corners of radius 4 and 16 pixels of inner space. Its column is returned.
QVBoxLayout *panel(QFrame **frame, const QString &objectName);
// The heading of a panel: a 21-pixel gold icon, the title in heavy spaced capitals and the
// subtitle in small dimmed wrapping text below it.
QWidget *sectionTitle(const QString &icon, const QString &title, const QString &subtitle);
// A plain label; selectable texts can be copied.
QLabel *text(const QString &value, int pixelSize, int weight, const QColor &color, bool wrap = true);
QLabel *icon(const QString &name, int size, const QColor &color);
QPushButton *filledButton(const QString &icon, const QString &label, const QString &objectName);
QPushButton *outlinedButton(const QString &icon, const QString &label, const QString &objectName);
// A small progress ring of 15 by 15 pixels with a stroke of 2, in the colour of the
// button it is drawn in.
QWidget *busyRing(const QColor &color, QWidget *parent = nullptr);
// A button of the two above while busy, disabled, with the small progress ring inside its
// frame before its text (the text moves over to make room); not busy, the button as it is.
QPushButton *busyButton(QPushButton *button, bool busy);
// A bordered box inside a panel, with its row.
QHBoxLayout *box(QFrame **frame, const QString &objectName);
// A small rounded badge.
QLabel *badge(const QString &text, const QColor &color);

} // namespace sync_storage_parts
