/*
 * Turns the links between a book's people and the catalog into chooser items, one title-sorted
 * list per kind. gatherBookMaterials drives the work: it collects the person ids, reads the linked
 * item keys, loads the rows for those keys and hands each row to a builder such as bookStoryItem.
 * Collectibles of five types share one list, so their keys carry the type in front, in the items
 * and in the favourites alike. bookFavoriteTarget splits such a key again into type and id.
 */
#include "books/book_gather.h"

#include "core/json.h"
#include "database/fingerprint_store.h"
#include "database/person_link_store.h"
#include "database/photo_person_name_store.h"

#include <QHash>

#include <algorithm>

namespace {

const QString kBullet = QStringLiteral(" \u2022 ");

// Keys of stories and collectibles that are whole decimal numbers, as ids; others are dropped.
QList<qint64> numericIds(const QStringList &keys)
{
    QList<qint64> ids;
    for (const QString &key : keys) {
        bool ok = false;
        const qint64 id = key.toLongLong(&ok, 10);
        // The whole key has to parse: "7", "12a", "9" gives 7 and 9. Order and repeats are kept.
        if (ok)
            ids.append(id);
    }
    return ids;
}

// Tests for empty, not for blank, so callers trim the text first; otherwise a title of spaces
// would win over the fallback.
QString orFallback(const QString &text, const QString &fallback)
{
    return text.isEmpty() ? fallback : text;
}

// Builds the key in the same "<type>:<id>" form that gatherBookMaterials uses for favourites, for
// instance "antique:7"; the two must stay alike for a favourite to be found. The values follow the
// field order of BookGatherItem, and since all are strings, a swapped field would still compile.
BookGatherItem collectible(const QString &type, qint64 id, QString title, QString subtitle, QString imagePath)
{
    return BookGatherItem{QStringLiteral("collectible"),
                          type + QLatin1Char(':') + QString::number(id),
                          std::move(title),
                          std::move(subtitle),
                          std::move(imagePath),
                          QString()};
}

// Sorted by lower-cased title, ordinal; equal titles keep their gather order.
void sortByTitle(QList<BookGatherItem> &items)
{
    std::stable_sort(items.begin(), items.end(), [](const BookGatherItem &a, const BookGatherItem &b) {
        // Compares character codes, not the user's language rules, so a title starting with "é"
        // comes after one starting with "z".
        return a.title.toLower() < b.title.toLower();
    });
}

QSet<QString> toSet(const QStringList &keys)
{
    return QSet<QString>(keys.cbegin(), keys.cend());
}

} // namespace

// The order is a contract: gatherBookMaterials reads the key lists by position, 0 for postcards up
// to 4 for valuables. A type that is inserted or moved here needs the same change there.
const QStringList &bookCollectibleTypes()
{
    static const QStringList types = {QStringLiteral("postcard"), QStringLiteral("sports_card"),
                                      QStringLiteral("custom_collection_item"), QStringLiteral("antique"),
                                      QStringLiteral("valuable")};
    return types;
}

BookGatherItem bookStoryItem(const BookGatherStore::StoryRow &row)
{
    // Blank parts are left out, so the bullet stands only between a date and a place that both
    // have text.
    QStringList parts;
    if (!row.dateText.trimmed().isEmpty())
        parts.append(row.dateText);
    if (!row.place.trimmed().isEmpty())
        parts.append(row.place);
    // The fallback title is for a story with no title set; a title that is set but empty stays as
    // it is.
    return BookGatherItem{QStringLiteral("story"),
                          QString::number(row.id),
                          row.title ? *row.title : QStringLiteral("Untitled Story"),
                          parts.join(kBullet),
                          QString(),
                          row.storyText};
}

