/*
 * Works out how a flat list of book pages is shown as rows and how a drag reorders it. Cover pages
 * divide the list: roles settles what each cover is, and a chapter runs from its cover to the next
 * cover of any kind. rows and visiblePageIndices apply the same collapse rule, so a shown row can
 * be traced back to a page position, which dropPositions does before reorderedByDrag moves the
 * page or chapter. The functions keep no state; they read the lists they are given and return new
 * values.
 */
#include "books/book_page_list_rules.h"

#include "models/veyra_book_page_content.h"

#include <algorithm>

namespace book_page_list {

namespace {

const QString kEmDash = QStringLiteral(" \u2014 ");
const QString kBullet = QStringLiteral(" \u2022 ");
// The match is exact, with case and the trailing space: "Chapter:Home" is an ordinary collage
// title.
const QString kChapterCollagePrefix = QStringLiteral("Chapter: ");

QString titleOr(const VeyraBookPage &page, const QString &fallback)
{
    const QString title = page.collageTitle.trimmed();
    return title.isEmpty() ? fallback : title;
}

// A page without a person id and an id that is not among the people both end in the fallback text.
QString personName(const VeyraBookPage &page, const QList<FamilyPerson> &people)
{
    if (page.personId) {
        for (const FamilyPerson &person : people) {
            if (person.id == page.personId)
                return person.displayName();
        }
    }
    return QStringLiteral("Unassigned person");
}

// The role decides first, because covers share one page type; the type is looked at only for pages
// that are not covers.
RowKind kindOf(const VeyraBookPage &page, PageRole role)
{
    switch (role) {
    case PageRole::BookCover:
        return RowKind::BookCover;
    case PageRole::ChapterCover:
        return RowKind::ChapterCover;
    case PageRole::BackCover:
        return RowKind::BackCover;
    case PageRole::Page:
        break;
    }
    const QString &type = page.pageType;
    if (type == QLatin1String(VeyraBookPage::kDesignPage))
        return RowKind::DesignPage;
    if (type == QLatin1String(VeyraBookPage::kCollage))
        return RowKind::Collage;
    if (type == QLatin1String(VeyraBookPage::kAncestryFanChart))
        return RowKind::FanChart;
    if (type == QLatin1String(VeyraBookPage::kFamilyGroupSheet))
        return RowKind::GroupSheet;
    if (type == QLatin1String(VeyraBookPage::kStoryPage))
        return RowKind::Story;
    if (type == QLatin1String(VeyraBookPage::kDocumentPage))
        return RowKind::Document;
    if (type == QLatin1String(VeyraBookPage::kKeldmarkFeature))
        return RowKind::KeepsakeFeature;
    // Any type not matched above is shown as a person profile, so a new page type needs its own
    // case here.
    return RowKind::PersonProfile;
}

// The chapter name and collage number that collage rows carry, as the walk from the first
// page reaches each position: a chapter cover names the chapter and restarts the count, any
// other cover clears the name, a "Chapter: " collage names it when nothing has and restarts
// the count, and every collage counts one.
struct CollageRun {
    // Unset means that nothing has named a chapter. A chapter cover with a blank title sets an
    // empty name, which still counts as a name and keeps a later collage from replacing it.
    std::optional<QString> chapterName;
    int counter = 0;

