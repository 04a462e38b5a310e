#pragma once

#include "models/antique.h"
#include "models/custom_collection.h"
#include "models/custom_collection_item.h"
#include "models/family_person.h"
#include "models/postcard.h"
#include "models/quenmoor_story.h"
#include "models/sports_card.h"
#include "screens/family_person/family_life_event.h"

#include <QMap>
#include <QSet>
#include <QStringList>

#include <functional>
#include <optional>

class SqlExecutor;

// A link of the person to an item of a type the page has no section of its own for.
struct GenericFamilyConnection {
    QString itemType; // as stored
    QString itemKey;  // as stored

    // "family-bible" reads "Family Bible", "valuable" reads "Valuable"; "Collection Item"
    // when nothing is left of the type.
    QString displayType() const;
    bool operator==(const GenericFamilyConnection &) const = default;
};

// An item of a user-defined collection linked to the person, with its collection.
struct PersonCollectionLink {
    CustomCollection collection;
    CustomCollectionItem item;
};

// A person group that holds one of the person's photo names.
struct PersonGroupEntry {
    QString name;
    qint64 id = 0;
};

// Everything the person's page shows, read in one go off the UI thread.
struct PersonHubSnapshot {
    std::optional<FamilyPerson> person; // the fresh row; none when the row is gone
    QList<FamilyPerson> parents;
    QList<FamilyPerson> spouses;
    QList<FamilyPerson> children;
    QMap<qint64, QString> parentRoles;
    QList<FamilyLifeEvent> lifeEvents;
    QStringList photoNames;
    std::optional<QString> primaryPhotoName;
    std::optional<QString> faceThumbnailPath; // a crop whose file exists
    QStringList photoPaths;                   // plain text order
    QStringList videoPaths;                   // plain text order
    QList<QuenmoorStory> stories;             // by title
    QList<PersonGroupEntry> personGroups;     // by name, ignoring case
    QList<PersonCollectionLink> collectionLinks;
    QList<Postcard> postcards;
    QList<SportsCard> sportsCards;
    QList<Antique> antiques;
    QStringList documentPaths;
    QList<GenericFamilyConnection> otherConnections;
    // The files the page shows whose files exist, tested by the load: the profile photos
    // of the person and the relatives, the photos, videos and documents, and the images of
    // the linked records (trimmed paths).
    QSet<QString> existingFiles;
};

namespace family_person_load {

using FileExists = std::function<bool(const QString &path)>;

// The item types that have their own section; every other type is a generic connection.
const QStringList &sectionItemTypes();

// Reads the person's page from the catalog. Without an id nothing is read and the result
// is none. Slow: call it off the UI thread. A failed read propagates.
std::optional<PersonHubSnapshot> load(SqlExecutor &db, const FamilyPerson &person, const FileExists &exists);

// The integers among the keys (decimal text); unparsable keys are dropped.
QSet<qint64> parseIds(const QStringList &keys);

} // namespace family_person_load
