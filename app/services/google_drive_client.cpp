/*
 * Signs in to Google and lists the user's Drive page by page on the calling thread. A listing
 * first gets a bearer token, from the session's cache, from a refresh token or from a sign-in in
 * the browser, then asks for the root folder and follows the page tokens until the listing ends or
 * reaches a limit. All requests go through one blocking helper that enforces the time and size
 * limits. The tokens are shared by the whole process behind a mutex, which is held only to copy
 * them in or out and not while a request runs.
 */
#include "services/google_drive_client.h"

#include "core/errors.h"
#include "core/json.h"
#include "core/preferences.h"
#include "platform/plugin_registry.h"
#include "platform/secure_storage.h"
#include "services/capped_reply_reader.h"
#include "services/google_oauth_settings.h"
#include "services/oauth_loopback_sign_in.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrlQuery>

#include <algorithm>
#include <memory>
#include <mutex>

namespace {

QString preference(const char *key, const char *fallback)
{
    return google_oauth::address(key, fallback);
}

// The tokens of the session, by client and token address, so that a changed setting
// never reuses another service's token.
struct Session {
    // Guards all the fields below. As it is released during requests, two threads may renew at
    // once, and the later one to finish sets the session's tokens.
    std::mutex mutex;
    // The client id, "|" and the token address. A different value makes accessToken clear the
    // other fields.
    QString owner;
    QString accessToken;
    // Milliseconds since the epoch, with the safety margin already taken off.
    qint64 expiresAtMilliseconds = 0;
    QString refreshToken; // only when the secure store cannot keep it
};

Session &session()
{
    static Session s;
    return s;
}

// No store, a store that throws and a missing token all lead the caller to the same result: there
// is no refresh token to use.
std::optional<QString> storedRefreshToken()
{
    try {
        if (auto store = nativePlugins::secureStorage()) {
            const QString key = QString::fromLatin1(GoogleDriveClient::kRefreshTokenKey);
            std::optional<QString> token = store->read(key);
            if (!token || token->isEmpty()) {
                // Moves a token kept under the earlier key to the current one.
                const QString earlier = QString::fromLatin1(GoogleDriveClient::kEarlierRefreshTokenKey);
                token = store->read(earlier);
                if (token && !token->isEmpty()) {
                    // Written before the earlier one is removed: if the write throws, the token is
                    // still under the earlier key and a later call can move it.
                    store->write(key, *token);
                    store->remove(earlier);
                }
            }
            return token;
        }
    } catch (const std::exception &) {
    }
    return std::nullopt;
}

// True when the secure store took it.
bool storeRefreshToken(const QString &token)
{
    // On false, accessToken keeps the refresh token in the session instead, where it lasts until
    // the program ends.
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
    // A failed removal is ignored: the caller treats the grant as refused either way, and a later
    // grant with a refresh token writes over the same key.
    try {
        if (auto store = nativePlugins::secureStorage())
            store->remove(QString::fromLatin1(GoogleDriveClient::kRefreshTokenKey));
    } catch (const std::exception &) {
    }
}

// Atomic because a test may set the limit on one thread while a request reads it on another.
std::atomic_int &requestLimitMilliseconds()
{
    static std::atomic_int limit{GoogleDriveClient::kRequestLimitMilliseconds};
    return limit;
}

struct Exchange {
    // Stays 0 when no HTTP status arrived, which is how exchange recognises a transport failure.
    int status = 0;
    QByteArray body;
    QString error; // transport failure; empty when an answer came
    // Kept apart from error so that callers can reject a cut-off body before they look at the
    // status, which may well be 200.
    bool tooLarge = false;
};

// One request, waited for on this thread with a time limit and a size limit.
Exchange exchange(QNetworkAccessManager &network, const QNetworkRequest &request, const QByteArray *postBody,
                  qint64 maxBytes = GoogleDriveClient::kMaximumAnswerBytes, const std::atomic_bool *cancelled = nullptr)
{
    QNetworkReply *reply = postBody ? network.post(request, *postBody) : network.get(request);
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    // Keeps the reason for an abort made here, since the reply's own error text would only say
    // that the operation was cancelled.
    QString refused;
    const int limitMilliseconds = requestLimitMilliseconds().load();
    // The limit covers the whole exchange: the timer is not restarted when bytes arrive, so a slow
    // trickle ends too.
    QObject::connect(&limit, &QTimer::timeout, reply, [&] {
        refused = QStringLiteral("no answer within %1 seconds").arg(limitMilliseconds / 1000);
        reply->abort();
    });
    QTimer cancelWatch;
    // The flag cannot wake the event loop, so it is polled every 100 milliseconds. Requests made
    // without a flag, such as those for tokens, run until they finish or meet a limit.
    if (cancelled) {
        QObject::connect(&cancelWatch, &QTimer::timeout, reply, [&] {
            if (cancelled->load()) {
                refused = GoogleDriveClient::cancelledMessage();
                reply->abort();
            }
        });
        cancelWatch.start(100);
    }
    CappedReplyReader *reader = CappedReplyReader::attach(reply, maxBytes);
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    limit.start(limitMilliseconds);
    // A reply that has already finished might not signal again, and the loop would then have
    // nothing to end it.
    if (!reply->isFinished())
        loop.exec();
    // Takes ownership only now, so that the reply is deleted on return, after its status, body and
    // error text have been read.
    std::unique_ptr<QNetworkReply> owned(reply);
    Exchange result;
    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    result.body = reader->takeBody();
    result.tooLarge = reader->tooLarge();
    // An HTTP error status is not a transport failure: a 404 with a readable body leaves error
    // empty, and the caller judges the status.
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
    // For example, the key "q" with the value "trashed = false" becomes "q=trashed%20%3D%20false".
    QStringList parts;
    for (const auto &[key, value] : items)
        parts << QString::fromLatin1(QUrl::toPercentEncoding(key) + '=' + QUrl::toPercentEncoding(value));
    return parts.join(QLatin1Char('&'));
}

// Gives an empty object for a body that nests too deeply, is not JSON or is not an object, so
// callers see missing fields rather than an exception. The nesting is measured before the parser
// runs.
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
    return GoogleDriveClient::answerErrorText(answer.status, answer.body);
}

