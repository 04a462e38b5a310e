/*
 * Proposes pages for a book from its people, families, chosen materials and photos, and turns the
 * chosen proposals into page rows. readSuggestions gathers the saved photos and connects the
 * family and file lookups, then suggestions builds the list, initialSelection picks the ticks to
 * start with and pageRows makes the rows. Text keys tie the steps together: pageKey derives a key
 * from an existing page, and suggestions leaves out profiles, fan charts, group sheets and
 * materials whose key is already there. A change to a key's format must therefore be made both
 * where it is built and in pageKey.
 */
#include "books/book_starter.h"

#include "core/json.h"
#include "database/family_tree_store.h"
#include "database/veyra_book_repository.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>

namespace book_starter {

namespace {

// Counts only the sheets proposed in one run; families whose sheet already exists do not use up
// the limit.
constexpr int kMaximumGroupSheets = 12;
constexpr int kMaximumCollagePhotos = 8;

QString lower(const QString &text)
{
    return text.toLower();
}

QString idText(const std::optional<qint64> &id)
{
    return QString::number(id.value_or(0));
}

// The first spouse by last and then first name, without regard to case.
std::optional<FamilyPerson> firstSpouse(QList<FamilyPerson> spouses)
{
    if (spouses.isEmpty())
        return std::nullopt;
    // The list is a copy, so the caller's order is untouched. The stable sort leaves spouses with
    // equal names in the order they were read, which keeps the choice, and the sheet key made from
    // it, steady for the same input.
    std::stable_sort(spouses.begin(), spouses.end(), [](const FamilyPerson &a, const FamilyPerson &b) {
        const int last = lower(a.lastName).compare(lower(b.lastName));
        return last != 0 ? last < 0 : lower(a.firstName) < lower(b.firstName);
    });
    return spouses.first();
}

// Turns selected material keys into suggestions, in the order of the keys rather than of the
// items. A key with no matching item is passed over, and so is a material that already has a page
// of this type. Any kind other than story or document takes the default branch.
void materialSuggestions(QList<Suggestion> &out, const QSet<QString> &existing, const QStringList &keys,
                         const QList<BookGatherItem> &items, Kind kind, const FileExists &fileExists)
{
    for (const QString &key : keys) {
        const auto item = std::find_if(items.cbegin(), items.cend(),
                                       [&](const BookGatherItem &i) { return i.key == key; });
        if (item == items.cend())
            continue;
        Suggestion s;
        s.kind = kind;
        s.title = item->title;
        s.itemKey = key;
        switch (kind) {
        case Kind::story:
            s.pageType = QString::fromLatin1(VeyraBookPage::kStoryPage);
            s.itemType = QStringLiteral("story");
            s.subtitle = item->subtitle.isEmpty() ? QStringLiteral("Family Story") : item->subtitle;
            s.description = QStringLiteral("Feature this selected family story as a narrative page.");
            s.body = item->storyText;
            break;
        case Kind::document:
            s.pageType = QString::fromLatin1(VeyraBookPage::kDocumentPage);
            s.itemType = QStringLiteral("document");
            s.subtitle = QStringLiteral("Archive Document");
            s.description = QStringLiteral("Give this selected document its own archival feature page.");
            // The page tells what the catalog says of the document; its path is no text for a page.
            s.body = item->storyText;
            break;
        default: {
            s.pageType = QString::fromLatin1(VeyraBookPage::kKeldmarkFeature);
            s.itemType = QStringLiteral("collectible");
            s.subtitle = item->subtitle.isEmpty() ? QStringLiteral("Keldmark Feature") : item->subtitle;
            s.description = QStringLiteral("Feature this selected keldmark or collection item in the book.");
            s.body = item->subtitle;
            const QString image = item->imagePath.trimmed();
            // The picture is attached only when its file is there; without one the suggestion is
            // still made, with no photo.
            if (!image.isEmpty() && fileExists(image))
                s.photoPaths = {image};
            break;
        }
        }
        // The key has three parts, page type, item type and item key. pageKey rebuilds the same
        // three from the layout JSON that pageRows writes, which is how a material already in the
        // book is recognised.
        s.key = s.pageType + QLatin1Char(':') + s.itemType + QLatin1Char(':') + key;
        if (!existing.contains(s.key))
            out.append(s);
    }
}

} // namespace

// Gives the key under which suggestions looks for an existing page. Person pages are identified by
// their person, group sheets by both people in stored order, and material pages by the item named
// in their layout JSON. The rest fall back to the page's own id.
QString pageKey(const VeyraBookPage &page)
{
    const QString &type = page.pageType;
    if (type == QLatin1String(VeyraBookPage::kPersonProfile) || type == QLatin1String(VeyraBookPage::kAncestryFanChart))
        return type + QLatin1Char(':') + idText(page.personId);
    if (type == QLatin1String(VeyraBookPage::kFamilyGroupSheet))
        return type + QLatin1Char(':') + idText(page.personId) + QLatin1Char(':') + idText(page.relatedPersonId);
    if (type == QLatin1String(VeyraBookPage::kStoryPage) || type == QLatin1String(VeyraBookPage::kDocumentPage)
        || type == QLatin1String(VeyraBookPage::kKeldmarkFeature)) {
        // Layout text that does not parse, is not an object or lacks either item field is no
        // error; the page then gets the id key at the end, which names no material.
        if (const std::optional<Json> parsed = json::parse(page.collagePhotoLayoutJson);
            parsed && parsed->is_object()) {
            const auto text = [&](const char *name) -> QString {
                const auto it = parsed->find(name);
                if (it == parsed->end() || it->is_null())
                    return {};
                // A value that is not a string is taken as its JSON text, so a numeric item key 12
                // reads as "12" and still matches.
                return it->is_string() ? QString::fromStdString(it->get<std::string>())
                                       : QString::fromStdString(it->dump());
            };
            const QString itemType = text("itemType");
            const QString itemKey = text("itemKey");
            if (!itemType.isEmpty() && !itemKey.isEmpty())
                return type + QLatin1Char(':') + itemType + QLatin1Char(':') + itemKey;
        }
    }
    return type + QLatin1Char(':') + idText(page.id);
}

// Builds the list in a fixed order: cover, profiles, the fan chart and group sheets, stories,
// documents, keepsakes and the collage. It does no database or file access of its own but goes
// through family and fileExists. The family lookups may be unset, while fileExists is called
// without a test and must be callable.
QList<Suggestion> suggestions(const Inputs &inputs, const FamilyReads &family, const FileExists &fileExists)
{
    QSet<QString> existing;
    for (const VeyraBookPage &page : inputs.pages)
        existing.insert(pageKey(page));
    QList<FamilyPerson> people = inputs.people;
    // People are sorted by display name without regard to case, and this order decides who gets
    // the fan chart and which families fit under the sheet limit.
    std::stable_sort(people.begin(), people.end(), [](const FamilyPerson &a, const FamilyPerson &b) {
        return lower(a.displayName()) < lower(b.displayName());
    });

    QList<Suggestion> out;
    // Any page of the cover type counts, whatever its role in the book.
    const bool hasCover = std::any_of(inputs.pages.cbegin(), inputs.pages.cend(), [](const VeyraBookPage &page) {
        return page.pageType == QLatin1String(VeyraBookPage::kCoverPage);
    });
    if (!hasCover) {
        Suggestion cover;
        cover.kind = Kind::cover;
        cover.key = QStringLiteral("cover_page:starter");
        cover.pageType = QString::fromLatin1(VeyraBookPage::kCoverPage);
        cover.title = inputs.book.title;
        cover.subtitle = QStringLiteral("Cover / Title Page");
        // Takes the first saved photo whose file exists, so missing files at the head of the list
        // do not leave the cover without a picture.
        for (const QString &path : inputs.savedPhotos) {
            const QString trimmed = path.trimmed();
            if (!trimmed.isEmpty() && fileExists(trimmed)) {
                cover.photoPaths = {trimmed};
                break;
            }
        }
        cover.description = cover.photoPaths.isEmpty()
                                ? QStringLiteral("Start the book with its title and subtitle.")
                                : QStringLiteral("Start the book with its title, subtitle, and a selected photo.");
        out.append(cover);
    }

    for (const FamilyPerson &person : std::as_const(people)) {
        // Without an id there is neither a key to compare nor a person for the page to point to.
        if (!person.id)
            continue;
        Suggestion profile;
        profile.kind = Kind::profile;
        profile.key = QStringLiteral("person_profile:") + QString::number(*person.id);
        if (existing.contains(profile.key))
            continue;
        profile.pageType = QString::fromLatin1(VeyraBookPage::kPersonProfile);
        profile.title = person.displayName();
        profile.subtitle = QStringLiteral("Person Profile");
        const QString span = person.lifeSpan();
        profile.description = span.isEmpty()
                                  ? QStringLiteral("Introduce %1 with a profile page.").arg(person.displayName())
                                  : span + QStringLiteral(" \u2022 profile page");
        profile.personId = person.id;
        out.append(profile);
    }

    // Fan chart and group sheets share one pass over the people. The fan is settled by the first
    // person with recorded parents, even when that person's chart is already in the book, so at
    // most one is proposed and no second person is tried.
    bool fanSettled = false;
    int sheets = 0;
    QSet<QString> madeSheetKeys;
    const bool peopleScope = inputs.book.scope == VeyraBookScope::People;
    for (const FamilyPerson &person : std::as_const(people)) {
        if (!person.id)
            continue;
        // The loop may stop only when both searches are done. If the sheets are full but nobody
        // with parents has been found, it goes on looking for the fan chart.
        if (sheets >= kMaximumGroupSheets && fanSettled)
            break;
        const qint64 id = *person.id;
        if (!fanSettled && family.parents && !family.parents(id).isEmpty()) {
            fanSettled = true;
            Suggestion fan;
            fan.kind = Kind::fanChart;
            fan.key = QStringLiteral("ancestry_fan_chart:") + QString::number(id);
            if (!existing.contains(fan.key)) {
                fan.pageType = QString::fromLatin1(VeyraBookPage::kAncestryFanChart);
                fan.title = QStringLiteral("Ancestry of ") + person.displayName();
                fan.subtitle = QStringLiteral("Ancestry Fan Chart");
                fan.description = QStringLiteral("Show this family line visually across up to 4 generations.");
                fan.personId = id;
                fan.generationCount = 4;
                // The chart is ticked from the start except in a book whose scope is People.
                fan.recommended = !peopleScope;
                out.append(fan);
            }
        }
        // Placed after the fan chart step and before the spouse and child lookups, so later people
        // can still settle the fan without needless reads.
        if (sheets >= kMaximumGroupSheets)
            continue;
        const QList<FamilyPerson> spouses = family.spouses ? family.spouses(id) : QList<FamilyPerson>();
        const QList<FamilyPerson> children = family.children ? family.children(id) : QList<FamilyPerson>();
        if (spouses.isEmpty() && children.isEmpty())
            continue;
        // A person with several spouses gets one sheet, for the first spouse by name; the other
        // spouses are not tried here.
        const std::optional<FamilyPerson> spouse = firstSpouse(spouses);
        const std::optional<qint64> spouseId = spouse ? spouse->id : std::nullopt;
        const QString key = QStringLiteral("family_group_sheet:%1:%2").arg(id).arg(spouseId.value_or(0));
        // A couple can be reached from either side. For persons 3 and 7 the key ends in 3:7 and
        // the reverse in 7:3; both are remembered, so when 7 comes up with 3 as first spouse no
        // second sheet is made. Without a spouse the key ends in 0 and there is no reverse.
        const QString reverse = spouseId ? QStringLiteral("family_group_sheet:%1:%2").arg(*spouseId).arg(id)
                                         : QString();
        if (existing.contains(key) || madeSheetKeys.contains(key)
            || (!reverse.isEmpty() && (existing.contains(reverse) || madeSheetKeys.contains(reverse))))
            continue;
        Suggestion sheet;
        sheet.kind = Kind::groupSheet;
        sheet.key = key;
        sheet.pageType = QString::fromLatin1(VeyraBookPage::kFamilyGroupSheet);
        sheet.title = spouse ? person.displayName() + QStringLiteral(" & ") + spouse->displayName()
                             : person.displayName() + QStringLiteral(" Family");
        sheet.subtitle = QStringLiteral("Family Group Sheet");
        // With one child this reads "1 child connected in the tree."; a couple without children
        // gets the general sentence.
        sheet.description = children.isEmpty()
                                ? QStringLiteral("Summarize this family relationship.")
                                : QStringLiteral("%1 %2 connected in the tree.")
                                      .arg(children.size())
                                      .arg(children.size() == 1 ? QStringLiteral("child") : QStringLiteral("children"));
        sheet.personId = id;
        sheet.relatedPersonId = spouseId;
        out.append(sheet);
        madeSheetKeys.insert(key);
        if (!reverse.isEmpty())
            madeSheetKeys.insert(reverse);
        ++sheets;
    }

    materialSuggestions(out, existing, inputs.selectedStoryKeys, inputs.stories, Kind::story, fileExists);
    materialSuggestions(out, existing, inputs.selectedDocumentKeys, inputs.documents, Kind::document, fileExists);
    materialSuggestions(out, existing, inputs.selectedCollectibleKeys, inputs.collectibles, Kind::keepsake, fileExists);

    // Blank paths are dropped, but unlike for the cover, the files are not checked for existence
    // here.
    QStringList collage;
    for (const QString &path : inputs.savedPhotos) {
        const QString trimmed = path.trimmed();
        if (!trimmed.isEmpty())
            collage.append(trimmed);
    }
    if (!collage.isEmpty()) {
        collage = collage.mid(0, kMaximumCollagePhotos);
        Suggestion s;
        s.kind = Kind::collage;
        // The hash is taken after the list is cut to the limit, so a ninth photo does not change
        // the key, while another order of the first eight normally does.
        s.key = QStringLiteral("collage:selected:") + QString::number(qHash(collage.join(QLatin1Char('|'))));
        s.pageType = QString::fromLatin1(VeyraBookPage::kCollage);
        s.title = QStringLiteral("Family Photo Collage");
        s.subtitle = QStringLiteral("Photo Collage");
        s.description = QStringLiteral("%1 saved %2 from Step 2 will be used on this page.")
                            .arg(collage.size())
                            .arg(collage.size() == 1 ? QStringLiteral("photo") : QStringLiteral("photos"));
        s.photoPaths = collage;
        out.append(s);
    }
    return out;
}

// Connects the suggestion rules to the real sources. The book must already have an id, since it is
// dereferenced without a test. inputs is taken by value because its savedPhotos are replaced here.
QList<Suggestion> readSuggestions(VeyraBookRepository &books, SqlExecutor &catalog, Inputs inputs,
                                  const QStringList &selectedPhotos)
{
    inputs.savedPhotos = savedPhotoSet(books.getBookPhotoPaths(*inputs.book.id), selectedPhotos);
    FamilyTreeStore tree(catalog);
    // The lookups hold a reference to the local tree, so they may be used only until this function
    // returns; suggestions calls them at once and keeps none.
    const FamilyReads family{[&tree](qint64 id) { return tree.getFamilyParents(id); },
                             [&tree](qint64 id) { return tree.getFamilySpouses(id); },
                             [&tree](qint64 id) { return tree.getFamilyChildren(id); }};
    // isFile is false for a folder, so a path to a directory is not taken as a picture.
    const auto exists = [](const QString &path) { return QFileInfo(path).isFile(); };
    return suggestions(inputs, family, exists);
}

QSet<QString> initialSelection(const QList<Suggestion> &suggestions)
{
    QSet<QString> selected;
    for (const Suggestion &s : suggestions)
        if (s.recommended)
            selected.insert(s.key);
    // When nothing is recommended the first suggestion is ticked, so the selection is empty only
    // for an empty list.
    if (selected.isEmpty() && !suggestions.isEmpty())
        selected.insert(suggestions.first().key);
    return selected;
}

// Makes one row for each chosen suggestion, in the order given, and stores nothing itself. With
// nextSortOrder 5 and three suggestions the rows get 5, 6 and 7, so the caller must pass a number
// after the book's last page. All rows share the same creation and update time.
QList<VeyraBookPage> pageRows(const VeyraBookProject &book, const QList<Suggestion> &chosen, qint64 nextSortOrder,
                              const iso_time::Moment &now, const std::function<QString(qint64)> &profilePhoto)
{
    QList<VeyraBookPage> rows;
    for (qsizetype i = 0; i < chosen.size(); ++i) {
        const Suggestion &s = chosen.at(i);
        VeyraBookPage row;
        row.bookId = book.id.value_or(0);
        row.pageType = s.pageType;
        row.generationCount = s.generationCount;
        // The layout fields start empty for every kind; only the material and collage cases below
        // fill them.
        row.collageLayoutKey.clear();
        row.collagePhotoLayoutJson.clear();
        row.collageLayoutSeed = 0;
        row.sortOrder = nextSortOrder + i;
        row.createdAt = now;
        row.updatedAt = now;
        switch (s.kind) {
        case Kind::profile:
            row.personId = s.personId;
            // Both the person and the lookup may be missing; the page then has no hero photo.
            row.heroPhotoPath = s.personId && profilePhoto ? profilePhoto(*s.personId) : QString();
            break;
        case Kind::fanChart:
        case Kind::groupSheet:
            row.personId = s.personId;
            row.relatedPersonId = s.relatedPersonId;
            break;
        case Kind::cover:
            // value(0) gives an empty path when the suggestion has no photo, where at(0) would
            // need an entry.
            row.heroPhotoPath = s.photoPaths.value(0);
            // The titles come from the book, because the cover suggestion's subtitle is only a
            // label for the list, "Cover / Title Page".
            row.collageTitle = book.title;
            row.collageSubtitle = book.subtitle;
            break;
        case Kind::story:
        case Kind::document:
        case Kind::keepsake: {
            if (s.kind == Kind::keepsake)
                row.heroPhotoPath = s.photoPaths.value(0);
            row.collageTitle = s.title;
            row.collageSubtitle = s.subtitle;
            OrderedJson object = OrderedJson::object();
            // pageKey reads itemType and itemKey back under these exact names. If they were
            // renamed here alone, a material already in the book would be suggested again.
            object["itemType"] = s.itemType.toStdString();
            object["itemKey"] = s.itemKey.toStdString();
            object["body"] = s.body.toStdString();
            object["designKey"] = s.kind == Kind::story      ? "narrative"
                                  : s.kind == Kind::document ? "classic"
                                                             : "feature";
            object["paperKey"] = "ivory";
            row.collagePhotoLayoutJson = QString::fromStdString(object.dump());
            break;
        }
        case Kind::collage: {
            QJsonArray paths;
            for (const QString &path : s.photoPaths)
                paths.append(path);
            // The photo paths are stored as a compact JSON array, in the order of the suggestion.
            row.collagePhotoPathsJson = QString::fromUtf8(QJsonDocument(paths).toJson(QJsonDocument::Compact));
            row.collageTitle = s.title;
            row.collageLayoutKey = QStringLiteral("balanced_grid");
            break;
        }
        }
        rows.append(row);
    }
    return rows;
}

// Joins the stored photos and the current selection, stored ones first, keeping the first of each
// repeated path. Stored a, b and selected b, c give a, b, c. Blank paths are dropped, but the
// others keep their exact text; suggestions trims them when it uses them.
QStringList savedPhotoSet(const QStringList &stored, const QStringList &selected)
{
    QStringList set;
    QSet<QString> seen;
    // The loop goes over pointers so that the two lists are not copied.
    for (const QStringList *list : {&stored, &selected}) {
        for (const QString &path : *list) {
            if (path.trimmed().isEmpty() || seen.contains(path))
                continue;
            seen.insert(path);
            set.append(path);
        }
    }
    return set;
}

// Only exactly one takes the singular, so zero reads "Add 0 Pages".
QString addButtonText(int ticked)
{
    return QStringLiteral("Add %1 %2").arg(ticked).arg(ticked == 1 ? QStringLiteral("Page") : QStringLiteral("Pages"));
}

QString buildingMessage(int pages)
{
    return QStringLiteral("Building %1 %2...")
        .arg(pages)
        .arg(pages == 1 ? QStringLiteral("page") : QStringLiteral("pages"));
}

// The count chooses between "suggested page" and "suggested pages", so one page reads "1 suggested
// page added." before the fixed second sentence.
QString addedMessage(int pages)
{
    return QStringLiteral("%1 %2 added. You can edit, reorder, or delete any of them.")
        .arg(pages)
        .arg(pages == 1 ? QStringLiteral("suggested page") : QStringLiteral("suggested pages"));
}

} // namespace book_starter
