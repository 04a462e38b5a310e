/*
 * Checks the book library state and the book workspace state, mostly against a real test database
 * and sometimes against a loader or check that the test supplies. A typical test stores rows
 * through VeyraBookRepository or catalog_edits, builds a state, starts its load, lets the
 * background work land, and compares what the state then shows. That waiting step matters, because
 * loads and stores finish later than the call that starts them. Other tests call the pure text and
 * parsing functions directly, many of them from data tables. The tests of overlapping loads hold
 * one load back on a semaphore to fix the order in which results arrive.
 */
#include "catalog_edits/book_edits.h"
#include "core/async.h"
#include "core/errors.h"
#include "database/database_helper.h"
#include "database/family_tree_store.h"
#include "database/veyra_book_repository.h"
#include "screens/books/book_library_state.h"
#include "screens/books/book_workspace_state.h"
#include "support/settle.h"
#include "support/test_home.h"

#include <QDateTime>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>

#include <atomic>

using namespace books;

namespace {

// Lets chained background steps (a store, then its reload) land.
void settleAll()
{
    // A follow-up step is started only once the step before it has finished, so one round of
    // settle() may end between the two. Tests with a single load call settle() directly.
    for (int i = 0; i < 6; ++i)
        settle();
}

// Builds the moment from local wall-clock time, because the card texts are expected to show the
// local calendar day. The default of noon keeps a date well away from midnight.
iso_time::Moment localMoment(int year, int month, int day, int hour = 12)
{
    const QDateTime at(QDate(year, month, day), QTime(hour, 0));
    return iso_time::Moment(std::chrono::milliseconds(at.toMSecsSinceEpoch()));
}

// The project has no id. Tests that need one get it from createBook(), which stores the book, or
// from withId(), which needs no database.
VeyraBookProject book(const QString &title, VeyraBookScope scope = VeyraBookScope::People, const QString &subtitle = {},
                      const QString &status = QStringLiteral("Planning"))
{
    VeyraBookProject project;
    project.title = title;
    project.subtitle = subtitle;
    project.scope = scope;
    project.status = status;
    project.createdAt = iso_time::now();
    return project;
}

// The page is unsaved and has no id yet. One clock reading serves both time fields, so they are
// equal.
VeyraBookPage pageOf(qint64 bookId, qint64 sortOrder)
{
    VeyraBookPage page;
    page.bookId = bookId;
    page.sortOrder = sortOrder;
    page.createdAt = iso_time::now();
    page.updatedAt = page.createdAt;
    return page;
}

FamilyPerson person(const QString &first, const QString &last)
{
    FamilyPerson p;
    p.firstName = first;
    p.lastName = last;
    return p;
}

} // namespace

// Qt Test runs each private slot as a test. A slot ending in _data fills the table for the slot of
// the same name without that ending, so such a pair must be renamed together. The class has no
// fields, so the tests pass nothing to each other through it.
class TestBooksState : public QObject {
    Q_OBJECT

private slots:
    // ---------------------------------------------------------------- library texts

