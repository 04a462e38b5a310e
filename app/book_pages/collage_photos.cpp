/*
 * Keeps decoded photos in memory by path, within a byte budget. photo() looks a path up and, given
 * a drawn size, also stores a scaled copy; decode() asks missing() which paths have no entry,
 * reads those files through decodeFile() and stores each outcome, failures included. Both finish a
 * store with trim(), which needs the mutex already held. The table, use counter and byte total
 * share that mutex, which is released while pixels are decoded or scaled.
 */
#include "book_pages/collage_photos.h"

#include "vision/image_decoding.h"

#include <QFile>
#include <QMutexLocker>

CollagePhotos &CollagePhotos::shared()
{
    static CollagePhotos photos;
    return photos;
}

CollagePhoto CollagePhotos::decodeFile(const QString &path)
{
    CollagePhoto out;
    // Broken from the start, so each early return below reports a failure.
    out.state = CollagePhoto::State::Broken;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return out;
    // The photo's upright size from its headers, then the one guarded decode, bounded.
    const vision::DecodePlan plan = vision::planDecode(file);
    if (plan.refusal || !plan.shownSize.isValid() || plan.shownSize.isEmpty())
        return out;
    const QImage image = vision::decodePhoto(file, QSize(kMaximumEdge, kMaximumEdge));
    if (image.isNull())
        return out;
    out.state = CollagePhoto::State::Ready;
    // The upright size from the headers; the decoded image may be smaller.
    out.pixelSize = plan.shownSize;
    out.image = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                              : QImage::Format_RGB32);
    return out;
}

CollagePhoto CollagePhotos::photo(const QString &path, const QSize &drawnSize) const
{
    CollagePhoto found;
    {
        QMutexLocker lock(&m_mutex);
        const auto it = m_entries.find(path);
        if (it == m_entries.end())
            return {};
        it->lastUse = ++m_uses;
        if (!drawnSize.isValid() || drawnSize.isEmpty() || it->photo.state != CollagePhoto::State::Ready)
            return it->photo;
        found = it->photo;
        // One scaled copy is kept per photo, so asking for another size replaces it.
        if (it->scaled.size() == drawnSize) {
            found.image = it->scaled;
            return found;
        }
    }
    // Scaled outside the lock; a photo drawn larger than it was decoded keeps its decode.
    if (drawnSize.width() < found.image.width() || drawnSize.height() < found.image.height())
        found.image = found.image.scaled(drawnSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    else
        return found;
    QMutexLocker lock(&m_mutex);
    // Looked up again: clear() or trim() on another thread may have removed the entry while the
    // lock was released.
    const auto it = m_entries.find(path);
    if (it != m_entries.end()) {
        // Taken off before the change and added back after, so m_bytes stays the sum over all
        // entries.
        m_bytes -= it->bytes();
        it->scaled = found.image;
        m_bytes += it->bytes();
        trim(path);
    }
    return found;
}

void CollagePhotos::trim(const QString &keep) const
{
    // A lone photo stays even when it exceeds the budget by itself.
    while (m_bytes > m_budget && m_entries.size() > 1) {
        auto oldest = m_entries.end();
        for (auto it = m_entries.begin(); it != m_entries.end(); ++it)
            if (it.key() != keep && (oldest == m_entries.end() || it->lastUse < oldest->lastUse))
                oldest = it;
        if (oldest == m_entries.end())
            return;
        m_bytes -= oldest->bytes();
        m_entries.erase(oldest);
    }
}

qint64 CollagePhotos::bytesHeld() const
{
    QMutexLocker lock(&m_mutex);
    return m_bytes;
}

void CollagePhotos::decode(const QStringList &paths)
{
    for (const QString &path : missing(paths)) {
        CollagePhoto decoded = decodeFile(path);
        // Locked only after decoding, so painters don't wait for the file. Another thread may have
        // stored the same path meanwhile, hence the subtraction of the old entry's bytes.
        QMutexLocker lock(&m_mutex);
        if (const auto old = m_entries.constFind(path); old != m_entries.constEnd())
            m_bytes -= old->bytes();
        Entry entry{std::move(decoded), {}, ++m_uses};
        m_bytes += entry.bytes();
        m_entries.insert(path, std::move(entry));
        trim(path);
    }
}

QStringList CollagePhotos::missing(const QStringList &paths) const
{
    // Broken photos have entries too, so a failed file is not tried again until its entry is
    // dropped.
    QMutexLocker lock(&m_mutex);
    QStringList out;
    for (const QString &path : paths)
        if (!m_entries.contains(path) && !out.contains(path))
            out.append(path);
    return out;
}

void CollagePhotos::clear()
{
    QMutexLocker lock(&m_mutex);
    m_entries.clear();
    m_bytes = 0;
}
