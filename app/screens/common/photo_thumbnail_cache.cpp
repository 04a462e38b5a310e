#include "screens/common/photo_thumbnail_cache.h"

#include "vision/image_decoding.h"

#include <QCoreApplication>
#include <QFile>
#include <QImageReader>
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
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || vision::decodeRefusal(file))
        return QImage(); // shown as a broken photo
    QImageReader reader(&file);
    reader.setAutoTransform(true);
    QSize size = reader.size();
    if (size.isValid() && size.width() > 0) {
        // The reader's size is before orientation; the tile width is the shown width.
        const QImageIOHandler::Transformations turn = reader.transformation();
        if (turn & QImageIOHandler::TransformationRotate90)
            size.transpose();
        if (size.width() > width) {
            QSize scaled = size.scaled(width, std::max(1, size.height() * width / size.width()), Qt::KeepAspectRatio);
            if (turn & QImageIOHandler::TransformationRotate90)
                scaled.transpose();
            reader.setScaledSize(scaled);
        }
    }
    // Formats without a scaled read (PNG) decode every pixel first.
    const bool scaledRead = reader.supportsOption(QImageIOHandler::ScaledSize);
    const vision::DecodeBudget::Hold hold(vision::DecodeBudget::shared(),
                                          vision::decodedBytes(scaledRead && reader.scaledSize().isValid()
                                                                   ? reader.scaledSize()
                                                                   : reader.size()));
    QImage image = reader.read();
    if (image.isNull())
        return image;
    if (image.width() > width)
        image = image.scaledToWidth(width, Qt::SmoothTransformation);
    return image.convertToFormat(QImage::Format_RGB32);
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
    m_pool.start(QRunnable::create([self, generation, started, cancelled, path] {
        if (generation->load() != started || cancelled->load())
            return;
        const QImage image = decode(path);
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
