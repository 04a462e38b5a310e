/*
 * Runs the document edits against a real database and reads the result back through its stores. A
 * TestHome made before a test function and dropped after it gives each run a catalog without the
 * documents of the last one. Failure part-way is staged with a temporary SQLite trigger that
 * aborts one chosen write; the test then checks that the writes made beside it are gone as well.
 * The trigger has to be dropped before a later write to the same table can succeed.
 */
#include "catalog_edits/document_edits.h"
#include "database/database_helper.h"
#include "database/document_store.h"
#include "database/family_tree_store.h"
#include "database/person_link_store.h"
#include "support/test_home.h"

#include <QCoreApplication>
#include <QTest>

#include <algorithm>
#include <memory>

using namespace catalog_edits;

namespace {

// The defaults let a test name just the fields it checks. Mind the order when adding a call:
// people, date, source, description, type, path, all of them strings, so a swapped pair still
// compiles.
DocumentRecord doc(const QString &title, const QString &people = {}, const QString &date = {},
                   const QString &source = {}, const QString &description = {}, const QString &type = {},
                   const QString &path = {})
{
    DocumentRecord d;
    d.title = title;
    d.people = people;
    d.documentDate = date;
    d.source = source;
    d.description = description;
    d.documentType = type;
    d.filePath = path;
    return d;
}

qint64 addPerson(const QString &first, const QString &last)
{
    FamilyPerson p;
    p.firstName = first;
    p.lastName = last;
    return DatabaseHelper::instance().familyTree().insertFamilyPerson(p);
}

// Links are looked up by the document's path, not by its row id, so the records whose links are
// checked need a path.
QList<qint64> linkedIds(const QString &path)
{
    QList<qint64> ids;
    for (const FamilyPerson &p :
         DatabaseHelper::instance().personLinks().getFamilyPeopleForItem(QStringLiteral("document"), path))
        ids.append(*p.id);
    // Sorted so that a comparison does not depend on the order the store returns. Repeated ids are
    // kept and would show as a longer list.
    std::sort(ids.begin(), ids.end());
    return ids;
}

} // namespace

// Lets a test table hold the edit as a column value. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(catalog_edits::DocumentBatchEdit)

class TestDocumentEdits : public QObject {
    Q_OBJECT

    std::unique_ptr<TestHome> m_home;

private slots:
    // Runs before each row of a data-driven test too, so the rows do not see each other's
    // documents.
    void init() { m_home = std::make_unique<TestHome>(); }
    void cleanup() { m_home.reset(); }

    void saveWritesRowAndLinksTogether()
    {
        DatabaseHelper &db = DatabaseHelper::instance();
        const qint64 anna = addPerson(QStringLiteral("Anna"), QStringLiteral("Berg"));
        DocumentRecord record = doc(QStringLiteral("Letter"), {}, {}, {}, {}, QStringLiteral("Letter"),
                                    QStringLiteral("/docs/letter.pdf"));
        // A link write that fails must not leave the row behind, so a retry adds only one.
        db.execute(QStringLiteral("CREATE TEMP TRIGGER refuse_links BEFORE INSERT ON family_person_links "
                                  "BEGIN SELECT RAISE(ABORT, 'links refused'); END"));
        QVERIFY_THROWS_EXCEPTION(std::exception, saveDocumentWithPeople(db, record, {anna}));
        QCOMPARE(db.documents().getDocuments().size(), 0);
        // The retry below inserts a link as well and would be aborted again if the trigger were
        // still there.
        db.execute(QStringLiteral("DROP TRIGGER refuse_links"));
        // The same person given twice must end as one link, hence the single id expected below.
        const qint64 id = saveDocumentWithPeople(db, record, {anna, anna});
        QCOMPARE(db.documents().getDocuments().size(), 1);
        QCOMPARE(linkedIds(record.filePath), QList<qint64>{anna});
        // Removing every person deletes the links of the path.
        record.id = id;
        // With the id set, the save updates the stored row instead of adding one, so the count
        // below stays at 1.
        saveDocumentWithPeople(db, record, {});
        QVERIFY(linkedIds(record.filePath).isEmpty());
        QCOMPARE(db.documents().getDocuments().size(), 1);
    }

