#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

// What a photo file says about itself, as PhotoMetadataReader read it. A plain value;
// every text is trimmed. The default value is the empty record (read for a missing file).
struct PhotoMetadata {
    QString dateTaken;    // as its source gives it: EXIF 2019:07:04 10:11:12, XMP ISO-8601
    QString fileCreated;  // ExifTool's FileCreateDate; empty without ExifTool
    QString fileModified; // ExifTool's FileModifyDate, else the file's modified time (local ISO)
    QString description;
    QStringList keywords;            // distinct, sorted by character code (upper case first)
    QString latitudeText;            // EXIF as printed plus the reference: "[41, 52, 2103/100] N"
    QString longitudeText;           // "[87, 37, 4021/100] W"
    std::optional<double> latitude;  // signed decimal degrees, south negative
    std::optional<double> longitude; // west negative
    // Every EXIF tag with a printed value by "Image Make" style name, plus "XMP Location"
    // when ExifTool reported one.
    QMap<QString, QString> rawTags;

    bool operator==(const PhotoMetadata &other) const = default;
};
