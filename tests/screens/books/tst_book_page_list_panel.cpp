#include "../../books/book_page_fixtures.h"
#include "screens/books/book_page_list_panel.h"
#include "support/page_screenshot.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

using book_page_fixtures::pages;

namespace {

const QStringList kTwoChapters{"book",
                               "ch:Summer at the Lake",
                               "Chapter: Summer at the Lake",
                               "Summer — 2",
                               "ch:Military Years",
                               "Chapter: Military Years",
                               "Military Years — 2",
                               "back"};

QList<VeyraBookPage> twoChapters()
{
    QList<VeyraBookPage> book = pages(kTwoChapters);
    book[0].collageTitle = QStringLiteral("The Harlow Family");
    book[7].collageTitle = QStringLiteral("Until We Meet Again");
    for (qsizetype k : {2, 3, 5, 6})
        book[k].collagePhotoPathsJson = QStringLiteral(R"(["/p/1.jpg","/p/2.jpg","/p/3.jpg","/p/4.jpg"])");
    return book;
}

QWidget *rowOf(BookPageListPanel &panel, qint64 id)
{
    return panel.findChild<QWidget *>(QStringLiteral("veyra-page-%1").arg(id));
}

QStringList rowTitles(BookPageListPanel &panel)
{
    QStringList titles;
    for (qsizetype position : panel.shownPositions()) {
        QWidget *row = rowOf(panel, *panel.pages().at(position).id);
        titles.append(row ? row->findChild<QLabel *>(QStringLiteral("pageTitle"))->text() : QStringLiteral("?"));
    }
    return titles;
}

void sendMouse(QWidget *widget, QEvent::Type type, const QPoint &globalPos, Qt::MouseButtons buttons)
{
    const QPointF local = widget->mapFromGlobal(globalPos);
    QMouseEvent event(type, local, local, QPointF(globalPos), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

} // namespace

class TestBookPageListPanel : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { applyApplicationTheme(); }

    void loadingShowsOnlyTheIndicator()
    {
        BookPageListPanel panel;
        panel.setPages(twoChapters());
        panel.setLoading(true);
        QVERIFY(panel.findChild<QWidget *>(QStringLiteral("pagesLoading")));
        QVERIFY(!panel.findChild<QWidget *>(QStringLiteral("pagesHeading")));
        QVERIFY(!rowOf(panel, 1));
    }

    void anEmptyBookOffersTheFirstPage()
    {
        BookPageListPanel panel;
        panel.setPages({});
        QSignalSpy add(&panel, &BookPageListPanel::addRequested);
        QVERIFY(panel.findChild<QWidget *>(QStringLiteral("pagesEmpty")));
        bool found = false;
        for (QLabel *label : panel.findChildren<QLabel *>())
            found = found || label->text() == QStringLiteral("No pages yet. Start with a Person Profile.");
        QVERIFY(found);
        auto *button = panel.findChild<QPushButton *>(QStringLiteral("addFirstPage"));
        QVERIFY(button);
        QCOMPARE(button->text(), QStringLiteral("Add First Page"));
        button->click();
        QCOMPARE(add.count(), 1);
    }

    void rowsShowTheBookInOrder()
    {
        BookPageListPanel panel;
        panel.setPages(twoChapters());
        QCOMPARE(panel.findChild<QLabel *>(QStringLiteral("pagesHeading"))->text(),
                 QStringLiteral("8 Pages in This Book"));
        QCOMPARE(panel.findChild<QLabel *>(QStringLiteral("pagesHint"))->text(),
                 QStringLiteral("Drag a handle to reorder a page. Drag a chapter cover to move its entire chapter."));
        QCOMPARE(rowTitles(panel).at(2), QStringLiteral("Photo Collage \u2014 Summer at the Lake"));
        QCOMPARE(rowOf(panel, 3)->findChild<QLabel *>(QStringLiteral("pageDetail"))->text(),
                 QStringLiteral("Collage 1 \u2022 4 photos"));
        QCOMPARE(rowOf(panel, 4)->findChild<QLabel *>(QStringLiteral("pageNumber"))->text(), QStringLiteral("4"));
        // Book and back covers cannot be dragged; chapter covers carry the toggle.
        QVERIFY(!rowOf(panel, 1)->findChild<QToolButton *>(QStringLiteral("dragHandle")));
        QVERIFY(!rowOf(panel, 8)->findChild<QToolButton *>(QStringLiteral("dragHandle")));
        QCOMPARE(rowOf(panel, 3)->findChild<QToolButton *>(QStringLiteral("dragHandle"))->toolTip(),
                 QStringLiteral("Drag to reorder"));
        QVERIFY(rowOf(panel, 2)->findChild<QToolButton *>(QStringLiteral("chapterToggle")));
        QVERIFY(!rowOf(panel, 3)->findChild<QToolButton *>(QStringLiteral("chapterToggle")));
    }

    void theActionsOfARow_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("tooltip");
        QTest::newRow("edit") << "editPage"
                              << "Edit page";
        QTest::newRow("duplicate") << "duplicatePage"
                                   << "Duplicate page";
        QTest::newRow("remove") << "removePage"
                                << "Remove page";
    }
    void theActionsOfARow()
    {
        QFETCH(QString, button);
        QFETCH(QString, tooltip);
        BookPageListPanel panel;
        const QList<VeyraBookPage> book = twoChapters();
        panel.setPages(book);
        QSignalSpy edit(&panel, &BookPageListPanel::editRequested);
        QSignalSpy duplicate(&panel, &BookPageListPanel::duplicateRequested);
        QSignalSpy remove(&panel, &BookPageListPanel::removeRequested);
        QSignalSpy preview(&panel, &BookPageListPanel::previewRequested);
        auto *action = rowOf(panel, 4)->findChild<QToolButton *>(button);
        QVERIFY(action);
        QCOMPARE(action->toolTip(), tooltip);
        action->click();
        QSignalSpy &fired = button == QLatin1String("editPage")        ? edit
                            : button == QLatin1String("duplicatePage") ? duplicate
                                                                       : remove;
        QCOMPARE(edit.count() + duplicate.count() + remove.count(), 1);
        QCOMPARE(fired.count(), 1);
        QCOMPARE(fired.first().first().value<VeyraBookPage>(), book.at(3));
        QCOMPARE(preview.count(), 0);
    }

