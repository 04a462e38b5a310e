/*
 * Keeps the data behind the family tree page: the loaded directory, the search matches, filters
 * and sort, branch sets, frequently viewed people and hints. Slow work goes through async::run,
 * whose work function uses captured copies, while the completion function changes the members and
 * emits changed(). A load replaces the directory, index and search keys together, then
 * applySearch() derives the matches, and visiblePositions() derives the rows on demand. Matches
 * and rows are positions in the directory's people list, so they hold only for the directory they
 * were computed from. Other pages are reached through opener functions, and an opener that is not
 * set yields a message instead.
 */
#include "screens/family_tree/family_tree_state.h"

#include "catalog_edits/family_edits.h"
#include "core/async.h"
#include "core/clock.h"
#include "core/diagnostics.h"
#include "core/errors.h"
#include "database/database_copy_store.h"
#include "database/database_helper.h"
#include "database/family_merge_store.h"
#include "database/family_tree_store.h"
#include "database/photo_person_name_store.h"
#include "screens/family_tree/family_tree_branches.h"

#include <QFileInfo>

namespace {

// Writes to the diagnostics output only, so the user sees nothing of these failures. A failed
// directory load, for example, reads "FAMILY TREE: directory load failed: " followed by the error
// text.
void report(const QString &what, const std::exception_ptr &error)
{
    diagnostics::print(QStringLiteral("FAMILY TREE: "),
                       QStringLiteral("%1 failed: %2").arg(what, FamilyTreeState::messageErrorText(error)));
}

} // namespace

FamilyTreeState::FamilyTreeState(std::optional<qint64> initialPersonId, std::optional<QString> initialSearchText,
                                 QObject *parent)
    : QObject(parent), m_gedcomExport(new FamilyTreeGedcomExport(this)), m_initialPersonId(initialPersonId),
      m_initialSearchText(initialSearchText.value_or(QString()))
{
    // The export's messages leave through this object's own signal, so a listener needs just one
    // connection for both.
    connect(m_gedcomExport, &FamilyTreeGedcomExport::message, this, &FamilyTreeState::message);
    m_searchDebounce.setSingleShot(true);
    m_searchDebounce.setInterval(kSearchDebounceMilliseconds);
    // Single shot with start() on each catalog change means a burst of changes ends in one reload,
    // once the changes have paused for the interval.
    m_changeReload.setSingleShot(true);
    m_changeReload.setInterval(kSearchDebounceMilliseconds);
    connect(&m_changeReload, &QTimer::timeout, this, &FamilyTreeState::load);
    connect(&m_searchDebounce, &QTimer::timeout, this, [this] {
        // clearSearch() raises m_searchGeneration without touching m_debouncedGeneration, so a
        // timeout belonging to text typed before the clearing no longer matches and is ignored.
        if (m_searchGeneration == m_debouncedGeneration)
            applySearch();
    });
}

// Rethrows the error to learn its type, because an exception_ptr can't be inspected directly. A
// StateError gets the "Bad state: " prefix; every other error, and a null pointer, falls through
// to the plain text at the end. The null test matters, since rethrowing a null exception_ptr is
// undefined.
QString FamilyTreeState::messageErrorText(const std::exception_ptr &error)
{
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const StateError &e) {
        return QStringLiteral("Bad state: ") + errorText(e);
    } catch (...) {
    }
    return errorText(error);
}

// The page name starts the sentence, so callers pass it capitalised: "The fan chart" gives "The
// fan chart is not built yet."
QString FamilyTreeState::notBuiltMessage(const QString &page)
{
    return QStringLiteral("%1 is not built yet.").arg(page);
}

void FamilyTreeState::say(const QString &text, int milliseconds)
{
    emit message(text, milliseconds);
}

// ---------------------------------------------------------------- start-up and loading

