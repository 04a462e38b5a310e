/*
 * Runs one blocking import: selectAndImport gets an access token from authorize, creates a picker
 * session, opens its page and polls until the session reports a selection, then importItems lists
 * the items and stores each through download. The JSON calls go through requestJson, which throws
 * StateError for time limits, oversized answers and network errors and leaves HTTP errors to
 * readAnswer. Token and session id travel as arguments; timing, signIn, openPage and importFolder
 * are read during a run, so set them beforehand. Between runs only the import folder counts: a
 * file already there is not downloaded again.
 */
#include "services/google_photos_picker_client.h"

#include "core/durable_file.h"
#include "core/errors.h"
#include "core/json.h"
#include "core/standard_folders.h"
#include "services/capped_reply_reader.h"
#include "services/google_oauth_settings.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSet>
#include <QThread>
#include <QTimer>
#include <QUrlQuery>

#include <algorithm>
#include <cmath>
#include <thread>

namespace {

// Keys and values are percent-encoded separately, so a '&' or '=' inside a value cannot split a
// pair: the value "a b&c" becomes "a%20b%26c". The result is plain ASCII and serves both as form
// body and as URL query.
QString formEncoded(const QList<std::pair<QString, QString>> &items)
{
    QStringList parts;
    for (const auto &[key, value] : items)
        parts << QString::fromLatin1(QUrl::toPercentEncoding(key) + '=' + QUrl::toPercentEncoding(value));
    return parts.join(QLatin1Char('&'));
}

QString pickerApi()
{
    return google_oauth::address(google_oauth::kPickerApiBaseUrlKey, google_oauth::kDefaultPickerApiBaseUrl);
}

// A value that is absent, not a string or not an ISO date gives nullopt. Callers read that as "no
// expiry" or "leave the file time alone", so a bad date does not stop an import.
std::optional<QDateTime> timestamp(const QJsonValue &value)
{
    if (!value.isString())
        return std::nullopt;
    QDateTime time = QDateTime::fromString(value.toString().trimmed(), Qt::ISODateWithMs);
    if (!time.isValid())
        return std::nullopt;
    return time;
}

// The browser step of the picker, with the messages the user needs to go on by hand.
void openPickerPage(const QUrl &url, int timeoutMilliseconds)
{
    QString error;
    // Fully encoded, so spaces or non-ASCII characters cannot break the link when it is copied out
    // of the message.
    const QString tail = QStringLiteral("\n\nCopy and open this Google Sign-In Link in your browser:\n")
                         + url.toString(QUrl::FullyEncoded);
    switch (openInDefaultBrowser(url, timeoutMilliseconds, &error)) {
    case BrowserOpenOutcome::opened:
        return;
    case BrowserOpenOutcome::refused:
        throw StateError(QStringLiteral("Windows did not open the Google sign-in page.") + tail);
    case BrowserOpenOutcome::noAnswer:
        throw StateError(QStringLiteral("Windows did not respond when Keldmark Veyra asked it to open your browser.")
                         + tail);
    case BrowserOpenOutcome::failed:
        throw StateError(QStringLiteral("Windows could not open the Google sign-in page: ") + error + tail);
    }
}

} // namespace

// authorize calls signIn without testing it, so a replacement must not be null.
GooglePhotosPickerClient::GooglePhotosPickerClient()
{
    signIn = std::make_shared<LoopbackOAuthSignIn>();
}

double GooglePhotosPickerClient::seconds(const std::optional<QString> &text, double fallback)
{
    if (!text)
        return fallback;
    QString rest = *text;
    rest.remove(QLatin1Char('s'));
    bool ok = false;
    const double value = rest.trimmed().toDouble(&ok);
    return ok && std::isfinite(value) ? value : fallback;
}

qint64 GooglePhotosPickerClient::pollWaitMilliseconds(double seconds)
{
    // Clamped before scaling: 0.2 gives 1000, 2.5 gives 2500 and 100 gives 30000. The argument
    // must be finite, since a NaN would pass through clamp.
    return qint64(std::llround(std::clamp(seconds, 1.0, 30.0) * 1000.0));
}