    void searchFilter_data()
    {
        QTest::addColumn<QString>("search");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<int>("scope");
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("shown");
        // The scope travels through the table as a plain int, which needs no metatype
        // registration, and searchFilter() casts it back to the enum.
        const int people = int(VeyraBookScope::People);
        const int branch = int(VeyraBookScope::Branch);
        const int generations = int(VeyraBookScope::Generations);
        // A query of blanks only is trimmed to nothing, and an empty query matches every book.
        QTest::newRow("empty shows all") << "   "
                                         << "Any"
                                         << "" << people << "Planning" << true;
        // Title, subtitle and status lack the word here, so only the label of the scope can give
        // the match. The blanks around the query and its capitals must not matter.
        QTest::newRow("branch scope") << " BRANCH "
                                      << "Grandma"
                                      << "" << branch << "Planning" << true;
        QTest::newRow("branch in title") << " BRANCH "
                                         << "The Branch Line"
                                         << "" << people << "Draft" << true;
        QTest::newRow("branch in subtitle") << " BRANCH "
                                            << "A"
                                            << "one branch" << generations << "Draft" << true;
        // A match is a substring, not a whole word: "branch" is found inside "Branching".
        QTest::newRow("branch in status") << " BRANCH "
                                          << "A"
                                          << "" << people << "Branching" << true;
        QTest::newRow("branch nowhere") << " BRANCH "
                                        << "Grandma"
                                        << "Stories" << generations << "Planning" << false;
        QTest::newRow("planning status") << "planning"
                                         << "Any"
                                         << "" << people << "Planning" << true;
        QTest::newRow("planning not in others") << "planning"
                                                << "Any"
                                                << "" << people << "Printed" << false;
        QTest::newRow("scope label generations") << "GENERAT"
                                                 << "X"
                                                 << "" << generations << "Draft" << true;
        // With title "X" and status "Draft", the match can only come from the label of the Branch
        // scope, so that label must contain "family b" when case is ignored.
        QTest::newRow("scope label family") << "family b"
                                            << "X"
                                            << "" << branch << "Draft" << true;
        // Trimming touches only the ends of the query. The two blanks inside "the  book" stay, so
        // the title "The book" with its single blank does not match.
        QTest::newRow("query inner blanks kept") << "the  book"
                                                 << "The book"
                                                 << "" << people << "Draft" << false;
    }
    void searchFilter()
    {
        QFETCH(QString, search);
        QFETCH(QString, title);
        QFETCH(QString, subtitle);
        QFETCH(int, scope);
        QFETCH(QString, status);
        QFETCH(bool, shown);
        const VeyraBookProject project = book(title, VeyraBookScope(scope), subtitle, status);
        QCOMPARE(library_text::matchesSearch(project, library_text::searchQuery(search)), shown);

        // The state's prepared keys give the same answer.
        VeyraBookLibraryEntry entry{project.withId(1), 0, 0, 0};
        BookLibraryState state;
        // The replaced loader keeps this test off the database. It holds its own copy of the
        // entry, since the load may run it on another thread.
        state.setLoaderForTesting([entry] { return QList<VeyraBookLibraryEntry>{entry}; });
        state.load();
        settle();
        // No settle() follows, so setSearch() has to update the visible books before it returns.
        state.setSearch(search);
        QCOMPARE(state.visibleBooks().size(), shown ? 1 : 0);
        QCOMPARE(state.bookCount(), qint64(1)); // the counts never follow the search
    }

    void coverColourings_data()
    {
        QTest::addColumn<qint64>("id");
        QTest::addColumn<int>("colouring"); // counted from 1, as the cards show them
        // The rows fit the absolute id modulo 4, plus 1 for the card. Id 3 gives 3 and shows as 4;
        // id 4 gives 0 and shows as 1; id 5 gives 1 and shows as 2. For -3 the sign is dropped
        // first, giving 3 and again 4, while a plain C++ remainder would be -3 and no usable
        // index.
        QTest::newRow("1") << qint64(1) << 2;
        QTest::newRow("2") << qint64(2) << 3;
        QTest::newRow("3") << qint64(3) << 4;
        QTest::newRow("4") << qint64(4) << 1;
        QTest::newRow("5") << qint64(5) << 2;
        QTest::newRow("negative") << qint64(-3) << 4;
    }
    void coverColourings()
    {
        QFETCH(qint64, id);
        QFETCH(int, colouring);
        QCOMPARE(library_text::coverColouring(id) + 1, colouring);
        // A book that has no id yet falls back to the first colouring.
        QCOMPARE(library_text::coverColouring(std::nullopt), 0);
    }

