/*
 * Tests the visual tree at two levels: the canvas alone, fed with a large synthetic layout, and
 * the whole screen, fed from a stored family. The canvas test renders the same view with and
 * without culling, then compares the painted counts and the pixels. The screen tests send clicks
 * at positions computed from the layout, or pick a person in the find dialog, and check the
 * selected and focused person. The stored family is inserted once in initTestCase(), and settle()
 * must run after each change of focus before the new state is read.
 */
#include "core/async.h"
#include "database/database_helper.h"
#include "database/family_tree_store.h"
#include "screens/family_tree/family_tree_dialogs.h"
#include "screens/genealogy/visual_tree_layout.h"
#include "screens/genealogy/visual_tree_screen.h"
#include "support/page_screenshot.h"
#include "support/test_home.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

namespace {

// Each round waits for background work and then delivers the events it produced; repeating this
// covers loads that are started by the handling of an earlier answer.
void settle()
{
    for (int i = 0; i < 6; ++i) {
        async::waitForIdle();
        QApplication::processEvents();
    }
}

} // namespace

class TestVisualTreeScreen : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TestHome> m_home;
    QHash<QString, FamilyPerson> m_people;

    // Unlike a role derived from sex, the role of each parent is passed in with the name. A parent
    // must already be in m_people, because the id of the stored copy is dereferenced.
    FamilyPerson add(const QString &first, const QString &sex, const QString &birth,
                     const QList<std::pair<QString, QString>> &parents = {})
    {
        FamilyTreeStore tree = DatabaseHelper::instance().familyTree();
        FamilyPerson person;
        person.firstName = first;
        person.lastName = QStringLiteral("Vane");
        person.sex = sex;
        person.birthDate = birth;
        // Everyone shares this birth place, which the find dialog test relies on when it searches
        // for "liv bergen".
        person.birthPlace = QStringLiteral("Bergen");
        // The tests never create this file, so the screen has to cope with a photo path that leads
        // nowhere.
        person.profilePhotoPath = QStringLiteral("/gone/portrait.jpg");
        person.id = tree.insertFamilyPerson(person);
        for (const auto &[parent, role] : parents)
            tree.addFamilyParentChild(*person.id, *m_people.value(parent).id, role);
        m_people.insert(first, person);
        return person;
    }