// The prefix depends on the id alone, so two items that are both called IMG_1.jpg get different
// files, and the same item gets the same prefix in every run. importItems relies on this to
// recognise finished downloads; another scheme would make it fetch them again.
QString GooglePhotosPickerClient::localFileName(const QString &id, const QString &fileName)
{
    const QString prefix = QString::fromLatin1(
        QCryptographicHash::hash(id.toUtf8(), QCryptographicHash::Sha256).toHex().left(20));
    QString name = fileName.isNull() ? QStringLiteral("photo.jpg") : fileName;
    static const QString refused = QStringLiteral("<>:\"/\\|?*");
    for (QChar &c : name) {
        // Path separators, characters that Windows refuses and control characters become '_':
        // "a/b:c.jpg" turns into "a_b_c.jpg". This runs before the trimming, so a trailing line
        // break ends up as '_' and is not cut off.
        if (refused.contains(c) || c.unicode() < 0x20)
            c = QLatin1Char('_');
    }
    name = name.trimmed();
    // Reached by a name that was empty or held only spaces; a null name got the same default
    // above.
    if (name.isEmpty())
        name = QStringLiteral("photo.jpg");
    return prefix + QLatin1Char('_') + name;
}

bool GooglePhotosPickerClient::isMediaAddress(const QUrl &url)
{
    return google_oauth::isContentAddress(url);
}

void GooglePhotosPickerClient::allowMediaHostForTesting(const QString &host)
{
    google_oauth::allowContentHostForTesting(host);
}

QString GooglePhotosPickerClient::defaultImportFolder()
{
    return QDir(StandardFolders::documents()).filePath(QStringLiteral("Keldmark Veyra/Google Photos Imports"));
}

// Makes the asynchronous request synchronous by running a local event loop until the reply
// finishes. The network manager is declared before the reply and so destroyed after it; the other
// way round, the manager would delete the reply as its child and the unique_ptr would delete it
// again.
QJsonObject GooglePhotosPickerClient::requestJson(const QByteArray &method, const QUrl &url, const QString &bearer,
                                                  const QList<std::pair<QString, QString>> &form,
                                                  const std::optional<QJsonObject> &jsonBody)
{
    QNetworkAccessManager network;
    QNetworkRequest request(url);
    request.setRawHeader("Accept", "application/json");
    if (!bearer.isEmpty())
        request.setRawHeader("Authorization", "Bearer " + bearer.toLatin1());
    QByteArray body;
    // Kept apart from body, because a GET or DELETE is sent with no body at all, while an empty
    // JSON object is still a body, "{}". When both a form and a JSON body are given, the form
    // wins.
    bool withBody = false;
    if (!form.isEmpty()) {
        request.setRawHeader("Content-Type", "application/x-www-form-urlencoded; charset=utf-8");
        body = formEncoded(form).toLatin1();
        withBody = true;
    } else if (jsonBody) {
        request.setRawHeader("Content-Type", "application/json; charset=utf-8");
        body = QJsonDocument(*jsonBody).toJson(QJsonDocument::Compact);
        withBody = true;
    }
    std::unique_ptr<QNetworkReply> reply(withBody ? network.sendCustomRequest(request, method, body)
                                                  : network.sendCustomRequest(request, method));
    CappedReplyReader *reader = CappedReplyReader::attach(reply.get(), kMaximumAnswerBytes);
    // Declared after the reply, so the loop is destroyed first and its connections go with it. A
    // signal during the reply's destruction can then no longer reach lambdas that refer to these
    // locals.
    QEventLoop loop;
    QString refused;
    QTimer connectLimit;
    QTimer responseLimit;
    connectLimit.setSingleShot(true);
    responseLimit.setSingleShot(true);
    // Covers connecting and sending the request. abort() makes the reply finish, which quits the
    // loop, and refused records that a time limit was the cause. The message divides down to whole
    // seconds: 25000 gives 25.
    QObject::connect(&connectLimit, &QTimer::timeout, &loop, [&] {
        refused = QStringLiteral("Google did not answer within %1 seconds.").arg(timing.jsonConnectMilliseconds / 1000);
        reply->abort();
    });
    // Starts together with the connect limit and is not restarted by requestSent, so it bounds the
    // whole exchange, including the reading of the body.
    QObject::connect(&responseLimit, &QTimer::timeout, &loop, [&] {
        refused = QStringLiteral("Google did not answer within %1 seconds.")
                      .arg(timing.jsonResponseMilliseconds / 1000);
        reply->abort();
    });
    QObject::connect(reply.get(), &QNetworkReply::requestSent, &loop, [&] { connectLimit.stop(); });
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    connectLimit.start(timing.jsonConnectMilliseconds);
    responseLimit.start(timing.jsonResponseMilliseconds);
    // A reply that finished before the connections were made does not emit finished again, so
    // entering the loop would wait for a signal that has already passed.
    if (!reply->isFinished())
        loop.exec();
    // The specific causes are tested before the status. A reply aborted halfway through its body
    // can already carry status 200, and its partial body would otherwise go to readAnswer.
    if (reader->tooLarge())
        throw StateError(CappedReplyReader::tooLargeMessage());
    if (!refused.isEmpty())
        throw StateError(refused);
    // Without an HTTP answer the attribute is invalid and toInt gives 0. An answer such as 404
    // goes on to readAnswer, which puts the start of its body into the message.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status == 0)
        throw StateError(QStringLiteral("Google could not be reached: %1").arg(reply->errorString()));
    return readAnswer(status, reader->takeBody());
}

