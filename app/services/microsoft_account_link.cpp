/*
 * Signs a user in to a Microsoft account through the system browser and reads who they are and
 * which drive they have. authorizeReadOnly() drives it all: it obtains a code from the browser
 * step, trades it for an access token with postForm(), makes two reads with that token through
 * getJson(), and lets sessionFrom() merge the answers. Each request goes through send(), which
 * blocks the calling thread in a local event loop. Failures found on the way are raised as
 * StateError, so a session is returned only when every step worked. The access token stays in a
 * local variable and is not part of the session.
 */
#include "services/microsoft_account_link.h"

#include "core/errors.h"
#include "core/json.h"
#include "core/preferences.h"
#include "services/capped_reply_reader.h"
#include "services/microsoft_account_build_config.h"
#include "services/oauth_loopback_sign_in.h"

#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringDecoder>
#include <QTimer>

#include <memory>

namespace {

// Trailing slashes go because callers append paths that begin with one: a stored "host//" becomes
// "host". A value that is absent, blank or made only of slashes ends up empty and gives the
// fallback, which is returned untouched.
QString address(const char *key, const char *fallback)
{
    QString value = PreferencesStore::instance().getString(QString::fromLatin1(key)).value_or(QString()).trimmed();
    while (value.endsWith(QLatin1Char('/')))
        value.chop(1);
    return value.isEmpty() ? QString::fromLatin1(fallback) : value;
}

// A JSON value as trimmed text; absent and null give "".
QString textOf(const QJsonValue &value)
{
    if (value.isUndefined() || value.isNull())
        return {};
    if (value.isString())
        return value.toString().trimmed();
    if (value.isBool())
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    if (value.isDouble())
        return value.toVariant().toString().trimmed();
    // Only arrays and objects are left here, the two kinds a JSON document can hold at its top.
    // Writing them out compactly keeps an error field of an unexpected shape readable instead of
    // losing it.
    return QString::fromUtf8(
               QJsonDocument(value.isObject() ? QJsonDocument(value.toObject()) : QJsonDocument(value.toArray()))
                   .toJson(QJsonDocument::Compact))
        .trimmed();
}

// The status travels with the object because error answers carry their reason as JSON too. Callers
// test both.
struct Answer {
    int status = 0;
    std::optional<QJsonObject> object; // none when the body is no JSON object
};

// One request, waited for on this thread within the request limit and the size cap. A
// transport failure, a time-out, an oversized or malformed answer raises StateError.
Answer send(QNetworkAccessManager &network, const QNetworkRequest &request, const QByteArray *postBody)
{
    // The pointer chooses the verb: null means GET, while a non-null pointer to an empty body is
    // still a POST.
    QNetworkReply *reply = postBody ? network.post(request, *postBody) : network.get(request);
    // Frees the reply on every way out, the throws below included. Being declared before the loop
    // and the timer, it is destroyed after them.
    std::unique_ptr<QNetworkReply> owned(reply);
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    bool timedOut = false;
    // The flag is set before abort(), since aborting emits finished, which ends the loop. Without
    // it a time-out would look like any other transport failure.
    QObject::connect(&limit, &QTimer::timeout, reply, [&] {
        timedOut = true;
        reply->abort();
    });
    CappedReplyReader *reader = CappedReplyReader::attach(reply, MicrosoftAccountLink::kMaximumAnswerBytes);
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    limit.start(MicrosoftAccountLink::kRequestMilliseconds);
    // A reply that has already finished will not emit finished again, so entering the loop then
    // would mean waiting for a signal that has passed.
    if (!reply->isFinished())
        loop.exec();
    // The specific causes are tested before the status, so that an oversized or late answer is
    // reported as such and not as an unreachable server.
    if (reader->tooLarge())
        throw StateError(CappedReplyReader::tooLargeMessage());
    if (timedOut)
        throw StateError(QStringLiteral("Microsoft did not answer within %1 seconds.")
                             .arg(MicrosoftAccountLink::kRequestMilliseconds / 1000));
    Answer answer;
    answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // A missing status attribute converts to 0, meaning no HTTP answer came at all. An HTTP error
    // such as 400 passes on, so that the caller can read the reason in its body.
    if (answer.status == 0)
        throw StateError(QStringLiteral("Microsoft could not be reached: %1").arg(reply->errorString()));
    answer.object = MicrosoftAccountLink::answerObject(reader->takeBody());
    return answer;
}

// Redirects are not followed: a 3xx comes back as the answer and fails the callers' 200 to 299
// test, so the code or bearer token is not carried on to another address. The transfer timeout
// covers a stalled connection, while the timer in send() bounds the whole request.
QNetworkRequest requestTo(const QString &url)
{
    QNetworkRequest request{QUrl(url)};
    request.setTransferTimeout(MicrosoftAccountLink::kRequestMilliseconds);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    return request;
}

QJsonObject postForm(QNetworkAccessManager &network, const QString &url,
                     const QList<std::pair<QString, QString>> &fields)
{
    QNetworkRequest request = requestTo(url);
    request.setRawHeader("Content-Type", "application/x-www-form-urlencoded");
    QStringList parts;
    // Names and values are encoded one by one before joining, so that a "&" or "=" inside a value
    // cannot split or end a field.
    for (const auto &[name, value] : fields)
        parts << htmlFormEncoded(name) + QLatin1Char('=') + htmlFormEncoded(value);
    const QByteArray body = parts.join(QLatin1Char('&')).toLatin1();
    const Answer answer = send(network, request, &body);
    // The object is tested before the status because the error text is built from it. A 502 with
    // an HTML page therefore gives this message and not the status number.
    if (!answer.object)
        throw StateError(QStringLiteral("Microsoft returned an unexpected response."));
    if (answer.status < 200 || answer.status > 299)
        throw StateError(MicrosoftAccountLink::oauthErrorMessage(
            *answer.object, QStringLiteral("Microsoft request failed (%1).").arg(answer.status)));
    return *answer.object;
}

// Works like postForm(), but sends the token in a header and reads errors with
// graphErrorMessage(), as Graph nests its message inside an error object.
QJsonObject getJson(QNetworkAccessManager &network, const QString &url, const QString &accessToken)
{
    QNetworkRequest request = requestTo(url);
    request.setRawHeader("authorization", "Bearer " + accessToken.toUtf8());
    request.setRawHeader("accept", "application/json");
    const Answer answer = send(network, request, nullptr);
    if (!answer.object)
        throw StateError(QStringLiteral("Microsoft Graph returned an unexpected response."));
    if (answer.status < 200 || answer.status > 299)
        throw StateError(MicrosoftAccountLink::graphErrorMessage(
            *answer.object, QStringLiteral("Microsoft Graph request failed (%1).").arg(answer.status)));
    return *answer.object;
}

} // namespace

