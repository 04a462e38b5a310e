#include "screens/common/page_style.h"

#include "theme/quenmoor_widgets.h"

#include <QHBoxLayout>
#include <QPushButton>

#include <QFrame>
#include <QLabel>
#include <QScrollArea>

namespace page_style {

QLabel *label(const QString &text, int pixelSize, int weight, const QColor &color, bool wrap, QWidget *parent)
{
    auto *result = new QLabel(text, parent);
    QFont font = result->font();
    font.setPixelSize(pixelSize);
    font.setWeight(QFont::Weight(weight));
    result->setFont(font);
    result->setWordWrap(wrap);
    result->setTextFormat(Qt::PlainText);
    result->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(css(color)));
    return result;
}

QHBoxLayout *dialogButtons(QPushButton *cancel, QPushButton *primary, QWidget *leading)
{
    auto *row = new QHBoxLayout;
    row->setSpacing(10);
    if (leading)
        row->addWidget(leading);
    row->addStretch(1);
    if (cancel)
        row->addWidget(cancel);
    if (primary) {
        primary->setDefault(true);
        row->addWidget(primary);
    }
    return row;
}

QLabel *heading(const QString &text, QWidget *parent)
{
    QLabel *result = label(text, 12, 800, QColor(kGold), false, parent);
    QFont font = result->font();
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
    result->setFont(font);
    return result;
}

QLabel *iconLabel(PageIcon icon, int size, const QColor &color, QWidget *parent)
{
    auto *result = new QLabel(parent);
    result->setPixmap(pageIconPixmap(icon, size, color, result->devicePixelRatioF()));
    result->setFixedSize(size, size);
    result->setStyleSheet(QStringLiteral("background: transparent;"));
    return result;
}

QFrame *card(QWidget *parent, double radius, const QColor &fill, const QColor &border, double borderWidth)
{
    auto *frame = new QuenmoorCard(parent);
    frame->setObjectName(QStringLiteral("pageCard"));
    frame->setFillColor(fill);
    frame->setBorder(borderWidth, border);
    frame->setCornerRadius(radius);
    return frame;
}

QScrollArea *scrollArea(QWidget *content, QWidget *parent)
{
    auto *area = new QScrollArea(parent);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    content->setObjectName(QStringLiteral("pageContent"));
    area->setStyleSheet(
        QStringLiteral("QScrollArea { background: transparent; border: none; } "
                       "QWidget#qt_scrollarea_viewport, QWidget#pageContent { background: transparent; }"));
    area->setWidget(content);
    area->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    return area;
}

} // namespace page_style
