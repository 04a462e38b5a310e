#include "services/google_drive_client.h"

#include "core/errors.h"
#include "core/json.h"
#include "core/preferences.h"
#include "platform/plugin_registry.h"
#include "platform/secure_storage.h"
#include "services/capped_reply_reader.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>

#include <algorithm>
#include <memory>
#include <mutex>

namespace {

QString preference(const char *key, const char *fallback)
{
    QString value = PreferencesStore::instance().getString(QString::fromLatin1(key)).value_or(QString()).trimmed();
    if (value.isEmpty())
        value = QString::fromLatin1(fallback);
    while (value.endsWith(QLatin1Char('/')))
        value.chop(1);
    return value;
}

// The tokens of the session, by client and token address, so that a changed setting
// never reuses another service's token.
struct Session {
    std::mutex mutex;
    QString owner;
    QString accessToken;
    qint64 expiresAtMilliseconds = 0;
    QString refreshToken; // only when the secure store cannot keep it
};

Session &session()
{
    static Session s;
    return s;
}

std::optional<QString> storedRefreshToken()
{
    try {
        if (auto store = nativePlugins::secureStorage())
            return store->read(QString::fromLatin1(GoogleDriveClient::kRefreshTokenKey));
    } catch (const std::exception &) {
    }
    return std::nullopt;
}

// True when the secure store took it.
bool storeRefreshToken(const QString &token)
{
    try {
        if (auto store = nativePlugins::secureStorage()) {
            store->write(QString::fromLatin1(GoogleDriveClient::kRefreshTokenKey), token);
            return true;
        }
    } catch (const std::exception &) {
    }
    return false;
}

void forgetRefreshToken()
{
    try {
        if (auto store = nativePlugins::secureStorage())
            store->remove(QString::fromLatin1(GoogleDriveClient::kRefreshTokenKey));
    } catch (const std::exception &) {
    }
}

struct Exchange {
    int status = 0;
    QByteArray body;
    QString error; // transport failure; empty when an answer came
    bool tooLarge = false;
};

// One request, waited for on this thread with a time limit and a size limit.
Exchange exchange(QNetworkAccessManager &network, const QNetworkRequest &request, const QByteArray *postBody,
                  qint64 maxBytes = GoogleDriveClient::kMaximumAnswerBytes)
{
    QNetworkReply *reply = postBody ? network.post(request, *postBody) : network.get(request);
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    QString refused;
    QObject::connect(&limit, &QTimer::timeout, reply, [&] {
        refused = QStringLiteral("no answer within %1 seconds")
                      .arg(GoogleDriveClient::kRequestLimitMilliseconds / 1000);
        reply->abort();
    });
    CappedReplyReader *reader = CappedReplyReader::attach(reply, maxBytes);
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    limit.start(GoogleDriveClient::kRequestLimitMilliseconds);
    if (!reply->isFinished())
        loop.exec();
    std::unique_ptr<QNetworkReply> owned(reply);
    Exchange result;
    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    result.body = reader->takeBody();
    result.tooLarge = reader->tooLarge();
    if (result.tooLarge)
        result.error = CappedReplyReader::tooLargeMessage();
    else if (!refused.isEmpty())
        result.error = refused;
    else if (result.status == 0)
        result.error = reply->errorString();
    return result;
}

using QueryItems = QList<std::pair<QString, QString>>;

// "key=value&..." with every key and value percent-encoded, so that no value can add or
// change a parameter.
QString encodedQuery(const QueryItems &items)
{
    QStringList parts;
    for (const auto &[key, value] : items)
        parts << QString::fromLatin1(QUrl::toPercentEncoding(key) + '=' + QUrl::toPercentEncoding(value));
    return parts.join(QLatin1Char('&'));
}

QJsonObject jsonObject(const QByteArray &body)
{
    if (json::nestsDeeperThan(std::string_view(body.constData(), size_t(body.size())), json::kMaxOutsideNesting))
        return {};
    return QJsonDocument::fromJson(body).object();
}

// The service's own error code of an answer, never its whole body.
QString answerError(const Exchange &answer)
{
    if (!answer.error.isEmpty())
        return answer.error;
    const QJsonObject object = jsonObject(answer.body);
    QString code;
    if (object.value(QStringLiteral("error")).isString())
        code = object.value(QStringLiteral("error")).toString();
    else
        code = object.value(QStringLiteral("error")).toObject().value(QStringLiteral("message")).toString();
    code = code.left(200);
    return code.isEmpty() ? QStringLiteral("HTTP %1").arg(answer.status)
                          : QStringLiteral("HTTP %1 (%2)").arg(answer.status).arg(code);
}

QString randomUrlSafe(int bytes)
{
    QByteArray data(bytes, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(data.data()), bytes / 4);
    return QString::fromLatin1(data.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// The token endpoint answered and refused (a revoked or expired grant), as opposed to
// no answer at all.
class TokenRefused : public StateError {
public:
    using StateError::StateError;
};

struct Tokens {
    QString accessToken;
    qint64 expiresInSeconds = 0;
    QString refreshToken;
};

Tokens askToken(QNetworkAccessManager &network, const QString &tokenUrl, const QueryItems &form)
{
    QNetworkRequest request{QUrl(tokenUrl)};
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));
    const QByteArray body = encodedQuery(form).toLatin1();
    const Exchange answer = exchange(network, request, &body, GoogleDriveClient::kMaximumTokenAnswerBytes);
    if (answer.tooLarge)
        throw StateError(answer.error);
    if (answer.status == 400 || answer.status == 401)
        throw TokenRefused(QStringLiteral("Google sign-in failed: %1.").arg(answerError(answer)));
    if (answer.status != 200)
        throw StateError(QStringLiteral("Google sign-in failed: %1.").arg(answerError(answer)));
    const QJsonObject object = jsonObject(answer.body);
    Tokens tokens;
    tokens.accessToken = object.value(QStringLiteral("access_token")).toString();
    // Kept within a day, so that the expiry in milliseconds never overflows.
    tokens.expiresInSeconds = std::clamp<qint64>(object.value(QStringLiteral("expires_in")).toInteger(3600), 0, 86400);
    tokens.refreshToken = object.value(QStringLiteral("refresh_token")).toString();
    if (tokens.accessToken.isEmpty())
        throw StateError(QStringLiteral("Google sign-in failed: the answer holds no access token."));
    return tokens;
}

// Waits for the browser's redirect to the listener; the query of the first request that
// carries a code or an error for this sign-in.
QUrlQuery waitForRedirect(QTcpServer &listener, const QString &state, const std::atomic_bool &cancelled)
{
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    limit.start(GoogleDriveClient::kSignInLimitMilliseconds);
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, &loop, [&] {
        if (cancelled)
            loop.quit();
    });
    watch.start(100);
    std::optional<QUrlQuery> answer;
    QObject::connect(&listener, &QTcpServer::newConnection, &loop, [&] {
        while (QTcpSocket *socket = listener.nextPendingConnection()) {
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            // Each connection its own buffer: a freed socket's address may come back.
            auto buffer = std::make_shared<QByteArray>();
            QObject::connect(socket, &QTcpSocket::readyRead, &loop, [&, socket, buffer] {
                *buffer += socket->readAll();
                if (buffer->size() > 16384) {
                    socket->abort();
                    return;
                }
                if (!buffer->contains("\r\n\r\n") || answer)
                    return;
                const QList<QByteArray> requestLine = buffer->left(buffer->indexOf("\r\n")).split(' ');
                const QUrl target(QString::fromLatin1(requestLine.value(1)));
                const QUrlQuery query(target);
                const bool ours = requestLine.value(0) == "GET" && target.path() == QLatin1String("/")
                                  && query.queryItemValue(QStringLiteral("state")) == state
                                  && (query.hasQueryItem(QStringLiteral("code"))
                                      || query.hasQueryItem(QStringLiteral("error")));
                const QByteArray page = ours ? QByteArrayLiteral("<html><body><p>Keldmark Veyra has your answer. You "
                                                                 "can close this tab.</p></body></html>")
                                             : QByteArrayLiteral("<html><body><p>Not found.</p></body></html>");
                socket->write(
                    (ours ? QByteArrayLiteral("HTTP/1.1 200 OK\r\n") : QByteArrayLiteral("HTTP/1.1 404 Not Found\r\n"))
                    + "Content-Type: text/html; charset=utf-8\r\nConnection: close\r\nContent-Length: "
                    + QByteArray::number(page.size()) + "\r\n\r\n" + page);
                socket->flush();
                socket->disconnectFromHost();
                if (ours) {
                    answer = query;
                    loop.quit();
                }
            });
        }
    });
    loop.exec();
    if (cancelled)
        throw StateError(QStringLiteral("Google sign-in was cancelled."));
    if (!answer)
        throw StateError(QStringLiteral("Google sign-in did not finish within %1 minutes.")
                             .arg(GoogleDriveClient::kSignInLimitMilliseconds / 60000));
    return *answer;
}