void FamilyTreeState::initialize()
{
    struct Stored {
        std::optional<QString> frequent;
        std::optional<QString> dismissed;
    };
    // Stored settings are read before the first load, so the frequently viewed people and
    // dismissed hints are in place when the directory arrives. The load still starts if this step
    // fails as a whole.
    async::run(
        this,
        [] {
            Stored stored;
            DatabaseHelper &db = DatabaseHelper::instance();
            // Each setting has its own try block, so a failure to read one leaves it unset and
            // still lets the other be read.
            try {
                stored.frequent = db.getSetting(QLatin1String(FamilyFrequentPeople::kSettingKey));
            } catch (const std::exception &) {
            }
            try {
                stored.dismissed = db.getSetting(QLatin1String(family_tree_hints::kDismissedSettingKey));
            } catch (const std::exception &) {
            }
            return stored;
        },
        [this](Stored stored) {
            if (stored.frequent)
                m_frequent.readSetting(*stored.frequent);
            // Two levels of absence: the setting may not be stored, or its text may yield no keys.
            // In both cases the present set of dismissed keys stays as it is.
            if (stored.dismissed)
                if (auto keys = family_tree_hints::dismissedFromSetting(*stored.dismissed))
                    m_dismissedHintKeys = std::move(*keys);
            emit changed();
            load();
        },
        [this](std::exception_ptr) { load(); });
}

void FamilyTreeState::catalogChanged()
{
    // Calling start() on a running timer restarts it, so each further change pushes the reload
    // back by a full interval.
    m_changeReload.start();
}

void FamilyTreeState::load()
{
    startLoad();
}

// Reads the directory and builds its index and search keys in the work function, then installs all
// three at once. The optional then callback runs after a successful read, even when a newer load
// has overtaken this one, so a caller waiting on it is not forgotten.
void FamilyTreeState::startLoad(std::function<void()> then)
{
    // Each load takes the next number and its result is used only if that is still the latest. If
    // loads 4 and 5 overlap and 4 finishes last, its older data is dropped instead of overwriting
    // that of 5.
    const int generation = ++m_loadGeneration;
    struct Loaded {
        FamilyTreeDirectory directory;
        family_tree_people::PeopleIndex index;
        std::shared_ptr<const family_tree_people::SearchKeys> keys;
    };
    // The whole tree: the search text picks its persons from it on the UI thread.
    async::run(
        this,
        [exists = m_exists] {
            Loaded loaded{family_tree_directory::load(DatabaseHelper::instance(), QString(), exists), {}, {}};
            const FamilyTreeDirectory &d = loaded.directory;
            // The two null entries are the paternal and maternal sets, which a load does not read.
            // visiblePositions() supplies them later through contentMaps().
            loaded.index = family_tree_people::PeopleIndex(d.people, {&d.contentTypesByPerson, &d.contentCountsByPerson,
                                                                      nullptr, nullptr});
            loaded.keys = std::make_shared<const family_tree_people::SearchKeys>(d.people);
            return loaded;
        },
        [this, generation, then = std::move(then)](Loaded loaded) {
            if (generation == m_loadGeneration) {
                m_directory = std::move(loaded.directory);
                m_index = std::move(loaded.index);
                m_keys = std::move(loaded.keys);
                // The trail holds state from matching against the previous keys, so it must be
                // cleared before applySearch() matches against the new ones.
                m_trail.reset();
                m_loading = false;
                applySearch();
            }
            if (then)
                then();
        },
        [this, generation](std::exception_ptr error) {
            // The person and count reads are not guarded: the list keeps its progress.
            if (generation == m_loadGeneration)
                report(QStringLiteral("directory load"), error);
        });
}

