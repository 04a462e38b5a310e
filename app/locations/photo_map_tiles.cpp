/*
 * Fetches map tiles over the network, keeps the decoded images in a bounded memory cache and falls
 * back to a disk cache when a request fails. want rebuilds the queue, pump starts requests while
 * connections are free, and finished stores the image or the time of failure and pumps again.
 * m_replies and m_underWay describe the same requests, one by reply and one by tile, so they must
 * change together. The owner repaints on tileReady and reads the images with tile.
 */
#include "locations/photo_map_tiles.h"

#include "core/preferences.h"
#include "core/standard_folders.h"
#include "services/capped_reply_reader.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkDiskCache>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <cstdio>

namespace {

qint64 monotonicMilliseconds()
{
    // Started once and shared by all callers; being monotonic, it keeps retry delays right when
    // the system time is changed.
    static QElapsedTimer clock = [] {
        QElapsedTimer started;
        started.start();
        return started;
    }();
    return clock.elapsed();
}

constexpr const char *kCacheOnlyProperty = "kvCacheOnly";

} // namespace

MapTileSource::MapTileSource(const QString &cacheFolder, QObject *parent)
    : QObject(parent), m_template(urlTemplate()), m_network(new QNetworkAccessManager(this)), m_memory(kMemoryKilobytes)
{
    m_cacheFolder = cacheFolder;
    if (m_cacheFolder.isEmpty()) {
        try {
            m_cacheFolder = QDir(StandardFolders::cache()).filePath(QStringLiteral("map_tiles"));
        } catch (const std::exception &error) {
            std::fprintf(stderr, "PHOTO MAP: no cache folder for map tiles: %s\n", error.what());
        }
    }
    // If no folder could be found, the source still works, but without a disk cache; finished
    // checks for that before it falls back.
    if (!m_cacheFolder.isEmpty()) {
        auto *cache = new QNetworkDiskCache(m_network);
        cache->setCacheDirectory(m_cacheFolder);
        cache->setMaximumCacheSize(kDiskCacheBytes);
        m_network->setCache(cache);
    }
    connect(m_network, &QNetworkAccessManager::finished, this, &MapTileSource::finished);
}

MapTileSource::~MapTileSource()
{
    // Nothing may start or arrive while the requests under way are dropped.
    m_network->disconnect(this);
    m_queue.clear();
    for (QNetworkReply *reply : m_replies.keys())
        reply->abort();
}

QString MapTileSource::urlTemplate()
{
    const QString stored =
        PreferencesStore::instance().getString(QString::fromLatin1(kUrlTemplateKey)).value_or(QString()).trimmed();
    return stored.isEmpty() ? QString::fromLatin1(kDefaultUrlTemplate) : stored;
}

QUrl MapTileSource::tileUrl(const QString &urlTemplate, const Key &key)
{
    QString text = urlTemplate;
    text.replace(QLatin1String("{z}"), QString::number(key.z));
    text.replace(QLatin1String("{x}"), QString::number(key.x));
    text.replace(QLatin1String("{y}"), QString::number(key.y));
    text.replace(QLatin1String("{s}"), QStringLiteral("a"));
    return QUrl(text);
}

quint64 MapTileSource::packed(const Key &key)
{
    // Zoom takes the top 8 bits, x the next 28 and y the lowest 28. Tile z 1, x 1, y 0 becomes
    // 2^56 + 2^28. The masks keep each coordinate inside its own field.
    return (quint64(quint8(key.z)) << 56) | (quint64(quint32(key.x) & 0x0fffffff) << 28)
           | quint64(quint32(key.y) & 0x0fffffff);
}

QImage MapTileSource::tile(const Key &key) const
{
    const QImage *image = m_memory.object(packed(key));
    return image ? *image : QImage();
}

void MapTileSource::put(const Key &key, const QImage &image)
{
    remember(key, image);
}

void MapTileSource::remember(const Key &key, const QImage &image)
{
    auto *kept = new QImage(image.convertToFormat(QImage::Format_ARGB32_Premultiplied));
    // The cost is in kilobytes to match the cache's limit: a 256 x 256 tile takes 4 bytes per
    // pixel, so it costs 256 and 384 such tiles fit. The cache owns the image from here on and may
    // evict it at once or later, which is why tile returns a copy.
    m_memory.insert(packed(key), kept, std::max<qsizetype>(1, kept->sizeInBytes() / 1024));
}

