/*
 * Assembles the gallery's entries in two passes, both fed by the caller's setting reader. The
 * first builds a starter design for each built-in key and overlays the stored texts and photo
 * openings; the second turns each stored studio record into an entry. A damaged list is reported
 * through the diagnostics and costs that entry just its remaining adjustments, so the gallery
 * still opens. A chosen entry is handed out as a separate copy, which keeps the entry itself
 * unchanged.
 */
#include "page_designs/template_gallery_entries.h"

#include "core/diagnostics.h"
#include "page_designs/page_design_document.h"
#include "page_designs/starter_designs.h"
#include "page_designs/studio_records.h"
#include "page_designs/template_photo_slots.h"

#include <stdexcept>

namespace page_designs {

namespace {

const QString kDiagnosticsPrefix = QStringLiteral("TEMPLATE GALLERY");

// Separates "nothing to apply" from "damaged": missing text, empty text and valid JSON that is not
// an array give nullopt, while too deep or unparsable text throws. galleryPreviewDesign catches
// the exception and reports it.
std::optional<OrderedJson> decodedList(const std::optional<QString> &text)
{
    if (!text || text->isEmpty())
        return std::nullopt;
    // The depth is checked on the raw text before parsing, so the parser never has to work through
    // an excessively nested list.
    if (json::nestsDeeperThan(text->toStdString(), json::kMaxOutsideNesting))
        throw std::runtime_error("the stored list nests too deeply");
    std::optional<OrderedJson> value = json::parseOrdered(*text);
    if (!value)
        throw std::runtime_error("the stored list is not valid JSON");
    if (!value->is_array())
        return std::nullopt;
    return value;
}

bool isOfType(const OrderedJson &object, const char *type)
{
    return object.is_object() && textValue(object, "type") == QLatin1String(type);
}

// Rebuilds the array instead of erasing in place, so the survivors keep their order. The predicate
// sees each object before it is moved from. The caller must have made "items" an array first.
void removeObjects(OrderedJson &design, const std::function<bool(const OrderedJson &)> &remove)
{
    OrderedJson kept = OrderedJson::array();
    for (OrderedJson &object : design["items"]) {
        if (!remove(object))
            kept.push_back(std::move(object));
    }
    design["items"] = std::move(kept);
}

// An explicit null counts as absent, so both cases give the fallback. Any other stored value is
// passed on with its type unchecked.
OrderedJson storedOr(const OrderedJson &slot, const char *key, OrderedJson fallback)
{
    const auto it = slot.find(key);
    return it == slot.end() || it->is_null() ? fallback : *it;
}

// Turns a stored slot into an empty photo opening for the preview. The box values are copied as
// stored, and a missing one becomes null rather than a number.
OrderedJson calibratedOpening(const OrderedJson &slot)
{
    OrderedJson photo = OrderedJson::object();
    photo["type"] = "photo";
    photo["path"] = "";
    photo["border"] = "none";
    for (const char *key : {"x", "y", "w", "h"})
        photo[key] = storedOr(slot, key, nullptr);
    photo["templateRegion"] = true;
    photo["photoOpeningShape"] = storedOr(slot, "photoOpeningShape", defaults::kPhotoOpeningShape);
    photo["cornerCut"] = storedOr(slot, "cornerCut", defaults::kCornerCut);
    photo["frameOverlay"] = boolValue(slot, "frameOverlay", false);
    photo["frameOverlayColor"] = storedOr(slot, "frameOverlayColor", defaults::kFrameOverlayColor);
    return photo;
}

} // namespace

// The table is built on the first call and lives until the program ends, so references to it stay
// valid. Its order is the order of the entries. Captions hold non-ASCII dashes and must be decoded
// as UTF-8; the keys are plain Latin-1.
const std::vector<GalleryTemplate> &galleryTemplates()
{
    static const std::vector<GalleryTemplate> templates = {
        {"military_airforce_portrait_signature", "Air Force — Biography Portrait", "Air Force"},
        {"military_airforce_signature", "Air Force — Signature", "Air Force"},
        {"military_airforce_service_story", "Air Force — Service Story", "Air Force"},
        {"military_airforce_memories_continued", "Air Force — Memories Continued", "Air Force"},
        {"military_signature", "Military — Signature", "Military service"},
        {"military_army_signature", "Army — Signature", "Military service"},
        {"military_navy_signature", "Navy — Signature", "Military service"},
        {"military_marines_signature", "Marines — Signature", "Military service"},
        {"military_coastguard_signature", "Coast Guard — Signature", "Military service"},
        {"military_spaceforce_signature", "Space Force — Signature", "Military service"},
        {"military", "Military Record", "Military service"},
        {"quenmoor", "The Family Archive", "Family archive"},
        {"keldmark", "Keepsake", "Family archive"},
        {"portrait", "A Life Remembered", "Family archive"},
        {"memorial", "Memorial", "Family archive"},
        {"familytree", "Family Tree", "Family archive"},
        {"gallery", "Gallery", "Photo pages"},
        {"classic", "Classic Grid", "Photo pages"},
        {"story", "Photo Story", "Photo pages"},
        {"scrapbook", "Scrapbook", "Photo pages"},
        {"gazette", "The Family Gazette", "Newspaper pages"},
        {"victorian", "Victorian Newspaper", "Newspaper pages"},
        {"wartime", "Wartime Newspaper", "Newspaper pages"},
        {"timeline", "Timeline", "Life and places"},
        {"places", "Places", "Life and places"},
        {"wedding", "Wedding", "Life and places"},
        {"childhood", "Childhood", "Life and places"},
        {"recipe", "Family Recipe", "Life and places"},
    };
    return templates;
}

OrderedJson galleryPreviewDesign(const QString &key, const SettingReader &read, QString *error)
{
    OrderedJson design = starterDesign(key);
    // Must come before the library key is worked out below, because that key is derived from the
    // design as it stands, preview format included.
    if (key.startsWith(QLatin1String("military_airforce_")))
        design["pageFormat"] = kGalleryPreviewFormat;
    // From here on the code appends to and filters "items", so a starter design without an array
    // gets an empty one.
    if (!design.contains("items") || !design["items"].is_array())
        design["items"] = OrderedJson::array();
    const QString libraryKey = slotLibraryKey(key, studioFormat(design));
    try {
        if (const std::optional<OrderedJson> stored = decodedList(read(masterTextKey(libraryKey)))) {
            // The stored texts are gathered before anything is removed. A list without a single
            // text object therefore leaves the starter's own texts in place.
            OrderedJson texts = OrderedJson::array();
            for (const OrderedJson &object : *stored) {
                if (!isOfType(object, "text"))
                    continue;
                OrderedJson copy = object;
                // This one placeholder sentence is reworded for the signature page, compared after
                // trimming. The change is made on the copy and does not reach the stored list.
                if (key == QLatin1String("military_airforce_signature")
                    && textValue(copy, "text").trimmed() == QLatin1String("Share the memories and service story here"))
                    copy["text"] = "Additional Information";
                texts.push_back(std::move(copy));
            }
            // The replacement texts go to the end of the array, after all objects that remain.
            if (!texts.empty()) {
                removeObjects(design, [](const OrderedJson &object) { return isOfType(object, "text"); });
                for (OrderedJson &text : texts)
                    design["items"].push_back(std::move(text));
            }
        }
        // The service story preview loses every photo, not just its template regions, and its
        // calibrated slots are not read at all. Other templates lose their template regions alone,
        // and just when a non-empty slot list is stored.
        if (key == QLatin1String(kServiceStoryTemplate)) {
            removeObjects(design, [](const OrderedJson &object) { return isOfType(object, "photo"); });
        } else if (const std::optional<OrderedJson> slotList = decodedList(read(calibratedSlotKey(libraryKey)));
                   slotList && !slotList->empty()) {
            removeObjects(design, isTemplateRegion);
            for (const OrderedJson &slot : *slotList) {
                if (slot.is_object())
                    design["items"].push_back(calibratedOpening(slot));
            }
        }
    } catch (const std::exception &failure) {
        // Changes made before the failure stay. With good texts and a broken slot list, the
        // preview shows the master texts over the starter's own openings; with a broken text list,
        // the slot step is skipped too.
        if (error)
            *error = QString::fromUtf8(failure.what());
    }
    return design;
}

std::vector<TemplateGalleryEntry> templateGalleryEntries(const SettingReader &read)
{
    std::vector<TemplateGalleryEntry> entries;
    QString recordsError;
    // A failure to load the records is reported but does not stop the starter entries below.
    const std::vector<OrderedJson> records = loadStudioRecords(read, &recordsError);
    if (!recordsError.isEmpty())
        diagnostics::print(kDiagnosticsPrefix,
                           QStringLiteral("Studio template catalog could not load: ") + recordsError);
    for (const GalleryTemplate &entry : galleryTemplates()) {
        const QString key = QString::fromLatin1(entry.key);
        // Declared inside the loop, so one template's failure is not reported again for the next.
        QString error;
        OrderedJson design = galleryPreviewDesign(key, read, &error);
        if (!error.isEmpty())
            diagnostics::print(kDiagnosticsPrefix,
                               QStringLiteral("Could not load master catalog preview for %1: %2").arg(key, error));
        entries.push_back({key, QString::fromUtf8(entry.caption), QString(), QString::fromUtf8(entry.group),
                           std::move(design), false});
    }
    for (const OrderedJson &record : records) {
        TemplateGalleryEntry entry;
        entry.key = textValue(record, "id");
        entry.caption = textValue(record, "name").trimmed();
        // A record whose name is empty or blank is listed under its id, so its caption is not
        // blank while it has an id.
        if (entry.caption.isEmpty())
            entry.caption = entry.key;
        QStringList detail;
        // Blank parts are left out along with their separator: category "Family", no format and
        // status "Draft" give "Studio · Family · Draft".
        for (const char *key : {"category", "format", "status"}) {
            const QString part = textValue(record, key).trimmed();
            if (!part.isEmpty())
                detail << part;
        }
        entry.detail = QStringLiteral("Studio · ") + detail.join(QStringLiteral(" · "));
        entry.design = designFromStudioRecord(record);
        entry.studioRecord = true;
        entry.group = QString::fromLatin1(kStudioRecordsGroup);
        entries.push_back(std::move(entry));
    }
    return entries;
}

OrderedJson chosenGalleryDesign(const TemplateGalleryEntry &entry)
{
    OrderedJson design = deepCopy(entry.design);
    // The preview format is set again for built-in Air Force entries. A studio record keeps its
    // own format even if its id happens to start with the same prefix.
    if (!entry.studioRecord && entry.key.startsWith(QLatin1String("military_airforce_")))
        design["pageFormat"] = kGalleryPreviewFormat;
    return design;
}

} // namespace page_designs
