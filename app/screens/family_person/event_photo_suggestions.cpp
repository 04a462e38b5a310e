/*
 * Scores photos against a life event and explains each score. rank() indexes the catalog rows by
 * path, takes the event's year from its date text and its clue words from cluesForEvent(), then
 * gives each candidate a year score and a bonus for clue words found in its path or stored texts.
 * The reasons are gathered in the order they are found, with "Person" first, which reasonText()
 * relies on. The functions work on their arguments and a constant word table, so no result is
 * carried from one call to the next.
 */
#include "screens/family_person/event_photo_suggestions.h"

#include "screens/family_person/family_person_timeline.h"
#include "screens/family_person/lower_text.h"

#include <QHash>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace event_photo_suggestions {

namespace {

// The table is built on the first call and lives until the program ends, so the returned
// references stay valid; an unknown kind gets a shared empty list. Word order matters: rank()
// stops after three matches, so earlier words are the ones that get shown.
const QStringList &clueWords(const QString &kind)
{
    static const QHash<QString, QStringList> words{
        {QStringLiteral("graduation"),
         {QStringLiteral("graduation"), QStringLiteral("graduate"), QStringLiteral("graduated"), QStringLiteral("cap"),
          QStringLiteral("gown"), QStringLiteral("diploma"), QStringLiteral("commencement"), QStringLiteral("college"),
          QStringLiteral("university"), QStringLiteral("school")}},
        {QStringLiteral("military"),
         {QStringLiteral("military"), QStringLiteral("uniform"), QStringLiteral("army"), QStringLiteral("navy"),
          QStringLiteral("marine"), QStringLiteral("air force"), QStringLiteral("coast guard"),
          QStringLiteral("deployment"), QStringLiteral("deployed"), QStringLiteral("service"),
          QStringLiteral("camouflage"), QStringLiteral("camo"), QStringLiteral("base"), QStringLiteral("barracks")}},
        {QStringLiteral("wedding"),
         {QStringLiteral("wedding"), QStringLiteral("marriage"), QStringLiteral("married"), QStringLiteral("bride"),
          QStringLiteral("groom"), QStringLiteral("bouquet"), QStringLiteral("ceremony"), QStringLiteral("reception"),
          QStringLiteral("tuxedo")}},
        {QStringLiteral("baby"),
         {QStringLiteral("baby"), QStringLiteral("infant"), QStringLiteral("newborn"), QStringLiteral("birth"),
          QStringLiteral("hospital"), QStringLiteral("bassinet"), QStringLiteral("nursery")}},
        {QStringLiteral("sports"),
         {QStringLiteral("sports"), QStringLiteral("softball"), QStringLiteral("baseball"), QStringLiteral("football"),
          QStringLiteral("basketball"), QStringLiteral("soccer"), QStringLiteral("jersey"), QStringLiteral("uniform"),
          QStringLiteral("team"), QStringLiteral("trophy"), QStringLiteral("medal"), QStringLiteral("championship")}},
        {QStringLiteral("award"),
         {QStringLiteral("award"), QStringLiteral("achievement"), QStringLiteral("trophy"), QStringLiteral("medal"),
          QStringLiteral("plaque"), QStringLiteral("certificate"), QStringLiteral("presentation"),
          QStringLiteral("honor")}},
    };
    static const QStringList none;
    const auto found = words.constFind(kind);
    return found == words.constEnd() ? none : *found;
}

// The sort key of a path: its lower-cased form, compared by UTF-16 code units; an ASCII
// key is kept as bytes, whose order is the same.
struct PathKey {
    std::string ascii;
    QString other; // set when the path is not all ASCII
    bool isAscii = true;

    explicit PathKey(const QString &path)
    {
        // The result decides which form is kept. If it is false, the bytes gathered so far are
        // dropped and the key becomes the lower-cased string.
        isAscii = lower_text::appendLowerUtf8(ascii, path);
        if (!isAscii) {
            other = path.toLower();
            ascii.clear();
        }
    }
    QString text() const { return isAscii ? QString::fromLatin1(ascii.data(), qsizetype(ascii.size())) : other; }
    // Two ASCII keys compare as bytes; a pair with a non-ASCII key compares as QString. Both ways
    // must give the same order, or the comparison would contradict itself in a mixed list, which
    // std::stable_sort does not allow.
    bool operator<(const PathKey &b) const { return isAscii && b.isAscii ? ascii < b.ascii : text() < b.text(); }
};

// The substring test is case-sensitive, so text must already be lower-cased. A stem such as
// "graduat" finds both "graduated" and "graduation".
bool containsAny(const QString &text, std::initializer_list<const char *> parts)
{
    return std::any_of(parts.begin(), parts.end(),
                       [&](const char *part) { return text.contains(QLatin1String(part)); });
}

} // namespace

QStringList cluesForEvent(const QString &eventType, const QString &title)
{
    const QString text = (eventType + QLatin1Char(' ') + title).toLower();
    // The first test that fits wins, so their order decides mixed events: "Military Wedding" gets
    // the military words and "Sports Award" the sports words.
    if (containsAny(text, {"graduat", "education"}))
        return clueWords(QStringLiteral("graduation"));
    if (containsAny(text, {"military", "deploy"}))
        return clueWords(QStringLiteral("military"));
    if (containsAny(text, {"marriage", "wedding", "engagement"}))
        return clueWords(QStringLiteral("wedding"));
    if (containsAny(text, {"birth", "baby"}))
        return clueWords(QStringLiteral("baby"));
    if (containsAny(text, {"sport", "champion"}))
        return clueWords(QStringLiteral("sports"));
    if (containsAny(text, {"award", "achievement"}))
        return clueWords(QStringLiteral("award"));
    return {};
}

