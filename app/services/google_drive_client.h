#pragma once

#include "services/google_drive_browser_service.h"
#include "services/google_oauth_settings.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <atomic>
#include <optional>

// The Google Drive client: signs in with OAuth 2.0 for desktop programs (the browser
// signs in and hands a one-time code back to the loopback listener of LoopbackOAuthSignIn;
// PKCE, and the client secret only when one is configured), then lists the Drive through
// the Drive API (v3), read-only.
//
// Its addresses and the OAuth client are read at every use (google_oauth_settings.h):
// "google_drive_api_base_url", "google_oauth_authorize_url", "google_oauth_token_url"
// (Google's own addresses unless set) and the client id (no default: a build without one
// fails at once with a StateError naming GOOGLE_PHOTOS_CLIENT_ID). The refresh token is
// kept in the secure credential store when there is one, otherwise only in memory for the
// session; tokens never reach a message, a log or a plain file.
class GoogleDriveClient final : public GoogleDriveBrowserService {
public:
    static constexpr const char *kApiBaseUrlKey = google_oauth::kDriveApiBaseUrlKey;
    static constexpr const char *kAuthorizeUrlKey = google_oauth::kAuthorizeUrlKey;
    static constexpr const char *kTokenUrlKey = google_oauth::kTokenUrlKey;
    static constexpr const char *kClientIdKey = google_oauth::kClientIdKey;
    static constexpr const char *kDefaultApiBaseUrl = google_oauth::kDefaultDriveApiBaseUrl;
    static constexpr const char *kDefaultAuthorizeUrl = google_oauth::kDefaultAuthorizeUrl;
    static constexpr const char *kDefaultTokenUrl = google_oauth::kDefaultTokenUrl;
    // Read-only: the listing's metadata and the photos' bytes.
    static constexpr const char *kScope = "https://www.googleapis.com/auth/drive.readonly";
    static constexpr const char *kRefreshTokenKey = "keldmark_google_drive_refresh_token";
    static constexpr const char *kEarlierRefreshTokenKey = "google_drive_refresh_token";
    static constexpr qint64 kExpiryMarginSeconds = 90;
    static constexpr int kSignInLimitMilliseconds = 5 * 60 * 1000;
    static constexpr int kRequestLimitMilliseconds = 30000;
    static constexpr qint64 kMaximumAnswerBytes = 32 * 1024 * 1024;
    // A token answer is a few hundred bytes; anything near this is no token answer.
    static constexpr qint64 kMaximumTokenAnswerBytes = 64 * 1024;

    // A listing stops with a StateError past these (a service that never ends its pages
    // would otherwise take all memory); the cancel is looked at between pages and while a
    // page arrives.
    struct ListingLimits {
        int maxPages = 2000;
        qsizetype maxItems = 200000;
    };
    ListingLimits listingLimits;

    GoogleDriveBrowseResult browse(TextCallback signInText, TextCallback status) override;
    void cancel() override { m_cancelled = true; }
    static QString cancelledMessage();
    static QString tooManyPagesMessage(int pages);
    static QString tooManyItemsMessage(qsizetype items);

    // The sign-in link of the browser step.
    static QUrl authorizeUrl(const QString &authorizeBase, const QString &clientId, const QString &redirectUri,
                             const QString &state, const QString &codeChallenge);
    // The items of one page of a files.list answer and its next page token (empty at the end).
    // More than maxItems items (when not negative) make browse stop with its message.
    static QList<GoogleDriveItem> parseFilesPage(const QByteArray &body, QString *nextPageToken,
                                                 qsizetype maxItems = -1);
    // What an answer of the token endpoint grants: the access token (empty when it names
    // none), its lifetime in seconds (3600 when not given, kept within a day) and the
    // refresh token (empty when none).
    struct TokenGrant {
        QString accessToken;
        qint64 expiresInSeconds = 0;
        QString refreshToken;
    };
    static TokenGrant parseTokenAnswer(const QByteArray &body);
    // How a failed answer is reported: "HTTP <status>", with the service's own error code
    // (its first 200 characters) when the body names one, never the whole body.
    static QString answerErrorText(int status, const QByteArray &body);
    // An access token for the Drive API without a browser step: the session's while it
    // lasts, else one renewed with the stored refresh token. None when no refresh token is
    // stored, no client id is configured, or the token endpoint refused the grant
    // (invalid_grant; the refresh token is then deleted). Any other failure of the token
    // endpoint (an outage, a rate limit) raises StateError and keeps the refresh token.
    static std::optional<QString> renewAccessToken();
    // Seconds the session's access token is still used for (tests).
    static qint64 sessionTokenLifetimeSecondsForTesting();
    // The time limit of one request (tests); 0 restores the default.
    static void setRequestLimitForTesting(int milliseconds);
    // Forgets the tokens kept for the session (tests).
    static void forgetSessionForTesting();

private:
    std::atomic_bool m_cancelled = false;
};
