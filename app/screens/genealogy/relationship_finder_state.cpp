/*
 * Holds two picked persons and steps through the relationships found between them. A search copies
 * both persons, hands the graph work to async::run and stores the answer in a callback, announcing
 * its start and its end through changed(). The result index goes back to 0 whenever the list is
 * replaced or cleared.
 */
#include "screens/genealogy/relationship_finder_state.h"

#include "core/async.h"
#include "core/diagnostics.h"
#include "core/errors.h"
#include "database/database_helper.h"
#include "services/family_tree_graph.h"

RelationshipFinderState::RelationshipFinderState(QObject *parent) : QObject(parent) {}

void RelationshipFinderState::clearResults()
{
    m_results.clear();
    m_resultIndex = 0;
}

void RelationshipFinderState::setFirst(const FamilyPerson &person)
{
    m_first = person;
    clearResults();
    emit changed();
}

void RelationshipFinderState::setSecond(const FamilyPerson &person)
{
    m_second = person;
    clearResults();
    emit changed();
}

const relationship_finder::Result *RelationshipFinderState::result() const
{
    // An empty list fails this test too, because index 0 is not below size 0, so the page gets
    // nullptr before a search. The pointer leads into m_results and goes stale once that list is
    // cleared or replaced.
    if (m_resultIndex < 0 || m_resultIndex >= m_results.size())
        return nullptr;
    return &m_results.at(m_resultIndex);
}

bool RelationshipFinderState::canFind() const
{
    return m_first && m_second && m_first->id && m_second->id && !m_finding;
}

void RelationshipFinderState::findRelationship()
{
    if (!canFind())
        return;
    // Set before the signal, so listeners already see canFind() as false and a second call returns
    // at once.
    m_finding = true;
    emit changed();
    // Copies, because the setters may change m_first and m_second while the work runs.
    const FamilyPerson a = *m_first;
    const FamilyPerson b = *m_second;
    async::run(
        this,
        [a, b] {
            const FamilyTreeGraph graph = FamilyTreeGraph::read(DatabaseHelper::instance());
            return relationship_finder::buildRelationships(graph, a, b);
        },
        [this](QList<relationship_finder::Result> results) {
            m_results = std::move(results);
            m_resultIndex = 0;
            m_finding = false;
            emit changed();
        },
        [this](std::exception_ptr error) {
            diagnostics::print(QStringLiteral("RELATIONSHIP FINDER: "),
                               QStringLiteral("search failed: %1").arg(errorText(error)));
            m_finding = false;
            emit changed();
        });
}

void RelationshipFinderState::nextResult()
{
    if (!hasNext())
        return;
    ++m_resultIndex;
    emit changed();
}

void RelationshipFinderState::previousResult()
{
    if (!hasPrevious())
        return;
    --m_resultIndex;
    emit changed();
}

QString RelationshipFinderState::positionText() const
{
    return QStringLiteral("%1 of %2").arg(m_resultIndex + 1).arg(m_results.size());
}

QString RelationshipFinderState::countText() const
{
    return QStringLiteral("%1 relationship paths found").arg(m_results.size());
}
