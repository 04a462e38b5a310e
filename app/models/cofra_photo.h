#pragma once

#include "core/sql/sql_cursor.h"
#include "core/sql/sql_value.h"

#include <optional>

class TextPool;

// One indexed photo file: a row of indexed_photos.
//
// The row id changes whenever the scan rewrites a changed row, so every other table
// refers to a photo by its absolute path, never by this id. A plain value.
struct CofraPhoto {
    std::optional<qint64> id; // none for a record built from a file, not read from the index
    QString filePath;         // absolute path; the photo's identity in the whole catalog
    QString fileName;         // with its extension
    QString extension;        // lower case with the leading dot: ".jpg"
    qint64 fileSize = 0;      // bytes
    qint64 modifiedMilliseconds = 0;
    QString relativeFolder; // relative to the source's root folder; "" directly in the root

    // Reads a row. The id must be an integer or null and the texts texts or null (a null
    // text reads as ""); anything else raises a FormatError naming the column. The size
    // and the modified time are read tolerantly (text parsed, reals truncated, else 0).
    static CofraPhoto fromMap(const SqlRow &row);
    static CofraPhoto fromMap(const SqlCursor &row);
    // The same, the extension and the folder shared through the pool with earlier rows'.
    static CofraPhoto fromMap(const SqlCursor &row, TextPool &pool);
    // Shares texts as the pooled fromMap does: the file name as the tail of the path's string,
    // the extension and the folder through the pool.
    void shareTexts(TextPool &pool);
    // The seven columns; id is null for a record without one. Writers drop it.
    SqlRow toMap() const;

    bool operator==(const CofraPhoto &other) const = default;
};
