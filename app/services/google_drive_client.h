#pragma once

#include "services/google_drive_browser_service.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <atomic>

// The Google Drive client: signs in with OAuth 2.0 for desktop programs (the browser
// signs in and hands a one-time code back to a listener on 127.0.0.1; PKCE, so no client
// secret is kept), then lists the Drive through the Drive API (v3), read-only metadata.
//
// Its addresses and the client identifier are preferences, read at every browse:
// "google_drive_api_base_url", "google_oauth_authorize_url", "google_oauth_token_url"
// (Google's own addresses unless set) and "google_photos_client_id" (no default: a build
// without one fails at once with a StateError naming GOOGLE_PHOTOS_CLIENT_ID). The refresh
// token is kept in the secure credential store when there is one, otherwise only in
// memory for the session; tokens never reach a message, a log or a plain file.
class GoogleDriveClient final : public GoogleDriveBrowserService {
public:
    static constexpr const char *kApiBaseUrlKey = "google_drive_api_base_url";
    static constexpr const char *kAuthorizeUrlKey = "google_oauth_authorize_url";
    static constexpr const char *kTokenUrlKey = "google_oauth_token_url";
    static constexpr const char *kClientIdKey = "google_photos_client_id";
    static constexpr const char *kDefaultApiBaseUrl = "https://www.googleapis.com";
    static constexpr const char *kDefaultAuthorizeUrl = "https://accounts.google.com/o/oauth2/v2/auth";
    static constexpr const char *kDefaultTokenUrl = "https://oauth2.googleapis.com/token";
    static constexpr const char *kScope = "https://www.googleapis.com/auth/drive.metadata.readonly";
    static constexpr const char *kRefreshTokenKey = "google_drive_refresh_token";
    static constexpr int kSignInLimitMilliseconds = 5 * 60 * 1000;
    static constexpr int kRequestLimitMilliseconds = 30000;
    static constexpr qint64 kMaximumAnswerBytes = 32 * 1024 * 1024;
    // A token answer is a few hundred bytes; anything near this is no token answer.
    static constexpr qint64 kMaximumTokenAnswerBytes = 64 * 1024;

    GoogleDriveBrowseResult browse(TextCallback signInText, TextCallback status) override;
    void cancel() override { m_cancelled = true; }

    // The sign-in link of the browser step.
    static QUrl authorizeUrl(const QString &authorizeBase, const QString &clientId, const QString &redirectUri,
                             const QString &state, const QString &codeChallenge);
    // The items of one page of a files.list answer and its next page token (empty at the end).
    static QList<GoogleDriveItem> parseFilesPage(const QByteArray &body, QString *nextPageToken);
    // Forgets the tokens kept for the session (tests).
    static void forgetSessionForTesting();

private:
    std::atomic_bool m_cancelled = false;
};
