#pragma once

#include <QColor>
#include <QFont>
#include <QWidget>

class QPainter;

// Draws text wrapped into at most maxLines lines inside a rectangle, the last line cut
// with an ellipsis when the text does not fit. Returns the height used.
int drawElidedText(QPainter &painter, const QRectF &rect, const QString &text, const QFont &font, int maxLines);
int elidedTextHeight(const QString &text, const QFont &font, int width, int maxLines);

// A label of at most maxLines lines, cut with an ellipsis.
class ElidedLabel : public QWidget {
    Q_OBJECT

public:
    ElidedLabel(const QString &text, int pixelSize, int weight, const QColor &color, int maxLines,
                QWidget *parent = nullptr);

    const QString &text() const { return m_text; }
    void setText(const QString &text);
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    QColor m_color;
    int m_maxLines;
};
