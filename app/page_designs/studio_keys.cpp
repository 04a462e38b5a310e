/*
 * Turns designs, template ids, page formats and preset names into settings keys, and recognises
 * the studio's own keys again. The design-based functions first settle what a missing template or
 * format means; the builders then encode each variable part and append it to a fixed prefix.
 * Calibrated-slot and master-text keys extend a finished slot library key, so that key has to be
 * built first.
 */
#include "page_designs/studio_keys.h"

#include "page_designs/page_design_document.h"

#include <QUrl>

namespace page_designs {

QString uriComponent(const QString &text)
{
    // QUrl leaves the letters, digits and - . _ ~ alone; the component rules keep ! * ' ( ) too.
    return QString::fromLatin1(QUrl::toPercentEncoding(text, QByteArrayLiteral("!*'()")));
}

QString studioTemplateId(const OrderedJson &design)
{
    if (!hasValue(design, "template"))
        return QString::fromLatin1(kCustomTemplateId);
    return json::asText(design.at("template"));
}

QString studioFormat(const OrderedJson &design)
{
    // Decoded as UTF-8 because the default holds a multiplication sign; Latin-1 would split it
    // into two characters and give a different key.
    if (!hasValue(design, "pageFormat"))
        return QString::fromUtf8(defaults::kPageFormat);
    return json::asText(design.at("pageFormat"));
}

QString studioRecordKey(const QString &id, const QString &format)
{
    return QString::fromLatin1(kStudioRecordKeyPrefix) + uriComponent(id) + QLatin1Char('_') + uriComponent(format);
}

QString slotLibraryKey(const QString &templateKey, const QString &format)
{
    return QString::fromLatin1(kPhotoSlotsKeyPrefix) + uriComponent(templateKey) + QLatin1Char('_')
           + uriComponent(format);
}

std::optional<QString> slotLibraryKey(const OrderedJson &design)
{
    // No "custom_template" fallback here, unlike studioTemplateId: a design without a template has
    // no slot library.
    if (!hasValue(design, "template"))
        return std::nullopt;
    const QString templateKey = json::asText(design.at("template"));
    if (templateKey.isEmpty())
        return std::nullopt;
    return slotLibraryKey(templateKey, studioFormat(design));
}

QString calibratedSlotKey(const QString &slotLibraryKey)
{
    return slotLibraryKey + QLatin1String(kCalibratedSlotsSuffix);
}

QString masterTextKey(const QString &slotLibraryKey)
{
    return slotLibraryKey + QLatin1String(kMasterTextSuffix);
}

QString studioPresetKey(const QString &name)
{
    return QString::fromLatin1(kStudioPresetKeyPrefix) + uriComponent(name.trimmed());
}

bool isStudioSettingKey(const QString &key)
{
    if (key == QLatin1String(kStudioCatalogKey))
        return true;
    const auto hasTail = [&](const char *prefix) {
        // The prefix alone is not a key; at least one character has to follow it.
        return key.startsWith(QLatin1String(prefix)) && key.size() > int(qstrlen(prefix));
    };
    if (hasTail(kStudioRecordKeyPrefix) || hasTail(kStudioPresetKeyPrefix))
        return true;
    // A bare slot library key gives false: the prefix counts only together with one of the two
    // suffixes.
    return hasTail(kPhotoSlotsKeyPrefix)
           && (key.endsWith(QLatin1String(kCalibratedSlotsSuffix)) || key.endsWith(QLatin1String(kMasterTextSuffix)));
}

} // namespace page_designs
