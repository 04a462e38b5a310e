/*
 * Tests the book pages built from people: ancestry fan chart, family group sheet, cover and
 * profile, plus the crop that keeps a face in view. Tests that need the catalog construct a
 * TestHome, write persons and links through Tree, and let the page readers turn them into page
 * data. The painters then draw that data into a QImage, and the tests look at the returned list of
 * placed boxes or at single pixels. TestHome comes before Tree because Tree takes its store from
 * the DatabaseHelper as it is constructed.
 */
#include "book_pages/ancestry_fan_page.h"
#include "book_pages/book_cover_page.h"
#include "book_pages/book_preview_assembly.h"
#include "book_pages/book_preview_page.h"
#include "book_pages/book_profile_page.h"
#include "book_pages/family_group_sheet.h"
#include "book_pages/page_fit.h"
#include "book_pages/photo_faces.h"
#include "database/database_helper.h"
#include "database/family_tree_store.h"
#include "support/face_records.h"
#include "support/test_home.h"
#include "vision/cover_fit.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QTest>

#include <algorithm>

namespace {

// The person has no id. A test that needs one sets it by hand or takes it from the insert.
FamilyPerson named(const QString &first, const QString &last = QStringLiteral("Holm"))
{
    FamilyPerson person;
    person.firstName = first;
    person.lastName = last;
    return person;
}

// A small tree written to the catalog; persons by first name.
struct Tree {
    // Fetched when the Tree is constructed, so the TestHome of a test has to exist by then.
    FamilyTreeStore store = DatabaseHelper::instance().familyTree();
    // Keyed by first name alone: a second person with the same first name would replace the id of
    // the first, so first names within one tree have to differ.
    QHash<QString, qint64> ids;

    // Stores the person and remembers the new id under the first name, which is how parent() and
    // spouses() find it later. There is no argument for a profile photo; a test that needs one
    // inserts the person through the store itself.
    qint64 add(const QString &first, const QString &last = QStringLiteral("Holm"), const QString &birthDate = {},
               const QString &birthPlace = {})
    {
        FamilyPerson person = named(first, last);
        person.birthDate = birthDate;
        person.birthPlace = birthPlace;
        const qint64 id = store.insertFamilyPerson(person);
        ids.insert(first, id);
        return id;
    }
    // Both persons must have been added before. QHash::value() gives 0 for an unknown name, so a
    // misspelt name would pass id 0 to the store instead of stopping here.
    void parent(const QString &child, const QString &parent, const QString &role)
    {
        store.addFamilyParentChild(ids.value(child), ids.value(parent), role);
    }
    void spouses(const QString &a, const QString &b) { store.addFamilySpouse(ids.value(a), ids.value(b)); }
};

// Root R: father Frans, mother Mette. Frans's parents Felix (Father) and Fride
// ("Stepmother"); Mette's parents Mads (Father) and Mira (Mother). Felix is also Mads's
// father (an ancestor along two lines); Mira's parent Pia has the role "Parent"; Felix's
// father Gustav is four generations up.
void writeAncestry(Tree &tree)
{
    // The persons come first, since the links below look their ids up by name.
    for (const char *name : {"Rolf", "Frans", "Mette", "Felix", "Fride", "Mads", "Mira", "Pia", "Gustav"})
        tree.add(QString::fromLatin1(name));
    tree.parent(QStringLiteral("Rolf"), QStringLiteral("Frans"), QStringLiteral("Father"));
    tree.parent(QStringLiteral("Rolf"), QStringLiteral("Mette"), QStringLiteral("Mother"));
    tree.parent(QStringLiteral("Frans"), QStringLiteral("Felix"), QStringLiteral("Father"));
    // The role is neither "Father" nor "Mother", yet Fride is expected in the mother's slot beside
    // Felix.
    tree.parent(QStringLiteral("Frans"), QStringLiteral("Fride"), QStringLiteral("Stepmother"));
    tree.parent(QStringLiteral("Mette"), QStringLiteral("Mads"), QStringLiteral("Father"));
    tree.parent(QStringLiteral("Mette"), QStringLiteral("Mira"), QStringLiteral("Mother"));
    // Gives Felix a second, longer line to Rolf: Rolf, Mette, Mads, Felix is three steps, against
    // two through Frans.
    tree.parent(QStringLiteral("Mads"), QStringLiteral("Felix"), QStringLiteral("Father"));
    tree.parent(QStringLiteral("Mira"), QStringLiteral("Pia"), QStringLiteral("Parent"));
    tree.parent(QStringLiteral("Felix"), QStringLiteral("Gustav"), QStringLiteral("Father"));
}

QImage blankPage(const QSize &size)
{
    // An image made from a size alone holds undefined pixels, so it is filled before it is painted
    // on or compared.
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    return image;
}

QString writePhoto(const TestHome &home, const QString &name, const QColor &color)
{
    // One flat colour is enough, because the tests ask which photo was chosen or whether it can be
    // drawn. save() takes the file format from the extension in the name.
    QImage photo(240, 160, QImage::Format_RGB32);
    photo.fill(color);
    const QString path = home.path(name);
    photo.save(path);
    return path;
}

// Repeats the pool in a fixed order, so a test gets the same text on each run. words(8) is the six
// pool words followed by "farm winter", and words(0) is an empty string.
QString words(int count)
{
    static const QStringList pool = {QStringLiteral("farm"),    QStringLiteral("winter"), QStringLiteral("letters"),
                                     QStringLiteral("harbour"), QStringLiteral("Skovby"), QStringLiteral("orchard")};
    QStringList out;
    for (int k = 0; k < count; ++k)
        out.append(pool.at(k % pool.size()));
    return out.join(QLatin1Char(' '));
}

// Every text, picture and frame a page placed lies inside its content box, and what paint()
// drew is what fit() measured.
void checkPlacedInside(const page_fit::PageFit &fit)
{
    // Text may shrink down to the floor scale and is not enlarged past 1. A failing check returns
    // from this helper alone: the test is marked as failed, but the calling function goes on after
    // the call.
    QVERIFY(fit.scale >= page_fit::kFloorScale && fit.scale <= 1.0);
    for (const page_fit::Placed &one : fit.placed) {
        // The comparison is vertical, with 0.05 of slack for rounding in the layout arithmetic.
        // The message names the text that ran over, which is the quickest way to the culprit in a
        // long sheet.
        QVERIFY2(one.box.bottom() <= fit.content.bottom() + 0.05,
                 qPrintable(QStringLiteral("\"%1\" ends at %2 below the content bottom %3")
                                .arg(one.text)
                                .arg(one.box.bottom())
                                .arg(fit.content.bottom())));
        QVERIFY(one.box.top() >= fit.content.top() - 0.05);
    }
}

// Run with the result of paint() first and that of fit() second, both for the same rectangle and
// data. It guards against a painter that lays out differently from the measurement other code
// relies on.
void checkPaintMatchesFit(const page_fit::PageFit &painted, const page_fit::PageFit &measured)
{
    QCOMPARE(painted.scale, measured.scale);
    // The loop indexes both lists with the count of the painted one, so unequal counts have to end
    // the helper here.
    QCOMPARE(painted.placed.size(), measured.placed.size());
    for (qsizetype k = 0; k < painted.placed.size(); ++k)
        QCOMPARE(painted.placed.at(k).box, measured.placed.at(k).box);
}

// Kept for looking at.
void saveArtifact(const QImage &image, QString name)
{
    // The folder is made on demand; mkpath() also succeeds when it already exists.
    const QString folder = TestHome::artifactsFolder() + QStringLiteral("/book_pages");
    QDir().mkpath(folder);
    // Row names hold spaces and commas. A run of such characters becomes one underscore:
    // "fit_single portrait, place 12, biography 0" turns into
    // "fit_single_portrait_place_12_biography_0". The name is taken by value because it is changed
    // here.
    name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]+")), QStringLiteral("_"));
    image.save(QStringLiteral("%1/%2.png").arg(folder, name));
}

