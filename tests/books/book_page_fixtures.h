#pragma once

#include "core/iso_time.h"
#include "models/veyra_book_page.h"
#include "models/veyra_book_page_content.h"

#include <QList>
#include <QStringList>

#include <chrono>

// Books for the page list tests, spelled as one token per page, ids 1, 2, ... in order:
// "book", "back", "back2" are covers with those roles, "ch:X" a chapter cover titled X,
// "cv:X" a cover without a role titled X, and any other token a collage titled by it. A
// page's title is its token (for covers, the part after the colon).
namespace book_page_fixtures {

inline iso_time::Moment moment(qint64 seconds)
{
    return iso_time::Moment(std::chrono::microseconds(1709647629000000 + seconds * 1000000));
}

inline VeyraBookPage page(qint64 bookId, qint64 sortOrder, const QString &type, const QString &title = {})
{
    VeyraBookPage page = veyra_book_content::newPage(bookId, type, sortOrder, moment(sortOrder));
    page.collageTitle = title;
    return page;
}

inline VeyraBookPage pageFromToken(const QString &token, qint64 position, qint64 bookId = 1)
{
    using namespace veyra_book_content;
    if (token == QLatin1String("book") || token.startsWith(QLatin1String("back"))) {
        VeyraBookPage cover = page(bookId, position, QString::fromLatin1(VeyraBookPage::kCoverPage), token);
        cover.collagePhotoLayoutJson = coverRoleJson(
            QString::fromLatin1(token == QLatin1String("book") ? kBookCoverRole : kBackCoverRole));
        return cover;
    }
    if (token.startsWith(QLatin1String("ch:"))) {
        VeyraBookPage cover = page(bookId, position, QString::fromLatin1(VeyraBookPage::kCoverPage), token.mid(3));
        cover.collagePhotoLayoutJson = chapterCoverRoleJson(token.mid(3));
        return cover;
    }
    if (token.startsWith(QLatin1String("cv:")))
        return page(bookId, position, QString::fromLatin1(VeyraBookPage::kCoverPage), token.mid(3));
    return page(bookId, position, QString::fromLatin1(VeyraBookPage::kCollage), token);
}

// The pages of the tokens, each with its id (position + 1).
inline QList<VeyraBookPage> pages(const QStringList &tokens)
{
    QList<VeyraBookPage> result;
    for (qsizetype k = 0; k < tokens.size(); ++k)
        result.append(pageFromToken(tokens.at(k), k).withId(k + 1));
    return result;
}

// The tokens of pages made by pages(), in their order (covers spelled as they were made).
inline QStringList tokens(const QList<VeyraBookPage> &pages, const QStringList &made)
{
    QStringList result;
    for (const VeyraBookPage &page : pages)
        result.append(page.id ? made.value(*page.id - 1) : QStringLiteral("?"));
    return result;
}

} // namespace book_page_fixtures
