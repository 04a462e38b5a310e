/*
 * Holds the choices behind two book page setup forms, the family group sheet and the ancestry fan
 * chart, and loads the data their previews show. Both state classes follow one path: a choice
 * updates the members, emits changed(), and calls refresh(), which starts a background read and
 * emits changed() again once the answer is stored. A counter raised on each refresh lets the
 * callback drop answers that a later choice has overtaken. start() triggers the first read, since
 * the constructors only pick the initial person and fall back to a database reader when none is
 * passed in. result() can be called at any time and reflects the current choices.
 */
#include "screens/books/book_person_page_setup_state.h"

#include "book_pages/book_profile_page.h"
#include "core/async.h"
#include "core/diagnostics.h"
#include "database/database_helper.h"

#include <exception>

namespace books {

namespace {

// Returns a pointer into the given list, or null when no entry matches. It stays valid only while
// that list is unchanged, so callers copy the person before a refresh can replace the list. A
// person without an id never matches.
const FamilyPerson *personWithId(const QList<FamilyPerson> &people, qint64 id)
{
    for (const FamilyPerson &person : people)
        if (person.id == id)
            return &person;
    return nullptr;
}

} // namespace

// ---------------------------------------------------------------- family group sheet

FamilyGroupSheetSetupState::FamilyGroupSheetSetupState(QList<FamilyPerson> people,
                                                       std::optional<qint64> initialPersonId,
                                                       std::optional<qint64> initialSpousePersonId, Reader reader,
                                                       QObject *parent)
    : QObject(parent), m_people(std::move(people)), m_reader(std::move(reader)),
      m_initialSpousePersonId(initialSpousePersonId)
{
    if (!m_reader)
        m_reader = [](const FamilyPerson &primary, const family_group_sheet::SpouseChoice &choice) {
            return family_group_sheet::readForSetup(DatabaseHelper::instance(), primary, choice);
        };
    m_primary = book_profile_page::initialPerson(m_people, initialPersonId);
}

void FamilyGroupSheetSetupState::start()
{
    // The initial spouse is passed only for this first read; later refreshes pass none, so it
    // cannot override a choice made since.
    refresh(m_initialSpousePersonId);
}

void FamilyGroupSheetSetupState::choosePrimary(qint64 personId)
{
    const FamilyPerson *person = personWithId(m_people, personId);
    if (!person)
        return;
    m_primary = *person;
    // The old spouse belongs to the previous person. Clearing the "no spouse" flag as well leaves
    // the reader free to propose a spouse for the new one.
    m_spouse.reset();
    m_noSpouseChosen = false;
    emit changed();
    refresh(std::nullopt);
}

void FamilyGroupSheetSetupState::chooseSpouse(std::optional<qint64> spouseId)
{
    // Looked up among the spouses delivered by the last read, not among all people. An id not
    // found there ends up the same as "No spouse".
    m_spouse.reset();
    if (spouseId)
        if (const FamilyPerson *spouse = personWithId(m_spouses, *spouseId))
            m_spouse = *spouse;
    // "No spouse" is a choice of its own: the refresh must not propose the first spouse again.
    m_noSpouseChosen = !m_spouse.has_value();
    emit changed();
    refresh(std::nullopt);
}

void FamilyGroupSheetSetupState::refresh(std::optional<qint64> initialSpousePersonId)
{
    if (!m_primary.id)
        return;
    // Each read remembers its own number. If the counter goes from 5 to 6 while read 5 is running,
    // answer 5 is dropped on arrival and the loading flag stays set until read 6 answers.
    const int generation = ++m_generation;
    m_loading = true;
    emit changed();
    family_group_sheet::SpouseChoice choice;
    if (m_spouse)
        choice.current = m_spouse->id;
    choice.initial = initialSpousePersonId;
    choice.noSpouseChosen = m_noSpouseChosen;
    // The work captures copies of the reader, person and choice, so later changes to the members
    // cannot affect a read in progress.
    async::run(
        this, [reader = m_reader, primary = m_primary, choice] { return reader(primary, choice); },
        [this, generation](family_group_sheet::SheetRead read) {
            if (generation != m_generation)
                return; // overtaken by a newer choice
            m_spouses = std::move(read.spouses);
            // Copied before the next line moves read.data away. The reader's answer decides the
            // spouse, so one it proposed becomes the current choice.
            m_spouse = read.data.spouse;
            m_data = std::move(read.data);
            m_loading = false;
            emit changed();
        },
        [](std::exception_ptr error) {
            try {
                std::rethrow_exception(error);
            } catch (const std::exception &e) {
                diagnostics::print(QStringLiteral("VEYRA BOOK"), QStringLiteral("family group sheet read failed: %1")
                                                                     .arg(QString::fromUtf8(e.what())));
            } catch (...) {
            }
        });
}

FamilyGroupSheetResult FamilyGroupSheetSetupState::result() const
{
    FamilyGroupSheetResult result;
    // Gives 0 as the person id when no person is selected.
    result.personId = m_primary.id.value_or(0);
    if (m_spouse)
        result.spousePersonId = m_spouse->id;
    return result;
}

QString FamilyGroupSheetSetupState::countLine() const
{
    // Empty until a first read has delivered a sheet.
    return m_data ? family_group_sheet::childCountLine(int(m_data->children.size())) : QString();
}

// ---------------------------------------------------------------- ancestry fan chart

FanChartSetupState::FanChartSetupState(QList<FamilyPerson> people, std::optional<qint64> initialPersonId,
                                       std::optional<int> initialGenerations, Reader reader, QObject *parent)
    : QObject(parent), m_people(std::move(people)), m_reader(std::move(reader))
{
    if (!m_reader)
        m_reader = [](qint64 startPersonId, int generations) {
            return ancestry_fan::readAncestors(DatabaseHelper::instance(), startPersonId, generations);
        };
    m_root = book_profile_page::initialPerson(m_people, initialPersonId);
    // A new chart starts with four generations.
    m_generations = initialGenerations.value_or(4);
}

void FanChartSetupState::start()
{
    refresh();
}

void FanChartSetupState::chooseRoot(qint64 personId)
{
    const FamilyPerson *person = personWithId(m_people, personId);
    if (!person)
        return;
    m_root = *person;
    emit changed();
    refresh();
}

void FanChartSetupState::chooseGenerations(int generations)
{
    m_generations = generations;
    emit changed();
    refresh();
}

void FanChartSetupState::refresh()
{
    if (!m_root.id)
        return;
    // m_generation numbers the reads, while m_generations is the depth of the chart; only the
    // former decides whether an answer is still current.
    const int generation = ++m_generation;
    m_loading = true;
    emit changed();
    async::run(
        this, [reader = m_reader, id = *m_root.id, generations = m_generations] { return reader(id, generations); },
        [this, generation](QList<FanAncestorNode> ancestors) {
            if (generation != m_generation)
                return; // overtaken by a newer choice
            m_ancestors = std::move(ancestors);
            m_loading = false;
            emit changed();
        },
        [](std::exception_ptr error) {
            try {
                std::rethrow_exception(error);
            } catch (const std::exception &e) {
                diagnostics::print(QStringLiteral("VEYRA BOOK"),
                                   QStringLiteral("fan chart read failed: %1").arg(QString::fromUtf8(e.what())));
            } catch (...) {
            }
        });
}

FanChartPageResult FanChartSetupState::result() const
{
    return {m_root.id.value_or(0), m_generations};
}

QString FanChartSetupState::knownPeopleLine() const
{
    // Counts the ancestors from the last accepted read, so during a reload it still describes the
    // previous chart.
    return ancestry_fan::knownPeopleLine(int(m_ancestors.size()));
}

} // namespace books