void MapTileSource::want(const QList<Key> &keys)
{
    m_queue.clear();
    const qint64 now = monotonicMilliseconds();
    for (const Key &key : keys) {
        const quint64 id = packed(key);
        if (m_memory.contains(id) || m_underWay.contains(id))
            continue;
        // Without this delay every repaint would ask again for a tile that has just failed.
        const auto failed = m_failedAt.constFind(id);
        if (failed != m_failedAt.constEnd() && now - failed.value() < kRetryAfterMilliseconds)
            continue;
        m_queue.append(key);
    }
    pump();
}

void MapTileSource::pump()
{
    while (m_replies.size() < kMaxConnections && !m_queue.isEmpty())
        start(m_queue.takeFirst(), false);
}

void MapTileSource::start(const Key &key, bool cacheOnly)
{
    const QUrl url = tileUrl(m_template, key);
    // A bad template fails here without a reply, so the failure is noted now and pump goes on to
    // the next key.
    if (!url.isValid() || url.scheme().isEmpty()) {
        m_failedAt.insert(packed(key), monotonicMilliseconds());
        return;
    }
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::UserAgentHeader, QString::fromLatin1(kUserAgent));
    // PreferNetwork still answers from the disk cache while an entry is fresh; AlwaysCache never
    // goes to the network and accepts a stale entry.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         cacheOnly ? QNetworkRequest::AlwaysCache : QNetworkRequest::PreferNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, true);
    request.setTransferTimeout(transferTimeoutMilliseconds);
    QNetworkReply *reply = m_network->get(request);
    reply->setProperty(kCacheOnlyProperty, cacheOnly);
    m_replies.insert(reply, key);
    m_underWay.insert(packed(key));
    CappedReplyReader::attach(reply, kMaximumTileBytes);
}

void MapTileSource::finished(QNetworkReply *reply)
{
    reply->deleteLater();
    const auto found = m_replies.constFind(reply);
    if (found == m_replies.constEnd())
        return;
    // The key is copied before the erase invalidates the iterator. Both records go first, so that
    // the cache retry below can register the same tile again.
    const Key key = found.value();
    m_replies.erase(found);
    m_underWay.remove(packed(key));
    const bool cacheOnly = reply->property(kCacheOnlyProperty).toBool();
    QImage image;
    bool tooLarge = false;
    try {
        auto *reader = reply->findChild<CappedReplyReader *>(QString(), Qt::FindDirectChildrenOnly);
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        tooLarge = reader && reader->tooLarge();
        // The status is 0 when the reply has no HTTP status, as with a file URL, so that counts as
        // success too.
        if (reader && !tooLarge && reply->error() == QNetworkReply::NoError
            && (status == 0 || (status >= 200 && status < 300))) {
            const QByteArray bytes = reader->takeBody();
            tooLarge = reader->tooLarge();
            if (!tooLarge)
                image = QImage::fromData(bytes);
        }
    } catch (const std::exception &error) {
        std::fprintf(stderr, "PHOTO MAP: a map tile could not be read: %s\n", error.what());
        image = QImage();
    }
    if (tooLarge)
        std::fprintf(stderr, "PHOTO MAP: %s\n", qPrintable(CappedReplyReader::tooLargeMessage()));
    if (!image.isNull()) {
        remember(key, image);
        m_failedAt.remove(packed(key));
        // Only a network attempt may lead here; a failed cache attempt has cacheOnly set and goes
        // to the last branch, so a broken entry cannot cause an endless loop. The retry takes the
        // freed connection before pump fills it.
        emit tileReady();
    } else if (!cacheOnly && m_network->cache() && m_network->cache()->metaData(reply->url()).isValid()) {
        // Offline or refused: an older copy from the disk cache is better than nothing.
        start(key, true);
    } else {
        m_failedAt.insert(packed(key), monotonicMilliseconds());
        emit tileReady();
    }
    pump();
}
