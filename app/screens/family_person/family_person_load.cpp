/*
 * Gathers what a person's page shows into one PersonHubSnapshot. load reads the person and
 * relatives, collects the photo names tied to the person, and uses those names to find photos,
 * groups and videos; items linked by key or id are added from the link table. Later steps depend
 * on earlier ones: the name set must be complete before faces and people lists are matched, and
 * the lists must be final before their files are tested. Name matching works on trimmed,
 * lower-cased text, with a cheap text screen ahead of the JSON decoding.
 */
#include "screens/family_person/family_person_load.h"

#include "core/json.h"
#include "database/collection_store.h"
#include "database/family_tree_store.h"
#include "database/keepsake_store.h"
#include "database/person_hub_store.h"
#include "database/person_link_store.h"
#include "database/photo_person_name_store.h"
#include "database/sports_card_store.h"

#include "screens/family_person/lower_text.h"

#include <QFileInfo>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Names that differ only in case count as equal, so the stable sorts using this keep them in the
// order they were read.
bool lessIgnoringCase(const QString &a, const QString &b)
{
    return a.toLower() < b.toLower();
}

// Each list element as text, trimmed and lower-cased; blanks dropped. Nothing for text
// that is not a JSON list.
QStringList lowerNamesOfJsonList(const QString &text)
{
    QStringList names;
    const std::optional<Json> parsed = json::parse(text);
    if (!parsed || !parsed->is_array())
        return names;
    for (const Json &element : *parsed) {
        // Elements that are not strings are matched by their JSON text: the number 12 becomes
        // "12". A null becomes empty and is dropped below.
        QString name = element.is_string() ? QString::fromStdString(element.get<std::string>())
                                           : (element.is_null() ? QString() : QString::fromStdString(element.dump()));
        name = name.trimmed().toLower();
        if (!name.isEmpty())
            names.append(std::move(name));
    }
    return names;
}

bool anyIn(const QStringList &names, const QSet<QString> &set)
{
    return std::any_of(names.begin(), names.end(), [&](const QString &name) { return set.contains(name); });
}

// The lower-case names to find, with their UTF-8 bytes for the quick screen.
struct NameSet {
    // The names must come in already lower-cased; nothing here changes them. Both forms hold the
    // same names, one for exact lookup after decoding and one for searching raw text.
    QSet<QString> names;
    std::vector<std::string> bytes;

    explicit NameSet(const QSet<QString> &lowerNames) : names(lowerNames)
    {
        for (const QString &name : lowerNames)
            bytes.push_back(name.toStdString());
    }
};

// Whether a stored JSON list of names may hold one of the names. A text without escapes
// and without exponents holds its strings and numbers as they are written, so a name that
// does not occur in the lower-cased text is none of its members; any other text is
// decoded in full.
bool mayName(const QString &text, const NameSet &names, std::string &buffer)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('\\'))
            return true;
        // A number such as 1e2 can be decoded to digits other than those written. The test looks
        // at the characters alone, so a name like "Apt 3E" triggers it too; that costs a decode
        // but does not change the result.
        if ((c == QLatin1Char('e') || c == QLatin1Char('E')) && i > 0
            && (text[i - 1].isDigit() || text[i - 1] == QLatin1Char('.')))
            return true;
    }
    // The buffer belongs to the caller and is reused from row to row, which saves an allocation
    // for each text. It must be cleared, as the next call appends.
    buffer.clear();
    lower_text::appendLowerUtf8(buffer, text);
    // A substring hit is not yet a match: "ann" also occurs inside "Joanna". The error can go this
    // way because namesAny compares whole names afterwards.
    return std::any_of(names.bytes.begin(), names.bytes.end(),
                       [&](const std::string &name) { return buffer.find(name) != std::string::npos; });
}

// Whether the stored list names one of the names.
bool namesAny(const QString &peopleJson, const NameSet &names, std::string &buffer)
{
    // The cheap screen has to stand first, so that && skips the JSON decoding for the rows it
    // rules out.
    return mayName(peopleJson, names, buffer) && anyIn(lowerNamesOfJsonList(peopleJson), names.names);
}