// Matches the whole text of a placed item, not a part of it. Thus "Child1 Holm" is not found in
// "Child10 Holm", and a shortened text does not count as placed.
bool placedText(const page_fit::PageFit &fit, const QString &text)
{
    return std::any_of(fit.placed.cbegin(), fit.placed.cend(),
                       [&](const page_fit::Placed &one) { return one.text == text; });
}

} // namespace

// Qt Test runs the private slots as tests and calls a slot with the suffix _data first to fill the
// table for its namesake. The names in QFETCH must equal the column names, and the types must
// agree too. The class keeps no members: fixtures are locals of the test that uses them.
class TestBookPersonPages : public QObject {
    Q_OBJECT
private slots:
    // ---- the ancestry fan chart

    void fanSlots_data()
    {
        // Positions number the sectors of one generation from 0. The parents of position p sit in
        // the next generation at 2p for a father and 2p + 1 for a mother.
        QTest::addColumn<int>("generations");
        QTest::addColumn<QString>("person");
        QTest::addColumn<QString>("place"); // "generation:position", or "" when not placed
        QTest::newRow("the starting person") << 4 << "Rolf"
                                             << "0:0";
        QTest::newRow("father takes slot 0") << 4 << "Frans"
                                             << "1:0";
        QTest::newRow("mother takes slot 1") << 4 << "Mette"
                                             << "1:1";
        // Mette is at position 1, so her mother is at 2 * 1 + 1 = 3.
        QTest::newRow("mother's mother takes slot 3") << 4 << "Mira"
                                                      << "2:3";
        QTest::newRow("a stepmother counts as mother") << 4 << "Fride"
                                                       << "2:1";
        // Frans at 1:0 puts his father at 2:0. The other way leads over Mads at 2:2 and would give
        // 3:4, one generation later, so the nearer place is kept.
        QTest::newRow("met twice: placed where first reached") << 4 << "Felix"
                                                               << "2:0";
        // Mira is at 2:3 and her parent's role names neither father nor mother, so Pia goes to 2 *
        // 3 = 6, the first of the two slots.
        QTest::newRow("a plain parent takes 2p") << 4 << "Pia"
                                                 << "3:6";
        QTest::newRow("a great-grandparent on four generations") << 4 << "Gustav"
                                                                 << "3:0";
        // Three generations are 0, 1 and 2. Gustav belongs to generation 3, so he has no node and
        // the expected place is empty.
        QTest::newRow("three generations stop at grandparents") << 3 << "Gustav"
                                                                << "";
    }
    // Reads the chart for Rolf and gathers the places where the row's person turns up. The places
    // are joined with commas, so a person placed twice would give something like "2:0,3:4" and
    // fail against the single expected place.
    void fanSlots()
    {
        QFETCH(int, generations);
        QFETCH(QString, person);
        QFETCH(QString, place);
        TestHome home;
        Tree tree;
        writeAncestry(tree);
        const QList<FanAncestorNode> nodes = ancestry_fan::readAncestors(DatabaseHelper::instance(),
                                                                         tree.ids.value(QStringLiteral("Rolf")),
                                                                         generations);
        QStringList places;
        QSet<qint64> seen;
        for (const FanAncestorNode &node : nodes) {
            // Checked over the whole list and not just for the row's person, so a repeated
            // ancestor fails every row that reads far enough to meet it twice.
            QVERIFY2(!seen.contains(*node.person.id), "a person is placed once");
            seen.insert(*node.person.id);
            if (node.person.id == tree.ids.value(person))
                places.append(QStringLiteral("%1:%2").arg(node.generation).arg(node.position));
        }
        QCOMPARE(places.join(QLatin1Char(',')), place);
        // The starting person leads the list; pageTitle() is given this same list in the next
        // test.
        QCOMPARE(nodes.first().person.firstName, QStringLiteral("Rolf"));
    }

    // A missing starting person gives no nodes and the title "Ancestry Fan Chart"; the
    // walk over the snapshot leaves a sector empty when its person is not in the tree.
    void fanTitleAndMissingPersons()
    {
        TestHome home;
        Tree tree;
        writeAncestry(tree);
        // The tree holds nine persons, and 99999 is not the id of one of them. The empty list is
        // what the title below falls back on.
        QVERIFY(ancestry_fan::readAncestors(DatabaseHelper::instance(), 99999, 4).isEmpty());
        QCOMPARE(ancestry_fan::pageTitle({}), QStringLiteral("Ancestry Fan Chart"));
        const QList<FanAncestorNode> nodes = ancestry_fan::readAncestors(DatabaseHelper::instance(),
                                                                         tree.ids.value(QStringLiteral("Rolf")), 4);
        QCOMPARE(ancestry_fan::pageTitle(nodes), QStringLiteral("Rolf Holm — Ancestry"));
        // The count includes Rolf himself and takes Felix once although two lines lead to him, so
        // it equals the nine persons written.
        QCOMPARE(ancestry_fan::knownPeopleLine(int(nodes.size())),
                 QStringLiteral("9 known people will appear on this chart."));
        QCOMPARE(ancestry_fan::generationsLine(5), QStringLiteral("5 generations"));

        // Frans's father missing from the tree: Felix's sector and Gustav beyond it stay empty.
        FamilyPerson frans = *tree.store.getFamilyPerson(tree.ids.value(QStringLiteral("Frans")));
        FamilyPerson rolf = *tree.store.getFamilyPerson(tree.ids.value(QStringLiteral("Rolf")));
        // The snapshot is put together by hand from links (child, parent, role) and a list of
        // persons. The id 424242 appears in a link but not among the persons, a gap that can be
        // made here without touching the catalog.
        const BookFamilySnapshot partial({{*rolf.id, *frans.id, QStringLiteral("Father")},
                                          {*frans.id, 424242, QStringLiteral("Father")}},
                                         {rolf, frans});
        const QList<FanAncestorNode> walked = ancestry_fan::walkAncestors(partial, *rolf.id, 5);
        // Rolf and Frans remain. The walk has to step over the unknown parent without adding an
        // empty node for it.
        QCOMPARE(walked.size(), 2);
    }

