#include "services/receiver_payloads.h"

#include "core/errors.h"

#include <array>

namespace receiver {

namespace {

constexpr std::array<signed char, 256> decodeTable()
{
    std::array<signed char, 256> table{};
    for (auto &entry : table)
        entry = -1;
    const char *alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (int i = 0; i < 64; ++i)
        table[static_cast<unsigned char>(alphabet[i])] = static_cast<signed char>(i);
    return table;
}
constexpr std::array<signed char, 256> kDecode = decodeTable();

QString trimmedText(const Json &object, const char *key)
{
    return textMember(object, key).trimmed();
}

const Json *objectMember(const Json &body, const char *key)
{
    const auto it = body.find(key);
    return it != body.end() && it->is_object() ? &*it : nullptr;
}

// The base64 text of an image object; "" when absent, null or not a string.
std::string_view base64Of(const Json *image)
{
    if (!image)
        return {};
    const auto it = image->find("base64");
    if (it == image->end() || !it->is_string())
        return {};
    return it->get_ref<const std::string &>();
}

QString extensionOf(const Json *image)
{
    return fileExtension(image ? textMember(*image, "filename") : QString());
}

// decodeImage of the coin and card handlers: none for no object or empty base64, else the
// bytes; "invalid_image_size" for 0 bytes or above the bound.
std::optional<ReceivedFile> decodeImage(const Json *image)
{
    const std::string_view text = base64Of(image);
    if (text.empty())
        return std::nullopt;
    const std::optional<qint64> size = base64DecodedSize(text);
    if (!size)
        throw StateError(QStringLiteral("The image is not base64."));
    if (*size < 1 || *size > kMaxImageBytes)
        throw StateError(QStringLiteral("invalid_image_size"));
    return ReceivedFile{decodeBase64(text), extensionOf(image)};
}

} // namespace

Reply reply(int status, const OrderedJson &body)
{
    return {status, json::compact(body).toUtf8()};
}

Reply failure(int status, const char *error)
{
    OrderedJson body = OrderedJson::object();
    body["ok"] = false;
    body["error"] = error;
    return reply(status, body);
}

Reply duplicateReply()
{
    OrderedJson body = OrderedJson::object();
    body["ok"] = true;
    body["duplicate"] = true;
    return reply(200, body);
}

Json parseBody(const QByteArray &body)
{
    const std::string_view text(body.constData(), size_t(body.size()));
    if (json::nestsDeeperThan(text, json::kMaxOutsideNesting))
        throw StateError(QStringLiteral("Invalid sync payload."));
    // The parser refuses malformed UTF-8 inside strings and any byte above 0x7F outside them.
    Json parsed = Json::parse(text, nullptr, /*allow_exceptions=*/true);
    if (!parsed.is_object())
        throw StateError(QStringLiteral("Invalid sync payload."));
    return parsed;
}

DeliveryIds deliveryIds(ImportKind kind, const Json &body)
{
    DeliveryIds ids{trimmedText(body, "change_uuid"), trimmedText(body, "record_uuid")};
    bool valid = !ids.changeUuid.isEmpty() && !ids.recordUuid.isEmpty();
    switch (kind) {
    case ImportKind::Antique:
        valid = valid && objectMember(body, "antique") && objectMember(body, "image");
        break;
    case ImportKind::Coin:
        valid = valid && objectMember(body, "coin") && objectMember(body, "front_image");
        break;
    case ImportKind::SportsCard:
        valid = valid && objectMember(body, "card") && objectMember(body, "front_image");
        break;
    case ImportKind::Document: {
        const auto pages = body.find("pages");
        valid = valid && objectMember(body, "document") && pages != body.end() && pages->is_array() && !pages->empty();
        break;
    }
    }
    if (!valid)
        throw Refusal(400, "invalid_payload");
    return ids;
}

QString fileExtension(const QString &fileName)
{
    const qsizetype slash = qMax(fileName.lastIndexOf(QLatin1Char('/')), fileName.lastIndexOf(QLatin1Char('\\')));
    const QStringView component = QStringView(fileName).sliced(slash + 1);
    const qsizetype dot = component.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0)
        return QStringLiteral(".jpg");
    const QStringView extension = component.sliced(dot);
    if (extension.size() < 2 || extension.size() > 8)
        return QStringLiteral(".jpg");
    for (QChar c : extension.sliced(1)) {
        const char16_t u = c.unicode();
        if (!((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9')))
            return QStringLiteral(".jpg");
    }
    return extension.toString();
}

std::optional<qint64> base64DecodedSize(std::string_view text)
{
    size_t length = text.size();
    size_t padding = 0;
    while (padding < 2 && length > 0 && text[length - 1] == '=') {
        --length;
        ++padding;
    }
    if (padding > 0 && (length + padding) % 4 != 0)
        return std::nullopt;
    if (length % 4 == 1)
        return std::nullopt;
    for (size_t i = 0; i < length; ++i)
        if (kDecode[static_cast<unsigned char>(text[i])] < 0)
            return std::nullopt;
    return qint64(length / 4 * 3 + (length % 4 == 0 ? 0 : length % 4 - 1));
}

QByteArray decodeBase64(std::string_view text)
{
    const std::optional<qint64> size = base64DecodedSize(text);
    if (!size)
        throw StateError(QStringLiteral("The data is not base64."));
    QByteArray bytes(qsizetype(*size), Qt::Uninitialized);
    char *out = bytes.data();
    quint32 bits = 0;
    int count = 0;
    qsizetype written = 0;
    for (char c : text) {
        if (c == '=')
            break;
        bits = (bits << 6) | quint32(kDecode[static_cast<unsigned char>(c)]);
        if (++count == 4) {
            out[written++] = char(bits >> 16);
            out[written++] = char(bits >> 8);
            out[written++] = char(bits);
            bits = 0;
            count = 0;
        }
    }
    if (count == 2) {
        out[written++] = char(bits >> 4);
    } else if (count == 3) {
        out[written++] = char(bits >> 10);
        out[written++] = char(bits >> 2);
    }
    Q_ASSERT(written == bytes.size());
    return bytes;
}

QString textMember(const Json &object, const char *key)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return {};
    if (it->is_string())
        return QString::fromStdString(it->get_ref<const std::string &>());
    return QString::fromStdString(it->dump());
}

AntiqueDelivery readAntique(const Json &body)
{
    const Json &antique = body.at("antique");
    const Json *image = objectMember(body, "image");
    AntiqueDelivery delivery;
    const auto title = antique.find("title");
    delivery.title = title == antique.end() || title->is_null() ? QStringLiteral("Mobile antique capture")
                                                                : textMember(antique, "title");
    delivery.description = textMember(antique, "description");
    delivery.notes = textMember(antique, "notes");

    const std::string_view text = base64Of(image);
    if (text.empty())
        throw Refusal(400, "missing_image");
    const std::optional<qint64> size = base64DecodedSize(text);
    if (!size)
        throw StateError(QStringLiteral("The image is not base64."));
    if (*size < 1 || *size > kMaxImageBytes)
        throw Refusal(400, "invalid_image_size");
    delivery.image = {decodeBase64(text), extensionOf(image)};
    return delivery;
}

CoinDelivery readCoin(const Json &body)
{
    const Json &coin = body.at("coin");
    CoinDelivery delivery;
    std::optional<ReceivedFile> front = decodeImage(objectMember(body, "front_image"));
    if (!front)
        throw Refusal(400, "missing_front_image");
    delivery.front = std::move(*front);
    delivery.back = decodeImage(objectMember(body, "back_image"));
    delivery.category = trimmedText(coin, "category");
    delivery.series = trimmedText(coin, "series");
    delivery.year = trimmedText(coin, "year");
    delivery.mint = trimmedText(coin, "mint");
    delivery.variety = trimmedText(coin, "variety");
    delivery.grade = trimmedText(coin, "grade");
    delivery.storageLocation = trimmedText(coin, "storage_location");
    delivery.notes = trimmedText(coin, "notes");
    return delivery;
}

CardDelivery readCard(const Json &body)
{
    const Json &card = body.at("card");
    CardDelivery delivery;
    std::optional<ReceivedFile> front = decodeImage(objectMember(body, "front_image"));
    if (!front)
        throw Refusal(400, "missing_front_image");
    delivery.front = std::move(*front);
    delivery.back = decodeImage(objectMember(body, "back_image"));
    const auto sport = card.find("sport");
    delivery.sport = sport == card.end() || sport->is_null() ? QStringLiteral("Baseball") : trimmedText(card, "sport");
    delivery.year = trimmedText(card, "year");
    delivery.brand = trimmedText(card, "brand");
    delivery.setName = trimmedText(card, "set_name");
    delivery.cardNumber = trimmedText(card, "card_number");
    delivery.player = trimmedText(card, "player");
    delivery.team = trimmedText(card, "team");
    delivery.condition = trimmedText(card, "condition");
    delivery.storageLocation = trimmedText(card, "storage_location");
    delivery.notes = trimmedText(card, "notes");
    return delivery;
}

DocumentDelivery readDocument(const Json &body)
{
    const Json &document = body.at("document");
    DocumentDelivery delivery;
    delivery.title = trimmedText(document, "title");
    delivery.documentDate = trimmedText(document, "document_date");
    delivery.documentType = trimmedText(document, "document_type");
    delivery.people = trimmedText(document, "people");
    delivery.description = trimmedText(document, "description");
    delivery.source = trimmedText(document, "source");

    qint64 total = 0;
    for (const Json &page : body.at("pages")) {
        if (!page.is_object())
            throw StateError(QStringLiteral("invalid_page"));
        const std::string_view text = base64Of(&page);
        if (text.empty())
            throw StateError(QStringLiteral("missing_page_data"));
        const std::optional<qint64> size = base64DecodedSize(text);
        if (!size)
            throw StateError(QStringLiteral("The page is not base64."));
        if (*size < 1 || *size > kMaxImageBytes)
            throw StateError(QStringLiteral("invalid_page_size"));
        total += *size;
        if (total > kMaxDocumentBytes)
            throw StateError(QStringLiteral("document_too_large"));
        const auto name = page.find("filename");
        const QString fileName = name == page.end() || name->is_null() ? QStringLiteral("page.jpg")
                                                                       : textMember(page, "filename");
        delivery.pages.append({decodeBase64(text), fileExtension(fileName)});
    }
    return delivery;
}

} // namespace receiver
