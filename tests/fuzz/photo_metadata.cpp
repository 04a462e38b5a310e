// The metadata a photo carries and ExifTool's answer about it: the bytes are read as a photo
// file's own bytes (EXIF block, XMP packets) and as ExifTool's JSON answer, each row of it.

#include "services/photo_metadata/photo_metadata_reader.h"

#include <QByteArray>

#include <cstdint>
#include <exception>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    try {
        photo_metadata_detail::fromEmbedded(bytes);
    } catch (const std::exception &) {
    }
    if (const std::optional<Json> answer = photo_metadata_detail::exifToolAnswer(bytes)) {
        for (const Json &row : *answer) {
            if (!row.is_object())
                continue;
            try {
                photo_metadata_detail::fromExifToolRow(row);
            } catch (const std::exception &) {
            }
        }
    }
    return 0;
}
