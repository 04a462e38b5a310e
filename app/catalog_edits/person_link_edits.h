#pragma once

#include "core/sql/sql_executor.h"

#include <QList>
#include <QString>
#include <QStringList>

// Linking photos, faces and other items to family tree persons, and the photo names that
// stand for a tree person (aliases). Each edit is one transaction. Blocks: call these off
// the UI thread.
namespace catalog_edits {

// An item of the catalog a tree person can be linked to: its type ("photo", "document",
// "face", ...) and its key (a photo's path as stored, a row id as text...).
struct LinkedItem {
    QString type;
    QString key;

    static LinkedItem photo(const QString &path) { return {QStringLiteral("photo"), path}; }
    static LinkedItem face(qint64 faceId) { return {QStringLiteral("face"), QString::number(faceId)}; }
};

void linkToPerson(SqlExecutor &db, qint64 personId, const LinkedItem &item);
void unlinkFromPerson(SqlExecutor &db, qint64 personId, const LinkedItem &item);
// The item's tree persons become exactly these.
void setLinkedPeople(SqlExecutor &db, const LinkedItem &item, const QList<qint64> &personIds);

// The photo name stands for the tree person (its alias and its name link).
void setPersonAlias(SqlExecutor &db, const QString &name, qint64 personId);
void removePersonAlias(SqlExecutor &db, const QString &name);

// A photo person name becomes the tree person's: the name and the tree name are both its
// aliases, faces confirmed under the name take the tree name when the two differ (ignoring
// case), and the photos are linked to the person.
void linkPhotoNameToPerson(SqlExecutor &db, const QString &name, const QString &treeName, qint64 personId,
                           const QStringList &photoPaths);

} // namespace catalog_edits
