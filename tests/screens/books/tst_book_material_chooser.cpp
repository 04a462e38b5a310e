/*
 * Drives the material chooser with clicks, scrolling and wheel events and checks what its grid and
 * its list of selected photos show. Control runs in a circle: the panel calls an action of
 * Workspace, the action changes the inputs or the photo groups, and push() hands the new state
 * back through setInputs(). A change that a test makes on the workspace itself needs a push() to
 * reach the panel, and none arrives before workspace.panel is set. Positions are read once the
 * window is exposed, when the layout has been made.
 */
#include "books/book_photo_groups.h"
#include "screens/books/book_material_chooser.h"
#include "screens/common/page_kit.h"

#include "support/page_screenshot.h"
#include "support/test_home.h"

#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleHints>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>
#include <QWindow>

namespace {

// A workspace stand-in: the chooser's actions change it, and it hands the panel its new
// inputs, as the workspace does.
struct Workspace {
    // The state handed to the panel. The filter, the selected stories and the favourites are
    // changed here directly; push() derives the photo selection and the group fields from photos.
    BookMaterialInputs inputs;
    BookPhotoGroups photos;
    // Not owned. While it is null, push() just brings inputs up to date.
    BookGatherMaterialPanel *panel = nullptr;
    QStringList favoriteCalls;

    // The actions capture this, so the workspace must outlive the panel that holds them; the tests
    // declare it before the dialog or panel, and it is therefore destroyed after them.
    BookMaterialActions actions()
    {
        BookMaterialActions a;
        a.kindFilterChanged = [this](const QString &filter) {
            inputs.materialFilter = filter;
            push();
        };
        a.selectionChanged = [this](const QString &kind, const QString &key, bool selected) {
            QSet<QString> *set = kind == QLatin1String("story") ? &inputs.selectedStoryKeys : nullptr;
            if (set) {
                // insert() returns an iterator and remove() a bool; the casts to void give both
                // arms of the conditional one type.
                selected ? void(set->insert(key)) : void(set->remove(key));
            } else if (selected) {
                photos.selectPhoto(key);
            } else {
                photos.deselectPhoto(key);
            }
            push();
        };
        a.favoriteChanged = [this](const QString &kind, const QString &key, bool favorite) {
            favoriteCalls.append(QStringLiteral("%1 %2 %3").arg(kind, key, favorite ? "on" : "off"));
            favorite ? void(inputs.favoritePhotoKeys.insert(key)) : void(inputs.favoritePhotoKeys.remove(key));
            push();
        };
        a.moveToTop = [this](const QString &path) {
            photos.moveToGroupTop(path);
            push();
        };
        a.reorder = [this](int from, int to) {
            photos.reorderVisible(from, to);
            push();
        };
        return a;
    }
    void push()
    {
        // The set answers whether a photo is selected, and visibleOrderedPhotos() gives the list
        // its order. Both are taken afresh from photos on each push, so they cannot drift apart.
        const QStringList selected = photos.selectedPhotos();
        inputs.selectedPhotos = QSet<QString>(selected.cbegin(), selected.cend());
        inputs.visibleSelectedPhotos = photos.visibleOrderedPhotos();
        inputs.groupNames = photos.groupNames();
        inputs.groupAssignments = photos.assignments();
        inputs.activeGroup = photos.activeGroup();
        if (panel)
            panel->setInputs(inputs);
    }
};

QString writePhoto(const TestHome &home, int i)
{
    QImage image(64, 48, QImage::Format_RGB32);
    // A step of 37 degrees in hue tells the pictures apart: 0, 37, 74 and 111 for the four used
    // below.
    image.fill(QColor::fromHsv((i * 37) % 360, 120, 200));
    const QString path = home.path(QStringLiteral("photo-%1.jpg").arg(i, 3, 10, QLatin1Char('0')));
    image.save(path);
    return path;
}

void scrollToEnd(QListView *grid)
{
    // Moving the bar to its end is what makes the grid load more. The events are run so that the
    // maximum has grown before the next call reads it.
    grid->verticalScrollBar()->setValue(grid->verticalScrollBar()->maximum());
    QCoreApplication::processEvents();
}

} // namespace

