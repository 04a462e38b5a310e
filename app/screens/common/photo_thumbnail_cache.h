#pragma once

#include <QCache>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QSize>
#include <QString>
#include <QThreadPool>

#include <atomic>
#include <memory>

// Thumbnails of the photo grids: each file is decoded off the UI thread at the width the
// tiles show (the reader scales while decoding and applies the EXIF orientation) and kept
// in a cache bounded by its bytes. A file that cannot be read is remembered as broken so
// that its tile shows a placeholder and it is not tried again during the visit.
class PhotoThumbnailCache : public QObject {
    Q_OBJECT
public:
    static constexpr int kDecodeWidth = 360;

    explicit PhotoThumbnailCache(qint64 maxBytes = 96ll * 1024 * 1024, QObject *parent = nullptr);
    ~PhotoThumbnailCache() override;

    enum class State { Missing, Pending, Ready, Broken };

    // The decoded image, or a null image when it is not (yet) there; a miss queues the
    // decode unless it is queued or known broken.
    QImage thumbnail(const QString &path);
    // The width later decodes are made at (kDecodeWidth unless set).
    void setDecodeWidth(int width) { m_decodeWidth = width; }
    State state(const QString &path) const;
    // Drops queued decodes that have not started (the view scrolled past them).
    void cancelPending();
    // Drops one queued decode that has not started; a later request queues it again.
    void cancelQueued(const QString &path);

    qint64 costBytes() const { return m_cache.totalCost(); }
    qint64 maxBytes() const { return m_cache.maxCost(); }
    int pendingCount() const { return int(m_pending.size()); }
    // Waits for the running decodes (tests and benchmarks).
    void waitForDone() { m_pool.waitForDone(); }

    // Decodes one file at the tile width (any thread).
    static QImage decode(const QString &path, int width = kDecodeWidth);

signals:
    void thumbnailReady(const QString &path);

private:
    void finished(const QString &path, const QImage &image);

    QCache<QString, QImage> m_cache;
    // The queued and running decodes, each with the flag that tells a queued one to skip.
    QHash<QString, std::shared_ptr<std::atomic<bool>>> m_pending;
    QSet<QString> m_broken;
    int m_decodeWidth = kDecodeWidth;
    QThreadPool m_pool;
    std::shared_ptr<std::atomic<int>> m_generation = std::make_shared<std::atomic<int>>(0);
};