QString signInInBrowser(QNetworkAccessManager &network, const QString &clientId, const QString &tokenUrl,
                        const GoogleDriveBrowserService::TextCallback &signInText,
                        const GoogleDriveBrowserService::TextCallback &status, const std::atomic_bool &cancelled,
                        Tokens *tokens)
{
    // The listener's notifier needs this thread's event dispatcher, which a thread not
    // started by Qt only gets with its first event loop.
    QEventLoop dispatcherFirst;
    QTcpServer listener;
    if (!listener.listen(QHostAddress::LocalHost, 0))
        throw StateError(
            QStringLiteral("Google sign-in could not listen on this computer: %1.").arg(listener.errorString()));
    const QString redirectUri = QStringLiteral("http://127.0.0.1:%1").arg(listener.serverPort());
    const QString state = randomUrlSafe(24);
    const QString verifier = randomUrlSafe(48);
    const QString challenge = QString::fromLatin1(
        QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256)
            .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    const QUrl link = GoogleDriveClient::authorizeUrl(preference(GoogleDriveClient::kAuthorizeUrlKey,
                                                                 GoogleDriveClient::kDefaultAuthorizeUrl),
                                                      clientId, redirectUri, state, challenge);
    if (signInText)
        signInText(QStringLiteral("open %1 in your browser and allow read-only access to Google Drive.")
                       .arg(link.toString(QUrl::FullyEncoded)));
    if (status)
        status(QStringLiteral("Waiting for the Google sign-in in the browser…"));
    const QUrlQuery answer = waitForRedirect(listener, state, cancelled);
    if (answer.hasQueryItem(QStringLiteral("error")))
        throw StateError(QStringLiteral("Google sign-in was not allowed: %1.")
                             .arg(answer.queryItemValue(QStringLiteral("error"), QUrl::FullyDecoded).left(100)));
    if (status)
        status(QStringLiteral("Finishing the Google sign-in…"));
    *tokens = askToken(network, tokenUrl,
                       {{QStringLiteral("grant_type"), QStringLiteral("authorization_code")},
                        {QStringLiteral("code"), answer.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded)},
                        {QStringLiteral("client_id"), clientId},
                        {QStringLiteral("redirect_uri"), redirectUri},
                        {QStringLiteral("code_verifier"), verifier}});
    return tokens->accessToken;
}

