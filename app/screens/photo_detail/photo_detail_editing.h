#pragma once

#include "screens/photo_detail/people_identity_card.h"

#include <QPointer>
#include <QString>

class PhotoDetailState;
class QWidget;

// The single-photo screen's editing actions that open dialogs: the image editor, the
// location, the people, the family tree links and the era estimate. Each works on the
// screen's state and checks, after its dialog, that the screen is still open. UI thread.
namespace photo_detail {

// Adds a trimmed tag that the working copy does not hold exactly; saved with the next save.
void addTag(PhotoDetailState &state, const QString &text);
void removeTag(PhotoDetailState &state, const QString &tag);

void editCurrentPhoto(PhotoDetailState &state, QWidget *parent);
void editDetailLocation(PhotoDetailState &state, QWidget *parent);
// The people identity card's actions on the state.
PeopleIdentityCardActions peopleCardActions(QPointer<PhotoDetailState> state, QWidget *parent);
void editDetailPeople(PhotoDetailState &state, QWidget *parent);
void chooseFamilyTreePeople(PhotoDetailState &state, QWidget *parent);
void estimatePhotoEra(PhotoDetailState &state, QWidget *parent);
void compareDatedReferencePhotos(PhotoDetailState &state, QWidget *parent);

// The message after the editor wrote a file: the original replaced (path is the shown
// photo's) or a copy saved beside it; a warning of the save follows.
QString editedPhotoMessage(const QString &writtenPath, const QString &shownPath, const QString &warning);

} // namespace photo_detail
