#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QImage>
#include <QImageIOHandler>
#include <QString>
#include <QTransform>

#include <memory>
#include <optional>

namespace vision {

// Decodes encoded image bytes (first frame) with their EXIF orientation applied, as RGB32.
// A null image when the bytes do not decode, with the decoder's reason in *error when
// given. Photos larger than Qt's image reader allocates (about 33 megapixels) are decoded
// whole all the same up to kMaximumOrientedBytes; a larger one comes back reduced to fit
// it, read scaled as it is decoded, never whole. *grid, when given, gets the photo's whole
// upright size: the pixel grid in which the face detector reports its boxes and mesh (the
// image's own size unless it was reduced).
QImage decodeOriented(const QByteArray &encodedImage, QString *error = nullptr, QSize *grid = nullptr);

// The most bytes of pixels an image of decodeOriented holds: 64 megapixels, far more than a
// face or the visual index needs, and a photo past it a quarter of what it would take whole.
inline constexpr qint64 kMaximumOrientedBytes = qint64(256) * 1024 * 1024;

// The scale from a photo's whole upright grid to the image decoded of it (1 and 1 when
// whole): a point of the grid times it is the same point in the image.
QTransform gridToImage(const QSize &grid, const QSize &image);

// Bounds the pixels that decodes hold at once across the program's threads: a decode
// waits while others hold the budget, and one decode alone may always run, whatever its
// size (a single photo up to the ceiling still decodes). Sixteen large photos in a source
// then decode a few at a time instead of all at once.
class DecodeBudget {
public:
    explicit DecodeBudget(qint64 bytes);
    // The program's budget, shared by every photo decode.
    static DecodeBudget &shared();

    // Holds bytes of the budget for its lifetime.
    class Hold {
    public:
        Hold(DecodeBudget &budget, qint64 bytes);
        ~Hold();
        Hold(const Hold &) = delete;
        Hold &operator=(const Hold &) = delete;

    private:
        DecodeBudget &m_budget;
        qint64 m_bytes;
    };

    qint64 held() const;

private:
    struct State;
    std::shared_ptr<State> m_state;
    qint64 m_limit;
};

// The bytes an image of size takes once decoded (four a pixel); 0 for an unknown size.
qint64 decodedBytes(const QSize &size);

// How many images this process has decoded through decodeOriented (a reuse counts none).
qint64 decodesSoFar();

// While one of these lives on a thread, decodeOriented of the same bytes (the same shared
// buffer of a QByteArray) on that thread decodes them once: the detector, the embedding of
// each face and the face thumbnails of one photo share one decoded image. The image is
// released with the scope.
class DecodeReuseScope {
public:
    DecodeReuseScope();
    ~DecodeReuseScope();
    DecodeReuseScope(const DecodeReuseScope &) = delete;
    DecodeReuseScope &operator=(const DecodeReuseScope &) = delete;
    // How many decodes ran inside this scope.
    int decodes() const { return m_decodes; }

private:
    friend QImage decodeOriented(const QByteArray &, QString *, QSize *);
    DecodeReuseScope *m_outer;
    QByteArray m_bytes; // held, so that its buffer cannot be freed and reused meanwhile
    QImage m_image;
    QSize m_grid;
    QString m_error;
    int m_decodes = 0;
};

// No photo of a family archive has more pixels than this; a file that says it has is
// refused before decoding (a decode of every row would hold a worker for a minute).
inline constexpr qint64 kMaximumDecodePixels = qint64(400) * 1000 * 1000;

// Why the image in device must not be decoded, or nothing when it may be: more pixels
// than the ceiling, or a PNG chunk that claims more bytes than the whole file (the PNG
// library would allocate that much first). Reads only headers; the device's position is
// put back.
std::optional<QString> decodeRefusal(QIODevice &device);

// No decode of a photo holds more than about this many bytes at once: a photo whose whole
// decode would is decoded scaled down until it fits.
inline constexpr qint64 kMaximumDecodeHoldBytes = qint64(512) * 1024 * 1024;

// How a photo is decoded, read from its headers alone.
struct DecodePlan {
    std::optional<QString> refusal; // why it is not decoded at all
    QSize size;                     // as stored (before orientation); invalid when unknown
    QSize readSize;                 // what the decoder is asked for, as stored; size when whole
    QSize shownSize;                // the image handed back, upright
    QSize uprightSize;              // the whole photo, upright; invalid when unknown
    bool large = false;             // above Qt's reader limit: the large-image decoder's
    bool pngRows = false;           // a large PNG, read row by row and scaled as it is read
    bool jpeg = false;              // a JPEG file
    QImageIOHandler::Transformations transformation = QImageIOHandler::TransformationNone; // to turn it upright
    int reduction = 1;    // the large-image decoder reads 1/reduction of each side
    qint64 heldBytes = 0; // the most bytes of pixels the decode holds at once
};

// The plan for decoding the image in device so that it need not be larger than bound
// (upright; an invalid bound asks for the whole photo): with Qt::KeepAspectRatio the image
// fits inside bound, with Qt::KeepAspectRatioByExpanding it just covers it. Never scaled up.
// Reads only headers; the device's position is put back.
DecodePlan planDecode(QIODevice &device, const QSize &bound = {}, Qt::AspectRatioMode mode = Qt::KeepAspectRatio);

// The one decode of a user's photo: refused past the ceiling or a damaged header (before
// any pixel is read, with the reason in *error), decoded upright and scaled to bound as
// planDecode says, inside the program's decode budget. A null image when it does not decode.
QImage decodePhoto(QIODevice &device, const QSize &bound = {}, QString *error = nullptr,
                   Qt::AspectRatioMode mode = Qt::KeepAspectRatio);
QImage decodePhotoFile(const QString &path, const QSize &bound = {}, QString *error = nullptr,
                       Qt::AspectRatioMode mode = Qt::KeepAspectRatio);
QImage decodePhotoBytes(const QByteArray &encodedImage, const QSize &bound = {}, QString *error = nullptr,
                        Qt::AspectRatioMode mode = Qt::KeepAspectRatio);

// A bound on the width alone (any height).
inline QSize widthBound(int width)
{
    return QSize(width, 1 << 24);
}

} // namespace vision
