#pragma once

#include "models/veyra_book_page.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QObject;
class VeyraBookRepository;

// A book's structure: chapters of collage pages made from a photo group, chapter covers
// placed before their chapter, one back cover, and the old five-page Military book turned
// into a chapter under a new book cover. Headless rules; the workspace asks the questions
// and the page operations write the rows.
namespace book_structure {

// The group's photos: the book order's entries that are selected, assigned to group, not
// blank and (by fileExists, or the disk) present now.
QStringList groupPhotos(const QStringList &bookPhotoOrder, const QSet<QString> &selected,
                        const QHash<QString, QString> &assignments, const QString &group,
                        const std::function<bool(const QString &)> &fileExists = {});

// The same photos with the file tests run on a worker thread, each photo tested once;
// done receives them on the UI thread while receiver lives (nothing found when the tests
// could not run).
void findGroupPhotos(QObject *receiver, QStringList bookPhotoOrder, QSet<QString> selected,
                     QHash<QString, QString> assignments, QString group, std::function<void(QStringList)> done,
                     std::function<bool(const QString &)> fileExists = {});

// "Chapter: <group>", the first collage's title of a chapter.
QString chapterTitle(const QString &group);
// Some collage of the pages is titled "Chapter: <group>" already.
bool chapterExists(const QList<VeyraBookPage> &pages, const QString &group);
// Pages of four photos, the last holding the rest.
int chapterPageCount(int photos);
// The confirmation's title and text.
QString chapterConfirmTitle(const QString &group);
QString chapterConfirmText(int pages, int photos, bool exists);
// The collage rows of the chapter, from startSortOrder on.
QList<VeyraBookPage> chapterRows(qint64 bookId, const QString &group, const QStringList &photos, qint64 startSortOrder);
// "Created N pages for "group"." (plural also for one page).
QString chapterCreatedMessage(int pages, const QString &group);

// The chapter cover of group with the cover dialog's texts and photo.
VeyraBookPage chapterCoverRow(qint64 bookId, const QString &group, const QString &title, const QString &subtitle,
                              const QString &photoPath);
// The order with the newest cover of these texts (the last such cover page) moved to where
// the first collage of the group's chapter stands once the cover is taken out; nothing when
// either is missing (the cover then stays at the end).
std::optional<QList<VeyraBookPage>> coverBeforeChapter(const QList<VeyraBookPage> &pages, const QString &title,
                                                       const QString &subtitle, const QString &group);

// A cover page whose layout object's role is "back".
bool hasBackCover(const QList<VeyraBookPage> &pages);
VeyraBookPage backCoverRow(qint64 bookId, const QString &title, const QString &subtitle, const QString &photoPath);

// Whether the pages are the old five-page Military book: five pages, the first a cover with
// an id titled "military" (trimmed, any case), none of the other four a cover.
bool militaryUpgradeApplies(const QList<VeyraBookPage> &pages);
// The upgrade as the workspace's load runs it on the worker: the old cover becomes the
// chapter cover of "Military" (its other layout entries kept), a book cover "Our Family
// History" goes in front, in one transaction; the pages read anew. A failed upgrade writes
// nothing, leaves a debug line and gives the pages read anew, so the next load tries again.
QList<VeyraBookPage> upgradeMilitaryBookStructure(VeyraBookRepository &books, qint64 bookId,
                                                  QList<VeyraBookPage> pages);

} // namespace book_structure