    void aTapOnTheRowPreviewsThePage()
    {
        BookPageListPanel panel;
        const QList<VeyraBookPage> book = twoChapters();
        panel.setPages(book);
        panel.resize(900, 900);
        panel.show();
        QSignalSpy preview(&panel, &BookPageListPanel::previewRequested);
        QWidget *row = rowOf(panel, 6);
        QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(60, row->height() / 2));
        QTRY_COMPARE(preview.count(), 1);
        QCOMPARE(preview.first().first().value<VeyraBookPage>(), book.at(5));
    }

    // The chapter stays collapsed by its cover while pages around it change.
    void collapsingFollowsTheChapterCover()
    {
        BookPageListPanel panel;
        QList<VeyraBookPage> book = twoChapters();
        panel.setPages(book);
        auto *toggle = rowOf(panel, 5)->findChild<QToolButton *>(QStringLiteral("chapterToggle"));
        QCOMPARE(toggle->toolTip(), QStringLiteral("Collapse chapter"));
        toggle->click();
        QTRY_COMPARE(panel.shownPositions(), (QList<qsizetype>{0, 1, 2, 3, 4, 7}));
        QCOMPARE(panel.collapsedChapters(), (QSet<qint64>{5}));
        QCOMPARE(rowOf(panel, 5)->findChild<QToolButton *>(QStringLiteral("chapterToggle"))->toolTip(),
                 QStringLiteral("Expand chapter"));
        QVERIFY(!rowOf(panel, 6));
        QCOMPARE(panel.findChild<QLabel *>(QStringLiteral("pagesHeading"))->text(),
                 QStringLiteral("8 Pages in This Book"));

        // A page above is removed: the same chapter stays collapsed, the other stays open.
        book.removeAt(2);
        panel.setPages(book);
        QCOMPARE(panel.shownPositions(), (QList<qsizetype>{0, 1, 2, 3, 6}));
        QVERIFY(rowOf(panel, 4));
        QVERIFY(!rowOf(panel, 7));
        rowOf(panel, 5)->findChild<QToolButton *>(QStringLiteral("chapterToggle"))->click();
        QTRY_COMPARE(panel.shownPositions().size(), 7);
    }

    void pagesInsideAChapterAreIndented()
    {
        BookPageListPanel panel;
        panel.setPages(twoChapters());
        panel.resize(900, 900);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        const int coverX = rowOf(panel, 2)->mapTo(&panel, QPoint(0, 0)).x();
        QCOMPARE(rowOf(panel, 3)->mapTo(&panel, QPoint(0, 0)).x(), coverX + 34);
        QCOMPARE(rowOf(panel, 1)->mapTo(&panel, QPoint(0, 0)).x(), coverX);
        QCOMPARE(rowOf(panel, 8)->mapTo(&panel, QPoint(0, 0)).x(), coverX);
    }

    void draggingAHandleAsksForTheReorder_data()
    {
        QTest::addColumn<qint64>("dragged"); // page id
        QTest::addColumn<qint64>("target");  // the page id whose row is dropped on (0: below the last row)
        QTest::addColumn<bool>("upperHalf");
        QTest::addColumn<bool>("collapseFirst");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::newRow("up, above a row") << qint64(7) << qint64(3) << true << false << 6 << 2;
        QTest::newRow("down, into the lower half of a row") << qint64(3) << qint64(6) << false << false << 2 << 6;
        QTest::newRow("a chapter cover to the end") << qint64(2) << qint64(0) << false << false << 1 << 8;
        QTest::newRow("below a collapsed cover: after its hidden pages")
            << qint64(6) << qint64(2) << false << true << 5 << 4;
    }
    void draggingAHandleAsksForTheReorder()
    {
        QFETCH(qint64, dragged);
        QFETCH(qint64, target);
        QFETCH(bool, upperHalf);
        QFETCH(bool, collapseFirst);
        QFETCH(int, from);
        QFETCH(int, to);
        BookPageListPanel panel;
        panel.setPages(twoChapters());
        if (collapseFirst)
            panel.toggleChapter(2);
        panel.resize(900, 900);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        QSignalSpy reorder(&panel, &BookPageListPanel::reorderRequested);

        auto *handle = rowOf(panel, dragged)->findChild<QToolButton *>(QStringLiteral("dragHandle"));
        QVERIFY(handle);
        QPoint at;
        if (target == 0) {
            QWidget *last = rowOf(panel, 8);
            at = last->mapToGlobal(QPoint(20, last->height() + 2));
        } else {
            QWidget *row = rowOf(panel, target);
            at = row->mapToGlobal(QPoint(20, upperHalf ? 3 : row->height() - 3));
        }
        const QPoint start = handle->mapToGlobal(handle->rect().center());
        sendMouse(handle, QEvent::MouseButtonPress, start, Qt::LeftButton);
        sendMouse(handle, QEvent::MouseMove, at, Qt::LeftButton);
        QVERIFY(panel.findChild<QWidget *>(QStringLiteral("dropLine"))->isVisible());
        sendMouse(handle, QEvent::MouseButtonRelease, at, Qt::NoButton);
        QTRY_COMPARE(reorder.count(), 1);
        QCOMPARE(reorder.first().at(0).value<qsizetype>(), qsizetype(from));
        QCOMPARE(reorder.first().at(1).value<qsizetype>(), qsizetype(to));
    }

    void screenshotOfTwoChaptersOneCollapsed()
    {
        BookPageListPanel panel;
        QList<FamilyPerson> people;
        panel.setPeople(people);
        panel.setPages(twoChapters());
        panel.toggleChapter(5);
        const QString path = saveScreenshot(&panel, QStringLiteral("book_page_list_two_chapters"), 900, 640);
        QVERIFY(QFile::exists(path));
    }
};

QTEST_MAIN(TestBookPageListPanel)
#include "tst_book_page_list_panel.moc"
