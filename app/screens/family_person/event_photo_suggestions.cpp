#include "screens/family_person/event_photo_suggestions.h"

#include "screens/family_person/family_person_timeline.h"

#include <QHash>

#include <algorithm>
#include <cstdlib>

namespace event_photo_suggestions {

namespace {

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

bool containsAny(const QString &text, std::initializer_list<const char *> parts)
{
    return std::any_of(parts.begin(), parts.end(),
                       [&](const char *part) { return text.contains(QLatin1String(part)); });
}

} // namespace

QStringList cluesForEvent(const QString &eventType, const QString &title)
{
    const QString text = (eventType + QLatin1Char(' ') + title).toLower();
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
    QHash<QString, const PhotoEventCatalogRow *> byPath;
    byPath.reserve(rows.size());
    for (const PhotoEventCatalogRow &row : rows)
        if (!row.filePath.isEmpty())
            byPath.insert(row.filePath, &row);
    const int eventYear = timelineYear(dateText);
    const QStringList clues = cluesForEvent(eventType, title);

    result.reserve(candidates.size());
    for (const QString &path : candidates) {
        const PhotoEventCatalogRow *row = byPath.value(path, nullptr);
        Suggestion suggestion;
        suggestion.path = path;
        suggestion.reasons.append(QStringLiteral("Person"));
        QString search = path;
        if (row) {
            search += QLatin1Char(' ') + row->approximateDate.value_or(QString()) + QLatin1Char(' ') + row->location
                      + QLatin1Char(' ') + row->description + QLatin1Char(' ') + row->backWriting + QLatin1Char(' ')
                      + row->notes + QLatin1Char(' ') + row->tagsJson;
        } else {
            search += QStringLiteral("      ");
        }
        search = search.toLower();
        if (eventYear != kNoYear) {
            const int photoYear = (row && row->approximateDate) ? timelineYear(*row->approximateDate)
                                                                : timelineYear(search);
            if (photoYear != kNoYear) {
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
        for (const QString &clue : clues) {
            if (matched == 3)
                break;
            if (search.contains(clue)) {
                suggestion.reasons.append(clue);
                ++matched;
            }
        }
        if (matched > 0)
            suggestion.score += 13 + 5 * matched;
        result.append(std::move(suggestion));
    }
    std::stable_sort(result.begin(), result.end(), [](const Suggestion &a, const Suggestion &b) {
        if (a.score != b.score)
            return a.score > b.score;
        return a.path.toLower() < b.path.toLower();
    });
    return result;
}

QString reasonText(const Suggestion &suggestion)
{
    const QStringList rest = suggestion.reasons.mid(1);
    return rest.isEmpty() ? QStringLiteral("Possible match") : rest.join(QStringLiteral(" • "));
}

} // namespace event_photo_suggestions
