#pragma once

#include "screens/family_person/family_relationship_picker_state.h"

#include <QWidget>

class QLineEdit;
class QVBoxLayout;

// "Choose <relationship>": a search field and one card per matching person; a tap closes
// the route with that person. "Create New Person" opens the person form and closes with
// the person it stored.
class FamilyRelationshipPickerScreen : public QWidget {
    Q_OBJECT
public:
    FamilyRelationshipPickerScreen(const FamilyPerson &person, const QString &relationshipLabel,
                                   QWidget *parent = nullptr);

    FamilyRelationshipPickerState &state() { return *m_state; }
    QLineEdit *searchField() const { return m_search; }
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
    QVBoxLayout *m_list = nullptr;
    FormOpener m_formOpener;
};
