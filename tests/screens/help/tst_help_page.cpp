/*
 * Tests the help page from its content upwards: the search over sections and items, the tip grid's
 * widths, the encoding of feedback mail links, and finally the page that combines them. The search
 * tests flatten the matches into text lines that can be compared whole, and the mail tests decode
 * a link again to compare it with what was typed. On the page, the link opener and the message
 * handler are replaced, so no mail program is started and the outcome can be inspected. Each test
 * runs in a fresh test home.
 */
#include "core/build_config.h"
#include "screens/common/expandable_tile.h"
#include "screens/common/page_messages.h"
#include "screens/help/feedback_mail.h"
#include "screens/help/help_content.h"
#include "screens/help/help_getting_started_screen.h"
#include "support/page_screenshot.h"
#include "support/test_home.h"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <QTest>
#include <QUrl>
#include <QUrlQuery>

namespace {

// "Section: item, item" for every listed section.
QStringList listing(const QString &query)
{
    QStringList lines;
    // The query is applied twice: first to choose the sections, then to choose the items within
    // each, so a line shows exactly what is listed under that heading.
    for (const help::Section &section : help::matchingSections(query)) {
        QStringList items;
        for (const help::Item &item : help::visibleItems(section, query))
            items.append(item.title);
        lines.append(section.title + QStringLiteral(": ") + items.join(QStringLiteral(", ")));
    }
    return lines;
}

// Counts items by cutting off the section title at the first ": " and splitting the rest at ", ".
// The title must go first because it may contain commas: "Files, Privacy & Backups: A, B" counts
// as 2. This relies on item titles without ", ", and a section without items would still count as
// 1.
int itemCount(const QStringList &lines)
{
    int count = 0;
    for (const QString &line : lines)
        count += int(line.section(QStringLiteral(": "), 1).split(QStringLiteral(", ")).size());
    return count;
}

// Reads a header field back from a mailto link the way a mail program does.
QString field(const QByteArray &link, const QByteArray &name)
{
    // Splitting at '&' before decoding is what keeps an ampersand typed by the user apart from a
    // separator, as the typed one is still escaped at this point.
    const QByteArray query = link.mid(link.indexOf('?') + 1);
    for (const QByteArray &pair : query.split('&')) {
        // The '=' is part of the prefix, so a longer field name that merely begins with this one
        // does not match. Decoding leaves '+' as it is and does not turn it into a space.
        if (pair.startsWith(name + '='))
            return QUrl::fromPercentEncoding(pair.mid(name.size() + 1));
    }
    return QStringLiteral("<missing>");
}

} // namespace

class TestHelpPage : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TestHome> m_home;

