#pragma once

#include "models/antique.h"
#include "models/custom_collection.h"
#include "models/custom_collection_item.h"
#include "models/family_person.h"
#include "models/postcard.h"

#include <functional>
#include <optional>

class QWidget;
struct FamilyTreeOpeners;

// The pages of the person area as routes on the window's navigator. Each opens its page on
// top of the one that holds context and calls closed once it is gone; without a navigator
// the message bar says so and closed is not called.
namespace family_person_routes {

void openHub(QWidget *context, const FamilyPerson &person, std::function<void()> closed = {});
// closed receives the new id (adding) or the rows changed (editing); nothing when left.
void openPersonForm(QWidget *context, std::optional<FamilyPerson> person,
                    std::function<void(std::optional<qint64>)> closed = {});
// closed receives the chosen person, or nothing when the picker was left.
void openRelationshipPicker(QWidget *context, const FamilyPerson &person, const QString &relationshipLabel,
                            std::function<void(std::optional<FamilyPerson>)> closed);

// The family tree page's openers of the person page and the person form, over page (or
// over the widget that context gives when an opener runs, for a page not made yet).
FamilyTreeOpeners familyTreeOpeners(QWidget *page);
FamilyTreeOpeners familyTreeOpeners(std::function<QWidget *()> context);

// The pages of other areas that the person page opens (the genealogy views, the keepsake
// editors). The application sets them once; an unset one says in the message bar that its
// page is not built yet.
struct OtherPages {
    std::function<void(QWidget *context, const FamilyPerson &person)> visualTree;
    std::function<void(QWidget *context, const FamilyPerson &person)> fanChart;
    std::function<void(QWidget *context, const Antique &antique)> antique;
    std::function<void(QWidget *context, const Postcard &postcard)> postcard;
    std::function<void(QWidget *context, const CustomCollection &collection, const CustomCollectionItem &item)>
        collectionItem;
    std::function<void(QWidget *context)> sportsCards;
};
void setOtherPages(OtherPages pages);
const OtherPages &otherPages();

} // namespace family_person_routes
