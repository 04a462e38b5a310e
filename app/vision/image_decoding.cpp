#include "vision/image_decoding.h"

#include "vision/jpeg_rows.h"
#include "vision/large_image_decoder.h"
#include "vision/png_rows.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QLibrary>
#include <QTransform>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>

#if defined(Q_OS_UNIX)
#include <dlfcn.h>
#endif

namespace vision {

namespace {

quint32 bigEndian32(const char *bytes)
{
    return (quint32(uchar(bytes[0])) << 24) | (quint32(uchar(bytes[1])) << 16) | (quint32(uchar(bytes[2])) << 8)
           | quint32(uchar(bytes[3]));
}

// Walks the chunk headers of a PNG file: no chunk may claim more bytes than the file has.
std::optional<QString> pngChunkRefusal(QIODevice &device)
{
    const qint64 size = device.size();
    qint64 at = 8; // after the signature
    while (at + 8 <= size) {
        if (!device.seek(at))
            return std::nullopt;
        char header[8];
        if (device.read(header, 8) != 8)
            return std::nullopt;
        const qint64 length = bigEndian32(header);
        // A file cut short (an interrupted copy) still decodes as far as it goes; a length
        // beyond the whole file is no image.
        if (length > size)
            return QStringLiteral("The PNG file is damaged: a part of it claims %1 bytes that the file does not hold.")
                .arg(length);
        if (std::memcmp(header + 4, "IEND", 4) == 0)
            break;
        at += 12 + length;
    }
    return std::nullopt;
}

thread_local DecodeReuseScope *t_reuse = nullptr;
std::atomic<qint64> g_decodes{0};

// Qt's reader refuses images above its allocation limit (128 MB of pixels by default, a
// photo of about 33 megapixels); such photos go through OpenCV's decoders, which apply
// the EXIF orientation too. The caller has checked them against the pixel ceiling.
bool aboveReaderLimit(const QSize &size)
{
    const qint64 limit = qint64(QImageReader::allocationLimit()) * 1024 * 1024;
    return size.isValid() && limit > 0 && qint64(size.width()) * size.height() * 4 > limit;
}

// The folders where the large-image decoder module may be: beside the library (or program)
// that holds this code, then the build's own data folder (for programs linked without it).
QStringList largeDecoderFolders()
{
    QStringList folders;
#if defined(Q_OS_UNIX)
    Dl_info info{};
    if (dladdr(reinterpret_cast<void *>(&largeDecoderFolders), &info) && info.dli_fname)
        folders.append(QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath());
#endif
#ifdef KV_LARGE_IMAGE_DECODER_DIR
    folders.append(QStringLiteral(KV_LARGE_IMAGE_DECODER_DIR));
#endif
    return folders;
}

// The module's decoder, loaded on first use (and kept), or nullptr with the reason.
KvDecodeLargeImage largeDecoder(QString *reason)
{
    static std::once_flag once;
    static KvDecodeLargeImage decoder = nullptr;
    static QString failure;
    std::call_once(once, [] {
        QStringList tried;
        for (const QString &folder : largeDecoderFolders()) {
            QLibrary module(QDir(folder).filePath(QString::fromLatin1(kLargeImageDecoderModule)));
            module.setLoadHints(QLibrary::PreventUnloadHint);
            if (module.load()) {
                decoder = reinterpret_cast<KvDecodeLargeImage>(module.resolve(kDecodeLargeImageSymbol));
                if (decoder)
                    return;
            }
            tried.append(module.errorString());
        }
        failure = QStringLiteral("The decoder of large images could not be loaded: %1")
                      .arg(tried.isEmpty() ? QStringLiteral("it was not found") : tried.join(QStringLiteral("; ")));
    });
    if (!decoder && reason)
        *reason = failure;
    return decoder;
}

QImage decodeLarge(const QByteArray &encodedImage, QString *error, int reduction = 1)
{
    QString reason;
    const KvDecodeLargeImage decode = largeDecoder(&reason);
    if (!decode) {
        if (error)
            *error = reason;
        return {};
    }
    QImage image;
    if (!decode(&encodedImage, reduction, &image, &reason)) {
        if (error)
            *error = reason;
        return {};
    }
    return image;
}

bool isPng(QIODevice &device)
{
    return device.peek(8) == QByteArray("\x89PNG\r\n\x1a\n", 8);
}

QString tooManyPixels(const QSize &size)
{
    return QStringLiteral("The image has %1 x %2 pixels, more than this program decodes.")
        .arg(size.width())
        .arg(size.height());
}

// The orientation Qt's reader found in the file's metadata, applied as the reader does.
QImage transformed(QImage image, QImageIOHandler::Transformations transformation)
{
    if (transformation == QImageIOHandler::TransformationNone)
        return image;
    if (transformation == QImageIOHandler::TransformationRotate270)
        return image.transformed(QTransform().rotate(270));
    image = image.mirrored(transformation & QImageIOHandler::TransformationMirror,
                           transformation & QImageIOHandler::TransformationFlip);
    if (transformation & QImageIOHandler::TransformationRotate90)
        image = image.transformed(QTransform().rotate(90));
    return image;
}

// A large PNG read row by row at size (as stored), turned upright as the reader would.
QImage decodePngUpright(QIODevice &device, const QSize &size, QString *error)
{
    const qint64 start = device.pos();
    QImageIOHandler::Transformations transformation = QImageIOHandler::TransformationNone;
    {
        QImageReader reader(&device);
        reader.setAutoTransform(true);
        transformation = reader.transformation();
    }
    device.seek(start);
    const QImage image = decodePngRows(device, size, error);
    return image.isNull() ? image : transformed(image, transformation);
}

// RGB32 without a second copy of a large image: a premultiplied one is unpremultiplied
// where it stands, one row after another (Qt's own conversion would spread it over the
// thread pool and wait for it); other formats are converted.
void toRgb32InPlace(QImage &image)
{
    if (image.format() == QImage::Format_RGB32)
        return;
    if (image.format() != QImage::Format_ARGB32_Premultiplied && image.format() != QImage::Format_ARGB32) {
        image = image.convertToFormat(QImage::Format_RGB32);
        return;
    }
    const bool premultiplied = image.format() == QImage::Format_ARGB32_Premultiplied;
    for (int y = 0; y < image.height(); ++y) {
        auto *row = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            row[x] = (premultiplied ? qUnpremultiply(row[x]) : row[x]) | 0xff000000u;
    }
    image.reinterpretAsFormat(QImage::Format_RGB32);
}

QImage decodeOnce(const QByteArray &encodedImage, QString *error, QSize *grid)
{
    ++g_decodes;
    QBuffer buffer;
    buffer.setData(encodedImage);
    buffer.open(QIODevice::ReadOnly);
    if (const std::optional<QString> refusal = decodeRefusal(buffer)) {
        if (error)
            *error = *refusal;
        return {};
    }
    QSize size;
    {
        const QImageReader header(&buffer);
        size = header.size();
    }
    buffer.seek(0);
    if (aboveReaderLimit(size)) {
        // Through the large-image paths, inside their own share of the budget: a photo
        // whose whole image would pass the oriented ceiling is read scaled down to it (a
        // PNG row by row, a JPEG at a fraction of each side), never whole first.
        QSize bound;
        if (decodedBytes(size) > kMaximumOrientedBytes) {
            const double factor = std::sqrt(double(kMaximumOrientedBytes) / double(decodedBytes(size)));
            const int edge = std::max(1, int(std::max(size.width(), size.height()) * factor));
            bound = QSize(edge, edge);
        }
        const DecodePlan plan = planDecode(buffer, bound);
        QImage image = decodePhoto(buffer, bound, error);
        if (image.isNull())
            return {};
        toRgb32InPlace(image);
        if (grid)
            *grid = plan.uprightSize.isValid() ? plan.uprightSize : image.size();
        return image;
    }
    QImageReader reader(&buffer);
    const DecodeBudget::Hold hold(DecodeBudget::shared(), decodedBytes(size));
    reader.setAutoTransform(true);
    QImage image;
    if (reader.format() == "jpeg") {
        const QImageIOHandler::Transformations transformation = reader.transformation();
        if (std::optional<QImage> direct = decodeJpegDirect(encodedImage))
            image = transformed(std::move(*direct), transformation);
    }
    if (image.isNull()) {
        // A reader of its own: the one above has read the headers already.
        buffer.seek(0);
        QImageReader whole(&buffer);
        whole.setAutoTransform(true);
        image = whole.read();
        if (image.isNull()) {
            if (error)
                *error = whole.errorString();
            return {};
        }
    }
    image.convertTo(QImage::Format_RGB32); // JPEG's own format: nothing to do
    if (grid)
        *grid = image.size();
    return image;
}

// A whole JPEG read straight into its image by libjpeg, upright: nothing when that decoder
// does not take it (the device is then where it was).
std::optional<QImage> decodeJpegWhole(QIODevice &device, QImageIOHandler::Transformations transformation)
{
    const qint64 start = device.pos();
    auto *buffer = qobject_cast<QBuffer *>(&device);
    const QByteArray bytes = buffer && start == 0 ? buffer->data() : device.readAll();
    std::optional<QImage> image = decodeJpegDirect(bytes);
    if (!image) {
        device.seek(start);
        return std::nullopt;
    }
    return transformed(std::move(*image), transformation);
}

} // namespace

struct DecodeBudget::State {
    mutable std::mutex mutex;
    std::condition_variable released;
    qint64 held = 0;
};

DecodeBudget::DecodeBudget(qint64 bytes) : m_state(std::make_shared<State>()), m_limit(bytes) {}

DecodeBudget &DecodeBudget::shared()
{
    // About four photos of 60 megapixels at once; a photo at the ceiling runs alone.
    static DecodeBudget budget(qint64(1) << 30);
    return budget;
}

qint64 DecodeBudget::held() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->held;
}

