/*
 * Checks the free functions that turn a flat list of book pages into the rows of a page list:
 * finding cover roles, moving pages and chapters by drag, hiding collapsed chapters, building row
 * texts and mapping drops back to book positions. Most books are written as short tokens such as
 * "ch:X", which pages() turns into pages with ids counted from 1, and tokens() turns a result back
 * into the same words for comparison. Positions are indexes into the whole book, while collapsed
 * chapters are named by the page id of their cover, and many cases turn on that difference.
 */
#include "book_page_fixtures.h"
#include "books/book_page_list_rules.h"
#include "core/json.h"

#include <QTest>

using namespace book_page_list;
using book_page_fixtures::pages;
using book_page_fixtures::tokens;

namespace {

// One letter per page: B book cover, C chapter cover, K back cover, P other page.
QString roleLetters(const QList<PageRole> &pageRoles)
{
    // Building one string lets a failed comparison show the role sequence of the whole book at
    // once.
    QString letters;
    for (PageRole role : pageRoles) {
        // There is no default branch, so a role without a case here would add no letter and shift
        // the later ones. rolesOfCovers reads the expected letters by page position, so a new role
        // needs its own letter.
        switch (role) {
        case PageRole::BookCover:
            letters += QLatin1Char('B');
            break;
        case PageRole::ChapterCover:
            letters += QLatin1Char('C');
            break;
        case PageRole::BackCover:
            letters += QLatin1Char('K');
            break;
        case PageRole::Page:
            letters += QLatin1Char('P');
            break;
        }
    }
    return letters;
}

// Sets just the id and the two names, which is what the row titles need: a page's personId is
// matched against id, and the title shows first and last name joined by a space.
FamilyPerson person(qint64 id, const QString &first, const QString &last)
{
    FamilyPerson p;
    p.id = id;
    p.firstName = first;
    p.lastName = last;
    return p;
}

// Builds a collage page whose photo count is carried by the length of a JSON list of made-up
// paths: photos = 2 stores /photos/0.jpg and /photos/1.jpg. The rows under test show just that
// number.
VeyraBookPage collage(const QString &title, int photos)
{
    VeyraBookPage page = book_page_fixtures::page(1, 0, QStringLiteral("collage"), title);
    QStringList paths;
    for (int k = 0; k < photos; ++k)
        paths.append(QStringLiteral("/photos/%1.jpg").arg(k));
    page.collagePhotoPathsJson = QString::fromStdString(OrderedJson(paths).dump());
    return page;
}

// Builds a page of a given type. Leaving out personId keeps the optional empty, which differs from
// an id that matches nobody: the "kinds" book has both, and both must read as an unassigned
// person.
VeyraBookPage typed(const QString &type, const QString &title = {}, std::optional<qint64> personId = {})
{
    VeyraBookPage page = book_page_fixtures::page(1, 0, type, title);
    page.personId = personId;
    return page;
}

// The books of the row text table.
QList<VeyraBookPage> rowFixture(const QString &name)
{
    // A name without a branch below returns an empty book, for which no position in the test
    // tables is valid, so a new fixture name needs a branch here.
    QList<VeyraBookPage> book;
    if (name == QLatin1String("summer")) {
        // The second title carries on the run opened by "Chapter: Summer". The last one has stray
        // spaces around its prefix and must still be recognised as a chapter start, which shows as
        // its collage count going back to 1.
        book = {book_page_fixtures::pageFromToken(QStringLiteral("book"), 0),
                collage(QStringLiteral("Chapter: Summer"), 4), collage(QStringLiteral("Summer \u2014 2"), 4),
                collage(QStringLiteral("  Chapter:   Winter "), 1)};
    } else if (name == QLatin1String("untitled chapter")) {
        // The token has nothing but a space after the colon, giving a chapter cover with a blank
        // title. The collage titled "Chapter: Lake" behind it must not lend its name to the
        // chapter.
        VeyraBookPage cover = book_page_fixtures::pageFromToken(QStringLiteral("ch: "), 0);
        book = {cover, collage(QStringLiteral("Chapter: Lake"), 2), collage(QStringLiteral("Lake \u2014 2"), 0)};
    } else if (name == QLatin1String("named chapter")) {
        // The back cover stands in the middle to end the chapter: the collage after it belongs to
        // no chapter, and the cover counts one page, not two or three.
        book = {book_page_fixtures::pageFromToken(QStringLiteral("ch:Trips"), 0),
                collage(QStringLiteral("Chapter: Summer"), 3),
                book_page_fixtures::pageFromToken(QStringLiteral("back"), 2), collage(QStringLiteral("Loose"), 2)};
    } else if (name == QLatin1String("kinds")) {
        // The generation count appears in the detail text of a fan chart, so it is set to a value
        // the expected text can repeat.
        VeyraBookPage fan = typed(QStringLiteral("ancestry_fan_chart"), {}, 1);
        fan.generationCount = 5;
        VeyraBookPage back = book_page_fixtures::pageFromToken(QStringLiteral("back"), 0);
        // Clearing the title makes sure the row falls back to "Untitled", whatever title the token
        // gave the page.
        back.collageTitle.clear();
        VeyraBookPage bookCover = book_page_fixtures::pageFromToken(QStringLiteral("book"), 0);
        // The padding must be gone from the row title, which is expected as "Our Family".
        bookCover.collageTitle = QStringLiteral("  Our Family ");
        VeyraBookPage brokenCollage = collage(QString(), 0);
        // Replaces the valid list written by collage() with text that is not JSON. The row must
        // then report 0 photos.
        brokenCollage.collagePhotoPathsJson = QStringLiteral("[oops");
        // rowTexts_data addresses these pages by position, 0 for the book cover to 12 for the back
        // cover, so a page inserted in the middle means renumbering its rows.
        book = {bookCover,
                typed(QStringLiteral("person_profile"), {}, 1),
                typed(QStringLiteral("person_profile"), {}, 99),
                typed(QStringLiteral("person_profile")),
                typed(QStringLiteral("family_group_sheet"), {}, 2),
                fan,
                typed(QStringLiteral("design_page"), QStringLiteral("  ")),
                typed(QStringLiteral("story_page"), QStringLiteral("The Voyage")),
                typed(QStringLiteral("document_page")),
                typed(QStringLiteral("keldmark_feature"), QStringLiteral("Pocket Watch")),
                typed(QStringLiteral("timeline"), {}, 2),
                brokenCollage,
                back};
    } else if (name == QLatin1String("chapters")) {
        // Mixes covers with a stored role (ch:) and one without (cv:), and ends in a chapter that
        // has no pages. The ids run from 1 to 7, so the cover of One at position 1 has id 2, which
        // rowControls relies on.
        book = pages({"book", "ch:One", "a", "cv:Two", "b", "c", "ch:Three"});
    }
    return book;
}

} // namespace

