#pragma once

#include "core/sql/sql_executor.h"

#include <QStringList>

// Counts and small lookups over the whole catalog that summary pages show (the home
// page's numbers, the photos of a named person). Each read raises when its table is
// missing; callers that show a number decide what a failure reads as. Holds only the
// executor it runs on; thread-safe as that executor is.
class CatalogSummaryStore {
public:
    explicit CatalogSummaryStore(SqlExecutor &db) : m_db(db) {}

    qint64 indexedPhotoCount();
    qint64 familyPeopleCount();
    qint64 documentCount();
    // Faces with a person name other than blank.
    qint64 identifiedFaceCount();
    qint64 lifeEventCount();
    // Life events marked for the Veyra Book.
    qint64 bookReadyLifeEventCount();

    // The distinct non-blank photo paths of faces named with one of the names (spaces
    // around stored names and ASCII letter case ignored), by path without ASCII case.
    QStringList facePhotoPathsForNames(const QStringList &names);

private:
    qint64 count(const char *table, const char *condition = nullptr);

    SqlExecutor &m_db;
};
