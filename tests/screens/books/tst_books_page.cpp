/*
 * Fills a database with books, people and photos, opens the book library or the workspace on it,
 * and checks labels, buttons, messages and stored rows. Each test function gets its own test home,
 * and pending work is settled before that home is dropped. Screens load after construction, so
 * tests settle before they read loaded content, and results that come later are polled for. Modal
 * dialogs are answered by a repeating timer that looks for the open dialog, acts on it and stops
 * at the last one expected. Stored results are read back through the repository, apart from what
 * the screen shows.
 */
#include "catalog_edits/book_edits.h"
#include "core/async.h"
#include "core/json.h"
#include "database/database_helper.h"
#include "database/family_tree_store.h"
#include "database/person_link_store.h"
#include "database/veyra_book_repository.h"
#include "screens/books/add_page_dialog.h"
#include "screens/books/book_card_widget.h"
#include "screens/books/book_library_dialogs.h"
#include "screens/books/book_library_screen.h"
#include "screens/books/book_material_chooser.h"
#include "screens/books/book_page_list_panel.h"
#include "screens/books/book_page_theme.h"
#include "screens/books/book_structure_dialogs.h"
#include "screens/books/book_tree_picker_dialog.h"
#include "screens/books/book_workspace_screen.h"
#include "screens/books/collage_editor_dialog.h"
#include "screens/common/page_messages.h"
#include "support/page_screenshot.h"
#include "support/settle.h"
#include "support/test_home.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFontInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QVariantAnimation>

using namespace books;

namespace {

// Makes a project that is not stored yet and has no id. Callers that need the id must use the
// project that createBook returns.
VeyraBookProject book(const QString &title, VeyraBookScope scope = VeyraBookScope::People, const QString &subtitle = {})
{
    VeyraBookProject project;
    project.title = title;
    project.subtitle = subtitle;
    project.scope = scope;
    project.createdAt = iso_time::now();
    return project;
}

// Sets the book, the position and the times, and leaves everything else at its default. The clock
// is read once, so both times are equal.
VeyraBookPage pageOf(qint64 bookId, qint64 sortOrder)
{
    VeyraBookPage page;
    page.bookId = bookId;
    page.sortOrder = sortOrder;
    page.createdAt = iso_time::now();
    page.updatedAt = page.createdAt;
    return page;
}

// A label that cannot be found yields a marker text, so the comparison fails with "<missing>" in
// its output and the test does not crash on a null pointer.
QString labelText(QWidget *root, const char *name)
{
    auto *label = root->findChild<QLabel *>(QString::fromLatin1(name));
    return label ? label->text() : QStringLiteral("<missing>");
}

} // namespace

class TestBooksPage : public QObject {
    Q_OBJECT

    std::unique_ptr<TestHome> m_home;
    // Holds the texts reported since the last init, oldest first. Some tests compare the whole
    // list, so a leftover from an earlier test would break them.
    QStringList m_messages;

    // Settles in several rounds, because work that ends in one round may queue more for the next.
    void settleAll()
    {
        for (int i = 0; i < 6; ++i)
            settle();
    }

private slots:
    // Runs once, unlike init: the theme and the message handler serve all test functions, and the
    // handler keeps adding to the same member list.
    void initTestCase()
    {
        applyApplicationTheme();
        page_messages::setHandler([this](QWidget *, const QString &text, int) { m_messages.append(text); });
    }
    // Runs before each test function. The exact counts of books and pages below rely on starting
    // from a home without any.
    void init()
    {
        m_home = std::make_unique<TestHome>();
        m_messages.clear();
    }
    // Runs after each test function, when its local screens are already destroyed. Settling has to
    // come before the reset, so that work still under way finds its home in place.
    void cleanup()
    {
        settleAll();
        m_home.reset();
    }

    void theEmptyLibrary()
    {
        BookLibraryScreen screen;
        // Read before any event is handled, so the load has not been delivered. The screen must
        // not claim to be empty until it knows.
        QCOMPARE(screen.contentKind(), QStringLiteral("loading"));
        settleAll();
        QCOMPARE(screen.contentKind(), QStringLiteral("empty"));
        QCOMPARE(labelText(&screen, "bookLibraryEmptyHeading"), QStringLiteral("Your first family story starts here"));
        QCOMPARE(labelText(&screen, "bookLibraryBookCount"), QStringLiteral("0"));
        // Zero takes the plural; oneBookOnePage covers the singular of both words.
        QCOMPARE(labelText(&screen, "bookLibraryBookWord"), QStringLiteral("BOOKS"));
        QCOMPARE(labelText(&screen, "bookLibraryPageCount"), QStringLiteral("0"));
        QCOMPARE(labelText(&screen, "bookLibraryPageWord"), QStringLiteral("PAGES"));
        saveScreenshot(&screen, QStringLiteral("book_library_empty"), 1280, 860);
    }

