#pragma once

#include "models/family_person.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <exception>
#include <functional>

class DatabaseHelper;
struct DetectedFaceRecord;
struct PhotoCatalogMetadata;
struct PhotoPersonNameLink;

// What one load of the family tree directory gathers: the persons (in the order the
// catalog gives them) and, per person id, the item types connected to the person, the
// number of items of each type and an existing photo to use when the profile photo is
// missing. A person without connected content has no entry in the maps.
struct FamilyTreeDirectory {
    QList<FamilyPerson> people;
    QHash<qint64, QSet<QString>> contentTypesByPerson;
    QHash<qint64, QHash<QString, int>> contentCountsByPerson;
    QHash<qint64, QString> fallbackPhotoByPerson;
};

// A person's photo set: photo paths in the order they were added, each once.
class FamilyPhotoSet {
public:
    // Adds the trimmed path unless it is empty or already there.
    void add(const QString &path);
    const QStringList &paths() const { return m_paths; }
    qsizetype size() const { return m_paths.size(); }

private:
    QStringList m_paths;
    QSet<QString> m_seen;
};

// The photo sets of all persons, with the order in which the persons got their first photo.
class FamilyPhotoSets {
public:
    void add(qint64 personId, const QString &path);
    const QList<qint64> &order() const { return m_order; }
    const FamilyPhotoSet *find(qint64 personId) const;

private:
    QList<qint64> m_order;
    QHash<qint64, FamilyPhotoSet> m_sets;
};

namespace family_tree_directory {

using FileExists = std::function<bool(const QString &path)>;

// Reports a read that failed and was left out (on the diagnostics stream).
void reportSkipped(const char *what, const std::exception &error);
// Runs one read whose failure loses only its own share of the result.
template <typename Step>
void guarded(const char *what, Step step)
{
    try {
        step();
    } catch (const std::exception &error) {
        reportSkipped(what, error);
    }
}

// Name of a photo person (trimmed, lower-cased) to the tree person it resolves to: the
// family-tree links first, then the aliases, an alias replacing a link of the same name.
QHash<QString, qint64> photoNameTable(const QList<PhotoPersonNameLink> &links,
                                      const QList<PhotoPersonNameLink> &aliases);

// Adds the photos of the confirmed faces and of the catalog people lists whose names are
// in the table (each distinct person once per photo).
void addNamedPhotos(FamilyPhotoSets &sets, const QHash<QString, qint64> &names,
                    const QList<DetectedFaceRecord> &confirmedFaces);
void addNamedPhotos(FamilyPhotoSets &sets, const QHash<QString, qint64> &names,
                    const QList<PhotoCatalogMetadata> &catalog);

// Puts the photo sets into the directory: the type "photo", its count (the size of the
// set, replacing the link count) and the first existing path as the fallback photo.
void applyPhotoSets(FamilyTreeDirectory &directory, const FamilyPhotoSets &sets, const FileExists &exists);

// The whole load: the persons matching the search text, the grouped link counts and the
// photo sets from links, confirmed faces and catalog people lists. The person and count
// reads raise; each of the four photo-set reads that fails only loses its share. Blocks:
// run it off the UI thread.
FamilyTreeDirectory load(DatabaseHelper &db, const QString &searchText, const FileExists &exists = {});

} // namespace family_tree_directory
