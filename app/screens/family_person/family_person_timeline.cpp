/*
 * Turns a person's dates, children and life events into one sorted list of timeline entries, and
 * words the counts. Dates stay free text: one scan picks a year out of them, and both the sort
 * order and the ages rest on that year. Candidate entries pass through one shared filter as they
 * are gathered, and sorting comes last. Nothing is kept between calls except a constant icon
 * table.
 */
#include "screens/family_person/family_person_timeline.h"

#include <algorithm>

namespace family_person_timeline {

namespace {

bool isWordCharacter(QChar c)
{
    // The word characters of the year pattern: ASCII letters, digits and "_".
    const char16_t u = c.unicode();
    // Letters outside ASCII count as separators here, so "é1900" still yields the year 1900.
    return (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || u == u'_';
}

} // namespace

// The first run of word characters that is exactly four ASCII digits from 1500 to 2199 is
// the year: the same as the first match of \b(1[5-9]\d{2}|20\d{2}|21\d{2})\b.
int timelineYear(const QString &text)
{
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        if (!isWordCharacter(text[i])) {
            ++i;
            continue;
        }
        // Here i stands at the start of a run. The whole run is measured even after a non-digit,
        // because stopping early would let the tail of "ab1900" pass for a year. "1850s" is one
        // run of five and gives none.
        qsizetype end = i;
        bool digits = true;
        while (end < n && isWordCharacter(text[end])) {
            digits = digits && text[end].unicode() >= u'0' && text[end].unicode() <= u'9';
            ++end;
        }
        if (digits && end - i == 4) {
            const int year = (text[i].unicode() - u'0') * 1000 + (text[i + 1].unicode() - u'0') * 100
                             + (text[i + 2].unicode() - u'0') * 10 + (text[i + 3].unicode() - u'0');
            // A four-digit run out of range does not end the search: "1234 1900" skips 1234 and
            // returns 1900.
            if (year >= 1500 && year <= 2199)
                return year;
        }
        i = end;
    }
    return kNoYear;
}

// Months and days are ignored, so from 1900-12-31 to 1901-01-01 the age is 1.
std::optional<int> ageAt(const QString &birthDate, const QString &date)
{
    const int year = timelineYear(date);
    const int birthYear = timelineYear(birthDate);
    // kNoYear is a large number, not a negative one; unchecked, an undated event after a birth in
    // 1900 would give the age 998099.
    if (year == kNoYear || birthYear == kNoYear || year < birthYear)
        return std::nullopt;
    return year - birthYear;
}

TimelineIcon lifeEventIcon(const QString &eventType)
{
    // The entries must be lower case, since the type is lower-cased before the lookup. It is
    // compared whole and untrimmed: "Marriage" finds the heart, while "marriage " with a trailing
    // space falls through to Sparkles.
    static const QList<std::pair<QStringList, TimelineIcon>> table{
        {{QStringLiteral("marriage"), QStringLiteral("engagement")}, TimelineIcon::Heart},
        {{QStringLiteral("education"), QStringLiteral("high school graduation"), QStringLiteral("college graduation"),
          QStringLiteral("graduation")},
         TimelineIcon::School},
        {{QStringLiteral("career"), QStringLiteral("job"), QStringLiteral("promotion"), QStringLiteral("retirement")},
         TimelineIcon::Work},
        {{QStringLiteral("military"), QStringLiteral("deployment"), QStringLiteral("military service")},
         TimelineIcon::Medal},
        {{QStringLiteral("residence"), QStringLiteral("moved"), QStringLiteral("home")}, TimelineIcon::House},
        {{QStringLiteral("immigration"), QStringLiteral("naturalization")}, TimelineIcon::Globe},
        {{QStringLiteral("award"), QStringLiteral("achievement")}, TimelineIcon::Trophy},
        {{QStringLiteral("baptism"), QStringLiteral("confirmation")}, TimelineIcon::Church},
        {{QStringLiteral("census")}, TimelineIcon::Document},
        {{QStringLiteral("burial")}, TimelineIcon::Flower},
    };
    const QString type = eventType.toLower();
    for (const auto &[types, icon] : table)
        if (types.contains(type))
            return icon;
    return TimelineIcon::Sparkles;
}

QList<TimelineItem> buildTimelineEvents(const FamilyPerson &person, const QList<FamilyPerson> &children,
                                        const QList<FamilyLifeEvent> &lifeEvents, bool highlightsOnly)
{
    QList<TimelineItem> items;
    // A blank date drops the entry, but a text without a year, such as "unknown", stays and sorts
    // last through kNoYear.
    const auto add = [&](const QString &date, const QString &title, const QString &detail, TimelineIcon icon,
                         bool major, std::optional<FamilyLifeEvent> lifeEvent) {
        const QString trimmed = date.trimmed();
        if (trimmed.isEmpty() || (highlightsOnly && !major))
            return;
        items.append({trimmed, title, detail, icon, timelineYear(trimmed), std::move(lifeEvent)});
    };
    // The age goes last and is left out when it cannot be worked out. With a birth in 1880, a
    // child born in 1905 reads "Child • Age 25".
    const auto withAge = [&](QStringList parts, const QString &date) {
        if (const std::optional<int> age = ageAt(person.birthDate, date))
            parts.append(QStringLiteral("Age %1").arg(*age));
        return parts.join(QStringLiteral(" • "));
    };

    add(person.birthDate, QStringLiteral("Birth"), person.birthPlace, TimelineIcon::Cake, true, std::nullopt);
    for (const FamilyPerson &child : children)
        add(child.birthDate, QStringLiteral("Birth of ") + child.displayName(),
            withAge({QStringLiteral("Child")}, child.birthDate), TimelineIcon::Baby, true, std::nullopt);
    for (const FamilyLifeEvent &event : lifeEvents) {
        if (!event.showOnTimeline)
            continue;
        QStringList parts;
        if (!event.place.isEmpty())
            parts.append(event.place);
        if (!event.description.isEmpty())
            parts.append(event.description);
        // The importance must be exactly "major" to survive the highlights filter. The event
        // travels with its item; births and the death carry none.
        add(event.eventDate, event.title.isEmpty() ? event.eventType : event.title, withAge(parts, event.eventDate),
            lifeEventIcon(event.eventType), event.importance == QLatin1String("major"), event);
    }
    QStringList deathParts;
    if (!person.deathPlace.trimmed().isEmpty())
        deathParts.append(person.deathPlace.trimmed());
    add(person.deathDate, QStringLiteral("Death"), withAge(deathParts, person.deathDate), TimelineIcon::Flower, true,
        std::nullopt);

    // Within a year the order is that of the text, not the calendar: "12 Mar 1900" comes before "3
    // Jan 1900". Equal texts keep the order of adding, so a birth stays ahead of a death with the
    // same date.
    std::stable_sort(items.begin(), items.end(), [](const TimelineItem &a, const TimelineItem &b) {
        if (a.sortYear != b.sortYear)
            return a.sortYear < b.sortYear;
        return a.date.toLower() < b.date.toLower();
    });
    return items;
}

QString eventCountText(int count)
{
    return QStringLiteral("%1 %2").arg(count).arg(count == 1 ? QStringLiteral("event") : QStringLiteral("events"));
}

// The noun comes in the singular, and zero takes the plural: "0 photos". Noun and suffix are
// filled in by one call, so a "%3" inside the noun would not be replaced.
QString countedNoun(int count, const QString &noun)
{
    return QStringLiteral("%1 %2%3").arg(count).arg(noun, count == 1 ? QString() : QStringLiteral("s"));
}

} // namespace family_person_timeline
