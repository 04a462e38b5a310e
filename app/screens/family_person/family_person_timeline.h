#pragma once

#include "models/family_person.h"
#include "screens/family_person/family_life_event.h"

#include <optional>

// The life timeline of a person: the birth, the children's births, the life events marked
// for it and the death, in year order. Computed from the loaded page data; stores nothing.
namespace family_person_timeline {

constexpr int kNoYear = 999999;

// The icons the timeline draws (the widget maps them to pictures).
enum class TimelineIcon {
    Circle,
    Cake,
    Baby,
    Flower,
    Heart,
    School,
    Work,
    Medal,
    House,
    Globe,
    Trophy,
    Church,
    Document,
    Sparkles,
};

struct TimelineItem {
    QString date; // as entered, trimmed
    QString title;
    QString detail;
    TimelineIcon icon = TimelineIcon::Circle;
    int sortYear = kNoYear;
    std::optional<FamilyLifeEvent> lifeEvent;
};

// The first whole-word year from 1500 to 2199 in the text; kNoYear when there is none.
int timelineYear(const QString &text);
// The year of the date minus the birth year; none when either has no year or the date's
// year lies before the birth year.
std::optional<int> ageAt(const QString &birthDate, const QString &date);
TimelineIcon lifeEventIcon(const QString &eventType);

// The items, sorted by year (undated last), then by the lower-cased date text.
QList<TimelineItem> buildTimelineEvents(const FamilyPerson &person, const QList<FamilyPerson> &children,
                                        const QList<FamilyLifeEvent> &lifeEvents, bool highlightsOnly);

// "1 event" / "<n> events".
QString eventCountText(int count);
// "<n> photo" with "s" unless exactly one; the same for documents.
QString countedNoun(int count, const QString &noun);

} // namespace family_person_timeline
