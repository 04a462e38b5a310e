/*
 * Pure functions that classify, filter, group and word coins for the coin pages. They keep no
 * state and return new lists, leaving their input as it was. Series membership rests on
 * seriesRowFor(), which turns a free text into a reference row; the series filter and the storage
 * filter both go through it, so they agree on which coins belong. Text comparisons mostly ignore
 * case and surrounding spaces, and the sorts are stable, so ties keep the order they came in.
 */
#include "screens/coins/coin_rules.h"

#include "services/coins/coin_series_library.h"

#include <QHash>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace coin_rules {

const char *const kNoLocation = "No Location";

double completionRate(int owned, int needed)
{
    // Without the test, two zeros would divide to NaN. The casts come before the division because
    // 3 / 4 in ints would be 0 instead of 0.75.
    return owned + needed == 0 ? 0.0 : double(owned) / double(owned + needed);
}

QString percentText(double rate)
{
    // Rounding can reach 100% before a series is complete: 299 of 300 is 99.67 and shows as
    // "100%".
    return QString::number(qint64(std::round(rate * 100.0))) + u'%';
}

StatusCounts statusCounts(const QList<ImportedCoin> &coins)
{
    StatusCounts counts;
    for (const ImportedCoin &coin : coins) {
        ++counts.total;
        // Each coin lands in exactly one branch, so owned + needed + untracked equals total. Owned
        // is tested first and would win if a coin met both tests.
        if (coin.isOwned())
            ++counts.owned;
        else if (coin.isNeeded())
            ++counts.needed;
        else
            ++counts.untracked;
    }
    return counts;
}

const CoinSeriesReference *seriesRowFor(const QString &seriesText)
{
    const QString text = seriesText.trimmed();
    if (text.isEmpty())
        return nullptr;
    // A full name match is tried over all rows before the library's own search, so a text that is
    // exactly one row's name cannot be taken for another row.
    for (const CoinSeriesReference &row : CoinSeriesLibrary::all()) {
        if (row.name.compare(text, Qt::CaseInsensitive) == 0)
            return &row;
    }
    return CoinSeriesLibrary::find(text);
}

bool belongsToSeries(const ImportedCoin &coin, const QString &seriesName)
{
    const QString series = coin.series.trimmed();
    const QString name = seriesName.trimmed();
    if (series.isEmpty() || name.isEmpty())
        return false;
    // Rows are compared by address, which needs both lookups in seriesRowFor() to point into the
    // same stored rows. A coin whose text stands for no row yields null and so never equals the
    // target.
    if (const CoinSeriesReference *target = seriesRowFor(name))
        return seriesRowFor(series) == target;
    return series.compare(name, Qt::CaseInsensitive) == 0;
}

QList<ImportedCoin> coinsOfSeries(const QList<ImportedCoin> &coins, const QString &seriesName)
{
    // Many coins share a series text: each text is looked up once.
    QHash<QString, bool> belongs;
    QList<ImportedCoin> kept;
    for (const ImportedCoin &coin : coins) {
        // The key is the raw text, so "Peace" and "peace " are looked up separately with the same
        // answer. The cache holds because belongsToSeries() reads nothing of the coin but its
        // series; a rule that used another field would need a wider key.
        auto it = belongs.constFind(coin.series);
        if (it == belongs.cend())
            it = belongs.insert(coin.series, belongsToSeries(coin, seriesName));
        if (*it)
            kept.append(coin);
    }
    return kept;
}

QList<QPair<QString, QList<ImportedCoin>>> storageGroups(const QList<ImportedCoin> &coins)
{
    QList<QPair<QString, QList<ImportedCoin>>> groups;
    for (const ImportedCoin &coin : coins) {
        QString key = coin.storageLocation.trimmed();
        if (key.isEmpty())
            key = QString::fromLatin1(kNoLocation);
        // Case counts here: "Album 1" and "album 1" become two groups. The sort below sees them as
        // equal and keeps them in order of first appearance.
        auto it = std::find_if(groups.begin(), groups.end(), [&](const auto &group) { return group.first == key; });
        if (it == groups.end())
            groups.append({key, {coin}});
        else
            it->second.append(coin);
    }
    std::stable_sort(groups.begin(), groups.end(),
                     [](const auto &a, const auto &b) { return a.first.toLower() < b.first.toLower(); });
    return groups;
}

