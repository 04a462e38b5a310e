/*
 * Carries out the page designer's studio actions: choosing a template, saving and duplicating
 * records, storing and loading presets, and applying or calibrating photo slots. Most hooks follow
 * one path: ask through StudioPrompts, read or edit through StudioCatalog, then change the design
 * held in the StudioCall and show a message. Questions and catalog calls can both run an event
 * loop, so the designer may close in the meantime, and the hooks test open() again before they
 * touch the call. The prompts and the catalog are passed in as functions, and designerStudioHooks
 * binds them to the designer's callbacks.
 */
#include "screens/template_studio/studio_hooks.h"

#include "catalog_edits/page_design_edits.h"
#include "core/async.h"
#include "core/diagnostics.h"
#include "database/database_helper.h"
#include "page_designs/page_design_document.h"
#include "page_designs/studio_presets.h"
#include "page_designs/studio_records.h"
#include "page_designs/template_photo_slots.h"
#include "screens/template_studio/template_gallery_dialog.h"

#include <QEventLoop>

#include <exception>
#include <memory>
#include <type_traits>

namespace template_studio {

namespace {

using page_designer::StudioCall;

// Runs work on a worker thread and waits for it, the event loop running meanwhile; the
// work's failure is raised again here.
template <typename Work>
auto waitForWorker(Work work) -> decltype(work())
{
    using Result = decltype(work());
    // The callbacks below write to these locals by reference, so the function stays in its loop
    // until one of them has reported. Both outcomes set finished before they quit the loop.
    QObject receiver;
    QEventLoop loop;
    std::exception_ptr failure;
    bool finished = false;
    // Work without a result is treated as a catalog write and takes its own route. The choice has
    // to be made at compile time, because the other branch declares an optional of Result, which
    // cannot be formed for void.
    if constexpr (std::is_void_v<Result>) {
        async::runCatalogWrite(
            &receiver, std::move(work),
            [&] {
                finished = true;
                loop.quit();
            },
            [&](std::exception_ptr error) {
                failure = error;
                finished = true;
                loop.quit();
            });
        // A callback that ran before this point has already called quit, which does nothing to a
        // loop that is not running. Without the test, exec would then wait for a second signal
        // that does not come.
        if (!finished)
            loop.exec();
        if (failure)
            std::rethrow_exception(failure);
    } else {
        // The optional lets Result be a type without a default constructor and holds nothing until
        // the work succeeds.
        std::optional<Result> result;
        async::run(
            &receiver, std::move(work),
            [&](Result value) {
                result = std::move(value);
                finished = true;
                loop.quit();
            },
            [&](std::exception_ptr error) {
                failure = error;
                finished = true;
                loop.quit();
            });
        if (!finished)
            loop.exec();
        // Failure is tested before the result is taken, because failed work leaves result empty
        // and reading it would be undefined.
        if (failure)
            std::rethrow_exception(failure);
        return std::move(*result);
    }
}

QString errorText(const std::exception &error)
{
    return QString::fromUtf8(error.what());
}

// A call without a showMessage function is allowed; the text is then dropped. Messages stay for
// four seconds unless the caller says otherwise.
void show(const StudioCall &call, const QString &text, int milliseconds = 4000)
{
    if (call.showMessage)
        call.showMessage(text, milliseconds);
}

// A call that supplies no stillOpen function counts as open, so its hooks run through to the end.
bool open(const StudioCall &call)
{
    return !call.stillOpen || call.stillOpen();
}

// The hasValue test comes first so that a design which has never been saved as a studio record
// gets the fallback instead of a failed lookup.
QString textOr(const OrderedJson &design, const char *key, const char *fallback)
{
    if (!page_designs::hasValue(design, key))
        return QString::fromUtf8(fallback);
    return json::asText(design.at(key));
}

// Holds just the two sets of functions. The methods are const and keep nothing between calls; what
// changes is the design and selection in the StudioCall, so one instance can serve all the hooks.
struct Hooks {
    StudioPrompts prompts;
    StudioCatalog catalog;

    void chooseVisualTemplate(StudioCall &call) const
    {
        // Building the entries reads settings through the catalog, which may wait on the event
        // loop, hence the open test before the gallery is shown.
        const std::vector<page_designs::TemplateGalleryEntry> entries = page_designs::templateGalleryEntries(
            catalog.read);
        if (!open(call))
            return;
        const std::optional<int> chosen = prompts.chooseTemplate(call.dialog, entries, call.hasBookPhotos);
        // The index comes from a replaceable prompt and is checked against the list before use:
        // with 3 entries, 0 to 2 pass, while -1 and 3 end the hook with the design untouched.
        if (!chosen || *chosen < 0 || *chosen >= int(entries.size()) || !open(call))
            return;
        call.design = page_designs::chosenGalleryDesign(entries[size_t(*chosen)]);
        // The old index pointed into the design that was just replaced, so the selection is
        // cleared along with it.
        call.selectedIndex = -1;
    }

