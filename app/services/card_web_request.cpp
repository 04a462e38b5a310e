#include "services/card_web_request.h"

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

int timeLimit()
{
    const int limit = g_limitForTesting.load();
    return limit > 0 ? limit : kTimeLimitMilliseconds;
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
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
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
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply *reply = network.get(request);

    auto timedOut = std::make_shared<bool>(false);
    auto *timer = new QTimer(reply);
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, reply, [reply, timedOut] {
        *timedOut = true;
        reply->abort();
    });
    timer->start(timeLimit());

    QPointer<QObject> guard(context);
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, timedOut, guard, done = std::move(done)] {
        reply->deleteLater();
        if (!guard)
            return;
        Reply answer;
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (*timedOut) {
            answer.timedOut = true;
            answer.transportError = timeLimitMessage();
        } else if (status.isValid()) {
            answer.status = status.toInt();
            answer.body = reply->readAll();
        } else if (reply->error() == QNetworkReply::OperationCanceledError) {
            answer.aborted = true;
            answer.transportError = QStringLiteral("The request was cancelled.");
        } else {
            answer.transportError = reply->errorString();
        }
        done(answer);
    });
}

} // namespace card_web