DecodeBudget::Hold::Hold(DecodeBudget &budget, qint64 bytes) : m_budget(budget), m_bytes(std::max<qint64>(0, bytes))
{
    State &state = *m_budget.m_state;
    std::unique_lock lock(state.mutex);
    state.released.wait(lock, [&] { return state.held == 0 || state.held + m_bytes <= m_budget.m_limit; });
    state.held += m_bytes;
}

DecodeBudget::Hold::~Hold()
{
    State &state = *m_budget.m_state;
    {
        std::lock_guard lock(state.mutex);
        state.held -= m_bytes;
    }
    state.released.notify_all();
}

qint64 decodedBytes(const QSize &size)
{
    return size.isValid() ? qint64(size.width()) * size.height() * 4 : 0;
}

qint64 decodesSoFar()
{
    return g_decodes.load();
}

DecodeReuseScope::DecodeReuseScope() : m_outer(t_reuse)
{
    t_reuse = this;
}

DecodeReuseScope::~DecodeReuseScope()
{
    t_reuse = m_outer;
}

std::optional<QString> decodeRefusal(QIODevice &device)
{
    const qint64 start = device.pos();
    std::optional<QString> refusal;
    const QByteArray signature = device.peek(8);
    if (signature == QByteArray("\x89PNG\r\n\x1a\n", 8))
        refusal = pngChunkRefusal(device);
    device.seek(start);
    if (!refusal) {
        QImageReader reader(&device);
        const QSize size = reader.size();
        if (size.isValid() && qint64(size.width()) * size.height() > kMaximumDecodePixels)
            refusal = tooManyPixels(size);
        device.seek(start);
    }
    return refusal;
}