// QtTest runs a slot once for each row added by the slot of the same name ending in _data. The
// class has no fields and the tests build their own books, so they don't depend on the order they
// run in.
class TestBookPageListRules : public QObject {
    Q_OBJECT

private slots:
    void rolesOfCovers_data()
    {
        // Both strings need one character per page, because the test reads them with at(p) for
        // every position of the book.
        QTest::addColumn<QStringList>("book");
        QTest::addColumn<QString>("roles");
        QTest::addColumn<QString>("inside"); // i: inside a chapter
        QTest::newRow("roles given") << QStringList{"book", "ch:X", "x", "back"} << "BCPK"
                                     << "--i-";
        // Without stored roles, place decides. cv:A is the first cover and becomes the book cover,
        // so p after it is in no chapter; cv:B and cv:C become chapters, and q is inside the first
        // of them. The last cover is not taken for a back cover.
        QTest::newRow("roleless covers: the first is the book cover, the rest chapters, none a back cover")
            << QStringList{"cv:A", "p", "cv:B", "q", "cv:C"} << "BPCPC"
            << "---i-";
        QTest::newRow("two back covers") << QStringList{"book", "a", "back", "back2"} << "BPKK"
                                         << "----";
        // The back cover already counts as an earlier cover, so cv:A can't become the book cover
        // although it is the first one without a role.
        QTest::newRow("a roleless cover after a back cover is a chapter") << QStringList{"back", "cv:A", "a"} << "KCP"
                                                                          << "--i";
        // A stored role outranks place: cv:A is the book cover by being first, and the later page
        // is one by its role, so a book can have two.
        QTest::newRow("a book role stays a book cover anywhere") << QStringList{"cv:A", "a", "book", "b"} << "BPBP"
                                                                 << "----";
        QTest::newRow("pages before any cover") << QStringList{"a", "ch:X", "x"} << "PCP"
                                                << "--i";
        QTest::newRow("no covers") << QStringList{"a", "b"} << "PP"
                                   << "--";
    }
    void rolesOfCovers()
    {
        QFETCH(QStringList, book);
        QFETCH(QString, roles);
        QFETCH(QString, inside);
        const QList<VeyraBookPage> list = pages(book);
        // The local string named roles hides the function of that name, hence the qualified call.
        // QCOMPARE leaves the test on a mismatch, so the loop below starts only when the letters
        // agree.
        QCOMPARE(roleLetters(book_page_list::roles(list)), roles);
        // The single tests agree with the whole pass.
        for (qsizetype p = 0; p < list.size(); ++p) {
            QCOMPARE(isChapterCover(list, p), roles.at(p) == QLatin1Char('C'));
            QCOMPARE(isBookCover(list, p), roles.at(p) == QLatin1Char('B'));
            // These two take a single page instead of the list, as a back cover is known by its
            // own role and not by the covers before it. They are checked as a pair, so nothing is
            // said here about isBackCover alone on a page that is no cover.
            QCOMPARE(isCoverPage(list.at(p)) && isBackCover(list.at(p)), roles.at(p) == QLatin1Char('K'));
            QCOMPARE(isInsideChapter(list, p), inside.at(p) == QLatin1Char('i'));
        }
    }

