#include "screens/photos/photo_startup_enrichment.h"

#include "core/json.h"
#include "core/paths.h"
#include "database/database_helper.h"
#include "database/face_store.h"
#include "database/family_tree_store.h"
#include "database/fingerprint_store.h"
#include "database/photo_metadata_store.h"
#include "database/photo_person_name_store.h"

#include <QDir>
#include <QRegularExpression>

namespace photo_enrichment {

PhotoCatalogByPath catalogByPath(const QList<PhotoCatalogMetadata> &records)
{
    PhotoCatalogByPath map;
    map.reserve(records.size());
    for (const PhotoCatalogMetadata &record : records)
        map.insert(record.filePath, record);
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
    counts.missingPeople = counts.missingDate = counts.dateEvidence = 0;
    counts.missingLocation = counts.missingDescription = 0;
    for (const CofraPhoto &photo : photos) {
        const auto it = catalog.constFind(photo.filePath);
        if (it == catalog.constEnd()) {
            ++counts.missingPeople;
            ++counts.missingDate;
            ++counts.missingLocation;
            ++counts.missingDescription;
            continue;
        }
        const PhotoCatalogMetadata &record = *it;
        if (record.people.isEmpty())
            ++counts.missingPeople;
        const bool hasDate = !isBlank(record.approximateDate);
        if (!hasDate || !isConfirmedStatus(record.dateStatus)) {
            ++counts.missingDate;
            if (hasDate)
                ++counts.dateEvidence;
        }
        if (isBlank(record.location))
            ++counts.missingLocation;
        if (isBlank(record.description))
            ++counts.missingDescription;
    }
}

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
    PhotoDerivedMaps maps;
    maps.searchText.reserve(photos.size());
    maps.sortName.reserve(photos.size());
    maps.normalizedPath.reserve(photos.size());
    maps.sortDate.reserve(photos.size());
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
    for (const CofraPhoto &photo : photos) {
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
            for (const QString *part : {&record->approximateDate, &record->location, &record->description,
                                        &record->backWriting, &record->notes}) {
                text += space;
                text += *part;
            }
        } else {
            text += QLatin1String("       "); // the seven empty parts, joined
        }
        maps.searchText.insert(photo.filePath, text.toLower());
        maps.sortName.insert(photo.filePath, photo.fileName.toLower());
        maps.normalizedPath.insert(photo.filePath, normalizedPhotoPath(photo.filePath));
        QDate date;
        if (record) {
            date = parsePhotoSortDate(record->approximateDate);
            if (!date.isValid())
                date = parsePhotoSortDate(record->dateTakenEvidence);
        }
        maps.sortDate.insert(photo.filePath, date);
    }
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

// A JSON value "as text": a string as it is, anything else in its JSON form.
QString asText(const OrderedJson &value)
{
    if (value.is_string())
        return value.get<QString>();
    if (value.is_null())
        return {};
    return QString::fromStdString(value.dump());
}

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

PhotoOrderedMap<PhotoAlbum> parseVirtualAlbums(const std::optional<QString> &text)
{
    PhotoOrderedMap<PhotoAlbum> albums;
    const std::optional<OrderedJson> value = parsedValue(text);
    if (!value || !value->is_object())
        return albums;
    for (auto it = value->begin(); it != value->end(); ++it) {
        const QString id = QString::fromStdString(it.key()).trimmed();
        const OrderedJson &entry = it.value();
        if (id.isEmpty() || !entry.is_object())
            continue;
        const QString name = entry.contains("name") ? asText(entry["name"]).trimmed() : QString();
        if (name.isEmpty())
            continue;
        PhotoAlbum album;
        album.name = name;
        album.coverPath = entry.contains("coverPath") ? asText(entry["coverPath"]).trimmed() : QString();
        if (const auto paths = entry.find("photoPaths"); paths != entry.end() && paths->is_array())
            for (const OrderedJson &path : *paths)
                if (const QString p = asText(path); !p.trimmed().isEmpty())
                    album.photoPaths.append(p);
        albums.insert(id, album);
    }
    return albums;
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

PhotoOrderedMap<QString> parseFolderCovers(const std::optional<QString> &text)
{
    PhotoOrderedMap<QString> covers;
    const std::optional<OrderedJson> value = parsedValue(text);
    if (!value || !value->is_object())
        return covers;
    for (auto it = value->begin(); it != value->end(); ++it) {
        const QString folder = QString::fromStdString(it.key()).trimmed();
        const QString cover = asText(it.value()).trimmed();
        if (!folder.isEmpty() && !cover.isEmpty())
            covers.insert(folder, cover);
    }
    return covers;
}

PhotoPathSet parseConfirmedLocationPaths(const std::optional<QString> &text)
{
    PhotoPathSet paths;
    const std::optional<OrderedJson> value = parsedValue(text);
    if (value && value->is_array())
        for (const OrderedJson &element : *value)
            if (element.is_string())
                if (const QString path = element.get<QString>().trimmed(); !path.isEmpty())
                    paths.insert(path);
    return paths;
}

QHash<QString, QString> buildIdentityNames(const PhotoCatalogByPath &catalog, const QList<CofraPhoto> &photos,
                                           const QHash<QString, QString> &normalizedPaths,
                                           const IdentitySources &sources)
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

    // What each name adds besides itself: the display name and the other names of the
    // person it stands for. Names repeat across many photos, so each is resolved once.
    QHash<QString, QStringList> expansionOf;
    auto expansion = [&](const QString &name) -> const QStringList & {
        auto known = expansionOf.constFind(name);
        if (known != expansionOf.constEnd())
            return *known;
        QStringList more;
        const auto person = personIdByName.constFind(name.toLower());
        if (person != personIdByName.constEnd()) {
            more.append(displayNameById.value(*person));
            more.append(namesOfPerson.value(*person));
        }
        return *expansionOf.insert(name, more);
    };

    QHash<QString, QStringList> identities;
    identities.reserve(catalog.size());
    auto add = [](QStringList &set, const QString &name) {
        if (!name.isEmpty() && !set.contains(name))
            set.append(name);
    };
    auto addIdentity = [&](const QString &path, const QString &rawName) {
        const QString name = rawName.trimmed();
        if (name.isEmpty())
            return;
        QStringList &set = identities[path];
        add(set, name);
        for (const QString &other : expansion(name))
            add(set, other);
    };

    for (const PhotoCatalogMetadata &record : catalog)
        for (const QString &name : record.people)
            addIdentity(record.filePath, name);

    if (!sources.confirmedFaces.isEmpty()) {
        QHash<QString, QString> indexedByNormalized;
        indexedByNormalized.reserve(photos.size());
        // Insert keeps the last; walk backwards so the first indexed photo wins.
        for (auto photo = photos.crbegin(); photo != photos.crend(); ++photo) {
            const auto known = normalizedPaths.constFind(photo->filePath);
            indexedByNormalized.insert(known != normalizedPaths.constEnd() ? *known
                                                                           : normalizedPhotoPath(photo->filePath),
                                       photo->filePath);
        }
        QHash<QString, QString> normalizedFacePaths;
        for (const DetectedFaceRecord &face : sources.confirmedFaces) {
            auto cached = normalizedFacePaths.constFind(face.photoFilePath);
            if (cached == normalizedFacePaths.constEnd())
                cached = normalizedFacePaths.insert(face.photoFilePath, normalizedPhotoPath(face.photoFilePath));
            const auto indexed = indexedByNormalized.constFind(*cached);
            if (indexed != indexedByNormalized.constEnd())
                addIdentity(*indexed, face.personName);
        }
    }

    QHash<QString, QString> names;
    names.reserve(identities.size());
    for (auto it = identities.constBegin(); it != identities.constEnd(); ++it)
        if (!it->isEmpty())
            names.insert(it.key(), it->join(u' '));
    return names;
}

