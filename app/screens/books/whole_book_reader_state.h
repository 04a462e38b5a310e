#pragma once

#include "book_pages/book_preview_assembly.h"
#include "core/json.h"

#include <QHash>
#include <QList>
#include <QString>

// The whole-book reader without widgets: which page or spread is on view, the selected page,
// the view and reading modes, the navigation, the labels and each page's shape. Changes only
// through its methods; it reads and writes nothing.
class WholeBookReaderState {
public:
    using Designs = QHash<qint64, OrderedJson>;

    // pages is never empty (the workspace opens no reader for a book without pages).
    WholeBookReaderState(QString bookTitle, QList<BookPreviewPageData> pages, int startIndex, bool reading,
                         QString bookOrientation, Designs pageDesigns);

    const QString &bookTitle() const { return m_bookTitle; }
    const QList<BookPreviewPageData> &pages() const { return m_pages; }
    int pageCount() const { return int(m_pages.size()); }
    const QString &bookOrientation() const { return m_bookOrientation; }
    int currentIndex() const { return m_currentIndex; }
    int selectedIndex() const { return m_selectedIndex; }
    bool twoPageSpread() const { return m_twoPageSpread; }
    bool reading() const { return m_reading; }

    // The pages on view, one or two, ascending.
    QList<int> visibleIndices() const;
    bool coverIsFirst() const;
    bool canGoPrevious() const;
    bool canGoNext() const;

    void nextPage();
    void previousPage();
    // Ignored outside the pages; else the view and the selection move to the page.
    void goToPage(int index);
    // Selects a page without moving the view.
    void selectPage(int index);
    // Single pages or spreads; the view moves to the selected page.
    void setTwoPageSpread(bool spread);
    void setReading(bool reading);

    // "Book Cover", "Photo Collage — <title>", "Custom Page", ... (by page type).
    QString pageLabel(int index) const;
    // The line under a framed page: "Page 3" when reading, else "Page 3 • <label> • Selected"
    // or "... • Click to select".
    QString shellLabel(int index) const;
    // "Page 3 of 12" or "Pages 2–3 of 12".
    QString footerText() const;
    // "Edit Page 3".
    QString editButtonText() const;
    // The tooltip of a thumbnail: "Page 3: <label>".
    QString thumbnailTooltip(int index) const;

    // The stored design of a page (an empty object when it has none) and its shape.
    OrderedJson design(int index) const;
    double pageAspect(int index) const;

private:
    QString m_bookTitle;
    QList<BookPreviewPageData> m_pages;
    QString m_bookOrientation;
    Designs m_pageDesigns;
    int m_currentIndex = 0;
    int m_selectedIndex = 0;
    bool m_twoPageSpread = true;
    bool m_reading = false;
};
