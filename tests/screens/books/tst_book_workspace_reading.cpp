/*
 * Runs the book workspace through reading, designing and refusing pages, and checks the stored
 * settings and the messages. The page designer is replaced through a shared hooks object: a lambda
 * notes what it is given and decides what comes back. Those hooks outlast a test function while
 * the lambdas refer to its locals, so each test that sets them empties them before it ends.
 * Screens load their pages after construction, so the tests settle several times before they read
 * state or press anything that depends on it.
 */
#include "catalog_edits/book_edits.h"
#include "database/database_helper.h"
#include "database/veyra_book_repository.h"
#include "models/veyra_book_page_content.h"
#include "screens/books/book_page_list_panel.h"
#include "screens/books/book_workspace_reading.h"
#include "screens/books/book_workspace_screen.h"
#include "screens/books/whole_book_reader_dialog.h"
#include "screens/common/page_messages.h"
#include "support/page_screenshot.h"
#include "support/settle.h"
#include "support/test_home.h"
#include "support/test_waits.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using books::BookWorkspaceScreen;
using books::WholeBookReaderDialog;

class TestBookWorkspaceReading : public QObject {
    Q_OBJECT

    QStringList m_messages;

private slots:
    // The handler stays in place for the whole run and adds to one list, so each test has to clear
    // that list first.
    void initTestCase()
    {
        applyApplicationTheme();
        page_messages::setHandler([this](QWidget *, const QString &text, int) { m_messages.append(text); });
    }

    // "Read Book", then a page handed back for editing: the designer gets the page's design,
    // the save is confirmed, and the reader opens again in preview mode on the edited page.
    void readEditReopen()
    {
        // As the first local, the home exists before the repository and the screen are made and is
        // destroyed after them.
        TestHome home;
        m_messages.clear();
        VeyraBookRepository repo;
        VeyraBookProject project;
        project.title = QStringLiteral("The Holm Family");
        // createBook hands back the project with its id set. The local copy is replaced because
        // the id is dereferenced right after.
        project = repo.createBook(project);
        const qint64 bookId = *project.id;
        // The stored order is story, profile, story, design. The next sort order is asked for on
        // every turn, since it depends on the insert before it. The design page ends up at index
        // 3.
        for (const char *type : {VeyraBookPage::kStoryPage, VeyraBookPage::kPersonProfile, VeyraBookPage::kStoryPage,
                                 VeyraBookPage::kDesignPage})
            repo.insertBookPage(veyra_book_content::newPage(bookId, QString::fromLatin1(type),
                                                            repo.getNextBookPageSortOrder(bookId), iso_time::now()));
        const QList<VeyraBookPage> pages = repo.getBookPages(bookId);
        const qint64 designPageId = *pages.at(3).id;
        // This design is stored up front so that the same JSON can be recognised twice: as what
        // the designer receives, and as the backup once a new design replaces it.
        catalog_edits::setBookSetting(DatabaseHelper::instance(),
                                      catalog_edits::bookPageDesignKey(bookId, designPageId),
                                      QStringLiteral(R"({"items":[{"type":"text"}]})"));

        OrderedJson given;
        bool designPageFlag = false;
        // Stands in for the designer and returns at once. Both returned items carry templateRegion
        // but only one has a type, and the confirmation is expected to speak of 2 regions, so the
        // item without a type counts too.
        books::bookEditingHooks().pageDesigner = [&](QWidget *, const OrderedJson &design, const QStringList &,
                                                     const QHash<QString, QPointF> &,
                                                     bool isDesignPage) -> std::optional<OrderedJson> {
            given = design;
            designPageFlag = isDesignPage;
            return json::parseOrdered(
                QStringLiteral(R"({"items":[{"type":"photo","templateRegion":true},{"templateRegion":true}]})"));
        };

        BookWorkspaceScreen screen(project);
        for (int i = 0; i < 6; ++i)
            settle();
        QCOMPARE(screen.state().pages().pages().size(), 4);

        // Each reader that opens is noted (mode, page on view) and answered: the first hands
        // back its third entry (the design page: the profile without person is left out),
        // the second is closed.
        struct Seen {
            bool reading;
            int current;
            int count;
        };
        QList<Seen> seen;
        QTimer watcher;
        watcher.setInterval(20);
        // The readers are modal and open one after the other, so a timer answers them from
        // whichever event loop is running.
        connect(&watcher, &QTimer::timeout, this, [&] {
            auto *reader = qobject_cast<WholeBookReaderDialog *>(QApplication::activeModalWidget());
            // An answered reader can still be the active modal widget at the next tick, 20 ms
            // later. The property keeps it from being noted and answered a second time.
            if (!reader || reader->property("answered").toBool())
                return;
            reader->setProperty("answered", true);
            // The state is noted before the reader is answered, because the answer ends it.
            seen.append({reader->state().reading(), reader->state().currentIndex(), reader->state().pageCount()});
            // The reader's index 2 is index 3 in the repository: it lists story, story, design as
            // 0, 1, 2.
            if (seen.size() == 1)
                reader->choosePageToEdit(2);
            else
                reader->reject();
        });
        watcher.start();
        screen.readButton()->click();
        QTRY_COMPARE_WITH_TIMEOUT(seen.size(), 2, test_waits::limitMs());
        watcher.stop();

        QVERIFY(seen.at(0).reading);
        QCOMPARE(seen.at(0).count, 3);
        QVERIFY(!seen.at(1).reading);
        // Index 2 again, so the second reader starts on the edited page and not on the first one.
        QCOMPARE(seen.at(1).current, 2);
        QVERIFY(designPageFlag);
        QCOMPARE(json::compact(given), QStringLiteral(R"({"items":[{"type":"text"}]})"));
        QVERIFY(m_messages.contains(QStringLiteral("Saved and verified • 2 drawn photo regions")));
        // The backup holds the design from before the save, not the one the designer returned.
        QCOMPARE(DatabaseHelper::instance().getSetting(catalog_edits::bookPageDesignBackupKey(bookId, designPageId)),
                 QStringLiteral(R"({"items":[{"type":"text"}]})"));
        // The lambda refers to locals of this function, so it has to go before they do.
        books::bookEditingHooks() = {};
        for (int i = 0; i < 6; ++i)
            settle();
    }

