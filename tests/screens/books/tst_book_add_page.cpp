// The road of a new page: the templates, each kind's precondition, and the rows written.

#include "screens/books/book_add_page.h"

#include "core/json.h"
#include "page_designs/template_gallery_entries.h"

#include <QTest>

// The functions under test take plain values and return plain rows, so no widgets are needed. A
// slot whose name ends in _data fills the table that Qt Test hands, one row at a time, to the slot
// of the same name without the ending.
class TestBookAddPage : public QObject {
    Q_OBJECT

private slots:
    void templates()
    {
        const QList<book_add_page::TemplateChoice> &choices = book_add_page::templateChoices();
        QStringList types;
        QStringList later;
        // Both lists keep the order of templateChoices(), so moving a template fails the
        // comparison just as removing one does. A template that cannot be picked yet is still
        // among the ten types; its title also lands in later.
        for (const book_add_page::TemplateChoice &choice : choices) {
            types << choice.pageType;
            if (!choice.available)
                later << choice.title;
        }
        QCOMPARE(types,
                 (QStringList{"design_page", "cover_page", "person_profile", "family_group_sheet", "ancestry_fan_chart",
                              "collage", "document_page", "photo_story", "timeline", "keldmark_spotlight"}));
        QCOMPARE(later, (QStringList{"Photo Story", "Timeline", "Keldmark Spotlight"}));
        // The designs' entry offers as many layouts as the gallery holds.
        QCOMPARE(choices.first().description,
                 QStringLiteral("Choose from %1 editable quenmoor layouts, including vintage newspapers.")
                     .arg(page_designs::galleryTemplates().size()));
        // The description above takes its number from the gallery itself and would follow any
        // size, so the count is pinned here. QCOMPARE wants both sides of one type, hence the
        // size_t.
        QCOMPARE(page_designs::galleryTemplates().size(), size_t(28));
    }

