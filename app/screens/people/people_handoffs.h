#pragma once

#include "models/cofra_photo.h"
#include "models/detected_face_record.h"
#include "screens/people/people_identity.h"
#include "screens/people/unknown_faces_state.h"

#include <QStringList>

#include <functional>
#include <optional>

class QWidget;

// What the people pages take from other screens: the person identity dialog with its apply
// step, and the single-photo screen. The screen that creates a people page hands them in;
// installed() gives the application's own.
struct PeopleHandoffs {
    struct IdentityRequest {
        QStringList knownNames;
        std::optional<DetectedFaceRecord> face;
        QString currentPersonName;
        bool familyTreeOnly = false;
        QString recognitionSuggestion;
    };
    using Chosen = std::function<void(std::optional<PersonIdentityChoice>)>;

    // Asks who a face or photo person is; onChosen gets the answer, nothing when cancelled.
    std::function<void(QWidget *context, const IdentityRequest &request, Chosen onChosen)> askIdentity;
    // Writes a choice for one face; runs on a worker thread.
    UnknownFacesState::ApplyIdentity applyToFace;
    // Opens the photo in the single-photo screen as a full page; onClosed once it is closed.
    std::function<void(QWidget *context, const CofraPhoto &photo, std::function<void()> onClosed)> openPhotoDetail;

    static PeopleHandoffs installed();
};
