#include "screens/books/book_page_list_panel.h"

#include "books/book_page_list_rules.h"
#include "screens/common/clickable_frame.h"
#include "screens/common/page_icons.h"
#include "screens/common/page_kit.h"
#include "theme/quenmoor_theme.h"
#include "theme/quenmoor_widgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

using book_page_list::RowKind;

namespace {

constexpr int kChapterIndent = 34;
constexpr int kIconSize = 20;

const QColor kRowFill = quenmoor::role(quenmoor::kPanel);
const QColor kRowHover = quenmoor::role(quenmoor::kPanelHover);

// The two small icons the page kit has none of: the grip of a drag handle and the two
// sheets of a copy.
QIcon gripIcon(const QColor &color)
{
    QPixmap pixmap(kIconSize, kIconSize);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 2; ++column)
            painter.drawEllipse(QPointF(7.0 + column * 6.0, 4.5 + row * 5.5), 1.7, 1.7);
    }
    return QIcon(pixmap);
}

QIcon copyIcon(const QColor &color)
{
    QPixmap pixmap(kIconSize, kIconSize);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color, 1.6));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(7.0, 6.5, 9.0, 11.0), 1.5, 1.5);
    QPainterPath back;
    back.moveTo(4.0, 14.0);
    back.lineTo(4.0, 4.5);
    back.quadTo(4.0, 3.0, 5.5, 3.0);
    back.lineTo(12.5, 3.0);
    painter.drawPath(back);
    return QIcon(pixmap);
}

QIcon kindIcon(RowKind kind, const QColor &color)
{
    switch (kind) {
    case RowKind::BookCover:
        return pageIcon(PageIcon::OpenBook, color);
    case RowKind::ChapterCover:
        return pageIcon(PageIcon::Layers, color);
    case RowKind::BackCover:
        return page_kit::svgIcon(QStringLiteral("menu_book"), color);
    case RowKind::FanChart:
        return pageIcon(PageIcon::AccountTree, color);
    case RowKind::GroupSheet:
        return pageIcon(PageIcon::Groups, color);
    case RowKind::DesignPage:
        return pageIcon(PageIcon::EditNote, color);
    case RowKind::Collage:
        return pageIcon(PageIcon::PhotoLibrary, color);
    case RowKind::Story:
        return page_kit::svgIcon(QStringLiteral("auto_stories"), color);
    case RowKind::KeepsakeFeature:
        return pageIcon(PageIcon::Diamond, color);
    case RowKind::Document:
    case RowKind::PersonProfile:
        break;
    }
    return kind == RowKind::Document ? pageIcon(PageIcon::Document, color) : pageIcon(PageIcon::Person, color);
}

QLabel *numberBadge(qsizetype number)
{
    auto *badge = new QLabel(QString::number(number));
    badge->setObjectName(QStringLiteral("pageNumber"));
    badge->setAlignment(Qt::AlignCenter);
    badge->setFixedSize(28, 28);
    badge->setStyleSheet(QStringLiteral("QLabel { background: %1; border: 1px solid %2; border-radius: 14px; "
                                        "font-size: 12px; font-weight: 700; %3 }")
                             .arg(quenmoor::css(quenmoor::gold(0.16)), quenmoor::css(quenmoor::gold(0.55)),
                                  quenmoor::textColorSheet(quenmoor::role(quenmoor::kTitleText))));
    return badge;
}

QToolButton *actionButton(const QIcon &icon, const QString &tooltip, const QString &objectName)
{
    QToolButton *button = page_kit::iconButton(icon, tooltip);
    button->setObjectName(objectName);
    return button;
}

} // namespace

// The handle a row is dragged by: a press starts the drag of its row, moves show where it
// would land and the release drops it.
class BookPageDragHandle : public QToolButton {
public:
    BookPageDragHandle(BookPageListPanel *panel, qsizetype shownRow) : m_panel(panel), m_shownRow(shownRow)
    {
        setObjectName(QStringLiteral("dragHandle"));
        setToolTip(QStringLiteral("Drag to reorder"));
        setIcon(gripIcon(quenmoor::role(quenmoor::kSecondaryText)));
        setIconSize(QSize(kIconSize, kIconSize));
        setAutoRaise(true);
        setCursor(Qt::OpenHandCursor);
    }

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        if (event->button() != Qt::LeftButton)
            return QToolButton::mousePressEvent(event);
        m_dragging = true;
        setCursor(Qt::ClosedHandCursor);
        m_panel->beginDrag(m_shownRow);
        event->accept();
    }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        if (!m_dragging)
            return QToolButton::mouseMoveEvent(event);
        m_panel->moveDrag(event->globalPosition().toPoint());
        event->accept();
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (!m_dragging || event->button() != Qt::LeftButton)
            return QToolButton::mouseReleaseEvent(event);
        m_dragging = false;
        setCursor(Qt::OpenHandCursor);
        event->accept();
        // The drop may rebuild the rows, this handle among them.
        QPointer<BookPageListPanel> panel = m_panel;
        const QPoint at = event->globalPosition().toPoint();
        QMetaObject::invokeMethod(
            panel,
            [panel, at] {
                if (panel)
                    panel->endDrag(at);
            },
            Qt::QueuedConnection);
    }

