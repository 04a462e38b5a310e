#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <functional>

class QNetworkAccessManager;

// One streamed download of the cloud imports: GET into "<final><suffix>", then renamed to
// the final path once the whole body is on disk. Whatever ends it early (a status other
// than 200, a time-out, a cut-off body, a cancel, a full disk) deletes the temporary file,
// so a failed download leaves nothing behind. The body goes to disk as it arrives through
// a bounded read buffer, so memory does not follow the sender's speed. Redirects are
// followed here, not by the network layer, a few at most: only where allowRedirect says,
// and the bearer token goes only to the first address's origin (scheme, host and port)
// and where sendsBearerTo says.
namespace cloud_download {

struct Limits {
    int connectMilliseconds = 30000;  // until the request went out
    int responseMilliseconds = 90000; // until the answer's headers arrived
    int idleMilliseconds = 180000;    // between two pieces of the body
    qint64 maxBytes = qint64(8) << 30;
};

struct Request {
    QUrl url;
    QByteArray bearerToken;
    QString finalPath;
    QString temporarySuffix = QStringLiteral(".partial");
    Limits limits;
    std::function<bool()> cancelled; // polled while the body arrives
    // Where a redirect may lead; without it, only to the first address's origin.
    std::function<bool(const QUrl &)> allowRedirect;
    // Further addresses, besides the first one's origin, that the bearer token is sent to.
    std::function<bool(const QUrl &)> sendsBearerTo;
};

inline constexpr int kMaximumRedirects = 5;
// What the network layer may hold of a body that is not yet written.
inline constexpr qint64 kReadBufferBytes = 1024 * 1024;

// How a download ended without a file.
class Failed : public std::runtime_error {
public:
    Failed(int status, bool cancelled, const QString &message)
        : std::runtime_error(message.toStdString()), status(status), cancelled(cancelled)
    {}
    int status = 0; // the HTTP status when an answer came with another status than 200
    bool cancelled = false;
};

// Blocks (a local event loop): call it off the UI thread. Throws Failed.
void toFile(QNetworkAccessManager &network, const Request &request);

// Whether two addresses share scheme, host and port.
bool sameOrigin(const QUrl &a, const QUrl &b);

// The final path of a file name inside folder, or an empty text when the name would not
// stay directly in the folder (empty, "." or "..", a separator, a link already there).
QString placeInFolder(const QString &folder, const QString &fileName);

} // namespace cloud_download
