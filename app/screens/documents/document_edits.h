#pragma once

#include "models/document_record.h"

#include <QList>
#include <QString>

class SqlExecutor;

// The user-level writes of the Documents page, each one function. The catalog executor is
// the caller's (the shared catalog, or a test's).
namespace documents {

// Saves the editor's record and the tree persons linked to its path in one transaction:
// inserts the row when the record has no id, else rewrites it; then replaces the links of
// item type "document" keyed by the file path (skipped for a record without a path, which
// has no key). Returns the row's id; nothing is written when it throws.
qint64 saveDocumentWithPeople(SqlExecutor &db, const DocumentRecord &document, const QList<qint64> &personIds);

// The batch edit's answer: each switch on writes its value, an empty one included.
struct BatchEdit {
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
DocumentRecord applyBatchEdit(const DocumentRecord &document, const BatchEdit &edit, qint64 nowMilliseconds);
// Rewrites each document in turn, one write each; the first failure stops the run and
// throws (the documents before it stay updated). Returns the number written.
int updateDocumentsInBatch(SqlExecutor &db, const QList<DocumentRecord> &documents, const BatchEdit &edit,
                           qint64 nowMilliseconds);
// "Updated 1 document." / "Updated <n> documents."
QString batchUpdatedMessage(int count);
// "Edit 1 Selected Document" / "Edit <n> Selected Documents"
QString batchDialogTitle(int count);

} // namespace documents
