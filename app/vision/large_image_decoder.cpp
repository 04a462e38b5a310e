// The decoder of photos above the size Qt's image reader allocates, built as a module of
// its own beside the application library: OpenCV's decoders bring a long chain of
// libraries (geodata, scientific formats, XML) that every start of the program would load
// otherwise. image_decoding.cpp loads this module when the first such photo comes.

#include "vision/large_image_decoder.h"

#include <QImage>

#include <opencv2/imgcodecs.hpp>

extern "C" Q_DECL_EXPORT bool kv_decode_large_image(const QByteArray *encodedImage, int reduction, QImage *image,
                                                    QString *error)
{
    try {
        const cv::Mat encoded(1, int(encodedImage->size()), CV_8UC1, const_cast<char *>(encodedImage->constData()));
        // OpenCV applies the EXIF orientation itself.
        const int flags = reduction >= 8   ? cv::IMREAD_REDUCED_COLOR_8
                          : reduction >= 4 ? cv::IMREAD_REDUCED_COLOR_4
                          : reduction >= 2 ? cv::IMREAD_REDUCED_COLOR_2
                                           : cv::IMREAD_COLOR;
        const cv::Mat decoded = cv::imdecode(encoded, flags);
        if (!decoded.empty() && decoded.type() == CV_8UC3) {
            const QImage view(decoded.data, decoded.cols, decoded.rows, int(decoded.step), QImage::Format_BGR888);
            *image = view.convertToFormat(QImage::Format_RGB32); // a copy: the Mat goes away
            return true;
        }
    } catch (const std::exception &failure) {
        *error = QString::fromUtf8(failure.what());
        return false;
    }
    *error = QStringLiteral("The image is damaged or of a kind that cannot be decoded.");
    return false;
}
