/*
 * Exercises the logic behind the family tree screen without any window: directory load, search,
 * sorting, filters, branches, view counts, hints, merging, backups and GEDCOM export. Tests that
 * need a catalog write rows through db() and the fixture helpers, then build a FamilyTreeState
 * with startedState(), whose lists reflect its latest accepted load. Others call the free
 * functions directly on people made by named(). State work finishes later than the call that
 * starts it, so a test runs settleAll() or a QTRY wait before reading a result, and creates its
 * signal spies before the action they watch. Each test has its own TestHome, so rows and settings
 * must be set up again every time.
 */
#include "core/clock.h"
#include "database/database_copy_store.h"
#include "database/family_merge_store.h"
#include "family_tree_fixture.h"
#include "screens/family_tree/family_person_search.h"
#include "screens/family_tree/family_tree_branches.h"
#include "screens/family_tree/family_tree_health.h"
#include "screens/family_tree/family_tree_hints.h"
#include "screens/family_tree/family_tree_people_view.h"
#include "screens/family_tree/family_tree_state.h"
#include "support/test_home.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <atomic>
#include <chrono>
#include <thread>

using namespace family_tree_fixture;
namespace people = family_tree_people;

namespace {

// Builds a person in memory only; no catalog row is written. The last name comes before the middle
// name in the arguments, so named(1, "Tamsin", "Quell", "Bryony") is Tamsin Bryony Quell.
FamilyPerson named(qint64 id, const QString &first, const QString &last, const QString &middle = {},
                   const QString &sex = {})
{
    FamilyPerson p;
    p.id = id;
    p.firstName = first;
    p.middleName = middle;
    p.lastName = last;
    p.sex = sex;
    return p;
}

// Reduces a list to its display names in list order, so comparing two results checks who is in
// them and how they are sorted. Two people with the same display name cannot be told apart this
// way.
QStringList namesOf(const QList<FamilyPerson> &list)
{
    QStringList names;
    for (const FamilyPerson &p : list)
        names.append(p.displayName());
    return names;
}

// A state started over the test catalog, with its first load finished.
std::unique_ptr<FamilyTreeState> startedState(std::optional<qint64> initialId = std::nullopt,
                                              std::optional<QString> initialText = std::nullopt)
{
    auto state = std::make_unique<FamilyTreeState>(initialId, initialText);
    // Set before initialize(), because the first load already asks this function whether photo
    // paths exist.
    state->setFileExistsForTesting([](const QString &path) { return QFileInfo::exists(path); });
    state->initialize();
    settleAll();
    return state;
}

} // namespace

// Qt Test runs each private slot as a test, with init() before and cleanup() after it. A slot
// whose name ends in _data supplies rows for the test of the same name, and init() and cleanup()
// then run around each row.
class TestFamilyTreeState : public QObject {
    Q_OBJECT

private:
    // Held by pointer so that init() can make a new home for each test and cleanup() can destroy
    // it at a fixed point.
    std::unique_ptr<TestHome> m_home;

private slots:
    void init() { m_home = std::make_unique<TestHome>(); }
    void cleanup()
    {
        // The order matters: pending work ends while the home still exists, then the clock
        // override goes, then the home. Qt Test calls cleanup() after a failed check too, so a
        // fixed time cannot leak into the next test.
        settleAll();
        Clock::setForTesting({});
        m_home.reset();
    }

    // ---- directory load

    void photoSetCountsEachPhotoOnceAndAliasesWin()
    {
        const qint64 ada = person(QStringLiteral("Ada"), QStringLiteral("Quell"));
        const qint64 bea = person(QStringLiteral("Bea"), QStringLiteral("Quell"));
        // One path exists on disk and the other does not. Both count as photos, but only an
        // existing one can become a thumbnail.
        const QString shared = m_home->writeFile(QStringLiteral("photos/shared.jpg"), "x");
        const QString second = QStringLiteral("/gone/second.jpg");
        // One photo reaches Ada by link, by face and by catalog name.
        db().personLinks().linkFamilyPersonToPhoto(ada, shared);
        db().photoPersonNames().setFamilyTreeLinkForPhotoPerson(ada, QStringLiteral("Ada Q"));
        // The name is spelled "Ada Q", "ada q" and "ADA Q " on purpose: case and outer spaces must
        // not split it into several names, or the face and the catalog entry would miss the link.
        confirmedFaces(QStringLiteral("ada q"), {shared});
        catalogPeople(shared, {QStringLiteral("ADA Q ")});
        // An item link is counted under its own type, so this document must not raise the photo
        // count.
        db().personLinks().linkFamilyPersonToItem(ada, QStringLiteral("document"), QStringLiteral("7"));
        // "Nan" is linked to Ada but is an alias of Bea: her photos count for Bea.
        // (The alias also writes a link to Bea; the later link points it back to Ada.)
        db().photoPersonNames().setPhotoPersonAlias(QStringLiteral("Nan"), bea);
        db().photoPersonNames().setFamilyTreeLinkForPhotoPerson(ada, QStringLiteral("nan"));
        // The alias wins over the link, so both photos go to Bea, who ends with 2. Ada keeps only
        // the shared photo she already had through her other routes.
        confirmedFaces(QStringLiteral("Nan"), {second, shared});
        const FamilyTreeDirectory directory = family_tree_directory::load(db(), {}, [](const QString &p) {
            return QFileInfo::exists(p);
        });
        QCOMPARE(directory.people.size(), 2);
        // The shared photo reaches Ada three ways and still counts once, because photos are
        // counted by distinct path and not by the number of routes.
        QCOMPARE(directory.contentCountsByPerson.value(ada).value(QStringLiteral("photo")), 1);
        QCOMPARE(directory.contentCountsByPerson.value(ada).value(QStringLiteral("document")), 1);
        QCOMPARE(directory.contentCountsByPerson.value(bea).value(QStringLiteral("photo")), 2);
        QVERIFY(directory.contentTypesByPerson.value(bea).contains(QStringLiteral("photo")));
        QCOMPARE(directory.fallbackPhotoByPerson.value(ada), shared);
        // Bea's first path is missing on disk; the next existing one is her thumbnail.
        QCOMPARE(directory.fallbackPhotoByPerson.value(bea), shared);
    }

