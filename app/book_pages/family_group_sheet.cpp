#include "book_pages/family_group_sheet.h"

#include "database/family_tree_store.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <algorithm>

VeyraBookPage FamilyGroupSheetResult::appliedTo(VeyraBookPage page) const
{
    page.personId = personId;
    page.relatedPersonId = spousePersonId;
    return page;
}

namespace family_group_sheet {

QList<FamilyPerson> sheetChildren(const QList<FamilyPerson> &children, const std::optional<FamilyPerson> &spouse,
                                  const std::function<QList<qint64>(qint64 childId)> &parentIdsOf)
{
    if (!spouse)
        return children;
    QList<FamilyPerson> shared;
    for (const FamilyPerson &child : children)
        if (child.id && spouse->id && parentIdsOf(*child.id).contains(*spouse->id))
            shared.append(child);
    return shared;
}

QString childBirthText(const FamilyPerson &person)
{
    QStringList parts;
    if (!person.birthDate.trimmed().isEmpty())
        parts.append(person.birthDate);
    if (!person.birthPlace.trimmed().isEmpty())
        parts.append(person.birthPlace);
    return parts.join(QStringLiteral(" • "));
}

QString birthText(const FamilyPerson &person)
{
    const QString text = childBirthText(person);
    return text.isEmpty() ? QStringLiteral("Not recorded") : text;
}

QString parentsText(const QList<FamilyPerson> &parents)
{
    if (parents.isEmpty())
        return QStringLiteral("Parents not recorded");
    QStringList names;
    for (const FamilyPerson &parent : parents)
        names.append(parent.displayName());
    return names.join(QStringLiteral("  •  "));
}

QString childCountLine(int count)
{
    return QStringLiteral("%1 %2 found")
        .arg(count)
        .arg(count == 1 ? QStringLiteral("child") : QStringLiteral("children"));
}

std::optional<FamilyPerson> proposedSpouse(const QList<FamilyPerson> &spouses, const SpouseChoice &choice)
{
    if (choice.noSpouseChosen)
        return std::nullopt;
    const auto find = [&](qint64 id) -> std::optional<FamilyPerson> {
        for (const FamilyPerson &spouse : spouses)
            if (spouse.id == id)
                return spouse;
        return std::nullopt;
    };
    if (choice.initial)
        if (auto initial = find(*choice.initial))
            return initial;
    if (choice.current)
        if (auto current = find(*choice.current))
            return current;
    for (const FamilyPerson &spouse : spouses)
        if (spouse.id)
            return spouse;
    return std::nullopt;
}

FamilyGroupSheetData sheetFrom(const BookFamilySnapshot &tree, const FamilyPerson &person,
                               const std::optional<FamilyPerson> &spouse)
{
    const auto parentsOf = [&](const std::optional<qint64> &id) {
        QList<FamilyPerson> parents;
        if (id)
            for (const BookFamilySnapshot::Parent &parent : tree.parentsOf(*id))
                parents.append(*tree.person(parent.id));
        return parents;
    };
    FamilyGroupSheetData data;
    data.person = person;
    data.spouse = spouse;
    data.personParents = parentsOf(person.id);
    if (spouse)
        data.spouseParents = parentsOf(spouse->id);
    if (person.id)
        data.children = sheetChildren(tree.childrenOf(*person.id), spouse,
                                      [&](qint64 childId) { return tree.parentIdsOf(childId); });
    return data;
}

namespace {

// The relations once, then the couple's parents and the person's children in one read.
BookFamilySnapshot readCouple(SqlExecutor &db, const FamilyPerson &person, const std::optional<FamilyPerson> &spouse)
{
    BookFamilySnapshot tree = BookFamilySnapshot::readRelations(db);
    QList<FamilyPerson> known{person};
    if (spouse)
        known.append(*spouse);
    tree.addPeople(known);
    QSet<qint64> ids;
    for (const FamilyPerson &one : known)
        if (one.id) {
            for (qint64 id : tree.parentIdsOf(*one.id))
                ids.insert(id);
        }
    if (person.id)
        for (qint64 id : tree.childIdsOf(*person.id))
            ids.insert(id);
    tree.readPeople(db, ids);
    return tree;
}

} // namespace

SheetRead readForSetup(SqlExecutor &db, const FamilyPerson &primary, const SpouseChoice &choice)
{
    SheetRead read;
    if (primary.id)
        read.spouses = FamilyTreeStore(db).getFamilySpouses(*primary.id);
    const std::optional<FamilyPerson> spouse = proposedSpouse(read.spouses, choice);
    read.data = sheetFrom(readCouple(db, primary, spouse), primary, spouse);
    return read;
}

std::optional<FamilyGroupSheetData> readStoredSheet(SqlExecutor &db, qint64 personId,
                                                    std::optional<qint64> spousePersonId)
{
    QList<qint64> ids{personId};
    if (spousePersonId)
        ids.append(*spousePersonId);
    std::optional<FamilyPerson> person;
    std::optional<FamilyPerson> spouse;
    for (const FamilyPerson &one : FamilyRelationsStore(db).peopleWithIds(ids)) {
        if (one.id == personId)
            person = one;
        else if (one.id == spousePersonId)
            spouse = one;
    }
    if (!person)
        return std::nullopt;
    return sheetFrom(readCouple(db, *person, spouse), *person, spouse);
}

// ---------------------------------------------------------------- drawing

namespace {

using Style = VeyraBookTheme::TextStyle;

constexpr qreal kPortraitCircle = 104;
constexpr qreal kMiddleColumn = 96;

qreal drawPortrait(QPainter &painter, const QRectF &column, const FamilyPerson &person,
                   const book_painting::PhotoLoader &photos)
{
    const QRectF circle(column.center().x() - kPortraitCircle / 2, column.top(), kPortraitCircle, kPortraitCircle);
    const QRectF inside = circle.adjusted(4, 4, -4, -4);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addEllipse(inside);
    const QString path = person.profilePhotoPath.trimmed();
    const QImage photo = book_painting::photoFileExists(path) ? photos(path, QSize(96, 96)) : QImage();
    painter.save();
    painter.setClipPath(clip, Qt::IntersectClip);
    if (!photo.isNull()) {
        book_painting::drawImageCovering(painter, inside, photo);
    } else {
        painter.fillPath(clip, QColor::fromRgba(VeyraBookTheme::kLightPaper));
        book_painting::drawPersonIcon(painter, inside.center(), 48, QColor::fromRgba(VeyraBookTheme::kBrown));
    }
    painter.restore();
    painter.setPen(QPen(QColor::fromRgba(VeyraBookTheme::kAccent), 1.4));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(circle.adjusted(0.7, 0.7, -0.7, -0.7));
    painter.restore();
    qreal y = circle.bottom() + 8;
    y += book_painting::drawText(painter, QRectF(column.left(), y, column.width(), 0), person.displayName(),
                                 VeyraBookTheme::sectionTitle());
    if (!person.lifeSpan().isEmpty()) {
        y += 2;
        y += book_painting::drawText(painter, QRectF(column.left(), y, column.width(), 0), person.lifeSpan(),
                                     VeyraBookTheme::subtitle().sized(12));
    }
    return y - column.top();
}

// "Label: value" as one run of text: the label in the section title style, the value in body,
// both at 12.5, wrapping within the width. Returns the height; draws when painter is set.
qreal labelledLine(QPainter *painter, const QPointF &at, qreal width, const QString &label, const QString &value)
{
    const Style labelStyle = VeyraBookTheme::sectionTitle().sized(12.5);
    const Style valueStyle = VeyraBookTheme::body().sized(12.5);
    const QString text = label + QStringLiteral(": ") + value;
    QTextLayout layout(text, valueStyle.font);
    QTextCharFormat labelFormat;
    labelFormat.setFont(labelStyle.font);
    labelFormat.setForeground(labelStyle.color);
    QTextCharFormat valueFormat;
    valueFormat.setForeground(valueStyle.color);
    const int labelLength = int(label.size() + 2);
    layout.setFormats({{0, labelLength, labelFormat}, {labelLength, int(text.size()) - labelLength, valueFormat}});
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    qreal y = 0;
    const qreal step = valueStyle.font.pixelSize() * 1.35;
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(std::max<qreal>(1, width));
        line.setPosition(QPointF(0, y + (step - line.height()) / 2));
        y += step;
    }
    layout.endLayout();
    if (painter) {
        painter->save();
        painter->setPen(valueStyle.color);
        layout.draw(painter, at);
        painter->restore();
    }
    return y;
}

qreal detailsHeight(const FamilyPerson &person, const QList<FamilyPerson> &parents, qreal width)
{
    const qreal inner = width - 24;
    return 12 + QFontMetricsF(VeyraBookTheme::sectionTitle().sized(14).font).lineSpacing() + 6
           + labelledLine(nullptr, {}, inner, QStringLiteral("Birth"), birthText(person)) + 4
           + labelledLine(nullptr, {}, inner, QStringLiteral("Parents"), parentsText(parents)) + 12;
}

void drawDetails(QPainter &painter, const QRectF &box, const FamilyPerson &person, const QList<FamilyPerson> &parents)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = QColor::fromRgba(VeyraBookTheme::kLightPaper);
    fill.setAlphaF(0.42f);
    QColor border = QColor::fromRgba(VeyraBookTheme::kRule);
    border.setAlphaF(0.65f);
    painter.setBrush(fill);
    painter.setPen(QPen(border, 1));
    painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    painter.restore();
    const qreal inner = box.width() - 24;
    qreal y = box.top() + 12;
    y += book_painting::drawText(painter, QRectF(box.left() + 12, y, inner, 0), person.displayName(),
                                 VeyraBookTheme::sectionTitle().sized(14), Qt::AlignLeft, 1);
    y += 6;
    y += labelledLine(&painter, QPointF(box.left() + 12, y), inner, QStringLiteral("Birth"), birthText(person));
    y += 4;
    labelledLine(&painter, QPointF(box.left() + 12, y), inner, QStringLiteral("Parents"), parentsText(parents));
}

