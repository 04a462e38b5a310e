// The bodies of the local network receiver's four import routes, read as the import
// handlers read them before anything is written: the first byte picks the route. Both forms
// of a body (the plain tree and the one that keeps base64 members in the request text) must
// give the same outcome.

#include "services/receiver_payloads.h"

#include <QByteArray>

#include <cstdint>
#include <exception>
#include <optional>
#include <string>

namespace {

// What reading a body gave: a failure's text, or the decoded files (bytes and extensions).
template <typename Body>
std::string outcome(receiver::ImportKind kind, const Body &request, const Json &tree)
{
    std::string result;
    const auto add = [&](const receiver::ReceivedFile &file) {
        result += file.extension.toStdString() + ':' + file.bytes.toStdString() + ';';
    };
    try {
        receiver::deliveryIds(kind, tree);
        switch (kind) {
        case receiver::ImportKind::Antique:
            add(receiver::readAntique(request).image);
            break;
        case receiver::ImportKind::SportsCard: {
            const receiver::CardDelivery card = receiver::readCard(request);
            add(card.front);
            if (card.back)
                add(*card.back);
            break;
        }
        case receiver::ImportKind::Coin: {
            const receiver::CoinDelivery coin = receiver::readCoin(request);
            add(coin.front);
            if (coin.back)
                add(*coin.back);
            break;
        }
        case receiver::ImportKind::Document:
            for (const receiver::ReceivedFile &page : receiver::readDocument(request).pages) {
                if (!page.extension.startsWith(QLatin1Char('.')) || page.extension.contains(QLatin1Char('/')))
                    __builtin_trap();
                add(page);
            }
            break;
        }
    } catch (const std::exception &error) {
        return std::string("failed: ") + error.what();
    }
    return result;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const auto kind = receiver::ImportKind(data[0] % 4);
    const QByteArray body(reinterpret_cast<const char *>(data) + 1, qsizetype(size - 1));
    std::optional<Json> plain;
    std::optional<receiver::ReceivedBody> kept;
    try {
        plain = receiver::parseBody(body);
    } catch (const std::exception &) {
    }
    try {
        kept.emplace(body);
    } catch (const std::exception &) {
    }
    if (plain.has_value() != kept.has_value())
        __builtin_trap();
    if (plain && outcome(kind, *plain, *plain) != outcome(kind, *kept, kept->json()))
        __builtin_trap();
    return 0;
}