    // Ring 4 names at 7.5 without life spans; rings 1 to 3 at 9.2 with them; the starting
    // person's box at 12.5.
    void fanTexts()
    {
        // The same person stands at position 0 of generations 0 to 4. With equal names and dates,
        // a difference between the rings comes from the ring and not from the person.
        QList<FanAncestorNode> nodes;
        FamilyPerson person = named(QStringLiteral("Ada"));
        person.birthDate = QStringLiteral("1901");
        for (int g = 0; g < 5; ++g)
            nodes.append({person, g, 0});
        const ancestry_fan::FanChartDrawing drawing = ancestry_fan::chartDrawing(QSizeF(1200, 700), nodes, 5);
        QCOMPARE(drawing.ringRadii.size(), 5);
        // Ring g has 2^g sectors, and a fan is open at both ends, so it needs one boundary more
        // than it has sectors: ring 1 has two sectors and three spokes. The sum is 34.
        QCOMPARE(drawing.spokes.size(), 3 + 5 + 9 + 17); // 2^i + 1 spokes for rings 1 to 4
        QVERIFY(drawing.rootBox.has_value());
        QList<qreal> sizes;
        for (const ancestry_fan::FanText &text : drawing.texts)
            sizes.append(text.size);
        // The texts follow the order of the nodes. The starting person gives two (12.5 and 9),
        // rings 1 to 3 give a name at 9.2 and a life span at 7.2, and ring 4 gives a name alone: 2
        // + 3 * 2 + 1 = 9 entries.
        QCOMPARE(sizes, (QList<qreal>{12.5, 9, 9.2, 7.2, 9.2, 7.2, 9.2, 7.2, 7.5}));
    }

    void zeroSizeFanDrawsNothing_data()
    {
        QTest::addColumn<QSizeF>("area");
        // One side at a time is zero, so a check of just the width or just the height would fail
        // one of the rows.
        QTest::newRow("no width") << QSizeF(0, 400);
        QTest::newRow("no height") << QSizeF(400, 0);
    }
    void zeroSizeFanDrawsNothing()
    {
        QFETCH(QSizeF, area);
        // There are people to draw, so an empty result can come from the area alone.
        const QList<FanAncestorNode> nodes{{named(QStringLiteral("Ada")), 0, 0}, {named(QStringLiteral("Bo")), 1, 0}};
        QVERIFY(ancestry_fan::chartDrawing(area, nodes, 4).isEmpty());
        QImage image = blankPage(QSize(200, 200));
        // QImage shares its pixels until one copy is changed. Painting detaches the image, and
        // this copy keeps the state from before.
        const QImage before = image;
        QPainter painter(&image);
        ancestry_fan::paintChart(painter, QRectF(QPointF(10, 10), area), nodes, 4);
        painter.end();
        QCOMPARE(image, before);
    }

    // ---- the family group sheet

    void sheetTexts()
    {
        FamilyPerson blank = named(QStringLiteral("Ada"));
        // A date of spaces counts as no date. A main person then gets a placeholder text, while a
        // child's row stays empty.
        blank.birthDate = QStringLiteral("  ");
        QCOMPARE(family_group_sheet::birthText(blank), QStringLiteral("Not recorded"));
        QCOMPARE(family_group_sheet::childBirthText(blank), QString());
        FamilyPerson born = named(QStringLiteral("Bo"));
        born.birthDate = QStringLiteral("1901");
        born.birthPlace = QStringLiteral("Leeds");
        QCOMPARE(family_group_sheet::birthText(born), QStringLiteral("1901 • Leeds"));
        // With the date gone the place stands alone, without the bullet that joined the two.
        born.birthDate.clear();
        QCOMPARE(family_group_sheet::childBirthText(born), QStringLiteral("Leeds"));
        QCOMPARE(family_group_sheet::parentsText({}), QStringLiteral("Parents not recorded"));
        QCOMPARE(family_group_sheet::parentsText({named(QStringLiteral("Ada")), named(QStringLiteral("Bo"))}),
                 QStringLiteral("Ada Holm  •  Bo Holm"));
    }

