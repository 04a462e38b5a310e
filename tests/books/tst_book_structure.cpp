// The book's structure: chapters of collages from a photo group, chapter covers before
// their chapter, one back cover, and the old five-page Military book made a chapter.

#include "book_page_fixtures.h"
#include "books/book_structure.h"
#include "catalog_edits/book_page_edits.h"
#include "core/diagnostics.h"
#include "core/sql/sql_database.h"
#include "database/veyra_book_repository.h"
#include "models/veyra_book_page_content.h"
#include "support/test_home.h"
#include "support/test_waits.h"

#include <QCoreApplication>
#include <QMutex>
#include <QTest>
#include <QThread>

using namespace book_structure;

// The first tests work on rows in memory. The upgrade tests write a book through the repository
// and read it back, because the upgrade itself changes stored pages.
class TestBookStructure : public QObject {
    Q_OBJECT

private slots:
    void nineGroupPhotosMakeThreePages()
    {
        QStringList order;
        QHash<QString, QString> assignments;
        QSet<QString> selected;
        // Photos 1 to 10 belong to Summer and photo 11 to Winter. Taking 3 out of the selection
        // and letting the file of 7 be missing leaves eight, one loss for each filter.
        for (int i = 1; i <= 11; ++i) {
            const QString path = QStringLiteral("/p/%1.jpg").arg(i);
            order << path;
            selected << path;
            assignments.insert(path, i <= 10 ? QStringLiteral("Summer") : QStringLiteral("Winter"));
        }
        selected.remove(QStringLiteral("/p/3.jpg")); // not selected for the book
        const auto exists = [](const QString &path) { return path != QLatin1String("/p/7.jpg"); };
        const QStringList photos = groupPhotos(order, selected, assignments, QStringLiteral("Summer"), exists);
        QCOMPARE(photos.size(), 8); // 10 in the group, one unselected, one gone
        // The ninth photo is the Winter one. chapterRows does not look at groups: it lays out the
        // photos it is given, so filtering has to happen before, in groupPhotos.
        QStringList nine = photos;
        nine << QStringLiteral("/p/11.jpg");

        // The first two pages take eight photos and the third the one left over. The last argument
        // is the first sort order, so the pages get 12, 13 and 14.
        const QList<VeyraBookPage> rows = chapterRows(4, QStringLiteral("Summer"), nine, 12);
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows.at(0).collageTitle, QStringLiteral("Chapter: Summer"));
        QCOMPARE(rows.at(1).collageTitle, QStringLiteral("Summer \u2014 2"));
        QCOMPARE(rows.at(2).collageTitle, QStringLiteral("Summer \u2014 3"));
        // The count covers the whole chapter, not the page, and stands on the first page alone.
        QCOMPARE(rows.at(0).collageSubtitle, QStringLiteral("9 photos"));
        QCOMPARE(rows.at(1).collageSubtitle, QString());
        QCOMPARE(rows.at(2).collagePhotoPathsJson, QStringLiteral(R"(["/p/11.jpg"])"));
        QCOMPARE(rows.at(1).sortOrder, qint64(13));
        QCOMPARE(rows.at(0).pageType, QStringLiteral("collage"));
        QCOMPARE(rows.at(0).collagePhotoLayoutJson, QStringLiteral("{}"));
    }

    // The chapter operations test the group's files on a worker thread, each photo once,
    // and hand the photos back on the UI thread.
    void groupPhotosAreTestedOffTheUiThread()
    {
        const QStringList order{QStringLiteral("/p/1.jpg"), QStringLiteral("/p/2.jpg"), QStringLiteral("/p/3.jpg")};
        const QSet<QString> selected(order.cbegin(), order.cend());
        QHash<QString, QString> assignments;
        for (const QString &path : order)
            assignments.insert(path, QStringLiteral("Summer"));
        // The file test runs on another thread and writes to the two variables below, so the
        // writes are guarded by a lock.
        QMutex mutex;
        QStringList tested;
        bool onUiThread = false;
        const auto exists = [&](const QString &path) {
            QMutexLocker lock(&mutex);
            tested << path;
            // The flag stays set once a single call has come in on the UI thread, so one wrong
            // call among several is enough to fail the test.
            onUiThread = onUiThread || QThread::currentThread() == QCoreApplication::instance()->thread();
            return path != QLatin1String("/p/2.jpg");
        };
        // The object on whose behalf the search runs. It lives on the UI thread, where the result
        // is expected.
        QObject receiver;
        // Empty until the callback has run, which keeps "no answer yet" apart from an answer with
        // no photos.
        std::optional<QStringList> found;
        bool doneOnUiThread = false;
        findGroupPhotos(
            &receiver, order, selected, assignments, QStringLiteral("Summer"),
            [&](QStringList photos) {
                doneOnUiThread = QThread::currentThread() == QCoreApplication::instance()->thread();
                found = std::move(photos);
            },
            exists);
        // Waiting this way keeps the event loop running. A blocking wait would hold up the UI
        // thread, and the result could not be delivered to it.
        QTRY_VERIFY_WITH_TIMEOUT(found.has_value(), test_waits::limitMs());
        QCOMPARE(*found, (QStringList{QStringLiteral("/p/1.jpg"), QStringLiteral("/p/3.jpg")}));
        QVERIFY(doneOnUiThread);
        QVERIFY(!onUiThread);
        // Equal lists mean that each photo was tested exactly once and in the given order,
        // including the one whose file is missing.
        QCOMPARE(tested, order);
    }

    void texts()
    {
        QCOMPARE(chapterConfirmTitle(QStringLiteral("Summer")), QStringLiteral("Create \"Summer\" chapter?"));
        // The arguments are the number of pages, the number of photos, and whether a chapter of
        // that name exists already. With false, the text ends after the sentence on where pages
        // go.
        QCOMPARE(chapterConfirmText(1, 1, false),
                 QStringLiteral("Create 1 photo page from 1 selected photos, in their current order. Pages will be "
                                "appended after your existing book pages."));
        // A repeated name is not refused; the user is told that going on adds a second set of
        // pages.
        QVERIFY(chapterConfirmText(3, 9, true)
                    .endsWith(QStringLiteral("pages.\n\nA chapter with this name already exists. Continuing will "
                                             "add another set of pages.")));
        QCOMPARE(chapterCreatedMessage(1, QStringLiteral("Summer")), QStringLiteral("Created 1 pages for \"Summer\"."));
    }

    void chapterCoverGoesBeforeItsFirstChapter()
    {
        // Three pages come first, at 0 to 2. The two Summer chapters follow at 3 and 4, and the
        // new cover is added last, at 5.
        QList<VeyraBookPage> pages = book_page_fixtures::pages({"book", "a", "back"});
        // Both chapters have the same name, so the test can tell the first from the last: the
        // cover must land before the earlier one.
        for (const QList<VeyraBookPage> &set : {chapterRows(1, QStringLiteral("Summer"), {"/p/1.jpg"}, 3),
                                                chapterRows(1, QStringLiteral("Summer"), {"/p/2.jpg"}, 4)})
            pages << set;
        pages << chapterCoverRow(1, QStringLiteral("Summer"), QStringLiteral("Our summers"), {}, {});
        QVERIFY(chapterExists(pages, QStringLiteral("Summer")));
        // The cover is looked up by its texts and moved to index 3, which pushes the first chapter
        // to 4. The new order is returned as a separate list, and pages itself stays as it was.
        const std::optional<QList<VeyraBookPage>> order = coverBeforeChapter(pages, QStringLiteral("Our summers"), {},
                                                                             QStringLiteral("Summer"));
        QVERIFY(order);
        QCOMPARE(order->at(3).collageTitle, QStringLiteral("Our summers"));
        QCOMPARE(order->at(4).collageTitle, QStringLiteral("Chapter: Summer"));
        // The cover was moved, not copied, so the count is unchanged.
        QCOMPARE(order->size(), pages.size());
        // No chapter of that name: the cover stays at the end.
        QVERIFY(!coverBeforeChapter(pages, QStringLiteral("Our summers"), {}, QStringLiteral("Winter")));
        QCOMPARE(veyra_book_content::coverRole(pages.last().collagePhotoLayoutJson).value_or(QString()),
                 QStringLiteral("chapter"));
    }

    void oneBackCover()
    {
        QVERIFY(hasBackCover(book_page_fixtures::pages({"book", "a", "back"})));
        QVERIFY(!hasBackCover(book_page_fixtures::pages({"book", "a"})));
        // A proper back cover with its role taken out no longer counts: the role in the layout
        // JSON decides, not the page type or title.
        VeyraBookPage roleless = backCoverRow(1, QStringLiteral("The end"), {}, {});
        roleless.collagePhotoLayoutJson = QStringLiteral("{}");
        QVERIFY(!hasBackCover({roleless}));
        QVERIFY(hasBackCover({backCoverRow(1, QStringLiteral("The end"), {}, {})}));
    }

    // The upgrade applies to one exact shape: five pages, a first page titled Military, and no
    // other cover. Each refused row breaks one of these conditions.
    void militaryUpgrade_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("pages");
        QTest::addColumn<bool>("secondCover");
        QTest::addColumn<bool>("applies");
        // The title is compared without regard to case or surrounding blanks.
        QTest::newRow("five pages, MILITARY with blanks") << "  MILITARY " << 5 << false << true;
        QTest::newRow("four pages") << "Military" << 4 << false << false;
        QTest::newRow("six pages") << "Military" << 6 << false << false;
        QTest::newRow("a second cover") << "Military" << 5 << true << false;
        QTest::newRow("another title") << "Navy" << 5 << false << false;
    }
    void militaryUpgrade()
    {
        QFETCH(QString, title);
        QFETCH(int, pages);
        QFETCH(bool, secondCover);
        QFETCH(bool, applies);
        TestHome home;
        VeyraBookRepository books;
        VeyraBookProject project;
        project.title = QStringLiteral("Grandfather's service");
        const qint64 bookId = *books.createBook(project).id;
        QList<VeyraBookPage> rows;
        VeyraBookPage cover = book_page_fixtures::page(bookId, 0, QString::fromLatin1(VeyraBookPage::kCoverPage),
                                                       title);
        // The extra "theme" entry is there to show that the upgrade changes the role and leaves
        // the other entries alone.
        cover.collagePhotoLayoutJson = QStringLiteral(R"({"theme":"navy","veyraCoverRole":"book"})");
        rows << cover;
        // The cover is already in the list, so counting from 1 makes the total equal to the pages
        // column. A second cover, if asked for, takes the place of the collage at index 2.
        for (int k = 1; k < pages; ++k) {
            VeyraBookPage page = book_page_fixtures::page(bookId, k,
                                                          QString::fromLatin1(secondCover && k == 2
                                                                                  ? VeyraBookPage::kCoverPage
                                                                                  : VeyraBookPage::kCollage),
                                                          QStringLiteral("page %1").arg(k));
            page.collageLayoutKey = QStringLiteral("filmstrip");
            rows << page;
        }
        books.insertBookPages(rows);
        // The pages are read back so that they carry the ids the database gave them, which the
        // checks below use to follow each page.
        const QList<VeyraBookPage> read = books.getBookPages(bookId);
        const QList<VeyraBookPage> shown = upgradeMilitaryBookStructure(books, bookId, read);
        if (!applies) {
            QCOMPARE(shown, read);
            return;
        }
        // A new book cover goes in front and all five old pages are kept, which makes six.
        QCOMPARE(shown.size(), 6);
        QCOMPARE(shown.first().collageTitle, QStringLiteral("Our Family History"));
        // The new cover has just the book role; the theme stays with the old cover.
        QCOMPARE(shown.first().collagePhotoLayoutJson, QStringLiteral(R"({"veyraCoverRole":"book"})"));
        // The old cover keeps its row and id but moves to second place, where it becomes the cover
        // of the Military chapter.
        QCOMPARE(shown.at(1).id, read.first().id);
        QCOMPARE(shown.at(1).collagePhotoLayoutJson,
                 QStringLiteral(R"({"theme":"navy","veyraCoverRole":"chapter","chapterName":"Military"})"));
        // Each old page moves one place down: the page read at 1 is now at 2, and the one read at
        // 4 is at 5. Ids and layouts stay the same, only the sort order changes.
        for (int k = 2; k < 6; ++k) {
            QCOMPARE(shown.at(k).id, read.at(k - 1).id);
            QCOMPARE(shown.at(k).collageLayoutKey, QStringLiteral("filmstrip")); // the layout keys kept
            QCOMPARE(shown.at(k).sortOrder, qint64(k));
        }
        // Upgraded once: the next load leaves it alone.
        QCOMPARE(upgradeMilitaryBookStructure(books, bookId, shown), shown);
    }

    void aFailedUpgradeWritesNothing()
    {
        TestHome home;
        VeyraBookRepository books;
        VeyraBookProject project;
        project.title = QStringLiteral("Service");
        const qint64 bookId = *books.createBook(project).id;
        // A cover titled Military and four collages make five pages, so this book qualifies and
        // the upgrade really starts.
        QList<VeyraBookPage> rows{book_page_fixtures::page(bookId, 0, QString::fromLatin1(VeyraBookPage::kCoverPage),
                                                           QStringLiteral("Military"))};
        for (int k = 1; k < 5; ++k)
            rows << book_page_fixtures::page(bookId, k, QString::fromLatin1(VeyraBookPage::kCollage));
        books.insertBookPages(rows);
        const QList<VeyraBookPage> read = books.getBookPages(bookId);
        // The trigger is added after the pages are stored, since it refuses every later insert
        // into that table. The upgrade needs one for its new cover, and fails there.
        books.database().execute(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON veyra_book_pages "
                                                "BEGIN SELECT RAISE(ABORT, 'disk full'); END"));
        QStringList lines;
        // The sink refers to the local list, so it is removed right after the call. That comes
        // before the checks because a failing QCOMPARE leaves the function at once and would skip
        // it.
        diagnostics::setSinkForTesting([&](const QString &line) { lines << line; });
        const QList<VeyraBookPage> shown = upgradeMilitaryBookStructure(books, bookId, read);
        diagnostics::setSinkForTesting({});
        QCOMPARE(shown, read); // the cover's rewrite went back with the failed insert
        // One failure is reported in one line, and the caller gets the pages as they were read
        // instead of an error.
        QCOMPARE(lines.size(), 1);
        // Only the start of the line is compared; the reason that follows it may vary.
        QVERIFY(lines.first().startsWith(QStringLiteral("Veyra Book chapter migration could not complete: ")));
    }
};

// This main makes a QCoreApplication without any GUI. The thread test needs it, both for the event
// loop and to know which thread is the UI thread.
QTEST_GUILESS_MAIN(TestBookStructure)
#include "tst_book_structure.moc"