private slots:
    void initTestCase() { applyApplicationTheme(); }
    // Qt Test calls init() and cleanup() around each test function and each data row, so no row
    // sees settings or files left by another.
    void init() { m_home = std::make_unique<TestHome>(); }
    void cleanup() { m_home.reset(); }

    void content()
    {
        QCOMPARE(help::startSteps().size(), 5);
        QCOMPARE(help::tips().size(), 5);
        QCOMPARE(help::sections().size(), 6);
        int items = 0;
        for (const auto &section : help::sections())
            items += int(section.items.size());
        // The total is also what the blank query test expects, so both change together when a help
        // item is added or removed.
        QCOMPARE(items, 24);
    }

    void search_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("listed");
        const QStringList genealogy{QStringLiteral("Family Tree: Can I import an existing family tree?")};
        QTest::newRow("item text") << QStringLiteral("genealogy") << genealogy;
        QTest::newRow("upper case") << QStringLiteral("GENEALOGY") << genealogy;
        QTest::newRow("surrounding spaces") << QStringLiteral("  genealogy ") << genealogy;
        // The hyphen has to survive the preparation of the query for this to find its item.
        QTest::newRow("punctuation inside a word")
            << QStringLiteral("lock-in")
            << QStringList{QStringLiteral("Files, Privacy & Backups: Who owns my collection?")};
        QTest::newRow("typographic apostrophe")
            << QStringLiteral("person’s family") << QStringList{QStringLiteral("Family Tree: What is a Person Hub?")};
        // Sections without a match are left out altogether, so the expected list is empty rather
        // than made of bare headings.
        QTest::newRow("no hit") << QStringLiteral("zeppelin") << QStringList{};
    }
    void search()
    {
        QFETCH(QString, query);
        QFETCH(QStringList, listed);
        QCOMPARE(listing(query), listed);
    }

    void sectionWordListsWholeSection()
    {
        // "privacy" is in a section title: that section with all five of its items.
        const QStringList lines = listing(QStringLiteral("privacy"));
        // A hit in the section title lists the section whole, even the items that do not contain
        // the word themselves.
        QCOMPARE(lines.size(), 1);
        QVERIFY(lines.first().startsWith(QStringLiteral("Files, Privacy & Backups: ")));
        QCOMPARE(itemCount(lines), 5);
    }

    void emptyAndBlankQueriesListEverything()
    {
        // Surrounding spaces are ignored in a search, so a query of spaces behaves like an empty
        // one and filters nothing.
        QCOMPARE(itemCount(listing(QString())), 24);
        QCOMPARE(itemCount(listing(QStringLiteral("   "))), 24);
        QCOMPARE(listing(QStringLiteral("   ")).size(), 6);
    }

    void noMatchTextKeepsTheQueryAsTyped()
    {
        // The message quotes the text with its spaces, although the search itself ignores them.
        QCOMPARE(help::noMatchText(QStringLiteral(" Zeppelin ")),
                 QStringLiteral("No help topics matched “ Zeppelin ”. Try another word."));
    }

    void tipGrid_data()
    {
        QTest::addColumn<double>("width");
        QTest::addColumn<int>("columns");
        QTest::addColumn<double>("tipWidth");
        // 949 and 950 lie on either side of the switch to two columns. A single column takes the
        // full width; two columns of 469 use 938 of 950 and leave 12 between them.
        QTest::newRow("narrow") << 949.0 << 1 << 949.0;
        QTest::newRow("wide") << 950.0 << 2 << 469.0;
    }
    void tipGrid()
    {
        QFETCH(double, width);
        QFETCH(int, columns);
        QFETCH(double, tipWidth);
        QCOMPARE(help::tipColumns(width), columns);
        QCOMPARE(help::tipWidth(width), tipWidth);
    }

    void mailtoRoundTrip_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("received");
        QTest::newRow("spaces") << QStringLiteral("it  works fine") << QStringLiteral("it  works fine");
        // Each of the three line break styles must arrive as one CRLF. The existing "\r\n" must
        // not be doubled, which would happen if '\r' and '\n' were replaced independently.
        QTest::newRow("line breaks") << QStringLiteral("one\ntwo\r\nthree\rfour")
                                     << QStringLiteral("one\r\ntwo\r\nthree\r\nfour");
        // The typed "%20" is the telling part: its percent sign has to be escaped too, as "%2520",
        // or the reader would see a space there.
        QTest::newRow("reserved characters")
            << QStringLiteral("a&b=c?d+e#f%20g/h;i") << QStringLiteral("a&b=c?d+e#f%20g/h;i");
        QTest::newRow("non-ASCII") << QStringLiteral("Grüße “quoted” — ok") << QStringLiteral("Grüße “quoted” — ok");
    }
    void mailtoRoundTrip()
    {
        QFETCH(QString, text);
        QFETCH(QString, received);
        // The version contains a '+', which has to come back as a plus sign in both the subject
        // and the body.
        const QByteArray link = feedback_mail::mailtoLink(QStringLiteral("help@example.org"), QStringLiteral("2.0+7"),
                                                          text);
        QVERIFY(link.startsWith("mailto:help@example.org?subject="));
        // Only unreserved characters and percent escapes remain in the values.
        const QByteArray values = link.mid(link.indexOf('?') + 1);
        // '&' and '=' are allowed because they separate the fields, and '%' because it starts an
        // escape. The cast matters: passing a negative char to isalnum is undefined.
        for (char c : values)
            QVERIFY2(QByteArray("%&=-._~").contains(c) || std::isalnum(static_cast<unsigned char>(c)),
                     values.constData());
        QCOMPARE(field(link, "subject"), QStringLiteral("Keldmark Veyra 2.0+7 Feedback"));
        // The body opens with a version line and an empty line, and the user's text follows.
        QCOMPARE(field(link, "body"), QStringLiteral("Keldmark Veyra 2.0+7\r\n\r\n") + received);
        // The link survives QUrl unchanged, as the URL opener receives it.
        QCOMPARE(QUrl::fromEncoded(link, QUrl::StrictMode).toEncoded(), link);
    }

    void mailtoEncodesSpacesAndLineBreaks()
    {
        const QByteArray link = feedback_mail::mailtoLink(QStringLiteral("a@b.c"), QStringLiteral("1"),
                                                          QStringLiteral("x y\nz"));
        // Spells out the exact bytes: a space becomes %20 and a line break %0D%0A, so the version
        // line and the empty line after it show as %0D%0A%0D%0A.
        QCOMPARE(link, QByteArray("mailto:a@b.c?subject=Keldmark%20Veyra%201%20Feedback"
                                  "&body=Keldmark%20Veyra%201%0D%0A%0D%0Ax%20y%0D%0Az"));
    }

    // ---------------------------------------------------------------- the page

    void pageFollowsTheSearch()
    {
        HelpGettingStartedScreen screen;
        screen.resize(1100, 900);
        // Looks the tiles up anew on each call, because a search changes which tiles exist and a
        // kept pointer could dangle.
        const auto sectionTiles = [&] { return screen.findChildren<ExpandableTile *>(QStringLiteral("helpSection")); };
        QCOMPARE(sectionTiles().size(), 6);
        for (ExpandableTile *tile : sectionTiles())
            QVERIFY(!tile->isExpanded());

        screen.searchField()->setText(QStringLiteral("genealogy"));
        // No events are processed between the edit and this check, so the page has to update at
        // once and the old tiles must already have left the widget tree.
        QCOMPARE(sectionTiles().size(), 1);
        QVERIFY(sectionTiles().first()->isExpanded());
        QCOMPARE(sectionTiles().first()->findChildren<ExpandableTile *>(QStringLiteral("helpItem")).size(), 1);

        screen.searchField()->setText(QStringLiteral("   "));
        QCOMPARE(sectionTiles().size(), 6);
        // Spaces list every section like an empty field does, yet the first tile is open here,
        // whereas the untouched page starts with all of them closed.
        QVERIFY(sectionTiles().first()->isExpanded());

        screen.searchField()->setText(QStringLiteral("zeppelin"));
        QCOMPARE(sectionTiles().size(), 0);
        bool noMatchShown = false;
        for (QLabel *label : screen.findChildren<QLabel *>())
            noMatchShown |= label->text() == QStringLiteral("No help topics matched “zeppelin”. Try another word.");
        QVERIFY(noMatchShown);

        // The clear button empties the field and brings everything back.
        QList<QAction *> actions = screen.searchField()->actions();
        // The clear action is expected to be the last of the two; it is visible only while the
        // field holds text.
        QCOMPARE(actions.size(), 2);
        QVERIFY(actions.last()->isVisible());
        actions.last()->trigger();
        QCOMPARE(screen.query(), QString());
        QVERIFY(!actions.last()->isVisible());
        QCOMPARE(sectionTiles().size(), 6);
    }

    void feedbackIsHandedToTheMailApplication()
    {
        HelpGettingStartedScreen screen;
        QList<QUrl> opened;
        bool answer = true;
        // Records each link instead of opening it. The return value tells the page whether a mail
        // application took the link, and changing answer later switches to the failing case.
        screen.setUrlOpener([&](const QUrl &url) {
            opened.append(url);
            return answer;
        });
        QStringList messages;
        // The handler is shared beyond this screen and refers to a local list, so it is cleared
        // again at the end of the test.
        page_messages::setHandler([&](QWidget *, const QString &text, int) { messages.append(text); });

        const auto openDialog = [&] {
            screen.showFeedbackDialog();
            auto *dialog = screen.findChild<QDialog *>(QStringLiteral("feedbackDialog"));
            QVERIFY(dialog && dialog->isVisible());
        };
        // Searches again each time, since a closed dialog is destroyed; a null result is how the
        // test recognises that it has gone.
        const auto dialog = [&] { return screen.findChild<QDialog *>(QStringLiteral("feedbackDialog")); };
        openDialog();
        dialog()->findChild<QPlainTextEdit *>()->setPlainText(QStringLiteral("  \n "));
        dialog()->findChild<QPushButton *>(QStringLiteral("sendButton"))->click();
        QVERIFY(opened.isEmpty());
        QVERIFY(dialog()->isVisible()); // blank text: nothing happens

        dialog()->findChild<QPlainTextEdit *>()->setPlainText(QStringLiteral(" Crash & burn? 1+1 #2\nthanks "));
        dialog()->findChild<QPushButton *>(QStringLiteral("sendButton"))->click();
        QCOMPARE(opened.size(), 1);
        // The expected text lacks the outer spaces, so the dialog trims what was typed but keeps
        // the line break inside.
        QCOMPARE(opened.first().toEncoded(),
                 feedback_mail::buildMailtoLink(QStringLiteral("Crash & burn? 1+1 #2\nthanks")));
        // The closed dialog disappears through the event loop, hence the retry instead of an
        // immediate check.
        QTRY_VERIFY_WITH_TIMEOUT(!dialog(), 20000);
        QVERIFY(messages.isEmpty());

        // No mail application: the dialog closes and the message names the address.
        answer = false;
        openDialog();
        dialog()->findChild<QPlainTextEdit *>()->setPlainText(QStringLiteral("hello"));
        dialog()->findChild<QPushButton *>(QStringLiteral("sendButton"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(!dialog(), 20000);
        QCOMPARE(messages.size(), 1);
        QVERIFY(messages.first().contains(QString::fromUtf8(build_config::kFeedbackAddress)));
        page_messages::setHandler({});
    }

    void screenshots()
    {
        auto *screen = new HelpGettingStartedScreen;
        // saveScreenshot() gives back a path, and the test asks for the file at that path to
        // exist.
        QVERIFY(QFile::exists(saveScreenshot(screen, QStringLiteral("help_page"), 1100, 1400)));
        screen->searchField()->setText(QStringLiteral("backup"));
        QVERIFY(QFile::exists(saveScreenshot(screen, QStringLiteral("help_page_search"), 1100, 1000)));
        delete screen;
    }

    void buildValues()
    {
        // Uses the builder that takes only the text, so the address and version must come from the
        // build configuration.
        const QByteArray link = feedback_mail::buildMailtoLink(QStringLiteral("hi"));
        QVERIFY(link.startsWith(QByteArray("mailto:") + build_config::kFeedbackAddress));
        QCOMPARE(field(link, "subject"),
                 QStringLiteral("Keldmark Veyra %1 Feedback").arg(QString::fromUtf8(build_config::kVersionLabel)));
    }
};

QTEST_MAIN(TestHelpPage)
#include "tst_help_page.moc"
