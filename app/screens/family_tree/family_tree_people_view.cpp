/*
 * Decides which family tree persons a list shows, in what order, and with which labels, badges and
 * empty texts. Sorting and filtering exist in two forms with the same rules: visiblePeople works
 * directly on a list, while PeopleIndex computes the sort orders and filter flags once and then
 * answers each query by walking a finished order. Both build their sort keys with sortKeyOf and
 * break ties by name. Content types, counts and ancestor ids come in through ContentMaps, whose
 * pointers may be null, which reads as no content and no ancestors. The option keys tie the parts
 * together, so a new sort or filter key has to be handled in both forms.
 */
#include "screens/family_tree/family_tree_people_view.h"

#include <algorithm>
#include <limits>
#include <vector>

namespace family_tree_people {

// The order of this list matters beyond display: PeopleIndex stores one finished order per entry
// at the same position, and the first entry is the fallback for an unknown key.
const QList<SortOption> &sortOptions()
{
    static const QList<SortOption> options{
        {kSortLastName, QStringLiteral("Last Name A–Z"), QStringLiteral("Last Name A–Z")},
        {kSortFirstName, QStringLiteral("First Name A–Z"), QStringLiteral("First Name A–Z")},
        {kSortBirthOldest, QStringLiteral("Birth: Oldest First"), QStringLiteral("Birth: Oldest")},
        {kSortBirthNewest, QStringLiteral("Birth: Newest First"), QStringLiteral("Birth: Newest")},
        {kSortMostPhotos, QStringLiteral("Most Photos"), QStringLiteral("Most Photos")},
        {kSortMostContent, QStringLiteral("Most Content"), QStringLiteral("Most Content")},
    };
    return options;
}

QString sortLabel(const QString &key)
{
    for (const SortOption &option : sortOptions())
        if (option.key == key)
            return option.buttonLabel;
    // The fallback agrees with sortSlot, so an unknown key shows the label of the order
    // PeopleIndex uses for it.
    return sortOptions().first().buttonLabel;
}

// The keys are repeated as literals in matchesFilter and PeopleIndex::visiblePositions. A key
// added only here would get a chip label but match nobody.
const QList<FilterOption> &filterOptions()
{
    static const QList<FilterOption> options{
        {QStringLiteral("photos"), QStringLiteral("Has photos"), QStringLiteral("Has Photos")},
        {QStringLiteral("documents"), QStringLiteral("Has documents"), QStringLiteral("Has Documents")},
        {QStringLiteral("stories"), QStringLiteral("Has stories"), QStringLiteral("Has Stories")},
        {QStringLiteral("keldmarks"), QStringLiteral("Has keldmarks / collection items"),
         QStringLiteral("Has Keldmarks")},
        {QStringLiteral("any_content"), QStringLiteral("Has any connected content"), QStringLiteral("Any Content")},
        {QStringLiteral("no_content"), QStringLiteral("No connected content"), QStringLiteral("No Content")},
        {QStringLiteral("paternal"), QStringLiteral("Paternal ancestors"), QStringLiteral("Paternal")},
        {QStringLiteral("maternal"), QStringLiteral("Maternal ancestors"), QStringLiteral("Maternal")},
        {QStringLiteral("living"), QStringLiteral("Living"), QStringLiteral("Living")},
        {QStringLiteral("deceased"), QStringLiteral("Deceased"), QStringLiteral("Deceased")},
        {QStringLiteral("missing_info"), QStringLiteral("Missing important information"),
         QStringLiteral("Missing Info")},
    };
    return options;
}

QString chipLabel(const QString &key)
{
    for (const FilterOption &option : filterOptions())
        if (option.key == key)
            return option.chipLabel;
    // An unknown key is shown as it stands instead of leaving the chip blank.
    return key;
}

namespace {

// These four types count as one group: the "keldmarks" filter accepts any of them, and
// contentBadges adds them up into a single badge.
const QStringList &collectionTypes()
{
    static const QStringList types{QStringLiteral("antique"), QStringLiteral("custom_collection_item"),
                                   QStringLiteral("postcard"), QStringLiteral("sports_card")};
    return types;
}

// The runs of non-space characters of the trimmed display name.
QStringList nameTokens(const FamilyPerson &person)
{
    return person.displayName().trimmed().split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

using SortKey = PeopleSortKey;

// Gathers all that the comparisons need, so names are split and years parsed once per person and
// not once per comparison. "Anna Maria Berg" gives first "anna" and last "berg"; a one-word name
// gives the same token for both, and a blank name gives empty tokens, which sort first.
SortKey sortKeyOf(const FamilyPerson &person, const ContentMaps &content, qsizetype index)
{
    const QString display = person.displayName();
    const QString trimmed = display.trimmed();
    const QStringList tokens = trimmed.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    SortKey key;
    key.first = tokens.isEmpty() ? QString() : tokens.first().toLower();
    key.last = tokens.isEmpty() ? QString() : tokens.last().toLower();
    key.whole = display.toLower();
    key.year = birthSortYear(person.birthDate);
    key.photos = content.photoCount(person);
    key.total = content.totalContentCount(person);
    // The place in the source list, which lets sortPeople find the person again after the keys
    // have moved.
    key.index = index;
    return key;
}

// Compares last token, then first token, then the whole name. "Anna Berg" and "Anna Maria Berg"
// tie on the first two, and the whole text puts "anna berg" ahead. The comparison goes by
// character code, not by the user's locale.
int compareNames(const SortKey &a, const SortKey &b)
{
    if (int c = a.last.compare(b.last); c != 0)
        return c;
    if (int c = a.first.compare(b.first); c != 0)
        return c;
    return a.whole.compare(b.whole);
}

// Persons without a year come last in both directions.
int compareYears(const SortKey &a, const SortKey &b, bool oldestFirst)
{
    // Exactly one of the two has a year here, and that one goes first whatever the direction.
    if (a.year.has_value() != b.year.has_value())
        return a.year ? -1 : 1;
    if (!a.year || *a.year == *b.year)
        return 0;
    // The years differ by now. For 1880 against 1920, oldest first gives true == true and so -1;
    // newest first gives true == false and so 1.
    return (*a.year < *b.year) == oldestFirst ? -1 : 1;
}

// Last name and any unknown key leave c at 0 and so fall through to the name order, which also
// settles ties of the other sorts.
int compareKeys(const SortKey &a, const SortKey &b, const QString &sortKey)
{
    int c = 0;
    if (sortKey == kSortFirstName)
        c = a.first.compare(b.first);
    else if (sortKey == kSortBirthOldest)
        c = compareYears(a, b, true);
    else if (sortKey == kSortBirthNewest)
        c = compareYears(a, b, false);
    else if (sortKey == kSortMostPhotos)
        c = b.photos - a.photos;
    else if (sortKey == kSortMostContent)
        c = b.total - a.total;
    return c != 0 ? c : compareNames(a, b);
}

} // namespace

// Splits and lower-cases as sortKeyOf does, so a token from here equals the one the sort used.
QString firstNameToken(const FamilyPerson &person)
{
    const QStringList tokens = nameTokens(person);
    return tokens.isEmpty() ? QString() : tokens.first().toLower();
}

QString lastNameToken(const FamilyPerson &person)
{
    const QStringList tokens = nameTokens(person);
    return tokens.isEmpty() ? QString() : tokens.last().toLower();
}

// Only the name parts of the keys are compared, so empty content maps and a dummy index are
// enough. Returns 0 only when the lower-cased names are identical.
int compareByName(const FamilyPerson &a, const FamilyPerson &b)
{
    return compareNames(sortKeyOf(a, {}, 0), sortKeyOf(b, {}, 0));
}

// Takes the first run of exactly four ASCII digits as the year. "12 Mar 1887" skips the run "12"
// and yields 1887, while "18870312" is one run of eight digits and yields nothing.
std::optional<int> birthSortYear(const QString &birthDate)
{
    const QString text = birthDate.trimmed();
    qsizetype i = 0;
    while (i < text.size()) {
        // isDigit() also accepts digits of other scripts; the limit of 127 keeps those out of the
        // number conversion.
        if (!text.at(i).isDigit() || text.at(i).unicode() > 127) {
            ++i;
            continue;
        }
        qsizetype end = i;
        while (end < text.size() && text.at(end).isDigit() && text.at(end).unicode() <= 127)
            ++end;
        if (end - i == 4)
            return text.mid(i, 4).toInt();
        // Jumps past the whole run, so four digits inside a longer number are never mistaken for a
        // year.
        i = end;
    }
    return std::nullopt;
}

// A person without an id, a null map and an id absent from the map all give the empty set.
QSet<QString> ContentMaps::typesOf(const FamilyPerson &person) const
{
    if (!person.id || !types)
        return {};
    return types->value(*person.id);
}

int ContentMaps::count(const FamilyPerson &person, const QString &type) const
{
    if (!person.id || !counts)
        return 0;
    const auto it = counts->constFind(*person.id);
    return it == counts->cend() ? 0 : it->value(type, 0);
}

int ContentMaps::photoCount(const FamilyPerson &person) const
{
    return count(person, QStringLiteral("photo"));
}

// Adds up every type in the map, including types that get no badge, so the total can exceed the
// sum of the badges.
int ContentMaps::totalContentCount(const FamilyPerson &person) const
{
    if (!person.id || !counts)
        return 0;
    const auto it = counts->constFind(*person.id);
    if (it == counts->cend())
        return 0;
    int total = 0;
    for (int value : *it)
        total += value;
    return total;
}

// The reference rule for a single filter key. Content and ancestor filters need a person id:
// someone without one fails them all except "no_content", which is the plain opposite of
// "any_content".
bool matchesFilter(const QString &key, const FamilyPerson &person, const ContentMaps &content)
{
    const auto hasType = [&](const QString &type) {
        return person.id && content.types && content.types->value(*person.id).contains(type);
    };
    const auto hasAnyType = [&] { return person.id && content.types && !content.types->value(*person.id).isEmpty(); };
    if (key == QLatin1String("photos"))
        return hasType(QStringLiteral("photo"));
    if (key == QLatin1String("documents"))
        return hasType(QStringLiteral("document"));
    if (key == QLatin1String("stories"))
        return hasType(QStringLiteral("story"));
    if (key == QLatin1String("keldmarks"))
        return std::any_of(collectionTypes().cbegin(), collectionTypes().cend(), hasType);
    if (key == QLatin1String("any_content"))
        return hasAnyType();
    if (key == QLatin1String("no_content"))
        return !hasAnyType();
    if (key == QLatin1String("paternal"))
        return person.id && content.paternalIds && content.paternalIds->contains(*person.id);
    if (key == QLatin1String("maternal"))
        return person.id && content.maternalIds && content.maternalIds->contains(*person.id);
    // Living means only that the death date is blank, so a person with just a death place counts
    // as living.
    if (key == QLatin1String("living"))
        return person.deathDate.trimmed().isEmpty();
    if (key == QLatin1String("deceased"))
        return !person.deathDate.trimmed().isEmpty();
    // A blank death date counts as missing only when a death place is given, since the place alone
    // shows that a death was recorded.
    if (key == QLatin1String("missing_info"))
        return person.birthDate.trimmed().isEmpty() || person.birthPlace.trimmed().isEmpty()
               || (person.deathDate.trimmed().isEmpty() && !person.deathPlace.trimmed().isEmpty());
    return false;
}

namespace {

// One bit per fact, so several wanted filters can be tested with a single AND. "living" and
// "no_content" have no bit of their own because they are the inverse of kDeceased and kAnyContent.
enum Flag : quint32 {
    kPhoto = 1,
    kDocument = 2,
    kStory = 4,
    kKeldmark = 8,
    kAnyContent = 16,
    kDeceased = 32,
    kMissingInfo = 64,
};

quint32 flagsOf(const FamilyPerson &person, const ContentMaps &content)
{
    quint32 flags = 0;
    const QSet<QString> types = content.typesOf(person);
    if (types.contains(QStringLiteral("photo")))
        flags |= kPhoto;
    if (types.contains(QStringLiteral("document")))
        flags |= kDocument;
    if (types.contains(QStringLiteral("story")))
        flags |= kStory;
    for (const QString &type : collectionTypes())
        if (types.contains(type))
            flags |= kKeldmark;
    if (!types.isEmpty())
        flags |= kAnyContent;
    // Asks matchesFilter so that the index and the direct path share one definition of these two
    // rules.
    if (matchesFilter(QStringLiteral("deceased"), person, content))
        flags |= kDeceased;
    if (matchesFilter(QStringLiteral("missing_info"), person, content))
        flags |= kMissingInfo;
    return flags;
}

} // namespace

namespace {

// The position of the key in sortOptions(); an unknown key sorts like the first.
size_t sortSlot(const QString &sortKey)
{
    const QList<SortOption> &options = sortOptions();
    for (qsizetype i = 0; i < options.size(); ++i)
        if (options.at(i).key == sortKey)
            return size_t(i);
    return 0;
}

} // namespace

// Takes a snapshot: entry i describes people.at(i), and its flags, counts and years are fixed from
// here on. After a change to the list or to the content types or counts, a new index is needed for
// the results to follow.
PeopleIndex::PeopleIndex(const QList<FamilyPerson> &people, const ContentMaps &content)
{
    m_entries.reserve(size_t(people.size()));
    for (qsizetype i = 0; i < people.size(); ++i)
        m_entries.push_back({sortKeyOf(people.at(i), content, i), flagsOf(people.at(i), content), people.at(i).id});
    // The name order once, by its texts; every other order compares one number, then
    // the place in the name order (which keeps equal names in the list's order).
    const int n = int(m_entries.size());
    std::vector<int> byName(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        byName[size_t(i)] = i;
    // Starting from list order, the stable sort keeps persons with equal names in that order.
    std::stable_sort(byName.begin(), byName.end(), [this](int a, int b) {
        return compareNames(m_entries[size_t(a)].key, m_entries[size_t(b)].key) < 0;
    });
    // The first-name tokens as ranks of their distinct texts.
    std::vector<int> byFirst = byName;
    // Sorts a copy of the name order by first token alone; stability leaves persons who share a
    // first name ordered by last name, as compareKeys does.
    std::stable_sort(byFirst.begin(), byFirst.end(), [this](int a, int b) {
        return m_entries[size_t(a)].key.first.compare(m_entries[size_t(b)].key.first) < 0;
    });
    // Sorts by one number, smallest first, starting from the name order so that ties stay in it.
    const auto orderBy = [&](auto primary) {
        std::vector<int> order = byName;
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return primary(a) < primary(b); });
        return order;
    };
    // Newest first negates the year, so 1920 becomes -1920 and precedes -1880. A missing year
    // becomes the largest qint64, which is last either way.
    const auto yearKey = [this](int i, bool oldestFirst) {
        const std::optional<int> &year = m_entries[size_t(i)].key.year;
        // Persons without a year come last in both directions.
        return year ? qint64(oldestFirst ? *year : -qint64(*year)) : std::numeric_limits<qint64>::max();
    };
    m_orders.resize(size_t(sortOptions().size()));
    for (qsizetype slot = 0; slot < sortOptions().size(); ++slot) {
        const QString &key = sortOptions().at(slot).key;
        if (key == kSortFirstName)
            m_orders[size_t(slot)] = byFirst;
        else if (key == kSortBirthOldest)
            m_orders[size_t(slot)] = orderBy([&](int i) { return yearKey(i, true); });
        else if (key == kSortBirthNewest)
            m_orders[size_t(slot)] = orderBy([&](int i) { return yearKey(i, false); });
        else if (key == kSortMostPhotos)
            m_orders[size_t(slot)] = orderBy([this](int i) { return -m_entries[size_t(i)].key.photos; });
        else if (key == kSortMostContent)
            m_orders[size_t(slot)] = orderBy([this](int i) { return -m_entries[size_t(i)].key.total; });
        else
            m_orders[size_t(slot)] = byName;
    }
}

// The people passed in must be the list the index was built from, in the same order, because the
// positions are used directly as list indexes.
QList<FamilyPerson> PeopleIndex::visible(const QList<FamilyPerson> &people, const QSet<QString> &filters,
                                         const QString &sortKey, const ContentMaps &content) const
{
    const std::vector<int> positions = visiblePositions(nullptr, filters, sortKey, content);
    QList<FamilyPerson> visible;
    visible.reserve(qsizetype(positions.size()));
    for (const int i : positions)
        visible.append(people.at(i));
    return visible;
}

// Returns positions into the indexed list in sort order, limited to those in among unless it is
// null. Filters combine with OR, so one match is enough. Of the content maps only the ancestor ids
// are read here, so a change to those takes effect without a new index.
std::vector<int> PeopleIndex::visiblePositions(const std::vector<int> *among, const QSet<QString> &filters,
                                               const QString &sortKey, const ContentMaps &content) const
{
    // The filters that have a bit are merged into one mask; the other four need their own tests.
    // An unknown key sets nothing, so a set holding only unknown keys shows nobody.
    quint32 wanted = 0;
    bool living = false, noContent = false, paternal = false, maternal = false;
    for (const QString &key : filters) {
        if (key == QLatin1String("photos"))
            wanted |= kPhoto;
        else if (key == QLatin1String("documents"))
            wanted |= kDocument;
        else if (key == QLatin1String("stories"))
            wanted |= kStory;
        else if (key == QLatin1String("keldmarks"))
            wanted |= kKeldmark;
        else if (key == QLatin1String("any_content"))
            wanted |= kAnyContent;
        else if (key == QLatin1String("deceased"))
            wanted |= kDeceased;
        else if (key == QLatin1String("missing_info"))
            wanted |= kMissingInfo;
        else if (key == QLatin1String("living"))
            living = true;
        else if (key == QLatin1String("no_content"))
            noContent = true;
        else if (key == QLatin1String("paternal"))
            paternal = true;
        else if (key == QLatin1String("maternal"))
            maternal = true;
    }
    // With "photos" and "living" chosen, wanted is 1: flags of 17 (photo and any content) pass by
    // the mask, and flags of 0 pass because kDeceased is not set.
    const auto shows = [&](const Entry &entry) {
        return filters.isEmpty() || (entry.flags & wanted) != 0 || (living && !(entry.flags & kDeceased))
               || (noContent && !(entry.flags & kAnyContent))
               || (paternal && entry.id && content.paternalIds && content.paternalIds->contains(*entry.id))
               || (maternal && entry.id && content.maternalIds && content.maternalIds->contains(*entry.id));
    };
    std::vector<int> shown;
    // Without stored orders there is no slot to read, and indexing below would run past the end.
    if (m_orders.empty())
        return shown;
    const std::vector<int> &order = m_orders[sortSlot(sortKey)];
    if (!among) {
        shown.reserve(order.size());
        for (const int i : order)
            if (shows(m_entries[size_t(i)]))
                shown.push_back(i);
        return shown;
    }
    // The chosen positions marked, then the sort's order walked once.
    std::vector<unsigned char> chosen(m_entries.size(), 0);
    // Each position must lie within the indexed list. Repeated positions collapse into one mark,
    // and the order of among has no effect on the result.
    for (const int i : *among)
        chosen[size_t(i)] = 1;
    shown.reserve(among->size());
    for (const int i : order)
        if (chosen[size_t(i)] && shows(m_entries[size_t(i)]))
            shown.push_back(i);
    return shown;
}

// Sorts the small keys and then moves each person once into place. Persons who tie on everything
// keep their order in the input.
void sortPeople(QList<FamilyPerson> &people, const QString &sortKey, const ContentMaps &content)
{
    std::vector<SortKey> keys;
    keys.reserve(size_t(people.size()));
    for (qsizetype i = 0; i < people.size(); ++i)
        keys.push_back(sortKeyOf(people.at(i), content, i));
    std::stable_sort(keys.begin(), keys.end(),
                     [&](const SortKey &a, const SortKey &b) { return compareKeys(a, b, sortKey) < 0; });
    QList<FamilyPerson> sorted;
    sorted.reserve(people.size());
    // Each index occurs in exactly one key, so no person is moved from twice.
    for (const SortKey &key : keys)
        sorted.append(std::move(people[key.index]));
    people = std::move(sorted);
}

// Gives the persons that PeopleIndex::visible would give, without needing an index; it tests and
// sorts the whole list on each call.
QList<FamilyPerson> visiblePeople(const QList<FamilyPerson> &people, const QSet<QString> &filters,
                                  const QString &sortKey, const ContentMaps &content)
{
    QList<FamilyPerson> visible;
    if (filters.isEmpty()) {
        visible = people;
    } else {
        visible.reserve(people.size());
        for (const FamilyPerson &person : people) {
            // One matching filter is enough, so choosing more filters widens the list.
            if (std::any_of(filters.cbegin(), filters.cend(),
                            [&](const QString &key) { return matchesFilter(key, person, content); }))
                visible.append(person);
        }
    }
    sortPeople(visible, sortKey, content);
    return visible;
}

// Badges come in the fixed order photo, document, story, collection, and kinds with a count of
// zero are left out. Two antiques and one postcard make a single badge reading "3 collection
// items".
QList<ContentBadge> contentBadges(const FamilyPerson &person, const ContentMaps &content)
{
    int collection = 0;
    for (const QString &type : collectionTypes())
        collection += content.count(person, type);
    const struct {
        const char *kind;
        int count;
        const char *singular;
        const char *plural;
    } kinds[] = {
        {"photo", content.count(person, QStringLiteral("photo")), "photo", "photos"},
        {"document", content.count(person, QStringLiteral("document")), "document", "documents"},
        {"story", content.count(person, QStringLiteral("story")), "story", "stories"},
        {"collection", collection, "collection item", "collection items"},
    };
    QList<ContentBadge> badges;
    for (const auto &kind : kinds) {
        if (kind.count < 1)
            continue;
        badges.append({QLatin1String(kind.kind), kind.count,
                       QStringLiteral("%1 %2")
                           .arg(kind.count)
                           .arg(QLatin1String(kind.count == 1 ? kind.singular : kind.plural))});
    }
    return badges;
}

// Only 1 takes the singular, so an empty list reads "0 PEOPLE".
QString peopleCountLabel(int count)
{
    return count == 1 ? QStringLiteral("1 PERSON") : QStringLiteral("%1 PEOPLE").arg(count);
}

// Filtered lists read like "12 of 340"; otherwise the visible count is ignored and only the loaded
// count shows.
QString panelCountLabel(int visible, int loaded, bool filtered)
{
    return filtered ? QStringLiteral("%1 of %2").arg(visible).arg(loaded) : QString::number(loaded);
}

QString filterButtonLabel(int activeCount)
{
    return activeCount == 0 ? QStringLiteral("Filter") : QStringLiteral("Filters (%1)").arg(activeCount);
}

// Empty parts are left out before joining, so the bullet appears only between a life span and a
// birth place.
QString personSubtitle(const FamilyPerson &person)
{
    QStringList parts;
    if (const QString span = person.lifeSpan(); !span.isEmpty())
        parts.append(span);
    if (!person.birthPlace.isEmpty())
        parts.append(person.birthPlace);
    return parts.join(QStringLiteral(" • "));
}

// Filters are checked first, so with both a filter and a search active the text speaks of the
// filters.
QString emptyListMessage(bool filtered, const QString &searchText)
{
    if (filtered)
        return QStringLiteral("No people match the selected filters.");
    if (!searchText.trimmed().isEmpty())
        return QStringLiteral("No people match this search.");
    return QStringLiteral("Your family archive is ready for its first person.");
}

// Text of blanks alone counts as no search, the same test emptyListMessage makes.
bool showsAddFirstPerson(const QString &searchText)
{
    return searchText.trimmed().isEmpty();
}

} // namespace family_tree_people
