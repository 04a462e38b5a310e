/*
 * Checks BookPhotoGroups, which keeps the order of a book's photos, the named groups they belong
 * to and the active group used as a filter. Moves are given as indexes among the photos the filter
 * shows and are read back from the whole book order, so the tests can see that other photos stay
 * put. Further cases cover creating groups, writing the groups to a JSON setting and loading them
 * again, and how selection and group membership stay independent.
 */
#include "books/book_photo_groups.h"

#include "support/diagnostic_lines.h"

#include <QTest>

namespace {

// Childhood photos c1-c3, wedding photos w1-w3 and ungrouped u1-u2, interleaved in the book.
BookPhotoGroups groupedBook()
{
    // createGroup also makes the new group active, so the result comes back with Weddings as its
    // filter. visibleOrderAndTop relies on that; reorder and createGroup set their own filter
    // first.
    BookPhotoGroups groups;
    groups.setBookPhotos({"/p/c1", "/p/w1", "/p/u1", "/p/w2", "/p/c2", "/p/w3", "/p/u2", "/p/c3"});
    groups.createGroup(QStringLiteral("Childhood"));
    groups.createGroup(QStringLiteral("Weddings"));
    for (const char *path : {"/p/c1", "/p/c2", "/p/c3"})
        groups.assignGroup(QString::fromLatin1(path), QStringLiteral("Childhood"));
    for (const char *path : {"/p/w1", "/p/w2", "/p/w3"})
        groups.assignGroup(QString::fromLatin1(path), QStringLiteral("Weddings"));
    return groups;
}

} // namespace

// The tests build a fresh BookPhotoGroups and share nothing through the class, so one case can't
// affect the next.
class TestBookPhotoGroups : public QObject {
    Q_OBJECT

private slots:
    void reorder_data()
    {
        QTest::addColumn<QString>("filter");
        // Both numbers refer to the filtered list. "to" is a gap counted before the move, so
        // moving 0 to 2 puts the photo second, not third.
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<QStringList>("order");

        const QStringList unchanged = {"/p/c1", "/p/w1", "/p/u1", "/p/w2", "/p/c2", "/p/w3", "/p/u2", "/p/c3"};
        // The wedding photos own places 1, 3 and 5 of the book. The move turns w1, w2, w3 into w3,
        // w1, w2, and these are dealt back into the same three places.
        QTest::newRow("third wedding photo first, others keep their places")
            << "Weddings" << 2 << 0
            << QStringList{"/p/c1", "/p/w3", "/p/u1", "/p/w1", "/p/c2", "/p/w2", "/p/u2", "/p/c3"};
        QTest::newRow("first below the second (new index 2) is second")
            << "All groups" << 0 << 2
            << QStringList{"/p/w1", "/p/c1", "/p/u1", "/p/w2", "/p/c2", "/p/w3", "/p/u2", "/p/c3"};
        QTest::newRow("ungrouped filter") << "Ungrouped" << 1 << 0 << QStringList{"/p/c1", "/p/w1", "/p/u2", "/p/w2",
                                                                                  "/p/c2", "/p/w3", "/p/u1", "/p/c3"};
        // Gap 99 is cut to the end of the three childhood photos, not the end of the book; c1
        // reaches the last place because that one belongs to the group.
        QTest::newRow("far target is limited to the end")
            << "Childhood" << 0 << 99
            << QStringList{"/p/c2", "/p/w1", "/p/u1", "/p/w2", "/p/c3", "/p/w3", "/p/u2", "/p/c1"};
        // The filter shows three photos, so index 3 is just outside, although the book itself has
        // a photo at that place.
        QTest::newRow("old index out of range changes nothing") << "Weddings" << 3 << 0 << unchanged;
        QTest::newRow("negative index changes nothing") << "Weddings" << -1 << 0 << unchanged;
    }
    void reorder()
    {
        QFETCH(QString, filter);
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(QStringList, order);
        BookPhotoGroups groups = groupedBook();
        // The filter has to be set before the move, since it decides which photos the indexes
        // mean.
        groups.setActiveGroup(filter);
        groups.reorderVisible(from, to);
        QCOMPARE(groups.bookPhotoOrder(), order);
    }

