#pragma once

#include "models/imported_coin.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

struct CoinSeriesReference;

// The small rules the coin pages share: completion, percentages, which coins belong to a
// series page, storage groups, the need list's search and sections, and the two notes
// conventions of coins received from the mobile companion.
namespace coin_rules {

// owned / (owned + needed); 0 when both are 0.
double completionRate(int owned, int needed);
// The rate as a whole percentage (halves away from zero) followed by "%".
QString percentText(double rate);

// The one count of a series' coins, on its card, its page and its storage cards: owned
// (isOwned), needed (isNeeded), untracked (any other status) and the total.
struct StatusCounts {
    int owned = 0;
    int needed = 0;
    int untracked = 0;
    int total = 0;
};
StatusCounts statusCounts(const QList<ImportedCoin> &coins);

// The one filter of a series, on its card, its coin list, its page and its storage pages:
// the reference series a coin's series text stands for is the row of that name (without
// regard to case or surrounding spaces), else the row CoinSeriesLibrary::find gives; a
// coin belongs to a series when both texts stand for the same row, or, for a name that
// stands for no row, when the two texts are equal in the same way. A blank series text
// belongs to no series.
bool belongsToSeries(const ImportedCoin &coin, const QString &seriesName);
QList<ImportedCoin> coinsOfSeries(const QList<ImportedCoin> &coins, const QString &seriesName);
// The reference row a series text stands for, or null (blank text, or no row).
const CoinSeriesReference *seriesRowFor(const QString &seriesText);

// Storage groups: the trimmed location or "No Location", compared exactly, ordered by the
// lower-cased key; each group keeps the given order.
QList<QPair<QString, QList<ImportedCoin>>> storageGroups(const QList<ImportedCoin> &coins);
extern const char *const kNoLocation;

// The path after the first "Back image:" line's colon, trimmed; "" when there is none.
QString backImagePath(const QString &notes);
// The notes without "Back image:" lines and the companion's capture line, trimmed.
QString visibleNotes(const QString &notes);

// A coin's row text on a series page: mint and variety joined by " • ", or the series.
QString mintAndVariety(const ImportedCoin &coin);

// The series thumbnail guessed from a title, or "" ("assets/images/series/<key>_thumb.png").
QString thumbnailForTitle(const QString &title);

// The need list: needed coins sorted by lower-cased series, then display name.
QList<ImportedCoin> neededCoins(const QList<ImportedCoin> &coins);
// Its search and sections are NeedListModel's.

// The storage page keeps a coin when it belongs to the page's series (belongsToSeries)
// and its location (trimmed and lower-cased) equals the page's, or, on "No Location", its
// location is blank.
bool belongsToStorage(const ImportedCoin &coin, const QString &series, const QString &storageLocation);

} // namespace coin_rules