private:
    BookPageListPanel *m_panel;
    qsizetype m_shownRow;
    bool m_dragging = false;
};

BookPageListPanel::BookPageListPanel(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("bookPageListPanel"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(8);
    rebuild();
}

BookPageListPanel::~BookPageListPanel() = default;

void BookPageListPanel::setLoading(bool loading)
{
    if (m_loading == loading)
        return;
    m_loading = loading;
    rebuild();
}

void BookPageListPanel::setPages(const QList<VeyraBookPage> &pages)
{
    m_pages = pages;
    rebuild();
}

void BookPageListPanel::setPeople(const QList<FamilyPerson> &people)
{
    m_people = people;
    rebuild();
}

void BookPageListPanel::toggleChapter(qint64 coverId)
{
    if (!m_collapsed.remove(coverId))
        m_collapsed.insert(coverId);
    rebuild();
}

QList<qsizetype> BookPageListPanel::shownPositions() const
{
    return m_shown;
}

void BookPageListPanel::rebuild()
{
    m_dragRow = -1;
    m_rowWidgets.clear();
    m_dropLine = nullptr;
    page_kit::clearLayout(m_layout);
    m_shown = book_page_list::visiblePageIndices(m_pages, m_collapsed);

    if (m_loading) {
        auto *card = new QuenmoorCard;
        card->setObjectName(QStringLiteral("pagesLoading"));
        auto *column = new QVBoxLayout(card);
        column->setContentsMargins(24, 32, 24, 32);
        column->addWidget(new CircularProgressIndicator, 0, Qt::AlignCenter);
        m_layout->addWidget(card);
        m_layout->addStretch(1);
        return;
    }

    if (m_pages.isEmpty()) {
        auto *card = new QuenmoorCard;
        card->setObjectName(QStringLiteral("pagesEmpty"));
        auto *column = new QVBoxLayout(card);
        column->setContentsMargins(24, 28, 24, 28);
        column->setSpacing(12);
        auto *icon = new QLabel;
        icon->setPixmap(pageIconPixmap(PageIcon::OpenBook, 40, quenmoor::gold(0.9), devicePixelRatioF()));
        column->addWidget(icon, 0, Qt::AlignCenter);
        column->addWidget(page_kit::text(QStringLiteral("No pages yet. Start with a Person Profile."), 14, 500,
                                         quenmoor::role(quenmoor::kSecondaryText)),
                          0, Qt::AlignCenter);
        QPushButton *add = page_kit::filledButton(pageIcon(PageIcon::Add, quenmoor::role(quenmoor::kOnGold)),
                                                  QStringLiteral("Add First Page"));
        add->setObjectName(QStringLiteral("addFirstPage"));
        connect(add, &QPushButton::clicked, this, &BookPageListPanel::addRequested);
        column->addWidget(add, 0, Qt::AlignCenter);
        m_layout->addWidget(card);
        m_layout->addStretch(1);
        return;
    }

    QLabel *heading = page_kit::text(book_page_list::heading(m_pages.size()), 16, 700,
                                     quenmoor::role(quenmoor::kTitleText));
    heading->setObjectName(QStringLiteral("pagesHeading"));
    m_layout->addWidget(heading);
    QLabel *hint = page_kit::text(
        QStringLiteral("Drag a handle to reorder a page. Drag a chapter cover to move its entire chapter."), 12, 400,
        quenmoor::role(quenmoor::kSecondaryText));
    hint->setObjectName(QStringLiteral("pagesHint"));
    m_layout->addWidget(hint);

    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("pageRows"));
    auto *rows = new QVBoxLayout(box);
    rows->setContentsMargins(0, 4, 0, 4);
    rows->setSpacing(6);
    m_rowsBox = box;
    buildRows(rows);
    m_layout->addWidget(box);
    m_layout->addStretch(1);

    m_dropLine = new QWidget(box);
    m_dropLine->setObjectName(QStringLiteral("dropLine"));
    m_dropLine->setFixedHeight(3);
    m_dropLine->setStyleSheet(
        QStringLiteral("background: %1; border-radius: 1px;").arg(quenmoor::css(quenmoor::gold())));
    m_dropLine->hide();
}

