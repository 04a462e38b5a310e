#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

#include <optional>

// The pixels of an edited photo: the image editor's settings turned into the bytes of a
// JPEG or PNG file, always in the same order (EXIF orientation, quarter turns, straighten,
// preset crop, freeform crop, brightness and contrast, encoding). Every step is exact and
// deterministic so the same settings always give the same file.
//
// Pure functions on QImage (Qt Gui, no widgets); safe on any thread.

// A freeform crop as fractions (0 to 1) of the image's width and height.
struct NormalizedCropRect {
    double left = 0;
    double top = 0;
    double right = 0;
    double bottom = 0;
};

// What the editor hands over for one save.
struct PhotoEditSettings {
    int quarterTurns = 0;            // clockwise; any count, taken modulo 4
    double straightenDegrees = 0;    // clockwise positive
    double brightness = 0;           // -40 to 40
    double contrast = 0;             // -40 to 40
    std::optional<double> cropRatio; // preset crop, width / height
    std::optional<NormalizedCropRect> freeformCrop;
};

namespace photo_edit {

// ".png" for a PNG photo (extension compared without case), ".jpg" for every other one.
QString outputExtension(const QString &photoPath);

// Rounds halves away from zero.
int roundHalfAway(double value);

// The EXIF block (TIFF data, from "II"/"MM" on) of a JPEG's APP1 segment or a PNG's eXIf
// chunk; empty when there is none.
QByteArray exifBlock(const QByteArray &fileBytes);
// The orientation tag (274) of IFD0, or 1 when the block has none or cannot be read.
int exifOrientation(const QByteArray &exif);
// The block with the orientation tag taken out of IFD0; the block unchanged when it has
// none; empty when the block cannot be read.
QByteArray exifWithoutOrientation(const QByteArray &exif);

// The pixels turned as an EXIF orientation (1 to 8) prescribes; other values leave them.
QImage applyOrientation(const QImage &image, int orientation);
// Clockwise by turns x 90 degrees, pixels moved exactly; -1 is the same as 3.
QImage rotateQuarterTurns(const QImage &image, int turns);
// Clockwise by degrees about the centre onto an enlarged canvas, nearest neighbour; the
// uncovered corners are zero (black, transparent with alpha). |degrees| <= 0.01: unchanged.
QImage straighten(const QImage &image, double degrees);
// Cropped about the centre to the ratio (width / height); unchanged within 0.001 of it.
QImage centerCrop(const QImage &image, double ratio);
// Cropped to the rectangle; one 0.01 wide or high or narrower leaves the image unchanged.
QImage freeformCrop(const QImage &image, const NormalizedCropRect &rect);
// Brightness and contrast (-40 to 40 each) on red, green and blue; alpha untouched.
QImage adjustBrightnessContrast(const QImage &image, double brightness, double contrast);

// PNG with the Paeth filter on every row and zlib level 6 (RGB, or RGBA with alpha).
QByteArray encodePng(const QImage &image);
// Baseline JPEG at quality 95, with the EXIF block in an APP1 segment when it is not empty.
QByteArray encodeJpeg(const QImage &image, const QByteArray &exif);

// The decoded photo upright, with what is left of its EXIF block. StateError "This image
// format could not be edited." for a format the editor does not take (HEIC among them);
// FormatError when a known format does not decode.
struct UprightPhoto {
    QImage image;
    QByteArray exif;
};
UprightPhoto decodeUpright(const QByteArray &fileBytes);

// The whole pipeline: the file's bytes and the settings to the bytes of the output file
// (PNG for the ".png" output extension, JPEG otherwise).
QByteArray render(const QByteArray &fileBytes, const PhotoEditSettings &settings, const QString &outputExtension);

} // namespace photo_edit
