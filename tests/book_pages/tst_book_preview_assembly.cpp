/*
 * Feeds lists of pages to the book preview assembly and checks which entries come out, what data
 * each one carries and where the reader opens. The tests that need a family build a small tree in
 * the database, let pagesOf turn short tokens into pages, and pass those through
 * book_preview::read; the collage test calls book_preview::assemble directly, with no family data.
 * Page ids follow the position in the token list, so a dropped page shows up as a gap in the ids.
 * TestHome is constructed before Tree in each of these tests, because Tree writes through
 * DatabaseHelper::instance() as soon as it exists.
 */
#include "book_pages/book_preview_assembly.h"
#include "core/json.h"
#include "database/database_helper.h"
#include "database/family_tree_store.h"
#include "database/recording_executor.h"
#include "models/veyra_book_page_content.h"
#include "support/test_home.h"

#include <QTest>

namespace {

// Has to stay above the ids that the six inserts in Tree hand out. Tree::id also returns it for a
// name it does not know, which is how the token "gone" works.
constexpr qint64 kGone = 990000; // a person id no longer in the tree

// Ada and Cai with their children Bo (both) and Eli (Ada with another partner); Ada's parents
// Frans (Father) and Mette (Mother).
struct Tree {
    // Initialized before the constructor body runs, which already inserts through it.
    FamilyTreeStore store = DatabaseHelper::instance().familyTree();
    // First name to the id returned by the insert. A repeated first name would replace the earlier
    // id.
    QHash<QString, qint64> ids;

    Tree()
    {
        // The persons go in before the links, since parent() and addFamilySpouse() look their ids
        // up here and would get kGone for someone not yet inserted.
        for (const char *name : {"Ada", "Cai", "Bo", "Eli", "Frans", "Mette"}) {
            FamilyPerson person;
            person.firstName = QString::fromLatin1(name);
            person.lastName = QStringLiteral("Holm");
            ids.insert(person.firstName, store.insertFamilyPerson(person));
        }
        parent("Bo", "Ada", "Mother");
        parent("Bo", "Cai", "Father");
        parent("Eli", "Ada", "Mother");
        parent("Ada", "Frans", "Father");
        parent("Ada", "Mette", "Mother");
        // Eli has no father in the tree and Cai has no parents. The sheet tests rely on both: Eli
        // tells Ada's children from the couple's, and Cai gives a spouse without parents.
        store.addFamilySpouse(id("Ada"), id("Cai"));
    }
    qint64 id(const char *name) const { return ids.value(QString::fromLatin1(name), kGone); }
    void parent(const char *child, const char *parent, const char *role)
    {
        store.addFamilyParentChild(id(child), id(parent), QString::fromLatin1(role));
    }
};

// A page from a token: "cover", "story", "design", "collage", "fan:<person>", "sheet:<person>"
// or "sheet:<person>+<spouse>", "profile:<person>", "profile:" (no person). "gone" names a
// person no longer in the tree. Ids are positions + 1.
QList<VeyraBookPage> pagesOf(const Tree &tree, const QStringList &tokens)
{
    QList<VeyraBookPage> pages;
    for (qsizetype k = 0; k < tokens.size(); ++k) {
        const QString token = tokens.at(k);
        const QString kind = token.section(QLatin1Char(':'), 0, 0);
        // Text after the first colon: "Ada+Cai" for "sheet:Ada+Cai", and empty both for "cover"
        // and for "profile:".
        const QString who = token.section(QLatin1Char(':'), 1);
        // A new token kind needs an entry here, because a kind that is not found yields a null
        // pointer and so a page with an empty type.
        static const QHash<QString, const char *> types{{QStringLiteral("cover"), VeyraBookPage::kCoverPage},
                                                        {QStringLiteral("story"), VeyraBookPage::kStoryPage},
                                                        {QStringLiteral("design"), VeyraBookPage::kDesignPage},
                                                        {QStringLiteral("collage"), VeyraBookPage::kCollage},
                                                        {QStringLiteral("fan"), VeyraBookPage::kAncestryFanChart},
                                                        {QStringLiteral("sheet"), VeyraBookPage::kFamilyGroupSheet},
                                                        {QStringLiteral("profile"), VeyraBookPage::kPersonProfile}};
        VeyraBookPage page = veyra_book_content::newPage(1, QString::fromLatin1(types.value(kind)), k, iso_time::now());
        // The assembly keeps this id on the entry, so the tests can recognise a page after others
        // before it were dropped.
        page.id = k + 1;
        const QString first = who.section(QLatin1Char('+'), 0, 0);
        const QString second = who.section(QLatin1Char('+'), 1);
        // "profile:" leaves personId unset while "profile:gone" sets it to kGone, two cases the
        // assembly is tested on separately. The temporary byte array lives until the call to id()
        // has returned.
        if (!first.isEmpty())
            page.personId = tree.id(first.toLatin1().constData());
        if (!second.isEmpty())
            page.relatedPersonId = tree.id(second.toLatin1().constData());
        pages.append(page);
    }
    return pages;
}

// Dereferences the id without a check, so it is meant for pages from pagesOf, which sets one on
// each page.
QList<qint64> entryIds(const QList<BookPreviewPageData> &entries)
{
    QList<qint64> ids;
    for (const BookPreviewPageData &entry : entries)
        ids.append(*entry.page.id);
    return ids;
}

QStringList names(const QList<FamilyPerson> &people)
{
    QStringList result;
    for (const FamilyPerson &person : people)
        result.append(person.firstName);
    return result;
}

} // namespace

