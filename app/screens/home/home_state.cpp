/*
 * Reads the home page's counts and profile through background jobs and turns them into the texts
 * the page shows. load() starts two separate jobs, and each applies its own results and emits
 * changed(), so the page has to cope with one half arriving without the other. Writes go to the
 * catalog first and reach the members only after they succeed, so the shown profile does not run
 * ahead of the stored one. The default name doubles as the mark for "no name set", which the
 * dialog, the person name and the photo lookup all rely on.
 */
#include "screens/home/home_state.h"

#include "catalog_edits/home_profile_edits.h"
#include "core/async.h"
#include "core/sql/sql_executor.h"
#include "database/catalog_summary_store.h"
#include "database/database_helper.h"
#include "database/photo_person_name_store.h"

#include <QFileInfo>
#include <QSet>

#include <algorithm>

// Also compared against, not just shown: a profile name equal to this text counts as unset, even
// when the user typed it.
const QString HomeState::kDefaultName = QStringLiteral("My Veyra");
const QString HomeState::kDefaultTagline = QStringLiteral("Your collection. Your family. Your story.");
const QString HomeState::kNameKey = QString::fromLatin1(catalog_edits::kHomeProfileNameKey);
const QString HomeState::kTaglineKey = QString::fromLatin1(catalog_edits::kHomeProfileTaglineKey);
const QString HomeState::kPhotoPathKey = QString::fromLatin1(catalog_edits::kHomeProfilePhotoPathKey);

// Carries one background read to the UI thread as a whole, so the worker never touches the
// members. A missing setting and a blank one end the same way in applyPersonalData().
struct HomeState::PersonalData {
    std::optional<QString> name;
    std::optional<QString> tagline;
    std::optional<QString> photoPath;
    int documents = 0;
    int identifiedFaces = 0;
    int lifeEvents = 0;
    int bookReadyEvents = 0;
};

namespace {

// Tests for empty only, so callers trim first; a value of spaces would otherwise pass as a real
// one.
QString orDefault(const QString &value, const QString &fallback)
{
    return value.isEmpty() ? fallback : value;
}

} // namespace

HomeState::HomeState(QObject *parent) : QObject(parent), m_profileName(kDefaultName), m_profileTagline(kDefaultTagline)
{}

void HomeState::load()
{
    loadCounts();
    loadPersonalData();
}

void HomeState::loadCounts()
{
    // Both counts come together: when either read fails, both stay 0.
    async::run(
        this,
        [] {
            CatalogSummaryStore summary = DatabaseHelper::instance().summary();
            const qint64 photos = summary.indexedPhotoCount();
            const qint64 people = summary.familyPeopleCount();
            return std::pair<int, int>(int(photos), int(people));
        },
        [this](std::pair<int, int> counts) {
            m_photoCount = counts.first;
            m_peopleCount = counts.second;
            // Cleared on failure too, or the cards would keep their dash for good. It is not set
            // again by a later load, which therefore shows the previous numbers until new ones
            // arrive.
            m_loading = false;
            emit changed();
        },
        [this](const std::exception_ptr &) {
            m_loading = false;
            emit changed();
        });
}

void HomeState::loadPersonalData()
{
    async::run(
        this,
        [] {
            DatabaseHelper &db = DatabaseHelper::instance();
            PersonalData data;
            // The three settings reads are unguarded: if one throws, the whole result is dropped,
            // counts included.
            data.name = db.getSetting(kNameKey);
            data.tagline = db.getSetting(kTaglineKey);
            data.photoPath = db.getSetting(kPhotoPathKey);
            CatalogSummaryStore summary(db);
            // Each count has its own guard, so one failing query shows 0 while the profile and the
            // other counts still arrive.
            data.documents = countOrZero([&] { return summary.documentCount(); });
            data.identifiedFaces = countOrZero([&] { return summary.identifiedFaceCount(); });
            data.lifeEvents = countOrZero([&] { return summary.lifeEventCount(); });
            data.bookReadyEvents = countOrZero([&] { return summary.bookReadyLifeEventCount(); });
            return data;
        },
        [this](const PersonalData &data) { applyPersonalData(data); },
        // A failed settings read applies nothing: the page keeps its defaults.
        [](const std::exception_ptr &) {});
}

// Runs on the UI thread and sets every field before the single changed(), so listeners never see a
// mix of old and new values. A stored name of two spaces trims to empty and becomes the default
// name; a blank photo path stays empty, which means no photo.
void HomeState::applyPersonalData(const PersonalData &data)
{
    m_profileName = orDefault(data.name.value_or(QString()).trimmed(), kDefaultName);
    m_profileTagline = orDefault(data.tagline.value_or(QString()).trimmed(), kDefaultTagline);
    m_profilePhotoPath = data.photoPath.value_or(QString()).trimmed();
    m_documentCount = data.documents;
    m_identifiedFaceCount = data.identifiedFaces;
    m_lifeEventCount = data.lifeEvents;
    m_bookReadyEventCount = data.bookReadyEvents;
    emit changed();
}

QStringList HomeState::familyLines() const
{
    return {m_loading ? QStringLiteral("— people") : QStringLiteral("%1 people").arg(m_peopleCount),
            QStringLiteral("Family Tree")};
}

QStringList HomeState::archiveLines() const
{
    // Only the photo count has a dash while loading, because m_loading follows loadCounts() alone.
    // The other two lines read 0 until the personal data arrives.
    return {m_loading ? QStringLiteral("— photos") : QStringLiteral("%1 photos").arg(m_photoCount),
            QStringLiteral("%1 documents").arg(m_documentCount),
            QStringLiteral("%1 identified faces").arg(m_identifiedFaceCount)};
}

