#pragma once

#include "database/story_store.h"
#include "models/family_person.h"
#include "models/quenmoor_story.h"

#include <QHash>
#include <QList>

#include <mutex>
#include <optional>

class SqlExecutor;

// The reads of family stories: the story tables (made on demand) and the stories' person
// links; saving and deleting a story are catalog edits. The tables are checked, and stories
// that have only an attachment path get their cover row, once per catalog connection,
// before the first read that touches them. Blocking; call it off the UI thread. Errors
// reach the caller.
class StoryRepository {
public:
    // Bound to the shared catalog.
    static StoryRepository &instance();
    explicit StoryRepository(SqlExecutor &db);

    void ensureReady();
    QList<QuenmoorStory> getStories(const QString &search = {});
    std::optional<QuenmoorStory> getStory(qint64 id);
    QList<StoryAttachment> getAttachments(qint64 storyId);
    // Nothing without attachments; else the marked cover, else the first attachment.
    std::optional<StoryAttachment> getCoverAttachment(qint64 storyId);
    QList<qint64> getPersonIds(qint64 storyId);

    // What the Stories page shows per story, read in three queries for the whole list.
    struct Listing {
        QList<QuenmoorStory> stories;
        QHash<qint64, StoryAttachment> covers;
        QHash<qint64, QList<FamilyPerson>> people;
    };
    Listing loadListing(const QString &search);

    // The catalog the repository reads; the story edits write to it.
    SqlExecutor &catalog() const { return m_db; }

private:
    SqlExecutor &m_db;
    std::mutex m_mutex;
    const void *m_readyFor = nullptr;
};