void drawNoSpouseBox(QPainter &painter, const QRectF &box)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QColor border = QColor::fromRgba(VeyraBookTheme::kRule);
    border.setAlphaF(0.45f);
    painter.setPen(QPen(border, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    painter.restore();
    const Style style = VeyraBookTheme::subtitle();
    const qreal h = book_painting::measureText(QStringLiteral("No spouse selected"), style, box.width() - 24)
                        .size.height();
    book_painting::drawText(painter, QRectF(box.left() + 12, box.center().y() - h / 2, box.width() - 24, h),
                            QStringLiteral("No spouse selected"), style);
}

} // namespace

void paint(QPainter &painter, const QRectF &rect, const FamilyGroupSheetData &data,
           const book_painting::PhotoLoader &photos)
{
    VeyraBookTheme::pageDecoration().paint(painter, rect);
    const QRectF inner = rect.adjusted(34, 26, -34, -28);
    if (inner.width() <= 0 || inner.height() <= 0)
        return;
    painter.save();
    painter.setClipRect(inner);
    const qreal width = inner.width();
    const qreal left = inner.left();
    qreal y = inner.top();

    // 1. The title and the divider.
    y += book_painting::drawText(painter, QRectF(left, y, width, 0), QStringLiteral("Family Group Sheet"),
                                 VeyraBookTheme::displayTitle());
    y += 6;
    VeyraBookTheme::paintDivider(painter, QRectF(left + 100, y, std::max<qreal>(0, width - 200),
                                                 VeyraBookTheme::kDividerHeight));
    y += VeyraBookTheme::kDividerHeight + 18;

    // 2. The couple row.
    const qreal half = std::max<qreal>(0, (width - kMiddleColumn) / 2);
    const QRectF personColumn(left, y, half, 0);
    const QRectF middle(left + half, y, kMiddleColumn, 0);
    const QRectF spouseColumn(left + half + kMiddleColumn, y, half, 0);
    qreal rowHeight = drawPortrait(painter, personColumn, data.person, photos);
    book_painting::drawHeartIcon(painter, QPointF(middle.center().x(), y + 30), 28,
                                 QColor::fromRgba(VeyraBookTheme::kAccent));
    book_painting::drawText(painter, QRectF(middle.left(), y + 50, middle.width(), 0),
                            data.spouse ? QStringLiteral("Family") : QString(), VeyraBookTheme::subtitle());
    if (data.spouse) {
        rowHeight = std::max(rowHeight, drawPortrait(painter, spouseColumn, *data.spouse, photos));
    } else {
        const qreal h = book_painting::drawText(painter, QRectF(spouseColumn.left(), y + 40, spouseColumn.width(), 0),
                                                QStringLiteral("No spouse selected"), VeyraBookTheme::subtitle());
        rowHeight = std::max(rowHeight, 40 + h);
    }
    y += rowHeight + 18;

    // 3. The details row.
    const qreal boxWidth = std::max<qreal>(0, (width - 16) / 2);
    qreal boxHeight = detailsHeight(data.person, data.personParents, boxWidth);
    if (data.spouse)
        boxHeight = std::max(boxHeight, detailsHeight(*data.spouse, data.spouseParents, boxWidth));
    drawDetails(painter, QRectF(left, y, boxWidth, boxHeight), data.person, data.personParents);
    const QRectF second(left + boxWidth + 16, y, boxWidth, boxHeight);
    if (data.spouse)
        drawDetails(painter, second, *data.spouse, data.spouseParents);
    else
        drawNoSpouseBox(painter, second);
    y += boxHeight + 22;

    // 4. "Children" over a thin rule.
    y += book_painting::drawText(painter, QRectF(left, y, width, 0), QStringLiteral("Children"),
                                 VeyraBookTheme::sectionTitle().sized(20), Qt::AlignLeft);
    y += 4;
    painter.fillRect(QRectF(left, y, width, 1), QColor::fromRgba(VeyraBookTheme::kRule));
    y += 10;

    // 5. One row per child.
    const Style body = VeyraBookTheme::body();
    if (data.children.isEmpty()) {
        book_painting::drawText(painter, QRectF(left, y, width, 0),
                                QStringLiteral("No children are currently linked to this family."), body,
                                Qt::AlignLeft);
    } else {
        const qreal rest = std::max<qreal>(0, width - 34);
        const qreal nameWidth = rest * 2 / 5;
        const qreal birthWidth = rest * 3 / 5;
        for (int i = 0; i < data.children.size() && y < inner.bottom(); ++i) {
            const FamilyPerson &child = data.children.at(i);
            const qreal a = book_painting::drawText(painter, QRectF(left, y, 34, 0), QStringLiteral("%1.").arg(i + 1),
                                                    body.weighted(700), Qt::AlignLeft);
            const qreal b = book_painting::drawText(painter, QRectF(left + 34, y, nameWidth - 8, 0),
                                                    child.displayName(), body.weighted(700), Qt::AlignLeft);
            const qreal c = book_painting::drawText(painter, QRectF(left + 34 + nameWidth, y, birthWidth, 0),
                                                    childBirthText(child), body.sized(13), Qt::AlignLeft);
            y += std::max({a, b, c}) + 6;
        }
    }
    painter.restore();
}

} // namespace family_group_sheet
