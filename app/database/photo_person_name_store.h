#pragma once

#include "core/sql/sql_executor.h"

#include <QMap>

#include <optional>

// One row of the alias or link table: a name used on photos and the tree person it names.
struct PhotoPersonNameLink {
    QString name;
    qint64 familyPersonId = 0;

    bool operator==(const PhotoPersonNameLink &other) const = default;
};

// Ties the plain names used on photos (people lists of the catalog records, names of
// confirmed faces) to tree persons: photo_person_family_links says that a name stands for
// a person, photo_person_aliases gives a person another name (a nickname, "Grandma").
// Both tables key on the name without regard to ASCII case; names are stored trimmed in
// the letter case of the last write. Person ids are not checked against the tree.
// Holds only the executor reference; thread-safe as the executor is.
class PhotoPersonNameStore {
public:
    // Names bound per statement of getVeyraBookPhotoPathsForNames.
    static constexpr int kNamesPerStatement = 200;

    explicit PhotoPersonNameStore(SqlExecutor &db) : m_db(db) {}

    // Links the name to the person, keeping the creation time of a row of the same name.
    // ArgumentError "A photo person name is required." for a blank name.
    void setFamilyTreeLinkForPhotoPerson(qint64 familyPersonId, const QString &photoPersonName);
    // Sets the alias and links the same name to the person, in one transaction.
    // ArgumentError "A photo person alias is required." for a blank alias.
    void setPhotoPersonAlias(const QString &aliasName, qint64 familyPersonId);
    // Removes the alias and the link of the same name, in one transaction; blank does nothing.
    void removePhotoPersonAlias(const QString &aliasName);
    void removeFamilyTreeLinkForPhotoPerson(const QString &photoPersonName);

    // Every row in the table's order, rows with an empty name left out.
    QList<PhotoPersonNameLink> getPhotoPersonAliases();
    QList<PhotoPersonNameLink> getPhotoPersonFamilyTreeLinks();
    QStringList getPhotoPersonAliasesForFamilyPerson(qint64 familyPersonId);
    // An alias wins over a link of the same name; a blank name gives none.
    std::optional<qint64> resolveFamilyPersonIdForPhotoName(const QString &name);
    // Aliases by person id, each list by name; ids of 0 or less are left out.
    QMap<qint64, QStringList> getPhotoAliasesGroupedByFamilyPerson();
    // The photo keys that the person-item links tie to any of the persons.
    QStringList getPhotoPathsForFamilyPeople(const QList<qint64> &familyPersonIds);
    // The photos whose catalog people list names one of the names, then those with a
    // confirmed face of one of them; names compare trimmed and without ASCII case. Rows
    // whose people list is not valid JSON count as naming nobody.
    QStringList getVeyraBookPhotoPathsForNames(const QStringList &names);

private:
    SqlExecutor &m_db;
};
