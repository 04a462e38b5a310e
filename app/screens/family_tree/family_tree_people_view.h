#pragma once

#include "models/family_person.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// The directory's ordering, narrowing and per-person markers: sort keys, the OR-combined
// filters, the content counts behind the badges. Pure functions over the maps the
// directory load fills; no catalog access.
namespace family_tree_people {

// ---- sort keys

inline const QString kSortLastName = QStringLiteral("last_name_az");
inline const QString kSortFirstName = QStringLiteral("first_name_az");
inline const QString kSortBirthOldest = QStringLiteral("birth_oldest");
inline const QString kSortBirthNewest = QStringLiteral("birth_newest");
inline const QString kSortMostPhotos = QStringLiteral("most_photos");
inline const QString kSortMostContent = QStringLiteral("most_content");

struct SortOption {
    QString key;
    QString menuEntry;
    QString buttonLabel;
};
// The six keys in menu order.
const QList<SortOption> &sortOptions();
// The button label of a key; an unknown key is labelled like "last_name_az".
QString sortLabel(const QString &key);

// ---- filters

struct FilterOption {
    QString key;
    QString dialogEntry;
    QString chipLabel;
};
// The eleven filters: connected content (6), family branch (2), tree / data (3).
const QList<FilterOption> &filterOptions();
// The chip label of a key; a key outside the table is its own label.
QString chipLabel(const QString &key);

// ---- name order and keys

// The first and the last run of non-space characters of the trimmed display name,
// lower-cased ("" for an empty name).
QString firstNameToken(const FamilyPerson &person);
QString lastNameToken(const FamilyPerson &person);
// Last-name token, first-name token, then the lower-cased display name, by character code.
int compareByName(const FamilyPerson &a, const FamilyPerson &b);
// The first run of exactly four digits of the trimmed date with no digit next to it.
std::optional<int> birthSortYear(const QString &birthDate);

// ---- content

// What the directory load knows of each person's connected content.
struct ContentMaps {
    const QHash<qint64, QSet<QString>> *types = nullptr;
    const QHash<qint64, QHash<QString, int>> *counts = nullptr;
    const QSet<qint64> *paternalIds = nullptr;
    const QSet<qint64> *maternalIds = nullptr;

    QSet<QString> typesOf(const FamilyPerson &person) const;
    int count(const FamilyPerson &person, const QString &type) const;
    int photoCount(const FamilyPerson &person) const;
    int totalContentCount(const FamilyPerson &person) const;
};

// The sort and filter keys of a loaded list, computed once per load so that each rebuild
// of the directory only tests flags and sorts by prepared keys. Positions refer to the
// list the index was made from.
// The keys one comparison of the directory's sort needs.
struct PeopleSortKey {
    QString last;  // last-name token, lower-cased
    QString first; // first-name token, lower-cased
    QString whole; // display name, lower-cased
    std::optional<int> year;
    int photos = 0;
    int total = 0;
    qsizetype index = 0; // position in the list the key was made from
};

class PeopleIndex {
public:
    PeopleIndex() = default;
    PeopleIndex(const QList<FamilyPerson> &people, const ContentMaps &content);

    // The same result as visiblePeople() for the list the index was made from; the branch
    // sets are read from content at the call.
    QList<FamilyPerson> visible(const QList<FamilyPerson> &people, const QSet<QString> &filters, const QString &sortKey,
                                const ContentMaps &content) const;
    // The same, as positions in that list, for the persons at the given positions only
    // (all of them without): the persons are taken in the sort's prepared order, so no
    // comparison runs here.
    std::vector<int> visiblePositions(const std::vector<int> *among, const QSet<QString> &filters,
                                      const QString &sortKey, const ContentMaps &content) const;
    qsizetype size() const { return qsizetype(m_entries.size()); }

    struct Entry {
        PeopleSortKey key;
        quint32 flags = 0;
        std::optional<qint64> id;
    };

private:
    std::vector<Entry> m_entries;
    // Per sort key (in the order of sortOptions()), every position in that sort's order.
    std::vector<std::vector<int>> m_orders;
};

// Whether the person matches the one filter key.
bool matchesFilter(const QString &key, const FamilyPerson &person, const ContentMaps &content);
// The persons that match at least one active filter (all when none is active), sorted.
QList<FamilyPerson> visiblePeople(const QList<FamilyPerson> &people, const QSet<QString> &filters,
                                  const QString &sortKey, const ContentMaps &content);
// Sorts in place by the key.
void sortPeople(QList<FamilyPerson> &people, const QString &sortKey, const ContentMaps &content);

// One badge of a row: its kind ("photo", "document", "story", "collection"), the count
// and the tooltip ("3 photos", "1 story").
struct ContentBadge {
    QString kind;
    int count = 0;
    QString tooltip;
};
// Photos, documents, stories and collection items with a count of at least 1, in that order.
QList<ContentBadge> contentBadges(const FamilyPerson &person, const ContentMaps &content);

// "<n> PERSON" for exactly one, else "<n> PEOPLE".
QString peopleCountLabel(int count);
// The header count: the loaded number without filters, else "<visible> of <loaded>".
QString panelCountLabel(int visible, int loaded, bool filtered);
// "Filter" without active filters, else "Filters (<n>)".
QString filterButtonLabel(int activeCount);
// The life span and the birth place joined by " • ", leaving out whichever is empty.
QString personSubtitle(const FamilyPerson &person);
// The message of an empty list, and whether it carries the "Add First Person" button.
QString emptyListMessage(bool filtered, const QString &searchText);
bool showsAddFirstPerson(const QString &searchText);

} // namespace family_tree_people
