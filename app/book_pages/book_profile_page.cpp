#include "book_pages/book_profile_page.h"

#include <QPainter>
#include <QPainterPath>

VeyraBookPage PersonProfilePageResult::appliedTo(VeyraBookPage page) const
{
    page.personId = personId;
    page.heroPhotoPath = photoPath.value_or(QString());
    return page;
}

namespace book_profile_page {

FamilyPerson initialPerson(const QList<FamilyPerson> &people, std::optional<qint64> initialPersonId)
{
    if (initialPersonId)
        for (const FamilyPerson &person : people)
            if (person.id == initialPersonId)
                return person;
    return people.isEmpty() ? FamilyPerson() : people.first();
}

std::optional<QString> initialPhoto(const std::optional<QString> &initialPhotoPath, const QStringList &bookPhotoPaths)
{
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

void paint(QPainter &painter, const QRectF &rect, const FamilyPerson &person, const QString &photoPath,
           const book_painting::PhotoLoader &photos)
{
    VeyraBookTheme::pageDecoration().paint(painter, rect);
    const QRectF inner = rect.adjusted(28, 28, -28, -28);
    if (inner.width() <= 0 || inner.height() <= 0)
        return;
    painter.save();
    painter.setClipRect(inner);
    const qreal width = inner.width();
    qreal y = inner.top();
    y += book_painting::drawText(painter, QRectF(inner.left(), y, width, 0), person.displayName(),
                                 VeyraBookTheme::displayTitle());
    const QString lifeSpan = person.lifeSpan();
    if (!lifeSpan.isEmpty()) {
        y += 6;
        y += book_painting::drawText(painter, QRectF(inner.left(), y, width, 0), lifeSpan,
                                     VeyraBookTheme::sectionTitle());
    }
    y += 14;
    VeyraBookTheme::paintDivider(painter, QRectF(inner.left() + 60, y, width - 120, VeyraBookTheme::kDividerHeight));
    y += VeyraBookTheme::kDividerHeight + 22;

    // The portrait box.
    const QRectF box(inner.left(), y, width, 260);
    QPainterPath rounded;
    rounded.addRoundedRect(box, 12, 12);
    const QImage photo = book_painting::photoFileExists(photoPath)
                             ? photos(photoPath, QSize(int(box.width()), int(box.height())))
                             : QImage();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setClipPath(rounded, Qt::IntersectClip);
    if (!photo.isNull()) {
        book_painting::drawImageCovering(painter, box, photo);
    } else {
        painter.fillPath(rounded, QColor(0, 0, 0, 18));
        book_painting::drawPersonIcon(painter, box.center(), 72, QColor::fromRgba(VeyraBookTheme::kBrown));
    }
    painter.restore();
    y = box.bottom();

    if (!person.birthPlace.isEmpty()) {
        y += 20;
        y += book_painting::drawText(painter, QRectF(inner.left(), y, width, 0),
                                     QStringLiteral("Born in ") + person.birthPlace,
                                     VeyraBookTheme::applicationText(VeyraBookTheme::kTitleMediumSize, 700));
    }
    const QString biography = person.biography.trimmed();
    if (!biography.isEmpty()) {
        y += 20;
        book_painting::drawText(painter, QRectF(inner.left(), y, width, 0), biography, VeyraBookTheme::body(),
                                Qt::AlignLeft);
    }
    painter.restore();
}

} // namespace book_profile_page