QStringList trimmedNonBlank(const QStringList &keys)
{
    QStringList out;
    for (const QString &key : keys) {
        QString trimmed = key.trimmed();
        if (!trimmed.isEmpty())
            out.append(std::move(trimmed));
    }
    return out;
}

} // namespace

// Turns a stored type into a heading: hyphens and underscores separate words, so
// "family-recipe_book" becomes "Family Recipe Book". Empty parts from doubled separators are
// skipped, and a type with no usable part gives "Collection Item".
QString GenericFamilyConnection::displayType() const
{
    QString type = itemType;
    type.replace(QLatin1Char('-'), QLatin1Char('_'));
    QStringList parts;
    for (const QString &part : type.split(QLatin1Char('_'))) {
        const QString trimmed = part.trimmed();
        if (trimmed.isEmpty())
            continue;
        // Upper-cases the first character of the part as it is (a one-character part whole).
        QString word = part;
        // Finds the first character that is not a space, since the part itself is not trimmed: for
        // " book" the index is 1. The remaining letters keep their case.
        const int first = int(word.indexOf(trimmed.at(0)));
        word[first] = word.at(first).toUpper();
        parts.append(word);
    }
    return parts.isEmpty() ? QStringLiteral("Collection Item") : parts.join(QLatin1Char(' '));
}

