#include "photo_library/photo_startup_enrichment.h"

#include "photo_library/photo_library_state.h"

#include "catalog_edits/photo_album_edits.h"
#include "core/json.h"
#include "core/parallel_blocks.h"
#include "core/paths.h"
#include "core/utf8_text_map.h"
#include "database/catalog_settings.h"
#include "database/database_helper.h"
#include "database/face_store.h"
#include "database/family_tree_store.h"
#include "database/fingerprint_store.h"
#include "database/photo_metadata_store.h"
#include "database/photo_person_name_store.h"

#include <QDir>
#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <atomic>
#include <limits>
#include <mutex>
#include <vector>

namespace photo_enrichment {

namespace {

// Photos per part of the work spread over threads.
constexpr qsizetype kGrain = 4096;

// The most bytes of search texts written side by side into one buffer for the visit.
constexpr qsizetype kPackBytes = 64 * 1024;

// The passes over the index work on small texts and hash lookups: every core takes blocks.
void forEachPhotoBlock(qsizetype count, const std::function<void(qsizetype, qsizetype)> &work)
{
    parallel::forEachBlock(count, kGrain, work, parallel::Width::Compute);
}

bool isAscii(QStringView text)
{
    for (const QChar c : text)
        if (c.unicode() >= 0x80)
            return false;
    return true;
}

void lowerAsciiInPlace(char16_t *chars, qsizetype size)
{
    for (qsizetype i = 0; i < size; ++i)
        if (chars[i] >= u'A' && chars[i] <= u'Z')
            chars[i] = char16_t(chars[i] + (u'a' - u'A'));
}

// QString::toLower, with the texts that are all ASCII (nearly all of them) lowered
// directly. The result is sized to its text; a text already in lower case comes back
// shared only when shareUnchanged (a reused buffer is never kept).
QString lowerCase(const QString &text, bool shareUnchanged)
{
    if (!isAscii(text)) {
        QString lowered = text.toLower();
        return lowered.constData() == text.constData() ? QString(text.constData(), text.size()) : lowered;
    }
    if (shareUnchanged) {
        bool upper = false;
        for (const QChar c : text)
            upper = upper || (c >= u'A' && c <= u'Z');
        if (!upper)
            return text;
    }
    QString lowered(text.constData(), text.size());
    lowerAsciiInPlace(reinterpret_cast<char16_t *>(lowered.data()), lowered.size());
    return lowered;
}

} // namespace

PhotoCatalogByPath catalogByPath(const QList<PhotoCatalogMetadata> &records)
{
    PhotoCatalogByPath map;
    map.reserve(records.size());
    for (const PhotoCatalogMetadata &record : records)
        map.insert(record.filePath, record);
    return map;
}

PhotoCatalogByPath catalogByPath(QList<PhotoCatalogMetadata> &&records)
{
    PhotoCatalogByPath map;
    map.reserve(records.size());
    for (PhotoCatalogMetadata &record : records) {
        const QString path = record.filePath;
        map.insert(path, std::move(record));
    }
    records.clear();
    return map;
}

bool isBlank(QStringView text)
{
    for (QChar c : text)
        if (!c.isSpace())
            return false;
    return true;
}

namespace {

bool isConfirmedStatus(QStringView status)
{
    return status.trimmed().compare(u"confirmed", Qt::CaseInsensitive) == 0;
}

} // namespace

void countHealth(const QList<CofraPhoto> &photos, const PhotoCatalogByPath &catalog, PhotoHealthCounts &counts)
{
    struct Tally {
        qint64 missingPeople = 0, missingDate = 0, dateEvidence = 0, missingLocation = 0, missingDescription = 0;
    };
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

QString normalizedPhotoPath(const QString &path)
{
    // Most stored paths are clean already: absolute, no "." or ".." parts, no doubled or
    // trailing separator; for them the cleaning would change nothing. Letter case follows
    // the platform's file names (paths::pathKey): ignored on Windows and macOS, kept here.
#ifdef Q_OS_WIN
    const bool rooted = QDir::isAbsolutePath(path);
#else
    const bool rooted = path.startsWith(u'/'); // without a QFileInfo; the rest is resolved below
#endif
    const bool clean = rooted && !path.contains(u"//") && !path.contains(u"/.") && !path.endsWith(u'/')
#ifdef Q_OS_WIN
                       && !path.contains(u'\\')
#endif
        ;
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
        if (number(month))
            number(day);
        if (month >= 1 && month <= 12 && day >= 1 && day <= 31)
            return QDate(year, month, 1).addDays(day - 1); // a day past the month carries over
    }
    static const QRegularExpression anyYear(QStringLiteral("\\b(1[5-9]\\d{2}|20\\d{2}|21\\d{2})\\b"));
    const QRegularExpressionMatch year = anyYear.match(trimmed);
    if (year.hasMatch())
        return QDate(year.captured(1).toInt(), 1, 1);
    return {};
}

PhotoDerivedMaps buildDerivedMaps(const QList<CofraPhoto> &photos, const PhotoCatalogByPath &catalog)
{
    // The values of each photo are worked out in parts on several threads, then each map
    // is filled on a thread of its own, in the photos' order (a repeated path keeps the
    // last photo's values).
    const qsizetype n = photos.size();
    const auto count = static_cast<size_t>(n);
    std::vector<QByteArray> searchText(count);
    std::vector<QString> sortName(count), normalizedPath(count);
    std::vector<QDate> sortDate(count);
    forEachPhotoBlock(n, [&](qsizetype begin, qsizetype end) {
        const QChar space(u' ');
        QString text;
        text.reserve(512);
        Utf8TextPack pack;              // the block's search texts side by side
        Utf16TextPack names;            // and its sort names not in lower case already
        std::vector<qsizetype> namedAt; // the photos of those names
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
            text.resize(0);
            text += photo.fileName;
            text += space;
            text += photo.relativeFolder;
            if (record) {
                text += space;
                appendList(record->people);
                text += space;
                appendList(record->tags);
                for (const QString *part :
                     {&record->approximateDate.text(), &record->location.text(), &record->description.text(),
                      &record->backWriting.text(), &record->notes.text()}) {
                    text += space;
                    text += *part;
                }
            } else {
                text += QLatin1String("       "); // the seven empty parts, joined
            }
            pack.begin();
            utf8_text::appendLowered(pack.buffer(), text);
            pack.end();
            if (isAscii(photo.fileName)) {
                const qsizetype at = names.buffer().size();
                names.begin();
                names.buffer().append(photo.fileName);
                const auto lowered = reinterpret_cast<char16_t *>(names.buffer().data()) + at;
                if (std::any_of(lowered, lowered + photo.fileName.size(),
                                [](char16_t c) { return c >= u'A' && c <= u'Z'; })) {
                    lowerAsciiInPlace(lowered, photo.fileName.size());
                    names.end();
                    namedAt.push_back(i);
                } else {
                    names.buffer().truncate(at); // in lower case already: the photo's own name
                    sortName[size_t(i)] = photo.fileName;
                }
            } else if (QString lowered = lowerCase(photo.fileName, true);
                       lowered.constData() == photo.fileName.constData()) {
                sortName[size_t(i)] = std::move(lowered);
            } else {
                names.add(lowered);
                namedAt.push_back(i);
            }
            normalizedPath[size_t(i)] = normalizedPhotoPath(photo.filePath);
            QDate date;
            if (record) {
                date = parsePhotoSortDate(record->approximateDate);
                if (!date.isValid())
                    date = parsePhotoSortDate(record->dateTakenEvidence);
            }
            sortDate[size_t(i)] = date;
        }
        std::vector<QByteArray> texts = pack.take();
        for (qsizetype i = begin; i < end; ++i)
            searchText[size_t(i)] = std::move(texts[size_t(i - begin)]);
        std::vector<QString> lowered = names.take();
        for (size_t k = 0; k < lowered.size(); ++k)
            sortName[size_t(namedAt[k])] = std::move(lowered[k]);
    });
    // One key table for the four maps, a row per distinct path in the photos' order: the
    // values move into their rows (in place: a row is never after its first photo).
    std::vector<qsizetype> rows;
    const std::shared_ptr<PathKeys> keys = PathKeys::of(
        n, [&photos](qsizetype i) -> const QString & { return photos[i].filePath; }, &rows);
    auto toRows = [&](auto &values) {
        for (size_t i = 0; i < count; ++i)
            if (const auto row = size_t(rows[i]); row != i)
                values[row] = std::move(values[i]);
        values.resize(size_t(keys->size()));
    };
    PhotoDerivedMaps maps;
    parallel::runAll({[&] {
                          toRows(searchText);
                          maps.searchText = Utf8TextMap(PathColumn<QByteArray>(keys, std::move(searchText)));
                      },
                      [&] {
                          toRows(sortName);
                          maps.sortName = PathColumn<QString>(keys, std::move(sortName));
                      },
                      [&] {
                          toRows(normalizedPath);
                          maps.normalizedPath = PathColumn<QString>(keys, std::move(normalizedPath));
                      },
                      [&] {
                          toRows(sortDate);
                          maps.sortDate = PathColumn<QDate>(keys, std::move(sortDate));
                      }});
    return maps;
}

