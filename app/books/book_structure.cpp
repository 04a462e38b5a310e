/*
 * Builds the cover and collage rows that give a book its chapters, and recognises them again among
 * pages already stored. A chapter has no record of its own: it is known by the title of its first
 * collage, so the code that writes that title, looks for an existing chapter and places a cover
 * before it all go through chapterTitle. Covers share one page type and are told apart by the role
 * in their layout JSON. The row builders and list functions only return values, which the caller
 * has to store; only the Military upgrade at the end reaches the repository.
 */
#include "books/book_structure.h"

#include "catalog_edits/book_page_edits.h"
#include "core/async.h"
#include "core/diagnostics.h"
#include "core/errors.h"
#include "database/veyra_book_repository.h"
#include "models/veyra_book_page_content.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>

namespace book_structure {

namespace {

bool isCover(const VeyraBookPage &page)
{
    return page.pageType == QLatin1String(VeyraBookPage::kCoverPage);
}

QString quoted(const QString &text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

VeyraBookPage coverRow(qint64 bookId, const QString &title, const QString &subtitle, const QString &photoPath,
                       const QString &layoutJson)
{
    VeyraBookPage row;
    row.bookId = bookId;
    row.pageType = QString::fromLatin1(VeyraBookPage::kCoverPage);
    row.collageTitle = title;
    row.collageSubtitle = subtitle;
    row.heroPhotoPath = photoPath;
    row.collagePhotoLayoutJson = layoutJson;
    return row;
}

} // namespace

QStringList groupPhotos(const QStringList &bookPhotoOrder, const QSet<QString> &selected,
                        const QHash<QString, QString> &assignments, const QString &group,
                        const std::function<bool(const QString &)> &fileExists)
{
    // The result follows bookPhotoOrder, so a selected photo missing from that order is left out.
    // A path without an assignment reads as an empty group name and matches only when group is
    // empty too. The file test comes last, so the disk is asked only about photos that passed the
    // cheaper tests.
    QStringList photos;
    for (const QString &path : bookPhotoOrder) {
        if (path.isEmpty() || !selected.contains(path) || assignments.value(path) != group)
            continue;
        if (fileExists ? fileExists(path) : QFileInfo(path).isFile())
            photos.append(path);
    }
    return photos;
}

void findGroupPhotos(QObject *receiver, QStringList bookPhotoOrder, QSet<QString> selected,
                     QHash<QString, QString> assignments, QString group, std::function<void(QStringList)> done,
                     std::function<bool(const QString &)> fileExists)
{
    // The inputs are taken by value and moved into the work, so the worker does not depend on the
    // caller's containers staying alive. A failure also ends in done, with an empty list: the
    // caller can't tell it from a group without photos, and only the printed line shows the
    // difference.
    async::run(
        receiver,
        [order = std::move(bookPhotoOrder), selected = std::move(selected), assignments = std::move(assignments),
         group = std::move(group),
         fileExists = std::move(fileExists)] { return groupPhotos(order, selected, assignments, group, fileExists); },
        [done](QStringList photos) { done(std::move(photos)); },
        [done](std::exception_ptr error) {
            diagnostics::print(QStringLiteral("VEYRA BOOK"),
                               QStringLiteral("testing the group's photos failed: ") + errorText(error));
            done({});
        });
}

QString chapterTitle(const QString &group)
{
    return QStringLiteral("Chapter: ") + group;
}

bool chapterExists(const QList<VeyraBookPage> &pages, const QString &group)
{
    // The comparison is exact, including case, so a chapter whose first collage was retitled no
    // longer counts as existing.
    const QString title = chapterTitle(group);
    return std::any_of(pages.cbegin(), pages.cend(), [&](const VeyraBookPage &page) {
        return page.pageType == QLatin1String(VeyraBookPage::kCollage) && page.collageTitle == title;
    });
}

int chapterPageCount(int photos)
{
    // Adding 3 before the integer division rounds up: 4 photos give 7 / 4 = 1 page, 5 give 8 / 4 =
    // 2, and none give 0. A negative count is taken as 0.
    return (std::max(0, photos) + 3) / 4;
}

QString chapterConfirmTitle(const QString &group)
{
    return QStringLiteral("Create ") + quoted(group) + QStringLiteral(" chapter?");
}

QString chapterConfirmText(int pages, int photos, bool exists)
{
    QString text = QStringLiteral("Create %1 photo %2 from %3 selected photos, in their current order. Pages will be "
                                  "appended after your existing book pages.")
                       .arg(pages)
                       .arg(pages == 1 ? QStringLiteral("page") : QStringLiteral("pages"))
                       .arg(photos);
    if (exists)
        text += QStringLiteral(
            "\n\nA chapter with this name already exists. Continuing will add another set of pages.");
    return text;
}

QList<VeyraBookPage> chapterRows(qint64 bookId, const QString &group, const QStringList &photos, qint64 startSortOrder)
{
    QList<VeyraBookPage> rows;
    const int pages = chapterPageCount(int(photos.size()));
    // Nine photos with startSortOrder 20 give three rows of 4, 4 and 1 photos at sort orders 20,
    // 21 and 22. Without photos the loop does not run and the list is empty.
    for (int k = 1; k <= pages; ++k) {
        VeyraBookPage row;
        row.bookId = bookId;
        row.pageType = QString::fromLatin1(VeyraBookPage::kCollage);
        // Only the first page carries the chapter title that chapterExists and coverBeforeChapter
        // search for. Later pages get the group and their number, so a chapter is found at its
        // start and not in its middle.
        row.collageTitle = k == 1 ? chapterTitle(group) : group + QStringLiteral(" \u2014 ") + QString::number(k);
        row.collageSubtitle = k == 1 ? QStringLiteral("%1 photos").arg(photos.size()) : QString();
        QJsonArray paths;
        // mid stops at the end of the list, so the last page simply takes what remains: with nine
        // photos, k = 3 starts at index 8 and gets one path.
        for (const QString &path : photos.mid((k - 1) * 4, 4))
            paths.append(path);
        row.collagePhotoPathsJson = QString::fromUtf8(QJsonDocument(paths).toJson(QJsonDocument::Compact));
        row.sortOrder = startSortOrder + k - 1;
        rows.append(row);
    }
    return rows;
}

QString chapterCreatedMessage(int pages, const QString &group)
{
    return QStringLiteral("Created %1 pages for %2.").arg(pages).arg(quoted(group));
}

VeyraBookPage chapterCoverRow(qint64 bookId, const QString &group, const QString &title, const QString &subtitle,
                              const QString &photoPath)
{
    return coverRow(bookId, title, subtitle, photoPath, veyra_book_content::chapterCoverRoleJson(group));
}

std::optional<QList<VeyraBookPage>> coverBeforeChapter(const QList<VeyraBookPage> &pages, const QString &title,
                                                       const QString &subtitle, const QString &group)
{
    QList<VeyraBookPage> order = pages;
    qsizetype cover = -1;
    for (qsizetype i = order.size() - 1; i >= 0; --i) {
        if (isCover(order.at(i)) && order.at(i).collageTitle == title && order.at(i).collageSubtitle == subtitle) {
            cover = i;
            break;
        }
    }
    if (cover < 0)
        return std::nullopt;
    // The cover is taken out before the chapter is searched, so the index found is already right
    // for the shortened list. With the cover at 0 and the chapter at 3, the chapter moves to 2 and
    // the cover goes in at 2, directly before it. Only the list order changes; the sortOrder
    // inside the rows keeps its old value.
    const VeyraBookPage taken = order.takeAt(cover);
    const QString chapter = chapterTitle(group);
    const auto first = std::find_if(order.cbegin(), order.cend(), [&](const VeyraBookPage &page) {
        return page.pageType == QLatin1String(VeyraBookPage::kCollage) && page.collageTitle == chapter;
    });
    if (first == order.cend())
        return std::nullopt;
    order.insert(first - order.cbegin(), taken);
    return order;
}

bool hasBackCover(const QList<VeyraBookPage> &pages)
{
    return std::any_of(pages.cbegin(), pages.cend(), [](const VeyraBookPage &page) {
        return isCover(page)
               && veyra_book_content::coverRole(page.collagePhotoLayoutJson).value_or(QString())
                      == QLatin1String(veyra_book_content::kBackCoverRole);
    });
}

VeyraBookPage backCoverRow(qint64 bookId, const QString &title, const QString &subtitle, const QString &photoPath)
{
    return coverRow(bookId, title, subtitle, photoPath,
                    veyra_book_content::coverRoleJson(QString::fromLatin1(veyra_book_content::kBackCoverRole)));
}

bool militaryUpgradeApplies(const QList<VeyraBookPage> &pages)
{
    // The size test has to stay first, because first() needs a list that is not empty. It also
    // keeps the upgrade from running twice: the new book cover makes six pages.
    if (pages.size() != 5 || !isCover(pages.first()) || !pages.first().id)
        return false;
    if (pages.first().collageTitle.trimmed().toLower() != QLatin1String("military"))
        return false;
    return std::none_of(pages.cbegin() + 1, pages.cend(), isCover);
}

QList<VeyraBookPage> upgradeMilitaryBookStructure(VeyraBookRepository &books, qint64 bookId, QList<VeyraBookPage> pages)
{
    if (!militaryUpgradeApplies(pages))
        return pages;
    try {
        catalog_edits::upgradeMilitaryBook(books, bookId, pages);
    } catch (const std::exception &error) {
        diagnostics::print(QStringLiteral("Veyra Book chapter migration could not complete"),
                           QString::fromUtf8(error.what()));
    }
    // The pages are read again after success and failure alike, since the list passed in may no
    // longer match the database. This read is outside the try, so its own failure reaches the
    // caller.
    return books.getBookPages(bookId);
}

} // namespace book_structure