namespace family_person_load {

const QStringList &sectionItemTypes()
{
    // These are the link types that load reads in steps of their own. Step 14 leaves them out, so
    // a type added here without its own step would vanish from the page.
    static const QStringList types{QStringLiteral("photo"),
                                   QStringLiteral("video"),
                                   QStringLiteral("document"),
                                   QStringLiteral("postcard"),
                                   QStringLiteral("sports_card"),
                                   QStringLiteral("antique"),
                                   QStringLiteral("custom_collection_item"),
                                   QStringLiteral("story")};
    return types;
}

// Turns link keys into row ids: " 42 " gives 42, while "abc" or an empty key is dropped without an
// error. Repeated ids merge in the set.
QSet<qint64> parseIds(const QStringList &keys)
{
    QSet<qint64> ids;
    for (const QString &key : keys) {
        bool ok = false;
        const qint64 id = key.trimmed().toLongLong(&ok);
        if (ok)
            ids.insert(id);
    }
    return ids;
}

// Needs a stored person; without an id the result is nullopt. The passed person is also the
// fallback for names and portrait when its row is no longer found. The exists callback decides
// which files count as present.
std::optional<PersonHubSnapshot> load(SqlExecutor &db, const FamilyPerson &person, const FileExists &exists)
{
    if (!person.id)
        return std::nullopt;
    const qint64 id = *person.id;
    FamilyTreeStore tree(db);
    PersonLinkStore links(db);
    PhotoPersonNameStore names(db);
    PersonHubStore hub(db);
    PersonHubSnapshot snapshot;

    // 1-3: the person, the relatives, the life events.
    snapshot.person = tree.getFamilyPerson(id);
    snapshot.parents = tree.getFamilyParents(id);
    snapshot.spouses = tree.getFamilySpouses(id);
    snapshot.children = tree.getFamilyChildren(id);
    for (const SqlRow &row : tree.getFamilyLifeEvents(id))
        snapshot.lifeEvents.append(FamilyLifeEvent::fromMap(row));

    // 4: the photo names, aliases first, then the names linked to the person.
    const QList<PhotoPersonNameLink> treeLinks = names.getPhotoPersonFamilyTreeLinks();
    // The list keeps the order of arrival and the set filters repeats. Repeats are compared with
    // case, so "Ann" and "ann" both stay in the list.
    QStringList ordered;
    QSet<QString> seen;
    const auto addName = [&](const QString &raw) {
        const QString name = raw.trimmed();
        if (!name.isEmpty() && !seen.contains(name)) {
            seen.insert(name);
            ordered.append(name);
        }
    };
    for (const QString &alias : names.getPhotoPersonAliasesForFamilyPerson(id))
        addName(alias);
    for (const PhotoPersonNameLink &link : treeLinks)
        if (link.familyPersonId == id)
            addName(link.name);
    // Sorting comes before the primary name is taken, so the primary is the first in the alphabet
    // and not the first alias: alias "Zoe" and linked name "Ann" give "Ann".
    std::stable_sort(ordered.begin(), ordered.end(), lessIgnoringCase);
    snapshot.photoNames = ordered;
    if (!ordered.isEmpty())
        snapshot.primaryPhotoName = ordered.first();
    // Lower-casing merges "Ann" and "ann" into one entry. The lookups below must lower-case their
    // side as well.
    QSet<QString> matchSet;
    for (const QString &name : ordered)
        matchSet.insert(name.toLower());

    // 5: faces, catalog people lists and person groups (only with photo names).
    QSet<QString> photoSet;
    QList<PersonGroupEntry> groups;
    // Without photo names nothing could match, so the faces, people lists and groups are not read
    // at all.
    if (!matchSet.isEmpty()) {
        hub.readConfirmedFaces([&](const QString &photo, const QString &thumbnail, const QString &name) {
            if (!matchSet.contains(name.trimmed().toLower()))
                return;
            photoSet.insert(photo);
            // The first matching face with a thumbnail that is present wins. Checking the snapshot
            // first means exists is no longer asked once one is found.
            if (!snapshot.faceThumbnailPath && !thumbnail.trimmed().isEmpty() && exists(thumbnail))
                snapshot.faceThumbnailPath = thumbnail;
        });
        // Built once ahead of the reading, so the names are not converted to UTF-8 again for each
        // photo.
        const NameSet photoNames(matchSet);
        std::string buffer;
        hub.readPhotoPeople([&](const QString &path, const QString &peopleJson) {
            if (namesAny(peopleJson, photoNames, buffer))
                photoSet.insert(path);
        });
        for (const SqlRow &row : tree.getPersonGroups()) {
            const SqlValue &groupId = row.value(u"id");
            const QString name = row.text(u"name");
            // A group without an id or a name could not be shown or opened, so it is skipped
            // before its members are read.
            if (groupId.isNull() || name.isEmpty())
                continue;
            const QStringList members = tree.getPersonNamesForGroup(row.integer(u"id"));
            if (std::any_of(members.begin(), members.end(),
                            [&](const QString &member) { return matchSet.contains(member.trimmed().toLower()); }))
                groups.append({name, row.integer(u"id")});
        }
    }
    // 6: photos linked directly.
    for (const QString &path : links.getItemKeysForFamilyPeople(QStringLiteral("photo"), {id}))
        photoSet.insert(path);

    // 7: videos by the names on them, then videos linked directly.
    QSet<QString> videoNames = matchSet;
    // Videos are matched by more names than photos: the display name and the birth name count too.
    // A person with no photo names can therefore still get videos by name.
    if (snapshot.person) {
        videoNames.insert(snapshot.person->displayName().trimmed().toLower());
        videoNames.insert(snapshot.person->birthName.trimmed().toLower());
    } else {
        videoNames.insert(person.displayName().trimmed().toLower());
        videoNames.insert(person.birthName.trimmed().toLower());
    }
    // A missing birth name leaves an empty entry. An empty text is found in every string, so
    // keeping it would make the screen in mayName useless.
    videoNames.remove(QString());
    QSet<QString> videoSet;
    const NameSet videoNameSet(videoNames);
    std::string videoBuffer;
    for (const VideoPeopleRow &row : hub.getVideoPeople()) {
        // Paths are trimmed here and in the direct links below, so a video found both ways becomes
        // one entry in the set.
        const QString path = row.filePath.trimmed();
        if (!path.isEmpty() && namesAny(row.peopleJson, videoNameSet, videoBuffer))
            videoSet.insert(path);
    }
    for (const QString &key : trimmedNonBlank(links.getItemKeysForFamilyPeople(QStringLiteral("video"), {id})))
        videoSet.insert(key);

    // 8: the stories linked to the person.
    const QSet<qint64> storyIds = parseIds(links.getItemKeysForFamilyPeople(QStringLiteral("story"), {id}));
    // The stories are read only when a link exists. The other id-based sections follow the same
    // pattern.
    if (!storyIds.isEmpty())
        for (const QuenmoorStory &story : hub.getStories())
            if (story.id && storyIds.contains(*story.id))
                snapshot.stories.append(story);
    std::stable_sort(snapshot.stories.begin(), snapshot.stories.end(),
                     [](const QuenmoorStory &a, const QuenmoorStory &b) { return lessIgnoringCase(a.title, b.title); });

    // 9: items of user-defined collections.
    CollectionStore collections(db);
    // The keys are item ids as decimal text, the form changeCollectionItemLinks writes.
    const QSet<qint64> itemIds = parseIds(
        links.getItemKeysForFamilyPeople(QStringLiteral("custom_collection_item"), {id}));
    if (!itemIds.isEmpty()) {
        for (const CustomCollection &collection : collections.getCustomCollections()) {
            if (!collection.id)
                continue;
            // A link holds the item id but not its collection, so the collections are searched one
            // by one. The collection is stored beside the item for the page to use.
            for (const CustomCollectionItem &item : collections.getCustomCollectionItems(*collection.id))
                if (item.id && itemIds.contains(*item.id))
                    snapshot.collectionLinks.append({collection, item});
        }
        std::stable_sort(snapshot.collectionLinks.begin(), snapshot.collectionLinks.end(),
                         [](const PersonCollectionLink &a, const PersonCollectionLink &b) {
                             return a.item.title().toLower() < b.item.title().toLower();
                         });
    }

    // 10: postcards.
    const QSet<qint64> postcardIds = parseIds(links.getItemKeysForFamilyPeople(QStringLiteral("postcard"), {id}));
    // No sort follows, so postcards keep the order in which the store returns them.
    if (!postcardIds.isEmpty())
        for (const Postcard &postcard : collections.getPostcards())
            if (postcard.id && postcardIds.contains(*postcard.id))
                snapshot.postcards.append(postcard);

    // 11: documents.
    QStringList documents = trimmedNonBlank(links.getItemKeysForFamilyPeople(QStringLiteral("document"), {id}));
    // Repeats are removed by exact text before sorting, so "A.pdf" and "a.pdf" both remain, next
    // to each other.
    documents.removeDuplicates();
    std::stable_sort(documents.begin(), documents.end(), lessIgnoringCase);
    snapshot.documentPaths = documents;

    // 12: sports cards.
    const QSet<qint64> cardIds = parseIds(links.getItemKeysForFamilyPeople(QStringLiteral("sports_card"), {id}));
    // Cards can be fetched only by the source key of a set, so each listed set is searched for the
    // linked ids. A linked card whose set is not in that list does not appear.
    if (!cardIds.isEmpty()) {
        SportsCardStore cards(db);
        for (const SqlRow &set : cards.getInstalledSportsCardSets()) {
            const QString sourceKey = set.text(u"source_key");
            if (sourceKey.isEmpty())
                continue;
            for (const SportsCard &card : cards.getSportsCards(sourceKey))
                if (card.id && cardIds.contains(*card.id))
                    snapshot.sportsCards.append(card);
        }
    }

    // 13: antiques.
    const QSet<qint64> antiqueIds = parseIds(links.getItemKeysForFamilyPeople(QStringLiteral("antique"), {id}));
    if (!antiqueIds.isEmpty()) {
        for (const Antique &antique : KeepsakeStore(db).getAntiques())
            if (antique.id && antiqueIds.contains(*antique.id))
                snapshot.antiques.append(antique);
        // Titles that are equal apart from case stay in store order.
        std::stable_sort(snapshot.antiques.begin(), snapshot.antiques.end(),
                         [](const Antique &a, const Antique &b) { return lessIgnoringCase(a.title, b.title); });
    }

    // 14: links of every other type.
    for (const FamilyItemLink &link : links.getFamilyItemLinksForPerson(id)) {
        // The type is compared exactly as stored, with case. Blank types or keys give nothing to
        // show and are left out.
        if (link.itemType.isEmpty() || link.itemKey.isEmpty() || sectionItemTypes().contains(link.itemType))
            continue;
        snapshot.otherConnections.append({link.itemType, link.itemKey});
    }
    std::stable_sort(snapshot.otherConnections.begin(), snapshot.otherConnections.end(),
                     [](const GenericFamilyConnection &a, const GenericFamilyConnection &b) {
                         const QString ta = a.displayType().toLower(), tb = b.displayType().toLower();
                         // The shown type decides first, and the key breaks the tie.
                         // "family-recipe" and "family_recipe" show the same text, so their
                         // entries are sorted together by key.
                         if (ta != tb)
                             return ta < tb;
                         return a.itemKey.toLower() < b.itemKey.toLower();
                     });

    // 15: the parents' roles.
    for (const FamilyPerson &parent : snapshot.parents)
        if (parent.id)
            snapshot.parentRoles.insert(*parent.id, tree.getFamilyParentRole(id, *parent.id));

    // 16: the sets in their shown order.
    snapshot.photoPaths = QStringList(photoSet.begin(), photoSet.end());
    // A QSet has no fixed order, so sorting gives the page the same sequence on each load. Paths
    // are compared with case here, so "B.jpg" comes before "a.jpg".
    std::sort(snapshot.photoPaths.begin(), snapshot.photoPaths.end());
    snapshot.videoPaths = QStringList(videoSet.begin(), videoSet.end());
    std::sort(snapshot.videoPaths.begin(), snapshot.videoPaths.end());
    // The sort must be stable: it keeps groups of the same name in read order, which decides whose
    // id survives below.
    std::stable_sort(groups.begin(), groups.end(), [](const PersonGroupEntry &a, const PersonGroupEntry &b) {
        return lessIgnoringCase(a.name, b.name);
    });
    // A map by name: a later group of the same name replaces the earlier one.
    for (const PersonGroupEntry &group : groups) {
        // Groups "Cousins" with id 3 and then id 8 become one entry with id 8. Names that differ
        // in case stay separate entries.
        auto same = std::find_if(snapshot.personGroups.begin(), snapshot.personGroups.end(),
                                 [&](const PersonGroupEntry &g) { return g.name == group.name; });
        if (same != snapshot.personGroups.end())
            same->id = group.id;
        else
            snapshot.personGroups.append(group);
    }

    // The pictures the page may show, tested here rather than on the UI thread.
    const auto notePicture = [&](const FamilyPerson &p) {
        // The trimmed path goes into the set, so a lookup has to use the trimmed form too.
        const QString path = p.profilePhotoPath.trimmed();
        if (!path.isEmpty() && exists(path))
            snapshot.existingFiles.insert(path);
    };
    notePicture(snapshot.person.value_or(person));
    // Going through pointers avoids copying the three lists.
    for (const auto *list : {&snapshot.parents, &snapshot.spouses, &snapshot.children})
        for (const FamilyPerson &relative : *list)
            notePicture(relative);
    const auto noteFile = [&](const QString &raw) {
        const QString path = raw.trimmed();
        if (!path.isEmpty() && exists(path))
            snapshot.existingFiles.insert(path);
    };
    // Runs after the sections above are filled; a path added to a list later would not be tested.
    // Paths missing from existingFiles were blank or not found.
    for (const auto *list : {&snapshot.photoPaths, &snapshot.videoPaths, &snapshot.documentPaths})
        for (const QString &path : *list)
            noteFile(path);
    // value(0) gives an empty text for an antique without pictures, where at(0) would fail;
    // noteFile then ignores it.
    for (const Antique &antique : snapshot.antiques)
        noteFile(antique.imagePaths.value(0));
    for (const Postcard &postcard : snapshot.postcards)
        noteFile(postcard.frontImagePath);
    for (const SportsCard &card : snapshot.sportsCards)
        noteFile(card.imagePath);
    // Just the first photo of an item is tested, so existingFiles says nothing about its further
    // photos.
    for (const PersonCollectionLink &link : snapshot.collectionLinks)
        noteFile(link.item.photoPaths.value(0));
    return snapshot;
}

} // namespace family_person_load