    void visibleOrderAndTop()
    {
        BookPhotoGroups groups = groupedBook();
        QCOMPARE(groups.activeGroup(), QStringLiteral("Weddings")); // the last group created
        QCOMPARE(groups.visibleOrderedPhotos(), (QStringList{"/p/w1", "/p/w2", "/p/w3"}));
        // The result tells whether anything moved: false both for a photo the filter hides and for
        // one already on top.
        QVERIFY(!groups.moveToGroupTop(QStringLiteral("/p/c2"))); // not visible
        QVERIFY(!groups.moveToGroupTop(QStringLiteral("/p/w1"))); // already first
        QVERIFY(groups.moveToGroupTop(QStringLiteral("/p/w2")));
        QCOMPARE(groups.visibleOrderedPhotos(), (QStringList{"/p/w2", "/p/w1", "/p/w3"}));
        groups.setActiveGroup(BookPhotoGroups::kUngrouped);
        QCOMPARE(groups.visibleOrderedPhotos(), (QStringList{"/p/u1", "/p/u2"}));
    }

    void createGroup_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("result");
        QTest::newRow("equal but for case") << "weddings" << int(BookPhotoGroups::CreateResult::Exists);
        QTest::newRow("the fixed all entry") << "ALL GROUPS" << int(BookPhotoGroups::CreateResult::Exists);
        // The name is trimmed and compared without regard to case, and the two built-in filter
        // entries are taken as well as the created groups.
        QTest::newRow("the fixed ungrouped entry") << " ungrouped " << int(BookPhotoGroups::CreateResult::Exists);
        QTest::newRow("blank") << "   " << int(BookPhotoGroups::CreateResult::Ignored);
        QTest::newRow("new, trimmed") << "  Vacations " << int(BookPhotoGroups::CreateResult::Created);
    }
    void createGroup()
    {
        QFETCH(QString, typed);
        QFETCH(int, result);
        BookPhotoGroups groups = groupedBook();
        // Moves the filter away from Weddings, so the checks below can tell that a refused name,
        // even "weddings", leaves the active group alone.
        groups.setActiveGroup(BookPhotoGroups::kAllGroups);
        QCOMPARE(int(groups.createGroup(typed)), result);
        if (result == int(BookPhotoGroups::CreateResult::Created)) {
            QCOMPARE(groups.groupNames().last(), QStringLiteral("Vacations"));
            QCOMPARE(groups.activeGroup(), QStringLiteral("Vacations"));
        } else {
            QCOMPARE(groups.groupNames(), (QStringList{"Childhood", "Weddings"}));
            QCOMPARE(groups.activeGroup(), BookPhotoGroups::kAllGroups);
        }
    }

    void settingValue()
    {
        BookPhotoGroups groups;
        groups.setBookPhotos({"/p/a", "/p/b"});
        groups.createGroup(QStringLiteral("Childhood"));
        groups.createGroup(QStringLiteral("Weddings"));
        // Assigned in the reverse of both book order and name order, so the expected text shows
        // that assignments are written in the order they were made.
        groups.assignGroup(QStringLiteral("/p/b"), QStringLiteral("Weddings"));
        groups.assignGroup(QStringLiteral("/p/a"), QStringLiteral("Childhood"));
        QCOMPARE(groups.toSettingValue(),
                 QStringLiteral(
                     R"({"names":["Childhood","Weddings"],"assignments":{"/p/b":"Weddings","/p/a":"Childhood"}})"));
        // Assigning to the ungrouped entry removes the photo's assignment instead of storing that
        // name; an empty group name, used below, does the same.
        groups.assignGroup(QStringLiteral("/p/b"), BookPhotoGroups::kUngrouped);
        QCOMPARE(groups.toSettingValue(),
                 QStringLiteral(R"({"names":["Childhood","Weddings"],"assignments":{"/p/a":"Childhood"}})"));
        groups.assignGroup(QStringLiteral("/p/a"), {});
        QCOMPARE(groups.toSettingValue(), QStringLiteral(R"({"names":["Childhood","Weddings"],"assignments":{}})"));
    }

    void load_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("groupOfA");
        QTest::addColumn<bool>("diagnostic");

        const QStringList before = {"Old"};
        QTest::newRow("ordinary") << R"({"names":["Kids"],"assignments":{"/p/a":"Kids"}})" << QStringList{"Kids"}
                                  << "Kids" << false;
        // A name of spaces counts as blank, but a name with real text keeps its outer spaces,
        // unlike one typed into createGroup.
        QTest::newRow("blank, empty and non-string names dropped, untrimmed kept")
            << R"({"names":["Kids","","   ",7," Trip "],"assignments":{}})" << QStringList{"Kids", " Trip "}
            << "Ungrouped" << false;
        // The group "Gone" is not among the loaded names, so the photo ends up ungrouped and not
        // in a group that can't be listed.
        QTest::newRow("assignment to a missing group dropped")
            << R"({"names":["Kids"],"assignments":{"/p/a":"Gone","/p/b":"Kids"}})" << QStringList{"Kids"} << "Ungrouped"
            << false;
        QTest::newRow("non-string assignment dropped")
            << R"({"names":["Kids"],"assignments":{"/p/a":3}})" << QStringList{"Kids"} << "Ungrouped" << false;
        // A null list of names is read as no names and replaces the old groups without a message,
        // whereas names given as a string, below, leave them alone and are reported.
        QTest::newRow("null names, assignments not an object")
            << R"({"names":null,"assignments":[1]})" << QStringList{} << "Ungrouped" << false;
        QTest::newRow("not JSON changes nothing") << "{names" << before << "Old" << true;
        QTest::newRow("names not a list changes nothing") << R"({"names":"Kids"})" << before << "Old" << true;
        // Valid JSON of the wrong outer kind is skipped without a message, as is empty text.
        QTest::newRow("not an object changes nothing") << "[1,2]" << before << "Old" << false;
        QTest::newRow("empty changes nothing") << "" << before << "Old" << false;
    }
    void load()
    {
        QFETCH(QString, stored);
        QFETCH(QStringList, names);
        QFETCH(QString, groupOfA);
        QFETCH(bool, diagnostic);
        BookPhotoGroups groups;
        groups.setBookPhotos({"/p/a", "/p/b"});
        // Gives the object a group and an assignment beforehand, so a load that changes nothing
        // can be told from one that clears everything.
        groups.createGroup(QStringLiteral("Old"));
        groups.assignGroup(QStringLiteral("/p/a"), QStringLiteral("Old"));
        // Set up before the load so that it is in place when the message is written.
        DiagnosticLines lines;
        groups.loadSettingValue(stored);
        QCOMPARE(groups.groupNames(), names);
        QCOMPARE(groups.groupOf(QStringLiteral("/p/a")), groupOfA);
        // Loading doesn't touch the active group, even when the loaded names no longer include it.
        QCOMPARE(groups.activeGroup(), QStringLiteral("Old"));
        QCOMPARE(lines.count(QStringLiteral("Veyra Book photo groups could not be loaded: ")), diagnostic ? 1 : 0);
    }

    // A photo taken out of the book and selected again joins the end of the book order and
    // is still in its group.
    void reselectedPhotoKeepsItsGroup()
    {
        BookPhotoGroups groups = groupedBook();
        // Deselecting takes the photo out of the selection but not out of its group, which is why
        // its group is found again below.
        groups.deselectPhoto(QStringLiteral("/p/w1"));
        QVERIFY(!groups.isSelected(QStringLiteral("/p/w1")));
        groups.selectPhoto(QStringLiteral("/p/w1"));
        QCOMPARE(groups.bookPhotoOrder().last(), QStringLiteral("/p/w1"));
        QCOMPARE(groups.groupOf(QStringLiteral("/p/w1")), QStringLiteral("Weddings"));
        // The starter builder's additions join only the selection; the save appends them.
        groups.addToSelection(QStringLiteral("/p/new"));
        QCOMPARE(groups.photosToSave().last(), QStringLiteral("/p/new"));
        // The eight photos of the fixture are all selected again, and the added one makes nine.
        QCOMPARE(groups.photoCount(), 9);
    }
};

// Runs without a GUI application, as the tests work on plain data.
QTEST_GUILESS_MAIN(TestBookPhotoGroups)
#include "tst_book_photo_groups.moc"
