#pragma once

#include "screens/books/book_library_state.h"

#include <QHash>
#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <functional>

class QBoxLayout;
class QLabel;
class QLineEdit;
class QStackedWidget;
class QToolButton;

namespace books {

class BookCardGrid;
class BookCardWidget;

// The banner across the top of the library page: the bundled image, 210 pixels high,
// cropped to fill, or the line "Veyra Book banner image not found" when it cannot load.
class BookLibraryBanner : public QWidget {
    Q_OBJECT
public:
    static constexpr const char *kAsset = ":/assets/veyra_book_decor/veyra_book_banner.png";
    explicit BookLibraryBanner(const QString &asset = QString::fromLatin1(kAsset), QWidget *parent = nullptr);
    bool showsImage() const { return !m_image.isNull(); }
    static QString missingText();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage m_image;
    QPixmap m_scaled;
    QSize m_scaledFor;
};

// The books page of the shell: the banner, the book and page counts, the search, the
// cards of the shown books, and the new-book and delete dialogs. Opening a book pushes its
// workspace as a route; the library reloads when that route closes.
class BookLibraryScreen : public QWidget {
    Q_OBJECT
public:
    // Opens a book's workspace; the default pushes BookWorkspaceScreen over the window and
    // calls closed when its route is gone. Tests replace it.
    using Opener = std::function<void(QWidget *from, const VeyraBookProject &book, std::function<void()> closed)>;

    explicit BookLibraryScreen(QWidget *parent = nullptr);

    BookLibraryState &state() { return m_state; }
    void setOpener(Opener opener) { m_opener = std::move(opener); }

    // The new-book dialog, then the store and the open of the new book.
    void startCreateBook();
    void openBook(const VeyraBookProject &book);
    // The confirmation, then the delete and its message.
    void startDeleteBook(const VeyraBookProject &book);

    QLineEdit *searchField() const { return m_search; }
    // What the content panel shows: "loading", "empty", "noResults" or "books".
    QString contentKind() const;
    // The cards made and shown now (those in view), in library order.
    QList<BookCardWidget *> visibleCards() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuild();
    void showCards();

    BookLibraryState m_state;
    Opener m_opener;
    QLabel *m_bookCount;
    QLabel *m_bookWord;
    QLabel *m_pageCount;
    QLabel *m_pageWord;
    QLineEdit *m_search;
    QToolButton *m_clear;
    QBoxLayout *m_searchRow;
    QWidget *m_searchBox;
    QWidget *m_templates;
    QStackedWidget *m_content;
    BookCardGrid *m_grid;
    bool m_newLoad = false;
};

} // namespace books
