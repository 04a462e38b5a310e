#pragma once

#include "core/rare_text.h"
#include "core/sql/sql_cursor.h"
#include "core/sql/sql_value.h"

class TextPool;

// The catalog record of one photo: a row of photo_catalog_metadata.
//
// The three date-evidence texts and the five inferred-date fields are the record's
// evidence; the catalog save keeps the stored evidence where a new record leaves it
// empty (see PhotoMetadataStore). Everything else is written as the record holds it.
// A plain value; the path is required, every other field starts at its default. The fields
// texts are rare texts (one pointer each, equal texts of a read sharing one string), so that a
// catalog of many records stays small; only the path is a QString of its own.
struct PhotoCatalogMetadata {
    explicit PhotoCatalogMetadata(QString path) : filePath(std::move(path)) {}

    QString filePath;
    QStringList people;
    QStringList tags;
    RareText approximateDate; // the catalog date in the user's own form
    RareText dateStatus;      // "confirmed", "unconfirmed" or ""
    qint64 dateConfirmedAtMilliseconds = 0;
    RareText dateSource; // what set the date, chosen by the screen that set it
    RareText dateTakenEvidence;
    RareText dateCreatedEvidence;
    RareText dateModifiedEvidence;
    RareText inferredDateStart;
    RareText inferredDateEnd;
    qint64 inferredDateConfidence = 0;
    RareText inferredDateEvidenceJson = noInferredEvidence();
    qint64 inferredDateUpdatedAtMilliseconds = 0;
    RareText location;
    RareText description;
    RareText backWriting;
    RareText notes;

    // The inferred evidence of a record without any, "{}", one string shared by all.
    static const RareText &noInferredEvidence();

    // Lenient: a missing or null text reads as "" ("{}" for the inferred evidence), a
    // missing or null integer as 0, and an unreadable people or tags list as empty.
    static PhotoCatalogMetadata fromMap(const SqlRow &row);
    static PhotoCatalogMetadata fromMap(const SqlCursor &row);
    // The same, every text but the path (and every list) shared through the pool with
    // earlier rows' equal ones.
    static PhotoCatalogMetadata fromMap(const SqlCursor &row, TextPool &pool);
    // All nineteen columns; the lists as compact JSON arrays, the texts untrimmed.
    SqlRow toMap() const;

    // The same record with the inferred date left empty: a save of it keeps the inferred
    // date already stored.
    PhotoCatalogMetadata withInferredLeftEmpty() const
    {
        PhotoCatalogMetadata record = *this;
        record.inferredDateStart.clear();
        record.inferredDateEnd.clear();
        record.inferredDateConfidence = 0;
        record.inferredDateEvidenceJson = noInferredEvidence();
        record.inferredDateUpdatedAtMilliseconds = 0;
        return record;
    }

    bool operator==(const PhotoCatalogMetadata &other) const = default;
};
