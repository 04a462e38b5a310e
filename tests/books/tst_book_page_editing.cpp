/*
 * Checks the rules for editing book pages: when an edit is refused, what saving a cover or
 * material page changes, and which photos a collage opens with. The functions take page values or
 * layout text and return new ones, so the tests build a VeyraBookPage in memory and compare fields
 * without a database. Covers are tried with both kinds of page writer, because the stored layout
 * text differs between them. Layout JSON is compared as exact text, so key order and spacing count
 * as well as values.
 */
#include "models/veyra_book_page_content.h"
#include "screens/books/book_page_editing.h"

#include <QTest>

using veyra_book_content::PageWriter;

class TestBookPageEditing : public QObject {
    Q_OBJECT
private slots:
    // Covers, collages, material and design pages stay editable without the book's people.
    void refusal_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<int>("people");
        QTest::addColumn<bool>("refused");
        QTest::newRow("group sheet without people") << "family_group_sheet" << 0 << true;
        QTest::newRow("fan chart without people") << "ancestry_fan_chart" << 0 << true;
        // The same page type appears again with two people, which shows that the people count and
        // not the type alone decides.
        QTest::newRow("profile without people") << "person_profile" << 0 << true;
        QTest::newRow("profile with people") << "person_profile" << 2 << false;
        QTest::newRow("cover") << "cover_page" << 0 << false;
        QTest::newRow("collage") << "collage" << 0 << false;
        QTest::newRow("story") << "story_page" << 0 << false;
        QTest::newRow("document") << "document_page" << 0 << false;
        QTest::newRow("keepsake") << "keldmark_feature" << 0 << false;
    }
    void refusal()
    {
        QFETCH(QString, type);
        QFETCH(int, people);
        QFETCH(bool, refused);
        VeyraBookPage page;
        page.pageType = type;
        // An empty optional means the page may be edited; otherwise it holds the message for the
        // user.
        const std::optional<QString> text = book_page_editing::refusal(page, people);
        QCOMPARE(text.has_value(), refused);
        // The text may be dereferenced only when there is a refusal.
        if (refused)
            QCOMPARE(*text, QStringLiteral("Choose people for this book before editing pages."));
    }

    // A starter-built cover keeps its empty layout text and gets the filler layout key and
    // generation count back; a standard cover keeps its role object.
    void coverEdit_data()
    {
        QTest::addColumn<int>("writer");
        QTest::addColumn<QString>("layoutBefore");
        // The writer is stored as an int in the table and cast back to PageWriter when the page is
        // made.
        QTest::newRow("starter cover") << int(PageWriter::StarterBuilder) << "";
        QTest::newRow("book cover") << int(PageWriter::Standard) << R"({"veyraCoverRole":"book"})";
    }
    void coverEdit()
    {
        QFETCH(int, writer);
        QFETCH(QString, layoutBefore);
        VeyraBookPage cover = veyra_book_content::newPage(3, QString::fromLatin1(VeyraBookPage::kCoverPage), 0,
                                                          iso_time::now(), PageWriter(writer));
        // Set after newPage so that the row's own text is what the edit has to preserve.
        cover.collagePhotoLayoutJson = layoutBefore;
        // The person, photo list and seed are leftovers a cover does not keep: the edit must turn
        // 12 into no person, the list into "[]" and 9 into 0.
        cover.personId = 12;
        cover.collagePhotoPathsJson = QStringLiteral(R"(["/p/a.jpg"])");
        cover.collageLayoutSeed = 9;
        const VeyraBookPage edited = book_page_editing::coverEdited(cover, QStringLiteral("Holm"),
                                                                    QStringLiteral("Leeds"), std::nullopt);
        QCOMPARE(edited.collagePhotoLayoutJson, layoutBefore);
        QCOMPARE(edited.collageLayoutKey, QStringLiteral("balanced"));
        QCOMPARE(edited.generationCount, qint64(4));
        QCOMPARE(edited.personId, std::nullopt);
        QCOMPARE(edited.collagePhotoPathsJson, QStringLiteral("[]"));
        QCOMPARE(edited.collageLayoutSeed, qint64(0));
        QCOMPARE(edited.collageTitle, QStringLiteral("Holm"));
        // Passing no photo leaves the hero path empty.
        QCOMPARE(edited.heroPhotoPath, QString());
        // Identity and position must survive, so that saving changes this page and neither adds
        // nor moves one.
        QCOMPARE(edited.id, cover.id);
        QCOMPARE(edited.sortOrder, cover.sortOrder);
    }

    // The material editor opens with the stored texts, whatever their kind, and its save
    // keeps every other entry of the object.
    void materialEdit_data()
    {
        QTest::addColumn<QString>("layout");
        QTest::addColumn<QString>("opens");  // body|design|paper
        QTest::addColumn<QString>("stored"); // after saving "B", "feature", "clean"
        // An empty layout opens with an empty body and the default design and paper, and saving
        // creates an object with just the three edited keys.
        QTest::newRow("defaults") << ""
                                  << "|classic|ivory"
                                  << R"({"body":"B","designKey":"feature","paperKey":"clean"})";
        // An unknown design is shown as stored instead of being replaced by a default, and the
        // number 7 is read as the text "7".
        QTest::newRow("unknown design passes through")
            << R"({"itemType":"story","itemKey":"4","body":"Once","designKey":"gothic","paperKey":7})"
            << "Once|gothic|7"
            << R"({"itemType":"story","itemKey":"4","body":"B","designKey":"feature","paperKey":"clean"})";
    }
    void materialEdit()
    {
        QFETCH(QString, layout);
        QFETCH(QString, opens);
        QFETCH(QString, stored);
        const book_page_editing::MaterialEditValues values = book_page_editing::materialEditValues(layout);
        // Joining the three values lets one column describe the whole opening state, with an empty
        // body showing as a leading bar.
        QCOMPARE(QStringList({values.body, values.designKey, values.paperKey}).join(QLatin1Char('|')), opens);
        VeyraBookPage page;
        page.pageType = QString::fromLatin1(VeyraBookPage::kStoryPage);
        page.collagePhotoLayoutJson = layout;
        const VeyraBookPage edited = book_page_editing::materialEdited(page, QStringLiteral("T"), QStringLiteral("S"),
                                                                       QStringLiteral("B"), QStringLiteral("feature"),
                                                                       QStringLiteral("clean"));
        // The item type and key must stay, since they are entries of the same object that the
        // editor does not show. The edited keys keep their places in the text.
        QCOMPARE(edited.collagePhotoLayoutJson, stored);
        QCOMPARE(edited.collageTitle, QStringLiteral("T"));
    }

    // A collage opens with its photos that still exist.
    void collagePhotos()
    {
        // Stands in for the disk check, so no real files are needed: a path containing "gone"
        // counts as missing.
        const auto exists = [](const QString &path) { return !path.contains(QLatin1String("gone")); };
        // The missing file and the number 3 are dropped, and the remaining paths keep their order.
        QCOMPARE(book_page_editing::existingPhotoPaths(QStringLiteral(R"(["/a.jpg","/gone.jpg",3,"/b.jpg"])"), exists),
                 (QStringList{"/a.jpg", "/b.jpg"}));
        // Valid JSON that is an object and not a list gives no photos instead of an error.
        QVERIFY(book_page_editing::existingPhotoPaths(QStringLiteral("{}"), exists).isEmpty());
    }
};

// Runs without a GUI application, so the editing rules tested here must not need widgets.
QTEST_GUILESS_MAIN(TestBookPageEditing)
#include "tst_book_page_editing.moc"
