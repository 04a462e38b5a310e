#include "screens/family_person/family_relationships_card.h"

#include "screens/common/clickable_frame.h"
#include "screens/common/page_style.h"
#include "screens/family_person/family_person_look.h"
#include "screens/family_person/stepped_rows.h"
#include "screens/family_tree/family_tree_look.h"
#include "theme/quenmoor_widgets.h"

#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

using namespace family_tree_look;

namespace family_relationships_card {

namespace {

QWidget *summaryItem(const QString &iconName, int count, const QString &label)
{
    auto *item = new QWidget;
    auto *row = new QHBoxLayout(item);
    row->setContentsMargins(12, 6, 12, 6);
    row->setSpacing(8);
    row->addWidget(family_person_look::icon(iconName, 18, gold()));
    auto *number = page_style::label(QString::number(count), 16, 800, cream(), false);
    number->setObjectName(QStringLiteral("summaryCount"));
    row->addWidget(number);
    row->addWidget(page_style::label(label, 13, 500, QColor(quenmoor::kSecondaryText), false));
    return item;
}

QWidget *section(const QString &title, const QList<FamilyPerson> &people,
                 const std::function<QString(const FamilyPerson &)> &label, const FamilyPersonState &state,
                 const Actions &actions, const std::function<void(const FamilyPerson &)> &remove)
{
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("relationshipSection"));
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(page_style::label(title, 15, 700, cream(), false));
    if (people.isEmpty()) {
        column->addWidget(
            page_style::label(QStringLiteral("None recorded"), 13, 500, QColor(quenmoor::kSecondaryText)));
        return box;
    }
    // The rows' look is set once on the section (not on each row: a style sheet per row is
    // parsed per row), and a long section (a thousand children) is built in steps.
    box->setStyleSheet(QStringLiteral("ClickableFrame#relativeRow { background: %1; border-radius: 4px; }")
                           .arg(page_style::css(QColor(quenmoor::kPanel))));
    const auto makeRow = [people, label, &state, open = actions.openRelative, remove](int i) -> QWidget * {
        const FamilyPerson &person = people.at(i);
        auto *frame = new ClickableFrame;
        frame->setObjectName(QStringLiteral("relativeRow"));
        frame->setCursor(Qt::PointingHandCursor);
        auto *row = new QHBoxLayout(frame);
        row->setContentsMargins(4, 0, 6, 0);
        const QString picture = state.fileExists(person.profilePhotoPath) ? person.profilePhotoPath.trimmed()
                                                                          : QString();
        row->addWidget(personRow(picture, picture.isEmpty() ? QStringLiteral("person") : QString(),
                                 person.displayName(), relativeSubtitle(label(person), person)),
                       1);
        auto *more = new QToolButton;
        more->setObjectName(QStringLiteral("relativeMenuButton"));
        more->setIcon(QIcon(iconPixmap(QStringLiteral("more_vert"), 18, gold())));
        more->setAutoRaise(true);
        more->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
        more->setPopupMode(QToolButton::InstantPopup);
        auto *menu = new QMenu(more);
        QAction *removeAction = menu->addAction(QStringLiteral("Remove Relationship"));
        removeAction->setData(QStringLiteral("remove"));
        QObject::connect(removeAction, &QAction::triggered, more, [remove, person] { remove(person); });
        more->setMenu(menu);
        row->addWidget(more);
        QObject::connect(frame, &ClickableFrame::clicked, frame, [open, person] { open(person); });
        return frame;
    };
    stepped_rows::add(column, int(people.size()), makeRow);
    return box;
}

} // namespace

QString relativeSubtitle(const QString &label, const FamilyPerson &person)
{
    const QString span = person.lifeSpan();
    return span.isEmpty() ? label : label + QStringLiteral(" • ") + span;
}

QWidget *build(const FamilyPersonState &state, const Actions &actions)
{
    auto *card = new QuenmoorCard;
    card->setObjectName(QStringLiteral("relationshipsCard"));
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(20, 18, 20, 20);
    column->setSpacing(14);
    if (state.isLoading()) {
        column->addWidget(new CircularProgressIndicator, 0, Qt::AlignCenter);
        return card;
    }
    auto *heading = new QHBoxLayout;
    heading->addWidget(page_style::label(QStringLiteral("Family Relationships"), 20, 800, cream(), false));
    heading->addStretch(1);
    auto *add = button(QStringLiteral("Add"), ButtonKind::Outlined);
    add->setObjectName(QStringLiteral("addRelationshipChip"));
    add->setToolTip(QStringLiteral("Add relationship"));
    add->setIcon(QIcon(family_person_look::pixmap(QStringLiteral("add"), 16, gold())));
    QObject::connect(add, &QPushButton::clicked, add, [menu = actions.addMenu, add] { menu(add); });
    heading->addWidget(add);
    column->addLayout(heading);

    const PersonHubSnapshot &data = state.data();
    auto *summary = new QFrame;
    summary->setObjectName(QStringLiteral("relationshipSummary"));
    summary->setStyleSheet(
        QStringLiteral("#relationshipSummary { background: %1; border: 1px solid %2; border-radius: 4px; }")
            .arg(page_style::css(QColor(quenmoor::kInputFill)), page_style::css(gold(0.22))));
    auto *bar = new QHBoxLayout(summary);
    bar->setContentsMargins(4, 4, 14, 4);
    bar->setSpacing(0);
    bar->addWidget(summaryItem(QStringLiteral("arrow_up"), int(data.parents.size()), QStringLiteral("Parents")));
    bar->addWidget(new QuenmoorDivider(Qt::Vertical));
    bar->addWidget(summaryItem(QStringLiteral("heart"), int(data.spouses.size()), QStringLiteral("Spouses")));
    bar->addWidget(new QuenmoorDivider(Qt::Vertical));
    bar->addWidget(summaryItem(QStringLiteral("arrow_down"), int(data.children.size()), QStringLiteral("Children")));
    bar->addStretch(1);
    auto *total = page_style::label(state.relationshipTotalText(), 13, 600, gold(), false);
    total->setObjectName(QStringLiteral("relationshipTotal"));
    bar->addWidget(total);
    column->addWidget(summary);

    column->addWidget(section(
        QStringLiteral("Parents"), data.parents, [&state](const FamilyPerson &p) { return state.parentLabel(p); },
        state, actions, actions.removeParent));
    column->addWidget(section(
        QStringLiteral("Spouse(s)"), data.spouses, [](const FamilyPerson &) { return QStringLiteral("Spouse"); }, state,
        actions, actions.removeSpouse));
    column->addWidget(section(
        QStringLiteral("Children"), data.children, [](const FamilyPerson &) { return QStringLiteral("Child"); }, state,
        actions, actions.removeChild));
    return card;
}

} // namespace family_relationships_card
