#include "vision/image_decoding.h"

#include "vision/large_image_decoder.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QLibrary>

#include <atomic>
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

QImage decodeLarge(const QByteArray &encodedImage, QString *error)
{
    QString reason;
    const KvDecodeLargeImage decode = largeDecoder(&reason);
    if (!decode) {
        if (error)
            *error = reason;
        return {};
    }
    QImage image;
    if (!decode(&encodedImage, &image, &reason)) {
        if (error)
            *error = reason;
        return {};
    }
    return image;
}

QImage decodeOnce(const QByteArray &encodedImage, QString *error)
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
    QImageReader reader(&buffer);
    const DecodeBudget::Hold hold(DecodeBudget::shared(), decodedBytes(reader.size()));
    if (aboveReaderLimit(reader.size()))
        return decodeLarge(encodedImage, error);
    reader.setAutoTransform(true);
    const QImage image = reader.read();
    if (image.isNull()) {
        if (error)
            *error = reader.errorString();
        return {};
    }
    return image.convertToFormat(QImage::Format_RGB32); // JPEG's own format: no copy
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
            refusal = QStringLiteral("The image has %1 x %2 pixels, more than this program decodes.")
                          .arg(size.width())
                          .arg(size.height());
        device.seek(start);
    }
    return refusal;
}

QImage decodeOriented(const QByteArray &encodedImage, QString *error)
{
    DecodeReuseScope *reuse = t_reuse;
    if (!reuse)
        return decodeOnce(encodedImage, error);
    const bool same = !reuse->m_bytes.isNull() && reuse->m_bytes.constData() == encodedImage.constData()
                      && reuse->m_bytes.size() == encodedImage.size();
    if (!same) {
        reuse->m_bytes = encodedImage;
        reuse->m_error.clear();
        reuse->m_image = decodeOnce(encodedImage, &reuse->m_error);
        ++reuse->m_decodes;
    }
    if (reuse->m_image.isNull() && error)
        *error = reuse->m_error;
    return reuse->m_image;
}

} // namespace vision
