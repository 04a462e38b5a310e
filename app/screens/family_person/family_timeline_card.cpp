#include "screens/family_person/family_timeline_card.h"

#include "screens/common/page_style.h"
#include "screens/family_person/family_person_look.h"
#include "screens/family_person/stepped_rows.h"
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

// The small circle with the item's icon and the line down to the next item.
class TimelineMarker : public QWidget {
public:
    TimelineMarker(TimelineIcon icon, bool last) : m_icon(icon), m_last(last) { setFixedWidth(34); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (!m_last) {
            painter.setPen(QPen(gold(0.35), 1.2));
            painter.drawLine(QPointF(17, 32), QPointF(17, height()));
        }
        painter.setPen(QPen(gold(0.7), 1.2));
        painter.setBrush(QColor(quenmoor::kPanel));
        painter.drawEllipse(QRectF(3, 2, 28, 28));
        painter.drawPixmap(QRect(9, 8, 16, 16), family_person_look::pixmap(iconName(m_icon), 16, gold()));
    }

private:
    TimelineIcon m_icon;
    bool m_last;
};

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

// A label that wraps only when its text is longer than limit pixels. A wrapping label
// makes every layout above it ask for heights at each width, which costs a text layout
// per row each time a long timeline grows; the short texts of most items need no wrap.
QLabel *itemLabel(const QString &text, int pixelSize, int weight, const QColor &color, int limit)
{
    QLabel *label = page_style::label(text, pixelSize, weight, color, false);
    if (QFontMetrics(label->font()).horizontalAdvance(text) > limit)
        label->setWordWrap(true);
    return label;
}

QWidget *itemRow(const TimelineItem &item, bool last, const Actions &actions)
{
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("timelineItem"));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    auto *date = itemLabel(item.date, 13, 700, gold(), 116);
    date->setFixedWidth(116);
    date->setAlignment(Qt::AlignRight | Qt::AlignTop);
    layout->addWidget(date, 0, Qt::AlignTop);
    layout->addWidget(new TimelineMarker(item.icon, last));
    auto *text = new QVBoxLayout;
    text->setContentsMargins(0, 4, 0, last ? 0 : 18);
    text->setSpacing(4);
    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(6);
    auto *title = itemLabel(item.title, 14, 700, cream(), 320);
    title->setObjectName(QStringLiteral("timelineTitle"));
    titleRow->addWidget(title);
    if (item.lifeEvent) {
        if (item.lifeEvent->includeInVeyraBook) {
            auto *book = family_person_look::icon(QStringLiteral("menu_book"), 16, gold(0.8));
            book->setToolTip(QStringLiteral("Available for Veyra Book"));
            titleRow->addWidget(book);
        }
        auto *edit = new QToolButton;
        edit->setObjectName(QStringLiteral("editLifeEventButton"));
        edit->setAutoRaise(true);
        edit->setToolTip(QStringLiteral("Edit life event"));
        edit->setIcon(QIcon(family_person_look::pixmap(QStringLiteral("pencil"), 16, gold())));
        QObject::connect(edit, &QToolButton::clicked, edit,
                         [open = actions.editEvent, event = *item.lifeEvent] { open(event); });
        titleRow->addWidget(edit);
    }
    titleRow->addStretch(1);
    text->addLayout(titleRow);
    if (!item.detail.trimmed().isEmpty())
        text->addWidget(itemLabel(item.detail, 12, 500, QColor(quenmoor::kSecondaryText), 320));
    if (item.lifeEvent
        && (!item.lifeEvent->linkedPhotoPaths.isEmpty() || !item.lifeEvent->linkedDocumentPaths.isEmpty())) {
        auto *chips = new QWidget;
        auto *flow = new FlowLayout(chips, 6, 6);
        if (const int photos = int(item.lifeEvent->linkedPhotoPaths.size()); photos > 0) {
            auto *chip = button(family_person_timeline::countedNoun(photos, QStringLiteral("photo")),
                                ButtonKind::Outlined);
            chip->setObjectName(QStringLiteral("eventPhotosChip"));
            QObject::connect(chip, &QPushButton::clicked, chip,
                             [show = actions.showEventPhotos, paths = item.lifeEvent->linkedPhotoPaths] {
                                 show(paths);
                             });
            flow->addWidget(chip);
        }
        if (const int documents = int(item.lifeEvent->linkedDocumentPaths.size()); documents > 0)
            flow->addWidget(
                page_style::label(family_person_timeline::countedNoun(documents, QStringLiteral("document")), 12, 600,
                                  cream(0.8), false));
        text->addWidget(chips);
    }
    layout->addLayout(text, 1);
    return row;
}

} // namespace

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
    auto *group = new QButtonGroup(card);
    group->setExclusive(true);
    auto *highlights = segment(QStringLiteral("Highlights"), state.timelineHighlightsOnly(), group);
    highlights->setObjectName(QStringLiteral("highlightsSegment"));
    auto *all = segment(QStringLiteral("All Events"), !state.timelineHighlightsOnly(), group);
    all->setObjectName(QStringLiteral("allEventsSegment"));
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
        auto *listHost = new QWidget;
        listHost->setObjectName(QStringLiteral("timelineItems"));
        auto *list = new QVBoxLayout(listHost);
        list->setContentsMargins(0, 0, 0, 0);
        list->setSpacing(0);
        // A long timeline (a thousand children's births) is built in steps.
        stepped_rows::add(list, int(items.size()),
                          [items, actions](int i) { return itemRow(items[i], i == items.size() - 1, actions); });
        column->addWidget(listHost);
    }

    const PersonHubSnapshot &data = state.data();
    if (!data.photoPaths.isEmpty() || !data.stories.isEmpty() || !data.documentPaths.isEmpty()) {
        column->addWidget(new QuenmoorDivider);
        auto *shortcuts = new QWidget;
        auto *flow = new FlowLayout(shortcuts, 8, 8);
        const auto shortcut = [&](qsizetype n, const QString &text, const std::function<void()> &go) {
            if (n == 0)
                return;
            auto *b = button(QStringLiteral("%1%2").arg(n).arg(text), ButtonKind::Text);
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
