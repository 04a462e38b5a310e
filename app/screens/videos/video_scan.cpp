/*
 * Builds the video catalogue from the source folders and keeps its database cache up to date.
 * loadCachedVideos restores the last catalogue; scanSources lists each folder through listSource,
 * compares size and modification time with the previous videos and has ExifTool read dates only
 * for new or changed files. Path keys tie files, previous dates and newly read dates together. The
 * cache is rewritten as the last step, so a scan found cancelled at either check leaves it as it
 * was.
 */
#include "screens/videos/video_scan.h"

#include "database/database_helper.h"
#include "database/video_catalog_store.h"
#include "models/video_paths.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

#include <filesystem>
#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

#include <memory>

namespace video_scan {

namespace {

// Stands in for a source without a name: a NULL one in the cache, an empty one when listing.
const QString kMediaSource = QStringLiteral("Media Source");

QString lastComponent(const QString &path)
{
    // Without a slash lastIndexOf gives -1, and the whole text is returned.
    const QString clean = QDir::fromNativeSeparators(path);
    return clean.mid(clean.lastIndexOf(QLatin1Char('/')) + 1);
}

QString extensionOf(const QString &name)
{
    // The dot belongs to the extension: "Clip.MP4" gives ".mp4", and a name without a dot gives an
    // empty text.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot).toLower();
}

// The insertion-ordered map of found videos by path key: a later file with the same key
// replaces the value and keeps the first position.
struct FoundVideos {
    QList<VideoFile> list;
    QHash<QString, qsizetype> indexByKey;