    void step(const VeyraBookPage &page, PageRole role)
    {
        if (role == PageRole::ChapterCover) {
            chapterName = page.collageTitle.trimmed();
            counter = 0;
        } else if (role != PageRole::Page) {
            chapterName.reset();
            counter = 0;
        } else if (page.pageType == QLatin1String(VeyraBookPage::kCollage)) {
            const QString title = page.collageTitle.trimmed();
            if (title.startsWith(kChapterCollagePrefix)) {
                if (!chapterName)
                    chapterName = title.mid(kChapterCollagePrefix.size()).trimmed();
                counter = 0;
            }
            // Counting comes after the restart, so a "Chapter: " collage is number 1 itself.
            // Without covers, collages titled "A", "Chapter: Home" and "B" get the numbers 1, 1
            // and 2; the first belongs to "Book", the others to "Home".
            ++counter;
        }
    }
};

// Expects run to have stepped through this position already, since the collage title and number
// are read from it as they stand.
Row makeRow(const QList<VeyraBookPage> &pages, const QList<PageRole> &pageRoles, qsizetype position,
            const CollageRun &run, bool indented, const QList<FamilyPerson> &people,
            const QSet<qint64> &collapsedChapters)
{
    const VeyraBookPage &page = pages.at(position);
    const PageRole role = pageRoles.at(position);
    Row row;
    row.position = position;
    row.kind = kindOf(page, role);
    row.indented = indented;
    // Mirrors reorderedByDrag, which refuses to move these two covers.
    row.draggable = role != PageRole::BookCover && role != PageRole::BackCover;
    row.chapterToggle = role == PageRole::ChapterCover;
    // A chapter cover without an id cannot be looked up in the set and so is never collapsed.
    row.collapsed = row.chapterToggle && page.id && collapsedChapters.contains(*page.id);
    // With an id the key stays the same when the page moves; without one it is built from the
    // position and changes with it.
    row.key = QStringLiteral("veyra-page-%1").arg(page.id ? *page.id : qint64(position));
    switch (row.kind) {
    case RowKind::BackCover:
        row.title = QStringLiteral("Back Cover") + kEmDash + titleOr(page, QStringLiteral("Untitled"));
        row.detail = QStringLiteral("Exterior back cover");
        break;
    case RowKind::ChapterCover:
        row.title = QStringLiteral("Chapter Cover") + kEmDash + titleOr(page, QStringLiteral("Untitled"));
        // A cover at position 3 with the next cover at 8 has 8 - 3 - 1 = 4 pages. For the last
        // chapter the page count stands in for the next cover.
        row.detail = QStringLiteral("%1 pages in chapter").arg(nextCoverAfter(pages, position) - position - 1);
        break;
    case RowKind::BookCover:
        row.title = QStringLiteral("Book Cover") + kEmDash + titleOr(page, QStringLiteral("Untitled"));
        row.detail = QStringLiteral("Front book cover");
        break;
    case RowKind::DesignPage:
        row.title = QStringLiteral("Custom Design") + kEmDash + titleOr(page, QStringLiteral("Untitled Page"));
        row.detail = QStringLiteral("Freeform photos, text and backgrounds") + kBullet
                     + QStringLiteral("Edit to reopen designer");
        break;
    case RowKind::Collage:
        row.title = QStringLiteral("Photo Collage") + kEmDash + run.chapterName.value_or(QStringLiteral("Book"));
        row.detail = QStringLiteral("Collage %1").arg(run.counter) + kBullet
                     + QStringLiteral("%1 photos")
                           .arg(veyra_book_content::collagePhotoCount(page.collagePhotoPathsJson));
        break;
    case RowKind::FanChart:
        row.title = QStringLiteral("Ancestry Fan Chart") + kEmDash + personName(page, people);
        row.detail = QStringLiteral("Ancestry Fan Chart") + kBullet
                     + QStringLiteral("%1 generations").arg(page.generationCount);
        break;
    case RowKind::GroupSheet:
        row.title = QStringLiteral("Family Group Sheet") + kEmDash + personName(page, people);
        row.detail = QStringLiteral("Family Group Sheet");
        break;
    case RowKind::Story:
        row.title = QStringLiteral("Story") + kEmDash + titleOr(page, QStringLiteral("Untitled"));
        row.detail = QStringLiteral("Story Page");
        break;
    case RowKind::Document:
        row.title = QStringLiteral("Document") + kEmDash + titleOr(page, QStringLiteral("Untitled"));
        row.detail = QStringLiteral("Document / Archive Page");
        break;
    case RowKind::KeepsakeFeature:
        row.title = QStringLiteral("Keldmark") + kEmDash + titleOr(page, QStringLiteral("Untitled"));
        row.detail = QStringLiteral("Keldmark / Collection Feature");
        break;
    case RowKind::PersonProfile:
        row.title = QStringLiteral("Person Profile") + kEmDash + personName(page, people);
        row.detail = QStringLiteral("Person Profile");
        break;
    }
    return row;
}

} // namespace

bool isCoverPage(const VeyraBookPage &page)
{
    return page.pageType == QLatin1String(VeyraBookPage::kCoverPage);
}

// Only a stored role makes a back cover; an unmarked cover is never taken for one, wherever it
// stands.
bool isBackCover(const VeyraBookPage &page)
{
    return isCoverPage(page)
           && veyra_book_content::coverRole(page.collagePhotoLayoutJson)
                  == QLatin1String(veyra_book_content::kBackCoverRole);
}

// Gives one role per page at the same index. A stored role is used as it is; a cover without a
// known one is the book cover if no cover comes before it, else a chapter cover.
QList<PageRole> roles(const QList<VeyraBookPage> &pages)
{
    QList<PageRole> result;
    result.reserve(pages.size());
    bool coverBefore = false;
    for (const VeyraBookPage &page : pages) {
        if (!isCoverPage(page)) {
            result.append(PageRole::Page);
            continue;
        }
        const std::optional<QString> role = veyra_book_content::coverRole(page.collagePhotoLayoutJson);
        if (role == QLatin1String(veyra_book_content::kBackCoverRole))
            result.append(PageRole::BackCover);
        else if (role == QLatin1String(veyra_book_content::kChapterCoverRole))
            result.append(PageRole::ChapterCover);
        else if (role == QLatin1String(veyra_book_content::kBookCoverRole))
            result.append(PageRole::BookCover);
        else
            result.append(coverBefore ? PageRole::ChapterCover : PageRole::BookCover);
        // Set after a cover of any role, so an unmarked cover that follows even a back cover
        // becomes a chapter cover.
        coverBefore = true;
    }
    return result;
}

// Applies the rule of roles to a single position; the two must change together, or indentation in
// row would differ from rows. A position out of range is no chapter cover.
bool isChapterCover(const QList<VeyraBookPage> &pages, qsizetype position)
{
    if (position < 0 || position >= pages.size() || !isCoverPage(pages.at(position)))
        return false;
    const std::optional<QString> role = veyra_book_content::coverRole(pages.at(position).collagePhotoLayoutJson);
    if (role == QLatin1String(veyra_book_content::kChapterCoverRole))
        return true;
    if (role == QLatin1String(veyra_book_content::kBookCoverRole)
        || role == QLatin1String(veyra_book_content::kBackCoverRole))
        return false;
    return std::any_of(pages.cbegin(), pages.cbegin() + position, isCoverPage);
}

// Whatever cover is neither a back cover nor a chapter cover is the book cover, so the three tests
// never overlap.
bool isBookCover(const QList<VeyraBookPage> &pages, qsizetype position)
{
    if (position < 0 || position >= pages.size() || !isCoverPage(pages.at(position)))
        return false;
    return !isBackCover(pages.at(position)) && !isChapterCover(pages, position);
}

bool isInsideChapter(const QList<VeyraBookPage> &pages, qsizetype position)
{
    if (position < 0 || position >= pages.size() || isCoverPage(pages.at(position)))
        return false;
    // The nearest cover before the page decides alone: pages after a book cover or back cover are
    // outside, even if a chapter came earlier.
    for (qsizetype k = position - 1; k >= 0; --k) {
        if (isCoverPage(pages.at(k)))
            return isChapterCover(pages, k);
    }
    return false;
}

// Returns the page count when no cover follows, so the result always works as the end of a range,
// one past its last page.
qsizetype nextCoverAfter(const QList<VeyraBookPage> &pages, qsizetype position)
{
    for (qsizetype k = position + 1; k < pages.size(); ++k) {
        if (isCoverPage(pages.at(k)))
            return k;
    }
    return pages.size();
}

QList<qsizetype> visiblePageIndices(const QList<VeyraBookPage> &pages, const QSet<qint64> &collapsedChapters)
{
    const QList<PageRole> pageRoles = roles(pages);
    QList<qsizetype> shown;
    shown.reserve(pages.size());
    bool hidden = false; // the current chapter is collapsed
    for (qsizetype p = 0; p < pages.size(); ++p) {
        switch (pageRoles.at(p)) {
        case PageRole::ChapterCover:
            // Assigned anew at each chapter cover, so one collapsed chapter does not hide the
            // next. With pages book cover, chapter 7, two pages and back cover, collapsing 7 shows
            // positions 0, 1 and 4.
            hidden = pages.at(p).id && collapsedChapters.contains(*pages.at(p).id);
            shown.append(p);
            break;
        case PageRole::BookCover:
        case PageRole::BackCover:
            hidden = false;
            shown.append(p);
            break;
        case PageRole::Page:
            if (!hidden)
                shown.append(p);
            break;
        }
    }
    return shown;
}

QList<Row> rows(const QList<VeyraBookPage> &pages, const QList<FamilyPerson> &people,
                const QSet<qint64> &collapsedChapters)
{
    const QList<PageRole> pageRoles = roles(pages);
    QList<Row> result;
    CollageRun run;
    bool inChapter = false;
    bool hidden = false;
    for (qsizetype p = 0; p < pages.size(); ++p) {
        const PageRole role = pageRoles.at(p);
        // Has to come before makeRow, so that a collage row already counts itself and the first
        // one reads "Collage 1".
        run.step(pages.at(p), role);
        if (role == PageRole::ChapterCover) {
            inChapter = true;
            hidden = pages.at(p).id && collapsedChapters.contains(*pages.at(p).id);
        } else if (role != PageRole::Page) {
            inChapter = false;
            hidden = false;
        } else if (hidden) {
            // The same pages are left out as in visiblePageIndices, so row n here is the page at
            // entry n there.
            continue;
        }
        result.append(
            makeRow(pages, pageRoles, p, run, role == PageRole::Page && inChapter, people, collapsedChapters));
    }
    return result;
}

// Builds one row as rows would, but also for a page in a collapsed chapter. The position must be a
// valid index of pages, as it is not checked here.
Row row(const QList<VeyraBookPage> &pages, qsizetype position, const QList<FamilyPerson> &people,
        const QSet<qint64> &collapsedChapters)
{
    const QList<PageRole> pageRoles = roles(pages);
    CollageRun run;
    // The walk starts at the first page because a collage's number and chapter depend on the pages
    // before it.
    for (qsizetype p = 0; p <= position; ++p)
        run.step(pages.at(p), pageRoles.at(p));
    return makeRow(pages, pageRoles, position, run, isInsideChapter(pages, position), people, collapsedChapters);
}

QString heading(qsizetype pageCount)
{
    return QStringLiteral("%1 %2 in This Book")
        .arg(pageCount)
        .arg(pageCount == 1 ? QStringLiteral("Page") : QStringLiteral("Pages"));
}

// Translates shown rows into positions in the full list; dropRow is the gap before that row, and
// the row count means the very end.
std::optional<std::pair<qsizetype, qsizetype>> dropPositions(const QList<qsizetype> &shown, qsizetype shownRow,
                                                             qsizetype dropRow, qsizetype pageCount)
{
    if (shownRow < 0 || shownRow >= shown.size() || dropRow < 0 || dropRow > shown.size())
        return std::nullopt;
    const qsizetype from = shown.at(shownRow);
    // With shown 0, 1, 4 of 5 pages, a drop at row 2 gives 4, behind the hidden pages 2 and 3, and
    // a drop at row 3 gives 5.
    const qsizetype to = dropRow == shown.size() ? pageCount : shown.at(dropRow);
    return std::make_pair(from, to);
}

// Moves a page, or a chapter cover with all its pages, and returns the new list, or nothing when
// the drag is refused or changes nothing. Both positions refer to the list before the move, with
// to as the gap before that page.
std::optional<QList<VeyraBookPage>> reorderedByDrag(const QList<VeyraBookPage> &pages, qsizetype from, qsizetype to)
{
    if (from < 0 || from >= pages.size())
        return std::nullopt;
    const PageRole movedRole = roles(pages).at(from);
    if (movedRole == PageRole::BookCover || movedRole == PageRole::BackCover)
        return std::nullopt;

    const bool chapter = movedRole == PageRole::ChapterCover;
    const qsizetype blockEnd = chapter ? nextCoverAfter(pages, from) : from + 1;
    if (from <= to && to < blockEnd)
        return std::nullopt;

    const QList<VeyraBookPage> block = pages.mid(from, blockEnd - from);
    QList<VeyraBookPage> rest = pages;
    rest.remove(from, block.size());
    // The gap was counted with the block still in place: moving three pages from 1 to gap 6 means
    // gap 3 in what is left.
    if (to > from)
        to -= block.size();
    to = std::clamp<qsizetype>(to, 0, rest.size());

    if (!rest.isEmpty()) {
        // Roles are worked out again without the block, since taking out a cover can change the
        // role of an unmarked one after it.
        const QList<PageRole> restRoles = roles(rest);
        // Nothing may land before a leading book cover or, below, after a closing back cover.
        if (restRoles.first() == PageRole::BookCover)
            to = std::max<qsizetype>(to, 1);
        if (restRoles.last() == PageRole::BackCover)
            to = std::min<qsizetype>(to, rest.size() - 1);
        if (chapter && to < rest.size()) {
            // A chapter dropped among another chapter's pages moves on to that chapter's end, so
            // it does not split it. From cover, A, a1, B, b1, b2, dragging A to gap 5 leaves
            // cover, B, b1, b2 with gap 3; B ends at 4, so A and a1 go last.
            for (qsizetype k = 0; k < to; ++k) {
                if (restRoles.at(k) != PageRole::ChapterCover)
                    continue;
                const qsizetype end = nextCoverAfter(rest, k);
                if (to < end)
                    to = end;
            }
        }
    }

    QList<VeyraBookPage> next = rest;
    for (qsizetype k = 0; k < block.size(); ++k)
        next.insert(to + k, block.at(k));
    // Catches drops that end where they began, such as one on the gap right after the block, which
    // the earlier test lets through.
    if (sameOrder(next, pages))
        return std::nullopt;
    return next;
}

// Pages without an id are left out, so the result can be shorter than pages and its indices need
// not match.
QList<qint64> pageIds(const QList<VeyraBookPage> &pages)
{
    QList<qint64> ids;
    ids.reserve(pages.size());
    for (const VeyraBookPage &page : pages) {
        if (page.id)
            ids.append(*page.id);
    }
    return ids;
}

// Compares ids only: changed content goes unnoticed, and two pages without an id count as the
// same.
bool sameOrder(const QList<VeyraBookPage> &a, const QList<VeyraBookPage> &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype k = 0; k < a.size(); ++k) {
        if (a.at(k).id != b.at(k).id)
            return false;
    }
    return true;
}

} // namespace book_page_list