// Turns the search text into positions in the directory. An unset m_matches means no search, so
// everybody is shown, while a set but empty one means that nobody matched; the two must not be
// confused. Text of spaces alone counts as no search.
void FamilyTreeState::applySearch()
{
    if (!m_keys)
        return; // the first load applies the text when it comes in
    if (m_searchText.trimmed().isEmpty()) {
        m_matches.reset();
    } else {
        const std::vector<int> &matches = m_trail.matches(*m_keys, m_searchText);
        // The vector is copied only when the result differs from the one already held.
        if (!m_matches || *m_matches != matches)
            m_matches = matches;
    }
    // Dropped even if the positions are unchanged, because after a load the same positions can
    // refer to different person records.
    m_matchedPeople.reset();
    visibleChanged();
    ++m_loadCount;
    emit changed();
}

// Returns the searched persons, without the filters or sort. The matched list is built on first
// use and kept until applySearch() drops it, so the returned reference should not be held across a
// search or a load.
const QList<FamilyPerson> &FamilyTreeState::people() const
{
    if (!m_matches)
        return m_directory.people;
    if (!m_matchedPeople) {
        QList<FamilyPerson> matched;
        matched.reserve(qsizetype(m_matches->size()));
        for (const int i : *m_matches)
            matched.append(m_directory.people.at(i));
        m_matchedPeople = std::move(matched);
    }
    return *m_matchedPeople;
}

// During a search, only matched persons with at least one counted view are collected before
// ranking, which spares copying the whole matched list through people().
QList<FamilyPerson> FamilyTreeState::frequentlyViewedPeople() const
{
    if (!m_matches)
        return m_frequent.top(m_directory.people);
    QList<FamilyPerson> viewed;
    for (const int i : *m_matches) {
        const FamilyPerson &person = m_directory.people.at(i);
        if (person.id && m_frequent.count(*person.id) > 0)
            viewed.append(person);
    }
    return m_frequent.top(viewed);
}

family_tree_people::ContentMaps FamilyTreeState::contentMaps() const
{
    // These are pointers to members, not copies, so the maps stay current but must not be used
    // after this object is gone.
    return {&m_directory.contentTypesByPerson, &m_directory.contentCountsByPerson, &m_paternalIds, &m_maternalIds};
}

// The result is an empty string both for a person without an id and for one with no entry in the
// map.
QString FamilyTreeState::fallbackPhoto(const FamilyPerson &person) const
{
    return person.id ? m_directory.fallbackPhotoByPerson.value(*person.id) : QString();
}

void FamilyTreeState::openInitialPerson()
{
    if (m_initialPersonHandled)
        return;
    // Set before the id is checked, so whatever the outcome, later calls do nothing and the person
    // is not opened a second time.
    m_initialPersonHandled = true;
    if (!m_initialPersonId)
        return;
    const qint64 wanted = *m_initialPersonId;
    const QString text = m_initialSearchText;
    // Looks the person up in the database with the initial search text, independently of the
    // loaded directory. An id outside that search result leads to the "could not be opened"
    // message.
    async::run(
        this, [text] { return DatabaseHelper::instance().familyTree().getFamilyPeople(text); },
        [this, wanted](QList<FamilyPerson> found) {
            for (const FamilyPerson &person : found) {
                if (person.id == wanted) {
                    openPerson(person);
                    return;
                }
            }
            say(QStringLiteral("The selected Family Tree person could not be opened."), 4000);
        },
        [this](std::exception_ptr error) {
            say(QStringLiteral("Could not open Family Tree person: %1").arg(messageErrorText(error)));
        });
}

// ---------------------------------------------------------------- search

void FamilyTreeState::setSearchText(const QString &text)
{
    m_searchDebounce.stop();
    m_searchText = text;
    // Both counters become equal here, which marks this text as the one the timer may apply.
    // Typing "a" and then "an" within the interval gives generations 1 and 2 from a fresh state,
    // and a single search, for "an".
    m_debouncedGeneration = ++m_searchGeneration;
    // Listeners learn of the new text immediately, while the list still shows the matches of the
    // earlier text.
    emit changed();
    m_searchDebounce.start();
}

// Unlike typing, clearing takes effect without the delay. The timer is stopped and the generation
// raised first, so no pending search can follow.
void FamilyTreeState::clearSearch()
{
    m_searchDebounce.stop();
    ++m_searchGeneration;
    m_searchText.clear();
    emit changed();
    applySearch();
}

