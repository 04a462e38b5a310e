#pragma once

#include "screens/books/whole_book_reader_state.h"

#include <QCache>
#include <QDialog>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QToolButton>

#include <optional>

class QFrame;
class QLabel;
class QListWidget;
class QPushButton;
class QScrollArea;
class QToolButton;
class QWidget;

namespace books {

// Rendered book pages, kept per page, revision and pixel size, shared by every reader (a
// reopened reader paints the pages that did not change from here). Pages render on worker
// threads; ready() tells when one has arrived. UI thread only.
class BookPageImageCache : public QObject {
    Q_OBJECT
public:
    static BookPageImageCache &shared();

    // The key of one page's drawing: its id (or place), the revision of what it draws and
    // the size.
    static QString key(const QString &pageRevision, const QSize &size);
    // The revision of a page as drawn: changes with its row, its family data and its design.
    static QString revision(const BookPreviewPageData &data, const OrderedJson &design);

    // The drawing, when it is ready.
    const QImage *image(const QString &key) const;
    // Starts the drawing when it is neither ready nor on its way. An urgent drawing is
    // started ahead of waiting ones.
    void request(const QString &key, const BookPreviewPageData &data, const OrderedJson &design,
                 const QString &bookOrientation, const QSize &size, bool urgent);
    bool isPending(const QString &key) const { return m_pending.contains(key); }
    void clear();

signals:
    void ready(const QString &key);

private:
    explicit BookPageImageCache(QObject *parent = nullptr);
    QCache<QString, QImage> m_images;
    QSet<QString> m_pending;
};

class ReaderPageArea;
class ReaderThumbnailStrip;

// The footer's "Jump to page" button. Its menu holds one entry per page; a click opens them
// as one scrolling list kept inside the reader (a long book's menu would otherwise spread
// into columns past the reader's edge).
class ReaderJumpButton : public QToolButton {
    Q_OBJECT
public:
    explicit ReaderJumpButton(QWidget *parent = nullptr);

    // The list of pages, made on the first opening; the popup is its window.
    QListWidget *list() const { return m_list; }
    // Opens the list inside bounds (global coordinates), above the button, on the current row.
    void openList(const QRect &bounds, int currentRow);

signals:
    void opening();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void choose(int row);

    QFrame *m_popup = nullptr;
    QListWidget *m_list = nullptr;
};

// The whole-book reader: the book's pages one at a time or as spreads (the cover alone),
// with the header's view choice and "Edit Page", the strip of thumbnails, the footer's jump
// menu and Previous / Next, and reading mode on a dark ground. Closes with the index of a
// page to edit, or with nothing. Writes nothing; draws pages from the image cache, rendered
// off the UI thread.
class WholeBookReaderDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kWidth = 1460;
    static constexpr int kHeight = 900;

    explicit WholeBookReaderDialog(WholeBookReaderState state, QWidget *parent = nullptr);

    WholeBookReaderState &state() { return m_state; }
    const std::optional<int> &editIndex() const { return m_editIndex; }

    // The controls, for tests and the workspace.
    QPushButton *readingToggle() const { return m_readingToggle; }
    QToolButton *singleChoice() const { return m_single; }
    QToolButton *spreadChoice() const { return m_spread; }
    QPushButton *editButton() const { return m_edit; }
    QPushButton *previousButton() const { return m_previous; }
    QPushButton *nextButton() const { return m_next; }
    ReaderJumpButton *jumpButton() const { return m_jump; }
    QLabel *footerLabel() const { return m_footer; }
    ReaderPageArea *pageArea() const { return m_area; }
    QWidget *thumbnailStrip() const;

    // The actions of the controls.
    void showNext();
    void showPrevious();
    void showPage(int index);
    void clickPage(int index);
    void choosePageToEdit(int index);
    void setSpread(bool spread);
    void toggleReading();

signals:
    // A page was painted from its rendered image (index into the pages).
    void pagePainted(int index);

private:
    void refresh();

    WholeBookReaderState m_state;
    std::optional<int> m_editIndex;
    QWidget *m_header = nullptr;
    QPushButton *m_readingToggle = nullptr;
    QWidget *m_viewChoice = nullptr;
    QToolButton *m_single = nullptr;
    QToolButton *m_spread = nullptr;
    QPushButton *m_edit = nullptr;
    ReaderPageArea *m_area = nullptr;
    QWidget *m_stripBox = nullptr;
    ReaderThumbnailStrip *m_strip = nullptr;
    QLabel *m_footer = nullptr;
    ReaderJumpButton *m_jump = nullptr;
    QPushButton *m_previous = nullptr;
    QPushButton *m_next = nullptr;
    int m_shownReading = -1;
};

// The page area: the framed pages on view with their labels.
class ReaderPageArea : public QWidget {
    Q_OBJECT
public:
    ReaderPageArea(WholeBookReaderState &state, QWidget *parent = nullptr);

    // Where the framed page of index lies (its frame), for the pages on view.
    QRectF frameRect(int index) const;
    // The page under a point of the area, if any.
    std::optional<int> pageAt(const QPointF &point) const;
    // Asks for the drawings of the pages on view and of the next and previous ones.
    void prefetch();

signals:
    void clicked(int index);
    void doubleClicked(int index);
    void pagePainted(int index);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Placed {
        int index;
        QRectF frame;
        QRectF label;
    };
    QList<Placed> placed(const WholeBookReaderState &state, const QList<int> &indices) const;
    QSize pagePixels(const QRectF &frame) const;
    void requestPage(int index, const QSize &pixels, bool urgent);

    WholeBookReaderState &m_state;
    QStringList m_revisions;
};

} // namespace books
