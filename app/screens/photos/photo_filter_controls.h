#pragma once

class PhotosScreenState;
class QMenu;
class QToolButton;
class QWidget;

// The gallery's sort and thumbnail-filter menu buttons over the page state. Each choice
// goes through the state's filtering; the buttons are made anew at each rebuild of the view
// that shows them, or refilled by the fill functions.
namespace photo_filter_controls {

// The sort menu: the date and name sorts (and, for the full grid, the two location sorts),
// the current one checked.
void fillSortMenu(QMenu *menu, PhotosScreenState &state, bool withLocations);
// The nine thumbnail filters, dividers after "All photos" and before the date clues.
void fillThumbnailFilterMenu(QMenu *menu, PhotosScreenState &state);

// The sort button of the album and favourites views: the current sort's label, a swap
// icon, a menu (tooltip "Sort photos") of the date and name sorts.
QToolButton *buildPhotoSortControl(PhotosScreenState &state, QWidget *parent);
// The thumbnail-filter button of the full grid: a filter icon tinted while a filter is on,
// the filter's label, the nine entries (tooltip "Filter photos").
QToolButton *buildThumbnailFilterControl(PhotosScreenState &state, QWidget *parent);
// Brings a thumbnail-filter button in line with the state.
void refreshThumbnailFilterControl(QToolButton *button, PhotosScreenState &state);

} // namespace photo_filter_controls
