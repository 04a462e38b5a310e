#pragma once

#include "book_pages/book_page_theme.h"

#include <QWidget>

// The ornamental rule under page titles as a widget (VeyraBookTheme::paintDivider).
class VeyraBookDivider : public QWidget {
    Q_OBJECT
public:
    explicit VeyraBookDivider(QWidget *parent = nullptr);
    QSize sizeHint() const override { return {240, 18}; }

    // Draws the rule across rect (centred vertically).
    static void paint(QPainter &painter, const QRectF &rect) { VeyraBookTheme::paintDivider(painter, rect); }

protected:
    void paintEvent(QPaintEvent *event) override;
};
