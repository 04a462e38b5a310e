#pragma once

#include "core/job.h"
#include "services/cloud_download.h"
#include "services/oauth_loopback_sign_in.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QNetworkAccessManager;

struct GooglePhotosImportResult {
    int imported = 0;
    int alreadyImported = 0;
    int failed = 0;
    QString folder;
    bool cancelled = false;
    std::vector<job::ItemFailure> failures; // by item id
};

// The Google Photos picker import: signs in (loopback, PKCE), creates a Photos Picker
// session, opens its picker in the browser, polls it until the user has chosen, lists the
// chosen items and downloads each once into "Keldmark Veyra/Google Photos Imports" in the
// Documents folder, named by the first 20 hex characters of SHA-256(id), "_" and the file
// name; the index ".google_photos_imports.json" is rewritten after every item. The session
// is deleted at the end, whatever the outcome. Downloads only over HTTPS from the media
// content domain (the preference "google_photos_media_domain", Google's by default) or its
// subdomains. Blocks: call it off the UI thread. Every time limit is a member of Timing.
class GooglePhotosPickerClient {
public:
    using TextCallback = std::function<void(const QString &text)>;

    static constexpr const char *kScope = "https://www.googleapis.com/auth/photospicker.mediaitems.readonly";
    static constexpr const char *kIndexFileName = ".google_photos_imports.json";
    static constexpr qint64 kMaximumAnswerBytes = 16 * 1024 * 1024;

    struct Timing {
        int jsonConnectMilliseconds = 25000;
        int jsonResponseMilliseconds = 60000;
        cloud_download::Limits download{30000, 90000, 180000, qint64(8) << 30};
        int browserMilliseconds = 8000;
        int signInMilliseconds = 5 * 60 * 1000;
        qint64 pollDeadlineMilliseconds = 900000;
        std::function<qint64()> now;          // milliseconds since the epoch; the system clock
        std::function<void(qint64 ms)> sleep; // waits; the default sleeps in short steps
    };

    GooglePhotosPickerClient();

    Timing timing;
    std::shared_ptr<OAuthSignIn> signIn;        // the loopback sign-in unless replaced
    std::function<void(const QUrl &)> openPage; // opens the picker; the default browser unless replaced
    QString importFolder;                       // empty: the default import folder

    GooglePhotosImportResult selectAndImport(const TextCallback &signInLink, const TextCallback &status,
                                             job::Observer &observer = job::silentObserver());

    // The steps, for tests and for the flow's own use.
    QString authorize(const TextCallback &signInLink, const TextCallback &status, job::Observer &observer);
    QJsonObject requestJson(const QByteArray &method, const QUrl &url, const QString &bearer = {},
                            const QList<std::pair<QString, QString>> &form = {},
                            const std::optional<QJsonObject> &jsonBody = std::nullopt);
    QList<QJsonObject> listSelected(const QString &token, const QString &sessionId);
    void download(const QUrl &url, const QString &token, const QString &target, job::Observer &observer);

    // The JSON object of an answer: StateError for a status outside 2xx (naming the status
    // and the start of the body) and for a body that holds no JSON object; an empty object
    // for an empty body.
    static QJsonObject readAnswer(int status, const QByteArray &body);
    // Seconds of a duration text ("5s", "0.5s"): the letters "s" removed, the rest a number;
    // the fallback when absent or unreadable.
    static double seconds(const std::optional<QString> &text, double fallback);
    // The wait of one poll: kept between 1 and 30 seconds, in whole milliseconds.
    static qint64 pollWaitMilliseconds(double seconds);
    // "<first 20 hex of SHA-256(id)>_<file name made safe>".
    static QString localFileName(const QString &id, const QString &fileName);
    // HTTPS on the media content domain or a subdomain of it.
    static bool isMediaAddress(const QUrl &url);
    static QString defaultImportFolder();
    // Test-only seam: also accepts plain http on exactly this host (the tests' server).
    // Empty restores the product's rule.
    static void allowMediaHostForTesting(const QString &host);

private:
    QString sessionPath(const QString &sessionId) const;
    GooglePhotosImportResult importItems(const QString &token, const QString &sessionId, const TextCallback &status,
                                         job::Observer &observer);
};