    void aLibraryOfThreeBooks()
    {
        VeyraBookRepository repo;
        const VeyraBookProject first = repo.createBook(book("The Lind Family Story", VeyraBookScope::Branch,
                                                            "Four generations of family, stories, and keepsakes"));
        repo.insertBookPages({pageOf(*first.id, 0), pageOf(*first.id, 1), pageOf(*first.id, 2)});
        // No people are inserted in this test, so 1 and 2 are bare ids linked to the book.
        repo.replaceBookPeople(*first.id, {1, 2});
        repo.createBook(book("Grandma Ada's Kitchen", VeyraBookScope::People));
        const VeyraBookProject third = repo.createBook(book("Seven Generations of Hartwells on the Old Northern Farm",
                                                            VeyraBookScope::Generations,
                                                            "From the first farmhouse to the last harvest"));
        // The three books now have 3, 0 and 1 pages. That gives the total of 4 checked below, and
        // a book with pages next to one without for the two button texts.
        repo.insertBookPage(pageOf(*third.id, 0));

        BookLibraryScreen screen;
        screen.resize(1280, 980);
        screen.show(); // the cards are made for what is in view
        settleAll();
        QCOMPARE(screen.contentKind(), QStringLiteral("books"));
        QCOMPARE(screen.visibleCards().size(), 3);
        QCOMPARE(labelText(&screen, "bookLibraryBookWord"), QStringLiteral("BOOKS"));
        QCOMPARE(labelText(&screen, "bookLibraryPageCount"), QStringLiteral("4"));
        // Newest first; each card's lines and open button.
        BookCardWidget *newest = screen.visibleCards().first();
        QCOMPARE(newest->book().id, third.id);
        QCOMPARE(labelText(newest, "bookCardCounts"), QStringLiteral("1 pages  •  0 photos  •  0 people"));
        QCOMPARE(newest->findChild<QPushButton *>(QStringLiteral("bookCardOpen"))->text(),
                 QStringLiteral("Continue Book"));
        // The second newest book has no pages, so its button offers to build and not to continue.
        QCOMPARE(screen.visibleCards().at(1)->findChild<QPushButton *>(QStringLiteral("bookCardOpen"))->text(),
                 QStringLiteral("Build Book"));
        QCOMPARE(newest->cover()->toolTip(), QStringLiteral("Open ") + third.title);
        QCOMPARE(newest->findChild<QToolButton *>(QStringLiteral("bookCardDelete"))->toolTip(),
                 QStringLiteral("Delete book"));
        saveScreenshot(&screen, QStringLiteral("book_library_three"), 1280, 980);

        // The search filters the cards on every keystroke; the counts stay.
        screen.searchField()->setText(QStringLiteral(" BRANCH "));
        QCOMPARE(screen.visibleCards().size(), 1);
        QCOMPARE(screen.visibleCards().first()->book().id, first.id);
        auto *clear = screen.findChild<QToolButton *>(QStringLiteral("bookLibraryClearSearch"));
        QVERIFY(!clear->isHidden());
        screen.searchField()->setText(QStringLiteral("nothing like it"));
        QCOMPARE(screen.contentKind(), QStringLiteral("noResults"));
        QCOMPARE(labelText(&screen, "bookLibraryBookCount"), QStringLiteral("3"));
        // The clear button empties the search, which brings all three cards back and hides the
        // button itself.
        clear->click();
        QCOMPARE(screen.visibleCards().size(), 3);
        QVERIFY(clear->isHidden());
    }

    void oneBookOnePage()
    {
        VeyraBookRepository repo;
        const VeyraBookProject only = repo.createBook(book("Only"));
        repo.insertBookPage(pageOf(*only.id, 0));
        // This screen is never shown: the header words are filled by the load alone, while the
        // cards of the previous test need a visible screen.
        BookLibraryScreen screen;
        settleAll();
        QCOMPARE(labelText(&screen, "bookLibraryBookWord"), QStringLiteral("BOOK"));
        QCOMPARE(labelText(&screen, "bookLibraryPageWord"), QStringLiteral("PAGE"));
    }

