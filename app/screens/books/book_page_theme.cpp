/*
 * Stretches sideways, keeps at least 18 pixels of height and paints the ornamental rule over the
 * widget's whole rectangle.
 */
#include "screens/books/book_page_theme.h"

#include <QPainter>

VeyraBookDivider::VeyraBookDivider(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("veyraBookDivider"));
    setMinimumHeight(18);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void VeyraBookDivider::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paint(painter, QRectF(rect()));
}