// A listing page with more items than the listing has room for.
class TooManyItems : public std::exception {};

// The token endpoint answered and refused (a revoked or expired grant), as opposed to
// no answer at all.
class TokenRefused : public StateError {
public:
    using StateError::StateError;
};

using Tokens = GoogleDriveClient::TokenGrant;

// Posts one grant to the token endpoint and returns tokens with a non-empty access token, or
// throws. TokenRefused tells accessToken to drop the refresh token; a plain StateError leaves it
// in place. The form is taken by value, so the client secret is added to a copy of its own.
Tokens askToken(QNetworkAccessManager &network, const QString &tokenUrl, QueryItems form)
{
    const QString secret = google_oauth::clientSecret();
    if (!secret.isEmpty())
        form.append({QStringLiteral("client_secret"), secret});
    QNetworkRequest request{QUrl(tokenUrl)};
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));
    // The form holds the refresh token or the code: it goes to the token address alone.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // Percent-encoded text is plain ASCII, so the conversion loses nothing.
    const QByteArray body = encodedQuery(form).toLatin1();
    const Exchange answer = exchange(network, request, &body, GoogleDriveClient::kMaximumTokenAnswerBytes);
    if (answer.tooLarge)
        throw StateError(answer.error);
    // Only a grant the endpoint calls invalid is refused for good; an outage (5xx), a rate
    // limit (429) or any other answer fails this step and keeps the refresh token.
    if ((answer.status == 400 || answer.status == 401)
        && jsonObject(answer.body).value(QStringLiteral("error")).toString() == QLatin1String("invalid_grant"))
        throw TokenRefused(QStringLiteral("Google sign-in failed: %1.").arg(answerError(answer)));
    // A 400 with another code, such as "invalid_client", ends here and not above: the settings may
    // be at fault, and the refresh token is kept.
    if (answer.status != 200)
        throw StateError(QStringLiteral("Google sign-in failed: %1.").arg(answerError(answer)));
    const Tokens tokens = GoogleDriveClient::parseTokenAnswer(answer.body);
    if (tokens.accessToken.isEmpty())
        throw StateError(QStringLiteral("Google sign-in failed: the answer holds no access token."));
    return tokens;
}

