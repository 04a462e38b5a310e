// The price service's answer to a lookup, read as the lookup reads it.

#include "services/sports_cards_pro_price_provider.h"

#include <QByteArray>

#include <cstdint>
#include <exception>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray body = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    try {
        SportsCardsProPriceProvider::readAnswer(200, body);
    } catch (const std::exception &) {
    }
    return 0;
}
