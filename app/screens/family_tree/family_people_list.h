#pragma once

#include "models/family_person.h"
#include "screens/common/person_rows.h"

#include <optional>
#include <vector>

class FamilyTreeState;

// The directory's rows: the visible persons of the page state, drawn as the shared person
// rows (a circular thumbnail, the name with its content badges, life span and birth place,
// and a trailing options button), so that a directory of thousands of persons stays light.
class FamilyPeopleListModel : public person_rows::Model {
    Q_OBJECT
public:
    explicit FamilyPeopleListModel(const FamilyTreeState &state, QObject *parent = nullptr);

    // Shows the state's visible persons; a list it already shows is kept as it is (its
    // rows, the scroll position and the focus stay).
    void showVisible();
    void clear();
    const FamilyPerson &person(int row) const { return m_people.at(m_rows.at(size_t(row))); }

private:
    const FamilyTreeState &m_state;
    // The loaded tree (shared, not copied) and the positions of the rows in it.
    QList<FamilyPerson> m_people;
    std::vector<int> m_rows;
    std::optional<quint64> m_shown; // the generation of the visible list shown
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
