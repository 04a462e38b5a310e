#pragma once

#include <QList>
#include <QString>
#include <QUrl>

#include <atomic>
#include <functional>
#include <utility>

// The browser step of an OAuth 2.0 sign-in for a desktop program: the authorization-code
// grant with PKCE (S256) and a state value, received on a loopback redirect. Behind an
// interface so that each online service (Google, Microsoft) shares one implementation and
// tests can stand in for the browser.

// What to ask the sign-in page for.
struct OAuthCodeRequest {
    QString authorizeUrl; // the sign-in page, without query
    QString clientId;
    QString scope;
    QList<std::pair<QString, QString>> extraParameters; // appended after the standard ones
    QString serviceName = QStringLiteral("Google");     // in the messages ("Google sign-in ...")
    int waitMilliseconds = 5 * 60 * 1000;               // for the browser's redirect

    // What a service asks for beyond the standard form (the Google clients leave these as
    // they are).
    // The whole query of the sign-in page in its order, in place of the standard
    // parameters and extraParameters.
    std::function<QList<std::pair<QString, QString>>(const QString &redirectUri, const QString &state,
                                                     const QString &challenge)>
        queryParameters;
    // Names and values encoded as an HTML form does (a space becomes "+").
    bool formEncodedQuery = false;
    // The first request the listener reads is the answer, whatever its path.
    bool firstRequestAnswers = false;
    // The failure's text when the browser did not answer in time; the standard one when empty.
    QString timeoutMessage;
    // The failure's text for a redirect that carries an error (the error and its
    // description); the standard one when not set.
    std::function<QString(const QString &error, const QString &description)> refusalMessage;
};

// A name or value encoded as in an HTML form: letters, digits and "*-._" stay, a space
// becomes "+", every other byte of the UTF-8 text is percent-encoded.
QString htmlFormEncoded(const QString &text);

// What the browser handed back, with what the code exchange must repeat.
struct OAuthCode {
    QString code;
    QString redirectUri;
    QString codeVerifier;
};

class OAuthSignIn {
public:
    using LinkCallback = std::function<void(const QUrl &link)>;

    virtual ~OAuthSignIn() = default;

    // Shows the sign-in page (onLink receives its address first, for the user to copy) and
    // waits for the browser's redirect. Blocks; call it off the UI thread. Fails with a
    // StateError on a time-out, a cancel, a refusal or a redirect that is not this sign-in's.
    virtual OAuthCode requestCode(const OAuthCodeRequest &request, const LinkCallback &onLink,
                                  const std::atomic_bool &cancelled) = 0;
};

// How opening the default browser ended.
enum class BrowserOpenOutcome { opened, refused, noAnswer, failed };

// Asks the URL-launching plugin, on the UI thread, to open the address in the default
// browser, waiting at most timeoutMilliseconds for its answer. Any thread.
BrowserOpenOutcome openInDefaultBrowser(const QUrl &url, int timeoutMilliseconds, QString *error = nullptr);

// The loopback implementation: listens on 127.0.0.1 and ::1 at one port the system
// chooses, redirects to "http://localhost:<port>", opens the browser and takes the first
// request to "/" as the answer (other paths, such as the browser's icon request, get 404).
class LoopbackOAuthSignIn final : public OAuthSignIn {
public:
    // Opens the sign-in page; the default asks the default browser. A page that could not
    // be opened is no failure: the user has the link.
    using BrowserOpener = std::function<void(const QUrl &link)>;

    explicit LoopbackOAuthSignIn(BrowserOpener opener = {});

    OAuthCode requestCode(const OAuthCodeRequest &request, const LinkCallback &onLink,
                          const std::atomic_bool &cancelled) override;

    // 64 secure random bytes as base64url without "=" (86 characters).
    static QString newCodeVerifier();
    // The base64url SHA-256 of the verifier's UTF-8 bytes, without "=" (43 characters).
    static QString codeChallenge(const QString &verifier);
    // 32 secure random bytes as base64url without "=" (43 characters).
    static QString newState();
    // Compares in a time that does not depend on where the texts differ.
    static bool sameState(const QString &expected, const QString &received);
    // The sign-in page's address with the standard parameters, then the request's own.
    static QUrl authorizationUrl(const OAuthCodeRequest &request, const QString &redirectUri, const QString &state,
                                 const QString &challenge);

private:
    BrowserOpener m_opener;
};
