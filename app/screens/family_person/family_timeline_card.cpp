/*
 * Assembles a person's timeline card from the items the state supplies and sends every click back
 * through the caller's callbacks. build() takes the items once, so the count in the heading and
 * the rows below it agree, then adds either the painted list or a hint, and last the shortcuts to
 * other media. The card keeps no state of its own: the Highlights choice is read from the state
 * while building, and a click only reports the new choice. Showing the result of such a click
 * takes a new build.
 */
#include "screens/family_person/family_timeline_card.h"

#include "screens/common/page_style.h"
#include "screens/family_person/family_person_look.h"
#include "screens/family_person/timeline_list.h"
#include "screens/family_tree/family_tree_look.h"
#include "theme/flow_layout.h"
#include "theme/quenmoor_widgets.h"

#include <QButtonGroup>
#include <QFontMetrics>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

using namespace family_tree_look;
using family_person_timeline::TimelineIcon;
using family_person_timeline::TimelineItem;

namespace family_timeline_card {

namespace {

// Joining the group is what makes the segments exclude each other; the button itself is only
// checkable. It has no parent until the caller puts it into a layout.
QPushButton *segment(const QString &text, bool checked, QButtonGroup *group)
{
    auto *b = new QPushButton(text);
    b->setCheckable(true);
    b->setChecked(checked);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(QStringLiteral("QPushButton { background: transparent; color: %1; border: 1px solid %2;"
                                    " padding: 5px 14px; font-weight: 600; }"
                                    "QPushButton:checked { background: %3; color: %4; }")
                         .arg(page_style::css(cream()), page_style::css(gold(0.6)), page_style::css(gold(0.25)),
                              page_style::css(gold())));
    group->addButton(b);
    return b;
}

} // namespace

// Maps the timeline's own icon kinds to the names of the drawn icons, which often differ: Cake
// gives "star" and Trophy gives "diamond". The switch has no default label, so compilers can warn
// when a new kind is not handled, and the return after it covers a value outside the listed ones.
QString iconName(TimelineIcon icon)
{
    switch (icon) {
    case TimelineIcon::Circle:
        return QStringLiteral("circle_empty");
    case TimelineIcon::Cake:
        return QStringLiteral("star");
    case TimelineIcon::Baby:
        return QStringLiteral("person");
    case TimelineIcon::Flower:
        return QStringLiteral("spa");
    case TimelineIcon::Heart:
        return QStringLiteral("heart");
    case TimelineIcon::School:
        return QStringLiteral("menu_book");
    case TimelineIcon::Work:
        return QStringLiteral("inventory_box");
    case TimelineIcon::Medal:
        return QStringLiteral("shield");
    case TimelineIcon::House:
        return QStringLiteral("house");
    case TimelineIcon::Globe:
        return QStringLiteral("explore");
    case TimelineIcon::Trophy:
        return QStringLiteral("diamond");
    case TimelineIcon::Church:
        return QStringLiteral("museum");
    case TimelineIcon::Document:
        return QStringLiteral("document");
    case TimelineIcon::Sparkles:
        return QStringLiteral("sparkle");
    }
    return QStringLiteral("circle_empty");
}

QWidget *build(const FamilyPersonState &state, const Actions &actions)
{
    auto *card = new QuenmoorCard;
    card->setObjectName(QStringLiteral("timelineCard"));
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(20, 18, 20, 20);
    column->setSpacing(12);
    const QList<TimelineItem> items = state.timelineItems();

    auto *heading = new QHBoxLayout;
    heading->setSpacing(10);
    heading->addWidget(family_person_look::icon(QStringLiteral("history"), 22, gold()));
    heading->addWidget(page_style::label(QStringLiteral("LIFE TIMELINE"), 18, 800, cream(), false));
    heading->addStretch(1);
    // A button group is not a widget and no layout adopts it, so the card is made its parent to
    // keep it alive as long as the buttons and delete it with them.
    auto *group = new QButtonGroup(card);
    group->setExclusive(true);
    // The two segments start from opposite values of the same flag, so exactly one of them is
    // checked from the beginning.
    auto *highlights = segment(QStringLiteral("Highlights"), state.timelineHighlightsOnly(), group);
    highlights->setObjectName(QStringLiteral("highlightsSegment"));
    auto *all = segment(QStringLiteral("All Events"), !state.timelineHighlightsOnly(), group);
    all->setObjectName(QStringLiteral("allEventsSegment"));
    // clicked reports user clicks, not the setChecked() call made while building. It also fires
    // for the segment that is already checked, so the callback can receive the value that is in
    // force.
    QObject::connect(highlights, &QPushButton::clicked, card, [set = actions.setHighlightsOnly] { set(true); });
    QObject::connect(all, &QPushButton::clicked, card, [set = actions.setHighlightsOnly] { set(false); });
    auto *segments = new QHBoxLayout;
    segments->setSpacing(0);
    segments->addWidget(highlights);
    segments->addWidget(all);
    heading->addLayout(segments);
    auto *add = button(QStringLiteral("Add Life Event"), ButtonKind::Outlined);
    add->setObjectName(QStringLiteral("addLifeEventButton"));
    QObject::connect(add, &QPushButton::clicked, add, [a = actions.addEvent] { a(); });
    heading->addWidget(add);
    // Counts the items shown under the current choice, not all events of the person.
    auto *count = page_style::label(family_person_timeline::eventCountText(int(items.size())), 13, 600, gold(), false);
    count->setObjectName(QStringLiteral("timelineCount"));
    heading->addWidget(count);
    column->addLayout(heading);
    column->addWidget(
        page_style::label(QStringLiteral("A chronological view of this person and their family milestones."), 13, 500,
                          QColor(quenmoor::kSecondaryText)));

    if (items.isEmpty()) {
        column->addWidget(
            page_style::label(QStringLiteral("Add a Life Event, or add birth/death dates, to begin this timeline."), 13,
                              500, cream(0.8)));
    } else {
        // The items are painted by a view: a thousand children's births cost the items in view.
        auto *list = new timeline_list::View;
        list->setItems(items);
        // The callbacks are copied into the connections because these outlive the actions
        // reference.
        QObject::connect(list, &timeline_list::View::editAsked, list,
                         [open = actions.editEvent](const FamilyLifeEvent &event) { open(event); });
        QObject::connect(list, &timeline_list::View::photosAsked, list,
                         [show = actions.showEventPhotos](const QStringList &paths) { show(paths); });
        column->addWidget(list);
    }

    const PersonHubSnapshot &data = state.data();
    // The divider and the shortcut row appear only if at least one of the three lists has entries;
    // an empty list among them gets no button.
    if (!data.photoPaths.isEmpty() || !data.stories.isEmpty() || !data.documentPaths.isEmpty()) {
        column->addWidget(new QuenmoorDivider);
        auto *shortcuts = new QWidget;
        auto *flow = new FlowLayout(shortcuts, 8, 8);
        // Used only inside build(), so it may capture flow by reference. With n = 3 and " photos
        // available" the button reads "3 photos available"; the leading space belongs to the text
        // passed in.
        const auto shortcut = [&](qsizetype n, const QString &text, const std::function<void()> &go) {
            if (n == 0)
                return;
            auto *b = button(QStringLiteral("%1%2").arg(n).arg(text), ButtonKind::Text);
            // Unlike the other callbacks of this card, a shortcut's may be left empty: the button
            // is then shown and a click does nothing.
            QObject::connect(b, &QPushButton::clicked, b, [go] {
                if (go)
                    go();
            });
            flow->addWidget(b);
        };
        shortcut(data.photoPaths.size(), QStringLiteral(" photos available"), actions.showPhotos);
        shortcut(data.stories.size(), QStringLiteral(" stories available"), actions.showStories);
        shortcut(data.documentPaths.size(), QStringLiteral(" documents available"), actions.showDocuments);
        column->addWidget(shortcuts);
    }
    return card;
}

} // namespace family_timeline_card