    void cardTexts()
    {
        QCOMPARE(library_text::cardDate(localMoment(2025, 3, 7)), QStringLiteral("3/7/2025"));
        // An hour before midnight shows whether the date is taken in local time. Five hours west
        // of UTC, 23:00 on 31 December is already 04:00 on 1 January in UTC, which would print the
        // wrong day and year.
        QCOMPARE(library_text::cardDate(localMoment(2024, 12, 31, 23)), QStringLiteral("12/31/2024"));
        // Only a count of exactly 1 takes the singular, so zero reads "BOOKS".
        QCOMPARE(library_text::countWord(0, "BOOK", "BOOKS"), QStringLiteral("BOOKS"));
        QCOMPARE(library_text::countWord(1, "BOOK", "BOOKS"), QStringLiteral("BOOK"));
        QCOMPARE(library_text::countWord(2, "PAGE", "PAGES"), QStringLiteral("PAGES"));
        // The fields are people, photos, pages, in that order, while the line below prints pages
        // first. A single page is enough to turn the button from "Build Book" to "Continue Book".
        const BookSummary one{0, 0, 1};
        QCOMPARE(library_text::countsLine(one), QStringLiteral("1 pages  •  0 photos  •  0 people"));
        QCOMPARE(library_text::openButtonLabel(one), QStringLiteral("Continue Book"));
        QCOMPARE(library_text::openButtonLabel({}), QStringLiteral("Build Book"));
        VeyraBookProject project = book("A");
        project.createdAt = localMoment(2025, 3, 7);
        QCOMPARE(library_text::statusLine(project), QStringLiteral("Planning  •  Created 3/7/2025"));
    }

    // ---------------------------------------------------------------- library loads

    void libraryReadGivesThePerBookCounts()
    {
        TestHome home;
        VeyraBookRepository repo;
        const VeyraBookProject empty = repo.createBook(book("Empty"));
        const VeyraBookProject full = repo.createBook(book("Full"));
        // No tree people are stored in this test, so the expected 3 counts the linked ids, not
        // people found in the tree.
        repo.replaceBookPeople(*full.id, {11, 12, 13});
        repo.replaceBookPhotos(*full.id, {"/p/a.jpg", "/p/b.jpg"});
        // Materials have no count of their own in the entry and must not inflate the others.
        // Counting over one plain join would multiply the rows, for example 3 people by 2 photos
        // by 4 pages into 24. The differing numbers also expose swapped counts.
        repo.replaceBookMaterials(*full.id, {"1", "2"}, QStringLiteral("story"));
        repo.replaceBookMaterials(*full.id, {"/d/x.pdf"}, QStringLiteral("document"));
        repo.insertBookPages({pageOf(*full.id, 0), pageOf(*full.id, 1), pageOf(*full.id, 2), pageOf(*full.id, 3)});
        // The page is added and removed again, so the book must count 0 pages, and the total
        // further down stays at the 4 pages of the other book.
        repo.insertBookPage(pageOf(*empty.id, 0));
        repo.deleteBookPage(*repo.getBookPages(*empty.id).first().id);

        const QList<VeyraBookLibraryEntry> library = repo.getBookLibrary();
        const QList<VeyraBookProject> books = repo.getBooks();
        QCOMPARE(library.size(), books.size());
        // Comparing by index also demands that both reads list the books in the same order.
        for (qsizetype i = 0; i < books.size(); ++i) {
            const qint64 id = *books.at(i).id;
            QCOMPARE(library.at(i).project, books.at(i));
            QCOMPARE(library.at(i).peopleCount, qint64(repo.getBookPersonIds(id).size()));
            QCOMPARE(library.at(i).photoCount, qint64(repo.getBookPhotoPaths(id).size()));
            QCOMPARE(library.at(i).pageCount, qint64(repo.getBookPages(id).size()));
        }
        // The loop shows only that the two reads agree with each other. These fixed numbers show
        // that they agree with what was stored.
        const auto fullEntry = std::find_if(library.cbegin(), library.cend(),
                                            [&](const VeyraBookLibraryEntry &e) { return e.project.id == full.id; });
        QCOMPARE(fullEntry->peopleCount, qint64(3));
        QCOMPARE(fullEntry->photoCount, qint64(2));
        QCOMPARE(fullEntry->pageCount, qint64(4));

        BookLibraryState state;
        // The state counts as loading from construction on, before load() is called, so an unread
        // library is not taken for an empty one.
        QVERIFY(state.loading());
        state.load();
        settle();
        QVERIFY(!state.loading());
        QCOMPARE(state.bookCount(), qint64(2));
        QCOMPARE(state.totalPages(), qint64(4));
        QCOMPARE(state.summaryOf(full), (BookSummary{3, 2, 4}));
        QCOMPARE(state.summaryOf(book("no id")), BookSummary{});
    }