BookGatherItem bookDocumentItem(const QString &path, const std::optional<BookGatherStore::DocumentRow> &catalogued)
{
    // Works on a copy with both kinds of slash made equal, so "C:\scans\will.pdf" and
    // "scans/will.pdf" both give "will.pdf". Empty segments are skipped, so a trailing slash does
    // not produce an empty name.
    const QStringList segments =
        QString(path).replace(QLatin1Char('\\'), QLatin1Char('/')).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    // A path that is empty or only slashes has no segments; last() must not be called then, and
    // the path itself is the title.
    QString title = segments.isEmpty() ? path : segments.last();
    QString text;
    if (catalogued) {
        if (const QString named = catalogued->title.trimmed(); !named.isEmpty())
            title = named;
        text = catalogued->description.trimmed();
    }
    return BookGatherItem{QStringLiteral("document"), path, title, path, QString(), text};
}

BookGatherItem bookPostcardItem(const BookGatherStore::PostcardRow &row)
{
    const QString year = row.year.trimmed();
    return collectible(QStringLiteral("postcard"), row.id,
                       orFallback(row.title.trimmed(), QStringLiteral("Postcard #%1").arg(row.id)),
                       year.isEmpty() ? QStringLiteral("Postcard") : QStringLiteral("Postcard") + kBullet + year,
                       row.frontImagePath);
}

BookGatherItem bookSportsCardItem(const BookGatherStore::SportsCardRow &row)
{
    QStringList parts;
    // A blank card number becomes an empty part instead of a lone "#". Year "1989", no brand,
    // number "12" and team "Owls" give "1989 • #12 • Owls".
    for (const QString &part :
         {row.year.trimmed(), row.brand.trimmed(),
          row.cardNumber.trimmed().isEmpty() ? QString() : QLatin1Char('#') + row.cardNumber.trimmed(),
          row.team.trimmed()})
        if (!part.isEmpty())
            parts.append(part);
    return collectible(QStringLiteral("sports_card"), row.id,
                       orFallback(row.player.trimmed(), QStringLiteral("Sports Card #%1").arg(row.id)),
                       parts.isEmpty() ? QStringLiteral("Sports Card") : parts.join(kBullet), row.imagePath);
}

// Finds a title in free-form JSON in three steps: a well-known field name, then the first value
// with text, then the numbered default. JSON that does not parse or is not an object leaves the
// default, such as "Collection Item #5".
BookGatherItem bookCollectionItemItem(const BookGatherStore::CollectionItemRow &row)
{
    QString title = QStringLiteral("Collection Item #%1").arg(row.id);
    const QString valuesText = row.valuesJson.isEmpty() ? QStringLiteral("{}") : row.valuesJson;
    if (const std::optional<OrderedJson> values = json::parseOrdered(valuesText); values && values->is_object()) {
        bool named = false;
        // The order is the priority: "Title" wins over "Name" even if "Name" comes first in the
        // JSON. A field that is present but blank does not end the search.
        for (const char *name : {"Title", "title", "Name", "name", "Item", "item"}) {
            const auto it = values->find(name);
            if (it == values->end())
                continue;
            if (const QString text = json::asText(*it).trimmed(); !text.isEmpty()) {
                title = text;
                named = true;
                break;
            }
        }
        if (!named)
            for (const auto &value : *values)
                if (const QString text = json::asText(value).trimmed(); !text.isEmpty()) {
                    title = text;
                    break;
                }
    }
    QString imagePath;
    // Only the first photo is used; text that does not parse, is not an array or is an empty array
    // leaves the image path empty.
    if (const std::optional<OrderedJson> photos = json::parseOrdered(row.photoPathsJson);
        photos && photos->is_array() && !photos->empty())
        imagePath = json::asText(photos->front());
    // Two different fallbacks meet here: an item with no collection name gets "Collection", one
    // whose name is blank gets "Collection Item".
    const QString collection = row.collectionName ? row.collectionName->trimmed() : QStringLiteral("Collection");
    return collectible(QStringLiteral("custom_collection_item"), row.id, title,
                       orFallback(collection, QStringLiteral("Collection Item")), imagePath);
}

namespace {
// Shared by antiques and valuables, which differ only in type and label. With label "Antique", id
// 5 and no title or year, the title is "Antique #5" and the subtitle "Antique".
BookGatherItem keepsakeItem(const QString &type, const QString &label, const BookGatherStore::KeepsakeRow &row)
{
    const QString year = row.year.trimmed();
    return collectible(type, row.id, orFallback(row.title.trimmed(), label + QStringLiteral(" #%1").arg(row.id)),
                       year.isEmpty() ? label : label + kBullet + year, row.imagePath);
}
} // namespace