// A bearer token for the Drive API: the session's while it lasts, a refreshed one, or a
// new sign-in in the browser.
QString accessToken(QNetworkAccessManager &network, const QString &clientId,
                    const GoogleDriveBrowserService::TextCallback &signInText,
                    const GoogleDriveBrowserService::TextCallback &status, const std::atomic_bool &cancelled)
{
    const QString tokenUrl = preference(GoogleDriveClient::kTokenUrlKey, GoogleDriveClient::kDefaultTokenUrl);
    const QString owner = clientId + QLatin1Char('|') + tokenUrl;
    Session &s = session();
    QString refresh;
    {
        std::lock_guard lock(s.mutex);
        if (s.owner != owner) {
            s.owner = owner;
            s.accessToken.clear();
            s.refreshToken.clear();
            s.expiresAtMilliseconds = 0;
        }
        if (!s.accessToken.isEmpty() && QDateTime::currentMSecsSinceEpoch() + 60000 < s.expiresAtMilliseconds)
            return s.accessToken;
        refresh = s.refreshToken;
    }
    if (refresh.isEmpty())
        refresh = storedRefreshToken().value_or(QString());
    Tokens tokens;
    if (!refresh.isEmpty()) {
        if (status)
            status(QStringLiteral("Signing in to Google Drive…"));
        try {
            tokens = askToken(network, tokenUrl,
                              {{QStringLiteral("grant_type"), QStringLiteral("refresh_token")},
                               {QStringLiteral("refresh_token"), refresh},
                               {QStringLiteral("client_id"), clientId}});
            tokens.refreshToken = refresh;
        } catch (const TokenRefused &) {
            // A refused refresh token (revoked, expired) leads to a new sign-in; without an
            // answer at all the stored token stays for the next try.
            forgetRefreshToken();
            tokens = Tokens{};
        }
    }
    if (tokens.accessToken.isEmpty())
        signInInBrowser(network, clientId, tokenUrl, signInText, status, cancelled, &tokens);
    const bool kept = tokens.refreshToken.isEmpty() || storeRefreshToken(tokens.refreshToken);
    std::lock_guard lock(s.mutex);
    s.accessToken = tokens.accessToken;
    s.expiresAtMilliseconds = QDateTime::currentMSecsSinceEpoch() + tokens.expiresInSeconds * 1000;
    s.refreshToken = kept ? QString() : tokens.refreshToken;
    return s.accessToken;
}