    void saveStudioRecord(StudioCall &call, const QString &status) const
    {
        // This flag picks the wording of the question and the final message. The status itself
        // goes into the record as given, and a value other than "published" gets the draft
        // wording.
        const bool publish = status == QLatin1String("published");
        const std::optional<RecordAnswer> answer = prompts.askRecord(
            call.dialog, publish, textOr(call.design, "studioName", page_designs::kDefaultStudioName),
            textOr(call.design, "studioCategory", page_designs::kDefaultStudioCategory),
            page_designs::studioFormat(call.design));
        if (!answer || !open(call))
            return;
        // Trimmed here as well, since the prompt can be swapped for one that does not trim. A name
        // of spaces alone becomes empty and is refused below.
        const QString name = answer->name.trimmed();
        const QString category = answer->category.trimmed();
        if (name.isEmpty() || category.isEmpty()) {
            show(call, QStringLiteral("Enter a template name and category."), 4000);
            return;
        }
        const OrderedJson record = page_designs::studioSnapshot(call.design, name, category, status);
        try {
            // The record is captured by value, so the worker writes its own copy and does not
            // share the live design with this thread.
            catalog.edit([record](SqlExecutor &db) { catalog_edits::registerStudioRecord(db, record); });
        } catch (const std::exception &error) {
            if (open(call))
                show(call, QStringLiteral("Studio save failed: ") + errorText(error));
            return;
        }
        if (!open(call))
            return;
        // The design takes the new name and category only after the write succeeded. A failed
        // write leaves the old values, and the next question is prefilled with those.
        call.design["studioName"] = name;
        call.design["studioCategory"] = category;
        show(call, publish ? QStringLiteral("Template marked published in local Studio records. Customer library "
                                            "integration is still pending.")
                           : QStringLiteral("Template draft saved locally."));
    }

    void duplicateStudioTemplate(StudioCall &call) const
    {
        // The suggestion builds on the current name: a design called "Beach" is offered as "Beach
        // Copy". The design on screen keeps its own name, as the new one goes only into the
        // duplicated record.
        const std::optional<QString> answer = prompts.askDuplicateName(
            call.dialog, textOr(call.design, "studioName", page_designs::kDefaultStudioName) + QStringLiteral(" Copy"));
        if (!answer || answer->trimmed().isEmpty() || !open(call))
            return;
        const QString name = answer->trimmed();
        const OrderedJson record = page_designs::duplicateStudioRecord(call.design, name);
        try {
            catalog.edit([record](SqlExecutor &db) { catalog_edits::registerStudioRecord(db, record); });
        } catch (const std::exception &error) {
            if (open(call))
                show(call, QStringLiteral("Could not duplicate template: ") + errorText(error));
            return;
        }
        if (open(call))
            show(call, QStringLiteral("Created \"%1\" as an independent draft. Find it in Browse artwork. Original "
                                      "unchanged.")
                           .arg(name));
    }

    void saveLayoutPreset(StudioCall &call) const
    {
        const std::optional<QString> answer = prompts.askPresetName(call.dialog, false);
        if (!answer || answer->trimmed().isEmpty() || !open(call))
            return;
        const QString name = answer->trimmed();
        // The preset is taken from the design after the question and before the write, so changes
        // made while the worker runs are not part of it.
        const OrderedJson preset = page_designs::studioLayoutPreset(call.design);
        try {
            catalog.edit([name, preset](SqlExecutor &db) { catalog_edits::saveStudioLayoutPreset(db, name, preset); });
        } catch (const std::exception &error) {
            // A failed preset write goes to the diagnostics output rather than to the designer's
            // message, so no open test is needed here.
            diagnostics::print(QStringLiteral("TEMPLATE STUDIO"),
                               QStringLiteral("Could not save layout preset: ") + errorText(error));
            return;
        }
        if (open(call))
            show(call, QStringLiteral("Saved layout preset: ") + name);
    }

