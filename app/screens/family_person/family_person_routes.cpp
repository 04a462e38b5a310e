/*
 * Opens the pages of the person area by pushing them on the route stack found from a context
 * widget, and turns what a closing route leaves behind into the value the caller's callback takes.
 * It also keeps one process-wide set of openers for the pages of other areas, and builds the two
 * openers with which the family tree page reaches the person page and the form.
 */
#include "screens/family_person/family_person_routes.h"

#include "screens/common/page_messages.h"
#include "screens/family_person/family_person_edit_screen.h"
#include "screens/family_person/family_person_screen.h"
#include "screens/family_person/family_relationship_picker_screen.h"
#include "screens/family_tree/family_tree_state.h"
#include "theme/route_stack.h"

#include <QPointer>

#include <memory>

namespace family_person_routes {

namespace {

// A null context gives null without a message, as there is no widget to show one over; callers
// simply stop on null.
RouteStack *navigator(QWidget *context, const QString &page)
{
    RouteStack *routes = context ? RouteStack::of(context) : nullptr;
    if (!routes && context)
        page_messages::show(context, QStringLiteral("%1 cannot open here: this window has no navigator.").arg(page));
    return routes;
}

} // namespace

void openHub(QWidget *context, const FamilyPerson &person, std::function<void()> closed)
{
    if (RouteStack *routes = navigator(context, QStringLiteral("The person page")))
        routes->push(new FamilyPersonScreen(person), [closed = std::move(closed)](const QVariant &) {
            if (closed)
                closed();
        });
}

void openPersonForm(QWidget *context, std::optional<FamilyPerson> person,
                    std::function<void(std::optional<qint64>)> closed)
{
    if (RouteStack *routes = navigator(context, QStringLiteral("The person form")))
        routes->push(new FamilyPersonEditScreen(std::move(person)),
                     [closed = std::move(closed)](const QVariant &result) {
                         // An invalid variant must not reach toLongLong: it would become 0 and
                         // look like a real number to the caller.
                         if (closed)
                             closed(result.isValid() ? std::optional<qint64>(result.toLongLong()) : std::nullopt);
                     });
}

void openRelationshipPicker(QWidget *context, const FamilyPerson &person, const QString &relationshipLabel,
                            std::function<void(std::optional<FamilyPerson>)> closed)
{
    RouteStack *routes = navigator(context, QStringLiteral("The relationship picker"));
    if (!routes)
        return;
    // The choice arrives by signal and not as the route's result, so both lambdas share this
    // value; it stays empty when the picker is left without a choice.
    auto chosen = std::make_shared<std::optional<FamilyPerson>>();
    auto *picker = new FamilyRelationshipPickerScreen(person, relationshipLabel);
    QObject::connect(picker, &FamilyRelationshipPickerScreen::personChosen, picker,
                     [chosen](const FamilyPerson &p) { *chosen = p; });
    routes->push(picker, [chosen, closed = std::move(closed)](const QVariant &) {
        if (closed)
            closed(*chosen);
    });
}

namespace {
// The function-local static is built on first use, so neither setter nor getter depends on the
// order of static initialisation.
OtherPages &registeredPages()
{
    static OtherPages pages;
    return pages;
}
} // namespace

void setOtherPages(OtherPages pages)
{
    registeredPages() = std::move(pages);
}

const OtherPages &otherPages()
{
    return registeredPages();
}

FamilyTreeOpeners familyTreeOpeners(QWidget *page)
{
    // A page deleted in the meantime reads as null here, and the opener then does nothing.
    const QPointer<QWidget> guard(page);
    return familyTreeOpeners([guard]() -> QWidget * { return guard; });
}

FamilyTreeOpeners familyTreeOpeners(std::function<QWidget *()> context)
{
    FamilyTreeOpeners openers;
    openers.personHub = [context](const FamilyPerson &person, std::function<void()> closed) {
        openHub(context(), person, std::move(closed));
    };
    openers.addPerson = [context](std::function<void(std::optional<qint64>)> closed) {
        openPersonForm(context(), std::nullopt, std::move(closed));
    };
    return openers;
}

} // namespace family_person_routes
