/*
 * Saves documents to the database, either one row with its people links or one set of field
 * changes across many rows. Both writers build their stores on the executor the transaction hands
 * them, so their writes belong to that transaction. The batch writer passes each record through
 * applyBatchEdit first.
 */
#include "screens/documents/document_edits.h"

#include "core/errors.h"
#include "core/sql/sql_executor.h"
#include "database/document_store.h"
#include "database/person_link_store.h"

namespace documents {

qint64 saveDocumentWithPeople(SqlExecutor &db, const DocumentRecord &document, const QList<qint64> &personIds)
{
    return db.transaction([&](SqlExecutor &txn) {
        DocumentStore store(txn);
        qint64 id = 0;
        // A set id means rewrite that row; otherwise the insert supplies the id that is returned.
        if (document.id) {
            store.updateDocument(document);
            id = *document.id;
        } else {
            id = store.insertDocument(document);
        }
        // Links are keyed by file path, not row id, so a blank path skips them. Trimming is for
        // this test only; the path is passed on unchanged.
        if (!document.filePath.trimmed().isEmpty()) {
            PersonLinkStore(txn).replaceFamilyPeopleForItem(QStringLiteral("document"), document.filePath, personIds);
        }
        return id;
    });
}

// The flags decide, not the values: a flagged field with an empty value overwrites the old one.
DocumentRecord applyBatchEdit(const DocumentRecord &document, const BatchEdit &edit, qint64 nowMilliseconds)
{
    DocumentRecord updated = document;
    if (edit.changeType)
        updated.documentType = edit.documentType;
    if (edit.changeDate)
        updated.documentDate = edit.documentDate;
    if (edit.changePeople)
        updated.people = edit.people;
    if (edit.changeSource)
        updated.source = edit.source;
    if (edit.changeDescription)
        updated.description = edit.description;
    updated.updatedAtMilliseconds = nowMilliseconds;
    return updated;
}

int updateDocumentsInBatch(SqlExecutor &db, const QList<DocumentRecord> &documents, const BatchEdit &edit,
                           qint64 nowMilliseconds)
{
    // All of the batch or none of it.
    return db.transaction([&](SqlExecutor &txn) {
        DocumentStore store(txn);
        int written = 0;
        for (const DocumentRecord &document : documents) {
            store.updateDocument(applyBatchEdit(document, edit, nowMilliseconds));
            ++written;
        }
        return written;
    });
}

QString batchUpdatedMessage(int count)
{
    return count == 1 ? QStringLiteral("Updated 1 document.") : QStringLiteral("Updated %1 documents.").arg(count);
}

QString batchDialogTitle(int count)
{
    // 1 gives "Edit 1 Selected Document"; 0 and 3 take the "s".
    return QStringLiteral("Edit %1 Selected Document%2").arg(count).arg(count == 1 ? QString() : QStringLiteral("s"));
}

} // namespace documents
