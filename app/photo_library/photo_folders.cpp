/*
 * Derives the folder tree of the gallery from the relative folder text of each photo, and handles
 * moving through that tree. The functions in photo_folders split those texts into segments and
 * count photos per folder, a folder's count including its subfolders. FolderTree prepares the
 * structure once for a fixed list of folders, so that mapOf can count a changing selection by
 * numbers instead of texts. PhotoFolderNavigation keeps one FolderMap for the current filtered
 * list and answers its folder questions from it. Its actions change the view fields of the shared
 * page state and then call rebuild, clearing the filtered photos first when the current folder
 * changes.
 */
#include "photo_library/photo_folders.h"

#include "core/async.h"
#include "core/utf8_text_map.h"
#include "photo_library/photo_filtering.h"
#include "photo_library/photo_library_state.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

namespace photo_folders {

QChar separator()
{
#ifdef Q_OS_WIN
    return QLatin1Char('\\');
#else
    return QLatin1Char('/');
#endif
}

// Empty parts are dropped, so "2020//May/" gives "2020" and "May". On Windows both slashes
// separate; elsewhere a backslash is an ordinary character of a name.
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

// Splitting a path and joining it again gives the one spelling used as a key in the maps, without
// doubled or trailing separators.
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

// Compares the texts as they are, without splitting them, so both must use the platform separator.
// "2020" holds "2020" and "2020/May" but not "2020b", because the character after the prefix must
// be a separator. The length test comes first and keeps that access in range.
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
    if (folders.size() < 2)
        return;
    // Each name is lower-cased once, not once per comparison.
    std::vector<std::pair<QString, qsizetype>> keys;
    keys.reserve(size_t(folders.size()));
    for (qsizetype i = 0; i < folders.size(); ++i)
        keys.emplace_back(folders[i].name.toLower(), i);
    // The sort is stable and compares the lower-cased name alone, so "May" and "may" keep the
    // order in which they came in.
    std::stable_sort(keys.begin(), keys.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    QList<PhotoFolder> sorted;
    sorted.reserve(folders.size());
    // Each index occurs once among the keys, so no folder is moved from twice.
    for (const auto &key : keys)
        sorted.append(std::move(folders[key.second]));
    folders = std::move(sorted);
}

} // namespace

// Lists the direct children of a folder with their counts in one pass over the photos. With the
// parent "2020", a photo in "2020/May/Trip" counts for "2020/May", while one directly in "2020"
// counts for no child.
QList<PhotoFolder> nestedFolders(const QList<CofraPhoto> &photos, const QString &parent)
{
    const QStringList prefix = folderSegments(parent);
    const QString parentPath = joinSegments(prefix);
    QStringList order; // child paths in first-seen order
    QHash<QString, int> counts;
    for (const CofraPhoto &photo : photos) {
        const QStringList segments = folderSegments(photo.relativeFolder);
        // Also guards the next steps: the comparison and the access to the child segment both need
        // more segments than the parent has.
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
        // Stops before the last segment, because the deepest folder of a photo has no child on its
        // account: "a/b/c" gives "a" and "a/b".
        for (qsizetype k = 1; k < segments.size(); ++k)
            paths.insert(joinSegments(segments.mid(0, k)));
    }
    return paths;
}

// Counts in two stages, first per distinct folder text and then along each folder's ancestors.
// With 3 photos in "a/b" and 2 in "a/c", "a" gets 5, "a/b" 3 and "a/c" 2; the empty key then lists
// "a", and "a" lists "b" and "c".
FolderMap folderMap(const QList<CofraPhoto> &photos)
{
    FolderMap map;
    map.total = int(photos.size());
    // The photos of one folder share its text: count them by it, then walk each folder once.
    QStringList order; // distinct folders in first-seen order
    QHash<QString, int> perFolder;
    // The index lists a folder's photos one after another: a run of one folder is counted
    // with one look-up.
    const auto addRun = [&](const QString &folder, int run) {
        auto known = perFolder.find(folder);
        if (known == perFolder.end()) {
            order.append(folder);
            perFolder.insert(folder, run);
        } else {
            *known += run;
        }
    };
    // Points into the photo list, which does not change during the loop, so no text is copied per
    // photo. Null means that no run has begun.
    const QString *runFolder = nullptr;
    int run = 0;
    for (const CofraPhoto &photo : photos) {
        if (runFolder && *runFolder == photo.relativeFolder) {
            ++run;
            continue;
        }
        if (runFolder)
            addRun(*runFolder, run);
        runFolder = &photo.relativeFolder;
        run = 1;
    }
    // The loop adds a run only when the next one begins, so the last run is still open here.
    if (runFolder)
        addRun(*runFolder, run);
    struct Seen {
        QString path, name, parent;
    };
    std::vector<Seen> seen; // every folder in first-seen order
    map.counts.reserve(order.size());
    for (const QString &relative : std::as_const(order)) {
        const int photosHere = perFolder.value(relative);
        const QStringList segments = folderSegments(relative);
        QString parent;
        for (const QString &segment : segments) {
            QString path = parent.isEmpty() ? segment : parent + separator() + segment;
            auto count = map.counts.find(path);
            if (count == map.counts.end()) {
                map.counts.insert(path, photosHere);
                seen.push_back({path, segment, parent});
            } else {
                *count += photosHere;
            }
            parent = std::move(path);
        }
    }
    // Done after the counting, because a folder's count is final only when all folder texts have
    // been walked. The empty parent stands for the top level.
    for (const Seen &folder : seen)
        map.children[folder.parent].append({folder.path, folder.name, map.counts.value(folder.path)});
    for (QList<PhotoFolder> &siblings : map.children)
        sortByName(siblings);
    return map;
}

