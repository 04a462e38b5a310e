#pragma once

#include "database/person_hub_store.h"

#include <QStringList>

// Ranks a person's photos for a life event: how close the year stored with the photo is
// to the event's year, and which words typical of the event's kind are stored with it.
namespace event_photo_suggestions {

struct Suggestion {
    QString path;
    int score = 40;      // 40 to 98
    QStringList reasons; // "Person", then the year reason, then the matched clues
};

// The clue words of the event's kind ("graduation", "military", "wedding", "baby",
// "sports", "award"), found from the type and the title; empty when none applies.
QStringList cluesForEvent(const QString &eventType, const QString &title);

// One suggestion per candidate, highest score first, equal scores by lower-cased path.
// The rows are the candidates' catalog rows (any order; a candidate may have none).
QList<Suggestion> rank(const QStringList &candidates, const QList<PhotoEventCatalogRow> &rows, const QString &dateText,
                       const QString &title, const QString &eventType);

// The text under a tile: the reasons after "Person" joined by " • ", or "Possible match".
QString reasonText(const Suggestion &suggestion);

} // namespace event_photo_suggestions
