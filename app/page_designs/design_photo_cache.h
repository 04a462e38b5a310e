// The scaled copies of the photos that designed pages draw, shared by every page that is
// shown (the designer's canvas, the book reader, thumbnails). A copy is kept per photo file,
// its modification time and a size bucket, so a file rewritten on disk is decoded again and
// a page drawn at a similar size reuses the copy. Decodes go through the program's one
// guarded photo decode. Safe to use from any thread.
#pragma once

#include "page_designs/designed_page_renderer.h"

#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QMutex>
#include <QSet>
#include <QSize>
#include <QString>

#include <functional>
#include <optional>

class QObject;

namespace page_designs {

class DesignPhotoCache {
public:
    // The scaled copies kept at once, in bytes of pixels; the least recently drawn go first.
    static constexpr qint64 kDefaultBudget = qint64(256) * 1024 * 1024;
    // No copy is decoded larger than this on either side.
    static constexpr int kLargestBucket = 4096;

    explicit DesignPhotoCache(qint64 budgetBytes = kDefaultBudget) : m_budget(budgetBytes) {}
    static DesignPhotoCache &shared();

    // The side of the square that a copy for the wanted size covers: the smallest of the
    // steps 64, 96, 128, 192, 256, ... that is at least the wanted size's longer side
    // (kLargestBucket at most).
    static int sizeBucket(const QSize &wanted);

    // The photo at path scaled to cover the wanted size, decoded now on a miss (blocking).
    // A file that is missing or does not decode gives a null image; a photo the decode guard
    // refuses gives its placeholder picture.
    QImage picture(const QString &path, const QSize &wanted);
    // As picture, but never waits for a decode: on a miss the decode starts on a worker
    // thread, and the answer is the last picture of that path that is still kept (another
    // size or an older version of the file), or a null image. onDecoded runs on the UI thread
    // when the decode has finished and receiver still exists (then draw again).
    QImage pictureWithoutWaiting(const QString &path, const QSize &wanted, QObject *receiver,
                                 std::function<void()> onDecoded);

    // Providers for the renderer: one that decodes on a miss, and one that does not wait.
    DesignPhotoProvider provider();
    DesignPhotoProvider providerWithoutWaiting(QObject *receiver, std::function<void()> onDecoded);

    qint64 bytesHeld() const;
    void clear();

private:
    struct Key {
        QString path;
        qint64 modified = 0;
        int bucket = 0;
        bool operator==(const Key &other) const = default;
    };
    friend size_t qHash(const Key &key, size_t seed) { return qHashMulti(seed, key.path, key.modified, key.bucket); }
    struct Entry {
        QImage image;
        quint64 lastUse = 0;
    };

    static std::optional<Key> keyFor(const QString &path, const QSize &wanted);
    static QImage decode(const Key &key);
    // Under the lock.
    std::optional<QImage> lookUp(const Key &key);
    QImage lastPictureOf(const QString &path);
    void store(const Key &key, const QImage &image);

    qint64 m_budget;
    mutable QMutex m_mutex;
    QHash<Key, Entry> m_entries;
    QSet<Key> m_decoding;
    quint64 m_uses = 0;
    qint64 m_bytes = 0;
};

} // namespace page_designs
