#pragma once

#include "core/sql/sql_executor.h"
#include "models/family_person.h"

// One link of a person to an item, as getFamilyItemLinksForPerson reads it.
struct FamilyItemLink {
    QString itemType;
    QString itemKey;
    QString role;

    bool operator==(const FamilyItemLink &other) const = default;
};

// The number of links of one person to items of one type.
struct FamilyItemLinkCount {
    qint64 personId = 0;
    QString itemType; // as stored, trimmed
    qint64 count = 0;
};

// One photo link: the person and the photo's key as stored.
struct FamilyPhotoLink {
    qint64 personId = 0;
    QString itemKey;
};

// Links between tree persons and catalog items (family_person_links). An item is named by
// its type ("photo", "document", "story", "antique", "valuable", "postcard",
// "sports_card", "custom_collection_item", "video") and its key (an absolute path or a
// record id as decimal text). Types are trimmed and lower-cased, keys trimmed (case kept),
// on every write and read; every link written here has the role "Associated".
// Holds only the executor reference; thread-safe as the executor is.
class PersonLinkStore {
public:
    static constexpr const char *kDefaultRole = "Associated";

    explicit PersonLinkStore(SqlExecutor &db) : m_db(db) {}

    // Adds the link unless it exists (an existing link keeps its creation time).
    // ArgumentError "An item type is required." / "An item key is required.".
    void linkFamilyPersonToItem(qint64 personId, const QString &itemType, const QString &itemKey);
    void linkFamilyPersonToPhoto(qint64 personId, const QString &photoPath);
    // Removes the person's links of every role on the item.
    void unlinkFamilyPersonFromItem(qint64 personId, const QString &itemType, const QString &itemKey);
    // In one transaction: removes every link of the item, then links each distinct person
    // (first occurrence order) with one creation time. An empty list unlinks everyone.
    void replaceFamilyPeopleForItem(const QString &itemType, const QString &itemKey, const QList<qint64> &personIds);
    void replaceFamilyPeopleForPhoto(const QList<qint64> &personIds, const QString &photoPath);

    // The linked persons, ordered by last, first and middle name.
    QList<FamilyPerson> getFamilyPeopleForItem(const QString &itemType, const QString &itemKey);
    QList<FamilyPerson> getFamilyPeopleForPhoto(const QString &photoPath);
    // The persons linked to the story with this key, ascending.
    QList<qint64> getFamilyPersonIdsForItem(const QString &itemKey);
    // The distinct keys of the items of this type linked to any of the persons, ordered by
    // key without regard to ASCII case. No ids: an empty list, and no query runs.
    QStringList getItemKeysForFamilyPeople(const QString &itemType, const QList<qint64> &personIds);
    // Ordered by type, then key, without regard to ASCII case.
    QList<FamilyItemLink> getFamilyItemLinksForPerson(qint64 personId);
    // One grouped count per person and stored type over every link; rows without a person
    // id or with an empty type are left out.
    QList<FamilyItemLinkCount> getItemLinkCountsByPerson();
    // Every link of type "photo", in the table's order; rows without a person id left out.
    QList<FamilyPhotoLink> getAllPhotoLinks();

private:
    SqlExecutor &m_db;
};