class TestBookPreviewAssembly : public QObject {
    Q_OBJECT
private slots:
    // Which pages reach the reader (ids are positions + 1).
    void leftOut_data()
    {
        QTest::addColumn<QStringList>("pages");
        QTest::addColumn<QList<qint64>>("entries");
        QTest::newRow("pages drawn alone always stay")
            << QStringList{"cover", "story", "design", "collage"} << QList<qint64>{1, 2, 3, 4};
        QTest::newRow("profiles of deleted persons only: nothing")
            << QStringList{"profile:gone", "profile:gone"} << QList<qint64>{};
        // The cover is the fourth token and comes out alone with id 4: the three pages before it
        // are dropped and the ids are not renumbered.
        QTest::newRow("a person page without person is left out")
            << QStringList{"profile:", "fan:", "sheet:", "cover"} << QList<qint64>{4};
        // With the same missing person the fan chart (id 1) stays and the sheet (id 2) goes, so
        // the rule depends on the page type and not just on the person.
        QTest::newRow("a fan chart of a deleted person stays")
            << QStringList{"fan:gone", "sheet:gone", "profile:Ada"} << QList<qint64>{1, 3};
    }
    void leftOut()
    {
        QFETCH(QStringList, pages);
        QFETCH(QList<qint64>, entries);
        TestHome home;
        Tree tree;
        const QList<BookPreviewPageData> built = book_preview::read(DatabaseHelper::instance(), pagesOf(tree, pages));
        QCOMPARE(entryIds(built), entries);
        // The ancestors of such a chart are a list that is set but empty, which differs from the
        // unset member that other page types carry.
        for (const BookPreviewPageData &entry : built)
            if (entry.page.pageType == QLatin1String(VeyraBookPage::kAncestryFanChart) && entry.page.personId == kGone)
                QVERIFY(entry.fanAncestors && entry.fanAncestors->isEmpty());
    }

    // The whole book's family data comes from two reads (relations, then persons), however
    // many person pages it has.
    void oneTreeRead()
    {
        TestHome home;
        Tree tree;
        QStringList tokens;
        // Six rounds of three tokens make the 18 entries expected below; index 0 is a fan chart, 1
        // a sheet and 2 a profile.
        for (int k = 0; k < 6; ++k)
            tokens << QStringLiteral("fan:Ada") << QStringLiteral("sheet:Ada+Cai") << QStringLiteral("profile:Bo");
        // Wrapped around the database only after the tree is filled, so the log holds the
        // statements of the read and none of the inserts.
        RecordingExecutor db(DatabaseHelper::instance());
        const QList<BookPreviewPageData> built = book_preview::read(db, pagesOf(tree, tokens));
        QCOMPARE(built.size(), 18);
        QCOMPARE(db.log().statements.size(), 2);
        const BookPreviewPageData &fan = built.at(0);
        // Ada has two parents in the tree, so a third entry is Ada herself. Mette has list index 2
        // but position 1, so position must not be taken for the list index.
        QCOMPARE(fan.fanAncestors->size(), 3);
        QCOMPARE(fan.fanAncestors->at(2).person.firstName, QStringLiteral("Mette"));
        QCOMPARE(fan.fanAncestors->at(2).position, 1);
        QCOMPARE(built.at(2).person->firstName, QStringLiteral("Bo"));
        QVERIFY(!built.at(2).familyGroupSheet && !built.at(2).fanAncestors && !built.at(2).collagePhotoPaths);
    }

