#pragma once

#include "book_pages/book_family_reads.h"
#include "book_pages/book_page_painting.h"
#include "book_pages/page_fit.h"
#include "book_pages/photo_faces.h"
#include "core/sql/sql_executor.h"
#include "models/family_person.h"
#include "models/veyra_book_page.h"

#include <QHash>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <functional>
#include <optional>

class QPainter;

// The family group sheet (page type "family_group_sheet"): one couple side by side with
// portraits, birth details and parents, and the list of their children, read from the
// family tree when the page is set up or drawn.

// The content of one sheet; built whole by a read and never changed afterwards.
struct FamilyGroupSheetData {
    FamilyPerson person;
    std::optional<FamilyPerson> spouse;
    QList<FamilyPerson> personParents; // father, mother, others, then by name
    QList<FamilyPerson> spouseParents; // the same; empty without spouse
    QList<FamilyPerson> children;      // by last and first name
    // Where each partner's portrait crop centres, by person id: their own confirmed face in
    // their profile photo, else the photo's confirmed faces (none: centred).
    QHash<qint64, QPointF> portraitFocus;
};

struct FamilyGroupSheetResult {
    qint64 personId = 0;
    std::optional<qint64> spousePersonId;

    // The page with its primary person and spouse set.
    VeyraBookPage appliedTo(VeyraBookPage page) const;
};

namespace family_group_sheet {

// The children rule: without a spouse every child of the person; with a spouse only the
// children that have an id and count the spouse among their parents, in the same order.
QList<FamilyPerson> sheetChildren(const QList<FamilyPerson> &children, const std::optional<FamilyPerson> &spouse,
                                  const std::function<QList<qint64>(qint64 childId)> &parentIdsOf);

// "1901-03-04 • Leeds": the birth date and place that are not blank, or "Not recorded".
QString birthText(const FamilyPerson &person);
// The same for a child's row, with "" for neither.
QString childBirthText(const FamilyPerson &person);
// The parents' display names joined by "  •  ", or "Parents not recorded".
QString parentsText(const QList<FamilyPerson> &parents);
// "1 child found", "0 children found", "3 children found".
QString childCountLine(int count);

// Which spouse the setup dialog proposes after loading the person's spouses. An explicit
// "No spouse" stays in force; an initial spouse (the page being edited) wins when it is
// still a spouse; the current choice stays when it still is; otherwise the first spouse
// (by last and first name), or none for a person without spouses.
struct SpouseChoice {
    std::optional<qint64> current;
    std::optional<qint64> initial;
    bool noSpouseChosen = false;
};
std::optional<FamilyPerson> proposedSpouse(const QList<FamilyPerson> &spouses, const SpouseChoice &choice);

// What one refresh of the setup dialog reads for its primary person: the person's spouses,
// the proposed spouse and the sheet of that couple. The tree's relations are read once and
// the persons of the sheet in one more statement, plus one read of the spouses and one of the
// portraits' faces.
struct SheetRead {
    QList<FamilyPerson> spouses;
    FamilyGroupSheetData data;
};
SheetRead readForSetup(SqlExecutor &db, const FamilyPerson &primary, const SpouseChoice &choice);
// The sheet of a stored page: its person and, when set and stored, its spouse. Nothing when
// the person is not in the tree.
std::optional<FamilyGroupSheetData> readStoredSheet(SqlExecutor &db, qint64 personId,
                                                    std::optional<qint64> spousePersonId);
// The profile photos whose faces the sheet's portraits keep.
QStringList portraitPhotoPaths(const FamilyGroupSheetData &data);
// Sets the portraits' focus from the faces of their photos, each partner's own face first.
void setPortraitFocus(FamilyGroupSheetData &data, const photo_faces::FaceBoxes &faces,
                      const QHash<qint64, QSet<QString>> &personNames);
// The same with one read of the photos' confirmed faces and the partners' face names. Blocking.
void readPortraitFocus(SqlExecutor &db, FamilyGroupSheetData &data);
// The sheet of a couple from what is known of the tree.
FamilyGroupSheetData sheetFrom(const BookFamilySnapshot &tree, const FamilyPerson &person,
                               const std::optional<FamilyPerson> &spouse);

// Draws the sheet on a page in rect: the title and divider, the couple row with portraits,
// the two details boxes, "Children" and one row per child. The sheet fits the page: when it
// is taller, its type, gaps and portraits get smaller down to a floor; below that it shows
// the children whose rows fit and a last line "…and N more". Returns what was placed.
page_fit::PageFit paint(QPainter &painter, const QRectF &rect, const FamilyGroupSheetData &data,
                        const book_painting::PhotoLoader &photos = book_painting::loadPhotoFile);
// What paint() places for the sheet on a page of rect, without drawing.
page_fit::PageFit fit(const QRectF &rect, const FamilyGroupSheetData &data);

} // namespace family_group_sheet
