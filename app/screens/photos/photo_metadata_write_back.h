#pragma once

#include "models/cofra_photo.h"
#include "models/photo_catalog_metadata.h"
#include "screens/photos/photo_library_types.h"
#include "services/photo_metadata/photo_metadata.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// Writing the catalog's people, tags, location and description back into the photo files
// themselves after a bulk edit, and proving every write by reading the file again. The
// catalog is never changed here; the writer keeps a backup of each file it touches.
namespace photo_write_back {

// What did not come back as it was written, as field names in this order: "Description",
// "Tags / keywords", "People", "Location". People are checked as their "Person: <name>"
// keywords, tags and people ignoring letter case, description and location exactly.
QStringList verificationFailures(const PhotoCatalogMetadata &written, const PhotoMetadata &readBack);

// The photos to write, in the given order, each with its whole stored record: those that
// are supported files and whose record (in catalog) has portable data.
struct Batch {
    QList<CofraPhoto> photos;
    PhotoCatalogByPath records;

    bool isEmpty() const { return photos.isEmpty(); }
};
Batch portableBatch(const QList<CofraPhoto> &photos, const PhotoCatalogByPath &catalog);

struct Outcome {
    int written = 0; // photos that were attempted
    int verified = 0;
    int problems = 0;
};

// Writes, reads back and verifies each photo of the batch, in order; a write without a
// confirmed backup is a problem too. One ExifTool process serves the whole run. Failures
// are counted, never thrown. Blocks: call it off the UI thread.
Outcome writeAndVerify(const Batch &batch);

struct Report {
    QString text;
    int milliseconds = 4000;
};
// The message for the outcome; none when nothing was attempted.
std::optional<Report> report(const Outcome &outcome);

} // namespace photo_write_back
