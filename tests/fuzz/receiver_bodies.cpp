// The bodies of the local network receiver's four import routes, read as the import
// handlers read them before anything is written: the first byte picks the route.

#include "services/receiver_payloads.h"

#include <QByteArray>

#include <cstdint>
#include <exception>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const auto kind = receiver::ImportKind(data[0] % 4);
    const QByteArray body(reinterpret_cast<const char *>(data) + 1, qsizetype(size - 1));
    try {
        const Json request = receiver::parseBody(body);
        receiver::deliveryIds(kind, request);
        switch (kind) {
        case receiver::ImportKind::Antique:
            receiver::readAntique(request);
            break;
        case receiver::ImportKind::SportsCard:
            receiver::readCard(request);
            break;
        case receiver::ImportKind::Coin:
            receiver::readCoin(request);
            break;
        case receiver::ImportKind::Document:
            for (const receiver::ReceivedFile &page : receiver::readDocument(request).pages)
                if (!page.extension.startsWith(QLatin1Char('.')) || page.extension.contains(QLatin1Char('/')))
                    __builtin_trap();
            break;
        }
    } catch (const std::exception &) {
    }
    return 0;
}