class TestBookMaterialChooser : public QObject {
    Q_OBJECT

private slots:
    // Runs once before the first test, so the dialogs are built with the application's theme in
    // place.
    void initTestCase() { applyApplicationTheme(); }

    // The grid pages in 48 at a time as the scroll nears its end: 48, 96, 100.
    void gridPages()
    {
        Workspace workspace;
        // The paths lead nowhere: paging counts items and needs no picture to load.
        for (int i = 0; i < 100; ++i)
            workspace.inputs.connectedPhotoPaths.append(
                QStringLiteral("/nowhere/%1.jpg").arg(i, 3, 10, QLatin1Char('0')));
        BookMaterialChooserDialog dialog(workspace.actions());
        workspace.panel = dialog.panel();
        dialog.show();
        workspace.push();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        BookGatherMaterialPanel *panel = dialog.panel();
        QCOMPARE(panel->grid()->model()->rowCount(), 48);
        QCOMPARE(panel->showingLabel()->text(), QStringLiteral("Showing 48 of 100 available items"));
        scrollToEnd(panel->grid());
        QCOMPARE(panel->grid()->model()->rowCount(), 96);
        scrollToEnd(panel->grid());
        QCOMPARE(panel->grid()->model()->rowCount(), 100);
        QCOMPARE(panel->showingLabel()->text(), QStringLiteral("Showing 100 of 100 available items"));
    }

