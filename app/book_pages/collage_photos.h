#pragma once

#include <QHash>
#include <QImage>
#include <QMutex>
#include <QSize>
#include <QString>
#include <QStringList>

// The decoded photos that collage pages draw. A painter asks photo() and never waits: a
// photo not decoded yet is Loading, and the widget that drew it has decode() run on a worker
// thread and repaints when it is done. Safe to use from any thread.
struct CollagePhoto {
    enum class State { Loading, Ready, Broken };
    State state = State::Loading;
    QImage image;    // the decoded photo, scaled down to at most kMaximumEdge on its long side
    QSize pixelSize; // the file's own size
};

class CollagePhotos {
public:
    // No photo on a page is drawn larger than a full-screen page; decodes are bounded to it
    // (through the program's one guarded photo decode).
    static constexpr int kMaximumEdge = 2048;

    // The decoded photos kept at once, in bytes of pixels; the least recently drawn go first
    // (and are decoded again when a page needs them).
    static constexpr qint64 kDefaultBudget = qint64(320) * 1024 * 1024;

    explicit CollagePhotos(qint64 budgetBytes = kDefaultBudget) : m_budget(budgetBytes) {}
    static CollagePhotos &shared();

    // The decoded photo, or Loading when it has not been decoded. With a drawn size the image
    // is the photo scaled to that size, made once per path and size and kept for the next paint.
    CollagePhoto photo(const QString &path, const QSize &drawnSize = {}) const;
    // Decodes what is missing (blocking: a worker thread's work).
    void decode(const QStringList &paths);
    QStringList missing(const QStringList &paths) const;
    qint64 bytesHeld() const;
    void clear();

private:
    struct Entry {
        CollagePhoto photo;
        QImage scaled;
        quint64 lastUse = 0;
        qint64 bytes() const { return photo.image.sizeInBytes() + scaled.sizeInBytes(); }
    };
    static CollagePhoto decodeFile(const QString &path);
    // Drops the least recently used photos but keep, under the lock, until the photos fit the budget.
    void trim(const QString &keep) const;

    qint64 m_budget;
    mutable QMutex m_mutex;
    mutable QHash<QString, Entry> m_entries;
    mutable quint64 m_uses = 0;
    mutable qint64 m_bytes = 0;
};
