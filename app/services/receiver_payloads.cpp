/*
 * Turns request bodies into delivery structs and builds the JSON replies. parseBody() or a
 * ReceivedBody gives the tree, deliveryIds() checks the objects a kind requires, then a reader
 * fills its struct; the readers fetch those objects with at(), so the check has to come first.
 * Each public reader has two forms that share one internal function, and a null ReceivedBody
 * pointer there means the base64 text lies in the tree itself. Image text passes
 * base64DecodedSize() and the size bounds before decodeChecked() allocates, and decodeChecked()
 * relies on that check for its table lookups and output length.
 */
#include "services/receiver_payloads.h"

#include "core/errors.h"

#include <QRandomGenerator>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

namespace receiver {

namespace {

// Maps a character code to its six-bit value, 0 to 63, and every code outside the alphabet to -1.
// The negative marker matters: allIn() looks for nothing but the sign, so a valid value must not
// be negative.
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

// The base64 alphabet with the padding character.
constexpr std::array<signed char, 256> kDecodeOrPad = [] {
    // Padding gets 0 because allIn() asks whether an entry is non-negative, not what it is. This
    // table serves only to recognise text that may stay in the request body; decoding uses
    // kDecode, where "=" stays invalid.
    std::array<signed char, 256> table = decodeTable();
    table['='] = 0;
    return table;
}();

// Whether every character of text has an entry in table (without a branch per character).
bool allIn(const std::array<signed char, 256> &table, std::string_view text)
{
    const auto *in = reinterpret_cast<const unsigned char *>(text.data());
    const size_t size = text.size();
    constexpr size_t kBlock = 4096;
    for (size_t from = 0; from < size; from += kBlock) {
        const size_t to = std::min(size, from + kBlock);
        // The -1 entries widen to an int with all bits set, so a single bad character makes the OR
        // negative for good, while values 0 to 63 cannot touch the sign bit. Testing once per
        // block lets the scan stop early on long text that is not base64. Empty text has no bad
        // character and gives true.
        int bad = 0;
        for (size_t i = from; i < to; ++i)
            bad |= table[in[i]];
        if (bad < 0)
            return false;
    }
    return true;
}

// The bytes of text that base64DecodedSize() accepted with this size: four characters at a
// time, then the rest before the padding.
QByteArray decodeChecked(std::string_view text, qint64 size)
{
    // The buffer starts uninitialized, so the loops below have to write exactly size bytes. They
    // do when size is what base64DecodedSize() returned for this same text.
    QByteArray bytes(qsizetype(size), Qt::Uninitialized);
    auto *out = reinterpret_cast<unsigned char *>(bytes.data());
    const auto *in = reinterpret_cast<const unsigned char *>(text.data());
    size_t length = text.size();
    // Strips two characters at most in practice: base64DecodedSize() removes up to two "=" and
    // refuses text that still holds another one.
    while (length > 0 && in[length - 1] == '=')
        --length;
    const auto value = [](unsigned char c) { return quint32(kDecode[c]); };
    const size_t whole = length / 4 * 4;
    size_t written = 0;
    for (size_t i = 0; i < whole; i += 4) {
        // Four characters of six bits make 24 bits, cut into three bytes. "TWFu" has the values
        // 19, 22, 5 and 46, which join to 0x4D616E, the bytes of "Man".
        const quint32 bits = value(in[i]) << 18 | value(in[i + 1]) << 12 | value(in[i + 2]) << 6 | value(in[i + 3]);
        out[written] = static_cast<unsigned char>(bits >> 16);
        out[written + 1] = static_cast<unsigned char>(bits >> 8);
        out[written + 2] = static_cast<unsigned char>(bits);
        written += 3;
    }
    // The remainder is 0, 2 or 3, since a remainder of 1 was refused with the size check. Two
    // characters give one byte: "TQ" is 19 and 16, so 19 * 4 + 1 = 77, "M". Three give two bytes:
    // "TWE" joins to 18 bits whose low two are dropped, leaving "Ma".
    const size_t rest = length - whole;
    if (rest == 2) {
        out[written++] = static_cast<unsigned char>((value(in[whole]) << 2) | (value(in[whole + 1]) >> 4));
    } else if (rest == 3) {
        const quint32 bits = value(in[whole]) << 12 | value(in[whole + 1]) << 6 | value(in[whole + 2]);
        out[written++] = static_cast<unsigned char>(bits >> 10);
        out[written++] = static_cast<unsigned char>(bits >> 2);
    }
    Q_ASSERT(qint64(written) == size);
    return bytes;
}

QString trimmedText(const Json &object, const char *key)
{
    return textMember(object, key).trimmed();
}

// The pointer refers into body and lives as long as that tree does. Null covers both a missing
// member and one of another type, which lets deliveryIds() use it as a plain test and
// decodeImage() treat a null image as absent.
const Json *objectMember(const Json &body, const char *key)
{
    const auto it = body.find(key);
    return it != body.end() && it->is_object() ? &*it : nullptr;
}

// The base64 text of an image object; "" when absent, null or not a string.
std::string_view plainBase64Of(const Json *image)
{
    // The view returned points into the string held by the tree, so the tree must outlive it.
    if (!image)
        return {};
    const auto it = image->find("base64");
    if (it == image->end() || !it->is_string())
        return {};
    return it->get_ref<const std::string &>();
}

// The same, resolving the members a ReceivedBody kept in its request text.
std::string_view base64Of(const ReceivedBody *kept, const Json *image)
{
    return kept ? kept->base64Of(image) : plainBase64Of(image);
}

QString extensionOf(const Json *image)
{
    return fileExtension(image ? textMember(*image, "filename") : QString());
}

// decodeImage of the coin and card handlers: none for no object or empty base64, else the
// bytes; "invalid_image_size" for 0 bytes or above the bound.
std::optional<ReceivedFile> decodeImage(const ReceivedBody *kept, const Json *image)
{
    // Empty text is not an error at this point: the caller decides, so a missing front image
    // becomes a Refusal while a missing back image leaves the optional empty. Text that is present
    // but malformed or too large throws for either image.
    const std::string_view text = base64Of(kept, image);
    if (text.empty())
        return std::nullopt;
    const std::optional<qint64> size = base64DecodedSize(text);
    if (!size)
        throw StateError(QStringLiteral("The image is not base64."));
    if (*size < 1 || *size > kMaxImageBytes)
        throw StateError(QStringLiteral("invalid_image_size"));
    return ReceivedFile{decodeChecked(text, *size), extensionOf(image)};
}

} // namespace

Reply reply(int status, const OrderedJson &body)
{
    return {status, json::compact(body).toUtf8()};
}

Reply failure(int status, const char *error)
{
    // OrderedJson keeps insertion order, so "ok" is written before "error" in the reply.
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
    // Runs before the parser, so text nested too deeply is refused before a tree is built from it.
    if (json::nestsDeeperThan(text, json::kMaxOutsideNesting))
        throw StateError(QStringLiteral("Invalid sync payload."));
    // The parser refuses malformed UTF-8 inside strings and any byte above 0x7F outside them.
    Json parsed = Json::parse(text, nullptr, /*allow_exceptions=*/true);
    if (!parsed.is_object())
        throw StateError(QStringLiteral("Invalid sync payload."));
    return parsed;
}

namespace {

// The end of the JSON string whose text starts at from (just after its opening quote): the
// position of its closing quote, or the text's size when it is not closed.
qsizetype stringEnd(std::string_view text, qsizetype from)
{
    qsizetype at = from;
    while (at < qsizetype(text.size())) {
        const char c = text[size_t(at)];
        // Skipping the character after a backslash keeps an escaped quote from ending the string.
        // For a\"b" scanned from 0 the position goes 0, 1, 3, 4 and the quote at 4 is returned. A
        // backslash as the last character moves the position past the end, where the loop stops
        // and the size is returned.
        if (c == '\\')
            at += 2;
        else if (c == '"')
            return at;
        else
            ++at;
    }
    return qsizetype(text.size());
}

// Skips the four characters JSON allows as white space, and returns the position unchanged when it
// already lies at or past the end.
qsizetype skipSpace(std::string_view text, qsizetype at)
{
    while (at < qsizetype(text.size())) {
        const char c = text[size_t(at)];
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r')
            break;
        ++at;
    }
    return at;
}

} // namespace

ReceivedBody::ReceivedBody(QByteArray text) : m_text(std::move(text))
{
    // The stand-in of a kept member: a prefix made for this body and the member's number.
    // It begins with a control character, which the text can only hold escaped.
    const std::string nonce = QByteArray::number(QRandomGenerator::global()->generate64(), 16).toStdString();
    m_marker = "\x01kv-kept-" + nonce + '-';
    // The same marker in JSON's escaped form. The parser turns the escape back into the control
    // character, so the parsed string begins with m_marker exactly and base64Of() can compare the
    // two.
    const std::string escapedMarker = "\\u0001kv-kept-" + nonce + '-';

    // Copy the text without the plain base64 members. A string is always skipped whole
    // (escapes included), so a member is recognised exactly where a JSON reader would see a
    // member "base64" whose value is a string; a value with an escape or any other character
    // is left in the text and read the ordinary way. The members taken out are valid JSON
    // string text, so the reduced text is valid JSON exactly when the whole text is.
    const std::string_view all(m_text.constData(), size_t(m_text.size()));
    std::string reduced;
    qsizetype copied = 0;
    qsizetype at = 0;
    const auto size = qsizetype(all.size());
    while (at < size) {
        if (all[size_t(at)] != '"') {
            ++at;
            continue;
        }
        const qsizetype end = stringEnd(all, at + 1);
        const bool isKey = all.substr(size_t(at + 1), size_t(end - at - 1)) == "base64";
        // An unclosed string puts this one past the end, which is why the later bounds tests
        // compare with >= and not ==.
        at = end + 1;
        if (!isKey)
            continue;
        qsizetype value = skipSpace(all, at);
        // A string "base64" that is a value and not a key has no colon after it and is passed over
        // here. Whenever a test from here on fails, at still stands just after the key, so the
        // main loop meets the value again and skips it as an ordinary string.
        if (value >= size || all[size_t(value)] != ':')
            continue;
        value = skipSpace(all, value + 1);
        if (value >= size || all[size_t(value)] != '"')
            continue;
        const qsizetype first = value + 1;
        // Finding the first quote without looking at escapes is enough: if that quote were
        // escaped, the backslash before it would lie in the range and fail the table test that
        // follows.
        const void *quote = std::memchr(all.data() + first, '"', size_t(size - first));
        if (!quote)
            continue;
        const qsizetype last = static_cast<const char *>(quote) - all.data();
        if (!allIn(kDecodeOrPad, all.substr(size_t(first), size_t(last - first))))
            continue; // not plain base64 (an escape, say): read with the rest
        reduced.append(all.substr(size_t(copied), size_t(first - copied)));
        reduced.append(escapedMarker);
        // The number is taken before the span is added, so it equals the index the new span
        // receives.
        reduced.append(std::to_string(m_spans.size()));
        m_spans.emplace_back(first, last - first);
        copied = last;
        at = last + 1;
    }
    // Nothing was taken out, so the original text is parsed as it is, and the empty list makes
    // base64Of() return the tree's strings directly.
    if (m_spans.empty()) {
        m_json = parseBody(m_text);
        return;
    }
    reduced.append(all.substr(size_t(copied)));
    // fromRawData() does not copy, so reduced has to stay alive during the parse. The finished
    // tree owns its strings and does not need it afterwards.
    m_json = parseBody(QByteArray::fromRawData(reduced.data(), qsizetype(reduced.size())));
}

std::string_view ReceivedBody::base64Of(const Json *object) const
{
    const std::string_view text = plainBase64Of(object);
    if (m_spans.empty() || !text.starts_with(m_marker))
        return text;
    const std::string_view number = text.substr(m_marker.size());
    size_t index = 0;
    for (char c : number) {
        if (c < '0' || c > '9')
            return text;
        index = index * 10 + size_t(c - '0');
        // Checking the range after each digit also keeps the index from overflowing on a long run
        // of digits, since it is below the span count before each multiplication.
        if (index >= m_spans.size())
            return text;
    }
    // Without digits the loop does not run and the index is still 0, which would wrongly select
    // the first kept member.
    if (number.empty())
        return text;
    const auto [offset, length] = m_spans[index];
    return std::string_view(m_text.constData() + offset, size_t(length));
}

// Both identifiers are trimmed before the test, so blank ones count as missing. For a document
// just the array and its not being empty are checked here; documentOf() checks the pages
// themselves.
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
    // Refusal stores the pointer to its error word and does not copy the text, so the word should
    // be a string literal or something that lives as long.
    if (!valid)
        throw Refusal(400, "invalid_payload");
    return ids;
}