BookGatherItem bookAntiqueItem(const BookGatherStore::KeepsakeRow &row)
{
    return keepsakeItem(QStringLiteral("antique"), QStringLiteral("Antique"), row);
}

BookGatherItem bookValuableItem(const BookGatherStore::KeepsakeRow &row)
{
    return keepsakeItem(QStringLiteral("valuable"), QStringLiteral("Valuable"), row);
}

QStringList bookConnectedPhotos(SqlExecutor &db, const QList<FamilyPerson> &people)
{
    // The list keeps the order of the people for the queries, the set answers membership; both
    // hold the same ids.
    QList<qint64> ids;
    QSet<qint64> idSet;
    for (const FamilyPerson &person : people)
        if (person.id && !idSet.contains(*person.id)) {
            idSet.insert(*person.id);
            ids.append(*person.id);
        }
    if (ids.isEmpty())
        return {};

    PhotoPersonNameStore names(db);
    QStringList found = names.getPhotoPathsForFamilyPeople(ids);

    QStringList wanted;
    QSet<QString> seenNames;
    // Names are compared trimmed and lower-cased, so " Aunt May" and "aunt may" are searched once.
    // The lower-cased form is also what goes to the name query.
    const auto addName = [&](const QString &name) {
        const QString key = name.trimmed().toLower();
        if (!key.isEmpty() && !seenNames.contains(key)) {
            seenNames.insert(key);
            wanted.append(key);
        }
    };
    const QMap<qint64, QStringList> aliases = names.getPhotoAliasesGroupedByFamilyPerson();
    for (const qint64 id : ids)
        for (const QString &alias : aliases.value(id))
            addName(alias);
    // The links come for all persons, so they are filtered here to the chosen ones.
    for (const PhotoPersonNameLink &link : names.getPhotoPersonFamilyTreeLinks())
        if (idSet.contains(link.familyPersonId))
            addName(link.name);
    if (!wanted.isEmpty())
        found += names.getVeyraBookPhotoPathsForNames(wanted);

    for (const FamilyPerson &person : people)
        if (person.id && idSet.contains(*person.id))
            found.append(person.profilePhotoPath);

    QStringList paths;
    QSet<QString> seen;
    // The three sources can name the same photo, and a profile path can be empty; both are settled
    // here, after all of them have been added.
    for (const QString &path : std::as_const(found)) {
        const QString trimmed = path.trimmed();
        if (!trimmed.isEmpty() && !seen.contains(trimmed)) {
            seen.insert(trimmed);
            paths.append(trimmed);
        }
    }
    // Paths that differ only in case are ordered by their exact text, so "A.jpg" comes before
    // "a.jpg" whichever source found it first.
    std::stable_sort(paths.begin(), paths.end(), [](const QString &a, const QString &b) {
        const int c = a.toLower().compare(b.toLower());
        return c != 0 ? c < 0 : a < b;
    });
    return paths;
}

