/*
 * Builds the content of a family group sheet from the family tree and lays it out on a page. Both
 * database reads settle the couple, load a snapshot of the tree around them, let sheetFrom
 * assemble the sheet from it and add the portrait focus points last. Measuring and painting share
 * one layout routine, sheetPass, which measures when its painter is null. The fitting step first
 * settles a scale, then a limit on the child rows if the page is still too short, and only then
 * makes the pass that may draw. Whatever takes up room must therefore come out the same with and
 * without a painter.
 */
#include "book_pages/family_group_sheet.h"

#include "database/family_tree_store.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <algorithm>

VeyraBookPage FamilyGroupSheetResult::appliedTo(VeyraBookPage page) const
{
    // Both fields are set without a condition, so a result without a spouse also replaces the one
    // the page had. The page is a copy; the caller has to use the returned one.
    page.personId = personId;
    page.relatedPersonId = spousePersonId;
    return page;
}

namespace family_group_sheet {

QList<FamilyPerson> sheetChildren(const QList<FamilyPerson> &children, const std::optional<FamilyPerson> &spouse,
                                  const std::function<QList<qint64>(qint64 childId)> &parentIdsOf)
{
    // Without a spouse the list passes through untouched, including children that have no id.
    if (!spouse)
        return children;
    QList<FamilyPerson> shared;
    // A child without an id is dropped because its parents cannot be looked up, and a spouse
    // without an id leaves the list empty. With children 5 (parents 1 and 2) and 6 (parents 1 and
    // 3), spouse 2 keeps only child 5.
    for (const FamilyPerson &child : children)
        if (child.id && spouse->id && parentIdsOf(*child.id).contains(*spouse->id))
            shared.append(child);
    return shared;
}

QString childBirthText(const FamilyPerson &person)
{
    // Trimming only decides whether a part is blank; the text itself is added as stored. The
    // bullet comes from the join, so a lone date or place has none.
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
    // An optional without a value never equals an id, so spouses without one are passed over.
    const auto find = [&](qint64 id) -> std::optional<FamilyPerson> {
        for (const FamilyPerson &spouse : spouses)
            if (spouse.id == id)
                return spouse;
        return std::nullopt;
    };
    // An id that is no longer among the spouses falls through to the next rule instead of ending
    // the search. With spouses 7 and 9, initial 4 and current 9, the result is 9; without a
    // current choice it is 7.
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
    // The result of tree.person() is dereferenced directly, so the parents of both partners must
    // be in the snapshot before sheetFrom runs; readCouple asks for them.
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
    // The children start from the person's own list and the spouse only narrows it, so a child the
    // spouse has with someone else does not appear. A person without an id gets no children.
    if (person.id)
        data.children = sheetChildren(tree.childrenOf(*person.id), spouse,
                                      [&](qint64 childId) { return tree.parentIdsOf(childId); });
    return data;
}

namespace {

// The relations once, then the couple's parents and the person's children in one read.
BookFamilySnapshot readCouple(SqlExecutor &db, const FamilyPerson &person, const std::optional<FamilyPerson> &spouse)
{
    // The relations have to come first: the parent and child ids collected below are looked up in
    // them.
    BookFamilySnapshot tree = BookFamilySnapshot::readRelations(db);
    // The partners are already loaded, so they go into the snapshot as they are and only their
    // relatives are requested.
    QList<FamilyPerson> known{person};
    if (spouse)
        known.append(*spouse);
    tree.addPeople(known);
    // A set, so that a parent shared by both partners is requested once. The children of the
    // person go in unfiltered; sheetFrom applies the spouse rule later.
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
    // A primary person without an id leaves the spouse list empty, and proposedSpouse then finds
    // none whatever the choice holds.
    if (primary.id)
        read.spouses = FamilyTreeStore(db).getFamilySpouses(*primary.id);
    const std::optional<FamilyPerson> spouse = proposedSpouse(read.spouses, choice);
    read.data = sheetFrom(readCouple(db, primary, spouse), primary, spouse);
    // Comes after sheetFrom because it takes the photo paths and the partners' ids from the
    // finished data.
    readPortraitFocus(db, read.data);
    return read;
}

QStringList portraitPhotoPaths(const FamilyGroupSheetData &data)
{
    QStringList paths{data.person.profilePhotoPath.trimmed()};
    if (data.spouse)
        paths.append(data.spouse->profilePhotoPath.trimmed());
    // QString() equals any empty string, so paths that were blank before trimming go as well. Two
    // partners who use the same photo then leave a single path.
    paths.removeAll(QString());
    paths.removeDuplicates();
    return paths;
}

void setPortraitFocus(FamilyGroupSheetData &data, const photo_faces::FaceBoxes &faces,
                      const QHash<qint64, QSet<QString>> &personNames)
{
    // Clearing first keeps a focus from an earlier call from surviving when the new faces have
    // none for that partner.
    data.portraitFocus.clear();
    if (faces.isEmpty())
        return;
    QList<const FamilyPerson *> partners{&data.person};
    if (data.spouse)
        partners.append(&*data.spouse);
    for (const FamilyPerson *partner : partners) {
        // The focus points are keyed by person id, so a partner without one cannot have an entry
        // and is drawn without a focus.
        if (!partner->id)
            continue;
        // The path is trimmed exactly as in portraitPhotoPaths, whose paths the faces were read
        // for; a different spelling here would miss them.
        const std::optional<QPointF> focus = photo_faces::focus(faces, partner->profilePhotoPath.trimmed(),
                                                                personNames.value(*partner->id));
        if (focus)
            data.portraitFocus.insert(*partner->id, *focus);
    }
}

void readPortraitFocus(SqlExecutor &db, FamilyGroupSheetData &data)
{
    const photo_faces::FaceBoxes faces = photo_faces::read(db, portraitPhotoPaths(data));
    // Without faces the read of the partners' names is skipped. This return leaves portraitFocus
    // as it is, which is empty for both callers in this file because they pass data fresh from
    // sheetFrom.
    if (faces.isEmpty())
        return;
    QList<FamilyPerson> partners{data.person};
    if (data.spouse)
        partners.append(*data.spouse);
    setPortraitFocus(data, faces, photo_faces::personNames(db, partners));
}

std::optional<FamilyGroupSheetData> readStoredSheet(SqlExecutor &db, qint64 personId,
                                                    std::optional<qint64> spousePersonId)
{
    QList<qint64> ids{personId};
    if (spousePersonId)
        ids.append(*spousePersonId);
    std::optional<FamilyPerson> person;
    std::optional<FamilyPerson> spouse;
    // Matched by id, so the order in which the people come back does not matter. If both ids are
    // the same, the first branch takes the person and the spouse stays empty. A spouse id that
    // finds nobody also leaves it empty, and the sheet then lists all the person's children.
    for (const FamilyPerson &one : FamilyRelationsStore(db).peopleWithIds(ids)) {
        if (one.id == personId)
            person = one;
        else if (one.id == spousePersonId)
            spouse = one;
    }
    // Only the person is required; this returns before the relations of the tree are read.
    if (!person)
        return std::nullopt;
    FamilyGroupSheetData data = sheetFrom(readCouple(db, *person, spouse), *person, spouse);
    readPortraitFocus(db, data);
    return data;
}

// ---------------------------------------------------------------- drawing

namespace {

using Style = VeyraBookTheme::TextStyle;

// Sizes before scaling: both go through pass.s() where they are used.
constexpr qreal kPortraitCircle = 104;
constexpr qreal kMiddleColumn = 96;

// A portrait column: the circle with the photo or a placeholder, the name and the life span.
// Returns the height used.
qreal portrait(page_fit::Pass &pass, const QRectF &column, const FamilyPerson &person,
               const book_painting::PhotoLoader *photos, const QHash<qint64, QPointF> &focus)
{
    const qreal size = pass.s(kPortraitCircle);
    const QRectF circle(column.center().x() - size / 2, column.top(), size, size);
    // If the circle cannot be placed, the name and life span are not tried either, and the column
    // adds no height.
    if (!pass.place(circle))
        return 0;
    // Only drawing happens in this block. The height is worked out outside it, so a measuring pass
    // gets the same result.
    if (QPainter *painter = pass.painter()) {
        const qreal pad = pass.s(4);
        const QRectF inside = circle.adjusted(pad, pad, -pad, -pad);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        QPainterPath clip;
        clip.addEllipse(inside);
        const QString path = person.profilePhotoPath.trimmed();
        // The loader is dereferenced only here, with a painter set and the file present, which
        // lets fit() pass a null loader. The requested 96 is the inner circle at scale 1: 104 - 2
        // * 4.
        const QImage photo = book_painting::photoFileExists(path) ? (*photos)(path, QSize(96, 96)) : QImage();
        // The inner save confines the clip to the photo. It has to end before the ring is drawn,
        // as the ring lies around the clipped area.
        painter->save();
        painter->setClipPath(clip, Qt::IntersectClip);
        if (!photo.isNull()) {
            // A missing id and a missing entry both end up as constEnd(), so one test below covers
            // both.
            const auto face = person.id ? focus.constFind(*person.id) : focus.constEnd();
            book_painting::drawImageCovering(*painter, inside, photo,
                                             face != focus.constEnd() ? std::optional<QPointF>(*face) : std::nullopt);
        } else {
            painter->fillPath(clip, QColor::fromRgba(VeyraBookTheme::kLightPaper));
            book_painting::drawPersonIcon(*painter, inside.center(), pass.s(48),
                                          QColor::fromRgba(VeyraBookTheme::kBrown));
        }
        painter->restore();
        painter->setPen(QPen(QColor::fromRgba(VeyraBookTheme::kAccent), 1.4));
        painter->setBrush(Qt::NoBrush);
        // The inset is half the 1.4 pen width, which keeps the outer edge of the stroke on the
        // placed circle.
        painter->drawEllipse(circle.adjusted(0.7, 0.7, -0.7, -0.7));
        painter->restore();
    }
    qreal y = circle.bottom() + pass.s(8);
    y += pass.text(QRectF(column.left(), y, column.width(), 0), person.displayName(),
                   page_fit::scaled(VeyraBookTheme::sectionTitle(), pass.scale()));
    // The gap of 2 is added only together with the life span, so a person without one takes no
    // extra height.
    if (!person.lifeSpan().isEmpty()) {
        y += pass.s(2);
        y += pass.text(QRectF(column.left(), y, column.width(), 0), person.lifeSpan(),
                       VeyraBookTheme::subtitle().sized(12 * pass.scale()));
    }
    return y - column.top();
}

// "Label: value" as one run of text: the label in the section title style, the value in body,
// both at 12.5 (at the scale), wrapping within the width. Returns the height; draws when
// painter is set.
qreal labelledLine(QPainter *painter, const QPointF &at, qreal width, const QString &label, const QString &value,
                   qreal scale)
{
    const Style labelStyle = VeyraBookTheme::sectionTitle().sized(12.5 * scale);
    const Style valueStyle = VeyraBookTheme::body().sized(12.5 * scale);
    const QString text = label + QStringLiteral(": ") + value;
    QTextLayout layout(text, valueStyle.font);
    QTextCharFormat labelFormat;
    labelFormat.setFont(labelStyle.font);
    labelFormat.setForeground(labelStyle.color);
    QTextCharFormat valueFormat;
    valueFormat.setForeground(valueStyle.color);
    // The 2 stands for the colon and the space: \"Birth\" gives 5 + 2 = 7, so the label format
    // covers characters 0 to 6 and the value starts at 7. Changing the separator means changing
    // this number.
    const int labelLength = int(label.size() + 2);
    layout.setFormats({{0, labelLength, labelFormat}, {labelLength, int(text.size()) - labelLength, valueFormat}});
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    qreal y = 0;
    // Lines advance by a fixed step rather than by their own height, so the bold label cannot
    // change the spacing. The font must be sized in pixels, because pixelSize() is -1 for one
    // sized in points.
    const qreal step = valueStyle.font.pixelSize() * 1.35;
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // Narrow boxes can pass a negative width: a box 20 wide at scale 1 leaves 20 - 24 = -4.
        // The layout then works with 1.
        line.setLineWidth(std::max<qreal>(1, width));
        // Centres the line in its step; a line taller than the step moves up by half the excess.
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

// Has to add up the same paddings, gaps and lines that drawDetails uses, or the text no longer
// matches its box. At scale 1 the fixed part is 12 + 6 + 4 + 12 = 34, plus one line for the name
// and the wrapped birth and parents lines. The width loses 24, the padding of 12 on both sides.
qreal detailsHeight(const FamilyPerson &person, const QList<FamilyPerson> &parents, qreal width, qreal scale)
{
    const qreal inner = width - 24 * scale;
    return 12 * scale + page_fit::lineStep(VeyraBookTheme::sectionTitle().sized(14 * scale)) + 6 * scale
           + labelledLine(nullptr, {}, inner, QStringLiteral("Birth"), birthText(person), scale) + 4 * scale
           + labelledLine(nullptr, {}, inner, QStringLiteral("Parents"), parentsText(parents), scale) + 12 * scale;
}

void drawDetails(QPainter &painter, const QRectF &box, const FamilyPerson &person, const QList<FamilyPerson> &parents,
                 qreal scale)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = QColor::fromRgba(VeyraBookTheme::kLightPaper);
    fill.setAlphaF(0.42f);
    QColor border = QColor::fromRgba(VeyraBookTheme::kRule);
    border.setAlphaF(0.65f);
    painter.setBrush(fill);
    painter.setPen(QPen(border, 1));
    // Half a unit of inset keeps the border, 1 wide, inside the box that was placed.
    painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    painter.restore();
    const qreal pad = 12 * scale;
    const qreal inner = box.width() - 2 * pad;
    qreal y = box.top() + pad;
    y += book_painting::drawText(painter, QRectF(box.left() + pad, y, inner, 0), person.displayName(),
                                 VeyraBookTheme::sectionTitle().sized(14 * scale), Qt::AlignLeft, 1);
    y += 6 * scale;
    y += labelledLine(&painter, QPointF(box.left() + pad, y), inner, QStringLiteral("Birth"), birthText(person), scale);
    y += 4 * scale;
    labelledLine(&painter, QPointF(box.left() + pad, y), inner, QStringLiteral("Parents"), parentsText(parents), scale);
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
    // This text keeps its unscaled style while the box shrinks with the scale, so its height is
    // compared with the box first and the text is left out when it is higher. The 24 is the margin
    // of 12 on both sides used for drawing.
    const qreal h = book_painting::measureText(QStringLiteral("No spouse selected"), style, box.width() - 24)
                        .size.height();
    if (h <= box.height())
        book_painting::drawText(painter, QRectF(box.left() + 12, box.center().y() - h / 2, box.width() - 24, h),
                                QStringLiteral("No spouse selected"), style);
}

// One pass over the sheet: at most childLimit children rows (all when negative), then a
// "…and N more" line for the rest.
page_fit::PageFit sheetPass(QPainter *painter, const QRectF &inner, const FamilyGroupSheetData &data,
                            const book_painting::PhotoLoader *photos, qreal scale, int childLimit)
{
    page_fit::Pass pass(painter, inner, scale);
    const qreal width = inner.width();
    const qreal left = inner.left();
    qreal y = inner.top();

    // 1. The title and the divider.
    y += pass.text(QRectF(left, y, width, 0), QStringLiteral("Family Group Sheet"),
                   page_fit::scaled(VeyraBookTheme::displayTitle(), scale));
    y += pass.s(6);
    // Inset by 100 on both sides; on a page narrower than 200 the width stops at 0 instead of
    // turning negative.
    const QRectF divider(left + 100, y, std::max<qreal>(0, width - 200), VeyraBookTheme::kDividerHeight);
    // place() stands before the painter test so that measuring passes record the element too. The
    // other combined conditions in this function keep the same order.
    if (pass.place(divider) && painter)
        VeyraBookTheme::paintDivider(*painter, divider);
    y += VeyraBookTheme::kDividerHeight + pass.s(18);

    // 2. The couple row.
    const qreal middleWidth = pass.s(kMiddleColumn);
    // At scale 1 a width of 532 leaves (532 - 96) / 2 = 218 for each partner.
    const qreal half = std::max<qreal>(0, (width - middleWidth) / 2);
    // The three columns have no height of their own; only their position and width are used.
    const QRectF personColumn(left, y, half, 0);
    const QRectF middle(left + half, y, middleWidth, 0);
    const QRectF spouseColumn(left + half + middleWidth, y, half, 0);
    qreal rowHeight = portrait(pass, personColumn, data.person, photos, data.portraitFocus);
    const qreal heartSize = pass.s(28);
    const QRectF heart(middle.center().x() - heartSize / 2, y + pass.s(30) - heartSize / 2, heartSize, heartSize);
    if (pass.place(heart) && painter)
        book_painting::drawHeartIcon(*painter, heart.center(), heartSize, QColor::fromRgba(VeyraBookTheme::kAccent));
    if (data.spouse)
        pass.text(QRectF(middle.left(), y + pass.s(50), middle.width(), 0), QStringLiteral("Family"),
                  page_fit::scaled(VeyraBookTheme::subtitle(), scale));
    if (data.spouse) {
        // The taller column sets the row height. The heart and the word between the portraits do
        // not count towards it.
        rowHeight = std::max(rowHeight, portrait(pass, spouseColumn, *data.spouse, photos, data.portraitFocus));
    } else {
        const qreal h = pass.text(QRectF(spouseColumn.left(), y + pass.s(40), spouseColumn.width(), 0),
                                  QStringLiteral("No spouse selected"),
                                  page_fit::scaled(VeyraBookTheme::subtitle(), scale));
        rowHeight = std::max(rowHeight, pass.s(40) + h);
    }
    y += rowHeight + pass.s(18);

    // 3. The details row.
    const qreal gap = pass.s(16);
    const qreal boxWidth = std::max<qreal>(0, (width - gap) / 2);
    // Both boxes get the height of the fuller one, so they line up whichever partner has more
    // text.
    qreal boxHeight = detailsHeight(data.person, data.personParents, boxWidth, scale);
    if (data.spouse)
        boxHeight = std::max(boxHeight, detailsHeight(*data.spouse, data.spouseParents, boxWidth, scale));
    const QRectF first(left, y, boxWidth, boxHeight);
    const QRectF second(left + boxWidth + gap, y, boxWidth, boxHeight);
    // The boxes are drawn together or not at all, and y moves on only when both were placed.
    if (pass.place(first) && pass.place(second)) {
        if (painter) {
            drawDetails(*painter, first, data.person, data.personParents, scale);
            if (data.spouse)
                drawDetails(*painter, second, *data.spouse, data.spouseParents, scale);
            else
                drawNoSpouseBox(*painter, second);
        }
        y += boxHeight + pass.s(22);
    }

    // 4. "Children" over a thin rule.
    const qreal heading = pass.text(QRectF(left, y, width, 0), QStringLiteral("Children"),
                                    VeyraBookTheme::sectionTitle().sized(20 * scale), Qt::AlignLeft);
    // A heading that took no height ends the pass, with all the children reported as left out, so
    // no row appears without its heading.
    if (heading <= 0) {
        pass.leaveOut(int(data.children.size()));
        return pass.result();
    }
    y += heading + pass.s(4);
    const QRectF rule(left, y, width, 1);
    if (pass.place(rule) && painter)
        painter->fillRect(rule, QColor::fromRgba(VeyraBookTheme::kRule));
    y += 1 + pass.s(10);

    // 5. One row per child; a row is shown whole or not at all.
    const Style body = page_fit::scaled(VeyraBookTheme::body(), scale);
    if (data.children.isEmpty()) {
        pass.text(QRectF(left, y, width, 0), QStringLiteral("No children are currently linked to this family."), body,
                  Qt::AlignLeft);
        return pass.result();
    }
    // The number column comes off first and the remainder is split 2 to 3: at scale 1 a width of
    // 534 leaves 500, so 200 for the name and 300 for the birth text.
    const qreal number = pass.s(34);
    const qreal rest = std::max<qreal>(0, width - number);
    const qreal nameWidth = rest * 2 / 5;
    const qreal birthWidth = rest * 3 / 5;
    const Style strong = body.weighted(700);
    const Style small = VeyraBookTheme::body().sized(13 * scale);
    const int count = int(data.children.size());
    const int shown = childLimit < 0 ? count : std::min(childLimit, count);
    // Declared outside the loop because its value after a break or a reached limit is the number
    // of rows shown, always the first ones in the list.
    int placed = 0;
    for (; placed < shown; ++placed) {
        const FamilyPerson &child = data.children.at(placed);
        const QString numberText = QStringLiteral("%1.").arg(placed + 1);
        const QString name = child.displayName();
        const QString birth = childBirthText(child);
        // The tallest of the three cells sets the row height. The widths measured here must match
        // those drawn below, including the 8 kept free after the name.
        const qreal height = std::max({pass.measure(numberText, strong, number),
                                       pass.measure(name, strong, nameWidth - 8),
                                       pass.measure(birth, small, birthWidth)});
        if (!pass.place(QRectF(left, y, width, height), name))
            break;
        if (painter) {
            book_painting::drawText(*painter, QRectF(left, y, number, 0), numberText, strong, Qt::AlignLeft);
            book_painting::drawText(*painter, QRectF(left + number, y, nameWidth - 8, 0), name, strong, Qt::AlignLeft);
            book_painting::drawText(*painter, QRectF(left + number + nameWidth, y, birthWidth, 0), birth, small,
                                    Qt::AlignLeft);
        }
        y += height + pass.s(6);
    }
    // Reached through the limit as well as through a row that did not fit: 12 children with 9
    // placed report 3. For fitted() to find a limit above 0, leaving children out must not by
    // itself count as a cut, since each limit below the full number does so.
    if (placed < count) {
        pass.leaveOut(count - placed);
        pass.text(QRectF(left + number, y, rest, 0), page_fit::andMoreText(count - placed), body.weighted(700),
                  Qt::AlignLeft, 1);
    }
    return pass.result();
}

page_fit::PageFit fitted(QPainter *painter, const QRectF &rect, const FamilyGroupSheetData &data,
                         const book_painting::PhotoLoader *photos)
{
    // The page margins, which do not scale: a page of 600 by 800 leaves 532 by 746.
    const QRectF inner = rect.adjusted(34, 26, -34, -28);
    if (inner.width() <= 0 || inner.height() <= 0)
        return page_fit::PageFit{inner};
    // The scale is sought with all children shown, so rows are dropped only when the chosen scale
    // still does not hold the sheet.
    const qreal scale = page_fit::fittingScale([&](qreal s) { return sheetPass(nullptr, inner, data, photos, s, -1); });
    int limit = -1;
    if (sheetPass(nullptr, inner, data, photos, scale, -1).cut) {
        // The most children whose rows and the "…and N more" line fit (none at worst).
        int low = 0;
        // Showing all was just found to be cut, so the search stops one below. With 10 children of
        // which 5 fit, it tries 4, 7, 5 and 6 and ends at 5. It relies on a larger limit never
        // fitting where a smaller one was cut. Without children the loop does not run and the
        // limit stays 0.
        int high = int(data.children.size()) - 1;
        limit = 0;
        while (low <= high) {
            const int mid = (low + high) / 2;
            if (sheetPass(nullptr, inner, data, photos, scale, mid).cut) {
                high = mid - 1;
            } else {
                limit = mid;
                low = mid + 1;
            }
        }
    }
    // The one pass that gets the caller's painter; it repeats the scale and limit just measured.
    return sheetPass(painter, inner, data, photos, scale, limit);
}

} // namespace

page_fit::PageFit fit(const QRectF &rect, const FamilyGroupSheetData &data)
{
    // Takes the same route as paint(), which keeps the two results in step.
    return fitted(nullptr, rect, data, nullptr);
}

page_fit::PageFit paint(QPainter &painter, const QRectF &rect, const FamilyGroupSheetData &data,
                        const book_painting::PhotoLoader &photos)
{
    // The decoration covers the whole page and goes first, so the sheet lies on top of it.
    VeyraBookTheme::pageDecoration().paint(painter, rect);
    painter.save();
    const page_fit::PageFit result = fitted(&painter, rect, data, &photos);
    painter.restore();
    return result;
}

} // namespace family_group_sheet
