/*
 * Plays the Google services on a local HTTP server so that the cloud clients can send their real
 * requests in tests. Constructing FakeGoogleDrive points the client preferences at the server and
 * registers an in-memory credential store; from then on answer() picks a reply for each request by
 * its path. Tests script the replies by changing the public fields and read the counters
 * afterwards. A client normally trades its refresh token at the token endpoint first, since the
 * listing and the picker calls accept only the access token issued there.
 * answerSignInLikeABrowser() covers the one step that needs a person.
 */
#pragma once

#include "core/preferences.h"
#include "platform/plugin_registry.h"
#include "platform/secure_storage.h"
#include "services/google_drive_browser_service.h"
#include "services/google_drive_client.h"
#include "services/google_oauth_settings.h"
#include "support/fake_http_server.h"

#include <QCryptographicHash>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QSet>
#include <QTcpSocket>
#include <QUrlQuery>

#include <memory>
#include <thread>

// A secure credential store in memory.
class FakeSecureStorage final : public SecureStorage {
public:
    std::optional<QString> read(const QString &key) override
    {
        // The lock spans both the lookup and the read, so a remove() on another thread cannot come
        // between them. A missing key gives nullopt, which a caller can tell apart from a stored
        // empty string.
        QMutexLocker lock(&m_mutex);
        return m_values.contains(key) ? std::optional<QString>(m_values.value(key)) : std::nullopt;
    }
    void write(const QString &key, const QString &value) override
    {
        QMutexLocker lock(&m_mutex);
        m_values.insert(key, value);
    }
    void remove(const QString &key) override
    {
        QMutexLocker lock(&m_mutex);
        m_values.remove(key);
    }

private:
    QMutex m_mutex;
    QHash<QString, QString> m_values;
};

// Google on 127.0.0.1 for every cloud client: the token endpoint, the Drive API (listing and
// media) and the Photos Picker API with its media downloads, which also serves errors, slow
// and cut-off bodies. The Drive part serves a fixture listing: the token
// endpoint trades the refresh token "refresh-1" (or any sign-in code) for the access
// token "access-1"; the Drive answers only that token. The preferences of the client
// point here, with the client id "test-client", and the secure store holds "refresh-1",
// so no browser step is needed unless a test removes it.
class FakeGoogleDrive {
public:
    // Issued by the token endpoint and compared in answer(), so both sides stay in step when it
    // changes.
    static constexpr const char *kAccessToken = "access-1";
    static constexpr const char *kRefreshToken = "refresh-1";
    static constexpr const char *kRootId = "root-id";

    FakeGoogleDrive()
    {
        // The handler keeps a pointer to this object, so the object must stay alive and in place
        // while the server can still receive requests.
        server.setHandler([this](const FakeHttpServer::Request &request) { return answer(request); });
        auto &preferences = PreferencesStore::instance();
        preferences.setString(QString::fromLatin1(GoogleDriveClient::kApiBaseUrlKey), server.baseUrl());
        preferences.setString(QString::fromLatin1(GoogleDriveClient::kTokenUrlKey),
                              server.baseUrl() + QStringLiteral("/token"));
        preferences.setString(QString::fromLatin1(GoogleDriveClient::kAuthorizeUrlKey),
                              server.baseUrl() + QStringLiteral("/authorize"));
        preferences.setString(QString::fromLatin1(GoogleDriveClient::kClientIdKey), QStringLiteral("test-client"));
        preferences.setString(QString::fromLatin1(google_oauth::kClientSecretKey), QStringLiteral("test-secret"));
        preferences.setString(QString::fromLatin1(google_oauth::kPickerApiBaseUrlKey), server.baseUrl());
        // The token is stored before the store is registered, so a client that finds the store
        // also finds the token. The registry gets a shared pointer, and a test can still write or
        // remove values through secureStorage afterwards.
        secureStorage->write(QString::fromLatin1(GoogleDriveClient::kRefreshTokenKey),
                             QString::fromLatin1(kRefreshToken));
        NativePluginRegistry::instance().add(secureStorage);
    }
    ~FakeGoogleDrive() { NativePluginRegistry::instance().resetForTesting(); }