void FamilyTreeState::setSearchFocus(bool focused)
{
    if (m_searchHasFocus == focused)
        return;
    m_searchHasFocus = focused;
    emit changed();
}

// ---------------------------------------------------------------- sort, filters, branches

void FamilyTreeState::setPeopleSort(const QString &key)
{
    if (key == m_peopleSort)
        return;
    m_peopleSort = key;
    visibleChanged();
    emit changed();
}

void FamilyTreeState::setActiveFilters(const QSet<QString> &filters)
{
    m_activeFilters = filters;
    visibleChanged();
    emit changed();
}

void FamilyTreeState::removeFilter(const QString &key)
{
    // remove() is true only if the key was present, so removing an inactive filter causes no
    // recomputation and no signal.
    if (m_activeFilters.remove(key)) {
        visibleChanged();
        emit changed();
    }
}

// Gives the active filters a stable order, since a QSet has none: known keys follow
// filterOptions(), and the rest come after them alphabetically. With options a, b, c and active
// keys z, c, y, a, the result is a, c, y, z.
QStringList FamilyTreeState::activeFilterKeys() const
{
    QStringList keys;
    for (const auto &option : family_tree_people::filterOptions())
        if (m_activeFilters.contains(option.key))
            keys.append(option.key);
    QStringList others;
    for (const QString &key : m_activeFilters)
        if (!keys.contains(key))
            others.append(key);
    others.sort();
    return keys + others;
}

// Computes the filtered and sorted rows only when marked stale, so repeated calls are cheap. Code
// that changes the matches, filters, sort or branch sets must call visibleChanged(), or the old
// rows are returned. The reference shows new contents after the next recomputation.
const std::vector<int> &FamilyTreeState::visiblePositions() const
{
    if (m_visibleStale) {
        // A null pointer stands for no search and lets the whole directory through; a pointer to
        // an empty vector yields no rows.
        m_visible = m_index.visiblePositions(m_matches ? &*m_matches : nullptr, m_activeFilters, m_peopleSort,
                                             contentMaps());
        m_visibleStale = false;
        // Rises once per recomputation, so an unchanged number means the rows are the same as
        // before.
        ++m_visibleGeneration;
    }
    return m_visible;
}

QList<FamilyPerson> FamilyTreeState::visiblePeople() const
{
    QList<FamilyPerson> visible;
    visible.reserve(qsizetype(visiblePositions().size()));
    for (const int i : visiblePositions())
        visible.append(m_directory.people.at(i));
    return visible;
}

// Computes the paternal and maternal sets around the anchor person. The anchor and both sets are
// replaced together on success, so they always belong to each other.
void FamilyTreeState::buildFamilyBranches(qint64 anchorId)
{
    m_loading = true;
    emit changed();
    // A copy is taken because the work function must not read the members. It covers the persons
    // matching the current search, not necessarily the whole directory.
    const QList<FamilyPerson> loaded = people();
    async::run(
        this,
        [anchorId, loaded] {
            const auto parents = family_tree_branches::parentsByChild(
                DatabaseHelper::instance().familyTree().getAllParentChildPairs());
            return family_tree_branches::build(anchorId, parents, loaded);
        },
        [this, anchorId](family_tree_branches::Branches branches) {
            m_branchAnchorId = anchorId;
            m_paternalIds = std::move(branches.paternal);
            m_maternalIds = std::move(branches.maternal);
            m_loading = false;
            visibleChanged();
            emit changed();
        },
        // Not caught by the page: the list keeps its progress indicator.
        [](std::exception_ptr error) { report(QStringLiteral("branch computation"), error); });
}

// ---------------------------------------------------------------- opening and adding

