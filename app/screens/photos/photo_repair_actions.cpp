// The gallery's default repair actions: the page's location recovery and metadata write-back.
#include "screens/photos/photo_gallery.h"
#include "screens/photos/photo_location_recovery.h"
#include "screens/photos/photo_metadata_write_back.h"
#include "screens/photos/photos_screen_state.h"

void PhotoGalleryActions::recoverLocationAssignments()
{
    if (m_gallery)
        m_gallery->state().locationRecovery().recoverLocationAssignments();
}

void PhotoGalleryActions::openMetadataWritePreview()
{
    if (m_gallery)
        m_gallery->state().metadataWriteBack().openMetadataWritePreview();
}
