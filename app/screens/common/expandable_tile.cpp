/*
 * Builds a tile whose header row shows or hides the body beneath it. The constructor stacks header
 * and body in one column and ends with setExpanded, which keeps the open flag, the body's
 * visibility and the arrow in step. Clicks arrive through an event filter on the header, while
 * callers fill the body through bodyLayout().
 */
#include "screens/common/expandable_tile.h"

#include "screens/common/page_style.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>

ExpandableTile::ExpandableTile(const QString &title, const QString &subtitle, std::optional<PageIcon> icon,
                               bool expanded, QWidget *parent)
    : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_header = new QWidget(this);
    m_header->setCursor(Qt::PointingHandCursor);
    m_header->installEventFilter(this);
    auto *row = new QHBoxLayout(m_header);
    row->setContentsMargins(14, 10, 12, 10);
    row->setSpacing(14);
    if (icon)
        row->addWidget(page_style::iconLabel(*icon, 22, page_style::gold()), 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(page_style::label(title, 15, 700, QColor(page_style::kCream)));
    if (!subtitle.isEmpty())
        texts->addWidget(page_style::label(subtitle, 13, 400, QColor(page_style::kGreyBlue)));
    row->addLayout(texts, 1);
    m_arrow = new QLabel(m_header);
    m_arrow->setFixedSize(20, 20);
    row->addWidget(m_arrow, 0, Qt::AlignVCenter);
    column->addWidget(m_header);

    m_body = new QWidget(this);
    m_bodyLayout = new QVBoxLayout(m_body);
    m_bodyLayout->setContentsMargins(0, 0, 0, 0);
    m_bodyLayout->setSpacing(0);
    column->addWidget(m_body);
    // Has to stay last, because setExpanded uses m_body and m_arrow, which are null until the
    // lines above have run.
    setExpanded(expanded);
}

void ExpandableTile::setExpanded(bool expanded)
{
    m_expanded = expanded;
    m_body->setVisible(expanded);
    // The arrow is drawn for the pixel ratio of this moment; a new ratio shows only after the next
    // call.
    m_arrow->setPixmap(pageIconPixmap(expanded ? PageIcon::ExpandLess : PageIcon::ExpandMore, 20,
                                      expanded ? page_style::gold() : QColor(page_style::kGreyBlue),
                                      devicePixelRatioF()));
}

bool ExpandableTile::eventFilter(QObject *watched, QEvent *event)
{
    // Presses, other buttons and everything else go on to QWidget.
    if (watched == m_header && event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        setExpanded(!m_expanded);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
