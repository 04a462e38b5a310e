// A page design's stored text, read as the designer opens it (the depth check, the parse,
// the opening normalisation) and drawn as the book preview draws it, with the studio's
// readers of the same design: its master, its snapshot, its preset and the refits.

#include "core/json.h"
#include "fuzz_support.h"
#include "page_designs/composition_refit.h"
#include "page_designs/designed_page_renderer.h"
#include "page_designs/page_design_document.h"
#include "page_designs/studio_presets.h"
#include "page_designs/studio_records.h"
#include "page_designs/template_photo_slots.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QImage>
#include <QString>

#include <cstdint>
#include <exception>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::application<QGuiApplication>();
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    if (json::nestsDeeperThan(text.toStdString(), json::kMaxOutsideNesting))
        return 0;
    const std::optional<OrderedJson> stored = json::parseOrdered(text);
    if (!stored)
        return 0;
    using namespace page_designs;
    fuzz::quietly([&] {
        const OrderedJson given = *stored;
        formatAspect(given);
        opensTemplateGallery(given, true);
        OrderedJson design = openForEditing(given);
        page_designs::DesignedPageOptions options;
        options.photos = [](const QString &, const QSize &wanted) {
            QImage photo(wanted.boundedTo(QSize(8, 8)), QImage::Format_RGB32);
            photo.fill(Qt::darkGreen);
            return photo;
        };
        renderDesignedPage(design, QSize(40, 32), options);
        templateMaster(design);
        studioSnapshot(design, QStringLiteral("Fuzz"), QStringLiteral("Military"), QStringLiteral("draft"));
        duplicateStudioRecord(design, QStringLiteral("Fuzz copy"));
        const OrderedJson preset = studioLayoutPreset(design);
        int selected = 0;
        if (const auto objects = presetObjects(QString::fromStdString(preset.dump())))
            loadLayoutPreset(design, *objects, selected);
        for (const PageFormat &format : pageFormats()) {
            selected = 0;
            fitCompositionToFormat(design, format.name, selected);
        }
        for (int index = -1; index < 3; ++index) {
            fitSelectedPhotoToOpening(design, index, index > 0);
            nudgeSelectedSlotEdge(design, index, QStringLiteral("left"), -0.01);
            nudgeSelectedSlotEdge(design, index, QStringLiteral("bottom"), 0.02);
        }
        renderDesignedPage(design, QSize(24, 30), options);
    });
    fuzz::quietly([&] {
        // The same text as a stored slot list, put onto a starter page.
        if (const auto slotList = storedSlots(text)) {
            OrderedJson design = openForEditing(OrderedJson::object());
            int selected = 0;
            applyTemplateSlots(design, *slotList, selected);
            renderDesignedPage(design, QSize(20, 16));
        }
    });
    return 0;
}
