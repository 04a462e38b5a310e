/*
 * Collects a person's ancestors and a portrait path for those that have one, and tells listeners
 * through changed(). load() takes a number and copies its inputs into a worker job that runs
 * walkAncestors and then findPortraits; a callback stores both results together if no later load
 * has started. A changed generation count and personChanged go through load(), while the style and
 * portrait switches just store a value and emit changed(). The static functions work on their
 * arguments alone, so they need no access to the object while they run.
 */
#include "screens/genealogy/fan_chart_state.h"

#include "core/async.h"
#include "core/diagnostics.h"
#include "core/errors.h"
#include "database/database_helper.h"
#include "database/face_store.h"
#include "database/family_tree_store.h"
#include "database/person_link_store.h"
#include "database/photo_metadata_store.h"
#include "database/photo_person_name_store.h"
#include "models/detected_face_record.h"
#include "models/photo_catalog_metadata.h"

#include <QFileInfo>

namespace {

bool fileExists(const QString &path)
{
    return QFileInfo::exists(path);
}

// Adds the parents of person, then goes up each line until the generations are used up. The start
// person counts as depth 1, so with generations 3 the calls at depth 1 and 2 add parents and depth
// 3 returns, leaving keys of at most two digits. The father's whole branch comes before the
// mother, and a person reached by two lines is listed once per line.
void walk(FamilyTreeStore &tree, const FamilyPerson &person, const QString &key, int depth, int generations,
          FanChartState::Ancestors &out)
{
    if (depth >= generations || !person.id)
        return;
    const QList<FamilyPerson> parents = tree.getFamilyParents(*person.id);
    const FamilyPerson *father = nullptr;
    const FamilyPerson *mother = nullptr;
    for (const FamilyPerson &parent : parents) {
        if (!parent.id)
            continue;
        const QString role = tree.getFamilyParentRole(*person.id, *parent.id).toLower();
        if (role == QLatin1String("father") && !father)
            father = &parent;
        else if (role == QLatin1String("mother") && !mother)
            mother = &parent;
    }
    // Gaps are filled in list order: a parent stored without a role, or a second father,
    // takes the free place.
    for (const FamilyPerson &parent : parents)
        if (!father && parent.id && (!mother || parent.id != mother->id))
            father = &parent;
    // Runs after the father's loop, so of two parents without roles the first becomes father and
    // the second mother. The id check keeps one person from taking both places.
    for (const FamilyPerson &parent : parents)
        if (!mother && parent.id && (!father || parent.id != father->id))
            mother = &parent;
    if (father) {
        out.append({key + QLatin1Char('0'), *father});
        walk(tree, *father, key + QLatin1Char('0'), depth + 1, generations, out);
    }
    if (mother) {
        out.append({key + QLatin1Char('1'), *mother});
        walk(tree, *mother, key + QLatin1Char('1'), depth + 1, generations, out);
    }
}

} // namespace

FanChartState::FanChartState(const FamilyPerson &person, QObject *parent)
    : QObject(parent), m_focus(person), m_exists(fileExists)
{}

// The pointer goes into m_ancestors and holds only until a load replaces the list. A linear search
// is enough for at most 31 entries at 5 generations (1+2+4+8+16).
const FamilyPerson *FanChartState::ancestor(const QString &key) const
{
    for (const auto &entry : m_ancestors)
        if (entry.first == key)
            return &entry.second;
    return nullptr;
}

QString FanChartState::portraitFor(const FamilyPerson &person) const
{
    const QString own = person.profilePhotoPath.trimmed();
    if (!own.isEmpty() && m_exists(own))
        return own;
    return person.id ? m_portraits.value(*person.id) : QString();
}

FanChartState::Ancestors FanChartState::walkAncestors(SqlExecutor &db, const FamilyPerson &person, int generations)
{
    FamilyTreeStore tree(db);
    Ancestors ancestors{{QString(), person}};
    walk(tree, person, QString(), 1, generations, ancestors);
    return ancestors;
}

