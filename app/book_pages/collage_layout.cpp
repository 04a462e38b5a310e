/*
 * Converts between the JSON text of a page's layout record and the crops, fit modes, page style
 * and corkboard placements it holds. Each decoder parses the text afresh through parsedObject,
 * which turns unusable text into an empty object, so a record that cannot be read ends in defaults
 * or empty maps. Lookups by name go through member, whose pointers reach into the parsed record
 * and hold only while that record lives. Writing runs the other way: CollageLayoutRecord::toJson
 * gathers the objects of its parts and prints them as one compact text.
 */
#include "book_pages/collage_layout.h"

#include "book_pages/safe_clamp.h"

#include <cmath>

namespace collage_layout {

namespace {

// A JSON number as a double, or nothing for every other value.
std::optional<double> number(const OrderedJson &value)
{
    if (!value.is_number())
        return std::nullopt;
    const double n = value.get<double>();
    // A non-finite value counts as no number, so numberMember takes its fallback instead of
    // passing an infinity on to the page geometry.
    if (!std::isfinite(n))
        return std::nullopt;
    return n;
}

// The result points into object itself and must not outlive it. Null stands both for a missing key
// and for a value that is not an object, so callers need a single test.
const OrderedJson *member(const OrderedJson &object, const char *key)
{
    if (!object.is_object())
        return nullptr;
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// The fallback covers a missing key, a value of another type and a non-finite number alike. Zero
// and negative numbers are real answers and are returned as they are; the range is the caller's
// business.
double numberMember(const OrderedJson &object, const char *key, double fallback)
{
    const OrderedJson *value = member(object, key);
    if (!value)
        return fallback;
    return number(*value).value_or(fallback);
}

QString textMember(const OrderedJson &object, const char *key)
{
    const OrderedJson *value = member(object, key);
    return value && value->is_string() ? value->get<QString>() : QString();
}

// A record nested past what the editor ever writes is unreadable too: its copies and its
// text would recurse once per level and take the painting thread's stack.
OrderedJson parsedObject(const QString &layoutJson)
{
    // The depth is measured on the raw text, before parsing, so that no deeply nested tree is
    // built at all.
    if (json::nestsDeeperThan(layoutJson.toStdString(), json::kMaxOutsideNesting))
        return OrderedJson::object();
    std::optional<OrderedJson> parsed = json::parseOrdered(layoutJson);
    if (!parsed || !parsed->is_object())
        return OrderedJson::object();
    return std::move(*parsed);
}

// Placements share the top level of the record with the fixed members, so only the name tells a
// photo path from them. The reader and the writer of placements both ask here. A further fixed
// member has to join this test, or decodeManualTransforms would take its object for a placement.
bool isFixedKey(const std::string &key)
{
    return key == kCropsKey || key == kCropsPortraitKey || key == kPhotoFitModesKey || key == kPageStyleKey;
}

} // namespace

// As an example, {"zoom":5,"x":0.4} reads as zoom 3 with x 0: the zoom is clamped to its range,
// and the offset is dropped because focalVersion is missing.
VeyraPhotoCrop VeyraPhotoCrop::fromJson(const OrderedJson &value)
{
    VeyraPhotoCrop crop;
    if (!value.is_object())
        return crop;
    const OrderedJson *version = member(value, "focalVersion");
    // Compared as a double, so 1 and 1.0 both qualify, unlike turns below, where the stored number
    // type matters.
    const bool focal = version && version->is_number() && version->get<double>() == 1.0;
    crop.zoom = book_pages::safeClamp(numberMember(value, "zoom", 1), 1, 3);
    if (focal) {
        crop.x = book_pages::safeClamp(numberMember(value, "x", 0), -1, 1);
        crop.y = book_pages::safeClamp(numberMember(value, "y", 0), -1, 1);
    }
    // The mask keeps the low two bits, which is the remainder by four for negative values too: 5
    // becomes 1, and -1 becomes 3. The unsigned test comes first because is_number_integer is true
    // for unsigned numbers as well.
    if (const OrderedJson *turns = member(value, "turns")) {
        // Only an integer counts: 2.0 is a real and reads as no turn.
        if (turns->is_number_unsigned())
            crop.turns = int(turns->get<std::uint64_t>() & 3u);
        else if (turns->is_number_integer())
            crop.turns = int(turns->get<std::int64_t>() & 3);
    }
    if (const OrderedJson *flip = member(value, "flip"))
        crop.flip = flip->is_boolean() && flip->get<bool>();
    return crop;
}

// focalVersion has to go out with each crop, since fromJson would otherwise drop x and y on the
// next read.
OrderedJson VeyraPhotoCrop::toJson() const
{
    OrderedJson out = OrderedJson::object();
    out["focalVersion"] = 1;
    out["zoom"] = double(zoom);
    out["x"] = double(x);
    out["y"] = double(y);
    out["turns"] = int(turns & 3);
    out["flip"] = flip;
    return out;
}

std::optional<ManualCollageTransform> ManualCollageTransform::fromJson(const OrderedJson &value)
{
    ManualCollageTransform placement;
    if (!value.is_object())
        return placement;
    placement.centerX = numberMember(value, "centerX", placement.centerX);
    placement.centerY = numberMember(value, "centerY", placement.centerY);
    placement.width = numberMember(value, "width", placement.width);
    placement.height = numberMember(value, "height", placement.height);
    placement.rotation = numberMember(value, "rotation", placement.rotation);
    // A null zIndex keeps the default 0, as a missing one does. A text or a boolean makes the
    // placement unreadable, and decodeManualTransforms then gives up the placements of all photos.
    if (const OrderedJson *z = member(value, "zIndex"); z && !z->is_null()) {
        const std::optional<qint64> truncated = z->is_number() ? json::integer(*z) : std::nullopt;
        if (!truncated)
            return std::nullopt;
        placement.zIndex = *truncated;
    }
    return placement;
}

OrderedJson ManualCollageTransform::toJson() const
{
    OrderedJson out = OrderedJson::object();
    out["centerX"] = double(centerX);
    out["centerY"] = double(centerY);
    out["width"] = double(width);
    out["height"] = double(height);
    out["rotation"] = double(rotation);
    out["zIndex"] = zIndex;
    return out;
}

OrderedMap<VeyraPhotoCrop> decodeCrops(const QString &layoutJson)
{
    OrderedMap<VeyraPhotoCrop> crops;
    const OrderedJson record = parsedObject(layoutJson);
    // The two references below bind either to a part of record or to this object, so it has to
    // live as long as they do. A member that is missing or no object then simply yields no
    // entries.
    static const OrderedJson kEmpty = OrderedJson::object();
    const OrderedJson *a = member(record, kCropsKey);
    const OrderedJson *b = member(record, kCropsPortraitKey);
    const OrderedJson &landscape = a && a->is_object() ? *a : kEmpty;
    const OrderedJson &portrait = b && b->is_object() ? *b : kEmpty;
    for (auto it = landscape.begin(); it != landscape.end(); ++it) {
        // A null under "crops" defers to the portrait value of the same path. Without one, the
        // null itself goes to fromJson and the path still gets an entry, holding the default crop;
        // the page renderer takes such an entry for a crop and does not centre on a face.
        const OrderedJson &value = it.value().is_null() && portrait.contains(it.key()) ? portrait[it.key()]
                                                                                       : it.value();
        crops.insert(QString::fromStdString(it.key()), VeyraPhotoCrop::fromJson(value));
    }
    for (auto it = portrait.begin(); it != portrait.end(); ++it)
        if (!landscape.contains(it.key()))
            crops.insert(QString::fromStdString(it.key()), VeyraPhotoCrop::fromJson(it.value()));
    return crops;
}

// A path without an entry is not an error: the page renderer compares the mode with "fit" only, so
// a missing mode fills the frame.
OrderedMap<QString> decodePhotoFitModes(const QString &layoutJson)
{
    OrderedMap<QString> modes;
    const OrderedJson record = parsedObject(layoutJson);
    const OrderedJson *fitModes = member(record, kPhotoFitModesKey);
    if (!fitModes || !fitModes->is_object())
        return modes;
    for (auto it = fitModes->begin(); it != fitModes->end(); ++it) {
        if (!it.value().is_string())
            continue;
        const std::string mode = it.value().get<std::string>();
        if (mode == kFit || mode == kFill)
            modes.insert(QString::fromStdString(it.key()), QString::fromStdString(mode));
    }
    return modes;
}

OrderedMap<ManualCollageTransform> decodeManualTransforms(const QString &layoutJson)
{
    OrderedMap<ManualCollageTransform> placements;
    const OrderedJson record = parsedObject(layoutJson);
    for (auto it = record.begin(); it != record.end(); ++it) {
        if (isFixedKey(it.key()) || !it.value().is_object())
            continue;
        const std::optional<ManualCollageTransform> placement = ManualCollageTransform::fromJson(it.value());
        // Entries read so far are thrown away, so that the board falls back to computed places as
        // a whole instead of mixing them with a part of the stored ones.
        if (!placement)
            return {};
        placements.insert(QString::fromStdString(it.key()), *placement);
    }
    return placements;
}

// The style is copied out because the parsed record ends with this call, and a pointer from member
// would dangle.
OrderedJson pageStyle(const QString &layoutJson)
{
    const OrderedJson record = parsedObject(layoutJson);
    const OrderedJson *style = member(record, kPageStyleKey);
    return style && style->is_object() ? *style : OrderedJson::object();
}

// style may be the empty object that pageStyle gives for an unreadable record. A gap of 40 reads
// as 24, while the text "40" is not a number and reads as 10.
double styleGap(const OrderedJson &style)
{
    return book_pages::safeClamp(numberMember(style, "gap", 10), 0, 24);
}

double styleMargin(const OrderedJson &style)
{
    return book_pages::safeClamp(numberMember(style, "margin", 28), 8, 56);
}

double styleCaptionFontSize(const OrderedJson &style)
{
    return book_pages::safeClamp(numberMember(style, "captionFontSize", 11), 9, 20);
}

QStringList backgroundKeys()
{
    return {QStringLiteral("ivory"), QStringLiteral("white"), QStringLiteral("cream"), QStringLiteral("sand"),
            QStringLiteral("sage")};
}

QColor backgroundColor(const QString &key)
{
    // The colours stand in the order of backgroundKeys(), whose index picks them, so a new key
    // needs its colour at the same position. An unknown key takes the first colour, ivory.
    static const QRgb kColours[] = {0xFFFFFCF5, 0xFFFFFFFF, 0xFFF2E6CC, 0xFFE3D0AF, 0xFFE4E9DA};
    const qsizetype i = backgroundKeys().indexOf(key);
    return QColor::fromRgba(kColours[i < 0 ? 0 : i]);
}

QString styleBackgroundKey(const OrderedJson &style)
{
    const QString key = textMember(style, "background");
    return backgroundKeys().contains(key) ? key : QStringLiteral("ivory");
}

QColor styleBackground(const OrderedJson &style)
{
    return backgroundColor(styleBackgroundKey(style));
}

QStringList fontKeys()
{
    return {QStringLiteral("serif"), QStringLiteral("modern"), QStringLiteral("script"), QStringLiteral("typewriter")};
}

QStringList themeKeys()
{
    return {QStringLiteral("custom"), QStringLiteral("quenmoor"), QStringLiteral("military"), QStringLiteral("wedding"),
            QStringLiteral("modern")};
}

QString styleFontKey(const OrderedJson &style)
{
    const QString key = textMember(style, "font");
    return fontKeys().contains(key) ? key : QStringLiteral("serif");
}

QString styleCaption(const OrderedJson &style, const QString &photoPath)
{
    const OrderedJson *captions = member(style, "captions");
    if (!captions || !captions->is_object())
        return {};
    const auto it = captions->find(photoPath.toStdString());
    if (it == captions->end())
        return {};
    // A caption of blanks becomes empty here, which the renderer takes as no caption and sets no
    // strip aside for it.
    return json::asText(*it).trimmed();
}

// Size, weight and letter spacing come from base, so a caller that wants others sets them on the
// returned font.
QFont bookFontStyle(const OrderedJson &style, const QFont &base)
{
    QFont font = base;
    const QString key = styleFontKey(style);
    if (key == QLatin1String("modern")) {
        font.setFamilies({QStringLiteral("Arial"), QStringLiteral("Liberation Sans"), QStringLiteral("sans-serif")});
        font.setItalic(false);
    } else if (key == QLatin1String("script")) {
        font.setFamilies({QStringLiteral("Georgia"), QStringLiteral("Liberation Serif"), QStringLiteral("serif")});
        font.setItalic(true);
    } else if (key == QLatin1String("typewriter")) {
        font.setFamilies(
            {QStringLiteral("Courier New"), QStringLiteral("Liberation Mono"), QStringLiteral("monospace")});
        font.setItalic(false);
    } else {
        // The slant is left alone here, so an italic base stays italic in serif, whereas modern
        // and typewriter set it upright.
        font.setFamilies({QStringLiteral("Georgia"), QStringLiteral("Liberation Serif"), QStringLiteral("serif")});
    }
    return font;
}

// The order of these assignments is the order of the members in the text, so moving a line changes
// what is stored.
OrderedJson CollagePageStyle::toJson() const
{
    OrderedJson out = OrderedJson::object();
    out["background"] = background;
    out["gap"] = double(gap);
    out["margin"] = double(margin);
    OrderedJson captionMembers = OrderedJson::object();
    for (auto it = captions.begin(); it != captions.end(); ++it)
        captionMembers[it.key().toStdString()] = it.value();
    out["captions"] = std::move(captionMembers);
    out["font"] = font;
    out["captionFontSize"] = double(captionFontSize);
    out["theme"] = theme;
    return out;
}

QString CollageLayoutRecord::toJson(const QString &layoutKey) const
{
    OrderedJson cropMembers = OrderedJson::object();
    for (auto it = crops.begin(); it != crops.end(); ++it)
        cropMembers[it.key().toStdString()] = it.value().toJson();
    OrderedJson modeMembers = OrderedJson::object();
    for (auto it = photoFitModes.begin(); it != photoFitModes.end(); ++it)
        modeMembers[it.key().toStdString()] = it.value();
    OrderedJson out = OrderedJson::object();
    // cropMembers is copied, not moved, because the same crops go under the second key as well.
    out[kCropsKey] = cropMembers;
    out[kCropsPortraitKey] = cropMembers;
    out[kPhotoFitModesKey] = std::move(modeMembers);
    out[kPageStyleKey] = pageStyle.toJson();
    // For any other layout the placements are left out, so a page saved as balanced reads back
    // without them. A path that equals a fixed key is skipped, since assigning it would replace
    // the crops, modes or style written above.
    if (layoutKey == QLatin1String("corkboard"))
        for (auto it = placements.begin(); it != placements.end(); ++it)
            if (!isFixedKey(it.key().toStdString()))
                out[it.key().toStdString()] = it.value().toJson();
    return json::compact(out);
}

} // namespace collage_layout