// Blocks until the user has answered in the browser, then trades the code for tokens. The tokens
// are written to the output only once askToken has succeeded; a cancel, a time-out or a refusal
// leaves by exception.
QString signInInBrowser(QNetworkAccessManager &network, const QString &clientId, const QString &tokenUrl,
                        const GoogleDriveBrowserService::TextCallback &signInText,
                        const GoogleDriveBrowserService::TextCallback &status, const std::atomic_bool &cancelled,
                        Tokens *tokens)
{
    OAuthCodeRequest request;
    request.authorizeUrl = preference(GoogleDriveClient::kAuthorizeUrlKey, GoogleDriveClient::kDefaultAuthorizeUrl);
    request.clientId = clientId;
    request.scope = QString::fromLatin1(GoogleDriveClient::kScope);
    // Offline access asks Google for a refresh token, and the consent prompt makes it issue one
    // again to a user who has agreed before. Without a refresh token, each expiry would need a new
    // sign-in.
    request.extraParameters = {{QStringLiteral("access_type"), QStringLiteral("offline")},
                               {QStringLiteral("prompt"), QStringLiteral("consent")}};
    request.waitMilliseconds = GoogleDriveClient::kSignInLimitMilliseconds;
    // The sign-in supplies the redirect address and the code verifier along with the code, because
    // the token endpoint checks both against the authorization request.
    LoopbackOAuthSignIn signIn;
    const OAuthCode code = signIn.requestCode(
        request,
        [&](const QUrl &link) {
            if (signInText)
                signInText(QStringLiteral("open %1 in your browser and allow read-only access to Google Drive.")
                               .arg(link.toString(QUrl::FullyEncoded)));
            if (status)
                status(QStringLiteral("Waiting for the Google sign-in in the browser…"));
        },
        cancelled);
    if (status)
        status(QStringLiteral("Finishing the Google sign-in…"));
    *tokens = askToken(network, tokenUrl,
                       {{QStringLiteral("grant_type"), QStringLiteral("authorization_code")},
                        {QStringLiteral("code"), code.code},
                        {QStringLiteral("client_id"), clientId},
                        {QStringLiteral("redirect_uri"), code.redirectUri},
                        {QStringLiteral("code_verifier"), code.codeVerifier}});
    return tokens->accessToken;
}

