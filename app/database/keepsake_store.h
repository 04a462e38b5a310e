#pragma once

#include "core/sql/sql_executor.h"
#include "models/antique.h"
#include "models/valuable.h"

// Antiques and valuables with their ordered image and document paths (tables antiques,
// antique_images, antique_documents and the three valuable tables). Each write is one
// transaction over the record row and its child rows. It copies no files and writes no
// database copy, and never touches the person-item links of a record, not even when it
// deletes it. Holds only the executor it runs on; thread-safe as that executor is.
class KeepsakeStore {
public:
    explicit KeepsakeStore(SqlExecutor &db) : m_db(db) {}

    // Dated records first by year text, then title (ASCII case ignored); undated last.
    QList<Antique> getAntiques();
    // The record's id is ignored; returns the new id.
    qint64 insertAntique(const Antique &antique);
    // Throws ArgumentError without an id; returns the record rows changed: 0 when the record
    // no longer exists, and then nothing is written (an editor says it was deleted).
    int updateAntique(const Antique &antique);
    int deleteAntique(qint64 id);

    QList<Valuable> getValuables();
    qint64 insertValuable(const Valuable &valuable);
    int updateValuable(const Valuable &valuable);
    int deleteValuable(qint64 id);

private:
    SqlExecutor &m_db;
};
