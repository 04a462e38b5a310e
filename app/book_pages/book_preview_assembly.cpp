/*
 * Turns stored book pages into the entries a preview draws, in page order. Its read function runs
 * the stages: the relations of the tree, the persons personIdsNeeded picks from them, assemble in
 * memory, the photo paths of the designs, and last the face boxes that give photos their focal
 * points. The choice by page type is made in both personIdsNeeded and assemble, so a type that
 * needs other persons has to change in both. Pages whose person is not set or not found are
 * dropped, so an entry's index can differ from its page's.
 */
#include "book_pages/book_preview_assembly.h"

#include "core/json.h"

#include <QFileInfo>

#include <algorithm>
#include <limits>

namespace book_preview {

namespace {

bool is(const VeyraBookPage &page, const char *type)
{
    return page.pageType == QLatin1String(type);
}

// Pages of these types need nothing from the tree. The callers test this before looking at
// personId, so such a page is kept even without a person.
bool drawsAlone(const VeyraBookPage &page)
{
    return is(page, VeyraBookPage::kDesignPage) || is(page, VeyraBookPage::kCoverPage)
           || is(page, VeyraBookPage::kStoryPage) || is(page, VeyraBookPage::kDocumentPage)
           || is(page, VeyraBookPage::kKeldmarkFeature);
}

int generationsOf(const VeyraBookPage &page)
{
    // A plain cast could wrap a huge count into a small one: 4294967297 would turn into 1, where
    // the clamp gives 2147483647.
    return int(
        std::clamp<qint64>(page.generationCount, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

QStringList existingPaths(const QString &photoPathsJson, const FileExists &exists)
{
    QStringList paths;
    // The depth is checked on the raw text, so a list nested too deeply is not parsed at all. It
    // ends like text that does not parse or is no array: with no paths.
    const std::optional<OrderedJson> list = json::nestsDeeperThan(photoPathsJson.toStdString(),
                                                                  json::kMaxOutsideNesting)
                                                ? std::nullopt
                                                : json::parseOrdered(photoPathsJson);
    if (!list || !list->is_array())
        return paths;
    // Entries that are not strings and files that are gone are left out; the rest keep their
    // order, repeats included.
    for (const OrderedJson &entry : *list)
        if (entry.is_string()) {
            const QString path = entry.get<QString>();
            if (exists(path))
                paths.append(path);
        }
    return paths;
}

} // namespace

bool fileExists(const QString &path)
{
    // The path is tested as it stands, without the trimming that book_painting::photoFileExists
    // does.
    return !path.isEmpty() && QFileInfo(path).isFile();
}

QSet<qint64> personIdsNeeded(const QList<VeyraBookPage> &pages, const BookFamilySnapshot &tree)
{
    QSet<qint64> ids;
    // Uses parentIdsOf because no persons are loaded at this point; parentsOf would come back
    // empty.
    const auto withParents = [&](qint64 id) {
        ids.insert(id);
        for (qint64 parent : tree.parentIdsOf(id))
            ids.insert(parent);
    };
    for (const VeyraBookPage &page : pages) {
        if (drawsAlone(page) || is(page, VeyraBookPage::kCollage) || !page.personId)
            continue;
        const qint64 person = *page.personId;
        if (is(page, VeyraBookPage::kAncestryFanChart)) {
            const int generations = generationsOf(page);
            // The person counts as the first generation, so 4 generations are 3 steps up and 1 is
            // the person alone. A count below 1 asks for nobody, and the test also keeps the
            // subtraction from overflowing at the smallest int.
            if (generations >= 1)
                ids.unite(tree.ancestorIds(person, generations - 1));
        } else if (is(page, VeyraBookPage::kFamilyGroupSheet)) {
            withParents(person);
            if (page.relatedPersonId)
                withParents(*page.relatedPersonId);
            // All children are requested, even with a related person set; familyGroupSheetData
            // sorts out later which ones belong to both.
            for (qint64 child : tree.childIdsOf(person))
                ids.insert(child);
        } else {
            ids.insert(person);
        }
    }
    return ids;
}

std::optional<FamilyGroupSheetData> familyGroupSheetData(const BookFamilySnapshot &tree, qint64 personId,
                                                         std::optional<qint64> relatedPersonId)
{
    const FamilyPerson *person = tree.person(personId);
    if (!person)
        return std::nullopt;
    const auto parentsOf = [&tree](qint64 id) {
        QList<FamilyPerson> parents;
        // The pointer can be used unchecked, since parentsOf lists only parents whose persons are
        // loaded.
        for (const BookFamilySnapshot::Parent &parent : tree.parentsOf(id))
            parents.append(*tree.person(parent.id));
        return parents;
    };
    FamilyGroupSheetData data;
    data.person = *person;
    // If the related person is not loaded, the spouse stays unset, yet known parents of that id
    // are still listed.
    if (relatedPersonId) {
        if (const FamilyPerson *spouse = tree.person(*relatedPersonId))
            data.spouse = *spouse;
        data.spouseParents = parentsOf(*relatedPersonId);
    }
    data.personParents = parentsOf(personId);
    for (const FamilyPerson &child : tree.childrenOf(personId)) {
        // With a related person only children of both are kept. For person 1 and related person 2,
        // a child with parents 1 and 2 stays and one with parents 1 and 3 is left out. Without a
        // related person every known child stays.
        if (relatedPersonId) {
            if (!child.id)
                continue;
            bool ofSpouse = false;
            // parentsOf sees loaded persons only, so the related person must have been read or no
            // child would match. personIdsNeeded asks for that id for this reason too.
            for (const BookFamilySnapshot::Parent &parent : tree.parentsOf(*child.id))
                ofSpouse = ofSpouse || parent.id == *relatedPersonId;
            if (!ofSpouse)
                continue;
        }
        data.children.append(child);
    }
    return data;
}

QList<FanAncestorNode> fanAncestors(const BookFamilySnapshot &tree, int generations, qint64 rootPersonId)
{
    return ancestry_fan::walkAncestors(tree, rootPersonId, generations);
}

QList<BookPreviewPageData> assemble(const QList<VeyraBookPage> &pages, const BookFamilySnapshot &tree,
                                    const FileExists &exists)
{
    QList<BookPreviewPageData> entries;
    for (const VeyraBookPage &page : pages) {
        BookPreviewPageData entry;
        entry.page = page;
        if (drawsAlone(page)) {
            entries.append(std::move(entry));
        } else if (is(page, VeyraBookPage::kCollage)) {
            // The list is set even when no file is left, which tells a collage without photos from
            // a page that is no collage.
            entry.collagePhotoPaths = existingPaths(page.collagePhotoPathsJson, exists);
            entries.append(std::move(entry));
        } else if (!page.personId) {
            continue;
        } else if (is(page, VeyraBookPage::kAncestryFanChart)) {
            // A fan chart is kept whatever the walk returns, unlike the group sheet below, which
            // is dropped when its person is not known.
            entry.fanAncestors = fanAncestors(tree, generationsOf(page), *page.personId);
            entries.append(std::move(entry));
        } else if (is(page, VeyraBookPage::kFamilyGroupSheet)) {
            entry.familyGroupSheet = familyGroupSheetData(tree, *page.personId, page.relatedPersonId);
            if (entry.familyGroupSheet)
                entries.append(std::move(entry));
        } else if (const FamilyPerson *person = tree.person(*page.personId)) {
            entry.person = *person;
            entries.append(std::move(entry));
        }
    }
    return entries;
}

QStringList designPhotoPaths(const OrderedJson &design)
{
    QStringList paths;
    // A design that is no object, or has no array of items, gives no paths.
    const auto items = design.is_object() ? design.find("items") : design.end();
    if (!design.is_object() || items == design.end() || !items->is_array())
        return paths;
    for (const OrderedJson &item : *items) {
        if (!item.is_object())
            continue;
        const auto type = item.find("type");
        const auto path = item.find("path");
        // The kinds are checked before the values are taken, so a malformed item is passed over
        // and the others still count.
        if (type == item.end() || !type->is_string() || type->get<std::string>() != "photo" || path == item.end()
            || !path->is_string())
            continue;
        const QString text = QString::fromStdString(path->get<std::string>());
        // A photo used several times in a design is listed once, at its first place.
        if (!text.isEmpty() && !paths.contains(text))
            paths.append(text);
    }
    return paths;
}

QStringList facePhotoPaths(const QList<BookPreviewPageData> &entries)
{
    QStringList paths;
    for (const BookPreviewPageData &entry : entries) {
        paths.append(entry.designPhotoPaths);
        if (entry.collagePhotoPaths)
            paths.append(*entry.collagePhotoPaths);
        if (entry.person) {
            paths.append(entry.page.heroPhotoPath);
            paths.append(entry.person->profilePhotoPath);
        }
        if (entry.familyGroupSheet)
            paths.append(family_group_sheet::portraitPhotoPaths(*entry.familyGroupSheet));
    }
    // Empty hero, profile or portrait paths are taken out in one go, and a photo shown on several
    // pages is looked up once.
    paths.removeAll(QString());
    paths.removeDuplicates();
    return paths;
}

void setFaceFocus(QList<BookPreviewPageData> &entries, const photo_faces::FaceBoxes &faces,
                  const QHash<qint64, QSet<QString>> &personNames)
{
    // Without faces no focus is set, and photos are then cropped around their centre.
    if (faces.isEmpty())
        return;
    for (BookPreviewPageData &entry : entries) {
        QStringList paths = entry.collagePhotoPaths.value_or(QStringList());
        paths.append(entry.designPhotoPaths);
        QSet<QString> names;
        // The names let the lookup consider who the page is about. An entry without a person, such
        // as a collage, searches with an empty set.
        if (entry.person) {
            paths << entry.page.heroPhotoPath << entry.person->profilePhotoPath;
            names = personNames.value(entry.person->id.value_or(0));
        }
        for (const QString &path : paths)
            if (const std::optional<QPointF> focus = photo_faces::focus(faces, path, names))
                entry.faceFocus.insert(path, *focus);
        // The sheet keeps the focal points of its portraits itself, so they do not go into
        // faceFocus.
        if (entry.familyGroupSheet)
            family_group_sheet::setPortraitFocus(*entry.familyGroupSheet, faces, personNames);
    }
}

QList<BookPreviewPageData> read(SqlExecutor &db, const QList<VeyraBookPage> &pages, const FileExists &exists,
                                const QHash<qint64, OrderedJson> &designs)
{
    // This must match the pages personIdsNeeded does not skip. A book with only standalone and
    // collage pages runs no query on the tree and is assembled with an empty one.
    const bool needsTree = std::any_of(pages.cbegin(), pages.cend(), [](const VeyraBookPage &page) {
        return !drawsAlone(page) && !is(page, VeyraBookPage::kCollage) && page.personId;
    });
    BookFamilySnapshot tree;
    if (needsTree) {
        // The relations have to be there first, because personIdsNeeded finds parents, children
        // and ancestors through them.
        tree = BookFamilySnapshot::readRelations(db);
        tree.readPeople(db, personIdsNeeded(pages, tree));
    }
    QList<BookPreviewPageData> entries = assemble(pages, tree, exists);
    // This has to come before facePhotoPaths, which collects the design paths too; otherwise the
    // faces in those photos would not be read. Pages without an id cannot have a design here.
    for (BookPreviewPageData &entry : entries)
        if (entry.page.id)
            if (const auto design = designs.constFind(*entry.page.id); design != designs.constEnd())
                entry.designPhotoPaths = designPhotoPaths(*design);
    const photo_faces::FaceBoxes faces = photo_faces::read(db, facePhotoPaths(entries));
    if (!faces.isEmpty()) {
        // Names are read only when some face was found, for the persons of the pages and both
        // partners of a sheet. Parents and children on a sheet are not asked for.
        QList<FamilyPerson> people;
        for (const BookPreviewPageData &entry : entries) {
            if (entry.person)
                people.append(*entry.person);
            if (entry.familyGroupSheet) {
                people.append(entry.familyGroupSheet->person);
                if (entry.familyGroupSheet->spouse)
                    people.append(*entry.familyGroupSheet->spouse);
            }
        }
        setFaceFocus(entries, faces, photo_faces::personNames(db, people));
    }
    return entries;
}

int startIndex(const QList<BookPreviewPageData> &entries, std::optional<qint64> pageId, int startIndex)
{
    // Returns early because the clamp below would get an upper bound of -1, under its lower one,
    // which std::clamp does not allow.
    if (entries.isEmpty())
        return 0;
    int index = startIndex;
    // A page id takes precedence over the index given. If its page was dropped or is unknown, the
    // preview opens at the first entry.
    if (pageId) {
        index = 0;
        for (qsizetype k = 0; k < entries.size(); ++k)
            if (entries.at(k).page.id == pageId) {
                index = int(k);
                break;
            }
    }
    // With 5 entries an index of 9 becomes 4 and -1 becomes 0.
    return std::clamp(index, 0, int(entries.size()) - 1);
}

} // namespace book_preview
