// The entries of the template gallery: every starter design grouped by theme, the Air Force
// pages first (those in "Portrait 8.5 × 11"), each prepared with the master texts and
// calibrated slots the studio saved for it, then one entry per studio record of the studio
// catalog. Everything is read afresh for every opening; nothing is written.
#pragma once

#include "core/json.h"
#include "page_designs/studio_keys.h"

#include <QString>

#include <vector>

namespace page_designs {

// The format every Air Force preview takes.
inline constexpr const char *kGalleryPreviewFormat = "Portrait 8.5 × 11";

struct TemplateGalleryEntry {
    QString key;     // the template key, or the studio record's id
    QString caption; // shown in bold under the preview
    QString detail;  // a studio record's category, format and status; empty for the starter designs
    QString group;   // the theme heading the entry is listed under
    OrderedJson design;
    bool studioRecord = false;
};

// The built-in entries' keys, captions and themes, in gallery order: one per starter design.
struct GalleryTemplate {
    const char *key;
    const char *caption;
    const char *group;
};
// The heading of the studio's own records.
inline constexpr const char *kStudioRecordsGroup = "Your studio templates";
const std::vector<GalleryTemplate> &galleryTemplates();

// The preview design of one template key: its starter design, the Air Force format, then the
// master texts and calibrated slots stored for that key and format. A failure while reading
// or decoding those lists ends the adjustment (the changes made before it stay) and its text
// goes to *error.
OrderedJson galleryPreviewDesign(const QString &key, const SettingReader &read, QString *error = nullptr);

// Every entry in order: the starter previews, then the studio records in catalog order (each
// turned into the design it gives when chosen). Failures go to the diagnostics.
std::vector<TemplateGalleryEntry> templateGalleryEntries(const SettingReader &read);

// The design that replaces the designer's when the entry is chosen: a deep copy of the
// entry's design, which the caller may change freely.
OrderedJson chosenGalleryDesign(const TemplateGalleryEntry &entry);

} // namespace page_designs
