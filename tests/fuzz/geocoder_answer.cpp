// The geocoding service's answers: a reverse lookup's place label and a search's position.

#include "services/geocoding_client.h"

#include <QByteArray>

#include <cstdint>
#include <exception>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray body = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    try {
        GeocodingClient::placeLabel(body);
    } catch (const std::exception &) {
    }
    try {
        GeocodingClient::searchAnswer(200, body);
    } catch (const std::exception &) {
    }
    return 0;
}
