// The starter book's proposals and the rows of the chosen ones.

#include "books/book_starter.h"
#include "core/json.h"

#include <QHash>
#include <QTest>

using namespace book_starter;

namespace {

// A person made without a last name is a Lind, which is why the expected titles below read "Anna
// Lind & Bert Lind". The remaining fields keep the defaults of FamilyPerson.
FamilyPerson person(qint64 id, const QString &first, const QString &last = QStringLiteral("Lind"))
{
    FamilyPerson p;
    p.id = id;
    p.firstName = first;
    p.lastName = last;
    return p;
}

// A tree given as maps of id to relatives.
struct Tree {
    // A person with no entry has no such relatives: QHash::value returns an empty list for an
    // unknown id. A test therefore fills in just the relations it is about, and must enter a
    // marriage under both ids if both sides should see it.
    QHash<qint64, QList<FamilyPerson>> parents, spouses, children;
    FamilyReads reads() const
    {
        // The readers hold a pointer to this Tree and look into its maps when they are called, so
        // the Tree must outlive them. The order of the three is fixed by position: parents,
        // spouses, children.
        return {[this](qint64 id) { return parents.value(id); }, [this](qint64 id) { return spouses.value(id); },
                [this](qint64 id) { return children.value(id); }};
    }
};

// Stands in for the disk check, so the made-up paths count as existing files.
const FileExists everyFile = [](const QString &) { return true; };

// The keys come out in the order of the list, so a comparison with the result checks the order of
// the proposals as well as which ones were made.
QStringList keysOf(const QList<Suggestion> &list, Kind kind)
{
    QStringList keys;
    for (const Suggestion &s : list)
        if (s.kind == kind)
            keys << s.key;
    return keys;
}

// The title and subtitle are set because the cover row copies them, see rowsComeInProposalOrder.
// Pages, photos and chosen materials start empty; a test adds those it needs before calling
// suggestions.
Inputs bookOf(const QList<FamilyPerson> &people, VeyraBookScope scope = VeyraBookScope::Branch)
{
    Inputs inputs;
    inputs.book.id = 3;
    inputs.book.title = QStringLiteral("The Linds");
    inputs.book.subtitle = QStringLiteral("1900-2000");
    inputs.book.scope = scope;
    inputs.people = people;
    return inputs;
}

} // namespace

// Qt Test runs each private slot as a test of its own. A slot ending in _data is not a test: it
// supplies the rows for the slot of the same name, which then runs once for each row.
class TestBookStarter : public QObject {
    Q_OBJECT

private slots:
    // Fifteen people could each have a sheet with an outside spouse, but the proposals stop at
    // twelve. Both ends of the list are checked, which shows that the limit is applied after
    // sorting by name.
    void twelveGroupSheetsAtMost()
    {
        QList<FamilyPerson> people;
        Tree tree;
        // Ids rise while names fall: i = 0 makes id 1 named "Po", i = 14 makes id 15 named "Pa".
        // Sorting by name thus gives ids 15 down to 1, the opposite of the input order.
        for (int i = 0; i < 15; ++i) {
            people << person(i + 1, QStringLiteral("P%1").arg(QChar(u'a' + 14 - i))); // reverse name order
            tree.spouses[i + 1] = {person(100 + i, QStringLiteral("Outside"))};
        }
        const QList<Suggestion> list = suggestions(bookOf(people), tree.reads(), everyFile);
        const QStringList sheets = keysOf(list, Kind::groupSheet);
        // The key is type, person id, spouse id. Spouse ids are 100 + i and person ids i + 1, so
        // person 15 is paired with 114. Twelve sheets from 15 downwards end at person 4, whose
        // spouse is 103.
        QCOMPARE(sheets.size(), 12);
        // By lower-cased name: Pa (id 15) first.
        QCOMPARE(sheets.first(), QStringLiteral("family_group_sheet:15:114"));
        QCOMPARE(sheets.last(), QStringLiteral("family_group_sheet:4:103"));
    }