    void loadLayoutPreset(StudioCall &call) const
    {
        const std::optional<QString> answer = prompts.askPresetName(call.dialog, true);
        if (!answer || answer->trimmed().isEmpty() || !open(call))
            return;
        std::optional<QString> stored;
        try {
            stored = catalog.read(page_designs::studioPresetKey(*answer));
        } catch (const std::exception &error) {
            diagnostics::print(QStringLiteral("TEMPLATE STUDIO"),
                               QStringLiteral("Could not read layout preset: ") + errorText(error));
            return;
        }
        if (!open(call))
            return;
        // A setting that is missing and one stored as empty text are treated alike.
        if (!stored || stored->isEmpty()) {
            show(call, QStringLiteral("No preset with that name."), 4000);
            return;
        }
        // Parsed before the question so that the question can name the number of objects, and so
        // that text which yields no object list ends the hook with the page unchanged.
        const std::optional<std::vector<OrderedJson>> objects = page_designs::presetObjects(*stored);
        if (!objects)
            return;
        const bool confirmed = prompts.confirm(
            call.dialog, QStringLiteral("Replace page objects?"),
            QStringLiteral("Load %1 preset objects? Current objects will be replaced. Save your page first if needed.")
                .arg(objects->size()),
            QStringLiteral("Load preset"));
        if (!confirmed || !open(call))
            return;
        // The design and the selection are passed together because the index refers to the objects
        // being replaced.
        page_designs::loadLayoutPreset(call.design, *objects, call.selectedIndex);
    }

    // Applies saved slots just to a page that has a template and no photo regions yet. With one
    // region or more it points to the explicit action instead, which asks before it replaces them.
    void useTemplateDefinedLayout(StudioCall &call) const
    {
        if (!page_designs::slotLibraryKey(call.design)) {
            show(call, QStringLiteral("Choose a template first."));
            return;
        }
        if (page_designs::templateRegionCount(call.design) == 0) {
            applyTemplatePhotoSlots(call);
            return;
        }
        show(call, QStringLiteral("This page already has defined photo regions. Use Apply saved slots if you want to "
                                  "replace them."));
    }

    void applyTemplatePhotoSlots(StudioCall &call) const
    {
        const std::optional<QString> libraryKey = page_designs::slotLibraryKey(call.design);
        if (!libraryKey)
            return;
        // The try block spans the reads, the parsing and the applying, so an exception from any of
        // these steps ends in the same message.
        try {
            std::optional<QString> stored = catalog.read(page_designs::calibratedSlotKey(*libraryKey));
            // Calibrated slots take precedence. The plain library key is read only when no
            // calibrated text is stored, so calibrating a template overrides its earlier slots
            // without removing them.
            if (!stored || stored->isEmpty())
                stored = catalog.read(*libraryKey);
            if (!open(call))
                return;
            if (!stored || stored->isEmpty()) {
                show(call, QStringLiteral("No reusable photo slots saved for this template and page size yet."));
                return;
            }
            const std::optional<std::vector<OrderedJson>> slotList = page_designs::storedSlots(*stored);
            if (!slotList)
                return;
            const int regions = page_designs::templateRegionCount(call.design);
            // The question is asked only when something would be lost: a page with no regions goes
            // straight to the applying, while one with 2 names that number, and declining leaves
            // the page as it is.
            if (regions > 0) {
                const bool confirmed = prompts.confirm(
                    call.dialog, QStringLiteral("Replace drawn photo regions?"),
                    QStringLiteral("This page already has %1 drawn photo regions. Applying saved slots replaces those "
                                   "regions and their assigned photos. Other photos and text will not change.")
                        .arg(regions),
                    QStringLiteral("Replace regions"));
                if (!confirmed || !open(call))
                    return;
            }
            page_designs::applyTemplateSlots(call.design, *slotList, call.selectedIndex);
            show(call, QStringLiteral("%1 saved photo slots applied. Select each slot to assign a photo.")
                           .arg(slotList->size()));
        } catch (const std::exception &error) {
            if (open(call))
                show(call, QStringLiteral("Could not load template slots: ") + errorText(error));
        }
    }

