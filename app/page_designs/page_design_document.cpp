/*
 * Holds the named choices a page design can use, reads values out of its JSON, and prepares a
 * design for editing. The readers answer a missing or wrongly typed value with the caller's
 * fallback, so the rest of the code can work on malformed designs without checking first.
 * openForEditing ties the parts together: it works on a copy, fills in what is missing, and runs
 * migratePortraitSignature on designs that isPortraitSignature recognises. The choice tables are
 * joined to stored designs by name alone, so a renamed entry no longer matches designs saved under
 * the old name.
 */
#include "page_designs/page_design_document.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace page_designs {

namespace {

bool isTextObject(const OrderedJson &item)
{
    return item.is_object() && textValue(item, "type") == QLatin1String("text");
}

bool isPhotoObject(const OrderedJson &item)
{
    return item.is_object() && textValue(item, "type") == QLatin1String("photo");
}

bool within(double value, double target, double tolerance)
{
    // A hair of slack so that a value exactly at the tolerance counts despite rounding.
    return std::abs(value - target) <= tolerance + 1e-9;
}

bool hasRole(const OrderedJson &item)
{
    return hasValue(item, "role");
}

// A text object that counts as the overview heading of a portrait-signature page.
bool countsAsHeading(const OrderedJson &item)
{
    if (!isTextObject(item))
        return false;
    // The role settles it whatever the text says, so a heading the user has reworded still counts.
    if (textValue(item, "role") == QLatin1String(roles::kServiceStoryHeading))
        return true;
    // The fallback of -1 lies outside the band tested next, so a text without a usable y never
    // counts by position.
    const double y = numberValue(item, "y", -1);
    return textValue(item, "text").trimmed() == QLatin1String("Service Story") && y >= 0.64 && y < 0.73;
}

OrderedJson overviewHeading()
{
    OrderedJson heading = OrderedJson::object();
    heading["type"] = "text";
    heading["text"] = "Service Overview";
    // With this role the new heading satisfies countsAsHeading, so migrating the same design again
    // does not add a second one.
    heading["role"] = roles::kServiceStoryHeading;
    heading["x"] = 0.34;
    heading["y"] = 0.681;
    heading["w"] = 0.48;
    heading["h"] = 0.035;
    heading["fontSize"] = 16;
    heading["align"] = "center";
    heading["font"] = "classic";
    heading["ink"] = "dark";
    heading["border"] = "none";
    return heading;
}

} // namespace

const std::vector<PageFormat> &pageFormats()
{
    static const std::vector<PageFormat> formats = {
        {QStringLiteral("Landscape 10 × 8"), 10, 8}, {QStringLiteral("Portrait 8.5 × 11"), 8.5, 11},
        {QStringLiteral("Portrait 8 × 10"), 8, 10},  {QStringLiteral("Portrait 6 × 9"), 6, 9},
        {QStringLiteral("Square 10 × 10"), 10, 10},  {QStringLiteral("Square 12 × 12"), 12, 12},
    };
    return formats;
}

std::optional<PageFormat> findPageFormat(const QString &name)
{
    // The comparison is exact, including case and the × sign inside the name.
    for (const PageFormat &format : pageFormats()) {
        if (format.name == name)
            return format;
    }
    return std::nullopt;
}

double formatAspect(const OrderedJson &design)
{
    if (design.is_object()) {
        const auto it = design.find("pageFormat");
        if (it != design.end() && it->is_string()) {
            if (const auto format = findPageFormat(QString::fromStdString(it->get<std::string>())))
                return format->aspect();
        }
    }
    // Designs with no format, or one that is not in the table, are treated as 10 × 8, and 10 / 8
    // is 1.25.
    return 1.25;
}

QStringList paperNames()
{
    // A name added here also needs an entry in paperColor, or it will show in ivory's colour.
    return {QStringLiteral("ivory"), QStringLiteral("parchment"), QStringLiteral("linen"),   QStringLiteral("rose"),
            QStringLiteral("sage"),  QStringLiteral("slate"),     QStringLiteral("midnight")};
}

QColor paperColor(const QString &paper)
{
    static const QHash<QString, QRgb> colors = {
        {QStringLiteral("ivory"), 0xFFF8F3E8},    {QStringLiteral("parchment"), 0xFFE8D5AE},
        {QStringLiteral("linen"), 0xFFE6E0D1},    {QStringLiteral("rose"), 0xFFF3E2DE},
        {QStringLiteral("sage"), 0xFFDFE7D8},     {QStringLiteral("slate"), 0xFFD8DFE3},
        {QStringLiteral("midnight"), 0xFF17283C},
    };
    // The fallback repeats ivory's value, so an unknown paper looks like ivory.
    return QColor::fromRgba(colors.value(paper, 0xFFF8F3E8));
}

QStringList textureNames()
{
    // Each name but "plain" needs its own branch in paperTextureShapes, which draws nothing for
    // names it does not recognise.
    return {QStringLiteral("plain"),      QStringLiteral("linen"),     QStringLiteral("vintage"),
            QStringLiteral("dots"),       QStringLiteral("ruled"),     QStringLiteral("aged_paper"),
            QStringLiteral("watercolor"), QStringLiteral("botanical"), QStringLiteral("leather"),
            QStringLiteral("marble"),     QStringLiteral("gilded")};
}

