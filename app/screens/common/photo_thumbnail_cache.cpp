#include "screens/common/photo_thumbnail_cache.h"

#include "vision/image_decoding.h"
#include "vision/refused_photo.h"

#include <QCoreApplication>
#include <QFile>
#include <QPointer>
#include <QRunnable>

PhotoThumbnailCache::PhotoThumbnailCache(qint64 maxBytes, QObject *parent) : QObject(parent)
{
    m_cache.setMaxCost(maxBytes);
    m_pool.setMaxThreadCount(std::max(1, QThread::idealThreadCount() / 2));
}

PhotoThumbnailCache::~PhotoThumbnailCache()
{
    ++*m_generation;
    m_pool.clear();
    m_pool.waitForDone();
}

QImage PhotoThumbnailCache::decode(const QString &path, int width)
{
    // A refused or damaged photo is shown as a broken photo.
    const QImage image = refused_photo::decode(path, vision::widthBound(width));
    return image.isNull() ? image : image.convertToFormat(QImage::Format_RGB32);
}

QImage PhotoThumbnailCache::thumbnail(const QString &path)
{
    if (QImage *image = m_cache.object(path))
        return *image;
    if (m_pending.contains(path) || m_broken.contains(path))
        return QImage();
    const auto cancelled = std::make_shared<std::atomic<bool>>(false);
    m_pending.insert(path, cancelled);
    PhotoThumbnailCache *self = this;
    const std::shared_ptr<std::atomic<int>> generation = m_generation;
    const int started = generation->load();
    const int width = m_decodeWidth;
    m_pool.start(QRunnable::create([self, generation, started, cancelled, path, width] {
        if (generation->load() != started || cancelled->load())
            return;
        const QImage image = decode(path, width);
        // Queued to the cache's thread; the destructor waits for running decodes, and a
        // call posted to a destroyed object is dropped.
        QMetaObject::invokeMethod(
            self, [self, path, image] { self->finished(path, image); }, Qt::QueuedConnection);
    }));
    return QImage();
}

PhotoThumbnailCache::State PhotoThumbnailCache::state(const QString &path) const
{
    if (m_cache.contains(path))
        return State::Ready;
    if (m_broken.contains(path))
        return State::Broken;
    return m_pending.contains(path) ? State::Pending : State::Missing;
}

void PhotoThumbnailCache::cancelPending()
{
    ++*m_generation;
    m_pool.clear();
    m_pending.clear();
}

void PhotoThumbnailCache::cancelQueued(const QString &path)
{
    const auto found = m_pending.constFind(path);
    if (found == m_pending.constEnd())
        return;
    // A decode that has already started finishes, and its result is dropped as cancelled.
    found.value()->store(true);
    m_pending.erase(found);
}

void PhotoThumbnailCache::finished(const QString &path, const QImage &image)
{
    const auto found = m_pending.constFind(path);
    if (found == m_pending.constEnd())
        return; // cancelled meanwhile; a later request decodes it again
    // A request queued again after a cancel has its image now: it need not decode.
    found.value()->store(true);
    m_pending.erase(found);
    if (image.isNull()) {
        m_broken.insert(path);
    } else {
        const qint64 cost = image.sizeInBytes();
        m_cache.insert(path, new QImage(image), std::max<qint64>(1, cost));
    }
    emit thumbnailReady(path);
}
