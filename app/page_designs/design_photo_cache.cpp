/*
 * Answers requests for scaled photos from a table and decodes on a miss. Both ways in build a key
 * from the path, the file's time and a size bucket, then search under m_mutex. picture decodes on
 * the calling thread with the mutex released, while pictureWithoutWaiting hands the decode to a
 * worker and returns an earlier picture. lookUp, lastPictureOf and store expect the caller to hold
 * the mutex. m_uses is a rising counter that ranks entries by last use, and m_bytes has to follow
 * each insertion and removal.
 */
#include "page_designs/design_photo_cache.h"

#include "core/async.h"
#include "vision/refused_photo.h"

#include <QFileInfo>
#include <QObject>
#include <QPointer>

#include <algorithm>

namespace page_designs {

DesignPhotoCache &DesignPhotoCache::shared()
{
    static DesignPhotoCache cache;
    return cache;
}

int DesignPhotoCache::sizeBucket(const QSize &wanted)
{
    // The 1 covers an empty or invalid size, whose sides are 0 or -1; such a request gets the
    // smallest bucket.
    const int side = std::max({1, wanted.width(), wanted.height()});
    int step = 64;
    while (step < side && step < kLargestBucket) {
        // 64, 96, 128, 192, 256, 384, ...: each power of two and the half-way step after it.
        const bool power = (step & (step - 1)) == 0;
        // A power of two grows by half, and a half-way step goes to the next power: 96 / 3 * 4 =
        // 128. A wanted side of 300 passes 256 and stops at 384.
        step = power ? step + step / 2 : (step / 3) * 4;
    }
    return std::min(step, kLargestBucket);
}

std::optional<DesignPhotoCache::Key> DesignPhotoCache::keyFor(const QString &path, const QSize &wanted)
{
    const QFileInfo info(path);
    if (path.isEmpty() || !info.isFile())
        return std::nullopt;
    // Taking the file's time into the key makes a rewritten file a miss without any watching of
    // the disk.
    return Key{path, info.lastModified().toMSecsSinceEpoch(), sizeBucket(wanted)};
}

QImage DesignPhotoCache::decode(const Key &key)
{
    const QImage image = refused_photo::decode(key.path, QSize(key.bucket, key.bucket), Qt::KeepAspectRatioByExpanding);
    if (image.isNull())
        return image;
    // Premultiplied ARGB is the format QPainter blends fastest, so the conversion is paid once
    // here and not at each draw.
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

std::optional<QImage> DesignPhotoCache::lookUp(const Key &key)
{
    const auto found = m_entries.find(key);
    if (found == m_entries.end())
        return std::nullopt;
    found->lastUse = ++m_uses;
    return found->image;
}

// Goes through all entries, as the size and version do not matter here. Null images of failed
// decodes are passed over, and the highest lastUse wins.
QImage DesignPhotoCache::lastPictureOf(const QString &path)
{
    const Entry *best = nullptr;
    for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it) {
        if (it.key().path == path && !it->image.isNull() && (!best || it->lastUse > best->lastUse))
            best = &it.value();
    }
    return best ? best->image : QImage();
}

void DesignPhotoCache::store(const Key &key, const QImage &image)
{
    // Another thread may have stored this key while the caller was decoding without the lock. Its
    // copy stays, and the bytes are not counted twice.
    if (m_entries.contains(key))
        return;
    // An older version of the file is not drawn again once the new one is in.
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        if (it.key().path == key.path && it.key().modified != key.modified) {
            m_bytes -= it->image.sizeInBytes();
            it = m_entries.erase(it);
        } else {
            ++it;
        }
    }
    // A null image is stored too, at 0 bytes, so a file that does not decode is not tried again at
    // each draw while the entry is kept.
    m_entries.insert(key, Entry{image, ++m_uses});
    m_bytes += image.sizeInBytes();
    // The entry just stored is never a candidate, so a single copy larger than the whole budget
    // still stays. With a budget of 100 and 90 held, a new copy of 30 pushes out the oldest until
    // at most 100 remain.
    while (m_bytes > m_budget && m_entries.size() > 1) {
        auto oldest = m_entries.end();
        for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
            if (it.key() == key)
                continue;
            if (oldest == m_entries.end() || it->lastUse < oldest->lastUse)
                oldest = it;
        }
        if (oldest == m_entries.end())
            break;
        m_bytes -= oldest->image.sizeInBytes();
        m_entries.erase(oldest);
    }
}

QImage DesignPhotoCache::picture(const QString &path, const QSize &wanted)
{
    const std::optional<Key> key = keyFor(path, wanted);
    if (!key)
        return {};
    {
        QMutexLocker lock(&m_mutex);
        if (std::optional<QImage> kept = lookUp(*key))
            return *kept;
    }
    // Decoded after the lock's block has ended, so other threads can take kept pictures meanwhile.
    // Two threads may decode the same key at once; store settles that.
    const QImage image = decode(*key);
    QMutexLocker lock(&m_mutex);
    store(*key, image);
    return image;
}

QImage DesignPhotoCache::pictureWithoutWaiting(const QString &path, const QSize &wanted, QObject *receiver,
                                               std::function<void()> onDecoded)
{
    const std::optional<Key> key = keyFor(path, wanted);
    if (!key)
        return {};
    QMutexLocker lock(&m_mutex);
    if (std::optional<QImage> kept = lookUp(*key))
        return *kept;
    const QImage previous = lastPictureOf(path);
    // A page can repaint many times while it waits. m_decoding keeps those repaints from starting
    // the same decode again.
    if (!m_decoding.contains(*key)) {
        m_decoding.insert(*key);
        const Key wantedKey = *key;
        async::run(
            receiver,
            [this, wantedKey] {
                const QImage image = decode(wantedKey);
                QMutexLocker done(&m_mutex);
                // Storing and removing the mark happen under one lock, so no request can find the
                // key both undecoded and unmarked and start over.
                store(wantedKey, image);
                m_decoding.remove(wantedKey);
            },
            [onDecoded = std::move(onDecoded)] {
                if (onDecoded)
                    onDecoded();
            },
            [](std::exception_ptr) {});
    }
    return previous;
}

// The returned function holds a bare pointer to this cache, which therefore has to outlive it.
DesignPhotoProvider DesignPhotoCache::provider()
{
    return [this](const QString &path, const QSize &wanted) { return picture(path, wanted); };
}

DesignPhotoProvider DesignPhotoCache::providerWithoutWaiting(QObject *receiver, std::function<void()> onDecoded)
{
    // The provider may outlive the receiver: the QPointer turns null when the object is destroyed,
    // where a plain pointer would dangle.
    QPointer<QObject> guard(receiver);
    return [this, guard, onDecoded = std::move(onDecoded)](const QString &path, const QSize &wanted) {
        return pictureWithoutWaiting(path, wanted, guard.data(), onDecoded);
    };
}

qint64 DesignPhotoCache::bytesHeld() const
{
    QMutexLocker lock(&m_mutex);
    return m_bytes;
}

void DesignPhotoCache::clear()
{
    QMutexLocker lock(&m_mutex);
    // Decodes already running are not stopped and store their copies afterwards.
    m_entries.clear();
    m_bytes = 0;
}

} // namespace page_designs
