// Google Drive's answers as the client reads them: a page of the file listing, the token
// endpoint's grant and the error text of a failed answer.

#include "services/google_drive_client.h"

#include <QByteArray>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray body = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    try {
        QString next;
        GoogleDriveClient::parseFilesPage(body, &next);
    } catch (const std::exception &) {
    }
    const GoogleDriveClient::TokenGrant grant = GoogleDriveClient::parseTokenAnswer(body);
    if (grant.expiresInSeconds < 0 || grant.expiresInSeconds > 86400) {
        std::fprintf(stderr, "token lifetime out of range: %lld\n", static_cast<long long>(grant.expiresInSeconds));
        std::abort();
    }
    for (const int status : {400, 401, 500})
        GoogleDriveClient::answerErrorText(status, body);
    return 0;
}
