#pragma once

#include <functional>

#include "core/sql/sql_executor.h"

#include <QHash>

// Three small caches and markers keyed by a photo path or an item key: the photos'
// possible-duplicate fingerprints (photo_fingerprints), their exact-duplicate signatures
// (exact_duplicate_signatures, created here on first use) and the items starred for
// books (veyra_book_favorites). The values are stored and returned unchanged; what they
// mean belongs to the duplicate detection and the book feature.
//
// Holds only the executor it was made over; synchronous and thread-safe like it.
class FingerprintStore {
public:
    explicit FingerprintStore(SqlExecutor &db) : m_db(db) {}

    void savePhotoFingerprint(const QString &path, qint64 fileSize, qint64 modifiedMilliseconds, const QString &hashHex,
                              qint64 averageR, qint64 averageG, qint64 averageB);
    // Every fingerprint row, by path.
    QHash<QString, SqlRow> getPhotoFingerprints();
    // Drops the fingerprints of every path not in the library's paths, in one batch.
    void deletePhotoFingerprintsNotIn(const QStringList &libraryPaths);

    // Rows with the keys file_path, file_size, modified_milliseconds and signature; a row
    // with any other key raises an ArgumentError before anything is written.
    void saveExactDuplicateSignatures(const QList<SqlRow> &rows);
    // Every signature row, by path.
    QHash<QString, SqlRow> getExactDuplicateSignatures();
    // The same rows read in place, for the scan of a large library: nothing is made of a
    // row the caller does not want. row(cursor) for each, its columns file_path, file_size,
    // modified_milliseconds and signature (the stored values, unconverted).
    void readExactDuplicateSignatures(const std::function<void(const SqlCursor &row)> &row);

    // Marks or unmarks an item; the type is trimmed and lower-cased, the key trimmed, and
    // a blank type or key does nothing. Marking again moves the item to the front.
    void setVeyraBookFavorite(bool favorite, const QString &itemKey, const QString &itemType);
    // The favourite keys of a type (of every type when blank), newest first, each once.
    QStringList getVeyraBookFavoriteKeys(const QString &itemType);

private:
    SqlExecutor &m_db;
};
