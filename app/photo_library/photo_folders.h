#pragma once

#include "models/cofra_photo.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

class PhotoFiltering;
class PhotoLibraryState;

// A folder of the folder views. The library has no folder table: its folders are derived
// at every rebuild from the folders of the photos relative to their source roots, so a
// folder is its relative path alone and the same path in two sources is one folder.
struct PhotoFolder {
    QString path;  // relative path, components joined with the platform separator
    QString name;  // the last component of path
    int count = 0; // photos in the folder and every folder below it
    bool operator==(const PhotoFolder &) const = default;
};

// The folder model over one list of photos (the gallery's filtered photos). Plain
// functions: every call walks the list, nothing is cached; FolderMap walks it once for all.
namespace photo_folders {

// The platform separator of relative folders ("\" on Windows, "/" elsewhere).
QChar separator();
// The components of a relative folder; empty for a text that is blank after trimming. On
// Windows both "\" and "/" separate.
QStringList folderSegments(const QString &relativeFolder);
// Components joined with the platform separator.
QString joinSegments(const QStringList &segments);
// The first component of the photo's trimmed relative folder; none in a source root.
std::optional<QString> topLevelFolderForPhoto(const CofraPhoto &photo);
// Whether a relative folder is the folder or lies below it (case-sensitive; the separator
// keeps "2019" from holding "2019-extra"). The empty folder holds everything.
bool folderHolds(const QString &folder, const QString &relativeFolder);

// The immediate subfolders of parent ("" is the top level), each counting the photos
// anywhere below it, sorted by lower-cased name.
QList<PhotoFolder> nestedFolders(const QList<CofraPhoto> &photos, const QString &parent);
// The photos in the folder and every folder below it (all photos for "").
int recursiveCount(const QList<CofraPhoto> &photos, const QString &folder);
// Every folder that has a subfolder holding a photo.
QSet<QString> allExpandableFolderPaths(const QList<CofraPhoto> &photos);

// Every folder of a list of photos with its count and its children, made in one pass over
// the photos (and one over their distinct folders), so that a tree of thousands of open
// folders asks it for each node without walking the photos again.
struct FolderMap {
    int total = 0;
    QHash<QString, int> counts;                  // folder -> photos in it and below it
    QHash<QString, QList<PhotoFolder>> children; // parent ("" the top) -> nestedFolders()

    QList<PhotoFolder> nestedFolders(const QString &parent) const;
    int recursiveCount(const QString &folder) const;
    QSet<QString> allExpandableFolderPaths() const;
};
FolderMap folderMap(const QList<CofraPhoto> &photos);

// The folders of one photo index, numbered once, so that the folder map of any list drawn
// from that index is made by counting numbers: each distinct relative folder of the index
// is a leaf number, each folder of the tree (a leaf and every folder above it) a node.
class FolderTree {
public:
    // The distinct relative folders (as the photos hold them) in index order.
    explicit FolderTree(const QStringList &relativeFolders);

    int leafCount() const { return int(m_leafNodes.size()); }
    // The folder map of a list given per leaf: how many of its photos lie in that relative
    // folder and the list position of the first of them (ties among siblings named alike
    // keep that order, as folderMap() keeps them). total: the photos of the list.
    FolderMap mapOf(const std::vector<int> &photosPerLeaf, const std::vector<qsizetype> &firstPerLeaf, int total) const;

private:
    struct Node {
        QString path, name, lowerName;
        int parent = -1; // -1: the top level
    };
    std::vector<Node> m_nodes;
    std::vector<std::vector<int>> m_leafNodes; // leaf -> its node and the nodes above it
    // The nodes below each node (the last entry: the top level), by lower-cased name.
    std::vector<std::vector<int>> m_children;
};

} // namespace photo_folders

// Folder navigation of the photo library page: the child folders of the current folder,
// the tree's nodes with their open state, the breadcrumbs and the return to the top of
// the gallery after a folder change. Works on the page state's view fields; a rebuild
// follows every change. While selection mode is on, every navigation is refused.
class PhotoFolderNavigation {
public:
    explicit PhotoFolderNavigation(PhotoLibraryState &state);

    // The photos the folder views count: the gallery's filtered photos (the indexed
    // photos not hidden as missing that match the source filter, the search and the
    // dashboard filters). The gallery's filtering supplies it.
    using PhotoSource = std::function<QList<CofraPhoto>()>;
    void setFilteredPhotos(PhotoSource source) { m_filteredPhotos = std::move(source); }
    // The gallery's own filtering supplies them: its list of index positions is read in
    // place (no copy of the photos) and its folder map counted by the index's folder numbers.
    void setFilteredList(PhotoFiltering *filtering) { m_filtering = filtering; }
    QList<CofraPhoto> filteredPhotos() const;
    // Each filtered photo in order (without a copy of the gallery's list).
    void forEachFilteredPhoto(const std::function<void(const CofraPhoto &)> &visit) const;

    QList<PhotoFolder> childFolders() const;
    // The child folders at the top level without a search or a dashboard filter; empty
    // otherwise (the hosts then show no tree).
    QList<PhotoFolder> dedicatedChildFolders() const;
    QList<PhotoFolder> nestedFolders(const QString &parent) const;
    int recursiveCount(const QString &folder) const;
    QSet<QString> allExpandableFolderPaths() const;

    // One node of the tree as the page draws it.
    struct TreeNode {
        PhotoFolder folder;
        int depth = 0;
        bool hasChildren = false;
        bool expanded = false;
        int recursiveCount = 0;
        bool operator==(const TreeNode &) const = default;
    };
    // The nodes of the tree below the given roots, depth first, open nodes followed by
    // their children.
    QList<TreeNode> treeNodes(const QList<PhotoFolder> &roots) const;

    // A tap on a node's card: a node with children opens or closes, one without children
    // becomes the current folder. Refused in selection mode.
    void tapNode(const PhotoFolder &folder, bool hasChildren);
    // The "View photos in" button of a node with children, and the navigation itself:
    // scroll to the top, then the folder becomes the current folder.
    void navigateTo(const QString &folderPath);
    void expandAll();
    void collapseAll();

    // Breadcrumbs: "Pictures" and then the components of the current folder.
    QStringList breadcrumbSegments() const;
    // Presses the crumb: -1 is "Pictures", i the component i.
    void pressBreadcrumb(int index);

    // Returns the gallery to its top at once and again after the next layout.
    void scrollGalleryToTop();

    // The folder map of the filtered photos, made again only when the filtered list is
    // another one (the gallery's own list by the folder numbers of its index, any other
    // by its photos' folders); folderMapPasses() counts how often it was made.
    const photo_folders::FolderMap &folderMap() const;
    int folderMapPasses() const { return m_mapPasses; }

private:
    PhotoLibraryState &m_state;
    PhotoSource m_filteredPhotos;
    PhotoFiltering *m_filtering = nullptr;
    mutable quint64 m_mapStamp = 0; // the gallery list's stamp the map was made at
    // The list the map was made from, held so that its buffer stays its own: a list made
    // or changed since has other data.
    mutable QList<CofraPhoto> m_mapPhotos;
    mutable std::optional<photo_folders::FolderMap> m_map;
    mutable int m_mapPasses = 0;
};
