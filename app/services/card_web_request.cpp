/*
 * Runs an HTTP GET with a bounded body size and duration and condenses the outcome into one Reply.
 * get hangs a size-capping reader and a one-shot timer on the network reply, then waits for
 * finished. Both limits act by aborting the reply, which leads to the same finished handler; flags
 * set before the abort tell it which limit was hit. Decoding the body as text is a separate step
 * left to the caller.
 */
#include "services/card_web_request.h"

#include "core/diagnostics.h"
#include "core/errors.h"
#include "services/capped_reply_reader.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QStringDecoder>
#include <QTimer>

#include <atomic>
#include <memory>

namespace card_web {

namespace {

std::atomic_int g_limitForTesting{0};

// Read when a request starts its timer, so a changed test limit does not touch requests already
// running. Zero or a negative value means the standard limit.
int timeLimit()
{
    const int limit = g_limitForTesting.load();
    return limit > 0 ? limit : kTimeLimitMilliseconds;
}

// Errors that say the service could not be reached at all, as an offline computer gives them.
bool isUnreachable(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::TimeoutError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
        return true;
    // Other failures, such as a failed TLS handshake, keep their error text but do not count as
    // being offline.
    default:
        return false;
    }
}

} // namespace

QString timeLimitMessage()
{
    return QStringLiteral("The service did not answer within %1 seconds.").arg(kTimeLimitMilliseconds / 1000);
}

void setTimeLimitForTesting(int milliseconds)
{
    g_limitForTesting = milliseconds;
}

QString decodeStrictUtf8(const QByteArray &bytes, bool *ok)
{
    // Stateless makes a sequence cut off at the end of the body an error instead of holding it
    // back for a next chunk.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The conversion happens on assignment to QString, so hasError must be asked after this line.
    QString text = decoder.decode(bytes);
    *ok = !decoder.hasError();
    return text;
}

void get(QNetworkAccessManager &network, const QUrl &url, const Headers &headers, QObject *context,
         std::function<void(const Reply &reply)> done)
{
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::UserAgentHeader, QString::fromLatin1(kUserAgent));
    for (const auto &[name, value] : headers)
        request.setRawHeader(name, value);
    // Redirects are followed, but not from https down to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply *reply = network.get(request);
    CappedReplyReader *reader = CappedReplyReader::attach(reply, kMaximumAnswerBytes);

    // Shared because the timer's lambda sets the flag and the finished handler reads it.
    auto timedOut = std::make_shared<bool>(false);
    auto *timer = new QTimer(reply);
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, reply, [reply, timedOut] {
        *timedOut = true;
        // The flag has to be set before this call, since aborting makes the reply emit finished.
        reply->abort();
    });
    timer->start(timeLimit());

    QPointer<QObject> guard(context);
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, reader, timedOut, guard, done = std::move(done)] {
        // Deferred because the reply is still emitting its signal. It comes before the guard test
        // so that the reply is released even when the context is gone.
        reply->deleteLater();
        if (!guard)
            return;
        Reply answer;
        try {
            const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
            // Both limits end in OperationCanceledError, possibly after a status has arrived, so
            // they are tested before the status and cancel branches.
            if (*timedOut) {
                answer.timedOut = true;
                answer.transportError = timeLimitMessage();
            } else if (reader->tooLarge()) {
                answer.tooLarge = true;
                answer.transportError = CappedReplyReader::tooLargeMessage();
            } else if (status.isValid()) {
                answer.status = status.toInt();
                answer.body = reader->takeBody();
                // takeBody reads what the reply still holds and may cross the cap only now; the
                // status is then dropped along with the body.
                if (reader->tooLarge()) {
                    answer = Reply{};
                    answer.tooLarge = true;
                    answer.transportError = CappedReplyReader::tooLargeMessage();
                }
            } else if (reply->error() == QNetworkReply::OperationCanceledError) {
                answer.aborted = true;
                answer.transportError = QStringLiteral("The request was cancelled.");
            } else {
                answer.unreachable = isUnreachable(reply->error());
                answer.transportError = reply->errorString();
            }
        } catch (const std::exception &error) {
            answer = Reply{};
            answer.transportError = errorText(error);
        }
        try {
            // A separate try, so that an exception from done does not lead to a second call of it.
            done(answer);
        } catch (const std::exception &error) {
            diagnostics::print(QStringLiteral("CARD SERVICES"),
                               QStringLiteral("an answer could not be handled: %1").arg(errorText(error)));
        }
    });
}

} // namespace card_web