    // Layout text that yields no role must leave a cover to the rule by place, not make it a plain
    // page or an error.
    void undecodableRoleIsNoRole_data()
    {
        QTest::addColumn<QString>("layoutJson");
        QTest::newRow("empty text") << "";
        QTest::newRow("empty object") << "{}";
        QTest::newRow("broken") << "{\"veyraCoverRole\":";
        // Valid JSON that even contains the word "back", but not as the value of a role key. Were
        // it read as a role, the letters would be KK instead of BC.
        QTest::newRow("array") << "[\"back\"]";
    }
    void undecodableRoleIsNoRole()
    {
        QFETCH(QString, layoutJson);
        QList<VeyraBookPage> list = pages({"cv:A", "cv:B"});
        // Both covers get the text, so the result BC can come only from their order: first the
        // book cover, then a chapter.
        list[0].collagePhotoLayoutJson = layoutJson;
        list[1].collagePhotoLayoutJson = layoutJson;
        QCOMPARE(roleLetters(roles(list)), QStringLiteral("BC"));
    }

    void reorderByDrag_data()
    {
        // "to" is a gap in the list as it stands before the move, from 0 above the first page to
        // the page count below the last. Gaps from and from + 1 therefore both mean the page's own
        // place.
        QTest::addColumn<QStringList>("book");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<QStringList>("expected"); // empty: nothing changes

        const QStringList framed{"book", "a", "b", "back"};
        QTest::newRow("onto its own place") << framed << 1 << 1 << QStringList{};
        QTest::newRow("just below its own place") << framed << 1 << 2 << QStringList{};
        // Gap 0 is moved to gap 1, since nothing may stand above a book cover that opens the book.
        QTest::newRow("B above the book cover lands after it")
            << framed << 2 << 0 << QStringList{"book", "b", "a", "back"};
        // Gap 4 is moved to gap 3, above the back cover. Once a is taken out of position 1, that
        // gap is index 2, between b and the back cover.
        QTest::newRow("A below the back cover lands before it")
            << framed << 1 << 4 << QStringList{"book", "b", "a", "back"};
        QTest::newRow("the book cover does not move") << framed << 0 << 3 << QStringList{};
        QTest::newRow("the back cover does not move") << framed << 3 << 1 << QStringList{};
        // With four pages the valid positions are 0 to 3, so 4 is the first one outside.
        QTest::newRow("from outside the pages") << framed << 4 << 0 << QStringList{};
        QTest::newRow("from before the pages") << framed << -1 << 0 << QStringList{};

        const QStringList chapters{"ch:X", "x1", "x2", "ch:Y", "y1", "ch:Z", "z1"};
        // Dragging a chapter cover takes its pages along, so the moving block here is positions 0
        // to 2, and a gap within it or right below it changes nothing.
        QTest::newRow("a chapter onto a place inside itself") << chapters << 0 << 2 << QStringList{};
        QTest::newRow("a chapter just below itself") << chapters << 0 << 3 << QStringList{};
        // A chapter may not split another. Gap 2 lies between x1 and x2, so the block moves down
        // to gap 3, the end of chapter X, and lands before Y.
        QTest::newRow("chapter Z between x1 and x2 lands after chapter X")
            << chapters << 5 << 2 << QStringList{"ch:X", "x1", "x2", "ch:Z", "z1", "ch:Y", "y1"};
        // Gap 1 is inside X and is pushed down to gap 3, which is where Y already starts, so the
        // result is no change.
        QTest::newRow("chapter Y right after cover X lands back in place") << chapters << 3 << 1 << QStringList{};
        QTest::newRow("chapter X to the end")
            << chapters << 0 << 7 << QStringList{"ch:Y", "y1", "ch:Z", "z1", "ch:X", "x1", "x2"};
        // Single pages, unlike chapters, may land inside a chapter. Y stays behind as a cover
        // without pages.
        QTest::newRow("a page dropped inside a chapter joins it")
            << chapters << 4 << 1 << QStringList{"ch:X", "y1", "x1", "x2", "ch:Y", "ch:Z", "z1"};
        QTest::newRow("a page dropped before the first chapter belongs to none")
            << chapters << 6 << 0 << QStringList{"z1", "ch:X", "x1", "x2", "ch:Y", "y1", "ch:Z"};

        const QStringList framedChapters{"book", "ch:X", "x1", "x2", "ch:Y", "y1", "back"};
        // The block of X, positions 1 to 3, has to stop at gap 6 because gap 7 is below the back
        // cover.
        QTest::newRow("cover X to the end lands before the back cover")
            << framedChapters << 1 << 7 << QStringList{"book", "ch:Y", "y1", "ch:X", "x1", "x2", "back"};
        QTest::newRow("chapter Y above the book cover lands after it")
            << framedChapters << 4 << 0 << QStringList{"book", "ch:Y", "y1", "ch:X", "x1", "x2", "back"};
        QTest::newRow("a drop far past the end is clamped")
            << QStringList{"a", "b", "c"} << 0 << 99 << QStringList{"b", "c", "a"};

        const QStringList roleless{"cv:A", "p", "cv:B", "q"};
        QTest::newRow("roleless: the first cover is the book cover") << roleless << 0 << 4 << QStringList{};
        // Gap 0 becomes gap 1, below the first cover. The block cv:B, q then stands before p, so
        // p, which was in no chapter, now follows q in the chapter of cv:B.
        QTest::newRow("roleless: a later cover moves as a chapter and stays after the book cover")
            << roleless << 2 << 0 << QStringList{"cv:A", "cv:B", "q", "p"};
        // A cover without a role in last place is a chapter and not a back cover, so p may be
        // dropped below it.
        QTest::newRow("roleless: no cover is held last")
            << QStringList{"cv:A", "p", "cv:Z"} << 1 << 3 << QStringList{"cv:A", "cv:Z", "p"};

        const QStringList twoBacks{"book", "a", "back", "back2"};
        QTest::newRow("two back covers: the first does not move either") << twoBacks << 2 << 1 << QStringList{};
        // Gap 4 is held back to gap 3, above back2 but below the first back cover, which is no
        // limit for other pages.
        QTest::newRow("two back covers: only the last page is held last")
            << twoBacks << 1 << 4 << QStringList{"book", "back", "a", "back2"};
    }
    void reorderByDrag()
    {
        QFETCH(QStringList, book);
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(QStringList, expected);
        const QList<VeyraBookPage> before = pages(book);
        const std::optional<QList<VeyraBookPage>> after = reorderedByDrag(before, from, to);
        // An empty expected list stands for "no move", which reorderedByDrag reports as an empty
        // optional and not as an unchanged list.
        if (expected.isEmpty()) {
            // The condition inside the message keeps an empty optional from being dereferenced.
            // When a move did happen, the message shows the resulting order.
            QVERIFY2(!after, qPrintable(after ? tokens(*after, book).join(u' ') : QString()));
            return;
        }
        QVERIFY(after);
        // tokens() needs the original token list to name the moved pages, so the comparison
        // follows the pages themselves and not their new places.
        QCOMPARE(tokens(*after, book), expected);
    }