void BookPageListPanel::buildRows(QVBoxLayout *layout)
{
    const QList<book_page_list::Row> rows = book_page_list::rows(m_pages, m_people, m_collapsed);
    const QColor iconColor = quenmoor::role(quenmoor::kSecondaryText);
    for (qsizetype shownRow = 0; shownRow < rows.size(); ++shownRow) {
        const book_page_list::Row &row = rows.at(shownRow);
        const VeyraBookPage page = m_pages.at(row.position);

        auto *frame = new ClickableFrame;
        frame->setObjectName(row.key);
        frame->setCursor(Qt::PointingHandCursor);
        frame->setStyleSheet(
            QStringLiteral("ClickableFrame#%1 { background: %2; border: 1px solid %3; "
                           "border-radius: 10px; } ClickableFrame#%1:hover { background: %4; }")
                .arg(row.key, quenmoor::css(kRowFill), quenmoor::css(quenmoor::gold(0.18)), quenmoor::css(kRowHover)));
        connect(frame, &ClickableFrame::clicked, this, [this, page] { emit previewRequested(page); });

        auto *line = new QHBoxLayout(frame);
        line->setContentsMargins(12, 8, 8, 8);
        line->setSpacing(10);
        line->addWidget(numberBadge(row.position + 1));
        auto *icon = new QLabel;
        icon->setObjectName(QStringLiteral("pageKindIcon"));
        icon->setPixmap(kindIcon(row.kind, quenmoor::gold(0.9)).pixmap(kIconSize, kIconSize));
        line->addWidget(icon);

        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        QLabel *title = page_kit::text(row.title, 14, 600, quenmoor::role(quenmoor::kTitleText), false);
        title->setObjectName(QStringLiteral("pageTitle"));
        QLabel *detail = page_kit::text(row.detail, 12, 400, quenmoor::role(quenmoor::kSecondaryText), false);
        detail->setObjectName(QStringLiteral("pageDetail"));
        texts->addWidget(title);
        texts->addWidget(detail);
        line->addLayout(texts, 1);

        if (row.draggable)
            line->addWidget(new BookPageDragHandle(this, shownRow));
        if (row.chapterToggle && page.id) {
            const qint64 coverId = *page.id;
            QToolButton *toggle = actionButton(pageIcon(row.collapsed ? PageIcon::ExpandMore : PageIcon::ExpandLess,
                                                        iconColor),
                                               row.collapsed ? QStringLiteral("Expand chapter")
                                                             : QStringLiteral("Collapse chapter"),
                                               QStringLiteral("chapterToggle"));
            connect(toggle, &QToolButton::clicked, this, [this, coverId] {
                // The toggle rebuilds the rows, this button among them.
                QMetaObject::invokeMethod(
                    this, [this, coverId] { toggleChapter(coverId); }, Qt::QueuedConnection);
            });
            line->addWidget(toggle);
        }
        QToolButton *edit = actionButton(pageIcon(PageIcon::Pencil, iconColor), QStringLiteral("Edit page"),
                                         QStringLiteral("editPage"));
        connect(edit, &QToolButton::clicked, this, [this, page] { emit editRequested(page); });
        line->addWidget(edit);
        QToolButton *duplicate = actionButton(copyIcon(iconColor), QStringLiteral("Duplicate page"),
                                              QStringLiteral("duplicatePage"));
        connect(duplicate, &QToolButton::clicked, this, [this, page] { emit duplicateRequested(page); });
        line->addWidget(duplicate);
        QToolButton *remove = actionButton(pageIcon(PageIcon::Delete, iconColor), QStringLiteral("Remove page"),
                                           QStringLiteral("removePage"));
        connect(remove, &QToolButton::clicked, this, [this, page] { emit removeRequested(page); });
        line->addWidget(remove);

        auto *holder = new QHBoxLayout;
        holder->setContentsMargins(row.indented ? kChapterIndent : 0, 0, 0, 0);
        holder->addWidget(frame);
        layout->addLayout(holder);
        m_rowWidgets.append(frame);
    }
}

void BookPageListPanel::beginDrag(qsizetype shownRow)
{
    if (shownRow < 0 || shownRow >= m_rowWidgets.size())
        return;
    m_dragRow = shownRow;
}

qsizetype BookPageListPanel::dropRowAt(const QPoint &globalPos) const
{
    if (!m_rowsBox)
        return 0;
    const int y = m_rowsBox->mapFromGlobal(globalPos).y();
    qsizetype row = 0;
    for (QWidget *widget : m_rowWidgets) {
        const QRect box(widget->mapTo(m_rowsBox, QPoint(0, 0)), widget->size());
        if (y < box.center().y())
            break;
        ++row;
    }
    return row;
}

void BookPageListPanel::moveDrag(const QPoint &globalPos)
{
    if (m_dragRow < 0 || !m_dropLine || m_rowWidgets.isEmpty())
        return;
    const qsizetype row = dropRowAt(globalPos);
    int y = 0;
    if (row < m_rowWidgets.size())
        y = m_rowWidgets.at(row)->mapTo(m_rowsBox, QPoint(0, 0)).y() - 4;
    else {
        QWidget *lastRow = m_rowWidgets.last();
        y = lastRow->mapTo(m_rowsBox, QPoint(0, lastRow->height())).y() + 1;
    }
    m_dropLine->setGeometry(0, std::max(0, y), m_rowsBox->width(), 3);
    m_dropLine->show();
    m_dropLine->raise();
}

void BookPageListPanel::endDrag(const QPoint &globalPos)
{
    const qsizetype shownRow = m_dragRow;
    m_dragRow = -1;
    if (m_dropLine)
        m_dropLine->hide();
    if (shownRow < 0)
        return;
    const auto positions = book_page_list::dropPositions(m_shown, shownRow, dropRowAt(globalPos), m_pages.size());
    if (positions)
        emit reorderRequested(positions->first, positions->second);
}
