/*
 * Checks how changes to a book's pages (drags, copies, additions and removals) travel between the
 * list on screen and the database. Each test stores a small book in a new database and lets the
 * state object act on it. The test then compares two views, both written as short tokens: what the
 * state last showed, and what the tables hold. A runner decides when the database work happens:
 * one keeps it until told, the other is used where the outcome is checked straight after the call.
 * Failures are provoked with SQL triggers and unreadable times.
 */
#include "../../books/book_page_fixtures.h"
#include "books/book_page_list_rules.h"
#include "core/sql/sql_database.h"
#include "core/work_runner.h"
#include "database/veyra_book_repository.h"
#include "screens/books/book_add_page.h"
#include "screens/books/book_page_operations_state.h"
#include "support/test_home.h"

#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include <deque>

using book_page_fixtures::tokens;

namespace {

// Keeps each piece of work until the test runs it, so that a test can act while a write
// is under way.
class ManualWorkRunner final : public WorkRunner {
public:
    // Only queues the work; nothing is run here. The receiver is held by a QPointer, which turns
    // null when the object is destroyed, so a job can outlive the object that asked for it.
    void run(QObject *receiver, std::function<void()> work, std::function<void(std::exception_ptr)> done) override
    {
        m_jobs.push_back({QPointer<QObject>(receiver), std::move(work), std::move(done)});
    }
    qsizetype waiting() const { return qsizetype(m_jobs.size()); }
    // Runs the oldest job and then its completion, both on the calling thread. At least one job
    // must be waiting, as the front of the queue is taken without a check.
    void runNext()
    {
        Job job = std::move(m_jobs.front());
        // The job leaves the queue before it runs. Its completion may queue a follow-up save, and
        // that one must then count as waiting on its own.
        m_jobs.pop_front();
        std::exception_ptr error;
        try {
            job.work();
        } catch (...) {
            // An exception from the work does not reach the test. It is handed to the completion,
            // as a real runner would have to do, and a null pointer there means success.
            error = std::current_exception();
        }
        // Looked at after the work has run: the work is done in any case, but its completion is
        // skipped when the receiver is gone.
        if (job.receiver)
            job.done(error);
    }

private:
    struct Job {
        QPointer<QObject> receiver;
        std::function<void()> work;
        std::function<void(std::exception_ptr)> done;
    };
    std::deque<Job> m_jobs;
};

} // namespace

class TestBookPageOperationsState : public QObject {
    Q_OBJECT

private:
    // The home is declared before the repository, so it is also destroyed after it, even without
    // the explicit resets in cleanup().
    std::unique_ptr<TestHome> m_home;
    std::shared_ptr<VeyraBookRepository> m_repository;
    qint64 m_bookId = 0;
    QStringList m_made;                  // the tokens of the stored pages, by id - 1
    QList<VeyraBookPage> m_shown;        // what the list shows
    QList<QList<VeyraBookPage>> m_shows; // every list shown
    QStringList m_messages;

    SqlDatabase &db() { return m_repository->database(); }

    // Stores a book of these pages and shows them.
    void storeBook(const QStringList &made)
    {
        VeyraBookProject project;
        project.title = QStringLiteral("Family");
        project.createdAt = book_page_fixtures::moment(0);
        m_bookId = *m_repository->createBook(project).id;
        QList<VeyraBookPage> rows;
        // The position k goes in as the page's place in the book, so a new book has the sort
        // orders 0, 1, 2 and so on without gaps.
        for (qsizetype k = 0; k < made.size(); ++k)
            rows.append(book_page_fixtures::pageFromToken(made.at(k), k, m_bookId));
        const QList<VeyraBookPage> stored = m_repository->insertBookPages(rows);
        m_made = made;
        // Tokens are looked up as id - 1, which only works while the first stored page has id 1.
        // This holds for one book in a new database; a second call within a test would break it.
        QCOMPARE(*stored.first().id, qint64(1)); // the tokens are found by id
        m_shown = m_repository->getBookPages(m_bookId);
    }
    // Reads the tables anew on each call, so it reports what was really written and not what the
    // state believes.
    QStringList stored() { return tokens(m_repository->getBookPages(m_bookId), m_made); }
    QStringList shown() { return tokens(m_shown, m_made); }

