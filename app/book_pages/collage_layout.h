#pragma once

#include "core/json.h"
#include "core/ordered_map.h"

#include <QColor>
#include <QFont>
#include <QString>

#include <optional>

// The layout record of a collage page: the JSON object in collage_photo_layout_json that
// carries the per-photo crops and fit modes, the page style and the corkboard placements,
// with the readers that never fail (anything unreadable, a text nested deeper than
// json::kMaxOutsideNesting among it, gives the defaults) and the
// encoder of the collage editor (compact text, members in a fixed order).
namespace collage_layout {

inline constexpr const char *kCropsKey = "crops";
inline constexpr const char *kCropsPortraitKey = "cropsPortrait";
inline constexpr const char *kPhotoFitModesKey = "photoFitModes";
inline constexpr const char *kPageStyleKey = "pageStyle";

inline constexpr const char *kFit = "fit";
inline constexpr const char *kFill = "fill";

// How one photo fills its frame: zoom over the covering scale, a focal point of the turned
// and mirrored photo (-1 one edge, 0 the centre, +1 the other), quarter turns clockwise and
// a mirror left to right.
struct VeyraPhotoCrop {
    double zoom = 1;
    double x = 0;
    double y = 0;
    int turns = 0;
    bool flip = false;

    // Reads leniently: a value that is not an object is the default crop; zoom 1..3, x and y
    // -1..1 (both 0 unless "focalVersion" is 1); turns only from an integer, and with 3;
    // flip only from true.
    static VeyraPhotoCrop fromJson(const OrderedJson &value);
    // {"focalVersion":1,"zoom":…,"x":…,"y":…,"turns":…,"flip":…}: zoom, x and y as reals.
    OrderedJson toJson() const;

    bool isDefault() const { return zoom == 1 && x == 0 && y == 0 && turns == 0 && !flip; }
    bool operator==(const VeyraPhotoCrop &) const = default;
};

// Where the user put one print on the corkboard, in fractions of the board: its centre,
// its size, its rotation in radians (clockwise) and its stacking value in the editor.
// Values are kept as stored: a reader does not clamp them.
struct ManualCollageTransform {
    double centerX = 0.5;
    double centerY = 0.5;
    double width = 0.3;
    double height = 0.3;
    double rotation = 0;
    qint64 zIndex = 0;

    // Members that are missing or not numbers take their defaults; zIndex is truncated
    // toward zero. nullopt when zIndex is present and neither null nor a number.
    static std::optional<ManualCollageTransform> fromJson(const OrderedJson &value);
    // {"centerX":…,"centerY":…,"width":…,"height":…,"rotation":…,"zIndex":…}
    OrderedJson toJson() const;

    bool operator==(const ManualCollageTransform &) const = default;
};

// Photo path → crop: the members of "crops", then those of "cropsPortrait" whose path
// "crops" lacks; a path in both takes the "crops" value unless that is null. Empty when
// the text is not an object.
OrderedMap<VeyraPhotoCrop> decodeCrops(const QString &layoutJson);
// Photo path → "fit" or "fill", from "photoFitModes"; every other value is dropped.
OrderedMap<QString> decodePhotoFitModes(const QString &layoutJson);
// Photo path → placement: every top-level member whose value is an object, except the four
// fixed members. Empty when the text is not an object or any placement fails to read.
OrderedMap<ManualCollageTransform> decodeManualTransforms(const QString &layoutJson);
// A copy of the "pageStyle" object, or an empty object.
OrderedJson pageStyle(const QString &layoutJson);

// The single values of a page style, with their defaults and ranges.
double styleGap(const OrderedJson &style);             // 10, 0..24
double styleMargin(const OrderedJson &style);          // 28, 8..56
double styleCaptionFontSize(const OrderedJson &style); // 11, 9..20
QString styleBackgroundKey(const OrderedJson &style);  // one of backgroundKeys(), else "ivory"
QColor styleBackground(const OrderedJson &style);
QString styleFontKey(const OrderedJson &style); // one of fontKeys(), else "serif"
// The trimmed text form of the path's caption; empty when there is none.
QString styleCaption(const OrderedJson &style, const QString &photoPath);

QStringList backgroundKeys(); // ivory, white, cream, sand, sage
QColor backgroundColor(const QString &key);
QStringList fontKeys();  // serif, modern, script, typewriter
QStringList themeKeys(); // custom, quenmoor, military, wedding, modern

// The base font with the family (and for modern, script and typewriter the slant) of the
// style's "font".
QFont bookFontStyle(const OrderedJson &style, const QFont &base);

// The page style as the collage editor writes it.
struct CollagePageStyle {
    QString background = QStringLiteral("ivory");
    double gap = 10;
    double margin = 28;
    OrderedMap<QString> captions;
    QString font = QStringLiteral("serif");
    double captionFontSize = 11;
    QString theme = QStringLiteral("custom");

    // {"background":…,"gap":…,"margin":…,"captions":{…},"font":…,"captionFontSize":…,
    // "theme":…}: gap, margin and captionFontSize as reals.
    OrderedJson toJson() const;
};

// Everything the collage editor writes into a page's layout record.
struct CollageLayoutRecord {
    OrderedMap<VeyraPhotoCrop> crops;
    OrderedMap<QString> photoFitModes;
    CollagePageStyle pageStyle;
    // Written only for the corkboard layout, one top-level member per photo.
    OrderedMap<ManualCollageTransform> placements;

    // The compact text: "crops", "cropsPortrait" (the same crops), "photoFitModes",
    // "pageStyle", then the placements when the layout key is "corkboard".
    QString toJson(const QString &layoutKey) const;
};

} // namespace collage_layout
