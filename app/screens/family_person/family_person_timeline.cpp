#include "screens/family_person/family_person_timeline.h"

#include <QRegularExpression>

#include <algorithm>

namespace family_person_timeline {

int timelineYear(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral("\\b(1[5-9]\\d{2}|20\\d{2}|21\\d{2})\\b"));
    const QRegularExpressionMatch match = pattern.match(text);
    return match.hasMatch() ? match.captured(1).toInt() : kNoYear;
}

std::optional<int> ageAt(const QString &birthDate, const QString &date)
{
    const int year = timelineYear(date);
    const int birthYear = timelineYear(birthDate);
    if (year == kNoYear || birthYear == kNoYear || year < birthYear)
        return std::nullopt;
    return year - birthYear;
}

TimelineIcon lifeEventIcon(const QString &eventType)
{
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
    const auto add = [&](const QString &date, const QString &title, const QString &detail, TimelineIcon icon,
                         bool major, std::optional<FamilyLifeEvent> lifeEvent) {
        const QString trimmed = date.trimmed();
        if (trimmed.isEmpty() || (highlightsOnly && !major))
            return;
        items.append({trimmed, title, detail, icon, timelineYear(trimmed), std::move(lifeEvent)});
    };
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
        add(event.eventDate, event.title.isEmpty() ? event.eventType : event.title, withAge(parts, event.eventDate),
            lifeEventIcon(event.eventType), event.importance == QLatin1String("major"), event);
    }
    QStringList deathParts;
    if (!person.deathPlace.trimmed().isEmpty())
        deathParts.append(person.deathPlace.trimmed());
    add(person.deathDate, QStringLiteral("Death"), withAge(deathParts, person.deathDate), TimelineIcon::Flower, true,
        std::nullopt);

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

QString countedNoun(int count, const QString &noun)
{
    return QStringLiteral("%1 %2%3").arg(count).arg(noun, count == 1 ? QString() : QStringLiteral("s"));
}

} // namespace family_person_timeline
