/*
 * Holds the rules of recovery as free functions without shared state: which photos carry a name,
 * how a position is written, what the review says and how the undo history is decoded. Names are
 * compared by their normalised key, so the list of names offered and the test for matching photos
 * must both go through normalize. The position text and the coordinates behind it are judged by
 * one function, so that a row either has a usable position or counts as cleared.
 */
#include "locations/photo_location_recovery_rules.h"

#include "core/errors.h"
#include "core/gps_text.h"
#include "locations/photo_location_data.h"

#include <QRegularExpression>

#include <charconv>
#include <cmath>

namespace photo_location_recovery {

QString normalize(const QString &text)
{
    // Static, so the pattern is compiled once and not for every photo. "  New \t York " becomes
    // "new york"; trimming first keeps a space from being left at either end.
    static const QRegularExpression space(QStringLiteral("\\s+"));
    return text.trimmed().toLower().replace(space, QStringLiteral(" "));
}

QString placeNameOf(const QString &path, const PhotoCatalogByPath &catalog,
                    const QHash<QString, PhotoMapPlacement> &placements)
{
    if (const auto placement = placements.constFind(path); placement != placements.constEnd()) {
        const QString label = placement->label.trimmed();
        // A label made only of white space does not hide the catalog location.
        if (!label.isEmpty())
            return label;
    }
    const auto record = catalog.constFind(path);
    return record == catalog.constEnd() ? QString() : record->location.trimmed();
}

bool countsAsPlaceName(const QString &name)
{
    return !name.isEmpty() && !gps_text::isCoordinatesOnly(name);
}

QList<PlaceName> collectPlaceNames(const QList<CofraPhoto> &photos, const PhotoCatalogByPath &catalog,
                                   const QHash<QString, PhotoMapPlacement> &placements)
{
    QList<PlaceName> names;
    // Maps a key to its position in names. That holds only while names is merely appended to, so
    // the sort has to come after the loop.
    QHash<QString, qsizetype> indexByKey;
    for (const CofraPhoto &photo : photos) {
        const QString name = placeNameOf(photo.filePath, catalog, placements);
        if (!countsAsPlaceName(name))
            continue;
        const QString key = normalize(name);
        const auto found = indexByKey.constFind(key);
        if (found == indexByKey.constEnd()) {
            indexByKey.insert(key, names.size());
            // The first spelling met becomes the label and later ones only raise the count:
            // "Rome", "Oslo", "rome" give Rome with 2 and Oslo with 1, then sorted as Oslo, Rome.
            names.append({key, name, 1});
        } else {
            ++names[*found].photos;
        }
    }
    std::stable_sort(names.begin(), names.end(),
                     [](const PlaceName &a, const PlaceName &b) { return a.label.toLower() < b.label.toLower(); });
    return names;
}

bool matchesTarget(const QString &path, const QString &key, const PhotoCatalogByPath &catalog,
                   const QHash<QString, PhotoMapPlacement> &placements)
{
    // Without this check an empty key would match every photo whose catalog location is empty. The
    // key must already be normalised, since it is compared as given.
    if (key.isEmpty())
        return false;
    const auto record = catalog.constFind(path);
    if (record != catalog.constEnd() && normalize(record->location) == key)
        return true;
    // Both sources are tested, so a location hidden behind a placement with another label still
    // matches.
    const auto placement = placements.constFind(path);
    return placement != placements.constEnd() && normalize(placement->label) == key;
}

// Expects a finite value, which exifStyleLocation checks before it calls this.
QString shortestNumber(double value)
{
    // Negative zero also compares equal to 0, so it is written without a sign.
    if (value == 0)
        return QStringLiteral("0.0");
    char buffer[64];
    const double magnitude = std::abs(value);
    if (magnitude < 1e-6 || magnitude >= 1e21) {
        const auto end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific).ptr;
        // "1e-07" -> "1e-7", "1.5e+21" -> "1.5e+21".
        QString text = QString::fromLatin1(buffer, end - buffer);
        const qsizetype e = text.indexOf(u'e');
        QString exponent = text.mid(e + 1);
        const QChar sign = exponent.front();
        exponent.remove(0, 1);
        // The exponent is written with at least two digits; leading zeros go, but one digit always
        // stays. For "1e-07" the sign is set aside, "07" becomes "7", and the parts are joined as
        // "1e-7".
        while (exponent.size() > 1 && exponent.front() == u'0')
            exponent.remove(0, 1);
        return text.left(e + 1) + (sign == u'-' ? QStringLiteral("-") : QStringLiteral("+")) + exponent;
    }
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed).ptr;
    QString text = QString::fromLatin1(buffer, end - buffer);
    // 38 is written as "38" in fixed form and gets its decimal here, while 41.5 already has one.
    if (!text.contains(u'.'))
        text += QStringLiteral(".0");
    return text;
}

