/*
 * Turns a page row and a dialog's values into the next row, without storing anything or opening a
 * dialog. The edit functions take the page by value, change the fields they own and return it, so
 * the caller's row stays as it was until the caller replaces it.
 */
#include "screens/books/book_page_editing.h"

#include "core/json.h"
#include "models/veyra_book_page_content.h"

namespace book_page_editing {

std::optional<QString> refusal(const VeyraBookPage &page, int selectedPeopleCount)
{
    const QString &type = page.pageType;
    // The type is tested before the count, so these pages pass with 0 people; for the others, one
    // person is enough.
    if (type == QLatin1String(VeyraBookPage::kCollage) || type == QLatin1String(VeyraBookPage::kCoverPage)
        || type == QLatin1String(VeyraBookPage::kDesignPage) || veyra_book_content::isMaterialPage(type))
        return std::nullopt;
    if (selectedPeopleCount > 0)
        return std::nullopt;
    return QString::fromUtf8(kChoosePeopleFirst);
}

MaterialEditValues materialEditValues(const QString &layoutJson)
{
    const OrderedJson object = json::orderedObject(layoutJson);
    // Only a missing key gives the fallback: a designKey stored as an empty text stays empty and
    // does not become the classic design.
    const auto text = [&object](const char *key, const char *fallback) {
        const auto it = object.find(key);
        return it == object.end() ? QString::fromLatin1(fallback) : json::asText(*it);
    };
    return {text("body", ""), text("designKey", veyra_book_content::MaterialContent::kClassicDesign),
            text("paperKey", veyra_book_content::MaterialContent::kIvoryPaper)};
}

VeyraBookPage materialEdited(VeyraBookPage page, const QString &title, const QString &subtitle, const QString &body,
                             const QString &designKey, const QString &paperKey)
{
    page.collageTitle = title;
    page.collageSubtitle = subtitle;
    page.collagePhotoLayoutJson = veyra_book_content::withEditedMaterial(page.collagePhotoLayoutJson, body, designKey,
                                                                         paperKey);
    return page;
}

QString coverInitialTitle(const VeyraBookPage &page, const QString &bookTitle)
{
    return page.collageTitle.isEmpty() ? bookTitle : page.collageTitle;
}

VeyraBookPage coverEdited(VeyraBookPage page, const QString &title, const QString &subtitle,
                          const std::optional<QString> &photoPath)
{
    // A default-made page supplies the filler values, so they follow the defaults of
    // VeyraBookPage. Fields not assigned below, collagePhotoLayoutJson among them, pass through
    // unchanged.
    const VeyraBookPage filler;
    page.collageTitle = title;
    page.collageSubtitle = subtitle;
    page.heroPhotoPath = photoPath.value_or(QString());
    page.personId = filler.personId;
    page.relatedPersonId = filler.relatedPersonId;
    page.generationCount = filler.generationCount;
    page.collagePhotoPathsJson = filler.collagePhotoPathsJson;
    page.collageLayoutKey = filler.collageLayoutKey;
    page.collageLayoutSeed = filler.collageLayoutSeed;
    return page;
}

QStringList existingPhotoPaths(const QString &photoPathsJson, const std::function<bool(const QString &)> &exists)
{
    QStringList paths;
    const std::optional<OrderedJson> list = json::parseOrdered(photoPathsJson);
    if (!list || !list->is_array())
        return paths;
    // Entries that are not texts are skipped and do not end the reading: for ["a.jpg", 5, "b.jpg"]
    // with only a.jpg present, the result is a.jpg. A path listed twice is returned twice.
    for (const OrderedJson &entry : *list)
        if (entry.is_string()) {
            const QString path = entry.get<QString>();
            if (exists(path))
                paths.append(path);
        }
    return paths;
}

} // namespace book_page_editing