QJsonObject GooglePhotosPickerClient::readAnswer(int status, const QByteArray &body)
{
    const QString text = QString::fromUtf8(body);
    if (status < 200 || status > 299)
        throw StateError(QStringLiteral("Google returned HTTP %1: %2").arg(status).arg(text.left(350)));
    if (text.trimmed().isEmpty())
        return {};
    // Encoded again from the decoded text, so the parser gets valid UTF-8 even when the body held
    // malformed bytes; those have become replacement characters.
    const QByteArray bytes = text.toUtf8();
    QJsonParseError error;
    // The nesting is measured before parsing. Text that nests too deeply becomes an empty document
    // and so ends in the same error as text that is no JSON object.
    const QJsonDocument document = json::nestsDeeperThan(std::string_view(bytes.constData(), size_t(bytes.size())),
                                                         json::kMaxOutsideNesting)
                                       ? QJsonDocument()
                                       : QJsonDocument::fromJson(bytes, &error);
    if (!document.isObject())
        throw StateError(QStringLiteral("Google answered with something that is not a JSON object."));
    return document.object();
}

// Gets a code through the browser sign-in, then exchanges it at the token endpoint for the access
// token, which is returned and not stored. Both credentials must be present, or it throws before a
// browser is involved.
QString GooglePhotosPickerClient::authorize(const TextCallback &signInLink, const TextCallback &status,
                                            job::Observer &observer)
{
    const QString clientId = google_oauth::clientId();
    const QString secret = google_oauth::clientSecret();
    if (clientId.isEmpty() || secret.isEmpty())
        throw StateError(QStringLiteral("Google Photos OAuth credentials are missing. Set GOOGLE_PHOTOS_CLIENT_ID and "
                                        "GOOGLE_PHOTOS_CLIENT_SECRET when building Keldmark Veyra."));
    OAuthCodeRequest request;
    request.authorizeUrl = google_oauth::address(google_oauth::kAuthorizeUrlKey, google_oauth::kDefaultAuthorizeUrl);
    request.clientId = clientId;
    request.scope = QString::fromLatin1(kScope);
    request.waitMilliseconds = timing.signInMilliseconds;
    std::atomic_bool cancelled = false;
    std::atomic_bool finished = false;
    // The sign-in waits on its own loop; a cancel of the job ends it.
    std::thread watcher([&] {
        // Copies the observer's state into the flag that requestCode watches, about every 50 ms.
        // observer.cancelled() is therefore called from a second thread while the sign-in waits.
        while (!finished) {
            if (observer.cancelled())
                cancelled = true;
            QThread::msleep(50);
        }
    });
    OAuthCode code;
    try {
        code = signIn->requestCode(
            request,
            [&](const QUrl &link) {
                if (signInLink)
                    signInLink(link.toString(QUrl::FullyEncoded));
                if (status)
                    status(QStringLiteral("Waiting for the Google sign-in in the browser…"));
            },
            cancelled);
    } catch (...) {
        // The watcher has to be joined on this path as well: destroying a joinable std::thread
        // ends the program, and the thread refers to local variables of this call.
        finished = true;
        watcher.join();
        throw;
    }
    finished = true;
    watcher.join();
    if (status)
        status(QStringLiteral("Finishing the Google sign-in…"));
    // The code is bound to the request that produced it, so code_verifier and redirect_uri must be
    // the ones the sign-in used; the token endpoint compares them. The bearer stays empty because
    // there is no token yet.
    const QJsonObject tokens = requestJson(
        "POST", QUrl(google_oauth::address(google_oauth::kTokenUrlKey, google_oauth::kDefaultTokenUrl)), {},
        {{QStringLiteral("client_id"), clientId},
         {QStringLiteral("client_secret"), secret},
         {QStringLiteral("code"), code.code},
         {QStringLiteral("code_verifier"), code.codeVerifier},
         {QStringLiteral("grant_type"), QStringLiteral("authorization_code")},
         {QStringLiteral("redirect_uri"), code.redirectUri}});
    const QString token = tokens.value(QStringLiteral("access_token")).toString();
    // toString gives an empty text for a missing member and for one that is not a string, so both
    // cases end here.
    if (token.isEmpty())
        throw StateError(QStringLiteral("Google sign-in failed: the answer holds no access token."));
    return token;
}

