/*
 * Installs a ZIP of coin images in place of the current pack folder, from a local file or after
 * downloading it, and can delete that folder. Control runs from the download into a file beside
 * the pack, through unpacking into a staging folder, to a rename that puts the staging folder
 * where the pack was. The old pack is removed only after the new images have been written and
 * synced. Failures travel as exceptions: the helpers throw StateError, and the install step
 * deletes its staging folder before it reports an InstallError. The size limits are checked
 * against the bytes that really arrive as well as the announced sizes.
 */
#include "services/coins/coin_reference_pack.h"

#include "core/preferences.h"
#include "services/capped_reply_reader.h"
#include "services/coins/coin_image_pack_service.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipfileinfo.h>

#include <algorithm>
#include <limits>
#include <memory>

#include <fcntl.h>
#include <unistd.h>

namespace coin_reference_pack {

namespace {

constexpr qint64 kChunkBytes = 256 * 1024;
// Qt aborts the request when no bytes move for this long, so a slow download that keeps moving is
// not cut off.
constexpr int kTransferTimeoutMilliseconds = 60000;

// Deletes a folder, a plain file or a link, whichever stands at the path; nothing there counts as
// success, so callers can clear leftovers without looking first.
void removeTree(const QString &folder)
{
    QFileInfo info(folder);
    // exists() follows a link and is false for one whose target is gone. The second test keeps
    // such a dangling link from being taken for an empty place.
    if (!info.exists() && !info.isSymLink())
        return;
    // A link to a folder is removed as a link. Going on to removeRecursively() would be meant for
    // a real folder and its content.
    if (info.isSymLink() || !info.isDir()) {
        if (!QFile::remove(folder))
            throw StateError(QStringLiteral("Could not delete %1.").arg(folder));
        return;
    }
    if (!QDir(folder).removeRecursively())
        throw StateError(QStringLiteral("Could not delete the folder %1.").arg(folder));
}

// For use inside a catch block: a second failure while tidying up must not replace the error that
// is being reported.
void removeTreeQuietly(const QString &folder)
{
    try {
        removeTree(folder);
    } catch (const std::exception &) {
    }
}

// The entry's name with "\" read as "/": refused when it would leave the folder it is
// unpacked into, whatever part of it is kept.
void checkEntryName(const QString &rawName)
{
    QString name = rawName;
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // Catches "/x" and, through the replaced separator, "\x", as well as a drive such as "C:x"
    // that has no separator after the colon.
    const bool absolute = name.startsWith(QLatin1Char('/'))
                          || (name.size() >= 2 && name.at(1) == QLatin1Char(':') && name.at(0).isLetter());
    bool climbs = false;
    // Parts are compared whole, so "a/../b.png" is refused while "a..b.png" passes. Trimming makes
    // " .. " count as ".." too.
    for (const QString &part : name.split(QLatin1Char('/')))
        climbs = climbs || part.trimmed() == QLatin1String("..");
    if (absolute || climbs || name.contains(QChar(0)))
        throw StateError(QStringLiteral("The ZIP holds an entry whose name leaves its folder: \"%1\".").arg(rawName));
}

QString flatName(const QString &rawName)
{
    QString name = rawName;
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // Without a separator lastIndexOf() gives -1, so mid(0) keeps the whole name;
    // "coins/1909/a.png" becomes "a.png", and a name ending in a separator becomes empty.
    return name.mid(name.lastIndexOf(QLatin1Char('/')) + 1).trimmed();
}

QString megabytes(qint64 bytes)
{
    return QString::number(bytes / (1024 * 1024));
}

// QFile::write() may take fewer bytes than offered, so the rest is offered again from where it
// stopped. A result of zero is an error as well, or the loop would never end.
void writeAll(QFile &file, const char *data, qint64 size)
{
    qint64 done = 0;
    while (done < size) {
        const qint64 written = file.write(data + done, size - done);
        if (written <= 0)
            throw StateError(QStringLiteral("Could not write %1: %2").arg(file.fileName(), file.errorString()));
        done += written;
    }
}

void flushToDisk(QFile &file)
{
    // flush() hands Qt's own buffer to the system and must come first; fsync() can only wait for
    // bytes the system already has.
    if (!file.flush() || ::fsync(file.handle()) != 0)
        throw StateError(QStringLiteral("Could not write %1: %2").arg(file.fileName(), file.errorString()));
}

// Waits until the file or folder is on the disk.
void syncToDisk(const QString &path)
{
    // Read-only is enough for fsync() and is the one mode in which a folder can be opened as well.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw StateError(QStringLiteral("Could not write %1: it cannot be opened again.").arg(path));
    const int result = ::fsync(fd);
    ::close(fd);
    if (result != 0)
        throw StateError(QStringLiteral("Could not write %1: the disk did not take it.").arg(path));
}

// Unpacks one image entry into target, checking its inflation as it streams. The bytes
// written.
qint64 unpackEntry(QuaZip &zip, const QuaZipFileInfo64 &info, const QString &target, const Limits &limits,
                   qint64 totalSoFar)
{
    const qint64 declared = qint64(info.uncompressedSize);
    const qint64 compressed = qint64(info.compressedSize);
    const auto bomb = [&] {
        return StateError(
            QStringLiteral("The ZIP entry \"%1\" unpacks to more than its compressed size allows.").arg(info.name));
    };
    if (declared > limits.maxEntryBytes)
        throw StateError(QStringLiteral("The ZIP entry \"%1\" is larger than %2 MB.")
                             .arg(info.name, megabytes(limits.maxEntryBytes)));
    // A ZIP64 entry may claim any compressed size: what it allows is worked out without
    // overflowing, and a size past what a file can hold allows nothing.
    const qint64 allowedBytes = compressed > (std::numeric_limits<qint64>::max() - 4096) / limits.maxInflationRatio
                                    ? std::numeric_limits<qint64>::max()
                                    : std::max<qint64>(compressed, 0) * limits.maxInflationRatio + 4096;
    // An entry of 1,000 compressed bytes may declare 1,000 * 1,100 + 4,096 = 1,104,096 bytes under
    // the default limits. The added 4,096 leaves room for tiny entries.
    if (declared > allowedBytes)
        throw bomb();
    // totalSoFar covers the entries before this one. Checking the declared size here refuses the
    // archive before the target file is created.
    if (totalSoFar + declared > limits.maxTotalBytes)
        throw StateError(QStringLiteral("The ZIP unpacks to more than %1 MB.").arg(megabytes(limits.maxTotalBytes)));

    QuaZipFile entry(&zip);
    if (!entry.open(QIODevice::ReadOnly))
        throw StateError(
            QStringLiteral("Could not read the ZIP entry \"%1\" (error %2).").arg(info.name).arg(entry.getZipError()));
    QFile out(target);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw StateError(QStringLiteral("Could not write %1: %2").arg(target, out.errorString()));
    std::unique_ptr<char[]> buffer(new char[kChunkBytes]);
    qint64 written = 0;
    for (;;) {
        const qint64 got = entry.read(buffer.get(), kChunkBytes);
        if (got < 0)
            throw StateError(QStringLiteral("Could not read the ZIP entry \"%1\" (error %2).")
                                 .arg(info.name)
                                 .arg(entry.getZipError()));
        if (got == 0)
            break;
        written += got;
        // The declared size may lie: what really comes out counts.
        if (written > declared || written > limits.maxEntryBytes)
            throw bomb();
        if (totalSoFar + written > limits.maxTotalBytes)
            throw StateError(
                QStringLiteral("The ZIP unpacks to more than %1 MB.").arg(megabytes(limits.maxTotalBytes)));
        writeAll(out, buffer.get(), got);
    }
    entry.close();
    // The checksum is known only after the entry has been read to its end, so closing reports
    // damage that the reads did not show.
    if (entry.getZipError() != UNZ_OK)
        throw StateError(
            QStringLiteral("The ZIP entry \"%1\" is damaged (its checksum does not match).").arg(info.name));
    if (!out.flush())
        throw StateError(QStringLiteral("Could not write %1: %2").arg(target, out.errorString()));
#ifdef Q_OS_LINUX
    // The disk starts writing now, while the next entries inflate; syncToDisk() waits for it.
    ::sync_file_range(out.handle(), 0, 0, SYNC_FILE_RANGE_WRITE);
#endif
    out.close();
    return written;
}

int unpackInto(const QString &zipPath, const QString &staging, const Limits &limits)
{
    if (!QFileInfo(zipPath).isFile())
        throw StateError(QStringLiteral("The ZIP file %1 does not exist.").arg(zipPath));
    QuaZip zip(zipPath);
    zip.setUtf8Enabled(true);
    if (!zip.open(QuaZip::mdUnzip))
        throw StateError(
            QStringLiteral("Could not open the ZIP file %1 (error %2).").arg(zipPath).arg(zip.getZipError()));
    int count = 0;
    qint64 total = 0;
    QStringList written;
    // goToNextFile() returns false at the end and on an error alike; the getZipError() test after
    // the loop tells the two apart.
    for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile()) {
        QuaZipFileInfo64 info;
        if (!zip.getCurrentFileInfo(&info))
            throw StateError(
                QStringLiteral("Could not read the ZIP file %1 (error %2).").arg(zipPath).arg(zip.getZipError()));
        // Runs before folders and unsupported files are skipped, so one bad name refuses the whole
        // archive even on an entry that would not be unpacked.
        checkEntryName(info.name);
        if (info.isSymbolicLink())
            throw StateError(
                QStringLiteral("The ZIP holds a link, which a coin image pack never does: \"%1\".").arg(info.name));
        if (info.name.endsWith(QLatin1Char('/')) || info.name.endsWith(QLatin1Char('\\')))
            continue; // a folder
        const QString name = flatName(info.name);
        if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")
            || !CoinImagePackService::isSupportedImage(name))
            continue;
        const QString target = QDir(staging).filePath(name);
        total += unpackEntry(zip, info, target, limits, total);
        // Two entries such as "a/x.png" and "b/x.png" share a target: the later one overwrites the
        // earlier, both count and both add to the total, but the file is synced once.
        if (!written.contains(target))
            written.append(target);
        ++count;
    }
    if (zip.getZipError() != UNZ_OK)
        throw StateError(
            QStringLiteral("Could not read the ZIP file %1 (error %2).").arg(zipPath).arg(zip.getZipError()));
    zip.close();
    // Every image is on the disk before the staging folder takes the pack's place.
    for (const QString &path : std::as_const(written))
        syncToDisk(path);
    // Syncing the folder itself puts the names of the new files on the disk, which syncing their
    // contents does not promise.
    syncToDisk(staging);
    return count;
}

} // namespace

