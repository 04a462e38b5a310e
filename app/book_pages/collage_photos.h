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

    static CollagePhotos &shared();

    // The decoded photo, or Loading when it has not been decoded. With a drawn size the image
    // is the photo scaled to that size, made once per path and size and kept for the next paint.
    CollagePhoto photo(const QString &path, const QSize &drawnSize = {}) const;
    // Decodes what is missing (blocking: a worker thread's work).
    void decode(const QStringList &paths);
    QStringList missing(const QStringList &paths) const;
    void clear();

private:
    struct Entry {
        CollagePhoto photo;
        QImage scaled;
    };
    static CollagePhoto decodeFile(const QString &path);

    mutable QMutex m_mutex;
    mutable QHash<QString, Entry> m_entries;
};
