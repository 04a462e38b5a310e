#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

// The application's line icons, drawn for this application and bundled as SVG files
// (":/icons/<name>.svg"). Each is drawn in the colour asked for, at the size asked for,
// sharp on high-density screens. An unknown name gives a null pixmap. UI thread only.
namespace quenmoorIcons {

QPixmap pixmap(const QString &name, const QColor &color, int size, qreal devicePixelRatio = 0);
// An icon with the normal colour and, when given, another colour for the selected state.
QIcon icon(const QString &name, const QColor &color, int size = 20, const QColor &selectedColor = QColor());
bool exists(const QString &name);

} // namespace quenmoorIcons
