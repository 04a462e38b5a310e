/*
 * Downloads one address to a file, following redirects by hand. toFile() calls fetch() once per
 * hop, and fetch() waits in a local event loop for an answer, a time limit or a cancellation. The
 * body goes to a temporary file that takes the final name after a complete transfer; any failure
 * removes it and ends in one Failed exception. The separate placeInFolder() decides whether a file
 * name may be used inside a folder.
 */
#include "services/cloud_download.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <memory>

namespace cloud_download {

namespace {

// How one request of a download ended: the body on disk (failure empty, redirect
// invalid), a redirect to follow, or a failure.
struct Attempt {
    QString failure;
    int refusedStatus = 0; // an answer with another status than 200
    bool cancelled = false;
    QUrl redirect;
};

// Other 3xx answers, such as 304, do not count as redirects and end as a refused status.
bool isRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Makes one request and reports its end in the Attempt, without throwing. The file is opened only
// for a 200 answer whose announced size is within the limit, so redirects and refusals leave the
// disk untouched.
Attempt fetch(QNetworkAccessManager &network, const Request &request, const QUrl &url, bool withBearer, QFile &file)
{
    const QString temporary = file.fileName();
    QNetworkRequest get(url);
    if (withBearer && !request.bearerToken.isEmpty())
        get.setRawHeader("Authorization", "Bearer " + request.bearerToken);
    // Redirects are decided by the caller, which also decides where the token goes.
    get.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    std::unique_ptr<QNetworkReply> reply(network.get(get));
    // Set before the event loop runs: the network layer stops taking from the connection
    // while this much is unread, so a fast sender cannot fill the memory.
    reply->setReadBufferSize(kReadBufferBytes);
    // The loop is the context object of the connections below. It is declared after the reply and
    // so destroyed before it, which cuts the handlers off while the locals they refer to are going
    // away.
    QEventLoop loop;
    Attempt attempt;
    int status = 0;
    qint64 received = 0;
    const auto stop = [&](const QString &why) {
        // The first reason wins and is set before abort(), which itself makes the reply finish
        // with an error. Without that order the caller would see the general abort text.
        if (attempt.failure.isEmpty())
            attempt.failure = why;
        reply->abort();
        loop.quit();
    };

    QTimer connectLimit;
    QTimer responseLimit;
    QTimer idleLimit;
    QTimer cancelWatch;
    // These three fire once; cancelWatch keeps repeating, because it has to ask again and again.
    for (QTimer *timer : {&connectLimit, &responseLimit, &idleLimit})
        timer->setSingleShot(true);
    QObject::connect(&connectLimit, &QTimer::timeout, &loop, [&] {
        stop(QStringLiteral("No connection within %1 seconds.").arg(request.limits.connectMilliseconds / 1000));
    });
    QObject::connect(&responseLimit, &QTimer::timeout, &loop, [&] {
        stop(QStringLiteral("No answer within %1 seconds.").arg(request.limits.responseMilliseconds / 1000));
    });
    QObject::connect(&idleLimit, &QTimer::timeout, &loop, [&] {
        stop(QStringLiteral("No data arrived for %1 seconds.").arg(request.limits.idleMilliseconds / 1000));
    });
    QObject::connect(&cancelWatch, &QTimer::timeout, &loop, [&] {
        if (request.cancelled && request.cancelled()) {
            attempt.cancelled = true;
            stop(QStringLiteral("Cancelled."));
        }
    });
    QObject::connect(reply.get(), &QNetworkReply::requestSent, &loop, [&] { connectLimit.stop(); });
    // Runs when the headers are in and decides what becomes of the answer before any of the body
    // is taken. The limits for connecting and answering end here, and the idle limit takes over
    // once the file is open.
    QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, &loop, [&] {
        connectLimit.stop();
        responseLimit.stop();
        status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (isRedirect(status)) {
            const QByteArray location = reply->rawHeader("Location");
            if (location.isEmpty()) {
                stop(QStringLiteral("HTTP %1").arg(status));
                return;
            }
            // The caller decides; the body of the redirect is never read.
            attempt.redirect = url.resolved(QUrl::fromEncoded(location.trimmed(), QUrl::StrictMode));
            if (!attempt.redirect.isValid())
                stop(QStringLiteral("The download was redirected to an unexpected address."));
            reply->abort();
            loop.quit();
            return;
        }
        if (status != 200) {
            attempt.refusedStatus = status;
            stop(QStringLiteral("HTTP %1").arg(status));
            return;
        }
        const qint64 announced = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
        // Refuses a body that is too large before a byte is written. A missing length reads as 0
        // and passes; drain() then counts the real bytes.
        if (announced > request.limits.maxBytes) {
            stop(QStringLiteral("The download is larger than %1 bytes.").arg(request.limits.maxBytes));
            return;
        }
        if (!QDir().mkpath(QFileInfo(temporary).absolutePath())
            || !file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            stop(QStringLiteral("Could not write %1: %2").arg(QDir::toNativeSeparators(temporary), file.errorString()));
            return;
        }
        idleLimit.start(request.limits.idleMilliseconds);
    });
    // Writes what the reply holds, a buffer at most at a time.
    const auto drain = [&]() -> bool {
        while (reply->bytesAvailable() > 0) {
            const QByteArray piece = reply->read(kReadBufferBytes);
            if (piece.isEmpty())
                break;
            // Counted before writing, so the piece that crosses the limit never reaches the file.
            received += piece.size();
            if (received > request.limits.maxBytes) {
                stop(QStringLiteral("The download is larger than %1 bytes.").arg(request.limits.maxBytes));
                return false;
            }
            if (file.write(piece) != piece.size()) {
                stop(QStringLiteral("Could not write %1: %2")
                         .arg(QDir::toNativeSeparators(temporary), file.errorString()));
                return false;
            }
        }
        return true;
    };
    QObject::connect(reply.get(), &QNetworkReply::readyRead, &loop, [&] {
        // Data can still be reported after a failure or a redirect, or before the file is open; it
        // must not be written then.
        if (!attempt.failure.isEmpty() || attempt.redirect.isValid() || !file.isOpen())
            return;
        // Each successful write restarts the idle limit, so a slow transfer may take any total
        // time as long as data keeps arriving.
        if (drain())
            idleLimit.start(request.limits.idleMilliseconds);
    });
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    connectLimit.start(request.limits.connectMilliseconds);
    // Starts together with the connection limit, so its time includes connecting and sending the
    // request.
    responseLimit.start(request.limits.responseMilliseconds);
    cancelWatch.start(100);
    // A quit() before exec() has no effect, so a reply that has already finished would leave the
    // loop without its ending signal.
    if (!reply->isFinished())
        loop.exec();
    if (!attempt.failure.isEmpty() || attempt.redirect.isValid())
        return attempt;

