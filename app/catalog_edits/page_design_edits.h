#pragma once

#include "core/json.h"
#include "core/sql/sql_executor.h"
#include "page_designs/template_photo_slots.h"

#include <QString>

// What the template studio keeps in the catalog's settings, each change one transaction: its
// records and the studio catalog that lists them, the master of a template in one page
// format (calibrated photo slots and master texts) and the layout presets. The keys are
// those of page_designs/studio_keys.h. Blocks: call these off the UI thread.
namespace catalog_edits {

// Stores a value under one of the studio's keys, replacing what was there. A key of any
// other setting is refused with an ArgumentError naming the key.
void setStudioSetting(SqlExecutor &db, const QString &key, const QString &value);

// Stores the record under its key and moves its catalog entry to the end of the studio
// catalog (one entry per record key). A stored catalog that is not JSON fails the whole
// change and nothing is written; a catalog of another kind is replaced by a list.
void registerStudioRecord(SqlExecutor &db, const OrderedJson &record);

// Stores the master of a template in one format under the slot-library key: the slots when
// there is at least one (otherwise the earlier calibrated slots stay), and the texts always
// (an empty list too).
void saveTemplateMaster(SqlExecutor &db, const QString &slotLibraryKey, const page_designs::TemplateMaster &master);

// Stores a layout preset under its name (trimmed), replacing one of the same name. A blank
// name is refused with an ArgumentError.
void saveStudioLayoutPreset(SqlExecutor &db, const QString &name, const OrderedJson &preset);

} // namespace catalog_edits
