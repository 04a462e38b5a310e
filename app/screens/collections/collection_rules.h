#pragma once

#include "models/custom_collection.h"
#include "models/custom_collection_item.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

// The field keys and icon keys of user-defined collections, and the small rules of their
// pages. Pure functions.
namespace CustomCollectionField {
// The ten field keys in the order they are offered and stored.
const QStringList &keys();
// The keys a new builder starts with.
QStringList defaultKeys();
// "Title", "Documents / Attachments" ...; any other key is its own label.
QString label(const QString &key);
// The enabled keys in the table's order, whatever order they were ticked in.
QStringList ordered(const QSet<QString> &enabled);
} // namespace CustomCollectionField

namespace collection_rules {

// The ten icon keys in the builder's order.
const QStringList &iconKeys();
// The chip text of an icon key; "General" for any key the table lacks.
QString iconLabel(const QString &key);
// The name of the theme icon of an icon key; the storage box for any key the table lacks.
QString iconName(const QString &key);

// The items whose title and values (joined by spaces, lower-cased) contain the trimmed,
// lower-cased search; every item for a blank search.
QList<CustomCollectionItem> filterItems(const QList<CustomCollectionItem> &items, const QString &search);

// Where an item of the collection can move: collections with an id other than the page's
// and the item's, whose trimmed lower-cased name differs from the page's.
QList<CustomCollection> moveDestinations(const QList<CustomCollection> &all, const CustomCollection &current,
                                         qint64 itemCollectionId);

// Sorted by the lower-cased names, code unit by code unit (stable).
QList<CustomCollection> sortedByName(QList<CustomCollection> collections);

// The overview's grid: floor(width / 235) clamped to 2..4.
int overviewColumns(int width);

// The values an item editor saves: the stored values overlaid by the trimmed inputs.
QMap<QString, QString> overlayValues(const QMap<QString, QString> &stored,
                                     const QList<QPair<QString, QString>> &inputs);

// Appends each non-blank path not yet listed.
QStringList appendPaths(QStringList list, const QStringList &chosen);

// The part of a path after its last "/" or "\".
QString fileNameOf(const QString &path);

} // namespace collection_rules