Locations locationsFor(const QString &packFolder)
{
    // Both working paths are siblings of the pack folder, so the final rename normally stays on
    // one file system and needs no copying.
    const QDir parent = QFileInfo(packFolder).dir();
    return {packFolder, parent.filePath(QStringLiteral("series_installing")),
            parent.filePath(QStringLiteral("coin-reference-1.0-downloading.zip"))};
}

Locations locations()
{
    return locationsFor(CoinImagePackService::coinPackDirectory());
}

DownloadHttpError::DownloadHttpError(int status, QUrl url)
    : StateError(QStringLiteral("Download failed with HTTP %1.").arg(status)), m_status(status), m_url(std::move(url))
{}

int installFromZip(const QString &zipPath, const QString &packFolder, const Limits &limits)
{
    const Locations where = locationsFor(packFolder);
    try {
        // Leftovers of an interrupted install must go first, or old images would be moved into the
        // new pack along with the fresh ones.
        removeTree(where.stagingFolder);
        if (!QDir().mkpath(where.stagingFolder))
            throw StateError(QStringLiteral("Could not create the folder %1.").arg(where.stagingFolder));
        const int count = unpackInto(zipPath, where.stagingFolder, limits);
        // An archive without images is refused while the old pack still stands, rather than
        // replacing it with an empty folder.
        if (count == 0)
            throw StateError(QStringLiteral("This ZIP does not contain any supported coin reference images."));
        // The rename needs a free destination, so the old pack goes now, after unpacking and
        // syncing have succeeded. From here on a failure can no longer bring it back.
        removeTree(packFolder);
        if (!QDir().rename(where.stagingFolder, packFolder))
            throw StateError(QStringLiteral("Could not move the new images into %1.").arg(packFolder));
        return count;
    } catch (const std::exception &error) {
        removeTreeQuietly(where.stagingFolder);
        throw InstallError(QString::fromUtf8(error.what()));
    }
}