QString cleanFriendlyLocationLabel(const QString &label)
{
    QStringList parts;
    for (const QString &part : label.split(u','))
        if (const QString trimmed = part.trimmed(); !trimmed.isEmpty())
            parts.append(trimmed);
    if (parts.isEmpty())
        return {};
    static const QRegularExpression prefix(QStringLiteral("^(?:city|town|village|borough|municipality)\\s+of\\s+"),
                                           QRegularExpression::CaseInsensitiveOption);
    parts[0].remove(prefix);
    parts.removeIf([](const QString &part) { return part.trimmed().isEmpty(); });
    return parts.join(QStringLiteral(", "));
}

namespace {

using json::asText;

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
        if (!key.isEmpty() && !label.isEmpty())
            labels.insert(key, label);
    }
}

} // namespace

QMap<QString, QString> loadFriendlyGpsCacheChunks(DatabaseHelper &db)
{
    QMap<QString, QString> labels;
    for (int chunk = 0; chunk < 32; ++chunk)
        addFriendlyLabels(db.getSetting(QStringLiteral("photo_friendly_gps_cache_%1").arg(chunk)), labels);
    return labels;
}

void adoptFriendlyGpsCache(PhotoLocationFields &fields, const QMap<QString, QString> &stored)
{
    if (!stored.isEmpty()) {
        QMap<QString, QString> labels = stored;
        for (auto it = fields.friendlyLocationByCoordinate.constBegin();
             it != fields.friendlyLocationByCoordinate.constEnd(); ++it)
            labels.insert(it.key(), it.value());
        fields.friendlyLocationByCoordinate = std::move(labels);
    }
    const bool held = fields.friendlyCacheLoading;
    fields.friendlyCacheLoading = false;
    if (held && fields.friendlyCacheLoaded)
        fields.friendlyCacheLoaded();
}

