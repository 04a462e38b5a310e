/*
 * Pins down what a book page row holds for each page type and how its layout JSON is written and
 * read. The first tests cover a new page: its filler values, which depend on the type and on the
 * writer, and the columns each type uses. The rest follow the JSON column through encoding,
 * reading and editing. Writing is compared as exact text, so key order matters; reading falls back
 * to defaults or to no value on bad input; editing leaves unrelated entries where they were.
 */
#include "book_test_rows.h"
#include "models/veyra_book_page_content.h"

#include <QTest>

using namespace veyra_book_content;

class TestVeyraBookPageContent : public QObject {
    Q_OBJECT

private slots:
    void fillerValuesByWriter_data()
    {
        QTest::addColumn<QString>("pageType");
        // The enum travels through the table as an int, which needs no metatype of its own, and is
        // cast back when newPage is called.
        QTest::addColumn<int>("writer");
        QTest::addColumn<qint64>("generations");
        QTest::addColumn<QString>("layoutJson");
        QTest::addColumn<QString>("layoutKey");
        QTest::addColumn<QString>("title");

        const int standard = int(PageWriter::Standard);
        const int starter = int(PageWriter::StarterBuilder);
        // The standard writer fills in four generations, an empty JSON object and a "balanced"
        // layout, even for a profile, which uses none of these apart from its own columns.
        QTest::newRow("profile") << "person_profile" << standard << qint64(4) << "{}"
                                 << "balanced"
                                 << "";
        // Among these rows, the design page is the one that starts with a title.
        QTest::newRow("design page") << "design_page" << standard << qint64(4) << "{}"
                                     << "balanced"
                                     << "Custom Page";
        // The starter builder differs from the standard writer in three fillers for the same type:
        // three generations, empty text instead of "{}", and no layout key.
        QTest::newRow("starter profile") << "person_profile" << starter << qint64(3) << ""
                                         << ""
                                         << "";
        QTest::newRow("starter cover") << "cover_page" << starter << qint64(3) << ""
                                       << ""
                                       << "";
        // A starter collage gets a layout key of its own, "balanced_grid", while its layout JSON
        // stays empty text.
        QTest::newRow("starter collage") << "collage" << starter << qint64(3) << ""
                                         << "balanced_grid"
                                         << "";
        // Story and keepsake pages from the starter begin with "{}", unlike its profile, cover and
        // collage, which begin with empty text. The two are different stored values, so they must
        // not be swapped.
        QTest::newRow("starter story") << "story_page" << starter << qint64(3) << "{}"
                                       << ""
                                       << "";
        QTest::newRow("starter keepsake") << "keldmark_feature" << starter << qint64(3) << "{}"
                                          << ""
                                          << "";
    }
    void fillerValuesByWriter()
    {
        QFETCH(QString, pageType);
        QFETCH(int, writer);
        QFETCH(qint64, generations);
        QFETCH(QString, layoutJson);
        QFETCH(QString, layoutKey);
        QFETCH(QString, title);

        // One fixed moment is passed in and expected in both time columns, so a new page counts as
        // last changed when it was made.
        const iso_time::Moment now = book_test_rows::moment(5);
        const VeyraBookPage page = newPage(7, pageType, 12, now, PageWriter(writer));
        // A new page has no id until it is stored.
        QCOMPARE(page.id, std::nullopt);
        QCOMPARE(page.bookId, qint64(7));
        QCOMPARE(page.pageType, pageType);
        QCOMPARE(page.sortOrder, qint64(12));
        QCOMPARE(page.createdAt, now);
        QCOMPARE(page.updatedAt, now);
        // Missing people are unset, not 0, so a page without a person cannot be taken for one with
        // person id 0.
        QCOMPARE(page.personId, std::nullopt);
        QCOMPARE(page.relatedPersonId, std::nullopt);
        QCOMPARE(page.heroPhotoPath, QString());
        QCOMPARE(page.generationCount, generations);
        // The photo list starts as a valid empty array for both writers, even where the layout
        // JSON is empty text.
        QCOMPARE(page.collagePhotoPathsJson, QStringLiteral("[]"));
        QCOMPARE(page.collageTitle, title);
        QCOMPARE(page.collageSubtitle, QString());
        QCOMPARE(page.collagePhotoLayoutJson, layoutJson);
        QCOMPARE(page.collageLayoutKey, layoutKey);
        QCOMPARE(page.collageLayoutSeed, qint64(0));
    }

