#pragma once

#include "models/photo_catalog_metadata.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <span>

// The columns of a photo's catalog record that a user edits, each declared once with the
// field label the sync journal records for it and whether a change of it is written back
// into the photo file. The edits journal and write back from this list, so no edit can
// forget either; a new editable column is declared here.
namespace catalog_edits {

struct PhotoRecordColumn {
    const char *column;       // in photo_catalog_metadata
    const char *journalLabel; // the changed-field name the sync journal records
    bool portable;            // a change of it is written into the photo file
    bool list;                // a JSON list, compared exactly and in order; texts compare trimmed
};

// In the order the changed fields are listed.
std::span<const PhotoRecordColumn> photoRecordColumns();

// The label journalled when there was no stored record to compare with.
QString wholeRecordLabel(); // "Photo details"

// The labels of the columns in which record differs from stored, in declaration order;
// wholeRecordLabel() alone without a stored record; empty when nothing differs.
QStringList changedFields(const std::optional<PhotoCatalogMetadata> &stored, const PhotoCatalogMetadata &record);

// Whether a change of the field with this label is written into the photo file.
bool isPortableField(const QString &label);
bool anyPortable(const QStringList &labels);

} // namespace catalog_edits