    void collapsedChaptersHideTheirPages_data()
    {
        // The two columns count differently: ids start at 1 and positions at 0, so collapsing id 2
        // hides positions 2 and 3, the pages of the cover at position 1.
        QTest::addColumn<QList<qint64>>("collapsed"); // cover page ids
        QTest::addColumn<QList<qsizetype>>("shown");
        // book(1) X(2) x1(3) x2(4) Y(5) y1(6) back(7)
        QTest::newRow("nothing collapsed") << QList<qint64>{} << QList<qsizetype>{0, 1, 2, 3, 4, 5, 6};
        QTest::newRow("X collapsed: the next cover still shows") << QList<qint64>{2} << QList<qsizetype>{0, 1, 4, 5, 6};
        QTest::newRow("Y collapsed: the back cover still shows")
            << QList<qint64>{5} << QList<qsizetype>{0, 1, 2, 3, 4, 6};
        QTest::newRow("both") << QList<qint64>{2, 5} << QList<qsizetype>{0, 1, 4, 6};
        // Ids 1, 3 and 7 are the book cover, a page inside X and the back cover.
        QTest::newRow("an id that is no chapter cover hides nothing")
            << QList<qint64>{1, 3, 7} << QList<qsizetype>{0, 1, 2, 3, 4, 5, 6};
    }
    void collapsedChaptersHideTheirPages()
    {
        QFETCH(QList<qint64>, collapsed);
        QFETCH(QList<qsizetype>, shown);
        const QList<VeyraBookPage> book = pages({"book", "ch:X", "x1", "x2", "ch:Y", "y1", "back"});
        const QSet<qint64> set(collapsed.cbegin(), collapsed.cend());
        QCOMPARE(visiblePageIndices(book, set), shown);
        QList<qsizetype> rowPositions;
        // Hidden pages get no row, but a row keeps its position in the whole book. With X
        // collapsed the third row says 4, not 2.
        for (const Row &row : rows(book, {}, set))
            rowPositions.append(row.position);
        QCOMPARE(rowPositions, shown);
        // The heading counts the pages of the book, hidden ones included, so it stays at 7 for
        // each table row.
        QCOMPARE(heading(book.size()), QStringLiteral("7 Pages in This Book"));
    }