QMap<QString, QString> parseOlderFriendlyLabelCache(const std::optional<QString> &text)
{
    QMap<QString, QString> labels;
    addFriendlyLabels(text, labels);
    return labels;
}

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
        if (lat < -90 || lat > 90 || lon < -180 || lon > 180)
            continue;
        placements.insert(path, {labelText, lat, lon});
    }
    return placements;
}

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

// What each known name (in lower case) adds to an identity set besides itself: the display
// name of the tree person it stands for and that person's other names.
QHash<QString, QStringList> knownNameExpansions(const IdentitySources &sources)
{
    // Tree persons by id, the person each known name stands for, and each person's names.
    QHash<qint64, QString> displayNameById;
    for (const FamilyPerson &person : sources.familyPeople)
        if (person.id)
            displayNameById.insert(*person.id, person.displayName().trimmed());
    QHash<QString, qint64> personIdByName;
    for (const PhotoPersonNameLink &link : sources.treeLinks)
        if (const QString name = link.name.trimmed().toLower(); !name.isEmpty())
            personIdByName.insert(name, link.familyPersonId);
    for (const PhotoPersonNameLink &alias : sources.aliases)
        if (const QString name = alias.name.trimmed().toLower(); !name.isEmpty())
            personIdByName.insert(name, alias.familyPersonId);
    QHash<qint64, QStringList> namesOfPerson;
    for (auto it = personIdByName.constBegin(); it != personIdByName.constEnd(); ++it)
        namesOfPerson[it.value()].append(it.key());
    for (const FamilyPerson &person : sources.familyPeople)
        if (person.id)
            namesOfPerson[*person.id].append(person.displayName().trimmed().toLower());

    QHash<QString, QStringList> expansionOfKnown;
    expansionOfKnown.reserve(personIdByName.size());
    for (auto it = personIdByName.constBegin(); it != personIdByName.constEnd(); ++it) {
        QStringList more;
        more.append(displayNameById.value(it.value()));
        more.append(namesOfPerson.value(it.value()));
        expansionOfKnown.insert(it.key(), more);
    }
    return expansionOfKnown;
}

