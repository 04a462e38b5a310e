/*
 * Works out what a book reader shows from a page list, a current index and a selected index: the
 * page or spread on view, the moves possible from it and the texts around it. Navigation and the
 * footer start from visibleIndices(), which derives the spread afresh from the current index on
 * each call, so there is no stored spread to keep in step. Going to a page moves view and
 * selection together. Designs are kept apart from the pages and looked up by page id.
 */
#include "screens/books/whole_book_reader_state.h"

#include "book_pages/book_preview_page.h"
#include "models/veyra_book_page_content.h"

#include <algorithm>

// The clamp calls pageCount(), which reads m_pages, so m_pages must stay declared before
// m_currentIndex: members are initialised in declaration order. The inner max keeps the upper
// bound from falling below 0 on an empty list.
WholeBookReaderState::WholeBookReaderState(QString bookTitle, QList<BookPreviewPageData> pages, int startIndex,
                                           bool reading, QString bookOrientation, Designs pageDesigns)
    : m_bookTitle(std::move(bookTitle)), m_pages(std::move(pages)), m_bookOrientation(std::move(bookOrientation)),
      m_pageDesigns(std::move(pageDesigns)), m_currentIndex(std::clamp(startIndex, 0, std::max(0, pageCount() - 1))),
      m_selectedIndex(startIndex), m_reading(reading)
{}

bool WholeBookReaderState::coverIsFirst() const
{
    return !m_pages.isEmpty() && m_pages.first().page.pageType == QLatin1String(VeyraBookPage::kCoverPage);
}

QList<int> WholeBookReaderState::visibleIndices() const
{
    const int n = pageCount();
    const int c = m_currentIndex;
    if (n == 0)
        return {};
    if (!m_twoPageSpread)
        return {c};
    int start = 0;
    if (coverIsFirst()) {
        if (c == 0)
            return {0};
        // A leading cover stands alone, so later spreads start at odd indices: c = 4 gives start 3
        // and the spread {3, 4}.
        start = c % 2 == 1 ? c : c - 1;
    } else {
        // Without a leading cover, spreads start at even indices: c = 3 gives start 2 and {2, 3}.
        start = c % 2 == 0 ? c : c - 1;
    }
    // A last page without a partner is shown alone: five pages, no cover and c = 4 give {4}.
    if (start + 1 < n)
        return {start, start + 1};
    return {start};
}

bool WholeBookReaderState::canGoPrevious() const
{
    const QList<int> visible = visibleIndices();
    return !visible.isEmpty() && visible.first() > 0;
}

bool WholeBookReaderState::canGoNext() const
{
    const QList<int> visible = visibleIndices();
    return !visible.isEmpty() && visible.last() < pageCount() - 1;
}

void WholeBookReaderState::nextPage()
{
    if (canGoNext())
        goToPage(visibleIndices().last() + 1);
}

void WholeBookReaderState::previousPage()
{
    const QList<int> visible = visibleIndices();
    if (visible.isEmpty() || visible.first() == 0)
        return;
    const int first = visible.first();
    // In spreads, two back from the first visible page is where the previous spread starts: from
    // {3, 4} the target is 1, which shows {1, 2}.
    if (!m_twoPageSpread)
        goToPage(first - 1);
    else if (coverIsFirst() && first == 1)
        goToPage(0);
    else
        goToPage(std::clamp(first - 2, 0, pageCount() - 1));
}

void WholeBookReaderState::goToPage(int index)
{
    if (index < 0 || index >= pageCount())
        return;
    m_currentIndex = index;
    m_selectedIndex = index;
}

void WholeBookReaderState::selectPage(int index)
{
    if (index >= 0 && index < pageCount())
        m_selectedIndex = index;
}

void WholeBookReaderState::setTwoPageSpread(bool spread)
{
    m_twoPageSpread = spread;
    // The view follows the selection: with {3, 4} on view and 4 selected, switching to single
    // pages shows 4, not 3.
    m_currentIndex = std::clamp(m_selectedIndex, 0, std::max(0, pageCount() - 1));
}