    void theCoverRisesUnderThePointer()
    {
        // The id is set by hand, so the cover is tested without storing a book.
        BookCoverWidget cover(book("Hover").withId(7));
        QCOMPARE(cover.hoverAnimation()->duration(), 180);
        QCOMPARE(cover.hoverAnimation()->easingCurve().type(), QEasingCurve::OutCubic);
        // The events are sent straight to the widget, so the result does not depend on where the
        // real pointer is.
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QApplication::sendEvent(&cover, &enter);
        QVERIFY(cover.hovered());
        // The hovered flag changes at once, but the lift is animated and reaches 1.0 only later,
        // so it is polled. The limit is far above the 180 ms duration to allow for a slow machine.
        QTRY_COMPARE_WITH_TIMEOUT(cover.lift(), 1.0, 20000);
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(&cover, &leave);
        QVERIFY(!cover.hovered());
        QTRY_COMPARE_WITH_TIMEOUT(cover.lift(), 0.0, 20000);
    }

    void aBlankNameKeepsTheDialogOpenAndANewBookOpens()
    {
        BookLibraryScreen screen;
        screen.resize(1280, 980);
        screen.show();
        QList<VeyraBookProject> opened;
        // Takes the place of opening a workspace: the project is noted and no window appears. The
        // function passed as the last argument is never called here.
        screen.setOpener(
            [&](QWidget *, const VeyraBookProject &project, std::function<void()>) { opened.append(project); });
        settleAll();
        // Returns while the dialog is still open, which is why the dialog can be looked up and
        // operated on the next lines without a timer.
        screen.startCreateBook();
        auto *dialog = screen.findChild<NewBookDialog *>();
        QVERIFY(dialog);
        QVERIFY(dialog->isVisible());
        QVERIFY(dialog->scopeButton(VeyraBookScope::People)->isChecked());
        dialog->nameField()->setText(QStringLiteral("    "));
        dialog->createButton()->click();
        QVERIFY(dialog->isVisible()); // refused silently
        // The result must stay unset as well, so a blank name cannot reach whoever reads it.
        QVERIFY(!dialog->result());
        dialog->nameField()->setText(QStringLiteral("  The Lind Story  "));
        dialog->subtitleField()->setText(QStringLiteral(" Kept "));
        // Moves away from the preselected People scope, so the check on the opened project shows
        // that the choice was carried over.
        dialog->scopeButton(VeyraBookScope::Generations)->click();
        dialog->createButton()->click();
        QVERIFY(!dialog->isVisible());
        // The dialog closes at once, but the book is opened with its id already set, so it has to
        // be stored first. That is why the test waits here.
        QTRY_COMPARE_WITH_TIMEOUT(opened.size(), 1, 20000);
        QVERIFY(opened.first().id);
        QCOMPARE(opened.first().title, QStringLiteral("The Lind Story"));
        QCOMPARE(opened.first().subtitle, QStringLiteral("Kept"));
        QCOMPARE(opened.first().scope, VeyraBookScope::Generations);
        QCOMPARE(screen.visibleCards().size(), 1);
    }

    void cancellingTheDeleteDeletesNothing()
    {
        VeyraBookRepository repo;
        const VeyraBookProject kept = repo.createBook(book("Kept Book"));
        BookLibraryScreen screen;
        settleAll();
        screen.startDeleteBook(kept);
        auto *dialog = screen.findChild<DeleteBookDialog *>();
        QVERIFY(dialog);
        QCOMPARE(dialog->findChild<QLabel *>(QStringLiteral("deleteBookMessage"))->text(),
                 QStringLiteral("“Kept Book” and its Veyra Book pages will be deleted. Your original family-tree "
                                "people, photos, and other Keldmark Veyra items will not be deleted."));
        dialog->findChild<QPushButton *>(QStringLiteral("deleteBookCancel"))->click();
        settleAll();
        // The repository is asked after settling, so a delete that had been started in spite of
        // the cancel would show up.
        QCOMPARE(repo.getBooks().size(), 1);
        QVERIFY(m_messages.isEmpty());

        screen.startDeleteBook(kept);
        dialog = screen.findChild<DeleteBookDialog *>();
        QVERIFY(dialog);
        dialog->findChild<QPushButton *>(QStringLiteral("deleteBookConfirm"))->click();
        // Waiting for the message first makes sure that the delete is done before the books are
        // counted. It must also be the only message.
        QTRY_COMPARE_WITH_TIMEOUT(m_messages, QStringList({"“Kept Book” deleted."}), 20000);
        QCOMPARE(repo.getBooks().size(), 0);
        // The screen goes back to its empty state by itself; the test does not reload it.
        QCOMPARE(screen.contentKind(), QStringLiteral("empty"));
    }