QString GooglePhotosPickerClient::sessionPath(const QString &sessionId) const
{
    // The id is encoded so that a '/' or '?' in it cannot change which address is polled or
    // deleted.
    return pickerApi() + QStringLiteral("/v1/sessions/") + QString::fromLatin1(QUrl::toPercentEncoding(sessionId));
}

// Follows nextPageToken until it is absent or empty. With full pages, 250 items take three
// requests: 100, 100 and 50.
QList<QJsonObject> GooglePhotosPickerClient::listSelected(const QString &token, const QString &sessionId)
{
    QList<QJsonObject> items;
    QString pageToken;
    QSet<QString> seenTokens;
    do {
        QUrl url(pickerApi() + QStringLiteral("/v1/mediaItems"));
        QList<std::pair<QString, QString>> query{{QStringLiteral("sessionId"), sessionId},
                                                 {QStringLiteral("pageSize"), QStringLiteral("100")}};
        if (!pageToken.isEmpty())
            query.append({QStringLiteral("pageToken"), pageToken});
        // formEncoded has already escaped the text; StrictMode takes it as it stands and does not
        // try to repair it.
        url.setQuery(formEncoded(query), QUrl::StrictMode);
        const QJsonObject page = requestJson("GET", url, token);
        for (const QJsonValue &value : page.value(QStringLiteral("mediaItems")).toArray()) {
            if (value.isObject())
                items.append(value.toObject());
        }
        pageToken = page.value(QStringLiteral("nextPageToken")).toString();
        // The items of the repeated page are already in the list at this point. For a duplicate,
        // importItems finds the file of the first copy and counts it as already imported.
        if (seenTokens.contains(pageToken))
            break; // a service that answers the same page again would never end
        seenTokens.insert(pageToken);
    } while (!pageToken.isEmpty());
    return items;
}