    void theNewestLibraryLoadWins()
    {
        // The first load is held back until the second has landed; its late result is dropped.
        auto gate = std::make_shared<QSemaphore>(0);
        // The gate and the counter are shared pointers copied into the loader, so they stay alive
        // for a loader still running after the test function has returned.
        auto calls = std::make_shared<std::atomic<int>>(0);
        BookLibraryState state;
        state.setLoaderForTesting([gate, calls] {
            // fetch_add() returns the value before the addition, so only the first call sees 0 and
            // waits at the gate.
            if (calls->fetch_add(1) == 0) {
                gate->acquire();
                return QList<VeyraBookLibraryEntry>{{book("Old").withId(1), 0, 0, 9}};
            }
            return QList<VeyraBookLibraryEntry>{{book("New").withId(2), 0, 0, 1}};
        });
        state.load();
        // The second load may start only after the first loader has taken number 0. Otherwise the
        // newer load could be the one that blocks, and the roles would be swapped.
        QTRY_COMPARE(calls->load(), 1);
        state.load();
        QTRY_COMPARE(state.books().size(), 1);
        QCOMPARE(state.books().first().title, QStringLiteral("New"));
        gate->release();
        // The released result needs time to arrive. Without this wait the checks below would pass
        // before the old list had a chance to replace the new one.
        settle();
        QCOMPARE(state.books().first().title, QStringLiteral("New"));
        // The old entry has 9 pages and the new one 1, so the total shows that the counts were not
        // taken from the late result either.
        QCOMPARE(state.totalPages(), qint64(1));
    }

    void aFailedLoadKeepsWhatWasShown()
    {
        auto fail = std::make_shared<std::atomic<bool>>(false);
        BookLibraryState state;
        state.setLoaderForTesting([fail] {
            if (fail->load())
                throw std::runtime_error("disk gone");
            return QList<VeyraBookLibraryEntry>{{book("Kept").withId(3), 1, 1, 1}};
        });
        state.load();
        settle();
        // The second load now throws inside the loader. The state has to absorb the exception and
        // leave the earlier list in place instead of clearing it.
        fail->store(true);
        state.load();
        settle();
        QCOMPARE(state.books().size(), 1);
        QCOMPARE(state.books().first().title, QStringLiteral("Kept"));
    }

