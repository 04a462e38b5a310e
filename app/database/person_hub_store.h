#pragma once

#include "core/sql/sql_executor.h"
#include "models/quenmoor_story.h"

#include <QSet>

#include <functional>
#include <optional>

// One video of the video catalog with the names of the people on it, as stored.
struct VideoPeopleRow {
    QString filePath;
    QString peopleJson;
};

// The text a photo's catalog row holds for matching a life event against it.
struct PhotoEventCatalogRow {
    QString filePath;
    std::optional<QString> approximateDate; // none when the column is NULL
    QString location;
    QString description;
    QString backWriting;
    QString notes;
    QString tagsJson;
};

// The reads of a person's page that cross other areas' tables: the people lists of photo
// catalog records, the people of the video catalog and the family stories. The video and
// story tables are created by their own pages, not by the schema; while one is missing it
// reads as a table without rows. Holds only the executor; thread-safe as it is.
class PersonHubStore {
public:
    explicit PersonHubStore(SqlExecutor &db) : m_db(db) {}

    // Every photo catalog record's path and people_json, in table order.
    void readPhotoPeople(const std::function<void(const QString &path, const QString &peopleJson)> &reader);
    // The photo path, crop path and person name of every confirmed face with a name, in
    // the order of getConfirmedFaces (name without ASCII case, photo path, face index).
    void readConfirmedFaces(
        const std::function<void(const QString &photo, const QString &thumbnail, const QString &name)> &reader);
    // Every row of video_catalog_metadata (path and people_json); empty without the table.
    QList<VideoPeopleRow> getVideoPeople();
    // Every story, most recently updated first, then by title; empty without the table.
    QList<QuenmoorStory> getStories();
    // The catalog rows of the given photo paths (exact path text); rows with an empty
    // path are left out. The whole table is read once.
    QList<PhotoEventCatalogRow> getPhotoEventRows(const QSet<QString> &paths);

private:
    SqlExecutor &m_db;
};