    // A collapsed chapter stays collapsed when pages before it are removed or it moves,
    // and no other chapter takes its mark.
    void collapsedChapterFollowsItsCover_data()
    {
        QTest::addColumn<QStringList>("after"); // the book after the change, as tokens of the first book
        QTest::addColumn<QList<qsizetype>>("shown");
        // First book: book(1) ch:X(2) x1(3) x2(4) ch:Y(5) y1(6) back(7); X is collapsed.
        QTest::newRow("the book cover removed")
            << QStringList{"ch:X", "x1", "x2", "ch:Y", "y1", "back"} << QList<qsizetype>{0, 3, 4, 5};
        QTest::newRow("x1 removed") << QStringList{"book", "ch:X", "x2", "ch:Y", "y1", "back"}
                                    << QList<qsizetype>{0, 1, 3, 4, 5};
        QTest::newRow("X moved after Y") << QStringList{"book", "ch:Y", "y1", "ch:X", "x1", "x2", "back"}
                                         << QList<qsizetype>{0, 1, 2, 3, 6};
        // "new" is not a token of the first book, which sends it down the branch that builds a
        // fresh page.
        QTest::newRow("a page added in front") << QStringList{"book", "new", "ch:X", "x1", "x2", "ch:Y", "y1", "back"}
                                               << QList<qsizetype>{0, 1, 2, 5, 6, 7};
    }
    void collapsedChapterFollowsItsCover()
    {
        QFETCH(QStringList, after);
        QFETCH(QList<qsizetype>, shown);
        const QStringList first{"book", "ch:X", "x1", "x2", "ch:Y", "y1", "back"};
        const QList<VeyraBookPage> firstPages = pages(first);
        QList<VeyraBookPage> changed;
        for (const QString &token : after) {
            // Tokens are looked up in the first book so that its pages keep their ids. Building
            // the changed book with pages() would number it afresh, and id 2 could then fall on
            // another page.
            const qsizetype at = first.indexOf(token);
            // Id 50 is outside the 1 to 7 of the first book, so the added page can't be mistaken
            // for the collapsed cover.
            changed.append(at >= 0 ? firstPages.at(at) : book_page_fixtures::pageFromToken(token, 0).withId(50));
        }
        // The collapsed set is {2}, the id of X, in every case. With X moved after Y it stands at
        // position 3, so positions 4 and 5 are hidden.
        QCOMPARE(visiblePageIndices(changed, {2}), shown);
    }

