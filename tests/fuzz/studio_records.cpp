// The template studio's stored settings: the studio catalog and the records, master texts,
// calibrated slots and presets it names. The input is cut at each zero byte; the first part
// is the catalog, and every other setting the readers ask for gets the next part in turn
// (none once they run out). The gallery is listed from them, each record becomes the
// design it gives when chosen, and a record is registered into the catalog again.

#include "page_designs/studio_records.h"
#include "core/json.h"
#include "fuzz_support.h"
#include "page_designs/designed_page_renderer.h"
#include "page_designs/page_design_document.h"
#include "page_designs/studio_keys.h"
#include "page_designs/studio_presets.h"
#include "page_designs/template_gallery_entries.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QList>

#include <cstdint>
#include <exception>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::application<QGuiApplication>();
    const QList<QByteArray> parts = QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)).split('\0');
    using namespace page_designs;
    qsizetype next = 1;
    const SettingReader read = [&](const QString &key) -> std::optional<QString> {
        if (key == QLatin1String(kStudioCatalogKey))
            return QString::fromUtf8(parts.first());
        if (next >= parts.size())
            return std::nullopt;
        return QString::fromUtf8(parts.at(next++));
    };

    fuzz::quietly([&] {
        QString error;
        for (const OrderedJson &record : loadStudioRecords(read, &error)) {
            studioRecordKey(record);
            const OrderedJson design = designFromStudioRecord(record);
            renderDesignedPage(openForEditing(design), QSize(20, 26));
            catalogWithRecord(QString::fromUtf8(parts.first()), record);
        }
    });
    next = 1;
    fuzz::quietly([&] {
        for (const TemplateGalleryEntry &entry : templateGalleryEntries(read))
            chosenGalleryDesign(entry);
    });
    next = 1;
    fuzz::quietly([&] {
        for (const GalleryTemplate &gallery : galleryTemplates()) {
            QString error;
            galleryPreviewDesign(QString::fromLatin1(gallery.key), read, &error);
        }
    });
    for (const QByteArray &part : parts) {
        fuzz::quietly([&] {
            if (const auto objects = presetObjects(QString::fromUtf8(part))) {
                OrderedJson design = openForEditing(OrderedJson::object());
                int selected = 0;
                loadLayoutPreset(design, *objects, selected);
                renderDesignedPage(design, QSize(20, 16));
            }
        });
    }
    return 0;
}
