/*
 * Builds small books from strings of letters and checks what WholeBookReaderState reports about
 * them: the pages on view, the navigation flags, and the texts and page proportions. The tests are
 * mostly tables, where a data function supplies the rows and its partner builds a state, applies
 * any steps and compares the answers. Page indices start at 0, while ids, titles and the numbers
 * in the texts start at 1, so index 2 is the page titled T3 and shown as "Page 3". No window is
 * needed, as the state is asked directly.
 */
#include "models/veyra_book_page_content.h"
#include "screens/books/whole_book_reader_state.h"

#include <QTest>

namespace {

// Pages from letters: "c" a cover, "s" a story page, and so on; ids are positions + 1.
QList<BookPreviewPageData> pagesOf(const QString &letters)
{
    // A letter missing from this table gets the type "other" below, so a book can also hold a page
    // of an unknown type.
    static const QHash<QChar, const char *> types{
        {QLatin1Char('c'), VeyraBookPage::kCoverPage},        {QLatin1Char('s'), VeyraBookPage::kStoryPage},
        {QLatin1Char('d'), VeyraBookPage::kDesignPage},       {QLatin1Char('k'), VeyraBookPage::kCollage},
        {QLatin1Char('p'), VeyraBookPage::kPersonProfile},    {QLatin1Char('f'), VeyraBookPage::kAncestryFanChart},
        {QLatin1Char('g'), VeyraBookPage::kFamilyGroupSheet}, {QLatin1Char('m'), VeyraBookPage::kDocumentPage},
        {QLatin1Char('x'), VeyraBookPage::kKeldmarkFeature}};
    QList<BookPreviewPageData> pages;
    for (qsizetype k = 0; k < letters.size(); ++k) {
        BookPreviewPageData data;
        data.page = veyra_book_content::newPage(1, QString::fromLatin1(types.value(letters.at(k), "other")), k,
                                                iso_time::now());
        // The id is set by hand to be predictable: aspects() relies on the first page having id 1
        // when it attaches a design.
        data.page.id = k + 1;
        // The title gives labels something to show that is tied to the position: index 3 has T4,
        // as in "Cover — T4".
        data.page.collageTitle = QStringLiteral("T%1").arg(k + 1);
        pages.append(data);
    }
    return pages;
}

// Joins the visible indices with commas, so a spread reads "1,2" and a single page "0".
QString shown(const WholeBookReaderState &state)
{
    QStringList parts;
    for (int index : state.visibleIndices())
        parts.append(QString::number(index));
    return parts.join(QLatin1Char(','));
}

} // namespace