// A bearer token for the Drive API: the session's while it lasts, or one renewed with the
// refresh token (the session's, else the secure store's). Without a usable refresh token:
// a new sign-in in the browser when allowed, else none. The cached token counts until 90
// seconds before the expiry the token endpoint gave.
std::optional<QString> accessToken(QNetworkAccessManager &network, const QString &clientId,
                                   const GoogleDriveBrowserService::TextCallback &signInText,
                                   const GoogleDriveBrowserService::TextCallback &status,
                                   const std::atomic_bool &cancelled, bool mayAskBrowser)
{
    const QString tokenUrl = preference(GoogleDriveClient::kTokenUrlKey, GoogleDriveClient::kDefaultTokenUrl);
    const QString owner = clientId + QLatin1Char('|') + tokenUrl;
    Session &s = session();
    QString refresh;
    {
        // The lock ends with this block, before any request. The refresh token is copied out so
        // that the renewal works without the lock.
        std::lock_guard lock(s.mutex);
        if (s.owner != owner) {
            s.owner = owner;
            s.accessToken.clear();
            s.refreshToken.clear();
            s.expiresAtMilliseconds = 0;
        }
        if (!s.accessToken.isEmpty() && QDateTime::currentMSecsSinceEpoch() < s.expiresAtMilliseconds)
            return s.accessToken;
        refresh = s.refreshToken;
    }
    // The session's token comes first: it is set only when the secure store did not take it, so
    // the store could hold none or an older one.
    if (refresh.isEmpty())
        refresh = storedRefreshToken().value_or(QString());
    Tokens tokens;
    if (!refresh.isEmpty()) {
        if (status)
            status(QStringLiteral("Signing in to Google Drive…"));
        try {
            tokens = askToken(network, tokenUrl,
                              {{QStringLiteral("client_id"), clientId},
                               {QStringLiteral("refresh_token"), refresh},
                               {QStringLiteral("grant_type"), QStringLiteral("refresh_token")}});
            // A renewal answer usually names no refresh token. The one just used is carried over,
            // or the assignment at the end would clear a token that only the session holds.
            tokens.refreshToken = refresh;
        } catch (const TokenRefused &) {
            // A refused grant (revoked, expired) is forgotten and needs a new sign-in; any
            // other failure has already propagated with the stored token kept.
            forgetRefreshToken();
            // This lock ends with the catch block. The mutex is not recursive, so still holding it
            // at the lock further down would deadlock.
            std::lock_guard lock(s.mutex);
            s.refreshToken.clear();
            tokens = Tokens{};
        }
    }
    // askToken throws rather than return an empty access token, so an empty one here means that
    // there was no refresh token or that it was refused.
    if (tokens.accessToken.isEmpty()) {
        if (!mayAskBrowser)
            return std::nullopt;
        signInInBrowser(network, clientId, tokenUrl, signInText, status, cancelled, &tokens);
    }
    // Also true when there is nothing to keep; false only when a refresh token exists and the
    // secure store did not take it.
    const bool kept = tokens.refreshToken.isEmpty() || storeRefreshToken(tokens.refreshToken);
    std::lock_guard lock(s.mutex);
    s.accessToken = tokens.accessToken;
    // With a margin of 90 seconds, a lifetime of 3600 seconds is used for 3510. A lifetime of 60
    // gives an expiry 30 seconds in the past, so the next call renews at once.
    s.expiresAtMilliseconds = QDateTime::currentMSecsSinceEpoch()
                              + (tokens.expiresInSeconds - GoogleDriveClient::kExpiryMarginSeconds) * 1000;
    s.refreshToken = kept ? QString() : tokens.refreshToken;
    return s.accessToken;
}

// Leaves the refresh token alone, so the next listing can usually renew without the browser.
void forgetAccessToken()
{
    Session &s = session();
    std::lock_guard lock(s.mutex);
    s.accessToken.clear();
    s.expiresAtMilliseconds = 0;
}

Exchange driveGet(QNetworkAccessManager &network, const QUrl &url, const QString &token,
                  const std::atomic_bool &cancelled)
{
    QNetworkRequest request(url);
    request.setRawHeader("Authorization", "Bearer " + token.toLatin1());
    request.setRawHeader("Accept", "application/json");
    // The token is for the Drive API alone: no redirect is followed.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    const Exchange answer = exchange(network, request, nullptr, GoogleDriveClient::kMaximumAnswerBytes, &cancelled);
    // Checked before the answer is judged, so that a cancelled request reports the cancel and not
    // the abort it caused, even if the whole answer had arrived.
    if (cancelled)
        throw StateError(GoogleDriveClient::cancelledMessage());
    if (answer.tooLarge)
        throw StateError(answer.error);
    // The request is not repeated here. Dropping the cached token is what makes the next scan ask
    // for a new one instead of reusing the rejected one until its expiry.
    if (answer.status == 401) {
        forgetAccessToken();
        throw StateError(QStringLiteral("Google Drive did not accept the sign-in. Rescan to sign in again."));
    }
    // A redirect ends here as well, because it is not followed and its status is not 200.
    if (answer.status != 200)
        throw StateError(QStringLiteral("Could not list Google Drive: %1.").arg(answerError(answer)));
    return answer;
}

} // namespace

