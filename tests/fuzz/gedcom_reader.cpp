// A GEDCOM file's text, parsed and summed up for the import's preview.

#include "services/gedcom_import_service.h"

#include <QString>

#include <cstdint>
#include <exception>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    try {
        const GedcomParsed parsed = GedcomImportService::parseText(text);
        GedcomImportService::previewOf(parsed);
    } catch (const std::exception &) {
    }
    return 0;
}