    // Returns whether the key was new. Entries are never removed, so the stored indexes stay
    // valid.
    bool put(const QString &key, const VideoFile &video)
    {
        const auto it = indexByKey.constFind(key);
        if (it != indexByKey.cend()) {
            list[*it] = video;
            return false;
        }
        indexByKey.insert(key, list.size());
        list << video;
        return true;
    }
};

// Narrows the dates to the listed videos, so those of files no longer found are dropped.
QHash<QString, QDateTime> datesOf(const QList<VideoFile> &videos, const QHash<QString, QDateTime> &dates)
{
    QHash<QString, QDateTime> kept;
    for (const VideoFile &video : videos) {
        const QString key = video_paths::pathKey(video.path);
        const auto it = dates.constFind(key);
        if (it != dates.cend())
            kept.insert(key, *it);
    }
    return kept;
}

} // namespace

CachedCatalog loadCachedVideos(SqlExecutor &db, const SqlRows &sources)
{
    // When no source has a root path this stays empty, and the filter below lets every cached row
    // through.
    QSet<QString> rootKeys;
    for (const SqlRow &source : sources) {
        const QString root = source.text(u"root_path").trimmed();
        if (!root.isEmpty())
            rootKeys.insert(video_paths::pathKey(root));
    }
    CachedCatalog cached;
    VideoCatalogStore(db).readCacheRows([&](const SqlCursor &row) {
        const QString root = row.text(u"source_root").trimmed();
        if (!rootKeys.isEmpty() && !rootKeys.contains(video_paths::pathKey(root)))
            return;
        const QString path = row.text(u"file_path").trimmed();
        if (path.isEmpty())
            return;
        VideoFile video;
        video.path = path;
        // Only NULL columns are filled in from the path; an empty text is kept as stored. The
        // extension follows the name chosen here.
        video.name = row.value(u"file_name").isNull() ? lastComponent(path) : row.text(u"file_name");
        video.extension = row.value(u"extension").isNull() ? extensionOf(video.name) : row.text(u"extension");
        video.size = row.integer(u"file_size");
        video.modified = QDateTime::fromMSecsSinceEpoch(row.integer(u"modified_ms"), Qt::LocalTime);
        video.sourceName = row.value(u"source_name").isNull() ? kMediaSource : row.text(u"source_name");
        video.sourceRoot = root;
        video.relativeFolder = row.text(u"relative_folder");
        // A NULL date leaves the video without an entry in embeddedDates.
        if (!row.value(u"embedded_date_ms").isNull())
            cached.embeddedDates.insert(video_paths::pathKey(path),
                                        QDateTime::fromMSecsSinceEpoch(row.integer(u"embedded_date_ms"),
                                                                       Qt::LocalTime));
        cached.videos << video;
    });
    return cached;
}

// Lists the video files below the root, symbolic links left out. After a cancel it returns the
// part found so far, so the caller has to check the observer itself.
QList<VideoFile> listSource(const QString &root, const QString &sourceName, job::Observer &observer)
{
    QList<VideoFile> videos;
    const QString name = sourceName.isEmpty() ? kMediaSource : sourceName;
    QString rootPrefix = QDir::fromNativeSeparators(QDir::cleanPath(root));
    // The closing slash keeps "/videos" from matching "/videos2/a.mp4".
    if (!rootPrefix.endsWith(QLatin1Char('/')))
        rootPrefix += QLatin1Char('/');
    const auto add = [&](const QString &path, qint64 size, qint64 modifiedMs) {
        const QString clean = QDir::fromNativeSeparators(path);
        const qsizetype slash = clean.lastIndexOf(QLatin1Char('/'));
        VideoFile video;
        video.path = QDir::toNativeSeparators(path);
        video.name = clean.mid(slash + 1);
        video.extension = extensionOf(video.name);
        video.size = size;
        // The instant as read; shown in local time where it is shown.
        video.modified = QDateTime::fromMSecsSinceEpoch(modifiedMs, Qt::UTC);
        video.sourceName = name;
        video.sourceRoot = root;
        // For root "/videos" and "/videos/2019/trip/a.mp4" the prefix has 8 characters and the
        // last slash is at 17, so the 9 characters "2019/trip" are taken. A file directly in the
        // root has its slash at 7, takes the other branch and gets ".", which is stored as an
        // empty folder.
        const QString folder = clean.startsWith(rootPrefix) && slash >= rootPrefix.size()
                                   ? clean.mid(rootPrefix.size(), slash - rootPrefix.size())
                                   : QDir(root).relativeFilePath(clean.left(qMax<qsizetype>(slash, 0)));
        video.relativeFolder = folder == QLatin1String(".") ? QString() : QDir::toNativeSeparators(folder);
        videos << video;
    };
#ifdef Q_OS_UNIX
    // One lstat per video file, as find makes: the type comes from the directory entry,
    // and the file's time is read without a conversion to local time per file.
    namespace fs = std::filesystem;
    std::error_code error;
    // The error code replaces exceptions: a root that cannot be opened gives an empty list, and a
    // failing step ends the walk with the videos found so far. Folders without permission are
    // passed over.
    fs::recursive_directory_iterator it(fs::path(QFile::encodeName(root).toStdString()),
                                        fs::directory_options::skip_permission_denied, error);
    for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        const fs::directory_entry &entry = *it;
        std::error_code typeError;
        // is_regular_file follows links, so without the symlink test a link to a video would be
        // listed as a video.
        if (entry.is_symlink(typeError) || !entry.is_regular_file(typeError))
            continue;
        const std::string &native = entry.path().native();
        // fromRawData only borrows the bytes of the entry; decodeName makes a string of its own
        // from them. The native bytes are kept for lstat, which needs the name exactly as the disk
        // has it.
        const QString path = QFile::decodeName(QByteArray::fromRawData(native.data(), qsizetype(native.size())));
        if (!video_paths::isVideoFileName(path.mid(path.lastIndexOf(QLatin1Char('/')) + 1)))
            continue;
        // Asks at multiples of 256 videos listed, to keep the check cheap.
        if (videos.size() % 256 == 0 && observer.cancelled())
            break;
        struct stat status;
        // The file may have vanished or been replaced since its directory entry was read, so the
        // type is tested again.
        if (::lstat(native.c_str(), &status) != 0 || !S_ISREG(status.st_mode))
            continue;
        // Whole milliseconds, the fraction cut off: 5 s and 123456789 ns give 5123. The comparison
        // with previous videos is made in this unit.
        add(path, qint64(status.st_size), qint64(status.st_mtim.tv_sec) * 1000 + status.st_mtim.tv_nsec / 1000000);
    }
#else
    QDirIterator it(root, QDir::Files | QDir::NoSymLinks | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        if (info.isSymLink() || !info.isFile() || !video_paths::isVideoFileName(info.fileName()))
            continue;
        if (videos.size() % 256 == 0 && observer.cancelled())
            break;
        const QDateTime modified = info.lastModified();
        if (!modified.isValid())
            continue;
        add(path, info.size(), modified.toMSecsSinceEpoch());
    }
#endif
    return videos;
}

