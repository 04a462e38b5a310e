// The page design: the JSON object that describes one free-form book page (its format,
// paper, texture, artwork and the ordered photo and text objects placed in page-relative
// coordinates), its defaults, its deep copy and the normalisation the designer applies
// when it opens a design.
#pragma once

#include "core/json.h"

#include <QColor>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace page_designs {

// Defaults that stand in for missing keys (or keys holding null) when a design is read.
// Only the opening normalisation writes anything into a design; readers never do.
namespace defaults {
inline constexpr const char *kPaper = "ivory";
inline constexpr const char *kTexture = "plain";
inline constexpr const char *kPageFormat = "Landscape 10 × 8";
inline constexpr double kArtworkOpacity = 1.0;
inline constexpr double kArtworkBrightness = 1.0;
inline constexpr double kArtworkSoften = 0.0;
// Every object.
inline constexpr const char *kType = "text"; // how the renderer draws an object without a type
inline constexpr double kX = 0.1;
inline constexpr double kY = 0.1;
inline constexpr double kW = 0.3;
inline constexpr double kH = 0.15;
inline constexpr double kRotation = 0.0;
inline constexpr const char *kBorder = "none";
inline constexpr bool kLocked = false;
// Photo objects.
inline constexpr double kCropZoom = 1.0;
inline constexpr double kCropX = 0.0;
inline constexpr double kCropY = 0.0;
inline constexpr bool kTemplateRegion = false;
inline constexpr const char *kPhotoOpeningShape = "rectangle";
inline constexpr double kCornerCut = 0.055;
inline constexpr bool kFrameOverlay = false;
inline constexpr const char *kFrameOverlayColor = "gold";
// Text objects.
inline constexpr const char *kFont = "classic";
inline constexpr double kFontSize = 22.0;
inline constexpr const char *kVerticalAlign = "center";
inline constexpr const char *kInk = "dark";
} // namespace defaults

// The template whose designs get the portrait-signature treatment, and its artwork file.
inline constexpr const char *kPortraitSignatureTemplate = "military_airforce_portrait_signature";
inline constexpr const char *kPortraitSignatureArtwork = "military_airforce_portrait_01.png";
// The only continuation style that means anything.
inline constexpr const char *kMilitaryContinuation = "military";

// Text roles of the military templates' text objects.
namespace roles {
inline constexpr const char *kServiceStoryHeading = "service_story_heading";
inline constexpr const char *kServiceStoryBody = "service_story_body";
inline constexpr const char *kServiceOverviewBody = "service_overview_body";
inline constexpr const char *kContinuationStoryHeading = "continuation_story_heading";
inline constexpr const char *kContinuationStoryBody = "continuation_story_body";
} // namespace roles

// The page formats: the names (with the multiplication sign between spaces) in the order the
// designer offers them; inches only set the proportions.
struct PageFormat {
    QString name;
    double widthInches = 0;
    double heightInches = 0;
    double aspect() const { return widthInches / heightInches; }
};
const std::vector<PageFormat> &pageFormats();
// The format of that name, or nullopt for a name that is not in the table.
std::optional<PageFormat> findPageFormat(const QString &name);
// Width over height of the design's page format; 1.25 when it has none (a missing key, a
// null, a value that is not a text) or one that is not in the table.
double formatAspect(const OrderedJson &design);

// The papers in table order, and the page colour of a name (ivory for any other name).
QStringList paperNames();
QColor paperColor(const QString &paper);

// The textures in the designer's order, and how the designer labels one ("AGED PAPER").
QStringList textureNames();
QString textureLabel(const QString &texture);

// The frame styles, fonts, inks and alignments that objects take.
QStringList borderNames();
QStringList fontNames();
// The type face of a font name, with the installed stand-ins tried after it; any other name
// gives the classic face.
QStringList fontFamilies(const QString &font);
bool fontIsItalic(const QString &font);
QColor inkColor(const QString &ink);

// Readers: a missing key, or one holding null, takes the fallback. Numbers may be integers
// or reals; a value of another kind, or one that is not finite, also takes the fallback. A
// stored number is limited to its key's range (geometry a page's width beyond the page,
// crop, corner cut and artwork looks to their controls' ranges), so no huge value reaches a
// pixel size or an integer; the design itself keeps what was stored.
double numberValue(const OrderedJson &object, const char *key, double fallback);
QString textValue(const OrderedJson &object, const char *key, const QString &fallback = {});
bool boolValue(const OrderedJson &object, const char *key, bool fallback);
// Whether the key is present with a value other than null.
bool hasValue(const OrderedJson &object, const char *key);

// Whether the design counts as having artwork: its "artwork" holds a text, even an empty one.
bool hasArtwork(const OrderedJson &design);
// The template "military_airforce_portrait_signature", or an artwork text naming that
// template's picture.
bool isPortraitSignature(const OrderedJson &design);

// A deep copy by encoding to JSON text and decoding it again: key order, integers and reals,
// and explicit nulls are kept. The result shares nothing with the value.
OrderedJson deepCopy(const OrderedJson &design);

// The working copy the designer edits, from the design it is given (which it never changes):
// an empty design becomes {"paper":"ivory","texture":"plain","items":[]}; the copy gets an
// empty "items" list when it has none, the portrait-signature migration when it is such a
// design, and "pageFormat" "Landscape 10 × 8" when that key is absent (a null stays).
OrderedJson openForEditing(const OrderedJson &given);
// Whether the designer opens the template gallery by itself: a design page given an empty design.
bool opensTemplateGallery(const OrderedJson &given, bool isDesignPage);
// The migration of a portrait-signature design's objects, in place (a second run changes
// nothing): the old heading and body roles and texts, an appended heading when none counts
// as one, the short overview bodies, and the photo openings as template regions.
void migratePortraitSignature(OrderedJson &design);

} // namespace page_designs