void FamilyTreeState::saveFrequentPeople(std::function<void()> then, std::function<void(std::exception_ptr)> failed)
{
    // The text is fixed at the time of the call, so views counted while the store is running are
    // not part of it.
    const QString text = m_frequent.toSetting();
    async::run(
        this, [text] { catalog_edits::storeFamilyFrequentPeople(DatabaseHelper::instance(), text); },
        [then = std::move(then)] {
            if (then)
                then();
        },
        [failed = std::move(failed)](std::exception_ptr error) {
            // A failure handler takes the place of the diagnostics entry; without one the error is
            // reported here.
            if (failed)
                failed(error);
            else
                report(QStringLiteral("storing the frequently viewed people"), error);
        });
}

// Counts the view, stores the counts and only then opens the person page. A person without an id
// can't be counted, so the page opens directly.
void FamilyTreeState::openPerson(const FamilyPerson &person)
{
    const auto openHub = [this, person] {
        if (!m_openers.personHub) {
            say(notBuiltMessage(QStringLiteral("The person page")));
            return;
        }
        // The page may close after this object is destroyed, so the callback holds a QPointer,
        // which turns null, and not a bare pointer.
        m_openers.personHub(person, [guard = QPointer<FamilyTreeState>(this)] {
            if (guard)
                guard->load();
        });
    };
    if (!person.id) {
        openHub();
        return;
    }
    m_frequent.countView(*person.id, Clock::localDateTime());
    emit changed();
    saveFrequentPeople(openHub);
}

void FamilyTreeState::addPerson()
{
    if (!m_openers.addPerson) {
        say(notBuiltMessage(QStringLiteral("The person editor")));
        return;
    }
    m_openers.addPerson([guard = QPointer<FamilyTreeState>(this)](std::optional<qint64> newId) {
        // Reloads only when the editor hands back a new id; closing it without one leaves the
        // directory alone.
        if (guard && newId)
            guard->load();
    });
}

// Shared path for pages that need just a closing callback: shows the message if the opener is
// empty, otherwise opens the page and reloads once it closes.
void FamilyTreeState::reloadAfter(const std::function<void(std::function<void()>)> &opener, const QString &page)
{
    if (!opener) {
        say(notBuiltMessage(page));
        return;
    }
    opener([guard = QPointer<FamilyTreeState>(this)] {
        if (guard)
            guard->load();
    });
}

// Goes to the visual tree rather than the person page, and does not raise the person's view count.
void FamilyTreeState::openFrequentPerson(const FamilyPerson &person)
{
    setSearchFocus(false);
    openVisualTree(person);
}

void FamilyTreeState::openVisualTree(const FamilyPerson &person)
{
    // The opener is wrapped only if it is set. A lambda around an empty opener would itself count
    // as set, get past the test in reloadAfter() and throw when called.
    reloadAfter(m_openers.visualTree ? std::function<void(std::function<void()>)>(
                    [this, person](std::function<void()> closed) { m_openers.visualTree(person, std::move(closed)); })
                                     : nullptr,
                QStringLiteral("The visual family tree"));
}

void FamilyTreeState::openRelationships()
{
    reloadAfter(m_openers.relationshipFinder, QStringLiteral("The relationship finder"));
}

void FamilyTreeState::openFanChart(const FamilyPerson &person)
{
    reloadAfter(m_openers.fanChart ? std::function<void(std::function<void()>)>(
                    [this, person](std::function<void()> closed) { m_openers.fanChart(person, std::move(closed)); })
                                   : nullptr,
                QStringLiteral("The fan chart"));
}

void FamilyTreeState::importGedcom()
{
    if (!m_openers.gedcomImport) {
        say(notBuiltMessage(QStringLiteral("GEDCOM import")));
        return;
    }
    m_openers.gedcomImport([guard = QPointer<FamilyTreeState>(this)](bool imported) {
        if (guard && imported)
            guard->load();
    });
}

void FamilyTreeState::exportGedcom()
{
    m_gedcomExport->start();
}

// ---------------------------------------------------------------- Veyra Hints

