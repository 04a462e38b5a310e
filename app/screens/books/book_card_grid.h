#pragma once

#include "models/veyra_book_project.h"
#include "screens/books/book_library_state.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>

class QScrollArea;

namespace books {

class BookCardWidget;

// The library's cards in rows that wrap, 30 pixels apart both ways, packed at the start.
// Only the cards in view of the surrounding scroll area (and a row on either side) are
// made, when they come into view; a card once made is kept until the next load, so typing
// in the search shows and hides cards instead of making them anew.
class BookCardGrid : public QWidget {
    Q_OBJECT
public:
    static constexpr int kGap = 30;
    using Summaries = std::function<BookSummary(const VeyraBookProject &)>;

    explicit BookCardGrid(QWidget *parent = nullptr);

    // The books to show, in order. A new load drops the cards made for the last one.
    void setBooks(const QList<VeyraBookProject> &books, const Summaries &summaries, bool newLoad);
    // The cards made and shown now, in the books' order.
    QList<BookCardWidget *> shownCards() const;
    int columnCount() const { return m_columns; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void openRequested(const VeyraBookProject &book);
    void deleteRequested(const VeyraBookProject &book);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    static int columnsFor(int width);
    int cardHeight() const;
    QRect visibleArea();
    BookCardWidget *cardFor(qsizetype index);
    void place();

    QList<VeyraBookProject> m_books;
    Summaries m_summaries;
    QHash<qint64, BookCardWidget *> m_cards; // by book id (a book without one by -(index + 1))
    QPointer<QScrollArea> m_area;
    mutable int m_cardHeight = 0;
    int m_columns = 1;
};

} // namespace books