QString fileExtension(const QString &fileName)
{
    const qsizetype slash = qMax(fileName.lastIndexOf(QLatin1Char('/')), fileName.lastIndexOf(QLatin1Char('\\')));
    // Without a separator slash is -1 and the whole name is the component. The view refers to
    // fileName, and the result is copied out at the end.
    const QStringView component = QStringView(fileName).sliced(slash + 1);
    const qsizetype dot = component.lastIndexOf(QLatin1Char('.'));
    // Covers no dot (-1) as well as a leading dot (0), so ".png" gives ".jpg" while "a/b.tar.gz"
    // goes on with ".gz".
    if (dot <= 0)
        return QStringLiteral(".jpg");
    const QStringView extension = component.sliced(dot);
    // The size includes the dot, hence 2 to 8 for one to seven characters.
    if (extension.size() < 2 || extension.size() > 8)
        return QStringLiteral(".jpg");
    for (QChar c : extension.sliced(1)) {
        const char16_t u = c.unicode();
        if (!((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9')))
            return QStringLiteral(".jpg");
    }
    return extension.toString();
}

// Padding may be left out, but where it is present it has to fill the last group of four: "TQ" and
// "TQ==" both give 1, while "TQ=" is refused. Empty text gives 0 and is not an error.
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
    // A single leftover character carries six bits, too few for a byte.
    if (length % 4 == 1)
        return std::nullopt;
    if (!allIn(kDecode, text.substr(0, length)))
        return std::nullopt;
    // Three bytes per full group, plus one byte for two leftover characters or two for three.
    // Seven characters give 1 * 3 + 2 = 5.
    return qint64(length / 4 * 3 + (length % 4 == 0 ? 0 : length % 4 - 1));
}

QByteArray decodeBase64(std::string_view text)
{
    const std::optional<qint64> size = base64DecodedSize(text);
    if (!size)
        throw StateError(QStringLiteral("The data is not base64."));
    return decodeChecked(text, *size);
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

namespace {

// Does its own size check instead of calling decodeImage(), because an antique's size error is a
// Refusal with status 400 where decodeImage() throws a StateError.
AntiqueDelivery antiqueOf(const Json &body, const ReceivedBody *kept)
{
    const Json &antique = body.at("antique");
    const Json *image = objectMember(body, "image");
    AntiqueDelivery delivery;
    // The default title stands in for a missing or null member; an empty string sent by the client
    // stays empty.
    const auto title = antique.find("title");
    delivery.title = title == antique.end() || title->is_null() ? QStringLiteral("Mobile antique capture")
                                                                : textMember(antique, "title");
    delivery.description = textMember(antique, "description");
    delivery.notes = textMember(antique, "notes");

    const std::string_view text = base64Of(kept, image);
    if (text.empty())
        throw Refusal(400, "missing_image");
    const std::optional<qint64> size = base64DecodedSize(text);
    if (!size)
        throw StateError(QStringLiteral("The image is not base64."));
    if (*size < 1 || *size > kMaxImageBytes)
        throw Refusal(400, "invalid_image_size");
    delivery.image = {decodeChecked(text, *size), extensionOf(image)};
    return delivery;
}

CoinDelivery coinOf(const Json &body, const ReceivedBody *kept)
{
    const Json &coin = body.at("coin");
    CoinDelivery delivery;
    std::optional<ReceivedFile> front = decodeImage(kept, objectMember(body, "front_image"));
    if (!front)
        throw Refusal(400, "missing_front_image");
    delivery.front = std::move(*front);
    // An absent back image or one with empty base64 leaves the optional empty, but a malformed or
    // oversized one fails the whole delivery.
    delivery.back = decodeImage(kept, objectMember(body, "back_image"));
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

CardDelivery cardOf(const Json &body, const ReceivedBody *kept)
{
    const Json &card = body.at("card");
    CardDelivery delivery;
    std::optional<ReceivedFile> front = decodeImage(kept, objectMember(body, "front_image"));
    if (!front)
        throw Refusal(400, "missing_front_image");
    delivery.front = std::move(*front);
    delivery.back = decodeImage(kept, objectMember(body, "back_image"));
    const auto sport = card.find("sport");
    // Like the antique title, the default covers a missing or null member, and a blank string
    // stays blank after trimming.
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

DocumentDelivery documentOf(const Json &body, const ReceivedBody *kept)
{
    const Json &document = body.at("document");
    DocumentDelivery delivery;
    delivery.title = trimmedText(document, "title");
    delivery.documentDate = trimmedText(document, "document_date");
    delivery.documentType = trimmedText(document, "document_type");
    delivery.people = trimmedText(document, "people");
    delivery.description = trimmedText(document, "description");
    delivery.source = trimmedText(document, "source");

    // Sum of the decoded sizes so far, raised before the page is decoded. The document bound is
    // four times the image bound, so four pages of the largest size just fit and one more page
    // exceeds it.
    qint64 total = 0;
    for (const Json &page : body.at("pages")) {
        if (!page.is_object())
            throw StateError(QStringLiteral("invalid_page"));
        const std::string_view text = base64Of(kept, &page);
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
        delivery.pages.append({decodeChecked(text, *size), fileExtension(fileName)});
    }
    return delivery;
}

} // namespace

AntiqueDelivery readAntique(const Json &body)
{
    return antiqueOf(body, nullptr);
}
AntiqueDelivery readAntique(const ReceivedBody &body)
{
    return antiqueOf(body.json(), &body);
}
CoinDelivery readCoin(const Json &body)
{
    return coinOf(body, nullptr);
}
CoinDelivery readCoin(const ReceivedBody &body)
{
    return coinOf(body.json(), &body);
}
CardDelivery readCard(const Json &body)
{
    return cardOf(body, nullptr);
}
CardDelivery readCard(const ReceivedBody &body)
{
    return cardOf(body.json(), &body);
}
DocumentDelivery readDocument(const Json &body)
{
    return documentOf(body, nullptr);
}
DocumentDelivery readDocument(const ReceivedBody &body)
{
    return documentOf(body.json(), &body);
}

} // namespace receiver
