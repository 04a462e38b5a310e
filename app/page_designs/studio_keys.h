// The settings keys of the template studio: its records and their catalog, the photo slots
// and master texts of a template in one page format, and the layout presets. A template id,
// a page format or a preset name inside a key is URI-component encoded by the one encoder
// here, so "Portrait 8.5 × 11" reads Portrait%208.5%20%C3%97%2011.
#pragma once

#include "core/json.h"

#include <QString>

#include <functional>
#include <optional>

namespace page_designs {

// Percent-encoding of the text's UTF-8 bytes, leaving only A-Z, a-z, 0-9 and - _ . ! ~ * ' ( )
// as they are (upper-case hex digits).
QString uriComponent(const QString &text);

inline constexpr const char *kStudioRecordKeyPrefix = "veyra_studio_v2_";
inline constexpr const char *kStudioCatalogKey = "veyra_studio_catalog_v1";
inline constexpr const char *kPhotoSlotsKeyPrefix = "veyra_book_photo_slots_v1_";
inline constexpr const char *kCalibratedSlotsSuffix = "_calibrated_v1";
inline constexpr const char *kMasterTextSuffix = "_master_text_v1";
inline constexpr const char *kStudioPresetKeyPrefix = "veyra_studio_preset_v1_";
// The template id of a design without a template, and the format of one without a format.
inline constexpr const char *kCustomTemplateId = "custom_template";

// The design's template id: its "template" as text, or "custom_template" when it has none.
QString studioTemplateId(const OrderedJson &design);
// The design's page format as text, or "Landscape 10 × 8" when it has none.
QString studioFormat(const OrderedJson &design);

// "veyra_studio_v2_" + the encoded id + "_" + the encoded format.
QString studioRecordKey(const QString &id, const QString &format);

// The photo-slot library key of a template in a format, and of a design (nullopt when the
// design has no template or an empty one); the calibrated slots and the master texts hang
// off it.
QString slotLibraryKey(const QString &templateKey, const QString &format);
std::optional<QString> slotLibraryKey(const OrderedJson &design);
QString calibratedSlotKey(const QString &slotLibraryKey);
QString masterTextKey(const QString &slotLibraryKey);

// "veyra_studio_preset_v1_" + the encoded name (trimmed first).
QString studioPresetKey(const QString &name);

// Whether a settings key is one the template studio writes: a studio record, the catalog,
// a calibrated slot list, a master text list or a preset.
bool isStudioSettingKey(const QString &key);

// How the studio reads a setting: the stored text, or nullopt when the key holds nothing (a
// missing row or an empty text). A reader may throw when the catalog cannot be read.
using SettingReader = std::function<std::optional<QString>(const QString &key)>;

} // namespace page_designs
