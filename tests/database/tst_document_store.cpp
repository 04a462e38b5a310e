/*
 * Checks that documents can be stored, changed, ordered and deleted, and that documents and
 * stories convert leniently from and to database rows. The life-cycle test goes through the
 * DocumentStore of the DatabaseHelper singleton and a catalog in a new test home. The conversion
 * tests need no database: they hand SqlRow values straight to fromMap or read back what toMap
 * builds.
 */
#include "database/database_helper.h"
#include "database/document_store.h"
#include "models/quenmoor_story.h"
#include "support/test_home.h"

#include <QFile>
#include <QTest>

// Lets SqlRow serve as a column type in the data table of storyIdsAndTimesAreLenient, since
// QTest::addColumn needs a type known to the meta-object system.
Q_DECLARE_METATYPE(SqlRow)

class TestDocumentStore : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TestHome> m_home;
    DocumentStore store() { return DatabaseHelper::instance().documents(); }

    // Leaves the id unset and uses fixed times, so records differ only in what a test changes.
    DocumentRecord document(const QString &title, const QString &path)
    {
        DocumentRecord d;
        d.title = title;
        d.filePath = path;
        d.documentType = QStringLiteral("Letter");
        d.createdAtMilliseconds = 10;
        d.updatedAtMilliseconds = 20;
        return d;
    }

private slots:
    void init() { m_home = std::make_unique<TestHome>(); }
    void cleanup() { m_home.reset(); }

    void lifeCycleAndOrder()
    {
        // A real file, because the end of the test checks that deleting a row leaves it on disk.
        const QString file = m_home->writeFile(QStringLiteral("docs/letter.pdf"), "%PDF");
        const qint64 older = store().insertDocument(document(QStringLiteral("letter"), file));
        const qint64 newer = store().insertDocument(document(QStringLiteral("Letter"), file));
        DocumentRecord deed = document(QStringLiteral("Deed"), QStringLiteral("/docs/deed.pdf"));
        deed.id = 4242; // ignored by the insert
        const qint64 deedId = store().insertDocument(deed);
        QVERIFY(deedId != 4242);

        // Same title without regard to case: newest row first. Two rows share one file.
        QList<DocumentRecord> documents = store().getDocuments();
        QCOMPARE(documents.size(), 3);
        QStringList titles;
        for (const DocumentRecord &d : documents)
            titles.append(d.title);
        QCOMPARE(titles, (QStringList{"Deed", "Letter", "letter"}));
        QCOMPARE(*documents[1].id, newer);
        QCOMPARE(*documents[2].id, older);
        QCOMPARE(documents[1].filePath, documents[2].filePath);

        // Changes the copy read from the store, so it carries the row's id. Comparing the whole
        // record afterwards also shows that the untouched fields survived the update.
        DocumentRecord changed = documents[2];
        changed.people = QStringLiteral("Ada, Karl");
        changed.documentDate = QStringLiteral("about 1902");
        changed.updatedAtMilliseconds = 30;
        QCOMPARE(store().updateDocument(changed), 1);
        QCOMPARE(store().getDocuments()[2], changed);
        // An unknown id updates 0 rows; it neither throws nor inserts a new one.
        changed.id = 999;
        QCOMPARE(store().updateDocument(changed), 0);

        QCOMPARE(store().deleteDocument(older), 1);
        // Deleting again is harmless and reports 0 rows. The newer row still refers to the same
        // file, which is one reason why the file must stay.
        QCOMPARE(store().deleteDocument(older), 0);
        QCOMPARE(store().getDocuments().size(), 2);
        QVERIFY(QFile::exists(file));
    }

    void nullColumnsReadAsEmpty()
    {
        // Covers two kinds of absence: people and updated_at_milliseconds are present but null,
        // while title has no column at all. Both read as an empty string or 0.
        const SqlRow row{{QStringLiteral("id"), 3},
                         {QStringLiteral("people"), SqlValue()},
                         {QStringLiteral("updated_at_milliseconds"), SqlValue()}};
        const DocumentRecord d = DocumentRecord::fromMap(row);
        QCOMPARE(*d.id, 3);
        QCOMPARE(d.people, QString());
        QCOMPARE(d.title, QString());
        QCOMPARE(d.updatedAtMilliseconds, 0);
        // Without an id column a document has no id, unlike a story, whose id then reads as 0.
        QCOMPARE(DocumentRecord::fromMap(SqlRow()).id, std::nullopt);
    }

    void storyIdsAndTimesAreLenient_data()
    {
        QTest::addColumn<SqlRow>("row");
        QTest::addColumn<qint64>("id");
        QTest::addColumn<qint64>("created");
        QTest::newRow("integers") << SqlRow{{"id", 7}, {"created_at_milliseconds", 1000}} << qint64(7) << qint64(1000);
        // Numeric text is converted, and text that is no number becomes 0 instead of an error.
        QTest::newRow("text id") << SqlRow{{"id", "42"}, {"created_at_milliseconds", "x"}} << qint64(42) << qint64(0);
        // Fractions are cut off, not rounded: 3.9 gives 3.
        QTest::newRow("real values truncated")
            << SqlRow{{"id", 3.9}, {"created_at_milliseconds", 12.5}} << qint64(3) << qint64(12);
        // The id is set to 0 here rather than left empty, so has_value alone does not tell whether
        // the row had an id.
        QTest::newRow("no id column") << SqlRow{{"title", "Story"}} << qint64(0) << qint64(0);
    }

    void storyIdsAndTimesAreLenient()
    {
        QFETCH(SqlRow, row);
        const QuenmoorStory story = QuenmoorStory::fromMap(row);
        QVERIFY(story.id.has_value());
        QTEST(*story.id, "id");
        QTEST(story.createdAtMilliseconds, "created");
        QCOMPARE(story.updatedAtMilliseconds, 0);
    }

    // The id 5 must not appear among the columns, so the row can be inserted without forcing an
    // id. Trimming removes line breaks as well as blanks, and applies to the attachment path too.
    void storyRowIsTrimmedAndHasNoId()
    {
        QuenmoorStory story;
        story.id = 5;
        story.title = QStringLiteral("  The Crossing  ");
        story.storyText = QStringLiteral("\nIt was winter.\n");
        story.attachmentPath = QStringLiteral(" /stories/cover.pdf ");
        story.createdAtMilliseconds = 1;
        story.updatedAtMilliseconds = 2;
        const SqlRow row = story.toMap();
        QCOMPARE(row.columns(), (QStringList{"title", "story_text", "date_text", "place", "author_source", "notes",
                                             "attachment_path", "created_at_milliseconds", "updated_at_milliseconds"}));
        QCOMPARE(row.text(u"title"), QStringLiteral("The Crossing"));
        QCOMPARE(row.text(u"story_text"), QStringLiteral("It was winter."));
        QCOMPARE(row.text(u"attachment_path"), QStringLiteral("/stories/cover.pdf"));
        QCOMPARE(row.integer(u"updated_at_milliseconds"), 2);
    }
};

QTEST_GUILESS_MAIN(TestDocumentStore)
#include "tst_document_store.moc"