void GooglePhotosPickerClient::download(const QUrl &url, const QString &token, const QString &target,
                                        job::Observer &observer)
{
    // Tested before the request is built, because the request carries the access token. The two
    // callbacks below apply the same rule to other addresses.
    if (!isMediaAddress(url))
        throw StateError(QStringLiteral("Unexpected Google media download address."));
    QNetworkAccessManager network;
    cloud_download::Request request;
    request.url = url;
    request.bearerToken = token.toLatin1();
    request.finalPath = target;
    request.temporarySuffix = QStringLiteral(".part");
    request.allowRedirect = [](const QUrl &target) { return isMediaAddress(target); };
    // The picker's media answers the bearer on every host of the media domain.
    request.sendsBearerTo = [](const QUrl &target) { return isMediaAddress(target); };
    request.limits = timing.download;
    request.cancelled = [&observer] { return observer.cancelled(); };
    try {
        cloud_download::toFile(network, request);
    } catch (const cloud_download::Failed &failure) {
        // An HTTP failure gets a short message with its status. One without a status is rethrown
        // unchanged and keeps its cancelled flag, which importItems needs to tell a cancel from an
        // error.
        if (failure.status != 0)
            throw cloud_download::Failed(failure.status, false,
                                         QStringLiteral("Media download failed (HTTP %1).").arg(failure.status));
        throw;
    }
}

GooglePhotosImportResult GooglePhotosPickerClient::importItems(const QString &token, const QString &sessionId,
                                                               const TextCallback &status, job::Observer &observer)
{
    // Listed before the folder is touched, so a failed listing leaves nothing behind on disk.
    const QList<QJsonObject> items = listSelected(token, sessionId);
    GooglePhotosImportResult result;
    result.folder = QFileInfo(importFolder.isEmpty() ? defaultImportFolder() : importFolder).absoluteFilePath();
    if (!QDir().mkpath(result.folder))
        throw StateError(
            QStringLiteral("Could not create the import folder %1.").arg(QDir::toNativeSeparators(result.folder)));
    const QString indexPath = QDir(result.folder).filePath(QString::fromLatin1(kIndexFileName));
    OrderedJson index = OrderedJson::object();
    {
        // The block closes the file before durable_file::write replaces it at the same path. An
        // index that cannot be opened, as on the first import, leaves the empty object.
        QFile file(indexPath);
        if (file.open(QIODevice::ReadOnly))
            index = json::orderedObject(QString::fromUtf8(file.read(64 * 1024 * 1024)));
    }
    // Counts, reports and stores one failure, so the counter and the list stay in step. The
    // observer is told first, because the move empties the record.
    const auto fail = [&](const QString &id, const QString &message) {
        ++result.failed;
        job::ItemFailure failure{id, message};
        observer.itemFailed(failure);
        result.failures.push_back(std::move(failure));
    };
    const qint64 total = items.size();
    for (qint64 i = 0; i < total; ++i) {
        // A cancel between two items ends the loop but keeps the counts so far; files already
        // stored stay.
        if (observer.cancelled()) {
            result.cancelled = true;
            break;
        }
        const QJsonObject &item = items.at(i);
        const QString id = item.value(QStringLiteral("id")).toString();
        const QString type = item.value(QStringLiteral("type")).toString();
        const QJsonValue mediaFile = item.value(QStringLiteral("mediaFile"));
        if (id.isEmpty() || !mediaFile.isObject()
            || (type != QLatin1String("PHOTO") && type != QLatin1String("VIDEO"))) {
            fail(id, QStringLiteral("Google returned an item that cannot be imported."));
            continue;
        }
        const QJsonObject file = mediaFile.toObject();
        const QJsonValue filename = file.value(QStringLiteral("filename"));
        // A missing file name is passed on as a null QString, for which localFileName uses
        // "photo.jpg".
        const QString target = cloud_download::placeInFolder(result.folder,
                                                             localFileName(id, filename.isString() ? filename.toString()
                                                                                                   : QString()));
        if (target.isEmpty()) {
            fail(id, QStringLiteral("The file name does not stay in the import folder."));
            continue;
        }
        // The file on disk decides, not the index: a file the user deleted is fetched again, while
        // a lost index causes no new downloads. The test comes before the address is read, so an
        // item already present needs none.
        if (QFileInfo::exists(target)) {
            ++result.alreadyImported;
            continue;
        }
        const QString baseUrl = file.value(QStringLiteral("baseUrl")).toString();
        if (baseUrl.isEmpty()) {
            fail(id, QStringLiteral("Google returned no download address."));
            continue;
        }
        const QString text = QStringLiteral("Importing selected photo %1 of %2…").arg(i + 1).arg(total);
        if (status)
            status(text);
        observer.progress({i, total, QStringLiteral("Importing"), text});
        try {
            // The suffix asks for the media file itself, "=dv" for a video and "=d" for a photo.
            download(QUrl(baseUrl + (type == QLatin1String("VIDEO") ? QStringLiteral("=dv") : QStringLiteral("=d"))),
                     token, target, observer);
        } catch (const cloud_download::Failed &failure) {
            // A cancel during a download ends the import without counting the item as failed.
            // Other errors concern this item alone, and the loop goes on to the next.
            if (failure.cancelled) {
                result.cancelled = true;
                break;
            }
            fail(id, QString::fromUtf8(failure.what()));
            continue;
        } catch (const std::exception &failure) {
            fail(id, QString::fromUtf8(failure.what()));
            continue;
        }
        try {
            if (const auto created = timestamp(item.value(QStringLiteral("createTime")))) {
                // setFileTime needs an open file, and ReadWrite opens it without truncating what
                // was just downloaded. An item without a readable createTime skips this step.
                QFile written(target);
                if (!written.open(QIODevice::ReadWrite)
                    || !written.setFileTime(created->toLocalTime(), QFileDevice::FileModificationTime))
                    throw StateError(
                        QStringLiteral("Could not set the file time of %1.").arg(QDir::toNativeSeparators(target)));
            }
            OrderedJson entry = OrderedJson::object();
            entry["file"] = target.toStdString();
            entry["createTime"] = item.value(QStringLiteral("createTime")).toString().toStdString();
            entry["type"] = type.toStdString();
            index[id.toStdString()] = entry;
            // The whole index is written after each item, so an import that is stopped midway
            // still has entries for the items it finished.
            durable_file::write(indexPath, json::compact(index).toUtf8());
        } catch (const std::exception &failure) {
            // The file stays: the next import counts it as already imported.
            fail(id, QString::fromUtf8(failure.what()));
            continue;
        }
        ++result.imported;
    }
    observer.progress({total, total, QStringLiteral("Importing"), {}});
    return result;
}