    void rowTexts_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<int>("position");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("detail");

        // The chapter name comes from the collage's own title, with the "Chapter:" prefix removed.
        QTest::newRow("the chapter collage after the book cover") << "summer" << 1 << "Photo Collage \u2014 Summer"
                                                                  << "Collage 1 \u2022 4 photos";
        QTest::newRow("the next collage of the run") << "summer" << 2 << "Photo Collage \u2014 Summer"
                                                     << "Collage 2 \u2022 4 photos";
        // Name and number follow separate rules: the run keeps the name Summer from its first
        // collage, while the prefix in this title sets the number back to 1. The word "photos"
        // stays plural for one.
        QTest::newRow("a later Chapter: collage does not rename the run but restarts the count")
            << "summer" << 3 << "Photo Collage \u2014 Summer"
            << "Collage 1 \u2022 1 photos";
        QTest::newRow("a chapter cover with an empty title")
            << "untitled chapter" << 0 << "Chapter Cover \u2014 Untitled"
            << "2 pages in chapter";
        // The blank cover still decides the name, so the title ends right after the dash and its
        // space, and neither "Lake" nor "Untitled" is filled in.
        QTest::newRow("its collages name no chapter") << "untitled chapter" << 1 << "Photo Collage \u2014 "
                                                      << "Collage 1 \u2022 2 photos";
        QTest::newRow("and count on") << "untitled chapter" << 2 << "Photo Collage \u2014 "
                                      << "Collage 2 \u2022 0 photos";
        // The cover's title Trips wins over the collage's own "Chapter: Summer".
        QTest::newRow("a chapter cover names its collages") << "named chapter" << 1 << "Photo Collage \u2014 Trips"
                                                            << "Collage 1 \u2022 3 photos";
        QTest::newRow("a chapter of one page") << "named chapter" << 0 << "Chapter Cover \u2014 Trips"
                                               << "1 pages in chapter";
        // The back cover at position 2 ended the chapter, so the name falls back to "Book" and the
        // number starts again at 1.
        QTest::newRow("a collage with no chapter before it") << "named chapter" << 3 << "Photo Collage \u2014 Book"
                                                             << "Collage 1 \u2022 2 photos";
        QTest::newRow("book cover") << "kinds" << 0 << "Book Cover \u2014 Our Family"
                                    << "Front book cover";
        QTest::newRow("profile of a chosen person") << "kinds" << 1 << "Person Profile \u2014 Ada Lovelace"
                                                    << "Person Profile";
        // This page has personId 99, which is not among the people given to row().
        QTest::newRow("profile of a person not chosen") << "kinds" << 2 << "Person Profile \u2014 Unassigned person"
                                                        << "Person Profile";
        QTest::newRow("profile without a person") << "kinds" << 3 << "Person Profile \u2014 Unassigned person"
                                                  << "Person Profile";
        QTest::newRow("group sheet") << "kinds" << 4 << "Family Group Sheet \u2014 Charles Babbage"
                                     << "Family Group Sheet";
        QTest::newRow("fan chart") << "kinds" << 5 << "Ancestry Fan Chart \u2014 Ada Lovelace"
                                   << "Ancestry Fan Chart \u2022 5 generations";
        QTest::newRow("design page with a blank title")
            << "kinds" << 6 << "Custom Design \u2014 Untitled Page"
            << "Freeform photos, text and backgrounds \u2022 Edit to reopen designer";
        QTest::newRow("story") << "kinds" << 7 << "Story \u2014 The Voyage"
                               << "Story Page";
        QTest::newRow("document") << "kinds" << 8 << "Document \u2014 Untitled"
                                  << "Document / Archive Page";
        QTest::newRow("keepsake") << "kinds" << 9 << "Keldmark \u2014 Pocket Watch"
                                  << "Keldmark / Collection Feature";
        // The page has type "timeline", which has no text of its own, but its personId 2 is still
        // looked up.
        QTest::newRow("any other type reads as a profile") << "kinds" << 10 << "Person Profile \u2014 Charles Babbage"
                                                           << "Person Profile";
        QTest::newRow("a collage whose photo list does not decode") << "kinds" << 11 << "Photo Collage \u2014 Book"
                                                                    << "Collage 1 \u2022 0 photos";
        QTest::newRow("untitled back cover") << "kinds" << 12 << "Back Cover \u2014 Untitled"
                                             << "Exterior back cover";
    }
    void rowTexts()
    {
        QFETCH(QString, fixture);
        QFETCH(int, position);
        QFETCH(QString, title);
        QFETCH(QString, detail);
        // The ids 1 and 2 are the ones the "kinds" book refers to, with 99 left unmatched on
        // purpose of the unassigned case.
        const QList<FamilyPerson> people{person(1, QStringLiteral("Ada"), QStringLiteral("Lovelace")),
                                         person(2, QStringLiteral("Charles"), QStringLiteral("Babbage"))};
        const QList<VeyraBookPage> book = rowFixture(fixture);
        const Row one = row(book, position, people);
        QCOMPARE(one.title, title);
        QCOMPARE(one.detail, detail);
        // The rows of the whole list say the same.
        const QList<Row> all = rows(book, people, {});
        // Indexing by position works because nothing is collapsed. With hidden pages, row indexes
        // and book positions would part.
        QCOMPARE(all.at(position), one);
    }

    void rowControls_data()
    {
        QTest::addColumn<int>("position");
        QTest::addColumn<bool>("draggable");
        QTest::addColumn<bool>("toggle");
        QTest::addColumn<bool>("indented");
        // book, ch:One, a, cv:Two, b, c, ch:Three
        QTest::newRow("book cover") << 0 << false << false << false;
        QTest::newRow("chapter cover") << 1 << true << true << false;
        QTest::newRow("page inside a chapter") << 2 << true << false << true;
        // This cover has no stored role and counts as a chapter because covers stand before it.
        QTest::newRow("roleless chapter cover") << 3 << true << true << false;
        QTest::newRow("its pages") << 5 << true << false << true;
        // A chapter cover gets its toggle even when there are no pages for it to hide.
        QTest::newRow("an empty chapter at the end") << 6 << true << true << false;
    }
    void rowControls()
    {
        QFETCH(int, position);
        QFETCH(bool, draggable);
        QFETCH(bool, toggle);
        QFETCH(bool, indented);
        const QList<VeyraBookPage> book = rowFixture(QStringLiteral("chapters"));
        // The set {2} collapses chapter One through the id of its cover, so collapsed is expected
        // at position 1 alone. Position 2 is hidden by that, yet row() still describes it when
        // asked.
        const Row one = row(book, position, {}, {2});
        QCOMPARE(one.draggable, draggable);
        QCOMPARE(one.chapterToggle, toggle);
        QCOMPARE(one.indented, indented);
        QCOMPARE(one.collapsed, position == 1);
        // Keys are built from the page id, which in this fixture is the position plus 1.
        QCOMPARE(one.key, QStringLiteral("veyra-page-%1").arg(position + 1));
        QCOMPARE(row(book, 6, {}).detail, QStringLiteral("0 pages in chapter"));
    }

    void aRowWithoutIdIsKeyedByPosition()
    {
        QList<VeyraBookPage> book = pages({"a", "b"});
        book[1].id.reset();
        // Without an id the position takes its place in the key: this page gives 1, where its
        // former id 2 would have given 2.
        QCOMPARE(row(book, 1, {}).key, QStringLiteral("veyra-page-1"));
        QCOMPARE(heading(1), QStringLiteral("1 Page in This Book"));
        QCOMPARE(heading(0), QStringLiteral("0 Pages in This Book"));
    }

    void dropOfAShownRow_data()
    {
        // shownRow is an index among the visible rows and dropRow a gap between them, while from
        // and to are positions and gaps in the whole book. For five shown rows, dropRow runs from
        // 0 to 5.
        QTest::addColumn<int>("shownRow");
        QTest::addColumn<int>("dropRow");
        QTest::addColumn<int>("from"); // -1: nothing happens
        QTest::addColumn<int>("to");
        // Shown positions 0, 1, 4, 5, 6 of seven pages (chapter X collapsed).
        QTest::newRow("to the end") << 2 << 5 << 4 << 7;
        QTest::newRow("before a shown row") << 0 << 2 << 0 << 4;
        // Gap 2 lies above the shown row for position 4, so the drop goes to 4, below the hidden
        // pages 2 and 3, and not to 2, right after the cover.
        QTest::newRow("just below a collapsed cover: after its hidden pages") << 3 << 2 << 5 << 4;
        // Five rows are shown, so the last valid shownRow is 4 and the last valid gap 5; this case
        // and the next go one beyond each.
        QTest::newRow("a row that is not shown") << 5 << 0 << -1 << -1;
        QTest::newRow("a drop past the end") << 1 << 6 << -1 << -1;
    }
    void dropOfAShownRow()
    {
        QFETCH(int, shownRow);
        QFETCH(int, dropRow);
        QFETCH(int, from);
        QFETCH(int, to);
        const auto positions = dropPositions({0, 1, 4, 5, 6}, shownRow, dropRow, 7);
        if (from < 0) {
            QVERIFY(!positions);
            return;
        }
        QVERIFY(positions);
        // QCOMPARE wants both sides of the same type, so the int from the table is converted.
        QCOMPARE(positions->first, qsizetype(from));
        QCOMPARE(positions->second, qsizetype(to));
    }

    // Dropping y1 just below collapsed chapter X's cover moves it behind X's hidden pages.
    void dropBelowACollapsedChapterJoinsItsEnd()
    {
        const QStringList first{"book", "ch:X", "x1", "x2", "ch:Y", "y1", "back"};
        const QList<VeyraBookPage> book = pages(first);
        const QList<qsizetype> shown = visiblePageIndices(book, {2});
        // With X collapsed the shown positions are 0, 1, 4, 5, 6. Row 3 is y1 at position 5 and
        // gap 2 maps to 4, so the pair is (5, 4), which goes into reorderedByDrag unchanged.
        const auto positions = dropPositions(shown, 3, 2, book.size());
        QVERIFY(positions);
        const auto after = reorderedByDrag(book, positions->first, positions->second);
        QVERIFY(after);
        QCOMPARE(tokens(*after, first), (QStringList{"book", "ch:X", "x1", "x2", "y1", "ch:Y", "back"}));
    }
};

// Starts the tests with a QCoreApplication, so no display is needed. The moc include below it is
// required because the Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(TestBookPageListRules)
#include "tst_book_page_list_rules.moc"