// Each source is tried for the ids still in missing, and the first existing file wins because
// take() removes the id. Persons without an id are skipped, as the result is keyed by id.
QHash<qint64, QString> FanChartState::findPortraits(SqlExecutor &db, const Ancestors &ancestors,
                                                    const FileExists &exists)
{
    QHash<qint64, QString> found;
    QSet<qint64> missing;
    for (const auto &[key, person] : ancestors) {
        if (!person.id)
            continue;
        const QString own = person.profilePhotoPath.trimmed();
        if (!own.isEmpty() && exists(own))
            found.insert(*person.id, own);
        else
            missing.insert(*person.id);
    }
    // A source that throws loses only its remaining hits: what it already found stays, and the
    // next source can still run.
    const auto guarded = [](const char *step, const std::function<void()> &work) {
        try {
            work();
        } catch (const std::exception &e) {
            diagnostics::print(QStringLiteral("FAN CHART: "),
                               QStringLiteral("portrait search (%1) failed: %2")
                                   .arg(QLatin1String(step), QString::fromUtf8(e.what())));
        }
    };
    const auto take = [&](qint64 id, const QString &path) {
        const QString trimmed = path.trimmed();
        if (missing.contains(id) && !trimmed.isEmpty() && exists(trimmed)) {
            found.insert(id, trimmed);
            missing.remove(id);
        }
    };
    if (missing.isEmpty())
        return found;
    guarded("linked photos", [&] {
        for (const FamilyPhotoLink &link : PersonLinkStore(db).getAllPhotoLinks())
            take(link.personId, link.itemKey);
    });
    if (missing.isEmpty())
        return found;
    QHash<QString, qint64> names; // trimmed, lower-cased photo name -> person still without portrait
    guarded("photo names", [&] {
        for (const PhotoPersonNameLink &link : PhotoPersonNameStore(db).getPhotoPersonFamilyTreeLinks())
            if (missing.contains(link.familyPersonId))
                names.insert(link.name.trimmed().toLower(), link.familyPersonId);
    });
    // Runs after the links, so an alias with the same trimmed, lower-cased name replaces the
    // person stored for it: "Anna " and "anna" share one entry.
    guarded("aliases", [&] {
        for (const PhotoPersonNameLink &link : PhotoPersonNameStore(db).getPhotoPersonAliases())
            if (missing.contains(link.familyPersonId))
                names.insert(link.name.trimmed().toLower(), link.familyPersonId);
    });
    // A blank name would otherwise match faces and catalog entries whose name is blank.
    names.remove(QString());
    if (names.isEmpty())
        return found;
    guarded("confirmed faces", [&] {
        for (const DetectedFaceRecord &face : FaceStore(db).getConfirmedFaces()) {
            const auto it = names.constFind(face.personName.trimmed().toLower());
            if (it != names.constEnd())
                take(*it, face.photoFilePath);
        }
    });
    if (missing.isEmpty())
        return found;
    guarded("catalog photos", [&] {
        for (const PhotoCatalogMetadata &record : PhotoMetadataStore(db).getAllPhotoCatalogMetadata()) {
            for (const QString &name : record.people) {
                const auto it = names.constFind(name.trimmed().toLower());
                if (it != names.constEnd())
                    take(*it, record.filePath);
            }
            if (missing.isEmpty())
                break;
        }
    });
    return found;
}

void FanChartState::load()
{
    // Numbers this load. If load 2 starts while load 1 runs, load 1's callback compares 1 with 2
    // and drops its result.
    const int generation = ++m_loadGeneration;
    m_loading = true;
    emit changed();
    struct Loaded {
        Ancestors ancestors;
        QHash<qint64, QString> portraits;
    };
    // The worker gets copies of the focus, the generations and the file check, so later changes to
    // these members can't reach a running job.
    async::run(
        this,
        [person = m_focus, generations = m_generations, exists = m_exists] {
            Loaded loaded;
            loaded.ancestors = walkAncestors(DatabaseHelper::instance(), person, generations);
            loaded.portraits = findPortraits(DatabaseHelper::instance(), loaded.ancestors, exists);
            return loaded;
        },
        [this, generation](Loaded loaded) {
            if (generation != m_loadGeneration)
                return;
            m_ancestors = std::move(loaded.ancestors);
            m_portraits = std::move(loaded.portraits);
            m_loading = false;
            ++m_loadCount;
            emit changed();
        },
        [this, generation](std::exception_ptr error) {
            if (generation == m_loadGeneration)
                diagnostics::print(QStringLiteral("FAN CHART: "),
                                   QStringLiteral("load failed: %1").arg(errorText(error)));
        });
}

void FanChartState::setAncestorsForTesting(Ancestors ancestors, int generations)
{
    // Makes a load still running count as overtaken, so it can't replace these ancestors.
    ++m_loadGeneration;
    m_ancestors = std::move(ancestors);
    m_generations = generations;
    m_loading = false;
    ++m_loadCount;
    emit changed();
}

void FanChartState::setGenerations(int generations)
{
    // Clamped before the comparison, so a request beyond the limit while already at it doesn't
    // start a load.
    generations = std::clamp(generations, fan_chart_geometry::kMinGenerations, fan_chart_geometry::kMaxGenerations);
    if (generations == m_generations)
        return;
    m_generations = generations;
    load();
}

void FanChartState::setStyle(fan_chart_geometry::Style style)
{
    m_style = style;
    emit changed();
}

void FanChartState::setShowPortraits(bool on)
{
    m_showPortraits = on;
    emit changed();
}

void FanChartState::personChanged(const FamilyPerson &person)
{
    if (!person.id) {
        load();
        return;
    }
    const qint64 id = *person.id;
    async::run(
        this, [id] { return DatabaseHelper::instance().familyTree().getFamilyPerson(id); },
        [this, id](std::optional<FamilyPerson> row) {
            // The focus must be replaced before load(), which copies it. If no row came back or it
            // belongs to another person, the focus stays and only the load runs.
            if (row && m_focus.id == id)
                m_focus = *row;
            load();
        },
        [this](std::exception_ptr) { load(); });
}
