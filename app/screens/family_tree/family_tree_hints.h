#pragma once

#include "catalog_edits/family_edits.h"
#include "models/family_person.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

class DatabaseHelper;
struct DetectedFaceRecord;
struct PhotoCatalogMetadata;

// One proposed link between a name used in the photos and the one tree person it matches.
struct FamilyTreeHint {
    QString identityName;  // as first met in the photos, trimmed
    int photoCount = 0;    // distinct photos of the name
    QString thumbnailPath; // an existing face thumbnail of the name, or ""
    FamilyPerson person;
};

// Veyra Hints: names of confirmed faces and catalog people lists that are not linked to
// the tree, not dismissed, and match exactly one tree person strongly.
namespace family_tree_hints {

inline constexpr const char *kDismissedSettingKey = catalog_edits::kFamilyDismissedHintsSettingKey;
inline constexpr int kStrongScore = 94;

// Lower-cased, every character other than a-z, 0-9 and space made a space, runs of white
// space made one space, trimmed.
QString nameKey(const QString &text);
// 100 when a candidate name of the person equals the identity token by token, 94 when
// first and last tokens agree and one side has exactly two tokens, else 0. An identity of
// fewer than two tokens scores 0.
int matchScore(const QString &identityName, const FamilyPerson &person);

// What the hint computation reads.
struct Sources {
    QSet<QString> linkedNames; // trimmed, lower-cased link and alias names
    QList<DetectedFaceRecord> confirmedFaces;
    QList<PhotoCatalogMetadata> catalog;
};
using FileExists = std::function<bool(const QString &path)>;

// The hints for the persons, by photo count descending, then lower-cased name.
QList<FamilyTreeHint> build(const QList<FamilyPerson> &people, const Sources &sources,
                            const QSet<QString> &dismissedKeys, const FileExists &exists = {});
// Reads the sources (an unreadable one is left out) and builds. Blocks.
QList<FamilyTreeHint> build(DatabaseHelper &db, const QList<FamilyPerson> &people, const QSet<QString> &dismissedKeys);

// The stored form of the dismissed names: a JSON array sorted by character code.
QString dismissedToSetting(const QSet<QString> &keys);
// The names of a stored text, trimmed and lower-cased, empty ones dropped; none when the
// text is blank or not a JSON array.
std::optional<QSet<QString>> dismissedFromSetting(const QString &text);

// "<n> photo(s) identified; not linked to the Family Tree."
QString photoLine(int photoCount);

// Removes every hint whose lower-cased name equals the name's.
void removeHintsNamed(QList<FamilyTreeHint> &hints, const QString &identityName);

} // namespace family_tree_hints
