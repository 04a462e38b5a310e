#pragma once

#include "book_pages/ancestry_fan_page.h"
#include "book_pages/book_family_reads.h"
#include "book_pages/family_group_sheet.h"
#include "book_pages/photo_faces.h"
#include "core/json.h"
#include "core/sql/sql_executor.h"
#include "models/family_person.h"
#include "models/veyra_book_page.h"

#include <QHash>
#include <QList>
#include <QPointF>
#include <QStringList>

#include <functional>
#include <optional>

// What the whole-book reader draws a page from: the page row and, for the kinds that show
// persons or photos, what they show. Only the fields of the page's own kind are set.
struct BookPreviewPageData {
    VeyraBookPage page;
    std::optional<FamilyPerson> person;                   // person profiles
    std::optional<QList<FanAncestorNode>> fanAncestors;   // ancestry fan charts
    std::optional<FamilyGroupSheetData> familyGroupSheet; // family group sheets
    std::optional<QStringList> collagePhotoPaths;         // collages: the page's existing photos
    // The photos of the page's stored design (its photo objects' paths), when it has one.
    QStringList designPhotoPaths;
    // Where the cover-fit crops of the page's photos centre, by path: the page person's
    // confirmed face, else the photo's confirmed faces (photos without any have no entry).
    // The designed-page renderer crops the design's photos by it too.
    QHash<QString, QPointF> faceFocus;
};

// The reader's input for a book's pages, built from one read of the family tree: every
// parent/child relation in one statement and every person the pages need in one more, so a
// book of many fan charts and group sheets costs two reads, not a walk of reads per page.
namespace book_preview {

using FileExists = std::function<bool(const QString &path)>;
bool fileExists(const QString &path);

// The persons the pages need: each profile's person, each sheet's couple with their parents
// and the person's children, each fan chart's ancestors within its generations.
QSet<qint64> personIdsNeeded(const QList<VeyraBookPage> &pages, const BookFamilySnapshot &tree);

// One entry per page that can be drawn, in book order. A fan chart, group sheet or profile
// without a person id is left out; so is a sheet or profile whose person is not in the tree.
// A fan chart whose root person is gone stays, with no ancestors.
QList<BookPreviewPageData> assemble(const QList<VeyraBookPage> &pages, const BookFamilySnapshot &tree,
                                    const FileExists &exists = fileExists);
// The photo paths of a design's photo objects, each once, in list order.
QStringList designPhotoPaths(const OrderedJson &design);
// The photos whose faces the entries' crops keep: each profile's featured and tree photo,
// each collage's photos, each group sheet's portraits, the photos of each page's design.
QStringList facePhotoPaths(const QList<BookPreviewPageData> &entries);
// Sets each entry's face focus from the faces of its photos, a profile's own face first.
void setFaceFocus(QList<BookPreviewPageData> &entries, const photo_faces::FaceBoxes &faces,
                  const QHash<qint64, QSet<QString>> &personNames);
// The same over the catalog, with the two reads and one of the photos' confirmed faces; the
// designs are the book's stored page designs by page id, whose photos' faces are read too.
QList<BookPreviewPageData> read(SqlExecutor &db, const QList<VeyraBookPage> &pages,
                                const FileExists &exists = fileExists, const QHash<qint64, OrderedJson> &designs = {});

// A sheet: the person (nothing when not in the tree), the related person as spouse when
// given and still there, both parent lists, and the person's children; with a related
// person id only the children who have that person among their parents.
std::optional<FamilyGroupSheetData> familyGroupSheetData(const BookFamilySnapshot &tree, qint64 personId,
                                                         std::optional<qint64> relatedPersonId);
// A fan chart's placed ancestors, depth first from the root (see ancestry_fan::walkAncestors).
QList<FanAncestorNode> fanAncestors(const BookFamilySnapshot &tree, int generations, qint64 rootPersonId);

// Where the reader opens: at the entry of the page with that id when one is given (0 when
// the page has no entry), else at startIndex; clamped to the entries.
int startIndex(const QList<BookPreviewPageData> &entries, std::optional<qint64> pageId, int startIndex = 0);

} // namespace book_preview
