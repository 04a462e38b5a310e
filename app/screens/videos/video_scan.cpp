#include "screens/videos/video_scan.h"

#include "database/database_helper.h"
#include "database/video_catalog_store.h"
#include "screens/videos/video_paths.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

#include <memory>

namespace video_scan {

namespace {

const QString kMediaSource = QStringLiteral("Media Source");

QString lastComponent(const QString &path)
{
    const QString clean = QDir::fromNativeSeparators(path);
    return clean.mid(clean.lastIndexOf(QLatin1Char('/')) + 1);
}

QString extensionOf(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot).toLower();
}

// The insertion-ordered map of found videos by path key: a later file with the same key
// replaces the value and keeps the first position.
struct FoundVideos {
    QList<VideoFile> list;
    QHash<QString, qsizetype> indexByKey;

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
        video.name = row.value(u"file_name").isNull() ? lastComponent(path) : row.text(u"file_name");
        video.extension = row.value(u"extension").isNull() ? extensionOf(video.name) : row.text(u"extension");
        video.size = row.integer(u"file_size");
        video.modified = QDateTime::fromMSecsSinceEpoch(row.integer(u"modified_ms"), Qt::LocalTime);
        video.sourceName = row.value(u"source_name").isNull() ? kMediaSource : row.text(u"source_name");
        video.sourceRoot = root;
        video.relativeFolder = row.text(u"relative_folder");
        if (!row.value(u"embedded_date_ms").isNull())
            cached.embeddedDates.insert(video_paths::pathKey(path),
                                        QDateTime::fromMSecsSinceEpoch(row.integer(u"embedded_date_ms"),
                                                                       Qt::LocalTime));
        cached.videos << video;
    });
    return cached;
}

QList<VideoFile> listSource(const QString &root, const QString &sourceName, job::Observer &observer)
{
    QList<VideoFile> videos;
    const QDir rootDir(root);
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
        VideoFile video;
        video.path = QDir::toNativeSeparators(path);
        video.name = info.fileName();
        video.extension = extensionOf(video.name);
        video.size = info.size();
        video.modified = QDateTime::fromMSecsSinceEpoch(modified.toMSecsSinceEpoch(), Qt::LocalTime);
        video.sourceName = sourceName.isEmpty() ? kMediaSource : sourceName;
        video.sourceRoot = root;
        const QString folder = rootDir.relativeFilePath(info.path());
        video.relativeFolder = folder == QLatin1String(".") ? QString() : QDir::toNativeSeparators(folder);
        videos << video;
    }
    return videos;
}

Result scanSources(const Options &options, job::Observer &observer)
{
    Result result;
    QHash<QString, const VideoFile *> previous;
    for (const VideoFile &video : options.previousVideos)
        previous.insert(video_paths::pathKey(video.path), &video);

    FoundVideos found;
    QHash<QString, qsizetype> changedIndexByKey;
    qsizetype sourceNumber = 0;
    for (const SqlRow &source : options.sources) {
        ++sourceNumber;
        if (observer.cancelled())
            break;
        const QString root = source.text(u"root_path").trimmed();
        const QString name = source.text(u"display_name").trimmed();
        if (root.isEmpty() || !QFileInfo(root).isDir())
            continue;
        observer.progress({sourceNumber - 1, options.sources.size(), QStringLiteral("Listing videos"), root});
        for (const VideoFile &video : listSource(root, name, observer)) {
            const QString key = video_paths::pathKey(video.path);
            found.put(key, video);
            const VideoFile *before = previous.value(key);
            const bool unchanged = before && before->size == video.size
                                   && before->modifiedMilliseconds() == video.modifiedMilliseconds();
            const auto changedAt = changedIndexByKey.constFind(key);
            if (changedAt != changedIndexByKey.cend()) {
                result.changed[*changedAt] = video;
            } else if (!unchanged) {
                changedIndexByKey.insert(key, result.changed.size());
                result.changed << video;
            }
        }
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
        if (options.exifTool) {
            read = video_dates::readEmbeddedVideoDates(paths, options.exifTool, recorder);
        } else if (std::unique_ptr<ExifToolSession> session = ExifToolSession::open()) {
            ExifToolSession *open = session.get();
            read = video_dates::readEmbeddedVideoDates(
                paths, [open](const QStringList &arguments, int limit) { return open->run(arguments, limit); },
                recorder);
        }
    }
    if (observer.cancelled()) {
        result.report.cancelled = true;
        result.dates = datesOf(found.list, options.previousDates);
        return result;
    }
    result.dates = datesOf(found.list, options.previousDates);
    for (auto it = read.cbegin(); it != read.cend(); ++it) {
        if (found.indexByKey.contains(it.key()))
            result.dates.insert(it.key(), it.value());
    }

    QList<VideoCatalogStore::CacheEntry> entries;
    entries.reserve(found.list.size());
    for (const VideoFile &video : found.list) {
        const auto date = result.dates.constFind(video_paths::pathKey(video.path));
        entries.push_back(
            {video, date == result.dates.cend() ? std::nullopt : std::optional<qint64>(date->toMSecsSinceEpoch())});
    }
    SqlExecutor &db = options.database ? *options.database : static_cast<SqlExecutor &>(DatabaseHelper::instance());
    VideoCatalogStore(db).rewriteCache(entries);
    return result;
}

} // namespace video_scan
