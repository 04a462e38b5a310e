#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <functional>

class QNetworkAccessManager;

// One streamed download of the cloud imports: GET into "<final><suffix>", then renamed to
// the final path once the whole body is on disk. Whatever ends it early (a status other
// than 200, a time-out, a cut-off body, a cancel, a full disk) deletes the temporary file,
// so a failed download leaves nothing behind.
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
    // Where a redirect may lead; without it, any HTTPS redirect is followed.
    std::function<bool(const QUrl &)> allowRedirect;
};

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

// The final path of a file name inside folder, or an empty text when the name would not
// stay directly in the folder (empty, "." or "..", a separator, a link already there).
QString placeInFolder(const QString &folder, const QString &fileName);

} // namespace cloud_download