    // Builds a state whose signals are recorded in the members above. Without a book id it takes
    // the stored book, so a state that has no book cannot be made through here. The connections
    // end with the state, which the caller owns.
    std::unique_ptr<BookPageOperationsState> makeState(std::shared_ptr<WorkRunner> runner,
                                                       std::optional<qint64> bookId = {})
    {
        auto state = std::make_unique<BookPageOperationsState>(bookId ? bookId : std::optional<qint64>(m_bookId),
                                                               m_repository, std::move(runner));
        connect(state.get(), &BookPageOperationsState::pagesShown, this, [this](const QList<VeyraBookPage> &pages) {
            m_shown = pages;
            m_shows.append(pages);
        });
        connect(state.get(), &BookPageOperationsState::messageRaised, this,
                [this](const QString &text) { m_messages.append(text); });
        return state;
    }

private slots:
    // Runs before each test. The new home comes first, so that the repository opens an empty
    // database in it and page ids start at 1 again. The book id and the tokens are left alone,
    // since storeBook() sets both.
    void init()
    {
        m_home = std::make_unique<TestHome>();
        m_repository = std::make_shared<VeyraBookRepository>();
        m_shown.clear();
        m_shows.clear();
        m_messages.clear();
    }
    // The reverse order of init(): the repository lets go of its database before the home around
    // it is removed.
    void cleanup()
    {
        m_repository.reset();
        m_home.reset();
    }

    void aDragShowsAtOnceThenSavesAndReloads()
    {
        storeBook({"book", "a", "b", "back"});
        auto runner = std::make_shared<ManualWorkRunner>();
        auto state = makeState(runner);
        // Gap 0 lies above the book cover, yet the page ends at position 1: the cover stays first
        // whatever the drag asks for.
        state->reorderByDrag(m_shown, 2, 0);
        QCOMPARE(shown(), (QStringList{"book", "b", "a", "back"}));
        // The list has changed while the tables have not, because the save is still waiting in the
        // runner.
        QCOMPARE(stored(), (QStringList{"book", "a", "b", "back"}));
        QVERIFY(state->isBusy());
        runner->runNext();
        QCOMPARE(stored(), (QStringList{"book", "b", "a", "back"}));
        // One show for the drag itself and one for the reload after the save. A single runNext()
        // covers both the write and the reading back.
        QCOMPARE(m_shows.size(), 2);
        QCOMPARE(shown(), (QStringList{"book", "b", "a", "back"}));
        // The page was stored with sort order 2, so a 1 here comes from the saved row.
        QCOMPARE(m_shown.at(1).sortOrder, qint64(1)); // read anew
        QVERIFY(m_messages.isEmpty());
        QVERIFY(!state->isBusy());
    }