    // A sheet with a spouse shows only that couple's children; without one, all of them.
    void sheetChildren_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QStringList>("children");
        QTest::addColumn<QStringList>("spouseParents");
        QTest::newRow("with spouse") << "sheet:Ada+Cai" << QStringList{"Bo"} << QStringList{};
        QTest::newRow("without spouse") << "sheet:Ada" << QStringList{"Bo", "Eli"} << QStringList{};
        // Bo and Ada are not linked as spouses and share no child, so the children are empty, yet
        // the sheet still lists the parents of whoever stands in the spouse's place.
        QTest::newRow("spouse's side") << "sheet:Bo+Ada" << QStringList{} << QStringList{"Frans", "Mette"};
    }
    void sheetChildren()
    {
        QFETCH(QString, page);
        QFETCH(QStringList, children);
        QFETCH(QStringList, spouseParents);
        TestHome home;
        Tree tree;
        const QList<BookPreviewPageData> built = book_preview::read(DatabaseHelper::instance(), pagesOf(tree, {page}));
        // Checked before first() is called, which must not be used on an empty list.
        QCOMPARE(built.size(), 1);
        QCOMPARE(names(built.first().familyGroupSheet->children), children);
        QCOMPARE(names(built.first().familyGroupSheet->spouseParents), spouseParents);
    }

    // A collage keeps the listed photos whose files exist, in order.
    void collagePhotos()
    {
        TestHome home;
        const QString a = home.writeFile(QStringLiteral("a.jpg"), "a");
        const QString b = home.writeFile(QStringLiteral("b.jpg"), "b");
        VeyraBookPage page = veyra_book_content::newPage(1, QString::fromLatin1(VeyraBookPage::kCollage), 0,
                                                         iso_time::now());
        // Listed as b, missing file, a: the result {b, a} shows that the order is that of the
        // list, not of the file names, and that a gap does not end it.
        page.collagePhotoPathsJson = json::compactList({b, home.path(QStringLiteral("gone.jpg")), a});
        QCOMPARE(*book_preview::assemble({page}, {}).first().collagePhotoPaths, (QStringList{b, a}));
        page.collagePhotoPathsJson = QStringLiteral("not a list");
        // An unreadable list still gives a set, empty value, so the page can be handled like any
        // collage without photos.
        QVERIFY(book_preview::assemble({page}, {}).first().collagePhotoPaths->isEmpty());
    }

    // Where the reader opens: by page id among the entries built, else the index, clamped.
    void startIndex_data()
    {
        QTest::addColumn<int>("pageCount");
        QTest::addColumn<int>("leftOut");   // position of a page left out, or -1
        QTest::addColumn<qint64>("pageId"); // 0 for none
        QTest::addColumn<int>("startIndex");
        QTest::addColumn<int>("opensAt");
        QTest::newRow("index 50 of 12 opens at the last") << 12 << -1 << qint64(0) << 50 << 11;
        QTest::newRow("a negative index opens at the first") << 12 << -1 << qint64(0) << -3 << 0;
        // Position 1 (id 2) is left out, so the page with id 6 moves from position 5 to entry 4.
        QTest::newRow("sixth page after a left-out second") << 12 << 1 << qint64(6) << 0 << 4;
        // Id 2 is the page left out. Index 7 would be valid among the 11 entries but is not used:
        // once a page id is given, the index no longer counts.
        QTest::newRow("a page without entry opens at the first") << 12 << 1 << qint64(2) << 7 << 0;
    }
    void startIndex()
    {
        QFETCH(int, pageCount);
        QFETCH(int, leftOut);
        QFETCH(qint64, pageId);
        QFETCH(int, startIndex);
        QFETCH(int, opensAt);
        TestHome home;
        Tree tree;
        QStringList tokens;
        // A leftOut of -1 matches no k, so nothing is dropped. Story pages need no person and
        // always give an entry.
        for (int k = 0; k < pageCount; ++k)
            tokens << (k == leftOut ? QStringLiteral("profile:gone") : QStringLiteral("story"));
        const QList<BookPreviewPageData> built = book_preview::read(DatabaseHelper::instance(), pagesOf(tree, tokens));
        // Ids start at 1, so 0 is free to mean that no page id is passed.
        QCOMPARE(book_preview::startIndex(built, pageId ? std::optional<qint64>(pageId) : std::nullopt, startIndex),
                 opensAt);
    }
};

QTEST_GUILESS_MAIN(TestBookPreviewAssembly)
#include "tst_book_preview_assembly.moc"