void WholeBookReaderState::setReading(bool reading)
{
    m_reading = reading;
}

QString WholeBookReaderState::pageLabel(int index) const
{
    if (index < 0 || index >= pageCount())
        return {};
    const VeyraBookPage &page = m_pages.at(index).page;
    const QString &type = page.pageType;
    const QString &title = page.collageTitle;
    if (type == QLatin1String(VeyraBookPage::kCoverPage)) {
        // An empty role equals neither constant, so a cover without a role falls through to the
        // plain cover labels.
        const std::optional<QString> role = veyra_book_content::coverRole(page.collagePhotoLayoutJson);
        if (role == QLatin1String(veyra_book_content::kBackCoverRole))
            return QStringLiteral("Back Cover");
        if (role == QLatin1String(veyra_book_content::kChapterCoverRole))
            return QStringLiteral("Chapter Cover — ") + title;
        return index == 0 ? QStringLiteral("Book Cover") : QStringLiteral("Cover — ") + title;
    }
    if (type == QLatin1String(VeyraBookPage::kCollage))
        return QStringLiteral("Photo Collage — ") + title;
    if (type == QLatin1String(VeyraBookPage::kDesignPage))
        return QStringLiteral("Custom Page");
    if (type == QLatin1String(VeyraBookPage::kPersonProfile))
        return QStringLiteral("Person Profile");
    if (type == QLatin1String(VeyraBookPage::kFamilyGroupSheet))
        return QStringLiteral("Family Group Sheet");
    if (type == QLatin1String(VeyraBookPage::kAncestryFanChart))
        return QStringLiteral("Ancestry Fan Chart");
    if (type == QLatin1String(VeyraBookPage::kStoryPage))
        return QStringLiteral("Story — ") + title;
    if (type == QLatin1String(VeyraBookPage::kDocumentPage))
        return QStringLiteral("Document — ") + title;
    if (type == QLatin1String(VeyraBookPage::kKeldmarkFeature))
        return QStringLiteral("Keldmark — ") + title;
    // A page type not matched above is named by its place: index 4 gives "Page 5".
    return QStringLiteral("Page %1").arg(index + 1);
}

QString WholeBookReaderState::shellLabel(int index) const
{
    const QString number = QStringLiteral("Page %1").arg(index + 1);
    if (m_reading)
        return number;
    return number + QStringLiteral(" • ") + pageLabel(index)
           + (index == m_selectedIndex ? QStringLiteral(" • Selected") : QStringLiteral(" • Click to select"));
}

QString WholeBookReaderState::footerText() const
{
    const QList<int> visible = visibleIndices();
    if (visible.size() == 2)
        return QStringLiteral("Pages %1–%2 of %3").arg(visible.first() + 1).arg(visible.last() + 1).arg(pageCount());
    // value(0) yields 0 on an empty list, where first() must not be called.
    return QStringLiteral("Page %1 of %2").arg(visible.value(0) + 1).arg(pageCount());
}

QString WholeBookReaderState::editButtonText() const
{
    return QStringLiteral("Edit Page %1").arg(m_selectedIndex + 1);
}

QString WholeBookReaderState::thumbnailTooltip(int index) const
{
    return QStringLiteral("Page %1: ").arg(index + 1) + pageLabel(index);
}

OrderedJson WholeBookReaderState::design(int index) const
{
    if (index >= 0 && index < pageCount()) {
        // A page without an id, an id without an entry and an entry that is not a JSON object all
        // end in the empty object below.
        const std::optional<qint64> id = m_pages.at(index).page.id;
        if (id) {
            const auto it = m_pageDesigns.constFind(*id);
            if (it != m_pageDesigns.constEnd() && it->is_object())
                return *it;
        }
    }
    return OrderedJson::object();
}

double WholeBookReaderState::pageAspect(int index) const
{
    return book_preview_page::aspect(design(index), m_bookOrientation);
}