QUrl downloadUrl()
{
    QString base =
        PreferencesStore::instance().getString(QString::fromLatin1(kBaseUrlKey)).value_or(QString()).trimmed();
    if (base.isEmpty())
        base = QString::fromLatin1(kDefaultBaseUrl);
    // kDownloadPath starts with a slash, so those at the end of the base are cut off, however many
    // there are, to avoid a doubled one.
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return QUrl(base + QLatin1String(kDownloadPath));
}

void download(const QUrl &url, const QString &target, const Limits &limits, const std::atomic_bool *cancelled)
{
    if (!url.isValid() || url.scheme().isEmpty())
        throw StateError(QStringLiteral("The download address %1 is not valid.").arg(url.toString()));
    // First, so that a thread not started by Qt has its event dispatcher before the request.
    QEventLoop loop;
    QFile out(target);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw StateError(QStringLiteral("Could not write %1: %2").arg(target, out.errorString()));
    QNetworkAccessManager network;
    QNetworkRequest request(url);
    request.setTransferTimeout(kTransferTimeoutMilliseconds);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    std::unique_ptr<QNetworkReply> reply(network.get(request));
    QString failure;
    std::optional<int> refusedStatus;
    qint64 received = 0;
    // Keeps the first reason only: abort() makes the reply finish with an error of its own, which
    // must not hide why it was stopped.
    const auto fail = [&](const QString &why) {
        if (failure.isEmpty() && !refusedStatus)
            failure = why;
        reply->abort();
    };
    const auto statusOk = [&] {
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // A status of 0 means that no HTTP status is known yet, which is no refusal. Another
        // status than 200 aborts before its error page can be written as a ZIP.
        if (status != 0 && status != 200 && !refusedStatus) {
            refusedStatus = status;
            reply->abort();
            return false;
        }
        return true;
    };
    QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, &loop, [&] {
        if (!statusOk())
            return;
        const qint64 announced = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
        if (announced > limits.maxDownloadBytes)
            fail(CappedReplyReader::tooLargeMessage());
    });
    QObject::connect(reply.get(), &QNetworkReply::readyRead, &loop, [&] {
        if (!statusOk() || !failure.isEmpty())
            return;
        if (cancelled && *cancelled) {
            fail(QStringLiteral("The download was cancelled."));
            return;
        }
        const QByteArray chunk = reply->readAll();
        received += chunk.size();
        if (received > limits.maxDownloadBytes) {
            fail(CappedReplyReader::tooLargeMessage());
            return;
        }
        // The exception is caught here because it must not pass out of a slot into Qt's event
        // loop; it becomes the failure text instead.
        try {
            writeAll(out, chunk.constData(), chunk.size());
        } catch (const std::exception &error) {
            fail(QString::fromUtf8(error.what()));
        }
    });
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // A stalled answer still hears of a cancel.
    QTimer watch;
    if (cancelled) {
        QObject::connect(&watch, &QTimer::timeout, &loop, [&] {
            if (*cancelled && !reply->isFinished())
                fail(QStringLiteral("The download was cancelled."));
        });
        watch.start(100);
    }
    // finished is emitted once. Entering the loop after it would wait for a quit() that never
    // comes.
    if (!reply->isFinished())
        loop.exec();
    watch.stop();
    const auto discard = [&] {
        out.close();
        QFile::remove(target);
    };
    if (refusedStatus
        || (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200
            && reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid())) {
        discard();
        throw DownloadHttpError(refusedStatus.value_or(
                                    reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt()),
                                url);
    }
    if (failure.isEmpty() && reply->error() != QNetworkReply::NoError)
        failure = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid()
                      ? QStringLiteral("The download was cut off: %1").arg(reply->errorString())
                      : QStringLiteral("The download failed: %1").arg(reply->errorString());
    // Takes the bytes that arrived after the last readyRead, before the sizes are compared.
    if (failure.isEmpty()) {
        const QByteArray rest = reply->readAll();
        received += rest.size();
        try {
            writeAll(out, rest.constData(), rest.size());
        } catch (const std::exception &error) {
            failure = QString::fromUtf8(error.what());
        }
    }
    const qint64 announced = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
    // Without a Content-Length header announced is 0 and the comparison is skipped, as there is
    // nothing to compare with.
    if (failure.isEmpty() && announced > 0 && received != announced)
        failure = QStringLiteral("The download was cut off after %1 of %2 bytes.").arg(received).arg(announced);
    if (failure.isEmpty()) {
        try {
            // A write error that shows up only now, such as a full disk, still turns into a
            // failure that deletes the target.
            flushToDisk(out);
        } catch (const std::exception &error) {
            failure = QString::fromUtf8(error.what());
        }
    }
    if (!failure.isEmpty()) {
        discard();
        throw StateError(failure);
    }
    out.close();
}

int downloadAndInstall(const QUrl &url, const QString &packFolder, const Limits &limits,
                       const std::atomic_bool *cancelled)
{
    const Locations where = locationsFor(packFolder);
    const QString parent = QFileInfo(packFolder).absolutePath();
    const auto cleanUp = [&] { QFile::remove(where.downloadFile); };
    try {
        if (!QDir().mkpath(parent))
            throw StateError(QStringLiteral("Could not create the folder %1.").arg(parent));
        removeTree(where.stagingFolder);
        removeTree(where.downloadFile);
        download(url, where.downloadFile, limits, cancelled);
        const int count = installFromZip(where.downloadFile, packFolder, limits);
        cleanUp();
        return count;
    } catch (...) {
        // Catches everything and rethrows it unchanged, so callers can still tell a
        // DownloadHttpError from an InstallError.
        cleanUp();
        throw;
    }
}

void removePack(const QString &packFolder)
{
    removeTree(packFolder);
}

} // namespace coin_reference_pack