void forgetAccessToken()
{
    Session &s = session();
    std::lock_guard lock(s.mutex);
    s.accessToken.clear();
    s.expiresAtMilliseconds = 0;
}

Exchange driveGet(QNetworkAccessManager &network, const QUrl &url, const QString &token)
{
    QNetworkRequest request(url);
    request.setRawHeader("Authorization", "Bearer " + token.toLatin1());
    request.setRawHeader("Accept", "application/json");
    const Exchange answer = exchange(network, request, nullptr);
    if (answer.tooLarge)
        throw StateError(answer.error);
    if (answer.status == 401) {
        forgetAccessToken();
        throw StateError(QStringLiteral("Google Drive did not accept the sign-in. Rescan to sign in again."));
    }
    if (answer.status != 200)
        throw StateError(QStringLiteral("Could not list Google Drive: %1.").arg(answerError(answer)));
    return answer;
}

} // namespace

QUrl GoogleDriveClient::authorizeUrl(const QString &authorizeBase, const QString &clientId, const QString &redirectUri,
                                     const QString &state, const QString &codeChallenge)
{
    QUrl url(authorizeBase);
    url.setQuery(encodedQuery({{QStringLiteral("client_id"), clientId},
                               {QStringLiteral("redirect_uri"), redirectUri},
                               {QStringLiteral("response_type"), QStringLiteral("code")},
                               {QStringLiteral("scope"), QString::fromLatin1(kScope)},
                               {QStringLiteral("access_type"), QStringLiteral("offline")},
                               {QStringLiteral("state"), state},
                               {QStringLiteral("code_challenge"), codeChallenge},
                               {QStringLiteral("code_challenge_method"), QStringLiteral("S256")}}),
                 QUrl::StrictMode);
    return url;
}