MicrosoftAccountLink::MicrosoftAccountLink(BrowserOpener opener) : m_opener(std::move(opener))
{
    // An empty opener is replaced by the default browser; one that was passed in is kept. The
    // default returns nothing, so it reports failure by throwing.
    if (!m_opener)
        m_opener = [](const QUrl &link) {
            if (openInDefaultBrowser(link, 8000) != BrowserOpenOutcome::opened)
                throw StateError(QStringLiteral("Could not open the Microsoft sign-in page in the system browser."));
        };
}

// The value built in wins, and the environment is asked only when that one is blank. The result is
// empty when neither is set, which authorizeReadOnly() turns into an error.
QString MicrosoftAccountLink::clientId()
{
    const QString built = QString::fromLatin1(microsoft_account_build::kClientId).trimmed();
    if (!built.isEmpty())
        return built;
    return qEnvironmentVariable(kClientIdEnvironment).trimmed();
}

// The values are left unencoded here. The query response mode matters: a browser does not send a
// URL's fragment to the server, so a code placed there would not reach the loopback listener. The
// challenge is the hash of the verifier that the token request later reveals.
QList<std::pair<QString, QString>> MicrosoftAccountLink::authorizeParameters(const QString &clientId,
                                                                             const QString &redirectUri,
                                                                             const QString &challenge,
                                                                             const QString &state)
{
    return {{QStringLiteral("client_id"), clientId},
            {QStringLiteral("response_type"), QStringLiteral("code")},
            {QStringLiteral("redirect_uri"), redirectUri},
            {QStringLiteral("response_mode"), QStringLiteral("query")},
            {QStringLiteral("scope"), QString::fromLatin1(kScope)},
            {QStringLiteral("code_challenge"), challenge},
            {QStringLiteral("code_challenge_method"), QStringLiteral("S256")},
            {QStringLiteral("state"), state},
            {QStringLiteral("prompt"), QStringLiteral("select_account")}};
}

// The description replaces the fallback, while a bare error code is added to it: "Microsoft
// request failed (400)." with invalid_grant gives "Microsoft request failed (400).
// (invalid_grant)".
QString MicrosoftAccountLink::oauthErrorMessage(const QJsonObject &answer, const QString &fallback)
{
    const QString description = textOf(answer.value(QStringLiteral("error_description")));
    if (!description.isEmpty())
        return description;
    const QString error = textOf(answer.value(QStringLiteral("error")));
    if (!error.isEmpty())
        return fallback + QStringLiteral(" (") + error + QLatin1Char(')');
    return fallback;
}

QString MicrosoftAccountLink::graphErrorMessage(const QJsonObject &answer, const QString &fallback)
{
    const QJsonValue error = answer.value(QStringLiteral("error"));
    if (error.isObject()) {
        const QString message = textOf(error.toObject().value(QStringLiteral("message")));
        if (!message.isEmpty())
            return message;
    }
    return fallback;
}

