#pragma once

#include "models/family_person.h"
#include "screens/common/person_rows.h"

class FamilyTreeState;

// The directory's rows: the visible persons of the page state, drawn as the shared person
// rows (a circular thumbnail, the name with its content badges, life span and birth place,
// and a trailing options button), so that a directory of thousands of persons stays light.
class FamilyPeopleListModel : public person_rows::Model {
    Q_OBJECT
public:
    explicit FamilyPeopleListModel(const FamilyTreeState &state, QObject *parent = nullptr);

    void setPeople(QList<FamilyPerson> people);
    const QList<FamilyPerson> &people() const { return m_people; }

private:
    const FamilyTreeState &m_state;
    QList<FamilyPerson> m_people;
};

// The list view: a click on a row opens the person, a click on its options button asks
// for the row's menu.
class FamilyPeopleListView : public person_rows::View {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 66;

    explicit FamilyPeopleListView(QWidget *parent = nullptr);

signals:
    void personActivated(const FamilyPerson &person);
    void personMenuRequested(const FamilyPerson &person, const QPoint &globalPosition);
};