GooglePhotosImportResult GooglePhotosPickerClient::selectAndImport(const TextCallback &signInLink,
                                                                   const TextCallback &status, job::Observer &observer)
{
    const auto report = [&](const QString &text) {
        if (status)
            status(text);
    };
    const auto now = [this] { return timing.now ? timing.now() : QDateTime::currentMSecsSinceEpoch(); };
    const auto wait = [&](qint64 milliseconds) {
        if (timing.sleep)
            return timing.sleep(milliseconds);
        // Sleeps in steps of at most 100 ms so that a cancel is noticed soon: 250 ms become 100,
        // 100 and 50.
        for (qint64 left = milliseconds; left > 0 && !observer.cancelled(); left -= 100)
            QThread::msleep(ulong(std::min<qint64>(left, 100)));
    };

    report(QStringLiteral("Opening secure Google sign-in…"));
    const QString token = authorize(signInLink, status, observer);
    report(QStringLiteral("Starting Google Photos selection…"));
    QJsonObject session;
    try {
        session = requestJson("POST", QUrl(pickerApi() + QStringLiteral("/v1/sessions")), token, {}, QJsonObject());
    } catch (const std::exception &failure) {
        // Wrapped so that the user learns that the sign-in itself worked and only the session
        // failed.
        throw StateError(
            QStringLiteral("Google sign-in succeeded, but the Photos Picker session could not be created. ")
            + QString::fromUtf8(failure.what()));
    }
    const QString sessionId = session.value(QStringLiteral("id")).toString();
    // Errors are swallowed, since a failed cleanup must not replace the import's result or the
    // exception being handled. Without an id there is no session to delete.
    const auto deleteSession = [&] {
        if (sessionId.isEmpty())
            return;
        try {
            requestJson("DELETE", QUrl(sessionPath(sessionId)), token);
        } catch (const std::exception &) {
        }
    };
    try {
        const QString pickerUri = session.value(QStringLiteral("pickerUri")).toString();
        // The address goes to the user's browser, so only an https one is accepted.
        if (sessionId.isEmpty() || !pickerUri.startsWith(QLatin1String("https://")))
            throw StateError(QStringLiteral("Google did not return a valid photo picker session."));
        report(QStringLiteral("Photo picker ready. Opening Google Photos in your browser…"));
        try {
            if (openPage)
                openPage(QUrl(pickerUri));
            else
                openPickerPage(QUrl(pickerUri), timing.browserMilliseconds);
        } catch (const std::exception &failure) {
            throw StateError(QStringLiteral("Google Photos selection link could not open: ")
                             + QString::fromUtf8(failure.what()) + QStringLiteral("\nOpen this link in your browser: ")
                             + pickerUri);
        }
        report(QStringLiteral("Google Photos opened. Select photos in the browser and click Done. Return here "
                              "afterward."));

        const auto pollingConfig = session.value(QStringLiteral("pollingConfig")).toObject();
        // Accepts the interval as text or as a number and brings both to text for seconds(): "5s"
        // stays as it is and 5 becomes "5".
        const auto intervalText = [](const QJsonObject &object) -> std::optional<QString> {
            const QJsonValue value = object.value(QStringLiteral("pollInterval"));
            if (value.isString())
                return value.toString();
            if (value.isDouble())
                return QString::number(value.toDouble());
            return std::nullopt;
        };
        double interval = seconds(intervalText(pollingConfig), 3);
        // The time counts from after the page was opened, so sign-in and session creation do not
        // use it up. The default of 900000 ms is 15 minutes.
        const qint64 deadline = now() + timing.pollDeadlineMilliseconds;
        // An expireTime in pollingConfig takes precedence even when it is unreadable; in that case
        // no expiry applies and only the deadline ends the polling.
        const std::optional<QDateTime> expiry = timestamp(pollingConfig.contains(QStringLiteral("expireTime"))
                                                              ? pollingConfig.value(QStringLiteral("expireTime"))
                                                              : session.value(QStringLiteral("expireTime")));
        const auto beforeLimits = [&] {
            const qint64 at = now();
            return at < deadline && (!expiry || at < expiry->toMSecsSinceEpoch());
        };
        // The limits are tested before the wait, so one poll may still follow shortly after a
        // limit, and a selection completed during that last wait is found.
        while (beforeLimits()) {
            wait(pollWaitMilliseconds(interval));
            // Tested right after the wait, which a cancel cuts short, so that no further poll is
            // sent.
            if (observer.cancelled()) {
                GooglePhotosImportResult cancelled;
                cancelled.cancelled = true;
                cancelled.folder = QFileInfo(importFolder.isEmpty() ? defaultImportFolder() : importFolder)
                                       .absoluteFilePath();
                deleteSession();
                return cancelled;
            }
            const QJsonObject state = requestJson("GET", QUrl(sessionPath(sessionId)), token);
            if (state.value(QStringLiteral("mediaItemsSet")).toBool()) {
                // The session is deleted only after the import, because the listing names it.
                GooglePhotosImportResult result = importItems(token, sessionId, status, observer);
                deleteSession();
                return result;
            }
            const QJsonObject config = state.value(QStringLiteral("pollingConfig")).toObject();
            const std::optional<QString> next = intervalText(config.isEmpty() ? state : config);
            // A new interval is taken over only when its text reads as a number; otherwise the
            // current one stays. "0.2s" is accepted as 0.2, and the next wait is still one second.
            if (next) {
                QString rest = *next;
                rest.remove(QLatin1Char('s'));
                bool ok = false;
                rest.trimmed().toDouble(&ok);
                if (ok)
                    interval = seconds(next, interval);
            }
        }
        throw StateError(QStringLiteral("Photo selection timed out. Please try again."));
    } catch (...) {
        // Reached by every exception after the session was created, the timeout above included.
        // The plain throw keeps the original type and message.
        deleteSession();
        throw;
    }
}