QString textureLabel(const QString &texture)
{
    // "aged_paper" becomes "AGED PAPER"; the stored name itself is left alone.
    QString label = texture.toUpper();
    label.replace(QLatin1Char('_'), QLatin1Char(' '));
    return label;
}

QStringList borderNames()
{
    return {QStringLiteral("none"),    QStringLiteral("gold"),   QStringLiteral("wood"),    QStringLiteral("black"),
            QStringLiteral("rounded"), QStringLiteral("shadow"), QStringLiteral("polaroid")};
}

QStringList fontNames()
{
    return {QStringLiteral("classic"), QStringLiteral("calligraphy"), QStringLiteral("typewriter"),
            QStringLiteral("modern")};
}

QStringList fontFamilies(const QString &font)
{
    // Families are listed in order of preference, because Qt moves on to the next when one is not
    // installed. The lists end in a generic name, and unknown fonts get the classic list.
    if (font == QLatin1String("calligraphy"))
        return {QStringLiteral("Segoe Script"), QStringLiteral("URW Chancery L"), QStringLiteral("Z003"),
                QStringLiteral("DejaVu Serif"), QStringLiteral("cursive")};
    if (font == QLatin1String("typewriter"))
        return {QStringLiteral("Courier New"), QStringLiteral("Liberation Mono"), QStringLiteral("monospace")};
    if (font == QLatin1String("modern"))
        return {QStringLiteral("Arial"), QStringLiteral("Liberation Sans"), QStringLiteral("sans-serif")};
    return {QStringLiteral("Georgia"), QStringLiteral("Times New Roman"), QStringLiteral("Liberation Serif"),
            QStringLiteral("serif")};
}

bool fontIsItalic(const QString &font)
{
    return font == QLatin1String("calligraphy");
}

QColor inkColor(const QString &ink)
{
    if (ink == QLatin1String("gold"))
        return QColor::fromRgba(0xFF94702D);
    if (ink == QLatin1String("white"))
        return QColor::fromRgba(0xFFFFFFFF);
    // Any other ink, including the "dark" written by overviewHeading, ends up here.
    return QColor::fromRgba(0xFF332B24);
}

namespace {

struct NumberRange {
    const char *key;
    double low, high;
};

// The widest values any drawing or control uses. Objects may hang over the page's edges, so
// geometry keeps some room beyond the page; the renderer narrows the rest further.
constexpr NumberRange kNumberRanges[] = {
    {"x", -1.0, 2.0},
    {"y", -1.0, 2.0},
    {"w", 0.0, 2.0},
    {"h", 0.0, 2.0},
    {"rotation", -360.0, 360.0},
    {"fontSize", 0.0, 1000.0},
    {"cropZoom", 1.0, 3.0},
    {"cropX", -1.0, 1.0},
    {"cropY", -1.0, 1.0},
    {"cornerCut", 0.0, 0.3},
    {"artworkOpacity", 0.0, 1.0},
    {"artworkBrightness", 0.5, 1.5},
    {"artworkSoften", 0.0, 1.0},
};

// Any other number is still kept well inside what an int or a pixel size can hold.
constexpr double kOtherNumberLimit = 1.0e6;

} // namespace

// Reads a number and limits it to the range listed for its key, whichever object it sits in: a
// "cropZoom" of 5 comes back as 3. The fallback is returned as given, without limiting, so callers
// can pass a marker value.
double numberValue(const OrderedJson &object, const char *key, double fallback)
{
    if (!object.is_object())
        return fallback;
    const auto it = object.find(key);
    if (it == object.end() || !it->is_number())
        return fallback;
    const double value = it->get<double>();
    // Checked before the clamp because std::clamp would hand a NaN straight through.
    if (!std::isfinite(value))
        return fallback;
    for (const NumberRange &range : kNumberRanges) {
        // Keys are compared by content, since two equal literals need not share an address.
        if (std::strcmp(range.key, key) == 0)
            return std::clamp(value, range.low, range.high);
    }
    return std::clamp(value, -kOtherNumberLimit, kOtherNumberLimit);
}

QString textValue(const OrderedJson &object, const char *key, const QString &fallback)
{
    if (!object.is_object())
        return fallback;
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return fallback;
    // fromStdString reads the bytes as UTF-8. Numbers and booleans are not converted to text; they
    // have already led to the fallback.
    return QString::fromStdString(it->get<std::string>());
}

bool boolValue(const OrderedJson &object, const char *key, bool fallback)
{
    if (!object.is_object())
        return fallback;
    const auto it = object.find(key);
    // Only a real JSON boolean counts; 1 or "true" gives the fallback.
    if (it == object.end() || !it->is_boolean())
        return fallback;
    return it->get<bool>();
}

bool hasValue(const OrderedJson &object, const char *key)
{
    if (!object.is_object())
        return false;
    const auto it = object.find(key);
    // A null counts as no value, unlike with contains, while an empty string does count.
    return it != object.end() && !it->is_null();
}