EnrichmentDetails computeDetails(const QList<CofraPhoto> &photos, const PhotoCatalogByPath &catalog,
                                 const PhotoDerivedMaps &derived, const IdentitySources &sources,
                                 const DetailSettings &settings, const QStringList &favoriteKeys)
{
    EnrichmentDetails details;
    details.olderFriendlyLabels = parseOlderFriendlyLabelCache(settings.olderFriendlyLabels);
    details.assignedMapLocations = parseAssignedMapLocations(settings.assignedMapLocations);
    details.albums = parseVirtualAlbums(settings.virtualAlbums);
    details.recentlyAddedPaths = parseRecentlyAddedPaths(settings.recentlyAdded);
    details.folderCovers = parseFolderCovers(settings.folderCovers);
    details.confirmedLocationPaths = parseConfirmedLocationPaths(settings.confirmedLocations);
    for (const QString &key : favoriteKeys)
        details.favoritePaths.insert(key);

    // Clean against the index.
    PhotoPathSet indexed;
    indexed.reserve(photos.size());
    for (const CofraPhoto &photo : photos)
        indexed.insert(photo.filePath);
    details.folderCovers.removeIf([&](const auto &cover) { return !indexed.contains(cover.value()); });
    details.confirmedLocationPaths.removeIf([&](const QString &path) { return !indexed.contains(path); });
    details.assignedMapLocations.removeIf([&](const auto &entry) { return !indexed.contains(entry.key()); });
    for (PhotoAlbum &album : details.albums) {
        album.photoPaths.removeIf([&](const QString &path) { return !indexed.contains(path); });
        if (!album.coverPath.isEmpty() && !indexed.contains(album.coverPath))
            album.coverPath = album.photoPaths.isEmpty() ? QString() : album.photoPaths.first();
    }

    details.identityNames = buildIdentityNames(catalog, photos, derived.normalizedPath, sources);
    details.searchText = derived.searchText;
    for (auto it = details.identityNames.constBegin(); it != details.identityNames.constEnd(); ++it) {
        QString &text = details.searchText[it.key()];
        text = text.isEmpty() ? it.value().toLower() : text + u' ' + it.value().toLower();
    }
    return details;
}

EnrichmentDetails loadDetails(DatabaseHelper &db, const QList<CofraPhoto> &photos, const PhotoCatalogByPath &catalog,
                              const PhotoDerivedMaps &derived)
{
    IdentitySources sources;
    sources.confirmedFaces = db.faces().getConfirmedFaces();
    sources.aliases = db.photoPersonNames().getPhotoPersonAliases();
    sources.treeLinks = db.photoPersonNames().getPhotoPersonFamilyTreeLinks();
    sources.familyPeople = db.familyTree().getFamilyPeople();
    DetailSettings settings;
    settings.recentlyAdded = db.getSetting(QStringLiteral("photo_recently_added_paths"));
    settings.folderCovers = db.getSetting(QStringLiteral("photo_folder_covers"));
    const QStringList favorites = db.fingerprints().getVeyraBookFavoriteKeys(QStringLiteral("photo"));
    settings.confirmedLocations = db.getSetting(QStringLiteral("photo_confirmed_location_paths"));
    settings.olderFriendlyLabels = db.getSetting(QStringLiteral("photo_friendly_gps_cache"));
    settings.assignedMapLocations = db.getSetting(QStringLiteral("photo_assigned_map_locations"));
    settings.virtualAlbums = db.getSetting(QStringLiteral("photo_virtual_albums"));
    return computeDetails(photos, catalog, derived, sources, settings, favorites);
}

} // namespace photo_enrichment