    // An empty refusal means that the page may be added. Five photos do not make up for a missing
    // person, nor three people for a second photo.
    void preconditions_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<int>("people");
        QTest::addColumn<int>("photos");
        QTest::addColumn<QString>("refusal");
        const QString people = QStringLiteral("Choose at least one person for this book first.");
        const QString photos = QStringLiteral("Save at least two photos to this book before adding a collage.");
        QTest::newRow("profile without people") << "person_profile" << 0 << 5 << people;
        QTest::newRow("group sheet without people") << "family_group_sheet" << 0 << 5 << people;
        QTest::newRow("fan chart without people") << "ancestry_fan_chart" << 0 << 0 << people;
        QTest::newRow("fan chart with a person") << "ancestry_fan_chart" << 1 << 0 << "";
        // One photo and two stand on either side of the collage's limit; the people, 3 and then 0,
        // play no part.
        QTest::newRow("collage of one photo") << "collage" << 3 << 1 << photos;
        QTest::newRow("collage of two") << "collage" << 0 << 2 << "";
        QTest::newRow("cover without anything") << "cover_page" << 0 << 0 << "";
        QTest::newRow("document without anything") << "document_page" << 0 << 0 << "";
        QTest::newRow("design without anything") << "design_page" << 0 << 0 << "";
    }
    void preconditions()
    {
        QFETCH(QString, type);
        QFETCH(int, people);
        QFETCH(int, photos);
        QFETCH(QString, refusal);
        // A page that may be added comes back as an empty optional; value_or turns it into an
        // empty string, so allowed and refused rows share this comparison.
        QCOMPARE(book_add_page::refusal(type, people, photos).value_or(QString()), refusal);
    }

    void offeredPhotosAreTheExistingOnes()
    {
        const QStringList exists{QStringLiteral("/p/a.jpg"), QStringLiteral("/p/c.jpg")};
        // The existence check is handed in, so no file has to be on disk. Of the three saved
        // entries the empty one and b.jpg drop out and c.jpg stays; a.jpg exists here but was not
        // saved, so it is not offered.
        const auto fileExists = [&](const QString &path) { return exists.contains(path); };
        // Two saved photos of which one is gone: one offered, so no collage.
        const QStringList offered = book_add_page::offeredPhotos({QStringLiteral("/p/c.jpg"), QString(),
                                                                  QStringLiteral("/p/b.jpg")},
                                                                 fileExists);
        QCOMPARE(offered, QStringList{QStringLiteral("/p/c.jpg")});
        QVERIFY(book_add_page::refusal(QStringLiteral("collage"), 1, int(offered.size())));
    }

    void documentRows_data()
    {
        // The layout column is compared as text, so the order of the keys and the missing spaces
        // matter as well as the values. withStory picks the designKey: "classic" when true,
        // "feature" when false.
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("withStory");
        QTest::addColumn<QString>("photo");
        QTest::addColumn<QString>("layout");
        // The spaces around the path are gone from the photo, itemKey and documentPath; the
        // upper-case extension still counts as an image and is kept as typed.
        QTest::newRow("an image, with its story")
            << " /scans/scan.JPG " << true << "/scans/scan.JPG"
            << R"({"itemType":"document","itemKey":"/scans/scan.JPG","body":"Sold in 1921","designKey":"classic","paperKey":"ivory","documentPath":"/scans/scan.JPG"})";
        QTest::newRow("a PDF gets no photo")
            << "/scans/deed.pdf" << false << ""
            << R"({"itemType":"document","itemKey":"/scans/deed.pdf","body":"Sold in 1921","designKey":"feature","paperKey":"ivory","documentPath":"/scans/deed.pdf"})";
        QTest::newRow("a Word file gets no photo")
            << "/scans/letter.docx" << true << ""
            << R"({"itemType":"document","itemKey":"/scans/letter.docx","body":"Sold in 1921","designKey":"classic","paperKey":"ivory","documentPath":"/scans/letter.docx"})";
    }
    void documentRows()
    {
        QFETCH(QString, path);
        QFETCH(bool, withStory);
        QFETCH(QString, photo);
        QFETCH(QString, layout);
        const VeyraBookPage row = book_add_page::documentRow(7, path, QStringLiteral("Deed"), QStringLiteral("County"),
                                                             QStringLiteral("Sold in 1921"), withStory);
        QCOMPARE(row.pageType, QStringLiteral("document_page"));
        QCOMPARE(row.bookId, qint64(7));
        QCOMPARE(row.heroPhotoPath, photo);
        QCOMPARE(row.collageTitle, QStringLiteral("Deed"));
        QCOMPARE(row.collageSubtitle, QStringLiteral("County"));
        QCOMPARE(row.collagePhotoLayoutJson, layout);
        QCOMPARE(row.collageLayoutKey, QStringLiteral("balanced"));
        QCOMPARE(row.collagePhotoPathsJson, QStringLiteral("[]"));
    }

    void coverAndDesignRows()
    {
        QCOMPARE(book_add_page::coverRow(1).collagePhotoLayoutJson, QStringLiteral(R"({"veyraCoverRole":"book"})"));
        const VeyraBookPage design = book_add_page::designRow(1);
        QCOMPARE(design.pageType, QStringLiteral("design_page"));
        QCOMPARE(design.collageTitle, QStringLiteral("Custom Page"));
        // A design page has no confirmation text, unlike the fan chart and the collage, whose
        // texts name the page.
        QCOMPARE(book_add_page::confirmation(QStringLiteral("design_page")), QString());
        QCOMPARE(book_add_page::confirmation(QStringLiteral("ancestry_fan_chart")),
                 QStringLiteral("Ancestry Fan Chart page saved to this book."));
    }

    void collageInputsAndRow()
    {
        const QStringList photos{QStringLiteral("/p/a.jpg"), QStringLiteral("/p/b.jpg"), QStringLiteral("/p/c.jpg")};
        const collage_editor::CollageEditorInputs in = book_add_page::newCollageInputs(photos,
                                                                                       QStringLiteral("portrait"));
        // These are the photos the editor may choose from; none is placed yet, so the initial list
        // is empty, and a layout not yet made is the empty object "{}".
        QCOMPARE(in.bookPhotoPaths, photos);
        QVERIFY(in.initialPhotoPaths.isEmpty());
        QCOMPARE(in.initialLayoutKey, QStringLiteral("balanced"));
        QCOMPARE(in.initialLayoutSeed, qint64(0));
        QCOMPARE(in.initialTitle, QStringLiteral("Family Memories"));
        QCOMPARE(in.initialSubtitle, QString());
        QCOMPARE(in.initialLayoutJson, QStringLiteral("{}"));
        QCOMPARE(in.bookOrientation, QStringLiteral("portrait"));
        QVERIFY(!in.isEditing);

        collage_editor::CollagePageResult result;
        // Third photo first and the second left out: the row must list c.jpg before a.jpg, which
        // shows that it keeps the order of the result and not that of the book.
        result.photoPaths = {photos[2], photos[0]};
        result.layoutKey = QStringLiteral("corkboard");
        result.layoutSeed = 123456;
        result.title = QStringLiteral("Summer");
        result.subtitle = QStringLiteral("1962");
        result.layoutJson = QStringLiteral(R"({"crops":{}})");
        const VeyraBookPage row = book_add_page::collageRow(4, result);
        QCOMPARE(row.pageType, QStringLiteral("collage"));
        QCOMPARE(row.bookId, qint64(4));
        QCOMPARE(row.collagePhotoPathsJson, QStringLiteral(R"(["/p/c.jpg","/p/a.jpg"])"));
        QCOMPARE(row.collageLayoutKey, QStringLiteral("corkboard"));
        QCOMPARE(row.collageLayoutSeed, qint64(123456));
        QCOMPARE(row.collageTitle, QStringLiteral("Summer"));
        QCOMPARE(row.collageSubtitle, QStringLiteral("1962"));
        QCOMPARE(row.collagePhotoLayoutJson, result.layoutJson);
        // None of the result's fields set above supplies these three: a collage row has no person
        // and no hero photo, yet carries a generation count of 4.
        QVERIFY(!row.personId);
        QCOMPARE(row.heroPhotoPath, QString());
        QCOMPARE(row.generationCount, qint64(4));
        QCOMPARE(book_add_page::confirmation(QStringLiteral("collage")),
                 QStringLiteral("Collage page saved to this book."));
    }
};

// Runs on a QCoreApplication, without a GUI. The .moc include is needed because a class with
// Q_OBJECT is defined in this .cpp.
QTEST_GUILESS_MAIN(TestBookAddPage)
#include "tst_book_add_page.moc"