// The identity set of one path at a time: each name added with what it stands for, without
// repeats, in the order added. The set holds views of the texts it was given (which stay
// alive for the whole pass); names repeat across many photos, so each distinct name text is
// resolved once per set object (one per part of the work).
class IdentitySet {
public:
    explicit IdentitySet(const QHash<QString, QStringList> &known) : m_known(known) {}

    void clear() { m_names.clear(); }
    bool isEmpty() const { return m_names.empty(); }
    void addIdentity(const QString &rawName)
    {
        const QStringView name = QStringView(rawName).trimmed();
        if (name.isEmpty())
            return;
        add(name);
        if (const QStringList *more = expansion(rawName, name))
            for (const QString &other : *more)
                add(other);
    }
    // The names joined by single spaces.
    QString joined() const
    {
        qsizetype size = qsizetype(m_names.size()) - 1;
        for (const QStringView name : m_names)
            size += name.size();
        QString text;
        text.reserve(std::max<qsizetype>(size, 0));
        joinInto(text);
        return text;
    }
    // The same, written over text (a buffer reused from photo to photo).
    void joinInto(QString &text) const
    {
        text.resize(0);
        for (const QStringView name : m_names) {
            if (!text.isEmpty())
                text += u' ';
            text += name;
        }
    }

private:
    void add(QStringView name)
    {
        if (name.isEmpty())
            return;
        for (const QStringView known : m_names)
            if (known == name)
                return;
        m_names.push_back(name);
    }
    // What the name stands for, looked up by its lower-case form; cached by the text's
    // storage, which equal texts of one catalog read share.
    const QStringList *expansion(const QString &rawName, QStringView name)
    {
        const std::pair<const QChar *, qsizetype> storage(rawName.constData(), rawName.size());
        const auto cached = m_expansionOf.constFind(storage);
        if (cached != m_expansionOf.constEnd())
            return *cached;
        m_key.resize(0);
        m_key += name;
        if (isAscii(m_key))
            lowerAsciiInPlace(reinterpret_cast<char16_t *>(m_key.data()), m_key.size());
        else
            m_key = m_key.toLower();
        const auto found = m_known.constFind(m_key);
        const QStringList *more = found == m_known.constEnd() ? nullptr : &*found;
        m_expansionOf.insert(storage, more);
        return more;
    }

    const QHash<QString, QStringList> &m_known;
    QHash<std::pair<const QChar *, qsizetype>, const QStringList *> m_expansionOf;
    QString m_key;
    std::vector<QStringView> m_names;
};

// The identity names of the pass: the same people appear on many photos, so equal names
// share one text, sized to it. Shared by the parts of the pass, each shard locked on its own.
class SharedNames {
public:
    QString share(const QString &joined)
    {
        Shard &shard = m_shards[size_t(qHash(joined)) % kShards];
        const std::lock_guard<std::mutex> lock(shard.mutex);
        if (const auto known = shard.texts.constFind(joined); known != shard.texts.constEnd())
            return *known;
        QString text(joined.constData(), joined.size());
        shard.texts.insert(text);
        return text;
    }

private:
    // Enough shards that the threads of a pass seldom meet on one, each on cache lines of
    // its own.
    static constexpr size_t kShards = 256;
    struct alignas(64) Shard {
        std::mutex mutex;
        QSet<QString> texts;
    };
    std::array<Shard, kShards> m_shards;
};

