#pragma once

#include <QString>

class QUrl;

// Where the Google clients find their OAuth client and their hosts. Every value is a
// preference, read when it is used:
//  - the client identifier: the preference "google_photos_client_id", else the environment
//    variable GOOGLE_PHOTOS_CLIENT_ID, else the value the build was configured with;
//  - the client secret: the preference "google_photos_client_secret", else the environment
//    variable GOOGLE_PHOTOS_CLIENT_SECRET, else the build's value. It is sent only when one
//    is configured and never reaches a message or a log;
//  - the addresses of the sign-in page, the token endpoint, the Drive API, the Photos
//    Picker API and the media download domain, each Google's published one unless set.
namespace google_oauth {

inline constexpr const char *kClientIdKey = "google_photos_client_id";
inline constexpr const char *kClientSecretKey = "google_photos_client_secret";
inline constexpr const char *kClientIdEnvironment = "GOOGLE_PHOTOS_CLIENT_ID";
inline constexpr const char *kClientSecretEnvironment = "GOOGLE_PHOTOS_CLIENT_SECRET";

inline constexpr const char *kAuthorizeUrlKey = "google_oauth_authorize_url";
inline constexpr const char *kTokenUrlKey = "google_oauth_token_url";
inline constexpr const char *kDriveApiBaseUrlKey = "google_drive_api_base_url";
inline constexpr const char *kPickerApiBaseUrlKey = "google_photos_picker_api_base_url";
inline constexpr const char *kMediaDomainKey = "google_photos_media_domain";

inline constexpr const char *kDefaultAuthorizeUrl = "https://accounts.google.com/o/oauth2/v2/auth";
inline constexpr const char *kDefaultTokenUrl = "https://oauth2.googleapis.com/token";
inline constexpr const char *kDefaultDriveApiBaseUrl = "https://www.googleapis.com";
inline constexpr const char *kDefaultPickerApiBaseUrl = "https://photospicker.googleapis.com";
inline constexpr const char *kDefaultMediaDomain = "googleusercontent.com";

QString clientId();
QString clientSecret();
// A preference's text, trimmed and without trailing slashes; the fallback when unset.
QString address(const char *key, const char *fallback);

// Whether a download may come from url, also at the end of a redirect: HTTPS on the
// content domain the preference "google_photos_media_domain" names (Google's by default)
// or a subdomain of it, without user information.
bool isContentAddress(const QUrl &url);
// Test-only seam: also accepts plain http on exactly this host (the tests' server). Empty
// restores the product's rule.
void allowContentHostForTesting(const QString &host);

} // namespace google_oauth
