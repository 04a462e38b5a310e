#pragma once

#include "models/document_record.h"

#include <QList>
#include <QString>

class SqlExecutor;

// The user-level changes of documents, each one transaction. The catalog executor is the
// caller's (the shared catalog, or a test's).
namespace catalog_edits {

// Saves the editor's record and the tree persons linked to its path in one transaction:
// inserts the row when the record has no id, else rewrites it; then replaces the links of
// item type "document" keyed by the file path (skipped for a record without a path, which
// has no key). Returns the row's id; nothing is written when it throws.
qint64 saveDocumentWithPeople(SqlExecutor &db, const DocumentRecord &document, const QList<qint64> &personIds);

// The batch edit's answer: each switch on writes its value, an empty one included.
struct DocumentBatchEdit {
    bool changeType = false;
    QString documentType = QStringLiteral("Other");
    bool changeDate = false;
    QString documentDate;
    bool changePeople = false;
    QString people;
    bool changeSource = false;
    QString source;
    bool changeDescription = false;
    QString description;

    bool anyChange() const { return changeType || changeDate || changePeople || changeSource || changeDescription; }
};

// The record a batch edit writes for one document.
DocumentRecord applyDocumentBatchEdit(const DocumentRecord &document, const DocumentBatchEdit &edit,
                                      qint64 nowMilliseconds);
// Rewrites every document in one transaction: a failure throws and leaves all of them as
// they were. Returns the number written.
int updateDocumentsInBatch(SqlExecutor &db, const QList<DocumentRecord> &documents, const DocumentBatchEdit &edit,
                           qint64 nowMilliseconds);

} // namespace catalog_edits
