/*
 * Turns icon names into pixmaps and ready-made labels for the person area. A name is looked up
 * first in a table of painted page icons, then among two turned arrows, and last in the family
 * tree's own set, so callers need to know just one function.
 */
#include "screens/family_person/family_person_look.h"

#include "screens/common/page_icons.h"
#include "screens/family_tree/family_tree_look.h"

#include <QHash>
#include <QLabel>
#include <QTransform>

namespace family_person_look {

QPixmap pixmap(const QString &name, int size, const QColor &color)
{
    static const QHash<QString, PageIcon> painted{
        {QStringLiteral("heart"), PageIcon::Heart},
        {QStringLiteral("pencil"), PageIcon::Pencil},
        {QStringLiteral("add"), PageIcon::Add},
        {QStringLiteral("star"), PageIcon::Star},
        {QStringLiteral("delete"), PageIcon::Delete},
        {QStringLiteral("image"), PageIcon::Image},
        {QStringLiteral("broken_image"), PageIcon::BrokenImage},
        {QStringLiteral("lock"), PageIcon::Lock},
        {QStringLiteral("close"), PageIcon::Clear},
    };
    if (const auto it = painted.constFind(name); it != painted.cend())
        return pageIconPixmap(*it, size, color, 2.0);
    // The up and down arrows are the forward arrow turned: -90 points it up and 90 down, since
    // positive angles turn clockwise on screen.
    if (name == QLatin1String("arrow_up") || name == QLatin1String("arrow_down")) {
        const QPixmap arrow = pageIconPixmap(PageIcon::ArrowForward, size, color, 2.0);
        QPixmap turned = arrow.transformed(QTransform().rotate(name == QLatin1String("arrow_up") ? -90 : 90));
        turned.setDevicePixelRatio(2.0);
        return turned;
    }
    return family_tree_look::iconPixmap(name, size, color);
}

QLabel *icon(const QString &name, int size, const QColor &color, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setPixmap(pixmap(name, size, color));
    label->setFixedSize(size, size);
    // Fits the pixmap into the fixed size, whatever its own pixel count.
    label->setScaledContents(true);
    label->setStyleSheet(QStringLiteral("background: transparent;"));
    return label;
}

} // namespace family_person_look
