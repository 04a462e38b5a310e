/*
 * Turns an ordered list of books into card positions computed from the grid's width, making
 * widgets lazily. setBooks, a resize, a show and a move of the surrounding vertical scroll bar end
 * in place, which finds the rows near the view, takes their cards from m_cards or has cardFor make
 * them, and hides the others. The height follows from the book count, so the cards need not exist
 * for it.
 */
#include "screens/books/book_card_grid.h"

#include "screens/books/book_card_widget.h"

#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>

namespace books {

namespace {

// A book with an id is keyed by it; one without gets a negative number from its place: index 0
// gives -1, index 4 gives -5.
qint64 keyOf(const VeyraBookProject &book, qsizetype index)
{
    return book.id ? *book.id : -(qint64(index) + 1);
}

} // namespace

BookCardGrid::BookCardGrid(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("bookCardGrid"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

int BookCardGrid::columnsFor(int width)
{
    // The last card of a row has no gap after it, so one gap is added before dividing: 825 gives
    // 855 / 285 = 3 columns, 824 gives 2. The floor of 1 keeps divisions by the column count
    // valid.
    return std::max(1, (width + kGap) / (BookCoverWidget::kWidth + kGap));
}

int BookCardGrid::cardHeight() const
{
    if (m_cardHeight == 0) {
        // Every card has the same height: its lines are one line each.
        BookCardWidget probe(VeyraBookProject{}, BookSummary{});
        m_cardHeight = probe.sizeHint().height();
    }
    return m_cardHeight;
}

int BookCardGrid::heightForWidth(int width) const
{
    // Without this, 0 rows would give a height of -kGap.
    if (m_books.isEmpty())
        return 0;
    // Rounds up: 7 books in 3 columns give 9 / 3 = 3 rows.
    const qsizetype rows = (m_books.size() + columnsFor(width) - 1) / columnsFor(width);
    return int(rows * cardHeight() + (rows - 1) * kGap);
}

QSize BookCardGrid::sizeHint() const
{
    const int w = std::max(width(), BookCoverWidget::kWidth);
    return {w, heightForWidth(w)};
}

QSize BookCardGrid::minimumSizeHint() const
{
    return {BookCoverWidget::kWidth, 0};
}

void BookCardGrid::setBooks(const QList<VeyraBookProject> &books, const Summaries &summaries, bool newLoad)
{
    if (newLoad) {
        // deleteLater keeps the cards alive until the event loop runs again, so a reload started
        // from a card's own signal does not destroy its sender.
        for (BookCardWidget *card : std::as_const(m_cards))
            card->deleteLater();
        m_cards.clear();
    }
    m_books = books;
    m_summaries = summaries;
    setMinimumHeight(heightForWidth(width()));
    updateGeometry();
    place();
}

QList<BookCardWidget *> BookCardGrid::shownCards() const
{
    QList<BookCardWidget *> cards;
    for (qsizetype i = 0; i < m_books.size(); ++i) {
        BookCardWidget *card = m_cards.value(keyOf(m_books.at(i), i));
        if (card && !card->isHidden())
            cards.append(card);
    }
    return cards;
}

void BookCardGrid::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const int wanted = heightForWidth(width());
    if (minimumHeight() != wanted)
        setMinimumHeight(wanted);
    place();
}

void BookCardGrid::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    place();
}

QRect BookCardGrid::visibleArea()
{
    if (!m_area) {
        for (QWidget *up = parentWidget(); up; up = up->parentWidget()) {
            if (auto *area = qobject_cast<QScrollArea *>(up)) {
                m_area = area;
                connect(area->verticalScrollBar(), &QScrollBar::valueChanged, this, &BookCardGrid::place);
                break;
            }
        }
    }
    if (!m_area)
        return rect();
    QWidget *viewport = m_area->viewport();
    return QRect(mapFrom(viewport, QPoint(0, 0)), viewport->size()) & rect();
}

BookCardWidget *BookCardGrid::cardFor(qsizetype index)
{
    const VeyraBookProject &book = m_books.at(index);
    const qint64 key = keyOf(book, index);
    if (BookCardWidget *card = m_cards.value(key))
        return card;
    auto *card = new BookCardWidget(book, m_summaries ? m_summaries(book) : BookSummary{}, this);
    connect(card, &BookCardWidget::openRequested, this, &BookCardGrid::openRequested);
    connect(card, &BookCardWidget::deleteRequested, this, &BookCardGrid::deleteRequested);
    m_cards.insert(key, card);
    return card;
}

void BookCardGrid::place()
{
    m_columns = columnsFor(width());
    const int height = cardHeight();
    const QRect view = visibleArea();
    // One row either side of the view, so a short scroll finds its cards made.
    const int firstRow = std::max(0, view.top() / (height + kGap) - 1);
    // An empty view sets the last row to -1, so the loop stops before making a card. With cards
    // 470 high, a view from 1100 to 1700 touches rows 2 and 3, and rows 1 to 4 get cards.
    const int lastRow = view.isEmpty() ? -1 : view.bottom() / (height + kGap) + 1;
    QSet<BookCardWidget *> shown;
    for (qsizetype i = 0; i < m_books.size(); ++i) {
        const int row = int(i / m_columns);
        if (row < firstRow)
            continue;
        if (row > lastRow)
            break;
        BookCardWidget *card = cardFor(i);
        const int column = int(i % m_columns);
        card->setGeometry(column * (BookCoverWidget::kWidth + kGap), row * (height + kGap), BookCoverWidget::kWidth,
                          height);
        shown.insert(card);
    }
    for (BookCardWidget *card : std::as_const(m_cards)) {
        const bool show = shown.contains(card);
        // A new child widget starts hidden, so fresh cards are shown here; cards already in the
        // right state are left alone.
        if (card->isHidden() == show)
            card->setVisible(show);
    }
}

} // namespace books