// Numbers each distinct folder once and records for each input folder the chain of nodes from the
// top down to it. An input without segments gets an empty chain, so positions in m_leafNodes still
// match those in the input list.
FolderTree::FolderTree(const QStringList &relativeFolders)
{
    QHash<QString, int> nodeOf;
    m_leafNodes.reserve(size_t(relativeFolders.size()));
    for (const QString &relative : relativeFolders) {
        std::vector<int> chain;
        QString parentPath;
        int parent = -1;
        for (const QString &segment : folderSegments(relative)) {
            QString path = parentPath.isEmpty() ? segment : parentPath + separator() + segment;
            auto it = nodeOf.constFind(path);
            if (it == nodeOf.constEnd()) {
                // The new node's number is the size before it is appended, which is its index in
                // m_nodes.
                it = nodeOf.insert(path, int(m_nodes.size()));
                m_nodes.push_back({path, segment, segment.toLower(), parent});
            }
            parent = *it;
            chain.push_back(parent);
            parentPath = std::move(path);
        }
        m_leafNodes.push_back(std::move(chain));
    }
    // One slot more than there are nodes: the last one holds the folders whose parent is -1, that
    // is, the top level.
    m_children.resize(m_nodes.size() + 1);
    for (int n = 0; n < int(m_nodes.size()); ++n)
        m_children[size_t(m_nodes[size_t(n)].parent < 0 ? int(m_nodes.size()) : m_nodes[size_t(n)].parent)].push_back(
            n);
    for (std::vector<int> &siblings : m_children)
        std::stable_sort(siblings.begin(), siblings.end(),
                         [this](int a, int b) { return m_nodes[size_t(a)].lowerName < m_nodes[size_t(b)].lowerName; });
}

// Both vectors are indexed like the folder list given to the constructor and must cover it. The
// total is passed in because photos without a folder have an empty chain and would appear in no
// count.
FolderMap FolderTree::mapOf(const std::vector<int> &photosPerLeaf, const std::vector<qsizetype> &firstPerLeaf,
                            int total) const
{
    FolderMap map;
    map.total = total;
    std::vector<int> counts(m_nodes.size(), 0);
    std::vector<qsizetype> first(m_nodes.size(), std::numeric_limits<qsizetype>::max());
    int present = 0;
    for (size_t leaf = 0; leaf < m_leafNodes.size(); ++leaf) {
        const int here = photosPerLeaf[leaf];
        if (here == 0)
            continue;
        for (const int node : m_leafNodes[leaf]) {
            // Tested before the count is raised, so each node is counted once, when its first
            // photos arrive. The sum is used to reserve space.
            present += counts[size_t(node)] == 0 ? 1 : 0;
            counts[size_t(node)] += here;
            // The smallest list position of a photo below this node. It settles the order of
            // siblings whose names differ only in letter case.
            first[size_t(node)] = std::min(first[size_t(node)], firstPerLeaf[leaf]);
        }
    }
    map.counts.reserve(present);
    const int top = int(m_nodes.size());
    for (int parent = 0; parent <= top; ++parent) {
        // A folder without photos has no children with photos either. The extra slot at the end
        // has no count of its own, so the index test must come first.
        if (parent < top && counts[size_t(parent)] == 0)
            continue;
        std::vector<int> ids;
        for (const int child : m_children[size_t(parent)])
            if (counts[size_t(child)] > 0)
                ids.push_back(child);
        if (ids.empty())
            continue;
        // Siblings named alike (letter case aside) keep the order the list first shows them.
        for (size_t from = 0; from < ids.size();) {
            size_t to = from + 1;
            while (to < ids.size() && m_nodes[size_t(ids[to])].lowerName == m_nodes[size_t(ids[from])].lowerName)
                ++to;
            if (to - from > 1)
                std::stable_sort(ids.begin() + qsizetype(from), ids.begin() + qsizetype(to),
                                 [&first](int a, int b) { return first[size_t(a)] < first[size_t(b)]; });
            from = to;
        }
        QList<PhotoFolder> listed;
        listed.reserve(qsizetype(ids.size()));
        for (const int child : ids) {
            const Node &node = m_nodes[size_t(child)];
            listed.append({node.path, node.name, counts[size_t(child)]});
            map.counts.insert(node.path, counts[size_t(child)]);
        }
        map.children.insert(parent == top ? QString() : m_nodes[size_t(parent)].path, std::move(listed));
    }
    return map;
}

