#pragma once

#include <QWidget>

class PhotoGallery;
class PhotosScreenState;
class QLabel;
class QVBoxLayout;

// The Duplicates workspace: the heading and one card of four rows that start the two
// possible-duplicate scans and the exact scan and open the Duplicate Trash. It keeps no
// state of its own; refresh() draws the saved possible-duplicate count and the Duplicate
// Trash count as they stand.
class PhotoDuplicatesWorkspace final : public QWidget {
    Q_OBJECT
public:
    PhotoDuplicatesWorkspace(PhotosScreenState &state, PhotoGallery &gallery, QWidget *parent = nullptr);

    void refresh();

private:
    PhotosScreenState &m_state;
    PhotoGallery &m_gallery;
    QVBoxLayout *m_rows = nullptr;
};