// The confirmed faces grouped by the normalised form of their photo path, the faces' order
// kept in each group: the part of the grouping that needs no index.
struct FacePathGroups {
    std::vector<QList<const QString *>> names; // per group, its faces' person names
    QHash<QString, qint32> groupOfNormalized;
};

// The groups of the confirmed faces matched against the index: for every indexed photo the
// group of its normalised path.
struct FaceGroups {
    const std::vector<QList<const QString *>> *names = nullptr; // per group (those of FacePathGroups)
    std::vector<qsizetype> owner;     // per group, the first indexed photo of its path (-1: none)
    std::vector<qint32> groupOfPhoto; // per indexed photo (-1: no face)
};

FacePathGroups facePathGroups(const QList<DetectedFaceRecord> &faces)
{
    FacePathGroups groups;
    QHash<QString, qint32> groupOfFacePath; // as recorded on the face
    for (const DetectedFaceRecord &face : faces) {
        auto group = groupOfFacePath.constFind(face.photoFilePath);
        if (group == groupOfFacePath.constEnd()) {
            const QString normalized = normalizedPhotoPath(face.photoFilePath);
            auto known = groups.groupOfNormalized.constFind(normalized);
            if (known == groups.groupOfNormalized.constEnd()) {
                known = groups.groupOfNormalized.insert(normalized, qint32(groups.names.size()));
                groups.names.emplace_back();
            }
            group = groupOfFacePath.insert(face.photoFilePath, *known);
        }
        groups.names[size_t(*group)].append(&face.personName);
    }
    return groups;
}

FaceGroups faceGroups(const FacePathGroups &byPath, const QList<CofraPhoto> &photos,
                      const PathColumn<QString> &normalizedPaths)
{
    FaceGroups groups;
    if (byPath.names.empty())
        return groups;
    groups.names = &byPath.names;
    const QHash<QString, qint32> &groupOfNormalized = byPath.groupOfNormalized;
    // The first photo of each group: the least position any part finds for it.
    std::vector<std::atomic<qsizetype>> first(byPath.names.size());
    for (std::atomic<qsizetype> &position : first)
        position.store(std::numeric_limits<qsizetype>::max(), std::memory_order_relaxed);
    groups.groupOfPhoto.assign(size_t(photos.size()), -1);
    forEachPhotoBlock(photos.size(), [&](qsizetype begin, qsizetype end) {
        for (qsizetype i = begin; i < end; ++i) {
            const QString &path = photos[i].filePath;
            const auto known = normalizedPaths.constFind(path);
            const auto group = groupOfNormalized.constFind(
                known != normalizedPaths.constEnd() ? *known : normalizedPhotoPath(path));
            if (group == groupOfNormalized.constEnd())
                continue;
            groups.groupOfPhoto[size_t(i)] = *group;
            std::atomic<qsizetype> &position = first[size_t(*group)];
            qsizetype seen = position.load(std::memory_order_relaxed);
            while (i < seen && !position.compare_exchange_weak(seen, i, std::memory_order_relaxed)) {
            }
        }
    });
    groups.owner.reserve(first.size());
    for (const std::atomic<qsizetype> &position : first) {
        const qsizetype at = position.load(std::memory_order_relaxed);
        groups.owner.push_back(at == std::numeric_limits<qsizetype>::max() ? -1 : at);
    }
    return groups;
}

// A search text (UTF-8) with the identity names appended in lower case, in an allocation of
// its own sized to its text. Without a search text the names alone.
QByteArray withNames(const QByteArray *text, const QString &names)
{
    QByteArray joined;
    const qsizetype head = text ? text->size() + 1 : 0;
    const QByteArray nonAscii = isAscii(names) ? QByteArray() : utf8_text::lowered(names);
    joined.reserve(head + (nonAscii.isNull() ? names.size() : nonAscii.size()));
    if (text) {
        joined += *text;
        joined += ' ';
    }
    if (nonAscii.isNull())
        utf8_text::appendLowered(joined, names);
    else
        joined += nonAscii;
    return joined;
}

} // namespace

