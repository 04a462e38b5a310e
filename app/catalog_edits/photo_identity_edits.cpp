/*
 * Computes the SHA-256 of a whole photo file and stores it with the file's size. The size is taken
 * before the read and compared afterwards, and only a match is saved.
 */
#include "catalog_edits/photo_identity_edits.h"

#include "core/file_digest.h"
#include "database/photo_relocation_store.h"

#include <QFileInfo>

namespace catalog_edits {

void ensureLabeledPhotoIdentity(SqlExecutor &db, const QString &path, bool force)
{
    QFileInfo info(path);
    if (!info.exists())
        return;
    PhotoRelocationStore store(db);
    // Must run before the lookup, which needs the table.
    store.ensurePhotoRelocationIdentityTable();
    if (!force) {
        const std::optional<SqlRow> row = store.getPhotoRelocationIdentity(path);
        // A stored value without the full-hash prefix does not count, so that file is read again.
        if (row && row->text(u"sha256_hex").startsWith(digest::kFullSha256Prefix))
            return;
    }
    // The file is read outside any transaction: the catalog stays free meanwhile.
    const qint64 size = info.size();
    const QString identity = digest::fullFileSha256(path);
    // QFileInfo caches what it has read, so asking info again could repeat the old size.
    QFileInfo after(path);
    if (!after.exists() || after.size() != size)
        return;
    db.transaction(
        [&](SqlExecutor &txn) { PhotoRelocationStore(txn).savePhotoRelocationIdentity(path, size, identity); });
}

} // namespace catalog_edits
