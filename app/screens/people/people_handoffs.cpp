/*
 * Connects the people pages to the identity dialog, the database step that applies its answer, and
 * the photo screen, by filling a struct of callbacks. The pages call only these callbacks, so a
 * different set can be handed in without changing them.
 */
#include "screens/people/people_handoffs.h"

#include "database/database_helper.h"
#include "screens/common/page_messages.h"
#include "screens/photo_detail/person_identity_dialog.h"
#include "screens/photo_detail/photo_detail_screen.h"
#include "theme/route_stack.h"

PeopleHandoffs PeopleHandoffs::installed()
{
    PeopleHandoffs handoffs;
    handoffs.askIdentity = [](QWidget *context, const IdentityRequest &request, Chosen onChosen) {
        PersonIdentityOptions options;
        options.currentPersonName = request.currentPersonName;
        options.familyTreeOnly = request.familyTreeOnly;
        options.recognitionSuggestion = request.recognitionSuggestion;
        PersonIdentityPicker::show(context, request.knownNames, request.face, options,
                                   [onChosen = std::move(onChosen)](std::optional<PersonIdentitySelection> selection) {
                                       onChosen(selection);
                                   });
    };
    handoffs.applyToFace = [](const DetectedFaceRecord &face, const PersonIdentityChoice &choice) {
        PersonIdentityPicker::applyToFace(DatabaseHelper::instance(), face, choice);
    };
    handoffs.openPhotoDetail = [](QWidget *context, const CofraPhoto &photo, std::function<void()> onClosed) {
        RouteStack *routes = RouteStack::of(context);
        // Without a route stack around the widget, onClosed still runs, immediately and before
        // this call returns, so a caller waiting for the close is not left hanging.
        if (!routes) {
            page_messages::show(context, QStringLiteral("The photo screen cannot open here."));
            if (onClosed)
                onClosed();
            return;
        }
        routes->push(new PhotoDetailScreen({photo}, 0), [onClosed = std::move(onClosed)](const QVariant &) {
            if (onClosed)
                onClosed();
        });
    };
    return handoffs;
}