// The sources and what is worked out of them alone. Its face groups point into its own
// faces, so it is made once and never copied.
class PreparedIdentities {
public:
    explicit PreparedIdentities(IdentitySources sources)
        : m_sources(std::move(sources)), m_known(knownNameExpansions(m_sources)),
          m_faces(facePathGroups(m_sources.confirmedFaces))
    {}
    PreparedIdentities(const PreparedIdentities &) = delete;
    PreparedIdentities &operator=(const PreparedIdentities &) = delete;

    const QHash<QString, QStringList> &known() const { return m_known; }
    const FacePathGroups &faces() const { return m_faces; }

private:
    const IdentitySources m_sources;
    const QHash<QString, QStringList> m_known;
    const FacePathGroups m_faces;
};

std::shared_ptr<const PreparedIdentities> prepareIdentities(IdentitySources sources)
{
    return std::make_shared<const PreparedIdentities>(std::move(sources));
}

EnrichmentDetails computeDetails(const QList<CofraPhoto> &photos, const PhotoCatalogByPath &catalog,
                                 const PhotoDerivedMaps &derived, const IdentitySources &sources,
                                 const DetailSettings &settings, const QStringList &favoriteKeys)
{
    return computePreparedDetails(photos, catalog, derived, PreparedIdentities(sources), settings, favoriteKeys);
}

namespace {

// The same set of paths, each indexed one held as the index's own text. After the first scan
// of a large library every photo is recently added, and a copy of each path read from the
// setting would cost as much as the index's paths themselves.
PhotoPathSet withIndexTexts(PhotoPathSet paths, const QList<CofraPhoto> &photos)
{
    if (paths.isEmpty())
        return paths;
    PhotoPathSet shared;
    shared.reserve(paths.size());
    for (const CofraPhoto &photo : photos)
        if (paths.remove(photo.filePath))
            shared.insert(photo.filePath);
    for (const QString &path : std::as_const(paths))
        shared.insert(path); // not in the index
    return shared;
}

} // namespace

