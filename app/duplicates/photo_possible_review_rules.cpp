/*
 * Judges a pair of possibly duplicate photos and turns the result into the texts and colours of a
 * pair card. The catalog, source rows and pair come in as arguments, and no state stays between
 * calls apart from the compiled patterns. dateTaken and metadataScore read one catalog record each
 * and feed both recommendedKeeperSide and recommendation. Those two walk the same tests in the
 * same order, so a change to one needs the same change in the other, or the banner would argue for
 * a different copy than recommendedKeeper returns.
 */
#include "duplicates/photo_possible_review_rules.h"

#include <QDateTime>
#include <QRegularExpression>

namespace possible_review {

namespace {

// Looks the path up exactly as given, not by its photoKey. The pointer leads into the catalog
// itself, so it holds only while the catalog lives unchanged; null means no record.
const PhotoCatalogMetadata *recordOf(const PhotoCatalogByPath &catalog, const QString &path)
{
    const auto found = catalog.constFind(path);
    return found == catalog.constEnd() ? nullptr : &found.value();
}

// Text of blanks alone counts as empty. The score and the summary both ask here, so they agree on
// which fields are present.
bool filled(const QString &text)
{
    return !text.trimmed().isEmpty();
}

// Both arguments must already be photo keys, as the comparison is by plain characters.
bool underRoot(const QString &key, const QString &root)
{
    if (key == root)
        return true;
    // A root such as "/" already ends in the separator, so the test below, which expects one after
    // the root, would fail for "/a.jpg".
    if (root.endsWith(u'/'))
        return key.startsWith(root);
    // The character after the root must be a separator: "/photos" holds "/photos/a.jpg" but not
    // "/photos2/a.jpg".
    return key.startsWith(root) && key.size() > root.size() && key.at(root.size()) == u'/';
}

} // namespace

QString sourceKind(const SqlRows &photoSources, const QString &path)
{
    const QString key = photo_duplicate_keys::photoKey(path);
    const SqlRow *best = nullptr;
    qsizetype bestLength = -1;
    for (const SqlRow &source : photoSources) {
        const QString root = source.text(u"root_path").trimmed();
        if (root.isEmpty())
            continue;
        const QString rootKey = photo_duplicate_keys::photoKey(root);
        // Nested roots are settled by length: with "/pics" and "/pics/onedrive" the second wins
        // for a photo inside it. The strict comparison keeps the earlier row on a tie, and an
        // empty photo key matches no root.
        if (!key.isEmpty() && underRoot(key, rootKey) && rootKey.size() > bestLength) {
            best = &source;
            bestLength = rootKey.size();
        }
    }
    if (!best)
        return QStringLiteral("Unknown");
    const QString type = best->text(u"source_type").trimmed().toLower();
    const QString name = best->text(u"display_name").trimmed().toLower();
    // OneDrive is tested before the local names, so a "local_folder" row whose display name
    // contains "onedrive" counts as OneDrive.
    if (type.contains(QLatin1String("onedrive")) || name.contains(QLatin1String("onedrive")))
        return QStringLiteral("OneDrive");
    if (type == QLatin1String("local_folder") || type.contains(QLatin1String("local"))
        || name.contains(QLatin1String("local folder")) || name.contains(QLatin1String("this computer")))
        return QStringLiteral("Local Folder");
    return QStringLiteral("Other");
}

QStringList filterValues()
{
    return {QStringLiteral("all"), QStringLiteral("local_onedrive"), QStringLiteral("local_local"),
            QStringLiteral("onedrive_onedrive")};
}

QString filterLabel(const QString &filter)
{
    if (filter == QLatin1String("local_onedrive"))
        return QStringLiteral("Local ↔ OneDrive");
    if (filter == QLatin1String("local_local"))
        return QStringLiteral("Local ↔ Local");
    if (filter == QLatin1String("onedrive_onedrive"))
        return QStringLiteral("OneDrive ↔ OneDrive");
    return QStringLiteral("All Matches");
}

// The mixed filter accepts the two kinds in either order. Pairs with an "Other" or "Unknown" side
// fail all three named filters and show only under the fall-through.
bool matchesPairFilter(const QString &filter, const QString &firstKind, const QString &secondKind)
{
    const QString local = QStringLiteral("Local Folder");
    const QString oneDrive = QStringLiteral("OneDrive");
    if (filter == QLatin1String("local_onedrive"))
        return (firstKind == local && secondKind == oneDrive) || (firstKind == oneDrive && secondKind == local);
    if (filter == QLatin1String("local_local"))
        return firstKind == local && secondKind == local;
    if (filter == QLatin1String("onedrive_onedrive"))
        return firstKind == oneDrive && secondKind == oneDrive;
    return true;
}

std::optional<QDate> dateTaken(const PhotoCatalogByPath &catalog, const QString &path)
{
    const PhotoCatalogMetadata *record = recordOf(catalog, path);
    if (!record)
        return std::nullopt;
    const QString text = record->dateTakenEvidence.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    // Anchored at the start only, so a time or other text may follow the day. The pattern is
    // static and is compiled once.
    static const QRegularExpression prefix(QStringLiteral("^((?:18|19|20)\\d{2})[:./-](\\d{2})[:./-](\\d{2})"));
    const QRegularExpressionMatch match = prefix.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const int month = match.captured(2).toInt();
    const int day = match.captured(3).toInt();
    if (month < 1 || month > 12 || day < 1 || day > 31)
        return std::nullopt;
    // Counting on from the first of the month keeps days the month lacks: 2023-02-30 becomes 1
    // February plus 29 days, 2 March. Building the date directly would give an invalid QDate.
    return QDate(match.captured(1).toInt(), month, 1).addDays(day - 1);
}

// A conflict needs two readable dates that differ. A date missing on one side is no conflict but a
// reason to keep the other copy.
bool hasDateTakenConflict(const PhotoCatalogByPath &catalog, const PossibleDuplicatePair &pair)
{
    const auto first = dateTaken(catalog, pair.first.filePath);
    const auto second = dateTaken(catalog, pair.second.filePath);
    return first && second && *first != *second;
}

// One person, two tags and a location give 4 + 4 + 3 = 11. A date taken adds nothing here, because
// the callers weigh it before the score.
int metadataScore(const PhotoCatalogByPath &catalog, const QString &path)
{
    const PhotoCatalogMetadata *record = recordOf(catalog, path);
    if (!record)
        return 0;
    return 4 * int(record->people.size()) + 2 * int(record->tags.size()) + (filled(record->approximateDate) ? 3 : 0)
           + (filled(record->location) ? 3 : 0) + (filled(record->description) ? 4 : 0)
           + (filled(record->notes) ? 2 : 0);
}

// The first test that applies decides, so dates outrank size and size outranks the score. Any
// change here must be made in recommendation too.
Side recommendedKeeperSide(const PhotoCatalogByPath &catalog, const PossibleDuplicatePair &pair)
{
    if (!pair.metadataRead)
        return Side::None;
    const auto d1 = dateTaken(catalog, pair.first.filePath);
    const auto d2 = dateTaken(catalog, pair.second.filePath);
    if (d1 && d2 && *d1 != *d2)
        return Side::None;
    if (d1 && !d2)
        return Side::First;
    if (d2 && !d1)
        return Side::Second;
    const int a = metadataScore(catalog, pair.first.filePath);
    const int b = metadataScore(catalog, pair.second.filePath);
    const double s1 = double(pair.first.fileSize);
    const double s2 = double(pair.second.fileSize);
    // The size must be strictly more than a quarter larger: 5,000,000 against 4,000,000 bytes does
    // not pass, 5,000,001 does. A larger copy with the lower score is not chosen here, and the
    // smaller one can still win below.
    if (s1 > 1.25 * s2 && a >= b)
        return Side::First;
    if (s2 > 1.25 * s1 && b >= a)
        return Side::Second;
    // Reached when size did not decide. A lead of 3 equals one filled date or location, so a
    // single extra tag (2) is not enough.
    if (a >= b + 3)
        return Side::First;
    if (b >= a + 3)
        return Side::Second;
    return Side::None;
}

std::optional<CofraPhoto> recommendedKeeper(const PhotoCatalogByPath &catalog, const PossibleDuplicatePair &pair)
{
    switch (recommendedKeeperSide(catalog, pair)) {
    case Side::First:
        return pair.first;
    case Side::Second:
        return pair.second;
    case Side::None:
        break;
    }
    return std::nullopt;
}

QString pairTitle(int similarity)
{
    if (similarity == 100)
        return QStringLiteral("Exact-looking duplicate");
    return QStringLiteral("%1% visual similarity").arg(similarity);
}

// Repeats the tests of recommendedKeeperSide to find the reason to show. LEFT stands for
// pair.first and RIGHT for pair.second, so the card must place them that way and pass the source
// names in the same order.
QString recommendation(const PhotoCatalogByPath &catalog, const PossibleDuplicatePair &pair, const QString &leftSource,
                       const QString &rightSource)
{
    const QString sources = QStringLiteral(" • ")
                            + (leftSource == rightSource ? QStringLiteral("Same source")
                                                         : leftSource + QStringLiteral(" ↔ ") + rightSource);
    // Has to come first: until the embedded details are read, a missing date says nothing about
    // the copy.
    if (!pair.metadataRead)
        return QStringLiteral("Review manually — the embedded details of these copies are still being read.") + sources;
    const auto d1 = dateTaken(catalog, pair.first.filePath);
    const auto d2 = dateTaken(catalog, pair.second.filePath);
    if (d1 && d2 && *d1 != *d2)
        return QStringLiteral("DATE TAKEN CONFLICT — review manually. Both copies are preserved from automatic "
                              "recommendations.")
               + sources;
    if (d1 && !d2)
        return QStringLiteral("Recommended: keep LEFT — it retains Date Taken evidence.") + sources;
    if (d2 && !d1)
        return QStringLiteral("Recommended: keep RIGHT — it retains Date Taken evidence.") + sources;
    const int a = metadataScore(catalog, pair.first.filePath);
    const int b = metadataScore(catalog, pair.second.filePath);
    const double s1 = double(pair.first.fileSize);
    const double s2 = double(pair.second.fileSize);
    // The score is mentioned only when it is really higher, as this branch also takes equal
    // scores.
    if (s1 > 1.25 * s2 && a >= b)
        return QStringLiteral("Recommended: keep LEFT — larger file")
               + (a > b ? QStringLiteral(" and more catalog information") : QString()) + QLatin1Char('.') + sources;
    if (s2 > 1.25 * s1 && b >= a)
        return QStringLiteral("Recommended: keep RIGHT — larger file")
               + (b > a ? QStringLiteral(" and more catalog information") : QString()) + QLatin1Char('.') + sources;
    if (a >= b + 3)
        return QStringLiteral("Recommended: keep LEFT — more catalog information.") + sources;
    if (b >= a + 3)
        return QStringLiteral("Recommended: keep RIGHT — more catalog information.") + sources;
    return QStringLiteral("Review manually — neither copy is clearly better.") + sources;
}

QString formatBytes(qint64 bytes)
{
    if (bytes >= 1048576)
        return QString::number(double(bytes) / 1048576.0, 'f', 1) + QStringLiteral(" MB");
    if (bytes >= 1024)
        return QString::number(double(bytes) / 1024.0, 'f', 0) + QStringLiteral(" KB");
    return QString::number(bytes) + QStringLiteral(" bytes");
}

QString formatModified(qint64 milliseconds)
{
    if (milliseconds <= 0)
        return QStringLiteral("Unknown");
    return QDateTime::fromMSecsSinceEpoch(milliseconds).toLocalTime().toString(QStringLiteral("M/d/yyyy HH:mm"));
}

// Only rearranges text and checks no month or day range, so "2023:13:45" shows as "2023.13.45"
// although dateTaken rejects it.
QString displayDateTaken(const QString &evidence)
{
    const QString text = evidence.trimmed();
    if (text.isEmpty())
        return QStringLiteral("—");
    // Both patterns must match the whole text, so unexpected text after the day leaves the
    // evidence shown as written. Only the dash and slash form accepts a "T" before the time.
    static const QRegularExpression colons(QStringLiteral("^((?:18|19|20)\\d{2}):(\\d{2}):(\\d{2})(?:\\s+.*)?$"));
    static const QRegularExpression dashes(QStringLiteral("^((?:18|19|20)\\d{2})[-/](\\d{2})[-/](\\d{2})(?:[ T].*)?$"));
    for (const QRegularExpression *pattern : {&colons, &dashes}) {
        const QRegularExpressionMatch match = pattern->match(text);
        if (match.hasMatch())
            return match.captured(1) + u'.' + match.captured(2) + u'.' + match.captured(3);
    }
    return text;
}

QString metadataSummary(const PhotoCatalogMetadata *record)
{
    if (!record)
        return QStringLiteral("No catalog metadata");
    QStringList parts;
    if (!record->people.isEmpty())
        parts << QStringLiteral("%1 people").arg(record->people.size());
    if (!record->tags.isEmpty())
        parts << QStringLiteral("%1 tags").arg(record->tags.size());
    if (filled(record->approximateDate))
        parts << QStringLiteral("date");
    if (filled(record->location))
        parts << QStringLiteral("location");
    if (filled(record->description))
        parts << QStringLiteral("description");
    if (filled(record->notes))
        parts << QStringLiteral("notes");
    return parts.isEmpty() ? QStringLiteral("No catalog metadata") : parts.join(QStringLiteral(" • "));
}

// Accepts both separators, whichever comes last. A name without a folder gives an empty text, and
// "/a.jpg" gives "/" rather than nothing.
QString folderOf(const QString &path)
{
    const qsizetype slash = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    if (slash < 0)
        return QString();
    return slash == 0 ? path.left(1) : path.left(slash);
}

// The stored extension wins; otherwise the part from the last dot of the file name is used, so
// "a.tar.gz" gives "GZ". A name without a dot gives an empty text.
QString typeOf(const CofraPhoto &photo)
{
    QString extension = photo.extension;
    if (extension.isEmpty()) {
        const qsizetype dot = photo.fileName.lastIndexOf(u'.');
        extension = dot >= 0 ? photo.fileName.mid(dot) : QString();
    }
    if (extension.startsWith(u'.'))
        extension.remove(0, 1);
    return extension.toUpper();
}

PanelLook panelLook(bool selected, bool otherSelected, bool recommendedKeep, bool recommendedRemove,
                    const QColor &outlineVariant)
{
    PanelLook look;
    // The user's selection overrides the recommendation: selecting the other copy marks this one
    // to keep, whatever was recommended.
    look.keepEmphasis = otherSelected ? true : (selected ? false : recommendedKeep);
    look.removeEmphasis = selected ? true : (otherSelected ? false : recommendedRemove);
    // Removal is tested first, so a panel is red when both copies are selected. The fill is
    // stronger (0.22) for a choice made by the user than for a recommendation (0.12).
    if (look.removeEmphasis) {
        look.fill = QColor::fromRgba(kRemoveRed);
        look.fill.setAlphaF(selected ? 0.22f : 0.12f);
        look.border = QColor::fromRgba(kRemoveRed);
        look.borderWidth = 3;
    } else if (look.keepEmphasis) {
        look.fill = QColor::fromRgba(kKeepGreen);
        look.fill.setAlphaF(otherSelected ? 0.22f : 0.12f);
        look.border = QColor::fromRgba(kKeepGreen);
        look.borderWidth = 3;
    } else {
        look.fill = Qt::transparent;
        look.border = outlineVariant;
        look.border.setAlphaF(0.45f);
        look.borderWidth = 1;
    }
    if (otherSelected)
        look.keepChip = QStringLiteral("KEEP");
    else if (recommendedKeep)
        look.keepChip = QStringLiteral("RECOMMENDED KEEP");
    if (selected)
        look.removeChip = QStringLiteral("SELECTED FOR REMOVAL");
    else if (recommendedRemove)
        look.removeChip = QStringLiteral("RECOMMENDED REMOVE");
    return look;
}

} // namespace possible_review
