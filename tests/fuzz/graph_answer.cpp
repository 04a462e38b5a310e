// The Microsoft identity platform's and Graph's answers as the account link reads them:
// the body's object, the error texts of a failed answer and the identity of "me" and
// "me/drive" (the same answer given as both).

#include "services/microsoft_account_link.h"

#include <QByteArray>

#include <cstdint>
#include <exception>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray body = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    try {
        const std::optional<QJsonObject> answer = MicrosoftAccountLink::answerObject(body);
        if (!answer)
            return 0;
        MicrosoftAccountLink::oauthErrorMessage(*answer, QStringLiteral("Microsoft request failed (400)."));
        MicrosoftAccountLink::graphErrorMessage(*answer, QStringLiteral("Microsoft Graph request failed (403)."));
        MicrosoftAccountLink::sessionFrom(*answer, *answer);
    } catch (const std::exception &) {
    }
    return 0;
}
