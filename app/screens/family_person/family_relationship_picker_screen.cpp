#include "screens/family_person/family_relationship_picker_screen.h"

#include "screens/common/clickable_frame.h"
#include "screens/common/page_style.h"
#include "screens/family_person/family_person_routes.h"
#include "screens/family_tree/family_tree_look.h"
#include "theme/quenmoor_widgets.h"
#include "theme/route_stack.h"

#include <QLabel>
#include <QLayoutItem>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace family_tree_look;

FamilyRelationshipPickerScreen::FamilyRelationshipPickerScreen(const FamilyPerson &person,
                                                               const QString &relationshipLabel, QWidget *parent)
    : QWidget(parent), m_state(new FamilyRelationshipPickerState(person, relationshipLabel, this)),
      m_formOpener([](QWidget *context, std::function<void(std::optional<qint64>)> closed) {
          family_person_routes::openPersonForm(context, std::nullopt, std::move(closed));
      })
{
    setObjectName(QStringLiteral("FamilyRelationshipPickerScreen"));
    connect(m_state, &FamilyRelationshipPickerState::changed, this, &FamilyRelationshipPickerScreen::rebuild);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto *bar = new QuenmoorAppBar(m_state->title());
    auto *back = new QPushButton;
    back->setIcon(pageIcon(PageIcon::ArrowBack, QColor(0xFFD6DEE4)));
    back->setToolTip(QStringLiteral("Back"));
    back->setFlat(true);
    connect(back, &QPushButton::clicked, this, [this] {
        if (auto *stack = RouteStack::of(this))
            stack->close(this);
    });
    bar->setLeading(back);
    auto *create = button(QStringLiteral("Create New Person"), ButtonKind::Text);
    create->setObjectName(QStringLiteral("createNewPersonButton"));
    create->setIcon(QIcon(iconPixmap(QStringLiteral("person"), 18, gold())));
    connect(create, &QPushButton::clicked, this, &FamilyRelationshipPickerScreen::createNew);
    bar->addAction(create);
    outer->addWidget(bar);

    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(24, 18, 24, 18);
    column->setSpacing(12);
    m_search = new QLineEdit;
    m_search->setObjectName(QStringLiteral("searchPeopleField"));
    m_search->setPlaceholderText(QStringLiteral("Search people"));
    m_search->addAction(QIcon(iconPixmap(QStringLiteral("search"), 18, gold())), QLineEdit::LeadingPosition);
    connect(m_search, &QLineEdit::textChanged, m_state, &FamilyRelationshipPickerState::setSearchText);
    column->addWidget(m_search);
    auto *listHost = new QWidget;
    m_list = new QVBoxLayout(listHost);
    m_list->setContentsMargins(0, 0, 0, 0);
    m_list->setSpacing(8);
    column->addWidget(page_style::scrollArea(listHost), 1);
    outer->addWidget(body, 1);
    rebuild();
    m_state->load();
}

void FamilyRelationshipPickerScreen::rebuild()
{
    while (QLayoutItem *item = m_list->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (m_state->isLoading()) {
        m_list->addWidget(new CircularProgressIndicator, 0, Qt::AlignHCenter);
    } else if (m_state->people().isEmpty()) {
        m_list->addWidget(page_style::label(QStringLiteral("No matching people found."), 14, 500,
                                            QColor(quenmoor::kSecondaryText)),
                          0, Qt::AlignHCenter);
    } else {
        for (const FamilyPerson &person : m_state->people()) {
            auto *card = new ClickableFrame;
            card->setObjectName(QStringLiteral("pickerPersonCard"));
            card->setStyleSheet(
                QStringLiteral("ClickableFrame { background: %1; border: 1px solid %2; border-radius: 4px; }")
                    .arg(page_style::css(QColor(quenmoor::kPanel)), page_style::css(gold(0.25))));
            auto *row = new QHBoxLayout(card);
            row->setContentsMargins(8, 4, 12, 4);
            row->addWidget(personRow(QString(), QStringLiteral("person"), person.displayName(),
                                     FamilyRelationshipPickerState::subtitle(person)),
                           1);
            row->addWidget(icon(QStringLiteral("chevron"), 18, gold()));
            connect(card, &ClickableFrame::clicked, this, [this, person] { choose(person); });
            m_list->addWidget(card);
        }
    }
    m_list->addStretch(1);
}

void FamilyRelationshipPickerScreen::choose(const FamilyPerson &person)
{
    emit personChosen(person);
    if (auto *stack = RouteStack::of(this))
        stack->close(this);
}

void FamilyRelationshipPickerScreen::createNew()
{
    QPointer<FamilyRelationshipPickerScreen> guard(this);
    m_formOpener(this, [guard](std::optional<qint64> id) {
        if (!guard || !id)
            return;
        guard->m_state->readCreated(*id, [guard](std::optional<FamilyPerson> person) {
            if (guard && person)
                guard->choose(*person);
        });
    });
}
