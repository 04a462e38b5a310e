/*
 * Converts a catalogued document to and from its row, column by column. The two methods mirror
 * each other and spell the column names separately, so a renamed or added column has to be changed
 * in both.
 */
#include "models/document_record.h"

#include "models/record_reading.h"

DocumentRecord DocumentRecord::fromMap(const SqlRow &row)
{
    DocumentRecord document;
    // The id goes through the shared record helpers in both directions, so it is handled as in the
    // other record types.
    document.id = record::optionalId(row);
    document.title = row.text(u"title");
    document.documentDate = row.text(u"document_date");
    document.documentType = row.text(u"document_type");
    document.people = row.text(u"people");
    document.description = row.text(u"description");
    document.source = row.text(u"source");
    document.filePath = row.text(u"file_path");
    // Both times are carried as stored; neither method stamps the current time.
    document.createdAtMilliseconds = row.integer(u"created_at_milliseconds");
    document.updatedAtMilliseconds = row.integer(u"updated_at_milliseconds");
    return document;
}

SqlRow DocumentRecord::toMap() const
{
    SqlRow row;
    record::putId(row, id);
    row.insert(QStringLiteral("title"), title);
    row.insert(QStringLiteral("document_date"), documentDate);
    row.insert(QStringLiteral("document_type"), documentType);
    row.insert(QStringLiteral("people"), people);
    row.insert(QStringLiteral("description"), description);
    row.insert(QStringLiteral("source"), source);
    row.insert(QStringLiteral("file_path"), filePath);
    row.insert(QStringLiteral("created_at_milliseconds"), createdAtMilliseconds);
    row.insert(QStringLiteral("updated_at_milliseconds"), updatedAtMilliseconds);
    return row;
}
