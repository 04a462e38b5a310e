/*
 * Drives the family tree page, the dialogs it opens and the link review screen as real widgets, on
 * a catalog that starts empty for each test. A test writes its persons, shows the screen and calls
 * settleAll(), then alternates clicks or direct calls with checks. Loads and jobs finish in the
 * background, so a check placed right after a call, with no settleAll() between, also demands that
 * the page reacts at once. Dialogs are reached through lastDialog(), which has to be asked again
 * after each step that opens another one. The pictures are saved but not compared.
 */
#include "database/family_merge_store.h"
#include "database/family_tree_store.h"
#include "family_tree_fixture.h"
#include "screens/common/page_messages.h"
#include "screens/family_tree/family_people_list.h"
#include "screens/family_tree/family_tree_dialogs.h"
#include "screens/family_tree/family_tree_link_review_screen.h"
#include "screens/family_tree/family_tree_screen.h"
#include "screens/gedcom_import/gedcom_import_screen.h"
#include "support/page_screenshot.h"
#include "support/test_home.h"
#include "theme/route_stack.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using namespace family_tree_fixture;

namespace {

// The dialog may close itself while the events run (a job's progress that finishes).
QString grabDialog(QDialog *dialog, const QString &name)
{
    // Turns null when the dialog is deleted, which ends the loop and skips the picture. The path
    // is returned either way, so it does not prove that a file was written.
    const QPointer<QDialog> shown(dialog);
    dialog->show();
    for (int i = 0; i < 5 && shown; ++i)
        QApplication::processEvents();
    const QString path = QDir(TestHome::artifactsFolder()).filePath(name + QStringLiteral(".png"));
    if (shown)
        shown->grab().save(path);
    return path;
}

// Returns the first button with exactly this text, or null. isVisibleTo(root) asks whether the
// button would show if root were shown, so it also works on a dialog that is not on screen yet,
// while a button hidden inside root is passed over.
QPushButton *buttonNamed(QWidget *root, const QString &text)
{
    for (QPushButton *button : root->findChildren<QPushButton *>())
        if (button->text() == text && button->isVisibleTo(root))
            return button;
    return nullptr;
}

// A missing label reads as an empty string, so a comparison with the expected text fails with a
// message instead of crashing on a null pointer.
QString labelText(QWidget *root, const QString &objectName)
{
    auto *label = root->findChild<QLabel *>(objectName);
    return label ? label->text() : QString();
}

// Thirty persons with photos, documents, stories and collection items.
void thirtyPeople(const TestHome &home)
{
    const QStringList first{"Ada", "Bram", "Cora", "Dag", "Edda", "Finn", "Greta", "Hale", "Ines", "Jory"};
    const QStringList last{"Quell", "Marrow", "Vane"};
    QImage portrait(64, 64, QImage::Format_RGB32);
    portrait.fill(QColor(0x8A, 0x6D, 0x3B));
    // One picture serves all the photo links. It is saved as a real file in the test home, so the
    // linked path leads to an image that can be loaded.
    const QString photo = home.path(QStringLiteral("portrait.png"));
    portrait.save(photo);
    // Runs from 0 to 29 across both loops, and its remainders spread the details unevenly but the
    // same way in each run. For n = 13, Dag Marrow, that means F, born 1902 in Bergen, no death
    // date and one document. A photo together with a death date needs n divisible by 3 and by 4:
    // Ada Quell (0), Cora Marrow (12) and Edda Vane (24).
    int n = 0;
    for (const QString &l : last) {
        for (const QString &f : first) {
            const qint64 id = person(f, l, {}, n % 2 ? QStringLiteral("F") : QStringLiteral("M"),
                                     QString::number(1850 + n * 4), n % 3 ? QStringLiteral("Bergen") : QString(),
                                     n % 4 == 0 ? QString::number(1930 + n) : QString());
            if (n % 3 == 0)
                db().personLinks().linkFamilyPersonToPhoto(id, photo);
            if (n % 4 == 1)
                db().personLinks().linkFamilyPersonToItem(id, QStringLiteral("document"), QString::number(n));
            if (n % 5 == 2)
                db().personLinks().linkFamilyPersonToItem(id, QStringLiteral("story"), QString::number(n));
            if (n % 7 == 3)
                db().personLinks().linkFamilyPersonToItem(id, QStringLiteral("postcard"), QString::number(n));
            ++n;
        }
    }
}

} // namespace