    // "Browse Page Designs" adds a design page at the end and opens the designer on it
    // with an empty design; closing the designer without saving stores nothing.
    void newDesignPage()
    {
        TestHome home;
        m_messages.clear();
        VeyraBookRepository repo;
        VeyraBookProject project;
        project.title = QStringLiteral("Designs");
        project = repo.createBook(project);
        repo.insertBookPage(veyra_book_content::newPage(*project.id, QString::fromLatin1(VeyraBookPage::kStoryPage), 0,
                                                        iso_time::now()));
        int opened = 0;
        OrderedJson given;
        books::bookEditingHooks().pageDesigner = [&](QWidget *, const OrderedJson &design, const QStringList &,
                                                     const QHash<QString, QPointF> &,
                                                     bool isDesignPage) -> std::optional<OrderedJson> {
            ++opened;
            given = design;
            // A call without the design page flag turns the noted design into null, which makes
            // the is_object check below fail.
            if (!isDesignPage)
                given = nullptr;
            // An empty optional is how the designer reports that it was closed without saving.
            return std::nullopt;
        };
        BookWorkspaceScreen screen(project);
        for (int i = 0; i < 6; ++i)
            settle();
        auto *browse = screen.findChild<QPushButton *>(QStringLiteral("bookBrowseDesigns"));
        QVERIFY(browse);
        // The button counts the designs the gallery offers: every starter design.
        QCOMPARE(browse->text(), QStringLiteral("Browse 28 Page Designs"));
        browse->click();
        QTRY_COMPARE_WITH_TIMEOUT(opened, 1, test_waits::limitMs());
        QVERIFY(given.is_object() && given.empty());
        const QList<VeyraBookPage> pages = repo.getBookPages(*project.id);
        // The story page and the new one: the added page stays in the book even though no design
        // was saved for it.
        QCOMPARE(pages.size(), 2);
        QCOMPARE(pages.last().pageType, QString::fromLatin1(VeyraBookPage::kDesignPage));
        // The setting is compared with an empty optional, so even a stored empty design would fail
        // here.
        QCOMPARE(DatabaseHelper::instance().getSetting(catalog_edits::bookPageDesignKey(*project.id, *pages.last().id)),
                 std::nullopt);
        books::bookEditingHooks() = {};
        for (int i = 0; i < 6; ++i)
            settle();
    }

