#pragma once

#include <QImage>
#include <QSize>
#include <QString>

// A photo that the decode guard refuses (more pixels than the program decodes, a damaged
// header that would make the decoder allocate without bound) looks the same on every
// screen: a panel-coloured picture with a crossed-out frame, "Photo not shown" and, where
// there is room, the guard's reason. A photo that is missing or simply does not decode is
// not refused: the screen keeps its own empty state for it.
namespace refused_photo {

// The title every refused photo carries.
QString title();
// The sentence a screen shows in its message bar or tool tip for a refused photo.
QString message(const QString &reason);

// The placeholder drawn at size (a default size when it is empty); the reason is written
// under the title when the picture is wide enough to hold it.
QImage placeholder(const QSize &size, const QString &reason = {});

// Decodes the user's photo at path for a screen, scaled to bound as vision::decodePhotoFile
// does. A refused photo gives the placeholder, sized as the photo's shown size would have
// been within bound (a 4:3 picture for a width-only bound), and its reason in *refusal; a
// missing or undecodable file gives a null image and leaves *refusal empty.
QImage decode(const QString &path, const QSize &bound = {}, Qt::AspectRatioMode mode = Qt::KeepAspectRatio,
              QString *refusal = nullptr);

} // namespace refused_photo
