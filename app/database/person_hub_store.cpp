/*
 * Reads the catalog for views of people: photo and video people lists, confirmed faces, stories
 * and the texts of photo records. Photo lists and faces are handed to a callback row by row, so a
 * large catalog is never held here as a whole; the other reads return lists. Tables made on demand
 * are tested for first, and a missing one gives an empty list.
 */
#include "database/person_hub_store.h"

#include <QSet>

void PersonHubStore::readPhotoPeople(const std::function<void(const QString &path, const QString &peopleJson)> &reader)
{
    m_db.readRows(QStringLiteral("SELECT file_path, people_json FROM photo_catalog_metadata"), {},
                  [&](const SqlCursor &row) { reader(row.text(0), row.text(1)); });
}

// The name test drops null names too, as a comparison with null is not true. Sorting by name
// brings a person's faces together, ignoring ASCII case.
void PersonHubStore::readConfirmedFaces(
    const std::function<void(const QString &photo, const QString &thumbnail, const QString &name)> &reader)
{
    m_db.readRows(QStringLiteral("SELECT photo_file_path, thumbnail_path, person_name FROM photo_faces "
                                 "WHERE confirmed = 1 AND person_name <> '' "
                                 "ORDER BY person_name COLLATE NOCASE, photo_file_path, face_index"),
                  {}, [&](const SqlCursor &row) { reader(row.text(0), row.text(1), row.text(2)); });
}

QList<VideoPeopleRow> PersonHubStore::getVideoPeople()
{
    QList<VideoPeopleRow> rows;
    if (!m_db.tableExists(QStringLiteral("video_catalog_metadata")))
        return rows;
    m_db.readRows(QStringLiteral("SELECT file_path, people_json FROM video_catalog_metadata"), {},
                  [&](const SqlCursor &row) {
                      // A null list is passed on as an empty JSON list, so callers can parse each
                      // row the same way.
                      rows.append({row.text(0), row.value(1).isNull() ? QStringLiteral("[]") : row.text(1)});
                  });
    return rows;
}

QList<QuenmoorStory> PersonHubStore::getStories()
{
    QList<QuenmoorStory> stories;
    if (!m_db.tableExists(QStringLiteral("quenmoor_stories")))
        return stories;
    // Most recently updated stories come first; equal times are ordered by title.
    const SqlRows rows = m_db.rawQuery(
        QStringLiteral("SELECT * FROM quenmoor_stories ORDER BY updated_at_milliseconds DESC, title COLLATE NOCASE"));
    stories.reserve(rows.size());
    for (const SqlRow &row : rows)
        stories.append(QuenmoorStory::fromMap(row));
    return stories;
}

// Reads the whole table once and filters in memory, so the number of paths is not bound by
// SQLite's limit on statement arguments. Paths must match the stored text exactly, one without a
// record gives no row, and the result does not follow the set's order.
QList<PhotoEventCatalogRow> PersonHubStore::getPhotoEventRows(const QSet<QString> &paths)
{
    QList<PhotoEventCatalogRow> rows;
    if (paths.isEmpty())
        return rows;
    m_db.readRows(QStringLiteral("SELECT file_path, approximate_date, location, description, back_writing, notes, "
                                 "tags_json FROM photo_catalog_metadata"),
                  {}, [&](const SqlCursor &row) {
                      QString path = row.text(0);
                      if (path.isEmpty() || !paths.contains(path))
                          return;
                      PhotoEventCatalogRow out;
                      out.filePath = std::move(path);
                      // A null date leaves the field at its initial value.
                      if (!row.value(1).isNull())
                          out.approximateDate = row.text(1);
                      out.location = row.text(2);
                      out.description = row.text(3);
                      out.backWriting = row.text(4);
                      out.notes = row.text(5);
                      out.tagsJson = row.text(6);
                      rows.append(std::move(out));
                  });
    return rows;
}