QUrl GoogleDriveClient::authorizeUrl(const QString &authorizeBase, const QString &clientId, const QString &redirectUri,
                                     const QString &state, const QString &codeChallenge)
{
    QUrl url(authorizeBase);
    // Replaces any query that the base address had. The text is already percent-encoded, and
    // strict mode keeps it from being reinterpreted.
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

// Does not throw: an unreadable body gives an empty access token, which askToken turns into an
// error.
GoogleDriveClient::TokenGrant GoogleDriveClient::parseTokenAnswer(const QByteArray &body)
{
    const QJsonObject object = jsonObject(body);
    TokenGrant grant;
    grant.accessToken = object.value(QStringLiteral("access_token")).toString();
    // Kept within a day before it becomes an integer, so that no lifetime (1e300 seconds, a
    // negative one) overflows the conversion or the expiry in milliseconds.
    const double lifetime = object.value(QStringLiteral("expires_in")).toDouble(3600);
    // A missing expires_in counts as 3600 seconds, 1e300 becomes 86400 and -5 becomes 0, which the
    // cache treats as already expired.
    grant.expiresInSeconds = lifetime > 0 ? qint64(std::min(lifetime, 86400.0)) : 0;
    grant.refreshToken = object.value(QStringLiteral("refresh_token")).toString();
    return grant;
}

QString GoogleDriveClient::answerErrorText(int status, const QByteArray &body)
{
    const QJsonObject object = jsonObject(body);
    QString code;
    // The token endpoint gives "error" as a text, such as "invalid_grant", while the Drive API
    // gives an object with a "message". Status 400 with the former reads "HTTP 400
    // (invalid_grant)".
    if (object.value(QStringLiteral("error")).isString())
        code = object.value(QStringLiteral("error")).toString();
    else
        code = object.value(QStringLiteral("error")).toObject().value(QStringLiteral("message")).toString();
    // Bounds what a service can put into a message shown to the user.
    code = code.left(200);
    // The service's text is inserted last, so a "%1" inside it is not taken for a placeholder.
    return code.isEmpty() ? QStringLiteral("HTTP %1").arg(status)
                          : QStringLiteral("HTTP %1 (%2)").arg(status).arg(code);
}

// Throws on an unreadable body, where jsonObject would give an empty object: a broken page must
// not pass for an empty last page and cut the listing short. A negative maxItems means no limit.
QList<GoogleDriveItem> GoogleDriveClient::parseFilesPage(const QByteArray &body, QString *nextPageToken,
                                                         qsizetype maxItems)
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
    // Accepts numbers as well as texts, so a size of 2048 and one of "2048" give the same item.
    // Other types count as missing.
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
        // Skipped before the limit is tested, so entries without an id take up no room.
        if (item.id.isEmpty())
            continue;
        // Thrown at the first item beyond the room: with room for three, a page of exactly three
        // passes and a fourth item throws.
        if (maxItems >= 0 && items.size() >= maxItems)
            throw TooManyItems();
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

// Returns the complete listing or throws; a cancel, a limit or a failed page never yields a
// partial result. Sign-in, service, cancel and limit failures are StateError, and a page that
// cannot be read is FormatError.
GoogleDriveBrowseResult GoogleDriveClient::browse(TextCallback signInText, TextCallback status)
{
    const QString clientId = google_oauth::clientId();
    if (clientId.isEmpty())
        throw StateError(QStringLiteral("Google OAuth client ID missing. Set GOOGLE_PHOTOS_CLIENT_ID when building "
                                        "Keldmark Veyra (or the preference google_photos_client_id) to sign in to "
                                        "Google Drive."));
    // Made here because a network manager must be used on the thread it belongs to, which is the
    // one that calls browse.
    QNetworkAccessManager network;
    // Clears a cancel left from an earlier run, which would otherwise stop this one at its first
    // check.
    m_cancelled = false;
    // With the browser allowed, accessToken either gives a token or throws, so the optional always
    // holds a value here. Passing false would break that.
    const QString token = *accessToken(network, clientId, signInText, status, m_cancelled, true);
    const QString api = preference(kApiBaseUrlKey, kDefaultApiBaseUrl);

    if (status)
        status(QStringLiteral("Listing Google Drive…"));
    // The items name their parents by real id and not by the alias "root", so the id is needed to
    // find the top folder's children.
    QUrl rootUrl(api + QStringLiteral("/drive/v3/files/root"));
    rootUrl.setQuery(QStringLiteral("fields=id"));
    GoogleDriveBrowseResult result;
    result.rootFolderId =
        jsonObject(driveGet(network, rootUrl, token, m_cancelled).body).value(QStringLiteral("id")).toString();
    // An answer that is not readable JSON also ends here, since jsonObject turns it into an empty
    // object.
    if (result.rootFolderId.isEmpty())
        throw StateError(QStringLiteral("Could not list Google Drive: the answer names no root folder."));

    QString pageToken;
    int pages = 0;
    do {
        if (m_cancelled)
            throw StateError(cancelledMessage());
        // Tested before the request: with a limit of two, two pages are fetched and the third
        // round throws.
        if (pages >= listingLimits.maxPages)
            throw StateError(tooManyPagesMessage(listingLimits.maxPages));
        ++pages;
        QUrl url(api + QStringLiteral("/drive/v3/files"));
        // The service returns just the fields named here, so a field newly read in parseFilesPage
        // must be added to this list too. Trashed items are left out by the service.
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
        const Exchange page = driveGet(network, url, token, m_cancelled);
        // Each page gets only the room that is left: with a limit of 5000 and 4200 items read, the
        // next page may add 800.
        try {
            result.items += parseFilesPage(page.body, &next, listingLimits.maxItems - result.items.size());
        } catch (const TooManyItems &) {
            throw StateError(tooManyItemsMessage(listingLimits.maxItems));
        }
        // Also ends a listing of one page, where both tokens are empty. Only the previous token is
        // compared; a longer cycle of tokens runs until the page limit.
        if (next == pageToken)
            break; // a service that answers the same page again would never end
        pageToken = next;
        if (status)
            status(QStringLiteral("Listing Google Drive… %1 items").arg(result.items.size()));
    } while (!pageToken.isEmpty());
    return result;
}

QString GoogleDriveClient::cancelledMessage()
{
    // Used wherever a cancel is noticed, during a request, after it or between pages, so that the
    // user reads the same text each time.
    return QStringLiteral("The Google Drive listing was cancelled.");
}

QString GoogleDriveClient::tooManyPagesMessage(int pages)
{
    return QStringLiteral("The Google Drive listing did not end within %1 pages; Keldmark Veyra stopped it there.")
        .arg(pages);
}

QString GoogleDriveClient::tooManyItemsMessage(qsizetype items)
{
    return QStringLiteral("The Google Drive listing holds more than %1 items; Keldmark Veyra stopped it there.")
        .arg(items);
}

void GoogleDriveClient::setRequestLimitForTesting(int milliseconds)
{
    // Zero or a negative value restores the default. The limit holds for every later request of
    // the process.
    requestLimitMilliseconds() = milliseconds > 0 ? milliseconds : kRequestLimitMilliseconds;
}

// Never opens a browser. It gives nullopt without a client id or a usable refresh token, while an
// outage or another failed answer still throws StateError.
std::optional<QString> GoogleDriveClient::renewAccessToken()
{
    const QString clientId = google_oauth::clientId();
    if (clientId.isEmpty())
        return std::nullopt;
    QNetworkAccessManager network;
    // Only the browser sign-in would read this flag, and passing false below keeps that from being
    // reached.
    const std::atomic_bool never = false;
    return accessToken(network, clientId, {}, {}, never, false);
}

qint64 GoogleDriveClient::sessionTokenLifetimeSecondsForTesting()
{
    Session &s = session();
    std::lock_guard lock(s.mutex);
    // Adding 500 rounds to the nearest second, to absorb the moments since the token was stored:
    // 3509600 milliseconds left give 3510. An expired token may give a negative number.
    return s.accessToken.isEmpty() ? 0 : (s.expiresAtMilliseconds - QDateTime::currentMSecsSinceEpoch() + 500) / 1000;
}

void GoogleDriveClient::forgetSessionForTesting()
{
    // Clears only the memory of the process; a refresh token in the secure store remains and is
    // found by the next renewal.
    Session &s = session();
    std::lock_guard lock(s.mutex);
    s.owner.clear();
    s.accessToken.clear();
    s.refreshToken.clear();
    s.expiresAtMilliseconds = 0;
}