    // Anna and Bert each list the other as spouse, which could give two sheets for one marriage.
    // The pair must come out once, next to a second sheet for Carl, who has children but no
    // spouse.
    void aCoupleInTheBookGetsOneSheet()
    {
        const FamilyPerson anna = person(1, QStringLiteral("Anna"));
        const FamilyPerson bert = person(2, QStringLiteral("Bert"));
        Tree tree;
        tree.spouses[1] = {bert};
        tree.spouses[2] = {anna};
        // The children are entered under Carl alone, so his sheet has no spouse: its key ends in
        // 0, its title uses "Family", and its description counts the children.
        tree.children[3] = {person(4, QStringLiteral("Dora")), person(5, QStringLiteral("Emil"))};
        // Bert is passed before Anna, yet the couple's title must start with Anna, because
        // proposals are sorted by name.
        const QList<Suggestion> list = suggestions(bookOf({bert, anna, person(3, QStringLiteral("Carl"))}),
                                                   tree.reads(), everyFile);
        QList<Suggestion> sheets;
        for (const Suggestion &s : list)
            if (s.kind == Kind::groupSheet)
                sheets << s;
        QCOMPARE(sheets.size(), 2);
        QCOMPARE(sheets.at(0).title, QStringLiteral("Anna Lind & Bert Lind"));
        QCOMPARE(sheets.at(0).description, QStringLiteral("Summarize this family relationship."));
        QCOMPARE(sheets.at(1).key, QStringLiteral("family_group_sheet:3:0"));
        QCOMPARE(sheets.at(1).title, QStringLiteral("Carl Lind Family"));
        QCOMPARE(sheets.at(1).description, QStringLiteral("2 children connected in the tree."));
    }

    // A sheet the book already holds for a couple, made from either spouse, is not offered
    // again; a sheet of another couple still is.
    void aCoupleSheetHeldFromTheOtherSpouseIsNotOfferedAgain_data()
    {
        QTest::addColumn<qint64>("heldPerson");
        // A held spouse of 0 means that the page row names none; the test then leaves
        // relatedPersonId unset instead of storing 0.
        QTest::addColumn<qint64>("heldSpouse");
        QTest::addColumn<QStringList>("offered");
        QTest::newRow("held from the first") << qint64(1) << qint64(2) << QStringList{"family_group_sheet:3:0"};
        // The held page is 2 with 1, while the proposal would be 1 with 2. The comparison has to
        // ignore which spouse comes first, or the couple would be offered a second time.
        QTest::newRow("held from the other") << qint64(2) << qint64(1) << QStringList{"family_group_sheet:3:0"};
        // A sheet of Bert alone is a different page from the couple's sheet, so the couple 1:2 is
        // still offered.
        QTest::newRow("held without spouse")
            << qint64(2) << qint64(0) << QStringList{"family_group_sheet:1:2", "family_group_sheet:3:0"};
    }
    void aCoupleSheetHeldFromTheOtherSpouseIsNotOfferedAgain()
    {
        QFETCH(qint64, heldPerson);
        QFETCH(qint64, heldSpouse);
        QFETCH(QStringList, offered);
        const FamilyPerson anna = person(1, QStringLiteral("Anna"));
        const FamilyPerson bert = person(2, QStringLiteral("Bert"));
        Tree tree;
        tree.spouses[1] = {bert};
        tree.spouses[2] = {anna};
        tree.children[3] = {person(4, QStringLiteral("Dora"))};
        Inputs inputs = bookOf({bert, anna, person(3, QStringLiteral("Carl"))});
        VeyraBookPage held;
        held.id = 40;
        held.pageType = QString::fromLatin1(VeyraBookPage::kFamilyGroupSheet);
        held.personId = heldPerson;
        if (heldSpouse)
            held.relatedPersonId = heldSpouse;
        inputs.pages = {held};
        QCOMPARE(keysOf(suggestions(inputs, tree.reads(), everyFile), Kind::groupSheet), offered);
    }

