#pragma once

#include <QColor>
#include <QPixmap>
#include <QString>

class QLabel;
class QWidget;

// The icons of the person area: the family tree page's icons plus the few it lacks
// ("heart", "arrow_up", "arrow_down", "pencil", "add", "star", "delete").
namespace family_person_look {

QPixmap pixmap(const QString &name, int size, const QColor &color);
QLabel *icon(const QString &name, int size, const QColor &color, QWidget *parent = nullptr);

} // namespace family_person_look
