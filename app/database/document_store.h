#pragma once

#include "core/sql/sql_executor.h"
#include "models/document_record.h"

// The document catalog (table documents): files left where they are, one row each. Each
// operation is one statement; deleting removes the row, never the file. Holds only the
// executor it runs on; thread-safe as that executor is.
class DocumentStore {
public:
    explicit DocumentStore(SqlExecutor &db) : m_db(db) {}

    // Ordered by title (ASCII case ignored), then newest row first.
    QList<DocumentRecord> getDocuments();
    // Returns the new id; the record's id is ignored.
    qint64 insertDocument(const DocumentRecord &document);
    // Throws ArgumentError without an id; returns the rows changed.
    int updateDocument(const DocumentRecord &document);
    int deleteDocument(qint64 id);
    // Whether any catalogued document lives at the path.
    bool hasDocumentAtPath(const QString &path);

private:
    SqlExecutor &m_db;
};
