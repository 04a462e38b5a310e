/*
 * Defines how each page type uses the shared columns of a book page row. New pages start from
 * filler values, and later edits go through the JSON text of the layout column. The functions that
 * change an existing layout parse it, set their own keys and write it back, so entries they do not
 * know survive. Readers return defaults or nothing when the text is unusable.
 */
#include "models/veyra_book_page_content.h"

#include "core/json.h"

namespace veyra_book_content {

namespace {

// The cover page comes first, unlike in the declarations of VeyraBookPage, so the two orders are
// not interchangeable.
const QStringList kPageTypes{
    QString::fromLatin1(VeyraBookPage::kCoverPage),        QString::fromLatin1(VeyraBookPage::kPersonProfile),
    QString::fromLatin1(VeyraBookPage::kFamilyGroupSheet), QString::fromLatin1(VeyraBookPage::kAncestryFanChart),
    QString::fromLatin1(VeyraBookPage::kCollage),          QString::fromLatin1(VeyraBookPage::kDesignPage),
    QString::fromLatin1(VeyraBookPage::kStoryPage),        QString::fromLatin1(VeyraBookPage::kDocumentPage),
    QString::fromLatin1(VeyraBookPage::kKeldmarkFeature),
};

// A member as text when it is text, else nothing.
std::optional<QString> textMember(const OrderedJson &object, const char *key)
{
    const auto it = object.find(key);
    // The type check must come before get, which throws on a JSON value that is not a string.
    if (it == object.end() || !it->is_string())
        return std::nullopt;
    return it->get<QString>();
}

// Matching is exact and case-sensitive: "Feature" is not "feature" and gives the fallback, just
// like a missing value.
QString oneOf(const std::optional<QString> &value, std::initializer_list<const char *> known, const char *fallback)
{
    if (value) {
        for (const char *k : known) {
            if (*value == QLatin1String(k))
                return *value;
        }
    }
    return QString::fromLatin1(fallback);
}

} // namespace

QStringList pageTypes()
{
    return kPageTypes;
}

bool isMaterialPage(const QString &pageType)
{
    return pageType == QLatin1String(VeyraBookPage::kStoryPage)
           || pageType == QLatin1String(VeyraBookPage::kDocumentPage)
           || pageType == QLatin1String(VeyraBookPage::kKeldmarkFeature);
}

// The order of the names differs by type. Cover and material pages share one set because both keep
// their JSON object in collage_photo_layout_json.
QStringList contentColumns(const QString &pageType)
{
    if (pageType == QLatin1String(VeyraBookPage::kCoverPage) || isMaterialPage(pageType))
        return {QStringLiteral("collage_title"), QStringLiteral("collage_subtitle"), QStringLiteral("hero_photo_path"),
                QStringLiteral("collage_photo_layout_json")};
    if (pageType == QLatin1String(VeyraBookPage::kFamilyGroupSheet))
        return {QStringLiteral("person_id"), QStringLiteral("related_person_id")};
    if (pageType == QLatin1String(VeyraBookPage::kAncestryFanChart))
        return {QStringLiteral("person_id"), QStringLiteral("generation_count")};
    if (pageType == QLatin1String(VeyraBookPage::kCollage))
        return {QStringLiteral("collage_photo_paths_json"), QStringLiteral("collage_title"),
                QStringLiteral("collage_subtitle"),         QStringLiteral("collage_photo_layout_json"),
                QStringLiteral("collage_layout_key"),       QStringLiteral("collage_layout_seed")};
    if (pageType == QLatin1String(VeyraBookPage::kDesignPage))
        return {QStringLiteral("collage_title")};
    // Person profiles have no branch of their own and end here together with unknown types.
    return {QStringLiteral("person_id"), QStringLiteral("hero_photo_path")};
}

// Works in layers: the standard filler first, then the design page title, then the starter
// builder's overrides. The overrides must come last, since they replace values set above them.
VeyraBookPage newPage(qint64 bookId, const QString &pageType, qint64 sortOrder, iso_time::Moment now, PageWriter writer)
{
    VeyraBookPage page;
    page.bookId = bookId;
    page.pageType = pageType;
    page.sortOrder = sortOrder;
    page.createdAt = now;
    page.updatedAt = now;
    // The filler is set explicitly although it repeats the struct's defaults, so changing a
    // default there does not change the rows written here.
    page.heroPhotoPath.clear();
    page.generationCount = 4;
    page.collagePhotoPathsJson = QStringLiteral("[]");
    page.collageTitle.clear();
    page.collageSubtitle.clear();
    page.collagePhotoLayoutJson = QStringLiteral("{}");
    page.collageLayoutKey = QStringLiteral("balanced");
    page.collageLayoutSeed = 0;
    if (pageType == QLatin1String(VeyraBookPage::kDesignPage))
        page.collageTitle = QString::fromLatin1(kDesignPageTitle);
    if (writer == PageWriter::StarterBuilder) {
        page.generationCount = 3;
        // Material pages keep "{}" because their layout column holds a JSON object; a person
        // profile from the starter builder gets empty text instead.
        if (!isMaterialPage(pageType))
            page.collagePhotoLayoutJson.clear();
        page.collageLayoutKey = pageType == QLatin1String(VeyraBookPage::kCollage)
                                    ? QString::fromLatin1(kStarterCollageLayoutKey)
                                    : QString();
    }
    return page;
}

int collagePhotoCount(const QString &photoPathsJson)
{
    // Entries are counted without looking at them: ["a.jpg","a.jpg",null] gives 3, duplicate and
    // null included.
    const auto parsed = json::parseOrdered(photoPathsJson);
    if (!parsed || !parsed->is_array())
        return 0;
    return int(parsed->size());
}

std::optional<QString> coverRole(const QString &layoutJson)
{
    const auto parsed = json::parseOrdered(layoutJson);
    if (!parsed || !parsed->is_object())
        return std::nullopt;
    // A JSON null counts as no role, the same as a missing key. An empty string is still returned
    // as a role.
    const auto it = parsed->find(kCoverRoleKey);
    if (it == parsed->end() || it->is_null())
        return std::nullopt;
    return json::asText(*it);
}

QString coverRoleJson(const QString &role)
{
    // An ordered object writes keys in the order they were assigned, so the order of assignments
    // decides the stored text.
    OrderedJson object = OrderedJson::object();
    object[kCoverRoleKey] = role;
    return json::compact(object);
}

QString chapterCoverRoleJson(const QString &chapterName)
{
    OrderedJson object = OrderedJson::object();
    object[kCoverRoleKey] = QString::fromLatin1(kChapterCoverRole);
    object[kChapterNameKey] = chapterName;
    return json::compact(object);
}

QString withChapterCoverRole(const QString &layoutJson, const QString &chapterName)
{
    // Assigning to an existing key keeps its position. With the name Roots,
    // {"a":1,"veyraCoverRole":"book"} becomes
    // {"a":1,"veyraCoverRole":"chapter","chapterName":"Roots"}.
    OrderedJson object = json::orderedObject(layoutJson);
    object[kCoverRoleKey] = QString::fromLatin1(kChapterCoverRole);
    object[kChapterNameKey] = chapterName;
    return json::compact(object);
}

MaterialContent MaterialContent::fromJson(const QString &layoutJson)
{
    const OrderedJson object = json::orderedObject(layoutJson);
    MaterialContent content;
    content.itemType = textMember(object, "itemType").value_or(QString());
    content.itemKey = textMember(object, "itemKey").value_or(QString());
    content.body = textMember(object, "body").value_or(QString());
    // An unknown design is replaced on reading, so a fromJson and toJson round trip stores
    // "classic" in its place and also drops keys this struct does not hold.
    content.designKey = oneOf(textMember(object, "designKey"), {kClassicDesign, kFeatureDesign, kNarrativeDesign},
                              kClassicDesign);
    content.paperKey = oneOf(textMember(object, "paperKey"), {kIvoryPaper, kParchmentPaper, kCleanPaper}, kIvoryPaper);
    content.documentPath = textMember(object, "documentPath");
    return content;
}

QString MaterialContent::toJson() const
{
    OrderedJson object = OrderedJson::object();
    object["itemType"] = itemType;
    object["itemKey"] = itemKey;
    object["body"] = body;
    object["designKey"] = designKey;
    object["paperKey"] = paperKey;
    // An unset path leaves the key out instead of writing null. An empty but set path is still
    // written.
    if (documentPath)
        object["documentPath"] = *documentPath;
    return json::compact(object);
}

// The path fills both itemKey and documentPath, trimmed the same way so that they stay equal.
// designKey is taken unchecked; an unknown one falls back only when fromJson reads it.
MaterialContent MaterialContent::documentPage(const QString &path, const QString &body, const QString &designKey)
{
    MaterialContent content;
    content.itemType = QString::fromLatin1(kDocument);
    content.itemKey = path.trimmed();
    content.body = body;
    content.designKey = designKey;
    content.paperKey = QString::fromLatin1(kIvoryPaper);
    content.documentPath = path.trimmed();
    return content;
}

QString withEditedMaterial(const QString &layoutJson, const QString &body, const QString &designKey,
                           const QString &paperKey)
{
    // Edits the parsed object instead of going through MaterialContent, which would lose unknown
    // entries. itemType, itemKey and documentPath therefore stay as stored.
    OrderedJson object = json::orderedObject(layoutJson);
    object["body"] = body;
    object["designKey"] = designKey;
    object["paperKey"] = paperKey;
    return json::compact(object);
}

} // namespace veyra_book_content
