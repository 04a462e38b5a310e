/*
 * Shows the picker page and passes the chosen person on; searching and reading are left to the
 * state object. Typed text goes to the state, whose changed signal leads back to rebuild, which
 * refills the list and selects the page to show. A tapped card and a newly created person both end
 * in choose, which emits the result and closes the route.
 */
#include "screens/family_person/family_relationship_picker_screen.h"

#include "database/database_helper.h"
#include "screens/common/page_style.h"
#include "screens/family_person/family_person_routes.h"
#include "screens/family_person/person_choice_list.h"
#include "screens/family_tree/family_tree_look.h"
#include "theme/quenmoor_widgets.h"
#include "theme/route_stack.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>

using namespace family_tree_look;

// The state is a child of this widget and goes away with it. The form opener starts as the real
// person form and is called only from createNew, so it can be replaced after construction.
FamilyRelationshipPickerScreen::FamilyRelationshipPickerScreen(const FamilyPerson &person,
                                                               const QString &relationshipLabel, QWidget *parent)
    : QWidget(parent), m_state(new FamilyRelationshipPickerState(person, relationshipLabel, this)),
      m_formOpener([](QWidget *context, std::function<void(std::optional<qint64>)> closed) {
          family_person_routes::openPersonForm(context, std::nullopt, std::move(closed));
      })
{
    setObjectName(QStringLiteral("FamilyRelationshipPickerScreen"));
    // Connected before load runs, because a tree prepared by an earlier picker is taken at once
    // and emits changed within that call.
    connect(m_state, &FamilyRelationshipPickerState::changed, this, &FamilyRelationshipPickerScreen::rebuild);
    // The order matters: the state's constructor has already connected the handler that drops the
    // prepared tree. Qt calls slots in connection order, so the old tree is gone before this
    // reload looks for one.
    connect(&DatabaseHelper::instance().changes(), &CatalogChangeNotifier::changed, m_state,
            &FamilyRelationshipPickerState::catalogChanged);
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
    // The pages are added as progress, empty text, list. rebuild picks the empty text by index 1,
    // so a page inserted before it would break that choice.
    m_body = new QStackedLayout(listHost);
    m_progress = new QWidget;
    auto *progressColumn = new QVBoxLayout(m_progress);
    progressColumn->setContentsMargins(0, 8, 0, 0);
    progressColumn->addWidget(new CircularProgressIndicator, 0, Qt::AlignHCenter);
    progressColumn->addStretch(1);
    m_body->addWidget(m_progress);
    auto *emptyHost = new QWidget;
    auto *emptyColumn = new QVBoxLayout(emptyHost);
    emptyColumn->setContentsMargins(0, 8, 0, 0);
    // One line, never wrapped: the text is short and must show whole.
    m_empty = page_style::label(QStringLiteral("No matching people found."), 14, 500, QColor(quenmoor::kSecondaryText),
                                false);
    m_empty->setObjectName(QStringLiteral("noMatchingPeople"));
    emptyColumn->addWidget(m_empty, 0, Qt::AlignHCenter);
    emptyColumn->addStretch(1);
    m_body->addWidget(emptyHost);
    m_model = new person_choice_list::Model(this);
    m_view = new person_choice_list::View(person_choice_list::Look::Cards);
    m_view->setObjectName(QStringLiteral("pickerPeopleList"));
    m_view->setModel(m_model);
    // The row is checked against the current matches before use. The person is copied first, so
    // the value handed to choose does not depend on the list while the signal and the closing run.
    connect(m_view, &person_choice_list::View::rowChosen, this, [this](int row) {
        if (row >= 0 && row < m_state->matchCount()) {
            const FamilyPerson chosen = m_state->match(row);
            choose(chosen);
        }
    });
    m_body->addWidget(m_view);
    column->addWidget(listHost, 1);
    outer->addWidget(body, 1);
    // Sets the starting page first; load then replaces it, either at once or when a read lands.
    rebuild();
    m_state->load();
}

// With matches the list shows even if only the first page of the tree is in. With none, the
// progress page stays until the tree is complete, and only then does the empty text appear.
void FamilyRelationshipPickerScreen::rebuild()
{
    const FamilyRelationshipPickerState *state = m_state;
    // The function reads the state each time it is called instead of holding rows, so the model
    // needs a reset after every change to keep its count in step with the matches.
    m_model->reset(state->matchCount(), [state](int row) {
        const FamilyPerson &person = state->match(row);
        return person_choice_list::Row{QStringLiteral("person"), person.displayName(),
                                       FamilyRelationshipPickerState::subtitle(person), QStringLiteral("chevron"),
                                       true};
    });
    // While the first page is all there is, a text that matches none of it waits for the rest.
    if (state->isLoading() || (state->matchCount() == 0 && !state->isComplete()))
        m_body->setCurrentWidget(m_progress);
    else if (state->matchCount() == 0)
        m_body->setCurrentIndex(1);
    else
        m_body->setCurrentWidget(m_view);
}

// Emits before closing, so directly connected receivers run while the picker is still on the
// stack. Outside a route stack just the signal goes out.
void FamilyRelationshipPickerScreen::choose(const FamilyPerson &person)
{
    emit personChosen(person);
    if (auto *stack = RouteStack::of(this))
        stack->close(this);
}

void FamilyRelationshipPickerScreen::createNew()
{
    // The form and the read after it both answer later, when the picker may already be destroyed;
    // the guard is then null. It is tested in each callback, since the picker can also go away
    // between the two.
    QPointer<FamilyRelationshipPickerScreen> guard(this);
    // No id means the form stored nobody, and the picker stays open.
    m_formOpener(this, [guard](std::optional<qint64> id) {
        if (!guard || !id)
            return;
        // The person is read by id from the catalog, so this does not wait for the list to reload
        // or depend on the search text. A failed read arrives as no person and leaves the picker
        // open.
        guard->m_state->readCreated(*id, [guard](std::optional<FamilyPerson> person) {
            if (guard && person)
                guard->choose(*person);
        });
    });
}
