/*
 * Looks up persons for a typed text and keeps the current result list, either in the background or
 * on the calling thread. Both ways pass through the static matches(), which applies the length,
 * exclusion and count rules. A generation counter shared by search() and searchNow() decides whose
 * result may be stored, and changed() tells listeners to read the state again.
 */
#include "screens/family_tree/family_person_search.h"

#include "core/async.h"
#include "core/diagnostics.h"
#include "database/database_helper.h"
#include "database/family_tree_store.h"

FamilyPersonSearch::FamilyPersonSearch(QObject *parent) : QObject(parent) {}

QList<FamilyPerson> FamilyPersonSearch::matches(const QString &text, std::optional<qint64> excluded,
                                                const Searcher &searcher, int minimumCharacters, int limit)
{
    // The minimum length is checked on the trimmed text, so "a " counts as one character.
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || trimmed.size() < minimumCharacters)
        return {};
    const QList<FamilyPerson> found = searcher ? searcher(trimmed)
                                               : DatabaseHelper::instance().familyTree().getFamilyPeople(trimmed);
    QList<FamilyPerson> kept;
    for (const FamilyPerson &person : found) {
        // With an exclusion set, a person without an id is left out too, since it cannot be told
        // apart from the excluded one.
        if (excluded && (!person.id || *person.id == *excluded))
            continue;
        kept.append(person);
        // Counted after the exclusion, so the excluded person takes no place in the limit.
        if (kept.size() == limit)
            break;
    }
    return kept;
}

void FamilyPersonSearch::search(const QString &text)
{
    // Raised even for a text too short to search, so a search still running cannot refill the
    // emptied list.
    const int generation = ++m_generation;
    m_text = text;
    if (text.trimmed().isEmpty() || text.trimmed().size() < m_minimum) {
        m_results.clear();
        m_searching = false;
        emit changed();
        return;
    }
    m_searching = true;
    emit changed();
    // The worker gets copies of the settings and calls a static function, so it reads no member
    // while this thread changes them.
    async::run(
        this,
        [text, excluded = m_excluded, searcher = m_searcher, minimum = m_minimum, limit = m_limit] {
            return matches(text, excluded, searcher, minimum, limit);
        },
        [this, generation](QList<FamilyPerson> found) {
            // If "an" is search 1 and "ann" search 2, a late result of 1 is dropped and the list
            // stays in its searching state until 2 arrives.
            if (generation != m_generation)
                return;
            m_results = std::move(found);
            m_searching = false;
            emit changed();
        },
        [](std::exception_ptr error) {
            // The chooser keeps its progress indicator until the next change of the field.
            try {
                std::rethrow_exception(error);
            } catch (const std::exception &e) {
                diagnostics::print(QStringLiteral("FAMILY TREE: "),
                                   QStringLiteral("person search failed: %1").arg(QString::fromUtf8(e.what())));
            } catch (...) {
            }
        });
}

void FamilyPersonSearch::searchNow(const QString &text)
{
    // Overtakes background searches still running, so they cannot replace the results set below.
    ++m_generation;
    m_text = text;
    m_results = matches(text, m_excluded, m_searcher, m_minimum, m_limit);
    m_searching = false;
    emit changed();
}
