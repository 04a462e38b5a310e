// An .xlsx workbook's bytes: every sheet it names, read with its rows.

#include "core/errors.h"
#include "services/coins/xlsx_workbook.h"

#include <QByteArray>

#include <cstdint>
#include <exception>

// Opens the bytes as a workbook and reads each sheet by its listed name, taking any std::exception
// as a refusal.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    try {
        const XlsxWorkbook workbook = XlsxWorkbook::fromBytes(bytes);
        for (const QString &name : workbook.sheetNames()) {
            // Caught per sheet, so one unreadable sheet does not keep the later ones from being
            // read.
            try {
                workbook.sheet(name);
            } catch (const std::exception &) {
            }
        }
    } catch (const std::exception &) {
    }
    return 0;
}