std::optional<int> FamilyTreeState::hintBadge() const
{
    // No value both before the hints are loaded and when there are none, so a badge never has to
    // show 0.
    if (!m_hintsLoaded || m_hints.isEmpty())
        return std::nullopt;
    return int(m_hints.size());
}

// Loads the hints at most once at a time. The first caller starts the work, callers arriving
// meanwhile are queued, and after a success done runs immediately. Waiters also run after a
// failure, so done must not assume that hints exist.
void FamilyTreeState::ensureHintsLoaded(std::function<void()> done)
{
    if (m_hintsLoaded) {
        if (done)
            done();
        return;
    }
    if (done)
        m_hintWaiters.append(std::move(done));
    if (m_hintsLoading)
        return;
    m_hintsLoading = true;
    emit changed();
    const QList<FamilyPerson> people = this->people();
    const QSet<QString> dismissed = m_dismissedHintKeys;
    const auto finish = [this] {
        // The queue is emptied before the waiters run, so one that calls ensureHintsLoaded() again
        // joins a fresh list instead of altering the one being looped over.
        const auto waiters = std::exchange(m_hintWaiters, {});
        for (const auto &waiter : waiters)
            waiter();
    };
    async::run(
        this, [people, dismissed] { return family_tree_hints::build(DatabaseHelper::instance(), people, dismissed); },
        [this, finish](QList<FamilyTreeHint> hints) {
            m_hints = std::move(hints);
            m_hintsLoaded = true;
            m_hintsLoading = false;
            emit changed();
            finish();
        },
        [this, finish](std::exception_ptr error) {
            report(QStringLiteral("Veyra Hints"), error);
            // m_hintsLoaded stays false, so the next call tries again. The loading flag must be
            // cleared before finish(), or a waiter asking again would be queued with no work under
            // way.
            m_hintsLoading = false;
            emit changed();
            finish();
        });
}

void FamilyTreeState::saveDismissedHints(std::function<void()> then, std::function<void(std::exception_ptr)> failed)
{
    const QString text = family_tree_hints::dismissedToSetting(m_dismissedHintKeys);
    async::run(
        this, [text] { catalog_edits::storeDismissedFamilyHints(DatabaseHelper::instance(), text); }, std::move(then),
        std::move(failed));
}

void FamilyTreeState::linkHintToPerson(const FamilyTreeHint &hint, const FamilyPerson &person,
                                       std::function<void(bool)> done)
{
    if (!person.id) {
        if (done)
            done(true);
        return;
    }
    const qint64 personId = *person.id;
    const QString name = hint.identityName;
    // Dismissed keys are trimmed and lower case, as in dismissHint(): " AbC " becomes "abc". Both
    // places must form the key alike or the removal would miss it.
    const QString key = name.trimmed().toLower();
    // The alias and the dismissed hints without the name are stored together.
    QSet<QString> dismissed = m_dismissedHintKeys;
    // Works on a copy, so a failed store leaves the dismissed keys in memory untouched; the member
    // is changed only after success.
    dismissed.remove(key);
    const QString setting = family_tree_hints::dismissedToSetting(dismissed);
    async::run(
        this,
        [name, personId, setting] {
            catalog_edits::linkFamilyHint(DatabaseHelper::instance(), name, personId, setting);
        },
        [this, name, key, person, done] {
            m_dismissedHintKeys.remove(key);
            family_tree_hints::removeHintsNamed(m_hints, name);
            emit changed();
            say(QStringLiteral("%1 is now linked to %2.").arg(name, person.displayName()));
            if (done)
                done(true);
        },
        [done](std::exception_ptr error) {
            report(QStringLiteral("linking a hint"), error);
            if (done)
                done(false);
        });
}

