/*
 * Derives a folder hierarchy from the relative folder text of the photos, without reading the
 * disk, so a folder exists here just as long as some photo lies in or below it. The free functions
 * split, join, group and count paths over a given list; PhotoFolderNavigation applies them to the
 * filtered photos and the page state. Its navigation steps change the current folder or the
 * expanded set, drop the filtered photos where the folder changes, and finish with a rebuild.
 */
#include "screens/photos/photo_folders.h"

#include "screens/photos/photos_screen_state.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>

namespace photo_folders {

QChar separator()
{
#ifdef Q_OS_WIN
    return QLatin1Char('\\');
#else
    return QLatin1Char('/');
#endif
}

// Empty parts are dropped, so "/Trips//Rome/" gives Trips and Rome. Spaces are trimmed at the two
// ends of the whole text, not around each component.
QStringList folderSegments(const QString &relativeFolder)
{
    const QString trimmed = relativeFolder.trimmed();
    if (trimmed.isEmpty())
        return {};
#ifdef Q_OS_WIN
    static const QRegularExpression separators(QStringLiteral("[\\\\/]"));
    return trimmed.split(separators, Qt::SkipEmptyParts);
#else
    return trimmed.split(QLatin1Char('/'), Qt::SkipEmptyParts);
#endif
}

QString joinSegments(const QStringList &segments)
{
    return segments.join(separator());
}

std::optional<QString> topLevelFolderForPhoto(const CofraPhoto &photo)
{
    const QStringList segments = folderSegments(photo.relativeFolder);
    if (segments.isEmpty())
        return std::nullopt;
    return segments.first();
}

// Compares the text exactly, letter case included, and expects the platform separator in both
// paths. The character after the prefix must be a separator: "Trips" holds "Trips/Rome" but not
// "Trips2". The length check comes first so that at() stays within the text.
bool folderHolds(const QString &folder, const QString &relativeFolder)
{
    if (folder.isEmpty())
        return true;
    return relativeFolder == folder
           || (relativeFolder.size() > folder.size() && relativeFolder.startsWith(folder)
               && relativeFolder.at(folder.size()) == separator());
}

namespace {

void sortByName(QList<PhotoFolder> &folders)
{
    std::stable_sort(folders.begin(), folders.end(),
                     [](const PhotoFolder &a, const PhotoFolder &b) { return a.name.toLower() < b.name.toLower(); });
}

} // namespace

// Groups photos by the component just below the parent. With parent "Trips" and photos in Trips,
// Trips/Rome, Trips/Rome/Day 1 and Trips/Oslo, the result is Oslo with 1 and Rome with 2; the
// photo directly in Trips belongs to no child.
QList<PhotoFolder> nestedFolders(const QList<CofraPhoto> &photos, const QString &parent)
{
    const QStringList prefix = folderSegments(parent);
    const QString parentPath = joinSegments(prefix);
    QStringList order; // child paths in first-seen order
    QHash<QString, int> counts;
    for (const CofraPhoto &photo : photos) {
        const QStringList segments = folderSegments(photo.relativeFolder);
        // Must come before the comparison and the at() below, since both read at least as many
        // components as the prefix has.
        if (segments.size() <= prefix.size())
            continue;
        if (!std::equal(prefix.cbegin(), prefix.cend(), segments.cbegin()))
            continue;
        const QString &child = segments.at(prefix.size());
        const QString path = parentPath.isEmpty() ? child : parentPath + separator() + child;
        auto known = counts.find(path);
        if (known == counts.end()) {
            order.append(path);
            counts.insert(path, 1);
        } else {
            ++*known;
        }
    }
    QList<PhotoFolder> folders;
    folders.reserve(order.size());
    for (const QString &path : order)
        folders.append({path, folderSegments(path).constLast(), counts.value(path)});
    sortByName(folders);
    return folders;
}

int recursiveCount(const QList<CofraPhoto> &photos, const QString &folder)
{
    if (folder.isEmpty())
        return int(photos.size());
    return int(std::count_if(photos.cbegin(), photos.cend(),
                             [&](const CofraPhoto &photo) { return folderHolds(folder, photo.relativeFolder); }));
}

QSet<QString> allExpandableFolderPaths(const QList<CofraPhoto> &photos)
{
    QSet<QString> paths;
    for (const CofraPhoto &photo : photos) {
        const QStringList segments = folderSegments(photo.relativeFolder);
        // Stops before the full path, because a photo's own folder is expandable only if some
        // other photo lies deeper. "Trips/Rome/Day 1" adds "Trips" and "Trips/Rome".
        for (qsizetype k = 1; k < segments.size(); ++k)
            paths.insert(joinSegments(segments.mid(0, k)));
    }
    return paths;
}

} // namespace photo_folders

PhotoFolderNavigation::PhotoFolderNavigation(PhotosScreenState &state) : m_state(state) {}

