#pragma once

#include "core/sql/sql_value.h"

#include <optional>

class SqlExecutor;
struct CofraPhoto;

// Verified relocation of moved photos.
//
// A photo is identified across the catalog by its absolute path, so a photo moved outside
// the program leaves its people, faces, dates, location, groups, analysis results and
// favourite under the old path. This store keeps the byte identity of every indexed file
// (photo_relocation_identity, made on first use) and moves a photo's catalog data from a
// missing old path to its new path once the caller has verified that the two files are
// the same photo. A relink declines (returns false) rather than guess: it happens only
// when nothing of value would be lost or contradicted, and then in one transaction.
//
// Made over any executor and holding only that reference; thread-safe as its executor is.
class PhotoRelocationStore {
public:
    explicit PhotoRelocationStore(SqlExecutor &db) : m_db(db) {}

    // Creates the identity table and its indexes when missing (and pixel_sha256 in an older
    // table). The other operations expect the table to exist.
    void ensurePhotoRelocationIdentityTable();
    // Stores the identity of a file, replacing an earlier one (a save without a pixel
    // identity stores null over a stored one).
    void savePhotoRelocationIdentity(const QString &filePath, qint64 fileSize, const QString &contentHash,
                                     const std::optional<QString> &pixelSha256 = std::nullopt);
    std::optional<SqlRow> getPhotoRelocationIdentity(const QString &filePath);
    QStringList getPhotoRelocationPathsByPixelHash(const QString &pixelSha256);

    // Moves everything the catalog holds under oldPath (a file that no longer exists) to
    // newPath (a file that exists): the twelve path-keyed tables, the seven path-holding
    // settings and the photo's book favourite, and drops the old path from the index, the
    // source links and the identities. The data of the two paths is merged where that is
    // safe; when they conflict nothing changes and the result is false. Raises a
    // StateError "Relocation setting collision: <key>" when a settings map is keyed by both
    // paths, and passes database and JSON errors on, after rolling everything back.
    bool relinkVerifiedPhotoPath(const QString &newPath, const QString &oldPath);

    // The fast path for one renamed or moved file of a source: relinks it and puts the new
    // file into the index and the source's links, all in one transaction. False (nothing
    // changed) when the old file still exists, the new one does not, the old path is not
    // linked to the source, the new path is indexed already or the relink declines.
    bool applyVerifiedSinglePhotoRename(const QString &oldPath, const CofraPhoto &photo, qint64 sourceId);

private:
    SqlExecutor &m_db;
};
