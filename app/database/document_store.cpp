/*
 * Maps document records to rows of one table and back, one statement per call and no transaction
 * of its own. Both writers send the record's map without its id, so an insert gets a new key and
 * an update can't renumber a row.
 */
#include "database/document_store.h"

#include "core/errors.h"
#include "database/database_helper.h"

DocumentStore DatabaseHelper::documents()
{
    return DocumentStore(*this);
}

namespace {

const QString kDocuments = QStringLiteral("documents");

SqlRow rowWithoutId(const DocumentRecord &document)
{
    SqlRow row = document.toMap();
    row.remove(u"id");
    return row;
}

} // namespace

QList<DocumentRecord> DocumentStore::getDocuments()
{
    SqlQueryOptions options;
    options.orderBy = QStringLiteral("title COLLATE NOCASE, id DESC");
    QList<DocumentRecord> documents;
    for (const SqlRow &row : m_db.query(kDocuments, options))
        documents.append(DocumentRecord::fromMap(row));
    return documents;
}

qint64 DocumentStore::insertDocument(const DocumentRecord &document)
{
    return m_db.insert(kDocuments, rowWithoutId(document));
}

int DocumentStore::updateDocument(const DocumentRecord &document)
{
    // Checked first because the id is dereferenced for the WHERE clause below. An id that matches
    // no row isn't an error: the update then returns 0.
    if (!document.id)
        throw ArgumentError(QStringLiteral("A document ID is required."));
    return m_db.update(kDocuments, rowWithoutId(document), QStringLiteral("id = ?"), {*document.id});
}

int DocumentStore::deleteDocument(qint64 id)
{
    return m_db.deleteRows(kDocuments, QStringLiteral("id = ?"), {id});
}

bool DocumentStore::hasDocumentAtPath(const QString &path)
{
    return m_db.scalar(QStringLiteral("SELECT COUNT(*) FROM documents WHERE file_path = ?"), {path}).integer() > 0;
}
