#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>

// The line icons of the single-photo screen that the shared sets lack, drawn with QPainter
// on a 24-unit grid so that they take any size and colour.
enum class DetailIcon {
    Calendar,
    CalendarNote,
    LocationPin,
    Face,
    ZoomIn,
    ZoomOut,
    FitScreen,
    ChevronLeft,
    ChevronRight,
    PersonSearch,
    PersonRemove,
    Close
};

QPixmap detailIconPixmap(DetailIcon icon, int size, const QColor &color, qreal devicePixelRatio = 1.0);
QIcon detailIcon(DetailIcon icon, const QColor &color, int size = 20);
