#include "vision/png_rows.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <vector>

static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "the rows are read in the memory order of little-endian QImage pixels");

namespace vision {

namespace {

// Everything a decode holds lives here, reached through libpng's pointer: an error inside
// libpng jumps back past the decode's own frames, and nothing in them may change meanwhile.
struct PngDecode {
    QIODevice *device = nullptr;
    QString error;
    std::vector<png_byte> row;          // one decoded row, four bytes a pixel
    std::vector<png_byte> whole;        // an interlaced image, read whole
    std::vector<png_bytep> rowPointers; // into whole
    std::vector<std::uint64_t> sums;    // the target row being averaged, four a pixel
    std::vector<int> columnStart;       // the first source column of each target column, and the end
    QImage image;
};

void readBytes(png_structp png, png_bytep data, size_t length)
{
    auto *decode = static_cast<PngDecode *>(png_get_io_ptr(png));
    if (decode->device->read(reinterpret_cast<char *>(data), qint64(length)) != qint64(length))
        png_error(png, "The PNG file ends before its image does.");
}

void failed(png_structp png, png_const_charp message)
{
    auto *decode = static_cast<PngDecode *>(png_get_error_ptr(png));
    decode->error = QString::fromUtf8(message);
    std::longjmp(png_jmpbuf(png), 1);
}

void warned(png_structp, png_const_charp) {}

// Adds one source row (four bytes a pixel, in QImage's ARGB32 memory order) to the sums.
void addRow(PngDecode &decode, const png_byte *row, bool alpha)
{
    const int columns = int(decode.columnStart.size()) - 1;
    for (int column = 0; column < columns; ++column) {
        std::uint64_t *sum = decode.sums.data() + size_t(column) * 4;
        const png_byte *pixel = row + size_t(decode.columnStart[size_t(column)]) * 4;
        const png_byte *end = row + size_t(decode.columnStart[size_t(column) + 1]) * 4;
        for (; pixel < end; pixel += 4) {
            const std::uint32_t weight = alpha ? pixel[3] : 1u;
            sum[0] += pixel[0] * weight;
            sum[1] += pixel[1] * weight;
            sum[2] += pixel[2] * weight;
            sum[3] += pixel[3];
        }
    }
}

// Writes the averaged row of rows source rows as image row y, and clears the sums.
void emitRow(PngDecode &decode, int y, int rows, bool alpha)
{
    auto *out = reinterpret_cast<QRgb *>(decode.image.scanLine(y));
    const int columns = int(decode.columnStart.size()) - 1;
    for (int column = 0; column < columns; ++column) {
        std::uint64_t *sum = decode.sums.data() + size_t(column) * 4;
        const std::uint64_t count = std::uint64_t(decode.columnStart[size_t(column) + 1]
                                                  - decode.columnStart[size_t(column)])
                                    * unsigned(rows);
        const std::uint64_t colourCount = alpha ? count * 255 : count;
        const auto channel = [&](int c) { return int((sum[c] + colourCount / 2) / colourCount); };
        const int a = alpha ? int((sum[3] + count / 2) / count) : 255;
        // The channels are in memory order: blue, green, red, alpha.
        out[column] = qRgba(channel(2), channel(1), channel(0), a);
        std::fill(sum, sum + 4, 0);
    }
}

bool decodeRows(png_structp png, png_infop info, PngDecode &decode, const QSize &target)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_read_fn(png, &decode, readBytes);
    png_read_info(png, info);
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int depth = 0;
    int colour = 0;
    int interlace = 0;
    png_get_IHDR(png, info, &width, &height, &depth, &colour, &interlace, nullptr, nullptr);
    const bool transparency = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    const bool alpha = (colour & PNG_COLOR_MASK_ALPHA) || transparency;
    if (colour == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(png);
    if (colour == PNG_COLOR_TYPE_GRAY && depth < 8)
        png_set_expand_gray_1_2_4_to_8(png);
    if (transparency)
        png_set_tRNS_to_alpha(png);
    if (depth == 16)
        png_set_strip_16(png);
    if (colour == PNG_COLOR_TYPE_GRAY || colour == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(png);
    // QImage's 32-bit formats hold 0xAARRGGBB words: blue, green, red, alpha in memory.
    png_set_bgr(png);
    if (!alpha)
        png_set_filler(png, 0xff, PNG_FILLER_AFTER);
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != size_t(width) * 4)
        png_error(png, "The PNG file's rows are not of the size its header gives.");

    const int outWidth = std::clamp(target.width(), 1, int(width));
    const int outHeight = std::clamp(target.height(), 1, int(height));
    decode.image = QImage(outWidth, outHeight, alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    if (decode.image.isNull())
        png_error(png, "There is not enough memory to decode the PNG file.");
    decode.sums.assign(size_t(outWidth) * 4, 0);
    decode.columnStart.resize(size_t(outWidth) + 1);
    for (int column = 0; column <= outWidth; ++column)
        decode.columnStart[size_t(column)] = int(std::uint64_t(column) * width / unsigned(outWidth));

    const auto sourceRow = [&](png_uint_32 y) -> const png_byte * {
        if (passes > 1)
            return decode.rowPointers[y];
        png_read_row(png, decode.row.data(), nullptr);
        return decode.row.data();
    };
    if (passes > 1) {
        decode.whole.resize(size_t(width) * 4 * height);
        decode.rowPointers.resize(height);
        for (png_uint_32 y = 0; y < height; ++y)
            decode.rowPointers[y] = decode.whole.data() + size_t(y) * width * 4;
        png_read_image(png, decode.rowPointers.data());
    } else {
        decode.row.resize(size_t(width) * 4);
    }
    png_uint_32 y = 0;
    for (int outY = 0; outY < outHeight; ++outY) {
        const png_uint_32 end = png_uint_32(std::uint64_t(outY + 1) * height / unsigned(outHeight));
        const int rows = int(end - y);
        for (; y < end; ++y)
            addRow(decode, sourceRow(y), alpha);
        emitRow(decode, outY, rows, alpha);
    }
    return true;
}

} // namespace

QImage decodePngRows(QIODevice &device, const QSize &target, QString *error)
{
    PngDecode decode;
    decode.device = &device;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &decode, failed, warned);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        png_destroy_read_struct(png ? &png : nullptr, nullptr, nullptr);
        if (error)
            *error = QStringLiteral("The PNG decoder could not start.");
        return {};
    }
    const bool decoded = decodeRows(png, info, decode, target);
    png_destroy_read_struct(&png, &info, nullptr);
    if (!decoded) {
        if (error)
            *error = decode.error.isEmpty() ? QStringLiteral("The PNG file could not be decoded.") : decode.error;
        return {};
    }
    return std::move(decode.image);
}

bool pngIsInterlaced(QIODevice &device)
{
    // The signature (8 bytes), then IHDR: length, type, width, height, depth, colour type,
    // compression, filter, interlace method.
    const QByteArray header = device.peek(29);
    return header.size() == 29 && header.mid(12, 4) == "IHDR" && header.at(28) != 0;
}

} // namespace vision
