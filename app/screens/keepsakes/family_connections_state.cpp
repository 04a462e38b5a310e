/*
 * Keeps the family tree's people and the ids of those linked to one record. load() fills both,
 * setSelection() replaces the ids, and saveWithRecord() stores the record first and then its
 * links, because the links need the record's id. A successful load marks the links as known, and
 * saving writes them only under that mark.
 */
#include "screens/keepsakes/family_connections_state.h"

#include "core/async.h"
#include "core/errors.h"
#include "database/database_helper.h"
#include "database/family_tree_store.h"
#include "database/person_link_store.h"

FamilyConnectionsState::FamilyConnectionsState(FamilyConnectionsConfig config, std::optional<qint64> itemId,
                                               QObject *parent)
    : QObject(parent), m_config(std::move(config)), m_itemId(itemId)
{}

// Follows the order of the tree list, not of the selection: ids 7, 3 with people 3, 5, 7 give 3,
// 7. A selected id without a person in the list is left out here but stays selected.
QList<FamilyPerson> FamilyConnectionsState::shownPeople() const
{
    QList<FamilyPerson> shown;
    for (const FamilyPerson &person : m_treePeople)
        if (person.id && m_selection.contains(*person.id))
            shown.append(person);
    return shown;
}

void FamilyConnectionsState::load()
{
    struct Loaded {
        QList<FamilyPerson> people;
        QList<FamilyPerson> linked;
    };
    // A counter, not a flag, so that when two loads overlap the first to end does not hide that
    // the other is still running.
    ++m_loads;
    emit changed();
    const QString type = m_config.itemType;
    const std::optional<qint64> id = m_itemId;
    async::run(
        this,
        [type, id] {
            Loaded loaded;
            loaded.people = DatabaseHelper::instance().familyTree().getFamilyPeople();
            // A record without an id yet has no links to read; the load still succeeds with an
            // empty selection.
            if (id)
                loaded.linked = DatabaseHelper::instance().personLinks().getFamilyPeopleForItem(type,
                                                                                                QString::number(*id));
            return loaded;
        },
        [this](Loaded loaded) {
            --m_loads;
            m_treePeople = std::move(loaded.people);
            m_selection.clear();
            for (const FamilyPerson &person : loaded.linked)
                if (person.id && !m_selection.contains(*person.id))
                    m_selection.append(*person.id);
            // Set on success only. A failed load leaves it as it was, since an empty selection
            // would then not mean "no links".
            m_linksKnown = true;
            emit changed();
            emit loadFinished();
        },
        [this](const std::exception_ptr &) {
            // Not reported: the card keeps what it held.
            --m_loads;
            emit changed();
            emit loadFinished();
        });
}

void FamilyConnectionsState::setSelection(const QList<qint64> &ids)
{
    m_selection.clear();
    for (qint64 id : ids)
        if (!m_selection.contains(id))
            m_selection.append(id);
    emit changed();
}

// saveRecord runs on the worker, so it must not touch widgets; done runs once the job has ended,
// with an empty error on success.
void FamilyConnectionsState::saveWithRecord(
    std::function<qint64()> saveRecord, std::function<void(std::optional<qint64> storedId, const QString &error)> done)
{
    const bool writeLinks = m_linksKnown;
    const QList<qint64> selection = m_selection;
    const FamilyConnectionsConfig config = m_config;
    // Shared between the worker and both callbacks so the id survives a failure in the second
    // step. If the record is stored as 12 and the links then fail, done receives 12 together with
    // the error, and m_itemId becomes 12. If saveRecord itself throws, the id stays empty and
    // m_itemId is unchanged.
    auto storedId = std::make_shared<std::optional<qint64>>();
    const auto settle = [this, storedId] {
        if (*storedId)
            m_itemId = *storedId;
    };
    async::run(
        this,
        [saveRecord = std::move(saveRecord), writeLinks, selection, config, storedId] {
            *storedId = saveRecord();
            if (writeLinks)
                catalog_edits::saveFamilyConnections(DatabaseHelper::instance(), config.mode, config.itemType,
                                                     QString::number(**storedId), selection);
        },
        [settle, storedId, done] {
            settle();
            done(*storedId, QString());
        },
        [settle, storedId, done](const std::exception_ptr &error) {
            settle();
            done(*storedId, errorText(error));
        });
}

// Finds the search text anywhere in the display name, ignoring case: " ann " matches "Joanna". A
// blank search returns everyone, in the given order.
QList<FamilyPerson> FamilyConnectionsState::matching(const QList<FamilyPerson> &people, const QString &search)
{
    const QString query = search.trimmed().toLower();
    QList<FamilyPerson> found;
    for (const FamilyPerson &person : people)
        if (query.isEmpty() || person.displayName().toLower().contains(query))
            found.append(person);
    return found;
}
