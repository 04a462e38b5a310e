// The gallery's default catalog review and repair actions: the page's tile quick edits, location
// recovery and metadata write-back.
#include "locations/photo_location_recovery.h"
#include "locations/photo_metadata_write_back.h"
#include "locations/photo_quick_edits.h"
#include "screens/photos/photo_gallery.h"
#include "screens/photos/photos_screen_state.h"

// Forwards to the location recovery object held by the gallery's state, and returns without effect
// while m_gallery is null.
void PhotoGalleryActions::recoverLocationAssignments()
{
    if (m_gallery)
        m_gallery->state().locationRecovery().recoverLocationAssignments();
}

// The same null check applies, so a request made while no gallery is set is dropped, not queued.
void PhotoGalleryActions::openMetadataWritePreview()
{
    if (m_gallery)
        m_gallery->state().metadataWriteBack().openMetadataWritePreview();
}

// Both flags are passed on unchanged and in the same order.
void PhotoGalleryActions::bulkSetPhotoConfirmation(bool confirm, bool dates)
{
    if (m_gallery)
        m_gallery->state().quickEdits().bulkSetPhotoConfirmation(confirm, dates);
}

// The photo is passed by reference straight through; nothing is kept here after the call returns.
void PhotoGalleryActions::editPhotoTileMetadata(const CofraPhoto &photo, bool date)
{
    if (m_gallery)
        m_gallery->state().quickEdits().editPhotoTileMetadata(photo, date);
}

void PhotoGalleryActions::togglePhotoTileConfirmation(const CofraPhoto &photo, bool date)
{
    if (m_gallery)
        m_gallery->state().quickEdits().togglePhotoTileConfirmation(photo, date);
}

void PhotoGalleryActions::clearPhotoTileMetadata(const CofraPhoto &photo, bool date)
{
    if (m_gallery)
        m_gallery->state().quickEdits().clearPhotoTileMetadata(photo, date);
}