QString backImagePath(const QString &notes)
{
    for (const QString &line : notes.split(u'\n')) {
        // The cut is at the first colon, the one in the label, so later ones survive: "Back image:
        // C:/coins/a.png" gives "C:/coins/a.png". The first such line decides, even when nothing
        // follows its colon.
        if (line.trimmed().toLower().startsWith(u"back image:"_s))
            return line.mid(line.indexOf(u':') + 1).trimmed();
    }
    return QString();
}

QString visibleNotes(const QString &notes)
{
    QStringList kept;
    for (const QString &line : notes.split(u'\n')) {
        const QString trimmed = line.trimmed();
        if (trimmed.toLower().startsWith(u"back image:"_s))
            continue;
        if (trimmed == u"Captured with Keldmark Veyra mobile companion."_s)
            continue;
        // The line is kept untrimmed so that indents inside the notes survive. The final trim
        // removes only what is blank at either end, such as the gap left by a dropped last line.
        kept.append(line);
    }
    return kept.join(u'\n').trimmed();
}

QString mintAndVariety(const ImportedCoin &coin)
{
    QStringList parts;
    if (!coin.mint.trimmed().isEmpty())
        parts.append(coin.mint.trimmed());
    if (!coin.variety.trimmed().isEmpty())
        parts.append(coin.variety.trimmed());
    return parts.isEmpty() ? coin.series : parts.join(u" • "_s);
}

QString thumbnailForTitle(const QString &title)
{
    const QString t = title.trimmed().toLower();
    const auto has = [&](const char *part) { return t.contains(QLatin1String(part)); };
    const char *key = nullptr;
    // The first match wins, so the order matters: "half cent" stands before the tests that look
    // for "half" or "cent" alone. Words shared by several series are tested in pairs; "Barber
    // Dime" fails the barber and half test and ends with no thumbnail.
    if (has("half cent"))
        key = "liberty_head_half_cent";
    else if (has("morgan"))
        key = "morgan_dollar";
    else if (has("peace"))
        key = "peace_dollar";
    else if (has("lincoln") || has("wheat"))
        key = "lincoln_wheat_cent";
    else if (has("indian") && has("cent"))
        key = "indian_head_cent";
    else if (has("buffalo"))
        key = "buffalo_nickel";
    else if (has("jefferson"))
        key = "jefferson_nickel";
    else if (has("mercury"))
        key = "mercury_dime";
    else if (has("roosevelt"))
        key = "roosevelt_dime";
    else if (has("standing") && has("liberty"))
        key = "standing_liberty_quarter";
    else if (has("washington"))
        key = "washington_quarter";
    else if (has("barber") && has("half"))
        key = "barber_half";
    else if (has("walking") && has("liberty"))
        key = "walking_liberty_half";
    else if (has("franklin"))
        key = "franklin_half";
    else if (has("kennedy"))
        key = "kennedy_half";
    return key ? u"assets/images/series/"_s + QLatin1String(key) + u"_thumb.png"_s : QString();
}

QList<ImportedCoin> neededCoins(const QList<ImportedCoin> &coins)
{
    QList<ImportedCoin> needed;
    for (const ImportedCoin &coin : coins) {
        if (coin.isNeeded())
            needed.append(coin);
    }
    // The display name is compared only when the lower-cased series are equal. Keeping a series'
    // coins next to each other this way also suits a list shown by series.
    std::stable_sort(needed.begin(), needed.end(), [](const ImportedCoin &a, const ImportedCoin &b) {
        const int series = a.series.toLower().compare(b.series.toLower());
        if (series != 0)
            return series < 0;
        return a.displayName().toLower() < b.displayName().toLower();
    });
    return needed;
}

bool belongsToStorage(const ImportedCoin &coin, const QString &series, const QString &storageLocation)
{
    if (!belongsToSeries(coin, series))
        return false;
    if (coin.storageLocation.trimmed().toLower() == storageLocation.trimmed().toLower())
        return true;
    // Blank locations are stored as blank, while storageGroups() shows them under kNoLocation, so
    // the page's location never equals theirs in the test above. A coin whose location is
    // literally "No Location" already passed that test.
    return storageLocation == QLatin1String(kNoLocation) && coin.storageLocation.trimmed().isEmpty();
}

} // namespace coin_rules
