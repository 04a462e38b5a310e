/*
 * Derives the counts, labels, limits and dialog rows of a person's connections from data that is
 * already loaded. The card figures all rest on count(), which maps a kind to its list; total() and
 * categories() run it over sectionOrder(). The dialog helpers filter, sort and compare the lists
 * they are given and return new ones, so storing a change is left to the caller. Nothing here
 * keeps state between calls except constant tables built on first use.
 */
#include "screens/family_person/family_person_connections.h"

#include <QHash>

#include <algorithm>

namespace family_person_connections {

qsizetype count(const PersonHubSnapshot &data, Kind kind)
{
    switch (kind) {
    case Kind::Photos:
        return data.photoPaths.size();
    case Kind::Videos:
        return data.videoPaths.size();
    case Kind::Stories:
        return data.stories.size();
    case Kind::Antiques:
        return data.antiques.size();
    case Kind::Postcards:
        return data.postcards.size();
    case Kind::SportsCards:
        return data.sportsCards.size();
    case Kind::Keldmarks:
        return data.collectionLinks.size();
    case Kind::Documents:
        return data.documentPaths.size();
    case Kind::Other:
        return data.otherConnections.size();
    case Kind::Groups:
        return data.personGroups.size();
    }
    // Reached only by a value outside the enum. With no default label in the switch, a compiler
    // can warn when a new Kind has no case.
    return 0;
}

const QList<Kind> &sectionOrder()
{
    // total() and categories() walk this list too, so each kind must stand in it exactly once: a
    // missing one is not counted, a repeated one is counted twice.
    static const QList<Kind> order{Kind::Photos,      Kind::Videos,    Kind::Stories,   Kind::Antiques, Kind::Postcards,
                                   Kind::SportsCards, Kind::Keldmarks, Kind::Documents, Kind::Other,    Kind::Groups};
    return order;
}

const QList<Kind> &pillOrder()
{
    static const QList<Kind> order{Kind::Photos,      Kind::Videos,    Kind::Stories,   Kind::Antiques, Kind::Postcards,
                                   Kind::SportsCards, Kind::Documents, Kind::Keldmarks, Kind::Groups,   Kind::Other};
    return order;
}

qsizetype total(const PersonHubSnapshot &data)
{
    qsizetype sum = 0;
    for (Kind kind : sectionOrder())
        sum += count(data, kind);
    return sum;
}

int categories(const PersonHubSnapshot &data)
{
    // Counts the kinds that have at least one item: 3 photos and 2 stories give 2 here, but 5 in
    // total(). Both iterators are valid as a pair because sectionOrder() returns the same static
    // list each time.
    return int(
        std::count_if(sectionOrder().begin(), sectionOrder().end(), [&](Kind kind) { return count(data, kind) > 0; }));
}

QString categoriesText(int categories)
{
    return QStringLiteral("%1 %2")
        .arg(categories)
        .arg(categories == 1 ? QStringLiteral("category") : QStringLiteral("categories"));
}

QString sectionTitle(Kind kind)
{
    switch (kind) {
    case Kind::Photos:
        return QStringLiteral("Photos");
    case Kind::Videos:
        return QStringLiteral("Videos");
    case Kind::Stories:
        return QStringLiteral("Stories");
    case Kind::Antiques:
        return QStringLiteral("Antiques");
    case Kind::Postcards:
        return QStringLiteral("Postcards");
    case Kind::SportsCards:
        return QStringLiteral("Sports Cards");
    case Kind::Keldmarks:
        return QStringLiteral("Keldmarks & Collections");
    case Kind::Documents:
        return QStringLiteral("Documents");
    case Kind::Other:
        return QStringLiteral("Other Collections");
    case Kind::Groups:
        return QStringLiteral("Person Groups");
    }
    return {};
}

QString pillLabel(Kind kind)
{
    switch (kind) {
    case Kind::Keldmarks:
        return QStringLiteral("Keldmarks");
    case Kind::Other:
        return QStringLiteral("Other");
    case Kind::Groups:
        return QStringLiteral("Groups");
    // The other kinds share the section's title, so a new kind with a long title needs its own
    // case here to get a short pill.
    default:
        return sectionTitle(kind);
    }
}

QString sectionName(Kind kind)
{
    static const QHash<int, QString> names{
        {int(Kind::Photos), QStringLiteral("photosSection")},
        {int(Kind::Videos), QStringLiteral("videosSection")},
        {int(Kind::Stories), QStringLiteral("storiesSection")},
        {int(Kind::Antiques), QStringLiteral("antiquesSection")},
        {int(Kind::Postcards), QStringLiteral("postcardsSection")},
        {int(Kind::SportsCards), QStringLiteral("sportsCardsSection")},
        {int(Kind::Keldmarks), QStringLiteral("keldmarksSection")},
        {int(Kind::Documents), QStringLiteral("documentsSection")},
        {int(Kind::Other), QStringLiteral("otherCollectionsSection")},
        {int(Kind::Groups), QStringLiteral("personGroupsSection")},
    };
    // A kind without an entry gives an empty name, so each new Kind needs a row in the table
    // above.
    return names.value(int(kind));
}

int shownLimit(Kind kind, qsizetype count)
{
    // Starting from the full count means that Groups, which sets no limit of its own, shows every
    // item.
    int limit = int(count);
    switch (kind) {
    case Kind::Photos:
        limit = 8;
        break;
    case Kind::Videos:
    case Kind::Stories:
    case Kind::Documents:
        limit = 4;
        break;
    case Kind::Antiques:
    case Kind::Postcards:
    case Kind::SportsCards:
    case Kind::Keldmarks:
        limit = 5;
        break;
    case Kind::Other:
        limit = 6;
        break;
    case Kind::Groups:
        break;
    }
    // The limit is a ceiling and not a fixed size: 12 photos show 8, while 3 photos show 3.
    return int(std::min<qsizetype>(limit, count));
}

QString fileLabel(const QString &path, const QString &fallback)
{
    QString unified = path;
    unified.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // When there is no slash, lastIndexOf gives -1 and mid(0) keeps the whole text. "docs\a.pdf"
    // gives "a.pdf", and "docs/" leaves nothing, so the fallback is used.
    const QString name = unified.mid(unified.lastIndexOf(QLatin1Char('/')) + 1);
    return name.isEmpty() ? fallback : name;
}

QString genericIconName(const QString &itemType)
{
    // The comparison is exact and case-sensitive; a type that matches no line gets the box icon at
    // the end.
    if (itemType == QLatin1String("valuable") || itemType == QLatin1String("valuables"))
        return QStringLiteral("diamond");
    if (itemType == QLatin1String("coin") || itemType == QLatin1String("coins"))
        return QStringLiteral("coin_currency");
    if (itemType == QLatin1String("artwork") || itemType == QLatin1String("art"))
        return QStringLiteral("image");
    if (itemType == QLatin1String("video") || itemType == QLatin1String("videos"))
        return QStringLiteral("video_library");
    return QStringLiteral("inventory_box");
}

QString sportsCardSubtitle(const SportsCard &card)
{
    QStringList parts;
    if (!card.year.trimmed().isEmpty())
        parts.append(card.year.trimmed());
    // The number is tested before "#" is added, so a blank one leaves no lone "#". Year "1989"
    // with number "12" gives "1989 • #12".
    if (!card.cardNumber.trimmed().isEmpty())
        parts.append(QStringLiteral("#") + card.cardNumber.trimmed());
    return parts.join(QStringLiteral(" • "));
}

QString storyByline(const QuenmoorStory &story)
{
    QStringList parts;
    for (const QString *text : {&story.dateText, &story.place, &story.authorSource})
        if (!text->trimmed().isEmpty())
            parts.append(text->trimmed());
    return parts.join(QStringLiteral(" • "));
}

QStringList documentsToLink(const QStringList &picked, const QStringList &linked)
{
    QStringList result;
    for (const QString &raw : picked) {
        const QString path = raw.trimmed();
        // Testing result as well as linked removes repeats within the picked files. With "b.pdf"
        // linked, picking " a.pdf", "a.pdf" and "b.pdf" gives only "a.pdf". Paths are compared as
        // exact text, so two spellings of one file count as different.
        if (path.isEmpty() || linked.contains(path) || result.contains(path))
            continue;
        result.append(path);
    }
    return result;
}

QString documentsConnectedText(int count, const QString &name)
{
    // The name is filled in last, so a "%1" inside it is not taken for a placeholder. A count of 0
    // uses the plural form.
    return count == 1 ? QStringLiteral("1 document connected to %1.").arg(name)
                      : QStringLiteral("%1 documents connected to %2.").arg(count).arg(name);
}

bool keepsakeMatches(const PersonCollectionLink &link, const QString &searchText)
{
    const QString text = searchText.trimmed().toLower();
    // A blank search matches every item, so the dialog opens with the full list.
    if (text.isEmpty())
        return true;
    if (link.item.title().toLower().contains(text) || link.collection.name.toLower().contains(text))
        return true;
    // Falls back to the item's own field values, so an item can match on text that is in neither
    // its title nor its collection's name.
    return std::any_of(link.item.values.begin(), link.item.values.end(),
                       [&](const QString &value) { return value.toLower().contains(text); });
}

QList<PersonCollectionLink> sortedKeepsakes(QList<PersonCollectionLink> links)
{
    // The list was passed by value, so erasing and sorting work on this copy and leave the
    // caller's list as it was.
    links.erase(std::remove_if(links.begin(), links.end(), [](const PersonCollectionLink &l) { return !l.item.id; }),
                links.end());
    std::stable_sort(links.begin(), links.end(), [](const PersonCollectionLink &a, const PersonCollectionLink &b) {
        const QString ca = a.collection.name.toLower(), cb = b.collection.name.toLower();
        if (ca != cb)
            return ca < cb;
        // Reached only when the collection names are equal without regard to case. Pairs that also
        // tie on title keep their incoming order, since the sort is stable.
        return a.item.title().toLower() < b.item.title().toLower();
    });
    return links;
}

KeepsakeChange keepsakeChange(const QSet<qint64> &old, const QSet<qint64> &chosen)
{
    KeepsakeChange change;
    // An id in both sets needs no change and lands in neither list: old {1, 2} and chosen {2, 3}
    // give unlink [1] and link [3].
    for (qint64 id : old)
        if (!chosen.contains(id))
            change.unlink.append(id);
    for (qint64 id : chosen)
        if (!old.contains(id))
            change.link.append(id);
    // QSet has no defined iteration order, so sorting makes the result the same on every run.
    std::sort(change.unlink.begin(), change.unlink.end());
    std::sort(change.link.begin(), change.link.end());
    return change;
}

QString KnownPersonRow::subtitle() const
{
    switch (link) {
    case Link::ThisPerson:
        return QStringLiteral("Currently linked to this person");
    case Link::OtherPerson:
        return QStringLiteral("Already linked to another Family Tree person");
    case Link::None:
        break;
    }
    return QStringLiteral("Available to link");
}

QList<KnownPersonRow> knownPeople(const QList<DetectedFaceRecord> &confirmedFaces,
                                  const QList<PhotoPersonNameLink> &links, qint64 personId, const QString &searchText)
{
    QStringList names;
    QSet<QString> seen;
    for (const DetectedFaceRecord &face : confirmedFaces) {
        const QString name = face.personName.trimmed();
        // The set only makes the repeat test fast; names keeps the order of first appearance.
        // "Ann" and "ann" count as two names because the comparison is exact.
        if (!name.isEmpty() && !seen.contains(name)) {
            seen.insert(name);
            names.append(name);
        }
    }
    // Names that differ only in case compare as equal here, and the stable sort leaves them in the
    // order in which the faces gave them.
    std::stable_sort(names.begin(), names.end(),
                     [](const QString &a, const QString &b) { return a.toLower() < b.toLower(); });
    QHash<QString, qint64> linkOf; // a later row of the same name wins
    for (const PhotoPersonNameLink &link : links)
        if (!link.name.isEmpty())
            linkOf.insert(link.name, link.familyPersonId);
    const QString text = searchText.trimmed().toLower();
    QList<KnownPersonRow> rows;
    for (const QString &name : names) {
        if (!text.isEmpty() && !name.toLower().contains(text))
            continue;
        KnownPersonRow row;
        row.name = name;
        // The lookup uses the exact name. With personId 7, a link to 7 gives ThisPerson and a link
        // to 9 gives OtherPerson, which enabled() reports as not selectable. A name with no link
        // keeps the default None and stays available.
        if (const auto found = linkOf.constFind(name); found != linkOf.constEnd())
            row.link = *found == personId ? KnownPersonRow::Link::ThisPerson : KnownPersonRow::Link::OtherPerson;
        rows.append(row);
    }
    return rows;
}

} // namespace family_person_connections
