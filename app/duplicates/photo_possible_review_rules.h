#pragma once

#include "duplicates/photo_duplicate_tools.h"

#include <QColor>
#include <QDate>
#include <QString>

#include <optional>

// The rules shared by the possible-duplicate review and its pair cards: the source kind
// of a photo and the pair filter, the date taken, the catalog score, the recommended
// keeper and the texts and looks of a pair card.
namespace possible_review {

// "Local Folder", "OneDrive", "Other" or "Unknown", by the longest source root holding
// the photo (the first row on equal length).
QString sourceKind(const SqlRows &photoSources, const QString &path);

// The four filters, in menu order, with their labels.
inline constexpr const char *kFilterAll = "all";
QStringList filterValues();
QString filterLabel(const QString &filter);
// Whether a pair of the two source kinds passes the filter; an unknown value passes all.
bool matchesPairFilter(const QString &filter, const QString &firstKind, const QString &secondKind);

// The date taken from the start of the record's trimmed date-taken evidence
// (year 1800 to 2099, separators ":", ".", "/" or "-", month 1-12, day 1-31; a day past
// the month's end rolls into the next month); none without a record or a match.
std::optional<QDate> dateTaken(const PhotoCatalogByPath &catalog, const QString &path);
bool hasDateTakenConflict(const PhotoCatalogByPath &catalog, const PossibleDuplicatePair &pair);
// 4 per person, 2 per tag, 3 date, 3 location, 4 description, 2 notes; 0 without a record.
int metadataScore(const PhotoCatalogByPath &catalog, const QString &path);

enum class Side { None, First, Second };
// The copy to keep: none while the embedded metadata of either copy is unread; none on a
// date conflict; the only copy with a date taken; the copy
// more than 1.25 times the other's size with a score not lower; the copy scoring at least
// 3 more; else none.
Side recommendedKeeperSide(const PhotoCatalogByPath &catalog, const PossibleDuplicatePair &pair);
std::optional<CofraPhoto> recommendedKeeper(const PhotoCatalogByPath &catalog, const PossibleDuplicatePair &pair);

// ---- The pair card --------------------------------------------------------------------

// "Exact-looking duplicate" at 100, else "<n>% visual similarity".
QString pairTitle(int similarity);
// The banner: the reason for the recommendation, then " • " and the sources ("Same
// source" when the two names are equal, else "<left> ↔ <right>").
QString recommendation(const PhotoCatalogByPath &catalog, const PossibleDuplicatePair &pair, const QString &leftSource,
                       const QString &rightSource);

QString formatBytes(qint64 bytes);
// "M/d/yyyy HH:mm" in local time; "Unknown" for 0 or less.
QString formatModified(qint64 milliseconds);
// Year.month.day for "yyyy:mm:dd[ time]" and "yyyy-mm-dd[ or T time]" (also "/"), the
// trimmed text otherwise, "—" when empty.
QString displayDateTaken(const QString &evidence);
// "<n> people • <n> tags • date • location • description • notes", the parts that
// apply; "No catalog metadata" without a record or with none of them.
QString metadataSummary(const PhotoCatalogMetadata *record);
// The folder part of a path, as written.
QString folderOf(const QString &path);
// The extension without its first ".", upper-cased.
QString typeOf(const CofraPhoto &photo);

// How a panel looks for its selection and the recommendation.
struct PanelLook {
    bool removeEmphasis = false;
    bool keepEmphasis = false;
    QColor fill;   // transparent for neither
    QColor border; // opaque red or green, else the outline-variant colour at 0.45
    int borderWidth = 1;
    QString keepChip;   // "KEEP", "RECOMMENDED KEEP" or ""
    QString removeChip; // "SELECTED FOR REMOVAL", "RECOMMENDED REMOVE" or ""
};
inline constexpr QRgb kRemoveRed = 0xFFC62828;
inline constexpr QRgb kKeepGreen = 0xFF2E7D32;
PanelLook panelLook(bool selected, bool otherSelected, bool recommendedKeep, bool recommendedRemove,
                    const QColor &outlineVariant);

} // namespace possible_review
