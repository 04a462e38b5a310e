/*
 * Builds book and page records in memory, not yet stored and without an id, with times that depend
 * only on the arguments, so that repeated runs give equal records.
 */
#pragma once

#include "core/iso_time.h"
#include "models/veyra_book_page.h"
#include "models/veyra_book_project.h"

#include <chrono>

// Records the book tests store.
namespace book_test_rows {

inline iso_time::Moment moment(qint64 seconds)
{
    // The 123456 microseconds are finer than a millisecond, so rounding to milliseconds would
    // change the value: moment(2) is the base plus 2.123456 seconds.
    return iso_time::Moment(std::chrono::microseconds(1709647629000000 + seconds * 1000000 + 123456));
}

inline VeyraBookProject book(const QString &title, qint64 createdSeconds = 0)
{
    VeyraBookProject project;
    project.title = title;
    project.scope = VeyraBookScope::People;
    project.createdAt = moment(createdSeconds);
    return project;
}

inline VeyraBookPage page(qint64 bookId, qint64 sortOrder, const QString &type = QStringLiteral("collage"))
{
    VeyraBookPage page;
    page.bookId = bookId;
    page.pageType = type;
    page.sortOrder = sortOrder;
    page.collageTitle = QStringLiteral("Page %1").arg(sortOrder);
    page.createdAt = moment(sortOrder);
    page.updatedAt = moment(sortOrder);
    return page;
}

} // namespace book_test_rows
