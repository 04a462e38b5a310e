#pragma once

#include "core/sql/sql_executor.h"
#include "models/photo_catalog_metadata.h"

#include <QStringList>

#include <functional>

#include <optional>

// Merge & Keep: the catalog record that the kept copy of a duplicate pair gets from both
// copies, the fields that changed, and the one write that saves and journals it.
namespace photo_duplicate_merge {

// The entries of first, then of second, trimmed, without empty ones and without an entry
// equal (letter case included) to one taken before.
QStringList unite(const QStringList &first, const QStringList &second);
// The kept notes, then the removed notes when different, joined by a blank line.
QString combineNotes(const QString &kept, const QString &removed);

// The merged record for keptPath from the kept photo's record and the removed photo's
// (either may be missing): people and tags united, the first non-empty date, location,
// description and back writing, the date's status, confirmation time and source from the
// record that supplies the date, the notes combined, the evidence left empty (the save
// keeps the kept photo's stored evidence).
PhotoCatalogMetadata mergedDuplicateMetadata(const QString &keptPath, const std::optional<PhotoCatalogMetadata> &kept,
                                             const std::optional<PhotoCatalogMetadata> &removed);
// "People", "Tags", "Date", "Location", "Description", "Back writing", "Notes": the
// fields the merged record changes against the current one, in this order.
QStringList changedFields(const PhotoCatalogMetadata &current, const PhotoCatalogMetadata &merged);

// The catalog edit of Merge & Keep, in one transaction: saves the merged record and, when
// fields changed, journals them for sync (a journal failure is written to the debug
// console and does not stop the save). Merge & Keep commits it before the other copy
// moves, so a move cut off leaves a merged keeper and the copy in place, found again by the
// next scan; a move never outlives a merge that was rolled back.
void saveMergedRecord(SqlExecutor &catalog, const PhotoCatalogMetadata &merged, const QStringList &changedFields);

} // namespace photo_duplicate_merge
