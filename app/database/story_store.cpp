/*
 * Turns rows of the two story tables into stories and attachments, and writes them back. A story's
 * cover is held twice: as attachment_path in its own row and as the attachment row marked
 * is_cover. replaceAttachments writes both together, while backfillCoverRows derives the second
 * from the first. The read methods leave all sorting to SQL and keep the row order in the lists
 * they build.
 */
#include "database/story_store.h"

#include "core/errors.h"

// The two type checks come before anything is filled in, so a bad row throws and yields no
// half-built attachment. story_id and sort_order are checked but not kept: the caller already
// knows the story, and the order lives in the list position.
StoryAttachment StoryAttachment::fromMap(const SqlRow &row)
{
    const SqlValue storyId = row.value(QStringLiteral("story_id"));
    if (storyId.type() != SqlValue::Type::Integer)
        throw FormatError(QStringLiteral("story_id: an integer is required"));
    const SqlValue sortOrder = row.value(QStringLiteral("sort_order"));
    if (!sortOrder.isNull() && sortOrder.type() != SqlValue::Type::Integer)
        throw FormatError(QStringLiteral("sort_order: an integer is required"));
    StoryAttachment attachment;
    // A null id leaves the optional empty instead of turning into 0.
    const SqlValue id = row.value(QStringLiteral("id"));
    if (!id.isNull())
        attachment.id = id.integer();
    attachment.path = row.text(QStringLiteral("path"));
    // Exactly 1 marks a cover; another number, such as 2, reads as false.
    attachment.isCover = row.integer(QStringLiteral("is_cover")) == 1;
    return attachment;
}

// NOT EXISTS leaves out a story that has at least one attachment row, cover or not, so running
// this again adds nothing for stories already filled. A null attachment_path fails the TRIM
// comparison and is left out too.
int StoryStore::backfillCoverRows()
{
    int added = 0;
    const SqlRows rows = m_db.rawQuery(
        QStringLiteral("SELECT s.id, s.attachment_path FROM quenmoor_stories s WHERE TRIM(s.attachment_path) <> '' "
                       "AND NOT EXISTS (SELECT 1 FROM quenmoor_story_attachments a WHERE a.story_id = s.id)"));
    for (const SqlRow &row : rows) {
        // SQLite's TRIM strips only spaces, while trimmed() strips tabs and line breaks as well. A
        // path holding just a tab passes the query and is dropped here.
        const QString path = row.text(QStringLiteral("attachment_path")).trimmed();
        if (path.isEmpty())
            continue;
        m_db.rawInsert(QStringLiteral("INSERT INTO quenmoor_story_attachments (story_id, path, is_cover, sort_order) "
                                      "VALUES (?, ?, 1, 0)"),
                       {row.integer(QStringLiteral("id")), path});
        ++added;
    }
    return added;
}

QList<QuenmoorStory> StoryStore::getStories(const QString &search)
{
    const QString text = search.trimmed();
    // Both branches share this order, so a search lists its hits in the same sequence as the full
    // list.
    const QString order = QStringLiteral(" ORDER BY updated_at_milliseconds DESC, title COLLATE NOCASE ASC");
    SqlRows rows;
    if (text.isEmpty()) {
        rows = m_db.rawQuery(QStringLiteral("SELECT * FROM quenmoor_stories") + order);
    } else {
        // "oak" becomes "%oak%", bound once for each of the six columns. SQLite's LIKE ignores
        // case for ASCII letters only.
        const QString pattern = QLatin1Char('%') + text + QLatin1Char('%');
        rows = m_db.rawQuery(QStringLiteral(
                                 "SELECT * FROM quenmoor_stories WHERE title LIKE ? OR story_text LIKE ? "
                                 "OR date_text LIKE ? OR place LIKE ? OR author_source LIKE ? OR notes LIKE ?")
                                 + order,
                             {pattern, pattern, pattern, pattern, pattern, pattern});
    }
    QList<QuenmoorStory> stories;
    stories.reserve(rows.size());
    for (const SqlRow &row : rows)
        stories.append(QuenmoorStory::fromMap(row));
    return stories;
}

