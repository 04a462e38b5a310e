#pragma once

#include "models/family_person.h"
#include "models/veyra_book_page.h"

#include <QList>
#include <QSet>
#include <QString>

#include <optional>
#include <utility>

// The rules of a book's page list, without any widget: what role each cover page plays,
// where chapters begin and end, which rows show while chapters are collapsed, what each
// row says, and where a dragged page (or a chapter with its pages) lands.
//
// Roles. A cover page is a page of type "cover_page"; its role is the text under
// veyraCoverRole in its layout object. Role "back" makes the back cover, "chapter" a
// chapter cover, "book" the book cover; a cover with any other role or none is a chapter
// cover when a cover page stands before it, else the book cover. A chapter is a chapter
// cover with the pages after it up to the next cover page of any role.
namespace book_page_list {

enum class PageRole { BookCover, ChapterCover, BackCover, Page };

bool isCoverPage(const VeyraBookPage &page);
// A cover page whose role is "back".
bool isBackCover(const VeyraBookPage &page);
// The role of every page of the list, in one pass.
QList<PageRole> roles(const QList<VeyraBookPage> &pages);
bool isChapterCover(const QList<VeyraBookPage> &pages, qsizetype position);
bool isBookCover(const QList<VeyraBookPage> &pages, qsizetype position);
// A page that is no cover and whose nearest cover before it is a chapter cover.
bool isInsideChapter(const QList<VeyraBookPage> &pages, qsizetype position);
// The position of the first cover page after position, or the length of the list.
qsizetype nextCoverAfter(const QList<VeyraBookPage> &pages, qsizetype position);

// The positions whose rows show, in order: every cover, and every other page unless the
// chapter it is in is collapsed. Collapsed chapters are named by their cover page's id, so
// they stay collapsed while pages around them are added, removed or moved.
QList<qsizetype> visiblePageIndices(const QList<VeyraBookPage> &pages, const QSet<qint64> &collapsedChapters);

// What a row shows and which icon it takes.
enum class RowKind {
    BookCover,
    ChapterCover,
    BackCover,
    FanChart,
    GroupSheet,
    DesignPage,
    Collage,
    Story,
    Document,
    KeepsakeFeature,
    PersonProfile,
};

struct Row {
    qsizetype position = 0; // in the book's pages; the number shown is position + 1
    RowKind kind = RowKind::PersonProfile;
    QString title;
    QString detail;
    bool indented = false;      // inside a chapter
    bool draggable = false;     // every row but the book cover and back covers
    bool chapterToggle = false; // chapter covers carry the collapse button
    bool collapsed = false;     // a chapter cover whose chapter is collapsed
    QString key;                // "veyra-page-" and the page's id (or its position without one)

    bool operator==(const Row &) const = default;
};

// The rows of the shown pages, in order. people names a page's person ("Unassigned person"
// when the page's person is not among them).
QList<Row> rows(const QList<VeyraBookPage> &pages, const QList<FamilyPerson> &people,
                const QSet<qint64> &collapsedChapters);
// The row of one page (shown or not).
Row row(const QList<VeyraBookPage> &pages, qsizetype position, const QList<FamilyPerson> &people,
        const QSet<qint64> &collapsedChapters = {});

// The page heading: "1 Page in This Book", "7 Pages in This Book".
QString heading(qsizetype pageCount);

// A shown row dropped: shownRow is the row's old place among the shown rows, dropRow the
// place before which it was dropped, counted before the dragged row is taken out (the
// number of shown rows for the end). Gives the page positions from and to for the reorder
// (to is the number of pages for the end), or nothing when shownRow is no shown row.
std::optional<std::pair<qsizetype, qsizetype>> dropPositions(const QList<qsizetype> &shown, qsizetype shownRow,
                                                             qsizetype dropRow, qsizetype pageCount);

// The order after the page at from is dropped before the page at to (the number of pages
// for the end): a chapter cover moves with its chapter; the book cover stays first and a
// back cover last; a chapter never lands inside another chapter but after its last page;
// any other page joins whatever chapter it is dropped into. Nothing when the page cannot
// move (no such page, a book or back cover, a drop inside the moved block) or when the
// result holds the same pages in the same places.
std::optional<QList<VeyraBookPage>> reorderedByDrag(const QList<VeyraBookPage> &pages, qsizetype from, qsizetype to);

// The ids of the pages that have one, in order: what a saved order writes.
QList<qint64> pageIds(const QList<VeyraBookPage> &pages);
// Whether two lists hold the same page ids at every position.
bool sameOrder(const QList<VeyraBookPage> &a, const QList<VeyraBookPage> &b);

} // namespace book_page_list
