/*
 * Gets an authorization code through the user's browser. requestCode opens the loopback listeners
 * first, because their port is part of the redirect address, then builds the link from a fresh
 * state and verifier, hands it to onLink and the opener, and runs a local event loop. That loop
 * ends on a redirect, a cancel or the time limit; only afterwards is the answer judged and either
 * returned or raised as a StateError. State, verifier and listeners belong to one call, so the
 * opener is the one thing kept between calls.
 */
#include "services/oauth_loopback_sign_in.h"

#include "core/errors.h"
#include "platform/plugin_registry.h"
#include "platform/url_launching.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QEventLoop>
#include <QRandomGenerator>
#include <QSemaphore>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <QUrlQuery>

#include <memory>
#include <optional>

namespace {

// The URL alphabet replaces "+" and "/" with "-" and "_", so the text can stand in a query; the
// output is plain ASCII, which Latin-1 holds without loss.
QString base64Url(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString randomToken(int bytes)
{
    // The bytes may start uninitialized because the loop overwrites each one with a value from 0
    // to 255 drawn from the system's generator.
    QByteArray data(bytes, Qt::Uninitialized);
    for (int i = 0; i < bytes; ++i)
        data[i] = char(QRandomGenerator::system()->bounded(256));
    return base64Url(data);
}

// Keeps the list's order. Names and values are encoded before joining, so an "&" or "=" inside a
// value cannot split a pair. The value "a b" becomes "a%20b", or "a+b" with htmlForm.
QString formEncoded(const QList<std::pair<QString, QString>> &items, bool htmlForm = false)
{
    QStringList parts;
    for (const auto &[key, value] : items) {
        if (htmlForm)
            parts << htmlFormEncoded(key) + QLatin1Char('=') + htmlFormEncoded(value);
        else
            parts << QString::fromLatin1(QUrl::toPercentEncoding(key) + '=' + QUrl::toPercentEncoding(value));
    }
    return parts.join(QLatin1Char('&'));
}

QByteArray htmlEscaped(const QString &text)
{
    return text.toHtmlEscaped().toUtf8();
}

QByteArray browserPage(int status, const QString &message)
{
    // Built before the header because Content-Length needs its size in UTF-8 bytes, not
    // characters: "é" counts as two.
    const QByteArray page = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Keldmark Veyra</title></head>"
                            "<body style=\"font-family:Segoe UI,Arial,sans-serif;padding:40px;max-width:720px;"
                            "margin:auto;\"><h2>Keldmark Veyra</h2><p>"
                            + htmlEscaped(message) + "</p></body></html>";
    const QByteArray head = status == 200 ? QByteArrayLiteral("HTTP/1.1 200 OK\r\n")
                                          : QByteArrayLiteral("HTTP/1.1 404 Not Found\r\n");
    return head + "Content-Type: text/html; charset=utf-8\r\nConnection: close\r\nContent-Length: "
           + QByteArray::number(page.size()) + "\r\n\r\n" + page;
}

// Listens on both loopback addresses at one port, so that "localhost" reaches it whichever
// address the browser resolves it to. ::1 is left out on a system without IPv6.
quint16 listenOnLoopback(QTcpServer &v4, QTcpServer &v6)
{
    // Port 0 lets the system choose for IPv4, and IPv6 must then get that same port. If it is
    // taken there, both start over with another port, at most eight times.
    for (int attempt = 0; attempt < 8; ++attempt) {
        if (!v4.listen(QHostAddress::LocalHost, 0))
            throw StateError(
                QStringLiteral("The sign-in could not listen on this computer: %1.").arg(v4.errorString()));
        if (v6.listen(QHostAddress::LocalHostIPv6, v4.serverPort()))
            return v4.serverPort();
        // Any error other than a taken port is read as missing IPv6, and the IPv4 listener serves
        // alone.
        if (v6.serverError() != QAbstractSocket::AddressInUseError)
            return v4.serverPort(); // no IPv6 loopback here
        // A server that is already listening refuses a second listen, so it has to be closed
        // before the next attempt.
        v4.close();
    }
    throw StateError(QStringLiteral("The sign-in could not listen on this computer: no free loopback port."));
}

} // namespace

QString htmlFormEncoded(const QString &text)
{
    // Spaces pass through here so that the next step can turn them into "+". A real plus is
    // already "%2B" by then and stays distinct: "a b+c~" gives "a+b%2Bc%7E".
    QByteArray encoded = QUrl::toPercentEncoding(text, QByteArrayLiteral("* "), QByteArrayLiteral("~"));
    encoded.replace(' ', '+');
    return QString::fromLatin1(encoded);
}

BrowserOpenOutcome openInDefaultBrowser(const QUrl &url, int timeoutMilliseconds, QString *error)
{
    auto *app = QCoreApplication::instance();
    const auto launcher = nativePlugins::urlLaunching();
    if (!app || !launcher)
        return BrowserOpenOutcome::refused;
    struct Outcome {
        QSemaphore done;
        BrowserOpenOutcome value = BrowserOpenOutcome::noAnswer;
        QString error;
    };
    // Shared with the queued call, which may run after this function has timed out and returned; a
    // local on the stack would be gone by then.
    auto outcome = std::make_shared<Outcome>();
    const auto open = [launcher, url, outcome] {
        try {
            outcome->value = launcher->launchUrl(url) ? BrowserOpenOutcome::opened : BrowserOpenOutcome::refused;
        } catch (const std::exception &failure) {
            outcome->value = BrowserOpenOutcome::failed;
            outcome->error = QString::fromUtf8(failure.what());
        }
        // Released after value and error are set, on success and on a caught exception alike, so
        // the waiting thread reads them only once they are complete.
        outcome->done.release();
    };
    // On the UI thread the call runs directly: queued, it could not start while this same thread
    // waits on the semaphore.
    if (QThread::currentThread() == app->thread())
        open();
    else
        QMetaObject::invokeMethod(app, open, Qt::QueuedConnection);
    // After a time-out the outcome is not read, since the UI thread may still be writing it; the
    // caller's error text stays untouched.
    if (!outcome->done.tryAcquire(1, timeoutMilliseconds))
        return BrowserOpenOutcome::noAnswer;
    if (error)
        *error = outcome->error;
    return outcome->value;
}

LoopbackOAuthSignIn::LoopbackOAuthSignIn(BrowserOpener opener) : m_opener(std::move(opener))
{
    if (!m_opener)
        m_opener = [](const QUrl &link) { openInDefaultBrowser(link, 8000); };
}

QString LoopbackOAuthSignIn::newCodeVerifier()
{
    return randomToken(64);
}

QString LoopbackOAuthSignIn::codeChallenge(const QString &verifier)
{
    return base64Url(QCryptographicHash::hash(verifier.toUtf8(), QCryptographicHash::Sha256));
}

QString LoopbackOAuthSignIn::newState()
{
    return randomToken(32);
}

// Collects differences over the longer length instead of stopping at the first. Missing bytes
// count as 0, so the sizes are compared too: "abc" against "ab" starts at 3 ^ 2 = 1 and stays
// nonzero. An empty expected state matches nothing, not even another empty text.
bool LoopbackOAuthSignIn::sameState(const QString &expected, const QString &received)
{
    const QByteArray a = expected.toUtf8();
    const QByteArray b = received.toUtf8();
    unsigned difference = unsigned(a.size() ^ b.size());
    const qsizetype length = std::max(a.size(), b.size());
    for (qsizetype i = 0; i < length; ++i) {
        const unsigned char x = i < a.size() ? uchar(a[i]) : 0;
        const unsigned char y = i < b.size() ? uchar(b[i]) : 0;
        difference |= unsigned(x ^ y);
    }
    return difference == 0 && !a.isEmpty();
}

QUrl LoopbackOAuthSignIn::authorizationUrl(const OAuthCodeRequest &request, const QString &redirectUri,
                                           const QString &state, const QString &challenge)
{
    // The callback's list is the whole query, so it must include the state itself; an answer that
    // does not bring the state back is rejected in requestCode.
    if (request.queryParameters) {
        QUrl url(request.authorizeUrl);
        // StrictMode takes the query as already encoded; DecodedMode would encode its percent
        // signs again.
        url.setQuery(formEncoded(request.queryParameters(redirectUri, state, challenge), request.formEncodedQuery),
                     QUrl::StrictMode);
        return url;
    }
    QList<std::pair<QString, QString>> query{{QStringLiteral("client_id"), request.clientId},
                                             {QStringLiteral("redirect_uri"), redirectUri},
                                             {QStringLiteral("response_type"), QStringLiteral("code")},
                                             {QStringLiteral("scope"), request.scope},
                                             {QStringLiteral("state"), state},
                                             {QStringLiteral("code_challenge"), challenge},
                                             {QStringLiteral("code_challenge_method"), QStringLiteral("S256")}};
    query += request.extraParameters;
    QUrl url(request.authorizeUrl);
    url.setQuery(formEncoded(query, request.formEncodedQuery), QUrl::StrictMode);
    return url;
}

OAuthCode LoopbackOAuthSignIn::requestCode(const OAuthCodeRequest &request, const LinkCallback &onLink,
                                           const std::atomic_bool &cancelled)
{
    // The listeners' notifiers need this thread's event dispatcher, which a thread not
    // started by Qt only gets with its first event loop.
    QEventLoop loop;
    QTcpServer v4;
    QTcpServer v6;
    const quint16 port = listenOnLoopback(v4, v6);
    OAuthCode result;
    result.redirectUri = QStringLiteral("http://localhost:%1").arg(port);
    result.codeVerifier = newCodeVerifier();
    const QString state = newState();
    const QUrl link = authorizationUrl(request, result.redirectUri, state, codeChallenge(result.codeVerifier));
    if (onLink)
        onLink(link);
    // Runs before the time limit starts, so a slow opener does not use up the user's time. An
    // exception from it leaves this method, and the destructors close both listeners.
    m_opener(link);

    const QString service = request.serviceName;
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    limit.start(request.waitMilliseconds);
    QTimer watch;
    // An atomic flag sends no signal, so it is polled every 100 milliseconds.
    QObject::connect(&watch, &QTimer::timeout, &loop, [&] {
        if (cancelled)
            loop.quit();
    });
    watch.start(100);

    // Also marks the sign-in as answered: once set, later requests cannot replace it.
    std::optional<QUrlQuery> answer;
    const auto accept = [&](QTcpServer &listener) {
        // One newConnection signal can stand for several waiting connections, so the queue is
        // emptied.
        while (QTcpSocket *socket = listener.nextPendingConnection()) {
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            auto buffer = std::make_shared<QByteArray>();
            QObject::connect(socket, &QTcpSocket::readyRead, &loop, [&, socket, buffer] {
                *buffer += socket->readAll();
                // Caps what one connection can make the program hold; the wait goes on for other
                // connections.
                if (buffer->size() > 16384) {
                    socket->abort();
                    return;
                }
                // A request may arrive in pieces, so nothing is parsed before the blank line that
                // ends its headers.
                if (!buffer->contains("\r\n\r\n") || answer)
                    return;
                const QList<QByteArray> requestLine = buffer->left(buffer->indexOf("\r\n")).split(' ');
                const QUrl target(QString::fromLatin1(requestLine.value(1)));
                const bool redirect = request.firstRequestAnswers
                                      || (requestLine.value(0) == "GET" && target.path() == QLatin1String("/"));
                QString message = QStringLiteral("Not found.");
                // The query is taken fully encoded, so a literal plus is still "%2B" and only form
                // spaces are replaced.
                if (redirect) {
                    // An HTML form's "+" is a space.
                    answer = request.formEncodedQuery ? QUrlQuery(
                                 target.query(QUrl::FullyEncoded).replace(QLatin1Char('+'), QLatin1String("%20")))
                                                      : QUrlQuery(target);
                    // Chooses the page's text only. The checks after the loop decide the result,
                    // in the same order, so browser and caller tell the same story.
                    const bool verified = sameState(state, answer->queryItemValue(QStringLiteral("state"),
                                                                                  QUrl::FullyDecoded));
                    if (!answer->queryItemValue(QStringLiteral("error")).isEmpty())
                        message = QStringLiteral("%1 sign-in was not completed.").arg(service);
                    else if (!verified)
                        message = QStringLiteral("The sign-in response could not be verified.");
                    else if (answer->queryItemValue(QStringLiteral("code")).isEmpty())
                        message = QStringLiteral("%1 did not return an authorization code.").arg(service);
                    else
                        message = QStringLiteral("%1 sign-in completed. You can close this browser tab and return "
                                                 "to Keldmark Veyra.")
                                      .arg(service);
                }
                socket->write(browserPage(redirect ? 200 : 404, message));
                // Pushes the page out now, because the loop that would send it later is about to
                // quit.
                socket->flush();
                socket->disconnectFromHost();
                if (redirect)
                    loop.quit();
            });
        }
    };
    QObject::connect(&v4, &QTcpServer::newConnection, &loop, [&] { accept(v4); });
    QObject::connect(&v6, &QTcpServer::newConnection, &loop, [&] { accept(v6); });
    loop.exec();
    v4.close();
    v6.close();

    // Tested first, so a cancel wins even over an answer that has already arrived.
    if (cancelled)
        throw StateError(QStringLiteral("%1 sign-in was cancelled.").arg(service));
    if (!answer) {
        if (!request.timeoutMessage.isEmpty())
            throw StateError(request.timeoutMessage);
        // Whole minutes: the default 300000 milliseconds give 5.
        throw StateError(QStringLiteral("%1 sign-in did not finish within %2 minutes.")
                             .arg(service)
                             .arg(request.waitMilliseconds / 60000));
    }
    const QString error = answer->queryItemValue(QStringLiteral("error"), QUrl::FullyDecoded);
    if (!error.isEmpty()) {
        if (request.refusalMessage)
            throw StateError(request.refusalMessage(error, answer->queryItemValue(QStringLiteral("error_description"),
                                                                                  QUrl::FullyDecoded)));
        // Both texts go in with one arg call, so a "%1" inside the received error is not replaced;
        // the error is cut to 100 characters.
        throw StateError(QStringLiteral("%1 sign-in was not allowed: %2.").arg(service, error.left(100)));
    }
    if (!sameState(state, answer->queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded)))
        throw StateError(QStringLiteral("%1 sign-in state verification failed.").arg(service));
    // Decoded here, so the code exchange must encode it again for its own request.
    result.code = answer->queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded);
    if (result.code.isEmpty())
        throw StateError(QStringLiteral("%1 did not return an authorization code.").arg(service));
    return result;
}
