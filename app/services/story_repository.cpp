/*
 * Serves reads of family stories by building a short-lived store over one shared executor for each
 * call. Reads of the story tables pass through ensureReady first, which prepares those tables once
 * per connection under a mutex; the queries themselves run after that lock is released. The
 * person-id read goes straight to the link store.
 */
#include "services/story_repository.h"

#include "database/database_helper.h"
#include "database/on_demand_tables.h"
#include "database/person_link_store.h"

StoryRepository &StoryRepository::instance()
{
    static StoryRepository repository(DatabaseHelper::instance());
    return repository;
}

StoryRepository::StoryRepository(SqlExecutor &db) : m_db(db) {}

void StoryRepository::ensureReady()
{
    // A new connection (another catalog file) is checked again.
    const void *connection = &m_db;
    // The helper object stays the same while the catalog behind it can change, so the address of
    // its current database is what identifies the connection.
    if (auto *helper = dynamic_cast<DatabaseHelper *>(&m_db))
        connection = &helper->database();
    std::lock_guard lock(m_mutex);
    if (m_readyFor == connection)
        return;
    OnDemandTables::ensureStoryTables(m_db);
    StoryStore(m_db).backfillCoverRows();
    // Recorded last: if either step above throws, the old value stays and the next read tries the
    // preparation again.
    m_readyFor = connection;
}

QList<QuenmoorStory> StoryRepository::getStories(const QString &search)
{
    ensureReady();
    return StoryStore(m_db).getStories(search);
}

std::optional<QuenmoorStory> StoryRepository::getStory(qint64 id)
{
    ensureReady();
    return StoryStore(m_db).getStory(id);
}

QList<StoryAttachment> StoryRepository::getAttachments(qint64 storyId)
{
    ensureReady();
    return StoryStore(m_db).getAttachments(storyId);
}

std::optional<StoryAttachment> StoryRepository::getCoverAttachment(qint64 storyId)
{
    const QList<StoryAttachment> attachments = getAttachments(storyId);
    if (attachments.isEmpty())
        return std::nullopt;
    for (const StoryAttachment &a : attachments)
        if (a.isCover)
            return a;
    return attachments.first();
}

QList<qint64> StoryRepository::getPersonIds(qint64 storyId)
{
    return PersonLinkStore(m_db).getFamilyPersonIdsForItem(QString::number(storyId));
}

StoryRepository::Listing StoryRepository::loadListing(const QString &search)
{
    ensureReady();
    Listing listing;
    StoryStore store(m_db);
    listing.stories = store.getStories(search);
    const QHash<qint64, StoryAttachment> covers = store.getCoverAttachments();
    const QHash<qint64, QList<FamilyPerson>> people = store.getLinkedPeopleByStory();
    // Covers and people are read without the search text, so only the entries of listed stories
    // are copied. A story without them gets no key in the map.
    for (const QuenmoorStory &story : listing.stories) {
        if (!story.id)
            continue;
        if (covers.contains(*story.id))
            listing.covers.insert(*story.id, covers.value(*story.id));
        if (people.contains(*story.id))
            listing.people.insert(*story.id, people.value(*story.id));
    }
    return listing;
}