    void columnsEachTypeUses_data()
    {
        QTest::addColumn<QString>("pageType");
        QTest::addColumn<QStringList>("columns");
        // Four types share these columns: cover, story, document and keepsake. They differ in what
        // the layout JSON holds.
        const QStringList coverLike{"collage_title", "collage_subtitle", "hero_photo_path",
                                    "collage_photo_layout_json"};
        QTest::newRow("cover") << "cover_page" << coverLike;
        QTest::newRow("profile") << "person_profile" << QStringList{"person_id", "hero_photo_path"};
        QTest::newRow("group sheet") << "family_group_sheet" << QStringList{"person_id", "related_person_id"};
        QTest::newRow("fan chart") << "ancestry_fan_chart" << QStringList{"person_id", "generation_count"};
        QTest::newRow("collage") << "collage" << QStringList{"collage_photo_paths_json", "collage_title",
                                                             "collage_subtitle",         "collage_photo_layout_json",
                                                             "collage_layout_key",       "collage_layout_seed"};
        QTest::newRow("design") << "design_page" << QStringList{"collage_title"};
        QTest::newRow("story") << "story_page" << coverLike;
        QTest::newRow("document") << "document_page" << coverLike;
        QTest::newRow("keepsake") << "keldmark_feature" << coverLike;
        // A type that is not known gets the columns of a profile instead of an empty list.
        QTest::newRow("unknown reads as a profile") << "timeline" << QStringList{"person_id", "hero_photo_path"};
    }
    void columnsEachTypeUses()
    {
        QFETCH(QString, pageType);
        QFETCH(QStringList, columns);
        // Lists are compared entry by entry, so the order of the columns counts too.
        QCOMPARE(contentColumns(pageType), columns);
        // Every column a type uses is one of the page row's.
        const SqlRow row = newPage(1, pageType, 0, book_test_rows::moment(0)).toMap();
        // The names are plain text, so a misspelt one would still compile. Looking each up in a
        // real row catches that, and the message names the column at fault.
        for (const QString &column : columns)
            QVERIFY2(row.contains(column), qPrintable(column));
    }

    void materialPages()
    {
        // A new page type makes this count fail, which is the prompt to decide whether it is a
        // material page and which columns it uses.
        QCOMPARE(pageTypes().size(), 9);
        QStringList material;
        for (const QString &type : pageTypes()) {
            if (isMaterialPage(type))
                material.append(type);
        }
        // The loop keeps the order of pageTypes, so this list depends on that order as well.
        QCOMPARE(material, (QStringList{"story_page", "document_page", "keldmark_feature"}));
    }

    void encodersWriteCompactObjectsInKeyOrder()
    {
        QCOMPARE(coverRoleJson(QStringLiteral("book")), QStringLiteral(R"({"veyraCoverRole":"book"})"));
        QCOMPARE(coverRoleJson(QStringLiteral("back")), QStringLiteral(R"({"veyraCoverRole":"back"})"));
        QCOMPARE(chapterCoverRoleJson(QStringLiteral("Summer \u2014 Lake")),
                 QStringLiteral("{\"veyraCoverRole\":\"chapter\",\"chapterName\":\"Summer \u2014 Lake\"}"));

        // The paper is not set, so the "ivory" in the result is the default. No document path is
        // set either, and the key is then left out instead of being written empty.
        MaterialContent story;
        story.itemType = QStringLiteral("story");
        story.itemKey = QStringLiteral("42");
        story.body = QStringLiteral("They sailed \"west\".\nThen home.");
        story.designKey = QStringLiteral("narrative");
        // Quotes and line breaks in the body are escaped, which keeps the stored object on one
        // line.
        QCOMPARE(story.toJson(),
                 QStringLiteral(
                     "{\"itemType\":\"story\",\"itemKey\":\"42\",\"body\":\"They sailed \\\"west\\\".\\nThen "
                     "home.\",\"designKey\":\"narrative\",\"paperKey\":\"ivory\"}"));

        // The blanks around the path are removed, and the trimmed path is written twice: as the
        // item key and as documentPath, the last key.
        const MaterialContent document = MaterialContent::documentPage(QStringLiteral("  /docs/deed.pdf "),
                                                                       QStringLiteral("1902"), "feature");
        QCOMPARE(document.toJson(),
                 QStringLiteral(R"({"itemType":"document","itemKey":"/docs/deed.pdf","body":"1902",)"
                                R"("designKey":"feature","paperKey":"ivory","documentPath":"/docs/deed.pdf"})"));
    }