    // The entries form a flat list, and the folder tree exists only through the parent ids;
    // top-level entries name kRootId. Nothing checks that a parent was added.
    void addFolder(const QString &id, const QString &name, const QString &parent)
    {
        files.append(QJsonObject{{QStringLiteral("id"), id},
                                 {QStringLiteral("name"), name},
                                 {QStringLiteral("mimeType"), QStringLiteral("application/vnd.google-apps.folder")},
                                 {QStringLiteral("parents"), QJsonArray{parent}}});
    }
    // A Drive photo with the bytes of a local file (size and MD5 as the Drive reports them).
    void addPhotoLike(const QString &id, const QString &name, const QString &parent, const QString &localFile,
                      const QString &webViewLink = {})
    {
        // Only the size and checksum come from the local file. Its bytes are not put into media,
        // so a test that also downloads this id has to insert them there.
        QFile file(localFile);
        file.open(QIODevice::ReadOnly);
        const QByteArray bytes = file.readAll();
        addPhoto(id, name, parent, QString::number(bytes.size()),
                 QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex()), webViewLink);
    }
    void addPhoto(const QString &id, const QString &name, const QString &parent, const QString &size,
                  const QString &md5, const QString &webViewLink = {})
    {
        // The size is a string because the Drive API sends 64-bit numbers as JSON strings. The
        // type is image/png whatever the name's extension says.
        QJsonObject file{{QStringLiteral("id"), id},
                         {QStringLiteral("name"), name},
                         {QStringLiteral("mimeType"), QStringLiteral("image/png")},
                         {QStringLiteral("parents"), QJsonArray{parent}},
                         {QStringLiteral("size"), size}};
        // An empty checksum leaves the field out altogether, which lets a test list a photo that
        // has none.
        if (!md5.isEmpty())
            file.insert(QStringLiteral("md5Checksum"), md5);
        file.insert(QStringLiteral("webViewLink"),
                    webViewLink.isEmpty()
                        ? QStringLiteral("https://drive.google.com/file/d/%1/view?usp=drivesdk").arg(id)
                        : webViewLink);
        files.append(file);
    }

    FakeHttpServer server;
    std::shared_ptr<FakeSecureStorage> secureStorage = std::make_shared<FakeSecureStorage>();
    QJsonArray files;
    int filesStatus = 200; // a test makes the listing fail
    // Small on purpose of paging: three entries already take two requests.
    int pageSize = 2;      // items per page of the listing
    // A listing that never ends: every page holds pageSize new photos and names a next page.
    bool endlessListing = false;
    int holdListingPage = -1; // the listing's page (from 0) that is held back
    int listingPages = 0;     // listing pages asked for
    int tokenRequests = 0;
    QList<int> tokenStatuses; // the next answers of the token endpoint; 200 once used up
    // One entry is used up by each failing answer, in the order of the failing statuses.
    QStringList tokenErrors;  // the "error" of those that fail; invalid_grant once used up
    bool tokenWithoutExpiry = false;

    // Drive media by file id; a status of its own, a cut-off or a stalled body.
    QHash<QString, QByteArray> media;
    QHash<QString, int> mediaStatus;
    QSet<QString> cutOffMedia;
    QSet<QString> stalledMedia;
    QHash<QString, QString> mediaRedirects; // answered with 302 to this address
    QHash<QString, qint64> generatedMedia;  // this many generated bytes, streamed

    // The Photos Picker: the session the create answers, the poll answers (the last one
    // repeats), the picked items (pickerPageSize a page), and media under "/media/<name>".
    QJsonObject pickerSession{{QStringLiteral("id"), QStringLiteral("session-1")},
                              {QStringLiteral("pickerUri"), QStringLiteral("https://photos.google.com/picker/s1")},
                              {QStringLiteral("pollingConfig"),
                               QJsonObject{{QStringLiteral("pollInterval"), QStringLiteral("5s")}}}};
    int sessionStatus = 200;
    // By default the first poll already reports that the user has finished picking.
    QList<QJsonObject> pollAnswers{QJsonObject{{QStringLiteral("mediaItemsSet"), true}}};
    QList<QJsonObject> pickedItems;
    int pickerPageSize = 2;
    int deletedSessions = 0;

    // A picked item whose media lies on this server under "/media/<file name><suffix>".
    void addPicked(const QString &id, const QString &fileName, const QString &type, const QByteArray &bytes,
                   const QString &createTime = {})
    {
        // The address is given without the suffix, which the client has to append itself. The
        // bytes are stored under the name with the suffix, so clip.mp4 of type VIDEO is found only
        // as clip.mp4=dv, and a request for the bare name gets a 404.
        QJsonObject file{{QStringLiteral("baseUrl"), server.baseUrl() + QStringLiteral("/media/") + fileName},
                         {QStringLiteral("filename"), fileName}};
        QJsonObject item{{QStringLiteral("id"), id},
                         {QStringLiteral("type"), type},
                         {QStringLiteral("mediaFile"), file}};
        if (!createTime.isEmpty())
            item.insert(QStringLiteral("createTime"), createTime);
        pickedItems.append(item);
        media.insert(fileName + (type == QLatin1String("VIDEO") ? QStringLiteral("=dv") : QStringLiteral("=d")), bytes);
    }