    void createAndDeleteABook()
    {
        TestHome home;
        BookLibraryState state;
        state.load();
        settle();
        QCOMPARE(state.bookCount(), qint64(0));
        // A spy records only signals sent after it is built, so it must exist before createBook()
        // is called.
        QSignalSpy created(&state, &BookLibraryState::bookCreated);
        state.createBook(
            {QStringLiteral("  The Hartwell Story  "), QStringLiteral(" Four generations "), VeyraBookScope::Branch});
        QTRY_COMPARE(created.size(), 1);
        // The signal carries the stored project, with its new id and its trimmed texts. That id is
        // what deleteBook() needs later on.
        const auto stored = created.first().first().value<VeyraBookProject>();
        QVERIFY(stored.id);
        QCOMPARE(stored.title, QStringLiteral("The Hartwell Story"));
        QCOMPARE(stored.subtitle, QStringLiteral("Four generations"));
        QCOMPARE(stored.status, QStringLiteral("Planning"));
        QCOMPARE(state.bookCount(), qint64(1)); // the reload has landed before the announcement
        QCOMPARE(state.books().first().scope, VeyraBookScope::Branch);

        // A second book is listed first (newest first).
        state.createBook({QStringLiteral("Second"), {}, VeyraBookScope::People});
        // The spy keeps the first announcement, so the second creation brings its size to 2.
        QTRY_COMPARE(created.size(), 2);
        QCOMPARE(state.books().first().title, QStringLiteral("Second"));

        QSignalSpy deleted(&state, &BookLibraryState::bookDeleted);
        state.deleteBook(stored);
        QTRY_COMPARE(deleted.size(), 1);
        QCOMPARE(deleted.first().first().toString(), QStringLiteral("The Hartwell Story"));
        QCOMPARE(state.bookCount(), qint64(1));
        // A new repository reads the database itself, which shows that the book is gone from
        // storage and not just from the shown list.
        QCOMPARE(VeyraBookRepository().getBooks().size(), 1);

        state.deleteBook(book("never stored")); // no id: ignored
        // An ignored call gives no signal to wait for. The wait gives a wrongly started delete
        // time to show up in the count.
        settleAll();
        QCOMPARE(state.bookCount(), qint64(1));
    }

    // ---------------------------------------------------------------- workspace

