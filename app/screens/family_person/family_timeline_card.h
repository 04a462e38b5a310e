#pragma once

#include "screens/family_person/family_person_state.h"

#include <functional>

class QWidget;

// The "LIFE TIMELINE" card of a person's page: the Highlights / All Events choice, "Add
// Life Event", the count, the items with their date column, icon and line, and the
// shortcuts to the photos, stories and documents.
namespace family_timeline_card {

struct Actions {
    std::function<void(bool highlightsOnly)> setHighlightsOnly;
    std::function<void()> addEvent;
    std::function<void(const FamilyLifeEvent &)> editEvent;
    std::function<void(const QStringList &paths)> showEventPhotos;
    std::function<void()> showPhotos;
    std::function<void()> showStories;
    std::function<void()> showDocuments;
};

QWidget *build(const FamilyPersonState &state, const Actions &actions);

// The icon name drawn for an item's icon.
QString iconName(family_person_timeline::TimelineIcon icon);

} // namespace family_timeline_card
