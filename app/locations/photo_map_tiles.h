#pragma once

#include <QCache>
#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>

class QNetworkAccessManager;
class QNetworkReply;

// The raster tiles of the photo map: z/x/y tiles of a tile server whose address template
// is the preference "map_tile_url_template" (default: the public OpenStreetMap server).
// As that server's usage policy asks, the requests name this program in their User-Agent,
// at most two are under way at a time, and answers are kept in a disk cache below the
// application's cache folder and reused for as long as their caching headers allow. A tile
// that cannot be fetched (offline) is taken from the disk cache however old it is, else it
// stays blank and is asked for again after a while.
//
// The view says which tiles it needs on every frame (want()); requests still queued for
// tiles that went out of view are dropped, so panning never waits behind old requests.
class MapTileSource : public QObject {
    Q_OBJECT
public:
    static constexpr const char *kUrlTemplateKey = "map_tile_url_template";
    static constexpr const char *kDefaultUrlTemplate = "https://tile.openstreetmap.org/{z}/{x}/{y}.png";
    static constexpr const char *kUserAgent = "KeldmarkVeyra/0.1 (photo map; Qt)";
    static constexpr int kMaxConnections = 2;
    static constexpr int kMaxNativeZoom = 19;
    static constexpr int kMemoryKilobytes = 96 * 1024; // decoded tiles kept in memory
    static constexpr qint64 kRetryAfterMilliseconds = 30'000;
    static constexpr qint64 kDiskCacheBytes = 200ll * 1024 * 1024;
    // A tile is tens of kilobytes; an answer past this is refused while it arrives.
    static constexpr qint64 kMaximumTileBytes = 4ll * 1024 * 1024;

    struct Key {
        int z = 0;
        int x = 0;
        int y = 0;
        bool operator==(const Key &) const = default;
    };

    // How long one tile's request may take.
    int transferTimeoutMilliseconds = 20'000;

    // cacheFolder: where the disk cache lives; empty: "map_tiles" in the cache folder.
    explicit MapTileSource(const QString &cacheFolder = {}, QObject *parent = nullptr);
    ~MapTileSource() override;

    // The template of the preference, trimmed; the default when it is blank.
    static QString urlTemplate();
    // The template with {z}, {x} and {y} filled in ({s} becomes "a").
    static QUrl tileUrl(const QString &urlTemplate, const Key &key);
    static quint64 packed(const Key &key);

    // The decoded tile when it is in memory; null otherwise.
    QImage tile(const Key &key) const;
    // The tiles the view needs now, most wanted first: those not in memory are fetched in
    // that order; queued requests for other tiles are dropped.
    void want(const QList<Key> &keys);
    // Puts a tile in memory as if it had come from the server (benchmarks and tests).
    void put(const Key &key, const QImage &image);
    int requestsUnderWay() const { return int(m_replies.size()); }
    QString cacheFolder() const { return m_cacheFolder; }

signals:
    // A tile came in (or turned out blank): the view paints again.
    void tileReady();

private:
    void pump();
    void start(const Key &key, bool cacheOnly);
    void finished(QNetworkReply *reply);
    void remember(const Key &key, const QImage &image);

    QString m_template;
    QString m_cacheFolder;
    QNetworkAccessManager *m_network;
    QCache<quint64, QImage> m_memory; // cost: kilobytes
    QList<Key> m_queue;
    QHash<QNetworkReply *, Key> m_replies;
    QSet<quint64> m_underWay;
    QHash<quint64, qint64> m_failedAt; // monotonic milliseconds
};
