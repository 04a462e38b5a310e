/*
 * Turns a person's loaded relatives into a finished card widget, using the state's snapshot and a
 * set of callbacks. build() lays out the heading, the counts and three sections, and hands each
 * section its people, a label function and a removal callback. section() converts the people into
 * rows for a painted list view, whose signals lead back to the caller through the callbacks.
 * Nothing here listens to the state, so the card shows the data of the moment it was built and has
 * to be built again to show newer data.
 */
#include "screens/family_person/family_relationships_card.h"

#include "screens/common/page_style.h"
#include "screens/family_person/family_person_look.h"
#include "screens/family_person/relative_list.h"
#include "screens/family_tree/family_tree_look.h"
#include "theme/quenmoor_widgets.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace family_tree_look;

namespace family_relationships_card {

namespace {

// Returns the group without a parent; it gets one when build() adds it to the bar's layout. The
// three counts of a card share one object name, so a lookup by that name has to tell them apart by
// order.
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

// An empty list gives the title and a "None recorded" line, with no view. The label function runs
// only while the rows are built, but remove is kept by a connection and may be called much later.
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
    // The rows are painted by a view: a thousand children cost the rows in view.
    QList<relative_list::Row> rows;
    rows.reserve(people.size());
    for (const FamilyPerson &person : people) {
        // A row gets a picture path only when the state reports that the file exists; otherwise
        // the path is empty.
        const QString picture = state.fileExists(person.profilePhotoPath) ? person.profilePhotoPath.trimmed()
                                                                          : QString();
        rows.append({person, picture, label(person)});
    }
    auto *list = new relative_list::View;
    list->setRows(std::move(rows));
    // The callbacks are captured by copy because the signals fire after build() has returned, when
    // the references passed in may be gone. They are called without a test, so they must be set:
    // calling an empty std::function throws.
    QObject::connect(list, &relative_list::View::opened, list,
                     [open = actions.openRelative](const FamilyPerson &p) { open(p); });
    QObject::connect(list, &relative_list::View::removeAsked, list, [remove](const FamilyPerson &p) { remove(p); });
    column->addWidget(list);
    return box;
}

} // namespace

QString relativeSubtitle(const QString &label, const FamilyPerson &person)
{
    return relative_list::subtitle(label, person);
}

QWidget *build(const FamilyPersonState &state, const Actions &actions)
{
    auto *card = new QuenmoorCard;
    card->setObjectName(QStringLiteral("relationshipsCard"));
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(20, 18, 20, 20);
    column->setSpacing(14);
    // While the state is loading, the card returns before the snapshot is read and holds the
    // indicator alone.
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
    // The button is both the menu's anchor and the context object, so the connection and the
    // pointer captured in it end together with the button.
    QObject::connect(add, &QPushButton::clicked, add, [menu = actions.addMenu, add] { menu(add); });
    heading->addWidget(add);
    column->addLayout(heading);

    const PersonHubSnapshot &data = state.data();
    auto *summary = new QFrame;
    summary->setObjectName(QStringLiteral("relationshipSummary"));
    // The selector names this one frame, so its fill and border do not spread to the labels and
    // dividers inside it.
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

    // Capturing the state by reference is enough here, since section() calls the label function
    // before it returns and does not keep it.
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
