#pragma once

#include "photo_library/photo_folders.h"

#include <QScrollArea>
#include <QWidget>

class PhotoGallery;
class PhotosScreenState;
class QHBoxLayout;
class QVBoxLayout;

// The expandable folder tree of the photos workspace: one card per node, indented 22
// pixels a level, with its open or closed folder, its name, "<n> photos including
// subfolders", and either the "View photos in" button and the expand arrow or a chevron.
// Drawn again from the folder model only when its nodes or the selection mode changed.
class PhotoFolderTreeView : public QWidget {
    Q_OBJECT
public:
    PhotoFolderTreeView(PhotosScreenState &state, PhotoGallery &gallery, QWidget *parent = nullptr);

    // The root nodes (the hosts pass the dedicated child folders) and a rebuild.
    void setRoots(const QList<PhotoFolder> &roots);

private:
    QWidget *nodeCard(const PhotoFolderNavigation::TreeNode &node);

    PhotosScreenState &m_state;
    PhotoGallery &m_gallery;
    QVBoxLayout *m_list = nullptr;
    // What the cards show now; nothing before the first draw.
    std::optional<QList<PhotoFolderNavigation::TreeNode>> m_shown;
    bool m_shownSelecting = false;
};

// The breadcrumb bar of the current folder: "Pictures" with a home icon, then a chevron and
// a button per component. Every entry is disabled in selection mode.
class PhotoBreadcrumbBar : public QScrollArea {
    Q_OBJECT
public:
    PhotoBreadcrumbBar(PhotosScreenState &state, PhotoGallery &gallery, QWidget *parent = nullptr);

    void refresh();

private:
    PhotosScreenState &m_state;
    PhotoGallery &m_gallery;
    QWidget *m_row = nullptr;
    QHBoxLayout *m_layout = nullptr;
};