EnrichmentDetails computePreparedDetails(const QList<CofraPhoto> &photos, const PhotoCatalogByPath &catalog,
                                         const PhotoDerivedMaps &derived, const PreparedIdentities &identities,
                                         const DetailSettings &settings, const QStringList &favoriteKeys)
{
    EnrichmentDetails details;
    details.olderFriendlyLabels = parseOlderFriendlyLabelCache(settings.olderFriendlyLabels);
    details.assignedMapLocations = parseAssignedMapLocations(settings.assignedMapLocations);
    details.albums = catalog_edits::decodeAlbums(settings.virtualAlbums);
    details.recentlyAddedPaths = withIndexTexts(parseRecentlyAddedPaths(settings.recentlyAdded), photos);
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
    details.folderCovers.removeIf([&](const auto &cover) { return !indexed.contains(cover.value()); });
    details.confirmedLocationPaths.removeIf([&](const QString &path) { return !indexed.contains(path); });
    details.assignedMapLocations.removeIf([&](const auto &entry) { return !indexed.contains(entry.key()); });
    for (PhotoAlbum &album : details.albums) {
        album.photoPaths.removeIf([&](const QString &path) { return !indexed.contains(path); });
        if (!album.coverPath.isEmpty() && !indexed.contains(album.coverPath))
            album.coverPath = album.photoPaths.isEmpty() ? QString() : album.photoPaths.first();
    }

    // One pass over the index: each photo's identity set (its record's people, then the
    // names of the faces matched to it) and its search text with those names. Photos of the
    // same path get the same names: the faces go to the path of the group's first photo.
    const QHash<QString, QStringList> &known = identities.known();
    const FaceGroups faces = faceGroups(identities.faces(), photos, derived.normalizedPath);
    const auto count = size_t(photos.size());
    std::vector<QString> names(count);
    std::vector<QByteArray> texts(count);
    std::vector<const QByteArray *> plain(count, nullptr); // the search texts without names
    std::vector<char> hasText(count, 0);
    std::vector<const PhotoCatalogMetadata *> records(count, nullptr);
    SharedNames sharedNames;
    forEachPhotoBlock(photos.size(), [&](qsizetype begin, qsizetype end) {
        IdentitySet set(known);
        QString joined;
        // The block's texts side by side in a few buffers (they stay for the whole visit); a
        // text without names is copied out of the derived maps' buffers too, so that those
        // buffers go with the derived maps.
        Utf8TextPack pack;
        for (qsizetype i = begin; i < end; ++i) {
            const CofraPhoto &photo = photos[i];
            const size_t at = size_t(i);
            set.clear();
            if (const auto record = catalog.constFind(photo.filePath); record != catalog.constEnd()) {
                records[at] = &*record;
                for (const QString &name : record->people)
                    set.addIdentity(name);
            }
            if (!faces.groupOfPhoto.empty())
                if (const qint32 group = faces.groupOfPhoto[at]; group >= 0) {
                    const qsizetype owner = faces.owner[size_t(group)];
                    if (owner == i || photos[owner].filePath == photo.filePath)
                        for (const QString *name : (*faces.names)[size_t(group)])
                            set.addIdentity(*name);
                }
            set.joinInto(joined);
            if (!joined.isEmpty())
                names[at] = sharedNames.share(joined);
            const auto text = derived.searchText.constFind(photo.filePath);
            const bool textKnown = text != derived.searchText.constEnd();
            plain[at] = textKnown ? &*text : nullptr;
            hasText[at] = textKnown || !names[at].isEmpty();
        }
        // The size of a photo's text with the NUL after it (0: it has none).
        auto sizeOf = [&](size_t at) -> qsizetype {
            const QString &named = names[at];
            const qsizetype head = plain[at] ? plain[at]->size() + 1 : 0;
            if (named.isEmpty())
                return head;
            return head + (isAscii(named) ? named.size() : utf8_text::lowered(named).size()) + 1;
        };
        // Buffers of up to kPackBytes, each sized to its texts at once (no room to spare,
        // nothing moved): small enough for the allocator to place in room freed earlier.
        for (auto first = size_t(begin); first < size_t(end);) {
            size_t last = first;
            qsizetype total = 0;
            while (last < size_t(end)) {
                const qsizetype size = sizeOf(last);
                if (total > 0 && total + size > kPackBytes)
                    break;
                total += size;
                ++last;
            }
            pack.buffer().reserve(total);
            for (size_t at = first; at < last; ++at) {
                const QString &named = names[at];
                if (!plain[at] && named.isEmpty())
                    continue;
                pack.begin();
                if (plain[at])
                    pack.buffer().append(QByteArrayView(*plain[at]));
                if (!named.isEmpty()) {
                    if (plain[at])
                        pack.buffer().append(' ');
                    utf8_text::appendLowered(pack.buffer(), named);
                }
                pack.end();
            }
            std::vector<QByteArray> made = pack.take();
            size_t k = 0;
            for (size_t at = first; at < last; ++at)
                if (plain[at] || !names[at].isEmpty())
                    texts[at] = std::move(made[k++]);
            first = last;
        }
    });

    // The catalog records the index does not hold (all of them are named, indexed or not):
    // only looked for when fewer distinct records were met than the map holds.
    std::vector<std::pair<const QString *, QString>> unindexed;
    std::erase(records, nullptr);
    std::sort(records.begin(), records.end());
    records.erase(std::unique(records.begin(), records.end()), records.end());
    if (qsizetype(records.size()) < catalog.size()) {
        IdentitySet set(known);
        for (auto it = catalog.constBegin(); it != catalog.constEnd(); ++it) {
            if (std::binary_search(records.begin(), records.end(), &*it))
                continue;
            set.clear();
            for (const QString &name : it->people)
                set.addIdentity(name);
            if (QString joined = set.joined(); !joined.isEmpty())
                unindexed.emplace_back(&it.key(), std::move(joined));
        }
    }

    // The names and texts go over the key table of the texts without names when it holds
    // the photos' paths in their order (it does after buildDerivedMaps), else a table of
    // their own.
    std::shared_ptr<PathKeys> keys = derived.searchText.keys();
    std::vector<qsizetype> rows;
    rows.reserve(count);
    for (qsizetype i = 0, next = 0; keys && i < photos.size(); ++i) {
        const QString &path = photos[i].filePath;
        if (next < keys->size() && keys->key(next) == path)
            rows.push_back(next++);
        else if (const qsizetype row = keys->find(path); row >= 0 && row < next)
            rows.push_back(row); // a repeated path
        else
            keys.reset();
    }
    if (!keys) {
        rows.clear();
        keys = PathKeys::of(
            photos.size(), [&photos](qsizetype i) -> const QString & { return photos[i].filePath; }, &rows);
    } else if (!unindexed.empty()) {
        keys = std::make_shared<PathKeys>(*keys); // one copy for both maps; the derived maps keep theirs
    }
    std::vector<qsizetype> unindexedRows;
    for (const auto &[path, joined] : unindexed)
        unindexedRows.push_back(keys->insert(*path));
    parallel::runAll({[&] {
                          details.identityNames = PathColumn<QString>(keys);
                          for (size_t i = 0; i < count; ++i)
                              if (!names[i].isEmpty())
                                  details.identityNames.setAt(rows[i], std::move(names[i]));
                          for (size_t k = 0; k < unindexed.size(); ++k)
                              details.identityNames.setAt(unindexedRows[k], unindexed[k].second);
                      },
                      [&] {
                          details.searchText = Utf8TextMap(PathColumn<QByteArray>(keys));
                          for (size_t i = 0; i < count; ++i)
                              if (hasText[i])
                                  details.searchText.setUtf8At(rows[i], std::move(texts[i]));
                          for (size_t k = 0; k < unindexed.size(); ++k)
                              details.searchText.setUtf8At(unindexedRows[k], withNames(nullptr, unindexed[k].second));
                      }});
    return details;
}