std::optional<QString> exifStyleLocation(std::optional<double> latitude, std::optional<double> longitude)
{
    if (!latitude || !longitude)
        return std::nullopt;
    const double lat = *latitude;
    const double lon = *longitude;
    // Only the pair 0/0 is refused; a point on the equator or the prime meridian with the other
    // value not zero is kept.
    if (!std::isfinite(lat) || !std::isfinite(lon) || std::abs(lat) > 90 || std::abs(lon) > 180
        || (lat == 0 && lon == 0))
        return std::nullopt;
    // The whole decimal value goes into the degrees place, and the sign is carried by the letter
    // alone: -33.5 and 151 give "[33.5, 0, 0] S, [151.0, 0, 0] E".
    return QStringLiteral("[%1, 0, 0] %2, [%3, 0, 0] %4")
        .arg(shortestNumber(std::abs(lat)), lat >= 0 ? QStringLiteral("N") : QStringLiteral("S"),
             shortestNumber(std::abs(lon)), lon >= 0 ? QStringLiteral("E") : QStringLiteral("W"));
}

QString reviewText(const QList<PreviewRow> &rows)
{
    int withGps = 0;
    int cleared = 0;
    int skipped = 0;
    // Each row falls into exactly one group, so the three counts add up to the matched number.
    for (const PreviewRow &row : rows) {
        if (!row.accessible)
            ++skipped;
        else if (row.lat && row.lon)
            ++withGps;
        else
            ++cleared;
    }
    return QStringLiteral("Matched: %1\nOriginal GPS: %2\nClear location (no GPS): %3\nSkipped inaccessible: %4\n\n"
                          "Apply saves an atomic Undo snapshot. Earlier batches remain undoable.")
        .arg(rows.size())
        .arg(withGps)
        .arg(cleared)
        .arg(skipped);
}

std::vector<OrderedJson> decodeUndoStack(const std::optional<QString> &stack, const std::optional<QString> &older)
{
    std::vector<OrderedJson> snapshots;
    if (stack && !stack->trimmed().isEmpty()) {
        const std::optional<OrderedJson> value = json::parseOrdered(*stack);
        // Throws instead of returning an empty stack, because apply would then write a new stack
        // over the history it could not read.
        if (!value || !value->is_array())
            throw StateError(QStringLiteral("Recovery history has an invalid format"));
        // The order is kept, so the last object stays the newest batch.
        for (const OrderedJson &element : *value)
            if (element.is_object())
                snapshots.push_back(element);
        return snapshots;
    }
    if (!older || older->trimmed().isEmpty())
        return snapshots;
    const std::optional<OrderedJson> value = json::parseOrdered(*older);
    if (!value || !value->is_object())
        throw StateError(QStringLiteral("Previous recovery snapshot is invalid"));
    // The older snapshot becomes a stack of one, so the next applied batch is placed after it and
    // both can be undone.
    snapshots.push_back(*value);
    return snapshots;
}

} // namespace photo_location_recovery