    void coverRoleReading_data()
    {
        QTest::addColumn<QString>("layoutJson");
        QTest::addColumn<QString>("role"); // "-" for none
        // Empty text is a normal value here, since starter covers are made with it; it reads as no
        // role.
        QTest::newRow("empty text") << ""
                                    << "-";
        QTest::newRow("empty object") << "{}"
                                      << "-";
        QTest::newRow("not json") << "{veyraCoverRole"
                                  << "-";
        QTest::newRow("array") << R"(["back"])"
                               << "-";
        // A null counts as no role at all, not as an empty one.
        QTest::newRow("null role") << R"({"veyraCoverRole":null})"
                                   << "-";
        QTest::newRow("book") << R"({"veyraCoverRole":"book"})"
                              << "book";
        QTest::newRow("chapter with name") << R"({"veyraCoverRole":"chapter","chapterName":"X"})"
                                           << "chapter";
        // The word is returned as stored, with its capital letter. Callers comparing it with
        // "back" will not get a match.
        QTest::newRow("other word") << R"({"veyraCoverRole":"Back"})"
                                    << "Back";
        // A number is turned into text, so the role read is "3". The material reader below does
        // the opposite and ignores values of the wrong kind.
        QTest::newRow("number") << R"({"veyraCoverRole":3})"
                                << "3";
    }
    void coverRoleReading()
    {
        QFETCH(QString, layoutJson);
        QFETCH(QString, role);
        const std::optional<QString> read = coverRole(layoutJson);
        // The dash in the table stands for no value, which must be told apart from an empty role.
        if (role == QLatin1String("-"))
            QCOMPARE(read, std::nullopt);
        else
            QCOMPARE(read, std::optional<QString>(role));
    }