    // The workspace closes while the designer is open: what the designer returns is still
    // checked and stored.
    void closedWhileDesigning()
    {
        TestHome home;
        m_messages.clear();
        VeyraBookRepository repo;
        VeyraBookProject project;
        project.title = QStringLiteral("Closing");
        project = repo.createBook(project);
        repo.insertBookPage(veyra_book_content::newPage(*project.id, QString::fromLatin1(VeyraBookPage::kDesignPage), 0,
                                                        iso_time::now()));
        // Made with new because the designer lambda deletes it in the middle of its own edit.
        auto *screen = new BookWorkspaceScreen(project);
        for (int i = 0; i < 6; ++i)
            settle();
        books::bookEditingHooks().pageDesigner = [&](QWidget *, const OrderedJson &, const QStringList &,
                                                     const QHash<QString, QPointF> &,
                                                     bool) -> std::optional<OrderedJson> {
            delete screen;
            // The null pointer is what the check after the wait uses to prove that the screen was
            // really deleted.
            screen = nullptr;
            return json::parseOrdered(QStringLiteral(R"({"items":[{"type":"text"}]})"));
        };
        auto *panel = qobject_cast<BookPageListPanel *>(screen->pageListPanel());
        QVERIFY(panel);
        // A copy and not a reference: the screen that holds the pages may be gone when the id is
        // used for the key.
        const VeyraBookPage page = screen->state().pages().pages().first();
        emit panel->editRequested(page);
        const QString key = catalog_edits::bookPageDesignKey(*project.id, *page.id);
        // Polled because the store may finish later. Until it does, the setting is missing or
        // different and the comparison simply runs again.
        QTRY_COMPARE_WITH_TIMEOUT(DatabaseHelper::instance().getSetting(key),
                                  std::optional<QString>(QStringLiteral(R"({"items":[{"type":"text"}]})")),
                                  test_waits::limitMs());
        QVERIFY(!screen);
        // Unlike in readEditReopen, no confirmation may appear, as the workspace it would belong
        // to is gone.
        QVERIFY(m_messages.isEmpty());
        books::bookEditingHooks() = {};
        for (int i = 0; i < 6; ++i)
            settle();
    }

    // Editing a person page in a book without people is refused; a book without pages
    // opens no reader.
    void refusals()
    {
        TestHome home;
        m_messages.clear();
        VeyraBookRepository repo;
        VeyraBookProject project;
        project.title = QStringLiteral("Empty");
        project = repo.createBook(project);
        {
            // Has its own block, so this screen is gone before the page is inserted and the next
            // screen loads the book afresh.
            BookWorkspaceScreen screen(project);
            for (int i = 0; i < 6; ++i)
                settle();
            screen.actions().previewBook(false);
            QCOMPARE(m_messages, QStringList{QStringLiteral("Add at least one page before previewing the book.")});
        }
        m_messages.clear();
        repo.insertBookPage(veyra_book_content::newPage(*project.id,
                                                        QString::fromLatin1(VeyraBookPage::kAncestryFanChart), 0,
                                                        iso_time::now()));
        BookWorkspaceScreen screen(project);
        for (int i = 0; i < 6; ++i)
            settle();
        auto *panel = qobject_cast<BookPageListPanel *>(screen.pageListPanel());
        QVERIFY(panel);
        emit panel->editRequested(screen.state().pages().pages().first());
        // Compared at once, without a wait, so the refusal has to come while the signal is being
        // handled. The whole list is compared, so a second message would fail too.
        QCOMPARE(m_messages, QStringList{QStringLiteral("Choose people for this book before editing pages.")});
    }
};

QTEST_MAIN(TestBookWorkspaceReading)
#include "tst_book_workspace_reading.moc"
