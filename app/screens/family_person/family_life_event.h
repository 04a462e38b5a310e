#pragma once

#include "core/sql/sql_value.h"

#include <QStringList>

// One dated milestone of a person, read from a family_life_events row. Reading is
// tolerant: a missing or unreadable value takes its default, so every row gives an event.
struct FamilyLifeEvent {
    qint64 id = 0;
    QString eventType = QStringLiteral("Custom");
    QString title;
    QString eventDate;
    QString place;
    QString description;
    QString importance = QStringLiteral("normal");
    bool showOnTimeline = false;
    bool includeInVeyraBook = false;
    QStringList linkedPhotoPaths;
    QStringList linkedDocumentPaths;

    static FamilyLifeEvent fromMap(const SqlRow &row);
    // A JSON list of paths: each member as text, trimmed, empty ones dropped, in order.
    // Anything else, or text that is not JSON, gives the empty list.
    static QStringList decodePaths(const SqlValue &value);

    bool operator==(const FamilyLifeEvent &) const = default;
};

namespace family_life_events {

// The types the editor offers, in its order (21 entries, "Custom" last).
const QStringList &eventTypes();
// The three importance values: "major" (shown in the highlights), "normal", "detail".
const QStringList &importanceValues();

} // namespace family_life_events
