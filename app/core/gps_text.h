#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

// The GPS text a catalog location may hold instead of a place name, recognised and parsed in
// one place for the whole program:
//  - a decimal pair "33.5123, -112.0741" (or "+33.86; 151.21"): each number an optional sign,
//    1 to 3 digits and an optional fraction, a comma or a semicolon between them, latitude
//    within ±90 and longitude within ±180;
//  - the bracketed EXIF form "[33, 52, 10.5] N, [112, 4, 30] W" in which embedded GPS arrives
//    from the photo files and location recovery writes it, list elements decimals or
//    rationals ("2103/100");
//  - degrees, minutes and seconds with marks: "33° 52' 10.5\" S, 151° 12′ E".
namespace gps_text {

struct Coordinates {
    double latitude = 0;
    double longitude = 0;
    bool operator==(const Coordinates &) const = default;
};

// The decimal pair that is the whole (trimmed) text; nothing when out of range.
std::optional<Coordinates> decimalPair(QStringView text);

// The first bracketed EXIF pair anywhere in the text ("Home [1, 2, 3] N, [4, 5, 6] E" parses),
// negative for S and W; no range check. Nothing when the degrees of a half do not convert.
std::optional<Coordinates> exifPair(const QString &text);
// One EXIF half ("[33, 52, 10.5] N") in decimal degrees, negative for S and W.
std::optional<double> exifHalfToDegrees(const QString &half);
// The elements of a degrees-minutes-seconds list as decimal degrees: degrees required,
// minutes and seconds counting 0 when missing or unconvertible; more elements are ignored.
std::optional<double> degreesOfElements(const QStringList &elements);
// One list element: a decimal ("10.5", "1e-7") or a rational ("2103/100", denominator not 0);
// nothing when it does not convert or is not finite.
std::optional<double> elementToDouble(QStringView element);

// The pair written with degree, minute and second marks that is the whole (trimmed) text;
// nothing when a value is out of range (minutes and seconds below 60).
std::optional<Coordinates> degreesPair(const QString &text);

// Raw EXIF text without parsing it: brackets and stand-alone hemisphere letters (N or S, and
// E or W), as in "[1] n e".
bool looksLikeRawExif(const QString &text);

// Whether a location is coordinates rather than a place name: any of the forms above, or raw
// EXIF text. An empty text is not. This is the one test the write-back, the gallery's filters
// and labels, the quick edits, the Locations workspace and the place-name lookups ask.
bool isCoordinatesOnly(const QString &text);

// The wider test of a shown label (the Locations workspace groups such labels as GPS rather
// than as places): coordinates as above, and also what looks like part of a position: a
// bracketed rational ("[33/1, 52/1] N"), or digits with a hemisphere letter and a degree,
// minute or second mark ("33° 52' N").
bool looksLikeGpsLabel(const QString &text);

} // namespace gps_text
