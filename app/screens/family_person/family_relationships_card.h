#pragma once

#include "screens/family_person/family_person_state.h"

#include <functional>

class QWidget;

// The "Family Relationships" card of a person's page: the heading with its "Add" chip, the
// summary bar and the Parents, Spouse(s) and Children sections; a progress indicator while
// the first load runs.
namespace family_relationships_card {

struct Actions {
    std::function<void(QWidget *anchor)> addMenu; // opens the relationship menu under the chip
    std::function<void(const FamilyPerson &)> openRelative;
    std::function<void(const FamilyPerson &)> removeParent;
    std::function<void(const FamilyPerson &)> removeSpouse;
    std::function<void(const FamilyPerson &)> removeChild;
};

QWidget *build(const FamilyPersonState &state, const Actions &actions);

// "Parent"/"Spouse"/"Child" with " • " and the life span when there is one.
QString relativeSubtitle(const QString &label, const FamilyPerson &person);

} // namespace family_relationships_card