    // A slow load overtaken by a newer one never lands over it: the first load is held
    // inside its photo check until the second has finished and shown its two people.
    void aSlowLoadOvertakenByANewerOneIsDropped()
    {
        const qint64 ada = person(QStringLiteral("Ada"), QStringLiteral("Quell"));
        // The linked photo is what gives a load a path to check. Without it the file check below
        // would never be called and the first load could not be held.
        db().personLinks().linkFamilyPersonToPhoto(ada, m_home->writeFile(QStringLiteral("photos/ada.jpg"), "x"));
        auto state = startedState();
        QCOMPARE(state->people().size(), 1);

        // These are atomic because the held load spins in the file check on another thread while
        // the test thread reads and writes them.
        std::atomic<int> checks = 0;
        std::atomic<bool> release = false;
        state->setFileExistsForTesting([&](const QString &path) {
            // The post-increment lets just the very first call see 0 and wait. Later calls,
            // including those of the second load, see 1 or more and pass straight through.
            if (checks++ == 0)
                while (!release)
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
            return QFileInfo::exists(path);
        });
        state->load(); // held
        // Bea is added only after the first load is known to be inside its check; otherwise the
        // second load could be the one that gets held.
        QTRY_VERIFY_WITH_TIMEOUT(checks.load() >= 1, 20000);
        person(QStringLiteral("Bea"), QStringLiteral("Quell"));
        state->load(); // passes
        QTRY_COMPARE_WITH_TIMEOUT(state->people().size(), 2, 20000);
        // Lets the held load run to its end. Its result is older than what is shown, so the list
        // must stay at two people, and the loading flag must not remain set on its account.
        release = true;
        settleAll();
        QCOMPARE(state->people().size(), 2);
        QVERIFY(!state->isLoading());
    }

    void nameTableLetsAnAliasReplaceALink()
    {
        // The first list holds links and the second aliases. Keys are trimmed and lowercased, so "
        // Nan " and "nan" meet and the alias value 2 replaces the link value 1. The alias with an
        // empty name adds no entry, which leaves a table of 2.
        const QHash<QString, qint64> table = family_tree_directory::photoNameTable(
            {{QStringLiteral(" Nan "), 1}, {QStringLiteral("Ada"), 1}}, {{QStringLiteral("nan"), 2}, {QString(), 3}});
        QCOMPARE(table.value(QStringLiteral("nan")), qint64(2));
        QCOMPARE(table.value(QStringLiteral("ada")), qint64(1));
        QCOMPARE(table.size(), 2);
    }

    void emptyCatalogAndCountLabels()
    {
        auto state = startedState();
        QVERIFY(!state->isLoading());
        QCOMPARE(state->people().size(), 0);
        QCOMPARE(people::peopleCountLabel(0), QStringLiteral("0 PEOPLE"));
        QCOMPARE(people::peopleCountLabel(1), QStringLiteral("1 PERSON"));
        // A search text of blanks counts as no search, so the welcome message appears instead of
        // the one about missing matches.
        QCOMPARE(people::emptyListMessage(false, QStringLiteral("  ")),
                 QStringLiteral("Your family archive is ready for its first person."));
        QCOMPARE(people::emptyListMessage(false, QStringLiteral("zz")), QStringLiteral("No people match this search."));
        // The offer to add a first person must not appear during a search, where an empty list
        // does not mean an empty tree.
        QVERIFY(!people::showsAddFirstPerson(QStringLiteral("zz")));
        // With the first argument true, the message speaks of the filters and not of an empty
        // archive.
        QCOMPARE(people::emptyListMessage(true, QString()), QStringLiteral("No people match the selected filters."));
        QCOMPARE(people::filterButtonLabel(2), QStringLiteral("Filters (2)"));
        QCOMPARE(people::panelCountLabel(3, 30, true), QStringLiteral("3 of 30"));
    }

    // The directory picks a text's persons from the loaded tree; what it shows must be what
    // the catalog's own person search returns for the same text, however the text was
    // reached: typed on, erased back with Backspace, emptied, or retyped.
    void directorySearchEqualsTheCatalogsSearch_data()
    {
        QTest::addColumn<QStringList>("texts");
        // Each row is one typing session over a single state, so anything wrongly kept from an
        // earlier text shows up as a wrong list at a later one. Going back, as from "berg" to
        // "ber", must bring people back into the list.
        QTest::newRow("typed and erased") << QStringList{"b", "be", "ber", "berg", "ber", "be", "b", ""};
        QTest::newRow("two words, swapped, case")
            << QStringList{"ann", "ann ", "ann b", "ann be", "BE ANN", "be", "", "  ", "Ann"};
        QTest::newRow("places and birth names") << QStringList{"os", "oslo", "osl", "nice", "ni", "née", "n"};
        // % and _ are wildcards in an SQL LIKE pattern. However the catalog's search treats them,
        // the search over the loaded tree must return the same people.
        QTest::newRow("wildcards") << QStringList{"a_n", "a_", "a", "b%g", "b%", "%", "_", "__________", "a_n be"};
        QTest::newRow("beyond any field") << QStringList{"bergen", "bergenx", "bergen", "zz", ""};
        // Case folding outside A-Z can differ between a database and Qt. The loaded tree has to
        // follow the catalog for ö and Ö, whatever the catalog does with them.
        QTest::newRow("letters beyond A-Z") << QStringList{"ö", "Ö", "öl", "Ölm", "ÖLM", "lm"};
        // A newline can occur inside a field, as in the last name "Line\nBreak" below, so it
        // cannot be relied on as a border between fields that are joined for searching.
        QTest::newRow("no word spans two fields") << QStringList{"ann\nberg", "annberg", "line", "line\nbreak"};
    }

    void directorySearchEqualsTheCatalogsSearch()
    {
        QFETCH(QStringList, texts);
        const auto add = [](QString first, QString last, QString birthName = {}, QString birthPlace = {},
                            QString deathPlace = {}, QString middle = {}) {
            // The returned value of the insert is ignored by the calls below, since people are
            // compared by name and not by id.
            FamilyPerson p;
            p.firstName = first;
            p.lastName = last;
            p.middleName = middle;
            p.birthName = birthName;
            p.birthPlace = birthPlace;
            p.deathPlace = deathPlace;
            return db().familyTree().insertFamilyPerson(p);
        };
        // "Berg" occurs in last names, a birth name, a death place and a middle name across these
        // people, so a search that skips a field the catalog reads gives a different list.
        add("Ann", "Berg", {}, "Oslo");
        add("Anna", "Bergen", "Née Lind", "Nice");
        add("Arn", "Holm", {}, {}, "Bergen");
        add("Bea", "Ann");
        add("Öla", "Ölm", {}, "Åre");
        add("öla", "ölm");
        add("Ann", "Line\nBreak");
        // A person with neither first nor last name, who can be found only through the birth name.
        add("", "", "Berg");
        add("Cy", "Ek", {}, {}, {}, "Annberg");
        auto state = startedState();
        state->setPeopleSort(people::kSortFirstName);
        // With a zero interval the text still passes through the debounce timer, but the load
        // starts as soon as the event loop runs.
        state->searchDebounce().setInterval(0);
        for (const QString &text : texts) {
            // The count is read before the text changes. Waiting for one more load ensures that
            // the list compared belongs to this text and not the previous one. It also means that
            // each text must load once, even the step from "" to "  ".
            const int loads = state->loadCount();
            state->setSearchText(text);
            QTRY_COMPARE_WITH_TIMEOUT(state->loadCount(), loads + 1, 20000);
            // The catalog's own search is the reference here, so no expected names are written out
            // and the rows need no upkeep when people are added above.
            const QList<FamilyPerson> expected = db().familyTree().getFamilyPeople(text);
            QCOMPARE(namesOf(state->people()), namesOf(expected));
            QCOMPARE(state->peopleCount(), int(expected.size()));
            // Checks the second stage as well: sorting the state's matches must give the same list
            // as sorting the catalog's matches with the same key and maps.
            QCOMPARE(namesOf(state->visiblePeople()),
                     namesOf(people::visiblePeople(expected, {}, people::kSortFirstName, state->contentMaps())));
        }
    }