    void batchEditChangesOnlyTickedFields_data()
    {
        // The edit's ticks and values; the type, date, people, source and description each
        // document then holds.
        QTest::addColumn<DocumentBatchEdit>("edit");
        QTest::addColumn<QStringList>("fields");
        DocumentBatchEdit dateAndType;
        dateAndType.changeDate = true; // ticked and blank: clears
        dateAndType.changeType = true; // untouched drop-down: "Other"
        dateAndType.source = QStringLiteral("typed but unticked");
        // The documents start as Letter, 1944, Anna, box, note. The type becomes "Other" and the
        // date empty; the source stays "box" although the edit carries another text.
        QTest::newRow("date cleared, type left at its default, source unticked")
            << dateAndType << QStringList{"Other", "", "Anna", "box", "note"};
        // Distinct values, so that a value written to the wrong field shows.
        DocumentBatchEdit texts;
        texts.changeSource = true;
        texts.source = QStringLiteral("Attic trunk");
        texts.changeDescription = true;
        texts.description = QStringLiteral("Found in 1980");
        texts.changePeople = true;
        texts.people = QStringLiteral("Bo, Cy");
        texts.documentDate = QStringLiteral("typed but unticked");
        QTest::newRow("source, description and people")
            << texts << QStringList{"Letter", "1944", "Bo, Cy", "Attic trunk", "Found in 1980"};
    }
    void batchEditChangesOnlyTickedFields()
    {
        QFETCH(DocumentBatchEdit, edit);
        QFETCH(QStringList, fields);
        DatabaseHelper &db = DatabaseHelper::instance();
        DocumentRecord a = doc(QStringLiteral("A"), QStringLiteral("Anna"), QStringLiteral("1944"),
                               QStringLiteral("box"), QStringLiteral("note"), QStringLiteral("Letter"),
                               QStringLiteral("/a.pdf"));
        a.createdAtMilliseconds = 5;
        a.id = db.documents().insertDocument(a);
        // The copy still carries the id of the first record, and the same path, when it is
        // inserted. The insert must give it a row of its own, which the count of 2 below confirms.
        DocumentRecord b = a;
        b.title = QStringLiteral("B");
        b.id = db.documents().insertDocument(b);
        // Returns how many documents were changed; 99 is the update time to be stored, while the
        // creation time of 5 must survive.
        QCOMPARE(updateDocumentsInBatch(db, {a, b}, edit, 99), 2);
        const QList<DocumentRecord> stored = db.documents().getDocuments();
        QCOMPARE(stored.size(), 2);
        for (const DocumentRecord &d : stored) {
            QCOMPARE((QStringList{d.documentType, d.documentDate, d.people, d.source, d.description}), fields);
            QVERIFY(d.title == QLatin1String("A") || d.title == QLatin1String("B"));
            QCOMPARE(d.createdAtMilliseconds, 5);
            QCOMPARE(d.updatedAtMilliseconds, 99);
        }
    }

    void batchEditIsAllOrNothing()
    {
        DatabaseHelper &db = DatabaseHelper::instance();
        DocumentRecord a = doc(QStringLiteral("A"), {}, QStringLiteral("1944"));
        a.id = db.documents().insertDocument(a);
        DocumentRecord b = doc(QStringLiteral("B"), {}, QStringLiteral("1950"));
        b.id = db.documents().insertDocument(b);
        // The condition looks at the title before the update, so the update of A passes and that
        // of B aborts.
        db.execute(QStringLiteral("CREATE TEMP TRIGGER refuse_b BEFORE UPDATE ON documents WHEN OLD.title = 'B' "
                                  "BEGIN SELECT RAISE(ABORT, 'update refused'); END"));
        DocumentBatchEdit edit;
        edit.changeDate = true;
        edit.documentDate = QStringLiteral("1960");
        QVERIFY_THROWS_EXCEPTION(std::exception, updateDocumentsInBatch(db, {a, b}, edit, 99));
        db.execute(QStringLiteral("DROP TRIGGER refuse_b"));
        QStringList dates;
        for (const DocumentRecord &d : db.documents().getDocuments())
            dates.append(d.documentDate);
        // Sorted because the order of the stored documents is not part of the check.
        dates.sort();
        QCOMPARE(dates, (QStringList{"1944", "1950"})); // the first update went back too
    }
};

QTEST_GUILESS_MAIN(TestDocumentEdits)
#include "tst_document_edits.moc"