    // The upgrade of an old cover keeps its entries in place, numbers as they were stored.
    void chapterRoleKeepsOtherEntries_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::newRow("empty") << ""
                               << R"({"veyraCoverRole":"chapter","chapterName":"Military"})";
        // Text that holds something other than an object cannot take a key, so it is replaced by a
        // new object with just the two chapter entries.
        QTest::newRow("not an object") << "[1,2]"
                                       << R"({"veyraCoverRole":"chapter","chapterName":"Military"})";
        // The role is changed where it stands, between scale and tint, and the new chapterName
        // goes to the end. 2 and 2.0 must stay different: a reader that made every number a double
        // would lose which was which.
        QTest::newRow("entries kept, ints and reals apart")
            << R"({"zoom":2,"scale":2.0,"veyraCoverRole":"book","tint":"gold"})"
            << R"({"zoom":2,"scale":2.0,"veyraCoverRole":"chapter","tint":"gold","chapterName":"Military"})";
    }
    void chapterRoleKeepsOtherEntries()
    {
        QFETCH(QString, before);
        QFETCH(QString, after);
        QCOMPARE(withChapterCoverRole(before, QStringLiteral("Military")), after);
    }

    void materialReading_data()
    {
        QTest::addColumn<QString>("layoutJson");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("design");
        QTest::addColumn<QString>("paper");
        // Bad input gives usable defaults instead of an error: an empty body, the "classic" design
        // and "ivory" paper.
        QTest::newRow("not json") << "{oops"
                                  << ""
                                  << "classic"
                                  << "ivory";
        QTest::newRow("array") << R"(["body"])"
                               << ""
                               << "classic"
                               << "ivory";
        QTest::newRow("missing keys") << R"({"itemType":"story"})"
                                      << ""
                                      << "classic"
                                      << "ivory";
        // Values of the wrong kind are not converted: the number 5 does not become the body "5".
        QTest::newRow("wrong kinds") << R"({"body":5,"designKey":true,"paperKey":null})"
                                     << ""
                                     << "classic"
                                     << "ivory";
        // Design and paper are checked against the known keys, so an unknown word such as "gold"
        // falls back like a missing one.
        QTest::newRow("unknown design and paper") << R"({"designKey":"fancy","paperKey":"gold"})"
                                                  << ""
                                                  << "classic"
                                                  << "ivory";
        // Each value here differs from its default, so this row fails if the reader ignores any of
        // the three.
        QTest::newRow("all set") << R"({"body":"Text","designKey":"feature","paperKey":"parchment"})"
                                 << "Text"
                                 << "feature"
                                 << "parchment";
    }
    void materialReading()
    {
        QFETCH(QString, layoutJson);
        QFETCH(QString, body);
        QFETCH(QString, design);
        QFETCH(QString, paper);
        // Reading gives back a full content even for broken text, so the caller has no failure to
        // handle.
        const MaterialContent content = MaterialContent::fromJson(layoutJson);
        QCOMPARE(content.body, body);
        QCOMPARE(content.designKey, design);
        QCOMPARE(content.paperKey, paper);
    }

    void editedMaterialKeepsKeysInPlace_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        // Text that cannot be read as an object is dropped, and a new object is written with just
        // the three edited keys.
        QTest::newRow("not json") << "nope"
                                  << R"({"body":"B","designKey":"feature","paperKey":"clean"})";
        QTest::newRow("array") << "[]"
                               << R"({"body":"B","designKey":"feature","paperKey":"clean"})";
        // The three values change in place. The item and document keys stay, and so do entries the
        // editor knows nothing about, with 3 still an integer and 1.5 a real.
        QTest::newRow("extra keys stay in place")
            << R"({"itemType":"document","itemKey":"/d.pdf","body":"old","designKey":"classic","paperKey":"ivory",)"
               R"("documentPath":"/d.pdf","pages":3,"ratio":1.5})"
            << R"({"itemType":"document","itemKey":"/d.pdf","body":"B","designKey":"feature","paperKey":"clean",)"
               R"("documentPath":"/d.pdf","pages":3,"ratio":1.5})";
        // paperKey is present and keeps its first place with the new value. The two missing keys
        // go to the end, body before designKey.
        QTest::newRow("missing keys appended")
            << R"({"paperKey":"ivory","itemKey":"7"})"
            << R"({"paperKey":"clean","itemKey":"7","body":"B","designKey":"feature"})";
    }
    void editedMaterialKeepsKeysInPlace()
    {
        QFETCH(QString, before);
        QFETCH(QString, after);
        QCOMPARE(withEditedMaterial(before, QStringLiteral("B"), QStringLiteral("feature"), QStringLiteral("clean")),
                 after);
    }

    void collagePhotoCounts_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<int>("count");
        QTest::newRow("empty text") << "" << 0;
        // The array is cut off, so nothing is counted, not even the entry that is complete.
        QTest::newRow("not json") << "[\"a\"," << 0;
        QTest::newRow("object") << R"({"a":1})" << 0;
        QTest::newRow("four") << R"(["/a.jpg","/b.jpg","/c.jpg","/d.jpg"])" << 4;
        // Entries are counted without looking at their kind, so the number and the null each add
        // one.
        QTest::newRow("entries of any kind") << R"(["/a.jpg",3,null])" << 3;
    }
    void collagePhotoCounts()
    {
        QFETCH(QString, json);
        QFETCH(int, count);
        QCOMPARE(collagePhotoCount(json), count);
    }
};

// The tests work on rows and JSON text only, so a main without a GUI is enough.
QTEST_GUILESS_MAIN(TestVeyraBookPageContent)
#include "tst_veyra_book_page_content.moc"
