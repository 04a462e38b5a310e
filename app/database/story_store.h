#pragma once

#include "core/sql/sql_executor.h"
#include "models/family_person.h"
#include "models/quenmoor_story.h"

#include <QHash>
#include <QList>
#include <QStringList>

#include <optional>

// One supporting file of a story (a row of quenmoor_story_attachments).
struct StoryAttachment {
    std::optional<qint64> id;
    QString path;
    bool isCover = false;

    // Throws FormatError when story_id is not an integer or sort_order is neither an integer nor null.
    static StoryAttachment fromMap(const SqlRow &row);
    bool operator==(const StoryAttachment &) const = default;
};

// The statements of the story tables (quenmoor_stories, quenmoor_story_attachments; see
// OnDemandTables::ensureStoryTables). Person links of stories live in the shared link table
// (PersonLinkStore, item type "story", the id as decimal text). Holds only the executor.
class StoryStore {
public:
    explicit StoryStore(SqlExecutor &db) : m_db(db) {}

    // Gives every story that has only an attachment_path its cover row; returns the rows added.
    int backfillCoverRows();
    // Every story, or those whose texts are LIKE "%search%" (the text as typed: % and _ are
    // wildcards); newest update first, then title without regard to case.
    QList<QuenmoorStory> getStories(const QString &search);
    std::optional<QuenmoorStory> getStory(qint64 id);
    // Cover first, then sort_order, then id.
    QList<StoryAttachment> getAttachments(qint64 storyId);
    // The cover of each story that has attachments, from one query.
    QHash<qint64, StoryAttachment> getCoverAttachments();
    // The tree persons linked to each story (keyed by story id), each list ordered by last,
    // first and middle name without regard to case, from one query.
    QHash<qint64, QList<FamilyPerson>> getLinkedPeopleByStory();
    qint64 insertStory(const SqlRow &row);
    void updateStory(qint64 id, const SqlRow &row);
    // In one transaction: the story's attachment rows replaced by paths (in order, cover
    // marked) and its attachment_path set to the cover ('' without one).
    void replaceAttachments(qint64 storyId, const QStringList &paths, const QString &cover);
    void deleteStoryRows(qint64 storyId);

private:
    SqlExecutor &m_db;
};
