/*
 * Holds the fixed tables of field and icon keys and the stateless rules that the collection
 * screens and their states share. Collections keep the keys, and labels and icon names are looked
 * up from them, so an unknown key falls back to a default instead of failing. The list rules take
 * their input by value or const reference and return a new list, leaving the caller's data as it
 * was.
 */
#include "screens/collections/collection_rules.h"

#include <algorithm>

namespace CustomCollectionField {

const QStringList &keys()
{
    static const QStringList k{"title", "photos",   "description", "documents", "date",
                               "value", "location", "quantity",    "status",    "notes"};
    return k;
}

QStringList defaultKeys()
{
    return {"title", "photos", "description", "date", "value", "notes"};
}

QString label(const QString &key)
{
    static const QHash<QString, QString> labels{{"title", "Title"},
                                                {"photos", "Photos"},
                                                {"description", "Description"},
                                                {"documents", "Documents / Attachments"},
                                                {"date", "Date / Year"},
                                                {"value", "Value"},
                                                {"location", "Location"},
                                                {"quantity", "Quantity"},
                                                {"status", "Status"},
                                                {"notes", "Notes"}};
    return labels.value(key, key);
}

QStringList ordered(const QSet<QString> &enabled)
{
    QStringList result;
    // Walking the table instead of the set fixes the order and drops keys the table lacks: {notes,
    // colour, title} gives title, notes.
    for (const QString &key : keys())
        if (enabled.contains(key))
            result.append(key);
    return result;
}

} // namespace CustomCollectionField

namespace collection_rules {

namespace {

struct IconEntry {
    const char *key;
    const char *label;
    const char *icon;
};

// Row order is chip order. Keys must stay unique, since iconEntry() returns the first match, and
// renaming one makes collections saved with the old key fall back to the General label and box
// icon.
const IconEntry kIcons[] = {
    {"inventory", "General", "inventory_box"},
    {"collections", "Collection", "museum"},
    {"sports", "Sports", "baseball"},
    {"military", "Military", "shield"},
    {"jewelry", "Jewelry", "diamond"},
    {"book", "Books", "open_book"},
    {"tools", "Tools", "gear"},
    {"art", "Art", "image"},
    {"star", "Favorites", "sparkle"},
    {"archive", "Archive", "folder"},
};

const IconEntry *iconEntry(const QString &key)
{
    for (const IconEntry &entry : kIcons)
        if (key == QLatin1String(entry.key))
            return &entry;
    return nullptr;
}

} // namespace

const QStringList &iconKeys()
{
    // Built on the first call and then shared, so the returned reference stays valid and callers
    // may loop over it directly.
    static const QStringList k = [] {
        QStringList list;
        for (const IconEntry &entry : kIcons)
            list.append(QString::fromLatin1(entry.key));
        return list;
    }();
    return k;
}

QString iconLabel(const QString &key)
{
    const IconEntry *entry = iconEntry(key);
    return QString::fromLatin1(entry ? entry->label : "General");
}

QString iconName(const QString &key)
{
    const IconEntry *entry = iconEntry(key);
    return QString::fromLatin1(entry ? entry->icon : "inventory_box");
}

QList<CustomCollectionItem> filterItems(const QList<CustomCollectionItem> &items, const QString &search)
{
    const QString query = search.trimmed().toLower();
    if (query.isEmpty())
        return items;
    QList<CustomCollectionItem> found;
    // Because the parts are joined, a match can span two values. With location "Garage" and notes
    // "Old saw", adjacent in the map's key order, the search " garage OLD " becomes "garage old"
    // and finds the item. File paths aren't searched.
    for (const CustomCollectionItem &item : items) {
        QStringList parts{item.title()};
        for (auto it = item.values.cbegin(); it != item.values.cend(); ++it)
            parts.append(it.value());
        if (parts.join(QLatin1Char(' ')).toLower().contains(query))
            found.append(item);
    }
    return found;
}

QList<CustomCollection> moveDestinations(const QList<CustomCollection> &all, const CustomCollection &current,
                                         qint64 itemCollectionId)
{
    const QString currentName = current.name.trimmed().toLower();
    QList<CustomCollection> destinations;
    for (const CustomCollection &collection : all) {
        // The test for a missing id comes first because the last comparison dereferences it.
        if (!collection.id || collection.id == current.id || *collection.id == itemCollectionId)
            continue;
        if (collection.name.trimmed().toLower() == currentName)
            continue;
        destinations.append(collection);
    }
    return destinations;
}

QList<CustomCollection> sortedByName(QList<CustomCollection> collections)
{
    // Names that differ only in case, such as "Tools" and "tools", compare equal and keep their
    // incoming order.
    std::stable_sort(collections.begin(), collections.end(), [](const CustomCollection &a, const CustomCollection &b) {
        return a.name.toLower() < b.name.toLower();
    });
    return collections;
}

int overviewColumns(int width)
{
    // Integer division rounds down: 704 gives 2, 705 gives 3, and 1200 gives 5, which is cut to 4.
    // A width of 0 still gives 2.
    return std::clamp(width / 235, 2, 4);
}

QMap<QString, QString> overlayValues(const QMap<QString, QString> &stored, const QList<QPair<QString, QString>> &inputs)
{
    QMap<QString, QString> values = stored;
    // Stored keys without an input survive, so a field that is switched off keeps its value.
    // Stored {value: 10, location: Attic} with the input value " 12 " gives {value: 12, location:
    // Attic}. A blank input overwrites the old value with an empty string.
    for (const auto &[key, text] : inputs)
        values.insert(key, text.trimmed());
    return values;
}

QStringList appendPaths(QStringList list, const QStringList &chosen)
{
    // The check runs against the growing list, so repeats within chosen are dropped as well. Paths
    // are compared and added exactly as given; trimming serves the blank test alone.
    for (const QString &path : chosen)
        if (!path.trimmed().isEmpty() && !list.contains(path))
            list.append(path);
    return list;
}

QString fileNameOf(const QString &path)
{
    // Without a separator both searches give -1, so the cut starts at 0 and the whole path is
    // returned. For "C:\a/b.png" the separators are at 2 and 4, so the name starts at 5: "b.png".
    const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return path.mid(cut + 1);
}

} // namespace collection_rules