QImage decodeOriented(const QByteArray &encodedImage, QString *error, QSize *grid)
{
    DecodeReuseScope *reuse = t_reuse;
    if (!reuse)
        return decodeOnce(encodedImage, error, grid);
    const bool same = !reuse->m_bytes.isNull() && reuse->m_bytes.constData() == encodedImage.constData()
                      && reuse->m_bytes.size() == encodedImage.size();
    if (!same) {
        reuse->m_bytes = encodedImage;
        reuse->m_error.clear();
        reuse->m_image = QImage(); // the last photo's pixels go before the next one's come
        reuse->m_grid = QSize();
        reuse->m_image = decodeOnce(encodedImage, &reuse->m_error, &reuse->m_grid);
        ++reuse->m_decodes;
    }
    if (reuse->m_image.isNull() && error)
        *error = reuse->m_error;
    if (grid)
        *grid = reuse->m_grid;
    return reuse->m_image;
}

QTransform gridToImage(const QSize &grid, const QSize &image)
{
    if (!grid.isValid() || grid.isEmpty() || grid == image)
        return {};
    return QTransform::fromScale(double(image.width()) / grid.width(), double(image.height()) / grid.height());
}

DecodePlan planDecode(QIODevice &device, const QSize &bound, Qt::AspectRatioMode mode)
{
    DecodePlan plan;
    const qint64 start = device.pos();
    if (isPng(device)) {
        plan.refusal = pngChunkRefusal(device);
        device.seek(start);
        if (plan.refusal)
            return plan;
    }
    bool turned = false;
    bool jpeg = false;
    bool scaledRead = false;
    {
        QImageReader reader(&device);
        reader.setAutoTransform(true);
        plan.size = reader.size();
        plan.transformation = reader.transformation();
        turned = plan.transformation & QImageIOHandler::TransformationRotate90;
        jpeg = reader.format() == "jpeg" || reader.format() == "jpg";
        plan.jpeg = jpeg;
        scaledRead = reader.supportsOption(QImageIOHandler::ScaledSize);
    }
    device.seek(start);
    // The same ceiling as decodeRefusal, from the one reader of the headers.
    if (plan.size.isValid() && qint64(plan.size.width()) * plan.size.height() > kMaximumDecodePixels) {
        plan.refusal = tooManyPixels(plan.size);
        return plan;
    }
    plan.readSize = plan.size;
    if (!plan.size.isValid() || plan.size.isEmpty())
        return plan; // the decoder finds out; its image is fitted to bound afterwards
    const QSize upright = turned ? plan.size.transposed() : plan.size;
    plan.uprightSize = upright;
    QSize shown = upright;
    if (bound.isValid() && !bound.isEmpty()) {
        const QSize scaled = upright.scaled(bound, mode);
        if (scaled.width() < upright.width() && scaled.height() < upright.height())
            shown = scaled.expandedTo(QSize(1, 1));
    }
    if (decodedBytes(shown) > kMaximumDecodeHoldBytes) {
        const double factor = std::sqrt(double(kMaximumDecodeHoldBytes) / double(decodedBytes(shown)));
        shown = QSize(std::max(1, int(shown.width() * factor)), std::max(1, int(shown.height() * factor)));
    }
    QSize stored = turned ? shown.transposed() : shown;
    plan.large = aboveReaderLimit(plan.size);
    if (!plan.large) {
        plan.readSize = stored;
        // Formats without a scaled read (PNG) decode every pixel first.
        plan.heldBytes = (scaledRead || stored == plan.size ? 0 : decodedBytes(plan.size)) + decodedBytes(stored);
        plan.shownSize = shown;
        return plan;
    }
    // The large-image decoder reads a JPEG at 1/2, 1/4 or 1/8 of each side; its pixels are
    // then copied once into the image handed back.
    const auto reducedBy = [&](int reduction) {
        return QSize((plan.size.width() + reduction - 1) / reduction, (plan.size.height() + reduction - 1) / reduction);
    };
    const auto heldAt = [&](const QSize &read) {
        const bool rescaled = read.width() > stored.width() || read.height() > stored.height();
        return qint64(read.width()) * read.height() * 3 + decodedBytes(read) + (rescaled ? decodedBytes(stored) : 0);
    };
    if (isPng(device)) {
        // Read row by row, each block of rows averaged into one row of the image handed
        // back: the decode holds that image, a row of the file and a row of sums. An
        // interlaced file is read whole first.
        plan.pngRows = true;
        plan.readSize = stored;
        plan.heldBytes = decodedBytes(stored) + qint64(plan.size.width()) * 4 + qint64(stored.width()) * 32;
        if (pngIsInterlaced(device)) {
            plan.heldBytes += decodedBytes(plan.size);
            if (plan.heldBytes > kMaximumDecodeHoldBytes)
                plan.refusal = tooManyPixels(plan.size);
        }
    } else if (jpeg) {
        while (plan.reduction < 8 && reducedBy(plan.reduction * 2).width() >= stored.width()
               && reducedBy(plan.reduction * 2).height() >= stored.height())
            plan.reduction *= 2;
        while (plan.reduction < 8 && heldAt(reducedBy(plan.reduction)) > kMaximumDecodeHoldBytes)
            plan.reduction *= 2;
        plan.readSize = reducedBy(plan.reduction);
        if (plan.readSize.width() < stored.width() || plan.readSize.height() < stored.height()) {
            stored = plan.readSize;
            shown = turned ? stored.transposed() : stored;
        }
        plan.heldBytes = heldAt(plan.readSize);
    } else {
        // Other kinds are decoded whole by OpenCV.
        plan.heldBytes = heldAt(plan.size);
    }
    plan.shownSize = shown;
    return plan;
}