void FamilyTreeState::dismissHint(const FamilyTreeHint &hint, std::function<void(bool)> done)
{
    const QString name = hint.identityName;
    // Inserted before the store because saveDismissedHints() writes the member set as it stands.
    // The hint itself leaves the list only once the store has succeeded.
    m_dismissedHintKeys.insert(name.trimmed().toLower());
    saveDismissedHints(
        [this, name, done] {
            family_tree_hints::removeHintsNamed(m_hints, name);
            emit changed();
            if (done)
                done(true);
        },
        [done](std::exception_ptr error) {
            report(QStringLiteral("storing the dismissed hints"), error);
            if (done)
                done(false);
        });
}

// ---------------------------------------------------------------- merging

void FamilyTreeState::mergePeople(const FamilyPerson &duplicate, const FamilyPerson &keeper,
                                  std::function<void(bool)> done)
{
    // Both ids are needed to merge; without them the caller gets false and no message is shown.
    if (!duplicate.id || !keeper.id) {
        if (done)
            done(false);
        return;
    }
    const qint64 duplicateId = *duplicate.id;
    const qint64 keeperId = *keeper.id;
    const auto failed = [this, done](std::exception_ptr error) {
        say(QStringLiteral("Could not merge people: %1").arg(messageErrorText(error)));
        if (done)
            done(false);
    };
    const QString success = QStringLiteral("%1 was merged into %2.").arg(duplicate.displayName(), keeper.displayName());
    // The merge and the frequently viewed people without the duplicate are stored together.
    FamilyFrequentPeople frequent = m_frequent;
    // The duplicate is removed from a copy to form the stored text. The live object follows only
    // after success, so a failed merge keeps its view counts.
    frequent.remove(duplicateId);
    const QString frequentSetting = frequent.toSetting();
    async::run(
        this,
        [duplicateId, keeperId, frequentSetting] {
            catalog_edits::mergeFamilyPeople(DatabaseHelper::instance(), duplicateId, keeperId, frequentSetting);
        },
        [this, duplicateId, done, success] {
            m_frequent.remove(duplicateId);
            emit changed();
            // The success message and done(true) wait for the reload, so the caller then finds a
            // directory read after the merge.
            startLoad([this, done, success] {
                say(success);
                if (done)
                    done(true);
            });
        },
        failed);
}

// ---------------------------------------------------------------- tree health

void FamilyTreeState::createVerifiedBackup(std::function<void(const VerifiedFamilyBackup &)> done,
                                           std::function<void(const QString &)> failed)
{
    // Both callbacks are called without a test, here and in the two methods below, so callers must
    // pass real functions. The failure callback receives finished text ready to show.
    async::run(
        this, [] { return DatabaseHelper::instance().copies().createVerifiedFamilyBackup(); },
        [done = std::move(done)](VerifiedFamilyBackup backup) { done(backup); },
        [failed = std::move(failed)](std::exception_ptr error) {
            failed(QStringLiteral("Backup failed: %1").arg(messageErrorText(error)));
        });
}

void FamilyTreeState::inspectBackups(std::function<void(const QList<DatabaseBackupEntry> &)> done,
                                     std::function<void(const QString &)> failed)
{
    async::run(
        this, [] { return DatabaseHelper::instance().copies().inspectDatabaseBackups(); },
        [done = std::move(done)](QList<DatabaseBackupEntry> entries) { done(entries); },
        [failed = std::move(failed)](std::exception_ptr error) {
            failed(QStringLiteral("Backup inspection failed: %1").arg(messageErrorText(error)));
        });
}

void FamilyTreeState::loadDiagnostics(std::function<void(const FamilyDiagnostics &)> done,
                                      std::function<void(const QString &)> failed)
{
    // Only reads and passes the result on; nothing is kept in this object, so each call asks the
    // database afresh.
    async::run(
        this, [] { return DatabaseHelper::instance().familyMerge().getFamilyDiagnostics(); },
        [done = std::move(done)](FamilyDiagnostics diagnostics) { done(diagnostics); },
        [failed = std::move(failed)](std::exception_ptr error) {
            failed(QStringLiteral("Diagnostics failed: %1").arg(messageErrorText(error)));
        });
}