BookGatherResult gatherBookMaterials(SqlExecutor &db, const QList<FamilyPerson> &people)
{
    BookGatherResult result;
    QList<qint64> ids;
    for (const FamilyPerson &person : people)
        if (person.id && !ids.contains(*person.id))
            ids.append(*person.id);
    // With no saved person nothing is queried, so the favourite sets stay empty too.
    if (ids.isEmpty())
        return result;

    result.connectedPhotoPaths = bookConnectedPhotos(db, people);

    PersonLinkStore links(db);
    const QStringList storyKeys = links.getItemKeysForFamilyPeople(QStringLiteral("story"), ids);
    const QStringList documentKeys = links.getItemKeysForFamilyPeople(QStringLiteral("document"), ids);
    // Holds one list per type, even when it is empty, so that position n here is type n of
    // bookCollectibleTypes.
    QList<QStringList> collectibleKeys;
    for (const QString &type : bookCollectibleTypes())
        collectibleKeys.append(links.getItemKeysForFamilyPeople(type, ids));

    BookGatherStore rows(db);
    if (const QList<qint64> storyIds = numericIds(storyKeys); !storyIds.isEmpty())
        for (const BookGatherStore::StoryRow &row : rows.storiesByIds(storyIds))
            result.stories.append(bookStoryItem(row));
    QHash<QString, BookGatherStore::DocumentRow> catalogued;
    // When several rows share a file path, the first one returned wins.
    for (const BookGatherStore::DocumentRow &row : rows.documentsAtPaths(documentKeys))
        if (!catalogued.contains(row.filePath))
            catalogued.insert(row.filePath, row);
    // Walks the linked paths, not the catalog rows, so a linked document without a row still
    // appears, titled by its file name. Paths are matched by exact text.
    for (const QString &path : documentKeys) {
        const auto row = catalogued.constFind(path);
        result.documents.append(bookDocumentItem(path, row == catalogued.cend()
                                                           ? std::nullopt
                                                           : std::optional<BookGatherStore::DocumentRow>(*row)));
    }
    // Each block skips its query when no key of that type is a number. The blocks run in type
    // order, which decides the order of equal titles after the stable sort.
    if (const QList<qint64> postcardIds = numericIds(collectibleKeys.at(0)); !postcardIds.isEmpty())
        for (const auto &row : rows.postcardsByIds(postcardIds))
            result.collectibles.append(bookPostcardItem(row));
    if (const QList<qint64> cardIds = numericIds(collectibleKeys.at(1)); !cardIds.isEmpty())
        for (const auto &row : rows.sportsCardsByIds(cardIds))
            result.collectibles.append(bookSportsCardItem(row));
    if (const QList<qint64> itemIds = numericIds(collectibleKeys.at(2)); !itemIds.isEmpty())
        for (const auto &row : rows.collectionItemsByIds(itemIds))
            result.collectibles.append(bookCollectionItemItem(row));
    if (const QList<qint64> antiqueIds = numericIds(collectibleKeys.at(3)); !antiqueIds.isEmpty())
        for (const auto &row : rows.antiquesByIds(antiqueIds))
            result.collectibles.append(bookAntiqueItem(row));
    if (const QList<qint64> valuableIds = numericIds(collectibleKeys.at(4)); !valuableIds.isEmpty())
        for (const auto &row : rows.valuablesByIds(valuableIds))
            result.collectibles.append(bookValuableItem(row));

    // Favourites are asked for by type alone, without the person ids, so these sets can hold keys
    // of items that were not gathered above.
    FingerprintStore favorites(db);
    result.favoritePhotoKeys = toSet(favorites.getVeyraBookFavoriteKeys(QStringLiteral("photo")));
    result.favoriteStoryKeys = toSet(favorites.getVeyraBookFavoriteKeys(QStringLiteral("story")));
    result.favoriteDocumentKeys = toSet(favorites.getVeyraBookFavoriteKeys(QStringLiteral("document")));
    for (const QString &type : bookCollectibleTypes())
        for (const QString &key : favorites.getVeyraBookFavoriteKeys(type))
            result.favoriteCollectibleKeys.insert(type + QLatin1Char(':') + key);

    sortByTitle(result.stories);
    sortByTitle(result.documents);
    sortByTitle(result.collectibles);
    return result;
}

BookFavoriteTarget bookFavoriteTarget(const QString &kind, const QString &key)
{
    if (kind == QLatin1String("collectible")) {
        const qsizetype colon = key.indexOf(QLatin1Char(':'));
        // For "sports_card:12" the colon is at 11 and the size is 14, so the type is "sports_card"
        // and the key "12". Later colons stay in the key; a missing colon gives -1 and falls
        // through.
        if (colon > 0 && colon < key.size() - 1)
            return BookFavoriteTarget{key.left(colon), key.mid(colon + 1)};
    }
    return BookFavoriteTarget{kind, key};
}

QString bookMaterialsSavedMessage(int count)
{
    return QStringLiteral("%1 selected %2 saved to this book.")
        .arg(count)
        .arg(count == 1 ? QStringLiteral("item") : QStringLiteral("items"));
}