    // Clicking a tile selects it (the photo moves to the right column), its star marks a
    // favourite; when every match is selected the grid says so.
    void selectAndStar()
    {
        TestHome home;
        Workspace workspace;
        for (int i = 0; i < 4; ++i)
            workspace.inputs.connectedPhotoPaths.append(writePhoto(home, i));
        workspace.inputs.stories = {BookGatherItem{"story", "5", "Harvest", "1921 \u2022 Oslo", {}, "Text"}};
        BookMaterialChooserDialog dialog(workspace.actions());
        workspace.panel = dialog.panel();
        dialog.show();
        workspace.push();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        BookGatherMaterialPanel *panel = dialog.panel();
        QListView *grid = panel->grid();

        // The story sorts first ("Harvest"); the first photo is the second tile.
        QCOMPARE(panel->view().shown.first().kind, QStringLiteral("story"));
        const QRect photo = grid->visualRect(grid->model()->index(1, 0));
        // The star sits near the tile's top left corner, and 22 pixels in both directions lands on
        // it; a click in the middle selects the tile instead.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, photo.topLeft() + QPoint(22, 22)); // the star
        QCOMPARE(workspace.favoriteCalls,
                 QStringList{QStringLiteral("photo %1 on").arg(workspace.inputs.connectedPhotoPaths.first())});

        // Two clicks close in time and place could be taken for a double-click, so the interval is
        // waited out.
        QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 50);
        // Now a favourite, the photo sorts first.
        const QRect first = grid->visualRect(grid->model()->index(0, 0));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, first.center());
        QCOMPARE(workspace.photos.photoCount(), 1);
        QCOMPARE(grid->model()->rowCount(), 4); // three photos and the story

        // Selecting the story keeps it in the grid, ticked.
        for (int row = 0; row < grid->model()->rowCount(); ++row)
            if (panel->view().shown.at(row).kind == QLatin1String("story")) {
                QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 50);
                QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                                  grid->visualRect(grid->model()->index(row, 0)).center());
                // The click has already replaced the view this loop walks through, so the loop
                // must end here.
                break;
            }
        QVERIFY(workspace.inputs.selectedStoryKeys.contains(QStringLiteral("5")));
        QCOMPARE(grid->model()->rowCount(), 4);

        // One of the four is selected already; selecting it again adds no second row, as the count
        // of 4 below shows.
        for (const QString &path : workspace.inputs.connectedPhotoPaths)
            workspace.photos.selectPhoto(path);
        workspace.inputs.materialFilter = QStringLiteral("Photos");
        workspace.push();
        QCOMPARE(panel->emptyLabel()->text(), QStringLiteral("All matching photos are selected."));
        QVERIFY(panel->emptyLabel()->isVisible());

        // The first row's move-to-top is off; the second's moves it before the first.
        const QList<QToolButton *> tops = panel->selectedList()->findChildren<QToolButton *>(
            QStringLiteral("selectedPhotoTop"));
        QCOMPARE(tops.size(), 4);
        QVERIFY(!tops.at(0)->isEnabled());
        QCOMPARE(tops.at(0)->toolTip(), QStringLiteral("Already at top"));
        // Read before the click, which changes the order.
        const QString second = workspace.photos.visibleOrderedPhotos().at(1);
        tops.at(1)->click();
        QCOMPARE(workspace.photos.visibleOrderedPhotos().first(), second);

        // From here on the dialog is only arranged for the picture: one photo returns to the grid
        // and a group exists.
        workspace.inputs.materialFilter = QStringLiteral("All");
        workspace.photos.deselectPhoto(workspace.inputs.connectedPhotoPaths.at(3));
        workspace.photos.createGroup(QStringLiteral("Weddings"));
        workspace.photos.setActiveGroup(BookPhotoGroups::kAllGroups);
        workspace.push();
        QTest::qWait(300); // let the thumbnails arrive for the picture
        saveScreenshot(&dialog, QStringLiteral("book_material_chooser"), 1100, 760);
    }

    // The wheel over the grid scrolls the photos, not the dialog around them, with the
    // application's wheel rule in force (a list in a scrolling panel keeps the wheel while it
    // can scroll); notches arrive through the dialog's window as the window system's do.
    void wheelScrollsTheGrid()
    {
        page_kit::installWheelRule();
        Workspace workspace;
        for (int i = 0; i < 30; ++i)
            workspace.inputs.connectedPhotoPaths.append(QStringLiteral("/nowhere/%1.jpg").arg(i));
        BookMaterialChooserDialog dialog(workspace.actions());
        workspace.panel = dialog.panel();
        workspace.push();
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QListView *grid = dialog.panel()->grid();
        QScrollBar *gridBar = grid->verticalScrollBar();
        QVERIFY(gridBar->maximum() > 0);
        // A QScrollArea puts its widget inside its viewport, so the scroll area is two parents up.
        auto *outer = qobject_cast<QScrollArea *>(dialog.panel()->parentWidget()->parentWidget());
        QVERIFY(outer);
        const int outerBefore = outer->verticalScrollBar()->value();
        // The event goes to the window, so the point is given in the dialog's coordinates; Qt then
        // finds the widget under it.
        const QPoint at = grid->viewport()->mapTo(&dialog, grid->viewport()->rect().center());
        const auto notch = [&] {
            // An angle delta of 120 is one notch of a common wheel, and the minus sign scrolls
            // down.
            QWheelEvent wheel(QPointF(at), QPointF(dialog.mapToGlobal(at)), QPoint(), QPoint(0, -120), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(dialog.windowHandle(), &wheel);
            QCoreApplication::processEvents();
        };
        notch();
        QVERIFY2(gridBar->value() > 0, "the grid scrolls");
        QCOMPARE(outer->verticalScrollBar()->value(), outerBefore);
        // At most 40 notches, so a grid that stops moving fails the comparison below and does not
        // hang the test. The loop also ends at the maximum, since the grid keeps the wheel only
        // while it can scroll.
        for (int i = 0; i < 40 && gridBar->value() < gridBar->maximum(); ++i)
            notch();
        QCOMPARE(gridBar->value(), gridBar->maximum());
    }

    // Three tiles a row from the first frame, as the workspace opens it: inputs first, then
    // the dialog shown; and again after the dialog is made narrower.
    void gridShowsThreeTilesARow()
    {
        Workspace workspace;
        for (int i = 0; i < 12; ++i)
            workspace.inputs.connectedPhotoPaths.append(QStringLiteral("/nowhere/%1.jpg").arg(i));
        BookMaterialChooserDialog dialog(workspace.actions());
        workspace.panel = dialog.panel();
        workspace.push();
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QListView *grid = dialog.panel()->grid();
        for (const int width : {1100, 800}) {
            dialog.resize(width, 760);
            QCoreApplication::processEvents();
            // Tiles with the same top share a row. The second and third must match the first and
            // the fourth must lie lower, which makes it three at both widths; the right edge of
            // the third must also fit in the viewport.
            const auto top = [grid](int row) { return grid->visualRect(grid->model()->index(row, 0)).top(); };
            QCOMPARE(top(1), top(0));
            QCOMPARE(top(2), top(0));
            QVERIFY2(top(3) > top(0),
                     qPrintable(QStringLiteral("the fourth tile shares the first row at %1").arg(width)));
            QVERIFY(grid->visualRect(grid->model()->index(2, 0)).right() <= grid->viewport()->width());
        }
    }

    // The selected list builds its rows a page at a time as it is scrolled, and a change on
    // the left (a star) leaves the rows already built in place.
    void selectedListPagesItsRows()
    {
        Workspace workspace;
        for (int i = 0; i < 100; ++i) {
            const QString path = QStringLiteral("/nowhere/%1.jpg").arg(i, 3, 10, QLatin1Char('0'));
            workspace.inputs.connectedPhotoPaths.append(path);
            workspace.photos.selectPhoto(path);
        }
        BookMaterialChooserDialog dialog(workspace.actions());
        workspace.panel = dialog.panel();
        workspace.push();
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        BookGatherMaterialPanel *panel = dialog.panel();
        const int first = panel->selectedRowCount();
        // The size of the first page is left open: it must hold some rows, but not all 100.
        QVERIFY(first > 0 && first < 100);
        // The address of the first row's widget is kept: finding the same one after the push shows
        // that the row was not rebuilt.
        QWidget *firstRow = panel->selectedList()->findChildren<QWidget *>(QStringLiteral("selectedPhotoRow")).first();

        workspace.inputs.favoritePhotoKeys.insert(workspace.inputs.connectedPhotoPaths.first());
        workspace.push();
        QCOMPARE(panel->selectedRowCount(), first);
        QCOMPARE(panel->selectedList()->findChildren<QWidget *>(QStringLiteral("selectedPhotoRow")).first(), firstRow);

        auto *scroll = qobject_cast<QScrollArea *>(panel->selectedList()->parentWidget()->parentWidget());
        QVERIFY(scroll);
        // Each page built makes the list longer, so the bar is sent to its new end in each round;
        // running the events first lets the range catch up. The cap of 20 ends the loop if rows
        // stop coming.
        for (int round = 0; round < 20 && panel->selectedRowCount() < 100; ++round) {
            QCoreApplication::processEvents();
            scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        }
        QCOMPARE(panel->selectedRowCount(), 100);
        const QList<QToolButton *> tops = panel->selectedList()->findChildren<QToolButton *>(
            QStringLiteral("selectedPhotoTop"));
        QCOMPARE(tops.size(), 100);
        QCOMPARE(tops.last()->toolTip(), QStringLiteral("Move to top"));
    }

    // A photo is selected, yet with no connected material there is no save button. The text is the
    // one for a search without matches, though nothing was typed.
    void nothingConnectedHidesSave()
    {
        Workspace workspace;
        workspace.photos.selectPhoto(QStringLiteral("/p/kept.jpg"));
        BookGatherMaterialPanel panel(workspace.actions());
        workspace.panel = &panel;
        workspace.push();
        // A child of a panel that is not shown does not count as visible, so without show() the
        // check on the button would pass by itself.
        panel.show();
        QVERIFY(!panel.saveButton()->isVisible());
        QCOMPARE(panel.emptyLabel()->text(), QStringLiteral("No material matches your search."));
    }
};

QTEST_MAIN(TestBookMaterialChooser)
#include "tst_book_material_chooser.moc"
