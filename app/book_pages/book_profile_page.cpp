/*
 * Picks the person and photo for a profile page and lays the page out as a single column. fitted()
 * drives the layout: it runs profilePass() without a painter to find a scale and a Shape that fit,
 * then once more with the caller's painter. fit() and paint() share that path, so measuring and
 * drawing use the same arithmetic. The selection functions at the top do not take part in the
 * layout.
 */
#include "book_pages/book_profile_page.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

// Works on its own copy of the page and changes two columns. A result without a photo writes an
// empty path, which clears a featured photo set earlier.
VeyraBookPage PersonProfilePageResult::appliedTo(VeyraBookPage page) const
{
    page.personId = personId;
    page.heroPhotoPath = photoPath.value_or(QString());
    return page;
}

namespace book_profile_page {

FamilyPerson initialPerson(const QList<FamilyPerson> &people, std::optional<qint64> initialPersonId)
{
    // An id that matches nobody is treated like no id and falls through to the first person.
    if (initialPersonId)
        for (const FamilyPerson &person : people)
            if (person.id == initialPersonId)
                return person;
    return people.isEmpty() ? FamilyPerson() : people.first();
}

std::optional<QString> initialPhoto(const std::optional<QString> &initialPhotoPath, const QStringList &bookPhotoPaths)
{
    // An initial path that is no longer among the book's photos is replaced by the first book
    // photo, not kept.
    if (initialPhotoPath && !initialPhotoPath->isEmpty() && bookPhotoPaths.contains(*initialPhotoPath))
        return initialPhotoPath;
    if (!bookPhotoPaths.isEmpty())
        return bookPhotoPaths.first();
    return std::nullopt;
}

QString shownPhoto(const std::optional<QString> &featuredPhotoPath, const FamilyPerson &person)
{
    if (featuredPhotoPath && book_painting::photoFileExists(*featuredPhotoPath))
        return *featuredPhotoPath;
    if (book_painting::photoFileExists(person.profilePhotoPath))
        return person.profilePhotoPath;
    return {};
}

namespace {

constexpr qreal kMargin = 28;
constexpr qreal kPortraitHeight = 260;
constexpr qreal kShrunkPortrait = 120;
constexpr qreal kSmallestPortrait = 48;

// How much of a profile a pass shows beyond its texts: the portrait box's height (0 = none)
// and the biography's lines (-1 = all, 0 = none).
struct Shape {
    qreal portraitHeight = kPortraitHeight;
    int biographyLines = -1;
};

// One layout run at a fixed scale, with y moving down the column. A null painter only measures;
// photos may then be null too, because it is dereferenced only when there is a painter.
page_fit::PageFit profilePass(QPainter *painter, const QRectF &inner, const FamilyPerson &person,
                              const QString &photoPath, const book_painting::PhotoLoader *photos,
                              std::optional<QPointF> focus, qreal scale, const Shape &shape)
{
    page_fit::Pass pass(painter, inner, scale);
    const qreal width = inner.width();
    const qreal left = inner.left();
    qreal y = inner.top();
    // The text rectangles have height 0; the height that pass.text() returns is what moves y on.
    y += pass.text(QRectF(left, y, width, 0), person.displayName(),
                   page_fit::scaled(VeyraBookTheme::displayTitle(), scale));
    const QString lifeSpan = person.lifeSpan();
    if (!lifeSpan.isEmpty()) {
        y += pass.s(6);
        y += pass.text(QRectF(left, y, width, 0), lifeSpan, page_fit::scaled(VeyraBookTheme::sectionTitle(), scale));
    }
    y += pass.s(14);
    // Inset by 60 on each side, so a 500 wide column gets a 380 wide divider; below 120 the width
    // stops at 0. The inset and the divider's height do not follow the scale, only the gaps around
    // it do.
    const QRectF divider(left + 60, y, std::max<qreal>(0, width - 120), VeyraBookTheme::kDividerHeight);
    if (pass.place(divider) && painter)
        VeyraBookTheme::paintDivider(*painter, divider);
    y += VeyraBookTheme::kDividerHeight + pass.s(22);

    // The portrait box.
    if (shape.portraitHeight > 0) {
        // The height is used as given: the caller has already multiplied it by the scale.
        const QRectF box(left, y, width, shape.portraitHeight);
        if (pass.place(box) && painter) {
            QPainterPath rounded;
            rounded.addRoundedRect(box, 12, 12);
            const QImage photo = book_painting::photoFileExists(photoPath)
                                     ? (*photos)(photoPath, QSize(int(box.width()), int(box.height())))
                                     : QImage();
            // The save and restore keep the rounded clip to the portrait; without them the texts
            // below would be clipped away.
            painter->save();
            painter->setRenderHint(QPainter::Antialiasing);
            painter->setClipPath(rounded, Qt::IntersectClip);
            if (!photo.isNull()) {
                book_painting::drawImageCovering(*painter, box, photo, focus);
            } else {
                painter->fillPath(rounded, QColor(0, 0, 0, 18));
                // The icon takes 60% of the box height up to 72: a box of 100 gets 60, one of 260
                // gets 72.
                book_painting::drawPersonIcon(*painter, box.center(), std::min<qreal>(72, box.height() * 0.6),
                                              QColor::fromRgba(VeyraBookTheme::kBrown));
            }
            painter->restore();
        }
        y = box.bottom();
    }

    if (!person.birthPlace.isEmpty()) {
        y += pass.s(20);
        y += pass.text(QRectF(left, y, width, 0), QStringLiteral("Born in ") + person.birthPlace,
                       VeyraBookTheme::applicationText(VeyraBookTheme::kTitleMediumSize * scale, 700));
    }
    const QString biography = person.biography.trimmed();
    // Zero lines is ruled out here, so the 0 that the clamp below passes on can only come from -1,
    // all lines.
    if (!biography.isEmpty() && shape.biographyLines != 0) {
        y += pass.s(20);
        pass.text(QRectF(left, y, width, 0), biography, page_fit::scaled(VeyraBookTheme::body(), scale), Qt::AlignLeft,
                  std::max(0, shape.biographyLines));
    }
    return pass.result();
}

page_fit::PageFit fitted(QPainter *painter, const QRectF &rect, const FamilyPerson &person, const QString &photoPath,
                         const book_painting::PhotoLoader *photos, std::optional<QPointF> focus)
{
    const QRectF inner = rect.adjusted(kMargin, kMargin, -kMargin, -kMargin);
    // A page no more than 56 wide or high has no room inside its margins and returns with nothing
    // placed.
    if (inner.width() <= 0 || inner.height() <= 0)
        return page_fit::PageFit{inner};
    // The portrait shrinks together with the type while the scale is sought; a scale of 0.8 makes
    // it 208 high.
    const qreal scale = page_fit::fittingScale([&](qreal s) {
        return profilePass(nullptr, inner, person, photoPath, photos, focus, s, Shape{kPortraitHeight * s, -1});
    });
    Shape shape{kPortraitHeight * scale, -1};
    const auto cuts = [&](const Shape &one) {
        return profilePass(nullptr, inner, person, photoPath, photos, focus, scale, one).cut;
    };
    if (scale <= page_fit::kFloorScale && cuts(shape)) {
        // At the floor the portrait shrinks first; then the biography keeps the lines that
        // fit (its last ending in "…"); then the biography goes and the portrait shrinks to
        // its smallest and goes.
        bool settled = false;
        // Starting from 180, this tries 180, 160, 140 and 120 and stops at the first height where
        // nothing is cut. A start below 120 skips the loop.
        for (qreal h = kPortraitHeight * scale; h >= kShrunkPortrait && !settled; h -= 20) {
            shape = Shape{h, -1};
            settled = !cuts(shape);
        }
        // Asks whether the rest fits without the biography. If so, all its lines are requested and
        // the pass drops those that do not fit, so this settled shape can still report a cut.
        if (!settled && !cuts(Shape{kShrunkPortrait, 0})) {
            shape = Shape{kShrunkPortrait, -1};
            settled = true;
        }
        // Tries 120, 96, 72 and 48, now without the biography.
        for (qreal h = kShrunkPortrait; h >= kSmallestPortrait && !settled; h -= 24) {
            shape = Shape{h, 0};
            settled = !cuts(shape);
        }
        if (!settled)
            shape = Shape{0, 0};
    }
    return profilePass(painter, inner, person, photoPath, photos, focus, scale, shape);
}

} // namespace

page_fit::PageFit fit(const QRectF &rect, const FamilyPerson &person)
{
    // The missing photo loader is harmless because profilePass() touches it only when drawing.
    return fitted(nullptr, rect, person, QString(), nullptr, std::nullopt);
}

page_fit::PageFit paint(QPainter &painter, const QRectF &rect, const FamilyPerson &person, const QString &photoPath,
                        const book_painting::PhotoLoader &photos, std::optional<QPointF> focus)
{
    // The decoration covers the whole rect; the margin applies only to the column laid out in
    // fitted().
    VeyraBookTheme::pageDecoration().paint(painter, rect);
    painter.save();
    const page_fit::PageFit result = fitted(&painter, rect, person, photoPath, &photos, focus);
    painter.restore();
    return result;
}

} // namespace book_profile_page