    if (status == 0)
        status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const qint64 announced = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
    if (reply->error() != QNetworkReply::NoError)
        attempt.failure = reply->errorString();
    else if (isRedirect(status))
        attempt.failure = QStringLiteral("HTTP %1").arg(status); // a redirect without a usable target
    else if (status != 200) {
        attempt.refusedStatus = status;
        attempt.failure = QStringLiteral("HTTP %1").arg(status);
    } else if (!file.isOpen())
        attempt.failure = QStringLiteral("The answer held no body.");
    else if (drain()) {
        // With 1000 bytes announced and 600 received the download fails here. Without an announced
        // length there is nothing to compare, and the body is taken as it came.
        if (announced > 0 && received != announced)
            attempt.failure = QStringLiteral("The download stopped after %1 of %2 bytes.").arg(received).arg(announced);
        else if (!file.flush())
            attempt.failure = QStringLiteral("Could not write %1: %2")
                                  .arg(QDir::toNativeSeparators(temporary), file.errorString());
    }
    return attempt;
}

} // namespace

// Two addresses share an origin when scheme, host and port agree. A missing port counts as 443 for
// https and 80 otherwise, so an https address with port 443 written out equals the same one
// without it.
bool sameOrigin(const QUrl &a, const QUrl &b)
{
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0
           && a.host().compare(b.host(), Qt::CaseInsensitive) == 0
           && a.port(a.scheme() == QLatin1String("https") ? 443 : 80)
                  == b.port(b.scheme() == QLatin1String("https") ? 443 : 80);
}

void toFile(QNetworkAccessManager &network, const Request &request)
{
    const QString temporary = request.finalPath + request.temporarySuffix;
    QFile file(temporary);
    QUrl url = request.url;
    Attempt attempt;
    for (int redirects = 0;; ++redirects) {
        // Decided anew for each hop and against the first address, not the previous one: the token
        // is left out on a foreign host unless sendsBearerTo accepts it, and is sent again if the
        // chain returns to the first origin.
        const bool withBearer = sameOrigin(url, request.url) || (request.sendsBearerTo && request.sendsBearerTo(url));
        attempt = fetch(network, request, url, withBearer, file);
        if (!attempt.failure.isEmpty() || !attempt.redirect.isValid())
            break;
        const QUrl target = attempt.redirect;
        attempt.redirect = QUrl();
        // A given allowRedirect replaces the same-origin rule entirely. Targets that are relative
        // or carry a user name or password are refused before it is asked.
        const bool allowed = !target.isRelative() && target.userInfo().isEmpty()
                             && (request.allowRedirect ? request.allowRedirect(target)
                                                       : sameOrigin(target, request.url));
        if (!allowed) {
            attempt.failure = QStringLiteral("The download was redirected to an unexpected address.");
            break;
        }
        // The counter starts at 0, so a limit of N allows N redirects, that is N + 1 requests.
        if (redirects >= kMaximumRedirects) {
            attempt.failure = QStringLiteral("The download was redirected too many times.");
            break;
        }
        url = target;
    }
    QString failure = attempt.failure;
    // Closed before renaming, because Windows does not rename a file that is open.
    file.close();
    if (failure.isEmpty()) {
        // QFile::rename() does not replace an existing file, so an earlier one has to go first.
        // This is reached only with a complete body in the temporary file.
        QFile::remove(request.finalPath);
        if (!QFile::rename(temporary, request.finalPath))
            failure = QStringLiteral("Could not rename %1.").arg(QDir::toNativeSeparators(temporary));
    }
    // After a successful rename nothing is left under this name; otherwise the partial file is
    // deleted before the exception is thrown.
    if (QFile::exists(temporary))
        QFile::remove(temporary);
    if (!failure.isEmpty())
        throw Failed(attempt.refusedStatus, attempt.cancelled, failure);
}

// Returns the full path for a plain file name, or an empty string when the name is refused.
// "a.jpg" passes; an empty name, "..", and "x/a.jpg" do not.
QString placeInFolder(const QString &folder, const QString &fileName)
{
    if (fileName.isEmpty() || fileName == QLatin1String(".") || fileName == QLatin1String("..")
        || fileName.contains(QLatin1Char('/')) || fileName.contains(QLatin1Char('\\')) || fileName.contains(QChar(0)))
        return {};
    const QString base = QFileInfo(folder).absoluteFilePath();
    const QString path = QDir(base).filePath(fileName);
    const QFileInfo info(path);
    // The parent of the joined path must be the folder itself. An existing symbolic link is
    // refused because writing through it would land at its target.
    if (QDir::cleanPath(info.absolutePath()) != QDir::cleanPath(base) || info.isSymLink())
        return {};
    return path;
}

} // namespace cloud_download
