#pragma once

#include "core/sql/sql_value.h"

#include <optional>

// A family story (table quenmoor_stories, kept by the story repository of the documents
// and stories pages, which adds the id and the times it decides).
struct QuenmoorStory {
    std::optional<qint64> id; // absent for a story not yet saved
    QString title;
    QString storyText;
    QString dateText; // free text
    QString place;
    QString authorSource;
    QString notes;
    QString attachmentPath; // the story's cover file; empty when none
    qint64 createdAtMilliseconds = 0;
    qint64 updatedAtMilliseconds = 0;

    // Lenient: the id and the times read as integers, 0 when missing or unreadable, so a
    // story read from a row always has an id.
    static QuenmoorStory fromMap(const SqlRow &row);
    // The nine columns without the id, texts trimmed; used for both insert and update.
    SqlRow toMap() const;

    bool operator==(const QuenmoorStory &) const = default;
};
