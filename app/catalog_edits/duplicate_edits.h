#pragma once

#include "core/sql/sql_executor.h"

#include <QStringList>

// The decisions of the duplicate reviews that the catalog keeps. Each edit is one
// transaction. Blocks: call these off the UI thread.
namespace catalog_edits {

inline constexpr const char *kDuplicateNotMatchesKey = "photo_possible_duplicate_not_matches";

// The pairs the user answered "Not a Match", as the pair keys of both paths: stored as a
// compact JSON list in the given order (the review keeps them sorted).
void saveDuplicateNotMatches(SqlExecutor &db, const QStringList &pairKeys);

} // namespace catalog_edits