    // A document page shows the document as the catalog names it, with its description as
    // the page text; no text of the page holds the document's path.
    void aDocumentPageTakesItsCatalogTitle()
    {
        // With no people in the book there are no profiles, sheets or charts, and the catalog
        // entry is the one source of a document page.
        Inputs inputs = bookOf({});
        const QString path = QStringLiteral("/home/anna/scans/ribe-1921.jpg");
        inputs.selectedDocumentKeys = {path};
        // The path is placed twice: as the item key, and in the fourth field, where the
        // collectible in rowsComeInProposalOrder has its "1921". That second copy must not reach
        // the page, whose subtitle is "Archive Document" instead.
        inputs.documents = {{QStringLiteral("document"),
                             path,
                             QStringLiteral("Marriage licence"),
                             path,
                             {},
                             QStringLiteral("Signed at Ribe.")}};
        const QList<Suggestion> list = suggestions(inputs, {}, everyFile);
        QList<Suggestion> chosen;
        for (const Suggestion &s : list)
            if (s.kind == Kind::document)
                chosen << s;
        QCOMPARE(chosen.size(), 1);
        QCOMPARE(chosen.first().title, QStringLiteral("Marriage licence"));
        const QList<VeyraBookPage> rows = pageRows(inputs.book, chosen, 0, iso_time::now(), {});
        QCOMPARE(rows.first().collageTitle, QStringLiteral("Marriage licence"));
        QCOMPARE(rows.first().collageSubtitle, QStringLiteral("Archive Document"));
        const OrderedJson content = *json::parseOrdered(rows.first().collagePhotoLayoutJson);
        QCOMPARE(content.at("body").get<QString>(), QStringLiteral("Signed at Ribe."));
        QCOMPARE(content.at("itemKey").get<QString>(), path); // the page's link to its document
        // These are the three texts taken from the row for the reader. The item key is left out on
        // purpose, since it has to stay the path for the page to find its document.
        for (const QString &shown :
             {rows.first().collageTitle, rows.first().collageSubtitle, content.at("body").get<QString>()})
            QVERIFY(!shown.contains(QLatin1String("/home/")));
    }

    // The chart goes to the first person by name who has parents. Anna has none, so Bert gets it,
    // and Carl gets no second one.
    void oneFanChartOrNone()
    {
        Tree tree;
        tree.parents[2] = {person(9, QStringLiteral("Old"))};
        tree.parents[3] = {person(9, QStringLiteral("Old"))};
        const QList<FamilyPerson> people{person(1, QStringLiteral("Anna")), person(2, QStringLiteral("Bert")),
                                         person(3, QStringLiteral("Carl"))};
        QCOMPARE(keysOf(suggestions(bookOf(people), tree.reads(), everyFile), Kind::fanChart),
                 QStringList{QStringLiteral("ancestry_fan_chart:2")});
        // Bert has a fan chart already: none at all, though Carl has parents too.
        Inputs withFan = bookOf(people);
        // This page gives the book a chart for the very person who would be proposed. The search
        // must end there instead of moving on to the next person with parents.
        VeyraBookPage fan;
        fan.pageType = QStringLiteral("ancestry_fan_chart");
        fan.personId = 2;
        withFan.pages << fan;
        QVERIFY(keysOf(suggestions(withFan, tree.reads(), everyFile), Kind::fanChart).isEmpty());
    }

    // In a People book the fan chart is still proposed but not recommended. The other proposals
    // are cleared away first, so that the list holds this one alone.
    void aPeopleBookDoesNotRecommendItsFanChart()
    {
        Tree tree;
        tree.parents[1] = {person(9, QStringLiteral("Old"))};
        Inputs inputs = bookOf({person(1, QStringLiteral("Anna"))}, VeyraBookScope::People);
        // A profile already held for Anna removes her profile proposal. She has no spouse and no
        // children here, so no group sheet is proposed either.
        VeyraBookPage profile;
        profile.pageType = QStringLiteral("person_profile");
        profile.personId = 1;
        VeyraBookPage back;
        back.pageType = QStringLiteral("cover_page"); // any cover suppresses the cover proposal
        inputs.pages = {profile, back};
        const QList<Suggestion> list = suggestions(inputs, tree.reads(), everyFile);
        QCOMPARE(list.size(), 1);
        QCOMPARE(list.first().kind, Kind::fanChart);
        QVERIFY(!list.first().recommended);
        QCOMPARE(initialSelection(list), QSet<QString>{list.first().key}); // the only one is ticked anyway
    }