QList<CofraPhoto> PhotoFolderNavigation::filteredPhotos() const
{
    if (m_filteredPhotos)
        return m_filteredPhotos();
    // Until the gallery's filtering supplies them: the indexed photos not hidden as
    // missing that match the search.
    const QString &query = m_state.selection.searchQuery;
    QList<CofraPhoto> photos;
    photos.reserve(m_state.library.indexedPhotos.size());
    for (const CofraPhoto &photo : m_state.library.indexedPhotos) {
        if (m_state.library.hiddenMissingPaths.contains(photo.filePath))
            continue;
        // A photo without prepared search text is matched by its lower-cased file name. contains()
        // respects letter case here, so an upper-case letter in the query would not match that
        // fallback.
        if (!query.isEmpty()
            && !m_state.catalog.searchTextByPath.value(photo.filePath, photo.fileName.toLower()).contains(query))
            continue;
        photos.append(photo);
    }
    return photos;
}

QList<PhotoFolder> PhotoFolderNavigation::childFolders() const
{
    return nestedFolders(m_state.view.currentFolder);
}

// Gives folders only at the root with no search and no dashboard filter; otherwise the list is
// empty.
QList<PhotoFolder> PhotoFolderNavigation::dedicatedChildFolders() const
{
    if (!m_state.view.currentFolder.isEmpty() || !m_state.selection.searchQuery.isEmpty()
        || !m_state.view.dashboardFilters.isEmpty())
        return {};
    return childFolders();
}

QList<PhotoFolder> PhotoFolderNavigation::nestedFolders(const QString &parent) const
{
    return photo_folders::nestedFolders(filteredPhotos(), parent);
}

int PhotoFolderNavigation::recursiveCount(const QString &folder) const
{
    return photo_folders::recursiveCount(filteredPhotos(), folder);
}

QSet<QString> PhotoFolderNavigation::allExpandableFolderPaths() const
{
    return photo_folders::allExpandableFolderPaths(filteredPhotos());
}

// Lists the nodes depth first, each parent directly before its children, which is the order the
// cards are drawn in. Children of a collapsed folder are left out, though hasChildren still
// reports them.
QList<PhotoFolderNavigation::TreeNode> PhotoFolderNavigation::treeNodes(const QList<PhotoFolder> &roots) const
{
    // Fetched once and shared by the whole recursion, as each node scans the list for both its
    // children and its count.
    const QList<CofraPhoto> photos = filteredPhotos();
    QList<TreeNode> nodes;
    // Held in a std::function so that the lambda can call itself by name.
    const std::function<void(const PhotoFolder &, int)> add = [&](const PhotoFolder &folder, int depth) {
        const QList<PhotoFolder> children = photo_folders::nestedFolders(photos, folder.path);
        TreeNode node;
        node.folder = folder;
        node.depth = depth;
        node.hasChildren = !children.isEmpty();
        node.expanded = m_state.view.expandedFolders.contains(folder.path);
        node.recursiveCount = photo_folders::recursiveCount(photos, folder.path);
        nodes.append(node);
        if (node.hasChildren && node.expanded)
            for (const PhotoFolder &child : children)
                add(child, depth + 1);
    };
    for (const PhotoFolder &root : roots)
        add(root, 0);
    return nodes;
}

void PhotoFolderNavigation::tapNode(const PhotoFolder &folder, bool hasChildren)
{
    if (m_state.view.selectionMode)
        return;
    if (!hasChildren) {
        navigateTo(folder.path);
        return;
    }
    QSet<QString> &expanded = m_state.view.expandedFolders;
    // remove() returns false when the path was not in the set, so this pair of lines toggles the
    // folder.
    if (!expanded.remove(folder.path))
        expanded.insert(folder.path);
    m_state.rebuild();
}

void PhotoFolderNavigation::navigateTo(const QString &folderPath)
{
    // Navigation is refused during selection here as well as by the disabled widgets, so the rule
    // holds for other callers too.
    if (m_state.view.selectionMode)
        return;
    scrollGalleryToTop();
    m_state.view.currentFolder = folderPath;
    m_state.clearFilteredPhotos();
    m_state.rebuild();
}

void PhotoFolderNavigation::expandAll()
{
    // Adds to the set, so paths expanded earlier stay in it even if the current filter hides their
    // folders.
    m_state.view.expandedFolders.unite(allExpandableFolderPaths());
    m_state.rebuild();
}

void PhotoFolderNavigation::collapseAll()
{
    m_state.view.expandedFolders.clear();
    m_state.rebuild();
}

QStringList PhotoFolderNavigation::breadcrumbSegments() const
{
    return photo_folders::folderSegments(m_state.view.currentFolder);
}

// Keeps the components up to and including the pressed one: in "Trips/Rome/Day 1" index 1 leads to
// "Trips/Rome", and a negative index to the root. An index past the end is ignored. Unlike
// navigateTo(), this also leaves the full grid and resets the folder filter.
void PhotoFolderNavigation::pressBreadcrumb(int index)
{
    if (m_state.view.selectionMode)
        return;
    const QStringList segments = breadcrumbSegments();
    if (index >= segments.size())
        return;
    m_state.view.currentFolder = index < 0 ? QString() : photo_folders::joinSegments(segments.mid(0, index + 1));
    m_state.view.showAllPhotosGrid = false;
    m_state.view.folderFilter = QStringLiteral("all");
    m_state.clearFilteredPhotos();
    m_state.rebuild();
}

void PhotoFolderNavigation::scrollGalleryToTop()
{
    // The grids jump to the top when the counter changes, and once more after the next
    // layout, when the view the folder change produces is in place.
    ++m_state.view.galleryScrollToTopRequests;
}
