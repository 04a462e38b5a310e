/*
 * Holds the rules and starting data for adding a page to a book, free of any widgets.
 * templateChoices() lists what can be picked, refusal() tells whether the book has enough people
 * or photos for a type, and the row functions build the VeyraBookPage for the chosen type. Each
 * row starts from fillerRow(), and the more specific functions fill in further fields. The rows
 * are returned by value and nothing here saves them. The only outside state read is the file
 * system, in offeredPhotos().
 */
#include "screens/books/book_add_page.h"

#include "book_pages/material_page.h"
#include "core/json.h"
#include "models/veyra_book_page_content.h"
#include "page_designs/template_gallery_entries.h"

#include <QFileInfo>

namespace book_add_page {

namespace {

// The page types that are drawn from people chosen for the book; refusal() asks for at least one
// person before any of them.
bool needsPeople(const QString &pageType)
{
    return pageType == QLatin1String(VeyraBookPage::kPersonProfile)
           || pageType == QLatin1String(VeyraBookPage::kFamilyGroupSheet)
           || pageType == QLatin1String(VeyraBookPage::kAncestryFanChart);
}

} // namespace

// The order here is the order of the tiles in the dialog. Each entry gives the page type, title,
// description and whether it can be picked yet. The page type is also the key for the dialog's
// icon, so renaming one here without changing it there falls back to the default icon.
const QList<TemplateChoice> &templateChoices()
{
    // Built once, on the first call, so the number of designs in the first description stays as it
    // was then. Callers may hold references to the entries.
    static const QList<TemplateChoice> choices{
        {QStringLiteral("design_page"), QStringLiteral("Browse Keldmark Page Designs"),
         // As many as the gallery offers, the number the workspace's button gives too.
         QStringLiteral("Choose from %1 editable quenmoor layouts, including vintage newspapers.")
             .arg(page_designs::galleryTemplates().size()),
         true},
        {QStringLiteral("cover_page"), QStringLiteral("Cover / Title Page"),
         QStringLiteral("Create the opening page with a title, subtitle, and optional family photo."), true},
        {QStringLiteral("person_profile"), QStringLiteral("Person Profile"),
         QStringLiteral("Featured person, portrait, dates, birthplace, and biography."), true},
        {QStringLiteral("family_group_sheet"), QStringLiteral("Family Group Sheet"),
         QStringLiteral("Couple, parents, children, and core family details."), true},
        {QStringLiteral("ancestry_fan_chart"), QStringLiteral("Ancestry Fan Chart"),
         QStringLiteral("A visual ancestry chart generated from your Family Tree."), true},
        {QStringLiteral("collage"), QStringLiteral("Photo Collage"),
         QStringLiteral("Arrange several saved photos into a quenmoor album page."), true},
        {QStringLiteral("document_page"), QStringLiteral("Document Page"),
         QStringLiteral("Preserve a full scanned document, with optional history or transcription."), true},
        {QStringLiteral("photo_story"), QStringLiteral("Photo Story"),
         QStringLiteral("Photos with captions and a short family narrative."), false},
        {QStringLiteral("timeline"), QStringLiteral("Timeline"),
         QStringLiteral("Chronological family events and milestones."), false},
        {QStringLiteral("keldmark_spotlight"), QStringLiteral("Keldmark Spotlight"),
         QStringLiteral("Feature a keepsake, its history, and the people connected to it."), false},
    };
    return choices;
}

// Gives the message to show when the page cannot be added, or none when it can. A collage with 1
// offered photo is refused and with 2 it passes; a type outside both rules passes whatever the
// counts are.
std::optional<QString> refusal(const QString &pageType, int chosenPeople, int offeredPhotos)
{
    if (needsPeople(pageType) && chosenPeople < 1)
        return QStringLiteral("Choose at least one person for this book first.");
    if (pageType == QLatin1String(VeyraBookPage::kCollage) && offeredPhotos < 2)
        return QStringLiteral("Save at least two photos to this book before adding a collage.");
    return std::nullopt;
}

// Keeps the order of the book's photos and does not merge duplicates, so a path listed twice is
// offered twice.
QStringList offeredPhotos(const QStringList &bookPhotos, const std::function<bool(const QString &)> &fileExists)
{
    QStringList offered;
    for (const QString &path : bookPhotos) {
        if (path.isEmpty())
            continue;
        // An unset fileExists falls back to the disk, where a folder does not count as a file.
        // Empty paths are dropped earlier and never reach the callback.
        if (fileExists ? fileExists(path) : QFileInfo(path).isFile())
            offered.append(path);
    }
    return offered;
}

QString confirmation(const QString &pageType)
{
    if (pageType == QLatin1String(VeyraBookPage::kCoverPage))
        return QStringLiteral("Cover / Title Page saved to this book.");
    if (pageType == QLatin1String(VeyraBookPage::kPersonProfile))
        return QStringLiteral("Person Profile page saved to this book.");
    if (pageType == QLatin1String(VeyraBookPage::kFamilyGroupSheet))
        return QStringLiteral("Family Group Sheet saved to this book.");
    if (pageType == QLatin1String(VeyraBookPage::kAncestryFanChart))
        return QStringLiteral("Ancestry Fan Chart page saved to this book.");
    if (pageType == QLatin1String(VeyraBookPage::kCollage))
        return QStringLiteral("Collage page saved to this book.");
    // Types without a message of their own, such as the document and design pages, get an empty
    // string.
    return {};
}

// Sets only the book and the page type; every other field keeps the default of VeyraBookPage. The
// other row functions build on it.
VeyraBookPage fillerRow(qint64 bookId, const QString &pageType)
{
    VeyraBookPage row;
    row.bookId = bookId;
    row.pageType = pageType;
    return row;
}

VeyraBookPage coverRow(qint64 bookId)
{
    VeyraBookPage row = fillerRow(bookId, QString::fromLatin1(VeyraBookPage::kCoverPage));
    // The cover has no collage, yet its role is stored in the collage layout field. The document
    // page keeps its content in the same field, so what the JSON means depends on the page type.
    row.collagePhotoLayoutJson = veyra_book_content::coverRoleJson(
        QString::fromLatin1(veyra_book_content::kBookCoverRole));
    return row;
}

VeyraBookPage documentRow(qint64 bookId, const QString &path, const QString &title, const QString &subtitle,
                          const QString &body, bool withStory)
{
    const QString trimmed = path.trimmed();
    VeyraBookPage row = fillerRow(bookId, QString::fromLatin1(VeyraBookPage::kDocumentPage));
    // Only an image can serve as the hero photo. For another kind of file this field stays empty,
    // and the path is still kept in the content JSON below.
    row.heroPhotoPath = material_page::isDocumentImage(trimmed) ? trimmed : QString();
    row.collageTitle = title;
    row.collageSubtitle = subtitle;
    // Only the path is trimmed; title, subtitle and body are stored as given. With a story the
    // page takes the classic design, without one the feature design.
    row.collagePhotoLayoutJson = veyra_book_content::MaterialContent::documentPage(
                                     trimmed, body,
                                     QString::fromLatin1(withStory
                                                             ? veyra_book_content::MaterialContent::kClassicDesign
                                                             : veyra_book_content::MaterialContent::kFeatureDesign))
                                     .toJson();
    return row;
}

VeyraBookPage designRow(qint64 bookId)
{
    VeyraBookPage row = fillerRow(bookId, QString::fromLatin1(VeyraBookPage::kDesignPage));
    // A first title for the page, stored in the collage title field as the document row does.
    row.collageTitle = QStringLiteral("Custom Page");
    return row;
}

// Starting values for a collage that does not exist yet: the balanced layout with seed 0, an empty
// JSON object for the layout and isEditing off. The photos should already have gone through
// offeredPhotos(), since nothing is filtered here.
collage_editor::CollageEditorInputs newCollageInputs(const QStringList &offeredPhotos, const QString &bookOrientation)
{
    collage_editor::CollageEditorInputs inputs;
    inputs.bookPhotoPaths = offeredPhotos;
    inputs.initialLayoutKey = QStringLiteral("balanced");
    inputs.initialLayoutSeed = 0;
    inputs.initialTitle = QStringLiteral("Family Memories");
    inputs.initialLayoutJson = QStringLiteral("{}");
    inputs.bookOrientation = bookOrientation;
    inputs.isEditing = false;
    return inputs;
}

// The counterpart of newCollageInputs(): it carries the editor's result into a row. The layout
// key, seed and layout JSON are copied together as one result, and the photo paths become a JSON
// list in the order the editor returned them.
VeyraBookPage collageRow(qint64 bookId, const collage_editor::CollagePageResult &result)
{
    VeyraBookPage row = fillerRow(bookId, QString::fromLatin1(VeyraBookPage::kCollage));
    row.collagePhotoPathsJson = json::compactList(result.photoPaths);
    row.collageLayoutKey = result.layoutKey;
    row.collageLayoutSeed = result.layoutSeed;
    row.collageTitle = result.title;
    row.collageSubtitle = result.subtitle;
    row.collagePhotoLayoutJson = result.layoutJson;
    return row;
}

} // namespace book_add_page
