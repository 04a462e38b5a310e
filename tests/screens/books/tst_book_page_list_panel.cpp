/*
 * Checks the panel that lists a book's pages as rows: what it shows, and which requests it signals
 * for clicks, drags and keys. Nearly every test hands the panel a list of pages, finds a page's
 * row by its id, and aims at a part of that row through the rectangle the rows view gives for it.
 * Signal spies then tell what was asked for; where a test needs a changed book, it changes its own
 * list and hands that in again. Ids start at 1 and positions at 0, so the page with id 4 is at
 * position 3.
 */
#include "../../books/book_page_fixtures.h"
#include "screens/books/book_page_list_panel.h"
#include "screens/common/page_style.h"
#include "support/page_screenshot.h"
#include "support/test_waits.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>

using book_page_fixtures::pages;

namespace {

// The order matters, since tests name these pages by id. Ids 2 and 5 are the chapter covers, 3 and
// 4 belong to the first chapter, 6 and 7 to the second, and 1 and 8 are the book and back covers.
const QStringList kTwoChapters{"book",
                               "ch:Summer at the Lake",
                               "Chapter: Summer at the Lake",
                               "Summer — 2",
                               "ch:Military Years",
                               "Chapter: Military Years",
                               "Military Years — 2",
                               "back"};

// Gives the pages of the list above the details their rows show. Each call builds a new list, so a
// test may change its copy freely.
QList<VeyraBookPage> twoChapters()
{
    QList<VeyraBookPage> book = pages(kTwoChapters);
    book[0].collageTitle = QStringLiteral("The Harlow Family");
    book[7].collageTitle = QStringLiteral("Until We Meet Again");
    // These four positions are the pages inside the chapters. Each gets four photos, which is
    // where the "4 photos" expected in a row's detail text comes from.
    for (qsizetype k : {2, 3, 5, 6})
        book[k].collagePhotoPathsJson = QStringLiteral(R"(["/p/1.jpg","/p/2.jpg","/p/3.jpg","/p/4.jpg"])");
    return book;
}

using book_page_rows::Part;

// The shown row of the page with this id, or -1.
int rowOf(BookPageListPanel &panel, qint64 id)
{
    // Rows are looked up by key and not by position, because a collapsed chapter makes the two
    // differ. Id 5 becomes the key "veyra-page-5". Tests also rely on -1 to prove that a page is
    // hidden.
    return panel.rowsView()->rowsModel()->rowOfKey(QStringLiteral("veyra-page-%1").arg(id));
}

// The text a page's row gives for one model role. A page without a row gives "?", so a comparison
// fails with a readable value and the model is not asked for row -1.
QString textOf(BookPageListPanel &panel, qint64 id, int role)
{
    const int row = rowOf(panel, id);
    return row < 0 ? QStringLiteral("?") : panel.rowsView()->rowsModel()->index(row).data(role).toString();
}

// The titles of the shown rows, top to bottom. Shown positions index the panel's whole page list,
// so the titles of hidden pages are left out. Each page must have an id, as it is dereferenced
// here.
QStringList rowTitles(BookPageListPanel &panel)
{
    QStringList titles;
    for (qsizetype position : panel.shownPositions())
        titles.append(textOf(panel, *panel.pages().at(position).id, Qt::DisplayRole));
    return titles;
}

// A part of a page's row, in the rows' viewport; empty when the row has no such part.
QRect partOf(BookPageListPanel &panel, qint64 id, Part part)
{
    return panel.rowsView()->partRect(rowOf(panel, id), part);
}

// The tool tip over a part of a page's row, or a mark when the row has no such part.
QString toolTipOf(BookPageListPanel &panel, qint64 id, Part part)
{
    const QRect rect = partOf(panel, id, part);
    return rect.isEmpty() ? QStringLiteral("(none)") : panel.rowsView()->toolTipAt(rect.center());
}

// Clicks the middle of a part with the left button. The rectangle is in the viewport's
// coordinates, so the click goes to the viewport and not to the view around it. A failed check
// leaves only this helper: the test is marked as failed, but its remaining lines still run.
void click(BookPageListPanel &panel, qint64 id, Part part)
{
    const QRect rect = partOf(panel, id, part);
    QVERIFY(!rect.isEmpty());
    QTest::mouseClick(panel.rowsView()->viewport(), Qt::LeftButton, {}, rect.center());
}

// Sends one mouse event straight to the widget, with the held buttons spelled out, so that a move
// arrives as a drag with the left button down. The point is global and is mapped back to the
// widget here. For a release the held buttons must be none, as the button is already up by then.
void sendMouse(QWidget *widget, QEvent::Type type, const QPoint &globalPos, Qt::MouseButtons buttons)
{
    const QPointF local = widget->mapFromGlobal(globalPos);
    QMouseEvent event(type, local, local, QPointF(globalPos), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

} // namespace

// Each test builds its own panel, so nothing carries over from one to the next and they can run
// singly. A slot ending in _data fills the table for the test of the same name, which then runs
// once per row.
class TestBookPageListPanel : public QObject {
    Q_OBJECT

private slots:
    // The theme comes before the first panel, so that the sizes and indents measured later are
    // those of the styled application.
    void initTestCase() { applyApplicationTheme(); }

    void loadingShowsOnlyTheIndicator()
    {
        BookPageListPanel panel;
        panel.setPages(twoChapters());
        // Loading is switched on after the pages are set, to show that it wins over pages the
        // panel already holds: even the first page has no row.
        panel.setLoading(true);
        QVERIFY(panel.findChild<QWidget *>(QStringLiteral("pagesLoading")));
        // The panel is never shown here, so isVisible() would be false for all of its children.
        // isVisibleTo() asks whether the child would be seen if the panel were.
        QVERIFY(panel.findChild<QWidget *>(QStringLiteral("pagesLoading"))->isVisibleTo(&panel));
        QVERIFY(!panel.findChild<QWidget *>(QStringLiteral("pagesHeading"))->isVisibleTo(&panel));
        QCOMPARE(rowOf(panel, 1), -1);
    }

    void anEmptyBookOffersTheFirstPage()
    {
        BookPageListPanel panel;
        panel.setPages({});
        QSignalSpy add(&panel, &BookPageListPanel::addRequested);
        QVERIFY(panel.findChild<QWidget *>(QStringLiteral("pagesEmpty"))->isVisibleTo(&panel));
        QVERIFY(!panel.rowsView()->isVisibleTo(&panel));
        // The sentence is searched for among all labels, so this check holds wherever in the panel
        // the label sits.
        bool found = false;
        for (QLabel *label : panel.findChildren<QLabel *>())
            found = found || label->text() == QStringLiteral("No pages yet. Start with a Person Profile.");
        QVERIFY(found);
        // In a narrow workspace the text wraps and keeps every line.
        panel.resize(260, 600);
        // The layout has to settle at the real width before heights mean anything, hence the wait
        // for the window.
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        auto *text = panel.findChild<QLabel *>(QStringLiteral("pagesEmptyText"));
        // Needing more than one line's height at this width proves that the text wraps. The next
        // check proves that the label was also given that height, so no line is cut off.
        QVERIFY(text->heightForWidth(text->width()) > text->fontMetrics().height());
        QVERIFY(text->height() >= text->heightForWidth(text->width()));
        auto *button = panel.findChild<QPushButton *>(QStringLiteral("addFirstPage"));
        QVERIFY(button);
        QCOMPARE(button->text(), QStringLiteral("Add First Page"));
        // click() emits within the call, so the count can be compared at once without waiting.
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
        // Row 2 is the first page inside the first chapter. Its title carries the chapter's name
        // without the "Chapter: " that the fixture's token has in front.
        QCOMPARE(rowTitles(panel).at(2), QStringLiteral("Photo Collage \u2014 Summer at the Lake"));
        QCOMPARE(textOf(panel, 3, book_page_rows::DetailRole), QStringLiteral("Collage 1 \u2022 4 photos"));
        // Row numbers count from one: the page with id 4 is at position 3 and shows "4".
        QCOMPARE(textOf(panel, 4, book_page_rows::NumberRole), QStringLiteral("4"));
        // Book and back covers cannot be dragged; chapter covers carry the toggle.
        QVERIFY(partOf(panel, 1, Part::Handle).isEmpty());
        QVERIFY(partOf(panel, 8, Part::Handle).isEmpty());
        // An ordinary page is the counterpart to the two covers above: it has a handle, and the
        // tool tip says what it is for.
        QCOMPARE(toolTipOf(panel, 3, Part::Handle), QStringLiteral("Drag to reorder"));
        QVERIFY(!partOf(panel, 2, Part::Toggle).isEmpty());
        QVERIFY(partOf(panel, 3, Part::Toggle).isEmpty());
    }

    // One table row per button. The part serves both to find the button and, in the test, to
    // choose the signal that has to fire.
    void theActionsOfARow_data()
    {
        QTest::addColumn<Part>("button");
        QTest::addColumn<QString>("tooltip");
        QTest::newRow("edit") << Part::Edit << "Edit page";
        QTest::newRow("duplicate") << Part::Duplicate << "Duplicate page";
        QTest::newRow("remove") << Part::Remove << "Remove page";
    }
    void theActionsOfARow()
    {
        QFETCH(Part, button);
        QFETCH(QString, tooltip);
        BookPageListPanel panel;
        // The list is kept so that the page carried by the signal can be compared whole, not just
        // by its id.
        const QList<VeyraBookPage> book = twoChapters();
        panel.setPages(book);
        panel.resize(900, 900);
        panel.show();
        QSignalSpy edit(&panel, &BookPageListPanel::editRequested);
        QSignalSpy duplicate(&panel, &BookPageListPanel::duplicateRequested);
        QSignalSpy remove(&panel, &BookPageListPanel::removeRequested);
        QSignalSpy preview(&panel, &BookPageListPanel::previewRequested);
        QCOMPARE(toolTipOf(panel, 4, button), tooltip);
        click(panel, 4, button);
        // Picks the spy that belongs to the button. The other two are still watched, so a mixed-up
        // button shows.
        QSignalSpy &fired = button == Part::Edit ? edit : button == Part::Duplicate ? duplicate : remove;
        // Waits for any of the three signals and then checks which one came. If the remove button
        // asked for an edit, the sum would reach 1 at once and the next line would fail, with no
        // need to sit out the time limit.
        QTRY_COMPARE_WITH_TIMEOUT(edit.count() + duplicate.count() + remove.count(), 1, test_waits::limitMs());
        QCOMPARE(fired.count(), 1);
        QCOMPARE(fired.first().first().value<VeyraBookPage>(), book.at(3));
        // A click on a button must not count as a tap on the row beneath it as well.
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
        const QRect row = partOf(panel, 6, Part::Card);
        // The tap has to land on the row itself and clear of its buttons, which ask for other
        // things. So it is aimed 60 pixels in from the card's left edge, at half its height.
        QTest::mouseClick(panel.rowsView()->viewport(), Qt::LeftButton, {}, QPoint(row.left() + 60, row.center().y()));
        QTRY_COMPARE_WITH_TIMEOUT(preview.count(), 1, test_waits::limitMs());
        QCOMPARE(preview.first().first().value<VeyraBookPage>(), book.at(5));
    }

    // The chapter stays collapsed by its cover while pages around it change.
    void collapsingFollowsTheChapterCover()
    {
        BookPageListPanel panel;
        QList<VeyraBookPage> book = twoChapters();
        panel.setPages(book);
        panel.resize(900, 900);
        panel.show();
        QCOMPARE(toolTipOf(panel, 5, Part::Toggle), QStringLiteral("Collapse chapter"));
        click(panel, 5, Part::Toggle);
        // Id 5 is at position 4, so its pages at 5 and 6 go. Position 7 stays, because the back
        // cover belongs to no chapter even though it follows the last one.
        QTRY_COMPARE_WITH_TIMEOUT(panel.shownPositions(), (QList<qsizetype>{0, 1, 2, 3, 4, 7}), test_waits::limitMs());
        // The collapsed state is kept by the cover's id and not by its position, which is what
        // lets it survive the removal further down.
        QCOMPARE(panel.collapsedChapters(), (QSet<qint64>{5}));
        QCOMPARE(toolTipOf(panel, 5, Part::Toggle), QStringLiteral("Expand chapter"));
        QCOMPARE(rowOf(panel, 6), -1);
        // The heading counts the pages of the book, not the rows on show.
        QCOMPARE(panel.findChild<QLabel *>(QStringLiteral("pagesHeading"))->text(),
                 QStringLiteral("8 Pages in This Book"));

        // A page above is removed: the same chapter stays collapsed, the other stays open.
        book.removeAt(2);
        panel.setPages(book);
        // With id 3 gone, the cover with id 5 has moved from position 4 to 3, its hidden pages are
        // at 4 and 5, and the back cover is at 6. Had the panel remembered position 4, the wrong
        // page would decide what is hidden.
        QCOMPARE(panel.shownPositions(), (QList<qsizetype>{0, 1, 2, 3, 6}));
        QVERIFY(rowOf(panel, 4) >= 0);
        QCOMPARE(rowOf(panel, 7), -1);
        click(panel, 5, Part::Toggle);
        // A second click opens the chapter again, and all seven remaining pages have rows.
        QTRY_COMPARE_WITH_TIMEOUT(panel.shownPositions().size(), 7, test_waits::limitMs());
    }

    // Compares the left edges of the cards. A page in a chapter starts 34 pixels to the right of
    // its cover, while the book cover and the back cover line up with the chapter covers.
    void pagesInsideAChapterAreIndented()
    {
        BookPageListPanel panel;
        panel.setPages(twoChapters());
        panel.resize(900, 900);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        const int coverX = partOf(panel, 2, Part::Card).x();
        QCOMPARE(partOf(panel, 3, Part::Card).x(), coverX + 34);
        QCOMPARE(partOf(panel, 1, Part::Card).x(), coverX);
        QCOMPARE(partOf(panel, 8, Part::Card).x(), coverX);
    }

    // "from" and "to" are positions in the whole book, counted with the dragged page still in its
    // place; "to" is the gap it should go into. Dropping on the upper half of a row means the gap
    // before it, on the lower half the gap after it. Id 3 is at position 2, and the lower half of
    // id 6, at position 5, gives gap 6.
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
        // Gap 8 is one past the last position. The request names only the cover, at position 1,
        // and not the pages of its chapter.
        QTest::newRow("a chapter cover to the end") << qint64(2) << qint64(0) << false << false << 1 << 8;
        // The cover with id 2 is at position 1 and hides positions 2 and 3. The gap below its row
        // is therefore 4; counting only the shown rows would give 2 and put the page inside the
        // closed chapter.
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
        // Collapsing comes before any rectangle is read, since it moves the rows below the cover.
        if (collapseFirst)
            panel.toggleChapter(2);
        panel.resize(900, 900);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        QSignalSpy reorder(&panel, &BookPageListPanel::reorderRequested);

        QWidget *viewport = panel.rowsView()->viewport();
        const QRect handle = partOf(panel, dragged, Part::Handle);
        QVERIFY(!handle.isEmpty());
        QPoint at;
        // A target of 0 stands for no row: the point is 3 pixels below the back cover's card.
        if (target == 0) {
            const QRect last = partOf(panel, 8, Part::Card);
            at = viewport->mapToGlobal(QPoint(last.left() + 20, last.bottom() + 3));
        } else {
            const QRect row = partOf(panel, target, Part::Card);
            // Three pixels in from the top or bottom edge keeps the point on the card and clearly
            // in the wanted half.
            at = viewport->mapToGlobal(QPoint(row.left() + 20, upperHalf ? row.top() + 3 : row.bottom() - 3));
        }
        // The order of press, move and release matters. The press has to be on the handle, and a
        // single move then carries the pointer all the way to the target.
        sendMouse(viewport, QEvent::MouseButtonPress, viewport->mapToGlobal(handle.center()), Qt::LeftButton);
        sendMouse(viewport, QEvent::MouseMove, at, Qt::LeftButton);
        // Read while the button is still down: the view must already know where the page would
        // drop, before the release asks for the move.
        QVERIFY(panel.rowsView()->dropRow() >= 0);
        sendMouse(viewport, QEvent::MouseButtonRelease, at, Qt::NoButton);
        QTRY_COMPARE_WITH_TIMEOUT(reorder.count(), 1, test_waits::limitMs());
        QCOMPARE(reorder.first().at(0).value<qsizetype>(), qsizetype(from));
        QCOMPARE(reorder.first().at(1).value<qsizetype>(), qsizetype(to));
    }

    // The rows stand at their full height in the workspace's scrolling area: the wheel over
    // them turns the page, and the keyboard's row is brought into sight.
    void theRowsScrollWithTheirPage()
    {
        // On the heap, because the scrolling area deletes the widget it scrolls. Deleting the area
        // at the end therefore takes the panel along.
        auto *panel = new BookPageListPanel;
        QStringList kinds;
        // Forty rows are far taller than the 400 pixels of the area. The check on the scroll bar's
        // maximum makes sure there really is something to scroll.
        for (int k = 0; k < 40; ++k)
            kinds.append(QStringLiteral("page %1").arg(k));
        panel->setPages(pages(kinds));
        QScrollArea *area = page_style::scrollArea(panel, nullptr);
        area->resize(700, 400);
        area->show();
        QVERIFY(QTest::qWaitForWindowExposed(area));
        QVERIFY(area->verticalScrollBar()->maximum() > 0);
        QWidget *viewport = panel->rowsView()->viewport();
        const QPoint at(100, 100);
        // Delivered as the window system's wheel is: to the widget under the pointer, then to
        // each parent while none has taken it.
        for (QWidget *widget = viewport; widget; widget = widget->parentWidget()) {
            const QPointF local = widget->mapFromGlobal(viewport->mapToGlobal(QPointF(at)));
            // An angle delta of -120 is one notch of an ordinary wheel, turned towards the user,
            // which scrolls down. The event is built anew for each widget because its local
            // position differs.
            QWheelEvent wheel(local, viewport->mapToGlobal(QPointF(at)), QPoint(), QPoint(0, -120), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            if (QApplication::sendEvent(widget, &wheel) && wheel.isAccepted())
                break;
        }
        QVERIFY(area->verticalScrollBar()->value() > 0);

        // Back to the top first, so that the End key has to scroll the area itself to bring the
        // last row into sight.
        area->verticalScrollBar()->setValue(0);
        area->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(area));
        panel->rowsView()->setFocus();
        QTest::keyClick(panel->rowsView(), Qt::Key_End);
        QCOMPARE(panel->rowsView()->currentIndex().row(), 39);
        // The rectangle is in the rows' own viewport, which is as tall as all the rows. Only after
        // mapping it to the area's viewport does it tell whether the row can be seen.
        const QRect last = panel->rowsView()->partRect(39, Part::Card);
        const QPoint shown = viewport->mapTo(area->viewport(), last.center());
        QVERIFY(area->viewport()->rect().contains(shown));
        delete area;
    }

    // The keyboard reaches what the pointer does: the row, its buttons and the move.
    void theKeyboardReachesEveryAction_data()
    {
        // A modifier and a key share one int, which the test takes apart again. The keys start
        // from the row with id 4, at position 3, and -1 marks a move that the row does not expect.
        QTest::addColumn<QList<int>>("keys"); // Qt keys; Ctrl+ is Qt::ControlModifier added in
        QTest::addColumn<QString>("fired");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::newRow("return previews") << QList<int>{Qt::Key_Return} << "preview" << -1 << -1;
        QTest::newRow("down, then space previews the next")
            << QList<int>{Qt::Key_Down, Qt::Key_Space} << "preview" << -1 << -1;
        QTest::newRow("right to edit") << QList<int>{Qt::Key_Right, Qt::Key_Return} << "edit" << -1 << -1;
        QTest::newRow("right twice to duplicate")
            << QList<int>{Qt::Key_Right, Qt::Key_Right, Qt::Key_Return} << "duplicate" << -1 << -1;
        // Tab steps through the same buttons as the right arrow: edit, duplicate, remove. A fourth
        // Tab leaves them for the next row.
        QTest::newRow("tab to remove") << QList<int>{Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Space} << "remove"
                                       << -1 << -1;
        QTest::newRow("tab past the buttons: the next row")
            << QList<int>{Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Return} << "preview" << -1 << -1;
        // Gap 4 is where the page already ends, so one row down means gap 5, behind the page now
        // at position 4. Upwards it is simply gap 2, in front of the page at position 2.
        QTest::newRow("ctrl+down moves the page down one row")
            << QList<int>{int(Qt::ControlModifier) | Qt::Key_Down} << "reorder" << 3 << 5;
        QTest::newRow("ctrl+up moves it up one row")
            << QList<int>{int(Qt::ControlModifier) | Qt::Key_Up} << "reorder" << 3 << 2;
    }
    void theKeyboardReachesEveryAction()
    {
        QFETCH(QList<int>, keys);
        QFETCH(QString, fired);
        QFETCH(int, from);
        QFETCH(int, to);
        BookPageListPanel panel;
        const QList<VeyraBookPage> book = twoChapters();
        panel.setPages(book);
        panel.resize(900, 900);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        panel.activateWindow();
        // A widget only gets the keyboard focus in an active window, so this wait has to come
        // before the focus check.
        QVERIFY(QTest::qWaitForWindowActive(&panel));
        book_page_rows::View *view = panel.rowsView();
        view->setFocus();
        QVERIFY(view->hasFocus());
        view->setCurrentIndex(view->rowsModel()->index(rowOf(panel, 4)));
        QSignalSpy preview(&panel, &BookPageListPanel::previewRequested);
        QSignalSpy edit(&panel, &BookPageListPanel::editRequested);
        QSignalSpy duplicate(&panel, &BookPageListPanel::duplicateRequested);
        QSignalSpy remove(&panel, &BookPageListPanel::removeRequested);
        QSignalSpy reorder(&panel, &BookPageListPanel::reorderRequested);
        // Splits each int with the modifier mask: the bits inside it are Ctrl and its like, the
        // rest is the key.
        for (int key : keys)
            QTest::keyClick(view, Qt::Key(key & ~int(Qt::KeyboardModifierMask)),
                            Qt::KeyboardModifiers(key & int(Qt::KeyboardModifierMask)));
        QSignalSpy &spy = fired == QLatin1String("preview")     ? preview
                          : fired == QLatin1String("edit")      ? edit
                          : fired == QLatin1String("duplicate") ? duplicate
                          : fired == QLatin1String("remove")    ? remove
                                                                : reorder;
        QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 1, test_waits::limitMs());
        // Exactly one signal in total: stepping over buttons on the way must not set them off.
        QCOMPARE(preview.count() + edit.count() + duplicate.count() + remove.count() + reorder.count(), 1);
        if (&spy == &reorder) {
            QCOMPARE(reorder.first().at(0).value<qsizetype>(), qsizetype(from));
            QCOMPARE(reorder.first().at(1).value<qsizetype>(), qsizetype(to));
        } else {
            // True for the two table rows that first step to the next page: the one with the down
            // arrow, and the one with four Tabs and a Return, the only one with five keys. They
            // expect position 4, the others the starting page at position 3.
            const bool next = keys.contains(Qt::Key_Down) || keys.size() == 5;
            QCOMPARE(spy.first().first().value<VeyraBookPage>(), book.at(next ? 4 : 3));
        }
    }

    // In the workspace's scrolling area the empty book's text keeps all of its lines.
    void screenshotOfAnEmptyBook()
    {
        auto *panel = new BookPageListPanel;
        panel->setPages({});
        QScrollArea *area = page_style::scrollArea(panel, nullptr);
        const QString path = saveScreenshot(area, QStringLiteral("book_page_list_empty"), 1200, 400);
        QVERIFY(QFile::exists(path));
        // The area is sized and shown in a real window here, because the label's height is only
        // meaningful once it is laid out at that width.
        area->resize(1200, 400);
        area->show();
        QVERIFY(QTest::qWaitForWindowExposed(area));
        auto *text = panel->findChild<QLabel *>(QStringLiteral("pagesEmptyText"));
        QVERIFY(text->height() >= text->heightForWidth(text->width()));
        delete area;
    }

    // Collapses only the second chapter, so that one picture holds both an open and a closed
    // chapter cover.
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

// Widgets need a QApplication, which this macro creates. The moc file is included below because
// the class with Q_OBJECT is declared in a source file.
QTEST_MAIN(TestBookPageListPanel)
#include "tst_book_page_list_panel.moc"
