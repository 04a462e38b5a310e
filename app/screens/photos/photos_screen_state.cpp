/*
 * Builds the photo library state with seven domains over it, all constructed from a reference to
 * this object. The set is gathered locally, the duplicate finder goes to the analysis if there is
 * one, and only then is the set attached. Teardown disposes first and releases the domains after.
 */
#include "screens/photos/photos_screen_state.h"

#include "duplicates/photo_duplicate_tools.h"
#include "locations/photo_location_data.h"
#include "locations/photo_location_recovery.h"
#include "locations/photo_metadata_write_back.h"
#include "locations/photo_place_names.h"
#include "locations/photo_quick_edits.h"
#include "photo_library/photo_analysis.h"
#include "trash/photo_trash_moves.h"

namespace {

// The organizer counts read the two trashes of the page's trash domain.
PhotosScreenServices withTrashCounts(PhotosScreenServices services)
{
    // A caller's own counts are kept; the default fills only an empty slot.
    if (!services.trashEntryCounts)
        services.trashEntryCounts = photoTrashEntryCounts;
    return services;
}

} // namespace

PhotosScreenState::PhotosScreenState(PhotosScreenServices services, QObject *parent)
    : PhotoLibraryState(withTrashCounts(std::move(services)), parent)
{
    PhotoLibraryDomains domains;
    domains.locationData = std::make_shared<PhotoLocationData>(*this);
    domains.placeNames = std::make_shared<PhotoPlaceNames>(*this);
    domains.quickEdits = std::make_shared<PhotoQuickEdits>(*this);
    domains.locationRecovery = std::make_shared<PhotoLocationRecovery>(*this);
    domains.metadataWriteBack = std::make_shared<PhotoMetadataWriteBack>(*this);
    domains.trash = std::make_shared<PhotoTrashMoves>(*this);
    domains.duplicates = std::make_shared<PhotoDuplicateTools>(*this);
    // Done before the move below, which would leave domains.duplicates empty; without an analysis
    // the finder is not passed on.
    if (PhotoAnalysis *analysis = this->analysis())
        analysis->setDuplicateFinder(domains.duplicates->finder());
    attachDomains(std::move(domains));
}

PhotosScreenState::~PhotosScreenState()
{
    // Nothing of the page changes after this; the domains go before the library they use.
    dispose();
    releaseDomains();
}
