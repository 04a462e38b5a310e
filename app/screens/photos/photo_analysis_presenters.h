#pragma once

class PhotosScreenState;
class QWidget;

// Gives the page's automatic analysis its widgets: the notices in the window's message
// bar (with the "Review" action of the intake's match message) and the two status
// dialogs over the page. Does nothing for a page without analysis.
void installPhotoAnalysisPresenters(QWidget *page, PhotosScreenState &state);

// The tools menu's "Face Recognition Status" and "Visual Search Status": answers false
// when the page has no analysis (the gallery's own action then answers).
bool showFaceRecognitionHealth(PhotosScreenState &state);
bool showVisualSearchStatus(PhotosScreenState &state);