// Separates two kinds of bad answer: invalid UTF-8 or too deep nesting throws, while an empty
// body, broken JSON or a top-level array gives no object and leaves the wording to the caller.
std::optional<QJsonObject> MicrosoftAccountLink::answerObject(const QByteArray &body)
{
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(body);
    if (decoder.hasError())
        throw StateError(QStringLiteral("Microsoft answered with text that is not UTF-8."));
    const QByteArray utf8 = text.toUtf8();
    // Has to come before fromJson(), so that depth is bounded before the parser sees the text.
    if (json::nestsDeeperThan(std::string_view(utf8.constData(), size_t(utf8.size())), json::kMaxOutsideNesting))
        throw StateError(QStringLiteral("Microsoft answered with JSON nested too deeply."));
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(utf8, &error);
    if (error.error == QJsonParseError::NoError && document.isObject())
        return document.object();
    return std::nullopt;
}

MicrosoftAccountSession MicrosoftAccountLink::sessionFrom(const QJsonObject &me, const QJsonObject &drive)
{
    MicrosoftAccountSession session;
    session.displayName = textOf(me.value(QStringLiteral("displayName")));
    session.email = textOf(me.value(QStringLiteral("mail")));
    // A null or absent mail reads as empty through textOf(), and the principal name then stands
    // in. Other missing fields simply stay empty.
    if (session.email.isEmpty())
        session.email = textOf(me.value(QStringLiteral("userPrincipalName")));
    session.driveId = textOf(drive.value(QStringLiteral("id")));
    session.driveName = textOf(drive.value(QStringLiteral("name")));
    session.driveType = textOf(drive.value(QStringLiteral("driveType")));
    return session;
}

// Blocks until the sign-in ends. The cancel flag is handed to the browser step; the three requests
// after it are bounded by the limit in send().
MicrosoftAccountSession MicrosoftAccountLink::authorizeReadOnly(const std::atomic_bool &cancelled) const
{
    const QString client = clientId();
    if (client.isEmpty())
        throw StateError(QStringLiteral("Microsoft client ID is not configured. Set KELDMARK_VEYRA_MS_CLIENT_ID "
                                        "before starting the app."));
    const QString identity = address(kIdentityBaseUrlKey, kDefaultIdentityBaseUrl);
    const QString graph = address(kGraphBaseUrlKey, kDefaultGraphBaseUrl);

    OAuthCodeRequest request;
    request.authorizeUrl = identity + QStringLiteral("/common/oauth2/v2.0/authorize");
    request.clientId = client;
    request.scope = QString::fromLatin1(kScope);
    request.serviceName = QStringLiteral("Microsoft");
    request.waitMilliseconds = kBrowserWaitMilliseconds;
    // Mind the order: this callback receives state before challenge, but authorizeParameters()
    // takes challenge before state. Both are strings, so a swap would still compile.
    request.queryParameters = [client](const QString &redirectUri, const QString &state, const QString &challenge) {
        return authorizeParameters(client, redirectUri, challenge, state);
    };
    request.formEncodedQuery = true;
    request.firstRequestAnswers = true;
    request.timeoutMessage = QStringLiteral("Microsoft sign-in timed out. Start the connection again.");
    // A blank description falls back to the code, so access_denied gives "Microsoft sign-in failed
    // (access_denied)."
    request.refusalMessage = [](const QString &error, const QString &description) {
        const QString text = description.trimmed();
        return text.isEmpty() ? QStringLiteral("Microsoft sign-in failed (%1).").arg(error) : text;
    };
    LoopbackOAuthSignIn signIn(m_opener);
    const OAuthCode code = signIn.requestCode(request, {}, cancelled);

    QNetworkAccessManager network;
    // The redirect URI must equal the one used in the authorize request, so it is taken from the
    // code's result. The verifier proves that the same client began the sign-in.
    const QJsonObject tokens = postForm(network, identity + QStringLiteral("/common/oauth2/v2.0/token"),
                                        {{QStringLiteral("client_id"), client},
                                         {QStringLiteral("grant_type"), QStringLiteral("authorization_code")},
                                         {QStringLiteral("code"), code.code},
                                         {QStringLiteral("redirect_uri"), code.redirectUri},
                                         {QStringLiteral("code_verifier"), code.codeVerifier},
                                         {QStringLiteral("scope"), QString::fromLatin1(kScope)}});
    const QString accessToken = textOf(tokens.value(QStringLiteral("access_token")));
    // A 2xx answer can still lack a token, which postForm() does not check.
    if (accessToken.isEmpty())
        throw StateError(oauthErrorMessage(tokens, QStringLiteral("Microsoft did not return an access token.")));
    // The selected fields here and in the drive request are the ones sessionFrom() reads; extend
    // both together.
    const QJsonObject me = getJson(network,
                                   graph + QStringLiteral("/v1.0/me?$select=displayName,mail,userPrincipalName"),
                                   accessToken);
    const QJsonObject drive = getJson(network, graph + QStringLiteral("/v1.0/me/drive?$select=id,name,driveType"),
                                      accessToken);
    return sessionFrom(me, drive);
}
