/*
 * Saves documents one at a time with their linked people, or many at once from a batch edit. The
 * batch path first builds each new record in memory with applyDocumentBatchEdit and then writes
 * it, with all writes in one transaction.
 */
#include "catalog_edits/document_edits.h"

#include "core/sql/sql_executor.h"
#include "database/document_store.h"
#include "database/person_link_store.h"

namespace catalog_edits {

qint64 saveDocumentWithPeople(SqlExecutor &db, const DocumentRecord &document, const QList<qint64> &personIds)
{
    return db.transaction([&](SqlExecutor &txn) {
        DocumentStore store(txn);
        qint64 id = 0;
        if (document.id) {
            store.updateDocument(document);
            id = *document.id;
        } else {
            id = store.insertDocument(document);
        }
        // A path of blanks counts as no path. Otherwise the given persons replace the earlier
        // links of this path, so personIds must be the full list and not just the additions.
        if (!document.filePath.trimmed().isEmpty()) {
            PersonLinkStore(txn).replaceFamilyPeopleForItem(QStringLiteral("document"), document.filePath, personIds);
        }
        return id;
    });
}

// Touches no database: it works on a copy, and fields whose switch is off keep the document's own
// values. The change time is set even when no switch is on.
DocumentRecord applyDocumentBatchEdit(const DocumentRecord &document, const DocumentBatchEdit &edit,
                                      qint64 nowMilliseconds)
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

int updateDocumentsInBatch(SqlExecutor &db, const QList<DocumentRecord> &documents, const DocumentBatchEdit &edit,
                           qint64 nowMilliseconds)
{
    return db.transaction([&](SqlExecutor &txn) {
        DocumentStore store(txn);
        int written = 0;
        for (const DocumentRecord &document : documents) {
            // The same nowMilliseconds goes into each record, so the whole batch carries one
            // change time.
            store.updateDocument(applyDocumentBatchEdit(document, edit, nowMilliseconds));
            ++written;
        }
        return written;
    });
}

} // namespace catalog_edits
