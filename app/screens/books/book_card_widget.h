#pragma once

#include "models/veyra_book_project.h"
#include "screens/books/book_library_state.h"
#include "screens/common/page_icons.h"

#include <QPixmap>
#include <QWidget>

class QPainter;
class QVariantAnimation;

namespace books {

// The icon of a book's scope: people, a family branch or generations.
PageIcon bookScopeIcon(VeyraBookScope scope);

// The cover of a book card, drawn as a closed book: a darker spine, a gilt double frame,
// an emblem and a gilt rule, the title and subtitle in the book serif and the scope at the
// bottom. Under the pointer it stands 6 pixels higher with a deeper shadow, animated over
// 180 ms with an ease-out curve. A click opens the book.
class BookCoverWidget : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 255;
    static constexpr int kCoverHeight = 310;
    static constexpr int kLift = 6;
    static constexpr int kHoverMilliseconds = 180;

    explicit BookCoverWidget(const VeyraBookProject &book, QWidget *parent = nullptr);

    bool hovered() const { return m_hovered; }
    // 0 at rest, 1 fully raised.
    qreal lift() const { return m_lift; }
    QVariantAnimation *hoverAnimation() const { return m_animation; }

    // The two gradient colours of a colouring (0 dark blue, 1 brown, 2 dark green, 3 plum).
    static std::pair<QColor, QColor> colouring(int index);

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void setHovered(bool hovered);
    void paintFace(QPainter &painter, const QRectF &cover) const;

    VeyraBookProject m_book;
    bool m_hovered = false;
    qreal m_lift = 0;
    QVariantAnimation *m_animation;
    QPixmap m_face;
};

// One book of the library: the cover, the title, the counts and status lines, and the
// open and delete buttons.
class BookCardWidget : public QWidget {
    Q_OBJECT
public:
    BookCardWidget(const VeyraBookProject &book, const BookSummary &summary, QWidget *parent = nullptr);

    const VeyraBookProject &book() const { return m_book; }
    BookCoverWidget *cover() const { return m_cover; }

signals:
    void openRequested(const VeyraBookProject &book);
    void deleteRequested(const VeyraBookProject &book);

private:
    VeyraBookProject m_book;
    BookCoverWidget *m_cover;
};

} // namespace books
