/*
 * Turns the photo list, the catalog records and stored settings into lookup tables: health counts,
 * search texts, sort keys, identity names and cleaned album, cover and location data.
 * buildDerivedMaps has to run first, because computeDetails builds on its search texts and
 * normalised paths. loadDetails reads the database and hands everything over to computeDetails,
 * which works on its arguments alone. Long loops are split into blocks over threads, each block
 * writing to slots of its own, so the photo list and the catalog must not change while a function
 * runs.
 */
#include "screens/photos/photo_startup_enrichment.h"

#include "catalog_edits/photo_album_edits.h"
#include "core/json.h"
#include "core/parallel_blocks.h"
#include "core/paths.h"
#include "database/catalog_settings.h"
#include "database/database_helper.h"
#include "database/face_store.h"
#include "database/family_tree_store.h"
#include "database/fingerprint_store.h"
#include "database/photo_metadata_store.h"
#include "database/photo_person_name_store.h"

#include <QDir>
#include <QRegularExpression>

#include <vector>

namespace photo_enrichment {

namespace {

// Photos per part of the work spread over threads.
constexpr qsizetype kGrain = 4096;

} // namespace

// The caller keeps its list, as each record is copied. When a path occurs twice the later record
// replaces the earlier one, so the map can be smaller than the list.
PhotoCatalogByPath catalogByPath(const QList<PhotoCatalogMetadata> &records)
{
    PhotoCatalogByPath map;
    map.reserve(records.size());
    for (const PhotoCatalogMetadata &record : records)
        map.insert(record.filePath, record);
    return map;
}

// For a caller that no longer needs its list: the records are moved instead of copied, and the
// list is empty afterwards.
PhotoCatalogByPath catalogByPath(QList<PhotoCatalogMetadata> &&records)
{
    PhotoCatalogByPath map;
    map.reserve(records.size());
    for (PhotoCatalogMetadata &record : records) {
        // The key is copied out first, because the record that holds it is given away in the same
        // call.
        const QString path = record.filePath;
        map.insert(path, std::move(record));
    }
    // The records left in the list have been moved from and their contents can't be relied on, so
    // they are dropped.
    records.clear();
    return map;
}

// Stops at the first character that is not a space and makes no trimmed copy, which counts because
// countHealth may ask for three fields of every photo. Empty and null text are blank too, since
// the loop finds nothing.
bool isBlank(QStringView text)
{
    for (QChar c : text)
        if (!c.isSpace())
            return false;
    return true;
}

namespace {

// Outer spaces and letter case don't matter, so " Confirmed " passes; a blank status or any other
// word does not.
bool isConfirmedStatus(QStringView status)
{
    return status.trimmed().compare(u"confirmed", Qt::CaseInsensitive) == 0;
}

} // namespace

// Sets five counters, one photo adding at most one to each. A photo without a catalog record lacks
// all four kinds of data. dateEvidence counts part of missingDate: a photo with the date "1950"
// whose status is not confirmed raises both, while one with no date raises missingDate alone.
void countHealth(const QList<CofraPhoto> &photos, const PhotoCatalogByPath &catalog, PhotoHealthCounts &counts)
{
    struct Tally {
        qint64 missingPeople = 0, missingDate = 0, dateEvidence = 0, missingLocation = 0, missingDescription = 0;
    };
    // One tally per block, rounded up: 5000 photos give (5000 + 4095) / 4096 = 2. Each thread adds
    // to the tally of its block, so no locking is needed. The index begin / kGrain is right only
    // as long as blocks start at multiples of kGrain.
    std::vector<Tally> tallies(size_t((photos.size() + kGrain - 1) / kGrain));
    parallel::forEachBlock(photos.size(), kGrain, [&](qsizetype begin, qsizetype end) {
        Tally &t = tallies[size_t(begin / kGrain)];
        for (qsizetype i = begin; i < end; ++i) {
            const auto it = catalog.constFind(photos[i].filePath);
            if (it == catalog.constEnd()) {
                ++t.missingPeople;
                ++t.missingDate;
                ++t.missingLocation;
                ++t.missingDescription;
                continue;
            }
            const PhotoCatalogMetadata &record = *it;
            if (record.people.isEmpty())
                ++t.missingPeople;
            const bool hasDate = !isBlank(record.approximateDate);
            if (!hasDate || !isConfirmedStatus(record.dateStatus)) {
                ++t.missingDate;
                if (hasDate)
                    ++t.dateEvidence;
            }
            if (isBlank(record.location))
                ++t.missingLocation;
            if (isBlank(record.description))
                ++t.missingDescription;
        }
    });
    // The old values are cleared before the tallies are added, so calling this again with the same
    // object does not count twice.
    counts.missingPeople = counts.missingDate = counts.dateEvidence = 0;
    counts.missingLocation = counts.missingDescription = 0;
    for (const Tally &t : tallies) {
        counts.missingPeople += t.missingPeople;
        counts.missingDate += t.missingDate;
        counts.dateEvidence += t.dateEvidence;
        counts.missingLocation += t.missingLocation;
        counts.missingDescription += t.missingDescription;
    }
}

// Gives the key by which different spellings of one path can be matched; identityEntries uses it
// to bring face paths and photo paths together. A relative path is resolved against the current
// directory at the time of the call.
QString normalizedPhotoPath(const QString &path)
{
    // Most stored paths are clean already: absolute, no "." or ".." parts, no doubled or
    // trailing separator; for them the cleaning would change nothing. Letter case follows
    // the platform's file names (paths::pathKey): ignored on Windows and macOS, kept here.
    const bool clean = QDir::isAbsolutePath(path) && !path.contains(u"//") && !path.contains(u"/.")
                       && !path.endsWith(u'/')
#ifdef Q_OS_WIN
                       && !path.contains(u'\\')
#endif
        ;
    // The "/." test also catches hidden names such as /pics/.old. Those take the longer way
    // through paths::pathKey, which costs time only.
    if (clean) {
#if defined(Q_OS_WIN) || defined(Q_OS_MACOS)
        return path.toLower();
#else
        return path;
#endif
    }
    const QString absolute = QDir::isAbsolutePath(path) ? path : QDir::current().absoluteFilePath(path);
    return paths::pathKey(absolute);
}

// Reads free text as a date to sort by and fills in what is missing with 1. It first tries a year
// at the very start, then a year standing anywhere in the text. An invalid QDate means that no
// year was found.
QDate parsePhotoSortDate(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return {};
    // The leading year, then optionally a separator of - / . : and a one- or two-digit
    // month, then optionally another separator and a one- or two-digit day.
    auto digit = [&](qsizetype i) { return i < trimmed.size() && trimmed[i].isDigit() && trimmed[i].unicode() < 128; };
    auto separator = [&](qsizetype i) {
        return i < trimmed.size()
               && (trimmed[i] == u'-' || trimmed[i] == u'/' || trimmed[i] == u'.' || trimmed[i] == u':');
    };
    if (digit(0) && digit(1) && digit(2) && digit(3)) {
        const int year = trimmed.left(4).toInt();
        qsizetype at = 4;
        // Takes one separator and one or two digits, and moves on only if both are there. A third
        // digit is not taken: in "1950-123" the month is 12, and as the 3 is no separator the day
        // stays 1.
        auto number = [&](int &value) {
            if (!separator(at) || !digit(at + 1))
                return false;
            value = trimmed[at + 1].digitValue();
            at += 2;
            if (digit(at)) {
                value = value * 10 + trimmed[at].digitValue();
                ++at;
            }
            return true;
        };
        int month = 1, day = 1;
        // A day is looked for only after a month was read. "1950" therefore gives 1 January 1950
        // and "1950-07" gives 1 July 1950.
        if (number(month))
            number(day);
        // "1950-02-31" becomes 1 February plus 30 days, which is 3 March 1950. Month 13 or day 45
        // fails this test and goes on to the search below, which still finds 1950 and gives 1
        // January.
        if (month >= 1 && month <= 12 && day >= 1 && day <= 31)
            return QDate(year, month, 1).addDays(day - 1); // a day past the month carries over
    }
    // The year has to stand as a word of its own and lie between 1500 and 2199. "circa 1920" gives
    // 1 January 1920, but "the 1920s" gives no date because of the s. A text that begins with
    // "1920s" never gets here, as its leading digits were enough above.
    static const QRegularExpression anyYear(QStringLiteral("\\b(1[5-9]\\d{2}|20\\d{2}|21\\d{2})\\b"));
    const QRegularExpressionMatch year = anyYear.match(trimmed);
    if (year.hasMatch())
        return QDate(year.captured(1).toInt(), 1, 1);
    return {};
}

// Every photo gets an entry in all four maps, with or without a catalog record. Where no date can
// be read the entry in sortDate is an invalid QDate, so a reader has to check isValid().
PhotoDerivedMaps buildDerivedMaps(const QList<CofraPhoto> &photos, const PhotoCatalogByPath &catalog)
{
    // The values of each photo are worked out in parts on several threads, then each map
    // is filled on a thread of its own, in the photos' order (a repeated path keeps the
    // last photo's values).
    const qsizetype n = photos.size();
    const auto count = static_cast<size_t>(n);
    // One slot per photo, addressed by its index, lets the blocks write at the same time without a
    // lock. Inserting into a shared map from several threads would not be possible.
    std::vector<QString> searchText(count), sortName(count), normalizedPath(count);
    std::vector<QDate> sortDate(count);
    parallel::forEachBlock(n, kGrain, [&](qsizetype begin, qsizetype end) {
        const QChar space(u' ');
        QString text;
        text.reserve(512);
        auto appendList = [&](const QStringList &parts) {
            for (qsizetype i = 0; i < parts.size(); ++i) {
                if (i > 0)
                    text += space;
                text += parts[i];
            }
        };
        for (qsizetype i = begin; i < end; ++i) {
            const CofraPhoto &photo = photos[i];
            const auto it = catalog.constFind(photo.filePath);
            const PhotoCatalogMetadata *record = it == catalog.constEnd() ? nullptr : &*it;
            // The buffer is reused for all photos of the block, so it has to be emptied here or
            // the text of the previous photo would leak into this one.
            text.resize(0);
            text += photo.fileName;
            text += space;
            text += photo.relativeFolder;
            if (record) {
                text += space;
                appendList(record->people);
                text += space;
                appendList(record->tags);
                for (const QString *part : {&record->approximateDate, &record->location, &record->description,
                                            &record->backWriting.text(), &record->notes.text()}) {
                    text += space;
                    text += *part;
                }
            } else {
                // The other branch puts a space before each of its seven parts even when the part
                // is empty. With seven spaces here, a photo with no record gets the same text as
                // one whose record is empty.
                text += QLatin1String("       "); // the seven empty parts, joined
            }
            searchText[size_t(i)] = text.toLower();
            sortName[size_t(i)] = photo.fileName.toLower();
            normalizedPath[size_t(i)] = normalizedPhotoPath(photo.filePath);
            QDate date;
            if (record) {
                // The approximate date comes first; the evidence date is read only when the first
                // gives no valid date.
                date = parsePhotoSortDate(record->approximateDate);
                if (!date.isValid())
                    date = parsePhotoSortDate(record->dateTakenEvidence);
            }
            sortDate[size_t(i)] = date;
        }
    });
    PhotoDerivedMaps maps;
    // Moves the values out of their vector, so each vector may be used for one map only. The photo
    // list is just read, which lets the four fills share it.
    auto fill = [&](auto &map, auto &values) {
        map.reserve(n);
        for (qsizetype i = 0; i < n; ++i)
            map.insert(photos[i].filePath, std::move(values[size_t(i)]));
    };
    // The tasks hold references to local maps and vectors, so runAll must not return before all of
    // them have ended.
    parallel::runAll({[&] { fill(maps.searchText, searchText); }, [&] { fill(maps.sortName, sortName); },
                      [&] { fill(maps.normalizedPath, normalizedPath); }, [&] { fill(maps.sortDate, sortDate); }});
    return maps;
}

// Tidies a place label made of comma-separated parts: blank parts go and an official prefix is cut
// from the first part. "City of Leeds, , England" becomes "Leeds, England". A label of nothing but
// commas and spaces gives an empty string, which addFriendlyLabels then leaves out.
QString cleanFriendlyLocationLabel(const QString &label)
{
    QStringList parts;
    for (const QString &part : label.split(u','))
        if (const QString trimmed = part.trimmed(); !trimmed.isEmpty())
            parts.append(trimmed);
    if (parts.isEmpty())
        return {};
    // Tied to the start of the text and applied to the first part only, so "Leeds, City of York"
    // keeps its second part unchanged. Being static, it is built once for all calls.
    static const QRegularExpression prefix(QStringLiteral("^(?:city|town|village|borough|municipality)\\s+of\\s+"),
                                           QRegularExpression::CaseInsensitiveOption);
    parts[0].remove(prefix);
    parts.removeIf([](const QString &part) { return part.trimmed().isEmpty(); });
    return parts.join(QStringLiteral(", "));
}

namespace {

using json::asText;

// An absent setting and a blank one both give no value, so callers handle them with the same test
// as they use before checking the JSON type.
std::optional<OrderedJson> parsedValue(const std::optional<QString> &text)
{
    if (!text || text->trimmed().isEmpty())
        return std::nullopt;
    return json::parseOrdered(*text);
}

// Adds the members of a stored label cache (coordinate key to place label) whose trimmed
// key and cleaned label are not empty; anything but a JSON object adds nothing.
void addFriendlyLabels(const std::optional<QString> &text, QMap<QString, QString> &labels)
{
    const std::optional<OrderedJson> value = parsedValue(text);
    if (!value || !value->is_object())
        return;
    for (auto it = value->begin(); it != value->end(); ++it) {
        const QString key = QString::fromStdString(it.key()).trimmed();
        const QString label = cleanFriendlyLocationLabel(asText(it.value()));
        // insert replaces a label already held for the key, so when several caches are read into
        // one map the last one wins.
        if (!key.isEmpty() && !label.isEmpty())
            labels.insert(key, label);
    }
}

} // namespace

// Merges the settings numbered 0 to 31 in rising order into one map. A chunk that is absent or
// blank adds nothing, and for a key found in two chunks the higher number decides.
QMap<QString, QString> loadFriendlyGpsCacheChunks(DatabaseHelper &db)
{
    QMap<QString, QString> labels;
    for (int chunk = 0; chunk < 32; ++chunk)
        addFriendlyLabels(db.getSetting(QStringLiteral("photo_friendly_gps_cache_%1").arg(chunk)), labels);
    return labels;
}

// Reads a cache kept whole in a single setting, with the same trimming and label cleaning as the
// numbered chunks.
QMap<QString, QString> parseOlderFriendlyLabelCache(const std::optional<QString> &text)
{
    QMap<QString, QString> labels;
    addFriendlyLabels(text, labels);
    return labels;
}

// An entry needs a path, a label that is not blank and both coordinates; if one is missing, only
// that entry is skipped. A coordinate of the wrong type ends the reading instead: with a good
// entry, then one whose latitude is "51" in quotes, then another good one, only the first is
// returned.
QHash<QString, PhotoMapPlacement> parseAssignedMapLocations(const std::optional<QString> &text)
{
    QHash<QString, PhotoMapPlacement> placements;
    const std::optional<OrderedJson> value = parsedValue(text);
    if (!value || !value->is_object())
        return placements;
    for (auto it = value->begin(); it != value->end(); ++it) {
        const QString path = QString::fromStdString(it.key()).trimmed();
        const OrderedJson &entry = it.value();
        if (path.isEmpty() || !entry.is_object())
            continue;
        const auto latitude = entry.find("latitude");
        const auto longitude = entry.find("longitude");
        // A coordinate that is there but not a number makes the rest untrustworthy.
        if ((latitude != entry.end() && !latitude->is_number())
            || (longitude != entry.end() && !longitude->is_number()))
            break;
        const auto label = entry.find("label");
        const QString labelText = label == entry.end() ? QString() : asText(*label).trimmed();
        if (labelText.isEmpty() || latitude == entry.end() || longitude == entry.end())
            continue;
        const double lat = latitude->get<double>();
        const double lon = longitude->get<double>();
        // The limits themselves are allowed, so latitude 90 and longitude -180 pass. A number
        // outside them drops this entry and reading goes on.
        if (lat < -90 || lat > 90 || lon < -180 || lon > 180)
            continue;
        placements.insert(path, {labelText, lat, lon});
    }
    return placements;
}

// Paths are taken exactly as stored, without trimming. Items that are not text are skipped, and a
// value that is no array gives an empty set.
PhotoPathSet parseRecentlyAddedPaths(const std::optional<QString> &text)
{
    PhotoPathSet paths;
    const std::optional<OrderedJson> value = parsedValue(text);
    if (value && value->is_array())
        for (const OrderedJson &element : *value)
            if (element.is_string())
                paths.insert(element.get<QString>());
    return paths;
}

PhotoPathSet parseConfirmedLocationPaths(const std::optional<QString> &text)
{
    // Text items only, trimmed, blanks dropped; anything unreadable counts as none.
    PhotoPathSet paths;
    for (const QString &raw : catalog_settings::PhotoPathListSetting::decode(text).paths)
        if (const QString path = raw.trimmed(); !path.isEmpty())
            paths.insert(path);
    return paths;
}

namespace {

// The identity names of one path, space-separated, and the path they belong to.
struct IdentityEntry {
    QString path;
    QString names;
};

// The identity names of every path that has any, in parts on several threads: each
// catalog record's people first, then the names of the confirmed faces matched to the
// path, each with what the name stands for, without repeats.
std::vector<IdentityEntry> identityEntries(const PhotoCatalogByPath &catalog, const QList<CofraPhoto> &photos,
                                           const QHash<QString, QString> &normalizedPaths,
                                           const IdentitySources &sources)
{
    // Tree persons by id, the person each known name stands for, and each person's names.
    QHash<qint64, QString> displayNameById;
    // Display names keep their letter case here. A person without an id can't be the target of a
    // link, so it is left out.
    for (const FamilyPerson &person : sources.familyPeople)
        if (person.id)
            displayNameById.insert(*person.id, person.displayName().trimmed());
    // Keys are trimmed and in lower case. Aliases are inserted after the tree links, so when both
    // know a name the alias decides whom it stands for.
    QHash<QString, qint64> personIdByName;
    for (const PhotoPersonNameLink &link : sources.treeLinks)
        if (const QString name = link.name.trimmed().toLower(); !name.isEmpty())
            personIdByName.insert(name, link.familyPersonId);
    for (const PhotoPersonNameLink &alias : sources.aliases)
        if (const QString name = alias.name.trimmed().toLower(); !name.isEmpty())
            personIdByName.insert(name, alias.familyPersonId);
    // Turns the table round, from person to names, and adds each display name in lower case. QHash
    // is walked in no fixed order, so the order of a person's names must not be relied on.
    QHash<qint64, QStringList> namesOfPerson;
    for (auto it = personIdByName.constBegin(); it != personIdByName.constEnd(); ++it)
        namesOfPerson[it.value()].append(it.key());
    for (const FamilyPerson &person : sources.familyPeople)
        if (person.id)
            namesOfPerson[*person.id].append(person.displayName().trimmed().toLower());

    // What each known name (in lower case) adds besides itself: the display name and the
    // other names of the person it stands for.
    QHash<QString, QStringList> expansionOfKnown;
    expansionOfKnown.reserve(personIdByName.size());
    // Say alias "Gran" points to person 7, whose display name is "Ann". The entry for "gran" then
    // holds "Ann", "gran" and "ann", and a photo showing "Gran" ends up with "Gran Ann gran ann",
    // because repeats are compared with their letter case. An id without a known person gives an
    // empty display name, which add() drops later.
    for (auto it = personIdByName.constBegin(); it != personIdByName.constEnd(); ++it) {
        QStringList more;
        more.append(displayNameById.value(it.value()));
        more.append(namesOfPerson.value(it.value()));
        expansionOfKnown.insert(it.key(), more);
    }

    // The face names of each indexed path, in the faces' order. A face belongs to the
    // first indexed photo whose normalised path is the face's.
    QHash<QString, QList<const QString *>> faceNames;
    // Without confirmed faces the pass over all photos is saved and faceNames stays empty.
    if (!sources.confirmedFaces.isEmpty()) {
        QHash<QString, QString> normalizedFacePaths;
        QSet<QString> wanted;
        for (const DetectedFaceRecord &face : sources.confirmedFaces) {
            // One photo can hold many faces; its path is normalised for the first of them only.
            if (normalizedFacePaths.contains(face.photoFilePath))
                continue;
            const QString normalized = normalizedPhotoPath(face.photoFilePath);
            normalizedFacePaths.insert(face.photoFilePath, normalized);
            wanted.insert(normalized);
        }
        // The first photo of each wanted path, per part, then over the parts in order.
        std::vector<QHash<QString, qsizetype>> firstInPart(size_t((photos.size() + kGrain - 1) / kGrain));
        parallel::forEachBlock(photos.size(), kGrain, [&](qsizetype begin, qsizetype end) {
            QHash<QString, qsizetype> &first = firstInPart[size_t(begin / kGrain)];
            for (qsizetype i = begin; i < end; ++i) {
                const QString &path = photos[i].filePath;
                const auto known = normalizedPaths.constFind(path);
                // Takes the path worked out by buildDerivedMaps and computes it only where the map
                // has none.
                const QString normalized = known != normalizedPaths.constEnd() ? *known : normalizedPhotoPath(path);
                if (wanted.contains(normalized) && !first.contains(normalized))
                    first.insert(normalized, i);
            }
        });
        // Parts are visited in photo order and the first find is kept. If photos 10 and 5000 share
        // a normalised path, photo 10 from part 0 wins over photo 5000 from part 1, however the
        // threads were timed.
        QHash<QString, QString> indexedByNormalized;
        for (const QHash<QString, qsizetype> &first : firstInPart)
            for (auto it = first.constBegin(); it != first.constEnd(); ++it)
                if (!indexedByNormalized.contains(it.key()))
                    indexedByNormalized.insert(it.key(), photos[it.value()].filePath);
        for (const DetectedFaceRecord &face : sources.confirmedFaces) {
            const auto indexed = indexedByNormalized.constFind(normalizedFacePaths.value(face.photoFilePath));
            if (indexed != indexedByNormalized.constEnd())
                faceNames[*indexed].append(&face.personName);
        }
    }

    // One entry per catalog record, then one per face path without a record.
    // A record's face names are looked up in the parts (faces: nullptr until then).
    struct Source {
        const QString *path;
        // Null for a path that has faces but no catalog record.
        const QStringList *people;
        const QList<const QString *> *faces;
    };
    std::vector<Source> work;
    work.reserve(size_t(catalog.size() + faceNames.size()));
    for (auto it = catalog.constBegin(); it != catalog.constEnd(); ++it)
        work.push_back({&it.key(), &it->people, nullptr});
    // Paths with a record were queued above, so they are skipped here. Each path is therefore
    // queued once, which computeDetails needs when it moves a text out for each entry.
    for (auto it = faceNames.constBegin(); it != faceNames.constEnd(); ++it)
        if (!catalog.contains(it.key()))
            work.push_back({&it.key(), nullptr, &*it});

    std::vector<IdentityEntry> entries(work.size());
    parallel::forEachBlock(qsizetype(work.size()), kGrain, [&](qsizetype begin, qsizetype end) {
        // Names repeat across many photos, so each is resolved once per part.
        QHash<QString, const QStringList *> expansionOf;
        // Stands in for names without an expansion. It is declared outside the lambda because
        // expansionOf keeps pointers to it for the whole block.
        const QStringList none;
        auto expansion = [&](const QString &name) -> const QStringList & {
            auto known = expansionOf.constFind(name);
            if (known == expansionOf.constEnd()) {
                const auto found = expansionOfKnown.constFind(name.toLower());
                known = expansionOf.insert(name, found == expansionOfKnown.constEnd() ? &none : &*found);
            }
            // The list belongs to expansionOfKnown or is none, not part of the cache, so the
            // reference stays good when a later name makes the cache grow.
            return **known;
        };
        QStringList set;
        auto add = [&](const QString &name) {
            if (!name.isEmpty() && !set.contains(name))
                set.append(name);
        };
        // Adds the name as written first and then what it stands for, so a name unknown to the
        // links and aliases still counts as itself.
        auto addIdentity = [&](const QString &rawName) {
            const QString name = rawName.trimmed();
            if (name.isEmpty())
                return;
            add(name);
            for (const QString &other : expansion(name))
                add(other);
        };
        for (qsizetype i = begin; i < end; ++i) {
            const Source &source = work[size_t(i)];
            const QList<const QString *> *faces = source.faces;
            // Only records need this lookup; face-only entries already carry their list. Doing it
            // here spreads the cost over the threads.
            if (source.people && !faceNames.isEmpty()) {
                const auto found = faceNames.constFind(*source.path);
                faces = found == faceNames.constEnd() ? nullptr : &*found;
            }
            set.clear();
            if (source.people)
                for (const QString &name : *source.people)
                    addIdentity(name);
            if (faces)
                for (const QString *name : *faces)
                    addIdentity(*name);
            entries[size_t(i)] = {*source.path, set.isEmpty() ? QString() : set.join(u' ')};
        }
    });
    // Removing entries shifts the rest, so it waits until the blocks, which write by index, are
    // done. Paths without names disappear, and computeDetails leaves their search text as it was.
    std::erase_if(entries, [](const IdentityEntry &entry) { return entry.names.isEmpty(); });
    return entries;
}

QHash<QString, QString> identityNameMap(const std::vector<IdentityEntry> &entries)
{
    QHash<QString, QString> names;
    names.reserve(qsizetype(entries.size()));
    for (const IdentityEntry &entry : entries)
        names.insert(entry.path, entry.names);
    return names;
}

} // namespace

// Gives the names alone. computeDetails calls identityEntries itself, because it also needs the
// entries for the search texts.
QHash<QString, QString> buildIdentityNames(const PhotoCatalogByPath &catalog, const QList<CofraPhoto> &photos,
                                           const QHash<QString, QString> &normalizedPaths,
                                           const IdentitySources &sources)
{
    return identityNameMap(identityEntries(catalog, photos, normalizedPaths, sources));
}

// Decodes the settings, removes what points to photos outside the index, and then adds the
// identity names to the search texts. The derived maps must come from the same photos and catalog,
// or texts and paths will not fit together.
EnrichmentDetails computeDetails(const QList<CofraPhoto> &photos, const PhotoCatalogByPath &catalog,
                                 const PhotoDerivedMaps &derived, const IdentitySources &sources,
                                 const DetailSettings &settings, const QStringList &favoriteKeys)
{
    EnrichmentDetails details;
    details.olderFriendlyLabels = parseOlderFriendlyLabelCache(settings.olderFriendlyLabels);
    details.assignedMapLocations = parseAssignedMapLocations(settings.assignedMapLocations);
    details.albums = catalog_edits::decodeAlbums(settings.virtualAlbums);
    details.recentlyAddedPaths = parseRecentlyAddedPaths(settings.recentlyAdded);
    details.folderCovers = catalog_edits::decodeFolderCovers(settings.folderCovers);
    details.confirmedLocationPaths = parseConfirmedLocationPaths(settings.confirmedLocations);
    for (const QString &key : favoriteKeys)
        details.favoritePaths.insert(key);

    // Clean against the index (a set of every indexed path only when there is something
    // to clean).
    PhotoPathSet indexed;
    const bool anyToClean = !details.folderCovers.isEmpty() || !details.confirmedLocationPaths.isEmpty()
                            || !details.assignedMapLocations.isEmpty() || !details.albums.isEmpty();
    indexed.reserve(anyToClean ? photos.size() : 0);
    for (qsizetype i = 0; anyToClean && i < photos.size(); ++i)
        indexed.insert(photos[i].filePath);
    // Paths are compared exactly as stored, not in normalised form. Recently added and favourite
    // paths are not filtered here, so they may name photos outside the index.
    details.folderCovers.removeIf([&](const auto &cover) { return !indexed.contains(cover.value()); });
    details.confirmedLocationPaths.removeIf([&](const QString &path) { return !indexed.contains(path); });
    details.assignedMapLocations.removeIf([&](const auto &entry) { return !indexed.contains(entry.key()); });
    for (PhotoAlbum &album : details.albums) {
        album.photoPaths.removeIf([&](const QString &path) { return !indexed.contains(path); });
        // Has to follow the removal above, so that the replacement is a photo still in the index.
        // An album left without photos loses its cover; an album that had no cover is not given
        // one.
        if (!album.coverPath.isEmpty() && !indexed.contains(album.coverPath))
            album.coverPath = album.photoPaths.isEmpty() ? QString() : album.photoPaths.first();
    }

    const std::vector<IdentityEntry> entries = identityEntries(catalog, photos, derived.normalizedPath, sources);
    // Each path's search text with its identity names, worked out in parts.
    std::vector<QString> searchText(entries.size());
    parallel::forEachBlock(qsizetype(entries.size()), kGrain, [&](qsizetype begin, qsizetype end) {
        for (qsizetype i = begin; i < end; ++i) {
            const IdentityEntry &entry = entries[size_t(i)];
            const QString text = derived.searchText.value(entry.path);
            const QString names = entry.names.toLower();
            // A photo's derived text is never empty, since it holds at least the joining spaces.
            // Empty means that the path is in the catalog but not in the photo list, and then the
            // names alone become its text.
            if (text.isEmpty()) {
                searchText[size_t(i)] = names;
                continue;
            }
            QString joined; // sized once: these texts stay for the whole visit
            joined.reserve(text.size() + 1 + names.size());
            joined += text;
            joined += u' ';
            joined += names;
            searchText[size_t(i)] = std::move(joined);
        }
    });
    // Both tasks only read entries, and the second one alone touches searchText. Paths without
    // identity names keep the text copied from the derived map.
    parallel::runAll({[&] { details.identityNames = identityNameMap(entries); },
                      [&] {
                          details.searchText = derived.searchText;
                          for (size_t i = 0; i < entries.size(); ++i)
                              details.searchText[entries[i].path] = std::move(searchText[i]);
                      }});
    return details;
}

// All database reading happens here, one query after another, before computeDetails starts its
// threads, so those threads never use the DatabaseHelper.
EnrichmentDetails loadDetails(DatabaseHelper &db, const QList<CofraPhoto> &photos, const PhotoCatalogByPath &catalog,
                              const PhotoDerivedMaps &derived)
{
    IdentitySources sources;
    sources.confirmedFaces = db.faces().getConfirmedFaceNames();
    sources.aliases = db.photoPersonNames().getPhotoPersonAliases();
    sources.treeLinks = db.photoPersonNames().getPhotoPersonFamilyTreeLinks();
    sources.familyPeople = db.familyTree().getFamilyPeople();
    DetailSettings settings;
    settings.recentlyAdded = db.getSetting(QStringLiteral("photo_recently_added_paths"));
    settings.folderCovers = db.getSetting(QString::fromLatin1(catalog_edits::kFolderCoversSettingKey));
    const QStringList favorites = db.fingerprints().getVeyraBookFavoriteKeys(QStringLiteral("photo"));
    settings.confirmedLocations = db.getSetting(QStringLiteral("photo_confirmed_location_paths"));
    settings.olderFriendlyLabels = db.getSetting(QStringLiteral("photo_friendly_gps_cache"));
    settings.assignedMapLocations = db.getSetting(QStringLiteral("photo_assigned_map_locations"));
    settings.virtualAlbums = db.getSetting(QString::fromLatin1(catalog_edits::kAlbumsSettingKey));
    return computeDetails(photos, catalog, derived, sources, settings, favorites);
}

} // namespace photo_enrichment