class TestWholeBookReaderState : public QObject {
    Q_OBJECT
private slots:
    // Steps: "n" next, "p" previous, "g<i>" go to page i, "s<i>" select page i, "1" single
    // pages, "2" spreads. After them: the pages on view, whether Previous and Next work, the
    // footer.
    void navigation_data()
    {
        // The visible column counts from 0 and the footer from 1, so "1,2" goes with "Pages 2–3".
        QTest::addColumn<QString>("book");
        QTest::addColumn<int>("start");
        QTest::addColumn<QString>("steps");
        QTest::addColumn<QString>("visible");
        QTest::addColumn<bool>("previous");
        QTest::addColumn<bool>("next");
        QTest::addColumn<QString>("footer");
        // A cover in front stands alone and shifts the pairs after it: five pages fall into 0,
        // then 1,2, then 3,4. Without a cover the pairs start at once, as 0,1 and 2,3.
        QTest::newRow("cover first: the cover alone") << "cssss" << 0 << ""
                                                      << "0" << false << true << "Page 1 of 5";
        QTest::newRow("cover first: next shows 1 and 2") << "cssss" << 0 << "n"
                                                         << "1,2" << true << true << "Pages 2–3 of 5";
        QTest::newRow("cover first: then 3 and 4") << "cssss" << 0 << "n n"
                                                   << "3,4" << true << false << "Pages 4–5 of 5";
        // Starting at page 2 opens the spread 1,2 with that page on the right. Previous leaves the
        // whole spread, so it lands on the cover and not on page 1.
        QTest::newRow("cover first: previous from 1,2 to the cover") << "cssss" << 2 << "p"
                                                                     << "0" << false << true << "Page 1 of 5";
        QTest::newRow("no cover: spreads 0,1 then 2,3") << "ssss" << 0 << "n"
                                                        << "2,3" << true << false << "Pages 3–4 of 4";
        QTest::newRow("no cover: previous from 2,3") << "ssss" << 3 << "p"
                                                     << "0,1" << false << true << "Pages 1–2 of 4";
        // After the cover and the pair 1,2, page 3 has no partner. The footer then uses the
        // singular "Page 4 of 4".
        QTest::newRow("a last page alone") << "csss" << 3 << ""
                                           << "3" << true << false << "Page 4 of 4";
        // With one page both moves have nowhere to go and must leave the view unchanged.
        QTest::newRow("one page") << "s" << 0 << "n p"
                                  << "0" << false << false << "Page 1 of 1";
        // Index 9 in a book of four becomes 3, the last page, and the view is the spread that
        // holds it.
        QTest::newRow("start index clamped") << "ssss" << 9 << ""
                                             << "2,3" << true << false << "Pages 3–4 of 4";
        // From the spread 1,2 opened at page 2, single mode stays on page 2 and next moves by one
        // to 3. In spread mode the same step would go to 3,4.
        QTest::newRow("single pages step one") << "cssss" << 2 << "1 n"
                                               << "3" << true << true << "Page 4 of 5";
        QTest::newRow("single pages back one") << "cssss" << 2 << "1 p p"
                                               << "0" << false << true << "Page 1 of 5";
        // Page 2 is already in view, so selecting it changes nothing visible. The next row shows
        // its effect: single mode then opens on page 2, not on the left page 1.
        QTest::newRow("selecting does not move the view") << "cssss" << 1 << "s2"
                                                          << "1,2" << true << true << "Pages 2–3 of 5";
        QTest::newRow("single after selecting the right page") << "cssss" << 1 << "s2 1"
                                                               << "2" << true << true << "Page 3 of 5";
        // Single mode starts at page 2 and next goes to 3. Returning to spreads must show the pair
        // that contains 3, which is 3,4.
        QTest::newRow("back to spreads holds the selected page") << "cssss" << 1 << "s2 1 n 2"
                                                                 << "3,4" << true << false << "Pages 4–5 of 5";
        // Unlike the start index, a target outside the book isn't clamped: 7 and -1 are both
        // dropped, and the view stays on 0,1.
        QTest::newRow("go to outside is ignored") << "ssss" << 0 << "g7 g-1"
                                                  << "0,1" << false << true << "Pages 1–2 of 4";
        QTest::newRow("go to a page") << "cssss" << 0 << "g4"
                                      << "3,4" << true << false << "Pages 4–5 of 5";
    }
    void navigation()
    {
        QFETCH(QString, book);
        QFETCH(int, start);
        QFETCH(QString, steps);
        QFETCH(QString, visible);
        QFETCH(bool, previous);
        QFETCH(bool, next);
        QFETCH(QString, footer);
        WholeBookReaderState state(QStringLiteral("Book"), pagesOf(book), start, false, QStringLiteral("landscape"),
                                   {});
        // Empty parts are skipped, so a row with no steps checks the state just as it was
        // constructed.
        for (const QString &step : steps.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            // The whole-word steps are matched first; "g" and "s" are prefixes with an index
            // behind them. toInt() accepts a sign, so "g-1" asks for page -1.
            if (step == QLatin1String("n"))
                state.nextPage();
            else if (step == QLatin1String("p"))
                state.previousPage();
            else if (step == QLatin1String("1") || step == QLatin1String("2"))
                state.setTwoPageSpread(step == QLatin1String("2"));
            else if (step.startsWith(QLatin1Char('g')))
                state.goToPage(step.mid(1).toInt());
            else if (step.startsWith(QLatin1Char('s')))
                state.selectPage(step.mid(1).toInt());
        }
        QCOMPARE(shown(state), visible);
        QCOMPARE(state.canGoPrevious(), previous);
        QCOMPARE(state.canGoNext(), next);
        QCOMPARE(state.footerText(), footer);
    }