QList<PhotoFolder> FolderMap::nestedFolders(const QString &parent) const
{
    // The parent is split and joined first, so "2020/" finds the entry of "2020". An unknown
    // folder gives an empty list.
    return children.value(joinSegments(folderSegments(parent)));
}

int FolderMap::recursiveCount(const QString &folder) const
{
    // Looks the path up as given, without normalizing it, and an unknown folder counts as 0.
    return folder.isEmpty() ? total : counts.value(folder);
}

QSet<QString> FolderMap::allExpandableFolderPaths() const
{
    QSet<QString> paths;
    for (auto it = children.cbegin(); it != children.cend(); ++it)
        if (!it.key().isEmpty() && !it.value().isEmpty())
            paths.insert(it.key());
    return paths;
}

} // namespace photo_folders

PhotoFolderNavigation::PhotoFolderNavigation(PhotoLibraryState &state) : m_state(state) {}

// Takes the list from the filtering object if one is set, then from the supplier function, and
// otherwise filters the indexed photos here.
QList<CofraPhoto> PhotoFolderNavigation::filteredPhotos() const
{
    if (m_filtering)
        return m_filtering->filteredPhotos();
    if (m_filteredPhotos)
        return m_filteredPhotos();
    // Until the gallery's filtering supplies them: the indexed photos not hidden as
    // missing that match the search.
    const QString &query = m_state.selection.searchQuery;
    const QByteArray needle = utf8_text::compact(query); // as the search texts hold it
    QList<CofraPhoto> photos;
    photos.reserve(m_state.library.indexedPhotos.size());
    for (const CofraPhoto &photo : m_state.library.indexedPhotos) {
        if (m_state.library.hiddenMissingPaths.contains(photo.filePath))
            continue;
        if (!query.isEmpty()) {
            const QByteArray *text = m_state.catalog.searchTextByPath.bytes(photo.filePath);
            // A photo without a prepared search text is matched by its file name. The name is
            // lower-cased but the query is not, so this relies on a query that is already in lower
            // case.
            if (!(text ? text->contains(needle) : photo.fileName.toLower().contains(query)))
                continue;
        }
        photos.append(photo);
    }
    return photos;
}

QList<PhotoFolder> PhotoFolderNavigation::childFolders() const
{
    return nestedFolders(m_state.view.currentFolder);
}

QList<PhotoFolder> PhotoFolderNavigation::dedicatedChildFolders() const
{
    // These folders are offered at the top level alone, and not while a search or a dashboard
    // filter narrows the list.
    if (!m_state.view.currentFolder.isEmpty() || !m_state.selection.searchQuery.isEmpty()
        || !m_state.view.dashboardFilters.isEmpty())
        return {};
    return childFolders();
}

void PhotoFolderNavigation::forEachFilteredPhoto(const std::function<void(const CofraPhoto &)> &visit) const
{
    if (m_filtering) {
        m_filtering->forEachFilteredPhoto(visit);
        return;
    }
    for (const CofraPhoto &photo : filteredPhotos())
        visit(photo);
}