    void searchIsDebouncedAndOvertakenKeystrokesNeverLoad()
    {
        person(QStringLiteral("Ada"), QStringLiteral("Quell"));
        person(QStringLiteral("Bo"), QStringLiteral("Lind"));
        auto state = startedState();
        QCOMPARE(state->loadCount(), 1);
        // Each new text restarts the timer, so these three calls must end in a single load, the
        // one for "que".
        state->setSearchText(QStringLiteral("q"));
        state->setSearchText(QStringLiteral("qu"));
        state->setSearchText(QStringLiteral("que"));
        QCOMPARE(state->searchDebounce().interval(), 275);
        QVERIFY(state->searchDebounce().isActive());
        // Settling does not wait for the timer, which is why the count is still 1 here and the
        // next line has to poll for the second load.
        settleAll();
        QCOMPARE(state->loadCount(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(state->loadCount(), 2, 20000);
        settleAll();
        QCOMPARE(namesOf(state->people()), QStringList{QStringLiteral("Ada Quell")});
        // Clearing does not go through the delay: the timer is stopped and the third load has
        // finished after a plain settleAll().
        state->clearSearch();
        QVERIFY(!state->searchDebounce().isActive());
        settleAll();
        QCOMPARE(state->people().size(), 2);
        QCOMPARE(state->loadCount(), 3);
        // Blank text keeps the frequently viewed box while focused.
        state->setSearchFocus(true);
        // The box must stay although the text is not empty, because blanks alone are treated as no
        // search text.
        state->setSearchText(QStringLiteral("   "));
        QVERIFY(state->showsFrequentPeople());
    }

    // ---- sort, filters, branches

    void birthYear_data()
    {
        QTest::addColumn<QString>("date");
        QTest::addColumn<int>("year");
        // Four digits count even when a letter follows directly, as in "1890s", so the year need
        // not be a separate word.
        QTest::newRow("decade") << "c. 1890s" << 1890;
        QTest::newRow("day month year") << "12 Mar 1901" << 1901;
        // A run of five digits is not a year; taking its first four would wrongly give 1901.
        QTest::newRow("five digits") << "19011" << -1;
        QTest::newRow("empty") << "  " << -1;
        // The six-digit run is passed over as a whole and the scan goes on, so the year later in
        // the text is still found.
        QTest::newRow("after a longer run") << "123456 or 1777" << 1777;
    }
    void birthYear()
    {
        QFETCH(QString, date);
        QFETCH(int, year);
        // A date without a year yields an empty optional; -1 stands for that here, so that one int
        // column can describe both outcomes.
        QCOMPARE(people::birthSortYear(date).value_or(-1), year);
    }

    void sortKeys()
    {
        // People 4 and 5 below have no entry at all, which must sort like a count of zero.
        QHash<qint64, QHash<QString, int>> counts{{1, {{QStringLiteral("photo"), 2}}},
                                                  {2, {{QStringLiteral("photo"), 2}, {QStringLiteral("story"), 5}}},
                                                  {3, {{QStringLiteral("photo"), 9}}}};
        // ContentMaps holds the addresses of the maps, so they must outlive it. A null pointer is
        // allowed for a map that is not at hand; these sorts need only the counts.
        const people::ContentMaps content{nullptr, &counts, nullptr, nullptr};
        // Two people without first and last name: one shows her middle name, the other the text
        // "Unnamed Person".
        FamilyPerson middleOnly = named(4, {}, {}, QStringLiteral("Mona"));
        FamilyPerson unnamed = named(5, {}, {});
        QList<FamilyPerson> list{named(1, QStringLiteral("Cal"), QStringLiteral("Berg")),
                                 named(2, QStringLiteral("Ann"), QStringLiteral("Berg")),
                                 named(3, QStringLiteral("Zed"), QStringLiteral("Adams")), middleOnly, unnamed};
        list[0].birthDate = QStringLiteral("1950");
        list[1].birthDate = QStringLiteral("c. 1890s");
        people::sortPeople(list, people::kSortLastName, content);
        // Ann and Cal share the last name Berg and are ordered by first name. The two people
        // without a last name follow.
        QCOMPARE(namesOf(list), (QStringList{"Zed Adams", "Ann Berg", "Cal Berg", "Mona", "Unnamed Person"}));
        people::sortPeople(list, people::kSortMostPhotos, content);
        // Zed leads with 9 photos. Ann and Cal tie at 2, and the tie is settled by name, as it is
        // between the two people with no photos.
        QCOMPARE(namesOf(list), (QStringList{"Zed Adams", "Ann Berg", "Cal Berg", "Mona", "Unnamed Person"}));
        people::sortPeople(list, people::kSortMostContent, content);
        // All types are added up here: Zed has 9, Ann 2 + 5 = 7 and Cal 2. Ann therefore beats Cal
        // by count and not merely by name.
        QCOMPARE(namesOf(list).mid(0, 3), (QStringList{"Zed Adams", "Ann Berg", "Cal Berg"}));
        people::sortPeople(list, people::kSortBirthNewest, content);
        // Cal's 1950 comes before Ann's 1890, which is read out of "c. 1890s". Zed has no birth
        // date and comes after both.
        QCOMPARE(namesOf(list).mid(0, 3), (QStringList{"Cal Berg", "Ann Berg", "Zed Adams"}));
        people::sortPeople(list, people::kSortFirstName, content);
        // Without a first name the shown name decides, so "Mona" and "Unnamed Person" stand
        // between Cal and Zed.
        QCOMPARE(namesOf(list), (QStringList{"Ann Berg", "Cal Berg", "Mona", "Unnamed Person", "Zed Adams"}));
        // An unknown sort key falls back to the label of the last name sort.
        QCOMPARE(people::sortLabel(QStringLiteral("bogus")), QStringLiteral("Last Name A–Z"));
        QCOMPARE(people::sortLabel(people::kSortBirthOldest), QStringLiteral("Birth: Oldest"));
    }

    void filtersCombineWithOr()
    {
        FamilyPerson withPhotos = named(1, QStringLiteral("Liv"), QStringLiteral("Ing"));
        withPhotos.birthDate = QStringLiteral("1990");
        withPhotos.birthPlace = QStringLiteral("Oslo");
        FamilyPerson deceased = named(2, QStringLiteral("Dea"), QStringLiteral("Ded"));
        deceased.deathDate = QStringLiteral("1970");
        deceased.birthDate = QStringLiteral("1900");
        deceased.birthPlace = QStringLiteral("Rome");
        FamilyPerson placeOnly = named(3, QStringLiteral("Pla"), QStringLiteral("Ce"));
        placeOnly.birthDate = QStringLiteral("1900");
        placeOnly.birthPlace = QStringLiteral("Rome");
        placeOnly.deathPlace = QStringLiteral("Nice");
        FamilyPerson plain = named(4, QStringLiteral("Pl"), QStringLiteral("Ain"));
        plain.birthDate = QStringLiteral("1900");
        plain.birthPlace = QStringLiteral("Rome");
        // Only persons 1 and 4 have content. The people without an entry are the ones that
        // "no_content" must find.
        QHash<qint64, QSet<QString>> types{{1, {QStringLiteral("photo")}}, {4, {QStringLiteral("postcard")}}};
        const people::ContentMaps content{&types, nullptr, nullptr, nullptr};
        const QList<FamilyPerson> all{withPhotos, deceased, placeOnly, plain};
        const auto shown = [&](const QSet<QString> &filters) {
            QStringList names = namesOf(people::visiblePeople(all, filters, people::kSortLastName, content));
            // Sorting the names takes list order out of these checks; order is compared separately
            // where the index is tested.
            names.sort();
            return names;
        };
        // Liv matches by photo and Dea by death date, so one matching filter is enough. Pla Ce has
        // a death place but no death date and is not shown as deceased.
        QCOMPARE(shown({"photos", "deceased"}), (QStringList{"Dea Ded", "Liv Ing"}));
        // The prepared index gives the same lists as the plain tests, for every filter and sort.
        QSet<qint64> paternal{3};
        const people::ContentMaps withBranch{&types, nullptr, &paternal, nullptr};
        // The index is prepared from the same people and maps that are passed to visible()
        // afterwards; the comparison holds for that pairing.
        const people::PeopleIndex index(all, withBranch);
        for (const auto &filter : people::filterOptions()) {
            for (const auto &sort : people::sortOptions()) {
                // The second filter makes the index combine two tests with "or". On the pass where
                // the option is "living" itself, the set holds just that one key.
                const QSet<QString> filters{filter.key, QStringLiteral("living")};
                QCOMPARE(namesOf(index.visible(all, filters, sort.key, withBranch)),
                         namesOf(people::visiblePeople(all, filters, sort.key, withBranch)));
                QCOMPARE(namesOf(index.visible(all, {filter.key}, sort.key, withBranch)),
                         namesOf(people::visiblePeople(all, {filter.key}, sort.key, withBranch)));
            }
        }
        QCOMPARE(namesOf(index.visible(all, {}, people::kSortLastName, withBranch)).size(), 4);
        // Each person either has content or has none, so under "or" these two opposite filters
        // show all four.
        QCOMPARE(shown({"no_content", "any_content"}).size(), 4);
        // The "keldmarks" filter answers to the content type "postcard", which only Pl Ain has.
        QCOMPARE(shown({"keldmarks"}), QStringList{"Pl Ain"});
        // Pla Ce has a death place without a death date, which counts as missing information. Dea
        // Ded has the reverse, a date without a place, and is not reported.
        QCOMPARE(shown({"missing_info"}), QStringList{"Pla Ce"});
        // No branch set was given here, only a null pointer. The filter must then match nobody
        // rather than let everybody through.
        QCOMPARE(shown({"paternal"}), QStringList{});
        QCOMPARE(people::chipLabel(QStringLiteral("keldmarks")), QStringLiteral("Has Keldmarks"));
        QCOMPARE(people::chipLabel(QStringLiteral("odd")), QStringLiteral("odd"));
    }

    void branchParents()
    {
        namespace branches = family_tree_branches;
        // Sex is written unevenly here, as " Female", "m" and nothing. In the pairs below the
        // parent comes first, so {10, 1} makes 10 a parent of 1.
        const QList<FamilyPerson> loaded{named(10, "Mum", "A", {}, " Female"), named(20, "X", "A"), named(21, "Y", "A"),
                                         named(30, "Dad", "B", {}, "m")};
        // A single parent with sex "Female" is both father and mother.
        auto parents = branches::parentsByChild({{10, 1}, {20, 2}, {21, 2}, {30, 10}, {10, 30}});
        auto chosen = branches::branchParents(1, parents, loaded);
        // With only one parent known, that person leads both branches whatever the recorded sex,
        // so neither branch is left empty.
        QCOMPARE(chosen.father.value_or(-1), 10);
        QCOMPARE(chosen.mother.value_or(-1), 10);
        // Two parents without sex: first father, second mother.
        chosen = branches::branchParents(2, parents, loaded);
        QCOMPARE(chosen.father.value_or(-1), 20);
        QCOMPARE(chosen.mother.value_or(-1), 21);
        // A cycle (10 -> 30 -> 10) ends the walk.
        const auto built = branches::build(1, parents, loaded);
        // From child 1 the walk adds parent 10, then 30, and stops when 30 leads back to 10. The
        // child itself is in neither set.
        QCOMPARE(built.paternal, (QSet<qint64>{10, 30}));
        QCOMPARE(built.maternal, (QSet<qint64>{10, 30}));
        // No parents: both sets empty.
        const auto none = branches::build(99, parents, loaded);
        QVERIFY(none.paternal.isEmpty() && none.maternal.isEmpty());
    }

    void branchFiltersThroughTheState()
    {
        const qint64 child = person(QStringLiteral("Kid"), QStringLiteral("Roe"));
        const qint64 mum = person(QStringLiteral("Mae"), QStringLiteral("Roe"), {}, QStringLiteral("F"));
        const qint64 dad = person(QStringLiteral("Don"), QStringLiteral("Roe"), {}, QStringLiteral("male"));
        const qint64 grandpa = person(QStringLiteral("Gus"), QStringLiteral("Roe"));
        // The child comes first in this call and the parent second, the reverse of the pairs given
        // to parentsByChild().
        db().familyTree().addFamilyParentChild(child, mum, QStringLiteral("Mother"));
        db().familyTree().addFamilyParentChild(child, dad, QStringLiteral("Father"));
        db().familyTree().addFamilyParentChild(dad, grandpa, QStringLiteral("Father"));
        auto state = startedState();
        state->buildFamilyBranches(child);
        // Building runs in the background and raises the loading flag at once, so the sets may be
        // read only after settling.
        QVERIFY(state->isLoading());
        settleAll();
        QVERIFY(!state->isLoading());
        // The father's own father, who has no recorded sex, belongs to the paternal side with him.
        // The child is in neither set.
        QCOMPARE(state->paternalIds(), (QSet<qint64>{dad, grandpa}));
        QCOMPARE(state->maternalIds(), (QSet<qint64>{mum}));
        state->setActiveFilters({QStringLiteral("maternal")});
        QCOMPARE(namesOf(state->visiblePeople()), QStringList{QStringLiteral("Mae Roe")});
        // Taking away the last active filter brings back all four people, the child included.
        state->removeFilter(QStringLiteral("maternal"));
        QCOMPARE(state->visiblePeople().size(), 4);
    }

    void badges()
    {
        // Four content types are counted but only three badges come out, because antiques and
        // postcards share one.
        QHash<qint64, QHash<QString, int>> counts{{1,
                                                   {{QStringLiteral("photo"), 1},
                                                    {QStringLiteral("story"), 2},
                                                    {QStringLiteral("antique"), 1},
                                                    {QStringLiteral("postcard"), 2}}}};
        const people::ContentMaps content{nullptr, &counts, nullptr, nullptr};
        const auto badges = people::contentBadges(named(1, "A", "B"), content);
        QCOMPARE(badges.size(), 3);
        QCOMPARE(badges[0].tooltip, QStringLiteral("1 photo"));
        QCOMPARE(badges[1].tooltip, QStringLiteral("2 stories"));
        // One antique and two postcards give 1 + 2 = 3 collection items.
        QCOMPARE(badges[2].tooltip, QStringLiteral("3 collection items"));
        // A person without counts gets no badges at all, rather than badges showing zero.
        QVERIFY(people::contentBadges(named(2, "C", "D"), content).isEmpty());
    }

    // ---- frequently viewed

    void threeOpensStoreACountOfThree()
    {
        const qint64 ada = person(QStringLiteral("Ada"), QStringLiteral("Quell"));
        auto state = startedState();
        int hubOpens = 0;
        FamilyTreeOpeners openers;
        // This hub closes itself at once by calling closed(), and that call is what triggers the
        // reload. Three opens after the first load therefore make a load count of 4.
        openers.personHub = [&hubOpens](const FamilyPerson &, std::function<void()> closed) {
            ++hubOpens;
            closed();
        };
        state->setOpeners(openers);
        for (int i = 1; i <= 3; ++i) {
            // The test clock returns microseconds, while the setting stores milliseconds: the
            // third open gives (1700000000000 + 3000) * 1000, saved as 1700000003000. The loop
            // variable is captured by value because the clock keeps the function after this pass.
            Clock::setForTesting([i] { return qint64(1'700'000'000'000 + i * 1000) * 1000; });
            state->openPerson(byId(ada));
            settleAll();
        }
        QCOMPARE(hubOpens, 3);
        const QString stored = db().getSetting(QStringLiteral("family_frequent_people")).value_or(QString());
        // The setting is compared as text, so the order of the members and the compact JSON form
        // are part of the stored format.
        QCOMPARE(stored, QStringLiteral("{\"counts\":{\"%1\":3},\"lastViewed\":{\"%1\":1700000003000}}").arg(ada));
        QCOMPARE(namesOf(state->frequentlyViewedPeople()), QStringList{QStringLiteral("Ada Quell")});
        // The hub's closing reloads the directory each time.
        QCOMPARE(state->loadCount(), 4);
    }

    void frequentSettingIgnoresBadMembers()
    {
        FamilyFrequentPeople frequent;
        // The setting must be a JSON object; an array is valid JSON but is refused as a whole.
        QVERIFY(!frequent.readSetting(QStringLiteral("[1]")));
        // Bad members are dropped one by one while the rest is kept. "5" is read normally, the
        // string "3" for "7" is accepted as a number, and the keys "x" and "y" are not ids. The
        // time for "8" is 2^64 - 1, too large for a qint64, so that person has no last view.
        QVERIFY(
            frequent.readSetting(QStringLiteral(R"({"counts":{"5":2,"6":0,"x":4,"7":"3"},"lastViewed":{"5":1000,"y":5,)"
                                                R"("8":18446744073709551615}})")));
        QVERIFY(!frequent.lastViewed(8));
        QCOMPARE(frequent.count(5), 2);
        QCOMPARE(frequent.count(6), 0);
        QCOMPARE(frequent.count(7), 3);
        QCOMPARE(frequent.lastViewed(5)->toMSecsSinceEpoch(), qint64(1000));
        QList<FamilyPerson> loaded;
        for (qint64 id = 1; id <= 9; ++id)
            loaded.append(named(id, QStringLiteral("P%1").arg(id), QStringLiteral("L")));
        // Nine people are loaded but only those with a count above zero are listed, highest first:
        // P7 with 3, then P5 with 2. P7 needs no viewing time to be listed.
        QCOMPARE(namesOf(frequent.top(loaded)), (QStringList{"P7 L", "P5 L"}));
    }

    void initialPersonNotFoundSaysSoOnce()
    {
        person(QStringLiteral("Ada"), QStringLiteral("Quell"));
        // No person has the id 4242, so the lookup after the first load must fail.
        auto state = startedState(4242);
        QSignalSpy messages(state.get(), &FamilyTreeState::message);
        // The request is used up by the first call. The second must stay silent, or the user would
        // see the same message twice.
        state->openInitialPerson();
        state->openInitialPerson();
        settleAll();
        QCOMPARE(messages.size(), 1);
        QCOMPARE(messages.first().at(0).toString(),
                 QStringLiteral("The selected Family Tree person could not be opened."));
    }

    void initialPersonIsLookedUpAmongTheSearchMatches()
    {
        const qint64 ada = person(QStringLiteral("Ada"), QStringLiteral("Quell"));
        // Ada exists in the catalog, but the initial text "Nobody" leaves the loaded list empty.
        // She is searched for in that list, so the message about a missing person appears.
        auto state = startedState(ada, QStringLiteral("Nobody"));
        QSignalSpy messages(state.get(), &FamilyTreeState::message);
        state->openInitialPerson();
        settleAll();
        QCOMPARE(messages.size(), 1);
        // Found: counted and, without a hub page, the message bar says it is not built.
        auto found = startedState(ada, QStringLiteral("ada"));
        QSignalSpy foundMessages(found.get(), &FamilyTreeState::message);
        found->openInitialPerson();
        settleAll();
        // The view is counted even though no opener is set and no page is shown.
        QCOMPARE(found->frequentPeople().count(ada), 1);
        QCOMPARE(foundMessages.first().at(0).toString(), QStringLiteral("The person page is not built yet."));
    }

    // ---- Veyra Hints

    void hintScore_data()
    {
        QTest::addColumn<QString>("identity");
        QTest::addColumn<int>("score");
        QTest::newRow("first and last") << "Tamsin Quell" << 94;
        // A middle name that disagrees rules the person out completely, although first and last
        // name match. Without that a relative with the same outer names would be suggested.
        QTest::newRow("wrong middle") << "Tamsin R Quell" << 0;
        QTest::newRow("full name") << "Tamsin Bryony Quell" << 100;
        // Case, the doubled space and the trailing dash vanish when the name key is made, so this
        // scores 94 like the plain spelling.
        QTest::newRow("punctuation and case") << "TAMSIN  QUELL-" << 94;
        // A single word is never enough for a match, however well it fits the first name.
        QTest::newRow("single token") << "Tamsin" << 0;
        // The birth name is compared as a full name of its own, so a match with it scores as high
        // as a match with the current full name.
        QTest::newRow("birth name") << "Tamsin Vell" << 100;
    }
    void hintScore()
    {
        QFETCH(QString, identity);
        QFETCH(int, score);
        FamilyPerson tamsin = named(1, QStringLiteral("Tamsin"), QStringLiteral("Quell"), QStringLiteral("Bryony"));
        tamsin.birthName = QStringLiteral("Tamsin Vell");
        QCOMPARE(family_tree_hints::matchScore(identity, tamsin), score);
        QCOMPARE(family_tree_hints::nameKey(QStringLiteral("TAMSIN  QUELL-")), QStringLiteral("tamsin quell"));
    }

    void hintsNeedOneStrongestPerson()
    {
        namespace hints = family_tree_hints;
        const FamilyPerson full = named(1, "Tamsin", "Quell", "Bryony");
        // Has the same three names as the first person under another id, so both score equally for
        // any identity.
        const FamilyPerson twin = named(2, "Tamsin", "Quell", "Bryony");
        const FamilyPerson partial = named(3, "Tamsin", "Quell", "Rose");
        hints::Sources sources;
        DetectedFaceRecord face;
        face.personName = QStringLiteral("tamsin bryony quell");
        face.photoFilePath = QStringLiteral("/p/1.jpg");
        sources.confirmedFaces = {face};
        PhotoCatalogMetadata record(QStringLiteral("/p/2.jpg"));
        // "Linked Name" is also in linkedNames below. It already belongs to someone, so it must
        // not produce a hint.
        record.people = {QStringLiteral("Tamsin Bryony Quell"), QStringLiteral("Linked Name")};
        sources.catalog = {record};
        sources.linkedNames = {QStringLiteral("linked name")};
        // Two equally strong candidates give no hint at all, because nothing tells which of them
        // is meant.
        QVERIFY(hints::build({full, twin}, sources, {}).isEmpty());
        // The second person's middle name Rose conflicts with Bryony and scores 0, which leaves
        // one clear best match.
        const auto found = hints::build({full, partial}, sources, {});
        QCOMPARE(found.size(), 1);
        QCOMPARE(found[0].identityName, QStringLiteral("tamsin bryony quell")); // faces come first
        // The face and the catalog entry spell the name in different case but share one key, so
        // their two different photos are added together.
        QCOMPARE(found[0].photoCount, 2);
        QCOMPARE(found[0].person.id, full.id);
        // Dismissed names are given as lowercase name keys, and a dismissed name yields no hint
        // even with a perfect match.
        QVERIFY(hints::build({full}, sources, {QStringLiteral("tamsin bryony quell")}).isEmpty());
        QCOMPARE(hints::photoLine(1), QStringLiteral("1 photo identified; not linked to the Family Tree."));
    }

    void dismissalSurvivesARestartAndLinkingStoresAnAlias()
    {
        const qint64 tamsin = person(QStringLiteral("Tamsin"), QStringLiteral("Quell"));
        const qint64 orrin = person(QStringLiteral("Orrin"), QStringLiteral("Vale"));
        confirmedFaces(QStringLiteral("Tamsin Quell"), {QStringLiteral("/p/a.jpg")});
        // The name stands twice on the same photo. It must give one hint, and count as one photo
        // if this name is the one that gets linked.
        catalogPeople(QStringLiteral("/p/b.jpg"), {QStringLiteral("Orrin Vale"), QStringLiteral("Orrin Vale")});
        {
            auto state = startedState();
            bool ready = false;
            state->ensureHintsLoaded([&ready] { ready = true; });
            settleAll();
            QVERIFY(ready);
            QCOMPARE(state->hints().size(), 2);
            QCOMPARE(state->hintBadge().value_or(0), 2);
            // Either name may come first in the list, so the checks below work out from the stored
            // setting which one was dismissed.
            state->dismissHint(state->hints().at(0));
            settleAll();
            QCOMPARE(state->hints().size(), 1);
            QSignalSpy messages(state.get(), &FamilyTreeState::message);
            state->linkHintToPerson(state->hints().at(0), state->hints().at(0).person);
            settleAll();
            QVERIFY(state->hints().isEmpty());
            // With no hints left the badge has no value at all, rather than a value of 0.
            QVERIFY(!state->hintBadge());
            QCOMPARE(messages.size(), 1);
            // The expected ending is taken from the message itself, since either name may be in
            // it. What is checked is that the words " is now linked to " occur.
            QVERIFY(messages.first().at(0).toString().endsWith(
                QStringLiteral(" is now linked to ")
                + messages.first().at(0).toString().section(QStringLiteral(" is now linked to "), 1)));
        }
        const QString dismissed = db().getSetting(QStringLiteral("family_tree_dismissed_hints")).value_or(QString());
        QVERIFY(dismissed == QStringLiteral("[\"orrin vale\"]") || dismissed == QStringLiteral("[\"tamsin quell\"]"));
        // Cuts the two characters [" from the front and "] from the end: for ["orrin vale"] that
        // is 14 - 4 = 10 characters starting at position 2.
        const QString dismissedName = dismissed.mid(2, dismissed.size() - 4);
        const QString linkedName = dismissedName == QStringLiteral("orrin vale") ? QStringLiteral("Tamsin Quell")
                                                                                 : QStringLiteral("Orrin Vale");
        const qint64 linkedId = linkedName.startsWith(QLatin1Char('T')) ? tamsin : orrin;
        // A value of 0 stands for a name that resolves to nobody, so a missing alias fails the
        // comparison.
        QCOMPARE(db().photoPersonNames().resolveFamilyPersonIdForPhotoName(linkedName).value_or(0), linkedId);
        // After a restart neither name comes back: one is dismissed, the other linked.
        auto restarted = startedState();
        // The new state has read the dismissed names from the settings by the end of its start,
        // before any hints are asked for.
        QCOMPARE(restarted->dismissedHintKeys(), QSet<QString>{dismissedName});
        restarted->ensureHintsLoaded();
        settleAll();
        QVERIFY(restarted->hintsLoaded());
        QVERIFY(restarted->hints().isEmpty());
        // The alias makes the linked name's photo count for the person.
        const auto counts = restarted->directory().contentCountsByPerson.value(linkedId);
        QCOMPARE(counts.value(QStringLiteral("photo")), 1);
    }

    // ---- merging

    void mergeMovesEverythingAndReloads()
    {
        const qint64 keeper = person(QStringLiteral("Ada"), QStringLiteral("Quell"));
        const qint64 duplicate = person(QStringLiteral("Ada"), QStringLiteral("Quel"));
        // The duplicate owns a photo link, a story link and an alias with a face photo. Each of
        // these must end up with the person who is kept.
        db().personLinks().linkFamilyPersonToPhoto(duplicate, QStringLiteral("/p/dup.jpg"));
        db().personLinks().linkFamilyPersonToItem(duplicate, QStringLiteral("story"), QStringLiteral("3"));
        db().photoPersonNames().setPhotoPersonAlias(QStringLiteral("Granny"), duplicate);
        confirmedFaces(QStringLiteral("Granny"), {QStringLiteral("/p/face.jpg")});
        auto state = startedState();
        FamilyTreeOpeners openers;
        // Closes at once, so that the view is counted and the reload caused by closing is over
        // before the merge is measured.
        openers.personHub = [](const FamilyPerson &, std::function<void()> closed) { closed(); };
        state->setOpeners(openers);
        state->openPerson(byId(duplicate));
        settleAll();
        QCOMPARE(state->frequentPeople().count(duplicate), 1);

        // The chooser never lists the duplicate itself.
        const auto matches = FamilyPersonSearch::matches(QStringLiteral("Ada"), duplicate);
        QCOMPARE(namesOf(matches), QStringList{QStringLiteral("Ada Quell")});

        QSignalSpy messages(state.get(), &FamilyTreeState::message);
        // Read after the open and its reload have settled, so the difference checked below comes
        // from the merge alone.
        const int loadsBefore = state->loadCount();
        bool ok = false;
        // The first person is removed and the second is kept; swapping them would delete the wrong
        // one.
        state->mergePeople(byId(duplicate), byId(keeper), [&ok](bool success) { ok = success; });
        settleAll();
        QVERIFY(ok);
        QCOMPARE(state->loadCount(), loadsBefore + 1);
        QCOMPARE(namesOf(state->people()), QStringList{QStringLiteral("Ada Quell")});
        const auto counts = state->directory().contentCountsByPerson.value(keeper);
        // One photo comes from the moved link and one from the face named "Granny". The second is
        // there only if the alias now points to the keeper.
        QCOMPARE(counts.value(QStringLiteral("photo")), 2);
        QCOMPARE(counts.value(QStringLiteral("story")), 1);
        QCOMPARE(state->frequentPeople().count(duplicate), 0);
        // The saved setting is checked as well as the count in memory, since the removed id would
        // otherwise return at the next start.
        QVERIFY(!db().getSetting(QStringLiteral("family_frequent_people"))->contains(QString::number(duplicate)));
        QCOMPARE(messages.last().at(0).toString(), QStringLiteral("Ada Quel was merged into Ada Quell."));
    }

    void failedMergeChangesNothingAndSaysSo()
    {
        const qint64 keeper = person(QStringLiteral("Ada"), QStringLiteral("Quell"));
        const qint64 duplicate = person(QStringLiteral("Ada"), QStringLiteral("Quel"));
        db().personLinks().linkFamilyPersonToPhoto(duplicate, QStringLiteral("/p/dup.jpg"));
        auto state = startedState();
        FamilyPerson gone = byId(keeper);
        // The person to keep now has an id that the catalog does not hold, so the merge has to
        // fail after it was requested.
        gone.id = 999;
        QSignalSpy messages(state.get(), &FamilyTreeState::message);
        // Starts as true so that a false at the end proves the callback ran and reported the
        // failure.
        bool result = true;
        const int loadsBefore = state->loadCount();
        state->mergePeople(byId(duplicate), gone, [&result](bool success) { result = success; });
        settleAll();
        QVERIFY(!result);
        QCOMPARE(messages.size(), 1);
        QCOMPARE(messages.first().at(0).toString(),
                 QStringLiteral("Could not merge people: Bad state: The Family Tree person to keep no longer exists."));
        // A failed merge changes nothing, so there is no reload either. The duplicate and its
        // photo link must still be in the catalog.
        QCOMPARE(state->loadCount(), loadsBefore);
        QVERIFY(db().familyTree().getFamilyPerson(duplicate));
        QCOMPARE(db().personLinks().getFamilyItemLinksForPerson(duplicate).size(), 1);
    }

    // ---- tree health

    void twelveBackupsListTenPaths()
    {
        db().database();
        const QString folder = FamilyMergeStore::backupsFolder();
        QDir().mkpath(folder);
        // The times start a day back and rise by one minute per file, so copy_11 is the newest.
        // They have to differ clearly, because the listing is ordered by modification time.
        const QDateTime base = QDateTime::currentDateTime().addDays(-1);
        for (int i = 0; i < 12; ++i) {
            const QString path = QDir(folder).filePath(QStringLiteral("copy_%1.db").arg(i, 2, 10, QLatin1Char('0')));
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // The content is not a database, so the file counts as a backup but gives an
            // inspection error when it is opened.
            file.write("not a database");
            file.close();
            // setFileTime() needs an open file. The file is closed after writing and opened again
            // for reading, so that no later write can replace the time set here.
            QVERIFY(file.open(QIODevice::ReadOnly));
            QVERIFY(file.setFileTime(base.addSecs(i * 60), QFileDevice::FileModificationTime));
        }
        const FamilyDiagnostics diagnostics = db().familyMerge().getFamilyDiagnostics();
        const QStringList lines = family_tree_health::diagnosticsText(diagnostics).split(QLatin1Char('\n'));
        QCOMPARE(lines.at(9), QStringLiteral("Database backups found: 12"));
        // Ten lines of figures come first, then one line that leads in the list, then at most ten
        // paths, which makes 21 lines for twelve backups.
        QCOMPARE(lines.size(), 11 + 10);
        QVERIFY(lines.at(11).endsWith(QStringLiteral("copy_11.db")));
        // The newest file is listed first, so the tenth path is copy_02. The files copy_01 and
        // copy_00 are counted but not listed.
        QVERIFY(lines.last().endsWith(QStringLiteral("copy_02.db")));
        // The inspector has no such limit and returns all twelve entries.
        const auto entries = db().copies().inspectDatabaseBackups();
        QCOMPARE(family_tree_health::inspectorTitle(int(entries.size())),
                 QStringLiteral("Backup Inspector — 12 backups"));
        const auto row = family_tree_health::inspectorRow(entries.first());
        QCOMPARE(row.icon, family_tree_health::InspectorIcon::Error);
        QVERIFY(row.subtitle.startsWith(QStringLiteral("Inspection error: ")));
    }

    void verifiedBackupLines()
    {
        person(QStringLiteral("Ada"), QStringLiteral("Quell"));
        auto state = startedState();
        std::optional<VerifiedFamilyBackup> result;
        // QFAIL inside the second lambda leaves only that lambda. The check of the optional below
        // is what stops the test when no backup was reported.
        state->createVerifiedBackup([&result](const VerifiedFamilyBackup &backup) { result = backup; },
                                    [](const QString &message) { QFAIL(qPrintable(message)); });
        settleAll();
        QVERIFY(result);
        QCOMPARE(family_tree_health::verifiedBackupTitle(*result), QStringLiteral("Backup Verified"));
        QCOMPARE(family_tree_health::verifiedBackupText(*result),
                 QStringLiteral("Backup:\n%1\n\nPeople: 1\nParent/child links: 0\nSpouse links: 0\n"
                                "GEDCOM person links: 0\n\nVERIFIED — this backup matches the live Family Tree.")
                     .arg(result->path));
        // A copy that differs only in the flag shows that the title and the closing line depend on
        // the flag and not on the counts.
        VerifiedFamilyBackup failed = *result;
        failed.verified = false;
        QCOMPARE(family_tree_health::verifiedBackupTitle(failed), QStringLiteral("Backup Verification Failed"));
        QVERIFY(family_tree_health::verifiedBackupText(failed).endsWith(
            QStringLiteral("FAILED — do not rely on this backup.")));
        DatabaseBackupEntry entry;
        entry.name = QStringLiteral("copy.db");
        // The date is built in local time and the row shows local time, so the expected text does
        // not depend on the time zone of the machine.
        entry.modified = QDateTime(QDate(2024, 3, 5), QTime(7, 9)).toMSecsSinceEpoch();
        // A backup that can be read but holds no people gets the Empty icon and a light title,
        // unlike the Error icon of an unreadable file.
        entry.people = 0;
        const auto row = family_tree_health::inspectorRow(entry);
        QCOMPARE(row.icon, family_tree_health::InspectorIcon::Empty);
        QVERIFY(!row.heavyTitle);
        QCOMPARE(row.subtitle,
                 QStringLiteral("2024-03-05 07:09\nPeople: 0  •  Parent/child: 0  •  Spouses: 0  •  GEDCOM links: 0"));
    }

    void diagnosticsWithoutBackups()
    {
        FamilyDiagnostics diagnostics;
        diagnostics.databasePath = QStringLiteral("/c/db.db");
        const QStringList lines = family_tree_health::diagnosticsText(diagnostics).split(QLatin1Char('\n'));
        // With no backups the text ends at the count line: the ten lines of figures stay, and both
        // the lead-in line and the paths are left out.
        QCOMPARE(lines.size(), 10);
        QCOMPARE(lines.last(), QStringLiteral("Database backups found: 0"));
    }

    // ---- choosers

    // ---- GEDCOM export

    // The question counts, and an empty tree is refused, on the whole tree whatever the
    // search field holds, since the export writes every person.
    void gedcomExportCountsTheWholeTree()
    {
        // This state is loaded while the catalog has no people, so its export must be refused
        // before any question is asked.
        auto empty = startedState();
        QSignalSpy refused(empty.get(), &FamilyTreeState::message);
        QSignalSpy notAsked(&empty->gedcomExport(), &FamilyTreeGedcomExport::confirmationRequested);
        empty->exportGedcom();
        settleAll();
        QCOMPARE(refused.size(), 1);
        QCOMPARE(refused.first().at(0).toString(), QStringLiteral("There are no Family Tree people to export."));
        QCOMPARE(refused.first().at(1).toInt(), 4000);
        QCOMPARE(notAsked.size(), 0);

        const qint64 ada = person(QStringLiteral("Ada"), QStringLiteral("Quell"), {}, QStringLiteral("F"));
        const qint64 bo = person(QStringLiteral("Bo"), QStringLiteral("Lind"));
        const qint64 cy = person(QStringLiteral("Cy"), QStringLiteral("Lind"));
        db().familyTree().addFamilyParentChild(cy, bo, QStringLiteral("Father"));
        auto state = startedState();
        state->setSearchText(QStringLiteral("Quell"));
        // Loads at once with the new text instead of waiting for the debounce timer. One person is
        // then shown while the export still has to speak of three.
        state->load();
        settleAll();
        QCOMPARE(state->people().size(), 1);

        FamilyTreeGedcomExport &exporter = state->gedcomExport();
        // Sends the file into the test home, so that nothing is written to a real folder and it
        // goes away with the home.
        exporter.setFolderForTesting(m_home->path(QStringLiteral("exports")));
        QSignalSpy asked(&exporter, &FamilyTreeGedcomExport::confirmationRequested);
        QSignalSpy finished(&exporter, &FamilyTreeGedcomExport::finished);
        state->exportGedcom();
        settleAll();
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked.first().at(0).toString(),
                 QStringLiteral("Export the entire Family Tree (3 people) as a standard GEDCOM file?\n\nThe export "
                                "includes people, birth/death details, notes, and family relationships."));
        // Nothing is written until the question is confirmed. The run flag is set at once, while
        // the result arrives through the finished signal.
        exporter.confirm();
        QVERIFY(exporter.isRunning());
        // Runs the event loop until the signal comes or 20 seconds pass. By then the run flag must
        // already be cleared.
        QVERIFY(finished.wait(20000));
        QVERIFY(!exporter.isRunning());
        const QString path = finished.first().at(1).toString();
        // The signal carries the message first and the path second. Cy and the father Bo form the
        // one family group; Ada has no relatives and adds none.
        QCOMPARE(finished.first().at(0).toString(),
                 QStringLiteral("Exported 3 people and 1 family groups.\n\nSaved to:\n") + path);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        // Every person is written under the catalog id, also the two hidden by the search, and the
        // lines end in CR LF.
        for (qint64 id : {ada, bo, cy})
            QVERIFY(text.contains(QStringLiteral("0 @I%1@ INDI\r\n").arg(id).toUtf8()));
    }

    void gedcomExportCountWordForOnePerson()
    {
        QVERIFY(FamilyTreeGedcomExport::confirmationText(1).startsWith(
            QStringLiteral("Export the entire Family Tree (1 person) as")));
    }

    void chooserSearchNeedsTwoCharactersAndKeeps75()
    {
        // The numbers are padded to two digits so that name order equals number order: Kim02 comes
        // before Kim10, which "Kim2" would not.
        for (int i = 0; i < 80; ++i)
            person(QStringLiteral("Kim%1").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("Sato"));
        FamilyPersonSearch search;
        // A single character is below the minimum, so the result is empty although 80 people would
        // match.
        search.searchNow(QStringLiteral("S"));
        QVERIFY(search.results().isEmpty());
        search.search(QStringLiteral("Sa"));
        QVERIFY(search.isSearching());
        settleAll();
        // All 80 people match, and only 75 are kept. The list is ordered before it is cut, so it
        // runs from Kim00 to Kim74 and drops the last five.
        QCOMPARE(search.results().size(), 75);
        QCOMPARE(search.results().first().displayName(), QStringLiteral("Kim00 Sato"));
        QCOMPARE(search.results().last().displayName(), QStringLiteral("Kim74 Sato"));
    }
};

// Starts the tests with a QCoreApplication, so they need no display. The .moc include below is
// required because the Q_OBJECT class is declared in a source file.
QTEST_GUILESS_MAIN(TestFamilyTreeState)
#include "tst_family_tree_state.moc"