class TestFamilyTreePage : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TestHome> m_home;
    // Texts the pages report, in order, caught by the handler from initTestCase(). Tests read them
    // with value(i), which gives an empty string when no such message came, so a missing message
    // fails the comparison and does not crash.
    QStringList m_messages;

private slots:
    void initTestCase()
    {
        applyApplicationTheme();
        // Set once for the whole run, and it writes to this object's list; that is why init() only
        // has to empty the list to keep one test's messages out of the next.
        page_messages::setHandler([this](QWidget *, const QString &text, int) { m_messages.append(text); });
    }
    void init()
    {
        m_home = std::make_unique<TestHome>();
        m_messages.clear();
    }
    void cleanup()
    {
        // Background work may still be using the catalog in the home, so it has to end before the
        // home is taken away.
        settleAll();
        m_home.reset();
    }

    void pageWithThirtyPeople()
    {
        thirtyPeople(*m_home);
        FamilyTreeScreen screen;
        screen.resize(1400, 960);
        screen.show();
        settleAll();
        QCOMPARE(labelText(&screen, QStringLiteral("peopleCountLabel")), QStringLiteral("30 PEOPLE"));
        QCOMPARE(labelText(&screen, QStringLiteral("panelCount")), QStringLiteral("30"));
        QCOMPARE(screen.findChild<QPushButton *>(QStringLiteral("filterButton"))->text(), QStringLiteral("Filter"));
        QCOMPARE(screen.findChild<QPushButton *>(QStringLiteral("sortButton"))->text(),
                 QStringLiteral("Last Name A–Z"));
        QVERIFY(!screen.findChild<QPushButton *>(QStringLiteral("clearSearchButton"))->isVisible());
        QVERIFY(!screen.findChild<QLabel *>(QStringLiteral("hintsBadge"))->isVisible());
        auto *list = screen.findChild<FamilyPeopleListView *>();
        QVERIFY(list && list->isVisible());
        QCOMPARE(list->model()->rowCount(), 30);
        // Last names decide the order: the ten Marrows come before the Quells and Vanes, and Ada
        // is the first of them, although Ada Quell was stored earlier.
        QCOMPARE(list->model()->index(0, 0).data().toString(), QStringLiteral("Ada Marrow"));
        saveScreenshot(&screen, QStringLiteral("family_tree_page"), 1400, 960);

        // Set on the state, without the dialog. The button text, the chips and the count are read
        // right after it with no settleAll(), so the page has to follow the state at once.
        screen.state().setActiveFilters({QStringLiteral("photos"), QStringLiteral("deceased")});
        screen.state().setPeopleSort(QStringLiteral("most_content"));
        QCOMPARE(screen.findChild<QPushButton *>(QStringLiteral("filterButton"))->text(),
                 QStringLiteral("Filters (2)"));
        QVERIFY(screen.findChild<QPushButton *>(QStringLiteral("chip_photos")));
        QCOMPARE(screen.findChild<QPushButton *>(QStringLiteral("chip_deceased"))->text(), QStringLiteral("Deceased"));
        // Only the end is checked: the total stays at 30 while the filters narrow the list, and
        // the number in front of it is left open.
        QVERIFY(labelText(&screen, QStringLiteral("panelCount")).endsWith(QStringLiteral(" of 30")));
        saveScreenshot(&screen, QStringLiteral("family_tree_page_filtered"), 1400, 960);

        // Narrow: the tools panel sits above the people panel.
        saveScreenshot(&screen, QStringLiteral("family_tree_page_narrow"), 780, 1100);
        // Removing a chip removes its filter.
        QTest::mouseClick(screen.findChild<QPushButton *>(QStringLiteral("chip_photos")), Qt::LeftButton);
        settleAll();
        QCOMPARE(screen.state().activeFilters(), QSet<QString>{QStringLiteral("deceased")});
        QCOMPARE(screen.findChild<QPushButton *>(QStringLiteral("filterButton"))->text(),
                 QStringLiteral("Filters (1)"));
        // A tap on a row opens the person (counted; the hub page is not built here).
        screen.resize(1400, 960);
        settleAll();
        // Measured after the resize has settled, since a rectangle from the narrow layout could
        // miss the row. The click lands a quarter of the width left of the centre: in a row 800
        // wide that is about x = 200. Filter and sort decide who is first here, so no name is
        // expected.
        const QRect first = list->visualRect(list->model()->index(0, 0));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, first.center() - QPoint(first.width() / 4, 0));
        settleAll();
        QCOMPARE(m_messages.value(0), QStringLiteral("The person page is not built yet."));
        QCOMPARE(screen.state().frequentlyViewedPeople().size(), 1);
        // The filter dialog and the search focus box.
        screen.showPeopleFilters();
        grabDialog(screen.lastDialog(), QStringLiteral("family_tree_filters"));
        screen.lastDialog()->reject();
    }

    void emptyDirectoryAndUnbuiltPages()
    {
        FamilyTreeScreen screen;
        screen.resize(1200, 900);
        screen.show();
        settleAll();
        QCOMPARE(labelText(&screen, QStringLiteral("peopleCountLabel")), QStringLiteral("0 PEOPLE"));
        QCOMPARE(labelText(&screen, QStringLiteral("emptyListText")),
                 QStringLiteral("Your family archive is ready for its first person."));
        // Kept for the whole test: the last check uses the same pointer after a reload, so the
        // page has to hide this button and must not delete it.
        auto *addFirst = screen.findChild<QPushButton *>(QStringLiteral("addFirstPersonButton"));
        QVERIFY(addFirst->isVisible());
        QTest::mouseClick(addFirst, Qt::LeftButton);
        QCOMPARE(m_messages.value(0), QStringLiteral("The person editor is not built yet."));
        QTest::mouseClick(screen.findChild<QPushButton *>(QStringLiteral("importGedcomButton")), Qt::LeftButton);
        // Outside a window's routes the import page has nowhere to open.
        QCOMPARE(m_messages.value(1), QStringLiteral("The GEDCOM import cannot open here."));
        screen.searchField()->setText(QStringLiteral("zz"));
        QVERIFY(screen.findChild<QPushButton *>(QStringLiteral("clearSearchButton"))->isVisible());
        // The clear button shows as soon as the text is set, but the search load may come later,
        // so the count is polled for up to 20 seconds. It reaches 2 with one load for opening the
        // page and one for the search.
        QTRY_COMPARE_WITH_TIMEOUT(screen.state().loadCount(), 2, 20000);
        settleAll();
        QCOMPARE(labelText(&screen, QStringLiteral("emptyListText")), QStringLiteral("No people match this search."));
        QVERIFY(!addFirst->isVisible());
    }

    // A person added elsewhere (the People screen links a face's name to a new tree person)
    // reloads the open directory through the catalog's notice.
    void personAddedElsewhereReloadsTheDirectory()
    {
        FamilyTreeScreen screen;
        screen.resize(1200, 900);
        screen.show();
        settleAll();
        QCOMPARE(labelText(&screen, QStringLiteral("peopleCountLabel")), QStringLiteral("0 PEOPLE"));
        // The spy has to exist before the insert, or it could miss the timeout. The catalog's
        // notice leads to a timer and not straight to a load: wait() sees the timer fire, and
        // settleAll() then lets the load it starts finish.
        QSignalSpy reloading(&screen.state().changeReload(), &QTimer::timeout);
        // This local hides the fixture's person() function, so the row is inserted through the
        // store directly.
        FamilyPerson person;
        person.firstName = QStringLiteral("Edith");
        DatabaseHelper::instance().familyTree().insertFamilyPerson(person);
        QVERIFY(reloading.wait(2000));
        settleAll();
        QCOMPARE(labelText(&screen, QStringLiteral("peopleCountLabel")), QStringLiteral("1 PERSON"));
    }

    // The tool asks with the whole tree's count, shows the job's progress and then the
    // file; "Show in Folder" leaves the result open.
    void gedcomExportDialogs()
    {
        thirtyPeople(*m_home);
        FamilyTreeScreen screen;
        screen.resize(1200, 900);
        screen.show();
        settleAll();
        // Has to come before the export starts, so that the file is written inside the test home.
        screen.state().gedcomExport().setFolderForTesting(m_home->path(QStringLiteral("exports")));
        screen.state().exportGedcom();
        settleAll();
        auto *confirm = qobject_cast<FamilyTreeTextDialog *>(screen.lastDialog());
        QVERIFY(confirm);
        QCOMPARE(confirm->objectName(), QStringLiteral("gedcomExportConfirmation"));
        QVERIFY(confirm->text().startsWith(QStringLiteral("Export the entire Family Tree (30 people)")));
        grabDialog(confirm, QStringLiteral("family_tree_gedcom_export_confirmation"));
        // Created before the click, because a small tree can be exported before the test gets to
        // wait; the signal is then already in the spy, and waiting for another one would time out.
        QSignalSpy finished(&screen.state().gedcomExport(), &FamilyTreeGedcomExport::finished);
        QTest::mouseClick(buttonNamed(confirm, QStringLiteral("Export")), Qt::LeftButton);
        // A small tree may be written before the picture is taken: the dialog is then gone.
        const QPointer<QDialog> progress = screen.lastDialog();
        QVERIFY(progress);
        QCOMPARE(progress->objectName(), QStringLiteral("gedcomExportProgress"));
        if (progress)
            grabDialog(progress, QStringLiteral("family_tree_gedcom_export_progress"));
        QVERIFY(!finished.isEmpty() || finished.wait(20000)); // it may have finished already
        settleAll();
        auto *complete = qobject_cast<FamilyTreeTextDialog *>(screen.lastDialog());
        QVERIFY(complete);
        QCOMPARE(complete->objectName(), QStringLiteral("gedcomExportComplete"));
        // No family groups, because thirtyPeople() stores persons without any relationship between
        // them.
        QVERIFY(complete->text().startsWith(QStringLiteral("Exported 30 people and 0 family groups.\n\nSaved to:\n")));
        QVERIFY(buttonNamed(complete, QStringLiteral("Show in Folder")));
        grabDialog(complete, QStringLiteral("family_tree_gedcom_export_complete"));
        complete->reject();
    }

    void importGedcomOpensTheImportPageAsARoute()
    {
        RouteStack routes;
        routes.resize(1200, 900);
        auto *screen = new FamilyTreeScreen;
        routes.setHome(screen);
        routes.show();
        settleAll();
        // Later checks compare with this count and not with a fixed number, so they do not depend
        // on how many loads opening the page takes.
        const int loads = screen->state().loadCount();
        screen->state().importGedcom();
        // The home page is not counted, so the import page alone makes 1.
        QCOMPARE(routes.depth(), 1);
        QVERIFY(qobject_cast<GedcomImportScreen *>(routes.top()));
        // A completed import closes the route with true, and the directory reloads.
        routes.pop(true);
        settleAll();
        QCOMPARE(screen->state().loadCount(), loads + 1);
        QTest::mouseClick(screen->findChild<QPushButton *>(QStringLiteral("importGedcomButton")), Qt::LeftButton);
        QVERIFY(qobject_cast<GedcomImportScreen *>(routes.top()));
        routes.pop(false);
        settleAll();
        // Still one more than at the start, from the completed import above: closing the route
        // with false must not load the directory again.
        QCOMPARE(screen->state().loadCount(), loads + 1);
    }

    void openersReloadWhenTheirPagesClose()
    {
        person(QStringLiteral("Ada"), QStringLiteral("Quell"));
        FamilyTreeOpeners openers;
        std::function<void(bool)> closeImport;
        // Keeps the page's callback and opens nothing, so the test decides when the import closes
        // and with which result. The second importGedcom() stores a new callback over the first.
        // The variable is captured by reference and declared before the screen, so it outlives the
        // screen that holds the opener.
        openers.gedcomImport = [&closeImport](std::function<void(bool)> closed) { closeImport = std::move(closed); };
        FamilyTreeScreen screen(std::nullopt, std::nullopt, openers);
        screen.show();
        settleAll();
        const int loads = screen.state().loadCount();
        screen.state().importGedcom();
        closeImport(false);
        settleAll();
        QCOMPARE(screen.state().loadCount(), loads);
        screen.state().importGedcom();
        closeImport(true);
        settleAll();
        QCOMPARE(screen.state().loadCount(), loads + 1);
    }

    void choosersKeepTheirEmptyTexts()
    {
        const qint64 ada = person(QStringLiteral("Ada"), QStringLiteral("Quell"));
        person(QStringLiteral("Bo"), QStringLiteral("Lind"));
        FamilyTreeOpeners openers;
        // Reports the hub as closed at once, so openPerson() can put Ada among the recently viewed
        // people without a real page opening.
        openers.personHub = [](const FamilyPerson &, std::function<void()> closed) { closed(); };
        FamilyTreeScreen screen(std::nullopt, std::nullopt, openers);
        screen.show();
        settleAll();
        screen.openVisualTreeChooser();
        auto *start = qobject_cast<FamilyPersonChooserDialog *>(screen.lastDialog());
        QCOMPARE(start->shownText(), QStringLiteral("Recently viewed people will appear here."));
        start->reject();
        screen.state().openPerson(byId(ada));
        settleAll();
        screen.openVisualTreeChooser();
        start = qobject_cast<FamilyPersonChooserDialog *>(screen.lastDialog());
        QCOMPARE(start->shownTitles(), QStringList{QStringLiteral("Ada Quell")});
        // One letter is too short to start a search, so the recently viewed list stays and can be
        // checked without settling. Two letters do search: "Li" finds Bo Lind and "Lix" finds
        // nobody. Going back to "L" has to bring the recent list back in place of the last result.
        start->field()->setText(QStringLiteral("L"));
        QCOMPARE(start->shownTitles(), QStringList{QStringLiteral("Ada Quell")});
        start->field()->setText(QStringLiteral("Li"));
        settleAll();
        QCOMPARE(start->shownTitles(), QStringList{QStringLiteral("Bo Lind")});
        start->field()->setText(QStringLiteral("Lix"));
        settleAll();
        QCOMPARE(start->shownText(), QStringLiteral("No people match this search."));
        start->field()->setText(QStringLiteral("L"));
        QCOMPARE(start->shownTitles(), QStringList{QStringLiteral("Ada Quell")});
        start->reject();

        screen.openFanChartChooser();
        auto *fan = qobject_cast<FamilyPersonChooserDialog *>(screen.lastDialog());
        QCOMPARE(fan->windowTitle(), QStringLiteral("Choose Fan Chart Person"));
        QCOMPARE(fan->shownText(), QStringLiteral("Search for a starting person."));
        // Nobody matches, yet this chooser keeps its opening hint, where the visual tree chooser
        // says that no people match.
        fan->field()->setText(QStringLiteral("zzz"));
        settleAll();
        QCOMPARE(fan->shownText(), QStringLiteral("Search for a starting person."));
        fan->field()->setText(QStringLiteral("ada"));
        settleAll();
        QCOMPARE(fan->shownTitles(), QStringList{QStringLiteral("Ada Quell")});
        grabDialog(fan, QStringLiteral("family_tree_fan_chart_chooser"));
        m_messages.clear();
        // Stands in for picking a row: the signal carries the person, and accept() then closes the
        // dialog.
        emit fan->chosen(byId(ada));
        fan->accept();
        settleAll();
        QCOMPARE(m_messages.value(0), QStringLiteral("The fan chart is not built yet."));
    }

    void hintsDialog()
    {
        // The tree has a middle name that the faces below lack, so this hint rests on first and
        // last name. Orrin Vale is known only from a photo's list of people, with no face. Each of
        // the two sources gives one card.
        person(QStringLiteral("Tamsin"), QStringLiteral("Quell"), QStringLiteral("Bryony"));
        person(QStringLiteral("Orrin"), QStringLiteral("Vale"));
        confirmedFaces(QStringLiteral("Tamsin Quell"), {QStringLiteral("/p/1.jpg"), QStringLiteral("/p/2.jpg")});
        catalogPeople(QStringLiteral("/p/3.jpg"), {QStringLiteral("Orrin Vale")});
        FamilyTreeScreen screen;
        screen.resize(1200, 900);
        screen.show();
        settleAll();
        screen.openVeyraHints();
        // Checked before events run, while the progress dialog is still the last one; after
        // settleAll() the hints have taken its place.
        QCOMPARE(screen.lastDialog()->objectName(), QStringLiteral("hintsProgress"));
        settleAll();
        QDialog *hints = screen.lastDialog();
        QCOMPARE(hints->objectName(), QStringLiteral("veyraHintsDialog"));
        QCOMPARE(hints->findChildren<QWidget *>(QStringLiteral("hintCard")).size(), 2);
        QVERIFY(screen.findChild<QLabel *>(QStringLiteral("hintsBadge"))->isVisible());
        QCOMPARE(labelText(&screen, QStringLiteral("hintsBadge")), QStringLiteral("2"));
        grabDialog(hints, QStringLiteral("family_tree_hints"));
        // "Link" closes the dialog, links, and opens it again with the rest.
        QTest::mouseClick(buttonNamed(hints, QStringLiteral("Link")), Qt::LeftButton);
        settleAll();
        QCOMPARE(m_messages.value(0), QStringLiteral("Tamsin Quell is now linked to Tamsin Bryony Quell."));
        QDialog *again = screen.lastDialog();
        QVERIFY(again && again != hints);
        QCOMPARE(again->findChildren<QWidget *>(QStringLiteral("hintCard")).size(), 1);
        again->reject();
    }

    void mergeFlow()
    {
        const qint64 keeper = person(QStringLiteral("Ada"), QStringLiteral("Quell"));
        // Has the same name as the person to keep, so only the ids tell them apart. The story
        // linked below belongs to this one and shows later whether its content moved.
        const qint64 duplicate = person(QStringLiteral("Ada"), QStringLiteral("Quell"));
        person(QStringLiteral("Ada"), QStringLiteral("Marrow"));
        db().personLinks().linkFamilyPersonToItem(duplicate, QStringLiteral("story"), QStringLiteral("4"));
        FamilyTreeScreen screen;
        screen.resize(1200, 900);
        screen.show();
        settleAll();
        screen.mergeDuplicatePerson(byId(duplicate));
        settleAll();
        auto *chooser = qobject_cast<FamilyPersonChooserDialog *>(screen.lastDialog());
        QVERIFY(chooser);
        QCOMPARE(chooser->windowTitle(), QStringLiteral("Merge duplicate: Ada Quell"));
        // The chooser opens already searching for the duplicate's name. Two persons are called Ada
        // Quell, but only one is listed, because nobody can be merged into themselves.
        QCOMPARE(chooser->shownTitles(), QStringList{QStringLiteral("Ada Quell")});
        grabDialog(chooser, QStringLiteral("family_tree_merge_chooser"));
        chooser->field()->setText(QStringLiteral("A"));
        QCOMPARE(chooser->shownText(), QStringLiteral("No other matching people found."));
        chooser->field()->setText(QStringLiteral("Ada"));
        settleAll();
        // The wider search adds Ada Marrow and still leaves the duplicate out. The parentheses
        // around the list keep the macro from splitting it at the comma.
        QCOMPARE(chooser->shownTitles(), (QStringList{"Ada Marrow", "Ada Quell"}));
        emit chooser->chosen(byId(keeper));
        chooser->accept();
        settleAll();
        auto *confirm = qobject_cast<FamilyTreeTextDialog *>(screen.lastDialog());
        QVERIFY(confirm);
        // Sections 0 to 4 are the first five lines: a heading and a person, an empty line, then
        // the second heading and person. The ids prove which of the two equal names is kept; the
        // text after them is not checked.
        QCOMPARE(confirm->text().section(QLatin1Char('\n'), 0, 4),
                 QStringLiteral("KEEP:\nAda Quell  •  ID %1\n\nMERGE INTO IT:\nAda Quell  •  ID %2")
                     .arg(keeper)
                     .arg(duplicate));
        grabDialog(confirm, QStringLiteral("family_tree_merge_confirm"));
        QTest::mouseClick(buttonNamed(confirm, QStringLiteral("Merge People")), Qt::LeftButton);
        settleAll();
        QCOMPARE(m_messages.value(0), QStringLiteral("Ada Quell was merged into Ada Quell."));
        // Three persons less the merged one. The story count of 1 under the keeper's id shows that
        // the duplicate's link was carried over and not lost.
        QCOMPARE(screen.state().people().size(), 2);
        QCOMPARE(screen.state().directory().contentCountsByPerson.value(keeper).value(QStringLiteral("story")), 1);
    }

    void healthTools()
    {
        person(QStringLiteral("Ada"), QStringLiteral("Quell"));
        FamilyTreeScreen screen;
        screen.resize(1200, 900);
        screen.show();
        settleAll();
        screen.openTreeHealthTools();
        grabDialog(screen.lastDialog(), QStringLiteral("family_tree_health_chooser"));
        // This backup has to come before the steps below: the home is new for each test, so the
        // inspector and the diagnostics each report exactly this one.
        QTest::mouseClick(buttonNamed(screen.lastDialog(), QStringLiteral("Create Verified Backup")), Qt::LeftButton);
        settleAll();
        auto *result = qobject_cast<FamilyTreeTextDialog *>(screen.lastDialog());
        QVERIFY(result);
        QCOMPARE(result->windowTitle(), QStringLiteral("Backup Verified"));
        QVERIFY(result->text().startsWith(QStringLiteral("Backup:\n")));
        grabDialog(result, QStringLiteral("family_tree_backup_verified"));
        result->accept();
        screen.showBackupInspector();
        settleAll();
        QCOMPARE(screen.lastDialog()->windowTitle(), QStringLiteral("Backup Inspector — 1 backups"));
        grabDialog(screen.lastDialog(), QStringLiteral("family_tree_backup_inspector"));
        screen.lastDialog()->accept();
        screen.showDiagnostics();
        settleAll();
        auto *diagnostics = qobject_cast<FamilyTreeTextDialog *>(screen.lastDialog());
        QVERIFY(diagnostics);
        QVERIFY(diagnostics->text().contains(QStringLiteral("Database backups found: 1")));
        grabDialog(diagnostics, QStringLiteral("family_tree_diagnostics"));
    }

    void linkReviewScreen()
    {
        // The faces spell this name with a space where the tree has an apostrophe. Both reduce to
        // "mary o brien" in norm(), which turns punctuation into spaces, so the pair is suggested
        // although the texts differ.
        person(QStringLiteral("Mary"), QStringLiteral("O'Brien"));
        const qint64 tamsin = person(QStringLiteral("Tamsin"), QStringLiteral("Quell"));
        person(QStringLiteral("Kit"), QStringLiteral("Lane"));
        person(QStringLiteral("Kit"), QStringLiteral("Lane"));
        confirmedFaces(QStringLiteral("Mary O Brien"), {QStringLiteral("/p/1.jpg"), QStringLiteral("/p/2.jpg")});
        confirmedFaces(QStringLiteral("Tamsin Quell"),
                       {QStringLiteral("/p/3.jpg"), QStringLiteral("/p/4.jpg"), QStringLiteral("/p/5.jpg")});
        // A second face on a photo that already has one: four faces on three photos, so the count
        // of 3 further down shows that photos are counted and not faces.
        confirmedFaces(QStringLiteral("Tamsin Quell"), {QStringLiteral("/p/5.jpg")});
        confirmedFaces(QStringLiteral("Kit Lane"), {QStringLiteral("/p/6.jpg")});
        // No person with this id is stored. The name then counts as linked and is missing from the
        // visible names, although its row has the kind Unlinked.
        db().photoPersonNames().setFamilyTreeLinkForPhotoPerson(999, QStringLiteral("kit lane"));
        FamilyTreeLinkReviewScreen screen;
        screen.resize(1100, 800);
        screen.show();
        settleAll();
        FamilyTreeLinkReviewState &state = screen.state();
        QCOMPARE(state.identifiedCount(), 3);
        QCOMPARE(state.linkedCount(), 1); // the link of a missing person still counts
        QCOMPARE(state.photoCount(QStringLiteral("Tamsin Quell")), 3);
        QCOMPARE(state.row(QStringLiteral("Kit Lane")).kind, FamilyTreeLinkReviewState::RowKind::Unlinked);
        QCOMPARE(state.row(QStringLiteral("Mary O Brien")).subtitle,
                 QStringLiteral("Suggested: Mary O'Brien • 2 photos"));
        QCOMPARE(state.visibleNames(), (QStringList{"Mary O Brien", "Tamsin Quell"}));
        saveScreenshot(&screen, QStringLiteral("family_tree_link_review"), 1100, 800);
        QTest::mouseClick(buttonNamed(&screen, QStringLiteral("Link Suggested")), Qt::LeftButton);
        settleAll();
        QCOMPARE(state.linkedCount(), 2);
        // Three identified names less the two linked ones, Kit Lane and now Mary O Brien.
        QCOMPARE(state.needReviewCount(), 1);
        QCOMPARE(state.visibleNames(), QStringList{QStringLiteral("Tamsin Quell")});
        // The chooser opens filtered by the name; clearing lists everyone.
        QCOMPARE(state.chooserPeople(QStringLiteral("Tamsin Quell")).size(), 1);
        // All four stored persons, both Kit Lanes included, since the chooser lists persons and
        // not names.
        QCOMPARE(state.chooserPeople(QString()).size(), 4);
        // The callback would link the chosen person, but the dialog is only pictured and rejected;
        // the link is made by the direct call after it.
        QDialog *chooser = screen.pick(QStringLiteral("Tamsin Quell"), [&state](const FamilyPerson &p) {
            state.link(QStringLiteral("Tamsin Quell"), p);
        });
        grabDialog(chooser, QStringLiteral("family_tree_link_review_chooser"));
        chooser->reject();
        state.link(QStringLiteral("Tamsin Quell"), byId(tamsin));
        settleAll();
        QCOMPARE(state.emptyText(), QStringLiteral("All identified people are linked."));
        QVERIFY(state.visibleNames().isEmpty());
        // Unlink removes every stored key of the same normal form.
        db().photoPersonNames().setFamilyTreeLinkForPhotoPerson(tamsin, QStringLiteral("tamsin-quell"));
        state.unlink(QStringLiteral("Tamsin Quell"));
        settleAll();
        // The state and the store are both asked, because the state could drop its link while a
        // row stays behind in the catalog.
        QVERIFY(!state.linkedId(QStringLiteral("Tamsin Quell")));
        QVERIFY(!db().photoPersonNames().resolveFamilyPersonIdForPhotoName(QStringLiteral("Tamsin Quell")));
        // Letters become lower case, and each run of punctuation and spaces becomes one space: the
        // comma with its two spaces leaves a single one. The words keep their order, so this
        // result differs from that of "Mary O'Brien".
        QCOMPARE(FamilyTreeLinkReviewState::norm(QStringLiteral("O'Brien,  Mary")), QStringLiteral("o brien mary"));
    }
};

QTEST_MAIN(TestFamilyTreePage)
#include "tst_family_tree_page.moc"
