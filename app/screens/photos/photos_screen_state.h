#pragma once

#include "photo_library/photo_library_state.h"

// The state of the Photos page: the photo library's state with the domains the page shows
// over it (the Photo Trash and Duplicate Trash moves, the duplicate tools, the location
// stores, place names, tile quick edits, location recovery and the metadata write-back).
// The library's own concerns live in PhotoLibraryState; each domain's library adds its
// concern here, so the libraries below never depend on one another in a circle.
class PhotosScreenState : public PhotoLibraryState {
    Q_OBJECT
public:
    explicit PhotosScreenState(PhotosScreenServices services = {}, QObject *parent = nullptr);
    ~PhotosScreenState() override;
};
