/*
 * Adapts the choosers' rows to the shared person rows. The model wraps the caller's row source in
 * a converter, and rowLook supplies measures, colours and two callbacks that turn a row's icon and
 * mark names into pictures. Those pictures come from one cache whose keys carry a prefix, so the
 * same name can stand for a circled icon, an enabled mark and a dimmed mark without a clash. The
 * view joins such a look to batched layout.
 */
#include "screens/family_person/person_choice_list.h"

#include "screens/family_person/family_person_look.h"
#include "screens/family_tree/family_tree_look.h"
#include "theme/quenmoor_theme.h"

#include <QHash>
#include <QPainter>

using namespace family_tree_look;

namespace person_choice_list {

void Model::reset(int count, RowSource source)
{
    // The closure owns the source, so whatever the source refers to must stay valid for as long as
    // rows can be asked for.
    person_rows::Model::reset(count, [source = std::move(source)](int position) {
        const Row row = source(position);
        person_rows::Row out;
        out.icon = row.iconName;
        out.title = row.title;
        out.subtitle = row.subtitle;
        out.mark = row.mark;
        out.enabled = row.enabled;
        return out;
    });
}

namespace {

QFont font(int pixelSize, int weight)
{
    QFont f;
    f.setPixelSize(pixelSize);
    f.setWeight(QFont::Weight(weight));
    return f;
}

// The pictures are few (a handful of icon names), so they are made once each.
QHash<QString, QPixmap> &pixmaps()
{
    static QHash<QString, QPixmap> cache;
    return cache;
}

QPixmap circledIcon(const QString &name)
{
    // The key holds neither size nor colour: changing one of them at run time would not reach
    // pictures already made.
    const QString key = QStringLiteral("circle:") + name;
    if (auto it = pixmaps().constFind(key); it != pixmaps().cend())
        return *it;
    // Painted in raw pixels and given the ratio 2 only afterwards, so 72 pixels show as 36, the
    // avatar size in rowLook. The icon is centred: 18 + 36 + 18 = 72.
    QPixmap circle(72, 72);
    circle.fill(Qt::transparent);
    QPainter painter(&circle);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(gold(0.14));
    painter.setPen(QPen(gold(0.55), 2));
    painter.drawEllipse(QRectF(1, 1, 70, 70));
    painter.drawPixmap(QRect(18, 18, 36, 36), family_person_look::pixmap(name, 36, gold()));
    painter.end();
    circle.setDevicePixelRatio(2.0);
    return *pixmaps().insert(key, circle);
}

QPixmap markPixmap(const QString &name, bool enabled)
{
    const QString key = (enabled ? QStringLiteral("on:") : QStringLiteral("off:")) + name;
    if (auto it = pixmaps().constFind(key); it != pixmaps().cend())
        return *it;
    return *pixmaps().insert(key, family_person_look::pixmap(name, 18, enabled ? gold() : gold(0.5)));
}

} // namespace

person_rows::Look rowLook(Look look)
{
    person_rows::Look out;
    out.cards = look == Look::Cards;
    if (out.cards) {
        // The row height includes the gap: 60 + 8 = 68 pixels from one card to the next.
        out.rowHeight = kCardHeight + kCardGap;
        out.cardGap = kCardGap;
        out.margins = QMargins(18, 4, 13, 4);
    } else {
        out.rowHeight = kDividedHeight;
        out.margins = QMargins(14, 2, 9, 2);
        out.divider = person_rows::Look::Divider::Between;
        out.dividerColor = gold(0.2);
        out.dividerWidth = 0.8;
        out.disabledFill = QColor(0, 0, 0, 60);
    }
    out.avatarSize = 36;
    out.textGap = 12;
    out.trailing = QSize(18, 18);
    out.markSize = 18;
    out.textTrailGap = 10;
    out.titleFont = font(15, 700);
    out.subtitleFont = font(12, 400);
    out.titleColor = cream();
    out.disabledTitleColor = cream(0.6);
    out.subtitleColor = QColor(quenmoor::kGreyBlue);
    out.hoverFill = gold(0.06);
    out.avatar = [](const person_rows::Row &row, int) { return circledIcon(row.icon); };
    out.markPixmap = [](const person_rows::Row &row, int) { return markPixmap(row.mark, row.enabled); };
    return out;
}

View::View(Look look, QWidget *parent) : person_rows::View(rowLook(look), parent)
{
    // The view places new rows in batches: the first batch fills the view at once, the rest
    // follow in later events, so a keystroke that matches thousands of persons repaints the
    // list without walking all of their rows first.
    setLayoutMode(QListView::Batched);
    setBatchSize(kLayoutBatch);
}

} // namespace person_choice_list