    // "to" is the gap the page is dropped into, counted before it is taken out. Gap 2 is right
    // below the page at position 1, so that drop leaves the order as it was. The book cover may
    // not move, and position 9 lies outside a list of four.
    void aDragThatChangesNothingSavesNothing_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::newRow("onto its own place") << 1 << 2;
        QTest::newRow("the book cover") << 0 << 2;
        QTest::newRow("no such page") << 9 << 0;
    }
    void aDragThatChangesNothingSavesNothing()
    {
        QFETCH(int, from);
        QFETCH(int, to);
        storeBook({"book", "a", "b", "back"});
        auto runner = std::make_shared<ManualWorkRunner>();
        auto state = makeState(runner);
        state->reorderByDrag(m_shown, from, to);
        // Neither a job nor a show: an unchanged order must not cost a write or redraw the list.
        QCOMPARE(runner->waiting(), 0);
        QVERIFY(m_shows.isEmpty());
    }

    void withoutABookNothingIsWritten()
    {
        storeBook({"book", "a", "b"});
        auto runner = std::make_shared<ManualWorkRunner>();
        // Made directly and not through makeState(), which would fill in the stored book's id. A
        // spy of its own takes the place of the recording.
        BookPageOperationsState state(std::nullopt, m_repository, runner);
        QSignalSpy shows(&state, &BookPageOperationsState::pagesShown);
        state.reorderByDrag(m_shown, 2, 1);
        state.duplicatePage(m_shown.at(1));
        state.removePage(m_shown.at(1));
        QCOMPARE(runner->waiting(), 0);
        QCOMPARE(shows.count(), 0);
    }

    // A failed save writes nothing, and the list shows what the database holds.
    void aFailedSaveShowsWhatTheDatabaseHolds()
    {
        storeBook({"book", "a", "b", "c", "back"});
        // Id 3 is the page "b". Moving "c" in front of "a" pushes it from place 2 to 3, so the
        // save has to update it and is refused. Any rows updated before it must be undone with it,
        // which the unchanged stored order proves.
        db().execute(QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON veyra_book_pages WHEN NEW.id = 3 "
                                    "BEGIN SELECT RAISE(ABORT, 'the disk is tired'); END"));
        auto state = makeState(std::make_shared<InlineWorkRunner>());
        state->reorderByDrag(m_shown, 3, 1);
        // First the dragged order, shown before the save was tried, then the order read back from
        // the database.
        QCOMPARE(m_shows.size(), 2);
        QCOMPARE(tokens(m_shows.first(), m_made), (QStringList{"book", "c", "a", "b", "back"}));
        QCOMPARE(stored(), (QStringList{"book", "a", "b", "c", "back"}));
        QCOMPARE(shown(), stored());
        QCOMPARE(m_messages.size(), 1);
        // The message has to name both what failed and why, so the database's own words are looked
        // for in it.
        QVERIFY2(m_messages.first().startsWith(QStringLiteral("Could not save page order: ")),
                 qPrintable(m_messages.first()));
        QVERIFY2(m_messages.first().contains(QStringLiteral("the disk is tired")), qPrintable(m_messages.first()));
    }

    // When the order was saved and only the reading back failed, the new order stays on
    // screen, only the reading is reported, and the next drag builds on the saved order.
    void aFailedReloadKeepsTheSavedOrder()
    {
        storeBook({"book", "a", "b", "c", "back"});
        // Every page the save touches comes back with a time that does not parse.
        db().execute(QStringLiteral("CREATE TRIGGER spoil AFTER UPDATE OF sort_order ON veyra_book_pages "
                                    "BEGIN UPDATE veyra_book_pages SET created_at = 'not a time' "
                                    "WHERE id = NEW.id; END"));
        // The trigger acts after the sort order is written and does not refuse it. So the save
        // goes through, and only the reading back stumbles over the unreadable time.
        auto state = makeState(std::make_shared<InlineWorkRunner>());
        state->reorderByDrag(m_shown, 3, 1);
        const QStringList moved{"book", "c", "a", "b", "back"};
        QCOMPARE(shown(), moved);
        // The one show is the drag's own. Putting the old order back here would make the screen
        // differ from what was saved.
        QCOMPARE(m_shows.size(), 1); // nothing put back
        QCOMPARE(m_messages.size(), 1);
        QVERIFY2(m_messages.first().startsWith(BookPageOperationsState::reloadFailedPrefix()),
                 qPrintable(m_messages.first()));
        QVERIFY(!m_messages.first().contains(BookPageOperationsState::saveFailedPrefix()));

        // The times are made readable again from updated_at, which the trigger never touched, so
        // that the tables can be read for the comparison.
        db().execute(QStringLiteral("DROP TRIGGER spoil"));
        db().execute(QStringLiteral("UPDATE veyra_book_pages SET created_at = updated_at"));
        QCOMPARE(stored(), moved);
        // The next drag starts from the order shown, which the database holds.
        state->reorderByDrag(m_shown, 3, 1);
        // From the order c, a, b the page at position 3 is "b", and moving it to 1 gives b, c, a.
        // Had the state gone back to the first order, "c" would have been moved instead.
        QCOMPARE(stored(), (QStringList{"book", "b", "c", "a", "back"}));
        QCOMPARE(shown(), stored());
        QCOMPARE(m_messages.size(), 1);
    }

    // A save and its reload both failing put back the order of before the drag.
    void aFailedSaveAndReloadShowTheOrderBefore()
    {
        storeBook({"book", "a", "b", "back"});
        // Spoiled only after storeBook() has read the pages, so the list in memory is good while
        // any later reading fails. It also has to come before the trigger below, which would
        // refuse this update too.
        db().execute(QStringLiteral("UPDATE veyra_book_pages SET created_at = 'not a time' WHERE id = 4"));
        db().execute(QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON veyra_book_pages "
                                    "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
        auto state = makeState(std::make_shared<InlineWorkRunner>());
        state->reorderByDrag(m_shown, 2, 1);
        // The database cannot be read, so this order can only come from what the state remembered
        // from before the drag.
        QCOMPARE(shown(), (QStringList{"book", "a", "b", "back"}));
        // One message for two failures: the save is what the user has to know about, and the
        // failed reload is not reported on top.
        QCOMPARE(m_messages.size(), 1);
        QVERIFY(m_messages.first().startsWith(QStringLiteral("Could not save page order: ")));
        QVERIFY(m_messages.first().contains(QStringLiteral("refused")));
    }

    // A drag made while a save runs is saved after it, and only the last reload is shown.
    void dragsDuringASaveAreSavedInOrder()
    {
        storeBook({"book", "a", "b", "c", "back"});
        auto runner = std::make_shared<ManualWorkRunner>();
        // Each drag below takes the list as the one before it left it, because the state shows the
        // new order at once and the recording stores it in m_shown.
        auto state = makeState(runner);
        state->reorderByDrag(m_shown, 3, 1); // book c a b back
        state->reorderByDrag(m_shown, 3, 1); // book b c a back
        state->reorderByDrag(m_shown, 3, 1); // book a b c back
        state->reorderByDrag(m_shown, 2, 1); // book b a c back
        QCOMPARE(m_shows.size(), 4);
        // The runner has only the first save. The three later drags are held back by the state
        // until that one is finished.
        QCOMPARE(runner->waiting(), 1); // the later orders wait as one
        runner->runNext();
        // The first job writes the order as it was at the first drag, not the newer one on screen.
        QCOMPARE(stored(), (QStringList{"book", "c", "a", "b", "back"}));
        QCOMPARE(m_shows.size(), 4); // the first reload is not shown over the newer order
        QCOMPARE(shown(), (QStringList{"book", "b", "a", "c", "back"}));
        // Finishing the first save has queued the next, which carries only the latest order. The
        // two orders in between are never saved by themselves.
        QCOMPARE(runner->waiting(), 1);
        runner->runNext();
        QCOMPARE(stored(), (QStringList{"book", "b", "a", "c", "back"}));
        QCOMPARE(shown(), stored());
        // Four drags and one reload at the end, which confirms the order already on screen.
        QCOMPARE(m_shows.size(), 5);
        QVERIFY(!state->isBusy());
    }

    // "roles" has a letter per page after the copy: B for the book cover, C for a chapter cover, K
    // for a back cover and P for any other page. Copying "a" from book, a, back gives BPKP: the
    // copy goes behind the back cover and does not slip in front of it.
    void aCopyLandsAtTheEnd_data()
    {
        QTest::addColumn<QStringList>("book");
        QTest::addColumn<int>("copied");
        QTest::addColumn<QString>("roles");
        QTest::newRow("after the back cover") << QStringList{"book", "a", "back"} << 1 << "BPKP";
        QTest::newRow("the back cover makes a second one") << QStringList{"book", "a", "back"} << 2 << "BPKK";
        QTest::newRow("without a back cover") << QStringList{"book", "ch:X", "x"} << 1 << "BCPC";
    }
    void aCopyLandsAtTheEnd()
    {
        QFETCH(QStringList, book);
        QFETCH(int, copied);
        QFETCH(QString, roles);
        storeBook(book);
        // Gaps in the sort orders stay: the copy goes above the highest.
        db().execute(QStringLiteral("UPDATE veyra_book_pages SET sort_order = sort_order * 3"));
        m_shown = m_repository->getBookPages(m_bookId);
        // The fields get values that differ from one another, so that a field forgotten or swapped
        // in the copy shows up in the comparison.
        VeyraBookPage original = m_shown.at(copied);
        original.personId = 12;
        original.relatedPersonId = 13;
        original.heroPhotoPath = QStringLiteral("/photos/hero.jpg");
        original.generationCount = 5;
        original.collagePhotoPathsJson = QStringLiteral("[\"/photos/a.jpg\"]");
        original.collageSubtitle = QStringLiteral("1 photos");
        original.collageLayoutKey = QStringLiteral("mosaic");
        original.collageLayoutSeed = 77;
        // The filled page is stored as well, so the row in the database and the page handed to the
        // state agree.
        m_repository->updateBookPage(original);

        auto state = makeState(std::make_shared<InlineWorkRunner>());
        state->duplicatePage(original);
        const QList<VeyraBookPage> after = m_repository->getBookPages(m_bookId);
        QCOMPARE(after.size(), book.size() + 1);
        const VeyraBookPage copy = after.last();
        // Three pages with their orders tripled have 0, 3 and 6, so the copy gets 3 * 2 + 1 = 7:
        // one above the highest order, not the number of pages.
        QCOMPARE(copy.sortOrder, qint64(3 * (book.size() - 1) + 1));
        QVERIFY(copy.id && *copy.id > qint64(book.size()));
        // Only the id, the place and the two times may differ from the original. They are taken
        // from the copy, so the comparison covers all the other fields that equality looks at.
        VeyraBookPage expected = original;
        expected.id = copy.id;
        expected.sortOrder = copy.sortOrder;
        expected.createdAt = copy.createdAt;
        expected.updatedAt = copy.updatedAt;
        QCOMPARE(copy, expected);
        QCOMPARE(m_shown, after);
        QCOMPARE(m_messages, QStringList{QStringLiteral("Page duplicated at the end of the book.")});

        QString letters;
        // The roles are worked out from the reloaded list, so this also shows how the copy is
        // understood in its new place.
        for (book_page_list::PageRole role : book_page_list::roles(after))
            letters += role == book_page_list::PageRole::BookCover      ? u'B'
                       : role == book_page_list::PageRole::ChapterCover ? u'C'
                       : role == book_page_list::PageRole::BackCover    ? u'K'
                                                                        : u'P';
        QCOMPARE(letters, roles);
    }

    void aFailedCopyIsReportedAndChangesNothing()
    {
        storeBook({"book", "a"});
        db().execute(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON veyra_book_pages "
                                    "BEGIN SELECT RAISE(ABORT, 'no room'); END"));
        auto state = makeState(std::make_shared<InlineWorkRunner>());
        state->duplicatePage(m_shown.at(1));
        QCOMPARE(stored(), (QStringList{"book", "a"}));
        // Unlike a drag, a copy is not shown before it is saved, so after a failure there is
        // nothing to take back and no list is sent.
        QVERIFY(m_shows.isEmpty());
        QCOMPARE(m_messages.size(), 1);
        QVERIFY(m_messages.first().startsWith(QStringLiteral("Could not duplicate page: ")));
        QVERIFY(m_messages.first().contains(QStringLiteral("no room")));
    }

    void anAddedPageLandsAfterTheBackCover()
    {
        storeBook({"book", "a", "back"});
        auto state = makeState(std::make_shared<InlineWorkRunner>());
        // The row is built with book id 0. The state has to put in its own book when it stores the
        // page, which the check on bookId below proves.
        VeyraBookPage row = book_add_page::documentRow(0, QStringLiteral(" /scans/deed.JPG "), QStringLiteral("Deed"),
                                                       {}, QStringLiteral("Sold"), true);
        state->addPage(row, book_add_page::confirmation(row.pageType));
        const QList<VeyraBookPage> after = m_repository->getBookPages(m_bookId);
        QCOMPARE(after.size(), 4);
        QCOMPARE(after.last().pageType, QStringLiteral("document_page"));
        QCOMPARE(after.last().bookId, m_bookId);
        // The three stored pages have the orders 0, 1 and 2, so the new one gets 3 and stands
        // after the back cover.
        QCOMPARE(after.last().sortOrder, qint64(3));
        QCOMPARE(m_shown, after);
        QVERIFY(m_messages.isEmpty()); // a document page confirms nothing

        // The counterpart to the silent document page: for a cover the confirmation text is not
        // empty, and it is raised once the page is stored.
        state->addPage(book_add_page::coverRow(0), book_add_page::confirmation(QStringLiteral("cover_page")));
        QCOMPARE(m_messages, QStringList{QStringLiteral("Cover / Title Page saved to this book.")});

        // A failed insert adds nothing and says so.
        db().execute(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON veyra_book_pages "
                                    "BEGIN SELECT RAISE(ABORT, 'no room'); END"));
        state->addPage(book_add_page::designRow(0), {});
        // Still five: the three stored at first, the document page and the cover.
        QCOMPARE(m_repository->getBookPages(m_bookId).size(), 5);
        QVERIFY(m_messages.last().startsWith(BookPageOperationsState::addFailedPrefix()));
    }

    // A removal is shown only through the reload after it, which makes one show in all.
    void removingDeletesTheRowAndReloads()
    {
        storeBook({"book", "a", "b"});
        auto state = makeState(std::make_shared<InlineWorkRunner>());
        state->removePage(m_shown.at(1));
        QCOMPARE(stored(), (QStringList{"book", "b"}));
        QCOMPARE(shown(), stored());
        QVERIFY(m_messages.isEmpty());

        // A page without an id has no row to delete. The request is dropped without a reload, so
        // the number of shows stays at 1.
        VeyraBookPage unsaved = m_shown.at(0);
        unsaved.id.reset();
        state->removePage(unsaved);
        QCOMPARE(stored(), (QStringList{"book", "b"}));
        QCOMPARE(m_shows.size(), 1);
    }
};

// Nothing here uses widgets, so a core application without a window system is enough.
QTEST_GUILESS_MAIN(TestBookPageOperationsState)
#include "tst_book_page_operations_state.moc"
