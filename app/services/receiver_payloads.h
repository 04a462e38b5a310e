#pragma once

#include "core/json.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The bodies the companion mobile application sends to the local network receiver, read
// and checked before anything is written, and the replies the receiver gives.
//
// Every reply is a JSON object; failures carry "ok": false and an error word. A body that
// cannot be read (not UTF-8, not JSON, not an object, nested too deep) raises a plain
// failure, answered 500 receiver_error; a body the client must mend raises
// ReceiverRefusal with its status (400 invalid_payload, missing_image, ...). Image and page
// sizes are checked from the base64 text's length before anything is decoded, so a refused
// image costs no allocation.
namespace receiver {

// The decoded size bounds: one image or page, and all pages of one document.
inline constexpr qint64 kMaxImageBytes = 26'214'400;
inline constexpr qint64 kMaxDocumentBytes = 104'857'600;

// A reply: status code and the compact JSON body (keys in the protocol's order).
struct Reply {
    int status = 200;
    QByteArray body;

    bool operator==(const Reply &) const = default;
};
Reply reply(int status, const OrderedJson &body);
// {"ok":false,"error":word}
Reply failure(int status, const char *error);
// {"ok":true,"duplicate":true}
Reply duplicateReply();

// A request the client must mend: answered with status and {"ok":false,"error":error}.
class Refusal : public std::runtime_error {
public:
    Refusal(int status, const char *error) : std::runtime_error(error), m_status(status), m_error(error) {}
    int status() const { return m_status; }
    const char *error() const { return m_error; }
    Reply toReply() const { return failure(m_status, m_error); }

private:
    int m_status;
    const char *m_error;
};

// The four import routes.
enum class ImportKind { Antique, SportsCard, Coin, Document };

// Step 1 of every import: the body as a JSON object. Raises StateError "Invalid sync
// payload." for valid JSON that is no object, and a plain failure for text that is not
// UTF-8 or not JSON or nests deeper than json::kMaxOutsideNesting.
Json parseBody(const QByteArray &body);

// Step 1 as the import handlers take it: the same checks and the same object as parseBody,
// but the text of every member "base64" that is plain base64 (no escapes) stays where it is
// in the request text instead of being copied into the tree character by character; the
// tree holds a stand-in that base64Of() resolves (one no client can guess). The readers
// below take either form and give the same results. Keeps the request text until released.
class ReceivedBody {
public:
    ReceivedBody() = default;
    explicit ReceivedBody(QByteArray text);

    const Json &json() const { return m_json; }
    // The text of object's member "base64" as parseBody's tree would hold it; "" when the
    // object is none, or the member is absent, null or no string.
    std::string_view base64Of(const Json *object) const;
    // How many members were kept in the request text (for tests).
    qsizetype keptMembers() const { return qsizetype(m_spans.size()); }

private:
    QByteArray m_text;
    Json m_json;
    std::string m_marker;
    std::vector<std::pair<qsizetype, qsizetype>> m_spans; // offset and length in m_text
};

// The identifiers of a delivery, with the kind's required objects checked (Refusal 400
// invalid_payload when any is missing, blank or of the wrong kind).
struct DeliveryIds {
    QString changeUuid;
    QString recordUuid;
};
DeliveryIds deliveryIds(ImportKind kind, const Json &body);

// A received file: its bytes and the extension its name gives (see fileExtension).
struct ReceivedFile {
    QByteArray bytes;
    QString extension;
};

// The extension of a file name the companion sends, safe to put into a path: the last
// component (split on "/" and "\"), from its last dot on, when the dot is not the
// component's first character and is followed by 1 to 7 ASCII letters or digits only
// (letter case kept); ".jpg" otherwise, also for no name.
QString fileExtension(const QString &fileName);

// Decoded size of base64 text (RFC 4648 alphabet, "=" padding optional), or nullopt when
// the text is not base64. Reads the text without decoding it.
std::optional<qint64> base64DecodedSize(std::string_view text);
// The bytes of base64 text; StateError when it is not base64.
QByteArray decodeBase64(std::string_view text);

struct AntiqueDelivery {
    QString title; // not trimmed; "Mobile antique capture" when missing or null
    QString description;
    QString notes;
    ReceivedFile image;
};
// Refusal 400 missing_image (empty base64), 400 invalid_image_size (0 or over the bound).
AntiqueDelivery readAntique(const Json &body);
AntiqueDelivery readAntique(const ReceivedBody &body);

struct CoinDelivery {
    QString category, series, year, mint, variety, grade, storageLocation, notes;
    ReceivedFile front;
    std::optional<ReceivedFile> back;
};
// Refusal 400 missing_front_image; a front or back image out of bounds raises a plain
// failure "invalid_image_size" (answered 500).
CoinDelivery readCoin(const Json &body);
CoinDelivery readCoin(const ReceivedBody &body);

struct CardDelivery {
    QString sport; // "Baseball" when missing or null
    QString year, brand, setName, cardNumber, player, team, condition, storageLocation, notes;
    ReceivedFile front;
    std::optional<ReceivedFile> back;
};
CardDelivery readCard(const Json &body);
CardDelivery readCard(const ReceivedBody &body);

struct DocumentDelivery {
    QString title, documentDate, documentType, people, description, source;
    QList<ReceivedFile> pages; // in the request's order
};
// Every page decoded and checked before this returns: plain failures "invalid_page",
// "missing_page_data", "invalid_page_size" and "document_too_large" (answered 500). The
// total is checked from each page's base64 length before that page is decoded.
DocumentDelivery readDocument(const Json &body);
DocumentDelivery readDocument(const ReceivedBody &body);

// A member read as text: a string as it is, a number or truth value in its written form,
// anything else compact; missing or null gives "".
QString textMember(const Json &object, const char *key);

} // namespace receiver