QList<GoogleDriveItem> GoogleDriveClient::parseFilesPage(const QByteArray &body, QString *nextPageToken)
{
    if (json::nestsDeeperThan(std::string_view(body.constData(), size_t(body.size())), json::kMaxOutsideNesting))
        throw FormatError(QStringLiteral("Google Drive answered with a listing that nests too deeply to be read."));
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        throw FormatError(QStringLiteral("Google Drive answered with a listing that is not JSON."));
    const QJsonObject object = document.object();
    if (nextPageToken)
        *nextPageToken = object.value(QStringLiteral("nextPageToken")).toString();
    const auto text = [](const QJsonValue &value) {
        if (value.isString())
            return value.toString();
        if (value.isDouble())
            return QString::number(value.toInteger());
        return QString();
    };
    QList<GoogleDriveItem> items;
    for (const QJsonValue &value : object.value(QStringLiteral("files")).toArray()) {
        const QJsonObject file = value.toObject();
        GoogleDriveItem item;
        item.id = text(file.value(QStringLiteral("id")));
        if (item.id.isEmpty())
            continue;
        item.name = text(file.value(QStringLiteral("name")));
        item.mimeType = text(file.value(QStringLiteral("mimeType")));
        for (const QJsonValue &parent : file.value(QStringLiteral("parents")).toArray())
            if (parent.isString())
                item.parents.append(parent.toString());
        item.size = text(file.value(QStringLiteral("size")));
        item.md5Checksum = text(file.value(QStringLiteral("md5Checksum")));
        item.webViewLink = text(file.value(QStringLiteral("webViewLink")));
        items.append(item);
    }
    return items;
}

GoogleDriveBrowseResult GoogleDriveClient::browse(TextCallback signInText, TextCallback status)
{
    const QString clientId =
        PreferencesStore::instance().getString(QString::fromLatin1(kClientIdKey)).value_or(QString()).trimmed();
    if (clientId.isEmpty())
        throw StateError(QStringLiteral("The Google OAuth client ID is missing: set GOOGLE_PHOTOS_CLIENT_ID (the "
                                        "preference google_photos_client_id) to sign in to Google Drive."));
    QNetworkAccessManager network;
    m_cancelled = false;
    const QString token = accessToken(network, clientId, signInText, status, m_cancelled);
    const QString api = preference(kApiBaseUrlKey, kDefaultApiBaseUrl);

    if (status)
        status(QStringLiteral("Listing Google Drive…"));
    QUrl rootUrl(api + QStringLiteral("/drive/v3/files/root"));
    rootUrl.setQuery(QStringLiteral("fields=id"));
    GoogleDriveBrowseResult result;
    result.rootFolderId = jsonObject(driveGet(network, rootUrl, token).body).value(QStringLiteral("id")).toString();
    if (result.rootFolderId.isEmpty())
        throw StateError(QStringLiteral("Could not list Google Drive: the answer names no root folder."));

    QString pageToken;
    do {
        QUrl url(api + QStringLiteral("/drive/v3/files"));
        QueryItems query{{QStringLiteral("q"), QStringLiteral("trashed = false")},
                         {QStringLiteral("spaces"), QStringLiteral("drive")},
                         {QStringLiteral("pageSize"), QStringLiteral("1000")},
                         {QStringLiteral("fields"),
                          QStringLiteral(
                              "nextPageToken,files(id,name,mimeType,parents,size,md5Checksum,webViewLink)")}};
        if (!pageToken.isEmpty())
            query.append({QStringLiteral("pageToken"), pageToken});
        url.setQuery(encodedQuery(query), QUrl::StrictMode);
        QString next;
        result.items += parseFilesPage(driveGet(network, url, token).body, &next);
        if (next == pageToken)
            break; // a service that answers the same page again would never end
        pageToken = next;
        if (status)
            status(QStringLiteral("Listing Google Drive… %1 items").arg(result.items.size()));
    } while (!pageToken.isEmpty());
    return result;
}

void GoogleDriveClient::forgetSessionForTesting()
{
    Session &s = session();
    std::lock_guard lock(s.mutex);
    s.owner.clear();
    s.accessToken.clear();
    s.refreshToken.clear();
    s.expiresAtMilliseconds = 0;
}