    // The cover takes the first saved photo whose file exists, while the collage takes the first
    // eight without that test.
    void coverAndCollageFromTheSavedPhotos()
    {
        Inputs inputs = bookOf({});
        // The blanks around each path show that paths are trimmed before use.
        for (int i = 0; i < 10; ++i)
            inputs.savedPhotos << QStringLiteral(" /p/%1.jpg ").arg(i);
        // The match works on the trimmed text only. Tested with its blanks, " /p/0.jpg " would
        // count as existing and the cover would wrongly take photo 0.
        const FileExists notFirst = [](const QString &path) { return path != QLatin1String("/p/0.jpg"); };
        const QList<Suggestion> list = suggestions(inputs, {}, notFirst);
        QCOMPARE(list.size(), 2);
        QCOMPARE(list.first().photoPaths, QStringList{QStringLiteral("/p/1.jpg")}); // tested trimmed
        QCOMPARE(list.first().description,
                 QStringLiteral("Start the book with its title, subtitle, and a selected photo."));
        const Suggestion &collage = list.last();
        QCOMPARE(collage.photoPaths.size(), 8);
        // Photo 0 fails the file test and is still in the collage. Ten photos are saved; photos 0
        // to 7 fill the page.
        QCOMPARE(collage.photoPaths.first(), QStringLiteral("/p/0.jpg"));
        QCOMPARE(collage.description, QStringLiteral("8 saved photos from Step 2 will be used on this page."));
    }