    void theBannerFallsBackToItsText()
    {
        QVERIFY(BookLibraryBanner().showsImage());
        // No image lies behind this path, so the banner has to notice the failed load and report
        // that it shows none.
        BookLibraryBanner missing(QStringLiteral(":/assets/veyra_book_decor/none.png"));
        QVERIFY(!missing.showsImage());
        QCOMPARE(BookLibraryBanner::missingText(), QStringLiteral("Veyra Book banner image not found"));
    }

    void aWorkspace()
    {
        VeyraBookRepository repo;
        const VeyraBookProject project = repo.createBook(book("The Lind Family Story", VeyraBookScope::Branch,
                                                              "Four generations of family, stories, and keepsakes"));
        FamilyTreeStore tree = DatabaseHelper::instance().familyTree();
        QList<qint64> ids;
        // Seven people, so that the description has to shorten its list: it names five and folds
        // the other two into "+2 more". The names follow the order of the collected ids.
        for (const char *name : {"Ada", "Bert", "Cora", "Dag", "Elin", "Frans", "Greta"}) {
            FamilyPerson person;
            person.firstName = name;
            person.lastName = QStringLiteral("Lind");
            ids.append(tree.insertFamilyPerson(person));
        }
        repo.replaceBookPeople(*project.id, ids);
        // The test writes no files for these paths, so the 3 photos shown are a count of stored
        // paths.
        repo.replaceBookPhotos(*project.id, {"/p/1.jpg", "/p/2.jpg", "/p/3.jpg"});
        catalog_edits::setBookSetting(DatabaseHelper::instance(), catalog_edits::bookOrientationKey(*project.id),
                                      QStringLiteral("Portrait"));

        BookWorkspaceScreen screen(project);
        // Read before any event is handled, so the step must show its loading text and not an
        // empty list of people.
        QCOMPARE(screen.peopleStep()->description(), QStringLiteral("Loading people..."));
        settleAll();
        QCOMPARE(screen.peopleStep()->description(),
                 QStringLiteral("Ada Lind, Bert Lind, Cora Lind, Dag Lind, Elin Lind +2 more"));
        QCOMPARE(screen.peopleStep()->button()->text(), QStringLiteral("Edit People"));
        QCOMPARE(screen.materialsStep()->description(), QStringLiteral("3 photos, 0 stories, 0 documents"));
        // The book has no pages yet, which gives this button its text and also keeps Preview and
        // Read disabled below.
        QCOMPARE(screen.designStep()->button()->text(), QStringLiteral("Build Starter Book"));
        QCOMPARE(screen.headerCounts()->text(), QStringLiteral("7 people  •  3 photos  •  0 pages"));
        // A stored "Portrait" is not "portrait": the book shows as landscape.
        QCOMPARE(screen.orientationButton()->text(), QStringLiteral("Landscape"));
        QVERIFY(screen.orientationEntry(QStringLiteral("landscape"))->isChecked());
        QVERIFY(!screen.orientationEntry(QStringLiteral("portrait"))->isChecked());
        QVERIFY(!screen.previewButton()->isEnabled());
        QVERIFY(!screen.readButton()->isEnabled());
        // The People step follows the book's scope.
        int branch = 0;
        // The action is swapped for a counter, so no picker opens. The book has the Branch scope,
        // so the People button must end up here, and exactly once.
        screen.actions().chooseFamilyBranch = [&] { ++branch; };
        screen.peopleStep()->button()->click();
        QCOMPARE(branch, 1);
        saveScreenshot(&screen, QStringLiteral("book_workspace"), 1280, 800);

        // Choosing portrait stores it and shows it.
        screen.orientationEntry(QStringLiteral("portrait"))->trigger();
        // The label is polled because it follows the store. Once it reads Portrait, the setting
        // can be checked without a further wait.
        QTRY_COMPARE_WITH_TIMEOUT(screen.orientationButton()->text(), QStringLiteral("Portrait"), 20000);
        // The stored value is now in lower case, the form that the screen recognises when it
        // loads.
        QCOMPARE(DatabaseHelper::instance().getSetting(catalog_edits::bookOrientationKey(*project.id)),
                 QStringLiteral("portrait"));
        QVERIFY(screen.orientationEntry(QStringLiteral("portrait"))->isChecked());

        // The page list panel takes the area below the toolbar.
        auto *panel = new QWidget;
        screen.setPageListPanel(panel);
        QCOMPARE(screen.pageListPanel(), panel);
    }