bool hasArtwork(const OrderedJson &design)
{
    if (!design.is_object())
        return false;
    const auto it = design.find("artwork");
    return it != design.end() && it->is_string();
}

bool isPortraitSignature(const OrderedJson &design)
{
    // Either sign is enough: the exact template name, or an artwork text that contains the known
    // name anywhere.
    return textValue(design, "template") == QLatin1String(kPortraitSignatureTemplate)
           || textValue(design, "artwork").contains(QLatin1String(kPortraitSignatureArtwork));
}

OrderedJson deepCopy(const OrderedJson &design)
{
    auto copy = json::parseOrdered(json::compact(design));
    // Every value of a design is JSON, so its own text always reads back.
    return copy ? std::move(*copy) : OrderedJson();
}

// Brings a portrait-signature design up to the present roles and layout, changing it in place. The
// passes run in order: rename old headings and roles, add a heading if none is found, give
// unlabelled overview texts their role, then adjust the photos.
void migratePortraitSignature(OrderedJson &design)
{
    if (!design.is_object())
        return;
    const auto found = design.find("items");
    if (found == design.end() || !found->is_array())
        return;
    OrderedJson &items = *found;
    for (OrderedJson &item : items) {
        if (!isTextObject(item))
            continue;
        const QString role = textValue(item, "role");
        // Only the untouched old wording is replaced, ignoring surrounding spaces, so a heading
        // the user has rewritten keeps its text.
        if (role == QLatin1String(roles::kServiceStoryHeading)
            && textValue(item, "text").trimmed() == QLatin1String("Service Story"))
            item["text"] = "Service Overview";
        if (role == QLatin1String(roles::kServiceStoryBody))
            item["role"] = roles::kServiceOverviewBody;
    }
    bool anyHeading = false;
    for (const OrderedJson &item : items)
        anyHeading = anyHeading || countsAsHeading(item);
    // Appended only after the search loop has ended, because growing the array can invalidate
    // iterators and references into it.
    if (!anyHeading)
        items.push_back(overviewHeading());
    for (OrderedJson &item : items) {
        if (!isTextObject(item))
            continue;
        const double y = numberValue(item, "y", -1);
        const bool storyBody = textValue(item, "role") == QLatin1String(roles::kServiceStoryBody);
        // Finds small text without a role in the overview band: y = 0.72 at size 12 qualifies, y =
        // 0.82 does not. A missing font size reads as 0 and passes, while a missing y reads as -1
        // and fails.
        const bool shortOverview = !hasRole(item) && y >= 0.715 && y < 0.82 && numberValue(item, "fontSize", 0) <= 13;
        if (storyBody || shortOverview) {
            item["role"] = roles::kServiceOverviewBody;
            // An alignment that is already set is kept; a null one counts as missing.
            if (!hasValue(item, "align"))
                item["align"] = "left";
        }
    }
    for (OrderedJson &item : items) {
        // Polaroid photos are left entirely as they are, including their height.
        if (!isPhotoObject(item) || textValue(item, "border") == QLatin1String("polaroid"))
            continue;
        item["templateRegion"] = true;
        item["border"] = "none";
        // contains is asked first because operator[] on an object that can be changed would insert
        // a null under a missing key.
        const auto has = [&](const char *key) { return item.contains(key) && item[key].is_number(); };
        if (!has("x") || !has("y") || !has("h"))
            continue;
        // Read directly and not through numberValue, so the comparison sees the stored position
        // without any limiting.
        const double x = item["x"].get<double>();
        const double y = item["y"].get<double>();
        const double h = item["h"].get<double>();
        // The two photo openings of that template's artwork.
        if (within(y, 0.388, 0.001) && within(h, 0.261, 0.001) && (within(x, 0.213, 0.001) || within(x, 0.593, 0.001)))
            item["h"] = 0.27;
    }
}

OrderedJson openForEditing(const OrderedJson &given)
{
    OrderedJson start = given;
    // Null, any non-object and an empty object all start from the same blank page; a design with
    // any key at all is kept.
    if (!given.is_object() || given.empty()) {
        start = OrderedJson::object();
        start["paper"] = defaults::kPaper;
        start["texture"] = defaults::kTexture;
        start["items"] = OrderedJson::array();
    }
    // From here on only the copy changes, so the caller's design stays as it was.
    OrderedJson design = deepCopy(start);
    // Must come before the migration, which gives up without an items array and would then add no
    // heading.
    if (!design.contains("items"))
        design["items"] = OrderedJson::array();
    if (isPortraitSignature(design))
        migratePortraitSignature(design);
    // Only a missing key is filled in; an unknown format name stays in the design, and
    // formatAspect deals with it.
    if (!design.contains("pageFormat"))
        design["pageFormat"] = defaults::kPageFormat;
    return design;
}

bool opensTemplateGallery(const OrderedJson &given, bool isDesignPage)
{
    // The test for an empty design is the one openForEditing uses to start a blank page, so the
    // two need to change together.
    return isDesignPage && (!given.is_object() || given.empty());
}

} // namespace page_designs
