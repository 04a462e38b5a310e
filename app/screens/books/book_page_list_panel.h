#pragma once

#include "models/family_person.h"
#include "models/veyra_book_page.h"
#include "screens/books/book_page_rows.h"

#include <QList>
#include <QSet>
#include <QWidget>

class QLabel;

// The list of a book's pages in the workspace: one row per shown page with its number,
// kind, title and details, a drag handle, the chapter toggle on chapter covers and the
// edit, duplicate and remove buttons. The panel keeps only which chapters are collapsed
// (by their cover page's id); everything else comes from the pages it is given, and what
// the user asks for leaves through the signals, which the workspace answers (a reorder is
// answered with the new pages through setPages). Rows move only by their drag handles (or
// Ctrl+Up and Ctrl+Down); a chapter cover's handle moves its whole chapter. The rows are
// painted by one view over a model, so a book of any length opens at once. Lays itself
// out at its full height, for a scrolling area around it.
class BookPageListPanel : public QWidget {
    Q_OBJECT
public:
    explicit BookPageListPanel(QWidget *parent = nullptr);
    ~BookPageListPanel() override;

    // While loading, a progress indicator whatever the pages hold.
    void setLoading(bool loading);
    void setPages(const QList<VeyraBookPage> &pages);
    // The book's people, to name a page's person.
    void setPeople(const QList<FamilyPerson> &people);

    bool isLoading() const { return m_loading; }
    const QList<VeyraBookPage> &pages() const { return m_pages; }
    // The ids of the chapter covers whose chapters are collapsed.
    const QSet<qint64> &collapsedChapters() const { return m_collapsed; }
    // Collapses or expands the chapter whose cover has this id.
    void toggleChapter(qint64 coverId);
    // The positions (in pages()) of the rows shown, in order.
    QList<qsizetype> shownPositions() const;

    // The painted rows (for the keyboard's focus and for tests that press their parts).
    book_page_rows::View *rowsView() const { return m_view; }
    // The page of a shown row.
    const VeyraBookPage &pageOfRow(int shownRow) const { return m_pages.at(m_shown.at(shownRow)); }

signals:
    void addRequested();
    void previewRequested(const VeyraBookPage &page);
    void editRequested(const VeyraBookPage &page);
    void duplicateRequested(const VeyraBookPage &page);
    void removeRequested(const VeyraBookPage &page);
    // The page at from dropped before the page at to (the number of pages for the end).
    void reorderRequested(qsizetype from, qsizetype to);

private:
    void rebuild();
    void onPart(int shownRow, book_page_rows::Part part);
    void onDrop(int shownRow, int dropRow);

    bool m_loading = false;
    QList<VeyraBookPage> m_pages;
    QList<FamilyPerson> m_people;
    QSet<qint64> m_collapsed;
    QList<qsizetype> m_shown;
    QWidget *m_loadingCard = nullptr;
    QWidget *m_emptyCard = nullptr;
    QLabel *m_heading = nullptr;
    QLabel *m_hint = nullptr;
    book_page_rows::View *m_view = nullptr;
};