Result scanSources(const Options &options, job::Observer &observer)
{
    Result result;
    // Points into options.previousVideos, which must stay unmodified during the scan.
    QHash<QString, const VideoFile *> previous;
    for (const VideoFile &video : options.previousVideos)
        previous.insert(video_paths::pathKey(video.path), &video);

    FoundVideos found;
    QHash<QString, qsizetype> changedIndexByKey;
    qsizetype sourceNumber = 0;
    for (const SqlRow &source : options.sources) {
        // Counted before the checks below, so skipped sources still move the progress on.
        ++sourceNumber;
        if (observer.cancelled())
            break;
        const QString root = source.text(u"root_path").trimmed();
        const QString name = source.text(u"display_name").trimmed();
        // A source whose folder is absent is passed over without a failure, and its videos are not
        // in the result unless another source holds them.
        if (root.isEmpty() || !QFileInfo(root).isDir())
            continue;
        observer.progress({sourceNumber - 1, options.sources.size(), QStringLiteral("Listing videos"), root});
        for (const VideoFile &video : listSource(root, name, observer)) {
            const QString key = video_paths::pathKey(video.path);
            found.put(key, video);
            const VideoFile *before = previous.value(key);
            // A video without a previous entry counts as changed, which is how new files come to
            // have their dates read.
            const bool unchanged = before && before->size == video.size
                                   && before->modifiedMilliseconds() == video.modifiedMilliseconds();
            const auto changedAt = changedIndexByKey.constFind(key);
            // Overlapping sources such as "/videos" and "/videos/2019" list a file twice. The
            // later listing replaces the earlier one here as it does in found, so each key stands
            // once in result.changed and its date is read once.
            if (changedAt != changedIndexByKey.cend()) {
                result.changed[*changedAt] = video;
            } else if (!unchanged) {
                changedIndexByKey.insert(key, result.changed.size());
                result.changed << video;
            }
        }
        // Gets the list gathered over all sources so far, with previous dates only; changed files
        // still carry their old date here.
        if (options.onSourceListed)
            options.onSourceListed(found.list, datesOf(found.list, options.previousDates));
    }
    result.videos = found.list;
    result.report.done = found.list.size();
    if (observer.cancelled()) {
        result.report.cancelled = true;
        result.dates = datesOf(found.list, options.previousDates);
        return result;
    }

    QHash<QString, QDateTime> read;
    if (!result.changed.isEmpty()) {
        QStringList paths;
        for (const VideoFile &video : result.changed)
            paths << video.path;
        // Passes progress and cancellation straight through, but also enters failures in the
        // result's report. It holds references, so it must not outlive this block.
        struct Recorder : job::Observer {
            job::Observer &inner;
            job::Report &report;
            Recorder(job::Observer &o, job::Report &r) : inner(o), report(r) {}
            void progress(const job::Progress &p) override { inner.progress(p); }
            bool cancelled() const override { return inner.cancelled(); }
            void itemFailed(const job::ItemFailure &failure) override
            {
                job::recordFailure(report, inner, failure.path, failure.message);
            }
        } recorder(observer, result.report);
        // A runner from the options takes precedence. Otherwise one session serves all batches,
        // and when none can be opened the scan goes on without new dates.
        if (options.exifTool) {
            read = video_dates::readEmbeddedVideoDates(paths, options.exifTool, recorder);
        } else if (std::unique_ptr<ExifToolSession> session = ExifToolSession::open()) {
            // The session lives until the end of this branch, after the read has returned, so the
            // lambda can hold a plain pointer.
            ExifToolSession *open = session.get();
            read = video_dates::readEmbeddedVideoDates(
                paths, [open](const QStringList &arguments, int limit) { return open->run(arguments, limit); },
                recorder);
        }
    }
    // Dates already read are dropped on a cancel here; the result carries the previous ones, and
    // the cache is not touched.
    if (observer.cancelled()) {
        result.report.cancelled = true;
        result.dates = datesOf(found.list, options.previousDates);
        return result;
    }
    // Previous dates go in first and newly read ones replace them, so a changed file that gave no
    // date keeps the one known before.
    result.dates = datesOf(found.list, options.previousDates);
    for (auto it = read.cbegin(); it != read.cend(); ++it) {
        // ExifTool's own path text supplies these keys, so one that matches no listed video is
        // left out.
        if (found.indexByKey.contains(it.key()))
            result.dates.insert(it.key(), it.value());
    }

    QList<VideoCatalogStore::CacheEntry> entries;
    entries.reserve(found.list.size());
    for (const VideoFile &video : found.list) {
        // No date is passed on as an empty optional, which keeps it apart from 0, a real instant
        // in 1970.
        const auto date = result.dates.constFind(video_paths::pathKey(video.path));
        entries.push_back(
            {video, date == result.dates.cend() ? std::nullopt : std::optional<qint64>(date->toMSecsSinceEpoch())});
    }
    // The cast gives both branches the same type, so the reference binds to the chosen database
    // itself.
    SqlExecutor &db = options.database ? *options.database : static_cast<SqlExecutor &>(DatabaseHelper::instance());
    VideoCatalogStore(db).rewriteCache(entries);
    return result;
}

} // namespace video_scan
