#include "book_pages/collage_photos.h"

#include <QImageReader>
#include <QMutexLocker>

CollagePhotos &CollagePhotos::shared()
{
    static CollagePhotos photos;
    return photos;
}

CollagePhoto CollagePhotos::decodeFile(const QString &path)
{
    CollagePhoto out;
    out.state = CollagePhoto::State::Broken;
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize declared = reader.size();
    if (!declared.isValid() || declared.isEmpty() || qint64(declared.width()) * declared.height() > kMaximumPixels)
        return out;
    QSize target = declared;
    if (std::max(declared.width(), declared.height()) > kMaximumEdge)
        target = declared.scaled(kMaximumEdge, kMaximumEdge, Qt::KeepAspectRatio);
    if (target != declared && reader.supportsOption(QImageIOHandler::ScaledSize))
        reader.setScaledSize(target);
    QImage image = reader.read();
    if (image.isNull())
        return out;
    if (std::max(image.width(), image.height()) > kMaximumEdge)
        image = image.scaled(kMaximumEdge, kMaximumEdge, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    out.state = CollagePhoto::State::Ready;
    // The size after the orientation tag, as the decoded photo shows it.
    out.pixelSize = reader.transformation().testFlag(QImageIOHandler::TransformationRotate90)
                        ? declared.transposed()
                        : declared;
    out.image = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                               : QImage::Format_RGB32);
    return out;
}

CollagePhoto CollagePhotos::photo(const QString &path, const QSize &drawnSize) const
{
    CollagePhoto found;
    {
        QMutexLocker lock(&m_mutex);
        const auto it = m_entries.constFind(path);
        if (it == m_entries.constEnd())
            return {};
        if (!drawnSize.isValid() || drawnSize.isEmpty() || it->photo.state != CollagePhoto::State::Ready)
            return it->photo;
        if (it->scaled.size() == drawnSize) {
            found = it->photo;
            found.image = it->scaled;
            return found;
        }
        found = it->photo;
    }
    // Scaled outside the lock; a photo drawn larger than it was decoded keeps its decode.
    if (drawnSize.width() < found.image.width() || drawnSize.height() < found.image.height())
        found.image = found.image.scaled(drawnSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QMutexLocker lock(&m_mutex);
    const auto it = m_entries.find(path);
    if (it != m_entries.end())
        it->scaled = found.image;
    return found;
}

void CollagePhotos::decode(const QStringList &paths)
{
    for (const QString &path : missing(paths)) {
        CollagePhoto decoded = decodeFile(path);
        QMutexLocker lock(&m_mutex);
        m_entries.insert(path, {std::move(decoded), {}});
    }
}

QStringList CollagePhotos::missing(const QStringList &paths) const
{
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
}
