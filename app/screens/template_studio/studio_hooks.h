#pragma once

#include "core/sql/sql_executor.h"
#include "page_designs/studio_keys.h"
#include "page_designs/template_gallery_entries.h"
#include "screens/page_designer/designer_studio_hooks.h"
#include "screens/template_studio/studio_dialogs.h"

#include <functional>
#include <optional>
#include <vector>

// The template studio and the template gallery as the page designer reaches them: every hook
// of page_designer::StudioHooks, working on the designer's design and selection in place.
// The studio's settings are read from the catalog and written through the catalog edits, on
// a worker thread while the designer waits; after every wait a hook goes on only while the
// designer is still open. A drawn slot that became an opening is selected (the designer then
// ends "Draw photo slot"); a refused one leaves the selection at -1.
namespace template_studio {

// The questions the hooks ask; the studio's own dialogs unless a test puts others in.
struct StudioPrompts {
    std::function<std::optional<int>(QWidget *, const std::vector<page_designs::TemplateGalleryEntry> &, bool)>
        chooseTemplate;
    std::function<std::optional<RecordAnswer>(QWidget *, bool publish, const QString &name, const QString &category,
                                              const QString &format)>
        askRecord;
    std::function<std::optional<QString>(QWidget *, const QString &prefill)> askDuplicateName;
    std::function<std::optional<QString>(QWidget *, bool load)> askPresetName;
    std::function<bool(QWidget *, const QString &title, const QString &text, const QString &action)> confirm;
};
StudioPrompts studioDialogs();

// How the hooks reach the catalog: a settings read, and a catalog edit run on the catalog.
struct StudioCatalog {
    page_designs::SettingReader read;
    std::function<void(const std::function<void(SqlExecutor &)> &edit)> edit;
};
// The catalog database, each call on a worker thread while the caller waits.
StudioCatalog catalogDatabase();

page_designer::StudioHooks designerStudioHooks();
page_designer::StudioHooks designerStudioHooks(StudioPrompts prompts, StudioCatalog catalog);

} // namespace template_studio