QList<Suggestion> rank(const QStringList &candidates, const QList<PhotoEventCatalogRow> &rows, const QString &dateText,
                       const QString &title, const QString &eventType)
{
    using family_person_timeline::kNoYear;
    using family_person_timeline::timelineYear;
    QList<Suggestion> result;
    if (candidates.isEmpty())
        return result;
    // The map points into rows, which must stay unchanged until the loop over the candidates ends.
    // When two rows share a path, the later one replaces the earlier.
    QHash<QString, const PhotoEventCatalogRow *> byPath;
    byPath.reserve(rows.size());
    for (const PhotoEventCatalogRow &row : rows)
        if (!row.filePath.isEmpty())
            byPath.insert(row.filePath, &row);
    const int eventYear = timelineYear(dateText);
    const QStringList clues = cluesForEvent(eventType, title);
    // The clue words are ASCII, so they are found in the UTF-8 form of the text exactly
    // where they are found in the text itself.
    std::vector<std::string> clueBytes;
    clueBytes.reserve(size_t(clues.size()));
    for (const QString &clue : clues)
        clueBytes.push_back(clue.toStdString());
    const QStringList personOnly{QStringLiteral("Person")};

    result.reserve(candidates.size());
    std::string lowerBytes;
    const QString none;
    for (const QString &path : candidates) {
        const PhotoEventCatalogRow *row = byPath.value(path, nullptr);
        Suggestion suggestion;
        suggestion.path = path;
        suggestion.reasons = personOnly;
        // The path and the row's six texts, joined by blanks (empty texts without a row).
        const QString *parts[] = {row && row->approximateDate ? &*row->approximateDate : &none,
                                  row ? &row->location : &none,
                                  row ? &row->description : &none,
                                  row ? &row->backWriting : &none,
                                  row ? &row->notes : &none,
                                  row ? &row->tagsJson : &none};
        // An event without a year skips this whole step; the score then stays at 40 unless clue
        // words raise it.
        if (eventYear != kNoYear) {
            // The row's date when it has one (even an empty one), else anything stored.
            int photoYear = kNoYear;
            if (row && row->approximateDate) {
                photoYear = timelineYear(*row->approximateDate);
            } else {
                QString search = path;
                for (const QString *part : parts)
                    search += QLatin1Char(' ') + *part;
                photoYear = timelineYear(search);
            }
            if (photoYear != kNoYear) {
                // The same year gives 70, one year off 56 and two or three years off 46; from four
                // years on the score stays at 40. For an event in 1987, a photo from 1989 gets 46.
                const int gap = std::abs(photoYear - eventYear);
                if (gap == 0) {
                    suggestion.score = 70;
                    suggestion.reasons.append(QString::number(eventYear));
                } else if (gap == 1) {
                    suggestion.score = 56;
                    suggestion.reasons.append(QStringLiteral("Within 1 year"));
                } else if (gap <= 3) {
                    suggestion.score = 46;
                    suggestion.reasons.append(QStringLiteral("Nearby year"));
                }
            }
        }
        int matched = 0;
        if (!clueBytes.empty()) {
            lowerBytes.clear();
            lower_text::appendLowerUtf8(lowerBytes, path);
            for (const QString *part : parts) {
                // The blank keeps a one-word clue from being formed out of the end of one text and
                // the start of the next.
                lowerBytes.push_back(' ');
                lower_text::appendLowerUtf8(lowerBytes, *part);
            }
        }
        for (size_t c = 0; c < clueBytes.size() && matched < 3; ++c) {
            if (lowerBytes.find(clueBytes[c]) != std::string::npos) {
                suggestion.reasons.append(clues[qsizetype(c)]);
                ++matched;
            }
        }
        // One clue adds 18, two add 23 and three add 28. Clues without a year thus reach at most
        // 68, just below the 70 of a matching year, and the highest total is 70 + 28 = 98.
        if (matched > 0)
            suggestion.score += 13 + 5 * matched;
        result.append(std::move(suggestion));
    }
    // Sorted through an index, with the lower-cased paths made once.
    std::vector<PathKey> keys;
    keys.reserve(size_t(result.size()));
    for (const Suggestion &suggestion : result)
        keys.emplace_back(suggestion.path);
    std::vector<int> order(keys.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = int(i);
    // Photos with equal scores and equal lower-cased paths, such as "A.jpg" and "a.jpg", keep the
    // order of the candidates, because the sort is stable. Sorting indexes leaves the suggestions
    // and keys where they are.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        if (result[a].score != result[b].score)
            return result[a].score > result[b].score;
        return keys[size_t(a)] < keys[size_t(b)];
    });
    QList<Suggestion> sorted;
    sorted.reserve(result.size());
    // Each index occurs once in order, so no suggestion is read again after it has been moved out.
    for (int i : order)
        sorted.append(std::move(result[i]));
    return sorted;
}

QString reasonText(const Suggestion &suggestion)
{
    // Drops the leading "Person": the reasons "Person", "1987" and "cap" give "1987 • cap". A
    // suggestion without reasons works too, since mid() then returns an empty list.
    const QStringList rest = suggestion.reasons.mid(1);
    return rest.isEmpty() ? QStringLiteral("Possible match") : rest.join(QStringLiteral(" • "));
}

} // namespace event_photo_suggestions