IdentitySources loadIdentitySources(DatabaseHelper &db)
{
    IdentitySources sources;
    sources.confirmedFaces = db.faces().getConfirmedFaceNames();
    sources.aliases = db.photoPersonNames().getPhotoPersonAliases();
    sources.treeLinks = db.photoPersonNames().getPhotoPersonFamilyTreeLinks();
    sources.familyPeople = db.familyTree().getFamilyPeople();
    return sources;
}

EnrichmentDetails loadDetails(DatabaseHelper &db, const QList<CofraPhoto> &photos, const PhotoCatalogByPath &catalog,
                              const PhotoDerivedMaps &derived)
{
    return loadDetails(db, photos, catalog, derived, PreparedIdentities(loadIdentitySources(db)));
}

EnrichmentDetails loadDetails(DatabaseHelper &db, const QList<CofraPhoto> &photos, const PhotoCatalogByPath &catalog,
                              const PhotoDerivedMaps &derived, const PreparedIdentities &identities)
{
    DetailSettings settings;
    settings.recentlyAdded = db.getSetting(QStringLiteral("photo_recently_added_paths"));
    settings.folderCovers = db.getSetting(QString::fromLatin1(catalog_edits::kFolderCoversSettingKey));
    const QStringList favorites = db.fingerprints().getVeyraBookFavoriteKeys(QStringLiteral("photo"));
    settings.confirmedLocations = db.getSetting(QStringLiteral("photo_confirmed_location_paths"));
    settings.olderFriendlyLabels = db.getSetting(QStringLiteral("photo_friendly_gps_cache"));
    settings.assignedMapLocations = db.getSetting(QStringLiteral("photo_assigned_map_locations"));
    settings.virtualAlbums = db.getSetting(QString::fromLatin1(catalog_edits::kAlbumsSettingKey));
    return computePreparedDetails(photos, catalog, derived, identities, settings, favorites);
}

} // namespace photo_enrichment