    void calibrateTemplateSlots(StudioCall &call) const
    {
        const std::optional<QString> libraryKey = page_designs::slotLibraryKey(call.design);
        if (!libraryKey) {
            show(call, QStringLiteral("Choose a template before calibrating."));
            return;
        }
        // Taken before the question, so the numbers the user confirms belong to the very master
        // that is saved, even if the design changes while the question is open.
        const page_designs::TemplateMaster master = page_designs::templateMaster(call.design);
        const auto regions = master.openings.size();
        const auto texts = master.texts.size();
        // Either kind is enough for a master: 0 openings with 3 texts passes, and only a design
        // with neither is refused.
        if (regions == 0 && texts == 0) {
            show(call, QStringLiteral("Add editable text or photo regions before saving the master."));
            return;
        }
        const bool confirmed = prompts.confirm(
            call.dialog, QStringLiteral("Calibrate master template?"),
            QStringLiteral("Save %1 photo openings and %2 editable text fields as the default for this template and "
                           "page size? This updates the master layout and placeholder wording for future pages, but "
                           "will not change existing saved pages or photos.")
                .arg(regions)
                .arg(texts),
            QStringLiteral("Save master layout"));
        if (!confirmed || !open(call))
            return;
        try {
            const QString key = *libraryKey;
            // The key and the master are copied into the edit, which runs on the worker. The
            // design itself is not altered by calibrating.
            catalog.edit([key, master](SqlExecutor &db) { catalog_edits::saveTemplateMaster(db, key, master); });
        } catch (const std::exception &error) {
            if (open(call))
                show(call, QStringLiteral("Could not calibrate layout: ") + errorText(error));
            return;
        }
        if (open(call))
            show(
                call,
                QStringLiteral("Master saved: %1 photo openings and %2 editable text fields.").arg(regions).arg(texts));
    }
};

} // namespace

// The assigned functions must match the signatures in StudioPrompts; changing a parameter of a
// dialog function means changing the member there as well.
StudioPrompts studioDialogs()
{
    StudioPrompts prompts;
    prompts.chooseTemplate = runTemplateGallery;
    prompts.askRecord = askRecordFields;
    prompts.askDuplicateName = askDuplicateName;
    prompts.askPresetName = askPresetName;
    prompts.confirm = confirmReplace;
    return prompts;
}

StudioCatalog catalogDatabase()
{
    StudioCatalog catalog;
    catalog.read = [](const QString &key) {
        // The key is copied into the work, so the worker does not depend on the caller's
        // reference.
        return waitForWorker([key] { return DatabaseHelper::getSetting(DatabaseHelper::instance(), key); });
    };
    catalog.edit = [](const std::function<void(SqlExecutor &)> &edit) {
        // An exception thrown by the edit on the worker is raised again on the calling thread,
        // which is what lets the hooks catch it with an ordinary try block around catalog.edit.
        waitForWorker([edit] { edit(DatabaseHelper::instance()); });
    };
    return catalog;
}

page_designer::StudioHooks designerStudioHooks()
{
    return designerStudioHooks(studioDialogs(), catalogDatabase());
}

page_designer::StudioHooks designerStudioHooks(StudioPrompts prompts, StudioCatalog catalog)
{
    // The lambdas below each hold a share of this object, so it lives as long as any of the
    // returned callbacks, and copying the callbacks does not copy the prompts and the catalog.
    const auto hooks = std::make_shared<const Hooks>(Hooks{std::move(prompts), std::move(catalog)});
    page_designer::StudioHooks result;
    result.chooseVisualTemplate = [hooks](StudioCall &call) { hooks->chooseVisualTemplate(call); };
    result.saveStudioRecord = [hooks](StudioCall &call, const QString &status) {
        hooks->saveStudioRecord(call, status);
    };
    result.duplicateStudioTemplate = [hooks](StudioCall &call) { hooks->duplicateStudioTemplate(call); };
    result.saveLayoutPreset = [hooks](StudioCall &call) { hooks->saveLayoutPreset(call); };
    result.loadLayoutPreset = [hooks](StudioCall &call) { hooks->loadLayoutPreset(call); };
    result.useTemplateDefinedLayout = [hooks](StudioCall &call) { hooks->useTemplateDefinedLayout(call); };
    result.applyTemplatePhotoSlots = [hooks](StudioCall &call) { hooks->applyTemplatePhotoSlots(call); };
    result.calibrateTemplateSlots = [hooks](StudioCall &call) { hooks->calibrateTemplateSlots(call); };
    // This hook and the next one ask nothing and do not use the catalog. They change the design
    // directly, without a wait, and so need neither the shared object nor an open test.
    result.nudgeSlotEdge = [](StudioCall &call, const QString &edge, double delta) {
        page_designs::nudgeSelectedSlotEdge(call.design, call.selectedIndex, edge, delta);
    };
    result.finishPhotoRegion = [](StudioCall &call, QPointF start, QPointF end) {
        // The page and the grid setting come from the call, so the region is worked out with the
        // values the designer supplies for this one drawing.
        page_designs::finishDrawnRegion(call.design, call.selectedIndex, start, end, call.page, call.snapToGrid);
    };
    return result;
}

} // namespace template_studio
