/*
 * Turns the story editor's values into rows of three kinds: the story, its attachments and its
 * person links. Paths, cover and people are settled before the transaction opens, so it holds
 * little more than writes. The story row comes first because the other two kinds are keyed by its
 * id.
 */
#include "catalog_edits/story_edits.h"

#include "core/clock.h"
#include "core/sql/sql_executor.h"
#include "database/on_demand_tables.h"
#include "database/person_link_store.h"
#include "database/story_store.h"

#include <algorithm>

namespace catalog_edits {

QStringList cleanStoryAttachmentPaths(const QStringList &paths)
{
    QStringList cleaned;
    for (const QString &path : paths) {
        const QString trimmed = path.trimmed();
        // The comparison is exact: " a.jpg", "", "a.jpg", "A.jpg" gives "a.jpg", "A.jpg".
        if (!trimmed.isEmpty() && !cleaned.contains(trimmed))
            cleaned.append(trimmed);
    }
    return cleaned;
}

QString chooseStoryCover(const QStringList &cleaned, const QString &coverPath)
{
    if (cleaned.contains(coverPath))
        return coverPath;
    return cleaned.isEmpty() ? QString() : cleaned.first();
}

qint64 saveStory(SqlExecutor &db, const QuenmoorStory &story, const QStringList &attachmentPaths,
                 const QString &coverPath, const QSet<qint64> &personIds)
{
    const QStringList cleaned = cleanStoryAttachmentPaths(attachmentPaths);
    const QString cover = chooseStoryCover(cleaned, coverPath);
    QList<qint64> people(personIds.begin(), personIds.end());
    // A QSet has no fixed order; sorting makes the links go in by ascending person id.
    std::sort(people.begin(), people.end());
    return db.transaction([&](SqlExecutor &txn) {
        OnDemandTables::ensureStoryTables(txn);
        // Read once, so a new story has equal creation and update times.
        const qint64 now = Clock::milliseconds();
        SqlRow row = story.toMap();
        row.insert(QStringLiteral("updated_at_milliseconds"), now);
        StoryStore store(txn);
        qint64 id = 0;
        if (!story.id) {
            // Set for new stories only; an update passes on the creation time already in the row.
            row.insert(QStringLiteral("created_at_milliseconds"), now);
            id = store.insertStory(row);
        } else {
            id = *story.id;
            store.updateStory(id, row);
        }
        store.replaceAttachments(id, cleaned, cover);
        PersonLinkStore(txn).replaceFamilyPeopleForItem(QStringLiteral("story"), QString::number(id), people);
        return id;
    });
}

void deleteStory(SqlExecutor &db, qint64 storyId)
{
    db.transaction([&](SqlExecutor &txn) {
        OnDemandTables::ensureStoryTables(txn);
        StoryStore(txn).deleteStoryRows(storyId);
        PersonLinkStore links(txn);
        // Must be the same decimal text saveStory links under, or the links would not be found.
        const QString key = QString::number(storyId);
        for (qint64 personId : links.getFamilyPersonIdsForItem(key))
            links.unlinkFamilyPersonFromItem(personId, QStringLiteral("story"), key);
    });
}

} // namespace catalog_edits