QImage decodePhoto(QIODevice &device, const QSize &bound, QString *error, Qt::AspectRatioMode mode)
{
    const DecodePlan plan = planDecode(device, bound, mode);
    if (plan.refusal) {
        if (error)
            *error = *plan.refusal;
        return {};
    }
    const DecodeBudget::Hold hold(DecodeBudget::shared(), plan.heldBytes);
    QImage image;
    if (plan.pngRows) {
        image = decodePngUpright(device, plan.readSize, error);
        if (image.isNull())
            return {};
    } else if (plan.large) {
        image = decodeLarge(device.readAll(), error, plan.reduction);
        if (image.isNull())
            return {};
    } else {
        // A JPEG read whole skips Qt's reader, which expands each row from three bytes a
        // pixel to four after libjpeg has written it.
        if (plan.jpeg && plan.readSize == plan.size)
            if (std::optional<QImage> direct = decodeJpegWhole(device, plan.transformation))
                image = std::move(*direct);
        if (image.isNull()) {
            QImageReader reader(&device);
            reader.setAutoTransform(true);
            if (plan.readSize.isValid() && plan.readSize != plan.size)
                reader.setScaledSize(plan.readSize);
            image = reader.read();
            if (image.isNull()) {
                if (error)
                    *error = reader.errorString();
                return {};
            }
        }
    }
    QSize shown = plan.shownSize;
    if (!shown.isValid() && bound.isValid() && !bound.isEmpty()) {
        const QSize scaled = image.size().scaled(bound, mode);
        if (scaled.width() < image.width() && scaled.height() < image.height())
            shown = scaled;
    }
    if (shown.isValid() && (image.width() > shown.width() || image.height() > shown.height()))
        image = image.scaled(shown, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

QImage decodePhotoFile(const QString &path, const QSize &bound, QString *error, Qt::AspectRatioMode mode)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
        return {};
    }
    return decodePhoto(file, bound, error, mode);
}

QImage decodePhotoBytes(const QByteArray &encodedImage, const QSize &bound, QString *error, Qt::AspectRatioMode mode)
{
    QBuffer buffer;
    buffer.setData(encodedImage);
    buffer.open(QIODevice::ReadOnly);
    return decodePhoto(buffer, bound, error, mode);
}

} // namespace vision