    // The header's counts of a 200-page book with its people and photos: what the book holds,
    // on one line in the default 1280 px window; in narrower windows they wrap between their
    // parts and never run past their row or cut a word without an ellipsis.
    void headerCountsFitTheirRow_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("lines"); // 0: whatever fits
        QTest::newRow("1280, the default window") << 1280 << 1;
        QTest::newRow("1000") << 1000 << 1;
        // From here down the number of lines depends on the width of the font, so it is left open.
        // The checks on fit and on whole parts still apply.
        QTest::newRow("640") << 640 << 0;
        QTest::newRow("480") << 480 << 0;
        QTest::newRow("360") << 360 << 0;
    }
    void headerCountsFitTheirRow()
    {
        QFETCH(int, width);
        QFETCH(int, lines);
        VeyraBookRepository repo;
        const VeyraBookProject project = repo.createBook(
            book("The Holm Family", VeyraBookScope::People,
                 "Four generations of the Holm family, their stories, letters and keepsakes from Skovby"));
        FamilyTreeStore tree = DatabaseHelper::instance().familyTree();
        QList<qint64> ids;
        for (int i = 0; i < 12; ++i) {
            FamilyPerson person;
            person.firstName = QStringLiteral("Person %1").arg(i + 1);
            person.lastName = QStringLiteral("Holm");
            ids.append(tree.insertFamilyPerson(person));
        }
        repo.replaceBookPeople(*project.id, ids);
        QStringList photos;
        for (int i = 0; i < 148; ++i)
            photos.append(QStringLiteral("/p/%1.jpg").arg(i));
        repo.replaceBookPhotos(*project.id, photos);
        QList<VeyraBookPage> pages;
        for (int i = 0; i < 200; ++i) {
            VeyraBookPage page = pageOf(*project.id, i);
            page.pageType = QString::fromLatin1(VeyraBookPage::kPersonProfile);
            // The pages go round the 12 people in turn: pages 0, 12 and 24 belong to the first
            // person, page 13 to the second.
            page.personId = ids.at(i % ids.size());
            pages.append(page);
        }
        repo.insertBookPages(pages);

        BookWorkspaceScreen screen(project);
        settleAll();
        BookHeaderCounts *counts = screen.headerCounts();
        // The separator has two blanks on each side of the bullet. The same string is used below
        // to take the lines apart, so the two must stay alike.
        const QString full = QStringLiteral("12 people  \u2022  148 photos  \u2022  200 pages");
        QCOMPARE(counts->text(), full);
        screen.resize(width, 720);
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        QCoreApplication::processEvents();

        // Inside the screen, beside the title, every line within the label's width and height.
        const QRect area(counts->mapTo(&screen, QPoint(0, 0)), counts->size());
        // The label's rectangle is mapped to the screen's coordinates first, so a label pushed
        // past the window's edge fails even when its own text fits inside it.
        QVERIFY2(screen.rect().contains(area),
                 qPrintable(QStringLiteral("%1 px wide at %2").arg(area.width()).arg(area.left())));
        // Asks the label how it breaks its text at its present width, so the lines can be checked
        // as strings.
        const QStringList shown = counts->lines(counts->width());
        QVERIFY(!shown.isEmpty());
        if (lines)
            QCOMPARE(shown.size(), lines);
        const QFontMetricsF metrics(counts->font());
        // The height must hold every line at the font's line spacing: two lines need at least
        // twice the spacing, or the last one would be cut.
        QVERIFY(counts->height() >= QFontMetrics(counts->font()).lineSpacing() * shown.size());
        const QStringList parts = full.split(QStringLiteral("  \u2022  "));
        QStringList whole;
        for (const QString &line : shown) {
            QVERIFY2(metrics.horizontalAdvance(line) <= counts->width(), qPrintable(line));
            // A line is whole parts joined, or one part cut with an ellipsis.
            for (const QString &part : line.split(QStringLiteral("  \u2022  "))) {
                // Without its ellipsis the piece must be the beginning of a real part: "148 pho…"
                // is accepted because "148 photos" starts with "148 pho".
                if (part.endsWith(QChar(0x2026)))
                    QVERIFY2(std::any_of(parts.cbegin(), parts.cend(),
                                         [&](const QString &one) { return one.startsWith(part.chopped(1)); }),
                             qPrintable(part));
                else
                    QVERIFY2(parts.contains(part), qPrintable(part));
                whole.append(part);
            }
        }
        // When nothing was shortened, the pieces read across the lines must be the three full
        // parts in their order, so wrapping has lost, doubled or moved none. A shortened piece can
        // never equal its part, so the comparison is then left out.
        if (std::none_of(whole.cbegin(), whole.cend(),
                         [](const QString &part) { return part.endsWith(QChar(0x2026)); }))
            QCOMPARE(whole, parts);
        saveScreenshot(&screen, QStringLiteral("book_workspace_header_%1").arg(width), width, 720);
    }

    // The workspace shows its pages in the page list, and choosing by generations walks the
    // tree from the chosen person and stores what it found.
    void aWorkspaceListsItsPagesAndChoosesGenerations()
    {
        VeyraBookRepository repo;
        const VeyraBookProject project = repo.createBook(book("Lind Generations", VeyraBookScope::Generations));
        repo.insertBookPages({pageOf(*project.id, 0), pageOf(*project.id, 1)});
        FamilyTreeStore tree = DatabaseHelper::instance().familyTree();
        QList<qint64> ids;
        // The fourth person is never linked to the others. The walk starts at the first person and
        // must not bring this one in.
        for (const char *name : {"Start", "Father", "Mother", "Cousin"}) {
            FamilyPerson person;
            person.firstName = name;
            person.lastName = QStringLiteral("Lind");
            ids.append(tree.insertFamilyPerson(person));
        }
        // Two generations from the start are the start and these two parents, which makes the "3
        // people added from 2 generations."
        tree.addFamilyParentChild(ids.at(0), ids.at(1), QStringLiteral("Father"));
        tree.addFamilyParentChild(ids.at(0), ids.at(2), QStringLiteral("Mother"));

        BookWorkspaceScreen screen(project);
        settleAll();
        auto *panel = qobject_cast<BookPageListPanel *>(screen.pageListPanel());
        QVERIFY(panel);
        QCOMPARE(panel->pages().size(), 2);

        // The picker runs modally once the tree is read: answer it from a timer.
        QTimer answer;
        answer.setInterval(20);
        connect(&answer, &QTimer::timeout, this, [&] {
            auto *dialog = qobject_cast<BookTreePickerDialog *>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            // Stopped before the click that accepts the dialog, so a later tick cannot answer
            // again.
            answer.stop();
            // The person is chosen by id, so the test does not depend on the order of the rows in
            // the picker.
            dialog->choosePerson(ids.at(0));
            dialog->slider()->setValue(2);
            dialog->useButton()->click();
        });
        answer.start();
        screen.peopleStep()->button()->click();
        QTRY_VERIFY_WITH_TIMEOUT(m_messages.contains(QStringLiteral("3 people added from 2 generations.")), 20000);
        const QList<qint64> stored = repo.getBookPersonIds(*project.id);
        // Compared as sets: who was stored matters here, and the order does not.
        QCOMPARE(QSet<qint64>(stored.cbegin(), stored.cend()), (QSet<qint64>{ids.at(0), ids.at(1), ids.at(2)}));
        // The same screen must bring its header up to date after the choice, so the text is polled
        // and no second screen is made.
        QTRY_COMPARE_WITH_TIMEOUT(screen.headerCounts()->text(),
                                  QStringLiteral("3 people  \u2022  0 photos  \u2022  2 pages"), 20000);
    }

    // A chapter from a photo group: the menu, the group, the confirmation naming the photos
    // whose files are there (tested off the UI thread), then the pages.
    void aChapterFromAPhotoGroup()
    {
        VeyraBookRepository repo;
        const VeyraBookProject project = repo.createBook(book("Summers"));
        BookWorkspaceScreen screen(project);
        settleAll();
        BookPhotosState &photos = screen.state().photos();
        // The group is made before any photo is assigned to it by name.
        photos.createPhotoGroup(QStringLiteral("Summer"));
        // Six photos are selected but only five have a file, so the confirmation must speak of 5.
        // One letter as content is enough, as the files are never expected to show a picture.
        for (int i = 1; i <= 6; ++i) {
            // The sixth photo's file is gone.
            const QString path = i < 6 ? m_home->writeFile(QStringLiteral("p/%1.jpg").arg(i), "x")
                                       : m_home->path(QStringLiteral("p/gone.jpg"));
            photos.setPhotoSelected(path, true);
            photos.assignPhotoGroup(path, QStringLiteral("Summer"));
        }
        settleAll();
        QString confirmText;
        QTimer answer;
        answer.setInterval(20);
        connect(&answer, &QTimer::timeout, this, [&] {
            if (auto *choice = qobject_cast<BookChoiceDialog *>(QApplication::activeModalWidget())) {
                choice->choose(0); // the chapter, then the only group
                // Leaves with the timer still running, because another dialog follows each choice.
                return;
            }
            // The confirmation is recognised by its object name among the top-level windows. One
            // that is not visible is passed over.
            for (QWidget *top : QApplication::topLevelWidgets()) {
                if (top->objectName() != QLatin1String("chapterConfirmation") || !top->isVisible())
                    continue;
                for (const QLabel *text : top->findChildren<QLabel *>())
                    if (text->text().startsWith(QLatin1String("Create ")))
                        confirmText = text->text();
                // Stopped before the picture is saved and the button is clicked, so the
                // confirmation is answered just once.
                answer.stop();
                top->grab().save(
                    QDir(TestHome::artifactsFolder()).filePath(QStringLiteral("book_chapter_confirm.png")));
                top->findChild<QPushButton *>(QStringLiteral("chapterCreate"))->click();
                return;
            }
        });
        answer.start();
        screen.actions().openBookStructureMenu();
        QTRY_VERIFY_WITH_TIMEOUT(m_messages.contains(QStringLiteral("Created 2 pages for \"Summer\".")), 20000);
        // The text was captured while the dialog was open. The page count in it matches the two
        // pages stored afterwards.
        QVERIFY2(confirmText.startsWith(QStringLiteral("Create 2 photo pages from 5 selected photos")),
                 qPrintable(confirmText));
        QCOMPARE(repo.getBookPages(*project.id).size(), 2);
    }

    // Gather Materials: without people a message; with them the gather, the chooser over
    // the workspace, and the save of what was ticked.
    void theMaterialChooserSavesWhatWasTicked()
    {
        VeyraBookRepository repo;
        const VeyraBookProject project = repo.createBook(book("Materials"));
        {
            // Has its own block, so this screen is gone before a person is added. The screen made
            // later then loads the book with that person in it.
            BookWorkspaceScreen empty(project);
            settleAll();
            empty.materialsStep()->button()->click();
            QVERIFY(m_messages.contains(QStringLiteral("Choose people before gathering material.")));
        }
        FamilyPerson ada;
        ada.firstName = QStringLiteral("Ada");
        const qint64 id = DatabaseHelper::instance().familyTree().insertFamilyPerson(ada);
        PersonLinkStore links(DatabaseHelper::instance());
        // One photo and one document are linked to the same person, which makes the two connected
        // items that the panel must report.
        links.linkFamilyPersonToPhoto(id, QStringLiteral("/p/ada.jpg"));
        links.linkFamilyPersonToItem(id, QStringLiteral("document"), QStringLiteral("/d/deed.pdf"));
        repo.replaceBookPeople(*project.id, {id});

        BookWorkspaceScreen screen(project);
        settleAll();
        screen.materialsStep()->button()->click();
        BookMaterialChooserDialog *chooser = nullptr;
        // The condition is evaluated again and again until the chooser exists, and the assignment
        // inside it keeps the pointer for the lines below.
        QTRY_VERIFY_WITH_TIMEOUT((chooser = screen.findChild<BookMaterialChooserDialog *>()) != nullptr, 20000);
        settleAll();
        BookGatherMaterialPanel *panel = chooser->panel();
        QCOMPARE(panel->view().connectedCount, 2);
        QListView *grid = panel->grid();
        // Tick both tiles (each click selects its item; the photo then leaves the grid).
        for (int i = 0; i < 2; ++i) {
            // Row 0 is right both times: the ticked photo leaves the grid and the document moves
            // up into its place. The rectangle is therefore asked for anew on each turn.
            const QRect tile = grid->visualRect(grid->model()->index(0, 0));
            // Both clicks hit the same spot, so the second one has to wait past the double-click
            // interval or it could count as a double click.
            QTest::qWait(QApplication::doubleClickInterval() + 50);
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, tile.center());
            settleAll();
        }
        // These two checks read the state before the save. The repository is asked only after the
        // message that reports the save.
        QCOMPARE(screen.state().photos().selectedBookPhotos(), QSet<QString>{QStringLiteral("/p/ada.jpg")});
        QCOMPARE(screen.state().materials().selectedDocumentKeys(), QStringList{QStringLiteral("/d/deed.pdf")});
        panel->saveButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(m_messages.contains(QStringLiteral("2 selected items saved to this book.")), 20000);
        QCOMPARE(repo.getOrderedBookPhotoPaths(*project.id), QStringList{QStringLiteral("/p/ada.jpg")});
        QCOMPARE(repo.getBookMaterialKeys(*project.id, QStringLiteral("document")),
                 QStringList{QStringLiteral("/d/deed.pdf")});
        chooser->close();
    }

    // Add Page, "Photo Collage": the editor opens on the book's photos and its result is
    // appended as a collage row after the book's pages.
    void aCollagePageIsAddedThroughTheEditor()
    {
        VeyraBookRepository repo;
        const VeyraBookProject project = repo.createBook(book("Collages"));
        QStringList photos;
        for (int i = 0; i < 3; ++i) {
            // Real images are written, unlike in the chapter test. The hues 0, 90 and 180 make
            // them easy to tell apart.
            QImage image(300, 200, QImage::Format_RGB32);
            image.fill(QColor::fromHsv(i * 90, 120, 200));
            photos.append(m_home->path(QStringLiteral("photo_%1.png").arg(i)));
            QVERIFY(image.save(photos.last()));
        }
        repo.replaceBookPhotos(*project.id, photos);
        // One page at position 0 is there beforehand, so the collage must be stored at position 1
        // to come after it.
        repo.insertBookPages({pageOf(*project.id, 0)});

        BookWorkspaceScreen screen(project);
        settleAll();
        QTimer answer;
        answer.setInterval(20);
        QStringList offered;
        connect(&answer, &QTimer::timeout, this, [&] {
            // One timer answers two dialogs in turn: first the page type, then the editor. It is
            // stopped only at the editor, as the first answer leads to the second dialog.
            QWidget *modal = QApplication::activeModalWidget();
            if (auto *types = qobject_cast<AddPageTypeDialog *>(modal)) {
                types->tap(QStringLiteral("collage"));
            } else if (auto *editor = qobject_cast<CollageEditorDialog *>(modal)) {
                answer.stop();
                offered = editor->state().inputs().bookPhotoPaths;
                // The layout is set directly on the state and not through the editor's controls,
                // so the editor is rebuilt before it saves.
                editor->state().setLayoutKey(QStringLiteral("corkboard"));
                editor->rebuild();
                editor->findChild<QPushButton *>(QStringLiteral("collageSave"))->click();
            }
        });
        answer.start();
        screen.actions().addPage();
        QTRY_VERIFY_WITH_TIMEOUT(m_messages.contains(QStringLiteral("Collage page saved to this book.")), 20000);
        // Only the set of photos matters, since the editor may list them in another order than the
        // test wrote them.
        QCOMPARE(QSet<QString>(offered.cbegin(), offered.cend()), QSet<QString>(photos.cbegin(), photos.cend()));
        const QList<VeyraBookPage> pages = repo.getBookPages(*project.id);
        QCOMPARE(pages.size(), 2);
        const VeyraBookPage &added = pages.last();
        QCOMPARE(added.pageType, QStringLiteral("collage"));
        QCOMPARE(added.sortOrder, qint64(1));
        // The test never enters a title, so this is the one the editor starts with.
        QCOMPARE(added.collageTitle, QStringLiteral("Family Memories"));
        QCOMPARE(added.collageLayoutKey, QStringLiteral("corkboard"));
        // The seed's exact value is not known to the test, so only a value other than zero is
        // asked for.
        QVERIFY(added.collageLayoutSeed != 0);
        QCOMPARE(json::stringList(added.collagePhotoPathsJson).size(), 3);
        // Nothing was cropped, so the stored layout must begin with an empty crops object.
        QVERIFY(added.collagePhotoLayoutJson.startsWith(QStringLiteral("{\"crops\":{}")));
    }
};

QTEST_MAIN(TestBooksPage)
#include "tst_books_page.moc"
