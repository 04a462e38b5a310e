/*
 * Converts a book page to and from its database row. Reading goes through the strict helpers of
 * book_record_reading, which throw on a wrong kind of value instead of converting it. Writing
 * stores the page as it stands, with no checks, so a bad value shows up only on the next read.
 */
#include "models/veyra_book_page.h"

#include "core/errors.h"
#include "models/veyra_book_project.h"

VeyraBookPage VeyraBookPage::fromMap(const SqlRow &row)
{
    using namespace book_record_reading;
    VeyraBookPage page;
    // The id is read more strictly than the other numbers: a real 3.0 throws here, while a
    // person_id of 3.7 becomes 3.
    page.id = optionalInteger(row, "id");
    const std::optional<qint64> bookId = optionalNumber(row, "book_id");
    if (!bookId)
        throw FormatError(QStringLiteral("book_id: a number is required"));
    page.bookId = *bookId;
    // The fallback is the value the new page already holds, so defaults live only in the struct.
    // Null takes the default; empty text is a value and replaces it.
    page.pageType = optionalText(row, "page_type").value_or(page.pageType);
    page.personId = optionalNumber(row, "person_id");
    page.relatedPersonId = optionalNumber(row, "related_person_id");
    page.heroPhotoPath = optionalText(row, "hero_photo_path").value_or(page.heroPhotoPath);
    page.generationCount = optionalNumber(row, "generation_count").value_or(page.generationCount);
    page.collagePhotoPathsJson = optionalText(row, "collage_photo_paths_json").value_or(page.collagePhotoPathsJson);
    page.collageTitle = optionalText(row, "collage_title").value_or(page.collageTitle);
    page.collageSubtitle = optionalText(row, "collage_subtitle").value_or(page.collageSubtitle);
    page.collagePhotoLayoutJson = optionalText(row, "collage_photo_layout_json").value_or(page.collagePhotoLayoutJson);
    page.collageLayoutKey = optionalText(row, "collage_layout_key").value_or(page.collageLayoutKey);
    page.collageLayoutSeed = optionalNumber(row, "collage_layout_seed").value_or(page.collageLayoutSeed);
    page.sortOrder = optionalNumber(row, "sort_order").value_or(page.sortOrder);
    page.createdAt = requiredMoment(row, "created_at");
    page.updatedAt = requiredMoment(row, "updated_at");
    return page;
}

SqlRow VeyraBookPage::toMap() const
{
    // Wrapping the optionals in SqlValue keeps their keys in the row even when they are empty.
    return SqlRow{
        {QStringLiteral("id"), SqlValue(id)},
        {QStringLiteral("book_id"), bookId},
        {QStringLiteral("page_type"), pageType},
        {QStringLiteral("person_id"), SqlValue(personId)},
        {QStringLiteral("related_person_id"), SqlValue(relatedPersonId)},
        {QStringLiteral("hero_photo_path"), heroPhotoPath},
        {QStringLiteral("generation_count"), generationCount},
        {QStringLiteral("collage_photo_paths_json"), collagePhotoPathsJson},
        {QStringLiteral("collage_title"), collageTitle},
        {QStringLiteral("collage_subtitle"), collageSubtitle},
        {QStringLiteral("collage_photo_layout_json"), collagePhotoLayoutJson},
        {QStringLiteral("collage_layout_key"), collageLayoutKey},
        {QStringLiteral("collage_layout_seed"), collageLayoutSeed},
        {QStringLiteral("sort_order"), sortOrder},
        {QStringLiteral("created_at"), iso_time::localText(createdAt)},
        {QStringLiteral("updated_at"), iso_time::localText(updatedAt)},
    };
}
