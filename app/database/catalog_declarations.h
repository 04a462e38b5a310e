#pragma once

#include "database/catalog_changes.h"

#include <QByteArrayView>
#include <QString>

#include <span>

// What cuts across the catalog's tables, declared once beside the schema: which columns
// and settings hold photo paths and how the relink of a moved photo treats each, which
// other columns hold paths of files that are not library photos, and which columns the
// global search reads. Relocation, the search, their tests and benchmarks read these
// lists; a test walks a fresh catalog and fails on a path-holding column declared in
// neither list. A new table with a path column declares it here.
namespace catalog {

// What the relink of a moved photo (old path gone, new file verified) does with the rows
// of a path column.
enum class RelinkPolicy {
    // The old path's rows take the new path. When the new path has rows too, the relink
    // is refused: the user decides.
    Move,
    // Both paths' rows are merged by the table's own rules (catalog metadata, faces, the
    // tree's person links).
    Merge,
    // Derived data: the new path's rows win, the old path's rows go.
    KeepDestination,
    // The new path may hold intake placeholders only (status and label both empty);
    // they are replaced by the old path's rows, anything else refuses the relink.
    ReplacePlaceholders,
    // Follows the photo when it moves (a photo favourite), like Move; rows under both
    // paths refuse the relink.
    Follow,
    // Index rows of the old path: deleted, the caller indexes the new path.
    DropOld,
    // Links that the user made to a file; the relink leaves them as they stand.
    LeftInPlace,
};

struct PhotoPathColumn {
    const char *table;
    const char *column;
    RelinkPolicy policy;
    // Only rows matching this condition hold photo paths (a fixed SQL condition), or null.
    const char *rowFilter = nullptr;
    // ReplacePlaceholders: the status and label columns that mark a placeholder row.
    const char *placeholderStatus = nullptr;
    const char *placeholderLabel = nullptr;
    // JSON lists of paths rather than one path per row.
    bool jsonList = false;
};

// Every column that holds paths of library photos, in the order a relink examines and
// writes them.
std::span<const PhotoPathColumn> photoPathColumns();

// The settings (app_settings) whose JSON values hold photo paths, in the order a relink
// rewrites them; each occurrence of the old path becomes the new one.
std::span<const char *const> photoPathSettings();

// Settings that hold one photo path the user picked and that a relink leaves.
std::span<const char *const> userPhotoPathSettings();

// Columns that hold paths of files that are not library photos (coin and card images,
// documents, source folders), each with the reason it is not relinked.
struct OtherPathColumn {
    const char *table;
    const char *column;
    const char *reason;
};
std::span<const OtherPathColumn> otherPathColumns();

// Whether a column's name says it holds a path or a folder ("file_path", "image_path",
// "photo_paths_json", "root_path", "relative_folder", ...).
bool looksLikePathColumn(const QString &column);

// Which entity the writes of a table announce (through the connection's row watch), and
// which of its columns name the rows written: a text key (the photo path exactly as stored,
// a setting key, a name) and up to two number columns ("rowid": the row's own id). Every
// table of the catalog is listed; a test walks a fresh catalog and fails on one that is not.
struct TableEntity {
    const char *table;
    CatalogEntity entity;
    const char *keyColumn = nullptr;
    const char *idColumn = "rowid";
    const char *secondIdColumn = nullptr;
};
std::span<const TableEntity> tableEntities();
// The declaration of a table, or null.
const TableEntity *tableEntity(QByteArrayView table);

// How the global search turns a row of a category into a hit.
enum class SearchComposition { Plain, PhotoMetadata, FamilyTree };

// One category of the global search: a fixed table, its display columns and the columns
// whose text a search word must occur in (any of them). These identifiers are the only
// ones that reach the search's statements.
struct SearchCategory {
    const char *key;
    const char *table;
    const char *titleColumn;
    const char *detailColumn;
    const char *fileColumn; // nullptr: the category has no file
    std::span<const char *const> searched;
    SearchComposition composition = SearchComposition::Plain;
};

// The categories in the order their hits are listed.
std::span<const SearchCategory> searchCategories();

} // namespace catalog