private:
    // Looks a key up in a fixed order: a redirect wins over generated bytes, and both win over a
    // set status and a stored body. The key is a Drive file id or the part of the path after
    // /media/.
    FakeHttpServer::Answer mediaAnswer(const QString &key)
    {
        FakeHttpServer::Answer answer;
        answer.contentType = "application/octet-stream";
        if (mediaRedirects.contains(key)) {
            answer.status = 302;
            answer.headers.append({"Location", mediaRedirects.value(key).toUtf8()});
            return answer;
        }
        if (generatedMedia.contains(key)) {
            answer.generatedLength = generatedMedia.value(key);
            return answer;
        }
        // A status set by the test applies even when a body is stored. Without one, a known key
        // gives 200 and an unknown key 404.
        answer.status = mediaStatus.value(key, media.contains(key) ? 200 : 404);
        if (answer.status != 200)
            return answer;
        answer.body = media.value(key);
        if (cutOffMedia.contains(key) || stalledMedia.contains(key)) {
            // Announces more than is sent: a body of 10 bytes is announced as 30. The added 10
            // keeps the announced length too large even for an empty body.
            answer.announcedLength = answer.body.size() * 2 + 10;
            // A cut-off body ends with the connection closing, while a stalled one leaves it open
            // so that the client waits. A key in both sets stalls.
            answer.closeAfter = !stalledMedia.contains(key);
        }
        return answer;
    }

    static FakeHttpServer::Answer json(const QJsonObject &object, int status = 200)
    {
        FakeHttpServer::Answer answer;
        answer.status = status;
        answer.body = QJsonDocument(object).toJson(QJsonDocument::Compact);
        return answer;
    }

    // Tests the paths from the top down, so the order matters: the token endpoint and /media/ come
    // before the access token check, and exact paths come before the prefixes that would also
    // match them.
    FakeHttpServer::Answer answer(const FakeHttpServer::Request &request)
    {
        const QString path = request.url.path();
        if (path == QLatin1String("/token")) {
            ++tokenRequests;
            // Looks at the first queued status without removing it, because a queued 200 takes the
            // normal path below. With the queue 200, 400 the first request succeeds, the second
            // fails with invalid_grant unless another error is queued, and later ones succeed.
            if (!tokenStatuses.isEmpty() && tokenStatuses.first() != 200) {
                const QString error = tokenErrors.isEmpty() ? QStringLiteral("invalid_grant") : tokenErrors.takeFirst();
                return json({{QStringLiteral("error"), error}}, tokenStatuses.takeFirst());
            }
            if (!tokenStatuses.isEmpty())
                tokenStatuses.removeFirst();
            QJsonObject tokens{{QStringLiteral("access_token"), QString::fromLatin1(kAccessToken)},
                               {QStringLiteral("refresh_token"), QString::fromLatin1(kRefreshToken)}};
            // The lifetime is in seconds, so the token lasts an hour. Leaving it out lets a test
            // see how a client copes with a token of unknown lifetime.
            if (!tokenWithoutExpiry)
                tokens.insert(QStringLiteral("expires_in"), 3600);
            return json(tokens);
        }
        // The first seven characters are the prefix, and the rest is the key as addPicked() stored
        // it.
        if (path.startsWith(QLatin1String("/media/")))
            return mediaAnswer(path.mid(7));
        // Compares the whole header value, so a missing header, another scheme or an old token all
        // give 401.
        if (request.headers.value("authorization") != QByteArray("Bearer ") + kAccessToken)
            return json({{QStringLiteral("error"), QJsonObject{{QStringLiteral("message"), QStringLiteral("no")}}}},
                        401);
        if (path == QLatin1String("/drive/v3/files/root"))
            return json({{QStringLiteral("id"), QString::fromLatin1(kRootId)}});
        // The prefix is 16 characters long and the id after it is decoded, so media is keyed by
        // the plain id. Every such request is answered as a download; only the root folder has
        // metadata of its own.
        if (path.startsWith(QLatin1String("/drive/v3/files/")) && path != QLatin1String("/drive/v3/files/root"))
            return mediaAnswer(QUrl::fromPercentEncoding(path.mid(16).toLatin1()));
        if (path == QLatin1String("/v1/sessions") && request.method == "POST") {
            if (sessionStatus != 200)
                return json({{QStringLiteral("error"), QStringLiteral("backend")}}, sessionStatus);
            return json(pickerSession);
        }
        if (path.startsWith(QLatin1String("/v1/sessions/"))) {
            // The session id in the path is not compared with pickerSession, so any id can be
            // polled or deleted.
            if (request.method == "DELETE") {
                ++deletedSessions;
                return json({});
            }
            // Answers are taken off the list until one is left, and that one repeats for every
            // later poll. An emptied list gives an empty object.
            return json(pollAnswers.size() > 1 ? pollAnswers.takeFirst() : pollAnswers.value(0));
        }
        if (path == QLatin1String("/v1/mediaItems")) {
            // The page token is simply the index of the first item, and a request without one
            // converts to 0. Five items at two a page give the tokens 2 and 4, and the page from 4
            // holds one item and names no next page.
            const int start = QUrlQuery(request.url).queryItemValue(QStringLiteral("pageToken")).toInt();
            QJsonArray page;
            for (int i = start; i < pickedItems.size() && i < start + pickerPageSize; ++i)
                page.append(pickedItems.at(i));
            QJsonObject body{{QStringLiteral("mediaItems"), page}};
            if (start + pickerPageSize < pickedItems.size())
                body.insert(QStringLiteral("nextPageToken"), QString::number(start + pickerPageSize));
            return json(body);
        }
        if (path == QLatin1String("/drive/v3/files")) {
            // A failing listing returns before the page counter moves, so listingPages counts only
            // the pages that were served.
            if (filesStatus != 200)
                return json({{QStringLiteral("error"),
                              QJsonObject{{QStringLiteral("message"), QStringLiteral("Backend Error")}}}},
                            filesStatus);
            const int start = QUrlQuery(request.url).queryItemValue(QStringLiteral("pageToken")).toInt();
            // Compares the count before raising it, so 0 holds the first page asked for. The count
            // follows the order of requests and not the page token, so asking for the same page
            // again counts as another page. The default of -1 never matches.
            const bool held = listingPages++ == holdListingPage;
            QJsonArray page;
            if (endlessListing) {
                for (int i = start; i < start + pageSize; ++i) {
                    // The index is padded to eight digits after a fixed 1, so entry 3 begins with
                    // 100000003 and each index has an id of its own. Size and checksum are the
                    // same for all of them.
                    const QString id = QStringLiteral("1%1AbCdEfGhIjKlMnOpQrStUvWxYz").arg(i, 8, 10, QLatin1Char('0'));
                    page.append(
                        QJsonObject{{QStringLiteral("id"), id},
                                    {QStringLiteral("name"), QStringLiteral("IMG_%1.jpg").arg(i)},
                                    {QStringLiteral("mimeType"), QStringLiteral("image/jpeg")},
                                    {QStringLiteral("parents"), QJsonArray{QString::fromLatin1(kRootId)}},
                                    {QStringLiteral("size"), QStringLiteral("2345678")},
                                    {QStringLiteral("md5Checksum"), QStringLiteral("0123456789abcdef0123456789abcdef")},
                                    {QStringLiteral("webViewLink"),
                                     QStringLiteral("https://drive.google.com/file/d/%1/view?usp=drivesdk").arg(id)}});
                }
            }
            for (int i = start; !endlessListing && i < files.size() && i < start + pageSize; ++i)
                page.append(files.at(i));
            QJsonObject body{{QStringLiteral("files"), page}};
            // The next page is named only if an entry is left for it: with four files at two a
            // page, the page from 2 is the last, since 2 + 2 is not below 4. An endless listing
            // always names one.
            if (endlessListing || start + pageSize < files.size())
                body.insert(QStringLiteral("nextPageToken"), QString::number(start + pageSize));
            FakeHttpServer::Answer answer = json(body);
            answer.held = held;
            return answer;
        }
        // Any other path ends here, including /authorize, since the browser step is played by
        // answerSignInLikeABrowser().
        FakeHttpServer::Answer missing;
        missing.status = 404;
        return missing;
    }
};