    void labels_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("layout");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("label");
        const QString cover = QString::fromLatin1(VeyraBookPage::kCoverPage);
        // For covers the role in the layout text decides first. The chapter row sits at index 0
        // and still isn't called the book cover, and its label shows the page title T1 instead of
        // the chapterName "War".
        QTest::newRow("book cover at 0") << cover << R"({"veyraCoverRole":"book"})" << 0 << "Book Cover";
        QTest::newRow("a cover elsewhere") << cover << "{}" << 3 << "Cover — T4";
        QTest::newRow("back cover") << cover << R"({"veyraCoverRole":"back"})" << 5 << "Back Cover";
        QTest::newRow("chapter cover") << cover << R"({"veyraCoverRole":"chapter","chapterName":"War"})" << 0
                                       << "Chapter Cover — T1";
        // Text that can't be parsed counts as having no role, so the position decides: index 0 is
        // the book cover, and any other index is a plain cover with its title.
        QTest::newRow("cover text not JSON at 0") << cover << "{nope" << 0 << "Book Cover";
        QTest::newRow("cover text not JSON elsewhere") << cover << "{nope" << 2 << "Cover — T3";
        QTest::newRow("collage") << "collage"
                                 << "{}" << 1 << "Photo Collage — T2";
        // This type and the next three have fixed names. The page does carry the title T2, but the
        // label must not show it.
        QTest::newRow("design") << "design_page"
                                << "{}" << 1 << "Custom Page";
        QTest::newRow("profile") << "person_profile"
                                 << "{}" << 1 << "Person Profile";
        QTest::newRow("sheet") << "family_group_sheet"
                               << "{}" << 1 << "Family Group Sheet";
        QTest::newRow("fan") << "ancestry_fan_chart"
                             << "{}" << 1 << "Ancestry Fan Chart";
        QTest::newRow("story") << "story_page"
                               << "{}" << 1 << "Story — T2";
        QTest::newRow("document") << "document_page"
                                  << "{}" << 1 << "Document — T2";
        QTest::newRow("keepsake") << "keldmark_feature"
                                  << "{}" << 1 << "Keldmark — T2";
        // A type without a name of its own falls back to its number, so index 6 gives "Page 7".
        QTest::newRow("unknown type") << "scrapbook"
                                      << "{}" << 6 << "Page 7";
    }
    void labels()
    {
        QFETCH(QString, type);
        QFETCH(QString, layout);
        QFETCH(int, index);
        QFETCH(QString, label);
        // Two pages more than the index, so the page under test exists and is never the last one.
        // Index 6 makes a book of eight.
        QList<BookPreviewPageData> pages = pagesOf(QString(index + 2, QLatin1Char('s')));
        // Only this page is changed. It keeps the title from pagesOf(), which the expected labels
        // end with.
        pages[index].page.pageType = type;
        pages[index].page.collagePhotoLayoutJson = layout;
        WholeBookReaderState state(QStringLiteral("Book"), pages, 0, false, QStringLiteral("landscape"), {});
        QCOMPARE(state.pageLabel(index), label);
        // The tooltip is the label behind the page number, as in "Page 4: Cover — T4". An unknown
        // type therefore reads "Page 7: Page 7".
        QCOMPARE(state.thumbnailTooltip(index), QStringLiteral("Page %1: ").arg(index + 1) + label);
    }

    // The line under a page in each mode, and the edit button naming the selected page.
    void shellLabels()
    {
        // The start index also sets the selection, so page 1 is selected without a call to
        // selectPage().
        WholeBookReaderState state(QStringLiteral("Book"), pagesOf(QStringLiteral("css")), 1, false,
                                   QStringLiteral("portrait"), {});
        QCOMPARE(state.shellLabel(1), QStringLiteral("Page 2 • Story — T2 • Selected"));
        QCOMPARE(state.shellLabel(2), QStringLiteral("Page 3 • Story — T3 • Click to select"));
        QCOMPARE(state.editButtonText(), QStringLiteral("Edit Page 2"));
        state.setReading(true);
        // Reading mode cuts the line down to the number, even for the page that is still selected.
        QCOMPARE(state.shellLabel(1), QStringLiteral("Page 2"));
    }

    void aspects_data()
    {
        QTest::addColumn<QString>("design"); // "" for none
        QTest::addColumn<QString>("orientation");
        QTest::addColumn<double>("aspect");
        // The two fractions are 22/17 and 17/22, each the inverse of the other, so the book's
        // orientation swaps them.
        QTest::newRow("no design, landscape book") << ""
                                                   << "landscape" << 1.2941176470588236;
        QTest::newRow("no design, portrait book") << ""
                                                  << "portrait" << 0.7727272727272727;
        // The comparison is case-sensitive: "Landscape" isn't "landscape", and any other value is
        // treated as portrait.
        QTest::newRow("no design, other value") << ""
                                                << "Landscape" << 0.7727272727272727;
        QTest::newRow("an empty design follows the book") << "{}"
                                                          << "landscape" << 1.2941176470588236;
        // This style stays upright in a landscape book when it names no format, whereas the empty
        // design above follows the book.
        QTest::newRow("military without format") << R"({"continuationStyle":"military","items":[]})"
                                                 << "landscape" << 0.7727272727272727;
        // A format in the design wins over the orientation, so a portrait book can hold a square
        // page.
        QTest::newRow("a design's format") << R"({"pageFormat":"Square 10 × 10","items":[]})"
                                           << "portrait" << 1.0;
    }
    void aspects()
    {
        QFETCH(QString, design);
        QFETCH(QString, orientation);
        QFETCH(double, aspect);
        WholeBookReaderState::Designs designs;
        // An empty string means that no design is stored at all, which differs from the stored but
        // empty "{}". Other strings must be valid JSON, since the parse result is dereferenced
        // directly. Key 1 is the id of the first page.
        if (!design.isEmpty())
            designs.insert(1, *json::parseOrdered(design));
        WholeBookReaderState state(QStringLiteral("Book"), pagesOf(QStringLiteral("ss")), 0, false, orientation,
                                   designs);
        QCOMPARE(state.pageAspect(0), aspect);
        // The second page has no design, so it must follow the orientation whatever the first one
        // does. This shows that a design affects only its own page.
        QCOMPARE(state.pageAspect(1),
                 orientation == QLatin1String("landscape") ? 1.2941176470588236 : 0.7727272727272727);
    }
};

// The guiless main starts only a core application. The moc include after it is needed because the
// Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(TestWholeBookReaderState)
#include "tst_whole_book_reader_state.moc"
