#pragma once

#include "core/sql/sql_cursor.h"
#include "core/sql/sql_value.h"

#include <QList>
#include <QString>

#include <optional>

class SqlExecutor;
struct CofraPhoto;

// One identity row to save.
struct PhotoRelocationIdentityRecord {
    QString filePath;
    qint64 fileSize = 0;
    QString contentHash;
    std::optional<QString> pixelSha256;
};

// One relink of a batch: the new path (a file that exists) and the missing old path.
struct PhotoRelinkRequest {
    QString newPath;
    QString oldPath;
};

// What became of one relink of a batch: relinked, declined (neither), or failed with the
// error that the single relink would have raised.
struct PhotoRelinkOutcome {
    bool relinked = false;
    std::optional<QString> error;
};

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
    // Every identity row (file_path, file_size, sha256_hex, pixel_sha256).
    SqlRows getAllPhotoRelocationIdentities();
    // The same rows, handed to reader one at a time as they are read (see SqlExecutor::readRows).
    void readAllPhotoRelocationIdentities(const SqlRowReader &reader);
    std::optional<SqlRow> getPhotoRelocationIdentity(const QString &filePath);
    // How a save of many identities treats the index of identities by size and hash.
    enum class ContentIndex {
        Kept,     // there after the save (built again in its transaction when that pays)
        Deferred, // left out (dropped in the save's transaction) until
                  // restorePhotoRelocationContentIndex: the batches of one large first check
    };
    // Saves many identities in one transaction (each as the single save does).
    void savePhotoRelocationIdentities(const QList<PhotoRelocationIdentityRecord> &records,
                                       ContentIndex index = ContentIndex::Kept);
    // Builds the index of identities by size and hash when it is missing.
    void restorePhotoRelocationContentIndex();
    QStringList getPhotoRelocationPathsByPixelHash(const QString &pixelSha256);

    // Moves everything the catalog holds under oldPath (a file that no longer exists) to
    // newPath (a file that exists): the twelve path-keyed tables, the seven path-holding
    // settings and the photo's book favourite, and drops the old path from the index, the
    // source links and the identities. The data of the two paths is merged where that is
    // safe; when they conflict nothing changes and the result is false. Raises a
    // StateError "Relocation setting collision: <key>" when a settings map is keyed by both
    // paths, and passes database and JSON errors on, after rolling everything back.
    bool relinkVerifiedPhotoPath(const QString &newPath, const QString &oldPath);
    // The relinks one scan found, in one transaction: each is checked and written as the
    // single relink does, in the given order, and one that is declined or fails changes
    // nothing; the path-holding settings are read, decoded and rewritten once for all of
    // them rather than once per photo. Errors of a single relink are reported in its
    // outcome; an error that ends the transaction (the final settings write) propagates
    // and leaves everything unchanged.
    QList<PhotoRelinkOutcome> relinkVerifiedPhotoPaths(const QList<PhotoRelinkRequest> &requests);

    // The fast path for one renamed or moved file of a source: relinks it and puts the new
    // file into the index and the source's links, all in one transaction. False (nothing
    // changed) when the old file still exists, the new one does not, the old path is not
    // linked to the source, the new path is indexed already or the relink declines.
    bool applyVerifiedSinglePhotoRename(const QString &oldPath, const CofraPhoto &photo, qint64 sourceId);

private:
    SqlExecutor &m_db;
};
