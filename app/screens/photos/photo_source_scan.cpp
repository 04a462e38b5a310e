/*
 * Walks a folder tree and turns the image files in it into CofraPhoto records.
 * scanPhotoSourceFiles first lists the folders on the calling thread and collects ImageFile
 * entries, then has readBatch fetch their sizes and times batch by batch, on a shared thread pool
 * and the calling thread together. A file or folder that fails is added to the errors and the job
 * report, and the scan goes on. A cancelled scan returns no photos, but keeps its counters and
 * errors. diagnosticReport turns those into plain text.
 */
#include "screens/photos/photo_source_scan.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThreadPool>

#include <filesystem>
#include <latch>
#include <vector>

#ifndef Q_OS_WIN
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#endif

namespace fs = std::filesystem;

namespace photo_scan {

// Entries are lower case with the dot, the same form extensionOf() returns, because the lookup
// compares exactly.
const QStringList &imageExtensions()
{
    static const QStringList extensions{
        QStringLiteral(".jpg"),  QStringLiteral(".jpeg"), QStringLiteral(".png"),
        QStringLiteral(".tif"),  QStringLiteral(".tiff"), QStringLiteral(".bmp"),
        QStringLiteral(".webp"), QStringLiteral(".heic"), QStringLiteral(".heif")};
    return extensions;
}

bool isImageExtension(const QString &lowerExtensionWithDot)
{
    return imageExtensions().contains(lowerExtensionWithDot);
}

namespace {

// One image file found by the listing, to be read in the detail phase.
struct ImageFile {
    QString path;
    QString fileName;
    QString extension;
    // Relative to the scanned root with '/' between levels; empty for a file directly in the root.
    QString relativeFolder;
    // The name as the file system gave it, so stat() needs no conversion back from QString.
    fs::path nativePath;
};

QString fromNative(const fs::path &path)
{
#ifdef Q_OS_WIN
    return QString::fromStdWString(path.native());
#else
    return QFile::decodeName(QByteArray::fromStdString(path.native()));
#endif
}

// A name that does not survive the round trip through QString cannot be opened by any
// later step (thumbnail, metadata, relink), so the scan reports it instead of indexing it.
bool nameRoundTrips(const fs::path &name, const QString &decoded)
{
#ifdef Q_OS_WIN
    Q_UNUSED(name) Q_UNUSED(decoded)
    return true;
#else
    // Encodes the decoded name again and compares bytes: a sequence the decoder had to replace
    // comes back different.
    return QFile::encodeName(decoded).toStdString() == name.native();
#endif
}

QString extensionOf(const QString &fileName)
{
    // Only the last dot counts: "IMG.1.JPG" gives ".jpg", while ".jpg" alone has its dot at 0 and
    // gives an empty string.
    const qsizetype dot = fileName.lastIndexOf(u'.');
    if (dot <= 0) // no dot, or only the leading dot of a hidden file
        return QString();
    return fileName.mid(dot).toLower();
}

// Reads size and modification time; the reason on failure.
std::optional<QString> readDetails(const ImageFile &file, CofraPhoto &photo)
{
#ifdef Q_OS_WIN
    QFileInfo info(file.path);
    if (!info.exists())
        return QStringLiteral("file not found");
    photo.fileSize = info.size();
    photo.modifiedMilliseconds = info.lastModified().toMSecsSinceEpoch();
#else
    struct stat status;
    if (::stat(file.nativePath.c_str(), &status) != 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    // The file may have been replaced since the listing, and stat() follows links, so the type is
    // checked again here.
    if (!S_ISREG(status.st_mode))
        return QStringLiteral("not a regular file");
    photo.fileSize = qint64(status.st_size);
    // Whole milliseconds, rounded down (tv_nsec is never negative, also before 1970).
    photo.modifiedMilliseconds = qint64(status.st_mtim.tv_sec) * 1000 + qint64(status.st_mtim.tv_nsec) / 1000000;
#endif
    // The descriptive fields are filled only after the reads above succeeded; an empty optional
    // means success.
    photo.filePath = file.path;
    photo.fileName = file.fileName;
    photo.extension = file.extension;
    photo.relativeFolder = file.relativeFolder;
    return std::nullopt;
}

// Created on first use and never deleted, so no pool destructor runs at program exit. The bounds
// give 2 threads on a single core and 8 on sixteen; idle threads end after 30 seconds.
QThreadPool &detailPool()
{
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool;
        p->setMaxThreadCount(qBound(2, QThread::idealThreadCount(), 8));
        p->setExpiryTimeout(30000);
        return p;
    }();
    return *pool;
}

// Reads the details of one batch, the files spread over the detail pool and the calling
// thread, and waits for all of them.
void readBatch(const std::vector<ImageFile> &files, size_t begin, size_t end,
               std::vector<CofraPhoto> &photos, std::vector<std::optional<QString>> &errors)
{
    const size_t count = end - begin;
    // One lane per pool thread plus the caller, but about eight files per lane at least: with 8
    // threads, 200 files use 9 lanes, 20 files use 2 and 5 files use 1.
    const size_t lanes = std::min<size_t>(size_t(detailPool().maxThreadCount()) + 1, std::max<size_t>(1, count / 8));
    auto readLane = [&](size_t lane) {
        // Lanes stride through the batch, so with 3 lanes lane 1 takes offsets 1, 4, 7. No two
        // lanes write the same slot, which is why no lock is needed.
        for (size_t i = begin + lane; i < end; i += lanes)
            errors[i - begin] = readDetails(files[i], photos[i - begin]);
    };
    if (lanes <= 1) {
        readLane(0);
        return;
    }
    // Counts the pool lanes only, since the calling thread runs lane 0 itself.
    std::latch finished(std::ptrdiff_t(lanes - 1));
    for (size_t lane = 1; lane < lanes; ++lane)
        detailPool().start([&, lane] {
            readLane(lane);
            finished.count_down();
        });
    readLane(0);
    // Must come before the return: the pool tasks still use the locals and the caller's vectors
    // until they have counted down.
    finished.wait();
}

} // namespace

PhotoSourceScanResult scanPhotoSourceFiles(const PhotoSourceScanOptions &options, job::Observer &observer)
{
    PhotoSourceScanResult result;
    auto fail = [&](const QString &path, const QString &text) {
        const QString error = QStringLiteral("%1: %2").arg(path, text);
        result.errors.append(error);
        job::recordFailure(result.report, observer, path, text);
    };

    QString root = options.rootPath;
    while (root.size() > 1 && root.endsWith(u'/'))
        root.chop(1);
#ifdef Q_OS_WIN
    const fs::path rootNative(root.toStdWString());
#else
    const fs::path rootNative(QFile::encodeName(root).toStdString());
#endif

    // Discovery: depth first, each folder's entries in listing order, its subfolders
    // listed when they are met.
    std::vector<ImageFile> images;
    struct Pending {
        fs::path native;
        QString path;
        QString relative;
        QString prefix; // the path and one separator
    };
    // Avoids a doubled separator: the root "/" keeps the prefix "/", while "/photos" becomes
    // "/photos/".
    auto withSeparator = [](const QString &path) { return path.endsWith(u'/') ? path : path + u'/'; };
    std::vector<Pending> stack{{rootNative, root, QString(), withSeparator(root)}};
    std::vector<Pending> children;
    bool cancelled = false;
    job::Progress progress{0, 0, QStringLiteral("Discovering"), {}};
    while (!stack.empty() && !cancelled) {
        Pending folder = std::move(stack.back());
        stack.pop_back();
        std::error_code ec;
        // The error_code overload reports an unreadable folder without throwing, so one such
        // folder, even the root, costs only its own contents.
        fs::directory_iterator it(folder.native, fs::directory_options::none, ec);
        if (ec) {
            fail(folder.path, QString::fromLocal8Bit(ec.message().c_str()));
            continue;
        }
        children.clear();
        // A failed increment turns the iterator into the end iterator; the loop then stops and the
        // check after it reports ec.
        for (fs::directory_iterator end; it != end; it.increment(ec)) {
            if (observer.cancelled()) {
                cancelled = true;
                break;
            }
            ++result.entriesSeen;
            const fs::directory_entry &entry = *it;
            std::error_code statusError;
            // Does not follow links, so a linked folder is never entered and a link back to a
            // parent cannot make the walk endless.
            const fs::file_status status = entry.symlink_status(statusError);
            const fs::path name = entry.path().filename();
            const QString fileName = fromNative(name);
            const QString path = folder.prefix + fileName;
            if (!statusError && fs::is_directory(status)) {
                if (!nameRoundTrips(name, fileName)) {
                    fail(path, QStringLiteral("folder name is not valid in the file system's encoding; its contents were skipped"));
                    continue;
                }
                const QString relative = folder.relative.isEmpty() ? fileName : folder.relative + u'/' + fileName;
                children.push_back({entry.path(), path, relative, path + u'/'});
                continue;
            }
            if (statusError || !fs::is_regular_file(status))
                continue; // links, devices, sockets: entries, not files
            ++result.filesSeen;
            const QString extension = extensionOf(fileName);
            if (!isImageExtension(extension))
                continue;
            // Counted before the name check, so an image with an undecodable name is seen and
            // reported but never reaches the detail phase.
            ++result.supportedImagesSeen;
            if (!nameRoundTrips(name, fileName)) {
                fail(path, QStringLiteral("file name is not valid in the file system's encoding"));
            } else {
                images.push_back({path, fileName, extension, folder.relative, entry.path()});
            }
            if (result.entriesSeen % options.discoveryProgressEvery == 0) {
                progress.done = result.supportedImagesSeen;
                observer.progress(progress);
            }
        }
        if (ec && !cancelled)
            fail(folder.path, QString::fromLocal8Bit(ec.message().c_str()));
        // Subfolders in listing order: push in reverse so the first is listed next.
        for (auto child = children.rbegin(); child != children.rend(); ++child)
            stack.push_back(std::move(*child));
    }
    // Also catches a cancellation that arrived after the last entry was listed.
    if (cancelled || observer.cancelled()) {
        result.report.cancelled = true;
        return result;
    }

    // File details, in batches read concurrently.
    const size_t total = images.size();
    // At least 1, as a batch size of 0 would never advance the loop below.
    const size_t batchSize = size_t(std::max(1, options.detailBatchSize));
    std::vector<CofraPhoto> batchPhotos;
    std::vector<std::optional<QString>> batchErrors;
    result.photos.reserve(qsizetype(total));
    progress = {0, qint64(total), QStringLiteral("Reading file details"), {}};
    for (size_t begin = 0; begin < total; begin += batchSize) {
        // Cancellation is looked at between batches; a batch already started is read to its end.
        if (observer.cancelled()) {
            result.report.cancelled = true;
            result.photos.clear();
            return result;
        }
        const size_t end = std::min(total, begin + batchSize);
        // Resets every slot, so nothing from the previous batch shows through.
        batchPhotos.assign(end - begin, CofraPhoto());
        batchErrors.assign(end - begin, std::nullopt);
        readBatch(images, begin, end, batchPhotos, batchErrors);
        for (size_t i = 0; i < end - begin; ++i) {
            // Failures are reported here, after the lanes have finished, so the observer and the
            // result are touched by the calling thread alone and errors keep listing order.
            if (batchErrors[i]) {
                fail(images[begin + i].path, *batchErrors[i]);
            } else {
                result.photos.append(std::move(batchPhotos[i]));
            }
        }
        // Counts failed files too: 450 images in batches of 200 report 200, 400 and 450.
        progress.done = qint64(end);
        observer.progress(progress);
    }
    if (observer.cancelled()) {
        result.report.cancelled = true;
        result.photos.clear();
        return result;
    }
    result.report.done = result.photos.size();
    // Regular files of other types: 120 files with 100 supported images give 20. Images that
    // failed are in neither done nor skipped.
    result.report.skipped = result.filesSeen - result.supportedImagesSeen;
    return result;
}

QString diagnosticReport(const QString &rootPath, const PhotoSourceScanResult &result)
{
    QStringList lines{QStringLiteral("Folder: %1").arg(rootPath),
                      QStringLiteral("Entries seen: %1").arg(result.entriesSeen),
                      QStringLiteral("Files seen: %1").arg(result.filesSeen),
                      QStringLiteral("Supported images seen: %1").arg(result.supportedImagesSeen),
                      QStringLiteral("Images indexed: %1").arg(result.imagesIndexed())};
    // The blank line and the heading appear only when there are errors to list.
    if (!result.errors.isEmpty()) {
        lines << QString() << QStringLiteral("Scan errors:");
        lines << result.errors;
    }
    return lines.join(u'\n');
}

} // namespace photo_scan
