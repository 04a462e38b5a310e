#pragma once

#include "book_pages/book_page_painting.h"
#include "book_pages/page_fit.h"
#include "models/family_person.h"
#include "models/veyra_book_page.h"

#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <optional>

class QPainter;

// Person profile pages (page type "person_profile"): what the profile dialog starts with
// and returns, the rule that picks the photo a profile shows, and its renderer.

struct PersonProfilePageResult {
    qint64 personId = 0;
    std::optional<QString> photoPath;

    // The page with the columns a profile uses set: its person and its featured photo.
    VeyraBookPage appliedTo(VeyraBookPage page) const;
};

namespace book_profile_page {

// The person the dialog opens with: the first of people with the initial id, else the
// first of people (people is never empty).
FamilyPerson initialPerson(const QList<FamilyPerson> &people, std::optional<qint64> initialPersonId);
// The photo it opens with: the initial one when it is one of the book photos, else the
// first book photo, else none. So a new profile preselects the first book photo.
std::optional<QString> initialPhoto(const std::optional<QString> &initialPhotoPath, const QStringList &bookPhotoPaths);

// The photo a profile shows: the featured photo when it is set and its file exists, else the
// person's tree profile photo when its file exists, else "" (no photo). The tree photo is
// never stored in the page; it is looked up each time the page is drawn.
QString shownPhoto(const std::optional<QString> &featuredPhotoPath, const FamilyPerson &person);

// The profile page: the page decoration, a margin of 28 and a column centred horizontally:
// the display name, the life span, the divider, the portrait box (260 high, the photo or a
// person placeholder), "Born in …" and the biography. photoPath is the photo already chosen
// by shownPhoto. The whole column fits the page: when it is taller, its type, gaps and
// portrait get smaller down to a floor; below that the portrait shrinks and the biography
// keeps the lines that fit. The photo covers the portrait box centred on focus when given
// (the person's confirmed face in it, fractions of the photo), else centred. Returns what
// was placed.
page_fit::PageFit paint(QPainter &painter, const QRectF &rect, const FamilyPerson &person, const QString &photoPath,
                        const book_painting::PhotoLoader &photos = book_painting::loadPhotoFile,
                        std::optional<QPointF> focus = std::nullopt);
// What paint() places for the person on a page of rect, without drawing.
page_fit::PageFit fit(const QRectF &rect, const FamilyPerson &person);

} // namespace book_profile_page
