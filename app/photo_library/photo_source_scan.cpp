#include "photo_library/photo_source_scan.h"

#include "core/paths.h"
#include "services/face_recognition_service.h"
#include "services/photo_metadata/photo_metadata_writer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QThreadPool>

#include <algorithm>
#include <filesystem>
#include <latch>
#include <string_view>
#include <vector>

#ifndef Q_OS_WIN
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace photo_scan {

const QStringList &imageExtensions()
{
    static const QStringList extensions{QStringLiteral(".jpg"),  QStringLiteral(".jpeg"), QStringLiteral(".png"),
                                        QStringLiteral(".tif"),  QStringLiteral(".tiff"), QStringLiteral(".bmp"),
                                        QStringLiteral(".webp"), QStringLiteral(".heic"), QStringLiteral(".heif")};
    return extensions;
}

bool isImageExtension(const QString &lowerExtensionWithDot)
{
    return imageExtensions().contains(lowerExtensionWithDot);
}

namespace {

#ifdef Q_OS_WIN
using NativeName = std::wstring;
#else
using NativeName = std::string;
#endif

// One image file found by the listing, to be read in the detail phase.
struct ImageFile {
    QString path;
    QString fileName;
    QString extension;
    QString relativeFolder;
    NativeName nativeName;
    size_t folder = 0; // index into the listed folders
};

QString decodedName(const NativeName &name)
{
#ifdef Q_OS_WIN
    return QString::fromStdWString(name);
#else
    return QFile::decodeName(name.c_str());
#endif
}

// A name that does not survive the round trip through QString cannot be opened by any
// later step (thumbnail, metadata, relink), so the scan reports it instead of indexing it.
bool nameRoundTrips(const NativeName &name, const QString &decoded)
{
#ifdef Q_OS_WIN
    Q_UNUSED(name)
    Q_UNUSED(decoded)
    return true;
#else
    // Only a name with a replacement character can have lost bytes in decoding.
    if (!decoded.contains(QChar::ReplacementCharacter))
        return true;
    return QFile::encodeName(decoded).toStdString() == name;
#endif
}

// The image extension of a file name, lower case with the dot, or nothing. The nine
// extensions are ASCII, so the test runs on the name's own units before any decoding.
std::optional<QString> imageExtensionOf(const NativeName &name)
{
    // The image editor's own file in progress beside a photo it replaces is no photo.
    static const std::string_view editInProgress = ".keldmark_veyra_edit_";
    if (name.size() > editInProgress.size()
        && std::equal(editInProgress.begin(), editInProgress.end(), name.begin(),
                      [](char a, NativeName::value_type b) { return NativeName::value_type(a) == b; }))
        return std::nullopt;
    const size_t dot = name.rfind('.');
    if (dot == NativeName::npos || dot == 0 || name.size() - dot > 5)
        return std::nullopt;
    char lower[6] = {};
    for (size_t i = dot; i < name.size(); ++i) {
        const auto c = static_cast<std::make_unsigned_t<NativeName::value_type>>(name[i]);
        if (c > 127)
            return std::nullopt;
        lower[i - dot] = char(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
    }
    const QString extension = QString::fromLatin1(lower);
    if (!isImageExtension(extension))
        return std::nullopt;
    return extension;
}

enum class EntryKind { Folder, File, Other };

constexpr qint64 kSlowBatchNanoseconds = 5'000'000; // 48 reads in 5 ms: about 100 µs each

// Lists one folder without following links: visit(name, kind) per entry until it answers
// false. The reason when the folder cannot be listed (also part-way).
template <typename Visit>
std::optional<QString> listFolder(const fs::path &folder, Visit visit)
{
#ifdef Q_OS_WIN
    std::error_code ec;
    fs::directory_iterator it(folder, fs::directory_options::none, ec);
    for (fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
        std::error_code statusError;
        const fs::file_status status = it->symlink_status(statusError);
        const EntryKind kind = statusError                   ? EntryKind::Other
                               : fs::is_directory(status)    ? EntryKind::Folder
                               : fs::is_regular_file(status) ? EntryKind::File
                                                             : EntryKind::Other;
        if (!visit(it->path().filename().native(), kind))
            return std::nullopt;
    }
    if (ec)
        return QString::fromLocal8Bit(ec.message().c_str());
    return std::nullopt;
#else
    DIR *dir = ::opendir(folder.c_str());
    if (!dir)
        return QString::fromLocal8Bit(std::strerror(errno));
    const int fd = ::dirfd(dir);
    std::optional<QString> error;
    NativeName name;
    for (;;) {
        errno = 0;
        const dirent *entry = ::readdir(dir);
        if (!entry) {
            if (errno != 0)
                error = QString::fromLocal8Bit(std::strerror(errno));
            break;
        }
        const char *raw = entry->d_name;
        if (raw[0] == '.' && (raw[1] == 0 || (raw[1] == '.' && raw[2] == 0)))
            continue;
        unsigned char type = entry->d_type;
        if (type == DT_UNKNOWN) {
            struct stat status;
            type = ::fstatat(fd, raw, &status, AT_SYMLINK_NOFOLLOW) != 0 ? DT_UNKNOWN
                   : S_ISDIR(status.st_mode)                             ? DT_DIR
                   : S_ISREG(status.st_mode)                             ? DT_REG
                                                                         : DT_UNKNOWN;
        }
        name.assign(raw);
        const EntryKind kind = type == DT_DIR ? EntryKind::Folder : type == DT_REG ? EntryKind::File : EntryKind::Other;
        if (!visit(name, kind))
            break;
    }
    ::closedir(dir);
    return error;
#endif
}

// Reads size and modification time, relative to the open folder when there is one; the
// reason on failure.
std::optional<QString> readDetails(const ImageFile &file, int folderFd, CofraPhoto &photo)
{
#ifdef Q_OS_WIN
    Q_UNUSED(folderFd)
    QFileInfo info(file.path);
    if (!info.exists())
        return QStringLiteral("file not found");
    photo.fileSize = info.size();
    photo.modifiedMilliseconds = info.lastModified().toMSecsSinceEpoch();
#else
    struct stat status;
    const int failed = folderFd >= 0 ? ::fstatat(folderFd, file.nativeName.c_str(), &status, 0)
                                     : ::stat(QFile::encodeName(file.path).constData(), &status);
    if (failed != 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    if (!S_ISREG(status.st_mode))
        return QStringLiteral("not a regular file");
    photo.fileSize = qint64(status.st_size);
    // Whole milliseconds, rounded down (tv_nsec is never negative, also before 1970).
    photo.modifiedMilliseconds = qint64(status.st_mtim.tv_sec) * 1000 + qint64(status.st_mtim.tv_nsec) / 1000000;
#endif
    photo.filePath = file.path;
    photo.fileName = file.fileName;
    photo.extension = file.extension;
    photo.relativeFolder = file.relativeFolder;
    return std::nullopt;
}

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

// Reads the details of one batch and waits for all of them; concurrent spreads the files
// over the detail pool and the calling thread.
void readBatch(const std::vector<ImageFile> &files, const std::vector<fs::path> &folders, size_t begin, size_t end,
               bool concurrent, std::vector<CofraPhoto> &photos, std::vector<std::optional<QString>> &errors)
{
    const size_t count = end - begin;
    // One descriptor per folder of the batch spares each status read the walk down the
    // whole path; a folder that cannot be opened falls back to full paths.
    std::vector<std::pair<size_t, int>> open;
#ifndef Q_OS_WIN
    for (size_t i = begin; i < end; ++i)
        if (open.empty() || open.back().first != files[i].folder)
            open.emplace_back(files[i].folder,
                              ::open(folders[files[i].folder].c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
#else
    Q_UNUSED(folders)
#endif
    auto folderFd = [&](size_t folder) {
        for (const auto &[index, fd] : open)
            if (index == folder)
                return fd;
        return -1;
    };
    struct Closer {
        std::vector<std::pair<size_t, int>> &open;
        ~Closer()
        {
#ifndef Q_OS_WIN
            for (const auto &entry : open)
                if (entry.second >= 0)
                    ::close(entry.second);
#endif
        }
    } closer{open};
    const size_t lanes = concurrent ? std::min<size_t>(size_t(detailPool().maxThreadCount()) + 1,
                                                       std::max<size_t>(1, count / 8))
                                    : 1;
    auto readLane = [&](size_t lane) {
        for (size_t i = begin + lane; i < end; i += lanes)
            errors[i - begin] = readDetails(files[i], folderFd(files[i].folder), photos[i - begin]);
    };
    if (lanes <= 1) {
        readLane(0);
        return;
    }
    std::latch finished(std::ptrdiff_t(lanes - 1));
    for (size_t lane = 1; lane < lanes; ++lane)
        detailPool().start([&, lane] {
            readLane(lane);
            finished.count_down();
        });
    readLane(0);
    finished.wait();
}

} // namespace

QStringList programImageFolders()
{
    return {PhotoMetadataWriter::backupFolder(), FaceRecognitionService::thumbnailsFolder()};
}

bool isInsideProgramImageFolder(const QString &path)
{
    const QString key = paths::pathKey(QDir::cleanPath(path));
    for (const QString &folder : programImageFolders()) {
        const QString own = paths::pathKey(QDir::cleanPath(folder));
        if (key == own || key.startsWith(own + u'/'))
            return true;
    }
    return false;
}

PhotoSourceScanResult scanPhotoSourceFiles(const PhotoSourceScanOptions &options, job::Observer &observer)
{
    QSet<QString> ownFolders;
    for (const QString &folder : programImageFolders())
        ownFolders.insert(paths::pathKey(QDir::cleanPath(folder)));
    PhotoSourceScanResult result;
    auto fail = [&](const QString &path, const QString &text) {
        const QString error = QStringLiteral("%1: %2").arg(path, text);
        result.errors.append(error);
        job::recordFailure(result.report, observer, path, text);
    };
    auto undecodable = [&](const QString &path, const QString &text) {
        result.undecodableNames.append(QStringLiteral("%1: %2").arg(path, text));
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

    // Discovery: depth first, each folder's entries in the order of their names' units (a
    // folder's name as if it ended in a separator), a subfolder listed where its name stands.
    // The photos come out in the order of their full paths, the order of the catalog's path
    // indexes, whatever order the file system lists a folder in: the identity rows and the
    // index rows a first scan writes then land at the ends of those indexes.
    std::vector<ImageFile> images;
    struct Pending {
        QString path;
        QString relative;
        QString prefix; // the path and one separator
    };
    auto withSeparator = [](const QString &path) { return path.endsWith(u'/') ? path : path + u'/'; };
    // What is still to be visited: an entry of a listed folder (its index in listed), or the
    // root, which is listed without being counted as an entry.
    struct Work {
        size_t folder = 0;
        NativeName name;
        EntryKind kind = EntryKind::Other;
        bool root = false;
    };
    std::vector<Pending> listed;   // the folders listed so far
    std::vector<fs::path> folders; // and their native paths, by the same index
    std::vector<Work> stack;
    stack.push_back({0, NativeName(), EntryKind::Folder, true});
    std::vector<std::pair<NativeName, EntryKind>> entries;
    bool cancelled = false;
    job::Progress progress{0, 0, QStringLiteral("Discovering"), {}};
    constexpr auto separator = NativeName::value_type('/');
    while (!stack.empty() && !cancelled) {
        Work work = std::move(stack.back());
        stack.pop_back();
        if (!work.root) {
            if (observer.cancelled()) {
                cancelled = true;
                break;
            }
            ++result.entriesSeen;
        }
        const Pending *parent = work.root ? nullptr : &listed[work.folder];
        if (work.kind == EntryKind::Folder) {
            Pending folder;
            fs::path native;
            if (work.root) {
                native = rootNative;
                folder = {root, QString(), withSeparator(root)};
            } else {
                const QString fileName = decodedName(work.name);
                const QString path = parent->prefix + fileName;
                if (!nameRoundTrips(work.name, fileName)) {
                    undecodable(path, QStringLiteral("folder name is not valid in the file system's encoding; "
                                                     "its contents were skipped"));
                    continue;
                }
                if (ownFolders.contains(paths::pathKey(path)))
                    continue; // the program's own images: backups, face thumbnails
                const QString relative = parent->relative.isEmpty() ? fileName : parent->relative + u'/' + fileName;
                native = folders[work.folder] / fs::path(work.name);
                folder = {path, relative, path + u'/'};
            }
            const size_t folderIndex = listed.size();
            entries.clear();
            const std::optional<QString> listingError = listFolder(native, [&](const NativeName &name, EntryKind kind) {
                if (observer.cancelled()) {
                    cancelled = true;
                    return false;
                }
                entries.emplace_back(kind == EntryKind::Folder ? name + separator : name, kind);
                return true;
            });
            if (listingError && !cancelled)
                fail(folder.path, *listingError);
            folders.push_back(std::move(native));
            listed.push_back(std::move(folder));
            std::sort(entries.begin(), entries.end());
            // Pushed in reverse, so that the first name is visited next.
            for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry) {
                NativeName &name = entry->first;
                if (entry->second == EntryKind::Folder)
                    name.pop_back();
                stack.push_back({folderIndex, std::move(name), entry->second, false});
            }
            continue;
        }
        if (work.kind != EntryKind::File)
            continue; // links, devices, sockets: entries, not files
        ++result.filesSeen;
        const std::optional<QString> extension = imageExtensionOf(work.name);
        if (!extension)
            continue;
        ++result.supportedImagesSeen;
        const QString fileName = decodedName(work.name);
        const QString path = parent->prefix + fileName;
        if (!nameRoundTrips(work.name, fileName)) {
            undecodable(path, QStringLiteral("file name is not valid in the file system's encoding"));
            ++result.undecodableImages;
        } else
            images.push_back({path, fileName, *extension, parent->relative, std::move(work.name), work.folder});
        if (result.entriesSeen % options.discoveryProgressEvery == 0) {
            progress.done = result.supportedImagesSeen;
            observer.progress(progress);
        }
    }
    if (cancelled || observer.cancelled()) {
        result.report.cancelled = true;
        return result;
    }

    // File details, in batches read concurrently.
    const size_t total = images.size();
    const size_t batchSize = size_t(std::max(1, options.detailBatchSize));
    std::vector<CofraPhoto> batchPhotos;
    std::vector<std::optional<QString>> batchErrors;
    bool concurrent = options.concurrentDetails;
    int slowBatches = 0;
    QElapsedTimer batchTimer;
    result.photos.reserve(qsizetype(total));
    progress = {0, qint64(total), QStringLiteral("Reading file details"), {}};
    for (size_t begin = 0; begin < total; begin += batchSize) {
        if (observer.cancelled()) {
            result.report.cancelled = true;
            result.photos.clear();
            return result;
        }
        const size_t end = std::min(total, begin + batchSize);
        batchPhotos.assign(end - begin, CofraPhoto());
        batchErrors.assign(end - begin, std::nullopt);
        batchTimer.start();
        readBatch(images, folders, begin, end, concurrent, batchPhotos, batchErrors);
        // Status reads from the cache of a local disk take about a microsecond, and threads
        // would only add their hand-over; a slow batch means a drive with latency (network,
        // cloud placeholders), where the reads of a batch overlap from then on.
        slowBatches = batchTimer.nsecsElapsed() > kSlowBatchNanoseconds ? slowBatches + 1 : 0;
        if (slowBatches >= 3) // not one batch that merely lost the processor
            concurrent = true;
        for (size_t i = 0; i < end - begin; ++i) {
            if (batchErrors[i]) {
                fail(images[begin + i].path, *batchErrors[i]);
            } else {
                result.photos.append(std::move(batchPhotos[i]));
            }
        }
        progress.done = qint64(end);
        observer.progress(progress);
    }
    if (observer.cancelled()) {
        result.report.cancelled = true;
        result.photos.clear();
        return result;
    }
    result.report.done = result.photos.size();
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
    if (!result.errors.isEmpty()) {
        lines << QString() << QStringLiteral("Scan errors:");
        lines << result.errors;
    }
    if (!result.undecodableNames.isEmpty()) {
        lines << QString() << QStringLiteral("Names that could not be read:");
        lines << result.undecodableNames;
    }
    return lines.join(u'\n');
}

} // namespace photo_scan
