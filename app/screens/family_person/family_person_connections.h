#pragma once

#include "database/photo_person_name_store.h"
#include "models/detected_face_record.h"
#include "screens/family_person/family_person_load.h"

#include <QSet>

// What the "Their Keldmark Veyra" card counts and shows, and the rules of its dialogs:
// plain functions over the loaded page data.
namespace family_person_connections {

// The ten kinds of connection, in the order of the card's sections.
enum class Kind { Photos, Videos, Stories, Antiques, Postcards, SportsCards, Keldmarks, Documents, Other, Groups };

qsizetype count(const PersonHubSnapshot &data, Kind kind);
qsizetype total(const PersonHubSnapshot &data);
int categories(const PersonHubSnapshot &data);
// "1 category" / "<n> categories".
QString categoriesText(int categories);
// The sections in their order and the pills in theirs (Documents before Keldmarks,
// Groups before Other).
const QList<Kind> &sectionOrder();
const QList<Kind> &pillOrder();
QString sectionTitle(Kind kind);
QString pillLabel(Kind kind);
// The object name of the section's frame, the target of the pills.
QString sectionName(Kind kind);
// How many items the section shows (the badge shows the full count).
int shownLimit(Kind kind, qsizetype count);

// The text after the last "/" once every "\" is a "/"; fallback when that is empty.
QString fileLabel(const QString &path, const QString &fallback);
// The icon name of a link of another type: diamond, coin, palette, film or box.
QString genericIconName(const QString &itemType);
// The year and "#<number>" of a card, the non-blank ones joined by " • ".
QString sportsCardSubtitle(const SportsCard &card);
// The non-blank ones of the story's date, place and author, " • ".
QString storyByline(const QuenmoorStory &story);

// The documents to link from picked files: trimmed, not empty, not already linked (as the
// list stood before), each once, in picked order.
QStringList documentsToLink(const QStringList &picked, const QStringList &linked);
// "1 document connected to <name>." / "<n> documents connected to <name>."
QString documentsConnectedText(int count, const QString &name);

// Whether a (collection, item) pair matches the keepsake dialog's search text.
bool keepsakeMatches(const PersonCollectionLink &link, const QString &searchText);
// Every item with an id, paired with its collection, by collection name then item title.
QList<PersonCollectionLink> sortedKeepsakes(QList<PersonCollectionLink> links);
// The keepsake dialog's change: ids to unlink (in old, not chosen), then ids to link.
struct KeepsakeChange {
    QList<qint64> unlink;
    QList<qint64> link;
};
KeepsakeChange keepsakeChange(const QSet<qint64> &old, const QSet<qint64> &chosen);

// One row of the "Link Known Person" chooser.
struct KnownPersonRow {
    enum class Link { ThisPerson, OtherPerson, None };
    QString name;
    Link link = Link::None;
    bool enabled() const { return link != Link::OtherPerson; }
    QString subtitle() const;
};
// The distinct trimmed names of the confirmed faces (exact comparison), sorted without
// case, each with its link; filtered by the search text (trimmed, lower-cased, substring).
QList<KnownPersonRow> knownPeople(const QList<DetectedFaceRecord> &confirmedFaces,
                                  const QList<PhotoPersonNameLink> &links, qint64 personId,
                                  const QString &searchText = {});

} // namespace family_person_connections