// Returns the cached map and builds it again only when the list behind it has changed. The
// reference points into m_map, so it should not be kept across a later call that may replace the
// map.
const photo_folders::FolderMap &PhotoFolderNavigation::folderMap() const
{
    if (m_filtering) {
        // Made again only when the gallery's list is another one or a photo joined or left it.
        const quint64 stamp = m_filtering->filteredListStamp();
        if (!m_map || stamp != m_mapStamp) {
            // The new map is built and put in place first; the old one moves into the task and is
            // destroyed on a worker thread.
            async::workerPool().start([oldMap = std::exchange(m_map, m_filtering->filteredFolderMap())] {});
            m_mapStamp = stamp;
            ++m_mapPasses;
        }
        return *m_map;
    }
    QList<CofraPhoto> photos = filteredPhotos();
    // Qt lists share their data, so an equal address and size mean the same unchanged list.
    // Holding a copy in m_mapPhotos makes this work: it keeps the old data alive, so a new list
    // cannot turn up at the same address.
    if (!m_map || photos.constData() != m_mapPhotos.constData() || photos.size() != m_mapPhotos.size()) {
        // The gallery's own list is counted by its folder numbers; any other by its texts.
        std::optional<photo_folders::FolderMap> prepared = m_state.filtering().folderMapOf(photos);
        photo_folders::FolderMap map = prepared ? std::move(*prepared) : photo_folders::folderMap(photos);
        // The previous list is mostly held here alone by now (the gallery made a new one):
        // its photos and the old map are let go on a worker, not here.
        async::workerPool().start(
            [old = std::exchange(m_mapPhotos, std::move(photos)), oldMap = std::exchange(m_map, std::move(map))] {});
        ++m_mapPasses;
    }
    return *m_map;
}

QList<PhotoFolder> PhotoFolderNavigation::nestedFolders(const QString &parent) const
{
    return folderMap().nestedFolders(parent);
}

int PhotoFolderNavigation::recursiveCount(const QString &folder) const
{
    return folderMap().recursiveCount(folder);
}

QSet<QString> PhotoFolderNavigation::allExpandableFolderPaths() const
{
    return folderMap().allExpandableFolderPaths();
}

// Lists the visible rows of the tree, each folder followed by its children if it is expanded. With
// "2020" open, the rows are "2020" at depth 0, then "Jun" and "May" at depth 1; below a closed
// folder nothing is visited.
QList<PhotoFolderNavigation::TreeNode> PhotoFolderNavigation::treeNodes(const QList<PhotoFolder> &roots) const
{
    const photo_folders::FolderMap &map = folderMap();
    QList<TreeNode> nodes;
    const std::function<void(const PhotoFolder &, int)> add = [&](const PhotoFolder &folder, int depth) {
        const auto found = map.children.constFind(folder.path);
        // Gives the reference below something lasting to refer to when the folder has no entry in
        // the map.
        static const QList<PhotoFolder> none;
        const QList<PhotoFolder> &children = found == map.children.constEnd() ? none : *found;
        TreeNode node;
        node.folder = folder;
        node.depth = depth;
        node.hasChildren = !children.isEmpty();
        node.expanded = m_state.view.expandedFolders.contains(folder.path);
        node.recursiveCount = map.recursiveCount(folder.path);
        nodes.append(node);
        if (node.hasChildren && node.expanded)
            for (const PhotoFolder &child : children)
                add(child, depth + 1);
    };
    for (const PhotoFolder &root : roots)
        add(root, 0);
    return nodes;
}

// A tap opens a folder without children but only folds or unfolds one that has them.
void PhotoFolderNavigation::tapNode(const PhotoFolder &folder, bool hasChildren)
{
    if (m_state.view.selectionMode)
        return;
    if (!hasChildren) {
        navigateTo(folder.path);
        return;
    }
    QSet<QString> &expanded = m_state.view.expandedFolders;
    // remove returns false when the path was not in the set, so the pair of calls acts as a
    // toggle.
    if (!expanded.remove(folder.path))
        expanded.insert(folder.path);
    m_state.rebuild();
}

void PhotoFolderNavigation::navigateTo(const QString &folderPath)
{
    if (m_state.view.selectionMode)
        return;
    // Requested before the rebuild, so the view built for the new folder already sees the raised
    // counter.
    scrollGalleryToTop();
    m_state.view.currentFolder = folderPath;
    m_state.clearFilteredPhotos();
    m_state.rebuild();
}

void PhotoFolderNavigation::expandAll()
{
    // Adds to the set, so folders that are already expanded stay so even if the current filter
    // leaves them out.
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

// Index 1 of "2020/May/Trip" leads to "2020/May", and a negative index leads to the top level. An
// index past the end is ignored, as can happen when the folder changed in the meantime.
void PhotoFolderNavigation::pressBreadcrumb(int index)
{
    if (m_state.view.selectionMode)
        return;
    const QStringList segments = breadcrumbSegments();
    if (index >= segments.size())
        return;
    m_state.view.currentFolder = index < 0 ? QString() : photo_folders::joinSegments(segments.mid(0, index + 1));
    // Unlike navigateTo, a breadcrumb also leaves the all-photos grid and resets the folder
    // filter.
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
