#include "vision/jpeg_rows.h"

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

namespace vision {

namespace {

struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
};

[[noreturn]] void errorExit(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<ErrorManager *>(info->err)->jump, 1);
}

// Warnings (a file cut short, a damaged block) do not stop the decode, as with Qt's reader;
// they are not printed.
void quiet(j_common_ptr) {}

// The decode itself. No object with a destructor lives in this frame: a decoder error jumps
// back to its start. The image belongs to the caller.
bool readInto(jpeg_decompress_struct *info, const QByteArray &bytes, JpegPixels pixels, QImage *image)
{
    if (setjmp(reinterpret_cast<ErrorManager *>(info->err)->jump))
        return false;
    jpeg_create_decompress(info);
    jpeg_mem_src(info, reinterpret_cast<const unsigned char *>(bytes.constData()),
                 static_cast<unsigned long>(bytes.size()));
    if (jpeg_read_header(info, TRUE) != JPEG_HEADER_OK)
        return false;
    QImage::Format format = QImage::Format_Invalid;
    const bool colour = info->num_components == 3
                        && (info->jpeg_color_space == JCS_YCbCr || info->jpeg_color_space == JCS_RGB);
    const bool grey = info->num_components == 1 && info->jpeg_color_space == JCS_GRAYSCALE;
    if (pixels == JpegPixels::Rgb888 && (colour || grey)) {
        info->out_color_space = JCS_RGB;
        format = QImage::Format_RGB888;
    } else if (colour) {
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
        info->out_color_space = JCS_EXT_BGRX; // 0xffRRGGBB in memory order
#else
        info->out_color_space = JCS_EXT_XRGB;
#endif
        format = QImage::Format_RGB32;
    } else if (grey) {
        info->out_color_space = JCS_GRAYSCALE;
        format = QImage::Format_Grayscale8;
    } else {
        return false;
    }
    if (!jpeg_start_decompress(info))
        return false;
    *image = QImage(int(info->output_width), int(info->output_height), format);
    if (image->isNull())
        return false;
    while (info->output_scanline < info->output_height) {
        JSAMPROW row = image->scanLine(int(info->output_scanline));
        if (jpeg_read_scanlines(info, &row, 1) != 1)
            return false;
    }
    jpeg_finish_decompress(info);
    return true;
}

} // namespace

std::optional<QImage> decodeJpegDirect(const QByteArray &encodedImage, JpegPixels pixels)
{
    if (encodedImage.size() < 4 || uchar(encodedImage[0]) != 0xff || uchar(encodedImage[1]) != 0xd8)
        return std::nullopt;
    jpeg_decompress_struct info{};
    ErrorManager errors{};
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = errorExit;
    errors.base.output_message = quiet;
    QImage image;
    const bool read = readInto(&info, encodedImage, pixels, &image);
    jpeg_destroy_decompress(&info);
    if (!read)
        return std::nullopt;
    return image;
}

} // namespace vision