// Answers the browser step of a sign-in from another thread, as a browser would.
inline void answerSignInLikeABrowser(const QString &signInText, const QString &code)
{
    // Expects the link to be the second word of the text, with a single space on each side.
    const QString link = signInText.section(QLatin1Char(' '), 1, 1);
    const QUrlQuery query{QUrl(link)};
    // The redirect address is percent-encoded inside the link and must be fully decoded before its
    // port can be read.
    const QUrl redirect(query.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded));
    const QString state = query.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded);
    // The socket calls below block, so they run on a thread of their own and leave the caller free
    // to run its event loop. The thread is detached and may outlive this call, hence the captures
    // by value.
    std::thread([redirect, state, code] {
        QTcpSocket socket;
        socket.connectToHost(QStringLiteral("127.0.0.1"), quint16(redirect.port()));
        if (!socket.waitForConnected(10000))
            return;
        // Browsers may ask for an icon on their own. The listener has to get past this request,
        // which carries no code, and still accept the real answer on a second connection.
        socket.write("GET /favicon.ico HTTP/1.1\r\nHost: x\r\n\r\n");
        socket.waitForBytesWritten(10000);
        socket.waitForReadyRead(10000);
        QTcpSocket second;
        second.connectToHost(QStringLiteral("127.0.0.1"), quint16(redirect.port()));
        if (!second.waitForConnected(10000))
            return;
        // Sends back the state from the link so that the client can match the answer to its
        // request. Both values are filled in by one arg() call, so a percent sign in the state is
        // not taken for a placeholder.
        second.write(QStringLiteral("GET /?state=%1&code=%2 HTTP/1.1\r\nHost: x\r\n\r\n").arg(state, code).toLatin1());
        second.waitForBytesWritten(10000);
        // Waits for the reply before the socket goes out of scope, so the connection is not
        // dropped while the client is still handling the request.
        second.waitForReadyRead(10000);
    }).detach();
}