    void peopleStepNames_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("description");
        QTest::newRow("none") << 0 << "Choose people, a branch, or generations.";
        QTest::newRow("five") << 5 << "ada A, bea B, Cy C, Dot D, Eve E";
        // Five names at most are written out and the rest become a number: 7 people less 5 names
        // gives "+2 more". In a case-sensitive order "Cy" would come before "ada", because
        // capitals sort first.
        QTest::newRow("seven") << 7 << "ada A, bea B, Cy C, Dot D, Eve E +2 more";
    }
    void peopleStepNames()
    {
        QFETCH(int, count);
        QFETCH(QString, description);
        // Given out of order and in mixed case: the step orders by the lower-cased names.
        const QList<FamilyPerson> all{person("Gus", "G"), person("Eve", "E"), person("bea", "B"), person("Fay", "F"),
                                      person("Dot", "D"), person("ada", "A"), person("Cy", "C")};
        QList<FamilyPerson> people;
        for (const FamilyPerson &p : all) {
            // A count of 0 takes nobody and 7 takes everybody. For 5, only first letters up to "e"
            // pass, which picks Eve, bea, Dot, ada and Cy and skips Gus and Fay.
            if (people.size() < count && (count == 7 || p.firstName.at(0).toLower() <= QLatin1Char('e')))
                people.append(p);
        }
        QCOMPARE(people.size(), count);
        QCOMPARE(BookPeopleState::stepDescription(false, people), description);
        // While loading, the people already known are ignored in favour of the loading text.
        QCOMPARE(BookPeopleState::stepDescription(true, people), QStringLiteral("Loading people..."));
        QCOMPARE(BookPeopleState::stepButtonLabel(people),
                 count ? QStringLiteral("Edit People") : QStringLiteral("Choose People"));
    }

    void storedOrientation_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("shown");
        QTest::newRow("portrait") << "portrait"
                                  << "portrait";
        QTest::newRow("landscape") << "landscape"
                                   << "landscape";
        // The comparison is exact: only lower-case "portrait" gives portrait, and any other stored
        // text falls back to landscape.
        QTest::newRow("capital Portrait") << "Portrait"
                                          << "landscape";
        QTest::newRow("other text") << "tall"
                                    << "landscape";
        QTest::newRow("none") << ""
                              << "landscape";
    }
    void storedOrientation()
    {
        QFETCH(QString, stored);
        QFETCH(QString, shown);
        TestHome home;
        const VeyraBookProject project = VeyraBookRepository().createBook(book("Oriented"));
        // The empty row writes nothing, so it covers a book whose setting does not exist, not one
        // with an empty text stored.
        if (!stored.isEmpty())
            catalog_edits::setBookSetting(DatabaseHelper::instance(), catalog_edits::bookOrientationKey(*project.id),
                                          stored);
        BookWorkspaceState state(project);
        state.start();
        settleAll();
        QCOMPARE(state.bookOrientation(), shown);
    }

    void changingTheOrientationWritesItsKey()
    {
        TestHome home;
        const VeyraBookProject project = VeyraBookRepository().createBook(book("Turned"));
        BookWorkspaceState state(project);
        // The book's id ends the key, so each book has its own setting; book 5 would use
        // "veyra_book_orientation_v1_5".
        QCOMPARE(state.orientationSettingKey(), QStringLiteral("veyra_book_orientation_v1_%1").arg(*project.id));
        state.start();
        settleAll();
        bool done = false;
        // The callback reports that the change is finished, and only then is the stored setting
        // read. It writes to a local variable by reference, so that variable must outlive the
        // call.
        state.changeBookOrientation(QStringLiteral("portrait"), [&] { done = true; });
        QTRY_VERIFY(done);
        QCOMPARE(state.bookOrientation(), QStringLiteral("portrait"));
        QCOMPARE(DatabaseHelper::instance().getSetting(state.orientationSettingKey()), QStringLiteral("portrait"));
        state.changeBookOrientation(QStringLiteral("sideways")); // ignored
        settleAll();
        QCOMPARE(state.bookOrientation(), QStringLiteral("portrait"));
        // The same kind of bad value is treated differently one layer down: the state drops it
        // silently, while the edit function throws ArgumentError.
        QVERIFY_THROWS_EXCEPTION(ArgumentError, catalog_edits::setBookOrientation(DatabaseHelper::instance(),
                                                                                  *project.id, QStringLiteral("tall")));

        // Without an id the value is shown but not stored.
        BookWorkspaceState unsaved(book("Unsaved"));
        unsaved.changeBookOrientation(QStringLiteral("portrait"));
        QCOMPARE(unsaved.bookOrientation(), QStringLiteral("portrait"));
        QCOMPARE(unsaved.orientationSettingKey(), QString());
    }

    void theStartUpLoadsFillEveryPart()
    {
        TestHome home;
        VeyraBookRepository repo;
        const VeyraBookProject project = repo.createBook(book("Loaded"));
        const qint64 id = *project.id;
        QList<qint64> personIds;
        FamilyTreeStore tree = DatabaseHelper::instance().familyTree();
        // Bob is stored in the tree but never linked to the book, so he must not appear among the
        // selected people.
        for (const char *name : {"Zed", "Amy", "Bob"})
            personIds.append(tree.insertFamilyPerson(person(name, QStringLiteral("Lind"))));
        repo.replaceBookPeople(id, {personIds.at(0), personIds.at(1), 999}); // 999 matches no tree person
        // The paths are stored out of alphabetical order on purpose: the state must keep the
        // book's own photo order.
        repo.replaceBookPhotos(id, {"/p/2.jpg", "/p/1.jpg"});
        repo.replaceBookMaterials(id, {"7", "8"}, QStringLiteral("story"));
        repo.replaceBookMaterials(id, {"/d/a.pdf"}, QStringLiteral("document"));
        repo.replaceBookMaterials(id, {"coin:3"}, QStringLiteral("collectible"));
        // The pages are inserted with the higher sortOrder first, and the state must still list
        // the page with sortOrder 0 first.
        const QList<VeyraBookPage> pages = repo.insertBookPages({pageOf(id, 1), pageOf(id, 0)});
        // Of the names only "Summer" survives, since the blank text and the number 3 are dropped.
        // The assignment of "/p/2.jpg" goes too, because "Winter" is not a listed group, which
        // leaves one assignment.
        catalog_edits::setBookSetting(DatabaseHelper::instance(), catalog_edits::bookPhotoGroupsKey(id),
                                      QStringLiteral(R"({"names":["Summer"," ",3],"assignments":)"
                                                     R"({"/p/1.jpg":"Summer","/p/2.jpg":"Winter"}})"));
        catalog_edits::setBookSetting(DatabaseHelper::instance(),
                                      catalog_edits::bookPageDesignKey(id, *pages.first().id),
                                      QStringLiteral(R"({"items":[],"pageFormat":"Square 10 × 10"})"));
        // A design has to be a JSON object. This list is skipped without harming the other page's
        // design, so one design is expected below.
        catalog_edits::setBookSetting(DatabaseHelper::instance(),
                                      catalog_edits::bookPageDesignKey(id, *pages.last().id), QStringLiteral("[1]"));
        catalog_edits::setBookFavorite(DatabaseHelper::instance(), true, QStringLiteral("/p/1.jpg"),
                                       QStringLiteral("photo"));

        BookWorkspaceState state(project);
        // These checks come before start() and pin the initial values: both loading flags set, and
        // group and filter at their widest choice.
        QVERIFY(state.people().loadingPeople());
        QVERIFY(state.pages().loadingPages());
        QCOMPARE(state.photos().activePhotoGroup(), QStringLiteral("All groups"));
        QCOMPARE(state.materials().materialFilter(), QStringLiteral("All"));
        state.start();
        settleAll();
        QVERIFY(!state.people().loadingPeople());
        QVERIFY(!state.pages().loadingPages());
        QStringList names;
        for (const FamilyPerson &p : state.people().selectedPeople())
            names.append(p.firstName);
        QCOMPARE(names, QStringList({"Amy", "Zed"})); // tree order
        QCOMPARE(state.photos().bookPhotoOrder(), QStringList({"/p/2.jpg", "/p/1.jpg"}));
        QCOMPARE(state.photos().photoGroupNames(), QStringList({"Summer"}));
        QCOMPARE(state.photos().photoGroupAssignments().size(), 1);
        QCOMPARE(state.materials().selectedStoryKeys(), QStringList({"7", "8"}));
        QCOMPARE(state.materials().selectedDocumentKeys(), QStringList({"/d/a.pdf"}));
        QCOMPARE(state.materials().selectedCollectibleKeys(), QStringList({"coin:3"}));
        QCOMPARE(state.materials().favoritePhotoKeys(), QSet<QString>({"/p/1.jpg"}));
        QCOMPARE(state.pages().pages().size(), 2);
        QCOMPARE(state.pages().pages().first().sortOrder, qint64(0));
        QCOMPARE(state.designs().pageDesigns().size(), 1);
        QVERIFY(state.designs().pageDesigns().contains(*pages.first().id));
        // The id 999 found no person, so the header counts 2 people although 3 ids are linked.
        QCOMPARE(state.headerCounts(), QStringLiteral("2 people  •  2 photos  •  2 pages"));
        // The collectible is loaded but has no place in this line, which names photos, stories and
        // documents.
        QCOMPARE(state.materialsStepDescription(), QStringLiteral("2 photos, 2 stories, 1 documents"));
        QCOMPARE(state.designStepDescription(), QStringLiteral("2 pages created. Preview and refine your book."));
        QCOMPARE(state.designStepButtonLabel(), QStringLiteral("Preview Book"));
        QVERIFY(state.canPreview());
    }

    void aBookWithoutIdOnlyClearsTheLoadingFlags()
    {
        TestHome home;
        BookWorkspaceState state(book("Unsaved"));
        // There is nothing to load without an id, yet start() must still clear both flags, or the
        // steps would stay in their loading state.
        state.start();
        settleAll();
        QVERIFY(!state.pages().loadingPages());
        QVERIFY(!state.people().loadingPeople());
        QVERIFY(!state.canPreview());
        QCOMPARE(state.designStepButtonLabel(), QStringLiteral("Build Starter Book"));
        QCOMPARE(state.bookOrientation(), QStringLiteral("landscape"));
    }

    void theNewestPageLoadWins()
    {
        // A page load overtaken by a newer one is dropped even when it finishes last.
        TestHome home;
        VeyraBookRepository repo;
        const VeyraBookProject project = repo.createBook(book("Paged"));
        auto gate = std::make_shared<QSemaphore>(0);
        auto calls = std::make_shared<std::atomic<int>>(0);
        BookPagesState pages(project.id, std::make_shared<VeyraBookRepository>());
        // The check receives the pages just read and returns the list to show. Blocking here
        // therefore holds the first load after its read, with an empty list in hand.
        pages.setStructureCheck([gate, calls](VeyraBookRepository &, qint64, QList<VeyraBookPage> read) {
            if (calls->fetch_add(1) == 0)
                gate->acquire();
            return read;
        });
        pages.loadBookPages();
        QTRY_COMPARE(calls->load(), 1);
        // The page is stored after the first load has read none, so the two results differ: 1 page
        // from the newer load, 0 from the held one. A late overwrite would show as a size of 0.
        repo.insertBookPage(pageOf(*project.id, 0));
        pages.loadBookPages();
        QTRY_COMPARE(pages.pages().size(), 1);
        gate->release();
        settleAll();
        QCOMPARE(pages.pages().size(), 1);
    }

    void photoGroupsAreReadTolerantly_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("read");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<int>("assignments");
        QTest::addColumn<bool>("error");
        // Two columns describe the outcome: "read" says whether groups come back, "error" whether
        // a message is set. Empty text sets neither, so it counts as nothing stored and not as a
        // failure.
        QTest::newRow("empty") << "" << false << QStringList() << 0 << false;
        QTest::newRow("not json") << "{oops" << false << QStringList() << 0 << true;
        // Valid JSON of another shape gives no groups but also no message, unlike broken JSON or
        // names of the wrong kind.
        QTest::newRow("a list") << "[1,2]" << false << QStringList() << 0 << false;
        QTest::newRow("names of wrong kind") << R"({"names":"x"})" << false << QStringList() << 0 << true;
        QTest::newRow("null names") << R"({"names":null})" << true << QStringList() << 0 << false;
        // The empty text and the number are dropped, but a name that is kept is not trimmed, so "
        // Sea " keeps its blanks.
        QTest::newRow("names kept as stored")
            << R"({"names":[" Sea ","",7,"Sky"]})" << true << QStringList({" Sea ", "Sky"}) << 0 << false;
        // Only "/a" counts: "Sea" is not among the names and 4 is not a text, so one assignment of
        // three remains.
        QTest::newRow("assignments to names only")
            << R"({"names":["Sky"],"assignments":{"/a":"Sky","/b":"Sea","/c":4}})" << true << QStringList({"Sky"}) << 1
            << false;
        // Unusable assignments do not spoil the names, which are still read.
        QTest::newRow("assignments not an object")
            << R"({"names":["Sky"],"assignments":[1]})" << true << QStringList({"Sky"}) << 0 << false;
    }
    void photoGroupsAreReadTolerantly()
    {
        QFETCH(QString, text);
        QFETCH(bool, read);
        QFETCH(QStringList, names);
        QFETCH(int, assignments);
        QFETCH(bool, error);
        QString message;
        const std::optional<BookPhotosState::PhotoGroups> groups = BookPhotosState::parsePhotoGroups(text, &message);
        QCOMPARE(groups.has_value(), read);
        QCOMPARE(!message.isEmpty(), error);
        // Rows that expect no groups end here, since the optional is empty and must not be
        // dereferenced.
        if (groups) {
            QCOMPARE(groups->names, names);
            QCOMPARE(groups->assignments.size(), assignments);
        }
    }
};

// Creates a main() with a QCoreApplication, which provides an event loop without needing a
// display. The moc file is included below it because the Q_OBJECT class is declared in this source
// file and not in a header.
QTEST_GUILESS_MAIN(TestBooksState)
#include "tst_books_state.moc"
