#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUrl>

#include <atomic>
#include <functional>
#include <optional>
#include <utility>

// The identity of a linked Microsoft account and its OneDrive, each text trimmed.
struct MicrosoftAccountSession {
    QString displayName; // "displayName" of Graph "me"
    QString email;       // "mail" of "me", else its "userPrincipalName"
    QString driveId;     // "id" of Graph "me/drive"
    QString driveName;   // "name" of "me/drive"
    QString driveType;   // "driveType" of "me/drive"

    bool operator==(const MicrosoftAccountSession &) const = default;
};

// The Microsoft account link: signs the user in through the default browser with the
// authorization-code grant, PKCE (S256) and a state value received on a loopback redirect
// (LoopbackOAuthSignIn, on 127.0.0.1 and ::1), trades the code for an access token at the
// identity platform, reads Graph "me" and "me/drive" with it and returns the identity. The
// scopes are read scopes; nothing is written anywhere. No token outlives the sign-in: the
// verifier, the state, the code and the access token are dropped when it ends and never
// reach a message, a log or a file.
//
// The client identifier comes from the build (KV_MS_CLIENT_ID, empty in the delivered
// build), else from the environment variable KELDMARK_VEYRA_MS_CLIENT_ID. The hosts are
// preferences read at every sign-in: "microsoft_identity_base_url" (the identity
// platform) and "microsoft_graph_base_url" (Graph), Microsoft's published ones unless set.
class MicrosoftAccountLink {
public:
    static constexpr const char *kClientIdEnvironment = "KELDMARK_VEYRA_MS_CLIENT_ID";
    static constexpr const char *kIdentityBaseUrlKey = "microsoft_identity_base_url";
    static constexpr const char *kGraphBaseUrlKey = "microsoft_graph_base_url";
    static constexpr const char *kDefaultIdentityBaseUrl = "https://login.microsoftonline.com";
    static constexpr const char *kDefaultGraphBaseUrl = "https://graph.microsoft.com";
    static constexpr const char *kScope = "openid profile email offline_access User.Read Files.Read";
    static constexpr int kBrowserWaitMilliseconds = 120 * 1000;
    static constexpr int kRequestMilliseconds = 8000;
    static constexpr qint64 kMaximumAnswerBytes = 1024 * 1024;

    // Opens the sign-in page; raises StateError when no browser could be started. The
    // default asks the URL-launching plugin.
    using BrowserOpener = std::function<void(const QUrl &link)>;

    explicit MicrosoftAccountLink(BrowserOpener opener = {});

    // The build's identifier, else the environment's, trimmed.
    static QString clientId();
    static bool isConfigured() { return !clientId().isEmpty(); }

    // Runs the whole sign-in. Blocks (up to the 120-second wait for the browser and the
    // three requests' limits): call it off the UI thread. Raises StateError with the
    // failure's text; the listener is closed before a failure reaches the caller.
    MicrosoftAccountSession authorizeReadOnly(const std::atomic_bool &cancelled) const;

    // The sign-in page's query in its order: client_id, response_type, redirect_uri,
    // response_mode, scope, code_challenge, code_challenge_method, state, prompt.
    static QList<std::pair<QString, QString>> authorizeParameters(const QString &clientId, const QString &redirectUri,
                                                                  const QString &challenge, const QString &state);
    // The text of a failed identity-platform answer: its error_description, else the
    // fallback with " (" + error + ")", else the fallback.
    static QString oauthErrorMessage(const QJsonObject &answer, const QString &fallback);
    // The text of a failed Graph answer: error.message, else the fallback.
    static QString graphErrorMessage(const QJsonObject &answer, const QString &fallback);
    // The JSON object an answer's body holds, or none when it holds no JSON object. Raises
    // StateError for a body that is not UTF-8 or that nests too deeply to be read.
    static std::optional<QJsonObject> answerObject(const QByteArray &body);
    // The identity from the answers of "me" and "me/drive".
    static MicrosoftAccountSession sessionFrom(const QJsonObject &me, const QJsonObject &drive);

private:
    BrowserOpener m_opener;
};
