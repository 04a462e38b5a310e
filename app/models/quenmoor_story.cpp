/*
 * Maps family stories to and from database rows. Reading takes the id along with the other
 * columns, while writing leaves it out, so code that updates a story has to select the row by id
 * itself.
 */
#include "models/quenmoor_story.h"

QuenmoorStory QuenmoorStory::fromMap(const SqlRow &row)
{
    QuenmoorStory story;
    story.id = row.integer(u"id");
    story.title = row.text(u"title");
    story.storyText = row.text(u"story_text");
    story.dateText = row.text(u"date_text");
    story.place = row.text(u"place");
    story.authorSource = row.text(u"author_source");
    story.notes = row.text(u"notes");
    story.attachmentPath = row.text(u"attachment_path");
    story.createdAtMilliseconds = row.integer(u"created_at_milliseconds");
    story.updatedAtMilliseconds = row.integer(u"updated_at_milliseconds");
    return story;
}

SqlRow QuenmoorStory::toMap() const
{
    // Trimming happens on writing, not in fromMap: a title of " Harvest " is stored as "Harvest",
    // so the saved struct can differ from the one read back.
    return SqlRow{
        {QStringLiteral("title"), title.trimmed()},
        {QStringLiteral("story_text"), storyText.trimmed()},
        {QStringLiteral("date_text"), dateText.trimmed()},
        {QStringLiteral("place"), place.trimmed()},
        {QStringLiteral("author_source"), authorSource.trimmed()},
        {QStringLiteral("notes"), notes.trimmed()},
        {QStringLiteral("attachment_path"), attachmentPath.trimmed()},
        {QStringLiteral("created_at_milliseconds"), createdAtMilliseconds},
        {QStringLiteral("updated_at_milliseconds"), updatedAtMilliseconds},
    };
}