private slots:
    void initTestCase()
    {
        applyApplicationTheme();
        m_home = std::make_unique<TestHome>();
        // These two constants are parent roles; the quoted "M" and "F" passed to add() are the
        // person's sex. Mixing them up would still compile, as both are strings.
        const QString F = QStringLiteral("Father"), M = QStringLiteral("Mother");
        add("Olaf", "M", "1850");
        add("Ingrid", "F", "1852");
        add("Harald", "M", "1878", {{"Olaf", F}, {"Ingrid", M}});
        add("Sigrid", "F", "1880");
        // Erik is the centre of the family: parents and grandparents above him, two spouses beside
        // him, children with each of them, and Tor as a grandchild through Nils.
        add("Erik", "M", "1905", {{"Harald", F}, {"Sigrid", M}});
        add("Astrid", "F", "1908");
        add("Liv", "F", "1911");
        DatabaseHelper::instance().familyTree().addFamilySpouse(*m_people["Erik"].id, *m_people["Astrid"].id);
        DatabaseHelper::instance().familyTree().addFamilySpouse(*m_people["Erik"].id, *m_people["Liv"].id);
        add("Nils", "M", "1930", {{"Erik", F}, {"Astrid", M}});
        add("Kari", "F", "1933", {{"Erik", F}, {"Astrid", M}});
        add("Per", "M", "1940", {{"Erik", F}, {"Liv", M}});
        add("Tor", "M", "1958", {{"Nils", F}});
    }
    void cleanupTestCase()
    {
        settle();
        m_home.reset();
    }

    // A frame of a tree with 2,000 relatives (1,000 children in one row, each with a child)
    // draws only the cards and line pieces in view, each shared piece (the stem and the
    // bar above the children) once, and gives the picture of painting everything.
    void panFramePaintsOnlyWhatIsInView_data()
    {
        QTest::addColumn<double>("zoom");
        QTest::addColumn<double>("across"); // where the view's centre lies along the children's row, 0 to 1
        QTest::newRow("around the focus") << 1.0 << 0.5;
        QTest::newRow("zoomed out") << 0.35 << 0.5;
        QTest::newRow("at the row's left end") << 0.8 << 0.0;
        QTest::newRow("among the last children") << 1.4 << 0.97;
    }
    void panFramePaintsOnlyWhatIsInView()
    {
        QFETCH(double, zoom);
        QFETCH(double, across);
        namespace layout = visual_tree_layout;
        // Ids are given by hand because nothing here touches the database. The birth year only
        // varies the card text: id 110 gives 1900 + 10 = 1910.
        const auto make = [](qint64 id) {
            FamilyPerson p;
            p.id = id;
            p.firstName = QStringLiteral("Person%1").arg(id);
            p.lastName = QStringLiteral("Vane");
            p.birthDate = QString::number(1900 + id % 100);
            return p;
        };
        layout::Inputs in;
        in.focus = make(1);
        in.parents = {make(2), make(3)};
        in.spouses = {make(4), make(5)};
        qint64 next = 10;
        for (int c = 0; c < 1000; ++c) {
            // Each pass takes two ids, so child c gets 10 + 2c and its own child 11 + 2c: the
            // first pair is 10 and 11, the last 2008 and 2009.
            const FamilyPerson child = make(next++);
            in.children.append(child);
            // Odd children belong to spouse 4 and even ones to spouse 5, so neighbours in the row
            // have different co-parents.
            in.coParentByChild.insert(*child.id, c % 2 ? 4 : 5);
            in.grandchildrenByChild.append({*child.id, {make(next++)}});
        }
        const layout::Layout built = layout::build(in);
        // One focus, two parents, two spouses, 1,000 children and 1,000 grandchildren.
        QCOMPARE(built.nodes.size(), 2005);
        VisualTreeCanvas canvas;
        canvas.resize(1280, 800);
        canvas.setLayoutData(built, 1, std::nullopt);
        // With a view point being the layout point times zoom plus this offset, the layout point
        // (width * across, 600) lands at (640, 400), the middle of the 1280 by 800 canvas. At zoom
        // 0.35 the vertical offset is 400 - 210 = 190.
        canvas.setView(zoom, QPointF(640 - built.width * across * zoom, 400 - 600 * zoom));
        // Renders into a fresh transparent image, so pixels that nothing paints are equal in both
        // pictures and a difference can come only from the drawing.
        const auto frame = [&canvas](bool everything) {
            canvas.setPaintEverythingForTesting(everything);
            QImage image(canvas.size(), QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            canvas.render(&image);
            return image;
        };
        const QImage culled = frame(false);
        // The counters describe the latest frame, so they are copied before the full frame is
        // rendered below.
        const int cards = canvas.lastPaintedCards();
        const int pieces = canvas.lastPaintedLinePieces();
        // A 1280-pixel view holds at most a few dozen 210-pixel cards per row.
        const int perRow = int(1280 / (210 * zoom)) + 3;
        // At zoom 1.0, 1280 / 210 truncates to 6, so perRow is 9 and the limits are 45 cards and
        // 108 line pieces. At zoom 0.35 perRow is 17 + 3 = 20, giving 100 and 240. The lower bound
        // catches a view that shows nothing.
        QVERIFY2(cards > 0 && cards <= 5 * perRow, qPrintable(QString::number(cards)));
        QVERIFY2(pieces > 0 && pieces <= 12 * perRow, qPrintable(QString::number(pieces)));
        const QImage full = frame(true);
        // With culling off, the count has to reach the full number of nodes; this shows that the
        // comparison picture really contains everything.
        QCOMPARE(canvas.lastPaintedCards(), 2005);
        QVERIFY(canvas.lastPaintedLinePieces() > 2000);
        QVERIFY(culled == full);
    }

    // The start person is in the middle and in the inspector; a click selects, a double
    // click re-centres, Back returns.
    void opensOnThePersonAndWalksTheHistory()
    {
        QList<FamilyPerson> opened;
        VisualTreeScreen screen(m_people.value("Erik"), [&opened](const FamilyPerson &p) { opened.append(p); });
        screen.resize(1400, 900);
        screen.show();
        settle();
        QVERIFY(!screen.state().isLoading());
        QCOMPARE(screen.findChild<QLabel *>(QStringLiteral("inspectorRelation"))->text(),
                 QStringLiteral("Highlighted person"));
        QCOMPARE(screen.findChild<QLabel *>(QStringLiteral("treeZoom"))->text(), QStringLiteral("100%"));
        // The focus card sits in the middle of the view's width; the grandparents' row is
        // pulled down to start 28 px below the top.
        VisualTreeCanvas *canvas = screen.canvas();
        for (const auto &node : screen.state().layout().nodes) {
            // A card is 210 wide, so its middle is 105 to the right of its left edge. Adding this
            // after toView() is right only because the zoom was just checked to be 100%.
            if (node.isFocus)
                QCOMPARE(canvas->toView(node.topLeft).x() + 105, canvas->width() / 2.0);
            if (node.person.firstName == QLatin1String("Olaf"))
                QCOMPARE(canvas->toView(node.topLeft).y(), 28.0);
        }
        saveScreenshot(&screen, QStringLiteral("visual_tree_erik"), 1400, 900);

        const visual_tree_layout::Layout l = screen.state().layout();
        QPointF nilsCentre;
        // Half of a 210 by 145 card added to its top left corner gives the point to click,
        // converted to canvas coordinates.
        for (const auto &node : l.nodes)
            if (node.person.firstName == QLatin1String("Nils"))
                nilsCentre = canvas->toView(node.topLeft + QPointF(105, 72.5));
        QTest::mouseClick(canvas, Qt::LeftButton, {}, nilsCentre.toPoint());
        QCOMPARE(screen.state().selected()->firstName, QStringLiteral("Nils"));
        QCOMPARE(screen.findChild<QLabel *>(QStringLiteral("inspectorRelation"))->text(), QStringLiteral("Child"));
        // The same point is used again, which works because the single click only selected Nils
        // and did not move the view.
        QTest::mouseDClick(canvas, Qt::LeftButton, {}, nilsCentre.toPoint());
        settle();
        QCOMPARE(screen.state().focus().firstName, QStringLiteral("Nils"));
        QVERIFY(screen.findChild<QToolButton *>(QStringLiteral("treeBack"))->isEnabled());
        QTest::mouseClick(screen.findChild<QToolButton *>(QStringLiteral("treeBack")), Qt::LeftButton);
        settle();
        QCOMPARE(screen.state().focus().firstName, QStringLiteral("Erik"));
        // Going back keeps Nils ahead in the history, so Forward becomes available.
        QVERIFY(screen.findChild<QToolButton *>(QStringLiteral("treeForward"))->isEnabled());
    }

    void findDialogSearchesOneLetterOn()
    {
        VisualTreeScreen screen(m_people.value("Tor"));
        screen.resize(1200, 800);
        screen.show();
        settle();
        screen.findPerson();
        settle();
        auto *dialog = qobject_cast<FamilyPersonChooserDialog *>(screen.lastDialog());
        QVERIFY(dialog);
        QCOMPARE(dialog->shownText(), QStringLiteral("Recently viewed people will appear here."));
        dialog->field()->setText(QStringLiteral("k"));
        settle();
        // Checks for containment only, since a single letter may match other people too.
        QVERIFY(dialog->shownTitles().contains(QStringLiteral("Kari Vane")));
        // The words match different fields, first name and birth place. As the whole family was
        // born in Bergen, it is "liv" that narrows the list to one.
        dialog->field()->setText(QStringLiteral("liv bergen"));
        settle();
        QCOMPARE(dialog->shownTitles(), QStringList{QStringLiteral("Liv Vane")});
        // The signal delivers the choice and accept() closes the dialog; the focus is read after
        // settle(), when the tree around Liv has been loaded.
        emit dialog->chosen(m_people.value("Liv"));
        dialog->accept();
        settle();
        QCOMPARE(screen.state().focus().firstName, QStringLiteral("Liv"));
    }
};

QTEST_MAIN(TestVisualTreeScreen)
#include "tst_visual_tree_screen.moc"