QStringList HomeState::storyLines() const
{
    return {QStringLiteral("%1 Life Events").arg(m_lifeEventCount),
            QStringLiteral("%1 ready for Veyra Book").arg(m_bookReadyEventCount)};
}

bool HomeState::profilePhotoExists() const
{
    return !m_profilePhotoPath.isEmpty() && QFileInfo(m_profilePhotoPath).isFile();
}

QString HomeState::avatarTooltip() const
{
    // Follows the file, not the setting: a stored path whose file has gone reads as "Add profile
    // photo".
    return profilePhotoExists() ? QStringLiteral("Change profile photo") : QStringLiteral("Add profile photo");
}

QString HomeState::dialogName() const
{
    return m_profileName == kDefaultName ? QString() : m_profileName;
}

QString HomeState::personName() const
{
    const QString name = m_profileName.trimmed();
    return name == kDefaultName ? QString() : name;
}

void HomeState::saveProfile(const QString &name, const QString &tagline, std::function<void()> onDone)
{
    // Trimmed once, before the job starts, so the value written and the value shown afterwards are
    // the same. For a name of spaces an empty string is passed to the write while the page shows
    // the default name.
    const QString savedName = name.trimmed();
    const QString savedTagline = tagline.trimmed();
    async::run(
        this,
        [savedName, savedTagline] {
            catalog_edits::saveHomeProfile(DatabaseHelper::instance(), savedName, savedTagline);
        },
        [this, savedName, savedTagline, onDone] {
            m_profileName = orDefault(savedName, kDefaultName);
            m_profileTagline = orDefault(savedTagline, kDefaultTagline);
            // Listeners are told before onDone runs, so a follow-up step finds the page already up
            // to date.
            emit changed();
            if (onDone)
                onDone();
        },
        [](const std::exception_ptr &) {});
}

void HomeState::setProfilePhoto(const QString &path, std::function<void()> onDone)
{
    // A blank path is ignored and onDone does not run. Clearing the photo has its own method
    // because an empty path stands for "no photo".
    if (path.trimmed().isEmpty())
        return;
    storePhotoPath(path, std::move(onDone));
}

void HomeState::removeProfilePhoto(std::function<void()> onDone)
{
    storePhotoPath(QString(), std::move(onDone));
}

// Shared by setting and removing; the member changes only once the write has succeeded, and onDone
// runs only then.
void HomeState::storePhotoPath(const QString &path, std::function<void()> onDone)
{
    async::run(
        this, [path] { catalog_edits::setHomeProfilePhoto(DatabaseHelper::instance(), path); },
        [this, path, onDone] {
            m_profilePhotoPath = path;
            emit changed();
            if (onDone)
                onDone();
        },
        [](const std::exception_ptr &) {});
}

void HomeState::findProfilePhotos(std::function<void(const QStringList &paths)> onDone)
{
    // The name is copied on the UI thread, so the worker does not read a member that may change
    // meanwhile. onDone is called without a check and must hold a function.
    async::run(
        this, [name = m_profileName] { return profilePhotoPaths(DatabaseHelper::instance(), name); },
        [onDone](const QStringList &paths) { onDone(paths); },
        // A failed photo query ends the flow; nothing is shown.
        [](const std::exception_ptr &) {});
}

QStringList HomeState::profilePhotoPaths(SqlExecutor &db, const QString &profileName)
{
    const QString name = profileName.trimmed();
    if (name.isEmpty() || name == kDefaultName)
        return {};
    QStringList names{name};
    try {
        PhotoPersonNameStore store(db);
        // When the name resolves to a tree person, that person's aliases widen the search: "Ann"
        // with the aliases "Ann" and "Annie" gives the list "Ann", "Annie".
        if (const auto personId = store.resolveFamilyPersonIdForPhotoName(name)) {
            for (const QString &alias : store.getPhotoPersonAliasesForFamilyPerson(*personId)) {
                if (!names.contains(alias))
                    names.append(alias);
            }
        }
    } catch (const std::exception &) {
        // The aliases are a bonus: the name alone still finds its photos.
    }
    return photoPathsForNames(db, names);
}

// Catches only what derives from std::exception; anything else passes to the caller. The result is
// narrowed to int.
int HomeState::countOrZero(const std::function<qint64()> &count)
{
    try {
        return int(count());
    } catch (const std::exception &) {
        return 0;
    }
}

// Trims each stored path before comparing, so " /a.jpg" and "/a.jpg" count as one photo, then
// drops the blank ones and those without a file. The file tests touch the disk for each new path,
// which is one reason to keep this off the UI thread.
QStringList HomeState::photoPathsForNames(SqlExecutor &db, const QStringList &names)
{
    if (names.isEmpty())
        return {};
    QStringList paths;
    QSet<QString> seen;
    for (const QString &stored : CatalogSummaryStore(db).facePhotoPathsForNames(names)) {
        const QString path = stored.trimmed();
        if (path.isEmpty() || seen.contains(path) || !QFileInfo(path).isFile())
            continue;
        seen.insert(path);
        paths.append(path);
    }
    // Lower-casing puts "/b.jpg" before "/C.jpg", where a plain comparison would put the capital
    // first. Paths that differ only in case have no fixed order between them.
    std::sort(paths.begin(), paths.end(), [](const QString &a, const QString &b) { return a.toLower() < b.toLower(); });
    return paths;
}
