/*
 * Downloads the photos found under the chosen Drive folders one after another into a flat folder,
 * and keeps a JSON index of Drive ids and local paths so that a repeated run skips what is already
 * there. The run needs its token first, then the folder, then the index, and only then enters the
 * loop. A missing token or folder ends it with an exception, whereas a failed download or index
 * write is counted against its photo and the loop goes on.
 */
#include "services/google_drive_import.h"

#include "core/durable_file.h"
#include "core/errors.h"
#include "core/json.h"
#include "core/standard_folders.h"
#include "services/google_drive_client.h"
#include "services/google_oauth_settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QSet>
#include <QUrlQuery>

namespace google_drive_import {

namespace {

// A missing, overly nested or malformed index gives an empty object, so the import starts afresh
// instead of failing.
QJsonObject readIndex(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray text = file.read(64 * 1024 * 1024);
    if (json::nestsDeeperThan(std::string_view(text.constData(), size_t(text.size())), json::kMaxOutsideNesting))
        return {};
    const QJsonDocument document = QJsonDocument::fromJson(text);
    return document.isObject() ? document.object() : QJsonObject();
}

} // namespace

QString defaultImportFolder()
{
    return QDir(StandardFolders::documents()).filePath(QStringLiteral("Keldmark Veyra/Google Drive Imports"));
}

// Each refused character becomes one underscore, so lengths stay the same: id "a.b" with name
// "x/y.jpg" gives "a_b_x_y.jpg". The id in front keeps photos of the same name apart.
QString localFileName(const QString &id, const QString &name)
{
    QString safeId = id;
    for (QChar &c : safeId) {
        const bool kept = (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
                          || (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
                          || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('_')
                          || c == QLatin1Char('-');
        if (!kept)
            c = QLatin1Char('_');
    }
    QString safeName = name.isEmpty() ? QStringLiteral("photo") : name;
    static const QString refused = QStringLiteral("<>:\"/\\|?*");
    for (QChar &c : safeName) {
        if (refused.contains(c) || c.unicode() < 0x20)
            c = QLatin1Char('_');
    }
    return safeId + QLatin1Char('_') + safeName;
}

DriveImportResult run(const DriveImportOptions &options, job::Observer &observer)
{
    // Asked for once, before anything is created on disk; the same token then serves every
    // download of the run.
    const auto token = options.accessToken ? options.accessToken() : GoogleDriveClient::renewAccessToken();
    if (!token || token->isEmpty())
        throw StateError(QString::fromLatin1(kExpiredMessage));
    const QList<const GoogleDriveItem *> photos = GoogleDriveBrowserService::walkFolders(options.folderIds,
                                                                                         options.items);

    DriveImportResult result;
    // The index stores paths built from this folder, so it is made absolute to keep them
    // independent of the working directory of a later run.
    result.folder = QFileInfo(options.importFolder.isEmpty() ? defaultImportFolder() : options.importFolder)
                        .absoluteFilePath();
    if (!QDir().mkpath(result.folder))
        throw StateError(
            QStringLiteral("Could not create the import folder %1.").arg(QDir::toNativeSeparators(result.folder)));
    const QString indexPath = QDir(result.folder).filePath(QString::fromLatin1(kIndexFileName));
    QJsonObject index = readIndex(indexPath);

    const QString api = google_oauth::address(google_oauth::kDriveApiBaseUrlKey, google_oauth::kDefaultDriveApiBaseUrl);
    QNetworkAccessManager network;
    // Ids already met in this run. Without it, an id listed twice would be counted again as
    // already imported, or tried again after a failure.
    QSet<QString> handled;
    const qint64 total = photos.size();
    // The observer is told before the failure is moved into the result; after the move it must not
    // be used.
    const auto fail = [&](const GoogleDriveItem &photo, const QString &message) {
        ++result.failed;
        job::ItemFailure failure{photo.name.isEmpty() ? photo.id : photo.name, message};
        observer.itemFailed(failure);
        result.failures.push_back(std::move(failure));
    };
    for (const GoogleDriveItem *photo : photos) {
        if (observer.cancelled()) {
            result.cancelled = true;
            break;
        }
        const QString id = photo->id;
        if (id.isEmpty() || handled.contains(id))
            continue;
        handled.insert(id);
        // A missing or non-string entry reads as empty. An entry counts only while its file
        // exists, so a photo deleted locally is downloaded again.
        const QString known = index.value(id).toString();
        if (!known.isEmpty() && QFileInfo(known).isFile()) {
            ++result.alreadyImported;
            continue;
        }
        const QString name = photo->name.isEmpty() ? QStringLiteral("photo") : photo->name;
        // With 2 imported, 1 already there and 1 failed, this is photo 5, and 4 are reported as
        // done. Empty and repeated ids do not move the count.
        const qint64 position = result.imported + result.alreadyImported + result.failed + 1;
        observer.progress({position - 1, total, QStringLiteral("Downloading"),
                           QStringLiteral("Downloading %1 of %2: %3").arg(position).arg(total).arg(name)});
        const QString finalPath = cloud_download::placeInFolder(result.folder, localFileName(id, photo->name));
        if (finalPath.isEmpty()) {
            fail(*photo, QStringLiteral("The file name does not stay in the import folder."));
            continue;
        }
        // The id is percent-encoded so that a slash or question mark in it cannot change the path
        // or start a query. The alt=media query asks for the file's bytes instead of its metadata.
        QUrl url(api + QStringLiteral("/drive/v3/files/") + QString::fromLatin1(QUrl::toPercentEncoding(id)));
        url.setQuery(QStringLiteral("alt=media"));
        cloud_download::Request request;
        request.url = url;
        request.bearerToken = token->toLatin1();
        request.finalPath = finalPath;
        request.temporarySuffix = QStringLiteral(".partial");
        request.limits = options.limits;
        request.cancelled = [&observer] { return observer.cancelled(); };
        // Onwards only within the Drive API or to Google's content hosts; the token stays
        // with the Drive API's own address.
        request.allowRedirect = [apiUrl = QUrl(api)](const QUrl &target) {
            return cloud_download::sameOrigin(target, apiUrl) || google_oauth::isContentAddress(target);
        };
        try {
            cloud_download::toFile(network, request);
        } catch (const cloud_download::Failed &failure) {
            // A cancel during the transfer also arrives as an exception; it ends the loop without
            // counting the photo as failed.
            if (failure.cancelled) {
                result.cancelled = true;
                break;
            }
            fail(*photo, QString::fromUtf8(failure.what()));
            continue;
        }
        try {
            // The entry is added only after the download has returned, so the index does not name
            // an unfinished file.
            index.insert(id, finalPath);
            durable_file::write(indexPath, QJsonDocument(index).toJson(QJsonDocument::Compact));
        } catch (const std::exception &failure) {
            // The photo stays on disk without an entry; the next import downloads it again.
            index.remove(id);
            fail(*photo, QString::fromUtf8(failure.what()));
            continue;
        }
        // Reached only when both the download and the index write succeeded, so each photo is
        // counted once, here or in fail.
        ++result.imported;
    }
    // Skipped ids can leave the running count short of the total, so the last report sets it to
    // the total.
    observer.progress({total, total, QStringLiteral("Downloading"), {}});
    return result;
}

} // namespace google_drive_import