    void rowsComeInProposalOrder()
    {
        Inputs inputs = bookOf({person(1, QStringLiteral("Anna"))});
        // Two saved photos are enough here for both a cover and a collage.
        inputs.savedPhotos = {QStringLiteral("/p/a.jpg"), QStringLiteral("/p/b.jpg")};
        // A material is proposed by its key in the selected list, and its texts come from the
        // catalog entry with the same key, so both have to be filled in.
        inputs.selectedStoryKeys = {QStringLiteral("7")};
        inputs.stories = {{QStringLiteral("story"),
                           QStringLiteral("7"),
                           QStringLiteral("The crossing"),
                           {},
                           {},
                           QStringLiteral("In 1921...")}};
        inputs.selectedCollectibleKeys = {QStringLiteral("coin:4")};
        inputs.collectibles = {{QStringLiteral("collectible"),
                                QStringLiteral("coin:4"),
                                QStringLiteral("Silver dollar"),
                                QStringLiteral("1921"),
                                QStringLiteral(" /c/coin.jpg "),
                                {}}};
        // Empty family readers are accepted even with a person in the book: Anna gets a profile
        // but no group sheet and no fan chart.
        const QList<Suggestion> list = suggestions(inputs, {}, everyFile);
        QStringList kinds;
        for (const Suggestion &s : list)
            kinds << s.pageType;
        QCOMPARE(kinds, (QStringList{"cover_page", "person_profile", "story_page", "keldmark_feature", "collage"}));
        // Chosen in reverse: the rows still follow the proposals.
        QList<Suggestion> chosen;
        // The profile is left out, so five proposals become four rows, and the indexes below are
        // cover 0, story 1, keepsake 2, collage 3.
        for (const Suggestion &s : list)
            if (s.kind != Kind::profile)
                chosen << s;
        const iso_time::Moment now = iso_time::now();
        // The 5 is the sort order of the first row; the rest count on from it, giving 5, 6, 7 and
        // 8.
        const QList<VeyraBookPage> rows = pageRows(inputs.book, chosen, 5, now, {});
        QCOMPARE(rows.size(), 4);
        QCOMPARE(rows.at(0).collageTitle, QStringLiteral("The Linds"));
        QCOMPARE(rows.at(0).collageSubtitle, QStringLiteral("1900-2000"));
        QCOMPARE(rows.at(0).heroPhotoPath, QStringLiteral("/p/a.jpg"));
        QCOMPARE(rows.at(0).collagePhotoLayoutJson, QString()); // empty text, not "{}"
        QCOMPARE(rows.at(1).collageSubtitle, QStringLiteral("Family Story"));
        // The whole text is compared, so the order of the keys and the compact form without blanks
        // are part of the stored format.
        QCOMPARE(
            rows.at(1).collagePhotoLayoutJson,
            QStringLiteral(
                R"({"itemType":"story","itemKey":"7","body":"In 1921...","designKey":"narrative","paperKey":"ivory"})"));
        // The catalog path had blanks around it; the row holds it trimmed.
        QCOMPARE(rows.at(2).heroPhotoPath, QStringLiteral("/c/coin.jpg"));
        QVERIFY(rows.at(2).collagePhotoLayoutJson.contains(QStringLiteral("\"designKey\":\"feature\"")));
        QCOMPARE(rows.at(3).collagePhotoPathsJson, QStringLiteral(R"(["/p/a.jpg","/p/b.jpg"])"));
        QCOMPARE(rows.at(3).collageLayoutKey, QStringLiteral("balanced_grid"));
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(rows.at(i).sortOrder, qint64(5 + i));
            QCOMPARE(rows.at(i).createdAt, now);
            QCOMPARE(rows.at(i).generationCount, 3);
        }
        // The existing story page suppresses its proposal.
        inputs.pages << rows.at(1);
        // The row just built carries its item type and key in the layout JSON. As pageKeys shows,
        // such a page is identified as story_page:story:7, so the link survives without a column
        // of its own.
        QVERIFY(keysOf(suggestions(inputs, {}, everyFile), Kind::story).isEmpty());
    }

    void pageKeys_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("layout");
        QTest::addColumn<QString>("key");
        // The page has person 4 and no related person; the missing spouse is written as 0.
        QTest::newRow("group sheet without spouse") << "family_group_sheet"
                                                    << ""
                                                    << "family_group_sheet:4:0";
        QTest::newRow("story with its item") << "story_page"
                                             << R"({"itemType":"story","itemKey":"7"})"
                                             << "story_page:story:7";
        // Without a usable item key the page falls back to its own row id, 9, so two such pages do
        // not share a key.
        QTest::newRow("story without a key") << "story_page"
                                             << R"({"itemType":"story","itemKey":""})"
                                             << "story_page:9";
        QTest::newRow("story of bad JSON") << "story_page"
                                           << "{oops"
                                           << "story_page:9";
        QTest::newRow("collage") << "collage"
                                 << "{}"
                                 << "collage:9";
    }
    void pageKeys()
    {
        QFETCH(QString, type);
        QFETCH(QString, layout);
        QFETCH(QString, key);
        VeyraBookPage page;
        // Every row of the table gets the same row id and person id, so the number in the expected
        // key tells which of them was used.
        page.id = 9;
        page.pageType = type;
        page.personId = 4;
        page.collagePhotoLayoutJson = layout;
        QCOMPARE(pageKey(page), key);
    }

    void texts()
    {
        // Zero takes the plural; only exactly one is singular.
        QCOMPARE(addButtonText(0), QStringLiteral("Add 0 Pages"));
        QCOMPARE(addButtonText(1), QStringLiteral("Add 1 Page"));
        QCOMPARE(buildingMessage(1), QStringLiteral("Building 1 page..."));
        QCOMPARE(addedMessage(2),
                 QStringLiteral("2 suggested pages added. You can edit, reorder, or delete any of them."));
        // The two lists are joined in order, the blank entry is dropped, and "a" from the second
        // list is not added again.
        QCOMPARE(savedPhotoSet({QStringLiteral("a"), QStringLiteral(" ")}, {QStringLiteral("b"), QStringLiteral("a")}),
                 (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    }
};

QTEST_GUILESS_MAIN(TestBookStarter)
#include "tst_book_starter.moc"