// A row that StoryAttachment::fromMap refuses throws out of the loop, so the caller gets no
// shortened list.
QList<StoryAttachment> StoryStore::getAttachments(qint64 storyId)
{
    QList<StoryAttachment> attachments;
    for (const SqlRow &row : m_db.rawQuery(QStringLiteral("SELECT * FROM quenmoor_story_attachments WHERE story_id = ? "
                                                          "ORDER BY is_cover DESC, sort_order ASC, id ASC"),
                                           {storyId}))
        attachments.append(StoryAttachment::fromMap(row));
    return attachments;
}

QHash<qint64, StoryAttachment> StoryStore::getCoverAttachments()
{
    QHash<qint64, StoryAttachment> covers;
    // Rows in the order getAttachments gives them, so the first row of a story is its cover.
    for (const SqlRow &row :
         m_db.rawQuery(QStringLiteral("SELECT * FROM quenmoor_story_attachments "
                                      "ORDER BY story_id, is_cover DESC, sort_order ASC, id ASC"))) {
        const qint64 storyId = row.integer(QStringLiteral("story_id"));
        // Later rows of the same story are passed over. A story with no row marked is_cover still
        // gets an entry: its row with the lowest sort_order, then the lowest id.
        if (!covers.contains(storyId))
            covers.insert(storyId, StoryAttachment::fromMap(row));
    }
    return covers;
}

QHash<qint64, QList<FamilyPerson>> StoryStore::getLinkedPeopleByStory()
{
    QHash<qint64, QList<FamilyPerson>> people;
    // DISTINCT folds repeated links between one person and one story into a single row. The names
    // are sorted across all stories at once, and appending in that order leaves each story's list
    // sorted.
    const SqlRows rows = m_db.rawQuery(QStringLiteral(
        "SELECT DISTINCT l.item_key AS story_key, p.* FROM family_people p "
        "JOIN family_person_links l ON l.person_id = p.id WHERE l.item_type = 'story' "
        "ORDER BY p.last_name COLLATE NOCASE, p.first_name COLLATE NOCASE, p.middle_name COLLATE NOCASE"));
    for (const SqlRow &row : rows) {
        bool ok = false;
        // Link keys are text, so "12" lands under story 12, while a key such as "12a" fails to
        // convert and its row is skipped.
        const qint64 storyId = row.text(QStringLiteral("story_key")).toLongLong(&ok);
        if (ok)
            people[storyId].append(FamilyPerson::fromMap(row));
    }
    return people;
}

qint64 StoryStore::insertStory(const SqlRow &row)
{
    return m_db.insert(QStringLiteral("quenmoor_stories"), row);
}

// Only the columns present in the row are written. An id that no story has changes nothing and is
// not reported.
void StoryStore::updateStory(qint64 id, const SqlRow &row)
{
    m_db.update(QStringLiteral("quenmoor_stories"), row, QStringLiteral("id = ?"), {id});
}

void StoryStore::replaceAttachments(qint64 storyId, const QStringList &paths, const QString &cover)
{
    m_db.transaction([&](SqlExecutor &txn) {
        txn.rawDelete(QStringLiteral("DELETE FROM quenmoor_story_attachments WHERE story_id = ?"), {storyId});
        for (qsizetype i = 0; i < paths.size(); ++i)
            txn.rawInsert(QStringLiteral(
                              "INSERT INTO quenmoor_story_attachments (story_id, path, is_cover, sort_order) "
                              "VALUES (?, ?, ?, ?)"),
                          {storyId, paths[i], paths[i] == cover ? 1 : 0, qint64(i)});
        // The cover is stored as given, even when it equals none of the paths and so marked no row
        // above.
        txn.rawUpdate(QStringLiteral("UPDATE quenmoor_stories SET attachment_path = ? WHERE id = ?"), {cover, storyId});
    });
}

// Attachment rows go before their story, so none is left pointing at a story already removed.
// Person links are not touched.
void StoryStore::deleteStoryRows(qint64 storyId)
{
    m_db.rawDelete(QStringLiteral("DELETE FROM quenmoor_story_attachments WHERE story_id = ?"), {storyId});
    m_db.rawDelete(QStringLiteral("DELETE FROM quenmoor_stories WHERE id = ?"), {storyId});
}

std::optional<QuenmoorStory> StoryStore::getStory(qint64 id)
{
    const SqlRows rows = m_db.rawQuery(QStringLiteral("SELECT * FROM quenmoor_stories WHERE id = ?"), {id});
    if (rows.isEmpty())
        return std::nullopt;
    return QuenmoorStory::fromMap(rows.first());
}
