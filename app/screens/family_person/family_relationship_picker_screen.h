#pragma once

#include "screens/family_person/family_relationship_picker_state.h"

#include <QWidget>

class QLabel;
class QLineEdit;
class QStackedLayout;

namespace person_choice_list {
class Model;
class View;
} // namespace person_choice_list

// "Choose <relationship>": a search field and one card per matching person (a list view:
// cards are painted for the rows in view only); a tap closes the route with that person. "Create New Person" opens the person form and closes with
// the person it stored.
class FamilyRelationshipPickerScreen : public QWidget {
    Q_OBJECT
public:
    FamilyRelationshipPickerScreen(const FamilyPerson &person, const QString &relationshipLabel,
                                   QWidget *parent = nullptr);

    FamilyRelationshipPickerState &state() { return *m_state; }
    QLineEdit *searchField() const { return m_search; }
    person_choice_list::View *listView() const { return m_view; }
    QLabel *emptyLabel() const { return m_empty; }
    void choose(const FamilyPerson &person);
    void createNew();
    // The person form this picker opens (tests replace it): closed gets the new id, or nothing.
    using FormOpener = std::function<void(QWidget *context, std::function<void(std::optional<qint64>)> closed)>;
    void setFormOpener(FormOpener opener) { m_formOpener = std::move(opener); }

signals:
    void personChosen(const FamilyPerson &person);

private:
    void rebuild();

    FamilyRelationshipPickerState *m_state;
    QLineEdit *m_search = nullptr;
    QStackedLayout *m_body = nullptr;
    QWidget *m_progress = nullptr;
    QLabel *m_empty = nullptr;
    person_choice_list::Model *m_model = nullptr;
    person_choice_list::View *m_view = nullptr;
    FormOpener m_formOpener;
};