    void childCountLine_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("line");
        // Zero takes the plural, so the singular belongs to exactly one child.
        QTest::newRow("none") << 0 << "0 children found";
        QTest::newRow("one") << 1 << "1 child found";
        QTest::newRow("two") << 2 << "2 children found";
    }
    void childCountLine()
    {
        QFETCH(int, count);
        QFETCH(QString, line);
        QCOMPARE(family_group_sheet::childCountLine(count), line);
    }

    // The rows order the sources of the proposal: an explicit "no spouse" beats the rest, then the
    // stored spouse if still among the spouses, then the current choice, then the first spouse.
    // Zero stands for "none" in the table because the columns are plain numbers.
    void proposedSpouse_data()
    {
        QTest::addColumn<QList<qint64>>("spouses");
        QTest::addColumn<qint64>("current"); // 0: none
        QTest::addColumn<qint64>("initial"); // 0: none
        QTest::addColumn<bool>("noSpouse");
        QTest::addColumn<qint64>("proposed"); // 0: none
        QTest::newRow("no spouses") << QList<qint64>{} << qint64(0) << qint64(0) << false << qint64(0);
        QTest::newRow("nothing chosen: the first")
            << QList<qint64>{5, 6} << qint64(0) << qint64(0) << false << qint64(5);
        QTest::newRow("the chosen one stays") << QList<qint64>{5, 6} << qint64(6) << qint64(0) << false << qint64(6);
        // Id 9 is not in the list, so the stored value is passed over and the first spouse, 5, is
        // proposed.
        QTest::newRow("a stored spouse no longer a spouse: the first")
            << QList<qint64>{5, 6} << qint64(0) << qint64(9) << false << qint64(5);
        // Both ids are valid spouses here, which makes this the row that settles the order between
        // the two: initial 6 comes before current 5.
        QTest::newRow("the stored spouse wins") << QList<qint64>{5, 6} << qint64(5) << qint64(6) << false << qint64(6);
        QTest::newRow("an explicit no spouse stays")
            << QList<qint64>{5, 6} << qint64(0) << qint64(0) << true << qint64(0);
    }
    void proposedSpouse()
    {
        QFETCH(QList<qint64>, spouses);
        QFETCH(qint64, current);
        QFETCH(qint64, initial);
        QFETCH(bool, noSpouse);
        QFETCH(qint64, proposed);
        QList<FamilyPerson> people;
        for (qint64 id : spouses) {
            FamilyPerson spouse = named(QStringLiteral("S%1").arg(id));
            spouse.id = id;
            people.append(spouse);
        }
        family_group_sheet::SpouseChoice choice;
        // The optional stays empty for 0. Assigning 0 would mean a chosen spouse with that id, not
        // the absence of a choice.
        if (current)
            choice.current = current;
        if (initial)
            choice.initial = initial;
        choice.noSpouseChosen = noSpouse;
        const std::optional<FamilyPerson> spouse = family_group_sheet::proposedSpouse(people, choice);
        // An empty result is turned back into the table's 0.
        QCOMPARE(spouse ? *spouse->id : qint64(0), proposed);
    }

    // With a spouse only the shared children, in the person's order; without, all of them.
    void sheetChildrenRule()
    {
        // Ada has Dora and Finn with Bo, and Eli with Cai. Because Eli stands between the other
        // two, dropping a child from the middle also shows that the remaining ones keep their
        // order.
        TestHome home;
        Tree tree;
        tree.add(QStringLiteral("Ada"));
        tree.add(QStringLiteral("Bo"));
        tree.add(QStringLiteral("Cai"));
        // Insertion order, first names and surnames all run the same way for the three children,
        // so the expected lists do not depend on which of them the catalog sorts by.
        tree.add(QStringLiteral("Dora"), QStringLiteral("Aske"));
        tree.add(QStringLiteral("Eli"), QStringLiteral("Berg"));
        tree.add(QStringLiteral("Finn"), QStringLiteral("Cole"));
        tree.spouses(QStringLiteral("Ada"), QStringLiteral("Bo"));
        tree.spouses(QStringLiteral("Ada"), QStringLiteral("Cai"));
        // Ada is linked to the children before Bo and Cai are, which matters for the order of
        // Dora's parents at the end.
        for (const char *child : {"Dora", "Eli", "Finn"})
            tree.parent(QString::fromLatin1(child), QStringLiteral("Ada"), QStringLiteral("Mother"));
        tree.parent(QStringLiteral("Dora"), QStringLiteral("Bo"), QStringLiteral("Father"));
        tree.parent(QStringLiteral("Finn"), QStringLiteral("Bo"), QStringLiteral("Father"));
        tree.parent(QStringLiteral("Eli"), QStringLiteral("Cai"), QStringLiteral("Father"));
        const FamilyPerson ada = *tree.store.getFamilyPerson(tree.ids.value(QStringLiteral("Ada")));
        // Reduces a list of persons to first names, so a failing comparison prints something
        // readable.
        const auto names = [](const QList<FamilyPerson> &people) {
            QStringList list;
            for (const FamilyPerson &person : people)
                list.append(person.firstName);
            return list;
        };

        // An empty choice lets the setup read propose the first spouse, Bo. The children are then
        // filtered by that proposal, which leaves out Eli.
        const family_group_sheet::SheetRead first = family_group_sheet::readForSetup(DatabaseHelper::instance(), ada,
                                                                                     {});
        QCOMPARE(names(first.spouses), (QStringList{"Bo", "Cai"}));
        QCOMPARE(first.data.spouse->firstName, QStringLiteral("Bo"));
        QCOMPARE(names(first.data.children), (QStringList{"Dora", "Finn"}));
        QCOMPARE(names(first.data.spouseParents), QStringList{});
        // The catalog itself still returns three children, so the filtering above belongs to the
        // sheet and not to the store.
        QCOMPARE(names(tree.store.getFamilyChildren(*ada.id)), (QStringList{"Dora", "Eli", "Finn"}));

        // An explicit "no spouse" has to differ from a choice not yet made: the latter would
        // propose Bo again and hide Eli.
        family_group_sheet::SpouseChoice none;
        none.noSpouseChosen = true;
        const family_group_sheet::SheetRead alone = family_group_sheet::readForSetup(DatabaseHelper::instance(), ada,
                                                                                     none);
        QVERIFY(!alone.data.spouse);
        QCOMPARE(names(alone.data.children), (QStringList{"Dora", "Eli", "Finn"}));

        // The stored read takes the two ids as a saved page holds them and proposes nothing. With
        // Cai as the spouse, Eli is the one shared child.
        const std::optional<FamilyGroupSheetData> stored = family_group_sheet::readStoredSheet(
            DatabaseHelper::instance(), *ada.id, tree.ids.value(QStringLiteral("Cai")));
        QCOMPARE(names(stored->children), QStringList{"Eli"});
        QCOMPARE(names(stored->personParents), QStringList{});
        // Dora's sheet: her parents in the catalog's order, father first.
        const std::optional<FamilyGroupSheetData> dora = family_group_sheet::readStoredSheet(
            DatabaseHelper::instance(), tree.ids.value(QStringLiteral("Dora")), {});
        // Ada was both added and linked before Bo, so this order cannot come from the order of
        // writing.
        QCOMPARE(names(dora->personParents), (QStringList{"Bo", "Ada"}));
        QCOMPARE(names(dora->personParents),
                 names(tree.store.getFamilyParents(tree.ids.value(QStringLiteral("Dora")))));
    }

    // ---- confirmed faces as the focal point of cover-fit crops

    // The crop of a photo into a frame keeps the confirmed face (in the photo's pixels)
    // inside what shows; without a face it stays centred.
    void faceStaysInTheCrop_data()
    {
        // A cover-fit crop takes the largest part of the photo with the frame's shape. It can then
        // move along one axis only, and the rows cover both axes as well as faces that touch an
        // edge.
        QTest::addColumn<QSize>("photo");
        QTest::addColumn<QSizeF>("frame");
        QTest::addColumn<QRectF>("face"); // empty: no confirmed face
        // The crop is 600 wide and 600 * 260 / 500 = 312 high. Centred it would show rows 294 to
        // 606 and miss the face at 40 to 220; to hold the face it must start between 0 and 40.
        QTest::newRow("portrait, face near the top, wide frame")
            << QSize(600, 900) << QSizeF(500, 260) << QRectF(220, 40, 160, 180);
        // The crop is 300 high and the face begins at row 0, so the one crop that holds it lies
        // exactly at the top edge. Centring on the face would run out of the photo and has to be
        // limited.
        QTest::newRow("portrait, face at the very top")
            << QSize(600, 1200) << QSizeF(400, 200) << QRectF(250, 0, 100, 120);
        // Here the crop is 900 * 200 / 300 = 600 wide and moves sideways. Centred it would end at
        // 1100, left of the face; it must start between 960 and 1000.
        QTest::newRow("landscape, face at the side, tall frame")
            << QSize(1600, 900) << QSizeF(200, 300) << QRectF(1380, 300, 180, 200);
        QTest::newRow("landscape, face at the left edge")
            << QSize(1600, 900) << QSizeF(300, 300) << QRectF(0, 100, 150, 150);
        // The empty rectangle also makes the record unconfirmed in the test, so no focal point is
        // expected.
        QTest::newRow("no face") << QSize(600, 900) << QSizeF(500, 260) << QRectF();
    }
    void faceStaysInTheCrop()
    {
        QFETCH(QSize, photo);
        QFETCH(QSizeF, frame);
        QFETCH(QRectF, face);
        const DetectedFaceRecord record = faceRecord(QStringLiteral("/p.jpg"), face, {}, !face.isEmpty());
        const QList<DetectedFaceRecord> records{record};
        // The photo's size comes from a callback, so the path needs no file behind it. The size is
        // what turns a face box in pixels into a focal point given as fractions.
        const photo_faces::FaceBoxes boxes = photo_faces::fromRecords(records, [&](const QString &) { return photo; });
        const std::optional<QPointF> focus = photo_faces::focus(boxes, record.photoFilePath);
        QCOMPARE(focus.has_value(), !face.isEmpty());
        const QRectF shown = cover_fit::shownPart(frame, QSizeF(photo), focus);
        // The crop stays within the photo; a frame partly without picture would be the result
        // otherwise. The margin of 1e-6 takes up rounding at the edges.
        QVERIFY(QRectF(QPointF(0, 0), QSizeF(photo)).adjusted(-1e-6, -1e-6, 1e-6, 1e-6).contains(shown));
        // Equal proportions mean that the photo fills the frame without being stretched.
        QCOMPARE(shown.width() / shown.height(), frame.width() / frame.height());
        if (face.isEmpty())
            QCOMPARE(shown.center(), QRectF(QPointF(0, 0), QSizeF(photo)).center());
        else
            QVERIFY2(shown.adjusted(-1e-6, -1e-6, 1e-6, 1e-6).contains(face), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                                                             .arg(shown.x())
                                                                                             .arg(shown.y())
                                                                                             .arg(shown.width())
                                                                                             .arg(shown.height())));
    }

    // A profile's photo centres on the person's own confirmed face, not on someone else's,
    // and an unconfirmed face is no focal point.
    void profileFocusIsThePersonsFace()
    {
        QList<DetectedFaceRecord> records;
        const auto add = [&](const QString &name, QRectF box, bool confirmed) {
            records << faceRecord(QStringLiteral("/group.jpg"), box, name, confirmed);
        };
        add(QStringLiteral("Ada Holm"), QRectF(0, 0, 100, 100), true);
        // The stored name has spaces around it and is still expected to match the plain name asked
        // for below.
        add(QStringLiteral(" bo holm "), QRectF(900, 0, 100, 100), true);
        // Unconfirmed and far from the other two, at the bottom of the photo, so counting it by
        // mistake would clearly shift the focal point downwards.
        add(QString(), QRectF(450, 900, 100, 100), false);
        const photo_faces::FaceBoxes boxes = photo_faces::fromRecords(records, [](const QString &) {
            return QSize(1000, 1000);
        });
        // The centre of the box is (950, 50) in a photo of 1000 by 1000, which gives (0.95, 0.05).
        QCOMPARE(photo_faces::focus(boxes, QStringLiteral("/group.jpg"), {QStringLiteral("bo holm")}),
                 std::optional<QPointF>(QPointF(0.95, 0.05)));
        // Without a name both confirmed faces count, and the point lies midway between them: x is
        // (50 + 950) / 2 = 500, so 0.5.
        QCOMPARE(photo_faces::focus(boxes, QStringLiteral("/group.jpg")), std::optional<QPointF>(QPointF(0.5, 0.05)));
        QCOMPARE(photo_faces::focus(boxes, QStringLiteral("/other.jpg")), std::optional<QPointF>());
    }

    // The reader's profile page of a half-length portrait: the confirmed face row in the
    // catalog brings the head into the portrait box, where a centred crop shows the body.
    void readerProfileShowsTheFace()
    {
        // The same entry is painted with and without its focal point, and the colour in the middle
        // of the portrait box tells which part of the photo is shown: red for the head, blue for
        // the body.
        TestHome home;
        DatabaseHelper &db = DatabaseHelper::instance();
        Tree tree;
        const qint64 id = tree.add(QStringLiteral("Knud"));
        const QString path = home.path(QStringLiteral("portrait.png"));
        QImage portrait(600, 900, QImage::Format_RGB32);
        portrait.fill(QColor(20, 40, 200));                                          // the body
        // The temporary painter ends with this statement, so the head is in the image before it is
        // saved.
        QPainter(&portrait).fillRect(QRect(200, 40, 200, 200), QColor(230, 40, 30)); // the head
        QVERIFY(portrait.save(path));
        // The face row and the page must carry the same path, because faceFocus is looked up by
        // the photo's path.
        storeFace(faceRecord(path, QRectF(200, 40, 200, 200), QStringLiteral("Knud Holm")));

        VeyraBookPage page;
        page.pageType = QString::fromLatin1(VeyraBookPage::kPersonProfile);
        page.personId = id;
        page.heroPhotoPath = path;
        const QList<BookPreviewPageData> entries = book_preview::read(db, {page});
        QCOMPARE(entries.size(), 1);
        QVERIFY(entries.first().faceFocus.contains(path));
        for (const bool withFace : {true, false}) {
            BookPreviewPageData entry = entries.first();
            if (!withFace)
                entry.faceFocus.clear();
            const QRectF rect(0, 0, 620, 800);
            QImage image(rect.size().toSize(), QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::white);
            QPainter painter(&image);
            const page_fit::PageFit fit = book_profile_page::paint(
                painter, rect, *entry.person, path, book_painting::loadPhotoFile,
                withFace ? std::optional<QPointF>(entry.faceFocus.value(path)) : std::nullopt);
            painter.end();
            // The photo is found among the placed items as one without text and higher than 100,
            // which leaves out low frames and lines. If nothing matches, the rectangle stays empty
            // and the check below stops the test before a pixel is read.
            const QRectF box = [&] {
                QRectF found;
                for (const page_fit::Placed &one : fit.placed)
                    if (one.text.isEmpty() && one.box.height() > 100)
                        found = one.box;
                return found;
            }();
            QVERIFY(!box.isEmpty());
            const QColor centre = image.pixelColor(box.center().toPoint());
            // The head has red 230 and the body 20, so 150 separates them clearly. The run without
            // a focal point proves that the centred crop would indeed lose the head.
            QCOMPARE(centre.red() > 150, withFace);
            const QString folder = TestHome::artifactsFolder() + QStringLiteral("/book_pages");
            QDir().mkpath(folder);
            image.save(
                folder
                + (withFace ? QStringLiteral("/profile_face_kept.png") : QStringLiteral("/profile_centred.png")));
        }
    }

    // A couple photo as both partners' profile photo, wider than the portraits' circles:
    // each partner's circle shows that partner's own confirmed face, in the reader's sheet
    // and in the setup dialog's; without the face rows both show the centre between them.
    void groupSheetPortraitsShowTheirFaces_data()
    {
        // Two switches give four rows: which reader fills the sheet, and whether the catalog holds
        // face rows. Both readers have to deliver the same focal points.
        QTest::addColumn<bool>("setupRead");
        QTest::addColumn<bool>("faceRows");
        QTest::newRow("reader") << false << true;
        QTest::newRow("reader without face rows") << false << false;
        QTest::newRow("setup dialog") << true << true;
        QTest::newRow("setup dialog without face rows") << true << false;
    }
    void groupSheetPortraitsShowTheirFaces()
    {
        QFETCH(bool, setupRead);
        QFETCH(bool, faceRows);
        TestHome home;
        DatabaseHelper &db = DatabaseHelper::instance();
        const QString path = home.path(QStringLiteral("couple.png"));
        // A circle shows a 600 by 600 part of this photo. Centred, its middle is at x = 600, in
        // the blue gap between 450 and 750. Centred on a face it covers 0 to 600 or 600 to 1200,
        // with its middle at x = 300 or 900, inside that partner's colour.
        QImage couple(1200, 600, QImage::Format_RGB32);
        couple.fill(QColor(20, 40, 200)); // between and below them
        {
            // The inner block ends the painter before the image is saved.
            QPainter painter(&couple);
            painter.fillRect(QRect(150, 100, 300, 300), QColor(230, 40, 30)); // Knud, at the left
            painter.fillRect(QRect(750, 100, 300, 300), QColor(30, 200, 40)); // Mette, at the right
        }
        QVERIFY(couple.save(path));
        Tree tree;
        FamilyPerson knud = named(QStringLiteral("Knud"));
        knud.profilePhotoPath = path;
        FamilyPerson mette = named(QStringLiteral("Mette"));
        mette.profilePhotoPath = path;
        const qint64 knudId = tree.store.insertFamilyPerson(knud);
        const qint64 metteId = tree.store.insertFamilyPerson(mette);
        // The inserts went through copies without an id. readForSetup() gets the person itself and
        // not an id, so the local one has to carry the id of its row.
        knud.id = knudId;
        mette.id = metteId;
        tree.store.addFamilySpouse(knudId, metteId);
        if (faceRows) {
            int index = 0;
            // Both rows belong to one photo, so they get different indexes. The names are first
            // and last name together, as the sheet must match them to the partners.
            for (const auto &[name, left] : {std::pair{"Knud Holm", 150}, std::pair{"Mette Holm", 750}}) {
                storeFace(faceRecord(path, QRectF(left, 100, 300, 300), QString::fromLatin1(name), true, index++));
            }
        }

        FamilyGroupSheetData sheet;
        // The setup dialog starts from a person and proposes the spouse, while the reader starts
        // from a page with both ids. From here on the two cases share the same checks.
        if (setupRead) {
            sheet = family_group_sheet::readForSetup(db, knud, {}).data;
        } else {
            VeyraBookPage page;
            page.pageType = QString::fromLatin1(VeyraBookPage::kFamilyGroupSheet);
            page.personId = knudId;
            page.relatedPersonId = metteId;
            const QList<BookPreviewPageData> entries = book_preview::read(db, {page});
            QCOMPARE(entries.size(), 1);
            QVERIFY(entries.first().familyGroupSheet);
            sheet = *entries.first().familyGroupSheet;
        }
        QVERIFY(sheet.spouse);
        // One focal point for each partner, or none at all without face rows.
        QCOMPARE(sheet.portraitFocus.size(), faceRows ? 2 : 0);

        const QRectF rect(0, 0, 760, 560);
        QImage image(rect.size().toSize(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        const page_fit::PageFit fit = family_group_sheet::paint(painter, rect, sheet);
        painter.end();
        QList<QRectF> circles;
        // The portraits are recognised as square items without text that are wider than 50. A
        // change in the sheet's layout that adds another such square would fail the count below.
        for (const page_fit::Placed &one : fit.placed)
            if (one.text.isEmpty() && one.box.width() > 50 && qFuzzyCompare(one.box.width(), one.box.height()))
                circles.append(one.box);
        QCOMPARE(circles.size(), 2);
        // Sorted from left to right, since the person's portrait is expected on the left and the
        // spouse's on the right, whatever order they were placed in.
        std::sort(circles.begin(), circles.end(), [](const QRectF &a, const QRectF &b) { return a.left() < b.left(); });
        const QColor own = image.pixelColor(circles.at(0).center().toPoint());
        const QColor spouse = image.pixelColor(circles.at(1).center().toPoint());
        QCOMPARE(own.red() > 150, faceRows);
        QCOMPARE(spouse.green() > 150, faceRows);
        // Blue in both circles shows the gap between the partners. Without this, a circle that was
        // not painted with the photo could pass as "not red".
        if (!faceRows) {
            QVERIFY(own.blue() > 150);
            QVERIFY(spouse.blue() > 150);
        }
        const QString folder = TestHome::artifactsFolder() + QStringLiteral("/book_pages");
        QDir().mkpath(folder);
        image.save(folder
                   + QStringLiteral("/group_sheet_%1_%2.png")
                         .arg(setupRead ? QStringLiteral("setup") : QStringLiteral("reader"),
                              faceRows ? QStringLiteral("faces_kept") : QStringLiteral("centred")));
    }

    // A photo placed in a wide opening of a designed page (the Navy signature's left frame)
    // keeps the head of a half-length portrait in the reader, where a centred crop shows the
    // body; the design's photos are read with the page's faces.
    void readerDesignedPageShowsTheFace()
    {
        // The frame is 345 by 196 pixels on the rendered page, so the crop of the 300 wide photo
        // is about 170 high. Centred it shows rows 365 to 535, all body; around the head's centre
        // at row 90 it starts near row 5.
        TestHome home;
        DatabaseHelper &db = DatabaseHelper::instance();
        const QString path = home.path(QStringLiteral("half_length.png"));
        QImage portrait(300, 900, QImage::Format_RGB32);
        portrait.fill(QColor(20, 40, 200));                                         // the body
        QPainter(&portrait).fillRect(QRect(90, 30, 120, 120), QColor(230, 40, 30)); // the head
        QVERIFY(portrait.save(path));
        storeFace(faceRecord(path, QRectF(90, 30, 120, 120), QStringLiteral("Karl Ürlinger")));

        VeyraBookPage page;
        // The id links the page to its design, which is handed to read() under the key 7.
        page.id = 7;
        page.pageType = QString::fromLatin1(VeyraBookPage::kDesignPage);
        OrderedJson design = *json::parseOrdered(QStringLiteral(
            R"({"pageFormat":"Landscape 10 × 8","items":[{"type":"photo","border":"none","templateRegion":true,)"
            R"("x":0.225,"y":0.51,"w":0.345,"h":0.245}]})"));
        // Set after parsing because the path is known only at run time. The region's position and
        // size are fractions of the page.
        design["items"][0]["path"] = path.toStdString();
        const QList<BookPreviewPageData> entries = book_preview::read(db, {page}, book_preview::fileExists,
                                                                      {{7, design}});
        QCOMPARE(entries.size(), 1);
        // The reader finds the photo inside the design, since the page itself names no hero photo.
        QCOMPARE(entries.first().designPhotoPaths, QStringList{path});
        QVERIFY(entries.first().faceFocus.contains(path));
        for (const bool withFace : {true, false}) {
            BookPreviewPageData entry = entries.first();
            if (!withFace)
                entry.faceFocus.clear();
            // A size of 1000 by 800 has the proportions of the 10 × 8 format, so the region's
            // fractions translate directly into pixels.
            const QImage image = book_preview_page::render(entry, design, QStringLiteral("landscape"),
                                                           QSize(1000, 800));
            // The middle of the region, about (397, 506).
            const QColor centre = image.pixelColor(int(1000 * (0.225 + 0.345 / 2)), int(800 * (0.51 + 0.245 / 2)));
            QCOMPARE(centre.red() > 150, withFace);
        }
    }

    // ---- covers and profiles

    void coverResult_data()
    {
        // When nothing is saved the two expected texts stay blank and are not looked at.
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<bool>("saved");
        QTest::addColumn<QString>("savedTitle");
        QTest::addColumn<QString>("savedSubtitle");
        // Spaces alone count as no title, even though a subtitle is given: the title decides
        // whether there is a result.
        QTest::newRow("blank title refused") << "   "
                                             << "x" << false << ""
                                             << "";
        QTest::newRow("empty title refused") << ""
                                             << "" << false << ""
                                             << "";
        QTest::newRow("spaces around are trimmed") << "  Holm Family "
                                                   << " 1850 – 1950 " << true << "Holm Family"
                                                   << "1850 – 1950";
    }
    void coverResult()
    {
        QFETCH(QString, title);
        QFETCH(QString, subtitle);
        QFETCH(bool, saved);
        QFETCH(QString, savedTitle);
        QFETCH(QString, savedSubtitle);
        // No photo is chosen here, which is what later empties the page's photo.
        const std::optional<CoverPageResult> result = book_cover_page::resultFor(title, subtitle, std::nullopt);
        QCOMPARE(result.has_value(), saved);
        if (result) {
            QCOMPARE(result->title, savedTitle);
            QCOMPARE(result->subtitle, savedSubtitle);
            VeyraBookPage page;
            page.heroPhotoPath = QStringLiteral("/old.jpg");
            QCOMPARE(result->appliedTo(page).heroPhotoPath, QString()); // no photo: the page's becomes empty
        }
        // An unnamed book has two fallbacks: the finished cover shows a usable title, while the
        // setup preview shows a hint.
        QCOMPARE(book_cover_page::shownTitle(QString()), QStringLiteral("Veyra Book"));
        QCOMPARE(book_cover_page::shownTitle(QStringLiteral("Holm")), QStringLiteral("Holm"));
        QCOMPARE(book_cover_page::previewTitle(QString()), QStringLiteral("Book title"));
    }

    void profilePhoto_data()
    {
        // The candidates are tried in turn, the featured photo before the tree photo, and a path
        // whose file does not exist counts as no photo.
        QTest::addColumn<QString>("featured"); // "ok", "gone" or "" (none)
        QTest::addColumn<QString>("tree");     // "ok", "gone" or ""
        QTest::addColumn<QString>("shown");    // "featured", "tree" or ""
        QTest::newRow("the featured photo") << "ok"
                                            << "ok"
                                            << "featured";
        QTest::newRow("featured gone: the tree photo") << "gone"
                                                       << "ok"
                                                       << "tree";
        QTest::newRow("no featured: the tree photo") << ""
                                                     << "ok"
                                                     << "tree";
        QTest::newRow("both gone: none") << "gone"
                                         << "gone"
                                         << "";
        QTest::newRow("nothing at all") << ""
                                        << ""
                                        << "";
    }
    void profilePhoto()
    {
        QFETCH(QString, featured);
        QFETCH(QString, tree);
        QFETCH(QString, shown);
        TestHome home;
        const QString featuredPath = writePhoto(home, QStringLiteral("featured.png"), Qt::red);
        const QString treePath = writePhoto(home, QStringLiteral("tree.png"), Qt::blue);
        // Turns a word of the table into a path. For "gone" it names a file in the test home that
        // is not written, which differs from an empty path: there is a choice, but no file to
        // show.
        const auto pick = [&](const QString &kind, const QString &path) -> QString {
            return kind == QLatin1String("ok")     ? path
                   : kind == QLatin1String("gone") ? home.path("gone.png")
                                                   : QString();
        };
        FamilyPerson person = named(QStringLiteral("Ada"));
        person.profilePhotoPath = pick(tree, treePath);
        std::optional<QString> featuredPhoto;
        // The optional stays empty when no photo was featured, so the rows for "gone" and for none
        // reach shownPhoto() as different input.
        if (!featured.isEmpty())
            featuredPhoto = pick(featured, featuredPath);
        const QString expected = shown == QLatin1String("featured") ? featuredPath
                                 : shown == QLatin1String("tree")   ? treePath
                                                                    : QString();
        QCOMPARE(book_profile_page::shownPhoto(featuredPhoto, person), expected);
    }

    // A setup dialog opens with the stored choice if it still exists and otherwise with the first
    // entry. With no photos to choose from, even a stored path gives no photo.
    void profileStart()
    {
        QList<FamilyPerson> people{named(QStringLiteral("Ada")), named(QStringLiteral("Bo"))};
        people[0].id = 1;
        people[1].id = 2;
        QCOMPARE(book_profile_page::initialPerson(people, 2).firstName, QStringLiteral("Bo"));
        QCOMPARE(book_profile_page::initialPerson(people, 7).firstName, QStringLiteral("Ada")); // no longer chosen
        QCOMPARE(book_profile_page::initialPerson(people, std::nullopt).firstName, QStringLiteral("Ada"));
        const QStringList photos{QStringLiteral("/a.jpg"), QStringLiteral("/b.jpg")};
        QCOMPARE(book_profile_page::initialPhoto(std::nullopt, photos), std::optional<QString>(photos.first()));
        QCOMPARE(book_profile_page::initialPhoto(QStringLiteral("/b.jpg"), photos),
                 std::optional<QString>(photos.at(1)));
        QCOMPARE(book_profile_page::initialPhoto(QStringLiteral("/gone.jpg"), photos),
                 std::optional<QString>(photos.first()));
        QCOMPARE(book_profile_page::initialPhoto(QStringLiteral("/b.jpg"), {}), std::optional<QString>());
    }

    // ---- whole pages: the content fits its page, and what does not fit shows as "…and N more"

    // A profile of every text amount on the reader's page sizes: nothing crosses the content
    // bottom, and the birth place is always shown.
    void profileFitsPage_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("placeWords");
        QTest::addColumn<int>("biographyWords");
        const QList<QPair<const char *, QSize>> sizes = {{"single landscape", QSize(714, 550)},
                                                         {"single portrait", QSize(535, 694)},
                                                         {"spread landscape", QSize(582, 450)},
                                                         {"spread portrait", QSize(426, 552)}};
        // Four page sizes by four text amounts make 16 rows. The pair 30 and 40 makes the birth
        // place wrap on its own, and 6 and 400 gives a biography far longer than the rest.
        for (const auto &[name, size] : sizes)
            for (const auto &[place, biography] : QList<QPair<int, int>>{{1, 0}, {12, 0}, {30, 40}, {6, 400}})
                QTest::newRow(
                    qPrintable(QStringLiteral("%1, place %2, biography %3").arg(name).arg(place).arg(biography)))
                    << size << place << biography;
    }
    void profileFitsPage()
    {
        QFETCH(QSize, size);
        QFETCH(int, placeWords);
        QFETCH(int, biographyWords);
        // Long names take up more width, so the fitting is tried with little room to spare.
        FamilyPerson person = named(QStringLiteral("Ingeborg Margrethe"), QStringLiteral("Holm-Kristiansen"));
        person.birthDate = QStringLiteral("1921-04-02");
        person.deathDate = QStringLiteral("1990");
        person.birthPlace = words(placeWords);
        person.biography = words(biographyWords);
        const QRectF page(QPointF(0, 0), QSizeF(size));
        // Measuring needs no painter. The same rectangle and person go to paint() below, and
        // neither call gets a photo to show.
        const page_fit::PageFit measured = book_profile_page::fit(page, person);
        checkPlacedInside(measured);
        // The birth place must appear in full as one placed text, since placedText() does not
        // accept a shortened one.
        QVERIFY(placedText(measured, QStringLiteral("Born in ") + person.birthPlace));
        QImage image = blankPage(size);
        QPainter painter(&image);
        const page_fit::PageFit painted = book_profile_page::paint(painter, page, person, QString());
        painter.end();
        checkPaintMatchesFit(painted, measured);
        // Also reached when the two helpers found a difference, because their failure does not
        // return from this function. The picture is then there to look at.
        saveArtifact(image, QStringLiteral("fit_%1").arg(QString::fromLatin1(QTest::currentDataTag())));
    }

    // A group sheet with from none to many children and long parents' names: nothing crosses
    // the content bottom; at the floor the children that do not fit are counted on a last
    // line "…and N more", and the shown rows and that count make up all children.
    void sheetFitsPage_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("children");
        QTest::addColumn<bool>("longParents");
        QTest::addColumn<bool>("allShown");
        // The column allShown states whether the sheet can hold its children at a permitted scale.
        // Five fit on the three larger sizes even with long parents' names, while 14 and 40 do
        // not.
        QTest::newRow("portrait, 5") << QSize(535, 694) << 5 << false << true;
        QTest::newRow("landscape, 5") << QSize(714, 550) << 5 << false << true;
        QTest::newRow("spread landscape, 5") << QSize(582, 450) << 5 << false << true;
        QTest::newRow("spread landscape, 5, long parents") << QSize(582, 450) << 5 << true << true;
        QTest::newRow("landscape, none") << QSize(714, 550) << 0 << true << true;
        QTest::newRow("landscape, 14") << QSize(714, 550) << 14 << false << false;
        QTest::newRow("portrait, 40") << QSize(535, 694) << 40 << true << false;
        // Three children are too many for a page this small, so a small count alone does not mean
        // that all are shown.
        QTest::newRow("thumbnail, 3") << QSize(180, 140) << 3 << false << false;
    }
    void sheetFitsPage()
    {
        QFETCH(QSize, size);
        QFETCH(int, children);
        QFETCH(bool, longParents);
        QFETCH(bool, allShown);
        FamilyGroupSheetData data;
        data.person = named(QStringLiteral("Rolf"));
        data.person.birthDate = QStringLiteral("1921-04-02");
        data.person.birthPlace = QStringLiteral("Aarhus");
        data.spouse = named(QStringLiteral("Sigrid"), QStringLiteral("Lund"));
        // The long name is used once on either side, for a parent of the person and a parent of
        // the spouse, so both columns have to cope with it.
        const QString parentName = longParents ? words(9) : QStringLiteral("Frans");
        data.personParents = {named(parentName), named(QStringLiteral("Mette"))};
        data.spouseParents = {named(QStringLiteral("Ole"), QStringLiteral("Lund")), named(parentName)};
        for (int k = 0; k < children; ++k) {
            // The number keeps the names distinct, which the row count below needs: equal names
            // would be found through each other's rows.
            FamilyPerson child = named(QStringLiteral("Child%1").arg(k + 1));
            // The remainder keeps the year within two digits, from 1950 for the first child up to
            // 1999.
            child.birthDate = QStringLiteral("19%1-06-01").arg(50 + k % 50);
            child.birthPlace = QStringLiteral("Skovby");
            data.children.append(child);
        }
        const QRectF page(QPointF(0, 0), QSizeF(size));
        const page_fit::PageFit measured = family_group_sheet::fit(page, data);
        checkPlacedInside(measured);
        QCOMPARE(measured.leftOut == 0, allShown);
        int rows = 0;
        for (const FamilyPerson &child : std::as_const(data.children))
            rows += placedText(measured, child.displayName()) ? 1 : 0;
        // No child may vanish without being counted: if 9 of 14 rows are shown, leftOut has to be
        // 5.
        QCOMPARE(rows + measured.leftOut, children);
        if (measured.leftOut > 0) {
            // Shrinking comes before leaving out, so a child may be missing only once the scale
            // has reached its floor.
            QCOMPARE(measured.scale, page_fit::kFloorScale);
            // The closing line is asked of pages higher than 300; the thumbnail of 140 is exempt.
            if (size.height() > 300)
                QCOMPARE(measured.placed.last().text, page_fit::andMoreText(measured.leftOut));
        }
        QImage image = blankPage(size);
        QPainter painter(&image);
        const page_fit::PageFit painted = family_group_sheet::paint(painter, page, data);
        painter.end();
        checkPaintMatchesFit(painted, measured);
        saveArtifact(image, QStringLiteral("fit_%1").arg(QString::fromLatin1(QTest::currentDataTag())));
    }

    // ---- the four renderers at two sizes, drawn on paper (saved for looking at)

    void renderers_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QSize>("size");
        // Four kinds at two sizes make eight rows, one wide page and one upright page for each
        // kind.
        for (const char *kind : {"cover", "profile", "sheet", "fan"}) {
            QTest::newRow(qPrintable(QStringLiteral("%1 large").arg(kind))) << kind << QSize(1460, 900);
            QTest::newRow(qPrintable(QStringLiteral("%1 small").arg(kind))) << kind << QSize(420, 560);
        }
    }
    void renderers()
    {
        QFETCH(QString, kind);
        QFETCH(QSize, size);
        TestHome home;
        Tree tree;
        writeAncestry(tree);
        const QString photo = writePhoto(home, QStringLiteral("portrait.png"), QColor(0x7a, 0x8c, 0x6e));
        // The record is read back first, so the update below changes a person who already has an
        // id.
        FamilyPerson rolf = *tree.store.getFamilyPerson(tree.ids.value(QStringLiteral("Rolf")));
        rolf.birthDate = QStringLiteral("1921-04-02");
        rolf.deathDate = QStringLiteral("1990");
        rolf.birthPlace = QStringLiteral("Aarhus");
        rolf.biography = QStringLiteral("Rolf kept the farm at Skovby for forty years and wrote down the family's "
                                        "stories every winter.");
        rolf.profilePhotoPath = photo;
        // The sheet and the fan read Rolf from the catalog again, so the new details must be
        // stored. The profile uses the local copy.
        tree.store.updateFamilyPerson(rolf);
        tree.add(QStringLiteral("Sigrid"), QStringLiteral("Lund"), QStringLiteral("1925"), QStringLiteral("Odense"));
        tree.add(QStringLiteral("Karen"), QStringLiteral("Holm"), QStringLiteral("1950-06-01"),
                 QStringLiteral("Skovby"));
        tree.add(QStringLiteral("Jens"), QStringLiteral("Holm"), QStringLiteral("1953"));
        tree.spouses(QStringLiteral("Rolf"), QStringLiteral("Sigrid"));
        // Both children get both parents, since a sheet with a spouse lists shared children.
        for (const char *child : {"Karen", "Jens"}) {
            tree.parent(QString::fromLatin1(child), QStringLiteral("Rolf"), QStringLiteral("Father"));
            tree.parent(QString::fromLatin1(child), QStringLiteral("Sigrid"), QStringLiteral("Mother"));
        }

        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        // A dark colour that stands out from the paper, so the checks at the end can tell the
        // inside of the page from the outside.
        image.fill(QColor(0x12, 0x22, 0x38));
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        // The margins leave room around the page, with the widest one below. The large size gives
        // a page of 1428 by 864.
        const QRectF page = QRectF(QPointF(0, 0), QSizeF(size)).adjusted(16, 12, -16, -24);
        if (kind == QLatin1String("cover")) {
            VeyraBookPage cover;
            cover.collageTitle = QStringLiteral("The Holm Family");
            cover.collageSubtitle = QStringLiteral("Four generations at Skovby");
            cover.heroPhotoPath = photo;
            book_cover_page::paint(painter, page, cover);
        } else if (kind == QLatin1String("profile")) {
            // No photo is featured, so the profile falls back to the tree photo written above.
            book_profile_page::paint(painter, page, rolf, book_profile_page::shownPhoto(std::nullopt, rolf));
        } else if (kind == QLatin1String("sheet")) {
            const std::optional<FamilyGroupSheetData> sheet = family_group_sheet::readStoredSheet(
                DatabaseHelper::instance(), *rolf.id, tree.ids.value(QStringLiteral("Sigrid")));
            QCOMPARE(sheet->children.size(), 2);
            family_group_sheet::paint(painter, page, *sheet);
        } else {
            // The number of generations is passed to the reader and to the painter, and the two
            // have to agree: one decides who is read, the other how many rings there are.
            ancestry_fan::paint(painter, page, ancestry_fan::readAncestors(DatabaseHelper::instance(), *rolf.id, 5), 5);
        }
        painter.end();
        // Paper inside the page, the window's colour outside it.
        QVERIFY(image.pixelColor(int(page.left()) + 6, int(page.center().y())).red() > 230);
        // The page begins at (16, 12), so (4, 4) lies in the margin and must keep its colour.
        QCOMPARE(image.pixelColor(4, 4), QColor(0x12, 0x22, 0x38));
        const QString folder = TestHome::artifactsFolder() + QStringLiteral("/book_pages");
        QDir().mkpath(folder);
        image.save(QStringLiteral("%1/%2_%3x%4.png").arg(folder, kind).arg(size.width()).arg(size.height()));
    }
};

// Qt Test's main also creates the application object, which fonts and text painting need. The moc
// file is included because the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TestBookPersonPages)
#include "tst_book_person_pages.moc"
