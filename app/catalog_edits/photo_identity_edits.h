#pragma once

#include "core/sql/sql_executor.h"

#include <QString>

// The content identity of a photo that has people: its full SHA-256 ("full-sha256:<hex>")
// and size in photo_relocation_identity, so that a moved copy is recognised by its bytes.
// Blocks on the catalog and reads the whole file: call it off the UI thread.
namespace catalog_edits {

// Fingerprints the file and stores its identity, unless a full identity is stored already
// (force: fingerprinted again). A missing file, or one whose size changed while it was
// read, stores nothing.
void ensureLabeledPhotoIdentity(SqlExecutor &db, const QString &path, bool force);

} // namespace catalog_edits
